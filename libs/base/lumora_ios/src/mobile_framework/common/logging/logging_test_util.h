// Test helpers for code that logs through the program's logging.
//
//   ScopedTestLogFile log;               // scrambled records in a temp file
//   DoSomethingThatFails();
//   EXPECT_TRUE(log.HasLine(":E:", "cannot open"));
//
// While a ScopedTestLogFile lives, lines go to its file exactly as the
// program writes them (thread id and time stamp in the prefix, minimum
// level WARNING); its destructor closes the file and gives logging back to
// its state at the start of the process. One at a time, set up on the
// test's thread.

#ifndef COMMON_LOGGING_LOGGING_TEST_UTIL_H_
#define COMMON_LOGGING_LOGGING_TEST_UTIL_H_

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/scoped_temp_dir.h"

// The texts of the whole records of a scrambled log file, in file order.
// A torn part between them adds the entry "<bad log file: torn record>"
// where it lies; a file that does not end exactly after a record adds a
// last entry "<bad log file: ...>" that says how it ends.
std::vector<std::string> ReadLogRecords(const base::FilePath& path);

// The developer tool that reads log files back (tools/log_reader), built
// in the same tree as the running test binary; empty when it is not found.
base::FilePath LogReaderToolPath();

// Sends the lines to |path| exactly as the program writes its log file
// (scrambled records, thread id and time stamp in the prefix, minimum
// level WARNING). For a child process of a test, which ends with it.
void LogToScrambledFile(const base::FilePath& path);

class ScopedTestLogFile final {
 public:
  ScopedTestLogFile();
  ~ScopedTestLogFile();
  ScopedTestLogFile(const ScopedTestLogFile&) = delete;
  ScopedTestLogFile& operator=(const ScopedTestLogFile&) = delete;

  const base::FilePath& path() const { return path_; }
  std::vector<std::string> Records() const;
  // Whether a record contains both |marker| (e.g. ":E:") and |text|.
  bool HasLine(const std::string& marker, const std::string& text) const;

 private:
  base::ScopedTempDir dir_;
  base::FilePath path_;
};

// Gives logging back to its state at the start of the process: the system
// debug log (standard error), time stamp only, level INFO, no log file. For
// fixtures that set logging up themselves.
void RestoreDefaultLogging();

// A fresh temp folder for the log files' set-up: while it lives the
// application data folder is <root>/data and the user library folder
// <root>/library, and the log files start with no cached state. Its
// destructor gives logging back (RestoreDefaultLogging()), forgets the log
// files' state and removes the folder overrides.
//
//   ScopedTestLogFolders folders;
//   ASSERT_TRUE(folders.Init());
//   InitLogFiles(command_line, logging::APPEND_TO_OLD_LOG_FILE);
//   ... folders.log_folder() holds the day's file ...
//
// One at a time, on the test's thread.
class ScopedTestLogFolders final {
 public:
  ScopedTestLogFolders();
  ~ScopedTestLogFolders();
  ScopedTestLogFolders(const ScopedTestLogFolders&) = delete;
  ScopedTestLogFolders& operator=(const ScopedTestLogFolders&) = delete;

  // Makes the folder and points the path keys at it. False on failure.
  bool Init();

  const base::FilePath& root() const { return root_.GetPath(); }
  // <root>/data/Lumora/Log/MobileFramework, spelled out so that tests check
  // where the log files really go.
  base::FilePath log_folder() const;
  // <root>/library/LogSetting: the switch folder of the "_encrypt" naming.
  base::FilePath log_setting_folder() const;

 private:
  base::ScopedTempDir root_;
};

#endif  // COMMON_LOGGING_LOGGING_TEST_UTIL_H_
