#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/json/json_reader.h"
#include "base/values.h"
#include "crash_kit/crash_kit.h"
#include "gtest/gtest.h"

namespace {

int FileCount(const VigiloIssue& issue) {
  int count = 0;
  if (issue.customInfo)
    issue.customInfo->GetInteger("filecount", &count);
  return count;
}

class CrashBlockPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    log_ = VigiloLogRecorder::Install();
    runner_ = new base::TestMockTimeTaskRunner();
    listener_ = std::make_shared<IssueCollector>();
    plugin_ = MakePlugin(2);
  }

  std::shared_ptr<CrzCrashBlockMonitorPlugin> MakePlugin(uint32_t strategy) {
    auto config = CrzCrashBlockMonitorConfig::defaultConfiguration();
    // No crash handlers in the test process; dumps are still written.
    config->enableCrash = false;
    config->enableBlockMonitor = false;
    config->reportStrategy = strategy;
    auto plugin = std::make_shared<CrzCrashBlockMonitorPlugin>();
    plugin->setPluginConfig(config);
    plugin->setupPluginListener(listener_);
    plugin->SetTaskRunnersForTesting(runner_, runner_);
    return plugin;
  }

  std::vector<std::string> MakeDumps(uint64_t type, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      const std::string id = CrzDumpInterface::newReportID();
      CrzDumpInterface::saveDump("{\"n\": " + std::to_string(i) + "}", type, id);
      ids.push_back(id + "-" + CrzDumpReportDataProvider::todayText() + "-" + std::to_string(type));
    }
    return ids;
  }

  void SeedCrash(const std::string& id) {
    ASSERT_TRUE(VigiloPathUtil::ensurePrivateDirectory(CrzCrashBlockFileHandler::crashReportDirectory()));
    ASSERT_TRUE(VigiloWriteFileAtomically(
        crash_kit::CrashKit::PathOfReportIn(CrzCrashBlockFileHandler::crashReportDirectory(),
                                            crash_kit::CrashKit::Shared()->bundle_name(), id),
        "{\"report\": {\"id\": \"" + id + "\"}, \"symbolicated\": true}"));
  }

  VigiloTestEnvironment env_;
  std::shared_ptr<VigiloLogRecorder> log_;
  scoped_refptr<base::TestMockTimeTaskRunner> runner_;
  std::shared_ptr<IssueCollector> listener_;
  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin_;
};

TEST_F(CrashBlockPluginTest, StartInstallsOnceWithTheConfiguredMonitors) {
  plugin_->start();
  std::shared_ptr<CrzCrashBlockMonitor> monitor = plugin_->cbMonitor();
  ASSERT_TRUE(monitor);
  EXPECT_TRUE(monitor->bInstallSuccess());
  EXPECT_EQ(CrzCrashBlockMonitor::kNoCrashMonitors, crash_kit::CrashKit::Shared()->monitoring());
  plugin_->start();
  EXPECT_EQ(monitor, plugin_->cbMonitor());
  EXPECT_EQ("VigiloCrashBlock", plugin_->getTag());
}

TEST_F(CrashBlockPluginTest, StrategyTwoReportsNothingByItself) {
  SeedCrash("00000000000000aa");
  MakeDumps(2001, 2);
  plugin_->start();
  plugin_->notifyAppEnterForeground();
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(30));
  EXPECT_TRUE(listener_->issues.empty());
}

TEST_F(CrashBlockPluginTest, StrategyZeroReportsTheCrashTwoSecondsAfterStart) {
  plugin_ = MakePlugin(0);
  SeedCrash("00000000000000aa");
  plugin_->start();
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1999));
  EXPECT_TRUE(listener_->issues.empty());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  ASSERT_EQ(1u, listener_->issues.size());
  EXPECT_EQ(1, listener_->issues[0].reportType);
  EXPECT_EQ("00000000000000aa", listener_->issues[0].issueID);
}

TEST_F(CrashBlockPluginTest, CrashIsHandedOutOnceUntilConfirmed) {
  SeedCrash("00000000000000aa");
  plugin_->start();
  plugin_->reportCrash();
  plugin_->reportCrash();
  runner_->RunUntilIdle();
  ASSERT_EQ(1u, listener_->issues.size());
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "report id uploading: 00000000000000aa"));

  // A failed upload keeps it for the next pass.
  plugin_->reportIssueCompleteWithIssue(listener_->issues[0], false);
  runner_->RunUntilIdle();
  EXPECT_TRUE(CrzCrashBlockFileHandler::hasCrashReport());
  plugin_->reportCrash();
  runner_->RunUntilIdle();
  ASSERT_EQ(2u, listener_->issues.size());
  plugin_->reportIssueCompleteWithIssue(listener_->issues[1], true);
  runner_->RunUntilIdle();
  EXPECT_FALSE(CrzCrashBlockFileHandler::hasCrashReport());
  EXPECT_TRUE(plugin_->uploadingFileIDArray().empty());
}

TEST_F(CrashBlockPluginTest, TenDumpsMakeIssuesOfThreeThreeAndOne) {
  const std::vector<std::string> ids = MakeDumps(2001, 10);
  std::vector<std::string> sorted = CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "");
  CrzDumpReportTaskData task;
  task.m_dumpType = 2001;
  task.m_uploadFilesArray = sorted;
  std::vector<VigiloIssue> issues = plugin_->getVigiloIssueFromReportTaskData(task, 3, 2, false);
  ASSERT_EQ(3u, issues.size());
  EXPECT_EQ(3, FileCount(issues[0]));
  EXPECT_EQ(3, FileCount(issues[1]));
  EXPECT_EQ(1, FileCount(issues[2]));
  EXPECT_EQ(sorted[0], issues[0].issueID);
  EXPECT_EQ(7u, plugin_->uploadingFileIDArray().size());
  for (size_t i = 7; i < sorted.size(); ++i)
    EXPECT_FALSE(plugin_->isFileReportIDUploading(sorted[i]));
  double type = 0;
  EXPECT_TRUE(issues[0].customInfo->GetDouble("dumptype", &type));
  EXPECT_EQ(2001, type);
}

TEST_F(CrashBlockPluginTest, DumpAlreadyUploadingIsSkipped) {
  MakeDumps(2001, 4);
  CrzDumpReportTaskData task;
  task.m_dumpType = 2001;
  task.m_uploadFilesArray = CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "");
  plugin_->addReportIDToUploadingArray(task.m_uploadFilesArray[1]);
  std::vector<VigiloIssue> issues = plugin_->getVigiloIssueFromReportTaskData(task, 3, 2, false);
  ASSERT_EQ(1u, issues.size());
  EXPECT_EQ(3, FileCount(issues[0]));
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "report id uploading: " + task.m_uploadFilesArray[1]));

  // The quick form: one dump per issue, two at most.
  for (const std::string& id : task.m_uploadFilesArray)
    plugin_->removeReportIDFromUploadingArray(id);
  issues = plugin_->getVigiloIssueFromReportTaskData(task, 3, 2, true);
  ASSERT_EQ(2u, issues.size());
  EXPECT_EQ(1, FileCount(issues[1]));
  ASSERT_TRUE(issues[0].issueData);
  EXPECT_EQ(0u, issues[0].issueData->find("{\"n\": "));
}

TEST_F(CrashBlockPluginTest, ConfirmationDeletesExactlyTheListedDumps) {
  plugin_->start();
  MakeDumps(2001, 2);
  const std::vector<std::string> others = MakeDumps(2002, 1);
  plugin_->reportOneTypeLag(2001, "");
  runner_->RunUntilIdle();
  ASSERT_EQ(1u, listener_->issues.size());
  const VigiloIssue issue = listener_->issues[0];

  plugin_->reportIssueCompleteWithIssue(issue, false);
  runner_->RunUntilIdle();
  EXPECT_EQ(2u, CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "").size());
  EXPECT_TRUE(plugin_->uploadingFileIDArray().empty());

  plugin_->reportOneTypeLag(2001, "");
  runner_->RunUntilIdle();
  ASSERT_EQ(2u, listener_->issues.size());
  plugin_->reportIssueCompleteWithIssue(listener_->issues[1], true);
  runner_->RunUntilIdle();
  EXPECT_TRUE(CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "").empty());
  EXPECT_EQ(others, CrzCrashBlockFileHandler::getLagReportIDWithType(2002, ""));
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "delete lag: dumpType: 2001"));

  VigiloIssue foreign = issue;
  foreign.issueTag = "VigiloMemoryStat";
  plugin_->reportIssueCompleteWithIssue(foreign, true);
  VigiloIssue bare = issue;
  bare.customInfo = nullptr;
  plugin_->reportIssueCompleteWithIssue(bare, true);
  runner_->RunUntilIdle();
  EXPECT_TRUE(log_->Contains(kVigiloLogError, "the issue is not my duty"));
  EXPECT_TRUE(log_->Contains(kVigiloLogError, "no custom info, have error"));
}

TEST_F(CrashBlockPluginTest, FullPassRemovesEveryDumpFiveSecondsLater) {
  plugin_->start();
  MakeDumps(2001, 5);
  MakeDumps(2003, 1);
  MakeDumps(2010, 1);
  plugin_->reportAllLagFile();
  runner_->RunUntilIdle();
  // 2001 gives two issues of three and two; 2003 and 2010 one each.
  EXPECT_EQ(4u, listener_->issues.size());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(4999));
  EXPECT_EQ(5u, CrzCrashBlockFileHandler::getLagReportIDWithType(2001, "").size());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  for (uint64_t type : {2001, 2003, 2010})
    EXPECT_TRUE(CrzCrashBlockFileHandler::getLagReportIDWithType(type, "").empty()) << type;
  EXPECT_TRUE(plugin_->uploadingFileIDArray().empty());
  EXPECT_TRUE(log_->Contains(kVigiloLogWarning, "p_delayRemoveMacLagFiles"));
}

// Ten seconds after start the plugin ages out what its cache held for
// ten days: a dump of two days stays, one of eleven goes. The clean-up's
// clock stands a day back, so that the times a test cannot set (status
// change, birth: now) lie in its future and only the set ones count.
TEST_F(CrashBlockPluginTest, CleanUpTenSecondsAfterStartRemovesDumpsOlderThanTenDays) {
  const int64_t clock = static_cast<int64_t>(time(nullptr)) - 86400;
  VigiloPathUtil::SetCleanClockForTesting(clock);
  const std::vector<std::string> ids = MakeDumps(2001, 2);
  const std::string dir = CrzCrashBlockFileHandler::diretoryOfUserDumpWithType(2001);
  struct Aged {
    std::string path;
    int64_t days;
  };
  const Aged files[] = {
      {crash_kit::CrashKit::PathOfReportIn(dir, crash_kit::CrashKit::Shared()->bundle_name(), ids[0]), 2},
      {crash_kit::CrashKit::PathOfReportIn(dir, crash_kit::CrashKit::Shared()->bundle_name(), ids[1]), 11},
  };
  for (const Aged& file : files) {
    const time_t when = static_cast<time_t>(clock - file.days * 86400);
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(0, utimes(file.path.c_str(), times)) << file.path;
  }
  plugin_->start();
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(9999));
  EXPECT_TRUE(base::PathExists(base::FilePath(files[1].path)));
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_TRUE(base::PathExists(base::FilePath(files[0].path)));
  EXPECT_FALSE(base::PathExists(base::FilePath(files[1].path)));
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "remove file: " + files[1].path));
}

TEST_F(CrashBlockPluginTest, TodaysPassTakesTheMostUrgentTypeAndDeletesNothing) {
  plugin_->start();
  MakeDumps(2002, 2);
  MakeDumps(2007, 4);
  plugin_->reportTodayOneTypeLag();
  runner_->RunUntilIdle();
  ASSERT_EQ(1u, listener_->issues.size());
  EXPECT_EQ(3, FileCount(listener_->issues[0]));
  double type = 0;
  listener_->issues[0].customInfo->GetDouble("dumptype", &type);
  EXPECT_EQ(2007, type);
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  EXPECT_EQ(4u, CrzCrashBlockFileHandler::getLagReportIDWithType(2007, "").size());
}

TEST_F(CrashBlockPluginTest, UploadListKeepsOneEntryPerId) {
  plugin_->addReportIDToUploadingArray("a");
  plugin_->addReportIDToUploadingArray("a");
  plugin_->addReportIDToUploadingArray("");
  EXPECT_EQ(std::vector<std::string>({"a"}), plugin_->uploadingFileIDArray());
  plugin_->removeReportIDFromUploadingArray("a");
  EXPECT_TRUE(plugin_->uploadingFileIDArray().empty());
}

class ForwardedCalls final : public CrzCrashBlockMonitorDelegate {
 public:
  void onCrashBlockMonitorGetDumpFile(const std::string& file, uint64_t type) override {
    files.push_back(file + "@" + std::to_string(type));
  }
  std::vector<std::string> files;
};

TEST_F(CrashBlockPluginTest, MonitorTellsTheAnalyzerOnlyOfStallsThatMayKill) {
  VigiloAppRebootAnalyzer::checkRebootType();
  auto monitor = std::make_shared<CrzCrashBlockMonitor>();
  auto delegate = std::make_shared<ForwardedCalls>();
  monitor->setDelegate(delegate);
  auto stored = [] {
    VigiloAppRebootInfo info;
    info.unarchiveFromFile(VigiloAppRebootInfo::infoPath());
    return info;
  };
  monitor->onBlockMonitorEnterNextCheckWithDumpType(nullptr, 2001);
  monitor->onBlockMonitorGetDumpFile(nullptr, "/d/2002/x.json", 2002);
  EXPECT_TRUE(stored().isAppMainThreadBlocked);
  EXPECT_EQ("", stored().dumpFileName);
  monitor->onBlockMonitorGetDumpFile(nullptr, "/d/2001/y.json", 2001);
  EXPECT_EQ("/d/2001/y.json", stored().dumpFileName);
  // A check without such a stall clears it.
  monitor->onBlockMonitorEnterNextCheckWithDumpType(nullptr, 2002);
  EXPECT_FALSE(stored().isAppMainThreadBlocked);
  EXPECT_EQ("", stored().dumpFileName);
  EXPECT_EQ(std::vector<std::string>({"/d/2002/x.json@2002", "/d/2001/y.json@2001"}), delegate->files);
}

TEST_F(CrashBlockPluginTest, VersionsReachTheKitOnlyInPairs) {
  auto monitor = std::make_shared<CrzCrashBlockMonitor>();
  monitor->setAppVersion("4.1.0.7");
  monitor->installCrashReporter(false);
  monitor->resetAppFullVersion("4.2.0.1", "");
  const std::string path = CrzDumpInterface::dumpReportWithReportType(2001, 0);
  std::string text, version;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &text));
  std::unique_ptr<base::DictionaryValue> dump = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(dump);
  EXPECT_TRUE(dump->GetString("report.version", &version));
  EXPECT_EQ("", version);
  monitor->resetAppFullVersion("4.2.0.1", "4.2");
  const std::string second = CrzDumpInterface::dumpReportWithReportType(2001, 0);
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(second), &text));
  dump = base::DictionaryValue::From(base::JSONReader::Read(text));
  ASSERT_TRUE(dump);
  EXPECT_TRUE(dump->GetString("report.version", &version));
  EXPECT_EQ("4.2.0.1", version);
}

}  // namespace
