#include "logic/voiptalk/meeting/service/meeting_service.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/service/service_context.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "model/proto/qdx_message.pb.h"
#include "protocol/protobuf_src/common.pb.h"
#include "push/protobuf/gap.pb.h"
#include "voip_app.pb.h"

namespace meeting {

namespace {

// Bits of the conference's rkvmeetingstatus (PVControlMeetingStatus).
constexpr uint32_t kStatusAllMuted = 1;
constexpr uint32_t kStatusCantOpenAudio = 4;
constexpr uint32_t kStatusCantOpenCamera = 8;
constexpr uint32_t kStatusAllCamerasClosed = 16;

// Ability values of a member on stage.
bool IsOnStageAbility(uint32_t ability) {
  return ability == 1 || ability == 2;
}

// Which missing device to report: only one whose own state ended off.
DeviceErrorType DeviceErrorFor(bool camera_closed, bool muted, bool has_microphone, bool has_camera) {
  const bool no_camera = camera_closed && !has_camera;
  const bool no_microphone = muted && !has_microphone;
  if (no_camera && no_microphone)
    return kDeviceErrorNoMicrophoneOrCamera;
  if (no_camera)
    return kDeviceErrorNoCamera;
  if (no_microphone)
    return kDeviceErrorNoMicrophone;
  return kDeviceErrorNone;
}

// Completes a create at most once, whichever step ends it.
struct CreateCompletion {
  MeetingService::CreateCallback callback;
  bool done = false;
  void Run(int code, const std::string& message, const std::string& ticket) {
    if (done)
      return;
    done = true;
    if (callback)
      callback(code, message, ticket);
  }
};

void OnCreateAcked(uint64_t meeting_id,
                   const std::shared_ptr<CreateCompletion>& completion,
                   const std::string& ticket,
                   int code,
                   const std::shared_ptr<MeetingInfo>& /*info*/) {
  LOG(WARNING) << "[logic] MeetingService::CreateMeeting Ack callback with meeting_id == "
               << meeting_id;
  completion->Run(code, std::string(), ticket);
}

void RunLeaveCallback(const MeetingService::LeaveCallback& callback, int code) {
  if (callback)
    callback(code);
}

}  // namespace

// static
MeetingService* MeetingService::GetInstance() {
  return businiss::GetMeetingService();
}

MeetingService::MeetingService(service::ServiceContext* context)
    : MeetingService(context, VoipInterface::CreateInstance(VoipType::kLumora)) {}

MeetingService::MeetingService(service::ServiceContext* context, std::unique_ptr<VoipInterface> room)
    : SimpleServiceBase(context), voip_interface_(std::move(room)) {
  if (voip_interface_)
    voip_interface_->SetTalkServiceDelegate(this);
  registrations_.reset(new NotificationRegistrationList());
  registrations_->Add(this, NOTIFICATION_MEETING_INFO_CHANGE,
                      content::NotificationService::AllSources());
  service::ServiceNotifier* notifier = context->GetServiceNotifier();
  if (notifier) {
    // The record outlives the service; the weak pointer makes it inert.
    notifier->Register(kMeetingMessageRecord, base::Bind(&MeetingService::OnReceiveNewQdxMsg,
                                                         weak_factory_.GetWeakPtr()));
  }
  InitControl();
}

MeetingService::~MeetingService() {
  registrations_->Remove(this, NOTIFICATION_MEETING_INFO_CHANGE,
                         content::NotificationService::AllSources());
  if (voip_interface_)
    voip_interface_->SetTalkServiceDelegate(nullptr);
  self_status_timer_.Stop();
}

void MeetingService::RegisterListener(MeetingListener* listener) {
  if (!listener)
    return;
  RemoveObserver(listener);
  AddObserver(listener);
}

void MeetingService::RemoveListener(MeetingListener* listener) {
  if (!listener)
    return;
  RemoveObserver(listener);
}

VoipInterface* MeetingService::GetVoipInterface() {
  return voip_type_ == VoipType::kSecond ? second_voip_interface_.get() : voip_interface_.get();
}

void MeetingService::SwitchVoipInterface(VoipType type) {
  voip_type_ = type;
}

void MeetingService::Reset() {
  voip_type_ = VoipType::kNone;
  self_status_timer_.Stop();
}

int MeetingService::Join(const std::string& ticket, VoipType type, const JoinCallback& callback) {
  if (ticket.empty()) {
    if (callback)
      callback(kResultNoTicket, nullptr);
    LOG(WARNING) << "[logic] MeetingService::Joinmeeting no meeting_ticket";
    return kResultNoTicket;
  }
  // The ticket carries the room key: only its length is logged.
  LOG(WARNING) << "[logic] MeetingService::Join with meeting_ticket == " << ticket.size();
  voip_type_ = type;
  VoipInterface* voip = GetVoipInterface();
  if (!voip) {
    voip_type_ = VoipType::kNone;
    self_status_timer_.Stop();
    if (callback)
      callback(kResultNoInterface, nullptr);
    return kResultNoInterface;
  }
  return voip->Join(ticket, base::Bind(&MeetingService::OnJoinResult, weak_factory_.GetWeakPtr(),
                                       callback));
}

void MeetingService::OnJoinResult(const JoinCallback& callback,
                                  int code,
                                  const std::shared_ptr<MeetingInfo>& info) {
  if (code == 0)
    StartCheckSelfStatus();
  if (callback)
    callback(code, info);
}

int MeetingService::Leave(int reason, const LeaveCallback& callback) {
  LOG(WARNING) << "MeetingService, Leave";
  self_status_timer_.Stop();
  int result = kResultNoInterface;
  VoipInterface* voip = GetVoipInterface();
  if (voip) {
    voip->Leave(reason, base::Bind(&RunLeaveCallback, callback));
    result = 0;
  }
  voip_type_ = VoipType::kNone;
  self_status_timer_.Stop();
  return result;
}

int MeetingService::CloseEngineStream() {
  VoipInterface* voip = GetVoipInterface();
  return voip ? voip->CloseEngineStream() : kResultNoEngine;
}

int MeetingService::CreateMeeting(uint64_t meeting_id, const CreateCallback& callback) {
  LOG(WARNING) << "[logic] MeetingService::CreateMeeting with meeting_id == " << meeting_id;
  voip_type_ = VoipType::kLumora;
  cgi::pb::CreateVoipMeetingReq request;
  request.set_meeting_id(meeting_id);
  SendCGIRequest<cgi::pb::CreateVoipMeetingReq, cgi::pb::CreateVoipMeetingRsp>(
      request, cgi::pb::CMD_MEETING_RKV_CREATE_VOIP, "CMD_MEETING_RKV_CREATE_VOIP",
      base::Bind(&MeetingService::OnCreateMeetingResp, weak_factory_.GetWeakPtr(), meeting_id,
                 callback),
      true, false);
  return 0;
}

void MeetingService::OnCreateMeetingResp(uint64_t meeting_id,
                                         const CreateCallback& callback,
                                         long long error,
                                         const std::string& message,
                                         const cgi::pb::CreateVoipMeetingRsp& response) {
  LOG(WARNING) << "[logic] MeetingService::CreateMeeting CMD_MEETING_RKV_CREATE_VOIP callback "
                  "with meeting_id == "
               << meeting_id;
  model::pb::PVMergeCreateMsg create;
  create.ParseFromString(response.voip_buffer());
  auto completion = std::make_shared<CreateCompletion>();
  completion->callback = callback;
  if (error != 0) {
    completion->Run(static_cast<int>(error), message, create.buff());
    return;
  }
  VoipInterface* voip = GetVoipInterface();
  if (!voip) {
    LOG(ERROR) << "MeetingService::CreateMeeting no room to acknowledge with";
    completion->Run(kResultNoInterface, std::string(), create.buff());
    return;
  }
  const int result = voip->Ack(
      create.buff(), base::Bind(&OnCreateAcked, meeting_id, completion, create.buff()));
  // An ack refused at once must still end the create.
  if (result != 0)
    completion->Run(result, std::string(), create.buff());
}

int MeetingService::AppointMeeting(const MeetingInfo& info, const AppointCallback& callback) {
  cgi::pb::StartMeetingAppointReq request;
  model::pb::MeetingAppoint* appoint = request.mutable_appoint();
  appoint->set_theme(info.topic);
  appoint->set_begin_time(info.begin_time_ms);
  appoint->set_end_time(info.end_time_ms);
  appoint->set_creator(info.creator);
  appoint->set_b_open_video(info.meeting_type);
  appoint->set_meeting_type(1);
  appoint->set_provider_type(1);
  appoint->set_start_now_subtype(1);
  appoint->set_rkv_meeting_data_type(2);
  for (const auto& entry : info.members) {
    if (entry.second)
      appoint->add_members()->set_member_vid(entry.first);
  }
  SendCGIRequest<cgi::pb::StartMeetingAppointReq, cgi::pb::StartMeetingAppointRsp>(
      request, cgi::pb::CMD_MEETING_RKV_APPOINT_REQ, "CMD_MEETING_RKV_APPOINT_REQ",
      base::Bind(&MeetingService::OnAppointMeetingResp, weak_factory_.GetWeakPtr(), callback), true,
      false);
  return 0;
}

void MeetingService::OnAppointMeetingResp(const AppointCallback& callback,
                                          long long error,
                                          const std::string& /*message*/,
                                          const cgi::pb::StartMeetingAppointRsp& response) {
  if (callback)
    callback(static_cast<int>(error), response.appoint().meeting_id());
}

void MeetingService::MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool flag, VoipType type) {
  voip_type_ = type;
  VoipInterface* voip = GetVoipInterface();
  if (!voip) {
    LOG(ERROR) << "MeetingService::MakeDummyMeetingInfo no room for voip type "
               << static_cast<int>(type);
    return;
  }
  voip->MakeDummyMeetingInfo(command, flag);
}

talk::TalkService* MeetingService::GetTalkService() {
  service::ServiceContext* context = GetContext();
  if (!context)
    return nullptr;
  const std::list<service::ServiceBase*> services = context->GetServices();
  for (service::ServiceBase* service : services) {
    auto* talk = dynamic_cast<talk::TalkService*>(service);
    if (talk)
      return talk;
  }
  return nullptr;
}

uint64_t MeetingService::GetSelfVid() {
  service::ServiceContext* context = GetContext();
  return context ? context->GetUserInfo().uin() : 0;
}

uint64_t MeetingService::GetSelfCorpId() {
  service::ServiceContext* context = GetContext();
  return context ? context->GetUserInfo().corpid() : 0;
}

std::shared_ptr<MeetingMember> MeetingService::GetSelfMember() {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return nullptr;
  const std::shared_ptr<MeetingInfo>& info = voip->GetMeetingInfo();
  auto it = info->members.find(GetSelfVid());
  return it == info->members.end() ? nullptr : it->second;
}

// Pushes --------------------------------------------------------------------

void MeetingService::Observe(int type,
                             const content::NotificationSource& /*source*/,
                             const content::NotificationDetails& details) {
  if (type != NOTIFICATION_MEETING_INFO_CHANGE)
    return;
  const auto* notify = content::Details<const jvkgapdef::NotifyMessage>(details).ptr();
  if (!notify)
    return;
  const jvkgapdef::MeetingAppointChangeNotify& change =
      notify->GetExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY);
  LOG(WARNING) << "MeetingService::Observe: NOTIFICATION_MEETING_INFO_CHANGE:"
               << notify->ShortDebugString();
  if (change.meetingids_size() == 0)
    return;
  const std::vector<uint64_t> ids(change.meetingids().begin(), change.meetingids().end());
  NotifyObservers(&MeetingListener::OnMeetingsChanged, ids);
}

void MeetingService::OnReceiveNewQdxMsg(
    const std::shared_ptr<service::ServiceNotifier::Record>& /*record*/,
    const void* details) {
  const auto* message = static_cast<const pb::Message*>(details);
  if (!message)
    return;
  const std::string content = message->content();
  switch (message->content_type()) {
    case kContentControlMsg:
      HandleControlMsg(content, message->sender());
      break;
    case kContentControlApplyMsg:
      HandleControlApplyMsg(message->send_time(), content);
      break;
    case 2120:
    case 2213:
    case 2302:
      break;
    default:
      return;
  }
  LOG(WARNING) << "MeetingService::onRecieveNewQdxMsg:" << message->ShortDebugString();
}

// Relays --------------------------------------------------------------------

void MeetingService::OnError(ErrorType error) {
  LOG(WARNING) << "MeetingService::OnError:" << static_cast<int>(error);
  NotifyObservers(&MeetingListener::OnError, error);
}

void MeetingService::OnSignallingLinkChanged(bool connected) {
  LOG(WARNING) << "MeetingService::OnSignallingLinkChanged:" << connected;
  NotifyObservers(&MeetingListener::OnSignallingLinkChanged, connected);
}

void MeetingService::OnMemberJoined(const std::shared_ptr<MeetingMember>& member) {
  VoipInterface* voip = GetVoipInterface();
  if (member && voip) {
    LOG(WARNING) << "MeetingService::OnMemberJoined vid = " << member->Vid()
                 << " all size:" << voip->GetMeetingInfo()->members.size();
  }
  NotifyObservers(&MeetingListener::OnMemberJoined, member);
}

void MeetingService::OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>& members) {
  const std::vector<std::shared_ptr<MeetingMember>> copy = members;
  NotifyObservers(&MeetingListener::OnMemberJoinedBatch, copy);
}

void MeetingService::OnMemberLeaved(const std::shared_ptr<MeetingMember>& member) {
  const std::shared_ptr<MeetingMember> copy = member;
  NotifyObservers(&MeetingListener::OnMemberLeaved, copy);
}

void MeetingService::OnGroupChanged() {
  NotifyObservers(&MeetingListener::OnGroupChanged);
}

void MeetingService::OnDocShareStart(uint64_t vid,
                                     const std::string& topic,
                                     const std::vector<std::string>& pages) {
  const std::string topic_copy = topic;
  const std::vector<std::string> pages_copy = pages;
  NotifyObservers(&MeetingListener::OnDocShareStart, vid, topic_copy, pages_copy);
}

void MeetingService::OnDocShareEnd(uint64_t vid) {
  NotifyObservers(&MeetingListener::OnDocShareEnd, vid);
}

void MeetingService::OnDocShareOperatePage(int page) {
  NotifyObservers(&MeetingListener::OnDocShareOperatePage, page);
}

void MeetingService::OnDocShareOperateMove(int x, int y, int scale) {
  NotifyObservers(&MeetingListener::OnDocShareOperateMove, x, y, scale);
}

void MeetingService::OnDocShareOperateDrawLineOnPage(int page,
                                                     int from_x,
                                                     int from_y,
                                                     int to_x,
                                                     int to_y,
                                                     bool end,
                                                     std::string color) {
  NotifyObservers(&MeetingListener::OnDocShareOperateDrawLineOnPage, page, from_x, from_y, to_x,
                  to_y, end, color);
}

void MeetingService::OnShareError(int code, const std::string& message) {
  const std::string copy = message;
  NotifyObservers(&MeetingListener::OnShareError, code, copy);
}

void MeetingService::OnScreenShareError(int code, const std::string& message) {
  const std::string copy = message;
  NotifyObservers(&MeetingListener::OnScreenShareError, code, copy);
}

void MeetingService::OnScreenShareStart(uint64_t vid, const std::string& topic) {
  const std::string copy = topic;
  NotifyObservers(&MeetingListener::OnScreenShareStart, vid, copy);
}

void MeetingService::OnScreenShareDataReceived(uint64_t vid) {
  NotifyObservers(&MeetingListener::OnScreenShareDataReceived, vid);
}

void MeetingService::OnScreenShareSizeUpdated(int width, int height) {
  NotifyObservers(&MeetingListener::OnScreenShareSizeUpdated, width, height);
}

void MeetingService::OnScreenShareEnd(uint64_t vid) {
  NotifyObservers(&MeetingListener::OnScreenShareEnd, vid);
}

void MeetingService::OnAudioRecordDevicesChanged(const std::vector<std::string>& names) {
  const std::vector<std::string> copy = names;
  if (copy.empty())
    SetMuteWithAck(true);
  NotifyObservers(&MeetingListener::OnAudioRecordDeviceChanged, copy, true);
}

void MeetingService::OnAudioPlayDevicesChanged(const std::vector<std::string>& names) {
  const std::vector<std::string> copy = names;
  NotifyObservers(&MeetingListener::OnAudioPlayDeviceChanged, copy);
}

void MeetingService::OnCameraDeviceChanged(const std::vector<std::string>& names) {
  const std::vector<std::string> copy = names;
  if (copy.empty())
    SetCamaraWithAck(false);
  NotifyObservers(&MeetingListener::OnCameraDeviceChanged, copy, true);
}

void MeetingService::OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) {
  const std::vector<uint64_t> copy = vids;
  NotifyObservers(&MeetingListener::OnLumoraMemberInfoReady, copy);
}

void MeetingService::OnCameraDeviceOccupied() {
  SetCamaraWithAck(false);
  NotifyObservers(&MeetingListener::OnCameraDeviceOccupied);
}

void MeetingService::OnMicrophoneStartError(int code) {
  LOG(WARNING) << "microphone start error:" << code;
  SetMuteWithAck(true);
  NotifyObservers(&MeetingListener::OnSelfDeviceError, kDeviceErrorNoMicrophone);
}

void MeetingService::OnEngineReady() {
  VoipInterface* voip = GetVoipInterface();
  if (!voip)
    return;
  const std::shared_ptr<MeetingInfo> info = voip->GetMeetingInfo();
  auto self = info->members.find(GetSelfVid());
  const uint32_t status = info->conference.rkvmeetingstatus();
  const bool camera_close_call = (status & kStatusAllCamerasClosed) != 0;
  const bool audio_mute_call = (status & kStatusAllMuted) != 0;
  const bool cant_open_audio = (status & kStatusCantOpenAudio) != 0;
  const bool cant_open_camera = (status & kStatusCantOpenCamera) != 0;
  // Without its own record the member is taken as off stage: devices off.
  const bool is_on_stage = self != info->members.end() && self->second &&
                           IsOnStageAbility(self->second->ConferenceAbility());
  const bool is_video = info->meeting_type == 1;
  LOG(WARNING) << "Going to start device when engine is ready.[camera_close_call:"
               << camera_close_call << " audio_mute_call:" << audio_mute_call
               << " cant_open_audio:" << cant_open_audio << " cant_open_camera" << cant_open_camera
               << " is_on_stage:" << is_on_stage << " is_video:" << is_video << "]";
  bool camera_closed = false;
  if (is_video) {
    camera_closed = cant_open_camera || camera_close_call || !is_on_stage || info->camera_off;
    SetCamaraWithAck(!camera_closed);
  }
  const bool muted = cant_open_audio || audio_mute_call || !is_on_stage;
  SetMuteWithAck(muted);
  const bool has_microphone = !voip->GetAudioRecordDeviceList().empty();
  const bool has_camera = !voip->GetCameraList().empty();
  const DeviceErrorType error = DeviceErrorFor(camera_closed, muted, has_microphone, has_camera);
  NotifyObservers(&MeetingListener::OnSelfJoinOk);
  NotifyObservers(&MeetingListener::OnSelfDeviceError, error);
}

}  // namespace meeting
