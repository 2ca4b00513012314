/*
 * Checks how time values convert, saturate and break down into calendar fields, mostly at edge
 * values. The daylight-saving cases first switch the process's time zone through ScopedTimeZone,
 * whose destructor puts the old zone back before the next test runs. Tests of refused conversions
 * start from a non-null output, so a null result proves that the call cleared it. The last two
 * tests cover the real tick clock and a settable one that moves only on Advance().
 */
#include "base/time/time.h"

#include <stdlib.h>
#include <time.h>

#include <limits>
#include <string>

#include "base/test/simple_test_tick_clock.h"
#include "base/time/default_tick_clock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Switches the process's local time zone for one test.
class ScopedTimeZone {
 public:
  // TZ is process-wide: other threads see the change too and must not read the environment while
  // it is made.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_old_ = old != nullptr;
    // The text is copied because setenv() may invalidate the pointer that getenv() returned.
    if (had_old_)
      old_ = old;
    setenv("TZ", tz, 1);
    // The C library caches the zone rules it parsed; tzset() makes it read TZ again.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was absent is removed again, not set to the unused old_.
    if (had_old_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_old_ = false;
  std::string old_;
};

TEST(TimeDeltaTest, ConversionsTruncateTowardZero) {
  EXPECT_EQ(62, TimeDelta::FromSeconds(62).InSeconds());
  // 1500999 / 1000 leaves 999 us, which are dropped; the next line rounds a remainder of just 1 us
  // up to a full millisecond.
  EXPECT_EQ(1500, TimeDelta::FromMicroseconds(1500999).InMilliseconds());
  EXPECT_EQ(1501, TimeDelta::FromMicroseconds(1500001).InMillisecondsRoundedUp());
  // -1.999 s gives -1; rounding down would give -2.
  EXPECT_EQ(-1, TimeDelta::FromMilliseconds(-1999).InSeconds());
  EXPECT_DOUBLE_EQ(0.9, TimeDelta::FromMilliseconds(900).InSecondsF());
  // 0.9 has no exact binary form, yet the stored count must be exactly 900000 us.
  EXPECT_EQ(TimeDelta::FromMilliseconds(900), TimeDelta::FromSecondsD(0.9));
  EXPECT_EQ(2, TimeDelta::FromHours(49).InDays());
}

TEST(TimeDeltaTest, ArithmeticSaturatesInsteadOfOverflowing) {
  EXPECT_TRUE((TimeDelta::Max() + TimeDelta::FromSeconds(1)).is_max());
  EXPECT_TRUE((TimeDelta::FromDays(1) * std::numeric_limits<int64_t>::max())
                  .is_max());
  // -Max() is Min() + 1 us, still in range; it is the day subtracted after it that hits the lower
  // bound.
  EXPECT_TRUE((-TimeDelta::Max() - TimeDelta::FromDays(1)).is_min());
  // A delay of "almost forever" added to now stays in range.
  TimeTicks now = TimeTicks::Now();
  EXPECT_TRUE((now + TimeDelta::Max()).is_max());
  EXPECT_LT(now, now + (TimeDelta::Max() - TimeDelta::FromMicroseconds(1)));
  // Max() means "forever" and must stay the int64 maximum in milliseconds, not a thousandth of it.
  EXPECT_EQ(std::numeric_limits<int64_t>::max(), TimeDelta::Max().InMilliseconds());
}

TEST(TimeTest, NullTimeMapsToZeroAndBack) {
  EXPECT_TRUE(Time().is_null());
  // The null time is internally 0, the year 1601; without its special case this would be
  // -11644473600.
  EXPECT_EQ(0, Time().ToDoubleT());
  EXPECT_EQ(0, Time().ToTimeT());
  EXPECT_TRUE(Time::FromDoubleT(0).is_null());
  EXPECT_TRUE(Time::FromTimeT(0).is_null());
}

TEST(TimeTest, UnixConversionsRoundTrip) {
  // A quarter second is exact in binary, so the milliseconds below must end in exactly 250.
  Time t = Time::FromDoubleT(1700000000.25);
  EXPECT_DOUBLE_EQ(1700000000.25, t.ToDoubleT());
  EXPECT_EQ(1700000000, t.ToTimeT());
  EXPECT_EQ(1700000000250, t.ToJavaTime());
  EXPECT_EQ(t, Time::FromJsTime(t.ToJsTime()));
  EXPECT_EQ(Time::FromTimeT(1700000000), Time::UnixEpoch() + TimeDelta::FromSeconds(1700000000));

  double now = Time::Now().ToDoubleT();
  // time() drops the fraction and is read at another moment, hence the tolerance of 2 s.
  EXPECT_NEAR(static_cast<double>(time(nullptr)), now, 2.0);
}

TEST(TimeTest, UTCExplodeAndBack) {
  // 2024-03-05 10:20:30.456 UTC, a Tuesday.
  Time t = Time::FromTimeT(1709634030) + TimeDelta::FromMilliseconds(456);
  Time::Exploded e;
  t.UTCExplode(&e);
  EXPECT_EQ(2024, e.year);
  EXPECT_EQ(3, e.month);
  EXPECT_EQ(5, e.day_of_month);
  EXPECT_EQ(2, e.day_of_week);
  EXPECT_EQ(10, e.hour);
  EXPECT_EQ(20, e.minute);
  EXPECT_EQ(30, e.second);
  EXPECT_EQ(456, e.millisecond);
  Time back;
  ASSERT_TRUE(Time::FromUTCExploded(e, &back));
  // Equality holds because t is a whole number of milliseconds; Exploded has no field for anything
  // finer.
  EXPECT_EQ(t, back);
}

TEST(TimeTest, FromExplodedRefusesImpossibleDates) {
  struct Case {
    int year, month, day, hour;
  } cases[] = {
      {2023, 2, 29, 0},   // not a leap year
      {2024, 4, 31, 0},   // April has 30 days
      {2024, 13, 1, 0},   // month out of range
      {2024, 1, 0, 0},    // day out of range
      {2024, 1, 1, 24},   // hour out of range
  };
  for (const Case& c : cases) {
    Time::Exploded e;
    e.year = c.year;
    e.month = c.month;
    e.day_of_month = c.day;
    e.hour = c.hour;
    // A non-null start value, so that is_null() below can only come from the failed call.
    Time out = Time::Now();
    EXPECT_FALSE(Time::FromLocalExploded(e, &out)) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_TRUE(out.is_null());
  }
  Time::Exploded leap;
  leap.year = 2024;
  leap.month = 2;
  leap.day_of_month = 29;
  Time out;
  EXPECT_TRUE(Time::FromUTCExploded(leap, &out));
}

// Any field values, however far out, give a conversion or a clear
// failure; a year Time cannot hold is a failure, not the nearest end.
TEST(TimeTest, FromExplodedIsSafeForAnyFieldValue) {
  // struct tm counts years from 1900, so kMin + 1900 is the lowest year whose offset still fits an
  // int; kMin itself is below that.
  const int kMin = std::numeric_limits<int>::min();
  const int kMax = std::numeric_limits<int>::max();
  // An int64 of microseconds spans about 292,000 years each side of 1601. That is why 293000 and
  // -290000 convert while 294000 and -291000 do not.
  struct Case {
    int year, month, day, hour, minute, second, millisecond;
    bool converts;
  } cases[] = {
      {kMin, 1, 1, 0, 0, 0, 0, false},
      {kMin + 1900, 1, 1, 0, 0, 0, 0, false},
      {kMax, 12, 31, 23, 59, 59, 999, false},
      {-300001, 1, 1, 0, 0, 0, 0, false},
      {300001, 1, 1, 0, 0, 0, 0, false},
      // Past the microseconds Time counts from 1601, either way.
      {294000, 1, 1, 0, 0, 0, 0, false},
      {-291000, 1, 1, 0, 0, 0, 0, false},
      {2024, kMin, 1, 0, 0, 0, 0, false},
      {2024, 1, kMax, 0, 0, 0, 0, false},
      {2024, 1, 1, kMin, 0, 0, 0, false},
      {2024, 1, 1, 0, kMax, 0, 0, false},
      {2024, 1, 1, 0, 0, kMin, 0, false},
      {2024, 1, 1, 0, 0, 0, kMax, false},
      // Far, and still held.
      {293000, 12, 31, 23, 59, 59, 999, true},
      {-290000, 1, 1, 0, 0, 0, 0, true},
      {0, 1, 1, 0, 0, 0, 0, true},
      {9999, 12, 31, 23, 59, 59, 0, true},
  };
  for (const Case& c : cases) {
    Time::Exploded e;
    e.year = c.year;
    e.month = c.month;
    e.day_of_month = c.day;
    e.hour = c.hour;
    e.minute = c.minute;
    e.second = c.second;
    e.millisecond = c.millisecond;
    for (bool local : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                      << ":" << c.minute << ":" << c.second << "." << c.millisecond
                                      << (local ? " local" : " UTC"));
      Time out = Time::Now();
      const bool converted = local ? Time::FromLocalExploded(e, &out) : Time::FromUTCExploded(e, &out);
      EXPECT_EQ(c.converts, converted);
      EXPECT_EQ(!c.converts, out.is_null());
      // Only UTC fields are compared: a local time may fall into an hour its zone skips and come
      // back with other fields.
      if (c.converts && !local) {
        Time::Exploded back;
        out.UTCExplode(&back);
        EXPECT_EQ(c.year, back.year);
        EXPECT_EQ(c.month, back.month);
        EXPECT_EQ(c.day, back.day_of_month);
      }
    }
  }
}

// Day keys (local midnight) across daylight-saving changes: the day before
// a change is 24 hours long, the day of the change 23 or 25 hours.
TEST(TimeTest, LocalMidnightSurvivesDaylightSavingChanges) {
  // POSIX zone rule: UTC-5, with daylight time from the second Sunday in March to the first Sunday
  // in November, changing at 02:00 by default. In 2024 these are 10 March and 3 November.
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  struct Case {
    int month, day;
    int hours_to_next_midnight;
  } cases[] = {
      {3, 9, 24},   // Saturday before the spring change
      {3, 10, 23},  // clocks go forward at 02:00
      {11, 3, 25},  // clocks go back at 02:00
      {11, 4, 24},
  };
  for (const Case& c : cases) {
    Time::Exploded e;
    e.year = 2024;
    e.month = c.month;
    e.day_of_month = c.day;
    // 15:00 lies after the change, so its UTC offset differs from midnight's on those days. Simply
    // subtracting 15 hours on 10 March would land at 23:00 on the 9th.
    e.hour = 15;
    Time afternoon;
    ASSERT_TRUE(Time::FromLocalExploded(e, &afternoon));

    Time midnight = afternoon.LocalMidnight();
    Time::Exploded m;
    midnight.LocalExplode(&m);
    EXPECT_EQ(c.day, m.day_of_month);
    EXPECT_EQ(0, m.hour);
    EXPECT_EQ(0, m.minute);

    // One day later, by the calendar, not by 86400 seconds.
    Time next_midnight = (midnight + TimeDelta::FromHours(30)).LocalMidnight();
    // 30 hours exceed the longest day (25) but not the shortest pair (23 + 24), so the step lands
    // between 05:00 and 07:00 on the next day, and LocalMidnight() takes it back to that day's
    // start.
    EXPECT_EQ(c.hours_to_next_midnight, (next_midnight - midnight).InHours())
        << "2024-" << c.month << "-" << c.day;
  }
}

TEST(TimeTest, LocalTimeInSkippedHourIsAcceptedOnItsDate) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  Time::Exploded e;
  e.year = 2024;
  e.month = 3;
  e.day_of_month = 10;
  e.hour = 2;
  e.minute = 30;  // does not exist locally
  Time t;
  ASSERT_TRUE(Time::FromLocalExploded(e, &t));
  Time::Exploded back;
  t.LocalExplode(&back);
  // Only the date is checked: 02:30 may be resolved to either side of the gap, 01:30 or 03:30.
  EXPECT_EQ(10, back.day_of_month);
}

TEST(TimeTicksTest, NeverGoesBack) {
  TimeTicks previous = TimeTicks::Now();
  for (int i = 0; i < 1000; ++i) {
    TimeTicks now = DefaultTickClock::GetInstance()->NowTicks();
    // Two readings may fall in the same microsecond, so equality is allowed. The first reading
    // comes from TimeTicks::Now(), so both sources must share one clock.
    EXPECT_GE(now, previous);
    previous = now;
  }
  EXPECT_FALSE(previous.is_null());
}

TEST(SimpleTestTickClockTest, MovesOnlyWhenTold) {
  SimpleTestTickClock clock;
  TimeTicks start = clock.NowTicks();
  // Null ticks stand for "no time", so the fake clock must not start at 0.
  EXPECT_FALSE(start.is_null());
  EXPECT_EQ(start, clock.NowTicks());
  clock.Advance(TimeDelta::FromSeconds(62));
  EXPECT_EQ(TimeDelta::FromSeconds(62), clock.NowTicks() - start);
  TickClock* as_interface = &clock;
  // Two separate reads can be equal only because this clock stands still between them.
  EXPECT_EQ(clock.NowTicks(), as_interface->NowTicks());
}

}  // namespace
}  // namespace base
