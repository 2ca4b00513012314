#include "base/time/default_tick_clock.h"

namespace base {

DefaultTickClock::~DefaultTickClock() = default;

TimeTicks DefaultTickClock::NowTicks() {
  return TimeTicks::Now();
}

// static
DefaultTickClock* DefaultTickClock::GetInstance() {
  // Never destroyed: clocks are read from threads that outlive static
  // destruction.
  static DefaultTickClock* instance = new DefaultTickClock();
  return instance;
}

AlarmTickClock::~AlarmTickClock() = default;

TimeTicks AlarmTickClock::NowTicks() {
  return TimeTicks::Now();
}

}  // namespace base
