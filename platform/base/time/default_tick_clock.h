// DefaultTickClock reads TimeTicks::Now(). GetInstance() is a leaky
// process-wide instance for code that needs a TickClock* by default.
//
//   base::TickClock* clock = base::DefaultTickClock::GetInstance();

#ifndef BASE_TIME_DEFAULT_TICK_CLOCK_H_
#define BASE_TIME_DEFAULT_TICK_CLOCK_H_

#include "base/time/tick_clock.h"

namespace base {

class DefaultTickClock : public TickClock {
 public:
  ~DefaultTickClock() override;

  TimeTicks NowTicks() override;

  static DefaultTickClock* GetInstance();
};

// The framework's clock for long-link and connection timers; it reads the
// same monotonic clock.
class AlarmTickClock : public TickClock {
 public:
  ~AlarmTickClock() override;

  TimeTicks NowTicks() override;
};

}  // namespace base

#endif  // BASE_TIME_DEFAULT_TICK_CLOCK_H_
