// Singleton<T>: one lazily created instance of T per process, created
// thread-safely on first use and deleted by the AtExitManager.
//
//   class IPCCommands {
//    public:
//     static IPCCommands* GetInstance() {
//       return base::Singleton<IPCCommands>::get();
//     }
//    private:
//     friend struct base::DefaultSingletonTraits<IPCCommands>;
//     IPCCommands();
//     ~IPCCommands();
//   };
//
// Traits decide how the instance is made and whether it is destroyed:
// DefaultSingletonTraits registers the deletion with the at-exit manager;
// LeakySingletonTraits never deletes (for objects used from threads that
// may outlive the manager). After the at-exit manager deleted an instance,
// the next get() makes a new one.
//
// get() may be called from any thread. T's constructor must not call
// get() of the same singleton.

#ifndef BASE_MEMORY_SINGLETON_H_
#define BASE_MEMORY_SINGLETON_H_

#include <atomic>
#include <mutex>

#include "base/at_exit.h"

namespace base {

template <typename Type>
struct DefaultSingletonTraits {
  static Type* New() { return new Type(); }
  static void Delete(Type* x) { delete x; }
  static const bool kRegisterAtExit = true;
};

template <typename Type>
struct LeakySingletonTraits : public DefaultSingletonTraits<Type> {
  static const bool kRegisterAtExit = false;
};

template <typename Type,
          typename Traits = DefaultSingletonTraits<Type>,
          typename DifferentiatingType = Type>
class Singleton {
 public:
  static Type* get() {
    Type* instance = instance_.load(std::memory_order_acquire);
    if (instance)
      return instance;

    std::lock_guard<std::mutex> hold(CreationLock());
    instance = instance_.load(std::memory_order_relaxed);
    if (instance)
      return instance;
    instance = Traits::New();
    instance_.store(instance, std::memory_order_release);
    if (Traits::kRegisterAtExit)
      AtExitManager::RegisterCallback(OnExit, nullptr);
    return instance;
  }

 private:
  static std::mutex& CreationLock() {
    // Leaky, so that it works during static destruction too.
    static std::mutex* lock = new std::mutex();
    return *lock;
  }

  static void OnExit(void*) {
    std::lock_guard<std::mutex> hold(CreationLock());
    Type* instance = instance_.exchange(nullptr, std::memory_order_acq_rel);
    if (instance)
      Traits::Delete(instance);
  }

  static inline std::atomic<Type*> instance_{nullptr};
};

}  // namespace base

#endif  // BASE_MEMORY_SINGLETON_H_
