#include "base/synchronization/condition_variable.h"

#include <errno.h>
#include <time.h>

#include <algorithm>

#include "base/time/time_override.h"

namespace base {

ConditionVariable::ConditionVariable(Lock* user_lock) : user_lock_(user_lock) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  int rv = pthread_cond_init(&condition_, &attributes);
  CHECK(rv == 0) << "pthread_cond_init";
  pthread_condattr_destroy(&attributes);
}

ConditionVariable::~ConditionVariable() {
  pthread_cond_destroy(&condition_);
}

void ConditionVariable::Wait() {
  user_lock_->CheckHeldAndUnmark();
  int rv = pthread_cond_wait(&condition_, &user_lock_->native_handle_);
  DCHECK(rv == 0);
  user_lock_->CheckUnheldAndMark();
}

void ConditionVariable::TimedWait(TimeDelta max_time) {
  // Past this a wait is as good as forever.
  const TimeDelta kMaxWait = TimeDelta::FromSeconds(INT64_C(1) << 40);
  max_time = std::max(TimeDelta(), std::min(max_time, kMaxWait));
  // TimeTicks reads CLOCK_MONOTONIC, the clock the condition waits on;
  // waits are real time even while a test overrides the clocks.
  const timespec deadline =
      (subtle::TimeTicksNowIgnoringOverride() + max_time)
          .since_origin()
          .ToTimeSpec();

  user_lock_->CheckHeldAndUnmark();
  int rv = pthread_cond_timedwait(&condition_, &user_lock_->native_handle_,
                                  &deadline);
  DCHECK(rv == 0 || rv == ETIMEDOUT);
  user_lock_->CheckUnheldAndMark();
}

void ConditionVariable::Broadcast() {
  pthread_cond_broadcast(&condition_);
}

void ConditionVariable::Signal() {
  pthread_cond_signal(&condition_);
}

}  // namespace base
