// The meeting service's control operations: own-device changes that ask the
// server first, pushed host-control messages with the presenter's list of
// applications, the meeting CGIs besides booking and creation, and the
// device reads of the current room. The work is done by the control objects
// of logic/voiptalk/meeting/control; ControlBridge gives them this service.

#include <list>
#include <utility>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"

namespace meeting {

class MeetingService::ControlBridge final : public MeetingControlHost,
                                            public ControlledDevices,
                                            public MeetingCgiRequests::Delegate {
 public:
  explicit ControlBridge(MeetingService* service) : service_(service) {}

  // MeetingControlHost:
  ControlledDevices* CurrentDevices() override { return service_->GetVoipInterface() ? this : nullptr; }
  std::shared_ptr<MeetingInfo> CurrentMeetingInfo() override { return service_->GetMeetingInfo(); }
  uint64_t SelfVid() override { return service_->GetSelfVid(); }
  int SendMeetingControl(const cgi::pb::PVControlReq& request,
                         const CgiReplyCallback<cgi::pb::PVControlResp>& callback) override {
    return service_->MeetingControl(request, callback);
  }
  int SetMuteWithAck(bool mute) override { return service_->SetMuteWithAck(mute); }
  int SetCamaraWithAck(bool open) override { return service_->SetCamaraWithAck(open); }
  int ControlAckMute(bool mute) override { return service_->ControlAckMute(mute); }
  int ControlAckCamara(bool open) override { return service_->ControlAckCamara(open); }
  void NotifyControlMsg(const cgi::pb::PVControlMsg& message) override {
    service_->NotifyObservers(&MeetingListener::OnControlMsg, message);
  }
  void NotifyControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) override {
    service_->NotifyObservers(&MeetingListener::OnControlApplyMsg, message);
  }
  void NotifyApplyListChanged() override {
    service_->NotifyObservers(&MeetingListener::OnPVControlApplyMessageChange);
  }

  // ControlledDevices, over the current room (CurrentDevices() is null
  // without one):
  bool IsLocalAudioMute() override { return voip()->IsLocalAudioMute(); }
  bool IsLocalOpenCamera() override { return voip()->IsLocalOpenCamera(); }
  std::vector<std::string> GetAudioRecordDeviceList() override { return voip()->GetAudioRecordDeviceList(); }
  std::list<std::string> GetCameraList() override {
    const auto cameras = voip()->GetCameraList();
    return std::list<std::string>(cameras.begin(), cameras.end());
  }
  void SetMute(bool mute) override { voip()->SetMute(mute); }
  int StartupCamera() override { return voip()->StartupCamera(); }
  int ShutdownCamera() override { return voip()->ShutdownCamera(); }

  // MeetingCgiRequests::Delegate:
  VoipInterface* CurrentVoipInterface() override { return service_->GetVoipInterface(); }
  void AddMembersToRoom(const std::vector<model::pb::PVMergeMember>& members) override {
    if (VoipInterface* room = service_->GetVoipInterface())
      room->MeetingAddMember(members);
  }
  void ReportControl(const cgi::pb::PVControlReq& request) override {
    service_->host_control_->HandleReportPVControl(request);
  }

 private:
  VoipInterface* voip() { return service_->GetVoipInterface(); }

  MeetingService* const service_;
};

void MeetingService::InitControl() {
  control_bridge_ = std::make_shared<ControlBridge>(this);
  cgi_requests_.reset(new MeetingCgiRequests(this, control_bridge_.get()));
  self_control_.reset(new SelfControl(control_bridge_.get()));
  host_control_.reset(new HostControl(control_bridge_.get()));
}

std::shared_ptr<MeetingInfo> MeetingService::GetMeetingInfo() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->GetMeetingInfo() : nullptr;
}

// Own devices -----------------------------------------------------------------

int MeetingService::StartupMute() {
  LOG(WARNING) << "MeetingService, StartupMute:" << IsMute();
  return SetMuteWithAck(true);
}

int MeetingService::ShutdownMute() {
  LOG(WARNING) << "MeetingService, ShutdownMute:" << IsMute();
  return SetMuteWithAck(false);
}

int MeetingService::StartupCamera() {
  LOG(WARNING) << "MeetingService, StartupCamera:" << IsLocalOpenCamera();
  return SetCamaraWithAck(true);
}

int MeetingService::ShutdownCamera() {
  LOG(WARNING) << "MeetingService, ShutdownCamera:" << IsLocalOpenCamera();
  return SetCamaraWithAck(false);
}

int MeetingService::DeviceOpSetMute(bool mute) {
  return self_control_->DeviceOpSetMute(mute);
}

int MeetingService::DeviceOpSetCamara(bool open) {
  return self_control_->DeviceOpSetCamara(open);
}

int MeetingService::ControlSetMuteWithAck(bool is_mute,
                                          bool first_control,
                                          const ControlCallback& callback,
                                          int scene) {
  return self_control_->ControlSetMuteWithAck(is_mute, first_control, callback, scene);
}

int MeetingService::ControlSetCamaraWithAck(bool is_open,
                                            bool first_control,
                                            const ControlCallback& callback,
                                            int scene) {
  return self_control_->ControlSetCamaraWithAck(is_open, first_control, callback, scene);
}

int MeetingService::ControlStartupMuteWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetMuteWithAck(true, first_control, callback, scene);
}

int MeetingService::ControlShutdownMuteWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetMuteWithAck(false, first_control, callback, scene);
}

int MeetingService::ControlStartupCameraWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetCamaraWithAck(true, first_control, callback, scene);
}

int MeetingService::ControlShutdownCameraWithAck(bool first_control, const ControlCallback& callback, int scene) {
  return ControlSetCamaraWithAck(false, first_control, callback, scene);
}

int MeetingService::ControlMute(bool mute, const ControlCallback& callback, int scene) {
  return self_control_->ControlMute(mute, callback, scene);
}

int MeetingService::ControlCamara(bool open, const ControlCallback& callback, int scene) {
  return self_control_->ControlCamara(open, callback, scene);
}

std::vector<std::string> MeetingService::GetAudioRecordDeviceList() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->GetAudioRecordDeviceList() : std::vector<std::string>();
}

std::vector<std::string> MeetingService::GetAudioPlayDeviceList() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->GetAudioPlayDeviceList() : std::vector<std::string>();
}

std::list<std::string> MeetingService::GetCameraList() {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return {};
  const auto cameras = voip->GetCameraList();
  return std::list<std::string>(cameras.begin(), cameras.end());
}

void MeetingService::FetchLumoraUserInfoThroIPC(std::vector<uint64_t> vids,
                                                const std::string& meeting_conv_id,
                                                const LumoraUserInfoCallback& callback) {
  VoipInterface::FetchLumoraUserInfoThroIPC(std::move(vids), meeting_conv_id, callback);
}

// Host control ----------------------------------------------------------------

void MeetingService::HandleControlMsg(const std::string& content, uint64_t sender_vid) {
  host_control_->HandleControlMsg(content, sender_vid);
}

void MeetingService::HandleControlApplyMsg(uint64_t send_time, const std::string& content) {
  host_control_->HandleControlApplyMsg(send_time, content);
}

void MeetingService::PushPVControlApplyMsg(uint64_t unused, const std::string& content) {
  host_control_->PushPVControlApplyMsg(unused, content);
}

std::vector<std::shared_ptr<cgi::pb::PVControlApplyMsg>> MeetingService::GetPVControlApplyMsgList() {
  return host_control_->GetPVControlApplyMsgList();
}

std::shared_ptr<cgi::pb::PVControlApplyMsg> MeetingService::GetPVControlApplyMsgByApplyVid(uint64_t vid) {
  return host_control_->GetPVControlApplyMsgByApplyVid(vid);
}

void MeetingService::ClearPVControlApplyMsgList() {
  host_control_->ClearPVControlApplyMsgList();
}

void MeetingService::ClearPVControlApplyMsgByApplyVid(uint64_t vid) {
  host_control_->ClearPVControlApplyMsgByApplyVid(vid);
}

void MeetingService::ClearPVControlApplyMsgByApplyVidAndType(uint64_t vid, uint32_t type) {
  host_control_->ClearPVControlApplyMsgByApplyVidAndType(vid, type);
}

void MeetingService::ClearPVControlApplyMsgListByType(uint32_t type) {
  host_control_->ClearPVControlApplyMsgListByType(type);
}

bool MeetingService::IsValidPVControlApplyMsg(const std::shared_ptr<cgi::pb::PVControlApplyMsg>& message) {
  return host_control_->IsValidPVControlApplyMsg(message);
}

void MeetingService::HandleReportPVControl(uint64_t /*unused*/,
                                           const std::string& /*unused_text*/,
                                           const cgi::pb::PVControlReq& request,
                                           const cgi::pb::PVControlResp& /*response*/) {
  host_control_->HandleReportPVControl(request);
}

uint64_t MeetingService::CurrentControlMsgSender() const {
  return host_control_ ? host_control_->delivering_sender() : 0;
}

RemoteControlPlan MeetingService::PlanRemoteControl(const cgi::pb::PVControlMsg& message, uint64_t sender_vid) {
  return host_control_->PlanRemoteControl(message, sender_vid);
}

void MeetingService::HandleAppointChangeMsg(const std::string& /*content*/) {}

void MeetingService::HandlePVMergeNotify(const std::string& /*content*/) {}

bool MeetingService::IsPvMergeMsgValid(uint32_t /*first*/, uint32_t /*second*/) {
  return true;
}

// Meeting CGIs ----------------------------------------------------------------

int MeetingService::MeetingControl(const cgi::pb::PVControlReq& request,
                                   const CgiCallback<cgi::pb::PVControlResp>& callback) {
  return cgi_requests_->MeetingControl(request, callback);
}

int MeetingService::MeetingPersonalFormReSendCard(
    const cgi::pb::MeetingPersonalFormReSendCardReq& request,
    const CgiCallback<cgi::pb::MeetingPersonalFormReSendCardResp>& callback) {
  return cgi_requests_->MeetingPersonalFormReSendCard(request, callback);
}

int MeetingService::GetMeetingShareUrl(const cgi::pb::GetMeetingShareUrlReq& request,
                                       const CgiCallback<cgi::pb::GetMeetingShareUrlRsp>& callback) {
  return cgi_requests_->GetMeetingShareUrl(request, callback);
}

int MeetingService::GetMeetingInfoById(const uint64_t& meeting_id,
                                       const CgiCallback<cgi::pb::GetMeetingInfoByIdRsp>& callback) {
  return cgi_requests_->GetMeetingInfoById(meeting_id, callback);
}

int MeetingService::MeetingAddMember(const cgi::pb::VoipMeetingAddMemberReq& request,
                                     const CgiCallback<cgi::pb::VoipMeetingAddMemberRsp>& callback) {
  return cgi_requests_->MeetingAddMember(request, callback);
}

void MeetingService::RemarkStartMeeting() {
  cgi_requests_->RemarkStartMeeting();
}

}  // namespace meeting
