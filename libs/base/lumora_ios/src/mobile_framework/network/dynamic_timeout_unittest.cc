/*
 * Checks the grading of results, the ring and the state machine built on it, with the network type
 * supplied by a replaceable test function. The ring tests read the stored grade back through
 * CountLast. The state tests feed fixed error codes and timings to a DynamicTimeout of their own
 * and compare state and time-outs afterwards. The last test uses the process-wide instance, which
 * outlives it, and so resets it before and after use.
 */
#include "network/dynamic_timeout.h"

#include <string>
#include <vector>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/network_type.h"

namespace network {
namespace {

// The source is a plain function without arguments, so the type it reports has to come from a
// global. Changing g_type takes effect at the next query, with no need to install the source
// again.
int32_t g_type = kNetworkTypeWifi;
int32_t TestNetworkType() {
  return g_type;
}

class DynamicTimeoutTest : public testing::Test {
 protected:
  void SetUp() override {
    g_type = kNetworkTypeWifi;
    SetNetworkTypeSource(&TestNetworkType);
  }
  void TearDown() override { SetNetworkTypeSource(nullptr); }

  // 100 ms to connect and 500 ms in total for 1000 bytes is inside the limits of every network
  // type, so these count as good after a switch to cellular too.
  void Good(int times) {
    for (int i = 0; i < times; ++i)
      timeout_.Update(0, 100, 500, 1000);
  }
  // Relies on 3 being PROTOCOL_ERROR_TIMEOUT, just as Good relies on 0 being PROTOCOL_ERROR_OK;
  // with another value the results would be stored as 0 and LOW would not be reached.
  void TimedOut(int times) {
    for (int i = 0; i < times; ++i)
      timeout_.Update(3, 0, 10000, 0);
  }

  DynamicTimeout timeout_;
};

// The rows sit on the limits and one step beyond them: the limits are inclusive, so 500 ms to
// connect on Wi-Fi is fast and 501 ms is not. A connect time or a total time over its limit is
// enough to lose the grade.
TEST(TaskResultRecoderTest, FastMeansConnectAndTotalWithinTheLimitsOfTheNetworkAndSize) {
  struct Case {
    int32_t type;
    int64_t connect_ms;
    int64_t total_ms;
    int64_t bytes;
    int32_t stored;
  } cases[] = {
      {kNetworkTypeWifi, 500, 1000, 9999, 1},
      {kNetworkTypeWifi, 501, 1000, 9999, 0},
      {kNetworkTypeWifi, 500, 1001, 9999, 0},
      {kNetworkTypeCellular, 800, 1500, 9999, 1},
      {kNetworkTypeWifi, 100, 3000, 10000, 1},
      {kNetworkTypeCellular, 100, 1500, 299999, 1},
      {kNetworkTypeCellular, 100, 5001, 299999, 0},
      {kNetworkTypeWifi, 100, 1500, 300000, 0},   // 300000 bytes: 1000 ms
      {kNetworkTypeWifi, 100, 2000, 400000, 1},   // 400000 bytes: 2000 ms
      {kNetworkTypeNone, 800, 1500, 100, 1},      // not Wi-Fi: second values
  };
  for (const Case& c : cases) {
    g_type = c.type;
    SetNetworkTypeSource(&TestNetworkType);
    TaskResultRecoder recorder(10);
    recorder.AddResult(1, c.connect_ms, c.total_ms, c.bytes);
    // Counting both values shows that the entry is exactly 0 or 1: a stored 1 gives no zeros and a
    // single one.
    EXPECT_EQ(1 - c.stored, recorder.CountLast(1, 0)) << c.bytes << " " << c.total_ms;
    EXPECT_EQ(c.stored, recorder.CountLast(1, 1)) << c.bytes << " " << c.total_ms;
  }
  // There is no fixture here to take the source away again.
  SetNetworkTypeSource(nullptr);
}

TEST(TaskResultRecoderTest, CountLastWalksBackwardsAndWraps) {
  TaskResultRecoder recorder(3);
  EXPECT_EQ(0, recorder.CountLast(0, 0));
  EXPECT_EQ(3, recorder.CountLast(3, 0));  // unwritten entries are 0
  recorder.AddResult(-1, 0, 0, 0);
  recorder.AddResult(0, 0, 0, 0);
  recorder.AddResult(-1, 0, 0, 0);
  recorder.AddResult(0, 0, 0, 0);  // overwrites the first
  // The ring now holds 0, 0, -1 with the next write at index 1. Reading backwards gives 0, -1, 0,
  // so the one time-out left is the second newest entry.
  EXPECT_EQ(1, recorder.CountLast(3, -1));
  EXPECT_EQ(1, recorder.CountLast(2, -1));
  EXPECT_EQ(0, recorder.CountLast(1, -1));
  EXPECT_EQ(2, recorder.CountLast(6, -1));  // walks round twice
}

// Each row: the network type, a run of outcomes, and the state and time-outs
// after it. "g" good, "t" time-out, "f" another failure, "s" slow success.
TEST_F(DynamicTimeoutTest, Transitions) {
  struct Case {
    const char* name;
    int32_t type;
    const char* outcomes;
    int32_t state;
    int64_t rw_ms;
    int64_t connect_ms;
  } cases[] = {
      {"start", kNetworkTypeWifi, "", DynamicTimeout::kStateNone, 10000, 10000},
      {"nine good stay", kNetworkTypeWifi, "ggggggggg", DynamicTimeout::kStateNone, 10000, 10000},
      {"ten good: high", kNetworkTypeWifi, "gggggggggg", DynamicTimeout::kStateHigh, 5000, 5000},
      {"high cellular", kNetworkTypeCellular, "gggggggggg", DynamicTimeout::kStateHigh, 10000,
       10000},
      {"a slow success breaks the run", kNetworkTypeWifi, "ggggsggggg", DynamicTimeout::kStateNone,
       10000, 10000},
      {"four time-outs: low", kNetworkTypeWifi, "ggtgtgtgtg", DynamicTimeout::kStateLow, 20000,
       20000},
      {"low cellular", kNetworkTypeCellular, "tttt", DynamicTimeout::kStateLow, 25000, 20000},
      {"other failures never low", kNetworkTypeWifi, "ffffffffff", DynamicTimeout::kStateNone,
       10000, 10000},
      {"high to none keeps high values", kNetworkTypeWifi, "ggggggggggt",
       DynamicTimeout::kStateNone, 5000, 5000},
      {"high stays on other failure", kNetworkTypeWifi, "ggggggggggf", DynamicTimeout::kStateHigh,
       5000, 5000},
      {"low to none after six good", kNetworkTypeWifi, "ttttgggggg", DynamicTimeout::kStateNone,
       20000, 20000},
      {"five good keep low", kNetworkTypeWifi, "ttttggggg", DynamicTimeout::kStateLow, 20000,
       20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_type = c.type;
    // A new object for each row keeps the ring and the state of one row out of the next.
    DynamicTimeout timeout;
    for (const char* p = c.outcomes; *p; ++p) {
      switch (*p) {
        case 'g': timeout.Update(0, 100, 500, 1000); break;
        // 5000 ms for 1000 bytes is over the limit, so this success is stored as 0: it is no
        // time-out, but it ends a run of good results.
        case 's': timeout.Update(0, 100, 5000, 1000); break;
        case 't': timeout.Update(3, 0, 10000, 0); break;
        case 'f': timeout.Update(11, 0, 10, 0); break;
      }
    }
    EXPECT_EQ(c.state, timeout.state());
    EXPECT_EQ(c.rw_ms, timeout.rw_timeout_ms());
    EXPECT_EQ(c.connect_ms, timeout.connect_timeout_ms());
  }
}

TEST_F(DynamicTimeoutTest, TransitionsAreLoggedAndAChangeOfNetworkShowsOnTheNextResult) {
  ScopedLogCapture log;
  Good(10);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[dynamic_timeout] NONE->HIGH"));
  g_type = kNetworkTypeCellular;
  // HIGH applies its values again after this result and now picks the cellular read-write value,
  // 10000 instead of 5000.
  Good(1);
  EXPECT_EQ(10000, timeout_.rw_timeout_ms());
  TimedOut(1);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[dynamic_timeout] HIGH->NONE"));
  // The time-out that ended HIGH is still in the ring, so three more make the four that LOW needs.
  TimedOut(3);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[dynamic_timeout] NONE->LOW"));
  EXPECT_EQ(25000, timeout_.rw_timeout_ms());
  Good(6);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[dynamic_timeout] LOW->NONE"));
}

TEST_F(DynamicTimeoutTest, ResetGoesBackToTheBaseValuesButKeepsTheRing) {
  Good(10);
  ASSERT_EQ(DynamicTimeout::kStateHigh, timeout_.state());
  g_type = kNetworkTypeCellular;
  timeout_.Reset();
  EXPECT_EQ(DynamicTimeout::kStateNone, timeout_.state());
  EXPECT_EQ(20000, timeout_.rw_timeout_ms());
  EXPECT_EQ(15000, timeout_.connect_timeout_ms());
  // The ten good results are still in the ring: one more moves to HIGH.
  Good(1);
  EXPECT_EQ(DynamicTimeout::kStateHigh, timeout_.state());
}

TEST_F(DynamicTimeoutTest, ProcessWideFunctionsShareOneState) {
  ResetDynamicTimeout();
  // The outcome does not depend on what earlier calls left in the ring. The newest entry is a
  // time-out, which rules out HIGH, and older time-outs could only bring LOW sooner, with the same
  // values.
  for (int i = 0; i < 4; ++i)
    UpdateDynamicTimeout(3, 0, 10000, 0);
  EXPECT_EQ(20000, GetDynamicRWTimeout());
  EXPECT_EQ(20000, GetDynamicConnectTimeout());
  ResetDynamicTimeout();
  EXPECT_EQ(10000, GetDynamicRWTimeout());
}

}  // namespace
}  // namespace network
