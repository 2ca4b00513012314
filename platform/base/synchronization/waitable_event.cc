/*
 * Lets threads wait for a flag guarded by a lock and a condition variable. With manual reset the
 * flag stays set until Reset(); otherwise each successful wait clears it.
 */
#include "base/synchronization/waitable_event.h"

#include "base/time/time_override.h"

namespace base {

WaitableEvent::WaitableEvent(ResetPolicy reset_policy,
                             InitialState initial_state)
    : cv_(&lock_),
      manual_reset_(reset_policy == ResetPolicy::MANUAL),
      signaled_(initial_state == InitialState::SIGNALED) {}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::Reset() {
  AutoLock hold(lock_);
  signaled_ = false;
}

void WaitableEvent::Signal() {
  AutoLock hold(lock_);
  signaled_ = true;
  // A flag that stays set can release all waiters; otherwise one waiter takes it, so waking one
  // suffices.
  if (manual_reset_)
    cv_.Broadcast();
  else
    cv_.Signal();
}

bool WaitableEvent::IsSignaled() {
  AutoLock hold(lock_);
  bool was_signaled = signaled_;
  // Without manual reset, asking consumes the signal like a wait does.
  if (!manual_reset_)
    signaled_ = false;
  return was_signaled;
}

void WaitableEvent::Wait() {
  AutoLock hold(lock_);
  while (!signaled_)
    cv_.Wait();
  if (!manual_reset_)
    signaled_ = false;
}

bool WaitableEvent::TimedWait(TimeDelta wait_delta) {
  // Waits are real time even while a test overrides the clocks.
  const TimeTicks deadline =
      subtle::TimeTicksNowIgnoringOverride() + wait_delta;
  AutoLock hold(lock_);
  while (!signaled_) {
    // Measured anew on each pass, so early wakeups do not lengthen the wait.
    TimeDelta remaining = deadline - subtle::TimeTicksNowIgnoringOverride();
    // The flag is tested first, so a zero or negative delay still succeeds on a signaled event.
    if (remaining <= TimeDelta())
      return false;
    cv_.TimedWait(remaining);
  }
  if (!manual_reset_)
    signaled_ = false;
  return true;
}

}  // namespace base
