#include "common/logging/logging.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <memory>
#include <vector>

#include "base/bind.h"
#include "base/debug/debugger.h"
#include "base/debug/stack_trace.h"
#include "base/logging_fatal.h"
#include "base/files/file_util.h"
#include "base/posix/eintr_wrapper.h"
#include "base/synchronization/condition_variable.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/logging/log_file_cut.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"
#include "common/logging/system_log.h"
#include "common/observer_hooks.h"

namespace logging {

namespace {

constexpr char kDefaultLogFileName[] = "debug.log";
// The flush throttle's key of the log file and its interval: a line's
// flush is deferred only while the clock has not moved since the last one.
constexpr char kFlushKey[] = "log";
constexpr int64_t kFlushIntervalMs = 0;

// The file is looked at (its size, whether something else replaced it at
// its name) each time this much more was written to it: never per line.
constexpr int64_t kLookEveryBytes = 1 << 20;
// After a cut that failed, the next is tried once this much more was
// written, or this much later, whichever comes first: at the bound nothing
// more is written.
constexpr int64_t kCutRetryBytes = 1 << 20;
constexpr int64_t kCutRetryMs = 5000;
// The cuts a line at the bound waits for after the one it met: more only
// where lines flood in faster than cuts make room.
constexpr int kMostCutsALineWaitsFor = 2;
// Deferred records go out with the next due line, or once this many wait.
constexpr size_t kMaxPendingBytes = 64 * 1024;
// Where the file and each of its instances are held by other processes,
// the next open is tried this much later: not at every line.
constexpr int64_t kReopenRetryMs = 1000;

// When the deferred flush of a key last ran and whether one is queued.
struct FlushEntry {
  base::Time last_run = base::Time::UnixEpoch();
  bool pending = false;
};

// Process-wide state. The file, its path and the flush table are guarded
// by |lock|; the rest is read by every line and stored atomically.
struct LogState {
  std::atomic<int> destination{LOG_TO_SYSTEM_DEBUG_LOG};
  std::atomic<bool> scramble{false};
  std::atomic<bool> item_process_id{false};
  std::atomic<bool> item_thread_id{false};
  std::atomic<bool> item_timestamp{true};
  std::atomic<bool> item_tick_count{false};

  base::Lock lock;
  FILE* file = nullptr;
  // The path set up, and the file |file| is: that path, or one of its
  // instances where another process holds it (log_file_open.h).
  std::string path;
  std::string written_path;
  // Where every file of |path| was held: when to try again (LogClockMs).
  int64_t next_open_try = 0;
  // Counts the opens of |file|: a cut that began on an earlier one leaves
  // the file alone.
  uint64_t generation = 0;
  // The file's size as this process knows it: its size at the open (or at
  // the last look) and what this process wrote since.
  int64_t file_bytes = 0;
  int64_t next_look = 0;
  int64_t max_bytes = kMaxLogFileBytes;
  bool cutting = false;
  // Set in a child made by fork(): |file| is the parent's, held by it.
  bool file_of_parent = false;
  // In such a child: the parent's file, set aside, and written only where
  // the child cannot open one of its own (and then never cut by it).
  FILE* parents_file = nullptr;
  std::string parents_path;
  bool writing_parents_file = false;
  // Signalled when a cut ends.
  base::ConditionVariable cut_done{&lock};
  // After a failed cut: the size and the time (kLogClock) at which the
  // next is tried; 0 when the last did not fail.
  int64_t next_cut_try = 0;
  int64_t next_cut_time = 0;
  // Whether the open file's file system cuts it in place, or a cut writes a
  // new file, renamed over it (log_file_cut.h), or that is still to be
  // asked.
  internal::LogCutKind cut_kind = internal::LogCutKind::kUndecided;
  int64_t block_bytes = 4096;
  // Records whose flush is deferred: written, in one write, with the next
  // line due at once.
  std::string pending;
  uint64_t pending_records = 0;
  // Lines that could not be written since the last that was.
  uint64_t lost_lines = 0;
  uint64_t lost_bytes = 0;
  timespec lost_since{};
  // Set once the exit handler ran: no loop runs a deferred flush then.
  std::atomic<bool> exited{false};
  std::map<std::string, FlushEntry> flush_table;
  // The log file's entry, looked up once: every line reads it.
  FlushEntry* const log_flush = &flush_table[kFlushKey];
};

// Never destroyed: threads may log while the process exits.
LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

std::vector<LogAssertHandlerFunction>& AssertHandlers() {
  static auto* handlers = new std::vector<LogAssertHandlerFunction>();
  return *handlers;
}

// |out| has room for the longest value of the type.
char* AppendUnsigned(char* out, uint64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

char* AppendDecimal(char* out, int64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

// "00" to "99", for the time fields of every line.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
    "81828384858687888990919293949596979899";

// Zero-filled to at least two (three) digits, like "%02d" ("%03d").
inline char* AppendTwoDigits(char* out, int value) {
  if (static_cast<unsigned>(value) > 99)
    return AppendDecimal(out, value);
  memcpy(out, &kDigitPairs[2 * value], 2);
  return out + 2;
}

char* AppendThreeDigits(char* out, int value) {
  if (value < 0 || value > 999)
    return AppendDecimal(out, value);
  *out++ = static_cast<char>('0' + value / 100);
  return AppendTwoDigits(out, value % 100);
}

// The name after the last slash or backslash. The library's searches are
// word-wide, which counts here: every line pays for this, and the paths of
// __FILE__ are long.
base::StringPiece ShortFileName(const char* file) {
  if (!file)
    return base::StringPiece();
  const size_t length = strlen(file);
  const char* end = file + length;
  const char* name = file;
  if (const void* slash = memrchr(file, '/', length))
    name = static_cast<const char*>(slash) + 1;
  if (const void* backslash = memrchr(name, '\\', static_cast<size_t>(end - name)))
    name = static_cast<const char*>(backslash) + 1;
  return base::StringPiece(name, static_cast<size_t>(end - name));
}

// The prefix of one line, formatted by hand into fixed buffers: this runs
// for every line, and printf-style or string-by-string formatting would
// cost more than the rest of the line together. The file name is kept as a
// view into the caller's string.
class LinePrefix final {
 public:
  LinePrefix(const LogLineItems& items,
             const LogLineStamp& stamp,
             LogSeverity severity,
             const char* file,
             int line) {
    char* p = head_;
    *p++ = '[';
    if (items.process_id) {
      p = AppendDecimal(p, stamp.process_id);
      *p++ = ':';
    }
    if (items.thread_id) {
      p = AppendDecimal(p, stamp.thread_id);
      *p++ = ':';
    }
    if (items.timestamp) {
      p = AppendTwoDigits(p, stamp.month);
      p = AppendTwoDigits(p, stamp.day);
      *p++ = '/';
      p = AppendTwoDigits(p, stamp.hour);
      *p++ = ':';
      p = AppendTwoDigits(p, stamp.minute);
      *p++ = ':';
      p = AppendTwoDigits(p, stamp.second);
      *p++ = '.';
      p = AppendThreeDigits(p, stamp.millisecond);
      *p++ = ':';
    }
    if (items.tick_count) {
      p = AppendUnsigned(p, stamp.tick_count);
      *p++ = ':';
    }
    switch (severity) {
      case LOG_INFO:
      case LOG_WARNING:
      case LOG_ERROR:
      case LOG_FATAL:
        *p++ = "IWEF"[severity];
        break;
      default: {
        const std::string letter = LogSeverityLetter(severity);
        memcpy(p, letter.data(), letter.size());
        p += letter.size();
        break;
      }
    }
    *p++ = ':';
    head_size_ = static_cast<size_t>(p - head_);
    name_ = ShortFileName(file);
    p = tail_;
    *p++ = '(';
    p = AppendDecimal(p, line);
    *p++ = ')';
    *p++ = ']';
    *p++ = ' ';
    tail_size_ = static_cast<size_t>(p - tail_);
  }
  LinePrefix(const LinePrefix&) = delete;
  LinePrefix& operator=(const LinePrefix&) = delete;

  size_t size() const { return head_size_ + name_.size() + tail_size_; }

  // Writes size() bytes to |out|.
  void CopyTo(char* out) const {
    memcpy(out, head_, head_size_);
    out += head_size_;
    if (!name_.empty())
      memcpy(out, name_.data(), name_.size());
    out += name_.size();
    memcpy(out, tail_, tail_size_);
  }

 private:
  // Room for the longest head: "[", two ints and a 64-bit count with their
  // ":", six time fields of up to 11 characters each (out-of-range values
  // print in full) with their separators, "VERBOSE" and 10 digits, ":".
  char head_[160];
  size_t head_size_ = 0;
  base::StringPiece name_;
  // "(", a line number, ")] ".
  char tail_[24];
  size_t tail_size_ = 0;
};

// The local time of |seconds|. Lines come many to a second, so each thread
// keeps the last second it converted: the conversion takes the C library's
// time zone lock and costs more than the rest of the prefix.
const struct tm& LocalTimeOf(time_t seconds) {
  struct CachedLocalTime {
    time_t seconds;
    bool valid;
    struct tm local;
  };
  static thread_local CachedLocalTime cache;  // trivially destructible
  if (!cache.valid || cache.seconds != seconds) {
    localtime_r(&seconds, &cache.local);
    cache.seconds = seconds;
    cache.valid = true;
  }
  return cache.local;
}

LogLineStamp StampNow(const LogLineItems& items) {
  LogLineStamp stamp;
  if (items.process_id)
    stamp.process_id = static_cast<int>(getpid());
  if (items.thread_id)
    stamp.thread_id = static_cast<int>(base::PlatformThread::CurrentId());
  if (items.timestamp) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const struct tm& local = LocalTimeOf(now.tv_sec);
    stamp.month = local.tm_mon + 1;
    stamp.day = local.tm_mday;
    stamp.hour = local.tm_hour;
    stamp.minute = local.tm_min;
    stamp.second = local.tm_sec;
    stamp.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  }
  if (items.tick_count) {
    timespec ticks;
    clock_gettime(CLOCK_MONOTONIC, &ticks);
    stamp.tick_count = static_cast<uint64_t>(ticks.tv_sec) * 1000000000u +
                       static_cast<uint64_t>(ticks.tv_nsec);
  }
  return stamp;
}

std::atomic<int64_t (*)()> g_clock_for_testing{nullptr};
std::atomic<bool> g_cut_in_place_off{false};

// Milliseconds on a clock that only goes forward.
int64_t LogClockMs() {
  if (int64_t (*clock)() = g_clock_for_testing.load())
    return clock();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t CutStartBytes(int64_t max_bytes) {
  return max_bytes - max_bytes / 8;
}

// A line of the logging's own, as a line's text (prefix, message, newline).
std::string OwnLineText(const std::string& message) {
  const LogState& state = State();
  LogLineItems items;
  items.process_id = state.item_process_id.load(std::memory_order_relaxed);
  items.thread_id = state.item_thread_id.load(std::memory_order_relaxed);
  items.timestamp = state.item_timestamp.load(std::memory_order_relaxed);
  items.tick_count = state.item_tick_count.load(std::memory_order_relaxed);
  std::string text;
  AppendLogLinePrefix(items, StampNow(items), LOG_WARNING, __FILE__, __LINE__, &text);
  text += message;
  text += '\n';
  return text;
}

// The same as the file holds lines.
std::string OwnFileRecord(const LogState& state, const std::string& message) {
  std::string text = OwnLineText(message);
  if (!state.scramble.load(std::memory_order_relaxed))
    return text;
  std::string record;
  AppendScrambledRecord(text, &record);
  return record;
}

// Counts |records| of |bytes| that the file did not take; the first since
// the last told notes the time. Log lock held.
void CountLostLocked(LogState& state, uint64_t records, uint64_t bytes) {
  if (state.lost_lines == 0 && state.lost_bytes == 0)
    clock_gettime(CLOCK_REALTIME, &state.lost_since);
  state.lost_lines += records;
  state.lost_bytes += bytes;
}

// The rest of a write that the file did not take whole at once: |first|
// is what the first write(2) returned.
__attribute__((noinline, cold)) bool WriteRestLocked(LogState& state,
                                                    const char* data,
                                                    size_t size,
                                                    uint64_t records,
                                                    ssize_t first) {
  const int fd = fileno_unlocked(state.file);
  size_t done = first > 0 ? static_cast<size_t>(first) : 0;
  bool failed = first == 0 || (first < 0 && errno != EINTR);
  while (!failed && done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    failed = n <= 0;
    if (!failed)
      done += static_cast<size_t>(n);
  }
  if (!failed) {
    state.file_bytes += static_cast<int64_t>(size);
    return true;
  }
  struct stat info;
  if (done > 0 && fstat(fd, &info) == 0) {
    if (info.st_size != state.file_bytes + static_cast<int64_t>(done) ||
        ftruncate(fd, state.file_bytes) != 0)
      state.file_bytes = info.st_size;
  }
  CountLostLocked(state, records, size);
  return false;
}

bool EnsureLogFileOpenLocked(LogState& state);

// Where a file is not cut in place, another program that replaces or
// removes it at its name (by hand, a second instance's seven-day clean-up
// of a file older than a week) is followed at the next line, as the lines
// of such a file always were: they would go to a file no name reaches.
// False when no file takes the lines. Log lock held.
__attribute__((noinline)) bool FollowTheNameLocked(LogState& state) {
  struct stat info;
  if (fstat(fileno_unlocked(state.file), &info) != 0 || info.st_nlink > 0 ||
      state.writing_parents_file)
    return true;
  fclose(state.file);
  state.file = nullptr;
  return EnsureLogFileOpenLocked(state);
}

// Writes |size| bytes holding |records| whole records at the end of the
// file, in one write where the file takes them. The file is this process's
// alone (log_file_open.h): the write takes no lock. What a failed write put
// down is taken back, so that the file never ends inside a record; the
// records count as lost. Log lock held.
inline bool WriteRecordsLocked(LogState& state,
                               const char* data,
                               size_t size,
                               uint64_t records) {
  if (__builtin_expect(state.cut_kind != internal::LogCutKind::kInPlace, 0) &&
      !FollowTheNameLocked(state)) {
    CountLostLocked(state, records, size);
    return false;
  }
  const ssize_t n = write(fileno_unlocked(state.file), data, size);
  if (__builtin_expect(n == static_cast<ssize_t>(size), 1)) {
    state.file_bytes += static_cast<int64_t>(size);
    return true;
  }
  return WriteRestLocked(state, data, size, records, n);
}

bool FlushPendingLocked(LogState& state) {
  if (state.pending.empty())
    return true;
  const bool written =
      WriteRecordsLocked(state, state.pending.data(), state.pending.size(), state.pending_records);
  state.pending.clear();
  state.pending_records = 0;
  return written;
}

bool HasRoomLocked(const LogState& state, size_t size) {
  return state.file_bytes + static_cast<int64_t>(state.pending.size() + size) <= state.max_bytes;
}

// A child made by fork() shares the parent's file and its hold on it: it
// writes a file of its own from its first line on (log_file_open.h), so
// that each file keeps one writer to cut it. A cut that ran has no thread
// in the child to end it.
void LeaveTheParentsCutAndFileInChild() {
  LogState& state = State();
  state.cutting = false;
  state.file_of_parent = state.file != nullptr && !state.writing_parents_file;
}

// Whether this process has a log file open to write. In a child made by
// fork(), the parent's file and records are the parent's to write: set
// aside here (LeaveParentsFile below). Log lock held.
bool HasOwnFileLocked(LogState& state) {
  if (__builtin_expect(state.file_of_parent, 0)) {
    state.file_of_parent = false;
    state.parents_file = state.file;
    state.parents_path = state.written_path;
    state.file = nullptr;
    state.pending.clear();
    state.pending_records = 0;
  }
  return state.file != nullptr;
}

// The parent's file set aside in a child: its descriptor closed once the
// child has a file of its own (not with fclose(), which a thread of the
// parent may have held at the fork), or, where the child can open none
// (another user's child, no room), written as before and never cut here.
// Log lock held.
bool LeaveParentsFileLocked(LogState& state, bool opened_own) {
  FILE* const parents = state.parents_file;
  state.parents_file = nullptr;
  if (opened_own || state.parents_path != state.path) {
    close(fileno_unlocked(parents));
    return false;
  }
  state.file = parents;
  state.writing_parents_file = true;
  return true;
}

// Opens the log file when it is not open, as its one writer: the path set
// up or, where another process holds that, a file of this process's own
// beside it (log_file_open.h). Where every one of them is held, the next
// try waits kReopenRetryMs. Log lock held.
bool EnsureLogFileOpenLocked(LogState& state) {
  if (HasOwnFileLocked(state))
    return true;
  if (state.path.empty())
    state.path = kDefaultLogFileName;
  if (state.next_open_try > 0 && LogClockMs() < state.next_open_try)
    return false;
  internal::OpenedLogFile opened;
  const internal::LogFileOpenStatus status = internal::OpenLogFileAlone(
      state.path, state.scramble.load(std::memory_order_relaxed), !g_cut_in_place_off.load(),
      &opened);
  FILE* file = nullptr;
  if (status == internal::LogFileOpenStatus::kOpened) {
    file = fdopen(opened.fd, "a+");
    if (!file)
      close(opened.fd);
  }
  if (__builtin_expect(state.parents_file != nullptr, 0) &&
      LeaveParentsFileLocked(state, file != nullptr))
    return true;
  if (!file) {
    state.next_open_try =
        status == internal::LogFileOpenStatus::kAllHeld ? LogClockMs() + kReopenRetryMs : 0;
    return false;
  }
  state.next_open_try = 0;
  state.writing_parents_file = false;
  // What a cut of an earlier writer of this file left beside it; a cut of
  // this process's own that still runs keeps its part.
  if (!state.cutting)
    internal::RemoveLeftoverKeptPart(opened.path);
  state.file = file;
  state.written_path = opened.path;
  ++state.generation;
  state.file_bytes = opened.size;
  state.next_look = state.file_bytes + kLookEveryBytes;
  state.block_bytes = opened.block_bytes;
  state.cut_kind = opened.cut_kind;
  if (!opened.end_notice.empty()) {
    const std::string record = OwnFileRecord(state, opened.end_notice);
    WriteRecordsLocked(state, record.data(), record.size(), 1);
  }
  return true;
}

// "MMDD/HH:MM:SS.mmm" of |time| in local time, as line prefixes show it.
std::string LocalTimeText(const timespec& time) {
  const struct tm& local = LocalTimeOf(time.tv_sec);
  char text[64];
  char* p = text;
  p = AppendTwoDigits(p, local.tm_mon + 1);
  p = AppendTwoDigits(p, local.tm_mday);
  *p++ = '/';
  p = AppendTwoDigits(p, local.tm_hour);
  *p++ = ':';
  p = AppendTwoDigits(p, local.tm_min);
  *p++ = ':';
  p = AppendTwoDigits(p, local.tm_sec);
  *p++ = '.';
  p = AppendThreeDigits(p, static_cast<int>(time.tv_nsec / 1000000));
  return std::string(text, static_cast<size_t>(p - text));
}

// Once the file takes lines again, one line says how many were lost and
// since when.
void TellLostLinesLocked(LogState& state) {
  const uint64_t lines = state.lost_lines;
  const uint64_t bytes = state.lost_bytes;
  const timespec since = state.lost_since;
  const std::string record =
      OwnFileRecord(state, "[log] " + std::to_string(lines) + " log lines (" +
                               std::to_string(bytes) + " bytes) could not be written since " +
                               LocalTimeText(since));
  if (!HasRoomLocked(state, record.size()) ||
      !WriteRecordsLocked(state, record.data(), record.size(), 0)) {
    state.lost_lines = lines;
    state.lost_bytes = bytes;
    state.lost_since = since;
    return;
  }
  state.lost_lines = 0;
  state.lost_bytes = 0;
}

// A cut under way: what its steps work on (log_file_cut.h), and which open
// of the file it began on.
struct LogCut {
  LogCut() = default;
  LogCut(const LogCut&) = delete;
  LogCut& operator=(const LogCut&) = delete;
  ~LogCut() { CloseFile(); }

  // Closes the cut's descriptor of the file: before the cut is over, so
  // that a reopen of the file by this process finds it free.
  void CloseFile() {
    if (job.read_fd >= 0)
      close(job.read_fd);
    job.read_fd = -1;
  }

  internal::LogCutJob job;
  uint64_t generation = 0;
  internal::LogCutKind kind = internal::LogCutKind::kUndecided;
};

// The cut of a file at its bound, when one is due: at seven eighths of it,
// and after a failed one once more was written or its time came. Pending
// records are written first, so that the file holds every line. Log lock
// held.
std::unique_ptr<LogCut> CutDueLocked(LogState& state) {
  if (!state.file || state.cutting || state.writing_parents_file ||
      state.file_bytes + static_cast<int64_t>(state.pending.size()) <
          CutStartBytes(state.max_bytes))
    return nullptr;
  if (state.next_cut_try > 0 && state.file_bytes < state.next_cut_try &&
      LogClockMs() < state.next_cut_time)
    return nullptr;
  FlushPendingLocked(state);
  const int fd = fileno_unlocked(state.file);
  struct stat info;
  if (fstat(fd, &info) != 0)
    return nullptr;
  std::unique_ptr<LogCut> cut(new LogCut);
  cut->job.read_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (cut->job.read_fd < 0)
    return nullptr;
  cut->job.path = state.written_path;
  cut->job.size = info.st_size;
  cut->job.max_bytes = state.max_bytes;
  cut->job.block_bytes = state.block_bytes;
  cut->job.scrambled = state.scramble.load(std::memory_order_relaxed);
  cut->job.own_line = &OwnLineText;
  cut->generation = state.generation;
  cut->kind = state.cut_kind;
  state.cutting = true;
  return cut;
}

// Takes the file's size as it is, and whether it was replaced or removed
// at its name (by hand, or by another program): the lines then go to the
// file at the name. Log lock held.
void RefreshFileLocked(LogState& state) {
  struct stat info;
  if (fstat(fileno_unlocked(state.file), &info) == 0) {
    if (info.st_nlink == 0) {
      fclose(state.file);
      state.file = nullptr;
      if (EnsureLogFileOpenLocked(state))
        return;
    } else {
      state.file_bytes = info.st_size;
    }
  }
  state.next_look = state.file_bytes + kLookEveryBytes;
}

// Looks at the file each kLookEveryBytes, never per line. Log lock held.
void LookAtFileLocked(LogState& state) {
  if (state.file && state.file_bytes >= state.next_look)
    RefreshFileLocked(state);
}

// Ends a cut under the log lock: after one that failed, the next is tried
// later (by size and by clock); after one that worked, lost lines are told,
// and the next is due at once where the lines written meanwhile brought the
// file to its start again. Log lock held.
void EndCutLocked(LogState& state, bool ok) {
  if (ok) {
    state.next_cut_try = 0;
    state.next_cut_time = 0;
  } else {
    state.next_cut_try = state.file_bytes + kCutRetryBytes;
    state.next_cut_time = LogClockMs() + kCutRetryMs;
  }
  state.cutting = false;
  state.cut_done.Broadcast();
  if (ok && state.lost_lines > 0)
    TellLostLinesLocked(state);
}

void RunCutInPlace(LogCut& cut) {
  LogState& state = State();
  const internal::CutResult result = internal::CutInPlace(cut.job);
  {
    base::AutoLock hold(state.lock);
    const bool same_file = state.file && state.generation == cut.generation;
    // Its size now, with the lines written since the collapse.
    struct stat info;
    if (result == internal::CutResult::kDone && same_file && fstat(cut.job.read_fd, &info) == 0) {
      state.file_bytes = info.st_size;
      state.next_look = state.file_bytes + kLookEveryBytes;
    }
    // A file system that takes no collapse after all: the file is cut by a
    // rename from now on, the next cut at once.
    if (result == internal::CutResult::kNotInPlace && same_file)
      state.cut_kind = internal::LogCutKind::kByRename;
    cut.CloseFile();
    EndCutLocked(state, result != internal::CutResult::kFailed);
  }
  internal::CutStepDone(LogCutStep::kEnded);
}

void RunCutByRename(LogCut& cut) {
  LogState& state = State();
  internal::LogCutByRename rename(cut.job);
  bool ok = rename.WriteKeptPart();
  {
    base::AutoLock hold(state.lock);
    ok = ok && state.file && state.generation == cut.generation &&
         internal::PathNamesFile(cut.job.path, cut.job.read_fd);
    if (ok) {
      // This process's pending lines go first: the kept part takes what
      // the file holds.
      FlushPendingLocked(state);
      const int fd = rename.RenameOverLog();
      ok = fd >= 0;
      if (ok) {
        struct stat info;
        FILE* file = fstat(fd, &info) == 0 ? fdopen(fd, "a+") : nullptr;
        fclose(state.file);
        state.file = nullptr;
        if (file) {
          state.file = file;
          ++state.generation;
          state.file_bytes = info.st_size;
          state.next_look = state.file_bytes + kLookEveryBytes;
        } else {
          // Renamed, but not open here: the next line opens it by name.
          close(fd);
          cut.CloseFile();
          EnsureLogFileOpenLocked(state);
        }
      }
    }
    cut.CloseFile();
    EndCutLocked(state, ok);
  }
  internal::CutStepDone(LogCutStep::kEnded);
}

void RunCut(LogCut& cut) {
  if (cut.kind == internal::LogCutKind::kUndecided) {
    // Asked again: the trial at the open found no room.
    cut.kind = internal::AskCutKind(cut.job.read_fd, cut.job.path, cut.job.block_bytes);
    LogState& state = State();
    base::AutoLock hold(state.lock);
    if (state.file && state.generation == cut.generation)
      state.cut_kind = cut.kind;
    if (cut.kind == internal::LogCutKind::kUndecided) {
      cut.CloseFile();
      EndCutLocked(state, false);
    }
  }
  if (cut.kind == internal::LogCutKind::kInPlace)
    RunCutInPlace(cut);
  else if (cut.kind == internal::LogCutKind::kByRename)
    RunCutByRename(cut);
  else
    internal::CutStepDone(LogCutStep::kEnded);
}

void* CutThreadMain(void* cut) {
  pthread_setname_np(pthread_self(), "LogFileCut");
  const std::unique_ptr<LogCut> owned(static_cast<LogCut*>(cut));
  RunCut(*owned);
  return nullptr;
}

// Starts |cut| on a thread of its own, so that no logging thread waits for
// it; where no thread can be made, it runs on this one.
void StartCut(std::unique_ptr<LogCut> cut) {
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
        pthread_create(&thread, &attributes, &CutThreadMain, cut.get()) == 0)
      cut.release();
    pthread_attr_destroy(&attributes);
  }
  if (cut)
    RunCut(*cut);
}

// The deferred records still waiting when the process exits, as the
// streams' buffers are written then. A thread that holds the log lock at
// that moment keeps them.
void FlushPendingAtExit() {
  LogState& state = State();
  state.exited.store(true);
  if (!state.lock.Try())
    return;
  if (HasOwnFileLocked(state))
    FlushPendingLocked(state);
  state.lock.Release();
}

// Whether the calling thread runs a message loop that can take the
// deferred flush.
bool CurrentThreadRunsTasks() {
  return base::ThreadTaskRunnerHandle::IsSet();
}

// The deferred flush, on the thread that wrote the line. It updates the
// flush table under the log lock, like the writers.
void DeferredFlush() {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  FlushEntry& entry = *state.log_flush;
  entry.last_run = base::Time::Now();
  entry.pending = false;
  if (HasOwnFileLocked(state))
    FlushPendingLocked(state);
}

void PostDeferredFlush() {
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("Do"), base::Bind(&DeferredFlush),
      base::TimeDelta::FromMilliseconds(kFlushIntervalMs));
}

// Whether the line being written must reach the file now; when not, its
// flush is deferred to the thread's loop, and |*post_flush| says whether
// the caller must post it (after releasing the lock, so that posting never
// runs under the log lock). Log lock held.
bool FlushDueLocked(LogState& state, bool* post_flush) {
  *post_flush = false;
  // After the exit handler, no loop runs a deferred flush.
  if (!CurrentThreadRunsTasks() || state.exited.load(std::memory_order_relaxed))
    return true;
  FlushEntry& entry = *state.log_flush;
  const base::Time now = base::Time::Now();
  if ((now - entry.last_run).InMillisecondsRoundedUp() > kFlushIntervalMs) {
    entry.last_run = now;
    entry.pending = false;
    return true;
  }
  if (!entry.pending) {
    entry.pending = true;
    *post_flush = true;
  }
  return false;
}

// Writes one line to the log file. |record| holds kLogRecordHeaderSize
// bytes of room followed by the line's |size| bytes of text; the text is
// scrambled in place.
void WriteToLogFile(char* record, size_t size) {
  LogState& state = State();
  // Scramble outside the lock: only the write itself is serialised.
  const char* out = record + kLogRecordHeaderSize;
  size_t out_size = size;
  if (state.scramble.load(std::memory_order_relaxed)) {
    SealScrambledRecord(record, size);
    out = record;
    out_size = kLogRecordHeaderSize + size;
  }
  bool post_flush = false;
  std::unique_ptr<LogCut> cut;
  {
    base::AutoLock hold(state.lock);
    if (!EnsureLogFileOpenLocked(state)) {
      CountLostLocked(state, 1, out_size);
      return;
    }
    // At the bound, the file as it is now: another process's cut may have
    // made room. And a cut due (one that failed is tried again by clock).
    if (!HasRoomLocked(state, out_size) && !state.cutting) {
      RefreshFileLocked(state);
      cut = CutDueLocked(state);
      if (cut) {
        base::AutoUnlock unhold(state.lock);
        StartCut(std::move(cut));
      }
    }
    if (state.lost_lines > 0 && state.file)
      TellLostLinesLocked(state);
    // At the bound while a cut runs, which only a flood of lines reaches
    // (the cut begins well below it), the line waits for the cut's end, and
    // then takes the file as it is: a cut of another process may have made
    // the room, or replaced the file. Where there is still none (that cut
    // ended another's wait, or the flood filled the file again), the next
    // cut, if due, starts, and the line waits for that one too.
    for (int cuts_waited = 0; state.cutting && state.file && !HasRoomLocked(state, out_size);) {
      state.cut_done.Wait();
      if (state.cutting || !state.file || HasRoomLocked(state, out_size))
        continue;
      RefreshFileLocked(state);
      if (!state.file || HasRoomLocked(state, out_size) || ++cuts_waited > kMostCutsALineWaitsFor)
        break;
      cut = CutDueLocked(state);
      if (cut) {
        base::AutoUnlock unhold(state.lock);
        StartCut(std::move(cut));
      }
    }
    if (!state.file || !HasRoomLocked(state, out_size)) {
      // After a cut that failed, or longer than the bound: dropped and
      // counted.
      CountLostLocked(state, 1, out_size);
    } else if (FlushDueLocked(state, &post_flush)) {
      // Straight to the file (opened for appending) in one write, behind
      // the deferred records, if any: one record never meets another
      // process's line inside it.
      if (state.pending.empty()) {
        WriteRecordsLocked(state, out, out_size, 1);
      } else {
        state.pending.append(out, out_size);
        ++state.pending_records;
        FlushPendingLocked(state);
      }
    } else {
      state.pending.append(out, out_size);
      ++state.pending_records;
      if (state.pending.size() >= kMaxPendingBytes)
        FlushPendingLocked(state);
    }
    LookAtFileLocked(state);
    cut = CutDueLocked(state);
  }
  if (post_flush)
    PostDeferredFlush();
  if (cut)
    StartCut(std::move(cut));
}

void WriteToStandardError(base::StringPiece text) {
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

// Room the base library keeps in front of each message: the record header
// and a typical prefix, so that most lines are finished without moving the
// message. A longer prefix moves it.
constexpr size_t kLineRoom = kLogRecordHeaderSize + 128;

// The base log hook: every LOG and CHECK line of the process passes here.
bool HandleLogLine(LogSeverity severity,
                   const char* file,
                   int line_number,
                   logging::LogLine& log_line) {
  if (!ShouldCreateLogMessage(severity))
    return true;
  LogState& state = State();
  LogLineItems items;
  items.process_id = state.item_process_id.load(std::memory_order_relaxed);
  items.thread_id = state.item_thread_id.load(std::memory_order_relaxed);
  items.timestamp = state.item_timestamp.load(std::memory_order_relaxed);
  items.tick_count = state.item_tick_count.load(std::memory_order_relaxed);

  // The line is finished in the buffer the message was streamed into: the
  // prefix and the record header go into the room in front of it, so that
  // the file record is made in place.
  std::string& line = log_line.text;
  const LinePrefix prefix(items, StampNow(items), severity, file, line_number);
  const size_t front = kLogRecordHeaderSize + prefix.size();
  size_t message_at = log_line.message_start;
  if (message_at < front) {
    line.insert(0, front - message_at, '\0');
    message_at = front;
  }
  const size_t record_start = message_at - front;
  const size_t text_start = record_start + kLogRecordHeaderSize;
  prefix.CopyTo(&line[text_start]);
  line.push_back('\n');
  // Offsets into the text, which starts with the prefix.
  const size_t message_start = prefix.size();
  const size_t message_end = line.size() - 1 - text_start;
  size_t stack_start = message_end;
  if (severity == LOG_FATAL && !base::debug::BeingDebugged()) {
    // The newline above ends the message; the stack trace gets its own.
    stack_start = message_end + 1;
    line.append(base::debug::StackTrace().ToString());
    line.push_back('\n');
  }
  const base::StringPiece text(line.data() + text_start, line.size() - text_start);

  const int destination = state.destination.load(std::memory_order_relaxed);
  if (destination & LOG_TO_SYSTEM_DEBUG_LOG) {
    if (internal::StandardErrorLeadsNowhere())
      internal::WriteToSystemLog(severity, std::string(text).c_str());
    WriteToStandardError(text);
  } else if (severity >= LOG_ERROR) {
    WriteToStandardError(text);
  }

  // Whatever still needs the plain text after the file step takes a copy.
  lumora::LogMessageObserverHook& hook = lumora::LogMessageHook();
  const bool notify = hook.HasObservers();
  const bool keep_plain = notify || (severity == LOG_FATAL && !AssertHandlers().empty());
  const std::string plain = keep_plain ? std::string(text) : std::string();

  if (destination & LOG_TO_FILE)
    WriteToLogFile(&line[record_start], text.size());

  if (notify)
    hook.Notify(plain);

  if (severity == LOG_FATAL && !AssertHandlers().empty()) {
    const base::StringPiece all(plain);
    AssertHandlers().back().Run(
        file, line_number, all.substr(message_start, message_end - message_start),
        all.substr(stack_start));
  }
  return true;
}

// Asked by the base library after a FATAL line: the top assert handler has
// had it, and the process goes on.
bool AssertHandlerTookFatalLine() {
  return !AssertHandlers().empty();
}

void InstallLogHook() {
  SetLogLineRoom(kLineRoom);
  SetLogMessageHandler(&HandleLogLine);
  SetFatalLineTakenFunction(&AssertHandlerTookFatalLine);
}

// The logging is in force from the start of the process, not only from the
// log-file set-up: start-up lines reach the system debug log with the line
// prefix, and an assert handler takes FATAL lines from the first line on.
// Installed ahead of the other static initialisers, some of which log; it
// needs nothing of theirs. Every binary that links the runtime keeps this
// file (runtime.cmake).
struct InstallLogHookAtStart {
  InstallLogHookAtStart() { InstallLogHook(); }
} g_install_log_hook_at_start __attribute__((init_priority(101)));

}  // namespace

bool BaseInitLoggingImpl_built_with_NDEBUG(const LoggingSettings& settings) {
  LogState& state = State();
  InstallLogHook();
  state.destination.store(settings.logging_dest);
  state.scramble.store(settings.scramble);
  if (!(settings.logging_dest & LOG_TO_FILE))
    return true;

  static const bool flush_at_exit = atexit(&FlushPendingAtExit) == 0 &&
                                    pthread_atfork(nullptr, nullptr, &LeaveTheParentsCutAndFileInChild) == 0;
  (void)flush_at_exit;
  std::unique_ptr<LogCut> cut;
  bool opened = false;
  {
    base::AutoLock hold(state.lock);
    // A cut of this process's own ends first: its hold on the file would
    // send the reopen to a file beside it. It waits for nothing else.
    while (state.cutting)
      state.cut_done.Wait();
    if (HasOwnFileLocked(state)) {
      FlushPendingLocked(state);
      fclose(state.file);
      state.file = nullptr;
    }
    // What was lost belongs to the file set up before.
    state.pending.clear();
    state.pending_records = 0;
    state.lost_lines = 0;
    state.lost_bytes = 0;
    state.next_cut_try = 0;
    state.next_cut_time = 0;
    state.next_open_try = 0;
    state.path = settings.log_file ? settings.log_file : kDefaultLogFileName;
    if (settings.delete_old == DELETE_OLD_LOG_FILE)
      unlink(state.path.c_str());
    opened = EnsureLogFileOpenLocked(state);
    // A file found beyond its bound is cut before the first line.
    cut = CutDueLocked(state);
  }
  if (cut)
    RunCut(*cut);
  return opened;
}

bool ShouldCreateLogMessage(LogSeverity severity) {
  if (severity < GetMinLogLevel())
    return false;
  return State().destination.load(std::memory_order_relaxed) != LOG_NONE ||
         GetLogMessageHandler() != nullptr || severity >= LOG_ERROR;
}

void SetLogItems(bool enable_process_id,
                 bool enable_thread_id,
                 bool enable_timestamp,
                 bool enable_tickcount) {
  LogState& state = State();
  state.item_process_id.store(enable_process_id);
  state.item_thread_id.store(enable_thread_id);
  state.item_timestamp.store(enable_timestamp);
  state.item_tick_count.store(enable_tickcount);
}

void SetShowErrorDialogs(bool /*enable_dialogs*/) {}

void FlushLogFile() {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  if (HasOwnFileLocked(state))
    FlushPendingLocked(state);
}

void CloseLogFile() {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  // As at the set-up: a cut of this process's own ends first.
  while (state.cutting)
    state.cut_done.Wait();
  if (!HasOwnFileLocked(state))
    return;
  FlushPendingLocked(state);
  fclose(state.file);
  state.file = nullptr;
}

void SetMaxLogFileBytesForTesting(int64_t max_bytes) {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  state.max_bytes = max_bytes > 0 ? max_bytes : kMaxLogFileBytes;
  state.next_cut_try = 0;
  state.next_cut_time = 0;
}

void SetLogClockForTesting(int64_t (*now_ms)()) {
  g_clock_for_testing.store(now_ms);
}

void SetLogCutInPlaceForTesting(bool available) {
  g_cut_in_place_off.store(!available);
}

void SetLogFileBlockBytesForTesting(int64_t bytes) {
  internal::SetBlockBytesForTesting(bytes);
}

void WaitForLogCutForTesting() {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  while (state.cutting)
    state.cut_done.Wait();
}

std::string ReadLastLogContents(size_t max_bytes) {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  if (!HasOwnFileLocked(state))
    return std::string();
  FlushPendingLocked(state);
  fflush(state.file);
  const long position = ftell(state.file);
  if (position < 0)
    return std::string();
  const size_t size =
      max_bytes < static_cast<size_t>(position) ? max_bytes : static_cast<size_t>(position);
  std::string contents(size, '\0');
  if (fseek(state.file, position - static_cast<long>(size), SEEK_SET) != 0)
    return std::string();
  const size_t read = size ? fread(&contents[0], 1, size, state.file) : 0;
  if (read != size) {
    fseek(state.file, position, SEEK_SET);
    return std::string();
  }
  return contents;
}

namespace {

// No allocation on the way: RawLog must work where the logging cannot.
void RawWrite(const char* data, size_t size) {
  base::WriteFileDescriptor(STDERR_FILENO, base::StringPiece(data, size));
}

}  // namespace

void RawLog(int level, const char* message) {
  if (level >= GetMinLogLevel() && message) {
    const size_t length = strlen(message);
    RawWrite(message, length);
    if (length == 0 || message[length - 1] != '\n')
      RawWrite("\n", 1);
  }
  if (level == LOG_FATAL)
    base::debug::BreakDebugger();
}

void LogErrorNotReached(const char* file, int line) {
  LogMessage(file, line, LOG_ERROR).stream() << "NOTREACHED() hit.";
}

SystemErrorCode GetLastSystemErrorCode() {
  return errno;
}

std::string SystemErrorCodeToString(SystemErrorCode error_code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be |buffer|.
  const char* text = strerror_r(error_code, buffer, sizeof(buffer));
  return std::string(text) + " (" + std::to_string(error_code) + ")";
}

ErrnoLogMessage::ErrnoLogMessage(const char* file,
                                 int line,
                                 LogSeverity severity,
                                 SystemErrorCode error)
    : message_(file, line, severity), error_(error) {}

ErrnoLogMessage::~ErrnoLogMessage() {
  stream() << ": " << SystemErrorCodeToString(error_);
}

ScopedLogAssertHandler::ScopedLogAssertHandler(LogAssertHandlerFunction handler) {
  AssertHandlers().push_back(std::move(handler));
}

ScopedLogAssertHandler::~ScopedLogAssertHandler() {
  AssertHandlers().pop_back();
}

std::string LogSeverityLetter(LogSeverity severity) {
  switch (severity) {
    case LOG_INFO:
      return "I";
    case LOG_WARNING:
      return "W";
    case LOG_ERROR:
      return "E";
    case LOG_FATAL:
      return "F";
    default:
      break;
  }
  if (severity < 0)
    return "VERBOSE" + std::to_string(-severity);
  return "UNKNOWN";
}

void AppendLogLinePrefix(const LogLineItems& items,
                         const LogLineStamp& stamp,
                         LogSeverity severity,
                         const char* file,
                         int line,
                         std::string* out) {
  const LinePrefix prefix(items, stamp, severity, file, line);
  const size_t start = out->size();
  out->resize(start + prefix.size());
  prefix.CopyTo(&(*out)[start]);
}

}  // namespace logging

// Named to the linker by runtime.cmake, so that this file and the hook
// installed at start are part of every binary that links the runtime.
extern "C" const char lumora_logging_in_force_at_start = 1;
