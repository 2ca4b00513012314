// Lock is a non-recursive mutex; AutoLock holds it for a scope and
// AutoUnlock releases a held lock for a scope.
//
//   base::Lock lock_;            // guards pending_
//   void Add(int id) {
//     base::AutoLock hold(lock_);
//     pending_.push_back(id);
//   }
//   void Flush() {
//     base::AutoLock hold(lock_);
//     std::vector<int> batch;
//     batch.swap(pending_);
//     base::AutoUnlock release(lock_);  // don't call out under the lock
//     Send(batch);
//   }
//
// Taking a Lock twice on one thread deadlocks. AssertAcquired() checks, in
// debug builds, that the calling thread holds the lock.

#ifndef BASE_SYNCHRONIZATION_LOCK_H_
#define BASE_SYNCHRONIZATION_LOCK_H_

#include <pthread.h>

#include <atomic>

#include "base/logging.h"
#include "base/macros.h"

namespace base {

class ConditionVariable;

class Lock final {
 public:
  Lock();
  ~Lock();

  void Acquire();
  void Release();
  // Takes the lock if it is free; true when taken.
  bool Try();

  // Fatal in debug builds when the calling thread does not hold the lock.
  void AssertAcquired() const;

 private:
  friend class ConditionVariable;

  // Bookkeeping for AssertAcquired() around waits on a condition variable.
  void CheckHeldAndUnmark();
  void CheckUnheldAndMark();

  pthread_mutex_t native_handle_;
#if DCHECK_IS_ON()
  std::atomic<pthread_t> owning_thread_{0};
  std::atomic<bool> held_{false};
#endif

  DISALLOW_COPY_AND_ASSIGN(Lock);
};

class AutoLock final {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() {
    lock_.AssertAcquired();
    lock_.Release();
  }

 private:
  Lock& lock_;
  DISALLOW_COPY_AND_ASSIGN(AutoLock);
};

// Releases a lock the caller holds and takes it back at the end of scope.
class AutoUnlock final {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) {
    lock_.AssertAcquired();
    lock_.Release();
  }
  ~AutoUnlock() { lock_.Acquire(); }

 private:
  Lock& lock_;
  DISALLOW_COPY_AND_ASSIGN(AutoUnlock);
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_LOCK_H_
