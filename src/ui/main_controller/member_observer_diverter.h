// zuv::MemberObserverDiverter: the member observers registered under one
// vid, in registration order, held as weak references to their holders.
// The main controller keeps one per vid for its whole life and notifies a
// snapshot of the list, so observers may come and go inside a handler.
//
//   diverter->addObserver(tile);      // once; a second add changes nothing
//   diverter->notify([](zuv::MemberObserver* o) { o->OnMuteChanged(true); });
//   diverter->removeObserver(tile);
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_CONTROLLER_MEMBER_OBSERVER_DIVERTER_H_
#define UI_MAIN_CONTROLLER_MEMBER_OBSERVER_DIVERTER_H_

#include <functional>
#include <memory>
#include <vector>

#include "ui/main_controller/meeting_observer.h"

namespace zuv {

class MemberObserverDiverter final {
 public:
  MemberObserverDiverter();
  ~MemberObserverDiverter();

  MemberObserverDiverter(const MemberObserverDiverter&) = delete;
  MemberObserverDiverter& operator=(const MemberObserverDiverter&) = delete;

  void addObserver(MemberObserver* observer);
  void removeObserver(MemberObserver* observer);

  // Calls |event| on every observer of a snapshot of the list that is still
  // alive.
  void notify(const std::function<void(MemberObserver*)>& event) const;

 private:
  std::vector<std::weak_ptr<MemberObserver::Holder>> observers_;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_MEMBER_OBSERVER_DIVERTER_H_
