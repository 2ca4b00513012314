// The own microphone and camera as the room sees them: the local flags, the
// own member's state words, the scene reports that tell the others, and
// the local correction of members invited again.

#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace {

// Scene reports of the own devices; status 1 on, 0 off.
constexpr int kSceneExtCameraType = 3;   // VoiceMultiVideo
constexpr int kSceneExtAudioType = 10;   // VoiceDrovanAudio
constexpr int32_t kStopAudioStatsKey = 79505634;

}  // namespace

void VoipLumoraImpl::CountStopAudio() {
  QdxOssUtil::LogOfflineKV(kStopAudioStatsKey, "meeting_stop_audio", 1);
}

bool VoipLumoraImpl::IsLocalAudioMute() {
  return !audio_open_;
}

// The device is asked first, and a non-zero answer ends the call with flag, status and listeners
// untouched, so the room never shows a state the device refused. With no audio device the change
// is taken as done. A start failure that is reported only later is undone by
// OnAudioDeviceStartError.
void VoipLumoraImpl::SetMute(bool mute) {
  std::shared_ptr<MeetingMember> shared = GetSelfMember();
  auto* self = dynamic_cast<VoipMember*>(shared.get());
  if (!self)
    return;
  if (audio_device_ && audio_device_->MuteInput(mute) != 0)
    return;
  if (mute)
    CountStopAudio();
  audio_open_ = !mute;
  ReportClientSceneExt(kSceneExtAudioType, mute ? 0 : 1);
  self->audio_status = mute ? VoipMember::kAudioMuted : VoipMember::kAudioOpen;
  // Told last, so a listener that reads the flag or the member's status already finds the new
  // values.
  self->listeners().NotifyObservers(&MemberListener::OnMuteChanged, mute);
}

// Brings the state back to muted after a failed start. The report and the listeners' event go out
// only if the room believed the microphone open; the delegate hears of the error in both cases.
// Unlike SetMute, this path does not count a stopped microphone.
void VoipLumoraImpl::OnAudioDeviceStartError(int code) {
  LOG(WARNING) << "OnAudioDeviceStartError code:" << code;
  // The microphone is off whatever was asked of it.
  std::shared_ptr<MeetingMember> shared = GetSelfMember();
  auto* self = dynamic_cast<VoipMember*>(shared.get());
  if (self && audio_open_) {
    audio_open_ = false;
    ReportClientSceneExt(kSceneExtAudioType, 0);
    self->audio_status = VoipMember::kAudioMuted;
    self->listeners().NotifyObservers(&MemberListener::OnMuteChanged, true);
  }
  if (delegate_)
    delegate_->OnMicrophoneStartError(code);
}

// Without a device the list is empty, which ReportDeviceStatus reads as having no microphone.
std::vector<std::string> VoipLumoraImpl::GetAudioRecordDeviceList() {
  if (!audio_device_)
    return std::vector<std::string>();
  std::vector<std::string> names = audio_device_->GetAudioRecordDeviceList();
  for (const std::string& name : names)
    LOG(WARNING) << "GetAudioRecordDeviceList:" << name;
  return names;
}

std::vector<std::string> VoipLumoraImpl::GetAudioPlayDeviceList() {
  if (!audio_device_)
    return std::vector<std::string>();
  std::vector<std::string> names = audio_device_->GetAudioPlayDeviceList();
  for (const std::string& name : names)
    LOG(WARNING) << "GetAudioPlayDeviceList:" << name;
  return names;
}

// Returns 0 also when there is no own member, no video device, or a start already made, so 0 alone
// does not mean that the camera runs; IsLocalOpenCamera tells whether a start succeeded. Only a
// refusal by the device gives another value, and the delegate hears of it.
int VoipLumoraImpl::StartupCamera() {
  std::shared_ptr<MeetingMember> shared = GetSelfMember();
  auto* self = dynamic_cast<VoipMember*>(shared.get());
  if (!self)
    return 0;
  // Opening counts as started, so a second request while the first is pending does not reach the
  // device.
  if (self->camera_status == VoipMember::kCameraOpening ||
      self->camera_status == VoipMember::kCameraOpen) {
    return 0;
  }
  LOG(WARNING) << "Ready to StartupCamera";
  if (!video_device_)
    return 0;
  // Set ahead of the device call, so anything that call sets off already finds the member opening.
  self->camera_status = VoipMember::kCameraOpening;
  const int result = video_device_->StartupCamera();
  LOG(WARNING) << "StartupCamera [ret:" << result << "]";
  if (result == 0) {
    // Open once the engine delivers the own camera's video.
    camera_open_ = true;
    ReportClientSceneExt(kSceneExtCameraType, 1);
    return 0;
  }
  // Stays opening until the next ShutdownCamera.
  if (delegate_)
    delegate_->OnCameraDeviceOccupied();
  return result;
}

// Closes the device first, then brings the member's record, the local flag and the service in line
// with it. The device's result is passed back but does not steer these steps.
int VoipLumoraImpl::ShutdownCamera() {
  if (!video_device_)
    return 0;
  const int result = video_device_->ShutdownCamera();
  LOG(WARNING) << "ShutdownCamera [ret:" << result << "]";
  std::shared_ptr<MeetingMember> shared = GetSelfMember();
  if (auto* self = dynamic_cast<VoipMember*>(shared.get())) {
    self->ClearCameraStream();
    self->camera_status = VoipMember::kCameraClosed;
    LOG(WARNING) << "OnCameraChanged false. vid:" << self->Vid()
                 << " stream:" << self->camera_stream_id;
    // The stream and the status are dealt with before this call, so listeners find the member
    // already closed.
    self->listeners().NotifyObservers(&MemberListener::OnCameraChanged, false);
  }
  // The local state goes whatever the device answered.
  camera_open_ = false;
  // Sent on each call with a device, even if the camera was closed before.
  ReportClientSceneExt(kSceneExtCameraType, 0);
  return result;
}

bool VoipLumoraImpl::IsLocalOpenCamera() {
  return camera_open_;
}

// Without a device this gives 0, as StopVideo does, whereas SelectCamera gives -1; callers cannot
// read 0 here as proof of a running video.
int VoipLumoraImpl::StartVideo(imeeting::IMeetingVideoDevice::EVideoType type) {
  return video_device_ ? video_device_->StartVideo(type) : 0;
}

int VoipLumoraImpl::StopVideo(imeeting::IMeetingVideoDevice::EVideoType type) {
  return video_device_ ? video_device_->StopVideo(type) : 0;
}

std::list<std::string> VoipLumoraImpl::GetCameraList() {
  if (!video_device_)
    return std::list<std::string>();
  std::list<std::string> names = video_device_->GetCameraList();
  for (const std::string& name : names)
    LOG(WARNING) << "GetCameraList:" << name;
  return names;
}

// Gives -1 without a device and the device's own code on refusal; in both cases the current stream
// mapping stays as it was.
int VoipLumoraImpl::SelectCamera(const std::string& name) {
  if (!video_device_)
    return -1;
  const int result = video_device_->SelectCamera(name);
  if (result != 0)
    return result;
  std::shared_ptr<MeetingMember> shared = GetSelfMember();
  auto* self = dynamic_cast<VoipMember*>(shared.get());
  // For example, choosing "cam-a" maps the stream "cam-a" to the own vid, so NotifyRender can lead
  // that stream's draw events to the own member. The other engine type keeps its stream ids here.
  if (engine_type_ == kEngineTypeSiblingAv && self) {
    // The AV SDK's local preview stream carries the camera's name.
    streamid_vid_[name] = self->Vid();
    self->camera_stream_id = name;
  }
  // Carries the unchanged open state; it is raised after the stream id is replaced, so listeners
  // that look it up get the new one.
  if (self)
    self->listeners().NotifyObservers(&MemberListener::OnCameraChanged, IsLocalOpenCamera());
  return 0;
}

std::string VoipLumoraImpl::GetCurrentCamera() {
  return video_device_ ? video_device_->GetCurrentCamera() : std::string();
}

void VoipLumoraImpl::SetFaceBeautyLevel(int level) {
  if (video_device_)
    video_device_->SetFaceBeautyLevel(level);
}

bool VoipLumoraImpl::IsSupportFaceBeauty() {
  return video_device_ ? video_device_->IsSupportFaceBeauty() : false;
}

void VoipLumoraImpl::EnableVirtualBackground(bool enable, const std::string& image_path) {
  if (video_device_)
    video_device_->EnableVirtualBackground(enable, image_path);
}

// The mirror setting goes to the stream id the own camera has at this moment; a later change of
// that id is not followed here.
void VoipLumoraImpl::SetVideoMirror(bool mirror) {
  std::shared_ptr<MeetingMember> self = GetSelfMember();
  if (self && video_render_)
    video_render_->SetMirror(self->CameraStreamId(), mirror);
}

// Touches only members who are already in the list, have left, and left for one of the two reasons
// checked below. Records without a vid and unknown vids are passed over.
void VoipLumoraImpl::MeetingAddMember(const std::vector<model::pb::PVMergeMember>& members) {
  if (!meeting_info_ || meeting_info_->members.empty())
    return;
  for (const model::pb::PVMergeMember& record : members) {
    if (!record.has_vid())
      continue;
    std::shared_ptr<MeetingMember> shared = GetMemberWithVid(record.vid());
    auto* member = dynamic_cast<VoipMember*>(shared.get());
    if (!member || member->group_member.status() != static_cast<uint32_t>(MemberStatus::kLeft))
      continue;
    const uint32_t reason = member->group_member.reason();
    if (reason != kLeaveReasonVersionFail && reason != kLeaveReasonAddAgain)
      continue;
    // Listeners see the member pass through waiting; it stays left.
    member->group_member.set_status(static_cast<uint32_t>(MemberStatus::kWaiting));
    // The argument is the status just replaced, while the record already holds the new one: first
    // kLeft with the record at waiting, then kWaiting with the record back at left. Swapping a set
    // and its notification would show listeners the wrong pair.
    member->listeners().NotifyObservers(&MemberListener::OnStatusChanged, MemberStatus::kLeft);
    member->group_member.set_status(static_cast<uint32_t>(MemberStatus::kLeft));
    member->listeners().NotifyObservers(&MemberListener::OnStatusChanged, MemberStatus::kWaiting);
  }
}

}  // namespace meeting
