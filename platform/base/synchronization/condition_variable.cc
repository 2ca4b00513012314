#include "base/synchronization/condition_variable.h"

#include <errno.h>
#include <time.h>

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
  if (max_time < TimeDelta())
    max_time = TimeDelta();
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Past the representable range a wait is as good as forever.
  const int64_t kMaxSeconds = INT64_C(1) << 40;
  int64_t seconds = max_time.InSeconds();
  if (seconds > kMaxSeconds)
    seconds = kMaxSeconds;
  int64_t nanos = (max_time.InMicroseconds() % TimeDelta::kMicrosecondsPerSecond) *
                  TimeDelta::kNanosecondsPerMicrosecond;
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(seconds);
  int64_t total_nanos = now.tv_nsec + nanos;
  deadline.tv_sec += static_cast<time_t>(total_nanos / 1000000000);
  deadline.tv_nsec = static_cast<long>(total_nanos % 1000000000);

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
