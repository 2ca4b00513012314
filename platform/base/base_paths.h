// The path keys this library's providers answer through PathService.
//
//   base::FilePath exe;
//   base::PathService::Get(base::FILE_EXE, &exe);
//
// Keys 1 to 9 are general; 201 to 203 and 401 are the user's folders
// (base_paths_posix.h tells where they lie on this system).

#ifndef BASE_BASE_PATHS_H_
#define BASE_BASE_PATHS_H_

#include "base/base_paths_posix.h"

namespace base {

enum BasePathKey {
  PATH_START = 0,

  DIR_CURRENT,       // 1: the current directory (never overridden).
  DIR_EXE,           // 2: the directory of FILE_EXE.
  DIR_MODULE,        // 3: the directory of FILE_MODULE.
  DIR_TEMP,          // 4: $TMPDIR, else /tmp.
  DIR_HOME,          // 5: $HOME, else the account's home from the user database.
  FILE_EXE,          // 6: the running executable, absolute.
  FILE_MODULE,       // 7: the executable or shared library holding this code.
  DIR_SOURCE_ROOT,   // 8: two directories above DIR_EXE.
  DIR_USER_DESKTOP,  // 9: the user's desktop folder.

  PATH_END
};

class FilePath;

// The provider of the keys above, registered by PathService itself.
bool PathProvider(int key, FilePath* result);

}  // namespace base

#endif  // BASE_BASE_PATHS_H_
