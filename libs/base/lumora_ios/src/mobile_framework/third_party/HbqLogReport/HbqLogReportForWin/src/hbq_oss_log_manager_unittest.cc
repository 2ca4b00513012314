// The statistics log manager and its report adapter over real files in a
// temporary directory, in virtual time: client threads 0 and 7 both run on
// the test's mock-time runner, and the reporter is the test.

#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"

#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/time/time.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_report_adapter.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"

namespace {

// 2020-06-15 14:00:00 UTC.
constexpr int64_t kHour14 = 1592229600;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The reporter: keeps every batch with its completion.
struct Reporter {
  struct Call {
    std::string batch;
    HbqLogReportCompletion completion;
  };
  std::vector<Call> calls;

  int Report(const std::string& batch, const HbqLogReportCompletion& completion) {
    calls.push_back({batch, completion});
    return 0;
  }
  OssItems Batch(size_t i) const {
    OssItems items;
    EXPECT_TRUE(items.ParseFromString(calls.at(i).batch));
    return items;
  }
};

class HbqOssLogManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    dir_ = temp_.GetPath().value();
    SetNow(kHour14 + 600);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
    manager_.reset(new HbqOssLogManager());
  }
  void TearDown() override {
    manager_.reset();
    mock_->FastForwardUntilNoTasksRemain();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    unsetenv("TZ");
    tzset();
  }

  void SetNow(int64_t t) {
    mock_->AdvanceMockTickClock(base::TimeDelta::FromSeconds(t - base::Time::Now().ToTimeT()));
  }
  // Runs what is due now.
  void Settle() { mock_->RunUntilIdle(); }
  void Forward(int seconds) { mock_->FastForwardBy(base::TimeDelta::FromSeconds(seconds)); }

  static HbqLogReportInfo Info(uint64_t vid = 1688850001ULL) {
    HbqLogReportInfo info;
    info.platform = 6;
    info.vid = vid;
    info.app_version = "1.0.0";
    info.os = "10.15.7";
    info.gid = 77;
    info.corpid = 88;
    return info;
  }
  void Configure(bool with_callback = true) {
    manager_->setConfig(Info());
    HbqOssLogManager::OssLogOptions options;
    options.directory = dir_;
    if (with_callback)
      options.report_callback = base::Bind(&Reporter::Report, base::Unretained(&reporter_));
    manager_->initOssLog(options);
  }
  std::string FileOf(int64_t t) const {
    osslog::Roller roller(0);
    roller.set_log_time(t);
    return dir_ + "/" + roller.file_name();
  }
  HbqLogReportAdapter* adapter() { return manager_->adapter(); }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  base::ScopedTempDir temp_;
  std::string dir_;
  Reporter reporter_;
  std::unique_ptr<HbqOssLogManager> manager_;
};

TEST_F(HbqOssLogManagerTest, RecordsBeforeTheIdentityAreDropped) {
  HbqOssLogManager::OssLogOptions options;
  options.directory = dir_;
  manager_->initOssLog(options);
  manager_->offlineLogKV(79505634, "meeting_see_member", 1.0);
  manager_->offlineLogKV(79505634, "meeting_see_member", std::string("sub"));
  Settle();
  EXPECT_FALSE(osslog::IsFileExists(FileOf(kHour14)));
  // An identity without an os still counts as none.
  HbqLogReportInfo info = Info();
  info.os.clear();
  manager_->setConfig(info);
  manager_->offlineLogKV(79505634, "meeting_see_member", 1.0);
  Settle();
  EXPECT_FALSE(osslog::IsFileExists(FileOf(kHour14)));
}

TEST_F(HbqOssLogManagerTest, AKeyValueRecordBecomesOneStampedLine) {
  Configure();
  manager_->offlineLogKV(79505634, "meeting,see_member", 1.9);
  Settle();
  std::string text = ReadWhole(FileOf(kHour14));
  ASSERT_FALSE(text.empty());
  ASSERT_EQ('\n', text.back());
  text.pop_back();
  const HbqLogFormatStruct line = HbqLogFormatStruct::DecodeFromString(text);
  EXPECT_EQ(kHour14 + 600, line.time);
  EXPECT_EQ(79505634u, line.key);
  EXPECT_EQ("meeting_see_member", line.item_name);
  EXPECT_EQ(1688850001ULL, line.vid);
  EXPECT_EQ(6u, line.platform);
  EXPECT_EQ("10.15.7", line.os);
  EXPECT_EQ("1.0.0", line.app_version);
  OssItem item;
  ASSERT_TRUE(item.ParseFromString(osslog::base64_decode(line.payload)));
  EXPECT_EQ(LONGTYPE, item.kidtype());
  EXPECT_EQ("1688850001", item.skid());
  EXPECT_EQ(kHour14 + 600, item.tm());
  EXPECT_EQ(77u, item.gid());
  EXPECT_EQ(88u, item.corpid());
  EXPECT_FALSE(item.has_cmd());
  EXPECT_FALSE(item.has_vid());
  EXPECT_EQ(79505634, item.osskv().statkey());
  EXPECT_EQ("meeting,see_member", item.osskv().itemname());  // the record keeps the comma
  EXPECT_EQ(1, item.osskv().val());                            // truncated toward zero
}

TEST_F(HbqOssLogManagerTest, SubKeyRecordsAndValuesOutOfRange) {
  Configure();
  manager_->offlineLogKV(5, "with", std::string("room-1"));
  manager_->offlineLogKV(5, "without", std::string());
  manager_->offlineLogKV(5, "plain", 0.0);
  manager_->offlineLogKV(5, "huge", 1e300);
  manager_->offlineLogKV(5, "negative", -2.7);
  Settle();
  std::istringstream lines(ReadWhole(FileOf(kHour14)));
  std::vector<OssItem> items;
  for (std::string text; std::getline(lines, text);) {
    OssItem item;
    ASSERT_TRUE(item.ParseFromString(
        osslog::base64_decode(HbqLogFormatStruct::DecodeFromString(text).payload)));
    items.push_back(item);
  }
  ASSERT_EQ(5u, items.size());
  EXPECT_EQ(STRTYPE, items[0].kidtype());
  EXPECT_EQ("room-1", items[0].skid());
  EXPECT_TRUE(items[0].osskv().has_val());
  EXPECT_EQ(0, items[0].osskv().val());
  // An empty sub-key gives the record of the value form with 0.
  items[1].mutable_osskv()->set_itemname("plain");
  EXPECT_EQ(items[2].SerializeAsString(), items[1].SerializeAsString());
  EXPECT_EQ(INT64_MAX, items[3].osskv().val());
  EXPECT_EQ(-2, items[4].osskv().val());
}

TEST_F(HbqOssLogManagerTest, ABatchHoldsTheUsableLinesWithTheFirstOnesIdentity) {
  Configure();
  manager_->offlineLogKV(1, "first", 1.0);
  manager_->logValue("not a statistics line");
  manager_->logValue("0,2,zero_time,3,6,os,v,AAAA");
  manager_->logValue("   ");
  manager_->setConfig(Info(999));
  manager_->offlineLogKV(2, "second", 2.0);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  const OssItems batch = reporter_.Batch(0);
  EXPECT_EQ("19", batch.info().product());
  EXPECT_EQ(1688850001ULL, batch.info().vid());
  EXPECT_EQ("6", batch.info().platform());
  EXPECT_EQ("10.15.7", batch.info().os());
  EXPECT_EQ("1.0.0", batch.info().appversion());
  ASSERT_EQ(2, batch.items_size());
  EXPECT_EQ("first", batch.items(0).osskv().itemname());
  EXPECT_EQ("second", batch.items(1).osskv().itemname());
  EXPECT_EQ("999", batch.items(1).skid());
  EXPECT_EQ(0, batch.old_items_size());
}

TEST_F(HbqOssLogManagerTest, AllUnusableLinesGiveAnEmptyBatchThatIsSkippedOnSuccess) {
  Configure();
  manager_->logValue("a,b,c");
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  EXPECT_EQ("", reporter_.calls[0].batch);
  reporter_.calls[0].completion.Run(true);
  Settle();
  EXPECT_EQ(std::to_string(kHour14) + "\n6\n", ReadWhole(dir_ + "/.rpos.brk"));
  EXPECT_EQ(1u, reporter_.calls.size());  // nothing more to read
}

TEST_F(HbqOssLogManagerTest, AfterASuccessTheNextBatchIsReadAtOnceUntilNothingIsLeft) {
  Configure();
  manager_->offlineLogKV(1, "hour14", 1.0);
  Settle();
  SetNow(kHour14 + 3600 + 60);
  manager_->offlineLogKV(1, "hour15", 1.0);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  EXPECT_EQ("hour14", reporter_.Batch(0).items(0).osskv().itemname());
  // A request while the batch is out is ignored.
  manager_->reportLog();
  Settle();
  EXPECT_EQ(1u, reporter_.calls.size());
  reporter_.calls[0].completion.Run(true);
  Settle();
  ASSERT_EQ(2u, reporter_.calls.size());
  EXPECT_EQ("hour15", reporter_.Batch(1).items(0).osskv().itemname());
  EXPECT_FALSE(osslog::IsFileExists(FileOf(kHour14)));  // read through and saved past
  reporter_.calls[1].completion.Run(true);
  Settle();
  EXPECT_EQ(2u, reporter_.calls.size());
  EXPECT_FALSE(adapter()->busy_for_testing());
}

TEST_F(HbqOssLogManagerTest, ThreeFailuresRetryAfter30And60SecondsThenKeepTheBatch) {
  Configure();
  manager_->offlineLogKV(1, "kept", 1.0);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  ScopedLogCapture log;
  reporter_.calls[0].completion.Run(false);
  Forward(29);
  EXPECT_EQ(1u, reporter_.calls.size());
  Forward(1);
  ASSERT_EQ(2u, reporter_.calls.size());
  reporter_.calls[1].completion.Run(false);
  Forward(59);
  EXPECT_EQ(2u, reporter_.calls.size());
  Forward(1);
  ASSERT_EQ(3u, reporter_.calls.size());
  reporter_.calls[2].completion.Run(false);
  Forward(3600);
  EXPECT_EQ(3u, reporter_.calls.size());
  EXPECT_TRUE(log.HasLineStartingWith(
      logging::LOG_WARNING, "[HbqLogReport] retry upload osslog 3 times but fail at log " +
                                std::to_string(kHour14) + " pos 0 with read length "));
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "ignore osslog"));
  // The owner's next request reads the same batch again.
  manager_->reportLog();
  Settle();
  ASSERT_EQ(4u, reporter_.calls.size());
  EXPECT_EQ(reporter_.calls[0].batch, reporter_.calls[3].batch);
  EXPECT_EQ(0, adapter()->failure_count_for_testing());
}

TEST_F(HbqOssLogManagerTest, ABatchOlderThanADayIsSkippedAfterThreeFailures) {
  Configure();
  manager_->offlineLogKV(1, "old", 1.0);
  Settle();
  SetNow(kHour14 + 2 * 86400);
  manager_->offlineLogKV(1, "new", 1.0);
  manager_->reportLog();
  Settle();
  ScopedLogCapture log;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(static_cast<size_t>(attempt + 1), reporter_.calls.size());
    EXPECT_EQ("old", reporter_.Batch(attempt).items(0).osskv().itemname());
    reporter_.calls[attempt].completion.Run(false);
    Forward(60);
  }
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                      "[HbqLogReport] ignore osslog at " + std::to_string(kHour14)));
  ASSERT_EQ(4u, reporter_.calls.size());
  EXPECT_EQ("new", reporter_.Batch(3).items(0).osskv().itemname());
  EXPECT_FALSE(osslog::IsFileExists(FileOf(kHour14)));
}

TEST_F(HbqOssLogManagerTest, AnUnansweredBatchTimesOutAndItsLateAnswerIsIgnored) {
  Configure();
  manager_->offlineLogKV(1, "slow", 1.0);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  ScopedLogCapture log;
  Forward(HbqLogReportAdapter::kReportTimeoutSeconds);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "not answered in"));
  EXPECT_EQ(1, adapter()->failure_count_for_testing());
  Forward(30);
  ASSERT_EQ(2u, reporter_.calls.size());
  // The first batch's answer arrives now: it does not settle the second.
  reporter_.calls[0].completion.Run(true);
  Settle();
  EXPECT_TRUE(adapter()->busy_for_testing());
  EXPECT_EQ(std::to_string(kHour14) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
  reporter_.calls[1].completion.Run(true);
  Settle();
  EXPECT_FALSE(adapter()->busy_for_testing());
  EXPECT_NE(std::to_string(kHour14) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
}

TEST_F(HbqOssLogManagerTest, WithoutAReportCallbackTheBatchWaitsForOne) {
  Configure(/*with_callback=*/false);
  manager_->offlineLogKV(1, "waiting", 1.0);
  manager_->reportLog();
  Settle();
  EXPECT_FALSE(adapter()->busy_for_testing());
  Configure(/*with_callback=*/true);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  EXPECT_EQ("waiting", reporter_.Batch(0).items(0).osskv().itemname());
}

TEST_F(HbqOssLogManagerTest, ACompletionRunAfterTheAdapterIsGoneDoesNothing) {
  Configure();
  manager_->offlineLogKV(1, "x", 1.0);
  manager_->reportLog();
  Settle();
  ASSERT_EQ(1u, reporter_.calls.size());
  manager_.reset();
  Settle();
  reporter_.calls[0].completion.Run(true);
  Settle();
  EXPECT_EQ(std::to_string(kHour14) + "\n0\n", ReadWhole(dir_ + "/.rpos.brk"));
}

TEST_F(HbqOssLogManagerTest, WithoutADirectoryNothingIsWrittenUntilOneIsGiven) {
  manager_->setConfig(Info());
  HbqOssLogManager::OssLogOptions options;  // the profile's folder could not be made
  options.report_callback = base::Bind(&Reporter::Report, base::Unretained(&reporter_));
  manager_->initOssLog(options);
  ScopedLogCapture log;
  manager_->offlineLogKV(1, "nowhere", 1.0);
  manager_->reportLog();
  Settle();
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "no statistics directory"));
  EXPECT_TRUE(reporter_.calls.empty());
  // A later set-up with a folder takes effect.
  options.directory = dir_;
  manager_->initOssLog(options);
  manager_->offlineLogKV(1, "somewhere", 1.0);
  Settle();
  EXPECT_TRUE(osslog::IsFileExists(FileOf(kHour14)));
}

}  // namespace
