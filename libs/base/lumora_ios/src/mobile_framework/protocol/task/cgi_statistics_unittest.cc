#include "protocol/task/cgi_statistics.h"

#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "base/test/test_mock_time_task_runner.h"
#include "gtest/gtest.h"
#include "protocol/task/lumora_protocol_task.h"

namespace {

class FakeReporter final : public CgiStatisticsReporter {
 public:
  struct Kv {
    std::string key;
    int64_t count;
  };
  void LogOfflineKV(int id, const std::string& key, int64_t count) override {
    EXPECT_EQ(CgiStatistics::kReportId, id);
    kv.push_back({key, count});
  }
  void LogImmediatelyWithPlatform(const Immediate& report) override {
    immediate.push_back(report);
  }
  void LogOfflineOSS(int id, const std::string& key, const std::string& text) override {
    EXPECT_EQ(CgiStatistics::kFailureLineId, id);
    EXPECT_EQ("GapTaskError", key);
    failure_lines.push_back(text);
  }
  std::vector<Kv> kv;
  std::vector<Immediate> immediate;
  std::vector<std::string> failure_lines;
};

CgiSendRecord Send(int channel, int64_t duration_ms, bool failed = false) {
  CgiSendRecord send;
  send.channel = channel;
  send.duration_ms = duration_ms;
  send.failed = failed;
  send.error_code = failed ? 3 : 0;
  send.task_name = "getsetting";
  send.connect_time_ms = 12;
  send.ip_type = 1;
  return send;
}

// Virtual time, so the 600 s window is exact.
class CgiStatisticsTest : public testing::Test {
 protected:
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  FakeReporter reporter_;
  CgiStatistics statistics_{&reporter_};
};

TEST(CgiStatisticsBucketTest, EdgesOfTheBuckets) {
  struct Case {
    int64_t duration;
    int64_t lower;
    int64_t upper;
  } cases[] = {
      {0, 0, 50},          {50, 0, 50},          {51, 50, 100},
      {120, 100, 150},     {360000, 240000, 360000},
      {360001, 360000, 2147483647}, {400000, 360000, 2147483647},
  };
  for (const Case& c : cases) {
    auto bucket = CgiStatistics::DurationBucket(c.duration);
    EXPECT_EQ(c.lower, bucket.first) << c.duration;
    EXPECT_EQ(c.upper, bucket.second) << c.duration;
  }
}

TEST_F(CgiStatisticsTest, DurationsAreCountedPerBucketInAscendingOrder) {
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 400000));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 51));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 50));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 120));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 130));
  statistics_.Flush();
  ASSERT_EQ(4u, reporter_.kv.size());
  EXPECT_EQ("http_task_dur_0_50", reporter_.kv[0].key);
  EXPECT_EQ("http_task_dur_50_100", reporter_.kv[1].key);
  EXPECT_EQ("http_task_dur_100_150", reporter_.kv[2].key);
  EXPECT_EQ(2, reporter_.kv[2].count);
  EXPECT_EQ("http_task_dur_360000_2147483647", reporter_.kv[3].key);
  ASSERT_EQ(1u, reporter_.immediate.size());
  EXPECT_EQ("HTTP_task_succ", reporter_.immediate[0].key);
  EXPECT_EQ(CgiStatistics::kTypeHttpSuccess, reporter_.immediate[0].type);
  EXPECT_EQ(5, reporter_.immediate[0].count);
  EXPECT_EQ(0u, statistics_.BufferedCountForTesting());
}

TEST_F(CgiStatisticsTest, FailedCurlSendAddsNoDurationButAFlagAndAFailureLine) {
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 80, /*failed=*/true));
  EXPECT_EQ((std::vector<std::string>{"3,http,getsetting"}), reporter_.failure_lines);
  statistics_.Flush();
  EXPECT_TRUE(reporter_.kv.empty());
  ASSERT_EQ(1u, reporter_.immediate.size());
  EXPECT_EQ("HTTP_task_fail", reporter_.immediate[0].key);
  EXPECT_EQ(CgiStatistics::kTypeHttpFailure, reporter_.immediate[0].type);
}

TEST_F(CgiStatisticsTest, RecordsAreKeyedByOutcomeAndIpType) {
  CgiSendRecord v6 = Send(CgiSendRecord::kChannelHttpMock, 90, /*failed=*/true);
  v6.ip_type = 2;
  statistics_.Record(v6);
  CgiSendRecord mock = Send(CgiSendRecord::kChannelHttpMock, 90);
  mock.https_switch = true;
  statistics_.Record(mock);
  statistics_.Record(mock);
  statistics_.Record(Send(CgiSendRecord::kChannelHttp2, 90));
  statistics_.Record(Send(CgiSendRecord::kChannelLongConnection, 90, /*failed=*/true));
  EXPECT_EQ((std::vector<std::string>{"3,newhttp,getsetting", "3,tcp,getsetting"}),
            reporter_.failure_lines);
  statistics_.Flush();

  std::vector<std::string> keys;
  for (const auto& report : reporter_.immediate)
    keys.push_back(report.key + "=" + std::to_string(report.count) + "/" + report.version);
  EXPECT_EQ((std::vector<std::string>{"NEW_HTTP_task_ipv4_succ=2/1.1",
                                      "NEW_HTTP_task_ipv6_fail=1/1.0",
                                      "HTTP2_task_ipv4_succ=1/2.0",
                                      "TCP_task_ipv4_fail=1/"}),
            keys);
  EXPECT_EQ("getsetting", reporter_.immediate[0].task_name);
  EXPECT_EQ(12, reporter_.immediate[0].connect_time);
  EXPECT_EQ(CgiStatistics::kTypeTcpFailure, reporter_.immediate[3].type);
  EXPECT_EQ(0, reporter_.immediate[3].connect_time);
}

TEST_F(CgiStatisticsTest, ATaskNeverSentRecordsNothing) {
  statistics_.Record(Send(CgiSendRecord::kChannelNone, 90, /*failed=*/true));
  EXPECT_EQ(0u, statistics_.BufferedCountForTesting());
  EXPECT_TRUE(reporter_.failure_lines.empty());
}

TEST_F(CgiStatisticsTest, TheHundredthRecordFlushesAllEightBuffers) {
  statistics_.Record(Send(CgiSendRecord::kChannelHttp2, 70));
  for (int i = 0; i < 98; ++i)
    statistics_.Record(Send(CgiSendRecord::kChannelLongConnection, 70));
  EXPECT_TRUE(reporter_.kv.empty());
  statistics_.Record(Send(CgiSendRecord::kChannelLongConnection, 70));  // 99 durations
  EXPECT_TRUE(reporter_.kv.empty());
  statistics_.Record(Send(CgiSendRecord::kChannelLongConnection, 70));  // the 100th
  EXPECT_EQ(0u, statistics_.BufferedCountForTesting());
  ASSERT_EQ(2u, reporter_.kv.size());
  EXPECT_EQ("http2_task_dur_50_100", reporter_.kv[0].key);
  EXPECT_EQ("tcp_task_dur_50_100", reporter_.kv[1].key);
  EXPECT_EQ(100, reporter_.kv[1].count);
}

TEST_F(CgiStatisticsTest, ABufferWhoseOldestRecordIsSixHundredSecondsOldFlushesOnTheNext) {
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 70));
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(599));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 70));
  EXPECT_TRUE(reporter_.kv.empty());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  statistics_.Record(Send(CgiSendRecord::kChannelCurl, 70));
  ASSERT_EQ(1u, reporter_.kv.size());
  EXPECT_EQ(3, reporter_.kv[0].count);
}

TEST(CgiStatisticsTriggerTest, TheBackgroundFlushesTheProcessBuffersOnThreadSeven) {
  base::ShadowingAtExitManager exit_manager;
  base::MessageLoopForIO loop;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
  FakeReporter reporter;
  CgiStatistics::GetInstance()->SetReporter(&reporter);
  CgiStatistics::GetInstance()->Record(Send(CgiSendRecord::kChannelCurl, 70));

  CgiStatistics::OnAppStateChanged(/*foreground=*/true);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(reporter.kv.empty());
  CgiStatistics::OnAppStateChanged(/*foreground=*/false);
  EXPECT_TRUE(reporter.kv.empty());  // posted, not run in place
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, reporter.kv.size());
  EXPECT_EQ("http_task_dur_50_100", reporter.kv[0].key);

  CgiStatistics::GetInstance()->SetReporter(nullptr);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
}

TEST(CgiStatisticsTriggerTest, FlushOSSReportsAndEmptiesTheProcessBuffers) {
  base::ShadowingAtExitManager exit_manager;
  FakeReporter reporter;
  CgiStatistics::GetInstance()->SetReporter(&reporter);
  CgiStatistics::GetInstance()->Record(Send(CgiSendRecord::kChannelCurl, 70));
  CgiStatistics::GetInstance()->Record(Send(CgiSendRecord::kChannelCurl, 75));
  ASSERT_NE(0u, CgiStatistics::GetInstance()->BufferedCountForTesting());
  LumoraProtocolTask::FlushOSS();
  EXPECT_EQ(0u, CgiStatistics::GetInstance()->BufferedCountForTesting());
  ASSERT_FALSE(reporter.kv.empty());
  EXPECT_EQ("http_task_dur_50_100", reporter.kv[0].key);
  EXPECT_EQ(2, reporter.kv[0].count);
  CgiStatistics::GetInstance()->SetReporter(nullptr);
}

TEST(StatisticsThrottleTest, WindowAndCountInVirtualTime) {
  base::MessageLoop loop;
  base::ScopedMockTimeMessageLoopTaskRunner mock;
  QdxOssUtil::StatisticsThrottle<std::string> throttle(base::TimeDelta::FromSeconds(60), 3);
  EXPECT_EQ(0u, throttle.Add("a"));
  mock->FastForwardBy(base::TimeDelta::FromSeconds(59));
  EXPECT_EQ(0u, throttle.Add("b"));
  EXPECT_EQ(3u, throttle.Add("c"));  // count reached
  throttle.Clear();
  EXPECT_EQ(0u, throttle.Add("d"));
  mock->FastForwardBy(base::TimeDelta::FromSeconds(60));
  EXPECT_EQ(2u, throttle.Add("e"));  // oldest is 60 s old
}

}  // namespace
