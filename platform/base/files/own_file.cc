#include "base/files/own_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "base/files/file_util.h"
#include "base/posix/eintr_wrapper.h"

namespace base {

namespace {

// What a failed open, look or read says of the file. Only the causes
// that cannot pass by themselves last (own_file.h says why): a denial, or
// something that is no regular file. Every other error passes, named here
// or not.
OwnFileStatus StatusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return OwnFileStatus::kMissing;
    case ELOOP:  // a link where none may be, or links that lead to each other
    case ENXIO:  // (without /proc) a socket, or a device without its driver
    case ENODEV:
      return OwnFileStatus::kNotRegular;
    case EACCES:
    case EPERM:
      return OwnFileStatus::kNeverReadable;
    default:
      return OwnFileStatus::kUnreadableNow;
  }
}

// The one armed failure of FailOwnFileCallOnceForTesting.
struct CallFailureForTesting {
  std::mutex lock;
  bool armed = false;
  bool met = false;
  OwnFileCall call = OwnFileCall::kOpen;
  std::string only;
  int error = 0;
};
std::atomic<bool> g_call_failure_armed{false};
CallFailureForTesting& CallFailure() {
  static auto* failure = new CallFailureForTesting();
  return *failure;
}

// Whether |call| on |name| is the armed failure, which is then spent:
// true with errno set to its error.
bool FailsForTesting(OwnFileCall call, const std::string& name) {
  if (!g_call_failure_armed.load(std::memory_order_acquire))
    return false;
  CallFailureForTesting& failure = CallFailure();
  std::lock_guard<std::mutex> hold(failure.lock);
  if (!failure.armed || failure.call != call || name.find(failure.only) == std::string::npos)
    return false;
  failure.armed = false;
  failure.met = true;
  g_call_failure_armed.store(false, std::memory_order_release);
  errno = failure.error;
  return true;
}

// The path |fd| was opened at, for a read's armed failure.
std::string PathOfDescriptor(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t got = ::readlink(link.c_str(), target, sizeof(target));
  return got > 0 ? std::string(target, static_cast<size_t>(got)) : std::string();
}

std::atomic<bool> g_opens_fail_for_testing{false};
// Set before the flag is (and never while it is): what a failing path
// holds, or "" for every path.
std::string& OpensFailOnlyForTesting() {
  static auto* only = new std::string();
  return *only;
}

// Whether anything stands at |path|, a link that leads nowhere too.
bool Stands(const FilePath& path) {
  struct stat info;
  return ::lstat(path.value().c_str(), &info) == 0 || errno != ENOENT;
}

// Opens for reading the regular file |named| names (an O_PATH descriptor
// of |name| under |folder|, |*info| its fstat).
OwnFileStatus OpenForReading(int named, int folder, const std::string& name, int flags,
                             struct stat* info, int* fd) {
  if (g_opens_fail_for_testing.load(std::memory_order_acquire) &&
      name.find(OpensFailOnlyForTesting()) != std::string::npos) {
    *fd = -1;
    return OwnFileStatus::kUnreadableNow;
  }
  const int open_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  const bool keep_access_time = (flags & kOwnFileKeepAccessTime) != 0;
  const std::string reopen = "/proc/self/fd/" + std::to_string(named);
  int opened = -1;
  if (FailsForTesting(OwnFileCall::kReopen, name)) {
    *fd = -1;
    return StatusOfErrno(errno);
  }
  if (keep_access_time)
    opened = HANDLE_EINTR(::open(reopen.c_str(), open_flags | O_NOATIME));
  if (opened < 0)  // O_NOATIME needs the file's owner
    opened = HANDLE_EINTR(::open(reopen.c_str(), open_flags));
  if (opened >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
    *fd = opened;
    return opened >= 0 ? OwnFileStatus::kOk : StatusOfErrno(errno);
  }
  // No /proc (a bare container): the path is opened again without waiting,
  // and what it names now is judged again. Only here could a device put
  // there in the instant between be opened.
  const int path_flags = open_flags | O_NONBLOCK | ((flags & kOwnFileNoFollow) ? O_NOFOLLOW : 0);
  if (FailsForTesting(OwnFileCall::kOpen, name))
    return StatusOfErrno(errno);
  if (keep_access_time)
    opened = HANDLE_EINTR(::openat(folder, name.c_str(), path_flags | O_NOATIME));
  if (opened < 0)
    opened = HANDLE_EINTR(::openat(folder, name.c_str(), path_flags));
  if (opened < 0)
    return StatusOfErrno(errno);
  OwnFileStatus status = OwnFileStatus::kOk;
  // Blocking reads again; O_NOATIME stays.
  const int status_flags = ::fcntl(opened, F_GETFL);
  if (FailsForTesting(OwnFileCall::kFstat, name) || ::fstat(opened, info) != 0 ||
      status_flags < 0 ||
      ::fcntl(opened, F_SETFL, status_flags & ~O_NONBLOCK) != 0)
    status = StatusOfErrno(errno);
  else if (!S_ISREG(info->st_mode))
    status = OwnFileStatus::kNotRegular;
  if (status != OwnFileStatus::kOk) {
    ::close(opened);
    return status;
  }
  *fd = opened;
  return OwnFileStatus::kOk;
}

}  // namespace

OwnFileStatus OwnFileStatusOfError(int error) {
  return StatusOfErrno(error);
}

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
    case OwnFileStatus::kUnreadableNow:
      return "cannot be read now";
    case OwnFileStatus::kNeverReadable:
      return "can never be read as it is";
  }
  return "cannot be read";
}

OwnFileAction OwnFileActionFor(OwnFileStatus status) {
  switch (status) {
    case OwnFileStatus::kOk:
      return OwnFileAction::kUse;
    case OwnFileStatus::kMissing:
      return OwnFileAction::kStartAfresh;
    case OwnFileStatus::kUnreadableNow:
      return OwnFileAction::kKeepForLater;
    case OwnFileStatus::kNotRegular:
    case OwnFileStatus::kTooLarge:
    case OwnFileStatus::kNeverReadable:
      return OwnFileAction::kSetAside;
  }
  return OwnFileAction::kKeepForLater;
}

bool OwnFileRetryPacer::MayTryNow(TimeTicks now) {
  if (!last_try_.is_null() && now >= last_try_ && now - last_try_ < kInterval)
    return false;
  last_try_ = now;
  return true;
}

TimeTicks OwnFileRetryPacer::NextTry() const {
  return last_try_.is_null() ? TimeTicks() : last_try_ + kInterval;
}

bool SetOwnFileAside(const FilePath& path, const FilePath& aside) {
  if (aside.empty())
    return DeleteFile(path, /*recursive=*/true);
  if (::renameat2(AT_FDCWD, path.value().c_str(), AT_FDCWD, aside.value().c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  // A file system that cannot promise it (EINVAL, ENOSYS), or a sandbox
  // that filters the call out (EPERM): looked at first. (A rename the
  // folder truly refuses fails below with its own errno.)
  if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
    return errno == ENOENT && !Stands(path);
  if (Stands(aside)) {
    errno = EEXIST;
    return false;
  }
  if (::rename(path.value().c_str(), aside.value().c_str()) == 0)
    return true;
  return errno == ENOENT && !Stands(path);
}

bool ReplaceOwnFileAside(const FilePath& path, const FilePath& aside) {
  if (aside.empty() || aside == path) {
    errno = EINVAL;
    return false;
  }
  // A plain rename: it moves a link itself, and replaces the older aside in
  // one step, so that no moment holds neither.
  if (::rename(path.value().c_str(), aside.value().c_str()) == 0)
    return true;
  // An older aside a rename cannot replace: of another kind (a folder where
  // a file is set aside, or the reverse) or a folder that holds files. It
  // goes as a file aside would, for the newer copy; what stands at |path|
  // is never removed.
  if ((errno == EISDIR || errno == ENOTDIR || errno == ENOTEMPTY || errno == EEXIST) &&
      Stands(path) && Stands(aside)) {
    const int error = errno;
    if (DeleteFile(aside, /*recursive=*/true) &&
        ::rename(path.value().c_str(), aside.value().c_str()) == 0)
      return true;
    if (Stands(aside))
      errno = error;
  }
  return errno == ENOENT && !Stands(path);
}

namespace {

// Whether anything stands at |name| under |folder|, a link too; true where
// a look fails for another reason (it may stand).
bool StandsAt(int folder, const std::string& name) {
  struct stat info;
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames |from| to |to| under |folder|, never over anything at |to|
// (errno EEXIST).
bool RenameNoReplaceAt(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // A file system that cannot promise it (EINVAL, ENOSYS), or a sandbox
  // that filters the call out (EPERM): looked at first.
  if (errno != EINVAL && errno != ENOSYS && errno != EPERM)
    return false;
  if (StandsAt(folder, to)) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

}  // namespace

std::string OwnFileAsideCopyName(const std::string& aside, int copy) {
  if (copy <= 1)
    return aside;
  const size_t dot = aside.rfind('.');
  const size_t at = dot == std::string::npos || dot == 0 ? aside.size() : dot;
  return aside.substr(0, at) + "-" + std::to_string(copy) + aside.substr(at);
}

bool SetOwnFileAsideKeepingCopies(int folder,
                                  const std::string& name,
                                  const std::string& aside,
                                  int copies) {
  if (name.empty() || aside.empty() || aside == name || copies < 1) {
    errno = EINVAL;
    return false;
  }
  if (!StandsAt(folder, name))
    return true;  // nothing to set aside: every aside stays as it is
  for (int copy = 1; copy <= copies; ++copy) {
    if (RenameNoReplaceAt(folder, name, OwnFileAsideCopyName(aside, copy)))
      return true;
    if (errno == ENOENT && !StandsAt(folder, name))
      return true;
    if (errno != EEXIST)
      return false;
  }
  // Every name taken: the newest takes the last one's place (a rename of
  // its kind over it), so that the earlier ones stay.
  if (::renameat(folder, name.c_str(), folder, OwnFileAsideCopyName(aside, copies).c_str()) == 0)
    return true;
  return errno == ENOENT && !StandsAt(folder, name);
}

OwnFileStatus OpenOwnFile(const FilePath& path,
                          int64_t max_size,
                          int flags,
                          int* fd,
                          int64_t* size) {
  return OpenOwnFileAt(AT_FDCWD, path.value(), max_size, flags, fd, size);
}

OwnFileStatus OpenOwnFileAt(int folder,
                            const std::string& name,
                            int64_t max_size,
                            int flags,
                            int* fd,
                            int64_t* size) {
  *fd = -1;
  // An O_PATH descriptor names the file without opening it: no FIFO waits
  // and no device's open runs. What it names is judged by fstat, and only
  // a regular file is then opened for reading, through the descriptor, so
  // that the file read is the one judged even when a save renames a new
  // file into place meanwhile.
  int path_flags = O_PATH | O_CLOEXEC;
  if (flags & kOwnFileNoFollow)
    path_flags |= O_NOFOLLOW;  // a link is then named itself, and refused
  const int named = FailsForTesting(OwnFileCall::kOpen, name)
                        ? -1
                        : HANDLE_EINTR(::openat(folder, name.c_str(), path_flags));
  if (named < 0)
    return StatusOfErrno(errno);
  struct stat info;
  OwnFileStatus status = OwnFileStatus::kOk;
  if (FailsForTesting(OwnFileCall::kFstat, name) || ::fstat(named, &info) != 0)
    status = StatusOfErrno(errno);
  else if (!S_ISREG(info.st_mode))
    status = OwnFileStatus::kNotRegular;
  else if (max_size >= 0 && info.st_size > max_size)
    status = OwnFileStatus::kTooLarge;
  int opened = -1;
  if (status == OwnFileStatus::kOk)
    status = OpenForReading(named, folder, name, flags, &info, &opened);
  if (status == OwnFileStatus::kOk && max_size >= 0 && info.st_size > max_size) {
    ::close(opened);  // the file that took its place is larger
    status = OwnFileStatus::kTooLarge;
  }
  ::close(named);
  if (status != OwnFileStatus::kOk)
    return status;
  *fd = opened;
  if (size)
    *size = info.st_size;
  return OwnFileStatus::kOk;
}

ssize_t ReadOwnFileChunk(int fd, char* buffer, size_t size) {
  if (g_call_failure_armed.load(std::memory_order_acquire) &&
      FailsForTesting(OwnFileCall::kRead, PathOfDescriptor(fd)))
    return -1;
  return HANDLE_EINTR(::read(fd, buffer, size));
}

OwnFileStatus ReadOwnFileDescriptor(int fd, size_t max_size, std::string* contents) {
  contents->clear();
  char chunk[64 * 1024];
  for (;;) {
    const bool fails = g_call_failure_armed.load(std::memory_order_acquire) &&
                       FailsForTesting(OwnFileCall::kRead, PathOfDescriptor(fd));
    const ssize_t got = fails ? -1 : HANDLE_EINTR(::read(fd, chunk, sizeof(chunk)));
    if (got < 0) {
      const int error = errno;
      contents->clear();
      return StatusOfErrno(error);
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

void SetOwnFileOpensFailForTesting(bool fail, const std::string& only) {
  if (!fail) {
    g_opens_fail_for_testing.store(false, std::memory_order_release);
    return;
  }
  OpensFailOnlyForTesting() = only;
  g_opens_fail_for_testing.store(true, std::memory_order_release);
}

void FailOwnFileCallOnceForTesting(OwnFileCall call, const std::string& only, int error) {
  CallFailureForTesting& failure = CallFailure();
  std::lock_guard<std::mutex> hold(failure.lock);
  failure.armed = true;
  failure.met = false;
  failure.call = call;
  failure.only = only;
  failure.error = error;
  g_call_failure_armed.store(true, std::memory_order_release);
}

bool OwnFileCallFailureMetForTesting() {
  CallFailureForTesting& failure = CallFailure();
  std::lock_guard<std::mutex> hold(failure.lock);
  return failure.met;
}

}  // namespace base
