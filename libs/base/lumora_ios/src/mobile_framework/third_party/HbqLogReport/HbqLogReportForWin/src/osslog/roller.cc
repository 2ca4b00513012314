/*
 * Maps a time to the start of its hour or day and that start to a file name, and maps a name back
 * to its start. The period arithmetic runs on UTC seconds, while names go through the machine's
 * local calendar, so the reverse mapping has to try candidates and compare names. The name is
 * cached and must be regenerated after each change of the log time.
 */
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"

#include <stdio.h>
#include <time.h>

#include <string>

#include "base/time/time.h"

namespace osslog {

namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// Days begin at midnight of UTC+8.
constexpr int64_t kDayShift = 28800;
// Times outside these bounds are no log's; clamping to them keeps the
// period arithmetic below clear of overflow.
constexpr int64_t kEarliest = -(int64_t{1} << 62);
constexpr int64_t kLatest = int64_t{1} << 62;

// Rounds towards minus infinity, where C++ division rounds towards zero. For a = -1 and b = 3600
// the quotient is 0 with a remainder, so it is lowered to -1 and times before 1970 fall into the
// period that holds them.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

}  // namespace

Roller::Roller(int32_t mode) : mode_(mode) {}

int64_t Roller::period() const {
  return mode_ == 0 ? kHour : kDay;
}

int64_t Roller::PeriodStart(int64_t t) const {
  t = t < kEarliest ? kEarliest : (t > kLatest ? kLatest : t);
  if (mode_ == 0)
    return FloorDiv(t, kHour) * kHour;
  // The shift moves the day boundary to UTC+8 and is taken off again after rounding. 1592229600 +
  // 28800 rounds down to 1592179200, which gives 1592150400, 16:00 UTC of the day before.
  return FloorDiv(t + kDayShift, kDay) * kDay - kDayShift;
}

int64_t Roller::PeriodOfFileName(const std::string& name) const {
  // The name is the period's start in local time; the start itself is the
  // first period start at or after the named hour or day.
  const size_t digits = mode_ == 0 ? 10 : 8;
  if (name.size() != digits + 4 || name.compare(digits, 4, ".log") != 0)
    return -1;
  for (size_t i = 0; i < digits; ++i) {
    if (name[i] < '0' || name[i] > '9')
      return -1;
  }
  struct tm local = {};
  // The digit check above is what keeps std::stoi from throwing here.
  local.tm_year = std::stoi(name.substr(0, 4)) - 1900;
  local.tm_mon = std::stoi(name.substr(4, 2)) - 1;
  local.tm_mday = std::stoi(name.substr(6, 2));
  local.tm_hour = mode_ == 0 ? std::stoi(name.substr(8, 2)) : 0;
  // Leaves it to mktime to decide whether daylight saving time applies.
  local.tm_isdst = -1;
  const time_t named = mktime(&local);
  if (named == static_cast<time_t>(-1))
    return -1;
  Roller check(mode_);
  // Each candidate start is turned back into a name and must match exactly. This also refuses
  // dates that mktime normalizes: "20201301.log" becomes 1 January 2021, whose name differs.
  for (const int64_t start : {PeriodStart(named - 1) + period(), PeriodStart(named)}) {
    check.log_time_ = start;
    check.generate_log_file_name();
    if (check.file_name_ == name)
      return start;
  }
  return -1;
}

void Roller::Reset() {
  log_time_ = PeriodStart(base::Time::Now().ToTimeT());
  generate_log_file_name();
}

void Roller::generate_log_file_name() {
  const time_t start = static_cast<time_t>(log_time_);
  struct tm local = {};
  // A time the local calendar cannot express leaves the name empty rather than stale.
  if (!localtime_r(&start, &local)) {
    file_name_.clear();
    return;
  }
  char name[64];
  if (mode_ == 0) {
    snprintf(name, sizeof(name), "%d%02d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour);
  } else {
    snprintf(name, sizeof(name), "%d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday);
  }
  file_name_ = name;
}

int Roller::set_log_time(int64_t t) {
  const int64_t start = PeriodStart(t);
  if (start == log_time_)
    return 0;
  const int64_t previous = log_time_;
  log_time_ = start;
  generate_log_file_name();
  // The first move away from the initial 0 reports 0; Writer::Write opens its file then because it
  // has no descriptor yet.
  return previous != 0 ? 1 : 0;
}

bool Roller::RollNext(int64_t now) {
  const int64_t next = log_time_ + period();
  // A period that begins exactly at now is not entered: from 1592229600 in hourly mode, now must
  // be at least 1592233201.
  if (next >= now)
    return false;
  set_log_time(next);
  return true;
}

void Roller::RollBack() {
  log_time_ -= period();
  generate_log_file_name();
}

}  // namespace osslog
