// Walks the entries of a directory, optionally with its subdirectories.
//
//   base::FileEnumerator files(log_dir, /*recursive=*/false,
//                              base::FileEnumerator::FILES, "*.log");
//   for (base::FilePath path = files.Next(); !path.empty(); path = files.Next())
//     Use(path, files.GetInfo().GetSize());
//
// Entries of one directory come in byte order of their names; a recursive
// walk finishes a directory's entries before it enters the subdirectories.
// "." and ".." are never returned. Subdirectories reached through symbolic
// links are reported but not entered, so a link cycle cannot trap the walk.
// The pattern (fnmatch syntax) is matched against each entry's base name and
// does not limit which subdirectories are entered.
//
// Blocks on disk I/O. One enumerator belongs to one thread.

#ifndef BASE_FILES_FILE_ENUMERATOR_H_
#define BASE_FILES_FILE_ENUMERATOR_H_

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/files/file_path.h"

namespace base {

class FileEnumerator final {
 public:
  class FileInfo {
   public:
    FileInfo();

    bool IsDirectory() const;
    // The entry's base name.
    FilePath GetName() const { return filename_; }
    int64_t GetSize() const { return static_cast<int64_t>(stat_.st_size); }
    const struct stat& stat() const { return stat_; }

   private:
    friend class FileEnumerator;

    FilePath filename_;
    struct stat stat_;
  };

  enum FileType {
    FILES = 1 << 0,
    DIRECTORIES = 1 << 1,
    // Report symbolic links as links rather than as what they point to.
    SHOW_SYM_LINKS = 1 << 4,
  };

  FileEnumerator(const FilePath& root_path, bool recursive, int file_type);
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                 const FilePath::StringType& pattern);
  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;
  ~FileEnumerator();

  // The next entry's full path, or an empty path when the walk is over.
  // Directories that cannot be read are skipped.
  FilePath Next();
  // Information about the entry Next() returned last.
  FileInfo GetInfo() const;

 private:
  // Reads one directory into |entries_|, sorted by name.
  void ReadDirectory(const FilePath& dir);
  bool ShouldReport(const FileInfo& info) const;

  const bool recursive_;
  const int file_type_;
  const FilePath::StringType pattern_;
  // Directories still to read; the next one is at the back.
  std::vector<FilePath> pending_dirs_;
  // Subdirectories of |current_dir_| met so far, in name order.
  std::vector<FilePath> subdirs_;
  FilePath current_dir_;
  std::vector<FileInfo> entries_;
  size_t next_entry_ = 0;
};

}  // namespace base

#endif  // BASE_FILES_FILE_ENUMERATOR_H_
