// The own microphone and camera of the meeting service: the acknowledged
// setters, their acknowledgements to the server and the periodic check of
// the server's view of the own member.

#include <list>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"

namespace meeting {

namespace {

// PVControlType values and PVControlSubType bits.
constexpr uint32_t kControlOpenAudio = 1;
constexpr uint32_t kControlCloseAudio = 2;
// These two need a subtype to say which device is meant. The pair above names audio by itself and
// is sent for meetings whose type is not 1.
constexpr uint32_t kControlOpen = 3;
constexpr uint32_t kControlClose = 4;
constexpr uint32_t kSubtypeAudio = 1;
constexpr uint32_t kSubtypeCamera = 2;
// The two bits together: 1 | 2 = 3.
constexpr uint32_t kSubtypeBoth = 3;

// Runs for every answer, so an errCode of 0 in this log line is a normal acknowledgement. The name
// is bound as a bare pointer and read when the answer arrives, so callers pass a string literal.
void LogAckResult(const char* what,
                  long long error,
                  const std::string& message,
                  const cgi::pb::PVControlAckResp& /*response*/) {
  LOG(WARNING) << what << ", errCode: " << error << ", errMsg: " << message;
}

}  // namespace

// Without a current room this reports "not muted", the same value as an open microphone.
bool MeetingService::IsMute() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->IsLocalAudioMute() : false;
}

bool MeetingService::IsLocalOpenCamera() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->IsLocalOpenCamera() : false;
}

// Applies the state the device allows, not the one asked for, and acknowledges that same state.
// Unmuting with an empty microphone list (or no room) turns into a mute: SetMute(true), then
// ControlAckMute(true). The result is 0 in that case too.
int MeetingService::SetMuteWithAck(bool mute) {
  VoipInterface* voip = GetVoipInterface();
  const std::vector<std::string> microphones =
      voip ? voip->GetAudioRecordDeviceList() : std::vector<std::string>();
  bool effective = mute;
  if (!mute && microphones.empty()) {
    // The false marks a missing device; a real change of the device list is announced with true.
    NotifyObservers(&MeetingListener::OnAudioRecordDeviceChanged, microphones, false);
    effective = true;
  }
  if (voip)
    voip->SetMute(effective);
  ControlAckMute(effective);
  return 0;
}

int MeetingService::SetCamaraWithAck(bool open) {
  VoipInterface* voip = GetVoipInterface();
  std::vector<std::string> cameras;
  if (voip) {
    const std::list<std::string> found = voip->GetCameraList();
    cameras.assign(found.begin(), found.end());
  }
  // Cameras can be listed only if there is a room, so voip needs no check in this branch.
  if (open && !cameras.empty()) {
    voip->StartupCamera();
    ControlAckCamara(true);
    return 0;
  }
  // Reached by a plain close and by an open without a camera. Both shut the camera down and
  // acknowledge "closed", but only the failed open tells the listeners.
  if (open)
    NotifyObservers(&MeetingListener::OnCameraDeviceChanged, cameras, false);
  if (voip)
    voip->ShutdownCamera();
  ControlAckCamara(false);
  return 0;
}

int MeetingService::ControlAckMute(bool mute) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return 0;
  const std::shared_ptr<MeetingInfo> info = voip->GetMeetingInfo();
  cgi::pb::PVControlAckReq request;
  request.set_groupid(info->voip_group_id);
  // With type 1, muting gives 4/1 while the camera is open and 4/3 while it is closed. With
  // another type it gives 2/1 whatever the camera does.
  if (info->meeting_type == 1) {
    request.set_control_type(mute ? kControlClose : kControlOpen);
    // Muting with the camera already closed reports both closed.
    request.set_subtype(mute && !IsLocalOpenCamera() ? kSubtypeBoth : kSubtypeAudio);
  } else {
    request.set_control_type(mute ? kControlCloseAudio : kControlOpenAudio);
    request.set_subtype(kSubtypeAudio);
  }
  MeetingControlAck(request, base::Bind(&LogAckResult, "ControlAckMute"));
  return 0;
}

int MeetingService::ControlAckCamara(bool open) {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return 0;
  const std::shared_ptr<MeetingInfo> info = voip->GetMeetingInfo();
  cgi::pb::PVControlAckReq request;
  request.set_groupid(info->voip_group_id);
  request.set_control_type(open ? kControlOpen : kControlClose);
  // IsMute() is read from the room now, so a mute counts only if it was applied before this call.
  // Closing gives 4/3 when muted and 4/2 otherwise; opening gives 3/2.
  request.set_subtype(!open && IsMute() ? kSubtypeBoth : kSubtypeCamera);
  MeetingControlAck(request, base::Bind(&LogAckResult, "ControlAckCamara"));
  return 0;
}

void MeetingService::MeetingControlAck(const cgi::pb::PVControlAckReq& request,
                                       const CgiCallback<cgi::pb::PVControlAckResp>& callback) {
  cgi_requests_->MeetingControlAck(request, callback);
}

// Self-status check ---------------------------------------------------------

void MeetingService::StartCheckSelfStatus() {
  self_status_timer_.Stop();
  // Unretained holds because the timer belongs to the service and drops its pending task when
  // destroyed.
  self_status_timer_.Start(FROM_HERE, base::TimeDelta::FromSeconds(kSelfStatusCheckSeconds),
                           base::Bind(&MeetingService::CheckSelfStatus, base::Unretained(this)));
}

void MeetingService::StopCheckSelfStatus() {
  self_status_timer_.Stop();
}

void MeetingService::CheckSelfStatus() {
  // Armed again before anything can return, so a missing room or an absent own member skips one
  // round and not the whole check.
  StartCheckSelfStatus();
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return;
  const std::shared_ptr<MeetingInfo> info = voip->GetMeetingInfo();
  const uint64_t vid = GetSelfVid();
  auto self = info->members.find(vid);
  if (self == info->members.end() || !self->second)
    return;
  if (self->second->Status() != MemberStatus::kInRoom) {
    LOG(WARNING) << "[MeetingService::CheckSelfStatus] self status."
                 << " vid: " << vid << " status: " << static_cast<int>(self->second->Status());
    return;
  }
  // Both server values are read before either handler runs, so correcting the camera cannot change
  // what the microphone is compared with.
  const bool server_muted = voip->IsSelfAudioMuteOnServer();
  const bool server_open = voip->IsSelfCameraOpenOnServer();
  if (info->meeting_type == 1)
    HandleVideoConsistency(server_open);
  HandleVoiceConsistency(server_muted);
}

// The local state wins and is sent again through the setter, which looks at the devices anew. If
// the camera has vanished meanwhile, the local side ends up closed as well.
void MeetingService::HandleVideoConsistency(bool server_open) {
  const bool local = IsLocalOpenCamera();
  if (local == server_open)
    return;
  LOG(WARNING) << "MeetingService, HandleVideoConsistency, local status:" << local;
  SetCamaraWithAck(local);
}

// Example: locally unmuted, muted on the server, no microphone left. SetMuteWithAck(false) mutes
// the room, and the next round finds both sides equal.
void MeetingService::HandleVoiceConsistency(bool server_muted) {
  const bool local = IsMute();
  if (local == server_muted)
    return;
  LOG(WARNING) << "MeetingService, HandleVoiceConsistency, local status:" << local;
  SetMuteWithAck(local);
}

}  // namespace meeting
