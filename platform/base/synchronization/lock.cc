/*
 * Wraps a pthread mutex and, in debug builds, records which thread holds it. The marks are changed
 * only while the mutex is held, so they go on after locking and come off before unlocking.
 */
#include "base/synchronization/lock.h"

#include <errno.h>
#include <string.h>

namespace base {

Lock::Lock() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
#if DCHECK_IS_ON()
  // This type reports relocking or unlocking by a non-owner as an error, which the CHECKs below
  // make fatal.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
#else
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_NORMAL);
#endif
  int rv = pthread_mutex_init(&native_handle_, &attributes);
  CHECK(rv == 0) << "pthread_mutex_init: " << strerror(rv);
  pthread_mutexattr_destroy(&attributes);
}

Lock::~Lock() {
  int rv = pthread_mutex_destroy(&native_handle_);
  DCHECK(rv == 0) << "pthread_mutex_destroy: " << strerror(rv);
}

void Lock::Acquire() {
  int rv = pthread_mutex_lock(&native_handle_);
  CHECK(rv == 0) << "pthread_mutex_lock: " << strerror(rv);
  CheckUnheldAndMark();
}

void Lock::Release() {
  // Must precede the unlock; afterwards the next owner may already have set its marks, and this
  // would erase them.
  CheckHeldAndUnmark();
  int rv = pthread_mutex_unlock(&native_handle_);
  CHECK(rv == 0) << "pthread_mutex_unlock: " << strerror(rv);
}

bool Lock::Try() {
  int rv = pthread_mutex_trylock(&native_handle_);
  // EBUSY just means the lock is taken.
  CHECK(rv == 0 || rv == EBUSY) << "pthread_mutex_trylock: " << strerror(rv);
  if (rv != 0)
    return false;
  CheckUnheldAndMark();
  return true;
}

void Lock::AssertAcquired() const {
#if DCHECK_IS_ON()
  // Relaxed order is enough: a thread sees its own stores, and no other thread stores its id.
  CHECK(held_.load(std::memory_order_relaxed) &&
        pthread_equal(owning_thread_.load(std::memory_order_relaxed),
                      pthread_self()))
      << "lock not held by this thread";
#endif
}

void Lock::CheckHeldAndUnmark() {
#if DCHECK_IS_ON()
  AssertAcquired();
  held_.store(false, std::memory_order_relaxed);
  owning_thread_.store(0, std::memory_order_relaxed);
#endif
}

void Lock::CheckUnheldAndMark() {
#if DCHECK_IS_ON()
  owning_thread_.store(pthread_self(), std::memory_order_relaxed);
  held_.store(true, std::memory_order_relaxed);
#endif
}

}  // namespace base
