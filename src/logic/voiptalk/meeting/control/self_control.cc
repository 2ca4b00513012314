#include "logic/voiptalk/meeting/control/self_control.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"

namespace meeting {

namespace pb = cgi::pb;

SelfControl::SelfControl(MeetingControlHost* host) : host_(host), weak_factory_(this) {}

SelfControl::~SelfControl() = default;

bool SelfControl::IsMute() {
  ControlledDevices* devices = host_->CurrentDevices();
  return devices ? devices->IsLocalAudioMute() : false;
}

bool SelfControl::IsLocalOpenCamera() {
  ControlledDevices* devices = host_->CurrentDevices();
  return devices ? devices->IsLocalOpenCamera() : false;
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
    host_->SetMuteWithAck(false);
    return -1;
  }
  // Applying at once needs a room; asking first finds none and sends nothing.
  if (!devices && !first_control)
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
      host_->SetMuteWithAck(is_mute);
    else
      host_->ControlAckMute(is_mute);
  } else if (!first_control) {
    host_->SetMuteWithAck(!is_mute);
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
    host_->SetCamaraWithAck(true);
    return -1;
  }
  if (!devices && !first_control)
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
      host_->SetCamaraWithAck(is_open);
    else
      host_->ControlAckCamara(is_open);
  } else if (!first_control) {
    host_->SetCamaraWithAck(!is_open);
  }
  if (!callback.is_null())
    callback.Run(error, message, response);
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

}  // namespace meeting
