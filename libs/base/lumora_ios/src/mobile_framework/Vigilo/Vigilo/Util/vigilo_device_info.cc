#include "Vigilo/Vigilo/Util/vigilo_device_info.h"

#include <elf.h>
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string OsReleaseName() {
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, 12, "PRETTY_NAME=") == 0) {
      std::string value = line.substr(12);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "Linux";
}

int BuildIdOfMainProgram(dl_phdr_info* info, size_t /*size*/, void* data) {
  std::string* out = static_cast<std::string*>(data);
  // The first object is the executable itself.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE)
      continue;
    const char* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
    const char* end = note + header.p_memsz;
    while (note + sizeof(ElfW(Nhdr)) <= end) {
      const ElfW(Nhdr)* head = reinterpret_cast<const ElfW(Nhdr)*>(note);
      const char* name = note + sizeof(ElfW(Nhdr));
      const char* desc = name + ((head->n_namesz + 3) & ~3u);
      if (desc + head->n_descsz > end)
        break;
      if (head->n_type == NT_GNU_BUILD_ID && head->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
        char hex[3];
        for (size_t k = 0; k < head->n_descsz; ++k) {
          snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(desc[k]));
          out->append(hex);
        }
        return 1;
      }
      note = desc + ((head->n_descsz + 3) & ~3u);
    }
  }
  return 1;
}

}  // namespace

std::string VigiloDeviceInfo::systemVersion() {
  static const std::string version = [] {
    utsname names;
    const std::string release = uname(&names) == 0 ? names.release : "";
    return "Linux " + OsReleaseName() + " build(" + release + ")";
  }();
  return version;
}

std::string VigiloDeviceInfo::systemName() {
  utsname names;
  return uname(&names) == 0 ? names.version : "";
}

std::string VigiloDeviceInfo::model() {
  return FirstLine("/sys/class/dmi/id/product_name");
}

std::string VigiloDeviceInfo::platform() {
  utsname names;
  return uname(&names) == 0 ? names.machine : "";
}

bool VigiloDeviceInfo::isiPad() {
  static const bool ipad = model().compare(0, 4, "iPad") == 0;
  return ipad;
}

std::string VigiloDeviceInfo::SystemNameForDeviceType() {
  return isiPad() ? "iPad " + systemName() : systemName();
}

std::string VigiloDeviceInfo::getDeviceType() {
  static const std::string type = SystemNameForDeviceType() + systemVersion();
  return type;
}

int32_t VigiloDeviceInfo::cpuCount() {
  return static_cast<int32_t>(sysconf(_SC_NPROCESSORS_CONF));
}

int32_t VigiloDeviceInfo::cpuFrequency() {
  return 0;
}

int32_t VigiloDeviceInfo::busFrequency() {
  return 0;
}

int64_t VigiloDeviceInfo::totalMemory() {
  return static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
}

int64_t VigiloDeviceInfo::userMemory() {
  return static_cast<int64_t>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
}

int32_t VigiloDeviceInfo::cacheLine() {
  return static_cast<int32_t>(sysconf(_SC_LEVEL1_DCACHE_LINESIZE));
}

int32_t VigiloDeviceInfo::L1ICacheSize() {
  return static_cast<int32_t>(sysconf(_SC_LEVEL1_ICACHE_SIZE));
}

int32_t VigiloDeviceInfo::L1DCacheSize() {
  return static_cast<int32_t>(sysconf(_SC_LEVEL1_DCACHE_SIZE));
}

int32_t VigiloDeviceInfo::L2CacheSize() {
  return static_cast<int32_t>(sysconf(_SC_LEVEL2_CACHE_SIZE));
}

int32_t VigiloDeviceInfo::L3CacheSize() {
  return static_cast<int32_t>(sysconf(_SC_LEVEL3_CACHE_SIZE));
}

bool VigiloDeviceInfo::isBeingDebugged() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 10, "TracerPid:") == 0)
      return atoi(line.c_str() + 10) != 0;
  }
  return false;
}

std::string VigiloDeviceInfo::executableBuildID() {
  static const std::string id = [] {
    std::string found;
    dl_iterate_phdr(&BuildIdOfMainProgram, &found);
    return found;
  }();
  return id;
}
