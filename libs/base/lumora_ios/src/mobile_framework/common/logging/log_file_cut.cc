#include "common/logging/log_file_cut.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/posix/eintr_wrapper.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"

namespace logging {

namespace {

// How far past the newest half's first record a cut in place looks for the
// record that leaves its notice the least padding (at most an eighth of
// the half), and the padding that ends the search at once.
constexpr uint64_t kCutNoticeSearchBytes = 64 * 1024;
constexpr uint64_t kCutNoticeFairPadding = 16;

std::atomic<void (*)(LogCutStep)> g_cut_hook{nullptr};

int64_t CutStartBytes(int64_t max_bytes) {
  return max_bytes - max_bytes / 8;
}

bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Appends bytes [begin, end) of |from| to |to|.
bool CopyFileRange(int from, int64_t begin, int64_t end, int to) {
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(end - begin, 1 << 20)));
  while (begin < end) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(end - begin, buffer.size()));
    const ssize_t got = pread(from, buffer.data(), want, begin);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0 || !WriteAllTo(to, buffer.data(), static_cast<size_t>(got)))
      return false;
    begin += got;
  }
  return true;
}

// Appends the whole records of |from| between |begin| (a boundary) and
// |size| to |to|, without its torn parts: |*end| is where the whole ones
// end.
bool CopyWholeRecords(int from, uint64_t begin, uint64_t size, bool scrambled, int to,
                      uint64_t* end) {
  LogRecordWalk walk(from, begin, size, scrambled);
  LogRecordRun run;
  LogRecordWalk::Step step;
  uint64_t copy_from = begin;
  uint64_t copy_to = begin;
  while ((step = walk.Next(&run)) == LogRecordWalk::Step::kRun) {
    if (run.whole) {
      copy_to = run.end;
      continue;
    }
    if (!CopyFileRange(from, static_cast<int64_t>(copy_from), static_cast<int64_t>(copy_to), to))
      return false;
    copy_from = copy_to = run.end;
  }
  if (step == LogRecordWalk::Step::kReadError)
    return false;
  *end = walk.at();
  return CopyFileRange(from, static_cast<int64_t>(copy_from), static_cast<int64_t>(copy_to), to);
}

// The kept part's first whole record (at or after |keep_from|, torn parts
// before it passed by) and the torn bytes after it up to the whole
// records' end.
bool PlanKeptPart(int fd, uint64_t size, uint64_t keep_from, bool scrambled, uint64_t* begin,
                  uint64_t* torn) {
  LogRecordSpan span;
  if (!FindNewestRecords(fd, size, keep_from, scrambled, &span))
    return false;
  *begin = span.begin;
  *torn = 0;
  LogRecordWalk walk(fd, span.begin, size, scrambled);
  LogRecordRun run;
  LogRecordWalk::Step step;
  while ((step = walk.Next(&run)) == LogRecordWalk::Step::kRun) {
    if (!run.whole)
      *torn += run.end - run.begin;
  }
  return step != LogRecordWalk::Step::kReadError;
}

std::string CutNoticeText(const internal::LogCutJob& job,
                          int64_t size,
                          uint64_t dropped,
                          uint64_t torn) {
  std::string message = "[log] the log file reached " + std::to_string(size) +
                        " bytes, near its bound of " + std::to_string(job.max_bytes) +
                        ": its oldest " + std::to_string(dropped) + " bytes were dropped here";
  if (torn > 0)
    message += ", and " + std::to_string(torn) + " bytes of torn records after them";
  return job.own_line(message);
}

// The file beside the log that the kept part is written to: the user's own
// (0600), not a link, and locked without waiting. Only the log's holder
// makes it, so a lock on it is no writer of the program's: the cut fails
// and is tried again later.
int OpenCutFile(const std::string& name) {
  const int fd = HANDLE_EINTR(open(name.c_str(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                                   0600));
  if (fd < 0)
    return -1;
  struct stat info;
  struct stat at_name;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      HANDLE_EINTR(flock(fd, LOCK_EX | LOCK_NB)) != 0 || lstat(name.c_str(), &at_name) != 0 ||
      at_name.st_dev != info.st_dev || at_name.st_ino != info.st_ino ||
      ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  fchmod(fd, 0600);
  return fd;
}

// Of the record boundaries from |*kept_begin| on (the first with fair
// padding, or the best within |search| bytes), the one before which a
// notice of |notice_size| bytes ends the least beyond a block boundary:
// |*kept_begin| becomes it, |*collapse| that block boundary.
bool ChooseCollapsePoint(int fd,
                         uint64_t size,
                         uint64_t notice_size,
                         uint64_t block,
                         uint64_t search,
                         bool scrambled,
                         uint64_t* kept_begin,
                         uint64_t* collapse) {
  uint64_t best = 0;
  uint64_t best_padding = UINT64_MAX;
  const auto consider = [&](uint64_t boundary) {
    if (boundary < notice_size + block)
      return;
    const uint64_t padding = (boundary - notice_size) % block;
    if (padding < best_padding) {
      best_padding = padding;
      best = boundary;
    }
  };
  const uint64_t search_end = std::min(size, *kept_begin + search);
  if (scrambled) {
    LogRecordWalk walk(fd, *kept_begin, size, true);
    LogRecordRun run;
    LogRecordWalk::Step step = LogRecordWalk::Step::kRun;
    while (best_padding > kCutNoticeFairPadding &&
           (step = walk.Next(&run)) == LogRecordWalk::Step::kRun && run.begin < search_end) {
      if (run.whole)
        consider(run.begin);
    }
    if (step == LogRecordWalk::Step::kReadError)
      return false;
  } else {
    consider(*kept_begin);
    std::vector<char> buffer(static_cast<size_t>(search_end - *kept_begin));
    size_t got = 0;
    while (got < buffer.size()) {
      const ssize_t n = pread(fd, buffer.data() + got, buffer.size() - got,
                              static_cast<off_t>(*kept_begin + got));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      got += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < got && best_padding > kCutNoticeFairPadding; ++i) {
      if (buffer[i] == '\n' && *kept_begin + i + 1 < size)
        consider(*kept_begin + i + 1);
    }
  }
  if (best_padding == UINT64_MAX)
    return false;
  *kept_begin = best;
  *collapse = best - notice_size - best_padding;
  return true;
}

// The room before the kept records takes the notice (and, where the block
// boundary falls after a record's start, a filler record before it), torn
// parts among the kept records become filler records, all synced; then the
// file's head up to the notice is collapsed away. |fd| writes at offsets.
internal::CutResult CollapseOldestPart(int fd, const internal::LogCutJob& job) {
  using internal::CutResult;
  struct stat info;
  if (fstat(fd, &info) != 0)
    return CutResult::kFailed;
  if (info.st_size < CutStartBytes(job.max_bytes))
    return CutResult::kDone;  // nothing to cut (the file was replaced meanwhile)
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  const uint64_t keep = static_cast<uint64_t>(job.max_bytes / 2);
  const uint64_t block = static_cast<uint64_t>(job.block_bytes);
  // The search for the notice's room starts early enough to keep the
  // newest half whole.
  const uint64_t search = std::min(kCutNoticeSearchBytes, keep / 8);
  uint64_t kept_begin = 0;
  uint64_t torn = 0;
  if (!PlanKeptPart(fd, file_size, file_size > keep + search ? file_size - keep - search : 0,
                    job.scrambled, &kept_begin, &torn))
    return CutResult::kFailed;
  // The notice fills the room from a block boundary to the first kept
  // record, padded with spaces: of the records soon after the first that
  // would do, the one that leaves the least padding is chosen. Its numbers
  // are counted at their longest.
  const uint64_t notice_size =
      (job.scrambled ? kLogRecordHeaderSize : 0) +
      CutNoticeText(job, info.st_size, file_size, torn > 0 ? file_size : 0).size();
  uint64_t collapse = 0;
  if (!ChooseCollapsePoint(fd, file_size, notice_size, block, search, job.scrambled,
                           &kept_begin, &collapse))
    return CutResult::kFailed;
  // The start of the record (or torn part) where the collapse falls, or of
  // the one before when too little of it lies before the point for a
  // filler record; and the torn parts after the notice, each filled (with
  // the record after it when it is smaller than a header).
  uint64_t filler_begin = 0;
  torn = 0;
  if (job.scrambled) {
    LogRecordWalk walk(fd, 0, file_size, true);
    LogRecordRun run;
    LogRecordWalk::Step step;
    uint64_t tear_begin = 0;
    bool tearing = false;
    while ((step = walk.Next(&run)) == LogRecordWalk::Step::kRun) {
      if (run.begin <= collapse &&
          (run.begin == collapse || collapse - run.begin >= kLogRecordHeaderSize))
        filler_begin = run.begin;
      if (run.begin < kept_begin || (run.whole && !tearing))
        continue;
      if (!tearing) {
        tearing = true;
        tear_begin = run.begin;
      }
      if (run.end - tear_begin >= kLogRecordHeaderSize) {
        // No prefix: a torn record may leave little room.
        const std::string text =
            "[log] " + std::to_string(run.end - tear_begin) + " bytes of a torn record\n";
        if (!WritePaddedRecordAt(fd, tear_begin, text, run.end - tear_begin, true))
          return CutResult::kFailed;
        torn += run.end - tear_begin;
        tearing = false;
      }
    }
    if (step == LogRecordWalk::Step::kReadError)
      return CutResult::kFailed;
  } else {
    filler_begin = collapse;
  }
  if (filler_begin < collapse &&
      !WritePaddedRecordAt(fd, filler_begin, job.own_line("[log] the log file is cut here"),
                           collapse - filler_begin, job.scrambled))
    return CutResult::kFailed;
  const std::string notice = CutNoticeText(job, info.st_size, kept_begin, torn);
  if (!WritePaddedRecordAt(fd, collapse, notice, kept_begin - collapse, job.scrambled))
    return CutResult::kFailed;
  internal::CutStepDone(LogCutStep::kKeptPartWritten);
  if (fdatasync(fd) != 0)
    return CutResult::kFailed;
  internal::CutStepDone(LogCutStep::kKeptPartSynced);
  // A collapse that the file system refuses as such (not taken, or not in
  // pieces of this size) will never be taken: the rename from then on.
  if (fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(collapse)) != 0)
    return errno == EOPNOTSUPP || errno == EINVAL ? CutResult::kNotInPlace : CutResult::kFailed;
  internal::CutStepDone(LogCutStep::kCollapsed);
  return CutResult::kDone;
}

}  // namespace

void SetLogCutHookForTesting(void (*hook)(LogCutStep step)) {
  g_cut_hook.store(hook);
}

namespace internal {

const char kCutFileSuffix[] = ".cut";

void CutStepDone(LogCutStep step) {
  if (void (*hook)(LogCutStep) = g_cut_hook.load())
    hook(step);
}

CutResult CutInPlace(const LogCutJob& job) {
  // A descriptor that writes at offsets: the log's own appends.
  const int fd = OpenSameFile(job.path, job.read_fd);
  if (fd < 0)
    return CutResult::kFailed;
  const CutResult result = CollapseOldestPart(fd, job);
  close(fd);
  return result;
}

LogCutByRename::LogCutByRename(const LogCutJob& job)
    : job_(job), cut_path_(job.path + kCutFileSuffix) {}

LogCutByRename::~LogCutByRename() {
  if (cut_fd_ < 0)
    return;
  // Still ours (locked) and still at its name: nothing else is removed.
  if (PathNamesFile(cut_path_, cut_fd_))
    unlink(cut_path_.c_str());
  close(cut_fd_);
}

bool LogCutByRename::WriteKeptPart() {
  cut_fd_ = OpenCutFile(cut_path_);
  if (cut_fd_ < 0)
    return false;
  const uint64_t size = static_cast<uint64_t>(job_.size);
  const uint64_t keep = static_cast<uint64_t>(job_.max_bytes / 2);
  uint64_t kept_begin = 0;
  uint64_t torn = 0;
  if (!PlanKeptPart(job_.read_fd, size, size > keep ? size - keep : 0, job_.scrambled,
                    &kept_begin, &torn))
    return false;
  const std::string text = CutNoticeText(job_, job_.size, kept_begin, torn);
  std::string notice;
  if (job_.scrambled)
    AppendScrambledRecord(text, &notice);
  else
    notice = text;
  if (!WriteAllTo(cut_fd_, notice.data(), notice.size()) ||
      !CopyWholeRecords(job_.read_fd, kept_begin, size, job_.scrambled, cut_fd_, &kept_end_))
    return false;
  CutStepDone(LogCutStep::kKeptPartWritten);
  if (fsync(cut_fd_) != 0)
    return false;
  CutStepDone(LogCutStep::kKeptPartSynced);
  return true;
}

int LogCutByRename::RenameOverLog() {
  struct stat info;
  uint64_t end = kept_end_;
  if (cut_fd_ < 0 || fstat(job_.read_fd, &info) != 0 ||
      !CopyWholeRecords(job_.read_fd, kept_end_, static_cast<uint64_t>(info.st_size),
                        job_.scrambled, cut_fd_, &end) ||
      fsync(cut_fd_) != 0)
    return -1;
  CutStepDone(LogCutStep::kNewLinesWritten);
  if (lseek(cut_fd_, 0, SEEK_END) < 0 || fcntl(cut_fd_, F_SETFL, O_RDWR | O_APPEND) != 0 ||
      rename(cut_path_.c_str(), job_.path.c_str()) != 0)
    return -1;
  CutStepDone(LogCutStep::kRenamed);
  const int fd = cut_fd_;
  cut_fd_ = -1;
  return fd;
}

void RemoveLeftoverKeptPart(const std::string& path) {
  const std::string name = path + kCutFileSuffix;
  const int fd =
      HANDLE_EINTR(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd < 0)
    return;
  if (HANDLE_EINTR(flock(fd, LOCK_EX | LOCK_NB)) == 0 && PathNamesFile(name, fd))
    unlink(name.c_str());
  close(fd);
}

}  // namespace internal
}  // namespace logging
