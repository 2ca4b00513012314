#include "common/test/log_capture_test_util.h"

#include "gtest/gtest.h"

namespace {

bool WriteNothing(logging::LogSeverity, const char*, int, logging::LogLine&) {
  return true;
}

// A test may open a second capture while the first still lives: each keeps
// the lines of its own lifetime, and the first still reads its own after
// the second has gone.
TEST(ScopedLogCaptureTest, NestedCapturesEachHoldTheLinesOfTheirLifetime) {
  ScopedLogCapture outer;
  LOG(WARNING) << "before the inner one";
  {
    ScopedLogCapture inner;
    LOG(WARNING) << "while both live";
    EXPECT_TRUE(inner.Contains(logging::LOG_WARNING, "while both live"));
    EXPECT_FALSE(inner.Contains(logging::LOG_WARNING, "before the inner one"));
  }
  LOG(WARNING) << "after the inner one";
  EXPECT_TRUE(outer.Contains(logging::LOG_WARNING, "before the inner one"));
  EXPECT_TRUE(outer.Contains(logging::LOG_WARNING, "while both live"));
  EXPECT_TRUE(outer.Contains(logging::LOG_WARNING, "after the inner one"));
  EXPECT_EQ(3u, outer.lines().size());
}

TEST(ScopedLogCaptureTest, TheHandlerBeforeComesBackWhenTheLastGoes) {
  const logging::LogMessageHandlerFunction before = logging::GetLogMessageHandler();
  logging::SetLogMessageHandler(&WriteNothing);
  {
    ScopedLogCapture first;
    ScopedLogCapture second;
  }
  EXPECT_EQ(&WriteNothing, logging::GetLogMessageHandler());
  logging::SetLogMessageHandler(before);
}

}  // namespace
