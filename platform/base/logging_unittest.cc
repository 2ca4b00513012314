#include "base/logging.h"

#include <stdlib.h>

#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace logging {
namespace {

struct SeenLine {
  std::string room;
  std::string message;
};

std::vector<SeenLine>* g_seen = nullptr;

bool Record(LogSeverity /*severity*/, const char* /*file*/, int /*line*/, LogLine& log_line) {
  g_seen->push_back({log_line.text.substr(0, log_line.message_start), log_line.message()});
  // The handler may write into the room and extend the line in place.
  log_line.text.replace(0, log_line.message_start, log_line.message_start, '#');
  log_line.text.append(" and more");
  return true;
}

// Streams a line whose operator<< logs a line of its own.
struct LogsWhileStreamed {};
std::ostream& operator<<(std::ostream& out, const LogsWhileStreamed&) {
  LOG(WARNING) << "inner";
  return out << "outer part";
}

class LoggingLineTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    previous_ = GetLogMessageHandler();
    SetLogMessageHandler(&Record);
  }
  void TearDown() override {
    SetLogMessageHandler(previous_);
    SetLogLineRoom(0);
    g_seen = nullptr;
  }

  std::vector<SeenLine> seen_;
  LogMessageHandlerFunction previous_ = nullptr;
};

TEST_F(LoggingLineTest, MessageFollowsTheRoomAskedFor) {
  for (size_t room : {size_t{0}, size_t{7}, size_t{300}}) {
    SetLogLineRoom(room);
    LOG(WARNING) << "value " << 42;
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(room, seen_.back().room.size());
    EXPECT_EQ("value 42", seen_.back().message);
  }
}

TEST_F(LoggingLineTest, NothingOfOneLineCarriesIntoTheNext) {
  SetLogLineRoom(16);
  LOG(WARNING) << std::hex << std::setfill('*') << std::setw(6) << 255 << " first line, longer";
  LOG(WARNING) << 255 << std::setw(4) << 1;
  ASSERT_EQ(2u, seen_.size());
  EXPECT_EQ("****ff first line, longer", seen_[0].message);
  // Neither the text, the base, the fill nor what the handler wrote.
  EXPECT_EQ("255   1", seen_[1].message);
}

TEST_F(LoggingLineTest, IntegersPrintAsAPlainStreamPrintsThem) {
  // Each streams a value with its formatting into the line and into a plain
  // stream; the two must agree, fast decimal path or not.
  using Streamer = void (*)(std::ostream&);
  const Streamer cases[] = {
      [](std::ostream& out) { out << 0 << ' ' << -1 << ' ' << 7; },
      [](std::ostream& out) {
        out << std::numeric_limits<int>::min() << ' ' << std::numeric_limits<int>::max();
      },
      [](std::ostream& out) {
        out << std::numeric_limits<long long>::min() << ' '
            << std::numeric_limits<long long>::max();
      },
      [](std::ostream& out) {
        out << std::numeric_limits<unsigned long long>::max() << ' '
            << std::numeric_limits<unsigned>::max() << ' '
            << std::numeric_limits<short>::min() << ' '
            << std::numeric_limits<unsigned short>::max();
      },
      [](std::ostream& out) { out << std::hex << 255 << ' ' << -1 << std::dec << ' ' << 255; },
      [](std::ostream& out) { out << std::oct << std::showbase << 8 << ' ' << 0; },
      [](std::ostream& out) { out << std::showpos << 5 << ' ' << -5 << ' ' << 0; },
      [](std::ostream& out) {
        out << std::setw(6) << -42 << '|' << std::left << std::setw(4) << 7 << '|' << 7;
      },
      [](std::ostream& out) {
        out << std::internal << std::setfill('0') << std::setw(5) << -3;
      },
      [](std::ostream& out) { out << std::uppercase << std::hex << 48879 << ' ' << 1.5; },
      [](std::ostream& out) { out << true << ' ' << std::boolalpha << false << ' ' << 2.25; },
  };
  for (const Streamer stream_in : cases) {
    std::ostringstream expected;
    stream_in(expected);
    stream_in(LogMessage(__FILE__, __LINE__, LOG_WARNING).stream());
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(expected.str(), seen_.back().message);
  }
}

TEST_F(LoggingLineTest, LongLinesGrowAndStayWhole) {
  SetLogLineRoom(40);
  for (size_t size : {size_t{255}, size_t{256}, size_t{257}, size_t{5000}, size_t{70000}}) {
    const std::string long_text(size, 'x');
    LOG(WARNING) << '<' << long_text << '>';
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ('<' + long_text + '>', seen_.back().message) << size;
    EXPECT_EQ(40u, seen_.back().room.size());
  }
  // Character by character too, through the stream's overflow.
  std::string streamed;
  {
    LogMessage message(__FILE__, __LINE__, LOG_WARNING);
    for (int i = 0; i < 1000; ++i) {
      message.stream().put(static_cast<char>('a' + i % 26));
      streamed.push_back(static_cast<char>('a' + i % 26));
    }
  }
  EXPECT_EQ(streamed, seen_.back().message);
  LOG(WARNING) << "short again";
  EXPECT_EQ("short again", seen_.back().message);
}

TEST_F(LoggingLineTest, LineLoggedWhileAnotherIsBuiltGetsItsOwnBuffer) {
  SetLogLineRoom(8);
  LOG(WARNING) << "before " << LogsWhileStreamed() << " after";
  ASSERT_EQ(2u, seen_.size());
  EXPECT_EQ("inner", seen_[0].message);
  EXPECT_EQ(8u, seen_[0].room.size());
  EXPECT_EQ("before outer part after", seen_[1].message);
}

// Run again as a fresh process, so that the statements see the logging as
// a process starts with it: no handler, every line from INFO on.
TEST(LoggingAtStartDeathTest, InfoLinesReachStandardErrorWithoutAHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool info_on = GetMinLogLevel() == LOG_INFO;
        LOG(INFO) << "information " << 7;
        exit(info_on ? 0 : 1);
      },
      testing::ExitedWithCode(0), "\\[INFO:logging_unittest\\.cc\\([0-9]+\\)\\] information 7\n");
}

}  // namespace
}  // namespace logging
