// Process-wide hook points at which outside observers can follow what the
// framework does, independent of threads and of the notification bus.
//
// Every hook point is an ObserverHook; all of them obey one process-wide
// enable flag, off by default, so a hook whose flag is off costs one flag
// test at its firing site:
//
//   class Tap final : public lumora::LogMessageObserver {
//     void OnLogMessage(const std::string& text) override { Keep(text); }
//   };
//   Tap tap;
//   lumora::LogMessageHook().AddObserver(&tap);
//   lumora::SetObserverHooksEnabled(true);
//   LOG(WARNING) << "seen by the tap";
//   lumora::LogMessageHook().RemoveObserver(&tap);
//
// Delivery rules:
// - Deliveries of one hook are mutually exclusive across all threads: a
//   notification that arrives while the hook delivers (from another thread,
//   or from inside one of its observers) is dropped, not queued, and
//   Notify() returns false.
// - A delivery walks a copy of the observers taken when it starts: an
//   observer added meanwhile is first called by the next delivery. An
//   observer removed meanwhile is not called any more, so an observer may
//   remove and destroy another one during a delivery.
// - Observers are called without the hook's lock held.
//
// All operations are thread-safe.

#ifndef COMMON_OBSERVER_HOOKS_H_
#define COMMON_OBSERVER_HOOKS_H_

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/macros.h"
#include "base/synchronization/lock.h"

namespace lumora {

// The one switch of all hook points.
void SetObserverHooksEnabled(bool enabled);
bool ObserverHooksEnabled();

template <typename Observer, typename... Args>
class ObserverHook final {
 public:
  using Method = void (Observer::*)(Args...);

  explicit ObserverHook(Method method) : method_(method) {}

  void AddObserver(Observer* observer) {
    base::AutoLock hold(lock_);
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      return;
    observers_.push_back(observer);
    count_.store(observers_.size(), std::memory_order_release);
  }

  void RemoveObserver(Observer* observer) {
    base::AutoLock hold(lock_);
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
      return;
    observers_.erase(it);
    count_.store(observers_.size(), std::memory_order_release);
  }

  // Whether a firing site should call Notify(): the hooks are enabled and
  // this one has observers. Takes no lock.
  bool HasObservers() const {
    return ObserverHooksEnabled() && count_.load(std::memory_order_acquire) > 0;
  }

  // Calls every observer with |args|; true when at least one was called.
  bool Notify(Args... args) {
    int idle = 0;
    if (!busy_.compare_exchange_strong(idle, 1, std::memory_order_acquire))
      return false;
    std::vector<Observer*> snapshot;
    {
      base::AutoLock hold(lock_);
      snapshot = observers_;
    }
    bool called = false;
    for (Observer* observer : snapshot) {
      if (!IsRegistered(observer))
        continue;
      (observer->*method_)(args...);
      called = true;
    }
    busy_.store(0, std::memory_order_release);
    return called;
  }

 private:
  bool IsRegistered(Observer* observer) {
    base::AutoLock hold(lock_);
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
  }

  const Method method_;
  base::Lock lock_;
  std::vector<Observer*> observers_;  // guarded by lock_
  std::atomic<size_t> count_{0};
  std::atomic<int> busy_{0};

  DISALLOW_COPY_AND_ASSIGN(ObserverHook);
};

// The log-line hook: fired by the logging for every line it emits, with the
// line's plain text (prefix, message, stack trace of a FATAL line, final
// newline), never the scrambled record.
class LogMessageObserver {
 public:
  virtual ~LogMessageObserver() = default;
  virtual void OnLogMessage(const std::string& text) = 0;
};

using LogMessageObserverHook = ObserverHook<LogMessageObserver, const std::string&>;

// Created at first use and never destroyed, so lines logged while the
// process exits can still ask it.
LogMessageObserverHook& LogMessageHook();

}  // namespace lumora

#endif  // COMMON_OBSERVER_HOOKS_H_
