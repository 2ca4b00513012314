/*
 * Reads the system clocks and converts time values to and from C, JavaScript and Java forms and
 * calendar fields. Time counts microseconds from its own zero, so Unix-based forms are reached by
 * adding or subtracting kTimeTToMicrosecondsOffset. Zero in the outside numeric forms stands for a
 * null Time, and the largest values are treated as infinite in many conversions. Both Now()
 * methods first look at process-wide function pointers, which a ScopedTimeClockOverrides fills
 * while it lives.
 */
#include "base/time/time.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "base/logging.h"
#include "base/time/time_override.h"

namespace base {

namespace {

TimeDelta FromDouble(double value) {
  // NaN would fail both comparisons below and reach the integer cast, which is undefined for it.
  if (std::isnan(value))
    return TimeDelta();
  // As a double the largest int64_t rounds up to 2^63, one past what fits, so >= is needed to keep
  // 2^63 itself from the cast.
  if (value >= static_cast<double>(std::numeric_limits<int64_t>::max()))
    return TimeDelta::Max();
  if (value <= static_cast<double>(std::numeric_limits<int64_t>::min()))
    return TimeDelta::Min();
  return TimeDelta::FromMicroseconds(static_cast<int64_t>(value));
}

int64_t ClockNow(clockid_t clock) {
  timespec ts;
  CHECK(clock_gettime(clock, &ts) == 0) << "clock_gettime";
  // Drops the part below a microsecond: 5 s and 1,999,999 ns give 5,001,999.
  return static_cast<int64_t>(ts.tv_sec) * TimeDelta::kMicrosecondsPerSecond +
         ts.tv_nsec / TimeDelta::kNanosecondsPerMicrosecond;
}

// Floor division, so that times before 1970 explode correctly.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so a remainder with differing signs means the quotient is
  // one too high: -1 / 1000 gives 0, corrected to -1.
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    --q;
  return q;
}

std::atomic<TimeNowFunction> g_time_now_function{nullptr};
std::atomic<TimeTicksNowFunction> g_time_ticks_now_function{nullptr};
// Kept apart from the pointers, since either may be null while an override is active; a null one
// leaves that clock real.
std::atomic<bool> g_overrides_active{false};

}  // namespace

namespace subtle {

ScopedTimeClockOverrides::ScopedTimeClockOverrides(
    TimeNowFunction time_override,
    TimeTicksNowFunction time_ticks_override) {
  // exchange() tests and claims in one step, so of two threads constructing at once only one gets
  // past.
  CHECK(!g_overrides_active.exchange(true))
      << "only one ScopedTimeClockOverrides may exist";
  g_time_now_function.store(time_override);
  g_time_ticks_now_function.store(time_ticks_override);
}

ScopedTimeClockOverrides::~ScopedTimeClockOverrides() {
  g_time_now_function.store(nullptr);
  g_time_ticks_now_function.store(nullptr);
  // Released last: a successor allowed in earlier could have its new functions wiped by the stores
  // above.
  g_overrides_active.store(false);
}

// static
bool ScopedTimeClockOverrides::overrides_active() {
  return g_overrides_active.load();
}

Time TimeNowIgnoringOverride() {
  return Time::FromInternalValue(ClockNow(CLOCK_REALTIME) +
                                 Time::kTimeTToMicrosecondsOffset);
}

TimeTicks TimeTicksNowIgnoringOverride() {
  return TimeTicks::FromInternalValue(ClockNow(CLOCK_MONOTONIC));
}

}  // namespace subtle

// TimeDelta ---------------------------------------------------------------

TimeDelta TimeDelta::FromSecondsD(double secs) {
  return FromDouble(secs * kMicrosecondsPerSecond);
}

TimeDelta TimeDelta::FromMillisecondsD(double ms) {
  return FromDouble(ms * kMicrosecondsPerMillisecond);
}

TimeDelta TimeDelta::FromMicrosecondsD(double us) {
  return FromDouble(us);
}

TimeDelta TimeDelta::FromTimeSpec(const timespec& ts) {
  // Saturates rather than wraps when tv_sec is huge. Nanoseconds are truncated: {1, 500999}
  // becomes 1,000,500 microseconds.
  return TimeDelta(time_internal::SaturatedAdd(
      time_internal::SaturatedMul(ts.tv_sec, kMicrosecondsPerSecond),
      ts.tv_nsec / kNanosecondsPerMicrosecond));
}

int TimeDelta::InDays() const {
  // Max means an endless span; dividing it would give a finite count of about 106.75 million days.
  // The other In... conversions make the same test.
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerDay);
}

int TimeDelta::InHours() const {
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerHour);
}

int TimeDelta::InMinutes() const {
  if (is_max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(delta_ / kMicrosecondsPerMinute);
}

double TimeDelta::InSecondsF() const {
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(delta_) / kMicrosecondsPerSecond;
}

int64_t TimeDelta::InSeconds() const {
  if (is_max())
    return std::numeric_limits<int64_t>::max();
  return delta_ / kMicrosecondsPerSecond;
}

double TimeDelta::InMillisecondsF() const {
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(delta_) / kMicrosecondsPerMillisecond;
}

int64_t TimeDelta::InMilliseconds() const {
  if (is_max())
    return std::numeric_limits<int64_t>::max();
  // Truncates toward zero, so 1,999 microseconds give 1 and -1,500 give -1.
  return delta_ / kMicrosecondsPerMillisecond;
}

int64_t TimeDelta::InMillisecondsRoundedUp() const {
  if (is_max())
    return std::numeric_limits<int64_t>::max();
  int64_t result = delta_ / kMicrosecondsPerMillisecond;
  // Only positive remainders need the step up, as truncation already rounds negatives upward:
  // 1,001 microseconds give 2, -1,500 give -1.
  if (delta_ > 0 && delta_ % kMicrosecondsPerMillisecond != 0)
    ++result;
  return result;
}

timespec TimeDelta::ToTimeSpec() const {
  // A negative span becomes zero. Otherwise whole seconds and the rest are split: 1,500,000
  // microseconds give 1 s and 500,000,000 ns.
  int64_t us = delta_ < 0 ? 0 : delta_;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(us / kMicrosecondsPerSecond);
  ts.tv_nsec = static_cast<long>((us % kMicrosecondsPerSecond) *
                                 kNanosecondsPerMicrosecond);
  return ts;
}

std::ostream& operator<<(std::ostream& os, TimeDelta time_delta) {
  return os << time_delta.InSecondsF() << " s";
}

// Time --------------------------------------------------------------------

Time Time::Now() {
  // Loaded once into a local, so an override that ends between the test and the call cannot turn
  // the pointer null.
  TimeNowFunction now = g_time_now_function.load(std::memory_order_relaxed);
  return now ? now() : subtle::TimeNowIgnoringOverride();
}

Time Time::FromTimeT(time_t tt) {
  // Zero means "not set" and the largest time_t means "never"; ToTimeT() maps both back the same
  // way.
  if (tt == 0)
    return Time();
  if (tt == std::numeric_limits<time_t>::max())
    return Max();
  return Time(time_internal::SaturatedAdd(
      time_internal::SaturatedMul(tt, TimeDelta::kMicrosecondsPerSecond),
      kTimeTToMicrosecondsOffset));
}

time_t Time::ToTimeT() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<time_t>::max();
  // Floors, so half a second before 1970 is -1 and not 0.
  return static_cast<time_t>(
      FloorDiv(us_ - kTimeTToMicrosecondsOffset,
               TimeDelta::kMicrosecondsPerSecond));
}

Time Time::FromDoubleT(double dt) {
  // NaN joins zero as null, since it names no moment.
  if (dt == 0 || std::isnan(dt))
    return Time();
  return UnixEpoch() + TimeDelta::FromSecondsD(dt);
}

double Time::ToDoubleT() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) /
         TimeDelta::kMicrosecondsPerSecond;
}

Time Time::FromJsTime(double ms_since_epoch) {
  if (ms_since_epoch == 0 || std::isnan(ms_since_epoch))
    return Time();
  return UnixEpoch() + TimeDelta::FromMillisecondsD(ms_since_epoch);
}

double Time::ToJsTime() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<double>::infinity();
  return static_cast<double>(us_ - kTimeTToMicrosecondsOffset) /
         TimeDelta::kMicrosecondsPerMillisecond;
}

int64_t Time::ToJavaTime() const {
  if (is_null())
    return 0;
  if (is_max())
    return std::numeric_limits<int64_t>::max();
  // Floors to whole milliseconds: one microsecond before 1970 gives -1, where ToJsTime() keeps the
  // fraction as -0.001.
  return FloorDiv(us_ - kTimeTToMicrosecondsOffset,
                  TimeDelta::kMicrosecondsPerMillisecond);
}

Time Time::FromTimeVal(struct timeval t) {
  if (t.tv_sec == 0 && t.tv_usec == 0)
    return Time();
  return Time(static_cast<int64_t>(t.tv_sec) *
                  TimeDelta::kMicrosecondsPerSecond +
              t.tv_usec + kTimeTToMicrosecondsOffset);
}

struct timeval Time::ToTimeVal() const {
  struct timeval result = {0, 0};
  if (is_null())
    return result;
  int64_t us = us_ - kTimeTToMicrosecondsOffset;
  result.tv_sec =
      static_cast<time_t>(FloorDiv(us, TimeDelta::kMicrosecondsPerSecond));
  // Because the seconds were floored, the remainder stays within 0 to 999,999: one microsecond
  // before 1970 gives tv_sec -1 and tv_usec 999,999.
  result.tv_usec = static_cast<suseconds_t>(
      us - static_cast<int64_t>(result.tv_sec) *
               TimeDelta::kMicrosecondsPerSecond);
  return result;
}

Time Time::FromTimeSpec(const timespec& ts) {
  if (ts.tv_sec == 0 && ts.tv_nsec == 0)
    return Time();
  return UnixEpoch() + TimeDelta::FromTimeSpec(ts);
}

bool Time::Exploded::HasValidValues() const {
  // Checks each field alone, so 31 passes for any month; FromExploded() catches impossible dates.
  // A second of 60 leaves room for a leap second.
  return month >= 1 && month <= 12 && day_of_week >= 0 && day_of_week <= 6 &&
         day_of_month >= 1 && day_of_month <= 31 && hour >= 0 && hour <= 23 &&
         minute >= 0 && minute <= 59 && second >= 0 && second <= 60 &&
         millisecond >= 0 && millisecond <= 999;
}

void Time::Explode(bool is_local, Exploded* exploded) const {
  const int64_t unix_us = us_ - kTimeTToMicrosecondsOffset;
  // Two floored steps keep the millisecond between 0 and 999. One microsecond before 1970 is -1
  // ms, then second -1 and millisecond 999, which reads as 23:59:59.999 on 31 December 1969.
  const int64_t unix_ms =
      FloorDiv(unix_us, TimeDelta::kMicrosecondsPerMillisecond);
  const time_t seconds = static_cast<time_t>(FloorDiv(unix_ms, 1000));
  const int millisecond =
      static_cast<int>(unix_ms - static_cast<int64_t>(seconds) * 1000);

  struct tm parts = {};
  bool ok = is_local ? localtime_r(&seconds, &parts) != nullptr
                     : gmtime_r(&seconds, &parts) != nullptr;
  // The C library returns null on failure and parts then holds no date, so the output is reset
  // instead.
  if (!ok) {
    *exploded = Exploded();
    return;
  }
  // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
  // FromExploded() undoes both shifts.
  exploded->year = parts.tm_year + 1900;
  exploded->month = parts.tm_mon + 1;
  exploded->day_of_week = parts.tm_wday;
  exploded->day_of_month = parts.tm_mday;
  exploded->hour = parts.tm_hour;
  exploded->minute = parts.tm_min;
  exploded->second = parts.tm_sec;
  exploded->millisecond = millisecond;
}

bool Time::FromExploded(bool is_local, const Exploded& exploded, Time* time) {
  // day_of_week is an output of Explode and plays no part here.
  Exploded checked = exploded;
  // Zero is in range, so whatever the caller left in this field cannot fail the check.
  checked.day_of_week = 0;
  if (!checked.HasValidValues()) {
    *time = Time();
    return false;
  }

  // Time holds about 292,000 years either side of 1601: a year well past
  // that is refused before it reaches tm_year (years since 1900, an int)
  // or the C library; the arithmetic below decides near the ends.
  constexpr int kYearsHeld = 300000;
  // 300,000 years are about 9.5 trillion seconds, far more than 32 bits hold.
  static_assert(sizeof(time_t) == 8, "every year held fits time_t");
  if (exploded.year < -kYearsHeld || exploded.year > kYearsHeld) {
    *time = Time();
    return false;
  }

  struct tm parts = {};
  parts.tm_year = exploded.year - 1900;
  parts.tm_mon = exploded.month - 1;
  parts.tm_mday = exploded.day_of_month;
  parts.tm_hour = exploded.hour;
  parts.tm_min = exploded.minute;
  parts.tm_sec = exploded.second;
  // Let the C library find out whether daylight saving applies.
  parts.tm_isdst = -1;

  // Both calls also rewrite parts in normalised form, which is what the date comparison below
  // relies on.
  time_t seconds = is_local ? mktime(&parts) : timegm(&parts);

  // mktime normalises impossible dates (31 April becomes 1 May); those are
  // refused. A local time of day that a daylight-saving jump skips keeps
  // the date and is accepted as the moment the C library picked.
  if (parts.tm_year != exploded.year - 1900 ||
      parts.tm_mon != exploded.month - 1 ||
      parts.tm_mday != exploded.day_of_month) {
    *time = Time();
    return false;
  }

  // A moment Time cannot hold is no conversion, not the nearest end.
  int64_t us = 0;
  // The steps run in order on the same us, and the first overflow ends the chain. For 00:00:00.250
  // UTC on 1 January 1970 it goes 0, then 250,000, then 250,000 plus the offset.
  if (__builtin_mul_overflow(static_cast<int64_t>(seconds),
                             TimeDelta::kMicrosecondsPerSecond, &us) ||
      __builtin_add_overflow(us,
                             static_cast<int64_t>(exploded.millisecond) *
                                 TimeDelta::kMicrosecondsPerMillisecond,
                             &us) ||
      __builtin_add_overflow(us, kTimeTToMicrosecondsOffset, &us)) {
    *time = Time();
    return false;
  }
  *time = Time(us);
  return true;
}

Time Time::LocalMidnight() const {
  Exploded exploded;
  // Goes through local calendar fields instead of subtracting hours, because a day with a
  // daylight-saving change is not 24 hours long. If midnight itself is skipped, the result is the
  // moment FromExploded() accepts for that date; a refused conversion gives a null Time.
  LocalExplode(&exploded);
  exploded.hour = 0;
  exploded.minute = 0;
  exploded.second = 0;
  exploded.millisecond = 0;
  Time out;
  if (FromLocalExploded(exploded, &out))
    return out;
  return Time();
}

std::ostream& operator<<(std::ostream& os, Time time) {
  Time::Exploded exploded;
  time.UTCExplode(&exploded);
  char buffer[64];
  // %04d sets a minimum width, so longer years print in full; even a signed six-digit year leaves
  // the text well within 64 bytes.
  std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.%03d UTC",
                exploded.year, exploded.month, exploded.day_of_month,
                exploded.hour, exploded.minute, exploded.second,
                exploded.millisecond);
  return os << buffer;
}

// TimeTicks ---------------------------------------------------------------

TimeTicks TimeTicks::Now() {
  TimeTicksNowFunction now =
      g_time_ticks_now_function.load(std::memory_order_relaxed);
  return now ? now() : subtle::TimeTicksNowIgnoringOverride();
}

std::ostream& operator<<(std::ostream& os, TimeTicks time_ticks) {
  // Prints the raw count, since a monotonic clock's zero has no calendar date.
  return os << time_ticks.ToInternalValue() << " bogo-microseconds";
}

}  // namespace base
