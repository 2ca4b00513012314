// The device and system facts the monitor records, read from this system:
//
//   systemVersion   "Linux <os-release PRETTY_NAME> build(<kernel release>)"
//   systemName      the kernel's version text (uname -v)
//   model           the machine's product name (/sys/class/dmi/id), else ""
//   platform        the machine architecture (uname -m)
//   getDeviceType   systemName followed by systemVersion
//   cpuCount, totalMemory, userMemory, cacheLine, L1-L3 cache sizes
//                   from sysconf; frequencies are not known here (0)
//   isBeingDebugged whether a tracer is attached (/proc/self/status)
//
// A traced process skips the last-run analysis.
//
// Threading: any thread.

#ifndef VIGILO_VIGILO_UTIL_VIGILO_DEVICE_INFO_H_
#define VIGILO_VIGILO_UTIL_VIGILO_DEVICE_INFO_H_

#include <cstdint>
#include <string>

class VigiloDeviceInfo final {
 public:
  VigiloDeviceInfo() = delete;

  static std::string systemVersion();
  static std::string systemName();
  static std::string model();
  static std::string platform();
  static bool isiPad();
  static std::string SystemNameForDeviceType();
  static std::string getDeviceType();
  static int32_t cpuCount();
  static int32_t cpuFrequency();
  static int32_t busFrequency();
  static int64_t totalMemory();
  static int64_t userMemory();
  static int32_t cacheLine();
  static int32_t L1ICacheSize();
  static int32_t L1DCacheSize();
  static int32_t L2CacheSize();
  static int32_t L3CacheSize();
  static bool isBeingDebugged();
  // The build identity of the running executable: its ELF build id in
  // lower-case hexadecimal, "" when it has none.
  static std::string executableBuildID();
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_DEVICE_INFO_H_
