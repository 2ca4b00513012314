#include "common/logging/logging.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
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

// The file is looked at (its size with other processes' lines, whether a
// cut elsewhere replaced it) each time this much more was written to it:
// never per line.
constexpr int64_t kLookEveryBytes = 1 << 20;
// After a cut that failed, the next is tried once this much more was
// written, or this much later, whichever comes first: at the bound nothing
// more is written.
constexpr int64_t kCutRetryBytes = 1 << 20;
constexpr int64_t kCutRetryMs = 5000;
// How far past the newest half's first record a cut in place looks for the
// record that leaves its notice the least padding (at most an eighth of
// the half), and the padding that ends the search at once.
constexpr uint64_t kCutNoticeSearchBytes = 64 * 1024;
constexpr uint64_t kCutNoticeFairPadding = 16;
// The cuts a line at the bound waits for after the one it met: more only
// where lines flood in faster than cuts make room.
constexpr int kMostCutsALineWaitsFor = 2;
// Deferred records go out with the next due line, or once this many wait.
constexpr size_t kMaxPendingBytes = 64 * 1024;
// The kept part of a cut is written beside the file under its name and this
// ending (the seven-day clean-up reads the date in it), then renamed over it.
constexpr char kCutFileSuffix[] = ".cut";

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
  std::string path;
  // Counts the opens of |file|: a cut that began on an earlier one leaves
  // the file alone.
  uint64_t generation = 0;
  // The file's size as this process knows it: its size at the open (or at
  // the last look) and what this process wrote since.
  int64_t file_bytes = 0;
  int64_t next_look = 0;
  int64_t max_bytes = kMaxLogFileBytes;
  bool cutting = false;
  // Signalled when a cut ends.
  base::ConditionVariable cut_done{&lock};
  // After a failed cut: the size and the time (kLogClock) at which the
  // next is tried; 0 when the last did not fail.
  int64_t next_cut_try = 0;
  int64_t next_cut_time = 0;
  // Whether the open file's file system cuts it in place (keeping the file
  // every process has open); otherwise a cut writes a new file, renamed
  // over it, and each write here holds a shared lock on the file that the
  // rename's step takes whole, so no line goes to a replaced file.
  bool cut_in_place = false;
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

std::atomic<void (*)(LogCutStep)> g_cut_hook{nullptr};

void CutStepDone(LogCutStep step) {
  if (void (*hook)(LogCutStep) = g_cut_hook.load())
    hook(step);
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

// Whether the file system of the folder of |path| collapses the head of a
// file in place, tried on an unnamed file of two blocks of |block| bytes.
bool CutsInPlace(const std::string& path, int64_t block) {
  if (g_cut_in_place_off.load())
    return false;
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const int fd = HANDLE_EINTR(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd < 0)
    return false;
  const std::vector<char> zeros(static_cast<size_t>(2 * block), '\0');
  const bool works = pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size()) &&
                     fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, block) == 0;
  close(fd);
  return works;
}

int64_t CutStartBytes(int64_t max_bytes) {
  return max_bytes - max_bytes / 8;
}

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

// Opens the log file when it is not open: created 0600, a wider one of the
// user's narrowed, and only a regular file (a FIFO or a device at the name
// would block or swallow the log). Log lock held.
bool EnsureLogFileOpenLocked(LogState& state) {
  if (state.file)
    return true;
  if (state.path.empty())
    state.path = kDefaultLogFileName;
  // O_CLOEXEC: the file must not leak into child processes.
  const int fd = HANDLE_EINTR(open(state.path.c_str(),
                                   O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                                   0600));
  if (fd < 0)
    return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  NarrowLogFile(fd, state.path, info);
  // Writes wait for the file as ever: only the open does not.
  fcntl(fd, F_SETFL, O_APPEND);
  state.file = fdopen(fd, "a+");
  if (!state.file) {
    close(fd);
    return false;
  }
  ++state.generation;
  state.file_bytes = info.st_size;
  state.next_look = state.file_bytes + kLookEveryBytes;
  // A collapse takes whole blocks of the file system.
  state.block_bytes = info.st_blksize >= 512 && (info.st_blksize & (info.st_blksize - 1)) == 0
                          ? static_cast<int64_t>(info.st_blksize)
                          : 4096;
  state.cut_in_place = CutsInPlace(state.path, state.block_bytes);
  return true;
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

// Writes |size| bytes holding |records| whole records at the end of the
// file, in one write where the file takes them (no other process's record
// ever lands inside one). What a failed write put
// down is taken back where nothing else was written since, so that the file
// never ends inside a record; the records count as lost. Log lock held.
inline bool WriteRecordsNowLocked(LogState& state,
                                  const char* data,
                                  size_t size,
                                  uint64_t records) {
  const ssize_t n = write(fileno_unlocked(state.file), data, size);
  if (__builtin_expect(n == static_cast<ssize_t>(size), 1)) {
    state.file_bytes += static_cast<int64_t>(size);
    return true;
  }
  return WriteRestLocked(state, data, size, records, n);
}

// The write of a file that is cut by a rename: under a shared lock on the
// file, which the cut's last step (of any process) holds alone, so the file
// written to is the day's file or one already replaced, told by its link
// count; a replaced one is left for the new one at the name. Log lock held.
__attribute__((noinline)) bool WriteBesideRenamesLocked(LogState& state,
                                                        const char* data,
                                                        size_t size,
                                                        uint64_t records) {
  for (int reopened = 0;; ++reopened) {
    const int fd = fileno_unlocked(state.file);
    if (HANDLE_EINTR(flock(fd, LOCK_SH)) != 0)
      return WriteRecordsNowLocked(state, data, size, records);
    struct stat info;
    if (reopened < 3 && fstat(fd, &info) == 0 && info.st_nlink == 0) {
      flock(fd, LOCK_UN);
      fclose(state.file);
      state.file = nullptr;
      if (!EnsureLogFileOpenLocked(state)) {
        CountLostLocked(state, records, size);
        return false;
      }
      if (state.cut_in_place)
        return WriteRecordsNowLocked(state, data, size, records);
      continue;
    }
    const bool written = WriteRecordsNowLocked(state, data, size, records);
    flock(fd, LOCK_UN);
    return written;
  }
}

inline bool WriteRecordsLocked(LogState& state, const char* data, size_t size, uint64_t records) {
  if (__builtin_expect(!state.cut_in_place, 0))
    return WriteBesideRenamesLocked(state, data, size, records);
  return WriteRecordsNowLocked(state, data, size, records);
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

// A line of the logging's own, as a line's text (prefix, message, newline).
std::string OwnFileText(const LogState& state, const std::string& message) {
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
  std::string text = OwnFileText(state, message);
  if (!state.scramble.load(std::memory_order_relaxed))
    return text;
  std::string record;
  AppendScrambledRecord(text, &record);
  return record;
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

// What a cut works on outside the log lock.
struct LogCut {
  int read_fd = -1;  // the file as it was when the cut began
  std::string path;
  uint64_t generation = 0;
  int64_t size = 0;  // its bytes then
  int64_t max_bytes = 0;
  int64_t block_bytes = 0;
  bool scrambled = false;
  bool in_place = false;
};

// The cut of a file at its bound, when one is due: at seven eighths of it,
// and after a failed one once more was written or its time came. Pending
// records are written first, so that the file holds every line. Log lock
// held.
std::unique_ptr<LogCut> CutDueLocked(LogState& state) {
  if (!state.file || state.cutting ||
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
  cut->read_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (cut->read_fd < 0)
    return nullptr;
  cut->path = state.path;
  cut->generation = state.generation;
  cut->size = info.st_size;
  cut->max_bytes = state.max_bytes;
  cut->block_bytes = state.block_bytes;
  cut->scrambled = state.scramble.load(std::memory_order_relaxed);
  cut->in_place = state.cut_in_place;
  state.cutting = true;
  return cut;
}

// Takes the file's size as it is, with other processes' lines and cuts,
// and whether a cut elsewhere replaced it (the lines then go to the new
// file). Log lock held.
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
// end, |*torn| grows by the bytes left out before it.
bool CopyWholeRecords(int from, uint64_t begin, uint64_t size, bool scrambled, int to,
                      uint64_t* end, uint64_t* torn) {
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
    *torn += run.end - run.begin;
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

std::string CutNoticeText(const LogState& state,
                          int64_t size,
                          int64_t max_bytes,
                          uint64_t dropped,
                          uint64_t torn) {
  std::string message = "[log] the log file reached " + std::to_string(size) +
                        " bytes, near its bound of " + std::to_string(max_bytes) +
                        ": its oldest " + std::to_string(dropped) + " bytes were dropped here";
  if (torn > 0)
    message += ", and " + std::to_string(torn) + " bytes of torn records after them";
  return OwnFileText(state, message);
}

// OpenCutFile's answer where another process's cut held the file beside
// the log and has ended since: its file is at the log's name now, or gone.
constexpr int kOtherCutEnded = -2;

// The file beside the log that the kept part is written to: the user's own
// (0600), not a link, and locked, so that two processes never write one.
// Another process's cut in progress is waited for (its end makes room, or
// lets this one begin): kOtherCutEnded.
int OpenCutFile(const std::string& name) {
  const int fd = HANDLE_EINTR(open(name.c_str(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                                   0600));
  if (fd < 0)
    return -1;
  struct stat info;
  struct stat at_name;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || HANDLE_EINTR(flock(fd, LOCK_EX)) != 0) {
    close(fd);
    return -1;
  }
  if (lstat(name.c_str(), &at_name) != 0 || at_name.st_dev != info.st_dev ||
      at_name.st_ino != info.st_ino) {
    close(fd);
    return kOtherCutEnded;
  }
  if (ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  fchmod(fd, 0600);
  return fd;
}

// Whether |path| still names the file open as |fd|.
bool PathNamesFile(const std::string& path, int fd) {
  struct stat info;
  struct stat at_name;
  return fstat(fd, &info) == 0 && stat(path.c_str(), &at_name) == 0 &&
         info.st_dev == at_name.st_dev && info.st_ino == at_name.st_ino;
}

// A descriptor of its own (for a lock of its own and for writes at an
// offset) of the file open as |fd| at |path|; -1 when the name leads
// elsewhere. A link at the name (the user's own, to the file the log has
// open) is followed: the check of the file's identity below is what
// keeps the cut to that file.
int OpenSameFile(const std::string& path, int fd) {
  const int own = HANDLE_EINTR(
      open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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

// The cut in place, under the file's lock (one cut of any process at a
// time): the room before the kept records takes the notice (and, where the
// block boundary falls after a record's start, a filler record before it),
// torn parts among the kept records become filler records, all synced; then
// the file's head up to the notice is collapsed away. Every process writes
// on into the same file; a process ended at any step leaves a file that
// reads record by record.
bool CollapseOldestPart(int fd, const LogCut& cut) {
  LogState& state = State();
  struct stat info;
  if (fstat(fd, &info) != 0)
    return false;
  if (info.st_size < CutStartBytes(cut.max_bytes))
    return true;  // another process's cut came first
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  const uint64_t keep = static_cast<uint64_t>(cut.max_bytes / 2);
  const uint64_t block = static_cast<uint64_t>(cut.block_bytes);
  // The search for the notice's room starts early enough to keep the
  // newest half whole.
  const uint64_t search = std::min(kCutNoticeSearchBytes, keep / 8);
  uint64_t kept_begin = 0;
  uint64_t torn = 0;
  if (!PlanKeptPart(fd, file_size, file_size > keep + search ? file_size - keep - search : 0,
                    cut.scrambled, &kept_begin, &torn))
    return false;
  // The notice fills the room from a block boundary to the first kept
  // record, padded with spaces: of the records soon after the first that
  // would do, the one that leaves the least padding is chosen. Its numbers
  // are counted at their longest.
  const uint64_t notice_size =
      (cut.scrambled ? kLogRecordHeaderSize : 0) +
      CutNoticeText(state, info.st_size, cut.max_bytes, file_size, torn > 0 ? file_size : 0)
          .size();
  uint64_t collapse = 0;
  if (!ChooseCollapsePoint(fd, file_size, notice_size, block, search, cut.scrambled,
                           &kept_begin, &collapse))
    return false;
  // The start of the record (or torn part) where the collapse falls, or of
  // the one before when too little of it lies before the point for a
  // filler record; and the torn parts after the notice, each filled (with
  // the record after it when it is smaller than a header).
  uint64_t filler_begin = 0;
  torn = 0;
  if (cut.scrambled) {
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
          return false;
        torn += run.end - tear_begin;
        tearing = false;
      }
    }
    if (step == LogRecordWalk::Step::kReadError)
      return false;
  } else {
    filler_begin = collapse;
  }
  if (filler_begin < collapse &&
      !WritePaddedRecordAt(fd, filler_begin,
                           OwnFileText(state, "[log] the log file is cut here"),
                           collapse - filler_begin, cut.scrambled))
    return false;
  const std::string notice =
      CutNoticeText(state, info.st_size, cut.max_bytes, kept_begin, torn);
  if (!WritePaddedRecordAt(fd, collapse, notice, kept_begin - collapse, cut.scrambled))
    return false;
  CutStepDone(LogCutStep::kKeptPartWritten);
  if (fdatasync(fd) != 0)
    return false;
  CutStepDone(LogCutStep::kKeptPartSynced);
  if (fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(collapse)) != 0)
    return false;
  CutStepDone(LogCutStep::kCollapsed);
  return true;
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

void RunCutInPlace(const LogCut& cut) {
  LogState& state = State();
  const int fd = OpenSameFile(cut.path, cut.read_fd);
  // Another process's cut under way is waited for: its room then shows in
  // the file's size.
  const bool ok = fd >= 0 && HANDLE_EINTR(flock(fd, LOCK_EX)) == 0 && CollapseOldestPart(fd, cut);
  // The file's lock goes before the cut ends: the next cut, of this
  // process or another, may begin at once.
  if (fd >= 0)
    close(fd);
  {
    base::AutoLock hold(state.lock);
    // Its size now, with the lines written since the collapse.
    struct stat info;
    if (ok && state.file && state.generation == cut.generation &&
        fstat(cut.read_fd, &info) == 0) {
      state.file_bytes = info.st_size;
      state.next_look = state.file_bytes + kLookEveryBytes;
    }
    EndCutLocked(state, ok);
  }
  CutStepDone(LogCutStep::kEnded);
  close(cut.read_fd);
}

// The cut by a rename, where the file system cuts nothing in place: the
// kept part (the notice, then the newest whole records) is written to a
// file beside the log and synced, without the log lock, while lines go on
// to the file. Then, under the log lock and the file's lock held alone (no
// process writes to it meanwhile), the whole records written since follow,
// the file is synced and renamed over the log, and the logging goes on in
// it; other processes find the old file replaced at their next write. A
// process ended at any step leaves the log as it was, or the new one
// whole: both read record by record.
void RunCutByRename(const LogCut& cut) {
  LogState& state = State();
  const std::string cut_path = cut.path + kCutFileSuffix;
  int cut_fd = OpenCutFile(cut_path);
  if (cut_fd == kOtherCutEnded) {
    // That cut made the room, or failed: the next is due at once either
    // way, and it reads the file as it is then.
    {
      base::AutoLock hold(state.lock);
      EndCutLocked(state, true);
    }
    CutStepDone(LogCutStep::kEnded);
    close(cut.read_fd);
    return;
  }
  bool ok = cut_fd >= 0;
  const uint64_t size = static_cast<uint64_t>(cut.size);
  const uint64_t keep = static_cast<uint64_t>(cut.max_bytes / 2);
  uint64_t kept_begin = 0;
  uint64_t torn = 0;
  uint64_t kept_end = 0;
  ok = ok && PlanKeptPart(cut.read_fd, size, size > keep ? size - keep : 0, cut.scrambled,
                          &kept_begin, &torn);
  if (ok) {
    const std::string text =
        CutNoticeText(state, cut.size, cut.max_bytes, kept_begin, torn);
    std::string notice;
    if (cut.scrambled)
      AppendScrambledRecord(text, &notice);
    else
      notice = text;
    uint64_t skipped = 0;
    ok = WriteAllTo(cut_fd, notice.data(), notice.size()) &&
         CopyWholeRecords(cut.read_fd, kept_begin, size, cut.scrambled, cut_fd, &kept_end,
                          &skipped);
    CutStepDone(LogCutStep::kKeptPartWritten);
  }
  ok = ok && fsync(cut_fd) == 0;
  if (ok)
    CutStepDone(LogCutStep::kKeptPartSynced);
  {
    base::AutoLock hold(state.lock);
    int lock_fd = -1;
    if (ok && state.file && state.generation == cut.generation &&
        PathNamesFile(cut.path, cut.read_fd)) {
      // This process's pending lines go first: its writes take the shared
      // lock.
      FlushPendingLocked(state);
      lock_fd = OpenSameFile(cut.path, cut.read_fd);
      ok = lock_fd >= 0 && HANDLE_EINTR(flock(lock_fd, LOCK_EX)) == 0;
      struct stat info;
      ok = ok && fstat(cut.read_fd, &info) == 0;
      uint64_t end = kept_end;
      uint64_t skipped = 0;
      ok = ok && CopyWholeRecords(cut.read_fd, kept_end, static_cast<uint64_t>(info.st_size),
                                  cut.scrambled, cut_fd, &end, &skipped) &&
           fsync(cut_fd) == 0;
      if (ok)
        CutStepDone(LogCutStep::kNewLinesWritten);
      ok = ok && rename(cut_path.c_str(), cut.path.c_str()) == 0;
      if (ok) {
        CutStepDone(LogCutStep::kRenamed);
        // Its lock kept the kept part to this process while it had no
        // other name; as the log, a lock left on it would hold up every
        // writer until this process writes again.
        flock(cut_fd, LOCK_UN);
        const off_t new_size = lseek(cut_fd, 0, SEEK_END);
        FILE* file = nullptr;
        if (new_size >= 0 && fcntl(cut_fd, F_SETFL, O_RDWR | O_APPEND) == 0)
          file = fdopen(cut_fd, "a+");
        if (file) {
          fclose(state.file);
          state.file = file;
          ++state.generation;
          state.file_bytes = new_size;
          state.next_look = state.file_bytes + kLookEveryBytes;
          cut_fd = -1;
        } else {
          // Renamed, but not open here: the next write opens it by name.
          fclose(state.file);
          state.file = nullptr;
          close(cut_fd);
          cut_fd = -1;
          EnsureLogFileOpenLocked(state);
        }
      }
    } else {
      ok = false;
    }
    // Writers of every process go on, into the new file.
    if (lock_fd >= 0)
      close(lock_fd);
    EndCutLocked(state, ok);
  }
  if (cut_fd >= 0) {
    // Still ours (locked) and still at its name: nothing else is removed.
    if (PathNamesFile(cut_path, cut_fd))
      unlink(cut_path.c_str());
    close(cut_fd);
  }
  CutStepDone(LogCutStep::kEnded);
  close(cut.read_fd);
}

void RunCut(const LogCut& cut) {
  if (cut.in_place)
    RunCutInPlace(cut);
  else
    RunCutByRename(cut);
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

// A child made by fork() while a cut ran has no thread that ends it.
void ForgetCutInChild() {
  State().cutting = false;
}

// The deferred records still waiting when the process exits, as the
// streams' buffers are written then. A thread that holds the log lock at
// that moment keeps them.
void FlushPendingAtExit() {
  LogState& state = State();
  state.exited.store(true);
  if (!state.lock.Try())
    return;
  if (state.file)
    FlushPendingLocked(state);
  state.lock.Release();
}

// A kept part left beside the log by a process ended inside a cut.
void RemoveLeftoverCutFile(const std::string& path) {
  const std::string name = path + kCutFileSuffix;
  const int fd =
      HANDLE_EINTR(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd < 0)
    return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && PathNamesFile(name, fd))
    unlink(name.c_str());
  close(fd);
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
  if (state.file)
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
                                    pthread_atfork(nullptr, nullptr, &ForgetCutInChild) == 0;
  (void)flush_at_exit;
  std::unique_ptr<LogCut> cut;
  bool opened = false;
  {
    base::AutoLock hold(state.lock);
    if (state.file) {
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
    state.path = settings.log_file ? settings.log_file : kDefaultLogFileName;
    if (settings.delete_old == DELETE_OLD_LOG_FILE)
      unlink(state.path.c_str());
    if (!state.cutting)
      RemoveLeftoverCutFile(state.path);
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
  if (state.file)
    FlushPendingLocked(state);
}

void CloseLogFile() {
  LogState& state = State();
  base::AutoLock hold(state.lock);
  if (!state.file)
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

void SetLogCutHookForTesting(void (*hook)(LogCutStep step)) {
  g_cut_hook.store(hook);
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
  if (!state.file)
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
