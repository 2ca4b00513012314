// How the stall detector's tests tell a stall the detector found from one a
// busy machine made, by the main thread's schedule as each check saw it.
//
// A loop that waits answers a check's probe, and a handler goes back to
// its wait, as soon as the main thread runs; so a loop that waits is found
// busy past the time-out only where the machine kept the main thread from
// its processor about that long, or where the detector is wrong. A stall
// counts as the machine's where the main thread waited for a processor
// half the time-out or more, from the check a time-out before the stall
// until the check by which the thread had run again (a wait under way at a
// check shows in the kernel's figures only once it ends).
//
//   NoStallWait wait{judged_from, judged_from, judged_from + 12, 12, timeout_us};
//   switch (JudgeNoStallWait(wait, recorder.checks())) {
//     case WaitVerdict::kGoOn: break;      // watch the next check
//     case WaitVerdict::kNoStall:           // long enough, nothing found
//     case WaitVerdict::kStall:             // the detector's own: at once
//       nested.Quit();
//   }
//   EXPECT_EQ("", StallsOfTheDetector(checks, judged_from, timeout_us));

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_STALL_SHARE_TEST_UTIL_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_STALL_SHARE_TEST_UTIL_H_

#include <stddef.h>

#include <cstdint>
#include <string>
#include <vector>

namespace crz_stall_share {

// The main thread's schedule at a check: the kernel's time it had waited
// for a processor so far and the times it was given one. Zeros where the
// kernel keeps none, which leaves every verdict the detector's.
struct MainThreadSchedule {
  uint64_t waited_us = 0;
  uint64_t slices = 0;
};

// One check of the detector as its delegate was told it.
struct RecordedCheck {
  uint64_t type = 0;     // the dump type; 2000 finds nothing
  uint64_t periods = 0;  // periods waited before this check
  uint64_t at_us = 0;    // the steady clock then
  MainThreadSchedule main;
};

// The first check from |i| on by which the main thread has had a processor
// since check |i|, else the last one.
size_t ScheduleKnownAt(const std::vector<RecordedCheck>& checks, size_t i);

// Whether the main thread has had a processor since check |i| (or the
// kernel keeps no schedule): the verdict on check |i| no longer changes.
bool ScheduleKnown(const std::vector<RecordedCheck>& checks, size_t i);

// Whether the stall check |i| found may be the machine's rather than the
// detector's (the rule above).
bool MachineHeldTheMainThread(const std::vector<RecordedCheck>& checks, size_t i, uint64_t timeout_us);

// The checks from |from_periods| on whose verdict is known to be the
// detector's own: each that finds no stall, and each stall the machine did
// not make, once the main thread has run since.
size_t ChecksOfTheDetector(const std::vector<RecordedCheck>& checks, uint64_t from_periods, uint64_t timeout_us);

// The stalls from |from_periods| on the machine did not make, as
// " type@periods" each; empty where there are none.
std::string StallsOfTheDetector(const std::vector<RecordedCheck>& checks,
                                uint64_t from_periods,
                                uint64_t timeout_us);

// A wait that should hold no stall of the detector's own. Stalls the
// machine made say nothing of it, so it lasts until it has reached
// |lasts_to| periods and holds more than |checks_needed| checks of the
// detector's own from |counted_from| on; a stall of the detector's own from
// |judged_from| on ends it at once, since no later check can excuse it.
struct NoStallWait {
  uint64_t judged_from = 0;
  uint64_t counted_from = 0;
  uint64_t lasts_to = 0;
  size_t checks_needed = 0;
  uint64_t timeout_us = 0;
};
enum class WaitVerdict { kGoOn, kNoStall, kStall };
WaitVerdict JudgeNoStallWait(const NoStallWait& wait, const std::vector<RecordedCheck>& checks);
const char* WaitVerdictName(WaitVerdict verdict);

}  // namespace crz_stall_share

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_STALL_SHARE_TEST_UTIL_H_
