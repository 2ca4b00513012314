// The memory statistics plugin and its record list: the list's limits and
// damage, the plugin's life cycle with the real memory logger, the
// delayed report of a run that ended in the foreground, and a launch
// killed with SIGKILL reported by the next one.

#include "Vigilo/CrzMemoryStat/Main/crz_memory_stat_plugin.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzMemoryStat/Main/crz_memory_record_manager.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "Vigilo/Vigilo/Util/vigilo_device_info.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/strings/string_number_conversions.h"
#include "base/test/own_file_damage.h"
#include "base/test/peer_process.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/time/time.h"
#include "base/time/time_override.h"
#include "base/values.h"
#include "gtest/gtest.h"
#include "malloc_logger/malloc_logger.h"
#include "thread_stack/thread_stack.h"

namespace {

class RecordingDelegate final : public CrzMemoryStatPluginDelegate {
 public:
  std::unique_ptr<base::DictionaryValue> onMemoryStatPluginGetCustomInfo(CrzMemoryStatPlugin*) override {
    ++custom_info_asked;
    auto info = std::make_unique<base::DictionaryValue>();
    info->SetString("room", "sales-weekly");
    info->SetInteger("participants", 12);
    info->SetBoolean("sharing", true);
    return info;
  }
  void onMemoryStatPluginHasError(CrzMemoryStatPlugin*, uint32_t code) override { errors.push_back(code); }

  int custom_info_asked = 0;
  std::vector<uint32_t> errors;
};

uint64_t Now() {
  return static_cast<uint64_t>(time(nullptr));
}

// The last run as this build on this system left it, ended in the
// foreground (reboot type 10) or in the background (type 9).
void SeedLastRun(uint64_t launch_time, bool foreground, const std::string& scene) {
  VigiloAppRebootInfo last;
  last.osVersion = VigiloDeviceInfo::systemVersion();
  last.appUUID = VigiloDeviceInfo::executableBuildID();
  last.appLaunchTime = launch_time;
  last.userScene = scene;
  last.isAppEnterForeground = foreground;
  last.isAppEnterBackground = !foreground;
  ASSERT_TRUE(last.archiveToFile(VigiloAppRebootInfo::infoPath()));
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
}

std::shared_ptr<MemoryRecordInfo> MakeRecord(uint64_t launch_time) {
  auto record = std::make_shared<MemoryRecordInfo>();
  record->launchTime = launch_time;
  record->systemVersion = "Linux test";
  record->appUUID = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(base::CreateDirectory(base::FilePath(record->recordDataPath())));
  return record;
}

void WriteList(const std::vector<std::shared_ptr<MemoryRecordInfo>>& records) {
  std::vector<VigiloBaseModel*> list;
  for (const auto& record : records)
    list.push_back(record.get());
  ASSERT_TRUE(VigiloPathUtil::ensurePrivateDirectory(VigiloPathUtil::memoryStatPluginCachePath()));
  ASSERT_TRUE(VigiloWriteFileAtomically(CrzMemoryRecordManager::recordListPath(), VigiloEncodeArchiveList(list)));
}

std::vector<uint64_t> LaunchTimes(const std::vector<std::shared_ptr<MemoryRecordInfo>>& records) {
  std::vector<uint64_t> times;
  for (const auto& record : records)
    times.push_back(record->launchTime);
  return times;
}

std::unique_ptr<base::DictionaryValue> ParseReport(const VigiloIssue& issue) {
  if (!issue.issueData)
    return nullptr;
  return base::DictionaryValue::From(base::JSONReader::Read(*issue.issueData));
}

// The clock the record list's read-agains are paced by, in the tests.
base::TimeTicks g_fake_ticks = base::TimeTicks() + base::TimeDelta::FromHours(1);
base::TimeTicks FakeTicks() {
  return g_fake_ticks;
}

class MemoryRecordManagerTest : public testing::Test {
 protected:
  VigiloTestEnvironment env_;
  std::shared_ptr<VigiloLogRecorder> log_ = VigiloLogRecorder::Install();
  // Still unless a test moves it: no read-again comes of the machine's pace.
  base::subtle::ScopedTimeClockOverrides clock_{nullptr, &FakeTicks};
};

TEST_F(MemoryRecordManagerTest, AFourthRecordAtLoadPushesOutTheOldestWithItsDirectory) {
  std::vector<std::shared_ptr<MemoryRecordInfo>> records;
  for (uint64_t launch : {1000u, 2000u, 3000u, 4000u})
    records.push_back(MakeRecord(launch));
  WriteList(records);

  CrzMemoryRecordManager manager;
  EXPECT_EQ((std::vector<uint64_t>{2000, 3000, 4000}), LaunchTimes(manager.recordList()));
  EXPECT_FALSE(base::PathExists(base::FilePath(records[0]->recordDataPath())));
  EXPECT_TRUE(base::PathExists(base::FilePath(records[1]->recordDataPath())));
  // The shortened list was saved.
  CrzMemoryRecordManager reloaded;
  EXPECT_EQ((std::vector<uint64_t>{2000, 3000, 4000}), LaunchTimes(reloaded.recordList()));
}

TEST_F(MemoryRecordManagerTest, ADamagedListIsEmptyAndSaysSo) {
  struct Case {
    const char* text;
    bool error_logged;
  };
  const Case cases[] = {
      {"{\"$archiver\": \"VigiloKeyed", true},  // cut short mid-write
      {"\x01\x02\x03 garbage", true},
      // An archive of a single record, not of a list: no list, no error.
      {"{\"$archiver\": \"VigiloKeyedArchive\", \"$version\": 1, \"$classes\": [\"MemoryRecordInfo\"], "
       "\"$objects\": {}}",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log_ = VigiloLogRecorder::Install();
    ASSERT_TRUE(VigiloPathUtil::ensurePrivateDirectory(VigiloPathUtil::memoryStatPluginCachePath()));
    ASSERT_TRUE(VigiloWriteFileAtomically(CrzMemoryRecordManager::recordListPath(), c.text));
    CrzMemoryRecordManager manager;
    EXPECT_TRUE(manager.recordList().empty());
    EXPECT_EQ(c.error_logged, log_->Contains(kVigiloLogError, "loadRecordList fail, "));
    // The list works on from empty.
    manager.insertNewRecord(MakeRecord(5000));
    CrzMemoryRecordManager reloaded;
    EXPECT_EQ(std::vector<uint64_t>{5000}, LaunchTimes(reloaded.recordList()));
    manager.deleteAllRecords();
  }
}

// The record list as a FIFO, a link to a device, a directory or a file
// over its bound: the list loads empty at once with one error line, is
// renamed aside (never deleted), and works on from there, saved in a file
// made anew. The FIFO's open used to block the start for good.
TEST_F(MemoryRecordManagerTest, AListThatIsNoRegularFileLoadsEmpty) {
  const std::string path = CrzMemoryRecordManager::recordListPath();
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      log_ = VigiloLogRecorder::Install();
      if (!VigiloPathUtil::ensurePrivateDirectory(VigiloPathUtil::memoryStatPluginCachePath()) ||
          !base::test::PlaceOwnFileDamage(path, damage, 1 << 20))  // its bound
        return "cannot place the list";
      struct stat placed, aside;
      if (lstat(path.c_str(), &placed) != 0)
        return "cannot look at the list";
      CrzMemoryRecordManager manager;
      if (!manager.recordList().empty())
        return "the damaged list gave records";
      if (lstat((path + ".bad").c_str(), &aside) != 0 || aside.st_ino != placed.st_ino)
        return "the damaged list was not renamed aside";
      if (!log_->Contains(kVigiloLogError, "loadRecordList fail, "))
        return "no error line";
      manager.insertNewRecord(MakeRecord(5000));
      CrzMemoryRecordManager reloaded;
      if (LaunchTimes(reloaded.recordList()) != std::vector<uint64_t>{5000})
        return "the list does not work on";
      manager.deleteAllRecords();
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path + ".bad"), true));
  }
}

// A list that cannot be read now (no descriptor left for its open) loads
// empty, and is not saved over by a record of this run: the records it
// holds load at the next start.
TEST_F(MemoryRecordManagerTest, AListThatCannotBeReadNowIsNotSavedOver) {
  {
    CrzMemoryRecordManager earlier;
    earlier.insertNewRecord(MakeRecord(4000));
  }
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    std::unique_ptr<CrzMemoryRecordManager> manager;
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      manager = std::make_unique<CrzMemoryRecordManager>();
    }
    if (!manager->recordList().empty())
      return "records read without a descriptor";
    manager->insertNewRecord(MakeRecord(5000));
    CrzMemoryRecordManager reloaded;
    if (LaunchTimes(reloaded.recordList()) != std::vector<uint64_t>{4000})
      return "the list was saved over";
    return "";
  }));
}

// A list a network folder refuses once (one call of the opener or the
// reader failing with an error that passes) loads empty and is not saved
// over by a record of this run: the records it holds load at the next
// start. (Taken for lasting, it was set aside and saved over.)
TEST_F(MemoryRecordManagerTest, AListANetworkFolderRefusesOnceIsNotSavedOver) {
  const std::string path = CrzMemoryRecordManager::recordListPath();
  const std::string name = base::FilePath(path).BaseName().value();
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
      {
        CrzMemoryRecordManager earlier;
        earlier.insertNewRecord(MakeRecord(4000));
      }
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        base::FailOwnFileCallOnceForTesting(call, name, error);
        CrzMemoryRecordManager manager;
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        if (!manager.recordList().empty())
          return "records read through the error";
        manager.insertNewRecord(MakeRecord(5000));
        CrzMemoryRecordManager next_start;
        if (LaunchTimes(next_start.recordList()) != std::vector<uint64_t>{4000})
          return "the list was saved over";
        return "";
      }));
    }
  }
}

// A list a network folder refused at the start is read again at the
// manager's next use 5 s after its last try, and not a millisecond sooner;
// a try that meets the refusal again leaves it as it is and waits 5 s more.
// Once it reads, its records join this run's (this run's version of a
// record first; one this run deleted stays out) and the list is saved:
// nothing of either is lost. (Before, it was read again only at the next
// start, and a record list of that run alone was never saved.)
TEST_F(MemoryRecordManagerTest, AListRefusedAtTheStartIsReadAgainAtItsNextUseAtAPace) {
  const std::string path = CrzMemoryRecordManager::recordListPath();
  const std::string name = base::FilePath(path).BaseName().value();
  std::shared_ptr<MemoryRecordInfo> kept = MakeRecord(4000);
  kept->userScene = "from the file";
  // 6000 is a launch this run lists and deletes meanwhile, with the
  // directory both name: it does not come back from the file.
  WriteList({MakeRecord(3000), kept, MakeRecord(6000)});
  std::string stored;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &stored));
  const base::TimeTicks start = g_fake_ticks;
  const base::TimeDelta ms = base::TimeDelta::FromMilliseconds(1);

  base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, name, ENOTCONN);
  CrzMemoryRecordManager manager;
  ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
  std::shared_ptr<MemoryRecordInfo> current = MakeRecord(5000);
  std::shared_ptr<MemoryRecordInfo> dropped = MakeRecord(6000);
  // The file's uses meanwhile: none of them reads it before its time.
  const struct {
    base::TimeDelta at;
    bool read;
    std::function<void()> use;
  } uses[] = {
      {base::TimeDelta::FromSeconds(1), false, [&] { manager.insertNewRecord(dropped); }},
      {base::TimeDelta::FromSeconds(2), false, [&] { manager.deleteRecord(dropped); }},
      {base::TimeDelta::FromSeconds(3), false, [&] { manager.insertNewRecord(current); }},
      {base::TimeDelta::FromSeconds(5) - ms, false, [&] { manager.saveRecordList(); }},
      {base::TimeDelta::FromSeconds(5), true, [&] { manager.recordList(); }},
      {base::TimeDelta::FromSeconds(10) - ms, false, [&] { manager.getRecordByLaunchTime(4000); }},
      {base::TimeDelta::FromSeconds(10), true, [&] { manager.updateRecord(current); }},
  };
  for (const auto& use : uses) {
    SCOPED_TRACE("a use " + base::NumberToString(use.at.InMilliseconds()) + " ms on");
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, name, ENOTCONN);
    g_fake_ticks = start + use.at;
    use.use();
    EXPECT_EQ(use.read, base::OwnFileCallFailureMetForTesting());
    EXPECT_TRUE(manager.recordList().empty());
    std::string text;
    ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &text));
    EXPECT_EQ(stored, text) << "the list was saved over";
  }
  EXPECT_FALSE(base::PathExists(base::FilePath(dropped->recordDataPath())));
  current->userScene = "this run";

  g_fake_ticks = start + base::TimeDelta::FromSeconds(15) - ms;
  EXPECT_EQ(nullptr, manager.getRecordByLaunchTime(4000)) << "read again sooner than the pace";
  g_fake_ticks = start + base::TimeDelta::FromSeconds(15);
  EXPECT_EQ((std::vector<uint64_t>{3000, 4000}), LaunchTimes(manager.recordList()));
  EXPECT_EQ(current, manager.currentRecord());
  const std::shared_ptr<MemoryRecordInfo> read_again = manager.getRecordByLaunchTime(4000);
  ASSERT_NE(nullptr, read_again);
  EXPECT_EQ("from the file", read_again->userScene);
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "record list read again, 3 records"));

  CrzMemoryRecordManager next_start;
  EXPECT_EQ((std::vector<uint64_t>{3000, 4000, 5000}), LaunchTimes(next_start.recordList()));
  const std::shared_ptr<MemoryRecordInfo> saved = next_start.getRecordByLaunchTime(5000);
  ASSERT_NE(nullptr, saved);
  EXPECT_EQ("this run", saved->userScene);
}

// What the run held stays whatever the list turns out to be at the read
// again: gone, or of no use (a FIFO in its place, set aside as ".bad"),
// this run's records make the list.
TEST_F(MemoryRecordManagerTest, AListGoneOrOfNoUseAtTheReadAgainTakesTheRunsRecords) {
  const std::string path = CrzMemoryRecordManager::recordListPath();
  const std::string name = base::FilePath(path).BaseName().value();
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a FIFO" : "gone");
    WriteList({MakeRecord(3000)});
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kRead, name, ECONNRESET);
    CrzMemoryRecordManager manager;
    ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
    manager.insertNewRecord(MakeRecord(5000));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), false));
    if (damaged) {
      ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    }
    g_fake_ticks += base::OwnFileRetryPacer::kInterval;
    manager.saveRecordList();
    EXPECT_EQ(damaged, base::PathExists(base::FilePath(path + ".bad")));
    CrzMemoryRecordManager next_start;
    EXPECT_EQ(std::vector<uint64_t>{5000}, LaunchTimes(next_start.recordList()));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path + ".bad"), false));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), false));
  }
}

// A list the second user can never read (another user's, or a link to
// one) loads empty, is set aside (the link itself, never its target), and
// the records of the next runs are saved in a list of the user's. (Kept as
// it was, no run's record was ever saved.)
TEST_F(MemoryRecordManagerTest, AListOfAnotherUserIsSetAsideAndTheNextRecordsSaved) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  const std::string path = CrzMemoryRecordManager::recordListPath();
  const std::string others = env_.dir() + "/root's list";
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's list" : "another user's list");
    {
      CrzMemoryRecordManager earlier;
      earlier.insertNewRecord(MakeRecord(4000));
    }
    if (link) {
      ASSERT_EQ(0, rename(path.c_str(), others.c_str()));
      ASSERT_EQ(0, symlink(others.c_str(), path.c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(env_.dir()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(link ? others : path));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      CrzMemoryRecordManager manager;
      if (!manager.recordList().empty())
        return "another user's list gave records";
      manager.insertNewRecord(MakeRecord(5000));
      struct stat info;
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return "the list is not a file of the user's";
      CrzMemoryRecordManager reloaded;
      if (LaunchTimes(reloaded.recordList()) != std::vector<uint64_t>{5000})
        return "the next record was not saved";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), false));
  }
  struct stat info;
  EXPECT_EQ(0, lstat(others.c_str(), &info)) << "the link's target was removed";
}

TEST_F(MemoryRecordManagerTest, RecordsKeepTheirFieldsAndThreadsThroughTheFile) {
  CrzMemoryRecordManager manager;
  std::shared_ptr<MemoryRecordInfo> record = MakeRecord(1702800000);
  record->userScene = "meeting";
  auto thread = std::make_shared<MSThreadInfo>();
  thread->threadName = "decoder";
  thread->allocSize = 4242;
  record->threadInfos["5151"] = thread;
  manager.insertNewRecord(record);
  // The current record is never part of the list.
  EXPECT_TRUE(manager.recordList().empty());
  EXPECT_EQ(record, manager.getRecordByLaunchTime(1702800000));

  CrzMemoryRecordManager reloaded;
  std::shared_ptr<MemoryRecordInfo> read = reloaded.getRecordByLaunchTime(1702800000);
  ASSERT_TRUE(read);
  EXPECT_EQ("1702800000", read->recordID());
  EXPECT_EQ(VigiloPathUtil::memoryStatPluginCachePath() + "/Data/1702800000", read->recordDataPath());
  EXPECT_EQ("meeting", read->userScene);
  EXPECT_EQ("Linux test", read->systemVersion);
  EXPECT_EQ("00112233445566778899aabbccddeeff", read->appUUID);
  ASSERT_EQ(1u, read->threadInfos.count("5151"));
  EXPECT_EQ("decoder", read->threadInfos["5151"]->threadName);
  EXPECT_EQ(4242u, read->threadInfos["5151"]->allocSize);
  EXPECT_EQ(1u, reloaded.recordList().size());
}

TEST_F(MemoryRecordManagerTest, UpdateAndDeleteFindTheRecordByItsLaunchTime) {
  CrzMemoryRecordManager manager;
  std::shared_ptr<MemoryRecordInfo> first = MakeRecord(1000);
  std::shared_ptr<MemoryRecordInfo> second = MakeRecord(2000);
  manager.insertNewRecord(first);
  manager.insertNewRecord(second);

  auto replacement = std::make_shared<MemoryRecordInfo>();
  replacement->launchTime = 1000;
  replacement->userScene = "screen share";
  manager.updateRecord(replacement);
  auto stranger = std::make_shared<MemoryRecordInfo>();
  stranger->launchTime = 9999;
  manager.updateRecord(stranger);
  manager.deleteRecord(stranger);
  EXPECT_EQ(std::vector<uint64_t>{1000}, LaunchTimes(manager.recordList()));
  const std::shared_ptr<MemoryRecordInfo> updated =
      CrzMemoryRecordManager().getRecordByLaunchTime(1000);
  ASSERT_NE(nullptr, updated);
  EXPECT_EQ("screen share", updated->userScene);

  manager.deleteRecord(first);
  EXPECT_FALSE(base::PathExists(base::FilePath(first->recordDataPath())));
  EXPECT_TRUE(base::PathExists(base::FilePath(second->recordDataPath())));
  EXPECT_EQ(nullptr, CrzMemoryRecordManager().getRecordByLaunchTime(1000));
  manager.deleteAllRecords();
  EXPECT_FALSE(base::PathExists(base::FilePath(second->recordDataPath())));
  EXPECT_TRUE(CrzMemoryRecordManager().recordList().empty());
}

TEST(MemoryStatDescriptionTest, ValuesAreWrittenAsTheirDescriptionTexts) {
  EXPECT_EQ("sales", MemoryStatDescription(base::Value("sales")));
  EXPECT_EQ("12", MemoryStatDescription(base::Value(12)));
  EXPECT_EQ("1", MemoryStatDescription(base::Value(true)));
  EXPECT_EQ("0.5", MemoryStatDescription(base::Value(0.5)));
}

// Sanitizer builds have no allocator hook: there the logger must refuse to
// start, with its code for a missing hook.
void ExpectTheLoggerRefusesToStart() {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  EXPECT_EQ(12u, memstat::enable_memory_logging(dir.GetPath().value().c_str()));
}

class MemoryStatPluginTest : public testing::Test {
 protected:
  void SetUp() override {
    log_ = VigiloLogRecorder::Install();
    runner_ = new base::TestMockTimeTaskRunner();
    listener_ = std::make_shared<IssueCollector>();
    delegate_ = std::make_shared<RecordingDelegate>();
  }
  void TearDown() override {
    memstat::disable_memory_logging();
    unsetenv("MallocStackLogging");
  }

  std::shared_ptr<CrzMemoryStatPlugin> MakePlugin() {
    auto plugin = std::make_shared<CrzMemoryStatPlugin>();
    plugin->SetTaskRunnersForTesting(runner_, runner_);
    plugin->setupPluginListener(listener_);
    plugin->setDelegate(delegate_);
    plugin->init();
    return plugin;
  }

  VigiloTestEnvironment env_;
  std::shared_ptr<VigiloLogRecorder> log_;
  scoped_refptr<base::TestMockTimeTaskRunner> runner_;
  std::shared_ptr<IssueCollector> listener_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(MemoryStatPluginTest, ARunThatEndedInTheForegroundIsReportedTwoSecondsAfterInit) {
  const uint64_t last_launch = Now() - 100;
  SeedLastRun(last_launch, /*foreground=*/true, "meeting");
  ASSERT_EQ(static_cast<uint64_t>(kVigiloRebootTypeForeground), VigiloAppRebootAnalyzer::lastRebootType());
  {
    CrzMemoryRecordManager manager;
    manager.insertNewRecord(MakeRecord(last_launch - 500));
    manager.insertNewRecord(MakeRecord(last_launch));
  }

  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  ASSERT_TRUE(plugin->recordOfLastRun());
  EXPECT_EQ(last_launch, plugin->recordOfLastRun()->launchTime);
  // The scene of the last run is stored with its record at once.
  EXPECT_EQ("meeting", CrzMemoryRecordManager().getRecordByLaunchTime(last_launch)->userScene);

  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1999));
  EXPECT_TRUE(listener_->issues.empty());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  ASSERT_EQ(1u, listener_->issues.size());
  const VigiloIssue& issue = listener_->issues[0];
  EXPECT_EQ("MemoryStat", issue.issueTag);
  EXPECT_EQ(std::to_string(last_launch), issue.issueID);
  EXPECT_EQ(1u, issue.dataType);
  EXPECT_EQ(1, delegate_->custom_info_asked);
  std::unique_ptr<base::DictionaryValue> report = ParseReport(issue);
  ASSERT_TRUE(report) << (issue.issueData ? *issue.issueData : "");
  std::string text;
  EXPECT_TRUE(report->GetString("head.room", &text));
  EXPECT_EQ("sales-weekly", text);
  EXPECT_TRUE(report->GetString("head.participants", &text));
  EXPECT_EQ("12", text);
  EXPECT_TRUE(report->GetString("head.sharing", &text));
  EXPECT_EQ("1", text);
  EXPECT_TRUE(report->GetString("head.app_uuid", &text));
  EXPECT_EQ("00112233445566778899aabbccddeeff", text);
  double launch_ms = 0;
  EXPECT_TRUE(report->GetDouble("head.launch_time", &launch_ms));
  EXPECT_EQ(static_cast<double>(last_launch) * 1000, launch_ms);
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "report memory record : "));

  // A sent report keeps its record; only the list's limit removes it.
  plugin->reportIssueCompleteWithIssue(issue, true);
  plugin->reportIssueCompleteWithIssue(issue, false);
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "report issuse success: "));
  EXPECT_TRUE(log_->Contains(kVigiloLogError, "report issue failed, do not delete, MemoryStat"));
  EXPECT_EQ(2u, plugin->recordList().size());
  EXPECT_TRUE(base::PathExists(base::FilePath(plugin->recordOfLastRun()->recordDataPath())));
  VigiloIssue other;
  other.issueTag = "VigiloCrashBlock";
  plugin->reportIssueCompleteWithIssue(other, true);
  EXPECT_TRUE(log_->Contains(kVigiloLogInfo, "the issue is not my duty"));
}

// The last run left an allocation without frames in its queue file: the
// replay before the report stops there and the logger's error reaches the
// delegate through the framework's registry; the report still goes out.
TEST_F(MemoryStatPluginTest, AReplayErrorOfTheLastRunReachesTheDelegate) {
  // The framework's first use analyses the last run: done before it is set.
  Vigilo::sharedInstance();
  const uint64_t last_launch = Now() - 100;
  SeedLastRun(last_launch, /*foreground=*/true, "");
  std::shared_ptr<MemoryRecordInfo> record = MakeRecord(last_launch);
  CrzMemoryRecordManager().insertNewRecord(record);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string queue((4195360 + page - 1) / page * page, '\0');
  const uint64_t write_position = 24;
  memcpy(&queue[24], &write_position, 8);
  queue[32 + 20] = 1;  // an allocation entry, with no frames
  ASSERT_TRUE(VigiloWriteFileAtomically(record->recordDataPath() + "/file_index.dat", queue));

  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  auto builder = std::make_shared<VigiloBuilder>();
  builder->setPluginListener(listener_);
  builder->addPlugin(plugin);
  Vigilo::sharedInstance()->addVigiloBuilder(builder);
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(2));
  Vigilo::sharedInstance()->addVigiloBuilder(std::make_shared<VigiloBuilder>());
  EXPECT_EQ(std::vector<uint32_t>{18}, delegate_->errors);
  EXPECT_EQ(1u, listener_->issues.size());
}

TEST_F(MemoryStatPluginTest, OtherEndingsOrNoRecordReportNothing) {
  const uint64_t last_launch = Now() - 100;
  struct Case {
    const char* name;
    bool foreground;
    bool has_record;
  };
  const Case cases[] = {
      {"background", false, true},
      {"foreground without a record", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener_->issues.clear();
    CrzMemoryRecordManager().deleteAllRecords();
    SeedLastRun(last_launch, c.foreground, "chat");
    if (c.has_record)
      CrzMemoryRecordManager().insertNewRecord(MakeRecord(last_launch));
    std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
    runner_->FastForwardBy(base::TimeDelta::FromSeconds(30));
    EXPECT_TRUE(listener_->issues.empty());
    EXPECT_EQ(c.has_record ? 1u : 0u, plugin->recordList().size());
    if (c.has_record) {
      EXPECT_EQ("chat", plugin->recordOfLastRun()->userScene);
      EXPECT_TRUE(base::PathExists(base::FilePath(plugin->recordOfLastRun()->recordDataPath())));
    }
  }
}

TEST_F(MemoryStatPluginTest, StartLogsThisLaunchAndStopLeavesNoRecord) {
  SeedLastRun(Now() - 100, /*foreground=*/false, "");
  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  // No current record yet: thread names are not stored.
  plugin->addTagToCurrentThread("ignored");
  plugin->stop();
  EXPECT_EQ(0u, plugin->getMemoryUsageOfCurrentThread());

  plugin->start();
  if (!malloc_logger::Available()) {
    EXPECT_EQ(std::vector<uint32_t>{12}, delegate_->errors);
    EXPECT_FALSE(plugin->currentRecord());
    return;
  }
  std::shared_ptr<MemoryRecordInfo> current = plugin->currentRecord();
  ASSERT_TRUE(current) << "errors: " << delegate_->errors.size();
  EXPECT_EQ(VigiloAppRebootAnalyzer::appLaunchTime(), current->launchTime);
  EXPECT_EQ(memstat::current_app_uuid(), current->appUUID);
  EXPECT_TRUE(memstat::memory_logging_writes_to(current->recordDataPath().c_str()));
  EXPECT_TRUE(base::PathExists(base::FilePath(current->recordDataPath()).Append("allocation_events.dat")));
  EXPECT_TRUE(plugin->recordList().empty());
  EXPECT_TRUE(CrzMemoryRecordManager().getRecordByLaunchTime(current->launchTime));
  // A second start keeps the running record.
  plugin->start();
  EXPECT_EQ(current, plugin->currentRecord());

  plugin->addTagToCurrentThread("first");
  plugin->addTagToCurrentThread("main");
  const std::string key = std::to_string(thread_stack::CurrentThreadId());
  std::shared_ptr<MemoryRecordInfo> stored = CrzMemoryRecordManager().getRecordByLaunchTime(current->launchTime);
  ASSERT_TRUE(stored);
  ASSERT_EQ(1u, stored->threadInfos.count(key));
  EXPECT_EQ("main", stored->threadInfos[key]->threadName);

  void* block = malloc(300000);
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  while (memstat::memory_logging_pending_bytes() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(plugin->getMemoryUsageOfCurrentThread(), 300000u);
  free(block);

  // The running record's files are not read.
  EXPECT_EQ(nullptr, plugin->uploadReport(current, nullptr));
  EXPECT_TRUE(listener_->issues.empty());

  plugin->removeTagOfCurrentThread();
  EXPECT_EQ(0u, CrzMemoryRecordManager().getRecordByLaunchTime(current->launchTime)->threadInfos.count(key));

  plugin->stop();
  EXPECT_FALSE(plugin->currentRecord());
  EXPECT_FALSE(memstat::memory_logging_enabled());
  EXPECT_FALSE(base::PathExists(base::FilePath(current->recordDataPath())));
  EXPECT_EQ(nullptr, CrzMemoryRecordManager().getRecordByLaunchTime(current->launchTime));
  EXPECT_TRUE(delegate_->errors.empty());
}

TEST_F(MemoryStatPluginTest, AFailedStartTellsTheDelegateAndLeavesNothing) {
  SeedLastRun(Now() - 100, /*foreground=*/false, "");
  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  // The platform's own allocation logging is in the way.
  setenv("MallocStackLogging", "1", 1);
  plugin->start();
  EXPECT_EQ(std::vector<uint32_t>{10}, delegate_->errors);
  EXPECT_TRUE(log_->Contains(kVigiloLogError, "MemStatPlugin start error: 10"));
  EXPECT_FALSE(plugin->currentRecord());
  EXPECT_FALSE(memstat::memory_logging_enabled());
  auto record = std::make_shared<MemoryRecordInfo>();
  record->launchTime = VigiloAppRebootAnalyzer::appLaunchTime();
  EXPECT_FALSE(base::PathExists(base::FilePath(record->recordDataPath())));
  EXPECT_TRUE(CrzMemoryRecordManager().recordList().empty());
}

TEST_F(MemoryStatPluginTest, TheLoggerStoppingItselfDeletesTheCurrentRecord) {
  if (!malloc_logger::Available()) {
    ExpectTheLoggerRefusesToStart();
    return;
  }
  SeedLastRun(Now() - 100, /*foreground=*/false, "");
  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  auto builder = std::make_shared<VigiloBuilder>();
  builder->addPlugin(plugin);
  Vigilo::sharedInstance()->addVigiloBuilder(builder);
  plugin->start();
  std::shared_ptr<MemoryRecordInfo> current = plugin->currentRecord();
  ASSERT_TRUE(current);
  // What the writing thread does after a fatal store error.
  memstat::disable_memory_logging();
  EXPECT_FALSE(plugin->currentRecord());
  EXPECT_FALSE(base::PathExists(base::FilePath(current->recordDataPath())));
  EXPECT_EQ(nullptr, CrzMemoryRecordManager().getRecordByLaunchTime(current->launchTime));
  Vigilo::sharedInstance()->addVigiloBuilder(std::make_shared<VigiloBuilder>());
}

__attribute__((noinline)) void* AllocateFiveThousandBytes() {
  void* block = malloc(5000);
  // Keeps the call from becoming a jump, so this frame stays in the stack.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

// One launch with the plugin running: it goes to the foreground, makes
// 1,000 blocks of 5,000 bytes, says so once they are stored and waits to
// be killed.
[[noreturn]] void RunLaunchWithThePlugin(int report_fd) {
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  VigiloAppRebootInfo::sharedInstance()->isAppEnterForeground = true;
  VigiloAppRebootInfo::sharedInstance()->saveInfo();
  auto plugin = std::make_shared<CrzMemoryStatPlugin>();
  plugin->init();
  plugin->start();
  plugin->addTagToCurrentThread("main");
  if (!plugin->currentRecord()) {
    const char failed = 'F';
    (void)!write(report_fd, &failed, 1);
    _exit(1);
  }
  static void* blocks[1000];
  for (void*& block : blocks)
    block = AllocateFiveThousandBytes();
  const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
  while (memstat::memory_logging_pending_bytes() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const char ready = memstat::memory_logging_pending_bytes() == 0 ? 'R' : 'T';
  (void)!write(report_fd, &ready, 1);
  for (;;)
    pause();
}

TEST_F(MemoryStatPluginTest, ALaunchKilledWithSigkillIsReportedByTheNextOne) {
  if (!malloc_logger::Available()) {
    ExpectTheLoggerRefusesToStart();
    return;
  }
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    RunLaunchWithThePlugin(fds[1]);
  }
  close(fds[1]);
  struct pollfd wait_for = {fds[0], POLLIN, 0};
  char answer = 0;
  if (poll(&wait_for, 1, static_cast<int>(base::test::ScaledTimeout(kDeadline).count())) == 1) {
    ASSERT_EQ(1, read(fds[0], &answer, 1));
  }
  close(fds[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_EQ('R', answer) << "the launch did not store its blocks";

  // The next launch.
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  ASSERT_EQ(static_cast<uint64_t>(kVigiloRebootTypeForeground), VigiloAppRebootAnalyzer::lastRebootType());
  std::shared_ptr<CrzMemoryStatPlugin> plugin = MakePlugin();
  std::shared_ptr<MemoryRecordInfo> last = plugin->recordOfLastRun();
  ASSERT_TRUE(last);
  EXPECT_EQ(VigiloAppRebootAnalyzer::lastAppLaunchTime(), last->launchTime);
  runner_->FastForwardBy(base::TimeDelta::FromSeconds(2));
  ASSERT_EQ(1u, listener_->issues.size());
  std::unique_ptr<base::DictionaryValue> report = ParseReport(listener_->issues[0]);
  ASSERT_TRUE(report);
  base::ListValue* items = nullptr;
  ASSERT_TRUE(report->GetList("items", &items));
  base::DictionaryValue* blocks = nullptr;
  for (size_t i = 0; i < items->GetSize() && !blocks; ++i) {
    base::DictionaryValue* item = nullptr;
    std::string name;
    if (items->GetDictionary(i, &item) && item->GetString("name", &name) && name == "Malloc 4.88 KiB")
      blocks = item;
  }
  ASSERT_NE(nullptr, blocks) << listener_->issues[0].issueData->substr(0, 3000);
  int count = 0;
  blocks->GetInteger("count", &count);
  EXPECT_EQ(1000, count);
  // The child's named thread holds the blocks.
  last->calculateAllThreadsMemoryUsage();
  ASSERT_EQ(1u, last->threadInfos.size());
  EXPECT_EQ("main", last->threadInfos.begin()->second->threadName);
  EXPECT_GE(last->threadInfos.begin()->second->allocSize, 5000000u);
  base::ListValue* stacks = nullptr;
  ASSERT_TRUE(blocks->GetList("stacks", &stacks));
  base::DictionaryValue* stack = nullptr;
  ASSERT_TRUE(stacks->GetDictionary(0, &stack));
  std::string caller;
  ASSERT_TRUE(stack->GetString("caller", &caller));
  EXPECT_EQ(memstat::current_app_uuid() + "@", caller.substr(0, caller.find('@') + 1));
}

}  // namespace
