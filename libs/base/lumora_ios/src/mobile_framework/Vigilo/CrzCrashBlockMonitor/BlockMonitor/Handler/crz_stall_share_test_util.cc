/*
 * Judges recorded checks by comparing the main thread's running totals of waiting time and
 * processor turns between checks. The verdict on one stall looks both back, to where its window
 * opens, and ahead, to the check that shows the thread ran again. The counts, the list of stalls
 * and the wait's verdict all build on that, so a later check can still change the answer for a
 * recent stall.
 */
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_stall_share_test_util.h"

#include <stddef.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"

namespace crz_stall_share {

namespace {

bool FindsNoStall(const RecordedCheck& check) {
  return check.type == kCrzDumpTypeUnlag;
}

// A stall check |i| found that the machine did not make, known for good.
bool KnownStallOfTheDetector(const std::vector<RecordedCheck>& checks, size_t i, uint64_t timeout_us) {
  return !FindsNoStall(checks[i]) && ScheduleKnown(checks, i) && !MachineHeldTheMainThread(checks, i, timeout_us);
}

}  // namespace

// |i| must be a valid index. Slices 6 6 7 from check 5 on give check 7.
size_t ScheduleKnownAt(const std::vector<RecordedCheck>& checks, size_t i) {
  size_t at = i;
  while (at + 1 < checks.size() && checks[at].main.slices == checks[i].main.slices)
    ++at;
  return at;
}

// Equal slices at the check found mean the list ended before the thread ran again.
bool ScheduleKnown(const std::vector<RecordedCheck>& checks, size_t i) {
  return checks[i].main.slices == 0 || checks[ScheduleKnownAt(checks, i)].main.slices != checks[i].main.slices;
}

bool MachineHeldTheMainThread(const std::vector<RecordedCheck>& checks, size_t i, uint64_t timeout_us) {
  if (i == 0)
    return false;
  // The last check a whole time-out before this one: the stall's busy
  // pass began after it.
  size_t from = 0;
  // With a 2 s time-out and checks every 500 ms, check 5 opens its window at check 1, exactly 2 s
  // earlier. Where no check is that old, it opens at check 0.
  while (from + 1 < i && checks[from + 1].at_us + timeout_us <= checks[i].at_us)
    ++from;
  // The waits are running totals, so their difference is the wait inside the window. For 2000000
  // us, 1000000 is enough and 999999 is not.
  return checks[ScheduleKnownAt(checks, i)].main.waited_us - checks[from].main.waited_us >= timeout_us / 2;
}

size_t ChecksOfTheDetector(const std::vector<RecordedCheck>& checks, uint64_t from_periods, uint64_t timeout_us) {
  size_t count = 0;
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].periods >= from_periods &&
        (FindsNoStall(checks[i]) || KnownStallOfTheDetector(checks, i, timeout_us)))
      ++count;
  }
  return count;
}

// Unlike the count above, this doesn't ask whether the schedule is known: a stall at the last
// check is listed, and may drop out once later checks show a long wait.
std::string StallsOfTheDetector(const std::vector<RecordedCheck>& checks,
                                uint64_t from_periods,
                                uint64_t timeout_us) {
  std::string stalls;
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].periods >= from_periods && !FindsNoStall(checks[i]) &&
        !MachineHeldTheMainThread(checks, i, timeout_us))
      stalls += " " + std::to_string(checks[i].type) + "@" + std::to_string(checks[i].periods);
  }
  return stalls;
}

// Stalls are looked for before the length, so one known stall outweighs any number of quiet
// checks.
WaitVerdict JudgeNoStallWait(const NoStallWait& wait, const std::vector<RecordedCheck>& checks) {
  for (size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].periods >= wait.judged_from && KnownStallOfTheDetector(checks, i, wait.timeout_us))
      return WaitVerdict::kStall;
  }
  // More than |checks_needed|: with 6 needed, the seventh such check ends the wait.
  if (!checks.empty() && checks.back().periods >= wait.lasts_to &&
      ChecksOfTheDetector(checks, wait.counted_from, wait.timeout_us) > wait.checks_needed)
    return WaitVerdict::kNoStall;
  return WaitVerdict::kGoOn;
}

const char* WaitVerdictName(WaitVerdict verdict) {
  switch (verdict) {
    case WaitVerdict::kGoOn:
      return "go on";
    case WaitVerdict::kNoStall:
      return "no stall";
    case WaitVerdict::kStall:
      return "stall";
  }
  return "unknown";
}

}  // namespace crz_stall_share
