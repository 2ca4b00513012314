// Facts about the machine and the operating system.
//
//   std::string model = base::SysInfo::HardwareModelName();
//   LOG(WARNING) << base::SysInfo::OperatingSystemName() << " "
//                << base::SysInfo::OperatingSystemVersion();

#ifndef BASE_SYS_INFO_H_
#define BASE_SYS_INFO_H_

#include <stdint.h>

#include <string>

namespace base {

class SysInfo final {
 public:
  SysInfo() = delete;

  // "Linux".
  static std::string OperatingSystemName();
  // The kernel release, e.g. "6.1.0-18-amd64".
  static std::string OperatingSystemVersion();
  // The leading numbers of the kernel release; missing parts are 0.
  static void OperatingSystemVersionNumbers(int32_t* major_version,
                                            int32_t* minor_version,
                                            int32_t* bugfix_version);
  // "x86_64", "aarch64", ...
  static std::string OperatingSystemArchitecture();

  // The machine's model as the firmware names it (DMI product name);
  // empty when the system does not say.
  static std::string HardwareModelName();

  static int NumberOfProcessors();
  // Bytes of physical memory.
  static int64_t AmountOfPhysicalMemory();
};

}  // namespace base

#endif  // BASE_SYS_INFO_H_
