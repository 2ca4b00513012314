// The log file's bound, its cut, and lines the file does not take.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/logging/log_files.h"
#include "common/logging/log_record.h"
#include "common/logging/logging.h"
#include "common/logging/logging_test_util.h"
#include "gtest/gtest.h"

namespace {

constexpr int64_t kSmallBound = 64 * 1024;

int64_t FileSize(const base::FilePath& path) {
  struct stat info;
  return stat(path.value().c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool IsBad(const std::string& record) {
  return record.compare(0, 14, "<bad log file:") == 0;
}

// A cut in place pads its notice with spaces to fill the room before the
// records it keeps.
bool IsCutNotice(const std::string& record) {
  static const std::regex notice(
      "\\] \\[log\\] the log file reached \\d+ bytes, near its bound of \\d+: its oldest "
      "\\d+ bytes were dropped here(, and \\d+ bytes of torn records after them)? *\n$");
  return std::regex_search(record, notice);
}

// The number after "line " in a record, or -1.
int LineNumber(const std::string& record) {
  const size_t at = record.find("] line ");
  return at == std::string::npos ? -1 : atoi(record.c_str() + at + 7);
}

// A line of about 100 bytes in the file.
void LogNumberedLine(int i) {
  LOG(WARNING) << "line " << i << " of a day that logs far more than its bound holds";
}

// Checks a file cut at least once: whole records only, the cut's notice
// first, then numbered lines without a gap up to |newest|.
void ExpectCutFile(const base::FilePath& path, int newest) {
  const std::vector<std::string> records = ReadLogRecords(path);
  ASSERT_GE(records.size(), 2u);
  for (const std::string& record : records)
    ASSERT_FALSE(IsBad(record)) << record;
  EXPECT_TRUE(IsCutNotice(records.front())) << records.front();
  EXPECT_EQ(newest, LineNumber(records.back())) << records.back();
  const int oldest = LineNumber(records[1]);
  ASSERT_GE(oldest, 0) << records[1];
  EXPECT_EQ(static_cast<size_t>(newest - oldest + 2), records.size()) << "no gap in the kept part";
}

class LogFileBoundTest : public testing::Test {
 protected:
  void SetUp() override { logging::SetMaxLogFileBytesForTesting(kSmallBound); }
  void TearDown() override { logging::SetMaxLogFileBytesForTesting(0); }

  ScopedTestLogFile log_;
};

TEST(LogFileBoundConstantTest, TheCutKeepsWhatTheMergeTakes) {
  EXPECT_EQ(64 * 1024 * 1024, logging::kMaxLogFileBytes);
  EXPECT_GE(logging::kLogFileBytesKeptByCut, kMaxMergedLogFileBytes);
  EXPECT_LT(logging::kLogFileBytesKeptByCut, logging::kMaxLogFileBytes);
}

// Twenty times the bound: the file never grows past it, and what it holds
// reads record by record, the newest line last.
TEST_F(LogFileBoundTest, ADayOfManyTimesTheBoundStaysWithinIt) {
  const int lines = static_cast<int>(20 * kSmallBound / 100);
  int64_t largest = 0;
  for (int i = 0; i < lines; ++i) {
    LogNumberedLine(i);
    largest = std::max(largest, FileSize(log_.path()));
  }
  EXPECT_LE(largest, kSmallBound);
  logging::WaitForLogCutForTesting();
  const int64_t size = FileSize(log_.path());
  EXPECT_GE(size, kSmallBound / 2) << "the newest half stays";
  ExpectCutFile(log_.path(), lines - 1);
  const std::string notice = ReadLogRecords(log_.path()).front();
  EXPECT_NE(std::string::npos, notice.find(":W:")) << notice;
  EXPECT_NE(std::string::npos, notice.find("near its bound of 65536: its oldest ")) << notice;
  EXPECT_FALSE(base::PathExists(log_.path().AddExtension("cut"))) << "nothing is left beside it";
}

// Lines of threads logging while another thread's line starts a cut: all
// kept ones whole and each thread's in order, the file within its bound.
TEST_F(LogFileBoundTest, ThreadsLogOnWhileTheFileIsCut) {
  constexpr int kThreads = 4;
  const int lines = static_cast<int>(8 * kSmallBound / 100);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, lines] {
      for (int i = 0; i < lines; ++i)
        LOG(WARNING) << "thread " << t << " line " << i;
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  LOG(WARNING) << "the last line";
  logging::WaitForLogCutForTesting();
  EXPECT_LE(FileSize(log_.path()), kSmallBound);
  const std::vector<std::string> records = ReadLogRecords(log_.path());
  std::vector<int> last(kThreads, -1);
  for (const std::string& record : records) {
    ASSERT_FALSE(IsBad(record)) << record;
    int t = -1;
    int i = -1;
    if (sscanf(record.c_str() + record.find("] ") + 2, "thread %d line %d", &t, &i) == 2) {
      ASSERT_TRUE(t >= 0 && t < kThreads) << record;
      EXPECT_LT(last[t], i) << "a thread's lines keep their order";
      last[t] = i;
    }
  }
  EXPECT_NE(std::string::npos, records.back().find("] the last line\n")) << records.back();
}

// A file found beyond its bound at the set-up (an older program's, or
// another bound's) is cut before the first line, which is kept.
TEST_F(LogFileBoundTest, AFileFoundBeyondItsBoundIsCutAtTheSetUp) {
  logging::CloseLogFile();
  std::string old;
  int last_old = 0;
  for (; old.size() < 3 * kSmallBound; ++last_old)
    logging::AppendScrambledRecord(
        "[0101/00:00:00.000:W:x.cc(1)] line " + std::to_string(last_old) + "\n", &old);
  ASSERT_TRUE(base::WriteFile(log_.path(), old.data(), static_cast<int>(old.size())) > 0);
  LogToScrambledFile(log_.path());
  EXPECT_LE(FileSize(log_.path()), kSmallBound);
  LOG(WARNING) << "line 1000000 after the set-up";
  const std::vector<std::string> records = ReadLogRecords(log_.path());
  ASSERT_GE(records.size(), 3u);
  EXPECT_TRUE(IsCutNotice(records.front())) << records.front();
  for (size_t i = 1; i + 1 < records.size(); ++i)
    ASSERT_EQ(last_old - 1 - static_cast<int>(records.size() - 2 - i), LineNumber(records[i]))
        << records[i];
  EXPECT_EQ(1000000, LineNumber(records.back()));
  EXPECT_GE(FileSize(log_.path()), kSmallBound / 2);
}

// A plain log (records not scrambled) is cut after a whole line.
TEST_F(LogFileBoundTest, APlainLogIsCutAtALineEnd) {
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  const std::string path = log_.path().value();
  settings.log_file = path.c_str();
  ASSERT_TRUE(logging::InitLogging(settings));
  const int lines = static_cast<int>(4 * kSmallBound / 100);
  for (int i = 0; i < lines; ++i)
    LogNumberedLine(i);
  logging::WaitForLogCutForTesting();
  logging::FlushLogFile();
  std::string contents;
  ASSERT_TRUE(base::ReadFileToString(log_.path(), &contents));
  EXPECT_LE(static_cast<int64_t>(contents.size()), kSmallBound);
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ('[', contents[0]);
  EXPECT_TRUE(std::regex_search(contents, std::regex("bytes were dropped here *\n\\[")));
  EXPECT_NE(std::string::npos, contents.find("] line " + std::to_string(lines - 1) + " of a day"));
  EXPECT_EQ('\n', contents.back());
}

// A torn part in the file (an older program's crash) ends what a cut keeps:
// the kept file still reads to its end.
TEST_F(LogFileBoundTest, ACutKeepsWholeRecordsOnlyAroundATornPart) {
  logging::CloseLogFile();
  std::string old;
  while (old.size() < kSmallBound / 4)
    logging::AppendScrambledRecord("an old line\n", &old);
  old += std::string("\x40\x00\x00\x00\xa7torn", 9);  // says 64 bytes, has 4
  ASSERT_TRUE(base::WriteFile(log_.path(), old.data(), static_cast<int>(old.size())) > 0);
  LogToScrambledFile(log_.path());
  const int lines = static_cast<int>(3 * kSmallBound / 100);
  for (int i = 0; i < lines; ++i)
    LogNumberedLine(i);
  logging::WaitForLogCutForTesting();
  const std::vector<std::string> records = ReadLogRecords(log_.path());
  for (const std::string& record : records)
    ASSERT_FALSE(IsBad(record)) << record;
  EXPECT_EQ(lines - 1, LineNumber(records.back()));
  EXPECT_TRUE(IsCutNotice(records.front())) << records.front();
}

// Another process of the program that logs to the same day's file and cuts
// it renames a new file over it: this process's lines follow into the new
// file within the next MiB it writes, and neither file is torn.
TEST(LogFileSharedTest, AnotherProcesssCutIsFollowedIntoTheNewFile) {
  ScopedTestLogFile log;
  LOG(WARNING) << "line 0 before the other cut";
  std::string other;
  logging::AppendScrambledRecord("[1:0101/00:00:00.000:W:x.cc(1)] the other process's cut\n",
                                 &other);
  const base::FilePath aside = log.path().AddExtension("other");
  ASSERT_EQ(static_cast<int>(other.size()),
            base::WriteFile(aside, other.data(), static_cast<int>(other.size())));
  ASSERT_EQ(0, rename(aside.value().c_str(), log.path().value().c_str()));
  const int lines = 2 * (1 << 20) / 100;
  for (int i = 1; i <= lines; ++i)
    LogNumberedLine(i);
  const std::vector<std::string> records = log.Records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_NE(std::string::npos, records.front().find("the other process's cut")) << records.front();
  for (const std::string& record : records)
    ASSERT_FALSE(IsBad(record)) << record;
  EXPECT_EQ(lines, LineNumber(records.back()));
  EXPECT_GT(records.size(), static_cast<size_t>(lines / 3));
}

struct SpanCase {
  const char* name;
  std::vector<std::string> texts;  // the records, in file order
  std::string tail;                // bytes after them
  uint64_t keep_from;
  size_t first_kept;  // index of the first record kept (texts.size(): none)
  size_t end_record;  // index of the record where the kept part ends
};

TEST(FindNewestRecordsTest, KeepsTheWholeRecordsFromItsPoint) {
  const std::vector<std::string> three = {"a\n", "bb\n", "ccc\n"};  // 7, 8, 9 bytes
  const SpanCase cases[] = {
      {"from the start", three, "", 0, 0, 3},
      {"at a boundary", three, "", 7, 1, 3},
      {"inside a record", three, "", 8, 2, 3},
      {"past the last record", three, "", 24, 3, 3},
      {"torn end", three, std::string("\x09\x00\x00\x00\xa7xy", 7), 7, 1, 3},
      {"foreign bytes after", three, "plain text\n", 0, 0, 3},
      {"torn before the point, nothing kept", three, std::string("\x20\x00\x00\x00\xa7", 5), 30, 3, 3},
  };
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    std::vector<uint64_t> starts;
    for (const std::string& text : c.texts) {
      starts.push_back(bytes.size());
      logging::AppendScrambledRecord(text, &bytes);
    }
    starts.push_back(bytes.size());
    bytes += c.tail;
    const base::FilePath path = dir.GetPath().Append("span.log");
    ASSERT_TRUE(base::WriteFile(path, bytes.data(), static_cast<int>(bytes.size())) >= 0);
    const int fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    logging::LogRecordSpan span;
    ASSERT_TRUE(logging::FindNewestRecords(fd, bytes.size(), c.keep_from, true, &span));
    close(fd);
    EXPECT_EQ(c.first_kept == c.texts.size() ? starts[c.end_record] : starts[c.first_kept],
              span.begin);
    EXPECT_EQ(starts[c.end_record], span.end);
  }
}

// The steps of a cut at which the process may end, of each kind of cut;
// the last one's ends the cut.
struct CutKillCase {
  bool in_place;
  logging::LogCutStep step;
  bool last;
};
const CutKillCase kCutSteps[] = {
    {false, logging::LogCutStep::kKeptPartWritten, false},
    {false, logging::LogCutStep::kKeptPartSynced, false},
    {false, logging::LogCutStep::kNewLinesWritten, false},
    {false, logging::LogCutStep::kRenamed, true},
    {true, logging::LogCutStep::kKeptPartWritten, false},
    {true, logging::LogCutStep::kKeptPartSynced, false},
    {true, logging::LogCutStep::kCollapsed, true},
};

logging::LogCutStep g_kill_at;
// The newest line begun, by the logging thread; read by the cut's.
std::atomic<int> g_last_line{-1};
const char* g_last_line_file = nullptr;
// Set once the logging thread has started the cut and logs no more.
std::atomic<bool> g_stopped{false};

// Notes the newest line logged, then ends the process as a kill would,
// once the logging thread stopped between two lines: a kill inside a write
// of several pages could leave part of it, whatever the cut does.
void KillAtStep(logging::LogCutStep step) {
  if (step != g_kill_at)
    return;
  while (!g_stopped.load())
    sched_yield();
  FILE* file = fopen(g_last_line_file, "w");
  if (file) {
    fprintf(file, "%d", g_last_line.load());
    fclose(file);
  }
  raise(SIGKILL);
}

// A process killed at each step of a cut leaves a file that reads record
// by record with its newest line last; the next set-up removes what the
// cut left beside it and goes on in that file.
TEST(LogFileCutKillTest, AKillAtAnyStepOfTheCutLeavesWholeRecordsAndTheNewestLine) {
  GTEST_FLAG_SET(death_test_style, "fast");  // forked: the child writes into this temp dir
  for (const CutKillCase& kill : kCutSteps) {
    const logging::LogCutStep step = kill.step;
    SCOPED_TRACE(testing::Message() << (kill.in_place ? "in place, step " : "by a rename, step ")
                                    << static_cast<int>(step));
    logging::SetLogCutInPlaceForTesting(kill.in_place);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath path = dir.GetPath().Append("20240305.log");
    const std::string last_line_file = dir.GetPath().Append("last").value();
    EXPECT_EXIT(
        {
          LogToScrambledFile(path);
          logging::SetMaxLogFileBytesForTesting(kSmallBound);
          g_kill_at = step;
          g_last_line_file = last_line_file.c_str();
          logging::SetLogCutHookForTesting(&KillAtStep);
          for (int i = 0; i < 100000; ++i) {
            g_last_line = i;
            LogNumberedLine(i);
            // The line that takes the file to seven eighths of its bound
            // starts the cut; the cut then runs alone.
            if (FileSize(path) >= kSmallBound - kSmallBound / 8) {
              g_stopped.store(true);
              logging::WaitForLogCutForTesting();  // killed inside it
              exit(2);
            }
          }
          exit(1);
        },
        testing::KilledBySignal(SIGKILL), "");
    std::string last;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(last_line_file), &last));
    const int newest = atoi(last.c_str());
    EXPECT_LE(FileSize(path), kSmallBound);
    const std::vector<std::string> records = ReadLogRecords(path);
    for (const std::string& record : records)
      ASSERT_FALSE(IsBad(record)) << record;
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(newest, LineNumber(records.back())) << records.back();
    EXPECT_EQ(kill.last, IsCutNotice(records.front())) << records.front();

    logging::SetMaxLogFileBytesForTesting(kSmallBound);
    LogToScrambledFile(path);
    EXPECT_FALSE(base::PathExists(path.AddExtension("cut")));
    LogNumberedLine(newest + 1);
    logging::FlushLogFile();
    EXPECT_EQ(newest + 1, LineNumber(ReadLogRecords(path).back()));
    RestoreDefaultLogging();
    logging::SetMaxLogFileBytesForTesting(0);
    logging::SetLogCutInPlaceForTesting(true);
  }
}

// A file system that takes no more (the file size limit, as a full disk
// does): the lines are dropped and counted, the process goes on, the file
// ends after a whole record, and once lines are taken again one line says
// how many were lost.
TEST(LogFileFullDiskTest, LinesTheFileDoesNotTakeAreCountedAndToldOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("full.log");
  constexpr int kLines = 20;
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        LogToScrambledFile(path);
        LOG(WARNING) << "before the limit";
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        struct rlimit low = limit;
        // Room for about two lines: the third is cut inside its record.
        low.rlim_cur = static_cast<rlim_t>(FileSize(path) + 250);
        setrlimit(RLIMIT_FSIZE, &low);
        for (int i = 0; i < kLines; ++i)
          LogNumberedLine(i);
        setrlimit(RLIMIT_FSIZE, &limit);
        LOG(WARNING) << "after the limit";
        LOG(WARNING) << "and once more";
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  const std::vector<std::string> records = ReadLogRecords(path);
  int written = 0;
  int told = 0;
  size_t told_at = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_FALSE(IsBad(records[i])) << records[i];
    if (LineNumber(records[i]) >= 0) {
      EXPECT_EQ(written, LineNumber(records[i])) << "the lines written are the first ones";
      ++written;
    }
    if (records[i].find("] [log] ") != std::string::npos) {
      ++told;
      told_at = i;
    }
  }
  ASSERT_GT(written, 0);
  ASSERT_LT(written, kLines);
  ASSERT_EQ(1, told);
  EXPECT_NE(std::string::npos,
            records[told_at].find("] [log] " + std::to_string(kLines - written) +
                                  " log lines ("))
      << records[told_at];
  EXPECT_TRUE(std::regex_search(records[told_at],
                                std::regex(" bytes\\) could not be written since "
                                           "\\d{4}/\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n$")))
      << records[told_at];
  ASSERT_EQ(told_at + 3, records.size());
  EXPECT_NE(std::string::npos, records[told_at + 1].find("] after the limit\n"));
  EXPECT_NE(std::string::npos, records[told_at + 2].find("] and once more\n"));
}

// The log file is made 0600 whatever the mask, and a wider one of the
// user's narrowed at the set-up; one reached through a link at its name
// keeps its mode.
TEST(LogFileModeTest, TheFileIsTheUsersOwn) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const mode_t old_mask = umask(0);
  const base::FilePath made = dir.GetPath().Append("made.log");
  LogToScrambledFile(made);
  LOG(WARNING) << "made";
  umask(old_mask);

  const base::FilePath wide = dir.GetPath().Append("wide.log");
  ASSERT_EQ(1, base::WriteFile(wide, "x", 1));
  ASSERT_EQ(0, chmod(wide.value().c_str(), 0644));
  LogToScrambledFile(wide);

  const base::FilePath target = dir.GetPath().Append("target.log");
  ASSERT_EQ(1, base::WriteFile(target, "x", 1));
  ASSERT_EQ(0, chmod(target.value().c_str(), 0644));
  const base::FilePath link = dir.GetPath().Append("link.log");
  ASSERT_EQ(0, symlink(target.value().c_str(), link.value().c_str()));
  LogToScrambledFile(link);
  RestoreDefaultLogging();

  struct stat info;
  ASSERT_EQ(0, stat(made.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  ASSERT_EQ(0, stat(wide.value().c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
  ASSERT_EQ(0, stat(target.value().c_str(), &info));
  EXPECT_EQ(0644u, info.st_mode & 07777) << "not changed through the link";
}

}  // namespace
