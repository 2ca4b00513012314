// Time values.
//
//   TimeDelta  a signed span in microseconds (FromSeconds(5), InMilliseconds()).
//   Time       wall-clock time; it jumps when the user changes the clock.
//              Use it for dates, day keys and anything stored or shown.
//   TimeTicks  a monotonic clock for timeouts and durations; only
//              differences between two values mean anything.
//
//   base::TimeTicks start = base::TimeTicks::Now();
//   DoWork();
//   if (base::TimeTicks::Now() - start >= base::TimeDelta::FromMilliseconds(700))
//     LOG(WARNING) << "slow";
//
//   // The local midnight that starts today, as seconds since 1970, robust
//   // against daylight-saving changes:
//   base::Time::Exploded e;
//   base::Time::Now().LocalExplode(&e);
//   e.hour = e.minute = e.second = e.millisecond = 0;
//   base::Time midnight;
//   if (base::Time::FromLocalExploded(e, &midnight)) key = midnight.ToTimeT();
//
// Arithmetic saturates at the maximum and minimum values, so adding
// TimeDelta::Max() to a point in time yields the maximum, never an overflow.
// All types are plain values and safe to copy between threads.

#ifndef BASE_TIME_TIME_H_
#define BASE_TIME_TIME_H_

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#include <iosfwd>
#include <limits>

namespace base {

class TimeDelta;

namespace time_internal {

// Adds with saturation at the int64 bounds.
constexpr int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result))
    return b < 0 ? std::numeric_limits<int64_t>::min()
                 : std::numeric_limits<int64_t>::max();
  return result;
}

constexpr int64_t SaturatedSub(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result))
    return b > 0 ? std::numeric_limits<int64_t>::min()
                 : std::numeric_limits<int64_t>::max();
  return result;
}

constexpr int64_t SaturatedMul(int64_t a, int64_t b) {
  int64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result))
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min()
                              : std::numeric_limits<int64_t>::max();
  return result;
}

}  // namespace time_internal

class TimeDelta final {
 public:
  constexpr TimeDelta() : delta_(0) {}

  static constexpr TimeDelta FromDays(int64_t days) {
    return TimeDelta(time_internal::SaturatedMul(days, kMicrosecondsPerDay));
  }
  static constexpr TimeDelta FromHours(int64_t hours) {
    return TimeDelta(time_internal::SaturatedMul(hours, kMicrosecondsPerHour));
  }
  static constexpr TimeDelta FromMinutes(int64_t minutes) {
    return TimeDelta(
        time_internal::SaturatedMul(minutes, kMicrosecondsPerMinute));
  }
  static constexpr TimeDelta FromSeconds(int64_t secs) {
    return TimeDelta(time_internal::SaturatedMul(secs, kMicrosecondsPerSecond));
  }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) {
    return TimeDelta(
        time_internal::SaturatedMul(ms, kMicrosecondsPerMillisecond));
  }
  static constexpr TimeDelta FromMicroseconds(int64_t us) {
    return TimeDelta(us);
  }
  static TimeDelta FromSecondsD(double secs);
  static TimeDelta FromMillisecondsD(double ms);
  static TimeDelta FromMicrosecondsD(double us);
  static TimeDelta FromTimeSpec(const timespec& ts);

  static constexpr TimeDelta FromInternalValue(int64_t delta) {
    return TimeDelta(delta);
  }
  constexpr int64_t ToInternalValue() const { return delta_; }

  static constexpr TimeDelta Max() {
    return TimeDelta(std::numeric_limits<int64_t>::max());
  }
  static constexpr TimeDelta Min() {
    return TimeDelta(std::numeric_limits<int64_t>::min());
  }
  constexpr bool is_max() const {
    return delta_ == std::numeric_limits<int64_t>::max();
  }
  constexpr bool is_min() const {
    return delta_ == std::numeric_limits<int64_t>::min();
  }
  constexpr bool is_zero() const { return delta_ == 0; }

  TimeDelta magnitude() const {
    return delta_ == std::numeric_limits<int64_t>::min()
               ? Max()
               : TimeDelta(delta_ < 0 ? -delta_ : delta_);
  }

  int InDays() const;
  int InHours() const;
  int InMinutes() const;
  double InSecondsF() const;
  int64_t InSeconds() const;
  double InMillisecondsF() const;
  int64_t InMilliseconds() const;
  int64_t InMillisecondsRoundedUp() const;
  constexpr int64_t InMicroseconds() const { return delta_; }
  timespec ToTimeSpec() const;

  constexpr TimeDelta operator+(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedAdd(delta_, other.delta_));
  }
  constexpr TimeDelta operator-(TimeDelta other) const {
    return TimeDelta(time_internal::SaturatedSub(delta_, other.delta_));
  }
  TimeDelta& operator+=(TimeDelta other) { return *this = *this + other; }
  TimeDelta& operator-=(TimeDelta other) { return *this = *this - other; }
  constexpr TimeDelta operator-() const {
    return TimeDelta(time_internal::SaturatedSub(0, delta_));
  }
  constexpr TimeDelta operator*(int64_t a) const {
    return TimeDelta(time_internal::SaturatedMul(delta_, a));
  }
  constexpr TimeDelta operator/(int64_t a) const {
    return TimeDelta(a == 0 ? 0 : delta_ / a);
  }
  TimeDelta& operator*=(int64_t a) { return *this = *this * a; }
  TimeDelta& operator/=(int64_t a) { return *this = *this / a; }
  constexpr int64_t operator/(TimeDelta a) const { return delta_ / a.delta_; }
  constexpr TimeDelta operator%(TimeDelta a) const {
    return TimeDelta(delta_ % a.delta_);
  }

  constexpr bool operator==(TimeDelta other) const {
    return delta_ == other.delta_;
  }
  constexpr bool operator!=(TimeDelta other) const {
    return delta_ != other.delta_;
  }
  constexpr bool operator<(TimeDelta other) const {
    return delta_ < other.delta_;
  }
  constexpr bool operator<=(TimeDelta other) const {
    return delta_ <= other.delta_;
  }
  constexpr bool operator>(TimeDelta other) const {
    return delta_ > other.delta_;
  }
  constexpr bool operator>=(TimeDelta other) const {
    return delta_ >= other.delta_;
  }

  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000 * 1000;
  static constexpr int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
  static constexpr int64_t kMicrosecondsPerHour = 60 * kMicrosecondsPerMinute;
  static constexpr int64_t kMicrosecondsPerDay = 24 * kMicrosecondsPerHour;
  static constexpr int64_t kNanosecondsPerMicrosecond = 1000;

 private:
  constexpr explicit TimeDelta(int64_t delta_us) : delta_(delta_us) {}

  int64_t delta_;
};

constexpr TimeDelta operator*(int64_t a, TimeDelta td) {
  return td * a;
}

std::ostream& operator<<(std::ostream& os, TimeDelta time_delta);

// Wall-clock time, microseconds since 1601-01-01 UTC internally (so that
// internal values stored by earlier builds keep their meaning). Time() is
// the null time.
class Time final {
 public:
  // Seconds between 1601-01-01 and 1970-01-01, in microseconds.
  static constexpr int64_t kTimeTToMicrosecondsOffset =
      INT64_C(11644473600000000);

  // A broken-down calendar time. month is 1..12, day_of_week 0 (Sunday)..6.
  struct Exploded {
    int year = 0;
    int month = 0;
    int day_of_week = 0;
    int day_of_month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    // True when every field is within its calendar range.
    bool HasValidValues() const;
  };

  constexpr Time() : us_(0) {}

  static Time Now();
  static Time NowFromSystemTime() { return Now(); }
  static constexpr Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static constexpr Time Max() {
    return Time(std::numeric_limits<int64_t>::max());
  }

  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const {
    return us_ == std::numeric_limits<int64_t>::max();
  }

  // time_t conversions; 0 maps to and from the null Time.
  static Time FromTimeT(time_t tt);
  time_t ToTimeT() const;
  // Seconds since 1970 as a double; 0 maps to and from the null Time.
  static Time FromDoubleT(double dt);
  double ToDoubleT() const;
  // Milliseconds since 1970 as a double (JavaScript's form).
  static Time FromJsTime(double ms_since_epoch);
  double ToJsTime() const;
  // Milliseconds since 1970.
  int64_t ToJavaTime() const;
  static Time FromTimeVal(struct timeval t);
  struct timeval ToTimeVal() const;
  static Time FromTimeSpec(const timespec& ts);

  // Breaks the time down in the local time zone or in UTC.
  void LocalExplode(Exploded* exploded) const { Explode(true, exploded); }
  void UTCExplode(Exploded* exploded) const { Explode(false, exploded); }
  // Converts back; false (and a null |time|) when the fields are out of
  // range, the moment does not exist or is beyond what Time holds, for any
  // field values. day_of_week is ignored.
  static bool FromLocalExploded(const Exploded& exploded, Time* time) {
    return FromExploded(true, exploded, time);
  }
  static bool FromUTCExploded(const Exploded& exploded, Time* time) {
    return FromExploded(false, exploded, time);
  }
  // The local midnight that starts this time's day.
  Time LocalMidnight() const;

  static constexpr Time FromInternalValue(int64_t us) { return Time(us); }
  constexpr int64_t ToInternalValue() const { return us_; }

  constexpr TimeDelta operator-(Time other) const {
    return TimeDelta::FromMicroseconds(
        time_internal::SaturatedSub(us_, other.us_));
  }
  constexpr Time operator+(TimeDelta delta) const {
    return Time(time_internal::SaturatedAdd(us_, delta.InMicroseconds()));
  }
  constexpr Time operator-(TimeDelta delta) const {
    return Time(time_internal::SaturatedSub(us_, delta.InMicroseconds()));
  }
  Time& operator+=(TimeDelta delta) { return *this = *this + delta; }
  Time& operator-=(TimeDelta delta) { return *this = *this - delta; }

  constexpr bool operator==(Time other) const { return us_ == other.us_; }
  constexpr bool operator!=(Time other) const { return us_ != other.us_; }
  constexpr bool operator<(Time other) const { return us_ < other.us_; }
  constexpr bool operator<=(Time other) const { return us_ <= other.us_; }
  constexpr bool operator>(Time other) const { return us_ > other.us_; }
  constexpr bool operator>=(Time other) const { return us_ >= other.us_; }

 private:
  constexpr explicit Time(int64_t us) : us_(us) {}

  void Explode(bool is_local, Exploded* exploded) const;
  static bool FromExploded(bool is_local, const Exploded& exploded, Time* time);

  int64_t us_;
};

std::ostream& operator<<(std::ostream& os, Time time);

// A monotonic clock (CLOCK_MONOTONIC). The null value is 0.
class TimeTicks final {
 public:
  constexpr TimeTicks() : us_(0) {}

  static TimeTicks Now();
  static constexpr bool IsHighResolution() { return true; }

  static constexpr TimeTicks Max() {
    return TimeTicks(std::numeric_limits<int64_t>::max());
  }
  constexpr bool is_null() const { return us_ == 0; }
  constexpr bool is_max() const {
    return us_ == std::numeric_limits<int64_t>::max();
  }

  static constexpr TimeTicks FromInternalValue(int64_t us) {
    return TimeTicks(us);
  }
  constexpr int64_t ToInternalValue() const { return us_; }

  // The time since the clock's origin, e.g. for logging.
  constexpr TimeDelta since_origin() const {
    return TimeDelta::FromMicroseconds(us_);
  }

  constexpr TimeDelta operator-(TimeTicks other) const {
    return TimeDelta::FromMicroseconds(
        time_internal::SaturatedSub(us_, other.us_));
  }
  constexpr TimeTicks operator+(TimeDelta delta) const {
    return TimeTicks(time_internal::SaturatedAdd(us_, delta.InMicroseconds()));
  }
  constexpr TimeTicks operator-(TimeDelta delta) const {
    return TimeTicks(time_internal::SaturatedSub(us_, delta.InMicroseconds()));
  }
  TimeTicks& operator+=(TimeDelta delta) { return *this = *this + delta; }
  TimeTicks& operator-=(TimeDelta delta) { return *this = *this - delta; }

  constexpr bool operator==(TimeTicks other) const { return us_ == other.us_; }
  constexpr bool operator!=(TimeTicks other) const { return us_ != other.us_; }
  constexpr bool operator<(TimeTicks other) const { return us_ < other.us_; }
  constexpr bool operator<=(TimeTicks other) const { return us_ <= other.us_; }
  constexpr bool operator>(TimeTicks other) const { return us_ > other.us_; }
  constexpr bool operator>=(TimeTicks other) const { return us_ >= other.us_; }

 private:
  constexpr explicit TimeTicks(int64_t us) : us_(us) {}

  int64_t us_;
};

std::ostream& operator<<(std::ostream& os, TimeTicks time_ticks);

}  // namespace base

#endif  // BASE_TIME_TIME_H_
