/*
 * Checks the defaults of a connection's configuration and the arithmetic of the growing intervals.
 * Two helpers feed a run of failures into a strategy and collect the answer to each, so a test can
 * compare a whole sequence at once. A growing strategy keeps both current intervals between calls,
 * so the order of calls inside a test matters: later expectations build on the failures and
 * successes before them. No timer or socket is involved; the intervals are plain numbers of
 * milliseconds.
 */
#include "network/tcp_connection_configuration.h"

#include <vector>

#include "gtest/gtest.h"

namespace network {
namespace {

using TimingStrategy = TcpConnectionConfiguration::TimingStrategy;

// The strategy keeps its state, so a second call goes on from where the first stopped. The
// starting interval is not in the result: the default strategy's list begins at 2000, not 1000.
std::vector<uint32_t> FailConnects(TimingStrategy* strategy, int times) {
  std::vector<uint32_t> intervals;
  for (int i = 0; i < times; ++i)
    intervals.push_back(strategy->OnConnectResult(false));
  return intervals;
}

std::vector<uint32_t> FailHeartbeats(TimingStrategy* strategy, int times) {
  std::vector<uint32_t> intervals;
  for (int i = 0; i < times; ++i)
    intervals.push_back(strategy->OnHeartbeatResult(false));
  return intervals;
}

TEST(TcpConnectionConfigurationTest, DefaultsAndStrategyReplacement) {
  TcpConnectionConfiguration config;
  EXPECT_EQ(60000u, config.task_timeout_ms);
  EXPECT_EQ(20000u, config.read_timeout_ms);
  EXPECT_EQ(3000u, config.keep_alive_reply_timeout_ms);
  EXPECT_EQ(102400u, config.read_buffer_size);
  EXPECT_EQ(102400u, config.write_chunk_size);
  ASSERT_NE(nullptr, config.GetTimingStrategy());
  EXPECT_EQ(TimingStrategy::kNever, config.GetTimingStrategy()->GetMultiSocketDelay());

  // The old strategy is deleted here, so a pointer taken from GetTimingStrategy() earlier would
  // dangle; the test fetches it anew for each check.
  config.SetTimingStrategy(std::make_unique<MultiSocketTcpTimingStrategy>());
  EXPECT_EQ(500u, config.GetTimingStrategy()->GetMultiSocketDelay());
  // A connection asks its strategy at every step: null brings the default back.
  config.SetTimingStrategy(nullptr);
  ASSERT_NE(nullptr, config.GetTimingStrategy());
  EXPECT_EQ(TimingStrategy::kNever, config.GetTimingStrategy()->GetMultiSocketDelay());
}

TEST(IncrementalTimingStrategyTest, DefaultReconnectsDoubleUpTo32Seconds) {
  DefaultTcpTimingStrategy strategy;
  EXPECT_EQ(1000u, strategy.GetReconnectInterval());
  // The fifth failure reaches the cap of 32 * 1000; from then on 64000 is cut back to 32000.
  EXPECT_EQ((std::vector<uint32_t>{2000, 4000, 8000, 16000, 32000, 32000, 32000}),
            FailConnects(&strategy, 7));
  EXPECT_EQ(32000u, strategy.GetReconnectInterval());
  // Failed connects leave the keep-alive alone.
  EXPECT_EQ(270000u, strategy.GetKeepAliveInterval());

  EXPECT_EQ(1000u, strategy.OnConnectResult(true));
  EXPECT_EQ(1000u, strategy.GetReconnectInterval());
  EXPECT_EQ(270000u, strategy.GetKeepAliveInterval());
}

TEST(IncrementalTimingStrategyTest, DefaultKeepAlivesDoubleUpTo8640Seconds) {
  DefaultTcpTimingStrategy strategy;
  // The cap is 32 * 270000 = 8640000, reached after five doublings, so the sixth failure changes
  // nothing.
  EXPECT_EQ((std::vector<uint32_t>{540000, 1080000, 2160000, 4320000, 8640000, 8640000}),
            FailHeartbeats(&strategy, 6));
  // Heartbeat failures leave the reconnect interval alone.
  EXPECT_EQ(1000u, strategy.GetReconnectInterval());
}

TEST(IncrementalTimingStrategyTest, AnySuccessResetsBothIntervals) {
  DefaultTcpTimingStrategy strategy;
  FailConnects(&strategy, 3);
  FailHeartbeats(&strategy, 1);
  // Both intervals must have left their first values here, or the resets checked below would prove
  // nothing: 1000 doubled three times is 8000.
  ASSERT_EQ(8000u, strategy.GetReconnectInterval());
  ASSERT_EQ(540000u, strategy.GetKeepAliveInterval());
  // A heartbeat success answers the keep-alive, and resets the reconnect too.
  EXPECT_EQ(270000u, strategy.OnHeartbeatResult(true));
  EXPECT_EQ(1000u, strategy.GetReconnectInterval());

  // Growth starts over from the first values, so the intervals stand at 4000 and 1080000 before
  // the next success.
  FailConnects(&strategy, 2);
  FailHeartbeats(&strategy, 2);
  // A connect success answers the reconnect, and resets the keep-alive too.
  EXPECT_EQ(1000u, strategy.OnConnectResult(true));
  EXPECT_EQ(270000u, strategy.GetKeepAliveInterval());
}

TEST(IncrementalTimingStrategyTest, LongLinkPolicyBaseCapsAt128Times) {
  MultiSocketTcpTimingStrategy strategy;
  std::vector<uint32_t> reconnects = FailConnects(&strategy, 9);
  EXPECT_EQ(2000u, reconnects.front());
  // The seventh failure gives 1000 * 2^7 = 128000, exactly the cap; the eighth and ninth stay
  // there.
  EXPECT_EQ(128000u, reconnects[6]);
  EXPECT_EQ(128000u, reconnects.back());
  std::vector<uint32_t> keep_alives = FailHeartbeats(&strategy, 9);
  EXPECT_EQ(540000u, keep_alives.front());
  EXPECT_EQ(34560000u, keep_alives.back());
  EXPECT_EQ(500u, strategy.GetMultiSocketDelay());
  EXPECT_EQ(500u, strategy.GetRemainingDelay(true));
  strategy.OnAddressFailed("10.0.0.1");
  EXPECT_EQ(128000u, strategy.GetReconnectInterval());
}

TEST(IncrementalTimingStrategyTest, LargeIntervalsStopAtTheCapInsteadOfWrapping) {
  // 3000000000 doubled does not fit 32 bits; the cap (and "never") holds.
  IncrementalTimingStrategy<3000000000u, 1, 0, 2, 4, false> strategy;
  // Growth gives 6000000000 and the cap 12000000000, so the smallest of the three limits is kNever
  // itself.
  EXPECT_EQ(TimingStrategy::kNever, strategy.OnConnectResult(false));
  EXPECT_EQ(TimingStrategy::kNever, strategy.OnConnectResult(false));
  // A factor of 3 with a cap of 10 stops at 10 times the first value.
  IncrementalTimingStrategy<1000, 1000, 0, 3, 10, false> triple;
  // 9000 tripled would be 27000, so the cap cuts the third step to 10000 although it is no power
  // of the factor.
  EXPECT_EQ((std::vector<uint32_t>{3000, 9000, 10000, 10000}), FailConnects(&triple, 4));
}

}  // namespace
}  // namespace network
