// Per-thread values owned by an object rather than by a `thread_local`
// variable, so that each instance has its own slot.
//
//   // The calling thread's current bus, or null.
//   base::LazyInstance<base::ThreadLocalPointer<Bus>>::Leaky g_bus =
//       LAZY_INSTANCE_INITIALIZER;
//   g_bus.Pointer()->Set(this);
//   Bus* current = g_bus.Pointer()->Get();
//
// Values are not destroyed when a thread ends: a ThreadLocalPointer holds
// plain pointers whose owner lives elsewhere. Each instance takes one
// pthread key, so keep them few and long-lived.

#ifndef BASE_THREADING_THREAD_LOCAL_H_
#define BASE_THREADING_THREAD_LOCAL_H_

#include <pthread.h>

#include "base/logging.h"
#include "base/macros.h"

namespace base {

namespace internal {

class ThreadLocalSlot final {
 public:
  ThreadLocalSlot() {
    int rv = pthread_key_create(&key_, nullptr);
    CHECK(rv == 0) << "pthread_key_create";
  }
  ~ThreadLocalSlot() { pthread_key_delete(key_); }

  void* Get() const { return pthread_getspecific(key_); }
  void Set(void* value) {
    int rv = pthread_setspecific(key_, value);
    CHECK(rv == 0) << "pthread_setspecific";
  }

 private:
  pthread_key_t key_;
  DISALLOW_COPY_AND_ASSIGN(ThreadLocalSlot);
};

}  // namespace internal

template <typename Type>
class ThreadLocalPointer final {
 public:
  ThreadLocalPointer() = default;
  ~ThreadLocalPointer() = default;

  Type* Get() const { return static_cast<Type*>(slot_.Get()); }
  void Set(Type* ptr) {
    slot_.Set(const_cast<void*>(static_cast<const void*>(ptr)));
  }

 private:
  internal::ThreadLocalSlot slot_;
  DISALLOW_COPY_AND_ASSIGN(ThreadLocalPointer);
};

class ThreadLocalBoolean final {
 public:
  ThreadLocalBoolean() = default;
  ~ThreadLocalBoolean() = default;

  bool Get() const { return slot_.Get() != nullptr; }
  void Set(bool val) { slot_.Set(val ? this : nullptr); }

 private:
  internal::ThreadLocalSlot slot_;
  DISALLOW_COPY_AND_ASSIGN(ThreadLocalBoolean);
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_LOCAL_H_
