// One writer to a log file: what other processes on the user's log files
// (a second instance of the program, one stopped in a debugger, an outside
// lock) do to this process's lines, with each kind of cut. The other
// processes are real ones: this binary started again as a writer or as a
// holder of a lock (RunChild below).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/test/test_timeouts.h"
#include "common/logging/log_file_open.h"
#include "common/logging/log_record.h"
#include "common/logging/logging.h"
#include "common/logging/logging_test_util.h"
#include "gtest/gtest.h"

extern char** environ;

// Named: the tests' sources compile in batches, beside the other log tests.
namespace log_file_writers_test {
namespace {

constexpr int64_t kBound = 64 * 1024;
constexpr char kDayFile[] = "20240305.log";

struct CutMode {
  const char* name;
  bool in_place;
};
const CutMode kCutModes[] = {{"in place", true}, {"by a rename", false}};

// What the test and its children share: a page of a file of the test's.
struct SharedPage {
  std::atomic<int> lines_logged;  // by the fast writer
  std::atomic<int> fast_done;     // the fast writer ended (or the test says so)
  std::atomic<int> held;          // the holder has its lock
  std::atomic<int> release;       // the holder may let go
  std::atomic<int> cut_steps;     // the writer's cut steps seen, a bit each
};

class SharedPageFile final {
 public:
  bool Create(const base::FilePath& path) {
    path_ = path.value();
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0)
      return false;
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (page == MAP_FAILED)
      return false;
    page_ = static_cast<SharedPage*>(page);
    return true;
  }
  ~SharedPageFile() {
    if (page_)
      munmap(page_, 4096);
  }
  const std::string& path() const { return path_; }
  SharedPage* operator->() const { return page_; }

 private:
  std::string path_;
  SharedPage* page_ = nullptr;
};

SharedPage* MapPage(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return page == MAP_FAILED ? nullptr : static_cast<SharedPage*>(page);
}

// The children, started as this binary with the variable set; each runs
// before main() and exits:
//   "hold|<file>|<page>|ex or sh": holds the lock on the file until the
//     test releases it (a lock the file's writer holds already is waited
//     for, as flock(1) waits);
//   "write|<file>|<page>|<name>|<lines>|<every>|<in place>|<bound>|
//     <stop at step or -1>|<full disk at the set-up 0 or 1>": logs
//     "writer <name> line <i>"; the fast writer (every 0) counts its lines
//     into the page, a slow one logs a line each time the fast one has
//     logged |every| more; one that stops at a step of its first cut stops
//     itself there (SIGSTOP) until the test lets it go on.
constexpr char kChildVariable[] = "LUMORA_TEST_LOG_FILE_CHILD";

int RunHolder(const std::vector<std::string>& args) {
  if (args.size() != 4)
    return 3;
  SharedPage* page = MapPage(args[2].c_str());
  const int fd = open(args[1].c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (!page || fd < 0)
    return 4;
  if (flock(fd, args[3] == "ex" ? LOCK_EX : LOCK_SH) != 0)
    return 5;
  page->held.store(1);
  while (page->release.load() == 0)
    sched_yield();
  return 0;
}

SharedPage* g_page = nullptr;
int g_stop_at = -1;
bool g_stopped_once = false;

// Notes each step of the writer's cuts, and stops at the one it was asked
// to, once.
void NoteCutStep(logging::LogCutStep step) {
  g_page->cut_steps.fetch_or(1 << static_cast<int>(step));
  if (static_cast<int>(step) != g_stop_at || g_stopped_once)
    return;
  g_stopped_once = true;
  raise(SIGSTOP);
}

int RunWriter(const std::vector<std::string>& args) {
  if (args.size() != 10)
    return 3;
  const std::string& path = args[1];
  SharedPage* page = MapPage(args[2].c_str());
  if (!page)
    return 4;
  const std::string& name = args[3];
  const int lines = atoi(args[4].c_str());
  const int every = atoi(args[5].c_str());
  const bool full_disk = args[9] == "1";
  logging::SetLogCutInPlaceForTesting(args[6] == "1");
  logging::SetMaxLogFileBytesForTesting(atoll(args[7].c_str()));
  g_page = page;
  g_stop_at = atoi(args[8].c_str());
  logging::SetLogCutHookForTesting(&NoteCutStep);
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  if (full_disk) {
    // No room for a byte while the log is set up, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = limit;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  LogToScrambledFile(base::FilePath(path));
  if (full_disk)
    setrlimit(RLIMIT_FSIZE, &limit);
  for (int i = 0; i < lines; ++i) {
    if (every > 0) {
      // Waits for the fast writer, or for its end however it ended.
      while (page->lines_logged.load() < (i + 1) * every && page->fast_done.load() == 0)
        sched_yield();
    }
    LOG(WARNING) << "writer " << name << " line " << i;
    if (every == 0)
      page->lines_logged.store(i + 1);
  }
  if (every == 0)
    page->fast_done.store(1);
  logging::FlushLogFile();
  logging::WaitForLogCutForTesting();
  return 0;
}

std::vector<std::string> SplitSpec(const std::string& spec) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t bar; (bar = spec.find('|', from)) != std::string::npos; from = bar + 1)
    parts.push_back(spec.substr(from, bar - from));
  parts.push_back(spec.substr(from));
  return parts;
}

const int kChildExit = [] {
  const char* spec = getenv(kChildVariable);
  if (!spec)
    return 0;
  const std::vector<std::string> args = SplitSpec(spec);
  _exit(args[0] == "hold" ? RunHolder(args) : args[0] == "write" ? RunWriter(args) : 2);
}();

pid_t StartChild(const std::string& spec) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0)
    return -1;
  self[length] = '\0';
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable)
    environment.push_back(*variable);
  environment.push_back(std::string(kChildVariable) + "=" + spec);
  std::vector<char*> envp;
  for (std::string& variable : environment)
    envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  char* argv[] = {self, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0)
    return -1;
  return pid;
}

std::string WriterSpec(const std::string& path,
                       const SharedPageFile& page,
                       const std::string& name,
                       int lines,
                       int every,
                       bool in_place,
                       int stop_at = -1,
                       bool full_disk = false) {
  return "write|" + path + "|" + page.path() + "|" + name + "|" + std::to_string(lines) + "|" +
         std::to_string(every) + "|" + (in_place ? "1" : "0") + "|" + std::to_string(kBound) +
         "|" + std::to_string(stop_at) + "|" + (full_disk ? "1" : "0");
}

// A holder of |kind|'s lock ("ex" or "sh") on |file|, started.
pid_t StartHolder(const base::FilePath& file, const SharedPageFile& page, const std::string& kind) {
  return StartChild("hold|" + file.value() + "|" + page.path() + "|" + kind);
}

int WaitForExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until |condition| holds, at most the tests' limit of real time.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = base::test::DeadlineFromNow();
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    sched_yield();
  }
  return true;
}

// Runs |work| on a thread of its own and tells whether it ended while the
// other process still held on: the test's limit of real time passes first
// only where |work| waited for that process. |let_go| then lets it go, so
// that the thread ends either way.
bool EndsWhileHeld(const std::function<void()>& work, const std::function<void()>& let_go) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread thread([&] {
    work();
    std::lock_guard<std::mutex> hold(mutex);
    done = true;
    ended.notify_all();
  });
  bool in_time;
  {
    std::unique_lock<std::mutex> hold(mutex);
    in_time = ended.wait_until(hold, base::test::DeadlineFromNow(), [&] { return done; });
  }
  let_go();
  thread.join();
  return in_time;
}

// The log files of |folder|, by name.
std::vector<base::FilePath> LogFilesIn(const base::FilePath& folder) {
  std::vector<base::FilePath> files;
  base::FileEnumerator entries(folder, false, base::FileEnumerator::FILES, "*.log");
  for (base::FilePath file = entries.Next(); !file.empty(); file = entries.Next())
    files.push_back(file);
  std::sort(files.begin(), files.end());
  return files;
}

bool IsCutNotice(const std::string& record) {
  return record.find("] [log] the log file reached ") != std::string::npos;
}

// What each writer's lines in a folder's log files look like.
struct WriterLines {
  int files = 0;     // how many files hold its lines
  int kept = 0;      // how many of its lines they hold
  int oldest = -1;
  int newest = -1;
  bool in_order = true;  // each file's without a gap, and each file after the one before
};

struct FolderLines {
  std::map<std::string, WriterLines> writers;
  int bad_records = 0;
  int losses_told = 0;
  std::vector<std::string> strays;  // records that are no writer's line nor the log's own
};

FolderLines ReadFolderLines(const base::FilePath& folder) {
  FolderLines result;
  for (const base::FilePath& file : LogFilesIn(folder)) {
    std::map<std::string, int> last_in_file;
    for (const std::string& record : ReadLogRecords(file)) {
      if (record.rfind("<bad log file:", 0) == 0) {
        ++result.bad_records;
        continue;
      }
      if (record.find(" could not be written since ") != std::string::npos)
        ++result.losses_told;
      if (record.find("] [log] ") != std::string::npos)
        continue;
      char name[16];
      int number = -1;
      const size_t text = record.find("] ");
      if (text == std::string::npos ||
          sscanf(record.c_str() + text + 2, "writer %15s line %d", name, &number) != 2) {
        result.strays.push_back(record);
        continue;
      }
      WriterLines& lines = result.writers[name];
      auto last = last_in_file.find(name);
      if (last == last_in_file.end()) {
        ++lines.files;
        if (lines.newest >= 0 && number <= lines.newest)
          lines.in_order = false;
      } else if (number != last->second + 1) {
        lines.in_order = false;
      }
      last_in_file[name] = number;
      ++lines.kept;
      if (lines.oldest < 0)
        lines.oldest = number;
      lines.newest = std::max(lines.newest, number);
    }
  }
  return result;
}

// A writer's lines from its oldest kept one to |lines| - 1, in one file,
// none missing.
void ExpectEveryNewestLine(const FolderLines& folder, const std::string& name, int lines) {
  SCOPED_TRACE("writer " + name);
  const auto found = folder.writers.find(name);
  ASSERT_NE(folder.writers.end(), found);
  const WriterLines& writer = found->second;
  EXPECT_EQ(1, writer.files);
  EXPECT_TRUE(writer.in_order);
  EXPECT_EQ(lines - 1, writer.newest);
  EXPECT_EQ(writer.newest - writer.oldest + 1, writer.kept) << "no gap";
}

int OldestKept(const FolderLines& folder, const std::string& name) {
  const auto found = folder.writers.find(name);
  return found == folder.writers.end() ? -1 : found->second.oldest;
}

void ExpectNothingLost(const FolderLines& folder) {
  EXPECT_EQ(0, folder.bad_records);
  EXPECT_EQ(0, folder.losses_told);
  for (const std::string& stray : folder.strays)
    ADD_FAILURE() << "a record of no writer: " << stray;
}

// This process's lines written out and its cut over: what the folder's log
// files hold then, none of it lost.
FolderLines FinishedFolderLines(const base::FilePath& folder) {
  logging::FlushLogFile();
  logging::WaitForLogCutForTesting();
  const FolderLines lines = ReadFolderLines(folder);
  ExpectNothingLost(lines);
  return lines;
}

int64_t FileSize(const base::FilePath& path) {
  struct stat info;
  return stat(path.value().c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// This process as a writer: the log set up on |path| with the small bound,
// |lines| lines, its longest LOG call noted.
class ThisWriter final {
 public:
  ThisWriter(const base::FilePath& path, bool in_place) : path_(path), in_place_(in_place) {}
  ~ThisWriter() {
    RestoreDefaultLogging();
    logging::SetMaxLogFileBytesForTesting(0);
    logging::SetLogCutInPlaceForTesting(true);
  }

  void SetUp() {
    logging::SetLogCutInPlaceForTesting(in_place_);
    logging::SetMaxLogFileBytesForTesting(kBound);
    Timed([this] { LogToScrambledFile(path_); });
  }

  void Log(int lines) {
    for (int i = 0; i < lines; ++i, ++next_)
      Timed([this] { LOG(WARNING) << "writer this line " << next_; });
  }

  int lines() const { return next_; }
  std::chrono::microseconds longest() const { return longest_; }

 private:
  void Timed(const std::function<void()>& call) {
    const auto begin = std::chrono::steady_clock::now();
    call();
    longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - begin));
  }

  const base::FilePath path_;
  const bool in_place_;
  int next_ = 0;
  std::chrono::microseconds longest_{0};
};

// A lock of another process on the day's file, exclusive or shared, held
// for as long as the test lets it: every LOG call of this process returns
// meanwhile, through several cuts of either kind (this process writes a
// file of its own beside the held one), and its lines are there after the
// holder let go. The held file is left as it was.
TEST(LogFileWritersTest, ALockHeldElsewhereHoldsUpNoLogCall) {
  for (const CutMode& mode : kCutModes) {
    for (const char* kind : {"ex", "sh"}) {
      SCOPED_TRACE(testing::Message() << mode.name << ", lock " << kind);
      base::ScopedTempDir dir;
      ASSERT_TRUE(dir.CreateUniqueTempDir());
      const base::FilePath day = dir.GetPath().Append(kDayFile);
      SharedPageFile page;
      ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
      const pid_t holder = StartHolder(day, page, kind);
      ASSERT_GT(holder, 0);
      ASSERT_TRUE(WaitFor([&] { return page->held.load() != 0; }));
      {
        ThisWriter writer(day, mode.in_place);
        EXPECT_TRUE(EndsWhileHeld(
            [&] {
              writer.SetUp();
              writer.Log(static_cast<int>(3 * kBound / 60));
            },
            [&] { page->release.store(1); }))
            << "a LOG call waited for the other process";
        EXPECT_EQ(0, WaitForExit(holder));
        writer.Log(10);
        RecordProperty(std::string("longest_log_call_us_") + (mode.in_place ? "in_place_" : "rename_") + kind,
                       static_cast<int>(writer.longest().count()));
        const FolderLines folder = FinishedFolderLines(dir.GetPath());
        ExpectEveryNewestLine(folder, "this", writer.lines());
        EXPECT_GT(OldestKept(folder, "this"), 0) << "the file was cut";
      }
      EXPECT_EQ(0, FileSize(day)) << "the held file is not touched";
      EXPECT_FALSE(base::PathExists(day.AddExtension("cut")));
    }
  }
}

// A second process that asks for the file's lock after this one opened it
// (flock(1), a backup program) waits for it; this process's lines go on
// meanwhile, through cuts of either kind, and the other gets the lock once
// this one closes the file.
TEST(LogFileWritersTest, ALockAskedForAfterTheOpenWaitsItselfNotTheLog) {
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    SharedPageFile page;
    ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
    pid_t holder = -1;
    {
      ThisWriter writer(day, mode.in_place);
      writer.SetUp();
      writer.Log(10);
      holder = StartHolder(day, page, "ex");
      ASSERT_GT(holder, 0);
      page->release.store(1);  // lets go as soon as it has it
      EXPECT_TRUE(EndsWhileHeld([&] { writer.Log(static_cast<int>(3 * kBound / 60)); },
                                [] {}));
      logging::FlushLogFile();
      logging::WaitForLogCutForTesting();
      // A cut by a rename lets the other have the file it waited for, which
      // no longer has the name.
      if (mode.in_place) {
        EXPECT_EQ(0, page->held.load()) << "this process still holds the file";
      }
      const FolderLines folder = ReadFolderLines(dir.GetPath());
      ExpectNothingLost(folder);
      ExpectEveryNewestLine(folder, "this", writer.lines());
    }
    EXPECT_EQ(0, WaitForExit(holder)) << "the lock is free once the file is closed";
  }
}

// Another instance of the program stopped (as in a debugger) while it
// holds a lock: at a step of its cut, with the lock its cut takes, either
// kind. This process's LOG calls return meanwhile, through cuts of their
// own; once the other goes on, both have every line of theirs.
TEST(LogFileWritersTest, AStoppedSecondWriterHoldsUpNoLogCall) {
  constexpr int kOtherLines = static_cast<int>(2 * kBound / 60);
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    SharedPageFile page;
    ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
    // In place, a cut holds its file's lock while it writes its notice; by
    // a rename, while it copies the lines of the cut's time.
    const logging::LogCutStep stop_at = mode.in_place ? logging::LogCutStep::kKeptPartWritten
                                                      : logging::LogCutStep::kNewLinesWritten;
    const pid_t other = StartChild(WriterSpec(day.value(), page, "other", kOtherLines, 0,
                                              mode.in_place, static_cast<int>(stop_at)));
    ASSERT_GT(other, 0);
    int status = 0;
    ASSERT_EQ(other, waitpid(other, &status, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(status)) << "stopped inside its cut";
    {
      ThisWriter writer(day, mode.in_place);
      EXPECT_TRUE(EndsWhileHeld(
          [&] {
            writer.SetUp();
            writer.Log(static_cast<int>(3 * kBound / 60));
          },
          [&] { kill(other, SIGCONT); }))
          << "a LOG call waited for the stopped process";
      kill(other, SIGCONT);
      EXPECT_EQ(0, WaitForExit(other));
      writer.Log(10);
      const FolderLines folder = FinishedFolderLines(dir.GetPath());
      ExpectEveryNewestLine(folder, "this", writer.lines());
      ExpectEveryNewestLine(folder, "other", kOtherLines);
    }
  }
}

// The set-up on a day's file beyond its bound (which it would cut before
// the first line) while another process holds that file: it does not wait,
// and its lines go to a file of its own.
TEST(LogFileWritersTest, TheSetUpOnALargeFileHeldElsewhereDoesNotWait) {
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    std::string old;
    for (int i = 0; old.size() < 3 * kBound / 2; ++i)
      logging::AppendScrambledRecord(
          "[1:0305/09:00:00.000:W:x.cc(1)] writer earlier line " + std::to_string(i) + "\n",
          &old);
    ASSERT_EQ(static_cast<int>(old.size()),
              base::WriteFile(day, old.data(), static_cast<int>(old.size())));
    SharedPageFile page;
    ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
    const pid_t holder = StartHolder(day, page, "sh");
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(WaitFor([&] { return page->held.load() != 0; }));
    {
      ThisWriter writer(day, mode.in_place);
      EXPECT_TRUE(EndsWhileHeld(
          [&] {
            writer.SetUp();
            writer.Log(1);
          },
          [&] { page->release.store(1); }))
          << "the set-up waited for the other process";
      EXPECT_EQ(0, WaitForExit(holder));
      logging::FlushLogFile();
      const FolderLines folder = ReadFolderLines(dir.GetPath());
      ExpectEveryNewestLine(folder, "this", 1);
    }
    EXPECT_EQ(static_cast<int64_t>(old.size()), FileSize(day)) << "not cut by this process";
  }
}

// Two instances of the program on one day's file, one set up while the
// disk had no room (the size limit, as a full disk), the other after room
// came back: a trial on free space would give them two kinds of cut. Both
// flood the log through many cuts; each keeps every newest line.
TEST(LogFileWritersTest, WritersSetUpOnAFullAndOnAFreeDiskKeepEveryLine) {
  constexpr int kLines = 20000;
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath day = dir.GetPath().Append(kDayFile);
  SharedPageFile page;
  ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
  page->fast_done.store(1);  // neither paces itself
  const pid_t full = StartChild(WriterSpec(day.value(), page, "full", kLines, 0, true, -1, true));
  ASSERT_GT(full, 0);
  const pid_t free = StartChild(WriterSpec(day.value(), page, "free", kLines, 0, true));
  ASSERT_GT(free, 0);
  EXPECT_EQ(0, WaitForExit(full));
  EXPECT_EQ(0, WaitForExit(free));
  const FolderLines folder = ReadFolderLines(dir.GetPath());
  ExpectNothingLost(folder);
  ExpectEveryNewestLine(folder, "full", kLines);
  ExpectEveryNewestLine(folder, "free", kLines);
}

// The kind of cut a file gets is its file system's answer: a set-up while
// the disk has no room gives the kind a set-up with room gives.
TEST(LogFileWritersTest, AFullDiskAtTheSetUpDoesNotTurnTheKindOfCut) {
  int steps[2] = {0, 0};
  for (int full_disk = 0; full_disk < 2; ++full_disk) {
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    SharedPageFile page;
    ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
    const pid_t writer = StartChild(WriterSpec(day.value(), page, "writer",
                                               static_cast<int>(kBound / 40), 0, true, -1,
                                               full_disk == 1));
    ASSERT_GT(writer, 0);
    EXPECT_EQ(0, WaitForExit(writer));
    steps[full_disk] = page->cut_steps.load();
  }
  const int collapsed = 1 << static_cast<int>(logging::LogCutStep::kCollapsed);
  const int renamed = 1 << static_cast<int>(logging::LogCutStep::kRenamed);
  ASSERT_NE(0, steps[0] & (collapsed | renamed)) << "the file was cut";
  EXPECT_EQ(steps[0] & (collapsed | renamed), steps[1] & (collapsed | renamed));
}

// A child made by fork() that logs on (a death test's child, a helper that
// is not started anew) writes a file of its own from its first line: the
// parent's file keeps one writer, whose lines all stay through the cuts of
// either process, either kind.
TEST(LogFileWritersTest, AChildMadeByForkWritesAFileOfItsOwn) {
  constexpr int kLines = static_cast<int>(3 * kBound / 60);
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    ThisWriter writer(day, mode.in_place);
    writer.SetUp();
    writer.Log(10);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < kLines; ++i)
        LOG(WARNING) << "writer child line " << i;
      logging::FlushLogFile();
      logging::WaitForLogCutForTesting();
      _exit(0);
    }
    writer.Log(kLines);
    EXPECT_EQ(0, WaitForExit(child));
    const FolderLines folder = FinishedFolderLines(dir.GetPath());
    ExpectEveryNewestLine(folder, "this", writer.lines());
    ExpectEveryNewestLine(folder, "child", kLines);
  }
}

// A day's file removed or replaced at its name by another program (by
// hand, a second instance's clean-up of a file older than a week), where
// files are cut by a rename: the next line goes to the file at the name,
// as it always did there.
TEST(LogFileWritersTest, AFileRemovedOrReplacedAtItsNameIsFollowedAtTheNextLine) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath day = dir.GetPath().Append(kDayFile);
    ThisWriter writer(day, false);
    writer.SetUp();
    writer.Log(10);
    if (replaced) {
      const base::FilePath other = dir.GetPath().Append("other");
      ASSERT_EQ(0, base::WriteFile(other, "", 0));
      ASSERT_EQ(0, rename(other.value().c_str(), day.value().c_str()));
    } else {
      ASSERT_EQ(0, unlink(day.value().c_str()));
    }
    writer.Log(10);
    logging::FlushLogFile();
    const std::vector<std::string> records = ReadLogRecords(day);
    ASSERT_EQ(10u, records.size());
    EXPECT_NE(std::string::npos, records.front().find("] writer this line 10\n"));
    EXPECT_NE(std::string::npos, records.back().find("] writer this line 19\n"));
  }
}

// A file system that collapses a file's head only in pieces larger than the
// file's blocks (clusters): the trial at the open finds it out, and the
// file is cut by a rename, every line kept.
TEST(LogFileWritersTest, AFileSystemOfLargerClustersCutsByARename) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath day = dir.GetPath().Append(kDayFile);
  // Smaller than any file system's block: as a cluster is to a block.
  logging::SetLogFileBlockBytesForTesting(256);
  SharedPageFile page;
  ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
  g_page = page.operator->();
  g_stop_at = -1;
  logging::SetLogCutHookForTesting(&NoteCutStep);
  {
    ThisWriter writer(day, true);
    writer.SetUp();
    writer.Log(static_cast<int>(3 * kBound / 60));
    const FolderLines folder = FinishedFolderLines(dir.GetPath());
    ExpectEveryNewestLine(folder, "this", writer.lines());
  }
  logging::SetLogCutHookForTesting(nullptr);
  logging::SetLogFileBlockBytesForTesting(0);
  const int steps = page->cut_steps.load();
  EXPECT_NE(0, steps & (1 << static_cast<int>(logging::LogCutStep::kRenamed)));
  EXPECT_EQ(0, steps & (1 << static_cast<int>(logging::LogCutStep::kCollapsed)));
}

std::atomic<bool> g_held_in_cut{false};
std::atomic<bool> g_cut_may_go_on{false};

void HoldTheCut(logging::LogCutStep step) {
  if (step != logging::LogCutStep::kKeptPartWritten || g_held_in_cut.exchange(true))
    return;
  while (!g_cut_may_go_on.load())
    sched_yield();
}

// The log closed, or set up again, while a cut of this process's own runs
// (its hold on the file is this process's own): the lines after it go on
// in the day's file.
TEST(LogFileWritersTest, ACloseOrASetUpDuringThisProcesssCutKeepsTheDaysFile) {
  for (const CutMode& mode : kCutModes) {
    for (const bool set_up_again : {false, true}) {
      SCOPED_TRACE(testing::Message() << mode.name << (set_up_again ? ", set up again" : ", closed"));
      base::ScopedTempDir dir;
      ASSERT_TRUE(dir.CreateUniqueTempDir());
      const base::FilePath day = dir.GetPath().Append(kDayFile);
      ThisWriter writer(day, mode.in_place);
      writer.SetUp();
      g_held_in_cut = false;
      g_cut_may_go_on = false;
      logging::SetLogCutHookForTesting(&HoldTheCut);
      // Up to where a cut starts, then no more: a line at the bound would
      // wait for the cut held here.
      while (FileSize(day) < kBound - kBound / 8)
        writer.Log(1);
      ASSERT_TRUE(WaitFor([] { return g_held_in_cut.load(); }));
      std::atomic<bool> closing{false};
      std::thread closer([&] {
        closing = true;
        if (set_up_again)
          LogToScrambledFile(day);
        else
          logging::CloseLogFile();
        writer.Log(1);
      });
      while (!closing.load())
        sched_yield();
      g_cut_may_go_on = true;
      closer.join();
      logging::SetLogCutHookForTesting(nullptr);
      writer.Log(2);
      logging::FlushLogFile();
      logging::WaitForLogCutForTesting();
      EXPECT_EQ(std::vector<base::FilePath>{day}, LogFilesIn(dir.GetPath()));
      const FolderLines folder = ReadFolderLines(dir.GetPath());
      ExpectNothingLost(folder);
      ExpectEveryNewestLine(folder, "this", writer.lines());
    }
  }
}

// A child made by fork() that can open no file of its own (here each name
// of one is taken by a folder; another user's child or a full disk does the
// same) writes on into the parent's file rather than lose its lines, and
// never cuts it.
TEST(LogFileWritersTest, AChildThatCanOpenNoFileOfItsOwnWritesTheParents) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath day = dir.GetPath().Append(kDayFile);
  for (int instance = 2; instance <= logging::kMaxLogFileInstances; ++instance)
    ASSERT_TRUE(base::CreateDirectory(
        base::FilePath(logging::LogFileInstancePath(day.value(), instance))));
  ThisWriter writer(day, true);
  writer.SetUp();
  writer.Log(10);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 10; ++i)
      LOG(WARNING) << "writer child line " << i;
    logging::FlushLogFile();
    _exit(0);
  }
  EXPECT_EQ(0, WaitForExit(child));
  writer.Log(10);
  const FolderLines folder = FinishedFolderLines(dir.GetPath());
  ExpectEveryNewestLine(folder, "this", writer.lines());
  ExpectEveryNewestLine(folder, "child", 10);
  EXPECT_EQ(0, OldestKept(folder, "this"));
}

// Two processes on one day's file, one logging a hundred times as often as
// the other, through many cuts at a small bound, either kind of cut: no
// record is torn, and each writer's kept lines are in its own file, in
// order without a gap, and end with its last line.
TEST(LogFileTwoProcessesTest, EveryLineOfBothIsKeptInOrderThroughManyCuts) {
  constexpr int kFastLines = 60000;
  constexpr int kEvery = 100;
  constexpr int kSlowLines = kFastLines / kEvery;
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const std::string path = dir.GetPath().Append(kDayFile).value();
    SharedPageFile page;
    ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
    const pid_t slow = StartChild(WriterSpec(path, page, "slow", kSlowLines, kEvery, mode.in_place));
    const pid_t fast = StartChild(WriterSpec(path, page, "fast", kFastLines, 0, mode.in_place));
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, 0);
    EXPECT_EQ(0, WaitForExit(fast));
    // Ends the slow writer's waits for the fast one, however that ended.
    page->fast_done.store(1);
    EXPECT_EQ(0, WaitForExit(slow));

    const FolderLines folder = ReadFolderLines(dir.GetPath());
    ExpectNothingLost(folder);
    ExpectEveryNewestLine(folder, "fast", kFastLines);
    ExpectEveryNewestLine(folder, "slow", kSlowLines);
    for (const base::FilePath& file : LogFilesIn(dir.GetPath())) {
      int notices = 0;
      const std::vector<std::string> records = ReadLogRecords(file);
      for (const std::string& record : records)
        notices += IsCutNotice(record) ? 1 : 0;
      EXPECT_LE(notices, 1) << file.value() << ": the newest cut's notice only";
      if (notices == 1) {
        EXPECT_TRUE(IsCutNotice(records.front())) << file.value();
      }
      EXPECT_LE(FileSize(file), kBound);
      EXPECT_FALSE(base::PathExists(file.AddExtension("cut")));
    }
  }
}

// A cut by a rename hands the file's hold on to the new file: another
// process finds it held right after the cut, and a writer started then
// writes a file of its own, whichever of them goes quiet.
TEST(LogFileWritersTest, TheFileACutByARenameMakesIsHeldAsTheOldOneWas) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath day = dir.GetPath().Append(kDayFile);
  ThisWriter writer(day, false);
  writer.SetUp();
  writer.Log(static_cast<int>(kBound / 60));
  logging::WaitForLogCutForTesting();
  ASSERT_TRUE(IsCutNotice(ReadLogRecords(day).front()));
  const int other = open(day.value().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(0, flock(other, LOCK_SH | LOCK_NB)) << "the new file is free for another writer";
  close(other);
  SharedPageFile page;
  ASSERT_TRUE(page.Create(dir.GetPath().Append("page")));
  const pid_t second = StartChild(WriterSpec(day.value(), page, "second", 100, 0, false));
  ASSERT_GT(second, 0);
  EXPECT_EQ(0, WaitForExit(second));
  writer.Log(10);
  const FolderLines folder = FinishedFolderLines(dir.GetPath());
  ExpectEveryNewestLine(folder, "this", writer.lines());
  ExpectEveryNewestLine(folder, "second", 100);
}

}  // namespace
}  // namespace log_file_writers_test
