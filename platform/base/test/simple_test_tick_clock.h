// A TickClock for tests that moves only when told to.
//
//   base::SimpleTestTickClock clock;
//   HeartBeat pump(&clock);
//   clock.Advance(base::TimeDelta::FromSeconds(10));
//
// It starts at a non-null value so that code testing is_null() behaves as
// with a real clock. Thread-safe.

#ifndef BASE_TEST_SIMPLE_TEST_TICK_CLOCK_H_
#define BASE_TEST_SIMPLE_TEST_TICK_CLOCK_H_

#include "base/synchronization/lock.h"
#include "base/time/tick_clock.h"

namespace base {

class SimpleTestTickClock : public TickClock {
 public:
  SimpleTestTickClock();
  ~SimpleTestTickClock() override;

  TimeTicks NowTicks() override;

  // |delta| must not be negative: ticks never go back.
  void Advance(TimeDelta delta);
  void SetNowTicks(TimeTicks ticks);

 private:
  Lock lock_;
  TimeTicks now_ticks_;
};

}  // namespace base

#endif  // BASE_TEST_SIMPLE_TEST_TICK_CLOCK_H_
