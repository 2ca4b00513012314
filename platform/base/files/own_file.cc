#include "base/files/own_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/posix/eintr_wrapper.h"

namespace base {

namespace {

OwnFileStatus StatusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OwnFileStatus::kMissing;
    case ELOOP:  // O_NOFOLLOW met a symbolic link
    case ENXIO:  // a socket, or a FIFO's writer end
    case ENODEV:
      return OwnFileStatus::kNotRegular;
    default:
      return OwnFileStatus::kUnreadable;
  }
}

}  // namespace

const char* OwnFileStatusText(OwnFileStatus status) {
  switch (status) {
    case OwnFileStatus::kOk:
      return "is read";
    case OwnFileStatus::kMissing:
      return "is missing";
    case OwnFileStatus::kNotRegular:
      return "is not a regular file";
    case OwnFileStatus::kTooLarge:
      return "is larger than its bound";
    case OwnFileStatus::kUnreadable:
      return "cannot be read";
  }
  return "cannot be read";
}

OwnFileStatus OpenOwnFile(const FilePath& path,
                          int64_t max_size,
                          int flags,
                          int* fd,
                          int64_t* size) {
  *fd = -1;
  const char* name = path.value().c_str();
  // Looked at first, so that a device or FIFO at the path is never opened
  // (opening some devices acts on them).
  struct stat before;
  const int looked = (flags & kOwnFileNoFollow) ? ::lstat(name, &before) : ::stat(name, &before);
  if (looked != 0)
    return StatusOfErrno(errno);
  if (!S_ISREG(before.st_mode))
    return OwnFileStatus::kNotRegular;
  if (max_size >= 0 && before.st_size > max_size)
    return OwnFileStatus::kTooLarge;

  // O_NONBLOCK: should a FIFO take the file's place meanwhile, its open
  // does not wait for a writer. It changes nothing for a regular file.
  int open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (flags & kOwnFileNoFollow)
    open_flags |= O_NOFOLLOW;
  int opened = -1;
  if (flags & kOwnFileKeepAccessTime) {
    opened = HANDLE_EINTR(::open(name, open_flags | O_NOATIME));
    if (opened < 0 && errno != EPERM)
      return StatusOfErrno(errno);
  }
  if (opened < 0)
    opened = HANDLE_EINTR(::open(name, open_flags));
  if (opened < 0)
    return StatusOfErrno(errno);

  // The file opened is the one looked at, and still a regular file.
  struct stat after;
  OwnFileStatus status = OwnFileStatus::kOk;
  if (::fstat(opened, &after) != 0)
    status = OwnFileStatus::kUnreadable;
  else if (!S_ISREG(after.st_mode) || after.st_dev != before.st_dev ||
           after.st_ino != before.st_ino)
    status = OwnFileStatus::kNotRegular;
  else if (max_size >= 0 && after.st_size > max_size)
    status = OwnFileStatus::kTooLarge;
  if (status != OwnFileStatus::kOk) {
    ::close(opened);
    return status;
  }
  *fd = opened;
  if (size)
    *size = after.st_size;
  return OwnFileStatus::kOk;
}

OwnFileStatus ReadOwnFileDescriptor(int fd, size_t max_size, std::string* contents) {
  contents->clear();
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = HANDLE_EINTR(::read(fd, chunk, sizeof(chunk)));
    if (got < 0) {
      contents->clear();
      return OwnFileStatus::kUnreadable;
    }
    if (got == 0)
      return OwnFileStatus::kOk;
    if (static_cast<size_t>(got) > max_size - contents->size()) {
      contents->append(chunk, max_size - contents->size());
      return OwnFileStatus::kTooLarge;
    }
    contents->append(chunk, static_cast<size_t>(got));
  }
}

OwnFileStatus ReadOwnFile(const FilePath& path,
                          size_t max_size,
                          std::string* contents,
                          int flags) {
  contents->clear();
  int fd = -1;
  int64_t size = 0;
  const int64_t bound =
      max_size > static_cast<size_t>(INT64_MAX) ? -1 : static_cast<int64_t>(max_size);
  const OwnFileStatus status = OpenOwnFile(path, bound, flags, &fd, &size);
  if (status != OwnFileStatus::kOk)
    return status;
  std::string text;
  text.reserve(static_cast<size_t>(size));
  // Read to the end rather than trusting the size: the file may grow.
  const OwnFileStatus read = ReadOwnFileDescriptor(fd, max_size, &text);
  ::close(fd);
  if (read == OwnFileStatus::kOk)
    contents->swap(text);
  return read;
}

}  // namespace base
