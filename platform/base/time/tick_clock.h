// TickClock is the injectable source of TimeTicks. Components that time
// something take a TickClock* so that tests can hand in a clock they move
// by hand (base/test/simple_test_tick_clock.h) or the virtual clock of a
// mock-time task runner.
//
//   class Pump {
//    public:
//     explicit Pump(base::TickClock* clock) : clock_(clock) {}
//     void Beat() { last_beat_ = clock_->NowTicks(); }
//    private:
//     base::TickClock* clock_;  // not owned; outlives the pump
//   };
//
// Implementations must be callable from any thread.

#ifndef BASE_TIME_TICK_CLOCK_H_
#define BASE_TIME_TICK_CLOCK_H_

#include "base/time/time.h"

namespace base {

class TickClock {
 public:
  virtual ~TickClock();

  virtual TimeTicks NowTicks() = 0;
};

}  // namespace base

#endif  // BASE_TIME_TICK_CLOCK_H_
