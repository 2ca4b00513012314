#include "base/message_loop/message_pump_default.h"

#include "base/auto_reset.h"
#include "base/time/time_override.h"

namespace base {

MessagePumpDefault::MessagePumpDefault() : work_scheduled_cv_(&lock_) {}

MessagePumpDefault::~MessagePumpDefault() = default;

void MessagePumpDefault::Run(Delegate* delegate) {
  AutoReset<bool> auto_reset_keep_running(&keep_running_, true);
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_)
      break;

    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    did_work = delegate->DoIdleWork();
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    if (delayed_work_time_.is_null()) {
      WaitForWork(TimeDelta());
    } else {
      TimeDelta delay = delayed_work_time_ - TimeTicks::Now();
      if (delay > TimeDelta())
        WaitForWork(delay);
      else
        delayed_work_time_ = TimeTicks();  // due now: loop straight back
    }
  }
}

void MessagePumpDefault::WaitForWork(TimeDelta delay) {
  // Waits are real time even while a test overrides the clocks.
  const TimeTicks deadline =
      delay.is_zero() ? TimeTicks()
                      : subtle::TimeTicksNowIgnoringOverride() + delay;
  AutoLock hold(lock_);
  sleeping_ = true;
  while (!work_scheduled_) {
    if (deadline.is_null()) {
      work_scheduled_cv_.Wait();
      continue;
    }
    const TimeDelta left = deadline - subtle::TimeTicksNowIgnoringOverride();
    if (left <= TimeDelta())
      break;
    work_scheduled_cv_.TimedWait(left);
  }
  sleeping_ = false;
  work_scheduled_ = false;
}

void MessagePumpDefault::Quit() {
  keep_running_ = false;
}

void MessagePumpDefault::ScheduleWork() {
  // Any thread. The loop (and this pump) outlives the call: posts are
  // refused, and a wake-up being sent is waited for, before it goes.
  bool wake;
  {
    AutoLock hold(lock_);
    work_scheduled_ = true;
    wake = sleeping_;
  }
  if (wake)
    work_scheduled_cv_.Signal();
}

void MessagePumpDefault::ScheduleDelayedWork(
    const TimeTicks& delayed_work_time) {
  // Only called on the loop's thread, so Run() is not waiting right now;
  // it reads the new time before it next sleeps.
  delayed_work_time_ = delayed_work_time;
}

}  // namespace base
