// The statistics facade: callers on another thread, the bridge on client
// thread 0 (the test's mock-time runner, which also stands in for thread 7)
// and the process's log manager writing into a temporary folder.

#include "common/qdx_oss_util/qdx_oss_util.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "protocol/protobuf_src/osslog_report.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/dep/protocol/osslogbase/osslogbase.pb.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_oss_log_manager.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace {

class TextObserver final : public content::NotificationObserver {
 public:
  void Observe(int type,
               const content::NotificationSource& /*source*/,
               const content::NotificationDetails& details) override {
    types.push_back(type);
    texts.push_back(*content::Details<std::string>(details).ptr());
  }
  std::vector<int> types;
  std::vector<std::string> texts;
};

class QdxOssUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, mock_.task_runner());
    HbqLogReportInfo info;
    info.platform = 6;
    info.vid = 42;
    info.app_version = "1.0.0";
    info.os = "6.1.0";
    HbqOssLogManager::sharedInstance()->setConfig(info);
    HbqOssLogManager::OssLogOptions options;
    options.directory = dir_.GetPath().value();
    HbqOssLogManager::sharedInstance()->initOssLog(options);
    previous_level_ = logging::GetMinLogLevel();
    logging::SetMinLogLevel(logging::LOG_INFO);
    ASSERT_TRUE(caller_.Start());
  }
  void TearDown() override {
    caller_.Stop();
    logging::SetMinLogLevel(previous_level_);
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  // Runs |call| on the caller thread and waits for it.
  void CallFromOtherThread(const base::Closure& call) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    caller_.task_runner()->PostTask(FROM_HERE, base::Bind(
                                                   [](const base::Closure& call, base::WaitableEvent* done) {
                                                     call.Run();
                                                     done->Signal();
                                                   },
                                                   call, &done));
    done.Wait();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    base::FileEnumerator files(dir_.GetPath(), false, base::FileEnumerator::FILES, "*.log");
    for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
      std::string text;
      base::ReadFileToString(path, &text);
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    }
    return lines;
  }
  static OssItem ItemOf(const std::string& line) {
    OssItem item;
    EXPECT_TRUE(item.ParseFromString(
        osslog::base64_decode(HbqLogFormatStruct::DecodeFromString(line).payload)));
    return item;
  }

  // The manager singleton goes with this manager, so each test has its own.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  base::ScopedTempDir dir_;
  base::Thread caller_{"statistics_caller"};
  logging::LogSeverity previous_level_ = logging::LOG_WARNING;
};

TEST_F(QdxOssUtilTest, KeyValueRecordsFromAnyThreadReachTheLogThroughThreadZero) {
  ScopedLogCapture log;
  CallFromOtherThread(base::Bind([] {
    QdxOssUtil::LogOfflineKV(79505634, "meeting_see_member", 1);
    QdxOssUtil::LogOfflineKV(78502592, "conn", 9, "room-7");
    QdxOssUtil::LogOfflineKV(78502592, "conn", 0, "");
    QdxOssUtil::LogValue("a raw line, kept as it is");
  }));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO,
                           "logofflinekv. k = 79505634, s = meeting_see_member, n = 1"));
  EXPECT_TRUE(Lines().empty()) << "nothing is written before thread 0 runs the bridge";
  mock_->RunUntilIdle();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(4u, lines.size());
  const OssItem first = ItemOf(lines[0]);
  EXPECT_EQ(79505634, first.osskv().statkey());
  EXPECT_EQ("meeting_see_member", first.osskv().itemname());
  EXPECT_EQ(1, first.osskv().val());
  const OssItem with_sub_key = ItemOf(lines[1]);
  EXPECT_EQ(STRTYPE, with_sub_key.kidtype());
  EXPECT_EQ("room-7", with_sub_key.skid());
  EXPECT_EQ(0, with_sub_key.osskv().val()) << "the value is not passed on";
  const OssItem empty_sub_key = ItemOf(lines[2]);
  EXPECT_EQ(LONGTYPE, empty_sub_key.kidtype());
  EXPECT_EQ("42", empty_sub_key.skid());
  EXPECT_EQ("a raw line, kept as it is", lines[3]);
}

TEST_F(QdxOssUtilTest, TheMacRecordBecomesNotification135OnThreadZeroOnly) {
  content::NotificationServiceImpl bus;
  TextObserver observer;
  bus.AddObserver(&observer, QdxOssUtil::kOfflineKVMacNotificationType,
                  content::NotificationService::AllSources());
  ScopedLogCapture log;
  CallFromOtherThread(base::Bind([] {
    QdxOssUtil::LogOfflineKVMac(-3, "name\twith tab", -9000000000LL);
  }));
  EXPECT_TRUE(observer.texts.empty());
  mock_->RunUntilIdle();
  ASSERT_EQ(1u, observer.texts.size());
  EXPECT_EQ(135, observer.types[0]);
  EXPECT_EQ("-3\t\t\tname\twith tab\t\t\t-9000000000", observer.texts[0]);
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "logofflinekv. k = -3, s = name\twith tab, n = -9000000000"));
  EXPECT_TRUE(Lines().empty());
  bus.RemoveObserver(&observer, QdxOssUtil::kOfflineKVMacNotificationType,
                     content::NotificationService::AllSources());
}

TEST_F(QdxOssUtilTest, TheKindsThisPlatformDiscardsArePostedOnceEachAndWriteNothing) {
  auto record = std::make_shared<CPlx_Jvk::BztDownloadOssLogReq>();
  ScopedLogCapture log;
  const size_t before = mock_->GetPendingTaskCount();
  QdxOssUtil::LogOfflineOSS(1, "name", "content");
  QdxOssUtil::LogOfflineOSS(1, "a", 2, "b", "c", 3, 4, "d", "e");
  QdxOssUtil::LogImmediately(40294, 78502592, "TCP_conn_ipv4_succ", 1, "TCP_conn", "", 0, 0, "", "");
  QdxOssUtil::LogImmediatelyWithPlatform(40295, 78502592, "x", 1, "", "", 0, -102, "", "", "", 0);
  QdxOssUtil::LogOfflineKVPb(1, "pb", 5);
  QdxOssUtil::LogOfflineKVPb(1, "pb", 5, "text");
  QdxOssUtil::LogOfflineOSSPb(80000966, record);
  EXPECT_EQ(before + 7, mock_->GetPendingTaskCount());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "LogOfflineOSSPb common. k = 80000966"));
  EXPECT_EQ(2, record.use_count()) << "the task holds the record";
  mock_->RunUntilIdle();
  EXPECT_EQ(1, record.use_count()) << "released with the task";
  EXPECT_TRUE(Lines().empty());
}

TEST_F(QdxOssUtilTest, ARecordPostedWhileThreadZeroIsNotRunningIsLostQuietly) {
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  QdxOssUtil::LogOfflineKV(79505634, "lost", 1);
  QdxOssUtil::LogValue("lost too");
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, mock_.task_runner());
  mock_->RunUntilIdle();
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
