#include "base/files/own_key_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_descriptor.h"
#include "base/posix/eintr_wrapper.h"

namespace base {

namespace {

OwnKeyFileRead Said(OwnKeyFileRead read, const char* text, std::string* why) {
  if (why)
    *why = text;
  return read;
}

}  // namespace

bool NarrowOwnEntry(int parent, const char* name, mode_t mode) {
  struct stat at_name;
  if (::fstatat(parent, name, &at_name, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  const bool folder = S_ISDIR(at_name.st_mode);
  if ((!folder && !S_ISREG(at_name.st_mode)) || (at_name.st_mode & 07777) == mode)
    return true;
  // Without waiting: a FIFO put there meanwhile is refused.
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  int fd = HANDLE_EINTR(::openat(parent, name, O_RDONLY | flags));
  if (fd < 0 && errno == EACCES && !folder)
    fd = HANDLE_EINTR(::openat(parent, name, O_WRONLY | flags));  // a key its owner may only write
  if (fd < 0) {
    if (errno != EACCES)
      return false;
    // The instant between the look and the change is open only to the
    // user's own processes, in the user's own folder.
    return ::fchmodat(parent, name, mode, 0) == 0;
  }
  const ScopedDescriptor opened(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0)
    return false;
  if (info.st_dev != at_name.st_dev || info.st_ino != at_name.st_ino) {
    errno = EAGAIN;  // replaced meanwhile
    return false;
  }
  return ::fchmod(fd, mode) == 0;
}

OwnKeyFileRead ReadOwnKeyFile(int folder,
                              const std::string& name,
                              size_t length,
                              std::string* key,
                              std::string* why) {
  key->clear();
  struct stat at_name;
  if (::fstatat(folder, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(at_name.st_mode) && !NarrowOwnEntry(folder, name.c_str(), 0600)) {
    const OwnFileStatus status = OwnFileStatusOfError(errno);
    if (at_name.st_uid != ::geteuid()) {
      if (OwnFileActionFor(status) == OwnFileAction::kKeepForLater)
        return Said(OwnKeyFileRead::kKept, "cannot be narrowed now; kept", why);
      return Said(OwnKeyFileRead::kReplace,
                  "belongs to another user and is open to others; a private key replaces it",
                  why);
    }
    // The user's own, on a file system that keeps no modes or will not
    // change them (read-only, EROFS; no chmod, EOPNOTSUPP): a new key there
    // would be as open, and replacing or waiting would log the user out at
    // every start. Read as it is; a read that fails now keeps it below.
  }
  int fd = -1;
  OwnFileStatus status =
      OpenOwnFileAt(folder, name, static_cast<int64_t>(length), kOwnFileDefault, &fd);
  if (status == OwnFileStatus::kOk) {
    const ScopedDescriptor opened(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      status = OwnFileStatusOfError(errno);
    } else if (info.st_uid != ::geteuid() && (info.st_mode & 077) != 0) {
      return Said(OwnKeyFileRead::kReplace,
                  "leads to another user's file, open to others; a private key replaces the link",
                  why);
    } else {
      std::string text;
      status = ReadOwnFileDescriptor(fd, length, &text);
      if (status == OwnFileStatus::kOk && text.size() == length) {
        key->swap(text);
        return OwnKeyFileRead::kKey;
      }
      if (status == OwnFileStatus::kOk) {
        // Shorter than a key: of no use, as a longer one is.
        return Said(OwnKeyFileRead::kReplace, "is shorter than a key; a new key replaces it", why);
      }
    }
  }
  switch (OwnFileActionFor(status)) {
    case OwnFileAction::kUse:
    case OwnFileAction::kStartAfresh:
      return Said(OwnKeyFileRead::kReplace, "", why);  // a first use: nothing to say
    case OwnFileAction::kKeepForLater:
      // The key may read next time, and what it sealed with it.
      return Said(OwnKeyFileRead::kKept, "cannot be read now; kept", why);
    case OwnFileAction::kSetAside:
      break;
  }
  if (why)
    *why = std::string(OwnFileStatusText(status)) + "; a new key replaces it";
  return OwnKeyFileRead::kReplace;
}

bool WriteOwnKeyFile(int folder, const std::string& name, const std::string& key) {
  const std::string temp = name + ".new";
  ::unlinkat(folder, temp.c_str(), 0);  // one a write cut short left
  const int fd = HANDLE_EINTR(::openat(folder, temp.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd < 0)
    return false;
  bool written = WriteFileDescriptor(fd, key) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0)
    return true;
  if (written)
    error = errno;
  ::unlinkat(folder, temp.c_str(), 0);
  errno = error;
  return false;
}

}  // namespace base
