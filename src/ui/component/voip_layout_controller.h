// zuv::ZuvVoipLayoutController keeps two tile lists that someone else owns
// in step with the meeting: the stage (members joined and on the stage)
// and the list under it (invitees being called, members who did not
// answer, ...). Which list a member belongs to is read from the meeting
// model at each event.
//
//   top_ = new zuv::ZuvVoipVoiceItemList(4, style, true);
//   bottom_ = new zuv::ZuvVoipUnderMemberItemList(style);
//   controller_ = std::make_shared<zuv::ZuvVoipLayoutController>(main, top_, bottom_);
//
// The constructor fills both lists once; the lists must outlive the
// controller. A member moved under the stage who had already left is taken
// off that list 3 seconds later, unless the controller is gone by then.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_VOIP_LAYOUT_CONTROLLER_H_
#define UI_COMPONENT_VOIP_LAYOUT_CONTROLLER_H_

#include <memory>

#include "base/weak_bind.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/main_controller/meeting_observer.h"

namespace zuv {

class MainController;
class ZuvVoipItemList;

class ZuvVoipLayoutController : public MeetingObserver, public base::WeakBindHost {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  // The removal delay of a member who left, in milliseconds.
  static constexpr int kRemoveLeftMemberDelayMs = 3000;

  ZuvVoipLayoutController(const std::shared_ptr<MainController>& controller,
                          ZuvVoipItemList* topList,
                          ZuvVoipItemList* bottomList);
  ~ZuvVoipLayoutController() override;

  ZuvVoipLayoutController(const ZuvVoipLayoutController&) = delete;
  ZuvVoipLayoutController& operator=(const ZuvVoipLayoutController&) = delete;

  void OnMemberJoined(const MemberPtr& member) override;
  void OnMemberLeaved(const MemberPtr& member) override;
  void OnStatusChanged(const MemberPtr& member, meeting::MemberStatus status) override;
  void OnStageStatusChanged(const MemberPtr& member, bool onStage) override;
  void OnMuteChanged(const MemberPtr& member, bool muted) override;
  void OnCameraChanged(const MemberPtr& member, bool on) override;
  void OnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;

  void initTopList();
  void initBottomList();
  void addMemberToTopList(const MemberPtr& member);
  void addMemberToBottomList(const MemberPtr& member);
  void removeMemberFromTopList(const MemberPtr& member);
  void removeMemberFromBottomList(const MemberPtr& member);
  void onRemoveTimerTimeout(unsigned long long vid);

 protected:
  void changeMemberUpperOrUnder(const MemberPtr& member);
  void checkMemberLeaved(const MemberPtr& member);
  void updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info);

  std::shared_ptr<MainController> controller_;
  ZuvVoipItemList* topList_;
  ZuvVoipItemList* bottomList_;
};

}  // namespace zuv

#endif  // UI_COMPONENT_VOIP_LAYOUT_CONTROLLER_H_
