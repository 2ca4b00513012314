#include "Vigilo/Vigilo/Util/vigilo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "Vigilo/Vigilo/Util/vigilo_tester.h"
#include "base/test/file_mode.h"
#include "base/test/own_file_damage.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/test/test_timeouts.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace {

using base::test::FileMode;

class TaggedPlugin final : public VigiloPlugin {
 public:
  explicit TaggedPlugin(std::string tag) : tag_(std::move(tag)) {}
  std::string getTag() const override { return tag_; }
  void reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) override {
    completed.push_back(issue.issueID + (success ? ":ok" : ":failed"));
  }
  std::vector<std::string> completed;

 private:
  std::string tag_;
};

class CountingListener final : public VigiloPluginListenerDelegate {
 public:
  void onReportIssue(const VigiloIssue& issue) override { issues.push_back(issue.issueID); }
  void onStart(VigiloPlugin*) override { ++starts; }
  std::vector<std::string> issues;
  int starts = 0;
};

class OnlyIssuesListener final : public VigiloPluginListenerDelegate {
 public:
  void onReportIssue(const VigiloIssue&) override {}
};

TEST(VigiloTest, PluginLookupByTag) {
  VigiloTestEnvironment env;
  auto log = VigiloLogRecorder::Install();
  std::unique_ptr<Vigilo> vigilo = Vigilo::CreateForTesting();
  auto builder = std::make_shared<VigiloBuilder>();
  auto first = std::make_shared<TaggedPlugin>("same");
  auto second = std::make_shared<TaggedPlugin>("same");
  builder->addPlugin(first);
  builder->addPlugin(second);
  builder->addPlugin(nullptr);
  EXPECT_EQ(2u, builder->getPlugins().size());
  EXPECT_EQ(1, log->Count(kVigiloLogError, "plugin is nil"));
  vigilo->addVigiloBuilder(builder);

  std::shared_ptr<VigiloPlugin> found = vigilo->getPluginWithTag("same");
  EXPECT_TRUE(found == first || found == second);
  EXPECT_FALSE(vigilo->getPluginWithTag("missing"));
  EXPECT_EQ(1, log->Count(kVigiloLogError, "Plugin[missing] does not be inited."));

  VigiloIssue issue;
  issue.issueTag = "missing";
  issue.issueID = "a";
  vigilo->reportIssueComplete(issue, true);
  EXPECT_EQ(2, log->Count(kVigiloLogError, "Plugin[missing] does not be inited."));
  EXPECT_TRUE(log->Contains(kVigiloLogInfo,
                            "report issue complete: [issueTag : missing] [issueID : a] [dataType : 0] "
                            "[reportType : 0], success: 1"));
  issue.issueTag = "same";
  vigilo->reportIssueComplete(issue, false);
  EXPECT_EQ(1u, first->completed.size() + second->completed.size());
}

TEST(VigiloTest, BuilderHandsItsListenerToEveryPlugin) {
  VigiloTestEnvironment env;
  std::unique_ptr<Vigilo> vigilo = Vigilo::CreateForTesting();
  auto listener = std::make_shared<CountingListener>();
  auto builder = std::make_shared<VigiloBuilder>();
  builder->setPluginListener(listener);
  auto plugin = std::make_shared<TaggedPlugin>("t");
  builder->addPlugin(plugin);
  vigilo->addVigiloBuilder(builder);
  vigilo->startPlugins();
  EXPECT_EQ(1, listener->starts);
  VigiloIssue issue;
  issue.issueID = "x";
  plugin->reportIssue(issue);
  EXPECT_EQ(std::vector<std::string>({"x"}), listener->issues);

  // Held weakly: a listener that is gone gets nothing and nothing fails.
  listener.reset();
  plugin->start();
  plugin->reportIssue(issue);
}

TEST(VigiloTest, OptionalListenerOperationsAreNotNeeded) {
  auto listener = std::make_shared<OnlyIssuesListener>();
  TaggedPlugin plugin("t");
  plugin.setupPluginListener(listener);
  plugin.start();
  plugin.stop();
  plugin.destroy();
}

TEST(VigiloTest, BasePluginHasNoTagAndDealsWithNothing) {
  VigiloTestEnvironment env;
  auto log = VigiloLogRecorder::Install();
  VigiloPlugin plugin;
  EXPECT_EQ("", plugin.getTag());
  plugin.reportIssueCompleteWithIssue(VigiloIssue(), true);
  plugin.removeOtherLagIssueFilesForMac();
  EXPECT_TRUE(log->Contains(kVigiloLogError, "base class has no tag"));
  EXPECT_TRUE(log->Contains(kVigiloLogError, "base class not deal with this"));
  EXPECT_TRUE(log->Contains(kVigiloLogError, "base class not removeOtherLagIssueFilesForMac"));
}

int g_built = 0;
std::string Built() {
  ++g_built;
  return "built";
}

TEST(VigiloLogTest, LinesAreBuiltOnlyWhenWanted) {
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
  g_built = 0;
  VIGILO_LOG(kVigiloLogError) << Built();
  EXPECT_EQ(0, g_built);

  auto log = VigiloLogRecorder::Install();
  log->set_min_level(kVigiloLogWarning);
  VIGILO_LOG(kVigiloLogInfo) << Built();
  EXPECT_EQ(0, g_built);
  VIGILO_LOG(kVigiloLogWarning) << Built();
  EXPECT_EQ(1, g_built);
  ASSERT_EQ(1u, log->lines().size());
  const VigiloLogRecorder::Line line = log->lines()[0];
  EXPECT_EQ("WARNING: built", line.message);
  EXPECT_EQ("Vigilo", line.module);
  EXPECT_EQ("vigilo_unittest.cc", line.file);

  // Held weakly: once the owner drops it, lines are dropped.
  log.reset();
  VIGILO_LOG(kVigiloLogError) << Built();
  EXPECT_EQ(1, g_built);
}

TEST(VigiloLogTest, Prefixes) {
  EXPECT_STREQ("DEBUG: ", VigiloLogPrefix(kVigiloLogDebug));
  EXPECT_STREQ("INFO: ", VigiloLogPrefix(kVigiloLogInfo));
  EXPECT_STREQ("WARNING: ", VigiloLogPrefix(kVigiloLogWarning));
  EXPECT_STREQ("ERROR: ", VigiloLogPrefix(kVigiloLogError));
}

TEST(VigiloPathUtilTest, FoldersAreMadePrivate) {
  VigiloTestEnvironment env;
  EXPECT_EQ(env.root(), VigiloPathUtil::vigiloCacheRootPath());
  EXPECT_EQ(env.root() + "/CrashBlock", VigiloPathUtil::crashBlockPluginCachePath());
  EXPECT_EQ(env.root() + "/AppReboot", VigiloPathUtil::appRebootAnalyzerCachePath());
  EXPECT_EQ(env.root() + "/MemoryStat", VigiloPathUtil::memoryStatPluginCachePath());
  for (const std::string& dir : {env.root(), env.root() + "/CrashBlock", env.root() + "/AppReboot",
                                 env.root() + "/MemoryStat"}) {
    EXPECT_EQ(0700, FileMode(dir)) << dir;
  }
}

TEST(VigiloPathUtilTest, LatestTimeIgnoresFutureAndNegativeTimes) {
  struct Case {
    int64_t cur, access, modify, change, birth, latest;
  } cases[] = {
      {100, 10, 20, 30, 40, 40},
      {100, 90, 20, 30, 40, 90},
      {100, 200, 20, 300, -1, 20},   // future and negative ones left out
      {100, 200, 300, 400, 500, 0},  // all in the future: aged since 1970
      {100, -5, -6, -7, -8, 0},
      {100, 100, 0, 0, 0, 100},      // the current second counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.latest, VigiloPathUtil::latestTimeWithCurTime(c.cur, c.access, c.modify, c.change, c.birth))
        << c.access << " " << c.modify << " " << c.change << " " << c.birth;
  }
}

TEST(VigiloPathUtilTest, AutoCleanRemovesAgedRegularFilesOnly) {
  VigiloTestEnvironment env;
  auto log = VigiloLogRecorder::Install();
  const std::string dir = env.dir() + "/clean";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir + "/sub/deeper")));
  for (const char* name : {"a.json", "sub/b.json", "sub/deeper/c.json"})
    ASSERT_EQ(1, base::WriteFile(base::FilePath(dir + "/" + name), "x", 1));
  ASSERT_EQ(0, symlink((dir + "/a.json").c_str(), (dir + "/link").c_str()));

  // Fresh files stay with a ten-day time-out.
  VigiloPathUtil::autoCleanDiretory(dir, 864000);
  EXPECT_TRUE(base::PathExists(base::FilePath(dir + "/a.json")));
  EXPECT_TRUE(base::PathExists(base::FilePath(dir + "/sub/deeper/c.json")));

  // With no time-out everything regular goes; folders and links stay.
  VigiloPathUtil::autoCleanDiretory(dir, 0);
  EXPECT_FALSE(base::PathExists(base::FilePath(dir + "/a.json")));
  EXPECT_FALSE(base::PathExists(base::FilePath(dir + "/sub/b.json")));
  EXPECT_FALSE(base::PathExists(base::FilePath(dir + "/sub/deeper/c.json")));
  EXPECT_TRUE(base::DirectoryExists(base::FilePath(dir + "/sub/deeper")));
  struct stat info;
  EXPECT_EQ(0, lstat((dir + "/link").c_str(), &info));
  EXPECT_EQ(3, log->Count(kVigiloLogInfo, "remove file: " + dir));
}

// The kernel stamps a file from its coarse clock unless that is not newer
// than an inode's last stamp seen by a stat; then it takes the fine clock
// and every later stamp, on any file, is at least that. Updating a file
// twice with a stat between, just after a second turns on the fine clock
// and before the coarse one follows, makes the next new file carry the new
// second while the coarse clock still reads the old one. Each turn is
// reached by spinning on the clock.
TEST(VigiloPathUtilTest, AFileWrittenJustAfterTheTurnOfASecondIsFresh) {
  VigiloTestEnvironment env;
  const std::string dir = env.dir() + "/clean";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir)));
  const std::string primer = dir + "/primer";
  const std::string report = dir + "/report.json";
  const int primer_fd = open(primer.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(primer_fd, 0);
  for (int turn = 0; turn < 5; ++turn) {
    struct timespec before;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &before);
    do {
      clock_gettime(CLOCK_REALTIME, &now);
    } while (now.tv_sec == before.tv_sec);
    struct stat info;
    EXPECT_EQ(1, write(primer_fd, "x", 1));
    EXPECT_EQ(0, fstat(primer_fd, &info));
    EXPECT_EQ(1, write(primer_fd, "x", 1));
    EXPECT_EQ(1, base::WriteFile(base::FilePath(report), "x", 1));

    VigiloPathUtil::autoCleanDiretory(dir, 864000);
    EXPECT_TRUE(base::PathExists(base::FilePath(report))) << "turn " << turn;
    base::DeleteFile(base::FilePath(report), false);
  }
  close(primer_fd);
}

// Times after the clean-up's clock are left out; a file with none left
// counts as aged since 1970. The clock stands a day back, so that the
// times a test cannot set (status change, birth: now) lie in its future.
TEST(VigiloPathUtilTest, AutoCleanLeavesOutFutureTimes) {
  VigiloTestEnvironment env;
  const std::string dir = env.dir() + "/clean";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir)));
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t clock = static_cast<int64_t>(now.tv_sec) - 86400;
  VigiloPathUtil::SetCleanClockForTesting(clock);
  struct Case {
    const char* name;
    int64_t days_back;  // access and modification before the clock; -1: not set
    bool removed;
  };
  const Case cases[] = {
      {"all-future", -1, true},
      {"two-days", 2, false},
      {"eleven-days", 11, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_EQ(1, base::WriteFile(base::FilePath(path), "x", 1));
    if (c.days_back >= 0) {
      const time_t when = static_cast<time_t>(clock - c.days_back * 86400);
      const struct timeval times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(0, utimes(path.c_str(), times)) << c.name;
    }
  }
  VigiloPathUtil::autoCleanDiretory(dir, 864000);
  for (const Case& c : cases)
    EXPECT_EQ(c.removed, !base::PathExists(base::FilePath(dir + "/" + c.name))) << c.name;
}

// A dump written while the clean-up walks, after the second the walk
// began in has turned: every time of the new file is later than that
// second, yet it was just written and stays.
TEST(VigiloPathUtilTest, AFileWrittenDuringTheWalkIsFresh) {
  VigiloTestEnvironment env;
  const std::string dir = env.dir() + "/clean";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir)));
  const std::string report = dir + "/report.json";
  ASSERT_EQ(1, base::WriteFile(base::FilePath(report), "x", 1));
  bool rewritten = false;
  bool turned = false;
  VigiloPathUtil::SetBeforeCleanStatusForTesting([&](const std::string& path) {
    if (path != report || rewritten)
      return;
    rewritten = true;
    // Files are stamped from the coarse clock: wait until it shows a
    // second after the fine one at the start of this hook, which the
    // walk's start does not pass.
    struct timespec start;
    clock_gettime(CLOCK_REALTIME, &start);
    const auto deadline = std::chrono::steady_clock::now() + base::test::ScaledTimeout(kDeadline);
    struct timespec coarse;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
      turned = coarse.tv_sec > start.tv_sec;
    } while (!turned && std::chrono::steady_clock::now() < deadline);
    // A new file in the old one's place: all four times are now.
    base::DeleteFile(base::FilePath(report), false);
    EXPECT_EQ(1, base::WriteFile(base::FilePath(report), "y", 1));
  });
  VigiloPathUtil::autoCleanDiretory(dir, 864000);
  VigiloPathUtil::SetBeforeCleanStatusForTesting(nullptr);
  ASSERT_TRUE(rewritten);
  ASSERT_TRUE(turned) << "the clock did not turn a second";
  EXPECT_TRUE(base::PathExists(base::FilePath(report)));
}

// Access and modification times far in the future are left out on the
// system clock too: the status change (now) is what counts, so the file
// is fresh for a ten-day time-out, and with none it goes (were the future
// times counted, it would lie ahead of the clock and stay).
TEST(VigiloPathUtilTest, FarFutureTimesLeaveTheStatusChangeToCount) {
  VigiloTestEnvironment env;
  const std::string dir = env.dir() + "/clean";
  ASSERT_TRUE(base::CreateDirectory(base::FilePath(dir)));
  const std::string path = dir + "/future.json";
  ASSERT_EQ(1, base::WriteFile(base::FilePath(path), "x", 1));
  const struct timespec far[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100-01-01
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), far, 0));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  ASSERT_EQ(4102444800, static_cast<int64_t>(info.st_mtime));

  VigiloPathUtil::autoCleanDiretory(dir, 864000);
  EXPECT_TRUE(base::PathExists(base::FilePath(path)));
  VigiloPathUtil::autoCleanDiretory(dir, 0);
  EXPECT_FALSE(base::PathExists(base::FilePath(path)));
}

class SampleRecord final : public VigiloBaseModel {
 public:
  std::vector<std::string> classChain() const override { return {"SampleRecord"}; }
  void codeFields(VigiloCoder* coder) override {
    coder->codeBool("_flag", &flag);
    coder->codeUInt64("_big", &big);
    coder->codeText("_text", &text);
    coder->codeBytes("_raw", &raw);
  }
  bool flag = false;
  uint64_t big = 0;
  std::string text;
  std::string raw = std::string(4, '\0');
};

class OtherRecord final : public VigiloBaseModel {
 public:
  std::vector<std::string> classChain() const override { return {"OtherRecord"}; }
  void codeFields(VigiloCoder* coder) override { coder->codeBool("_flag", &flag); }
  bool flag = false;
};

TEST(VigiloBaseModelTest, ArchiveRoundTrip) {
  SampleRecord record;
  record.flag = true;
  record.big = 18446744073709551615ull;
  record.text = "Linux";
  record.raw = std::string("\x01\x00\x02\x03", 4);
  SampleRecord read;
  ASSERT_TRUE(read.decodeArchive(record.encodeArchive()));
  EXPECT_TRUE(read.flag);
  EXPECT_EQ(18446744073709551615ull, read.big);
  EXPECT_EQ("Linux", read.text);
  EXPECT_EQ(std::string("\x01\x00\x02\x03", 4), read.raw);
}

TEST(VigiloBaseModelTest, MissingOrMistypedKeysLeaveFieldsAlone) {
  SampleRecord read;
  read.text = "kept";
  ASSERT_TRUE(read.decodeArchive(
      R"({"$archiver": "VigiloKeyedArchive", "$version": 1, "$classes": ["SampleRecord", "VigiloBaseModel"],
          "$objects": {"_flag": {"kind": "text", "value": "yes"}, "_big": {"kind": "uint64", "value": "7"}}})"));
  EXPECT_FALSE(read.flag);
  EXPECT_EQ(7u, read.big);
  EXPECT_EQ("kept", read.text);

  // An empty text is not written.
  SampleRecord empty;
  EXPECT_EQ(std::string::npos, empty.encodeArchive().find("_text"));
}

TEST(VigiloBaseModelTest, AnotherClassOrBrokenTextIsNoRecord) {
  OtherRecord other;
  other.flag = true;
  SampleRecord read;
  EXPECT_FALSE(read.decodeArchive(other.encodeArchive()));
  EXPECT_FALSE(read.decodeArchive("not json"));
  EXPECT_FALSE(read.decodeArchive("{}"));
  EXPECT_FALSE(read.unarchiveFromFile("/nonexistent/record.dat"));
}

// A keyed record that is a FIFO, a link to a device, a directory or over
// its bound reads as no record at once, and is renamed aside (never
// deleted; the newer replacing an older copy set aside): the next save
// writes the record in its place. The FIFO's open used to block for good.
TEST(VigiloBaseModelTest, ARecordFileThatIsNoRegularFileIsNoRecord) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string path = dir.GetPath().Append("record.dat").value();
  for (base::test::OwnFileDamage damage : base::test::OwnFileDamagesHere()) {
    SCOPED_TRACE(base::test::OwnFileDamageName(damage));
    EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
      if (!base::test::PlaceOwnFileDamage(path, damage, 1 << 20))  // its bound
        return "cannot place the record";
      struct stat placed, aside;
      if (lstat(path.c_str(), &placed) != 0)
        return "cannot look at the record";
      if (base::WriteFile(base::FilePath(path + ".bad"), "older", 5) != 5)
        return "cannot place an older copy set aside";
      SampleRecord read;
      if (read.unarchiveFromFile(path))
        return "the damaged file read as a record";
      if (lstat((path + ".bad").c_str(), &aside) != 0 || aside.st_ino != placed.st_ino)
        return "the damaged file was not renamed aside";
      SampleRecord written;
      written.text = "kept";
      SampleRecord again;
      if (!written.archiveToFile(path) || !again.unarchiveFromFile(path) || again.text != "kept")
        return "the record is not saved in its place";
      return "";
    }));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path), true));
    ASSERT_TRUE(base::DeleteFile(base::FilePath(path + ".bad"), true));
  }
}

TEST(VigiloTesterTest, SecondCostCPUALotStopsTheLoad) {
  VigiloTester tester;
  ASSERT_TRUE(tester.costCPUALot());
  const auto deadline = base::test::DeadlineFromNow();
  while (VigiloTester::RunningLoadTasksForTesting() < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not start";
    std::this_thread::yield();
  }
  EXPECT_FALSE(tester.costCPUALot());
  while (VigiloTester::RunningLoadTasksForTesting() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the load did not stop";
    std::this_thread::yield();
  }
}

// The timers run where the scene was set up; the sleep the first one asks
// for runs on the main thread.
TEST(VigiloTesterTest, SpecialLagSceneSendsItsSleepToTheMainThread) {
  auto timers = base::MakeRefCounted<base::TestMockTimeTaskRunner>();
  auto main = base::MakeRefCounted<base::TestMockTimeTaskRunner>();
  base::ThreadTaskRunnerHandle current(timers);
  VigiloTester(main).testSpecialSceneOfLag();
  EXPECT_EQ(2u, timers->GetPendingTaskCount());
  EXPECT_FALSE(main->HasPendingTask());
  timers->FastForwardBy(base::TimeDelta::FromSeconds(2));
  // Both timers ran and come again; only the sleep went to the main thread.
  EXPECT_EQ(2u, timers->GetPendingTaskCount());
  EXPECT_EQ(base::TimeDelta::FromSeconds(2), timers->NextPendingTaskDelay());
  EXPECT_EQ(1u, main->GetPendingTaskCount());
  // The timers come again for ever and hold both runners: a loop that ends
  // drops them; these runners are dropped by hand.
  timers->ClearPendingTasks();
  main->ClearPendingTasks();
}

}  // namespace
