// A fuzz target's own folder for the files it reads back: made under
// $TMPDIR (else /tmp) at the first call and removed, with all in it, at
// exit, so neither a campaign nor the tests' replay leaves files behind.
//
//   const std::string& folder = base::test::FuzzScratchFolder("bzt_answer_fuzzer");
//
// Header only: the replay programs and the libFuzzer programs link no test
// library.

#ifndef BASE_TEST_FUZZ_SCRATCH_FOLDER_H_
#define BASE_TEST_FUZZ_SCRATCH_FOLDER_H_

#include <stdlib.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"

namespace base {
namespace test {
namespace internal {

inline std::string& FuzzScratchFolderPath() {
  static std::string path;
  return path;
}

inline void RemoveFuzzScratchFolder() {
  const std::string& path = FuzzScratchFolderPath();
  if (!path.empty())
    base::DeleteFile(base::FilePath(path), /*recursive=*/true);
}

}  // namespace internal

// The folder, named "<name>.XXXXXX"; the process aborts when it cannot be
// made (no input could be judged without it).
inline const std::string& FuzzScratchFolder(const char* name) {
  std::string& path = internal::FuzzScratchFolderPath();
  if (path.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    if (!mkdtemp(&pattern[0]))
      abort();
    path = pattern;
    // Registered after |path| was made, so it runs before |path| goes.
    atexit(internal::RemoveFuzzScratchFolder);
  }
  return path;
}

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_FUZZ_SCRATCH_FOLDER_H_
