/*
 * A null valid_thread_ means detached: under the lock, the first CalledOnValidThread() to find it
 * null claims it for its caller, so racing callers cannot both bind.
 */
#include "base/threading/thread_checker.h"

namespace base {

ThreadChecker::ThreadChecker() : valid_thread_(PlatformThread::CurrentRef()) {}

ThreadChecker::~ThreadChecker() = default;

bool ThreadChecker::CalledOnValidThread() const {
  const PlatformThreadRef current = PlatformThread::CurrentRef();
  AutoLock hold(lock_);
  if (valid_thread_.is_null())
    valid_thread_ = current;
  return valid_thread_ == current;
}

void ThreadChecker::DetachFromThread() {
  AutoLock hold(lock_);
  valid_thread_ = PlatformThreadRef();
}

}  // namespace base
