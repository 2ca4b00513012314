#include "common/logging/logging.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iomanip>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/path_service.h"
#include "base/files/scoped_temp_dir.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread.h"
#include "base/time/time_override.h"
#include "base/synchronization/waitable_event.h"
#include "common/logging/log_record.h"
#include "common/logging/logging_test_util.h"
#include "common/observer_hooks.h"
#include "gtest/gtest.h"

namespace {

// The file format's key, spelled out here so that a changed format fails.
constexpr unsigned char kKey = 0xA7;

// Each record's text, read by the format alone; "<damaged>" ends a file
// that does not end after a record.
std::vector<std::string> DecodeRecords(const std::string& bytes) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 5 || static_cast<unsigned char>(bytes[at + 4]) != kKey) {
      texts.push_back("<damaged>");
      break;
    }
    const size_t length = static_cast<unsigned char>(bytes[at]) |
                          static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
                          static_cast<size_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
                          static_cast<size_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
    if (bytes.size() - at - 5 < length) {
      texts.push_back("<damaged>");
      break;
    }
    std::string text = bytes.substr(at + 5, length);
    for (char& c : text)
      c = static_cast<char>(static_cast<unsigned char>(c) ^ kKey);
    texts.push_back(text);
    at += 5 + length;
  }
  return texts;
}

// The prefix the log files use: thread id and time stamp.
const std::regex kFilePrefix(
    R"(^\[\d+:\d{4}/\d{2}:\d{2}:\d{2}\.\d{3}:[IWEF]:[^/\\()]+\(\d+\)\] )");

struct PrefixCase {
  logging::LogLineItems items;
  logging::LogSeverity severity;
  const char* file;
  int line;
  const char* expected;
};

TEST(LogLinePrefixTest, FormatsEveryItemAndSeverity) {
  logging::LogLineStamp stamp;
  stamp.process_id = 77;
  stamp.thread_id = 5891;
  stamp.month = 3;
  stamp.day = 3;
  stamp.hour = 9;
  stamp.minute = 5;
  stamp.second = 7;
  stamp.millisecond = 42;
  stamp.tick_count = 123456789;
  const logging::LogLineItems file_items{false, true, true, false};
  const logging::LogLineItems all_items{true, true, true, true};
  const logging::LogLineItems bare{false, false, false, false};
  const PrefixCase cases[] = {
      {file_items, logging::LOG_WARNING, "/src/common/runtime.cpp", 104,
       "[5891:0303/09:05:07.042:W:runtime.cpp(104)] "},
      {file_items, logging::LOG_INFO, "a.cc", 1, "[5891:0303/09:05:07.042:I:a.cc(1)] "},
      {file_items, logging::LOG_ERROR, "x/y/z.h", 22, "[5891:0303/09:05:07.042:E:z.h(22)] "},
      {file_items, logging::LOG_FATAL, "f.cc", 9, "[5891:0303/09:05:07.042:F:f.cc(9)] "},
      {bare, 7, "b.cc", 3, "[UNKNOWN:b.cc(3)] "},
      {bare, -2, "b.cc", 3, "[VERBOSE2:b.cc(3)] "},
      {bare, logging::LOG_ERROR, "C:\\src\\win\\main.cc", 5, "[E:main.cc(5)] "},
      {bare, logging::LOG_ERROR, "a\\b/c\\d.cc", 6, "[E:d.cc(6)] "},
      {bare, logging::LOG_ERROR, "a/b\\c/d.cc", 6, "[E:d.cc(6)] "},
      {bare, logging::LOG_ERROR, "src/dir/", 0, "[E:(0)] "},
      {bare, logging::LOG_ERROR, "", -2147483647 - 1, "[E:(-2147483648)] "},
      {all_items, logging::LOG_WARNING, "k.cc", 8,
       "[77:5891:0303/09:05:07.042:123456789:W:k.cc(8)] "},
  };
  for (const PrefixCase& c : cases) {
    std::string prefix;
    logging::AppendLogLinePrefix(c.items, stamp, c.severity, c.file, c.line, &prefix);
    EXPECT_EQ(c.expected, prefix);
  }
}

TEST(LogLinePrefixTest, TimeFieldsAreZeroFilledAndOutOfRangeOnesPrintInFull) {
  struct TimeCase {
    int month, day, hour, minute, second, millisecond;
    const char* expected;
  };
  const TimeCase cases[] = {
      {1, 2, 0, 0, 0, 0, "[0102/00:00:00.000:W:t.cc(1)] "},
      {12, 31, 23, 59, 59, 999, "[1231/23:59:59.999:W:t.cc(1)] "},
      {10, 9, 99, 100, -1, 1000, "[1009/99:100:-1.1000:W:t.cc(1)] "},
      {-12, 0, 7, 5, 60, -5, "[-1200/07:05:60.-5:W:t.cc(1)] "},
  };
  const logging::LogLineItems time_only{false, false, true, false};
  for (const TimeCase& c : cases) {
    logging::LogLineStamp stamp;
    stamp.month = c.month;
    stamp.day = c.day;
    stamp.hour = c.hour;
    stamp.minute = c.minute;
    stamp.second = c.second;
    stamp.millisecond = c.millisecond;
    std::string prefix;
    logging::AppendLogLinePrefix(time_only, stamp, logging::LOG_WARNING, "t.cc", 1, &prefix);
    EXPECT_EQ(c.expected, prefix);
  }
}

TEST(LogLinePrefixTest, NumbersAtTheirLimitsPrintWhole) {
  logging::LogLineStamp stamp;
  stamp.process_id = -2147483647 - 1;
  stamp.thread_id = 0;
  stamp.month = 1;
  stamp.day = 1;
  stamp.tick_count = 18446744073709551615u;
  std::string prefix;
  logging::AppendLogLinePrefix(logging::LogLineItems{true, true, true, true}, stamp,
                               logging::LOG_INFO, "n.cc", 2147483647, &prefix);
  EXPECT_EQ("[-2147483648:0:0101/00:00:00.000:18446744073709551615:I:n.cc(2147483647)] ", prefix);
}

TEST(LogRecordTest, RecordIsLengthMarkerAndScrambledText) {
  const std::string text(100, 'x');
  std::string record;
  logging::AppendScrambledRecord(text, &record);
  ASSERT_EQ(105u, record.size());
  EXPECT_EQ(100, static_cast<unsigned char>(record[0]));
  EXPECT_EQ(0, record[1]);
  EXPECT_EQ(0, record[2]);
  EXPECT_EQ(0, record[3]);
  EXPECT_EQ(0xA7, static_cast<unsigned char>(record[4]));
  EXPECT_EQ(record.find('x'), std::string::npos) << "text is stored scrambled";
  EXPECT_EQ('x' ^ 0xA7, static_cast<unsigned char>(record[5]));
  EXPECT_EQ(std::vector<std::string>{text}, DecodeRecords(record));

  // A length above 255 uses the higher bytes, little-endian.
  std::string long_record;
  logging::AppendScrambledRecord(std::string(0x1234, 'y'), &long_record);
  EXPECT_EQ(0x34, static_cast<unsigned char>(long_record[0]));
  EXPECT_EQ(0x12, static_cast<unsigned char>(long_record[1]));
}

class LogRecordReaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }

  std::vector<std::string> Read(const std::string& bytes,
                                logging::LogRecordReader::Status* last,
                                uint64_t* offset) {
    const base::FilePath path = dir_.GetPath().Append("r.log");
    base::WriteFile(path, bytes.data(), static_cast<int>(bytes.size()));
    FILE* file = fopen(path.value().c_str(), "rb");
    logging::LogRecordReader reader(file);
    std::vector<std::string> texts;
    std::string text;
    while ((*last = reader.Next(&text)) == logging::LogRecordReader::Status::kRecord)
      texts.push_back(text);
    *offset = reader.record_offset();
    fclose(file);
    return texts;
  }

  base::ScopedTempDir dir_;
};

TEST_F(LogRecordReaderTest, ReadsRecordsAndStopsAtDamage) {
  std::string two;
  logging::AppendScrambledRecord("first\n", &two);
  logging::AppendScrambledRecord("", &two);
  logging::AppendScrambledRecord("third\n", &two);
  const size_t first_two = 5 + 6 + 5;

  logging::LogRecordReader::Status last;
  uint64_t offset = 0;
  EXPECT_EQ((std::vector<std::string>{"first\n", "", "third\n"}), Read(two, &last, &offset));
  EXPECT_EQ(logging::LogRecordReader::Status::kEnd, last);

  // Plain text is no record: its fifth byte is not the marker.
  EXPECT_TRUE(Read("plain text line\n", &last, &offset).empty());
  EXPECT_EQ(logging::LogRecordReader::Status::kBadMarker, last);

  // Cut inside the third record's text, then inside its header.
  EXPECT_EQ(2u, Read(two.substr(0, two.size() - 1), &last, &offset).size());
  EXPECT_EQ(logging::LogRecordReader::Status::kTruncated, last);
  EXPECT_EQ(first_two, offset);
  EXPECT_EQ(2u, Read(two.substr(0, first_two + 3), &last, &offset).size());
  EXPECT_EQ(logging::LogRecordReader::Status::kTruncated, last);

  // A huge length field on a short file is a truncation, not an allocation.
  std::string huge("\xff\xff\xff\x7f", 4);
  huge.push_back(static_cast<char>(kKey));
  huge += "abc";
  EXPECT_TRUE(Read(huge, &last, &offset).empty());
  EXPECT_EQ(logging::LogRecordReader::Status::kTruncated, last);
}

class LoggingTest : public testing::Test {
 protected:
  ScopedTestLogFile log_;
};

TEST_F(LoggingTest, FileHoldsOneScrambledRecordPerLineFromEveryThread) {
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i)
        LOG(WARNING) << "thread " << t << " line " << i;
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  LOG(INFO) << "below the minimum";
  LOG(WARNING);  // an empty message is still a record

  std::string raw;
  ASSERT_TRUE(base::ReadFileToString(log_.path(), &raw));
  EXPECT_EQ(std::string::npos, raw.find("thread 0 line")) << "no plain text in the file";

  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(static_cast<size_t>(kThreads * kLinesPerThread + 1), records.size());
  std::vector<int> seen(kThreads, 0);
  for (const std::string& record : records) {
    EXPECT_TRUE(std::regex_search(record, kFilePrefix)) << record;
    ASSERT_EQ('\n', record.back());
    EXPECT_NE(std::string::npos, record.find(":W:logging_unittest.cc(")) << record;
    int t = -1;
    int i = -1;
    if (sscanf(record.c_str() + record.find("] ") + 2, "thread %d line %d", &t, &i) == 2) {
      ASSERT_GE(t, 0);
      ASSERT_LT(t, kThreads);
      EXPECT_EQ(seen[t], i) << "lines of one thread keep their order";
      ++seen[t];
    }
  }
  const std::string& empty = records.back();
  EXPECT_EQ(empty.size() - 1, empty.find("] ") + 2) << "prefix and newline only: " << empty;
}

TEST_F(LoggingTest, ErrorReachesStandardErrorAsPlainTextWarningDoesNot) {
  testing::internal::CaptureStderr();
  LOG(WARNING) << "quiet warning";
  LOG(ERROR) << "loud error 42";
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("quiet warning"));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(err, match, std::regex(R"(\[\d+:[^\]]*:E:logging_unittest\.cc\(\d+\)\] loud error 42\n)")))
      << err;
  EXPECT_TRUE(log_.HasLine(":W:", "quiet warning"));
  EXPECT_TRUE(log_.HasLine(":E:", "loud error 42"));
}

TEST_F(LoggingTest, ErrnoLinesEndWithTheSystemText) {
  errno = ENOENT;
  PLOG(ERROR) << "open settings";
  EXPECT_TRUE(log_.HasLine(":E:", "open settings: No such file or directory (2)\n"));
  EXPECT_EQ("Permission denied (13)", logging::SystemErrorCodeToString(EACCES));
}

TEST_F(LoggingTest, NotReachedIsAnErrorLine) {
  logging::LogErrorNotReached("dir/where.cc", 12);
  EXPECT_TRUE(log_.HasLine(":E:where.cc(12)] ", "NOTREACHED() hit.\n"));
}

TEST_F(LoggingTest, ReadLastLogContentsEndsAtTheFilePosition) {
  LOG(WARNING) << "some line";
  std::string raw;
  ASSERT_TRUE(base::ReadFileToString(log_.path(), &raw));
  EXPECT_EQ(raw, logging::ReadLastLogContents(raw.size() + 1000));
  EXPECT_EQ(raw.substr(raw.size() - 7), logging::ReadLastLogContents(7));
  LOG(WARNING) << "more";  // still appends after reading
  EXPECT_EQ(2u, log_.Records().size());
  logging::CloseLogFile();
  EXPECT_EQ("", logging::ReadLastLogContents(10));
}

TEST_F(LoggingTest, ClosedFileIsReopenedByTheNextLine) {
  LOG(WARNING) << "before";
  logging::CloseLogFile();
  LOG(WARNING) << "after";
  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_NE(std::string::npos, records[1].find("after"));
}

TEST_F(LoggingTest, MinimumLevelIsCappedAtFatal) {
  logging::SetMinLogLevel(9);
  EXPECT_EQ(logging::LOG_FATAL, logging::GetMinLogLevel());
  EXPECT_FALSE(logging::ShouldCreateLogMessage(logging::LOG_ERROR));
  logging::SetMinLogLevel(logging::LOG_WARNING);
  EXPECT_TRUE(logging::ShouldCreateLogMessage(logging::LOG_WARNING));
  EXPECT_FALSE(logging::ShouldCreateLogMessage(logging::LOG_INFO));
}

// Lines share a stream per thread: nothing of one line may leak into the
// next, and a line logged while another is being built stays separate.
struct LogsWhenPrinted {};
std::ostream& operator<<(std::ostream& out, const LogsWhenPrinted&) {
  LOG(WARNING) << "inner line";
  return out << "printed";
}

TEST_F(LoggingTest, LinesDoNotShareStreamState) {
  LOG(WARNING) << std::hex << std::setw(6) << std::setfill('*') << 255 << std::boolalpha
               << true;
  LOG(WARNING) << 255 << " " << true << " " << 1.0 / 3;
  LOG(WARNING) << "outer " << LogsWhenPrinted() << " end";
  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(4u, records.size());
  EXPECT_NE(std::string::npos, records[0].find("] ****fftrue\n")) << records[0];
  EXPECT_NE(std::string::npos, records[1].find("] 255 1 0.333333\n")) << records[1];
  EXPECT_NE(std::string::npos, records[2].find("] inner line\n")) << records[2];
  EXPECT_NE(std::string::npos, records[3].find("] outer printed end\n")) << records[3];
}

// The record is finished in the buffer the message was streamed into, in
// front of it; a prefix longer than the room kept there, or a long
// message, must still give whole records.
TEST_F(LoggingTest, LongPrefixesAndLongMessagesGiveWholeRecords) {
  const std::string long_name = std::string(300, 'n') + ".cc";
  const std::string long_message(40000, 'm');
  logging::LogMessage(long_name.c_str(), 12, logging::LOG_WARNING).stream() << "after a long name";
  LOG(WARNING) << long_message;
  logging::LogMessage(long_name.c_str(), 13, logging::LOG_WARNING).stream() << long_message;
  LOG(WARNING) << "short";
  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(4u, records.size());
  EXPECT_NE(std::string::npos, records[0].find(":W:" + long_name + "(12)] after a long name\n"))
      << records[0];
  EXPECT_NE(std::string::npos, records[1].find("] " + long_message + "\n"));
  EXPECT_NE(std::string::npos, records[2].find(":W:" + long_name + "(13)] " + long_message + "\n"));
  for (const std::string& record : records)
    EXPECT_TRUE(std::regex_search(record, kFilePrefix)) << record.substr(0, 80);
  EXPECT_NE(std::string::npos, records[3].find("] short\n")) << records[3];
}

// A thread-local object that logs from its destructor, after the thread's
// own logging buffers may be gone.
struct LogsAtThreadExit {
  ~LogsAtThreadExit() { LOG(WARNING) << "at thread exit " << 7; }
};

TEST_F(LoggingTest, LinesAtThreadExitAreWritten) {
  std::thread([] {
    static thread_local LogsAtThreadExit logs_at_exit;
    (void)logs_at_exit;  // made before the logging buffers: destroyed after them
    LOG(WARNING) << "thread running";
  }).join();
  EXPECT_TRUE(log_.HasLine(":W:", "] thread running\n"));
  EXPECT_TRUE(log_.HasLine(":W:", "] at thread exit 7\n"));
}

base::Time g_frozen_now;
base::Time FrozenNow() {
  return g_frozen_now;
}

TEST_F(LoggingTest, FlushWithinTheSameInstantIsDeferredToTheThreadsLoop) {
  base::MessageLoop loop;
  g_frozen_now = base::Time::Now();
  base::subtle::ScopedTimeClockOverrides clock(&FrozenNow, nullptr);
  LOG(WARNING) << "first";   // the clock moved since the last flush: at once
  LOG(WARNING) << "second";  // the same instant: deferred
  LOG(WARNING) << "third";   // one deferred flush is pending already
  EXPECT_EQ(1u, ReadLogRecords(log_.path()).size()) << "on disk before the loop ran";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(3u, ReadLogRecords(log_.path()).size());
}

// A line due at once while deferred lines still wait in the stream goes
// out behind them, and reading the log back in between loses nothing.
TEST_F(LoggingTest, LineDueAtOnceFollowsTheDeferredOnes) {
  base::MessageLoop loop;
  g_frozen_now = base::Time::Now();
  base::subtle::ScopedTimeClockOverrides clock(&FrozenNow, nullptr);
  LOG(WARNING) << "first";
  LOG(WARNING) << "second";  // deferred
  EXPECT_EQ(1u, ReadLogRecords(log_.path()).size());
  g_frozen_now += base::TimeDelta::FromMilliseconds(5);
  LOG(WARNING) << "third";  // due: flushes "second" with it
  std::vector<std::string> records = ReadLogRecords(log_.path());
  ASSERT_EQ(3u, records.size());
  const std::string raw = logging::ReadLastLogContents(1 << 20);
  g_frozen_now += base::TimeDelta::FromMilliseconds(5);
  LOG(WARNING) << "fourth";  // after a read of the file
  base::RunLoop().RunUntilIdle();
  records = ReadLogRecords(log_.path());
  ASSERT_EQ(4u, records.size());
  const char* const kTexts[] = {"] first\n", "] second\n", "] third\n", "] fourth\n"};
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_NE(std::string::npos, records[i].find(kTexts[i])) << records[i];
  std::string on_disk;
  ASSERT_TRUE(base::ReadFileToString(log_.path(), &on_disk));
  EXPECT_EQ(0u, on_disk.find(raw)) << "the read returned the file as it was";
  EXPECT_LT(raw.size(), on_disk.size());
}

TEST_F(LoggingTest, ThreadsWithLoopsShareTheFlushBookkeeping) {
  constexpr int kThreads = 4;
  constexpr int kLines = 100;
  std::vector<std::unique_ptr<base::Thread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(new base::Thread("logger" + std::to_string(t)));
    ASSERT_TRUE(threads.back()->Start());
    threads.back()->task_runner()->PostTask(FROM_HERE, base::Bind([] {
                                              for (int i = 0; i < kLines; ++i)
                                                LOG(WARNING) << "looped line " << i;
                                            }));
  }
  for (std::unique_ptr<base::Thread>& thread : threads)
    thread->Stop();  // runs the deferred flushes still queued
  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(static_cast<size_t>(kThreads * kLines), records.size());
  for (const std::string& record : records)
    ASSERT_TRUE(std::regex_search(record, kFilePrefix)) << record;
}

class RecordingLogObserver final : public lumora::LogMessageObserver {
 public:
  void OnLogMessage(const std::string& text) override {
    texts.push_back(text);
    LOG(WARNING) << "logged by the observer";
  }
  std::vector<std::string> texts;
};

TEST_F(LoggingTest, LogHookSeesPlainLinesOnlyWhenEnabled) {
  RecordingLogObserver observer;
  lumora::LogMessageHook().AddObserver(&observer);
  LOG(WARNING) << "hooks off";
  EXPECT_TRUE(observer.texts.empty());

  lumora::SetObserverHooksEnabled(true);
  LOG(WARNING) << "hooks on";
  lumora::SetObserverHooksEnabled(false);
  lumora::LogMessageHook().RemoveObserver(&observer);

  ASSERT_EQ(1u, observer.texts.size()) << "the observer's own line is not redelivered";
  EXPECT_TRUE(std::regex_search(observer.texts[0], kFilePrefix));
  EXPECT_NE(std::string::npos, observer.texts[0].find("] hooks on\n"));
  EXPECT_TRUE(log_.HasLine(":W:", "logged by the observer")) << "but it reaches the file";
}

TEST_F(LoggingTest, DeleteOldFileStartsEmpty) {
  LOG(WARNING) << "old content";
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = log_.path().value().c_str();
  settings.scramble = true;
  settings.delete_old = logging::DELETE_OLD_LOG_FILE;
  ASSERT_TRUE(logging::InitLogging(settings));
  LOG(WARNING) << "new content";
  const std::vector<std::string> records = log_.Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_NE(std::string::npos, records[0].find("new content"));
}

TEST(LoggingSetUpTest, FileThatCannotOpenFailsTheSetUp) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("missing").Append("x.log").value();
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = path.c_str();
  EXPECT_FALSE(logging::InitLogging(settings));
  testing::internal::CaptureStderr();
  LOG(ERROR) << "still on stderr";
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("still on stderr"));
  RestoreDefaultLogging();
}

TEST(LoggingDeathTest, FailedCheckEndsTheProcessAfterWritingTheLine) {
  // Forked without re-running the test, so the child writes to this temp dir.
  GTEST_FLAG_SET(death_test_style, "fast");
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("fatal.log");
  const int answer = 41;
  EXPECT_DEATH(
      {
        LogToScrambledFile(path);
        CHECK(answer == 42) << "the answer was " << answer;
      },
      R"(:F:logging_unittest\.cc\([0-9]+\)\] Check failed: answer == 42\. the answer was 41)");

  const std::vector<std::string> records = ReadLogRecords(path);
  ASSERT_EQ(1u, records.size());
  EXPECT_TRUE(std::regex_search(records[0], kFilePrefix)) << records[0];
  EXPECT_NE(std::string::npos, records[0].find("Check failed: answer == 42. the answer was 41\n"))
      << "a stack trace follows the message: " << records[0];
}

TEST(LoggingDeathTest, FailedComparisonPrintsBothValues) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const int answer = 41;
  const char* const missing = nullptr;
  EXPECT_DEATH(
      {
        logging::InitLogging(logging::LoggingSettings());
        CHECK_EQ(answer, 42) << " asked twice";
      },
      R"(Check failed: answer == 42 \(41 vs\. 42\) asked twice)");
  EXPECT_DEATH(
      {
        logging::InitLogging(logging::LoggingSettings());
        CHECK_NE(missing, nullptr);
      },
      R"(Check failed: missing != nullptr \(nullptr vs\. nullptr\))");
}

enum class Colour { kRed = 3 };
struct NoPrint {
  bool operator==(const NoPrint&) const { return false; }
};

TEST(CheckOpTest, TextNamesTheExpressionAndBothValues) {
  auto text = [](std::string* result) {
    std::string copy = result ? *result : "(passed)";
    delete result;
    return copy;
  };
  EXPECT_EQ("a == b (1 vs. 2)", text(logging::CheckEQImpl(1, 2, "a == b")));
  EXPECT_EQ("(passed)", text(logging::CheckEQImpl(2, 2, "a == b")));
  EXPECT_EQ("s < t (\"b\" vs. \"a\")",
            text(logging::CheckLTImpl(std::string("\"b\""), std::string("\"a\""), "s < t")));
  int seven = 7;
  const char* no_name = nullptr;
  const std::string pointers =
      text(logging::CheckEQImpl(static_cast<int*>(nullptr), &seven, "p == q"));
  EXPECT_EQ(0u, pointers.rfind("p == q (nullptr vs. 0x", 0)) << pointers;
  EXPECT_EQ("n == m (nullptr vs. abc)", text(logging::CheckEQImpl(no_name, "abc", "n == m")));
  EXPECT_EQ("c != d (3 vs. 3)", text(logging::CheckNEImpl(Colour::kRed, Colour::kRed, "c != d")));
  EXPECT_EQ("x == y ((unprintable) vs. (unprintable))",
            text(logging::CheckEQImpl(NoPrint(), NoPrint(), "x == y")));
}

TEST(CheckOpTest, PassingChecksEvaluateEachValueOnceAndNoMessage) {
  int calls = 0;
  auto next = [&calls] { return ++calls; };
  int streamed = 0;
  auto stream_cost = [&streamed] { return ++streamed; };
  CHECK_EQ(next(), 1) << stream_cost();
  CHECK_LT(next(), 3) << stream_cost();
  CHECK_GE(next(), next() - 1);
  EXPECT_EQ(4, calls);
  EXPECT_EQ(0, streamed);

  // The macro is one statement: an "else" after it belongs to the caller.
  bool in_else = false;
  if (calls == 0)
    CHECK_EQ(calls, 0);
  else
    in_else = true;
  EXPECT_TRUE(in_else);
}

// With an assert handler on the stack the handler has the FATAL line in
// place of the end of the process; without one the line ends it again.
TEST(LoggingDeathTest, AnAssertHandlerTakesTheFatalLineAndTheProcessGoesOn) {
  GTEST_FLAG_SET(death_test_style, "fast");
  logging::InitLogging(logging::LoggingSettings());
  struct Seen {
    std::string message;
    std::string file;
    bool with_stack = false;
    int calls = 0;
  } seen;
  bool after = false;
  {
    logging::ScopedLogAssertHandler handler(base::Bind(
        [](Seen* seen, const char* file, int, base::StringPiece message, base::StringPiece stack) {
          ++seen->calls;
          seen->message = std::string(message);
          seen->file = strrchr(file, '/') + 1;
          seen->with_stack = stack.find("#0") != base::StringPiece::npos;
        },
        &seen));
    LOG(FATAL) << "fatal words";
    after = true;
  }
  EXPECT_TRUE(after) << "the statement after the FATAL line ran";
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ("fatal words", seen.message);
  EXPECT_EQ("logging_unittest.cc", seen.file);
  EXPECT_TRUE(seen.with_stack);
  EXPECT_DEATH(
      {
        logging::InitLogging(logging::LoggingSettings());
        LOG(FATAL) << "no handler now";
      },
      "no handler now");
}

// What a line looks like on standard error before the log-file set-up:
// the time stamp is the only optional prefix item. POSIX regular
// expressions, as the death tests take them.
#define EARLY_PREFIX(letter) \
  "\\[[0-9]{4}/[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}:" letter ":logging_unittest\\.cc\\([0-9]+\\)\\] "

// Set for the child of the test below: a static initialiser of this binary
// logs, as some of the program's do before main() runs.
constexpr char kLogAtStaticInit[] = "LUMORA_TEST_LOG_AT_STATIC_INIT";
const bool kLoggedAtStaticInit = [] {
  if (!getenv(kLogAtStaticInit))
    return false;
  LOG(INFO) << "from a static initialiser";
  return true;
}();

// The death tests below run the binary again for the one test, so their
// statements see the logging exactly as a process starts with it: nothing
// here has set it up.
TEST(LoggingAtStartDeathTest, LinesBeforeTheSetUpReachStandardErrorFromInfoOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool info_on = logging::GetMinLogLevel() == logging::LOG_INFO;
        LOG(INFO) << "early information " << 1;
        LOG(WARNING) << "early warning";
        logging::RawLog(logging::LOG_INFO, "raw information");
        exit(info_on ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "(^|\n)" EARLY_PREFIX("I") "early information 1\n" EARLY_PREFIX("W") "early warning\n"
      "raw information\n");
}

TEST(LoggingAtStartDeathTest, AssertHandlerTakesAFatalLineBeforeTheSetUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string seen;
        int calls = 0;
        {
          logging::ScopedLogAssertHandler handler(base::Bind(
              [](std::string* seen, int* calls, const char*, int, base::StringPiece message,
                 base::StringPiece) {
                ++*calls;
                *seen = std::string(message);
              },
              &seen, &calls));
          const int answer = 41;
          LOG(FATAL) << "fatal at start";
          CHECK_EQ(answer, 42);
        }
        fprintf(stderr, "went on after %d lines, the last <%s>\n", calls, seen.c_str());
        exit(0);
      },
      testing::ExitedWithCode(0),
      "(^|\n)" EARLY_PREFIX("F") "fatal at start\n.*"
      "went on after 2 lines, the last <Check failed: answer == 42 \\(41 vs\\. 42\\)>\n");
}

TEST(LoggingAtStartDeathTest, StaticInitialisersLogWithThePrefix) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(0, setenv(kLogAtStaticInit, "1", 1));
  EXPECT_EXIT(exit(kLoggedAtStaticInit ? 0 : 1), testing::ExitedWithCode(0),
              "(^|\n)" EARLY_PREFIX("I") "from a static initialiser\n");
  unsetenv(kLogAtStaticInit);
}

#undef EARLY_PREFIX

// The developer tool reads what the program writes.
TEST_F(LoggingTest, LogReaderToolPrintsThePlainText) {
  // The tool is built in the same tree: look upwards from this binary.
  base::FilePath dir;
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &dir));
  std::string tool;
  for (; !dir.empty() && dir != dir.DirName(); dir = dir.DirName()) {
    const base::FilePath candidate = dir.Append("tools").Append("log_reader").Append("log_reader");
    if (base::PathExists(candidate)) {
      tool = candidate.value();
      break;
    }
  }
  ASSERT_FALSE(tool.empty()) << "log_reader is built with the tree";

  LOG(WARNING) << "first";
  LOG(ERROR) << "second";
  std::string bytes;
  ASSERT_TRUE(base::ReadFileToString(log_.path(), &bytes));
  const std::vector<std::string> records = DecodeRecords(bytes);
  ASSERT_EQ(2u, records.size());
  EXPECT_TRUE(std::regex_search(records[0], kFilePrefix)) << records[0];
  EXPECT_NE(std::string::npos, records[0].find(":W:logging_unittest.cc(")) << records[0];
  EXPECT_EQ("] first\n", records[0].substr(records[0].size() - 8));
  EXPECT_TRUE(std::regex_search(records[1], kFilePrefix)) << records[1];
  EXPECT_EQ("] second\n", records[1].substr(records[1].size() - 9));
  const std::string expected = records[0] + records[1];

  auto run = [&tool](const std::string& file, int* status) {
    std::string output;
    FILE* pipe = popen((tool + " '" + file + "' 2>&1").c_str(), "r");
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      output.append(buffer, got);
    *status = pclose(pipe);
    return output;
  };
  int status = -1;
  EXPECT_EQ(expected, run(log_.path().value(), &status));
  EXPECT_EQ(0, status);

  // A file made by hand in the format, and its text spelled out.
  const base::FilePath made = log_.path().DirName().Append("made.log");
  std::string record("\x03\x00\x00\x00\xa7", 5);
  for (char c : std::string("ok\n"))
    record.push_back(static_cast<char>(static_cast<unsigned char>(c) ^ 0xA7));
  record += std::string("\x00\x00\x00\x00\xa7", 5);  // an empty line's record
  base::WriteFile(made, record.data(), static_cast<int>(record.size()));
  EXPECT_EQ("ok\n", run(made.value(), &status));
  EXPECT_EQ(0, status);

  // A plain text file is refused with the offset where reading stopped.
  const base::FilePath plain = log_.path().DirName().Append("plain.txt");
  base::WriteFile(plain, "not a log\n", 10);
  EXPECT_NE(std::string::npos, run(plain.value(), &status).find("bad record marker at byte 0"));
  EXPECT_NE(0, status);
}

}  // namespace


namespace {

// How the child process below ends once it has logged.
enum class ExitRoad {
  // exit() on the thread whose loop would have run the deferred flush.
  kPlainExit,
  // As the program quits: the loop has ended, the last lines are logged
  // after it, and the process ends from there.
  kAfterTheLoopQuit,
  // The lines come from another thread with a loop, which is then held
  // for good, as the client threads are at quit.
  kFromAHeldThread,
  // The lines come from a static object's destructor, after the log's
  // exit handler ran, on the thread whose loop no longer runs.
  kFromAStaticDestructor,
};

struct ExitCase {
  const char* name;
  ExitRoad road;
};

void PrintTo(const ExitCase& exit_case, std::ostream* out) {
  *out << exit_case.name;
}

class LoggingAtExitTest : public testing::TestWithParam<ExitCase> {};

// Logs |count| numbered lines within one instant: each flush but the first
// is left to the thread's loop.
void LogLinesInOneInstant(int count) {
  for (int i = 0; i < count; ++i)
    LOG(WARNING) << "line " << i << " of the last instant";
}

// A static object of this binary, made before any test set the log up,
// so that it is destroyed after the log's exit handler ran: it logs this
// many lines then.
int g_lines_at_destruction = 0;
struct LogsAtDestruction {
  ~LogsAtDestruction() {
    if (g_lines_at_destruction > 0)
      LogLinesInOneInstant(g_lines_at_destruction);
  }
} g_logs_at_destruction;

// A child process logs and ends at once: every line written before a
// clean exit is in the file, whether or not its thread's loop ran the
// deferred flush.
TEST_P(LoggingAtExitTest, EveryLineBeforeACleanExitReachesTheFile) {
  GTEST_FLAG_SET(death_test_style, "fast");  // forked: the child writes into this temp dir
  constexpr int kLines = 5;
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("exit.log");
  const ExitRoad road = GetParam().road;
  EXPECT_EXIT(
      {
        LogToScrambledFile(path);
        g_frozen_now = base::Time::Now();
        base::subtle::ScopedTimeClockOverrides clock(&FrozenNow, nullptr);
        base::MessageLoop loop;
        switch (road) {
          case ExitRoad::kPlainExit:
            LogLinesInOneInstant(kLines);
            break;
          case ExitRoad::kAfterTheLoopQuit: {
            base::RunLoop run_loop;
            loop.task_runner()->PostTask(FROM_HERE, run_loop.QuitClosure());
            run_loop.Run();
            LogLinesInOneInstant(kLines);
            break;
          }
          case ExitRoad::kFromAHeldThread: {
            base::Thread thread("held");
            thread.Start();
            base::WaitableEvent logged(base::WaitableEvent::ResetPolicy::MANUAL,
                                       base::WaitableEvent::InitialState::NOT_SIGNALED);
            base::WaitableEvent never(base::WaitableEvent::ResetPolicy::MANUAL,
                                      base::WaitableEvent::InitialState::NOT_SIGNALED);
            thread.task_runner()->PostTask(FROM_HERE, base::Bind(
                                                          [](base::WaitableEvent* logged,
                                                             base::WaitableEvent* never) {
                                                            LogLinesInOneInstant(kLines);
                                                            logged->Signal();
                                                            never->Wait();
                                                          },
                                                          &logged, &never));
            logged.Wait();
            exit(0);  // the thread still holds
          }
          case ExitRoad::kFromAStaticDestructor:
            // One line now, so that those at exit fall in the same instant.
            LOG(WARNING) << "before the exit";
            g_lines_at_destruction = kLines;
            break;
        }
        exit(0);
      },
      testing::ExitedWithCode(0), "");

  std::vector<std::string> records = ReadLogRecords(path);
  if (road == ExitRoad::kFromAStaticDestructor) {
    ASSERT_FALSE(records.empty());
    EXPECT_NE(std::string::npos, records.front().find("] before the exit\n"));
    records.erase(records.begin());
  }
  ASSERT_EQ(static_cast<size_t>(kLines), records.size()) << GetParam().name;
  for (int i = 0; i < kLines; ++i) {
    EXPECT_TRUE(std::regex_search(records[i], kFilePrefix)) << records[i];
    EXPECT_NE(std::string::npos,
              records[i].find("] line " + std::to_string(i) + " of the last instant\n"))
        << records[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         LoggingAtExitTest,
                         testing::Values(ExitCase{"PlainExit", ExitRoad::kPlainExit},
                                         ExitCase{"AfterTheLoopQuit", ExitRoad::kAfterTheLoopQuit},
                                         ExitCase{"FromAHeldThread", ExitRoad::kFromAHeldThread},
                                         ExitCase{"FromAStaticDestructor",
                                                  ExitRoad::kFromAStaticDestructor}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
