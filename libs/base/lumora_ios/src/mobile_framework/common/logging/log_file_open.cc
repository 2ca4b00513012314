#include "common/logging/log_file_open.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "base/posix/eintr_wrapper.h"
#include "common/logging/log_record.h"

namespace logging {

namespace {

// How much of a file's end the open reads to find where its whole records
// end: far more than one line, so that only a file whose end is no records
// at all is read whole.
constexpr uint64_t kTornEndWindow = 1 << 20;

std::atomic<int64_t> g_block_bytes_for_testing{0};

// Narrows a log file of the user's that others may read to the user alone:
// through the descriptor, and only where the name itself is that file (a
// link planted at the name is left alone).
void NarrowLogFile(int fd, const std::string& path, const struct stat& info) {
  if ((info.st_mode & 077) == 0 || info.st_uid != geteuid())
    return;
  struct stat at_name;
  if (lstat(path.c_str(), &at_name) == 0 && S_ISREG(at_name.st_mode) &&
      at_name.st_dev == info.st_dev && at_name.st_ino == info.st_ino)
    fchmod(fd, info.st_mode & 0700);
}

enum class HoldResult { kHeld, kHeldElsewhere, kFailed };

// Opens |name| for appending and takes its lock, without waiting for
// either: the open does not block on a FIFO or a device at the name (which
// is refused), the lock is not waited for when another holds it.
HoldResult OpenAndHold(const std::string& name, int* fd_out, struct stat* info) {
  // O_CLOEXEC: the file must not leak into child processes.
  const int fd = HANDLE_EINTR(
      open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
  if (fd < 0)
    return HoldResult::kFailed;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(fd);
    return HoldResult::kFailed;
  }
  if (HANDLE_EINTR(flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return HoldResult::kHeldElsewhere;
  }
  // Any other refusal of the lock (a file system without locks) leaves the
  // file written as it was before locks: no writer is kept out that could
  // be told apart.
  NarrowLogFile(fd, name, *info);
  // Writes wait for the file as ever: only the open does not.
  fcntl(fd, F_SETFL, O_APPEND);
  *fd_out = fd;
  return HoldResult::kHeld;
}

bool ReadAt(int fd, void* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, static_cast<char*>(data) + done, size - done,
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, static_cast<const char*>(data) + done, size - done,
                             static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string LogFileInstancePath(const std::string& path, int instance) {
  if (instance <= 1)
    return path;
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot that starts the name (".log") or lies in a folder's name is no
  // extension's.
  if (dot == std::string::npos || dot <= name_at)
    dot = path.size();
  return path.substr(0, dot) + "." + std::to_string(instance) + path.substr(dot);
}

std::string LogFileNameOfInstance(const std::string& file_name) {
  // The instance's number is the last dotted part before the extension,
  // or at the end of a name without one; a name is an instance's only
  // where the rule above gives it back.
  const size_t last_dot = file_name.rfind('.');
  if (last_dot == std::string::npos || last_dot == 0)
    return file_name;
  const size_t before = file_name.rfind('.', last_dot - 1);
  for (const size_t dot : {before, last_dot}) {
    if (dot == std::string::npos || dot == 0)
      continue;
    const size_t end = dot == before ? last_dot : file_name.size();
    const std::string candidate = file_name.substr(0, dot) + file_name.substr(end);
    const std::string number = file_name.substr(dot + 1, end - dot - 1);
    for (int instance = 2; instance <= kMaxLogFileInstances; ++instance) {
      if (number == std::to_string(instance) &&
          LogFileInstancePath(candidate, instance) == file_name)
        return candidate;
    }
  }
  return file_name;
}

namespace internal {

LogFileOpenStatus OpenLogFileAlone(const std::string& path,
                                   bool scrambled,
                                   bool cut_in_place_allowed,
                                   OpenedLogFile* file) {
  bool failed = false;
  for (int instance = 1; instance <= kMaxLogFileInstances; ++instance) {
    const std::string name = LogFileInstancePath(path, instance);
    int fd = -1;
    struct stat info;
    const HoldResult held = OpenAndHold(name, &fd, &info);
    if (held == HoldResult::kHeldElsewhere)
      continue;
    if (held == HoldResult::kFailed) {
      // The day's own name refuses the file: the folder or the name is at
      // fault, as for every instance.
      if (instance == 1)
        return LogFileOpenStatus::kFailed;
      failed = true;
      continue;
    }
    file->fd = fd;
    file->path = name;
    file->size = info.st_size;
    // A collapse takes whole blocks of the file system.
    const int64_t block_for_testing = g_block_bytes_for_testing.load();
    file->block_bytes =
        block_for_testing > 0 ? block_for_testing
        : info.st_blksize >= 512 && (info.st_blksize & (info.st_blksize - 1)) == 0
            ? static_cast<int64_t>(info.st_blksize)
            : 4096;
    file->cut_kind = cut_in_place_allowed ? AskCutKind(fd, name, file->block_bytes)
                                          : LogCutKind::kByRename;
    file->end_notice = CloseTornEnd(fd, name, scrambled, &file->size);
    return LogFileOpenStatus::kOpened;
  }
  return failed ? LogFileOpenStatus::kFailed : LogFileOpenStatus::kAllHeld;
}

LogCutKind AskCutKind(int fd, const std::string& path, int64_t block) {
  struct stat info;
  if (fstat(fd, &info) != 0)
    return LogCutKind::kUndecided;
  // Beyond the end and one byte long: no file system collapses that.
  if (fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, info.st_size + 1, 1) == 0 || errno != EINVAL)
    return LogCutKind::kByRename;
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const int trial = HANDLE_EINTR(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (trial < 0) {
    // A file system without unnamed files: the rename does everywhere.
    return errno == ENOSPC || errno == EDQUOT || errno == EMFILE || errno == ENFILE ||
                   errno == ENOMEM
               ? LogCutKind::kUndecided
               : LogCutKind::kByRename;
  }
  LogCutKind kind = LogCutKind::kUndecided;
  const std::vector<char> zeros(static_cast<size_t>(2 * block), '\0');
  if (WriteAt(trial, zeros.data(), zeros.size(), 0)) {
    if (fallocate(trial, FALLOC_FL_COLLAPSE_RANGE, 0, block) == 0)
      kind = LogCutKind::kInPlace;
    else if (errno == EINVAL || errno == EOPNOTSUPP)
      kind = LogCutKind::kByRename;
  }
  close(trial);
  return kind;
}

void SetBlockBytesForTesting(int64_t bytes) {
  g_block_bytes_for_testing.store(bytes);
}

int OpenSameFile(const std::string& path, int fd) {
  const int own = HANDLE_EINTR(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (own < 0)
    return -1;
  struct stat info;
  struct stat opened;
  if (fstat(own, &opened) != 0 || fstat(fd, &info) != 0 || opened.st_dev != info.st_dev ||
      opened.st_ino != info.st_ino) {
    close(own);
    return -1;
  }
  return own;
}

bool PathNamesFile(const std::string& path, int fd) {
  struct stat info;
  struct stat at_name;
  return fstat(fd, &info) == 0 && stat(path.c_str(), &at_name) == 0 &&
         info.st_dev == at_name.st_dev && info.st_ino == at_name.st_ino;
}

bool FindWholeRecordsEnd(int fd, uint64_t size, uint64_t window, uint64_t* end) {
  const uint64_t from = size > window ? size - window : 0;
  for (const uint64_t start : {from, uint64_t{0}}) {
    LogRecordWalk walk(fd, start, size, true);
    LogRecordRun run;
    LogRecordWalk::Step step;
    bool whole = false;
    while ((step = walk.Next(&run)) == LogRecordWalk::Step::kRun)
      whole = whole || run.whole;
    if (step == LogRecordWalk::Step::kReadError)
      return false;
    if (whole || start == 0) {
      *end = walk.at();
      return true;
    }
    // No record begins in the window: where the last one begins, only a
    // walk from the start can tell.
  }
  return false;
}

std::string CloseTornEnd(int fd, const std::string& path, bool scrambled, int64_t* size) {
  if (*size <= 0)
    return std::string();
  const uint64_t file_size = static_cast<uint64_t>(*size);
  if (!scrambled) {
    char last = '\n';
    if (!ReadAt(fd, &last, 1, file_size - 1) || last == '\n')
      return std::string();
    const int own = OpenSameFile(path, fd);
    const bool ended = own >= 0 && WriteAt(own, "\n", 1, file_size);
    if (own >= 0)
      close(own);
    if (!ended)
      return std::string();
    ++*size;
    return "[log] the log file ended inside a line; the lines below follow it";
  }
  uint64_t end = 0;
  if (!FindWholeRecordsEnd(fd, file_size, kTornEndWindow, &end) || end >= file_size)
    return std::string();
  const uint64_t torn = file_size - end;
  const std::string bytes = std::to_string(torn) + (torn == 1 ? " byte" : " bytes");
  if (torn < kLogRecordHeaderSize) {
    // Part of a header: nothing of a line to keep.
    if (HANDLE_EINTR(ftruncate(fd, static_cast<off_t>(end))) != 0)
      return std::string();
    *size = static_cast<int64_t>(end);
    return "[log] the log file ended inside a record's header: its last " + bytes +
           " were taken back";
  }
  unsigned char header[kLogRecordHeaderSize];
  if (!ReadAt(fd, header, sizeof(header), end))
    return std::string();
  const uint64_t length = static_cast<uint64_t>(header[0]) |
                          (static_cast<uint64_t>(header[1]) << 8) |
                          (static_cast<uint64_t>(header[2]) << 16) |
                          (static_cast<uint64_t>(header[3]) << 24);
  const uint64_t held = torn - kLogRecordHeaderSize;
  if (header[4] != kLogScrambleKey || length <= held) {
    // Not a record of ours cut short: bytes of another kind, kept. The
    // reader steps over them to the lines below.
    return "[log] the log file ends in " + bytes +
           " that do not read as records; the lines below follow them";
  }
  // The record as far as it was written, and a newline: its length says so
  // once the newline is there, so a kill between the two writes leaves it
  // as torn as it was.
  const uint32_t closed_length = static_cast<uint32_t>(held + 1);
  const unsigned char closed_header[4] = {
      static_cast<unsigned char>(closed_length & 0xFF),
      static_cast<unsigned char>((closed_length >> 8) & 0xFF),
      static_cast<unsigned char>((closed_length >> 16) & 0xFF),
      static_cast<unsigned char>((closed_length >> 24) & 0xFF)};
  const char newline = static_cast<char>('\n' ^ kLogScrambleKey);
  const int own = OpenSameFile(path, fd);
  const bool closed = own >= 0 && WriteAt(own, &newline, 1, file_size) &&
                      WriteAt(own, closed_header, sizeof(closed_header), end);
  if (own >= 0)
    close(own);
  if (!closed)
    return std::string();
  ++*size;
  return "[log] the log file ended inside a record: its last " + bytes +
         ", a record cut short, were closed as a record of their own";
}

}  // namespace internal
}  // namespace logging
