// LazyInstance<T>: a global whose T is built on first use, so that no
// static constructor runs and creation is thread-safe.
//
//   base::LazyInstance<Registry>::DestructorAtExit g_registry =
//       LAZY_INSTANCE_INITIALIZER;   // destroyed by the AtExitManager
//   base::LazyInstance<base::ThreadLocalPointer<Bus>>::Leaky g_bus =
//       LAZY_INSTANCE_INITIALIZER;   // never destroyed
//
//   g_registry.Get().Add(x);
//
// LazyInstance<T> alone means DestructorAtExit. The object is built with
// T's default constructor inside the LazyInstance's own storage. Use Leaky
// for objects that threads may touch while the process shuts down.
// Get() and Pointer() may be called from any thread.

#ifndef BASE_LAZY_INSTANCE_H_
#define BASE_LAZY_INSTANCE_H_

#include <atomic>
#include <new>

#include "base/at_exit.h"
#include "base/threading/platform_thread.h"

namespace base {

namespace internal {

template <typename Type>
struct LazyInstanceTraitsBase {
  static Type* New(void* instance) { return new (instance) Type(); }
  static void CallDestructor(Type* instance) { instance->~Type(); }
};

template <typename Type>
struct DestructorAtExitLazyInstanceTraits : LazyInstanceTraitsBase<Type> {
  static const bool kRegisterOnExit = true;
  static void Delete(Type* instance) {
    LazyInstanceTraitsBase<Type>::CallDestructor(instance);
  }
};

template <typename Type>
struct LeakyLazyInstanceTraits : LazyInstanceTraitsBase<Type> {
  static const bool kRegisterOnExit = false;
  static void Delete(Type*) {}
};

}  // namespace internal

template <typename Type,
          typename Traits = internal::DestructorAtExitLazyInstanceTraits<Type>>
class LazyInstance {
 public:
  using Leaky = LazyInstance<Type, internal::LeakyLazyInstanceTraits<Type>>;
  using DestructorAtExit =
      LazyInstance<Type, internal::DestructorAtExitLazyInstanceTraits<Type>>;

  constexpr LazyInstance() : state_(kEmpty), buffer_{} {}

  LazyInstance(const LazyInstance&) = delete;
  LazyInstance& operator=(const LazyInstance&) = delete;

  Type& Get() { return *Pointer(); }

  Type* Pointer() {
    if (state_.load(std::memory_order_acquire) == kCreated)
      return instance();
    int expected = kEmpty;
    if (state_.compare_exchange_strong(expected, kCreating,
                                       std::memory_order_acq_rel)) {
      Traits::New(buffer_);
      state_.store(kCreated, std::memory_order_release);
      if (Traits::kRegisterOnExit)
        AtExitManager::RegisterCallback(OnExit, this);
      return instance();
    }
    // Another thread is building it; construction is short.
    while (state_.load(std::memory_order_acquire) != kCreated)
      PlatformThread::YieldCurrentThread();
    return instance();
  }

  bool IsCreated() const {
    return state_.load(std::memory_order_acquire) == kCreated;
  }

 private:
  enum : int { kEmpty = 0, kCreating = 1, kCreated = 2 };

  Type* instance() { return std::launder(reinterpret_cast<Type*>(buffer_)); }

  static void OnExit(void* lazy_instance) {
    LazyInstance* self = static_cast<LazyInstance*>(lazy_instance);
    Traits::Delete(self->instance());
    self->state_.store(kEmpty, std::memory_order_release);
  }

  std::atomic<int> state_;
  alignas(Type) unsigned char buffer_[sizeof(Type)];
};

}  // namespace base

#define LAZY_INSTANCE_INITIALIZER \
  {}

#endif  // BASE_LAZY_INSTANCE_H_
