// File system operations on FilePaths.
//
//   base::FilePath dir = base.Append("Network");
//   if (!base::CreateDirectory(dir)) ...           // parents included
//   std::string text;
//   if (base::ReadFileToString(dir.Append("a.json"), &text)) ...
//   base::DeleteFile(dir, /*recursive=*/true);
//
// Every function blocks on disk I/O: call them on a thread that may block.
// Failures return false (or -1) and leave errno set by the failing call; none
// of them logs. For a write that must never leave a half-written file, use
// ImportantFileWriter.

#ifndef BASE_FILES_FILE_UTIL_H_
#define BASE_FILES_FILE_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string_piece.h"

namespace base {

// Whether something (file, directory, ...) exists at |path|; a dangling
// symbolic link counts as missing.
bool PathExists(const FilePath& path);
bool DirectoryExists(const FilePath& path);

// Creates |full_path| and any missing parents. True when the directory
// exists afterwards, also when it existed before.
bool CreateDirectory(const FilePath& full_path);

// Deletes a file, a symbolic link (never its target) or an empty directory;
// with |recursive|, a directory and everything in it, without following
// symbolic links. True when nothing is left at |path|, also when nothing was
// there.
bool DeleteFile(const FilePath& path, bool recursive);

// Renames |from_path| to |to_path|, replacing a file there. Across file
// systems a regular file is copied and the original deleted.
bool Move(const FilePath& from_path, const FilePath& to_path);

// Copies the bytes of a regular file, replacing |to_path|.
bool CopyFile(const FilePath& from_path, const FilePath& to_path);

// Reads a whole file. |contents| may be null to only test readability.
bool ReadFileToString(const FilePath& path, std::string* contents);
// As above, but false when the file holds more than |max_size| bytes; then
// |contents| holds the first |max_size| of them.
bool ReadFileToStringWithMaxSize(const FilePath& path, std::string* contents,
                                 size_t max_size);

// Creates or truncates |filename| and writes |size| bytes. Returns the number
// of bytes written, or -1 on failure. Not atomic.
int WriteFile(const FilePath& filename, const char* data, int size);

// Writes all of |data| to the open descriptor |fd|, retrying short and
// interrupted writes.
bool WriteFileDescriptor(int fd, StringPiece data);

bool GetFileSize(const FilePath& file_path, int64_t* file_size);

bool GetCurrentDirectory(FilePath* path);
// $TMPDIR when set, else /tmp.
bool GetTempDir(FilePath* path);

// Creates a new empty file (mode 0600) with a unique name in |dir|.
bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* temp_file);
// Creates a new directory (mode 0700) named |prefix| plus a unique part in
// |base_dir|.
bool CreateTemporaryDirInDir(const FilePath& base_dir, StringPiece prefix,
                             FilePath* new_dir);
bool CreateNewTempDirectory(StringPiece prefix, FilePath* new_temp_path);

}  // namespace base

#endif  // BASE_FILES_FILE_UTIL_H_
