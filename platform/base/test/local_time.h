// The base::Time of a wall-clock moment in the machine's time zone, for
// tests of code that works on local dates (day files, daily reports).
//
//   const base::Time now = base::test::LocalTime(2024, 3, 5, 10, 0, 0);
//
// A moment that does not exist locally fails the calling test.

#ifndef BASE_TEST_LOCAL_TIME_H_
#define BASE_TEST_LOCAL_TIME_H_

#include "base/time/time.h"

namespace base {
namespace test {

Time LocalTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace test
}  // namespace base

#endif  // BASE_TEST_LOCAL_TIME_H_
