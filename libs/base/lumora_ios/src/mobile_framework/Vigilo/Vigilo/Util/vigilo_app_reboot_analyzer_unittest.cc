/*
 * Checks the analyzer by way of its file: a test writes or provokes a record, calls
 * ResetForTesting() to play a new process, runs checkRebootType() and compares the kept answers
 * with what it expects. Stored() reads the file separately, to see what a save has really written.
 * Tests of delayed tasks pass a mock-time runner, so one or 18 seconds go by without waiting. Each
 * test creates its VigiloTestEnvironment before any analyzer call.
 */
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"

#include <ctime>
#include <functional>

#include "Vigilo/Vigilo/Util/vigilo_device_info.h"
#include "Vigilo/Vigilo/Util/vigilo_test_util.h"
#include "base/test/test_mock_time_task_runner.h"
#include "gtest/gtest.h"

namespace {

// A record of the last run as this build on this system left it.
VigiloAppRebootInfo SameBuildRecord() {
  // Build, system version and launch time match the present, so isAppChange(), isOSChange() and
  // isOSReboot() all say no and only what a test then changes decides the type.
  VigiloAppRebootInfo info;
  info.osVersion = VigiloDeviceInfo::systemVersion();
  info.appUUID = VigiloDeviceInfo::executableBuildID();
  info.appLaunchTime = static_cast<uint64_t>(time(nullptr));
  return info;
}

VigiloAppRebootInfo Stored() {
  // A separate object, so the checks see the file and not the analyzer's record in memory.
  VigiloAppRebootInfo info;
  info.unarchiveFromFile(VigiloAppRebootInfo::infoPath());
  return info;
}

struct RebootCase {
  const char* name;
  std::function<void(VigiloAppRebootInfo*)> last_run;
  uint64_t type;
};

class RebootTypeTest : public testing::TestWithParam<RebootCase> {};

TEST_P(RebootTypeTest, DecidesHowTheLastRunEnded) {
  VigiloTestEnvironment env;
  VigiloAppRebootInfo last = SameBuildRecord();
  last.userScene = "meeting";
  GetParam().last_run(&last);
  // Written before the reset, because the analyzer's next use loads the file.
  ASSERT_TRUE(last.archiveToFile(VigiloAppRebootInfo::infoPath()));
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  EXPECT_EQ(GetParam().type, VigiloAppRebootAnalyzer::lastRebootType());
  EXPECT_EQ(last.appLaunchTime, VigiloAppRebootAnalyzer::lastAppLaunchTime());
  EXPECT_EQ("meeting", VigiloAppRebootAnalyzer::userSceneOfLastRun());

  // The record now describes this run.
  const VigiloAppRebootInfo now = Stored();
  EXPECT_FALSE(now.isAppEnterForeground || now.isAppEnterBackground || now.isAppWillSuspend ||
               now.isAppBackgroundFetch || now.isAppSuspendKilled || now.isAppCrashed ||
               now.isAppQuitByExit || now.isAppQuitByUser || now.isAppMainThreadBlocked);
  EXPECT_EQ("", now.dumpFileName);
  EXPECT_EQ("", now.userScene);
  EXPECT_EQ(VigiloDeviceInfo::systemVersion(), now.osVersion);
  // Launch times are whole seconds, so both may fall in the same one.
  EXPECT_GE(now.appLaunchTime, last.appLaunchTime);
}

// Each case edits a matching record and gives the expected VigiloRebootType as a number. Cases
// with two causes fix the order of the tests in checkRebootType(): quit by user together with exit
// gives 6, not 5. SystemRestarted uses launch time 1, which lies before the system's start;
// NewSystemVersion needs no flag, as the version is compared before the background and foreground
// states.
INSTANTIATE_TEST_SUITE_P(
    Records,
    RebootTypeTest,
    testing::Values(
        RebootCase{"CrashComesFirst", [](VigiloAppRebootInfo* i) { i->isAppCrashed = i->isAppEnterForeground = true; }, 4},
        RebootCase{"QuitByUserBeforeExit", [](VigiloAppRebootInfo* i) { i->isAppQuitByUser = i->isAppQuitByExit = true; }, 6},
        RebootCase{"QuitByExit", [](VigiloAppRebootInfo* i) { i->isAppQuitByExit = true; }, 5},
        RebootCase{"Suspended", [](VigiloAppRebootInfo* i) { i->isAppWillSuspend = true; }, 7},
        RebootCase{"BackgroundFetch", [](VigiloAppRebootInfo* i) { i->isAppBackgroundFetch = true; }, 7},
        RebootCase{"SuspendKilled", [](VigiloAppRebootInfo* i) { i->isAppWillSuspend = i->isAppSuspendKilled = true; }, 8},
        RebootCase{"NewBuild", [](VigiloAppRebootInfo* i) { i->appUUID = "another build"; i->isAppEnterForeground = true; }, 2},
        RebootCase{"NoStoredBuildIsNoChange", [](VigiloAppRebootInfo* i) { i->appUUID.clear(); i->isAppEnterForeground = true; }, 10},
        RebootCase{"NewSystemVersion", [](VigiloAppRebootInfo* i) { i->osVersion = "Linux 1.0"; }, 1},
        RebootCase{"SystemRestarted", [](VigiloAppRebootInfo* i) { i->appLaunchTime = 1; i->isAppEnterForeground = true; }, 3},
        RebootCase{"EndedInBackground", [](VigiloAppRebootInfo* i) { i->isAppEnterBackground = true; }, 9},
        RebootCase{"EndedInForeground", [](VigiloAppRebootInfo* i) { i->isAppEnterForeground = true; i->dumpFileName = "2001/x.json"; }, 10},
        RebootCase{"KilledDuringStall", [](VigiloAppRebootInfo* i) { i->isAppEnterForeground = i->isAppMainThreadBlocked = true; i->dumpFileName = "2001/x.json"; }, 11},
        RebootCase{"NoState", [](VigiloAppRebootInfo*) {}, 12}),
    [](const testing::TestParamInfo<RebootCase>& info) { return std::string(info.param.name); });

TEST(RebootAnalyzerTest, DumpNameOnlyForAStallInTheForeground) {
  VigiloTestEnvironment env;
  VigiloAppRebootInfo last = SameBuildRecord();
  last.isAppEnterForeground = last.isAppMainThreadBlocked = true;
  last.dumpFileName = "/x/CrashBlock/2001/a-2024-01-05-2001.json";
  ASSERT_TRUE(last.archiveToFile(VigiloAppRebootInfo::infoPath()));
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  EXPECT_EQ(last.dumpFileName, VigiloAppRebootAnalyzer::lastDumpFileName());

  // The record still holds the dump name, but without the stall flag the type is 10 and the name
  // is not passed on.
  last.isAppMainThreadBlocked = false;
  ASSERT_TRUE(last.archiveToFile(VigiloAppRebootInfo::infoPath()));
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  EXPECT_EQ(10u, VigiloAppRebootAnalyzer::lastRebootType());
  EXPECT_EQ("", VigiloAppRebootAnalyzer::lastDumpFileName());
}

TEST(RebootAnalyzerTest, FirstRunCountsAsNewSystemVersion) {
  VigiloTestEnvironment env;
  // With no stored record the build is empty, which isAppChange() ignores, while the empty system
  // version differs from the present one and gives 1.
  VigiloAppRebootAnalyzer::checkRebootType();
  EXPECT_EQ(1u, VigiloAppRebootAnalyzer::lastRebootType());
}

TEST(RebootAnalyzerTest, CrashFromTheHandlerIsFoundAtTheNextStart) {
  VigiloTestEnvironment env;
  VigiloAppRebootAnalyzer::checkRebootType();
  // This save prepares the image that notifyAppCrashed() writes, which is how the scene gets into
  // the crash record.
  VigiloAppRebootAnalyzer::setUserScene("room");
  // What the crash handler does: no lock, no allocation.
  VigiloAppRebootAnalyzer::notifyAppCrashed();
  EXPECT_TRUE(Stored().isAppCrashed);
  EXPECT_EQ("room", Stored().userScene);
  // Forgets the record in memory, so the crash can only be found through the file.
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  EXPECT_EQ(4u, VigiloAppRebootAnalyzer::lastRebootType());
  EXPECT_EQ("room", VigiloAppRebootAnalyzer::userSceneOfLastRun());
}

TEST(RebootAnalyzerTest, ActivationCountsOneSecondLater) {
  VigiloTestEnvironment env;
  scoped_refptr<base::TestMockTimeTaskRunner> runner = new base::TestMockTimeTaskRunner();
  VigiloAppRebootAnalyzer::ResetForTesting(runner, false);
  VigiloAppRebootAnalyzer::checkRebootType();

  VigiloAppRebootAnalyzer::notifyAppEnterForeground();
  // The task is due at 1000 ms: at 999 ms no foreground state has been saved, and one more
  // millisecond runs it.
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(999));
  EXPECT_FALSE(Stored().isAppEnterForeground);
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_TRUE(Stored().isAppEnterForeground);

  // Resigning within the second cancels the activation.
  VigiloAppRebootAnalyzer::notifyAppEnterBackground();
  VigiloAppRebootAnalyzer::notifyAppEnterForeground();
  VigiloAppRebootAnalyzer::notifyAppEnterBackground();
  // Two seconds reach past the cancelled task's due time, so it had its chance to run.
  runner->FastForwardBy(base::TimeDelta::FromSeconds(2));
  EXPECT_TRUE(Stored().isAppEnterBackground);
  EXPECT_FALSE(Stored().isAppEnterForeground);
}

TEST(RebootAnalyzerTest, SuspensionCheckMarksAKill) {
  VigiloTestEnvironment env;
  scoped_refptr<base::TestMockTimeTaskRunner> runner = new base::TestMockTimeTaskRunner();
  VigiloAppRebootAnalyzer::ResetForTesting(runner, false);
  VigiloAppRebootAnalyzer::checkRebootType();
  VigiloAppRebootAnalyzer::notifyAppWillSuspend();
  EXPECT_TRUE(Stored().isAppWillSuspend);
  // Only the runner's time moves; the check measures its delay with the system clock, sees almost
  // none, well below 20 s, and so sets the mark.
  runner->FastForwardBy(base::TimeDelta::FromSeconds(18));
  EXPECT_TRUE(Stored().isAppSuspendKilled);
  // The next activation clears the mark.
  VigiloAppRebootAnalyzer::notifyAppEnterForeground();
  // The activation itself waits one second before it clears the flags.
  runner->FastForwardBy(base::TimeDelta::FromSeconds(1));
  EXPECT_FALSE(Stored().isAppSuspendKilled);
  EXPECT_FALSE(Stored().isAppWillSuspend);
}

TEST(RebootAnalyzerTest, StallReportsChangeTheRecordOnlyOnChange) {
  VigiloTestEnvironment env;
  VigiloAppRebootAnalyzer::checkRebootType();
  VigiloAppRebootAnalyzer::isForegroundMainThreadBlock(true);
  VigiloAppRebootAnalyzer::setDumpFileName("2001/d.json");
  EXPECT_TRUE(Stored().isAppMainThreadBlocked);
  // A repeated report returns early, so the dump name stored in between stays.
  VigiloAppRebootAnalyzer::isForegroundMainThreadBlock(true);
  EXPECT_EQ("2001/d.json", Stored().dumpFileName);
  // The end of the stall clears the flag and, through setDumpFileName(), the name too.
  VigiloAppRebootAnalyzer::isForegroundMainThreadBlock(false);
  EXPECT_FALSE(Stored().isAppMainThreadBlocked);
  EXPECT_EQ("", Stored().dumpFileName);
}

TEST(RebootAnalyzerTest, TracedProcessDecidesNothing) {
  VigiloTestEnvironment env;
  auto log = VigiloLogRecorder::Install();
  VigiloAppRebootInfo last = SameBuildRecord();
  last.isAppCrashed = true;
  last.userScene = "scene";
  ASSERT_TRUE(last.archiveToFile(VigiloAppRebootInfo::infoPath()));
  VigiloAppRebootAnalyzer::ResetForTesting(nullptr, /*traced=*/true);
  VigiloAppRebootAnalyzer::checkRebootType();
  // Zero and empty are the values set by the reset; a traced check does not assign the kept
  // answers.
  EXPECT_EQ(0u, VigiloAppRebootAnalyzer::lastRebootType());
  EXPECT_EQ(0u, VigiloAppRebootAnalyzer::lastAppLaunchTime());
  EXPECT_EQ("", VigiloAppRebootAnalyzer::userSceneOfLastRun());
  EXPECT_TRUE(log->Contains(kVigiloLogInfo, "app is being debugged"));
  // Reset all the same, keeping the identity of the last untraced run.
  EXPECT_FALSE(Stored().isAppCrashed);
  EXPECT_EQ(last.appLaunchTime, Stored().appLaunchTime);
  // Returns before touching the record, as the process counts as traced.
  VigiloAppRebootAnalyzer::notifyAppQuitByUser();
  EXPECT_FALSE(Stored().isAppQuitByUser);
}

}  // namespace
