// Opening a file the program wrote itself, to read it back.
//
// What the program finds at the path of one of its own files is outside
// input: a kill mid-write, a full disk, another version or another program
// may have left anything there. A FIFO's open waits for a writer that never
// comes, a link to /dev/zero reads without end, a directory fails every
// read, and a file far larger than any the program writes would be held
// whole in memory. OpenOwnFile hands back only a regular file, judged by
// what the path names at the moment it is named, never opening a device
// or FIFO; a file a save renames into place meanwhile is read as the file
// it is. ReadOwnFile reads one whole up to a bound.
//
//   std::string text;
//   const base::OwnFileStatus status = base::ReadOwnFile(path, kMaxSize, &text);
//   if (status == base::OwnFileStatus::kMissing)
//     ...  // never written: start afresh
//   else if (base::IsOwnFileDamaged(status))
//     LOG(ERROR) << path << " " << base::OwnFileStatusText(status) << ", set aside";
//   else if (status != base::OwnFileStatus::kOk)
//     ...  // cannot be read now: leave it as it is
//
// kNotRegular and kTooLarge mean a damaged file: the reader handles it as
// it handles a file it cannot parse. kUnreadable may pass (no descriptor
// left, an I/O error, another user's file): a reader must not remove or
// replace the file for it, nor write over it what it read as empty.
// Nothing here logs. Every function blocks on disk I/O.

#ifndef BASE_FILES_OWN_FILE_H_
#define BASE_FILES_OWN_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/files/file_path.h"

namespace base {

enum class OwnFileStatus {
  kOk,
  kMissing,     // nothing at the path (or a link that leads nowhere)
  kNotRegular,  // a FIFO, a device, a socket, a directory, or (when refused)
                // a symbolic link
  kTooLarge,    // more bytes than the reader's bound
  kUnreadable,  // open or read failed otherwise (permissions, I/O error)
};

// A few words for a log line: "is not a regular file", ...
const char* OwnFileStatusText(OwnFileStatus status);

// Whether |status| says the file is damaged (kNotRegular, kTooLarge): only
// then may a reader set it aside, remove or replace it.
bool IsOwnFileDamaged(OwnFileStatus status);

// Flags beside O_RDONLY for OpenOwnFile.
enum OwnFileFlags : int {
  kOwnFileDefault = 0,
  // A symbolic link at the path is refused (kNotRegular) instead of
  // followed.
  kOwnFileNoFollow = 1 << 0,
  // Reading does not update the access time where the file's owner reads
  // it (O_NOATIME); anyone else reads it all the same.
  kOwnFileKeepAccessTime = 1 << 1,
};

// Opens |path| for reading (close-on-exec). On kOk, |*fd| is the open
// descriptor, the caller's to close, and |*size| (when not null) the file's
// size at the open; otherwise |*fd| is -1. A file of more than |max_size|
// bytes is kTooLarge (a negative |max_size|: no bound). The path is named
// with O_PATH (no FIFO or device is opened), judged by fstat, and only a
// regular file is opened through /proc/self/fd. Where /proc is not mounted
// the path is opened again without waiting and judged again: only there
// could a device put at the path in that instant be opened.
OwnFileStatus OpenOwnFile(const FilePath& path,
                          int64_t max_size,
                          int flags,
                          int* fd,
                          int64_t* size = nullptr);

// Reads the whole of |path|, at most |max_size| bytes, also when the file
// grows while it is read. |contents| holds the file on kOk and is empty
// otherwise.
OwnFileStatus ReadOwnFile(const FilePath& path,
                          size_t max_size,
                          std::string* contents,
                          int flags = kOwnFileDefault);

// Reads the rest of the open |fd| into |contents|: kTooLarge when more
// than |max_size| bytes are there (|contents| then holds the first
// |max_size|), kUnreadable on a read error (|contents| is empty).
OwnFileStatus ReadOwnFileDescriptor(int fd, size_t max_size, std::string* contents);

// For tests of what a reader does with a file it cannot read now: while
// set, the opening of every regular file fails as when no descriptor is
// left for it (kUnreadable); what is missing or damaged reads as before.
// Any thread sees it: set it in a child process of the test.
void SetOwnFileOpensFailForTesting(bool fail);

}  // namespace base

#endif  // BASE_FILES_OWN_FILE_H_
