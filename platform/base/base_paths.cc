#include "base/base_paths.h"

#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/path_service.h"

namespace base {

namespace {

bool GetExecutablePath(FilePath* result) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0)
    return false;
  *result = FilePath(StringPiece(buffer, static_cast<size_t>(length)));
  return true;
}

struct ModuleSearch {
  uintptr_t address;
  bool found;
  bool is_main_program;
  std::string name;
};

int FindModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD)
      continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) {
      search->found = true;
      search->is_main_program = !info->dlpi_name || !info->dlpi_name[0];
      if (!search->is_main_program)
        search->name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

// The file of the executable or shared library this code was linked into.
bool GetModulePath(FilePath* result) {
  ModuleSearch search{reinterpret_cast<uintptr_t>(&FindModule), false, false, std::string()};
  ::dl_iterate_phdr(&FindModule, &search);
  if (!search.found || search.is_main_program)
    return GetExecutablePath(result);
  FilePath module(search.name);
  if (!module.IsAbsolute()) {
    FilePath current;
    if (!GetCurrentDirectory(&current))
      return false;
    module = current.Append(module);
  }
  *result = module;
  return true;
}

}  // namespace

bool PathProvider(int key, FilePath* result) {
  FilePath path;
  switch (key) {
    case FILE_EXE:
      return GetExecutablePath(result);
    case FILE_MODULE:
      return GetModulePath(result);
    case DIR_EXE:
      if (!GetExecutablePath(&path))
        return false;
      *result = path.DirName();
      return true;
    case DIR_MODULE:
      if (!GetModulePath(&path))
        return false;
      *result = path.DirName();
      return true;
    case DIR_TEMP:
      return GetTempDir(result);
    case DIR_HOME:
      return GetHomeDirectory(result);
    case DIR_SOURCE_ROOT:
      // Goes through PathService so that an override of DIR_EXE counts.
      if (!PathService::Get(DIR_EXE, &path))
        return false;
      *result = path.DirName().DirName();
      return true;
    case DIR_USER_DESKTOP:
      return PathProviderPosix(key, result);
    default:
      return false;
  }
}

}  // namespace base
