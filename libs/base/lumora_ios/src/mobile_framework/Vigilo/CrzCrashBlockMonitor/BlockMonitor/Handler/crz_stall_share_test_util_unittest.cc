// The stall detector tests' judgement of the machine's share, on made-up
// checks: a 2 s time-out checked every 500 ms, check n at n periods.

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_stall_share_test_util.h"

#include <stddef.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "gtest/gtest.h"

namespace crz_stall_share {
namespace {

constexpr uint64_t kTimeOutUs = 2000000;
constexpr uint64_t kPeriodUs = 500000;
constexpr uint64_t kHalfTimeOutUs = kTimeOutUs / 2;

// A check as a row gives it: whether it found a stall, and the main
// thread's schedule then.
struct MadeUpCheck {
  bool stall;
  uint64_t waited_us;
  uint64_t slices;
};
constexpr bool S = true;   // a stall
constexpr bool N = false;  // no stall

std::vector<RecordedCheck> Checks(const std::vector<MadeUpCheck>& made_up) {
  std::vector<RecordedCheck> checks;
  for (size_t n = 0; n < made_up.size(); ++n) {
    RecordedCheck check;
    check.type = made_up[n].stall ? kCrzDumpTypeMainThreadBlock : kCrzDumpTypeUnlag;
    check.periods = n;
    check.at_us = 1000000 + n * kPeriodUs;
    check.main.waited_us = made_up[n].waited_us;
    check.main.slices = made_up[n].slices;
    checks.push_back(check);
  }
  return checks;
}

struct ShareRow {
  const char* name;
  std::vector<MadeUpCheck> checks;
  size_t stall;  // the check judged
  bool machines;
  bool known;  // the main thread has run since (or no schedule is kept)
};

// The stall at check 5 began after check 1 (a whole time-out before it);
// the main thread runs at every check unless a row says otherwise.
const ShareRow kShareRows[] = {
    {"a stall with no wait for a processor",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}},
     5, false, true},
    {"waited half the time-out in the stall's time-out",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, kHalfTimeOutUs, 4}, {N, kHalfTimeOutUs, 5}, {S, kHalfTimeOutUs, 6},
      {N, kHalfTimeOutUs, 7}},
     5, true, true},
    {"waited just under half the time-out",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, kHalfTimeOutUs - 1, 4}, {N, kHalfTimeOutUs - 1, 5},
      {S, kHalfTimeOutUs - 1, 6}, {N, kHalfTimeOutUs - 1, 7}},
     5, false, true},
    {"waited in pieces that reach half the time-out",
     {{N, 0, 1}, {N, 0, 2}, {N, 300000, 3}, {N, 600000, 4}, {N, 900000, 5}, {S, kHalfTimeOutUs, 6},
      {N, kHalfTimeOutUs, 7}},
     5, true, true},
    {"the window opens at the check a whole time-out before",
     {{N, 0, 1}, {N, 0, 2}, {N, kHalfTimeOutUs, 3}, {N, kHalfTimeOutUs, 4}, {N, kHalfTimeOutUs, 5},
      {S, kHalfTimeOutUs, 6}, {N, kHalfTimeOutUs, 7}},
     5, true, true},
    {"a wait that ended by that check is before the window",
     {{N, 0, 1}, {N, kHalfTimeOutUs, 2}, {N, kHalfTimeOutUs, 3}, {N, kHalfTimeOutUs, 4}, {N, kHalfTimeOutUs, 5},
      {S, kHalfTimeOutUs, 6}, {N, kHalfTimeOutUs, 7}},
     5, false, true},
    {"with no check a whole time-out before, the window opens at the first",
     {{N, 0, 1}, {N, kHalfTimeOutUs, 2}, {S, kHalfTimeOutUs, 3}, {N, kHalfTimeOutUs, 4}},
     2, true, true},
    {"a wait under way at the stall counts once the thread has run again",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 6}, {N, kHalfTimeOutUs, 7}},
     5, true, true},
    {"a wait after the thread had run again is not the stall's",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}, {N, kHalfTimeOutUs, 8}},
     5, false, true},
    {"a wait still under way at the last check is not known yet",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 6}, {N, 0, 6}},
     5, false, false},
    {"the stall at the last check is not known yet",
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}},
     5, false, false},
    {"the first check is never the machine's",
     {{S, 5 * kTimeOutUs, 1}, {N, 6 * kTimeOutUs, 2}},
     0, false, true},
    {"a kernel that keeps no schedule leaves the detector's verdict, known at once",
     {{N, 0, 0}, {N, 0, 0}, {N, 0, 0}, {N, 0, 0}, {N, 0, 0}, {S, 0, 0}},
     5, false, true},
};

TEST(CrzStallShareTest, AStallIsTheMachinesOnlyWhereTheMainThreadWaitedHalfTheTimeOutForAProcessor) {
  for (const ShareRow& row : kShareRows) {
    SCOPED_TRACE(row.name);
    const std::vector<RecordedCheck> checks = Checks(row.checks);
    EXPECT_EQ(row.machines, MachineHeldTheMainThread(checks, row.stall, kTimeOutUs));
    EXPECT_EQ(row.known, ScheduleKnown(checks, row.stall));
  }
}

// A stall the machine did not make stays the detector's, whatever the
// time-out: the judgement excuses nothing without a wait for a processor.
TEST(CrzStallShareTest, NoTimeOutExcusesAStallWithoutAWaitForAProcessor) {
  const std::vector<RecordedCheck> checks =
      Checks({{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}});
  for (uint64_t timeout_us : {kPeriodUs, kTimeOutUs, 10 * kTimeOutUs}) {
    SCOPED_TRACE(timeout_us);
    EXPECT_FALSE(MachineHeldTheMainThread(checks, 5, timeout_us));
  }
}

TEST(CrzStallShareTest, TheDetectorsStallsAreTheOnesTheMachineDidNotMake) {
  const uint64_t w = kHalfTimeOutUs;
  // Check 3 the machine's (the wait shows at check 4, once the thread has
  // run again), check 8 the detector's, check 10 not known yet and still
  // a stall of the detector's.
  const std::vector<RecordedCheck> checks =
      Checks({{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {S, 0, 4}, {N, w, 5}, {N, w, 6}, {N, w, 7}, {N, w, 8},
              {S, w, 9}, {N, w, 10}, {S, w, 11}});
  EXPECT_EQ(" 2001@8 2001@10", StallsOfTheDetector(checks, 0, kTimeOutUs));
  EXPECT_EQ(" 2001@10", StallsOfTheDetector(checks, 9, kTimeOutUs));
  // Own: the eight that find none and check 8; not check 3 (the
  // machine's) nor check 10 (not known yet).
  EXPECT_EQ(9u, ChecksOfTheDetector(checks, 0, kTimeOutUs));
  EXPECT_EQ(1u, ChecksOfTheDetector(checks, 9, kTimeOutUs));
}

struct WaitRow {
  const char* name;
  NoStallWait wait;
  std::vector<MadeUpCheck> checks;
  WaitVerdict verdict;
};

// Waits judged from check 0 that last six periods and more than six
// checks of the detector's own, unless a row says otherwise.
constexpr NoStallWait kSixPeriods{0, 0, 6, 6, kTimeOutUs};
constexpr NoStallWait kTwelvePeriods{0, 0, 12, 11, kTimeOutUs};
const WaitRow kWaitRows[] = {
    {"quiet for its length",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {N, 0, 6}, {N, 0, 7}},
     WaitVerdict::kNoStall},
    {"quiet, short of its length",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {N, 0, 6}},
     WaitVerdict::kGoOn},
    {"a stall of the detector's own ends it at once",
     kTwelvePeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}},
     WaitVerdict::kStall},
    {"a stall of the detector's own at some checks only ends it",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}, {N, 0, 8}, {N, 0, 9},
      {N, 0, 10}},
     WaitVerdict::kStall},
    {"a stall not known yet is waited for",
     kTwelvePeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 6}},
     WaitVerdict::kGoOn},
    {"a stall not known yet is no check of the detector's own",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {N, 0, 6}, {S, 0, 7}},
     WaitVerdict::kGoOn},
    {"a stall the machine made is waited past",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, kHalfTimeOutUs, 4}, {N, kHalfTimeOutUs, 5}, {S, kHalfTimeOutUs, 6},
      {N, kHalfTimeOutUs, 7}},
     WaitVerdict::kGoOn},
    {"a stall the machine made is waited past until the checks are enough",
     kSixPeriods,
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, kHalfTimeOutUs, 4}, {N, kHalfTimeOutUs, 5}, {S, kHalfTimeOutUs, 6},
      {N, kHalfTimeOutUs, 7}, {N, kHalfTimeOutUs, 8}},
     WaitVerdict::kNoStall},
    {"a stall before the wait is judged is not the wait's",
     {6, 6, 8, 2, kTimeOutUs},
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}, {N, 0, 8}, {N, 0, 9}},
     WaitVerdict::kNoStall},
    {"a stall judged from before the count begins still ends it",
     {0, 6, 8, 2, kTimeOutUs},
     {{N, 0, 1}, {N, 0, 2}, {N, 0, 3}, {N, 0, 4}, {N, 0, 5}, {S, 0, 6}, {N, 0, 7}, {N, 0, 8}, {N, 0, 9}},
     WaitVerdict::kStall},
    {"no checks yet",
     kSixPeriods,
     {},
     WaitVerdict::kGoOn},
};

TEST(CrzStallShareTest, ANoStallWaitEndsAtItsLengthOrAtOnceAtAStallOfTheDetectorsOwn) {
  for (const WaitRow& row : kWaitRows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(WaitVerdictName(row.verdict), WaitVerdictName(JudgeNoStallWait(row.wait, Checks(row.checks))));
  }
}

}  // namespace
}  // namespace crz_stall_share
