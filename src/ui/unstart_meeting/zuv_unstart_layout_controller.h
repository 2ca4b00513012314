// zuv::ZuvUnstartLayoutController: keeps the two tile lists of a meeting
// not yet started in step with the room while that layout is shown. Before
// the start only the host has a tile: on the stage list while on the
// stage, on the under-stage list otherwise; everybody else who joins is
// only logged.
//
//   controller_ = std::make_shared<zuv::ZuvUnstartLayoutController>(
//       mainController, stageList, underList, invitees);   // fills both lists
//
// The lists belong to the layout's widget; the controller does not own
// them and must die before them. A host who has left is taken off the
// under-stage list 3 seconds later, unless the controller is gone by then.
//
// Threading: the Qt main thread only.

#ifndef UI_UNSTART_MEETING_ZUV_UNSTART_LAYOUT_CONTROLLER_H_
#define UI_UNSTART_MEETING_ZUV_UNSTART_LAYOUT_CONTROLLER_H_

#include <memory>
#include <vector>

#include "base/weak_bind.h"
#include "ui/main_controller/meeting_observer.h"

namespace zuv {

class MainController;
class ZuvUnstartMemeberList;
class ZuvVoipItemList;

class ZuvUnstartLayoutController : public MeetingObserver, public base::WeakBindHost {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  ZuvUnstartLayoutController(const std::shared_ptr<MainController>& controller,
                             ZuvVoipItemList* stageList,
                             ZuvVoipItemList* underList,
                             ZuvUnstartMemeberList* invitees);
  ~ZuvUnstartLayoutController() override;

  ZuvUnstartLayoutController(const ZuvUnstartLayoutController&) = delete;
  ZuvUnstartLayoutController& operator=(const ZuvUnstartLayoutController&) = delete;

  void initTopList();
  void initBottomList();
  void addMemberToTopList(const MemberPtr& member);
  void addMemberToBottomList(const MemberPtr& member);
  void removeMemberFromTopList(const MemberPtr& member);
  void removeMemberFromBottomList(const MemberPtr& member);
  // The 3-second removal of a host who left.
  void onRemoveTimerTimeout(unsigned long long vid);

  // MeetingObserver:
  void OnMemberJoined(const MemberPtr& member) override;
  void OnMemberJoinedBatch(const std::vector<MemberPtr>& members) override;
  void OnMemberLeaved(const MemberPtr& member) override;
  void OnStatusChanged(const MemberPtr& member, meeting::MemberStatus previous) override;
  void OnMuteChanged(const MemberPtr& member, bool muted) override;
  void OnCameraChanged(const MemberPtr& member, bool open) override;
  void OnStageStatusChanged(const MemberPtr& member, bool on_stage) override;
  void OnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;

 private:
  void changeMemberUpperOrUnder(const MemberPtr& member);
  void updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info);
  void checkMemberLeaved(const MemberPtr& member);

  std::shared_ptr<MainController> controller_;
  ZuvVoipItemList* stageList_ = nullptr;
  ZuvVoipItemList* underList_ = nullptr;
  // Kept for the layout; the controller does not drive it.
  ZuvUnstartMemeberList* invitees_ = nullptr;
};

}  // namespace zuv

#endif  // UI_UNSTART_MEETING_ZUV_UNSTART_LAYOUT_CONTROLLER_H_
