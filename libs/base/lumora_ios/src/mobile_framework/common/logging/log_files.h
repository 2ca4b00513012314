// The framework's log on disk: one file per local day in
//
//   <application data>/Lumora/Log/MobileFramework/YYYYMMDD[_encrypt].log
//
// (application data is path key base::DIR_APP_DATA, $XDG_DATA_HOME or
// ~/.local/share), files older than seven days removed at start, and the
// merge of the newest files into one file for upload.
//
//   SetLogFileNamingFlag(process_type == 2);      // the runtime's delegate
//   InitLogFiles(*base::CommandLine::ForCurrentProcess(),
//                logging::APPEND_TO_OLD_LOG_FILE);
//   ...
//   MergeLogsInto(upload_dir.Append("logs.txt"));  // the newest five files
//
// Every record of the day's file is scrambled (log_record.h), whatever its
// name says: the "_encrypt" mark only follows the naming flag, which the
// runtime sets from its process type and the folder "LogSetting" under
// base::DIR_USER_LIBRARY turns off (LogEncryptFlagSetting() creates or
// removes that folder for the next start).
//
// The files are the user's own: the log folder is made 0700 and the day's
// file 0600, and a wider folder or file of the user's is narrowed at start
// (a link at either name is left as it is). The day's file holds at most
// logging::kMaxLogFileBytes (its oldest part goes first, logging.h); the
// clean-up at start leaves the last seven days' files, today's among them,
// and an eighth for the hour after the clocks went forward, so the folder
// holds at most eight such files of each naming. A process that starts while
// another holds the day's file writes a file of its own beside it, its
// instance number before the extension (20240305.2.log, logging.h); the
// clean-up and the merge take those with the day's files.
//
// The set-up runs once on the main thread before other threads log. The
// merge steps take no lock and may run on any one thread.

#ifndef COMMON_LOGGING_LOG_FILES_H_
#define COMMON_LOGGING_LOG_FILES_H_

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/time/time.h"
#include "common/logging/logging.h"

namespace base {
class CommandLine;
}

// Sets the process-wide logging up for the day's file: scrambled records,
// thread id and time stamp in the prefix, minimum level WARNING. The
// command line is not read. A file that cannot be opened is reported on
// standard error and recorded (see LogFilesSetUpFailed()).
void InitLogFiles(const base::CommandLine& command_line,
                  logging::OldFileDeletionState old_file_handling);

// The day file's full path, computed at the first call from the local date
// and |encrypt_naming| and returned unchanged afterwards (a process that runs
// past midnight keeps its first file). The log folder is created when
// missing. Without an application data folder it is the bare file name.
base::FilePath GetLogFilePath(bool encrypt_naming);
// GetLogFilePath() with the current naming flag.
base::FilePath GetCurrentLogFilePath();

// <application data>/Lumora/Log/MobileFramework; empty when the
// application data folder is unknown.
base::FilePath GetLogFolder();

// "YYYYMMDD.log" or "YYYYMMDD_encrypt.log" for the local date of |time|.
std::string LogFileNameForDate(base::Time time, bool encrypt_naming);

// The naming flag: whether the day's file carries the "_encrypt" mark.
void SetLogFileNamingFlag(bool encrypt_naming);
bool GetLogFileNamingFlag();

bool LogFilesInitialized();
bool LogFilesSetUpFailed();

// From the next start on: 1 plain names, 2 names with "_encrypt"; any
// other value changes nothing.
void LogEncryptFlagSetting(int type);

// Deletes the log files whose name dates lie more than seven days before
// now (the seven-day clean-up of the set-up).
void DeleteOldLogFiles();
// The clean-up of |folder| as it runs at |now|: a file (not a folder, not
// recursively) is deleted when the first eight characters of its name
// without extension read as year, month and day and that date's local
// midnight lies before |now| minus seven days. Other names stay.
void DeleteOldLogFilesIn(const base::FilePath& folder, base::Time now);

// Closes the log file unless the set-up failed.
void CloseLogFiles();

// The log files of the log folder with 8-character names (plain) or
// 16-character names ("_encrypt"), and the files of their instances (a
// second process's, "20240305.2.log"), sorted by path.
std::vector<base::FilePath> ListLogFiles(bool scrambled);

// The largest part of one file that a merge takes: its last bytes.
constexpr int64_t kMaxMergedLogFileBytes = 30000000;
// The newest part a cut keeps of a full day's file (logging.h) is all the
// merge takes of it.
static_assert(logging::kLogFileBytesKeptByCut >= kMaxMergedLogFileBytes,
              "a cut keeps less than the merge takes");

// Writes the listed files, newest first in |files|, oldest first into
// |output| (made the user's alone, 0600). Of a file larger than
// kMaxMergedLogFileBytes only its last bytes are taken, behind a notice (a
// scrambled record when |scrambled|). A file of the program's own records
// (one that begins with a whole record, whatever its name) gives whole
// records only: from the first whole one in the bytes taken, its torn parts
// and a record still being written left out, read as one view while other
// processes write it or cut it. Another program's text is taken as it is.
// False for an empty list; files that cannot be opened are skipped.
bool MergeRecentLogs(const std::vector<base::FilePath>& files,
                     const base::FilePath& output,
                     bool scrambled);

// Merges the newest |max_files| log files (5 when 0 or less), plain and
// "_encrypt" names into separate outputs.
bool MergeRecentLogsByKind(const base::FilePath& plain_output,
                           const base::FilePath& scrambled_output,
                           int max_files);

// Concatenates the two files [plain part, scrambled part] into |output|,
// each behind its header line: the scrambled part first.
bool MergeMixedLogs(const std::vector<base::FilePath>& files,
                    const base::FilePath& output,
                    const base::FilePath& plain_part);

// Merges the newest |max_files| log files (5 when 0 or less) into |output|
// (0600, as the parts beside it while it is made); false when there was
// nothing to merge.
bool MergeLogsInto(const base::FilePath& output, int max_files);
bool MergeLogsInto(const base::FilePath& output);

// |path| with "_YYYYMMDD-HHMMSS" (local time) before its extension.
base::FilePath TimestampedLogName(const base::FilePath& path, base::Time time);

// Forgets the cached path and the set-up state, so that a test can set up
// another folder.
void ResetLogFilesForTesting();

#endif  // COMMON_LOGGING_LOG_FILES_H_
