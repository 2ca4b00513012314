// ConditionVariable waits on a base::Lock that the caller holds.
//
//   base::AutoLock hold(lock_);
//   while (queue_.empty())
//     cv_.Wait();            // releases lock_ while waiting
//
// Waits may wake spuriously; always re-check the condition. TimedWait uses
// the monotonic clock, so changing the wall clock does not shorten it.

#ifndef BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
#define BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_

#include <pthread.h>

#include "base/macros.h"
#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

class ConditionVariable final {
 public:
  // |user_lock| must outlive the condition variable.
  explicit ConditionVariable(Lock* user_lock);
  ~ConditionVariable();

  void Wait();
  void TimedWait(TimeDelta max_time);
  void Broadcast();
  void Signal();

 private:
  pthread_cond_t condition_;
  Lock* user_lock_;

  DISALLOW_COPY_AND_ASSIGN(ConditionVariable);
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
