/*
 * Reads a file's permission bits with stat, so a symbolic link reports its target's.
 */
#include "base/test/file_mode.h"

#include <sys/stat.h>

namespace base {
namespace test {

int FileMode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

}  // namespace test
}  // namespace base
