#include "base/time/tick_clock.h"

namespace base {

TickClock::~TickClock() = default;

}  // namespace base
