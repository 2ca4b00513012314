// zuv::MemberListenerBridge: the main controller's listener on one member.
// It registers with the member when made and unregisters when destroyed,
// and hands each of the member's events to the controller's fan-out with
// the member.
//
//   auto bridge = std::make_shared<zuv::MemberListenerBridge>(controller, member);
//   // member->listeners() now reach controller->notifyOn...(member, ...)
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_CONTROLLER_MEMBER_LISTENER_BRIDGE_H_
#define UI_MAIN_CONTROLLER_MEMBER_LISTENER_BRIDGE_H_

#include <stdint.h>

#include <memory>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace zuv {

class MainController;

class MemberListenerBridge final : public meeting::MemberListener {
 public:
  // |controller| outlives the bridge (it owns it); |member| may be null.
  MemberListenerBridge(MainController* controller,
                       const std::shared_ptr<meeting::MeetingMember>& member);
  ~MemberListenerBridge() override;

  MemberListenerBridge(const MemberListenerBridge&) = delete;
  MemberListenerBridge& operator=(const MemberListenerBridge&) = delete;

  // meeting::MemberListener:
  void OnStatusChanged(meeting::MemberStatus previous) override;
  void OnStageStatusChanged(bool on_stage) override;
  void OnMuteChanged(bool muted) override;
  void OnCameraChanged(bool open) override;
  void OnVolumeChanged(uint32_t level) override;
  void OnSystemCall(bool started) override;
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;
  void OnD2DRedraw(meeting::VideoType type) override;
  void OnDrawBegin(meeting::VideoType type) override;
  void OnDrawEnd(meeting::VideoType type) override;
  void OnVideoSizeChange(int width, int height) override;

 private:
  MainController* const controller_;
  const std::shared_ptr<meeting::MeetingMember> member_;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_MEMBER_LISTENER_BRIDGE_H_
