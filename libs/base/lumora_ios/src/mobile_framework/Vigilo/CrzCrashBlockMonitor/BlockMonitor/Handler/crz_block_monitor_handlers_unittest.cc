// The stall detector's parts one by one: the CPU tracker, the stack store,
// the feature pool, the settings and the check and filter steps, with the
// main loop's state and the samples given by the test.

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_cpu_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_filter_stack_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_main_thread_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/test/own_file_damage.h"
#include "base/time/time.h"
#include "base/time/time_override.h"
#include "gtest/gtest.h"
#include "thread_stack/thread_stack.h"

namespace {

// --- CPU tracker -------------------------------------------------------------

TEST(CrzCPUHandlerTest, NinetyPercentReportsAt61AndAfterTheCoolDownAt181) {
  auto log = VigiloLogRecorder::Install();
  CrzCPUHandler cpu;
  std::vector<int> reports;
  for (int i = 1; i <= 181; ++i) {
    if (cpu.cultivateCpuUsage(90, 1))
      reports.push_back(i);
    if (i == 120) {
      EXPECT_EQ(0, log->Count(kVigiloLogInfo, "tick tok over"));
    }
    if (i == 121) {
      EXPECT_EQ(1, log->Count(kVigiloLogInfo, "tick tok over"));
    }
  }
  EXPECT_EQ((std::vector<int>{61, 181}), reports);
  EXPECT_EQ(2, log->Count(kVigiloLogInfo, "foreground, exceed cpu limit"));
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

TEST(CrzCPUHandlerTest, EpisodesEndAtOrBelowEightyAndNeedMoreThanSixtySeconds) {
  struct Case {
    const char* name;
    std::vector<float> uses;  // one per second
    int first_report;         // 1-based, 0 for none
  };
  std::vector<float> ninety_70(2, 90);
  ninety_70.push_back(70);
  ninety_70.insert(ninety_70.end(), 61, 90);
  const Case cases[] = {
      // The episode ends at 70; counting starts again at the next 90.
      {"90,90,70,90...", ninety_70, 3 + 61},
      {"exactly 80", std::vector<float>(200, 80), 0},
      {"exactly 60 s over", std::vector<float>(60, 90), 0},
      {"61 s over", std::vector<float>(61, 90), 61},
  };
  for (const Case& c : cases) {
    CrzCPUHandler cpu;
    int first = 0;
    for (size_t i = 0; i < c.uses.size() && first == 0; ++i) {
      if (cpu.cultivateCpuUsage(c.uses[i], 1))
        first = static_cast<int>(i) + 1;
    }
    EXPECT_EQ(c.first_report, first) << c.name;
  }
}

TEST(CrzCPUHandlerTest, LowBackgroundAverageEndsTheBackgroundAccounting) {
  CrzCPUHandler cpu;
  cpu.didEnterBackground();
  for (int i = 0; i < 5; ++i)
    cpu.cultivateCpuUsage(5, 1);
  EXPECT_FALSE(cpu.isBackgroundCPUTooSmall());  // 5 s gathered, not yet judged
  cpu.cultivateCpuUsage(5, 1);
  EXPECT_TRUE(cpu.isBackgroundCPUTooSmall());
  cpu.willEnterForeground();
  EXPECT_FALSE(cpu.isBackgroundCPUTooSmall());

  CrzCPUHandler busy;
  busy.didEnterBackground();
  for (int i = 0; i < 12; ++i)
    busy.cultivateCpuUsage(50, 1);
  EXPECT_FALSE(busy.isBackgroundCPUTooSmall());
}

TEST(CrzCPUHandlerTest, ProcStatSamplesGiveTheUse) {
  // A command name with spaces and ")" in it.
  const std::string text =
      "4242 (a) b (c)) R 1 4242 4242 0 -1 4194560 100 0 0 0 250 50 0 0 20 0 3 0 9000 1000 200\n";
  const CrzCPUSample before = CrzCPUHandler::parseProcStat(text);
  ASSERT_TRUE(before.valid);
  EXPECT_EQ(300u, before.cpu_ticks);
  EXPECT_EQ(9000u, before.start_ticks);
  CrzCPUSample after = before;
  after.cpu_ticks += 100;  // one second of processor time at 100 ticks/s
  EXPECT_FLOAT_EQ(200.0f, CrzCPUHandler::usageBetween(before, after, 0.5, 100));
  EXPECT_FLOAT_EQ(-1.0f, CrzCPUHandler::usageBetween(before, after, 0, 100));
  EXPECT_FALSE(CrzCPUHandler::parseProcStat("garbage").valid);
  EXPECT_FALSE(CrzCPUHandler::parseProcStat("1 (x) R 1 2").valid);

  std::ifstream self("/proc/self/stat");
  std::string own((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(CrzCPUHandler::parseProcStat(own).valid) << own;
  EXPECT_GE(CrzCPUHandler::getCurrentCpuUsage(), 0.0f);
}

// --- stack store ---------------------------------------------------------------

std::unique_ptr<uint64_t[]> Stack(std::vector<uint64_t> frames) {
  std::unique_ptr<uint64_t[]> stack(new uint64_t[CrzMainThreadHandler::kStackMaxCount]());
  for (size_t i = 0; i < frames.size(); ++i)
    stack[i] = frames[i];
  return stack;
}

TEST(CrzMainThreadHandlerTest, RepeatCountsFollowTheTopAndTheMostRepeatedIsChosen) {
  CrzMainThreadHandler store(3);
  EXPECT_EQ(nullptr, store.getLastMainThreadStack());
  EXPECT_EQ(0u, store.getLastMainThreadStackCount());
  EXPECT_TRUE(store.getPointStackCursor().empty());

  const uint64_t tops[] = {0xA0, 0xA0, 0xA0, 0xB0, 0xB0};
  const uint64_t expected_counts[] = {0, 1, 2, 0, 1};
  for (size_t i = 0; i < 5; ++i) {
    store.addThreadStack(Stack({tops[i], 0x1000 + i}), 2);
    EXPECT_EQ(expected_counts[i], store.repeatCountForTesting(static_cast<int>(i % 3))) << i;
  }
  // The ring holds A (2), B (0), B (1): the A sample is chosen.
  EXPECT_EQ((CrzStackCursor{0xA0, 0x1002}), store.getPointStackCursor());
  EXPECT_EQ(0xB0u, store.getLastMainThreadStack()[0]);
  EXPECT_EQ(2u, store.getLastMainThreadStackCount());
  // Newest first; a limit above N wraps and repeats slots.
  const std::vector<CrzStackCursor> recent = store.getStackCursorWithLimit(4);
  ASSERT_EQ(4u, recent.size());
  EXPECT_EQ(0x1004u, recent[0][1]);
  EXPECT_EQ(0x1003u, recent[1][1]);
  EXPECT_EQ(0x1002u, recent[2][1]);
  EXPECT_EQ(0x1004u, recent[3][1]);
  EXPECT_EQ(3u, store.getAllStackCursor().size());
  EXPECT_EQ(2u, store.p_findRepeatCountInArrayWithAddr(0xB0));
}

TEST(CrzMainThreadHandlerTest, TiesGoToTheNewerSampleAndCursorsEndAtZeroOrOne) {
  CrzMainThreadHandler store(4);
  store.addThreadStack(Stack({0xA0, 0x10}), 2);
  store.addThreadStack(Stack({0xA0, 0x11}), 2);  // A: 1
  store.addThreadStack(Stack({0xB0, 0x12}), 2);
  store.addThreadStack(Stack({0xB0, 0x13, 1, 0x99}), 4);  // B: 1, newer
  EXPECT_EQ((CrzStackCursor{0xB0, 0x13}), store.getPointStackCursor());
  store.addThreadStack(nullptr, 3);  // ignored
  EXPECT_EQ(4u, store.getLastMainThreadStackCount());
  // Recent cursors stop at a slot never filled.
  CrzMainThreadHandler sparse(5);
  sparse.addThreadStack(Stack({0xC0, 0x20}), 2);
  EXPECT_EQ(1u, sparse.getStackCursorWithLimit(3).size());
}

// --- feature pool ----------------------------------------------------------------

TEST(CrzFilterStackHandlerTest, CountsPerFeatureAndKeepsThemInTheFile) {
  VigiloTestEnvironment env;
  const std::string path = env.dir() + "/stackfeat.dat";
  {
    CrzFilterStackHandler filter(path);
    for (int i = 1; i <= 11; ++i)
      EXPECT_EQ(static_cast<uint64_t>(i), filter.addStackFeat(0x4242));
    EXPECT_EQ(1u, filter.addStackFeat(7));
  }
  CrzFilterStackHandler again(path);
  EXPECT_EQ(12u, again.addStackFeat(0x4242));
}

TEST(CrzFilterStackHandlerTest, APoolOlderThanADayIsRenewedAtLoad) {
  VigiloTestEnvironment env;
  struct Case {
    double age;
    uint64_t expected_next;
  };
  for (const Case& c : {Case{86399, 4}, Case{86401, 1}}) {
    const std::string path = env.dir() + "/pool-" + std::to_string(static_cast<int>(c.age));
    CrzStackFeatPool pool;
    pool.featStackTime = CrzStackFeatPool::ReferenceNow() - c.age;
    pool.stackFeatDict[99] = 3;
    ASSERT_TRUE(pool.archiveToFile(path));
    CrzFilterStackHandler filter(path);
    EXPECT_EQ(c.expected_next, filter.addStackFeat(99)) << c.age;
  }
  // An unreadable file counts as too old.
  const std::string broken = env.dir() + "/broken";
  std::ofstream(broken) << "{not an archive";
  CrzFilterStackHandler filter(broken);
  EXPECT_EQ(1u, filter.addStackFeat(99));
}

// Stack features that cannot be read at load (no descriptor left) are
// counted afresh in memory and never saved over while they cannot be read;
// the first save that finds them readable again adds this launch's counts
// to the file's, so the next launch counts on from both (3 + 2).
TEST(CrzFilterStackHandlerTest, FeaturesThatCannotBeReadNowAreNotSavedOver) {
  VigiloTestEnvironment env;
  const std::string path = env.dir() + "/stackfeat.dat";
  CrzStackFeatPool pool;
  pool.stackFeatDict[99] = 3;
  ASSERT_TRUE(pool.archiveToFile(path));
  std::string stored;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &stored));
  EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
    std::unique_ptr<CrzFilterStackHandler> filter;
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      filter.reset(new CrzFilterStackHandler(path));
      if (filter->addStackFeat(99) != 1u)
        return "the unread features were counted on";
      filter.reset(new CrzFilterStackHandler(path));
      filter->addStackFeat(99);
      filter->addStackFeat(99);
      // The writer's thread saves in turn; the handler's end waits for it.
      filter.reset();
    }
    std::string now;
    if (!base::ReadFileToString(base::FilePath(path), &now) || now != stored)
      return "the features were saved over while they could not be read";
    {
      base::test::ScopedOwnFilesUnreadable unreadable;
      filter.reset(new CrzFilterStackHandler(path));
      filter->addStackFeat(99);
    }
    if (filter->addStackFeat(99) != 2u)
      return "this launch's count was lost";
    filter.reset();
    CrzFilterStackHandler again(path);
    const uint64_t next = again.addStackFeat(99);
    if (next != 6u)
      return "the next count is " + std::to_string(next) + ", not 6 (3 + 2 + 1)";
    return "";
  }));
}

// Stack features a network folder refuses once (one call of the opener or
// the reader failing with an error that passes) are counted afresh in
// memory and never saved over: the save reads them again and adds this
// launch's counts to the file's, so the next launch counts on from both
// (3 + 2). (Taken for lasting, they were set aside and counted from 0.)
TEST(CrzFilterStackHandlerTest, FeaturesANetworkFolderRefusesOnceAreAddedTo) {
  VigiloTestEnvironment env;
  const std::string path = env.dir() + "/stackfeat.dat";
  for (int error : base::test::kPassingOwnFileErrors) {
    for (base::OwnFileCall call : base::test::kOwnFileCalls) {
      SCOPED_TRACE(std::string(strerror(error)) + " at " + base::test::OwnFileCallName(call));
      CrzStackFeatPool pool;
      pool.stackFeatDict[99] = 3;
      ASSERT_TRUE(pool.archiveToFile(path));
      EXPECT_TRUE(base::test::RunInChild([&]() -> std::string {
        base::FailOwnFileCallOnceForTesting(call, "stackfeat.dat", error);
        auto filter = std::make_unique<CrzFilterStackHandler>(path);
        if (filter->addStackFeat(99) != 1u)
          return "the unread features were counted on";
        if (!base::OwnFileCallFailureMetForTesting())
          return "the read did not meet the error";
        filter->addStackFeat(99);
        filter.reset();  // saved, once they read
        CrzFilterStackHandler next_launch(path);
        const uint64_t next = next_launch.addStackFeat(99);
        if (next != 6u)
          return "the next count is " + std::to_string(next) + ", not 6 (3 + 2 + 1)";
        return "";
      }));
    }
  }
}

// The clock the feature pool's read-agains are paced by, in the tests.
base::TimeTicks g_feature_ticks = base::TimeTicks() + base::TimeDelta::FromHours(1);
base::TimeTicks FeatureTicks() {
  return g_feature_ticks;
}

// Stack features a network folder refused at load are read again at a
// save 5 s after the last try and not a millisecond sooner, however many
// stalls come meanwhile (a try that meets the refusal again waits 5 s
// more); the file stays as it is until then, and once it reads this run's
// counts are added to its (3 + 4). (Before, every stall read the file.)
TEST(CrzFilterStackHandlerTest, FeaturesRefusedAreReadAgainAtAPaceAndTheRunsCountsAdded) {
  VigiloTestEnvironment env;
  base::subtle::ScopedTimeClockOverrides clock(nullptr, &FeatureTicks);
  const std::string path = env.dir() + "/stackfeat.dat";
  CrzStackFeatPool pool;
  pool.stackFeatDict[99] = 3;
  ASSERT_TRUE(pool.archiveToFile(path));
  std::string stored;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &stored));
  const base::TimeTicks start = g_feature_ticks;
  const base::TimeDelta ms = base::TimeDelta::FromMilliseconds(1);
  base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "stackfeat.dat", ENOTCONN);
  auto filter = std::make_unique<CrzFilterStackHandler>(path);
  ASSERT_TRUE(base::OwnFileCallFailureMetForTesting());
  const struct {
    base::TimeDelta at;
    bool read;
  } stalls[] = {
      {base::TimeDelta(), false},
      {base::TimeDelta::FromSeconds(5) - ms, false},
      {base::TimeDelta::FromSeconds(5), true},
      {base::TimeDelta::FromSeconds(10) - ms, false},
  };
  uint64_t expected = 0;
  for (const auto& stall : stalls) {
    SCOPED_TRACE("a stall " + std::to_string(stall.at.InMilliseconds()) + " ms on");
    base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "stackfeat.dat", ENOTCONN);
    g_feature_ticks = start + stall.at;
    EXPECT_EQ(++expected, filter->addStackFeat(99));
    EXPECT_EQ(stall.read, base::OwnFileCallFailureMetForTesting());
  }
  // Nothing was handed to the writer while the file was kept.
  std::string now;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &now));
  EXPECT_EQ(stored, now) << "saved over while it could not be read";
  base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "nothing of these", ENOTCONN);
  g_feature_ticks = start + base::TimeDelta::FromSeconds(10);
  EXPECT_EQ(5u, filter->addStackFeat(99));  // counted, then the file's 3 added
  EXPECT_EQ(9u, filter->addStackFeat(99));
  filter.reset();
  {
    CrzFilterStackHandler next_launch(path);
    EXPECT_EQ(10u, next_launch.addStackFeat(99));
  }

  // A run that ends before the pace allows: its end reads the file once
  // more and adds the counts (10 + 2).
  base::FailOwnFileCallOnceForTesting(base::OwnFileCall::kOpen, "stackfeat.dat", ENOTCONN);
  filter = std::make_unique<CrzFilterStackHandler>(path);
  filter->addStackFeat(99);
  filter->addStackFeat(99);
  filter.reset();
  CrzFilterStackHandler next_launch(path);
  EXPECT_EQ(13u, next_launch.addStackFeat(99));
}

// Stack features the second user can never read (another user's file, or
// a link to one) are counted afresh, set aside (the link itself, never its
// target), and this launch's counts are kept in a file of the user's.
// (Kept as they were, no launch's counts were ever kept.)
TEST(CrzFilterStackHandlerTest, FeaturesOfAnotherUserAreCountedAfreshAndKept) {
  if (!base::test::CanActAsSecondUser())
    GTEST_SKIP() << base::test::kSecondUserSkipReason;
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another user's file" : "another user's file");
    VigiloTestEnvironment env;
    const std::string path = env.dir() + "/stackfeat.dat";
    const std::string others = env.dir() + "/root's";
    CrzStackFeatPool pool;
    pool.stackFeatDict[99] = 3;
    ASSERT_TRUE(pool.archiveToFile(link ? others : path));
    if (link) {
      ASSERT_EQ(0, symlink(others.c_str(), path.c_str()));
    }
    ASSERT_TRUE(base::test::GiveToSecondUser(env.dir()));
    ASSERT_TRUE(base::test::MakeFileOfAnotherUser(link ? others : path));
    EXPECT_TRUE(base::test::RunAsSecondUser([&]() -> std::string {
      {
        CrzFilterStackHandler filter(path);
        if (filter.addStackFeat(99) != 1u)
          return "another user's counts were counted on";
        filter.addStackFeat(99);
      }
      struct stat info;
      if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
        return "the counts are not in a file of the user's";
      CrzFilterStackHandler again(path);
      if (again.addStackFeat(99) != 3u)
        return "this launch's counts were not kept";
      return "";
    }));
  }
}

// --- settings --------------------------------------------------------------------

TEST(CrzBlockMonitorConfigurationTest, DescriptionArchiveAndHandlerGetters) {
  CrzBlockMonitorConfiguration config;
  EXPECT_EQ(
      "RunLoopTimeOut[2000000],CheckPeriodTime[1000000],            \n"
      "MainThreadHandle[0],PerStackInterval[50000],MainThreadCount[10],            \n"
      "CPUUsagePercent[80.000000],PrintCPU[0],GetCPUHighLog[0],GetCPUIntervalHighLog[0],            \n"
      "FilterSameStact[0],TriggerBeFilteredCount[10]",
      config.description());
  config.runloopTimeOut = 3000000;
  config.bMainThreadHandle = true;
  config.limitCPUPercent = 72.5f;
  config.bFilterSameStack = true;
  config.triggerToBeFilteredCount = 0;
  CrzBlockMonitorConfiguration decoded;
  ASSERT_TRUE(decoded.decodeArchive(config.encodeArchive()));
  EXPECT_EQ(config.description(), decoded.description());

  auto shared = std::make_shared<CrzBlockMonitorConfiguration>(config);
  CrzBlockMonitorConfigHandler handler(shared);
  EXPECT_EQ(1u, handler.getTriggerFilterCount());
  EXPECT_EQ(1u, shared->triggerToBeFilteredCount);
  EXPECT_FLOAT_EQ(72.5f * static_cast<float>(CrzBlockMonitorConfigHandler::getDeviceCPUCount()),
                  handler.getCPUUsagePercent());
}

TEST(CrzBlockMonitorMgrTest, OutOfRangeTimesAreRefusedWithTheirWarnings) {
  auto log = VigiloLogRecorder::Install();
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->ResetForTesting();
  mgr->setRunloopTimeOut(1000000, 2000000);
  EXPECT_TRUE(log->Contains(kVigiloLogWarning, "runloopTimeOut[1000000] < checkPeriodTime[2000000]"));
  EXPECT_EQ(2000000u, mgr->runloopTimeOut());
  mgr->setRunloopTimeOut(16000, 16000);
  EXPECT_EQ(16000u, mgr->runloopTimeOut());
  EXPECT_EQ(16000u, mgr->checkPeriodTime());
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "set timeout: before[2000000] after[16000], period: before[1000000] after[16000]"));
  mgr->setRunloopTimeOut(15999, 15999);
  EXPECT_EQ(16000u, mgr->runloopTimeOut());

  struct Case {
    uint32_t interval;
    bool accepted;
  };
  for (const Case& c : {Case{15999, false}, Case{1000001, false}, Case{16000, true}, Case{1000000, true}}) {
    const uint32_t before = mgr->perStackInterval();
    mgr->setPerStackInterval(c.interval);
    EXPECT_EQ(c.accepted ? c.interval : before, mgr->perStackInterval()) << c.interval;
    if (!c.accepted) {
      EXPECT_TRUE(log->Contains(kVigiloLogWarning, "perstackInterval invalid, current[" +
                                                       std::to_string(before) + "] setTo[" +
                                                       std::to_string(c.interval) + "]"));
    }
  }
  mgr->ResetForTesting();
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

// --- check and filter ------------------------------------------------------------

struct timeval SecondsAgo(double seconds, bool zero_usec = false) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  const int64_t total = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec -
                        static_cast<int64_t>(seconds * 1e6);
  struct timeval then;
  then.tv_sec = static_cast<time_t>(total / 1000000);
  then.tv_usec = zero_usec ? 0 : static_cast<suseconds_t>(total % 1000000 == 0 ? 1 : total % 1000000);
  return then;
}

// Both kinds of busy: a main-loop pass and one event in delivery.
TEST(CrzBlockMonitorMgrTest, CheckFindsALoopOrAnEventBusyLongerThanTheTimeOut) {
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->ResetForTesting();
  mgr->ApplySettingsForTesting();
  struct Case {
    const char* name;
    bool busy;
    bool start_known;
    struct timeval start;
    uint64_t expected;
  };
  const Case cases[] = {
      {"busy 3 s", true, true, SecondsAgo(3), kCrzDumpTypeMainThreadBlock},
      {"busy 1 s", true, true, SecondsAgo(1), kCrzDumpTypeUnlag},
      {"idle since 3 s", false, true, SecondsAgo(3), kCrzDumpTypeUnlag},
      // A pass that began on a whole second is a stall like any other.
      {"start with 0 microseconds", true, true, SecondsAgo(3, /*zero_usec=*/true),
       kCrzDumpTypeMainThreadBlock},
      {"start in the future", true, true, SecondsAgo(-3), kCrzDumpTypeUnlag},
      {"busy with no start recorded", true, false, SecondsAgo(3), kCrzDumpTypeUnlag},
  };
  struct Source {
    const char* name;
    void (*set_busy)(bool, const struct timeval*);
    void (*set_other)(bool, const struct timeval*);
  };
  const Source sources[] = {
      {"loop", &CrzBlockMonitorMgr::SetRunLoopBusyForTesting, &CrzBlockMonitorMgr::SetEventBusyForTesting},
      {"event", &CrzBlockMonitorMgr::SetEventBusyForTesting, &CrzBlockMonitorMgr::SetRunLoopBusyForTesting},
  };
  for (const Source& source : sources) {
    source.set_other(false, nullptr);
    for (const Case& c : cases) {
      source.set_busy(c.busy, c.start_known ? &c.start : nullptr);
      EXPECT_EQ(c.expected, mgr->checkForTesting()) << source.name << ": " << c.name;
    }
    source.set_busy(false, nullptr);
  }
  mgr->ResetForTesting();
}

__attribute__((noinline)) int StallingFunction(int n) {
  // Room for several addresses inside one function.
  volatile int sum = 0;
  for (int i = 0; i < n; ++i)
    sum = sum + i * 3;
  return sum;
}

TEST(CrzBlockMonitorMgrTest, SameStackBacksOffAndAMeaninglessStackIsFiltered) {
  auto log = VigiloLogRecorder::Install();
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->ResetForTesting();
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bMainThreadHandle = true;
  mgr->resetConfiguration(config);
  mgr->ApplySettingsForTesting();
  CrzMainThreadHandler* store = mgr->mainThreadHandlerForTesting();
  ASSERT_NE(nullptr, store);

  EXPECT_EQ(kCrzFilterMeaningless, mgr->needFilterForTesting());  // no sample
  store->addThreadStack(Stack({0x5000}), 1);
  EXPECT_EQ(kCrzFilterMeaningless, mgr->needFilterForTesting());
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "filter meaningless stack"));

  store->addThreadStack(Stack({0x5000, 0x6000, 0x7000}), 3);
  EXPECT_EQ(kCrzFilterNone, mgr->needFilterForTesting());
  EXPECT_EQ(1u, mgr->intervalTimeForTesting());
  for (uint64_t expected : {2u, 3u, 5u, 8u, 13u}) {
    EXPECT_EQ(kCrzFilterSameStack, mgr->needFilterForTesting());
    EXPECT_EQ(expected, mgr->intervalTimeForTesting());
  }
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "call stack same timeinterval = 13"));
  // Another stack starts over.
  store->addThreadStack(Stack({0x5000, 0x6000, 0x7001}), 3);
  EXPECT_EQ(kCrzFilterNone, mgr->needFilterForTesting());
  EXPECT_EQ(1u, mgr->intervalTimeForTesting());
  mgr->ResetForTesting();
  VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
}

TEST(CrzBlockMonitorMgrTest, AStackSeenTooOftenTodayIsFiltered) {
  VigiloTestEnvironment env;
  EXPECT_GT(StallingFunction(3), 0);
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->ResetForTesting();
  mgr->setStackFeatPathForTesting(env.dir() + "/stackfeat.dat");
  auto config = CrzBlockMonitorConfiguration::defaultConfig();
  config->bMainThreadHandle = true;
  config->bFilterSameStack = true;
  config->triggerToBeFilteredCount = 10;
  mgr->resetConfiguration(config);
  mgr->ApplySettingsForTesting();
  CrzMainThreadHandler* store = mgr->mainThreadHandlerForTesting();
  // Eleven separate stalls whose tops lie in one function: one feature.
  const uint64_t function = reinterpret_cast<uintptr_t>(&StallingFunction);
  ASSERT_EQ(function, thread_stack::FunctionStartOf(function + 4));
  for (int stall = 1; stall <= 11; ++stall) {
    store->addThreadStack(Stack({function + 1 + static_cast<uint64_t>(stall % 2), 0x7000u + static_cast<uint64_t>(stall)}), 2);
    EXPECT_EQ(stall <= 10 ? kCrzFilterNone : kCrzFilterTooOften, mgr->needFilterForTesting()) << stall;
  }
  mgr->ResetForTesting();
}

TEST(CrzBlockMonitorMgrTest, LaunchDumpsAreRecordedAndCleared) {
  VigiloTestEnvironment env;
  CrzBlockMonitorMgr* mgr = CrzBlockMonitorMgr::sharedInstance();
  mgr->ResetForTesting();
  const std::string record = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  const std::string dump_a = env.dir() + "/a.json";
  const std::string dump_b = env.dir() + "/b.json";
  std::ofstream(dump_a) << "{}";
  std::ofstream(dump_b) << "{}";
  std::ofstream(record) << dump_a << "," << dump_b;
  mgr->clearDumpInBackgroundLaunch();
  EXPECT_NE(0, access(dump_a.c_str(), F_OK));
  EXPECT_NE(0, access(dump_b.c_str(), F_OK));
  EXPECT_NE(0, access(record.c_str(), F_OK));

  std::ofstream(record) << "x";
  mgr->clearLaunchLagRecord();
  EXPECT_NE(0, access(record.c_str(), F_OK));
}

}  // namespace
