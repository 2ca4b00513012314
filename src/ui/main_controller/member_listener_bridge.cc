#include "ui/main_controller/member_listener_bridge.h"

#include "ui/main_controller/main_controller.h"

namespace zuv {

MemberListenerBridge::MemberListenerBridge(MainController* controller,
                                           const std::shared_ptr<meeting::MeetingMember>& member)
    : controller_(controller), member_(member) {
  if (member_)
    member_->RegisterListener(this);
}

MemberListenerBridge::~MemberListenerBridge() {
  if (member_)
    member_->RemoveListener(this);
}

void MemberListenerBridge::OnStatusChanged(meeting::MemberStatus previous) {
  controller_->notifyOnStatusChanged(member_, previous);
}

void MemberListenerBridge::OnStageStatusChanged(bool on_stage) {
  controller_->notifyOnStageStatusChanged(member_, on_stage);
}

void MemberListenerBridge::OnMuteChanged(bool muted) {
  controller_->notifyOnMuteChanged(member_, muted);
}

void MemberListenerBridge::OnCameraChanged(bool open) {
  controller_->notifyOnCameraChanged(member_, open);
}

void MemberListenerBridge::OnVolumeChanged(uint32_t level) {
  controller_->notifyOnVolumeChanged(member_, level);
}

void MemberListenerBridge::OnSystemCall(bool started) {
  controller_->notifyOnSystemCall(member_, started);
}

void MemberListenerBridge::OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) {
  controller_->notifyOnLumoraMemberInfoChanged(member_, info);
}

void MemberListenerBridge::OnD2DRedraw(meeting::VideoType type) {
  controller_->notifyOnD2DRedraw(member_, type);
}

void MemberListenerBridge::OnDrawBegin(meeting::VideoType type) {
  controller_->notifyOnDrawBegin(member_, type);
}

void MemberListenerBridge::OnDrawEnd(meeting::VideoType type) {
  controller_->notifyOnDrawEnd(member_, type);
}

void MemberListenerBridge::OnVideoSizeChange(int width, int height) {
  controller_->notifyOnVideoSizeChange(member_, width, height);
}

}  // namespace zuv
