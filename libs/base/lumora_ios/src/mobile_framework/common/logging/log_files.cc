#include "common/logging/log_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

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
// How many times the merge reads a file that changed under its read (a cut
// in place) before it takes what it read last.
constexpr int kMergeReadTries = 8;
// The bytes at each end of a file's view read again to tell a change.
constexpr size_t kChangeProbeBytes = 4096;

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

// Reads up to |count| bytes at |offset| of |fd| into |out|; the count
// read (short at the file's end), or -1 when the file cannot be read.
int64_t ReadAt(int fd, uint64_t offset, size_t count, char* out) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

// Appends bytes [|begin|, |end|) of |fd| to |out|, or up to the file's end
// when it comes first. False when the file cannot be read or |out| does
// not take them.
bool AppendRange(int fd, uint64_t begin, uint64_t end, FILE* out) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(end - begin, kCopyChunk)));
  while (begin < end) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(end - begin, buffer.size()));
    const int64_t got = ReadAt(fd, begin, want, buffer.data());
    if (got < 0)
      return false;
    if (got == 0)
      return true;
    if (fwrite(buffer.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got))
      return false;
    begin += static_cast<uint64_t>(got);
  }
  return true;
}

// Creates |output| empty, the user's alone (0600, and narrowed when an
// earlier one was left wider); null with an ERROR line when it cannot.
FILE* CreateOutput(const base::FilePath& output) {
  const int fd = HANDLE_EINTR(
      open(output.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600));
  FILE* out = nullptr;
  if (fd >= 0) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
      fchmod(fd, info.st_mode & 0700);
    out = fdopen(fd, "wb");
    if (!out)
      close(fd);
  }
  if (!out)
    LOG(ERROR) << "open log output file failed. " << output.value();
  return out;
}

// A log file to read back: -1 when it is gone, and -1 with an ERROR line
// when it is no regular file (a FIFO there would hold the merge).
int OpenLogToRead(const base::FilePath& path) {
  int fd = -1;
  const base::OwnFileStatus status =
      base::OpenOwnFile(path, /*max_size=*/-1, base::kOwnFileDefault, &fd, nullptr);
  if (status != base::OwnFileStatus::kOk) {
    if (status != base::OwnFileStatus::kMissing)
      LOG(ERROR) << "log file " << path.value() << " " << base::OwnFileStatusText(status) << ", left out";
    return -1;
  }
  return fd;
}

// The newest bytes of a log file, read once into memory: the one view of
// it the merge copies from, while processes of the program append to it
// and cut it. Appending changes nothing below the size the view takes. A
// cut in place collapses the file's head away (its notice becomes the
// first bytes) and a writer may take a torn tail back: both move or change
// what lies below that size, which shows in the file's first bytes or in
// the view's last ones when they are read again after the view; the view
// is then read again, a bounded number of times. A cut by a rename
// replaces the file at its name and leaves the open one as it was.
class LogFileView final {
 public:
  enum class Result {
    kSteady,
    kChanging,  // the file changed under each read: the last one is held
    kFailed,    // it cannot be read, or no room to hold it
  };

  LogFileView() : copy_(memfd_create("log-merge", MFD_CLOEXEC)) {}
  LogFileView(const LogFileView&) = delete;
  LogFileView& operator=(const LogFileView&) = delete;

  // Reads the newest |max_bytes| of |fd|.
  Result Read(int fd, uint64_t max_bytes) {
    if (copy_.get() < 0)
      return Result::kFailed;
    for (int tries = 0; tries < kMergeReadTries; ++tries) {
      const Result result = ReadOnce(fd, max_bytes);
      if (result != Result::kChanging)
        return result;
    }
    return Result::kChanging;
  }

  // The view: bytes [from(), file_size()) of the file, at 0 of fd().
  int fd() const { return copy_.get(); }
  uint64_t from() const { return from_; }
  uint64_t file_size() const { return file_size_; }
  uint64_t size() const { return file_size_ - from_; }
  // Whether the file begins with a whole record: the program's own log
  // (whatever its name), not another program's text.
  bool holds_records() const { return holds_records_; }

 private:
  Result ReadOnce(int fd, uint64_t max_bytes) {
    std::vector<char> head_before(kChangeProbeBytes);
    const int64_t head_size = ReadAt(fd, 0, head_before.size(), head_before.data());
    struct stat info;
    if (head_size < 0 || fstat(fd, &info) != 0 || ftruncate(copy_.get(), 0) != 0)
      return Result::kFailed;
    file_size_ = static_cast<uint64_t>(info.st_size);
    from_ = file_size_ > max_bytes ? file_size_ - max_bytes : 0;
    holds_records_ = logging::LogRecordWalk(fd, 0, file_size_, true).WholeRecordAt(0);
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size(), kCopyChunk)));
    for (uint64_t at = from_; at < file_size_;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(file_size_ - at, buffer.size()));
      const int64_t got = ReadAt(fd, at, want, buffer.data());
      if (got < 0 || (got > 0 && pwrite(copy_.get(), buffer.data(), static_cast<size_t>(got),
                                        static_cast<off_t>(at - from_)) != got))
        return Result::kFailed;
      at += static_cast<uint64_t>(got);
      if (got < static_cast<int64_t>(want)) {
        // Taken back below its size: the view ends where the file did.
        file_size_ = at;
        return Result::kChanging;
      }
    }
    // The same first bytes (a file that grew shows more of them) and the
    // same last bytes of the view.
    std::vector<char> head_after(head_before.size());
    const int64_t head_after_size = ReadAt(fd, 0, head_after.size(), head_after.data());
    if (head_after_size < 0)
      return Result::kFailed;
    const size_t head_common = static_cast<size_t>(std::min(head_size, head_after_size));
    if (head_after_size < head_size ||
        memcmp(head_before.data(), head_after.data(), head_common) != 0)
      return Result::kChanging;
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(size(), kChangeProbeBytes));
    std::vector<char> tail_file(tail);
    std::vector<char> tail_view(tail);
    const int64_t tail_got = ReadAt(fd, file_size_ - tail, tail, tail_file.data());
    if (tail_got < 0 || ReadAt(copy_.get(), size() - tail, tail, tail_view.data()) !=
                            static_cast<int64_t>(tail))
      return Result::kFailed;
    if (tail_got != static_cast<int64_t>(tail) || tail_file != tail_view)
      return Result::kChanging;
    return Result::kSteady;
  }

  const base::ScopedDescriptor copy_;
  uint64_t from_ = 0;
  uint64_t file_size_ = 0;
  bool holds_records_ = false;
};

// Appends the whole records of |view| to |out|, from the first whole one
// on; the torn parts between them are left out and counted in |torn|.
bool AppendWholeRecords(const LogFileView& view, FILE* out, uint64_t* torn) {
  logging::LogRecordWalk walk(view.fd(), 0, view.size(), true);
  logging::LogRecordRun run;
  logging::LogRecordWalk::Step step;
  bool begun = false;
  uint64_t copy_from = 0;
  uint64_t copy_to = 0;
  while ((step = walk.Next(&run)) == logging::LogRecordWalk::Step::kRun) {
    if (run.whole) {
      if (!begun)
        copy_from = copy_to = run.begin;
      begun = true;
      copy_to = run.end;
      continue;
    }
    if (!begun)
      continue;  // the view begins inside a record
    *torn += run.end - run.begin;
    if (!AppendRange(view.fd(), copy_from, copy_to, out))
      return false;
    copy_from = copy_to = run.end;
  }
  // A record still being written at the view's end is left for the next
  // merge.
  return step == logging::LogRecordWalk::Step::kEnd &&
         AppendRange(view.fd(), copy_from, copy_to, out);
}

// Appends the part of the log file |path|, open as |fd|, that the merge
// takes: its newest kMaxMergedLogFileBytes, behind a notice where it is
// larger. The program's own log gives whole records from the first whole
// one in that part; another program's text is taken as its bytes.
void AppendLogFilePart(const base::FilePath& path, int fd, bool scrambled, FILE* out) {
  LogFileView view;
  const LogFileView::Result read = view.Read(fd, static_cast<uint64_t>(kMaxMergedLogFileBytes));
  if (read == LogFileView::Result::kFailed) {
    LOG(ERROR) << "log file " << path.value() << " cannot be read, left out";
    return;
  }
  if (read == LogFileView::Result::kChanging) {
    LOG(WARNING) << "log file " << path.value() << " changed under each of " << kMergeReadTries
                 << " reads: merged as last read";
  }
  if (view.file_size() > static_cast<uint64_t>(kMaxMergedLogFileBytes)) {
    const std::string notice = "\n==== WARNING: " +
                               std::string(scrambled ? " (encrypt_file_flag)  " : "") +
                               "THIS LOG FILE IS TOO LARGE(" + std::to_string(view.file_size()) +
                               " bytes) AND HAS BEEN TRUNCATED ====\n";
    std::string written;
    if (scrambled)
      logging::AppendScrambledRecord(notice, &written);
    else
      written = notice;
    fwrite(written.data(), 1, written.size(), out);
    // The line the merge has always given where it takes the last bytes.
    LOG(ERROR) << "fseek:" << 0;
  }
  uint64_t torn = 0;
  const bool copied = view.holds_records() ? AppendWholeRecords(view, out, &torn)
                                           : AppendRange(view.fd(), 0, view.size(), out);
  if (!copied)
    LOG(ERROR) << "log file " << path.value() << " could not be merged whole";
  if (torn > 0) {
    LOG(WARNING) << "log file " << path.value() << ": " << torn
                 << " bytes of torn records left out of the merge";
  }
}

// Copies the merge's part |from| whole over |to|.
bool CopyPartOver(const base::FilePath& from, const base::FilePath& to) {
  const base::ScopedDescriptor in(OpenLogToRead(from));
  if (in.get() < 0)
    return false;
  FILE* out = CreateOutput(to);
  if (!out)
    return false;
  const bool copied = AppendRange(in.get(), 0, UINT64_MAX, out);
  return fclose(out) == 0 && copied;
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
  for (auto it = files.rbegin(); out && it != files.rend(); ++it) {
    const base::ScopedDescriptor in(OpenLogToRead(*it));
    if (in.get() >= 0)
      AppendLogFilePart(*it, in.get(), scrambled, out);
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
    const int fd = OpenLogToRead(*it);
    FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!in) {
      if (fd >= 0)
        close(fd);
      continue;
    }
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
    const bool copied = CopyPartOver(parts[0], output);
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
