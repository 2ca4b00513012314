// Owns a directory and deletes it, with everything in it, when it goes away.
//
//   base::ScopedTempDir temp_dir;
//   ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
//   base::FilePath file = temp_dir.GetPath().Append("prefs.json");
//
// Deletion follows no symbolic links. A ScopedTempDir belongs to one thread.

#ifndef BASE_FILES_SCOPED_TEMP_DIR_H_
#define BASE_FILES_SCOPED_TEMP_DIR_H_

#include "base/files/file_path.h"

namespace base {

class ScopedTempDir final {
 public:
  // How the names of the directories it makes begin.
  static constexpr char kPrefix[] = "lumora_temp_";

  ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();

  // A new directory under the system's temporary directory.
  bool CreateUniqueTempDir();
  // A new directory under |base_path|, which must exist.
  bool CreateUniqueTempDirUnderPath(const FilePath& base_path);
  // Takes |path| over, creating it when missing.
  bool Set(const FilePath& path);

  // Deletes the directory now; false (and still owned) when that failed.
  bool Delete();
  // Gives the directory up without deleting it.
  FilePath Take();

  const FilePath& GetPath() const;
  bool IsValid() const { return !path_.empty(); }

 private:
  FilePath path_;
};

}  // namespace base

#endif  // BASE_FILES_SCOPED_TEMP_DIR_H_
