/*
 * Points the process-wide logging at temp files or folders for a test, reads scrambled records
 * back as text, and restores the defaults afterwards. ScopedTestLogFile writes through
 * LogToScrambledFile() and reads through ReadLogRecords(). Both fixtures call
 * RestoreDefaultLogging() in their destructor bodies, so the log is closed before the temp folder
 * member is destroyed. The settings belong to the whole process, so overlapping fixtures would
 * undo each other's set-up.
 */
#include "common/logging/logging_test_util.h"

#include <stdio.h>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "common/logging/log_files.h"
#include "common/logging/log_record.h"
#include "common/logging/logging.h"

std::vector<std::string> ReadLogRecords(const base::FilePath& path) {
  std::vector<std::string> records;
  FILE* file = fopen(path.value().c_str(), "rb");
  if (!file) {
    // An unopenable file gives one entry rather than an empty list, so it cannot pass for a log
    // without lines.
    records.push_back("<bad log file: cannot open " + path.value() + ">");
    return records;
  }
  logging::LogRecordReader reader(file);
  std::string text;
  using Status = logging::LogRecordReader::Status;
  Status status;
  // Reading goes on past a torn part but stops at any other status: record, torn part, record, end
  // gives three entries.
  while ((status = reader.Next(&text)) == Status::kRecord || status == Status::kTorn) {
    if (status == Status::kRecord)
      records.push_back(text);
    else
      records.push_back(std::string("<bad log file: ") + logging::LogRecordStatusText(status) + ">");
  }
  if (status != Status::kEnd)
    records.push_back(std::string("<bad log file: ") + logging::LogRecordStatusText(status) + ">");
  fclose(file);
  return records;
}

base::FilePath LogReaderToolPath() {
  // Built in the same tree: looked for upwards from this binary.
  base::FilePath dir;
  if (!base::PathService::Get(base::DIR_EXE, &dir))
    return base::FilePath();
  // From /out/bin this tries /out/bin/tools/log_reader/log_reader, then the same under /out. It
  // stops at the root, whose DirName() is itself, without trying it.
  for (; !dir.empty() && dir != dir.DirName(); dir = dir.DirName()) {
    const base::FilePath candidate = dir.Append("tools").Append("log_reader").Append("log_reader");
    if (base::PathExists(candidate))
      return candidate;
  }
  return base::FilePath();
}

void LogToScrambledFile(const base::FilePath& path) {
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = path.value().c_str();
  settings.scramble = true;
  logging::InitLogging(settings);
  logging::SetLogItems(false, true, true, false);
  logging::SetMinLogLevel(logging::LOG_WARNING);
}

ScopedTestLogFile::ScopedTestLogFile() {
  // On failure logging is left as it was and path_ stays empty.
  if (!dir_.CreateUniqueTempDir())
    return;
  path_ = dir_.GetPath().Append("test.log");
  LogToScrambledFile(path_);
}

ScopedTestLogFile::~ScopedTestLogFile() {
  RestoreDefaultLogging();
}

std::vector<std::string> ScopedTestLogFile::Records() const {
  // A line's flush may still be waiting for its thread's loop; ReadLogRecords() opens the file
  // afresh and would miss that line.
  logging::FlushLogFile();
  return ReadLogRecords(path_);
}

bool ScopedTestLogFile::HasLine(const std::string& marker, const std::string& text) const {
  // Both strings must occur in the same record. Each call reads the whole file again.
  for (const std::string& record : Records()) {
    if (record.find(marker) != std::string::npos && record.find(text) != std::string::npos)
      return true;
  }
  return false;
}

void RestoreDefaultLogging() {
  // A cut of the test's file ends before the file's folder goes.
  logging::WaitForLogCutForTesting();
  logging::CloseLogFile();
  logging::LoggingSettings settings;  // the system debug log only
  logging::InitLogging(settings);
  logging::SetLogItems(false, false, true, false);
  logging::SetMinLogLevel(logging::LOG_INFO);
}

ScopedTestLogFolders::ScopedTestLogFolders() = default;

ScopedTestLogFolders::~ScopedTestLogFolders() {
  RestoreDefaultLogging();
  ResetLogFilesForTesting();
  base::PathService::RemoveOverride(base::DIR_APP_DATA);
  base::PathService::RemoveOverride(base::DIR_USER_LIBRARY);
}

bool ScopedTestLogFolders::Init() {
  if (!root_.CreateUniqueTempDir() ||
      !base::PathService::Override(base::DIR_APP_DATA, root().Append("data")) ||
      !base::PathService::Override(base::DIR_USER_LIBRARY, root().Append("library"))) {
    return false;
  }
  // Comes after the overrides, so that no state from the earlier folders is carried over.
  ResetLogFilesForTesting();
  return true;
}

base::FilePath ScopedTestLogFolders::log_folder() const {
  return root().Append("data").Append("Lumora").Append("Log").Append("MobileFramework");
}

base::FilePath ScopedTestLogFolders::log_setting_folder() const {
  return root().Append("library").Append("LogSetting");
}
