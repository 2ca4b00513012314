// The statistics files in a temporary directory: period names against the
// system's date program, the writer's limits, and reading with the
// breakpoint across periods, restarts and damaged files. The clock is
// virtual (the reader and the log read the current time).

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/time/time.h"
#include "common/test/log_capture_test_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/breakpoint.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/oss_log.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/reader.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/writer.h"

namespace osslog {
namespace {

// 2020-06-15 14:00:00 UTC.
constexpr int64_t kHour14 = 1592229600;

// Sets TZ for the test's lifetime.
class ScopedTimeZone final {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// What the system's date program names |t| in |zone| with |format|.
std::string DateProgram(const char* zone, int64_t t, const char* format) {
  const std::string command = std::string("TZ=") + zone + " date -d @" + std::to_string(t) +
                              " +" + format + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return std::string();
  char out[64] = {};
  const bool read = fgets(out, sizeof(out), pipe) != nullptr;
  pclose(pipe);
  if (!read)
    return std::string();
  std::string text(out);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void AppendWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << content;
}

TEST(OsslogRollerTest, HourlyAndDailyNamesMatchTheDateProgramInEveryZone) {
  struct Case {
    const char* zone;
    int64_t t;
  } cases[] = {
      {"UTC", kHour14},
      {"UTC", kHour14 + 3599},
      {"Asia/Shanghai", kHour14 + 1800},
      {"America/New_York", kHour14 + 7 * 3600},
      {"Asia/Kolkata", kHour14},  // a zone half an hour off
      {"UTC", 1592150400 - 1},    // the last second of 2020-06-14 UTC
      {"Australia/Sydney", 1609459200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.t));
    const std::string hourly = DateProgram(c.zone, c.t - c.t % 3600, "%Y%m%d%H");
    ASSERT_FALSE(hourly.empty()) << "the date program is not available";
    ScopedTimeZone zone(c.zone);
    Roller roller(0);
    roller.set_log_time(c.t);
    EXPECT_EQ(c.t - c.t % 3600, roller.log_time());
    EXPECT_EQ(hourly + ".log", roller.file_name());
  }
}

TEST(OsslogRollerTest, DaysBeginAtMidnightOfUtcPlusEightWhateverTheZone) {
  // From 16:00 UTC on 14 June 2020 to 16:00 UTC on 15 June 2020 is one day.
  constexpr int64_t kDayStart = 1592150400;  // 2020-06-14 16:00 UTC
  ScopedTimeZone zone("UTC");
  for (int64_t t : {kDayStart, kDayStart + 43200, kDayStart + 86399}) {
    Roller roller(1);
    roller.set_log_time(t);
    EXPECT_EQ(kDayStart, roller.log_time()) << t;
    EXPECT_EQ("20200614.log", roller.file_name()) << t;
    EXPECT_EQ(DateProgram("UTC", kDayStart, "%Y%m%d") + ".log", roller.file_name());
  }
  Roller next(1);
  next.set_log_time(kDayStart + 86400);
  EXPECT_EQ("20200615.log", next.file_name());
  Roller before(1);
  before.set_log_time(kDayStart - 1);
  EXPECT_EQ("20200613.log", before.file_name());
}

TEST(OsslogRollerTest, SetLogTimeRollNextAndRollBack) {
  ScopedTimeZone zone("UTC");
  Roller roller(0);
  EXPECT_EQ(0, roller.set_log_time(kHour14));  // first time: no change reported
  EXPECT_EQ(0, roller.set_log_time(kHour14 + 10));
  EXPECT_EQ(1, roller.set_log_time(kHour14 + 3600));
  EXPECT_EQ(1, roller.set_log_time(kHour14));  // backwards counts too
  // The next period must have begun before |now|.
  EXPECT_FALSE(roller.RollNext(kHour14 + 3600));
  EXPECT_EQ(kHour14, roller.log_time());
  EXPECT_TRUE(roller.RollNext(kHour14 + 3601));
  EXPECT_EQ("2020061515.log", roller.file_name());
  roller.RollBack();
  roller.RollBack();
  EXPECT_EQ("2020061513.log", roller.file_name());
}

TEST(OsslogRollerTest, PeriodStartStaysWithinTheRangeAtTheExtremes) {
  for (int32_t mode : {0, 1}) {
    Roller roller(mode);
    for (int64_t t : {INT64_MIN, INT64_MIN + 1, int64_t{-1}, INT64_MAX}) {
      const int64_t start = roller.PeriodStart(t);
      SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(t));
      // Never past |t| on its side of zero, never wrapped to the other.
      if (t < 0)
        EXPECT_LT(start, 0);
      else
        EXPECT_GT(start, 0);
      EXPECT_EQ(start, roller.PeriodStart(start));
    }
  }
}

TEST(OsslogRollerTest, AFileNameGivesBackItsPeriodInEveryZone) {
  for (const char* name : {"UTC", "Asia/Kolkata", "America/St_Johns", "Asia/Shanghai"}) {
    ScopedTimeZone zone(name);
    for (int32_t mode : {0, 1}) {
      for (int64_t t : {kHour14, kHour14 + 5 * 3600 + 17, kHour14 + 40 * 86400}) {
        Roller roller(mode);
        roller.set_log_time(t);
        EXPECT_EQ(roller.log_time(), roller.PeriodOfFileName(roller.file_name()))
            << name << " " << mode << " " << roller.file_name();
      }
    }
  }
  ScopedTimeZone zone("UTC");
  Roller hourly(0);
  for (const char* other : {"2020061514.txt", "202006151.log", "20200615.log", ".rpos.brk",
                            "2020061x14.log", "2020061524.log"}) {
    EXPECT_EQ(-1, hourly.PeriodOfFileName(other)) << other;
  }
}

class OsslogFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    dir_ = temp_.GetPath().value();
    SetNow(kHour14 + 600);
  }

  void SetNow(int64_t t) {
    const int64_t now = base::Time::Now().ToTimeT();
    mock_->AdvanceMockTickClock(base::TimeDelta::FromSeconds(t - now));
  }
  std::string PathOf(int64_t t) const {
    Roller roller(0);
    roller.set_log_time(t);
    return dir_ + "/" + roller.file_name();
  }
  static std::string Lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i)
      text += "line" + std::to_string(i) + "\n";
    return text;
  }

  ScopedTimeZone zone_{"UTC"};
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  base::ScopedTempDir temp_;
  std::string dir_;
};

TEST_F(OsslogFilesTest, WriterAppendsPerHourAndNeverTouchesTheOldFileAgain) {
  Writer writer(dir_, 0, 8388608);
  EXPECT_EQ(0, writer.Write(kHour14 + 1, "a"));
  EXPECT_EQ(0, writer.Write(kHour14 + 2, "b"));
  EXPECT_EQ("a\nb\n", ReadWhole(PathOf(kHour14)));  // flushed before Write returned
  EXPECT_EQ(0, writer.Write(kHour14 + 3600, "c"));
  EXPECT_EQ(0, writer.Write(kHour14 + 3601, "d"));
  EXPECT_EQ("a\nb\n", ReadWhole(PathOf(kHour14)));
  EXPECT_EQ("c\nd\n", ReadWhole(PathOf(kHour14 + 3600)));
  // A second writer (a restart) appends to the existing file.
  Writer again(dir_, 0, 8388608);
  EXPECT_EQ(0, again.Write(kHour14 + 3602, "e"));
  EXPECT_EQ("c\nd\ne\n", ReadWhole(PathOf(kHour14 + 3600)));
}

TEST_F(OsslogFilesTest, TheLineThatCrossesTheLimitIsWrittenWholeAndLaterOnesRefused) {
  WriteWhole(PathOf(kHour14), std::string(8388599, 'x') + "\n");  // 8,388,600 bytes
  Writer writer(dir_, 0, 8388608);
  const std::string line(99, 'y');
  EXPECT_EQ(0, writer.Write(kHour14, line));
  EXPECT_EQ(8388700, GetFileSize(PathOf(kHour14)));
  EXPECT_EQ(kFileFull, writer.Write(kHour14 + 1, line));
  EXPECT_EQ(8388700, GetFileSize(PathOf(kHour14)));
  // The next hour takes lines again.
  EXPECT_EQ(0, writer.Write(kHour14 + 3600, line));
  // No limit at 0.
  Writer unlimited(dir_, 0, 0);
  EXPECT_EQ(0, unlimited.Write(kHour14 + 2, line));
}

TEST_F(OsslogFilesTest, AMissingDirectoryFailsEveryWriteAndCreatesNothing) {
  const std::string missing = dir_ + "/absent";
  Writer writer(missing, 0, 8388608);
  ScopedLogCapture log;
  EXPECT_EQ(kOpenFailed, writer.Write(kHour14, "a"));
  EXPECT_EQ(kOpenFailed, writer.Write(kHour14 + 1, "b"));
  EXPECT_FALSE(IsFileExists(missing));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "cannot open statistics file"));
}

TEST_F(OsslogFilesTest, AFileLeftInsideALineIsClosedBeforeNewLinesSoNoneIsGlued) {
  WriteWhole(PathOf(kHour14), "whole\nbrok");
  Writer writer(dir_, 0, 8388608);
  EXPECT_EQ(0, writer.Write(kHour14, "next"));
  EXPECT_EQ("whole\nbrok\nnext\n", ReadWhole(PathOf(kHour14)));
}

TEST_F(OsslogFilesTest, BreakpointFileFormatAndItsErrors) {
  Breakpoint breakpoint(dir_);
  EXPECT_EQ(kBreakpointMissing, breakpoint.Load());
  breakpoint.set_log_time(kHour14);
  breakpoint.set_offset(4711);
  ASSERT_EQ(0, breakpoint.Save());
  EXPECT_EQ("1592229600\n4711\n", ReadWhole(dir_ + "/.rpos.brk"));
  Breakpoint loaded(dir_);
  EXPECT_EQ(0, loaded.Load());
  EXPECT_EQ(kHour14, loaded.log_time());
  EXPECT_EQ(4711u, loaded.offset());

  WriteWhole(dir_ + "/.rpos.brk", "1592229600\n");  // the offset line is missing
  EXPECT_EQ(kBreakpointUnreadable, loaded.Load());

  Breakpoint unwritable(dir_ + "/absent");
  EXPECT_EQ(kBreakpointUnwritable, unwritable.Save());
}

TEST_F(OsslogFilesTest, AFreshDirectoryStartsAtTheCurrentHourAndNeverReadsOlderFiles) {
  WriteWhole(PathOf(kHour14 - 3600), Lines(0, 3));
  OssLog log({0, 8388608, 1048576, dir_});
  EXPECT_EQ("1592229600\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
  std::string text;
  EXPECT_EQ(1, log.ReadLog(&text));
  EXPECT_EQ("", text);
  log.LogInfo("now");
  EXPECT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ("now\n", text);
  EXPECT_EQ(0, log.SaveBreakpoint());
  EXPECT_TRUE(IsFileExists(PathOf(kHour14 - 3600)));
}

TEST_F(OsslogFilesTest, ADamagedBreakpointIsReplacedAtTheNextStart) {
  WriteWhole(dir_ + "/.rpos.brk", "garbage");
  {
    Reader reader(dir_, 0);
    std::string text;
    EXPECT_EQ(kBreakpointUnreadable, reader.Read(1048576, &text));
  }
  OssLog log({0, 8388608, 1048576, dir_});
  EXPECT_EQ("1592229600\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
}

TEST_F(OsslogFilesTest, ReadsSkipMissingHoursAndSavesDeleteWhatWasRead) {
  Breakpoint start(dir_);
  start.set_log_time(kHour14 - 5 * 3600);  // 09:00, whose file is missing
  ASSERT_EQ(0, start.Save());
  WriteWhole(PathOf(kHour14 - 3 * 3600), Lines(0, 2));  // 11:00
  WriteWhole(PathOf(kHour14 - 1 * 3600), Lines(2, 1));  // 13:00
  OssLog log({0, 8388608, 1048576, dir_});

  std::string text;
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ(Lines(0, 2), text);  // one file per read
  // Reading again without a save starts at the same place.
  text.clear();
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ(Lines(0, 2), text);
  ASSERT_EQ(0, log.SaveBreakpoint());
  EXPECT_FALSE(IsFileExists(PathOf(kHour14 - 3 * 3600)));
  EXPECT_TRUE(IsFileExists(PathOf(kHour14 - 1 * 3600)));
  EXPECT_EQ(std::to_string(kHour14 - 2 * 3600) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));

  text.clear();
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ(Lines(2, 1), text);
  ASSERT_EQ(0, log.SaveBreakpoint());
  EXPECT_FALSE(IsFileExists(PathOf(kHour14 - 1 * 3600)));
  EXPECT_EQ(std::to_string(kHour14) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));

  // The current hour has no file and the next has not begun.
  text.clear();
  EXPECT_EQ(1, log.ReadLog(&text));
}

TEST_F(OsslogFilesTest, TheCurrentHourIsReadUpToItsEndAndContinuedAfterARestart) {
  {
    OssLog log({0, 8388608, 1048576, dir_});
    log.LogInfo("one");
    log.LogInfo("two");
    std::string text;
    ASSERT_EQ(0, log.ReadLog(&text));
    EXPECT_EQ("one\ntwo\n", text);
    ASSERT_EQ(0, log.SaveBreakpoint());
    // At the end of the current hour's file, with the next hour not begun.
    text.clear();
    EXPECT_EQ(1, log.ReadLog(&text));
    log.LogInfo("three");
  }
  EXPECT_EQ(std::to_string(kHour14) + "\n8\n", ReadWhole(dir_ + "/.rpos.brk"));
  OssLog restarted({0, 8388608, 1048576, dir_});
  std::string text;
  ASSERT_EQ(0, restarted.ReadLog(&text));
  EXPECT_EQ("three\n", text);
  EXPECT_EQ(8u, restarted.CurrentReadLogPos());
  EXPECT_EQ(kHour14, restarted.CurrentReadLogTime());
}

TEST_F(OsslogFilesTest, ABatchStopsAtTheLineThatReachesTheReadSize) {
  // 3 MiB of 100-byte lines in an earlier hour.
  const std::string line = std::string(99, 'z') + "\n";
  std::string content;
  for (int i = 0; i < 3 * 1048576 / 100; ++i)
    content += line;
  WriteWhole(PathOf(kHour14 - 3600), content);
  Breakpoint start(dir_);
  start.set_log_time(kHour14 - 3600);
  ASSERT_EQ(0, start.Save());
  OssLog log({0, 8388608, 1048576, dir_});

  std::string text;
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ(1048600u, text.size());  // the first multiple of 100 at or over 1 MiB
  EXPECT_EQ(1048600, log.LastReadSize());
  ASSERT_EQ(0, log.SaveBreakpoint());
  EXPECT_EQ(1048600u, log.CurrentReadLogPos());
  EXPECT_TRUE(IsFileExists(PathOf(kHour14 - 3600)));

  uint64_t total = 1048600;
  while (true) {
    text.clear();
    const int r = log.ReadLog(&text);
    if (r != 0)
      break;
    total += text.size();
    ASSERT_EQ(0, log.SaveBreakpoint());
  }
  EXPECT_EQ(content.size(), total);
  EXPECT_FALSE(IsFileExists(PathOf(kHour14 - 3600)));
}

TEST_F(OsslogFilesTest, AnOverlongLineIsCutSoMemoryStaysBoundedAndLaterLinesSurvive) {
  WriteWhole(PathOf(kHour14 - 3600), std::string(5000, 'q') + "\nafter\n");
  Breakpoint start(dir_);
  start.set_log_time(kHour14 - 3600);
  ASSERT_EQ(0, start.Save());
  OssLog log({0, 8388608, 1000, dir_});
  ScopedLogCapture capture;
  std::string text;
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ(std::string(1000, 'q') + "\n", text);
  EXPECT_EQ(5001, log.LastReadSize());
  EXPECT_TRUE(capture.Contains(logging::LOG_ERROR, "statistics line of 5000 bytes"));
  ASSERT_EQ(0, log.SaveBreakpoint());
  text.clear();
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ("after\n", text);
}

TEST_F(OsslogFilesTest, ALastLineWithoutItsLineEndCountsOnlyItsOwnBytes) {
  WriteWhole(PathOf(kHour14), "a\nbc");
  OssLog log({0, 8388608, 1048576, dir_});
  std::string text;
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ("a\nbc\n", text);
  EXPECT_EQ(4, log.LastReadSize());
  ASSERT_EQ(0, log.SaveBreakpoint());
  // The writer closes the broken line; the reader then finds only new lines.
  log.LogInfo("d");
  text.clear();
  ASSERT_EQ(0, log.ReadLog(&text));
  EXPECT_EQ("\nd\n", text);
}

TEST_F(OsslogFilesTest, AnUnwritableBreakpointKeepsEverythingAsItWas) {
  WriteWhole(PathOf(kHour14 - 3600), Lines(0, 2));
  Breakpoint start(dir_);
  start.set_log_time(kHour14 - 3600);
  ASSERT_EQ(0, start.Save());
  OssLog log({0, 8388608, 1048576, dir_});
  std::string text;
  ASSERT_EQ(0, log.ReadLog(&text));
  // A directory where the new position would be written: no user can
  // write the file.
  ASSERT_EQ(0, mkdir((dir_ + "/.rpos.brk.tmp").c_str(), 0700));
  const int saved = log.SaveBreakpoint();
  EXPECT_EQ(kBreakpointUnwritable, saved);
  EXPECT_TRUE(IsFileExists(PathOf(kHour14 - 3600)));
  EXPECT_EQ(std::to_string(kHour14 - 3600) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
  EXPECT_EQ(static_cast<int64_t>(Lines(0, 2).size()), log.LastReadSize());
}

// A read position that cannot be right (text beyond 64 bits, negative, a
// time long before the files or after now) starts the reading at the
// oldest file instead of at every period between it and now.
TEST_F(OsslogFilesTest, ADamagedReadPositionStartsAtTheOldestFile) {
  const std::string future = std::to_string(kHour14 + 10 * 365 * 86400);
  for (const std::string& first_line :
       {std::string("18446743073709551615"), std::string("18446743073709551616"),
        std::string("9223372036854775808"), std::string("-9223372036854775809"),
        std::string("-3600"), std::string("1"), future}) {
    SCOPED_TRACE(first_line);
    WriteWhole(PathOf(kHour14 - 3 * 3600), Lines(0, 2));  // 11:00
    WriteWhole(PathOf(kHour14 - 1 * 3600), Lines(2, 1));  // 13:00
    WriteWhole(dir_ + "/.rpos.brk", first_line + "\n7\n");
    Reader reader(dir_, 0);
    ScopedLogCapture log;
    std::string text;
    ASSERT_EQ(0, reader.Read(1048576, &text));
    EXPECT_EQ(Lines(0, 2), text);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[HbqLogReport] read position "));
    ASSERT_EQ(0, reader.SaveBreakpoint());
    EXPECT_FALSE(IsFileExists(PathOf(kHour14 - 3 * 3600)));
    EXPECT_EQ(std::to_string(kHour14 - 2 * 3600) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
    text.clear();
    ASSERT_EQ(0, reader.Read(1048576, &text));
    EXPECT_EQ(Lines(2, 1), text);
    ASSERT_EQ(0, reader.SaveBreakpoint());
  }
}

// An offset past the end of its file, or beyond what a file offset can be,
// is refused with one line and the file is read from its start: no line is
// lost and reading goes on from the saved position. An offset at the end
// or at a line inside the file stands.
TEST_F(OsslogFilesTest, AnOffsetPastItsFileReadsTheFileFromItsStartAndReadingGoesOn) {
  const std::string lines = Lines(0, 3);
  struct Case {
    std::string offset;
    bool damaged;
    std::string first_read;
  };
  const Case cases[] = {
      {"9223372036854775808", true, lines},           // 2^63
      {"18446744073709551615", true, lines},          // 2^64 - 1
      {"18446744073709551616", true, lines},          // beyond 64 bits
      {"-1", true, lines},
      {std::to_string(lines.size() + 1), true, lines},
      {"4000000000", true, lines},
      {std::to_string(lines.size()), false, ""},
      {std::to_string(Lines(0, 1).size()), false, Lines(1, 2)},
      {"0", false, lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    WriteWhole(PathOf(kHour14), lines);
    WriteWhole(dir_ + "/.rpos.brk", std::to_string(kHour14) + "\n" + c.offset + "\n");
    Reader reader(dir_, 0);
    ScopedLogCapture log;
    std::string text;
    ASSERT_EQ(c.first_read.empty() ? 1 : 0, reader.Read(1048576, &text));
    EXPECT_EQ(c.first_read, text);
    int refusals = 0;
    for (const ScopedLogCapture::Line& line : log.lines())
      refusals += line.message.find("past the end of") != std::string::npos;
    EXPECT_EQ(c.damaged ? 1 : 0, refusals);
    ASSERT_EQ(0, reader.SaveBreakpoint());
    EXPECT_EQ(std::to_string(kHour14) + "\n" + std::to_string(lines.size()) + "\n",
              ReadWhole(dir_ + "/.rpos.brk"));
    // Statistics go on: what is written next is read next.
    AppendWhole(PathOf(kHour14), Lines(3, 2));
    text.clear();
    ASSERT_EQ(0, reader.Read(1048576, &text));
    EXPECT_EQ(Lines(3, 2), text);
    ASSERT_EQ(0, reader.SaveBreakpoint());
    ASSERT_TRUE(DeleteFile(PathOf(kHour14)));
  }
}

// Without any file, a position in the past moves to the current period.
TEST_F(OsslogFilesTest, WithoutFilesAnOldPositionMovesToTheCurrentPeriod) {
  WriteWhole(dir_ + "/.rpos.brk", "3600\n0\n");
  Reader reader(dir_, 0);
  std::string text;
  EXPECT_EQ(1, reader.Read(1048576, &text));
  EXPECT_EQ(kHour14, reader.CurrentReadLogTime());
  ASSERT_EQ(0, reader.SaveBreakpoint());
  EXPECT_EQ(std::to_string(kHour14) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
  WriteWhole(PathOf(kHour14), Lines(0, 1));
  EXPECT_EQ(0, reader.Read(1048576, &text));
  EXPECT_EQ(Lines(0, 1), text);
}

// A FIFO, a link to a device or a directory in the place of a period's
// file, or a file larger than one read: each read returns at once, the
// damaged entry goes (the bytes of a large file are read in reads of their
// bound), and statistics move on: to the next period's file, and for the
// current period's file to what is written next. The FIFO's open used to
// block for good, the device to be read without end, and a directory to fail
// every read.
TEST_F(OsslogFilesTest, ADamagedPeriodFileIsSetAsideAndStatisticsMoveOn) {
  constexpr int64_t kReadSize = 4096;
  for (bool current : {false, true}) {
    for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
      SCOPED_TRACE(std::string(base::test::OwnFileDamageName(damage)) +
                   (current ? ", this period's" : ", an earlier period's"));
      const int64_t damaged_period = current ? kHour14 : kHour14 - 3600;
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        Breakpoint start(dir_);
        start.set_log_time(damaged_period);
        if (start.Save() != 0 ||
            !base::test::PlaceOwnFileDamage(PathOf(damaged_period), damage, kReadSize))
          return "cannot place the files";
        struct stat placed;
        if (lstat(PathOf(damaged_period).c_str(), &placed) != 0)
          return "cannot look at the damaged file";
        if (!current)
          WriteWhole(PathOf(kHour14), Lines(0, 2));
        OssLog log({0, 8388608, static_cast<int32_t>(kReadSize), dir_});
        std::string text;
        if (damage == base::test::OwnFileDamage::kOversized) {
          // One line longer than a read: cut to the read's size, then done.
          if (log.ReadLog(&text) != 0 || text.size() != kReadSize + 1)
            return "the large file read " + std::to_string(text.size()) + " bytes";
          if (log.SaveBreakpoint() != 0)
            return "cannot save after the large file";
          text.clear();
        }
        if (current) {
          if (log.ReadLog(&text) != 1 || !text.empty())
            return "the damaged file read as lines";
          if (log.LogInfo("after") != 0)
            return "the writer cannot write the period's file again";
          // (After the large file's unended line the writer ends it first.)
          if (log.ReadLog(&text) != 0 ||
              text != (damage == base::test::OwnFileDamage::kOversized ? "\nafter\n" : "after\n"))
            return "what was written next reads as \"" + text + "\"";
        } else {
          if (log.ReadLog(&text) != 0 || text != Lines(0, 2))
            return "the next period's file reads as \"" + text + "\"";
        }
        if (log.SaveBreakpoint() != 0)
          return "cannot save the read position";
        struct stat info;
        if (damage != base::test::OwnFileDamage::kOversized && !current &&
            lstat(PathOf(damaged_period).c_str(), &info) == 0)
          return "the damaged entry is still there";
        if (damage != base::test::OwnFileDamage::kOversized &&
            (lstat((PathOf(damaged_period) + ".bad").c_str(), &info) != 0 ||
             info.st_ino != placed.st_ino))
          return "the damaged entry was not renamed aside";
        return "";
      }));
      ASSERT_TRUE(base::DeleteFile(base::FilePath(dir_), true));
      ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir_)));
    }
  }
}

// A read position that is a FIFO, a link to a device, a directory or far
// larger than two numbers: the read says it is damaged, the entry goes,
// and the next read starts afresh and finds the lines.
TEST_F(OsslogFilesTest, ADamagedReadPositionFileGoesAndReadingGoesOn) {
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      WriteWhole(PathOf(kHour14), Lines(0, 2));
      if (!base::test::PlaceOwnFileDamage(dir_ + "/.rpos.brk", damage, 4096))
        return "cannot place the read position";
      struct stat placed, aside;
      if (lstat((dir_ + "/.rpos.brk").c_str(), &placed) != 0)
        return "cannot look at the read position";
      Reader reader(dir_, 0);
      std::string text;
      if (reader.Read(1048576, &text) != kBreakpointUnreadable)
        return "the damaged position was not refused";
      if (lstat((dir_ + "/.rpos.brk.bad").c_str(), &aside) != 0 || aside.st_ino != placed.st_ino)
        return "the damaged position was not renamed aside";
      text.clear();
      if (reader.Read(1048576, &text) != 0 || text != Lines(0, 2))
        return "the next read has \"" + text + "\"";
      if (reader.SaveBreakpoint() != 0)
        return "cannot save the read position";
      if (ReadWhole(dir_ + "/.rpos.brk") !=
          std::to_string(kHour14) + "\n" + std::to_string(Lines(0, 2).size()) + "\n")
        return "the saved position is " + ReadWhole(dir_ + "/.rpos.brk");
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(dir_), true));
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir_)));
  }
}

// A read position that cannot be read now (no descriptor left) is kept:
// the start does not move it to the current period, the read fails this
// time, and once it reads again the lines after it are still reported.
TEST_F(OsslogFilesTest, AReadPositionThatCannotBeReadNowIsKept) {
  WriteWhole(PathOf(kHour14 - 3600), Lines(0, 2));
  Breakpoint start(dir_);
  start.set_log_time(kHour14 - 3600);
  ASSERT_EQ(0, start.Save());
  const std::string position = ReadWhole(dir_ + "/.rpos.brk");
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      Reader reader(dir_, 0);
      std::string text;
      if (reader.Read(1048576, &text) != kBreakpointNotReadNow)
        return "the read did not say the position cannot be read now";
      OssLog log({0, 8388608, 1048576, dir_});
    }
    if (ReadWhole(dir_ + "/.rpos.brk") != position)
      return "the position was saved over: " + ReadWhole(dir_ + "/.rpos.brk");
    OssLog log({0, 8388608, 1048576, dir_});
    std::string text;
    if (log.ReadLog(&text) < 0 || text.find(Lines(0, 2)) != 0)
      return "the next read has \"" + text + "\"";
    return "";
  }));
}

// A read position and a period file a network folder refuses once (one
// call of the opener or the reader failing with an error that passes) are
// kept as they are: the read fails this time, the position is not moved
// nor saved over, and the next read reports the lines after it. (Taken for
// lasting, the position was removed and reading began afresh at the
// current period, and the period's file was removed with its lines.)
TEST_F(OsslogFilesTest, APositionOrPeriodANetworkFolderRefusesOnceIsKept) {
  for (bool period : {false, true}) {
    for (int error : base::test::kPassingOwnFileErrors) {
      for (base::OwnFileCall call : base::test::kOwnFileCalls) {
        SCOPED_TRACE(std::string(period ? "period file, " : "read position, ") + strerror(error) +
                     " at " + base::test::OwnFileCallName(call));
        WriteWhole(PathOf(kHour14 - 3600), Lines(0, 2));
        Breakpoint start(dir_);
        start.set_log_time(kHour14 - 3600);
        ASSERT_EQ(0, start.Save());
        const std::string position = ReadWhole(dir_ + "/.rpos.brk");
        EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
          {
            Reader reader(dir_, 0);
            base::FailOwnFileCallOnceForTesting(
                call, period ? base::FilePath(PathOf(kHour14 - 3600)).BaseName().value() : ".rpos.brk",
                error);
            std::string text;
            const int read = reader.Read(1048576, &text);
            if (!base::OwnFileCallFailureMetForTesting())
              return "the read did not meet the error";
            if (read == 0 || !text.empty())
              return "the read went on as though it read";
          }
          if (ReadWhole(dir_ + "/.rpos.brk") != position)
            return "the position was saved over: " + ReadWhole(dir_ + "/.rpos.brk");
          if (ReadWhole(PathOf(kHour14 - 3600)) != Lines(0, 2))
            return "the period's file was not kept";
          OssLog log({0, 8388608, 1048576, dir_});
          std::string text;
          if (log.ReadLog(&text) < 0 || text.find(Lines(0, 2)) != 0)
            return "the next read has \"" + text + "\"";
          return "";
        }));
        ASSERT_TRUE(base::DeleteFile(base::FilePath(dir_), true));
        ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir_)));
      }
    }
  }
}

// A read position and a period file the second user can never read
// (another user's, as a run under sudo leaves them, or a link to one): the
// start renames the position aside (the link itself, never its target) and
// begins afresh at the current period, the other user's period file is
// removed and reading moves on, and the position saved next is the user's.
// (Kept as it was, the position made every read fail for good.)
TEST_F(OsslogFilesTest, APositionOrPeriodOfAnotherUserGoesAndReadingGoesOn) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const std::string position = dir_ + "/.rpos.brk";
  const std::string others = temp_.GetPath().Append("root's position").value();
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's position" : "another user's position");
    ASSERT_TRUE(base::DeleteFile(base::FilePath(dir_), true));
    ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir_)));
    WriteWhole(PathOf(kHour14 - 3600), Lines(0, 2));
    WriteWhole(PathOf(kHour14), Lines(2, 2));
    Breakpoint start(dir_);
    start.set_log_time(kHour14 - 3600);
    ASSERT_EQ(0, start.Save());
    if (link) {
      ASSERT_EQ(0, rename(position.c_str(), others.c_str()));
      ASSERT_EQ(0, symlink(others.c_str(), position.c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(temp_.GetPath().value()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(link ? others : position));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(PathOf(kHour14 - 3600)));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      OssLog log({0, 8388608, 1048576, dir_});
      struct stat info;
      if (lstat(position.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return "the start did not begin a position of the user's";
      std::string text;
      if (log.ReadLog(&text) != 0 || text != Lines(2, 2))
        return "the read has \"" + text + "\"";
      if (log.SaveBreakpoint() != 0)
        return "cannot save the read position";
      // An earlier position in another user's period file: it goes, and
      // reading moves on to the next.
      Breakpoint back(dir_);
      back.set_log_time(kHour14 - 3600);
      if (back.Save() != 0)
        return "cannot move the position back";
      text.clear();
      Reader reader(dir_, 0);
      if (reader.Read(1048576, &text) != 0 || text != Lines(2, 2))
        return "past another user's period the read has \"" + text + "\"";
      if (lstat(PathOf(kHour14 - 3600).c_str(), &info) == 0)
        return "another user's period file stays";
      return "";
    }));
    if (link) {
      struct stat info;
      EXPECT_EQ(0, lstat(others.c_str(), &info)) << "the link's target was removed";
    }
  }
}

}  // namespace
}  // namespace osslog
