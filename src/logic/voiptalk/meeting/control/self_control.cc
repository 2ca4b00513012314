#include "logic/voiptalk/meeting/control/self_control.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"

namespace meeting {

namespace pb = cgi::pb;

SelfControl::SelfControl(MeetingControlHost* host) : host_(host), weak_factory_(this) {}

SelfControl::~SelfControl() {
  timer_.Stop();
}

bool SelfControl::IsMute() {
  ControlledDevices* devices = host_->CurrentDevices();
  return devices ? devices->IsLocalAudioMute() : false;
}

bool SelfControl::IsLocalOpenCamera() {
  ControlledDevices* devices = host_->CurrentDevices();
  return devices ? devices->IsLocalOpenCamera() : false;
}

int SelfControl::SetMuteWithAck(bool mute) {
  ControlledDevices* devices = host_->CurrentDevices();
  const std::vector<std::string> microphones =
      devices ? devices->GetAudioRecordDeviceList() : std::vector<std::string>();
  bool effective = mute;
  if (!mute && microphones.empty()) {
    host_->NotifyAudioRecordDeviceChanged(microphones, false);
    effective = true;
  }
  if (devices)
    devices->SetMute(effective);
  ControlAckMute(effective);
  return 0;
}

int SelfControl::SetCamaraWithAck(bool open) {
  ControlledDevices* devices = host_->CurrentDevices();
  const std::list<std::string> cameras = devices ? devices->GetCameraList() : std::list<std::string>();
  if (open && !cameras.empty()) {
    devices->StartupCamera();
    ControlAckCamara(true);
    return 0;
  }
  if (open)
    host_->NotifyCameraDeviceChanged(std::vector<std::string>(cameras.begin(), cameras.end()), false);
  if (devices)
    devices->ShutdownCamera();
  ControlAckCamara(false);
  return 0;
}

int SelfControl::StartupMute() {
  LOG(WARNING) << "MeetingService, StartupMute:" << IsMute();
  return SetMuteWithAck(true);
}

int SelfControl::ShutdownMute() {
  LOG(WARNING) << "MeetingService, ShutdownMute:" << IsMute();
  return SetMuteWithAck(false);
}

int SelfControl::StartupCamera() {
  LOG(WARNING) << "MeetingService, StartupCamera:" << IsLocalOpenCamera();
  return SetCamaraWithAck(true);
}

int SelfControl::ShutdownCamera() {
  LOG(WARNING) << "MeetingService, ShutdownCamera:" << IsLocalOpenCamera();
  return SetCamaraWithAck(false);
}

int SelfControl::DeviceOpSetMute(bool mute) {
  if (ControlledDevices* devices = host_->CurrentDevices())
    devices->SetMute(mute);
  return 0;
}

int SelfControl::DeviceOpSetCamara(bool open) {
  ControlledDevices* devices = host_->CurrentDevices();
  if (!devices)
    return 0;
  return open ? devices->StartupCamera() : devices->ShutdownCamera();
}

int SelfControl::ControlSetMuteWithAck(bool is_mute,
                                       bool first_control,
                                       const ControlCallback& callback,
                                       int scene) {
  ControlledDevices* devices = host_->CurrentDevices();
  const size_t microphones = devices ? devices->GetAudioRecordDeviceList().size() : 0;
  LOG(WARNING) << "ControlSetMuteWithAck， is_mute:" << is_mute << " first_control:" << first_control
               << " device size:" << microphones;
  if (!is_mute && microphones == 0) {
    SetMuteWithAck(false);
    return -1;
  }
  // Muting without a room has nothing to change or ask about.
  if (!devices)
    return -1;
  if (!first_control)
    devices->SetMute(is_mute);
  ControlMute(is_mute,
              base::Bind(&SelfControl::OnMuteControlReply, weak_factory_.GetWeakPtr(), is_mute,
                         first_control, callback),
              scene);
  return 0;
}

void SelfControl::OnMuteControlReply(bool is_mute,
                                     bool first_control,
                                     const ControlCallback& callback,
                                     long long error,
                                     const std::string& message,
                                     const pb::PVControlResp& response) {
  LOG(WARNING) << "ControlSetMuteWithAck, errCode: " << error << ", errMsg: " << message
               << " result type:" << response.result_type();
  const bool done = error == 0 && response.result_type() == kPvResultDone;
  if (done) {
    if (first_control)
      SetMuteWithAck(is_mute);
    else
      ControlAckMute(is_mute);
  } else if (!first_control) {
    SetMuteWithAck(!is_mute);
  }
  if (!callback.is_null())
    callback.Run(error, message, response);
}

int SelfControl::ControlSetCamaraWithAck(bool is_open,
                                         bool first_control,
                                         const ControlCallback& callback,
                                         int scene) {
  ControlledDevices* devices = host_->CurrentDevices();
  const size_t cameras = devices ? devices->GetCameraList().size() : 0;
  LOG(WARNING) << "ControlSetCamaraWithAck， is_open:" << is_open << " first_control:" << first_control
               << " device size:" << cameras;
  if (is_open && cameras == 0) {
    SetCamaraWithAck(true);
    return -1;
  }
  if (!devices)
    return -1;
  if (!first_control) {
    if (is_open)
      devices->StartupCamera();
    else
      devices->ShutdownCamera();
  }
  ControlCamara(is_open,
                base::Bind(&SelfControl::OnCameraControlReply, weak_factory_.GetWeakPtr(), is_open,
                           first_control, callback),
                scene);
  return 0;
}

void SelfControl::OnCameraControlReply(bool is_open,
                                       bool first_control,
                                       const ControlCallback& callback,
                                       long long error,
                                       const std::string& message,
                                       const pb::PVControlResp& response) {
  LOG(WARNING) << "ControlSetCamaraWithAck, errCode: " << error << ", errMsg: " << message
               << " result type:" << response.result_type();
  const bool done = error == 0 && response.result_type() == kPvResultDone;
  if (done) {
    if (first_control)
      SetCamaraWithAck(is_open);
    else
      ControlAckCamara(is_open);
  } else if (!first_control) {
    SetCamaraWithAck(!is_open);
  }
  if (!callback.is_null())
    callback.Run(error, message, response);
}

int SelfControl::ControlStartupMuteWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetMuteWithAck(true, first_control, callback, scene);
}

int SelfControl::ControlShutdownMuteWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetMuteWithAck(false, first_control, callback, scene);
}

int SelfControl::ControlStartupCameraWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetCamaraWithAck(true, first_control, callback, scene);
}

int SelfControl::ControlShutdownCameraWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetCamaraWithAck(false, first_control, callback, scene);
}

std::unique_ptr<pb::PVControlReq> SelfControl::BuildControl(uint32_t control_type,
                                                            uint32_t subtype,
                                                            int scene) {
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!host_->CurrentDevices() || !info)
    return nullptr;
  auto request = std::make_unique<pb::PVControlReq>();
  const uint64_t self = host_->SelfVid();
  const uint64_t presenter = info->conference.presenter_vid();
  request->set_control_type(control_type);
  request->add_control_vids(self);
  request->set_groupid(info->voip_group_id);
  request->set_identity(self == presenter ? kPvPresenter : kPvMember);
  request->set_presenter_vid(presenter);
  request->set_subtype(subtype);
  if (scene != 0)
    request->set_scene(scene);
  return request;
}

std::unique_ptr<pb::PVControlAckReq> SelfControl::BuildAck(uint32_t control_type, uint32_t subtype) {
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!host_->CurrentDevices() || !info)
    return nullptr;
  auto request = std::make_unique<pb::PVControlAckReq>();
  request->set_control_type(control_type);
  request->set_groupid(info->voip_group_id);
  request->set_subtype(subtype);
  return request;
}

std::unique_ptr<pb::PVControlReq> SelfControl::BuildMuteControl(bool mute, int scene) {
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!info)
    return nullptr;
  const bool video = info->meeting_type == kVideoMeeting;
  const uint32_t type = video ? (mute ? kPvCloseCamera : kPvOpenCamera) : (mute ? kPvCloseAudio : kPvOpenAudio);
  const uint32_t subtype = (!mute || IsLocalOpenCamera()) ? kPvAudioBit : kPvBothBits;
  return BuildControl(type, subtype, scene);
}

std::unique_ptr<pb::PVControlReq> SelfControl::BuildCameraControl(bool open, int scene) {
  const uint32_t subtype = (open || !IsMute()) ? kPvCameraBit : kPvBothBits;
  return BuildControl(open ? kPvOpenCamera : kPvCloseCamera, subtype, scene);
}

std::unique_ptr<pb::PVControlAckReq> SelfControl::BuildMuteAck(bool mute) {
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!info)
    return nullptr;
  if (info->meeting_type != kVideoMeeting)
    return BuildAck(mute ? kPvCloseAudio : kPvOpenAudio, kPvAudioBit);
  const uint32_t subtype = (!mute || IsLocalOpenCamera()) ? kPvAudioBit : kPvBothBits;
  return BuildAck(mute ? kPvCloseCamera : kPvOpenCamera, subtype);
}

std::unique_ptr<pb::PVControlAckReq> SelfControl::BuildCameraAck(bool open) {
  const uint32_t subtype = (open || !IsMute()) ? kPvCameraBit : kPvBothBits;
  return BuildAck(open ? kPvOpenCamera : kPvCloseCamera, subtype);
}

int SelfControl::ControlMute(bool mute, const ControlCallback& callback, int scene) {
  std::unique_ptr<pb::PVControlReq> request = BuildMuteControl(mute, scene);
  if (!request)
    return -1;
  host_->SendMeetingControl(*request, callback);
  return 0;
}

int SelfControl::ControlCamara(bool open, const ControlCallback& callback, int scene) {
  std::unique_ptr<pb::PVControlReq> request = BuildCameraControl(open, scene);
  if (!request)
    return -1;
  host_->SendMeetingControl(*request, callback);
  return 0;
}

void SelfControl::SendAck(std::unique_ptr<pb::PVControlAckReq> request, const char* log_name) {
  if (!request)
    return;
  host_->SendMeetingControlAck(
      *request, base::Bind(
                    [](const char* name, long long error, const std::string& message,
                       const pb::PVControlAckResp&) {
                      LOG(WARNING) << name << ", errCode: " << error << ", errMsg: " << message;
                    },
                    log_name));
}

int SelfControl::ControlAckMute(bool mute) {
  SendAck(BuildMuteAck(mute), "ControlAckMute");
  return 0;
}

int SelfControl::ControlAckCamara(bool open) {
  SendAck(BuildCameraAck(open), "ControlAckCamara");
  return 0;
}

std::shared_ptr<MeetingMember> SelfControl::GetSelfMember() {
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!host_->CurrentDevices() || !info)
    return nullptr;
  auto found = info->members.find(host_->SelfVid());
  return found == info->members.end() ? nullptr : found->second;
}

void SelfControl::StartCheckSelfStatus() {
  timer_.Stop();
  timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(kCheckIntervalSeconds),
               base::Bind(&SelfControl::CheckSelfStatus, weak_factory_.GetWeakPtr()));
}

void SelfControl::StopCheckSelfStatus() {
  timer_.Stop();
}

void SelfControl::CheckSelfStatus() {
  StartCheckSelfStatus();
  ControlledDevices* devices = host_->CurrentDevices();
  std::shared_ptr<MeetingInfo> info = host_->CurrentMeetingInfo();
  if (!devices || !info)
    return;
  const uint64_t self = host_->SelfVid();
  auto found = info->members.find(self);
  if (found == info->members.end() || !found->second)
    return;
  const MemberStatus status = found->second->Status();
  if (status != MemberStatus::kInRoom) {
    LOG(WARNING) << "[MeetingService::CheckSelfStatus] self status." << " vid: " << self
                 << " status: " << static_cast<int32_t>(status);
    return;
  }
  const bool server_muted = devices->IsSelfAudioMuteOnServer();
  const bool server_open = devices->IsSelfCameraOpenOnServer();
  if (info->meeting_type == kVideoMeeting)
    HandleVideoConsistency(server_open);
  HandleVoiceConsistency(server_muted);
}

void SelfControl::HandleVideoConsistency(bool server_open) {
  const bool local = IsLocalOpenCamera();
  if (local == server_open)
    return;
  LOG(WARNING) << "MeetingService, HandleVideoConsistency, local status:" << local;
  SetCamaraWithAck(local);
}

void SelfControl::HandleVoiceConsistency(bool server_muted) {
  const bool local = IsMute();
  if (local == server_muted)
    return;
  LOG(WARNING) << "MeetingService, HandleVoiceConsistency, local status:" << local;
  SetMuteWithAck(local);
}

}  // namespace meeting
