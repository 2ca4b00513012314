// ObserverWrapper<T>: the observer list that objects with listeners embed,
// as a member or a base class.
//
//   class MeetingService : public ObserverWrapper<MeetingListener> {
//     void OnJoined(int64_t id) {
//       NotifyObservers(&MeetingListener::OnMeetingJoined, id);
//     }
//   };
//   service->AddObserver(&window);       // once; a second add changes nothing
//   service->RemoveObserver(&window);    // before the window dies
//
// - An observer is held at most once, in order of addition.
// - Observers may add and remove observers while they are notified: a
//   removed observer is not called again in that pass, an added one is
//   called later in the same pass (it goes behind the current one). Slots
//   emptied during a notification are compacted when the outermost
//   notification ends.
// - An observer may destroy the list's owner while it is notified: the
//   notification then stops without touching the list again.
// - The list never owns an observer; an observer must remove itself before
//   it dies.
//
// Threading: meant for client thread 0 (the Qt main thread); owners whose
// events come from other threads post to thread 0 first. Adding from
// another thread is allowed and logged at WARNING as
// "add observer not on ui thread. observer is <type name>".

#ifndef COMMON_OBSERVER_WRAPPER_H_
#define COMMON_OBSERVER_WRAPPER_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "base/logging.h"
#include "base/memory/weak_ptr.h"
#include "common/lumora_thread.h"

template <class T>
class ObserverWrapper {
 public:
  ObserverWrapper() = default;
  ~ObserverWrapper() = default;
  ObserverWrapper(const ObserverWrapper&) = delete;
  ObserverWrapper& operator=(const ObserverWrapper&) = delete;

  void AddObserver(T* observer) {
    if (!LumoraThread::CurrentlyOn(LumoraThread::UI)) {
      LOG(WARNING) << "add observer not on ui thread. observer is "
                   << (observer ? typeid(*observer).name() : "null");
    }
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      return;
    observers_.push_back(observer);
  }

  void RemoveObserver(T* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end())
      return;
    if (notify_depth_ > 0)
      *it = nullptr;
    else
      observers_.erase(it);
  }

  bool HasObserver(const T* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
  }

  // Calls (observer->*method)(args...) on every observer; the arguments
  // are passed unchanged to each.
  template <typename Method, typename... Args>
  void NotifyObservers(Method method, const Args&... args) {
    if (observers_.empty())
      return;
    base::WeakPtr<ObserverWrapper> alive = weak_factory_.GetWeakPtr();
    ++notify_depth_;
    for (size_t index = NextObserver(0); index < observers_.size();) {
      (observers_[index]->*method)(args...);
      if (!alive)
        return;  // the owner died in the call: touch nothing
      index = NextObserver(index + 1);
    }
    if (--notify_depth_ == 0)
      Compact();
  }

  // Slots in the list, counting those emptied during a notification that
  // wait for its end.
  size_t slot_count() const { return observers_.size(); }

 private:
  size_t NextObserver(size_t index) const {
    while (index < observers_.size() && !observers_[index])
      ++index;
    return index;
  }

  void Compact() {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
  }

  // Destroyed last, after the list: running notifications hold weak
  // references and see them go invalid.
  base::WeakPtrFactory<ObserverWrapper> weak_factory_{this};
  std::vector<T*> observers_;
  int32_t notify_depth_ = 0;
};

#endif  // COMMON_OBSERVER_WRAPPER_H_
