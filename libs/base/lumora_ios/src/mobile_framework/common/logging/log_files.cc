#include "common/logging/log_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/own_key_file.h"
#include "base/files/scoped_descriptor.h"
#include "base/path_service.h"
#include "base/posix/eintr_wrapper.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"

namespace {

constexpr char kLogSettingFolder[] = "LogSetting";
constexpr char kEncryptMark[] = "_encrypt";
constexpr char kPlainPartExtension[] = "log1";
constexpr char kScrambledPartExtension[] = "log2";
constexpr char kMixedLogHeader[] = "WARNING (MIXED LOG) Header\n";
constexpr char kMixedLogPlainHeader[] =
    "WARNING (MIXED LOG) <Guid(7264ED94-9B4A-4442-BC11-833B52DF49D9)>";
constexpr int kDefaultMergedFiles = 5;
constexpr int kKeepDays = 7;
constexpr size_t kPlainNameLength = 8;
constexpr size_t kScrambledNameLength = 16;
constexpr size_t kCopyChunk = 1 << 20;

struct LogFilesState {
  std::atomic<bool> encrypt_naming{false};
  std::atomic<bool> initialized{false};
  std::atomic<bool> failed{false};
  base::Lock path_lock;
  base::FilePath cached_path;  // guarded by path_lock
};

LogFilesState& State() {
  static LogFilesState* state = new LogFilesState();
  return *state;
}

base::FilePath LogSettingFolder() {
  base::FilePath library;
  if (!base::PathService::Get(base::DIR_USER_LIBRARY, &library))
    return base::FilePath();
  return library.Append(kLogSettingFolder);
}

std::string NameWithoutExtension(const base::FilePath& path) {
  return path.BaseName().RemoveFinalExtension().value();
}

// The name of the day's file that |path| is, or is an instance of (the
// file of a second process logging at once, logging::LogFileInstancePath),
// without its extension: "20240305" for 20240305.log and 20240305.2.log.
std::string DayNameOf(const base::FilePath& path) {
  return NameWithoutExtension(
      base::FilePath(logging::LogFileNameOfInstance(path.BaseName().value())));
}

// Appends up to |max_bytes| of |in| from its current position to |out|.
void CopyStream(FILE* in, FILE* out, int64_t max_bytes) {
  std::vector<char> buffer(kCopyChunk);
  while (max_bytes > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(max_bytes, kCopyChunk));
    const size_t got = fread(buffer.data(), 1, want, in);
    if (got > 0 && out)
      fwrite(buffer.data(), 1, got, out);
    if (got < want)
      return;
    max_bytes -= static_cast<int64_t>(got);
  }
}

// Creates |output| empty; null with an ERROR line when it cannot.
FILE* CreateOutput(const base::FilePath& output) {
  FILE* out = fopen(output.value().c_str(), "wbe");
  if (!out)
    LOG(ERROR) << "open log output file failed. " << output.value();
  return out;
}

// A log file to read back: null when it is gone, and null with an ERROR
// line when it is no regular file (a FIFO there would hold the merge).
FILE* OpenLogToRead(const base::FilePath& path, int64_t* size) {
  int fd = -1;
  const base::OwnFileStatus status =
      base::OpenOwnFile(path, /*max_size=*/-1, base::kOwnFileDefault, &fd, size);
  if (status != base::OwnFileStatus::kOk) {
    if (status != base::OwnFileStatus::kMissing)
      LOG(ERROR) << "log file " << path.value() << " " << base::OwnFileStatusText(status) << ", left out";
    return nullptr;
  }
  FILE* in = fdopen(fd, "rb");
  if (!in)
    close(fd);
  return in;
}

// Makes the log folder (0700) when missing, and narrows the user's own
// folder to the user when it is wider. Looked at through its parent
// without following a link: a link at its name is left as it is, and its
// target is not changed. A folder that cannot be made shows when the file
// does not open.
void MakeOwnLogFolder(const base::FilePath& folder) {
  const base::FilePath parent = folder.DirName();
  const std::string name = folder.BaseName().value();
  if (!base::CreateDirectory(parent))
    return;
  const base::ScopedDescriptor parent_fd(
      HANDLE_EINTR(open(parent.value().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
  if (parent_fd.get() < 0)
    return;
  if (mkdirat(parent_fd.get(), name.c_str(), 0700) == 0 || errno != EEXIST)
    return;
  struct stat at_name;
  if (fstatat(parent_fd.get(), name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(at_name.st_mode) && at_name.st_uid == geteuid() && (at_name.st_mode & 077) != 0)
    base::NarrowOwnEntry(parent_fd.get(), name.c_str(), at_name.st_mode & 0700);
}

}  // namespace

void SetLogFileNamingFlag(bool encrypt_naming) {
  State().encrypt_naming.store(encrypt_naming);
}

bool GetLogFileNamingFlag() {
  return State().encrypt_naming.load();
}

bool LogFilesInitialized() {
  return State().initialized.load();
}

bool LogFilesSetUpFailed() {
  return State().failed.load();
}

base::FilePath GetLogFolder() {
  base::FilePath app_data;
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
    return base::FilePath();
  return app_data.Append("Lumora").Append("Log").Append("MobileFramework");
}

std::string LogFileNameForDate(base::Time time, bool encrypt_naming) {
  base::Time::Exploded local;
  time.LocalExplode(&local);
  return base::StringPrintf("%04d%02d%02d%s.log", local.year, local.month, local.day_of_month,
                            encrypt_naming ? kEncryptMark : "");
}

base::FilePath GetLogFilePath(bool encrypt_naming) {
  LogFilesState& state = State();
  base::AutoLock hold(state.path_lock);
  if (!state.cached_path.empty())
    return state.cached_path;
  const std::string name = LogFileNameForDate(base::Time::Now(), encrypt_naming);
  const base::FilePath folder = GetLogFolder();
  if (folder.empty()) {
    state.cached_path = base::FilePath(name);
  } else {
    MakeOwnLogFolder(folder);
    state.cached_path = folder.Append(name);
  }
  return state.cached_path;
}

base::FilePath GetCurrentLogFilePath() {
  return GetLogFilePath(GetLogFileNamingFlag());
}

void InitLogFiles(const base::CommandLine& /*command_line*/,
                  logging::OldFileDeletionState old_file_handling) {
  LogFilesState& state = State();
  if (state.encrypt_naming.load()) {
    const base::FilePath switch_folder = LogSettingFolder();
    if (!switch_folder.empty() && base::DirectoryExists(switch_folder))
      state.encrypt_naming.store(false);
  }
  DeleteOldLogFiles();
  const base::FilePath path = GetLogFilePath(state.encrypt_naming.load());

  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = path.value().c_str();
  settings.lock_log = logging::LOCK_LOG_FILE;
  settings.delete_old = old_file_handling;
  settings.scramble = true;
  state.encrypt_naming.store(true);

  if (logging::InitLogging(settings)) {
    logging::SetShowErrorDialogs(true);
    logging::SetLogItems(false, true, true, false);
    state.initialized.store(true);
    logging::SetMinLogLevel(logging::LOG_WARNING);
  } else {
    state.failed.store(true);
    // ERROR lines reach standard error whatever the destination.
    LOG(ERROR) << "cannot open the log file " << path.value();
  }
}

void DeleteOldLogFiles() {
  const base::FilePath folder = GetLogFolder();
  if (!folder.empty())
    DeleteOldLogFilesIn(folder, base::Time::Now());
}

void DeleteOldLogFilesIn(const base::FilePath& folder, base::Time now) {
  if (!base::DirectoryExists(folder))
    return;
  const base::Time cutoff = now - base::TimeDelta::FromDays(kKeepDays);
  std::vector<base::FilePath> doomed;
  base::FileEnumerator files(folder, false, base::FileEnumerator::FILES);
  for (base::FilePath file = files.Next(); !file.empty(); file = files.Next()) {
    const std::string name = NameWithoutExtension(file);
    if (name.size() <= 7)
      continue;
    base::Time::Exploded date;
    if (!base::StringToInt(base::StringPiece(name).substr(0, 4), &date.year) ||
        !base::StringToInt(base::StringPiece(name).substr(4, 2), &date.month) ||
        !base::StringToInt(base::StringPiece(name).substr(6, 2), &date.day_of_month)) {
      continue;
    }
    base::Time midnight;
    if (base::Time::FromLocalExploded(date, &midnight) && midnight < cutoff)
      doomed.push_back(file);
  }
  for (const base::FilePath& file : doomed)
    base::DeleteFile(file, false);
}

void CloseLogFiles() {
  if (!LogFilesSetUpFailed())
    logging::CloseLogFile();
}

void LogEncryptFlagSetting(int type) {
  LOG(WARNING) << "LogEncryptFlagSetting: new:" << (type == 2 ? 1 : 0)
               << " old:" << (GetLogFileNamingFlag() ? 1 : 0);
  const base::FilePath switch_folder = LogSettingFolder();
  if (switch_folder.empty())
    return;
  if (type == 1) {
    if (!base::DirectoryExists(switch_folder) && !base::CreateDirectory(switch_folder))
      LOG(ERROR) << "cannot create " << switch_folder.value();
  } else if (type == 2) {
    if (base::PathExists(switch_folder) && !base::DeleteFile(switch_folder, true))
      LOG(ERROR) << "cannot delete " << switch_folder.value();
  }
}

std::vector<base::FilePath> ListLogFiles(bool scrambled) {
  std::vector<base::FilePath> result;
  const base::FilePath folder = GetLogFolder();
  if (folder.empty() || !base::DirectoryExists(folder))
    return result;
  const size_t wanted = scrambled ? kScrambledNameLength : kPlainNameLength;
  base::FileEnumerator files(folder, false, base::FileEnumerator::FILES, "*.log");
  for (base::FilePath file = files.Next(); !file.empty(); file = files.Next()) {
    if (DayNameOf(file).size() == wanted)
      result.push_back(file);
  }
  std::sort(result.begin(), result.end());
  return result;
}

bool MergeRecentLogs(const std::vector<base::FilePath>& files,
                     const base::FilePath& output,
                     bool scrambled) {
  if (files.empty()) {
    LOG(WARNING) << " MergeRecentLogs there's no log files isEncrypt:" << (scrambled ? 1 : 0);
    return false;
  }
  FILE* out = CreateOutput(output);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    int64_t size = 0;
    FILE* in = OpenLogToRead(*it, &size);
    if (!in)
      continue;
    if (size > kMaxMergedLogFileBytes) {
      const std::string notice = "\n==== WARNING: " +
                                 std::string(scrambled ? " (encrypt_file_flag)  " : "") +
                                 "THIS LOG FILE IS TOO LARGE(" + std::to_string(size) +
                                 " bytes) AND HAS BEEN TRUNCATED ====\n";
      std::string written;
      if (scrambled)
        logging::AppendScrambledRecord(notice, &written);
      else
        written = notice;
      if (out)
        fwrite(written.data(), 1, written.size(), out);
      const int seek = fseeko(in, size - kMaxMergedLogFileBytes, SEEK_SET);
      LOG(ERROR) << "fseek:" << seek;
    }
    CopyStream(in, out, kMaxMergedLogFileBytes);
    fclose(in);
  }
  if (out)
    fclose(out);
  return true;
}

bool MergeRecentLogsByKind(const base::FilePath& plain_output,
                           const base::FilePath& scrambled_output,
                           int max_files) {
  if (max_files <= 0)
    max_files = kDefaultMergedFiles;
  std::vector<base::FilePath> all = ListLogFiles(false);
  const std::vector<base::FilePath> scrambled = ListLogFiles(true);
  all.insert(all.end(), scrambled.begin(), scrambled.end());
  std::sort(all.begin(), all.end());

  std::vector<base::FilePath> plain_list;
  std::vector<base::FilePath> scrambled_list;
  int taken = 0;
  for (auto it = all.rbegin(); it != all.rend() && taken < max_files; ++it, ++taken) {
    if (DayNameOf(*it).size() == kPlainNameLength)
      plain_list.push_back(*it);
    else
      scrambled_list.push_back(*it);
  }
  MergeRecentLogs(plain_list, plain_output, false);
  MergeRecentLogs(scrambled_list, scrambled_output, true);
  return true;
}

bool MergeMixedLogs(const std::vector<base::FilePath>& files,
                    const base::FilePath& output,
                    const base::FilePath& plain_part) {
  if (files.size() != 2) {
    LOG(WARNING) << "there's no log files";
    return false;
  }
  FILE* out = CreateOutput(output);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    FILE* in = OpenLogToRead(*it, nullptr);
    if (!in)
      continue;
    const char* header = *it == plain_part ? kMixedLogPlainHeader : kMixedLogHeader;
    if (out)
      fputs(header, out);
    CopyStream(in, out, INT64_MAX);
    fclose(in);
  }
  if (out)
    fclose(out);
  return true;
}

bool MergeLogsInto(const base::FilePath& output, int max_files) {
  const base::FilePath plain_part = output.AddExtension(kPlainPartExtension);
  const base::FilePath scrambled_part = output.AddExtension(kScrambledPartExtension);
  MergeRecentLogsByKind(plain_part, scrambled_part, max_files);

  std::vector<base::FilePath> parts;
  if (base::PathExists(plain_part))
    parts.push_back(plain_part);
  if (base::PathExists(scrambled_part))
    parts.push_back(scrambled_part);
  if (parts.size() == 1) {
    const bool copied = base::CopyFile(parts[0], output);
    base::DeleteFile(parts[0], false);
    return copied;
  }
  if (parts.size() == 2) {
    const bool merged = MergeMixedLogs(parts, output, plain_part);
    base::DeleteFile(plain_part, false);
    base::DeleteFile(scrambled_part, false);
    return merged;
  }
  return false;
}

bool MergeLogsInto(const base::FilePath& output) {
  return MergeLogsInto(output, kDefaultMergedFiles);
}

base::FilePath TimestampedLogName(const base::FilePath& path, base::Time time) {
  base::Time::Exploded local;
  time.LocalExplode(&local);
  return path.InsertBeforeExtension(
      base::StringPrintf("_%02d%02d%02d-%02d%02d%02d", local.year, local.month,
                         local.day_of_month, local.hour, local.minute, local.second));
}

void ResetLogFilesForTesting() {
  LogFilesState& state = State();
  {
    base::AutoLock hold(state.path_lock);
    state.cached_path.clear();
  }
  state.encrypt_naming.store(false);
  state.initialized.store(false);
  state.failed.store(false);
}
