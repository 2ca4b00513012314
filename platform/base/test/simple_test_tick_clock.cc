/*
 * Holds one tick value under a lock, so readers on other threads see a whole value while the test
 * moves it.
 */
#include "base/test/simple_test_tick_clock.h"

#include "base/logging.h"

namespace base {

SimpleTestTickClock::SimpleTestTickClock()
    : now_ticks_(TimeTicks() + TimeDelta::FromSeconds(1)) {}

SimpleTestTickClock::~SimpleTestTickClock() = default;

TimeTicks SimpleTestTickClock::NowTicks() {
  AutoLock hold(lock_);
  return now_ticks_;
}

void SimpleTestTickClock::Advance(TimeDelta delta) {
  CHECK(delta >= TimeDelta()) << "ticks never go back";
  AutoLock hold(lock_);
  now_ticks_ += delta;
}

// Takes any value, an earlier one included, unlike Advance().
void SimpleTestTickClock::SetNowTicks(TimeTicks ticks) {
  AutoLock hold(lock_);
  now_ticks_ = ticks;
}

}  // namespace base
