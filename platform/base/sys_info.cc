/*
 * Answers questions about the machine from uname, one sysfs file and sysconf. Each call asks the
 * system afresh, and a failed query comes back as an empty string, a zero or, for processors, 1.
 */
#include "base/sys_info.h"

#include <stdio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace base {

namespace {

utsname Uname() {
  utsname info = {};
  // Cleared again on failure, so that each field reads as an empty string.
  if (uname(&info) < 0)
    info = utsname{};
  return info;
}

std::string ReadFirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line))
    return std::string();
  // Firmware strings often carry trailing blanks.
  size_t end = line.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

}  // namespace

// static
std::string SysInfo::OperatingSystemName() {
  return Uname().sysname;
}

// static
std::string SysInfo::OperatingSystemVersion() {
  return Uname().release;
}

// static
void SysInfo::OperatingSystemVersionNumbers(int32_t* major_version,
                                            int32_t* minor_version,
                                            int32_t* bugfix_version) {
  int major = 0, minor = 0, bugfix = 0;
  const std::string release = Uname().release;
  // Parsing stops at the first mismatch and leaves the rest at 0: "6.1.0-18-amd64" gives 6, 1, 0,
  // and "6.1-rc3" gives 6, 1, 0 as well.
  sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &bugfix);
  *major_version = major;
  *minor_version = minor;
  *bugfix_version = bugfix;
}

// static
std::string SysInfo::OperatingSystemArchitecture() {
  return Uname().machine;
}

// static
std::string SysInfo::HardwareModelName() {
  return ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
}

// static
int SysInfo::NumberOfProcessors() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

// static
int64_t SysInfo::AmountOfPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0)
    return 0;
  // Widened before multiplying, so a 32-bit long cannot overflow.
  return static_cast<int64_t>(pages) * page_size;
}

}  // namespace base
