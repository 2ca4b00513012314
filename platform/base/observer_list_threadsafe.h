// ObserverListThreadSafe: observers on several threads, each notified on
// the thread where it registered.
//
//   scoped_refptr<base::ObserverListThreadSafe<AppStateObserver>> observers_ =
//       new base::ObserverListThreadSafe<AppStateObserver>();
//   observers_->AddObserver(this);             // on a thread with a loop
//   observers_->Notify(FROM_HERE, &AppStateObserver::OnEnterForeground);
//
// Notify() posts one task per observer to that observer's thread; the task
// checks again, when it runs, that the observer is still registered, so
// an observer removed (on its own thread) before the task runs is not
// called. Arguments are copied into the tasks. AddObserver() on a thread
// without a task runner adds nothing and returns false. All methods are
// thread-safe; RemoveObserver() must run on the observer's thread for the
// guarantee above.

#ifndef BASE_OBSERVER_LIST_THREADSAFE_H_
#define BASE_OBSERVER_LIST_THREADSAFE_H_

#include <vector>
#include <utility>

#include "base/bind.h"
#include "base/callback.h"
#include "base/location.h"
#include "base/macros.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "base/threading/thread_task_runner_handle.h"

namespace base {

template <class ObserverType>
class ObserverListThreadSafe
    : public RefCountedThreadSafe<ObserverListThreadSafe<ObserverType>> {
 public:
  ObserverListThreadSafe() = default;

  // Registers |observer| for the calling thread. Adding it again changes
  // nothing.
  bool AddObserver(ObserverType* observer) {
    if (!ThreadTaskRunnerHandle::IsSet())
      return false;
    AutoLock hold(lock_);
    if (Find(observer) == observers_.end())
      observers_.emplace_back(observer, ThreadTaskRunnerHandle::Get());
    return true;
  }

  void RemoveObserver(ObserverType* observer) {
    AutoLock hold(lock_);
    auto it = Find(observer);
    if (it != observers_.end())
      observers_.erase(it);
  }

  bool HasObserver(ObserverType* observer) {
    AutoLock hold(lock_);
    return Find(observer) != observers_.end();
  }

  template <typename Method, typename... Params>
  void Notify(const tracked_objects::Location& from_here,
              Method m,
              Params&&... params) {
    Callback<void(ObserverType*)> method =
        Bind(&Dispatch<Method, std::decay_t<Params>...>, m,
             std::forward<Params>(params)...);
    AutoLock hold(lock_);
    for (const auto& entry : observers_) {
      entry.second->PostTask(
          from_here,
          Bind(&ObserverListThreadSafe::NotifyWrapper,
               scoped_refptr<ObserverListThreadSafe>(this), entry.first,
               method));
    }
  }

 private:
  friend class RefCountedThreadSafe<ObserverListThreadSafe<ObserverType>>;
  using Entry =
      std::pair<ObserverType*, scoped_refptr<SingleThreadTaskRunner>>;

  ~ObserverListThreadSafe() = default;

  typename std::vector<Entry>::iterator Find(ObserverType* observer) {
    lock_.AssertAcquired();
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
      if (it->first == observer)
        return it;
    }
    return observers_.end();
  }

  template <typename Method, typename... Params>
  static void Dispatch(Method m, const Params&... params, ObserverType* obj) {
    (obj->*m)(params...);
  }

  void NotifyWrapper(ObserverType* observer,
                     const Callback<void(ObserverType*)>& method) {
    {
      AutoLock hold(lock_);
      auto it = Find(observer);
      // Gone, or registered again from another thread since.
      if (it == observers_.end() || !it->second->BelongsToCurrentThread())
        return;
    }
    method.Run(observer);
  }

  Lock lock_;
  // In order of registration, which is the order of notification.
  std::vector<Entry> observers_;

  DISALLOW_COPY_AND_ASSIGN(ObserverListThreadSafe);
};

}  // namespace base

#endif  // BASE_OBSERVER_LIST_THREADSAFE_H_
