/*
 * Converts local calendar fields to a Time; a refused conversion is recorded as a non-fatal test
 * failure, and the caller still gets a Time.
 */
#include "base/test/local_time.h"

#include <gtest/gtest.h>

namespace base {
namespace test {

Time LocalTime(int year, int month, int day, int hour, int minute, int second) {
  Time::Exploded exploded;
  exploded.year = year;
  exploded.month = month;
  exploded.day_of_month = day;
  exploded.hour = hour;
  exploded.minute = minute;
  exploded.second = second;
  Time time;
  EXPECT_TRUE(Time::FromLocalExploded(exploded, &time));
  return time;
}

}  // namespace test
}  // namespace base
