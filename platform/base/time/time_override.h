// Test hook: replaces what Time::Now() and TimeTicks::Now() return, for
// the whole process, while a ScopedTimeClockOverrides lives. The mock-time
// task runner uses it so that code reading the clock directly (timers,
// slow-task measurements, time stamps) sees virtual time.
//
//   base::subtle::ScopedTimeClockOverrides overrides(&FakeNow, &FakeTicks);
//
// Only one override may exist at a time. Real threads see the override
// too; their delayed tasks still wait in real time.

#ifndef BASE_TIME_TIME_OVERRIDE_H_
#define BASE_TIME_TIME_OVERRIDE_H_

#include "base/macros.h"
#include "base/time/time.h"

namespace base {

using TimeNowFunction = Time (*)();
using TimeTicksNowFunction = TimeTicks (*)();

namespace subtle {

class ScopedTimeClockOverrides final {
 public:
  // Either function may be null to leave that clock alone.
  ScopedTimeClockOverrides(TimeNowFunction time_override,
                           TimeTicksNowFunction time_ticks_override);
  ~ScopedTimeClockOverrides();

  static bool overrides_active();

 private:
  DISALLOW_COPY_AND_ASSIGN(ScopedTimeClockOverrides);
};

// The real clocks, whatever is overridden.
Time TimeNowIgnoringOverride();
TimeTicks TimeTicksNowIgnoringOverride();

}  // namespace subtle
}  // namespace base

#endif  // BASE_TIME_TIME_OVERRIDE_H_
