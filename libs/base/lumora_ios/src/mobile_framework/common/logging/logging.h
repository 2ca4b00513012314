// The program's logging behind the base library's LOG and CHECK macros.
//
// Log statements stay the base ones (base/logging.h); this facility takes
// every finished line through the base log hook, gives it the line prefix
//
//   [<thread id>:MMDD/HH:MM:SS.mmm:<I|W|E|F>:<file>(<line>)] <message>
//
// and sends it where the settings say: the log file (each line one
// scrambled record, see log_record.h), the system debug log (standard
// error; syslog when standard error leads nowhere), and ERROR and FATAL
// lines to standard error in any case. A FATAL line (including a failed
// CHECK, "Check failed: <condition>. ") carries a stack trace and ends the
// process once it is written, unless an assert handler takes it (below).
//
//   logging::LoggingSettings settings;
//   settings.logging_dest = logging::LOG_TO_FILE;
//   settings.log_file = path.value().c_str();
//   settings.scramble = true;
//   if (logging::InitLogging(settings))
//     logging::SetMinLogLevel(logging::LOG_WARNING);
//   LOG(WARNING) << "ready";
//
// The log-file set-up of the runtime (log_files.h) does this for the day's
// file. Until then the facility is in force as the process starts it: every
// line from INFO on goes to the system debug log, with the time stamp as
// the only optional prefix item. A FATAL line calls the newest assert
// handler, when one is on the stack, in place of ending the process. Any
// thread may log; the log lock serialises opening, writing and flushing the
// file and the flush bookkeeping. Everything else here is set up on the
// main thread before other threads log.
//
// The log file is the user's own: made 0600 and narrowed to the user at
// each open when it is wider (never through a link at its name); it is
// opened for appending and each record goes out in one write. A log file
// has one writer: the process that opened it holds it while it has it open,
// and a second process (a second instance, one stopped in a debugger) that
// finds it held writes a file of its own beside it (log_file_open.h); no
// line and no set-up waits for another process. A file that ends inside a
// record (a kill inside a write) is closed at its end before the first new
// line, which says so. The file holds at most kMaxLogFileBytes: near the
// bound, a thread of its own cuts the file to its newest half, behind a line
// that says how much was dropped by age and how much was torn, while lines
// go on to the file; only a line that would pass the bound before the cut
// ends (a flood) waits for it. Where the file system takes it, the cut is
// made in place (the file's head collapsed away); elsewhere the kept part is
// written beside it, synced and renamed over it (log_file_cut.h). Either way
// the file reads record by record whenever the process ends, and a cut keeps
// whole records only: a torn one (a crash's, another program's bytes) costs
// itself. A cut that fails is tried again by size and by clock. A line the
// file does not take (a full disk, a write error, a file that does not
// open, a bound no cut made room under) is dropped and counted, never
// waited for, and once the file takes lines again one line says how many
// were lost and since when. A line logged after the exit handler ran is
// written at once.

#ifndef COMMON_LOGGING_LOGGING_H_
#define COMMON_LOGGING_LOGGING_H_

#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>

#include "base/callback.h"
#include "base/logging.h"
#include "base/strings/string_piece.h"

namespace logging {

// Bit set of where lines go.
enum LoggingDestination : int {
  LOG_NONE = 0,
  LOG_TO_FILE = 1 << 0,
  // Standard error, and syslog when standard error leads nowhere.
  LOG_TO_SYSTEM_DEBUG_LOG = 1 << 1,
  LOG_TO_ALL = LOG_TO_FILE | LOG_TO_SYSTEM_DEBUG_LOG,
};

// The most one log file holds on disk. A cut keeps the newest half, 32 MiB:
// more than the 30,000,000 bytes the upload's merge takes of a file
// (kMaxMergedLogFileBytes), so an upload right after a cut still has its
// whole share, and a cut rewrites 32 MiB once per 24 MiB logged.
constexpr int64_t kMaxLogFileBytes = int64_t{64} << 20;
constexpr int64_t kLogFileBytesKeptByCut = kMaxLogFileBytes / 2;

// Both kinds guard the file with one lock of this process: no other process
// writes our log files.
enum LogLockingState { LOCK_LOG_FILE = 0, DONT_LOCK_LOG_FILE = 1 };

enum OldFileDeletionState { DELETE_OLD_LOG_FILE = 0, APPEND_TO_OLD_LOG_FILE = 1 };

struct LoggingSettings {
  int logging_dest = LOG_TO_SYSTEM_DEBUG_LOG;
  // Copied by the set-up; "debug.log" in the current folder when null.
  const char* log_file = nullptr;
  LogLockingState lock_log = LOCK_LOG_FILE;
  OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE;
  // Whether file lines are written as scrambled records.
  bool scramble = false;
};

// Installs this facility as the base log hook, stores the destination and
// the scramble flag and, with a file destination, (re)opens the log file for
// appending. False when the file cannot be opened; later lines then try to
// open it again.
bool BaseInitLoggingImpl_built_with_NDEBUG(const LoggingSettings& settings);
inline bool InitLogging(const LoggingSettings& settings) {
  return BaseInitLoggingImpl_built_with_NDEBUG(settings);
}

// Whether a line of |severity| would be written anywhere.
bool ShouldCreateLogMessage(LogSeverity severity);

// Optional prefix items; initially only the time stamp.
void SetLogItems(bool enable_process_id,
                 bool enable_thread_id,
                 bool enable_timestamp,
                 bool enable_tickcount);

// There are no error dialogs on this system; kept for callers.
void SetShowErrorDialogs(bool enable_dialogs);

// Flushes the open log file now.
void FlushLogFile();

// Closes the log file under the log lock; the next file line reopens it.
void CloseLogFile();

// For tests: the bound of the log file (kMaxLogFileBytes for 0), and a
// function called at each step of a cut, in this order.
void SetMaxLogFileBytesForTesting(int64_t max_bytes);
enum class LogCutStep {
  // A cut by a rename: the kept part beside the file, not yet synced; then
  // synced; the lines of the cut's time too, synced; renamed over the file.
  // A cut in place: the notice before the kept part written; synced; the
  // part before it collapsed away (log_file_cut.h).
  kKeptPartWritten,
  kKeptPartSynced,
  kNewLinesWritten,
  kRenamed,
  kCollapsed,
  // Either: over for the logging (the next cut may begin), its thread not
  // yet returned.
  kEnded,
};
void SetLogCutHookForTesting(void (*hook)(LogCutStep step));
// Returns once no cut runs.
void WaitForLogCutForTesting();
// For tests: the clock, in milliseconds, by which a failed cut is tried
// again (null: the monotonic clock); and whether a cut may be made in place
// where the file system takes it (false: always by a rename), for files
// opened from then on.
void SetLogClockForTesting(int64_t (*now_ms)());
void SetLogCutInPlaceForTesting(bool available);
// For tests: the block a cut in place must keep to, for files opened from
// then on (0: the file system's), as a file system that collapses only
// larger clusters asks for.
void SetLogFileBlockBytesForTesting(int64_t bytes);

// At most |max_bytes| of the open log file, ending at its current position;
// empty without an open file or when it cannot be read.
std::string ReadLastLogContents(size_t max_bytes);

// Writes |message| (and a newline when it has none) to standard error
// without allocating, when |level| is at least the minimum. FATAL then ends
// the process. For code that must not use the log lock.
void RawLog(int level, const char* message);

// The ERROR line "NOTREACHED() hit." for |file| and |line|.
void LogErrorNotReached(const char* file, int line);

using SystemErrorCode = int;
SystemErrorCode GetLastSystemErrorCode();
// The system's text for |error_code| followed by " (<code>)".
std::string SystemErrorCodeToString(SystemErrorCode error_code);

// A line that ends with ": " and the text of a system error code; made by
// PLOG(severity), which takes errno at the statement.
class ErrnoLogMessage final {
 public:
  ErrnoLogMessage(const char* file, int line, LogSeverity severity, SystemErrorCode error);
  ~ErrnoLogMessage();
  ErrnoLogMessage(const ErrnoLogMessage&) = delete;
  ErrnoLogMessage& operator=(const ErrnoLogMessage&) = delete;

  std::ostream& stream() { return message_.stream(); }

 private:
  // Emits the line when it is destroyed, after the error text is added.
  LogMessage message_;
  SystemErrorCode error_;
};

// Called with a FATAL line's file, line, message and stack trace in place of
// the end of the process: while a handler is on the stack, the statement
// after a failed CHECK or LOG(FATAL) runs.
using LogAssertHandlerFunction =
    base::Callback<void(const char* file, int line, base::StringPiece message,
                        base::StringPiece stack_trace)>;

// Makes |handler| the one called for FATAL lines while it lives; the newest
// handler wins. Not thread-safe: set it where no other thread logs.
class ScopedLogAssertHandler final {
 public:
  explicit ScopedLogAssertHandler(LogAssertHandlerFunction handler);
  ~ScopedLogAssertHandler();
  ScopedLogAssertHandler(const ScopedLogAssertHandler&) = delete;
  ScopedLogAssertHandler& operator=(const ScopedLogAssertHandler&) = delete;
};

// The parts of a line prefix; the set-up chooses which appear.
struct LogLineItems {
  bool process_id = false;
  bool thread_id = false;
  bool timestamp = true;
  bool tick_count = false;
};

struct LogLineStamp {
  int process_id = 0;
  int thread_id = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  uint64_t tick_count = 0;
};

// The letter of |severity| in the prefix: I, W, E, F; "VERBOSE<n>" for a
// negative level; "UNKNOWN" otherwise.
std::string LogSeverityLetter(LogSeverity severity);

// Appends the prefix of a line from |file| (shortened after its last slash
// or backslash) and |line| to |out|.
void AppendLogLinePrefix(const LogLineItems& items,
                         const LogLineStamp& stamp,
                         LogSeverity severity,
                         const char* file,
                         int line,
                         std::string* out);

}  // namespace logging

#ifndef PLOG
#define PLOG(severity)                                                          \
  !LOG_IS_ON(severity)                                                          \
      ? (void)0                                                                 \
      : ::logging::LogMessageVoidify() &                                        \
            ::logging::ErrnoLogMessage(__FILE__, __LINE__, ::logging::LOG_##severity, \
                                       ::logging::GetLastSystemErrorCode())     \
                .stream()
#endif

#endif  // COMMON_LOGGING_LOGGING_H_
