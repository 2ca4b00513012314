// The log file's bound, its cut, and lines the file does not take; the cut
// with what the world does around it: a cut that fails and is tried again,
// torn records, a kill inside a cut. Other processes on the log's files:
// log_file_writers_unittest.cc.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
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

// The filler a cut in place leaves where a torn record was, its text cut
// to the torn record's size (here some 30 bytes).
bool IsTornFiller(const std::string& record) {
  return record.rfind("[log] ", 0) == 0 && record.find(" bytes of a tor") != std::string::npos;
}

struct CutMode {
  const char* name;
  bool in_place;
};
const CutMode kCutModes[] = {{"in place", true}, {"by a rename", false}};

// The clock by which a failed cut is tried again, moved by the test.
std::atomic<int64_t> g_now_ms{0};
int64_t TestNow() {
  return g_now_ms.load();
}

// A cut that fails leaves the file at its bound: the lines that do not fit
// are counted. Once the cause is gone and the retry's time has come, the
// next line's cut works, the lines land again and the loss is told once,
// with its number and the time it began. The faults are ones the suite can
// make without privileges: in place, the file moved away from its name, so
// that the cut cannot open it; by a rename, the name of the kept part taken
// by a folder, so that it cannot be written, as on a full disk.
TEST(LogFileCutRetryTest, AFailedCutIsTriedAgainByClockAndTheLossIsToldOnce) {
  constexpr int64_t kBound = 64 * 1024;
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    logging::SetLogCutInPlaceForTesting(mode.in_place);
    logging::SetLogClockForTesting(&TestNow);
    g_now_ms = 1000000;
    {
      ScopedTestLogFile log;
      logging::SetMaxLogFileBytesForTesting(kBound);
      const std::string cut_name = log.path().value() + ".cut";
      const std::string away = log.path().value() + ".away";
      if (mode.in_place) {
        ASSERT_EQ(0, rename(log.path().value().c_str(), away.c_str()));
      } else {
        ASSERT_EQ(0, mkdir(cut_name.c_str(), 0700));
      }
      // Twice the bound: the cut at seven eighths fails, the rest is lost.
      int line = 0;
      const int at_bound = static_cast<int>(2 * kBound / 100);
      for (; line < at_bound; ++line)
        LogNumberedLine(line);
      logging::WaitForLogCutForTesting();
      // The cause gone, but the retry not yet due: still lost.
      if (mode.in_place)
        ASSERT_EQ(0, rename(away.c_str(), log.path().value().c_str()));
      else
        ASSERT_EQ(0, rmdir(cut_name.c_str()));
      for (int i = 0; i < 20; ++i, ++line)
        LogNumberedLine(line);
      const int first_after = line;
      g_now_ms += 5000;
      for (int i = 0; i < 200; ++i, ++line)
        LogNumberedLine(line);
      logging::WaitForLogCutForTesting();

      const std::vector<std::string> records = log.Records();
      int told = 0;
      int previous = -1;
      int gap_from = -1;
      int gap_to = -1;
      std::string tell;
      for (const std::string& record : records) {
        ASSERT_FALSE(IsBad(record)) << record;
        if (record.find(" could not be written since ") != std::string::npos) {
          ++told;
          tell = record;
        }
        const int number = LineNumber(record);
        if (number < 0)
          continue;
        EXPECT_LT(previous, number);
        if (previous >= 0 && number != previous + 1) {
          EXPECT_EQ(-1, gap_from) << "one gap only, at the bound: " << record;
          gap_from = previous + 1;
          gap_to = number;
        }
        previous = number;
      }
      EXPECT_EQ(line - 1, previous) << "the lines after the retry land";
      ASSERT_EQ(1, told);
      ASSERT_GT(gap_from, 0);
      EXPECT_EQ(first_after, gap_to) << "the first line after the retry's time lands";
      EXPECT_TRUE(std::regex_search(
          tell, std::regex("\\] \\[log\\] " + std::to_string(gap_to - gap_from) +
                           " log lines \\(\\d+ bytes\\) could not be written since "
                           "\\d{4}/\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n$")))
          << tell;
      struct stat info;
      ASSERT_EQ(0, stat(log.path().value().c_str(), &info));
      EXPECT_LE(info.st_size, kBound);
      logging::SetMaxLogFileBytesForTesting(0);
    }
    logging::SetLogClockForTesting(nullptr);
    logging::SetLogCutInPlaceForTesting(true);
  }
}

constexpr int64_t kCutStart = kSmallBound - kSmallBound / 8;

// The flood tests' clock stands still, so that only the file's sizes
// decide; each gives back the bound and the cut in place after it.
class LogFileCutFloodTest : public testing::Test {
 protected:
  void SetUp() override {
    logging::SetLogClockForTesting(&TestNow);
    g_now_ms = 1000000;
  }
  void TearDown() override {
    logging::SetMaxLogFileBytesForTesting(0);
    logging::SetLogClockForTesting(nullptr);
    logging::SetLogCutInPlaceForTesting(true);
  }
};

// Logs numbered lines from |*next| on until the file reaches where a cut
// starts, or has shrunk (a cut ran already): the last of them started one.
void LogUpToTheCut(const base::FilePath& path, int* next) {
  for (int64_t before = 0, size = FileSize(path); size < kCutStart && size >= before;
       before = size, size = FileSize(path))
    LogNumberedLine((*next)++);
}

// After cuts: the newest lines up to |next| - 1 kept without a gap, the
// newest last, and none lost on the way.
void ExpectNoLineLost(const ScopedTestLogFile& log, int next) {
  EXPECT_LE(FileSize(log.path()), kSmallBound);
  ExpectCutFile(log.path(), next - 1);
  const std::vector<std::string> records = log.Records();
  for (const std::string& record : records)
    EXPECT_EQ(std::string::npos, record.find(" could not be written")) << record;
}

base::FilePath g_flooded_path;
// Another process's lines while a cut in place runs: once the head is
// collapsed away, and before the cut ends, they bring the file back to
// where a cut starts.
void FloodAfterTheCollapse(logging::LogCutStep step) {
  if (step != logging::LogCutStep::kCollapsed)
    return;
  const int fd = open(g_flooded_path.value().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  for (int i = 0; fd >= 0 && FileSize(g_flooded_path) < kCutStart + 512; ++i) {
    std::string record;
    logging::AppendScrambledRecord(
        "[0101/00:00:00.000:W:other.cc(1)] another process's line " + std::to_string(i) + "\n",
        &record);
    if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
      break;
  }
  if (fd >= 0)
    close(fd);
}

// A cut that works, after which the lines written while it ran (here
// another process's) already take the file to where a cut starts: the next
// cut is due at once, as after any cut that worked, and no line is lost.
// The clock stands still, so only the file's sizes decide.
TEST_F(LogFileCutFloodTest, ACutThatWorkedLeavesTheNextDueAtOnce) {
  logging::SetLogCutInPlaceForTesting(true);
  {
    ScopedTestLogFile log;
    g_flooded_path = log.path();
    logging::SetMaxLogFileBytesForTesting(kSmallBound);
    logging::SetLogCutHookForTesting(&FloodAfterTheCollapse);
    int next = 0;
    LogUpToTheCut(log.path(), &next);
    logging::WaitForLogCutForTesting();
    logging::SetLogCutHookForTesting(nullptr);
    ASSERT_GE(FileSize(log.path()), kCutStart)
        << "the flood comes after a collapse: the test folder's file system cuts in place";
    for (int i = 0; i < static_cast<int>(3 * kSmallBound / 100); ++i)
      LogNumberedLine(next++);
    logging::WaitForLogCutForTesting();
    ExpectNoLineLost(log, next);
  }
}

std::atomic<bool> g_next_cut_tried{false};
std::atomic<bool> g_next_cut_done{false};
base::FilePath g_next_cut_path;
std::atomic<int> g_next_cut_line{0};
// As the first cut ends, its thread logs on until the next cut starts and
// waits for that one.
void CutAgainAsTheCutEnds(logging::LogCutStep step) {
  if (step != logging::LogCutStep::kEnded || g_next_cut_tried.exchange(true))
    return;
  int next = g_next_cut_line.load();
  LogUpToTheCut(g_next_cut_path, &next);
  g_next_cut_line = next;
  logging::WaitForLogCutForTesting();
  g_next_cut_done = true;
}

// Cuts one right after another: the first one's hold on the file is gone
// by the time it ends, so the next (which a flood starts at once) works,
// whichever way the file is cut.
TEST_F(LogFileCutFloodTest, TheNextCutMayBeginAsOneEnds) {
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    logging::SetLogCutInPlaceForTesting(mode.in_place);
    ScopedTestLogFile log;
    g_next_cut_path = log.path();
    g_next_cut_tried = false;
    g_next_cut_done = false;
    logging::SetMaxLogFileBytesForTesting(kSmallBound);
    logging::SetLogCutHookForTesting(&CutAgainAsTheCutEnds);
    int next = 0;
    LogUpToTheCut(log.path(), &next);
    g_next_cut_line = next;
    while (!g_next_cut_done.load())
      sched_yield();
    logging::SetLogCutHookForTesting(nullptr);
    next = g_next_cut_line.load();
    EXPECT_LT(FileSize(log.path()), kCutStart) << "the second cut worked";
    for (int i = 0; i < static_cast<int>(2 * kSmallBound / 100); ++i)
      LogNumberedLine(next++);
    logging::WaitForLogCutForTesting();
    ExpectNoLineLost(log, next);
  }
}

// The kept part's file of a cut by a rename held by another program (no
// writer of this one makes it but the log file's holder): the cut fails at
// once, nothing waits for the other, and the lines that do not fit are
// counted; once the other lets go and the retry's time came, the cut works
// and the loss is told.
TEST_F(LogFileCutFloodTest, AKeptPartsFileHeldElsewhereFailsTheCutWithoutAWait) {
  logging::SetLogCutInPlaceForTesting(false);
  ScopedTestLogFile log;
  logging::SetMaxLogFileBytesForTesting(kSmallBound);
  const std::string held = log.path().value() + ".cut";
  const int other = open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(0, flock(other, LOCK_EX));
  // Past the bound by a quarter: were a line to wait for the other, this
  // thread would never get past it.
  int next = 0;
  for (int i = 0; i < static_cast<int>(5 * kSmallBound / 4 / 100); ++i)
    LogNumberedLine(next++);
  logging::WaitForLogCutForTesting();
  EXPECT_GE(FileSize(log.path()), kCutStart) << "the cut did not run";
  close(other);
  g_now_ms += 5000;
  const int after = next;
  for (int i = 0; i < 20; ++i)
    LogNumberedLine(next++);
  logging::WaitForLogCutForTesting();
  const std::vector<std::string> records = log.Records();
  int told = 0;
  for (const std::string& record : records) {
    ASSERT_FALSE(IsBad(record)) << record;
    told += record.find(" could not be written since ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(1, told);
  EXPECT_TRUE(IsCutNotice(records.front())) << records.front();
  EXPECT_EQ(next - 1, LineNumber(records.back()));
  EXPECT_LE(LineNumber(records[1]), after) << "the lines after the retry are kept";
  EXPECT_FALSE(base::PathExists(base::FilePath(held)));
}

// A day's file reached through a link at its name (the user's own) is cut
// as any other, either way: the lines go on past its bound, none lost.
TEST_F(LogFileCutFloodTest, AFileReachedThroughALinkIsCut) {
  for (const CutMode& mode : kCutModes) {
    SCOPED_TRACE(mode.name);
    logging::SetLogCutInPlaceForTesting(mode.in_place);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath target = dir.GetPath().Append("target.log");
    const base::FilePath link = dir.GetPath().Append("link.log");
    ASSERT_EQ(0, base::WriteFile(target, "", 0));
    ASSERT_EQ(0, symlink(target.value().c_str(), link.value().c_str()));
    LogToScrambledFile(link);
    logging::SetMaxLogFileBytesForTesting(kSmallBound);
    int next = 0;
    for (int i = 0; i < static_cast<int>(2 * kSmallBound / 100); ++i)
      LogNumberedLine(next++);
    logging::WaitForLogCutForTesting();
    EXPECT_LE(FileSize(link), kSmallBound);
    ExpectCutFile(link, next - 1);
    for (const std::string& record : ReadLogRecords(link))
      EXPECT_EQ(std::string::npos, record.find(" could not be written")) << record;
    RestoreDefaultLogging();
  }
}

// A torn record (a kill inside a write, an older program's seam) in a day's
// file found beyond its bound at the set-up costs that record only: the cut
// keeps every whole record after its point, the torn one's neighbours
// among them, and its notice tells the torn bytes where it kept past them.
TEST(LogFileCutTornTest, ATornRecordCostsItselfOnly) {
  constexpr int64_t kBound = 256 * 1024;
  struct TornCase {
    int percent;
    bool in_kept_part;
  };
  const TornCase cases[] = {{10, false}, {70, true}, {95, true}};
  for (const CutMode& mode : kCutModes) {
    for (const TornCase& c : cases) {
      SCOPED_TRACE(testing::Message() << mode.name << ", torn at " << c.percent << "%");
      logging::SetLogCutInPlaceForTesting(mode.in_place);
      base::ScopedTempDir dir;
      ASSERT_TRUE(dir.CreateUniqueTempDir());
      const base::FilePath path = dir.GetPath().Append("20240305.log");
      // 15/16 of the bound, numbered lines, one of them torn: its header
      // and half its text, as a kill inside its write leaves it.
      std::string file;
      int lines = 0;
      int torn = -1;
      while (file.size() < kBound - kBound / 16) {
        std::string record;
        logging::AppendScrambledRecord("[1:0305/10:00:00.000:W:x.cc(1)] line " +
                                           std::to_string(lines) + " of an earlier run\n",
                                       &record);
        if (torn < 0 && file.size() * 100 >= static_cast<size_t>(kBound - kBound / 16) *
                                                 static_cast<size_t>(c.percent)) {
          torn = lines;
          record.resize(record.size() / 2);
        }
        file += record;
        ++lines;
      }
      ASSERT_GE(torn, 0);
      ASSERT_EQ(static_cast<int>(file.size()),
                base::WriteFile(path, file.data(), static_cast<int>(file.size())));
      logging::SetMaxLogFileBytesForTesting(kBound);
      LogToScrambledFile(path);
      LOG(WARNING) << "line " << lines << " after the set-up";
      logging::FlushLogFile();
      const std::vector<std::string> records = ReadLogRecords(path);
      RestoreDefaultLogging();
      logging::SetMaxLogFileBytesForTesting(0);
      logging::SetLogCutInPlaceForTesting(true);

      ASSERT_GE(records.size(), 3u);
      EXPECT_TRUE(IsCutNotice(records.front())) << records.front();
      EXPECT_EQ(c.in_kept_part, records.front().find(" bytes of torn records after them") !=
                                    std::string::npos)
          << records.front();
      int previous = -1;
      int oldest = -1;
      int fillers = 0;
      for (size_t i = 1; i < records.size(); ++i) {
        ASSERT_FALSE(IsBad(records[i])) << records[i];
        if (IsTornFiller(records[i])) {
          ++fillers;
          continue;
        }
        const int number = LineNumber(records[i]);
        ASSERT_GE(number, 0) << records[i];
        if (oldest < 0)
          oldest = number;
        if (previous >= 0) {
          EXPECT_EQ(previous + 1 == torn ? torn + 1 : previous + 1, number) << records[i];
        }
        EXPECT_NE(torn, number);
        previous = number;
      }
      EXPECT_EQ(lines, previous) << "the newest line is last";
      EXPECT_EQ(c.in_kept_part && mode.in_place ? 1 : 0, fillers);
      // The newest half of the bound stays, whole records only.
      int64_t kept = 0;
      for (int n = oldest; n < lines; ++n) {
        if (n != torn)
          kept += 5 + static_cast<int64_t>(
                          ("[1:0305/10:00:00.000:W:x.cc(1)] line " + std::to_string(n) +
                           " of an earlier run\n")
                              .size());
      }
      EXPECT_GE(kept + 100, kBound / 2);
    }
  }
}


// The runs of a scrambled file as the record walk reads it: "W:<text>" for
// a whole record, "T:<bytes>" for a torn part, "E:<bytes>" for an end that
// is no whole record.
std::vector<std::string> RecordRuns(const base::FilePath& path) {
  std::vector<std::string> runs;
  const int fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0)
    return {"<cannot read>"};
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  logging::LogRecordWalk walk(fd, 0, size, true);
  logging::LogRecordRun run;
  while (walk.Next(&run) == logging::LogRecordWalk::Step::kRun) {
    if (!run.whole) {
      runs.push_back("T:" + std::to_string(run.end - run.begin));
      continue;
    }
    std::string text(static_cast<size_t>(run.end - run.begin - logging::kLogRecordHeaderSize),
                     '\0');
    if (!text.empty() &&
        pread(fd, &text[0], text.size(),
              static_cast<off_t>(run.begin + logging::kLogRecordHeaderSize)) !=
            static_cast<ssize_t>(text.size()))
      runs.push_back("<cannot read>");
    logging::ScrambleInPlace(text.empty() ? nullptr : &text[0], text.size());
    runs.push_back("W:" + text);
  }
  if (walk.at() < size)
    runs.push_back("E:" + std::to_string(size - walk.at()));
  close(fd);
  return runs;
}

std::string Record(const std::string& text) {
  std::string record;
  logging::AppendScrambledRecord(text, &record);
  return record;
}

// A day's file that ends inside a record, as a kill inside a write or a
// power cut leaves it, set up again: the lines of the new run read, each a
// whole record, behind one line that says what was at the end; a record
// cut short keeps what it holds. The bytes before stay as they were.
TEST(LogFileTornEndTest, TheNextRunsLinesReadAfterAFileThatEndsInsideARecord) {
  const std::string kOld = "[1:0305/09:00:00.000:W:x.cc(1)] an earlier line\n";
  const std::string kLast = "[1:0305/09:00:01.000:E:x.cc(2)] the line the kill cut\n";
  const std::string whole = Record(kOld) + Record(kOld);
  struct TornEndCase {
    const char* name;
    std::string end;                  // after two whole records
    std::vector<std::string> before;  // the runs before the new run's lines
    const char* notice;               // what the first line of the new run says, "" for none
  };
  const std::string old_run = "W:" + kOld;
  const TornEndCase cases[] = {
      {"whole records", "", {old_run, old_run}, ""},
      {"a record cut short in its text", Record(kLast).substr(0, 25),
       {old_run, old_run, "W:" + kLast.substr(0, 20) + "\n"},
       "the log file ended inside a record: its last 25 bytes, a record cut short, were closed "
       "as a record of their own"},
      {"a record's header alone", Record(kLast).substr(0, 5), {old_run, old_run, "W:\n"},
       "the log file ended inside a record: its last 5 bytes, a record cut short, were closed "
       "as a record of their own"},
      {"a header cut short", Record(kLast).substr(0, 3), {old_run, old_run},
       "the log file ended inside a record's header: its last 3 bytes were taken back"},
      {"one byte of a header", Record(kLast).substr(0, 1), {old_run, old_run},
       "the log file ended inside a record's header: its last 1 byte were taken back"},
      // Kept as they are: the reader steps over them.
      {"bytes that are no record", "an older program's plain line\n", {old_run, old_run, "T:30"},
       "the log file ends in 30 bytes that do not read as records; the lines below follow them"},
  };
  for (const TornEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath path = dir.GetPath().Append("20240305.log");
    const std::string file = whole + c.end;
    ASSERT_EQ(static_cast<int>(file.size()),
              base::WriteFile(path, file.data(), static_cast<int>(file.size())));
    LogToScrambledFile(path);
    LOG(WARNING) << "line 1 of the new run";
    LOG(WARNING) << "line 2 of the new run";
    logging::FlushLogFile();
    RestoreDefaultLogging();

    std::string contents;
    ASSERT_TRUE(base::ReadFileToString(path, &contents));
    EXPECT_EQ(whole, contents.substr(0, whole.size())) << "the whole records stay";
    const std::vector<std::string> runs = RecordRuns(path);
    std::vector<std::string> expected = c.before;
    const size_t notice_at = expected.size();
    if (*c.notice)
      expected.push_back("notice");
    const size_t lines_at = expected.size();
    ASSERT_EQ(lines_at + 2, runs.size()) << testing::PrintToString(runs);
    for (size_t i = 0; i < notice_at; ++i)
      EXPECT_EQ(expected[i], runs[i]);
    if (*c.notice) {
      EXPECT_TRUE(std::regex_search(runs[notice_at], std::regex(":W:[^\\]]*\\] \\[log\\] ")))
          << runs[notice_at];
      EXPECT_NE(std::string::npos, runs[notice_at].find(std::string(c.notice) + "\n"))
          << runs[notice_at];
    }
    EXPECT_NE(std::string::npos, runs[lines_at].find("] line 1 of the new run\n"));
    EXPECT_NE(std::string::npos, runs[lines_at + 1].find("] line 2 of the new run\n"));
  }
}

// The end is found where the file is larger than the part of it that the
// set-up reads (its last MiB), and where a record longer than that part
// ends the file, whole or cut short.
TEST(LogFileTornEndTest, TheEndIsFoundPastALongRecordAndAfterManyMegabytes) {
  const std::string kLong = "[1:0305/09:00:00.000:W:x.cc(1)] " + std::string(3 << 19, 'x') + "\n";
  struct LongCase {
    const char* name;
    std::string file;
    size_t whole_records;
    bool closed;
  };
  std::string many;
  while (many.size() < (3u << 20))
    many += Record("[1:0305/09:00:00.000:W:x.cc(1)] one of many earlier lines\n");
  const size_t many_records = many.size() / Record("[1:0305/09:00:00.000:W:x.cc(1)] one of many earlier lines\n").size();
  const LongCase cases[] = {
      {"many megabytes, then a record cut short", many + Record(kLong).substr(0, 1000),
       many_records, true},
      {"a record longer than the part read", Record("a\n") + Record(kLong), 2, false},
      {"a record longer than the part read, cut short",
       Record("a\n") + Record(kLong).substr(0, (1 << 20) + 100), 1, true},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    const base::FilePath path = dir.GetPath().Append("20240305.log");
    ASSERT_EQ(static_cast<int>(c.file.size()),
              base::WriteFile(path, c.file.data(), static_cast<int>(c.file.size())));
    LogToScrambledFile(path);
    LOG(WARNING) << "the new run's line";
    logging::FlushLogFile();
    RestoreDefaultLogging();
    const std::vector<std::string> runs = RecordRuns(path);
    ASSERT_EQ(c.whole_records + (c.closed ? 3 : 1), runs.size());
    for (const std::string& run : runs)
      ASSERT_EQ("W:", run.substr(0, 2)) << run.substr(0, 40);
    if (c.closed) {
      EXPECT_NE(std::string::npos, runs[runs.size() - 2].find(", a record cut short, were closed"));
    }
    EXPECT_NE(std::string::npos, runs.back().find("] the new run's line\n"));
  }
}

// A plain log (records not scrambled) that ends inside a line gets the
// line's end before the first new one, which says so.
TEST(LogFileTornEndTest, APlainLogEndingInsideALineIsEndedFirst) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("plain.log");
  ASSERT_EQ(19, base::WriteFile(path, "an earlier line\nthe", 19));
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  const std::string name = path.value();
  settings.log_file = name.c_str();
  ASSERT_TRUE(logging::InitLogging(settings));
  LOG(WARNING) << "the new run's line";
  logging::FlushLogFile();
  RestoreDefaultLogging();
  std::string contents;
  ASSERT_TRUE(base::ReadFileToString(path, &contents));
  EXPECT_TRUE(std::regex_match(
      contents, std::regex("an earlier line\nthe\n\\[[^\\]]*\\] \\[log\\] the log file ended inside "
                           "a line; the lines below follow it\n\\[[^\\]]*\\] the new run's line\n")))
      << contents;
}

}  // namespace
