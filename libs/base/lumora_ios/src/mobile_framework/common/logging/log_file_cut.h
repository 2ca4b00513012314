// The cut of a log file near its bound: its oldest part goes, its newest
// half stays, behind a line that says how much went by age and how much was
// torn. The logging (logging.cc) decides when and runs it on a thread of its
// own; this is what a cut does to the file.
//
// A log file has one writer, the process that holds it (log_file_open.h),
// so a cut never meets another process's writes or cuts, and no step of it
// waits for another process. The locks it takes, all of them:
//
//   the file's own lock     taken at its open, held while it is open: it
//                           keeps every other process of the program out.
//                           A cut takes nothing more on the file.
//   the log lock            (this process's) held by the logging for its
//                           parts: a cut by a rename holds it for its last
//                           step only, so no line of this process goes to
//                           the file being replaced.
//   the kept part's file    "<file>.cut", locked without waiting when made;
//                           renamed over the file, its lock is the file's
//                           own lock from then on.
//
// The steps, as the testing hook sees them (LogCutStep, logging.h):
//
//   in place (where the file system collapses a file's head):
//     the room before the kept records takes the notice, torn parts among
//     them become filler records     kKeptPartWritten
//     synced                         kKeptPartSynced
//     the head collapsed away        kCollapsed
//   by a rename (elsewhere):
//     the notice and the newest whole records written to the kept part's
//     file, without the log lock     kKeptPartWritten
//     synced                         kKeptPartSynced
//     under the log lock: the records written since follow, synced
//                                    kNewLinesWritten
//     renamed over the file          kRenamed
//   either, once the logging is told kEnded
//
// A process ended at any step leaves a file that reads record by record: the
// file as it was, or the new one whole. Only whole records are kept: a torn
// one costs itself.

#ifndef COMMON_LOGGING_LOG_FILE_CUT_H_
#define COMMON_LOGGING_LOG_FILE_CUT_H_

#include <stdint.h>

#include <string>

#include "common/logging/logging.h"

namespace logging {
namespace internal {

// Where a cut by a rename writes the kept part: the file's name and this
// ending (the seven-day clean-up reads the date in it).
extern const char kCutFileSuffix[];

// What a cut works on, taken under the log lock and used outside it.
struct LogCutJob {
  // A descriptor of its own of the file as it was when the cut began.
  int read_fd = -1;
  std::string path;
  int64_t size = 0;
  int64_t max_bytes = 0;
  int64_t block_bytes = 0;
  bool scrambled = false;
  // The text of a line of the logging's own (prefix, message, newline).
  std::string (*own_line)(const std::string& message) = nullptr;
};

// Tells the testing hook that |step| is done.
void CutStepDone(LogCutStep step);

enum class CutResult {
  kDone,
  kFailed,
  // The file system refuses the collapse after all: cut this file by a
  // rename from now on.
  kNotInPlace,
};

// The cut in place, all of it outside the log lock: this process's lines go
// on into the file meanwhile.
CutResult CutInPlace(const LogCutJob& job);

// The cut by a rename.
class LogCutByRename final {
 public:
  explicit LogCutByRename(const LogCutJob& job);
  // Removes the kept part's file unless it was renamed over the log.
  ~LogCutByRename();
  LogCutByRename(const LogCutByRename&) = delete;
  LogCutByRename& operator=(const LogCutByRename&) = delete;

  // The notice and the newest whole records into the kept part's file,
  // synced; without the log lock.
  bool WriteKeptPart();
  // Under the log lock, once this process's pending lines are written and
  // while |path| still names the file: the records written since follow,
  // the kept part is synced and renamed over the file. The kept part's
  // descriptor (appending, holding the new file's lock) is then the
  // caller's; -1 when the cut failed.
  int RenameOverLog();

 private:
  const LogCutJob& job_;
  const std::string cut_path_;
  int cut_fd_ = -1;
  uint64_t kept_end_ = 0;
};

// A kept part left beside |path| by a writer that ended inside its cut, for
// the file's new holder to remove: one that another process holds (not a
// writer of the program) is left.
void RemoveLeftoverKeptPart(const std::string& path);

}  // namespace internal
}  // namespace logging

#endif  // COMMON_LOGGING_LOG_FILE_CUT_H_
