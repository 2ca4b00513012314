#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "meeting_model.pb.h"

namespace meeting {

namespace {

namespace pb = cgi::pb;

constexpr char kAppointName[] = "CMD_MEETING_RKV_APPOINT_REQ";
constexpr char kCreateName[] = "CMD_MEETING_RKV_CREATE_VOIP";
constexpr char kGetInfoName[] = "CMD_MEETING_RKV_APPOINT_GET_INFO";
constexpr char kControlName[] = "CMD_MEETING_RKV_CONTROL_REQ";
constexpr char kControlAckName[] = "CMD_MEETING_RKV_CONTROL_ACK";
constexpr char kAddMemberName[] = "CMD_MEETING_RKV_ADD_MEMBER";
constexpr char kShareUrlName[] = "CMD_MEETING_GET_SHARE_URL";
constexpr char kResendName[] = "CMD_MEETING_PERSONAL_RESEND";
constexpr char kImmStartName[] = "CMD_MEETING_OP_ACTIVE_BY_PRESENTER";

// Values of the booking request.
constexpr uint32_t kStartNow = 1;
constexpr uint32_t kProviderType = 1;
constexpr uint32_t kStartNowNormal = 1;
constexpr uint32_t kDataCloud = 1;
constexpr uint32_t kDataJp = 2;

// The result a creation reports when there is no room to acknowledge with.
constexpr int kNoRoom = 1;

}  // namespace

std::string OneLine(const google::protobuf::Message& message) {
  std::string text = message.ShortDebugString();
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

MeetingCgiRequests::MeetingCgiRequests(service::SimpleServiceBase* sender, Delegate* delegate)
    : sender_(sender), delegate_(delegate), weak_factory_(this) {}

MeetingCgiRequests::~MeetingCgiRequests() = default;

pb::StartMeetingAppointReq MeetingCgiRequests::BuildAppointRequest(const MeetingInfo& info) {
  pb::StartMeetingAppointReq request;
  model::pb::MeetingAppoint* appoint = request.mutable_appoint();
  appoint->set_theme(info.topic);
  // The booking flow fills these two with Unix seconds, as the schema wants.
  appoint->set_begin_time(info.begin_time_ms);
  appoint->set_end_time(info.end_time_ms);
  appoint->set_creator(info.creator);
  appoint->set_b_open_video(info.meeting_type);
  appoint->set_meeting_type(kStartNow);
  appoint->set_provider_type(kProviderType);
  appoint->set_start_now_subtype(kStartNowNormal);
  appoint->set_rkv_meeting_data_type(info.engine_type == kEngineTypeSiblingAv ? kDataCloud : kDataJp);
  for (const auto& entry : info.members) {
    if (entry.second)
      appoint->add_members()->set_member_vid(entry.first);
  }
  return request;
}

int MeetingCgiRequests::AppointMeeting(MeetingInfo* info, const AppointCallback& callback) {
  info->engine_type = kEngineTypeLumora;
  sender_->SendCGIRequest<pb::StartMeetingAppointReq, pb::StartMeetingAppointRsp>(
      BuildAppointRequest(*info), pb::CMD_MEETING_RKV_APPOINT_REQ, kAppointName,
      base::Bind(&MeetingCgiRequests::OnAppointReply, weak_factory_.GetWeakPtr(), callback), true,
      false);
  return 0;
}

void MeetingCgiRequests::OnAppointReply(AppointCallback callback,
                                        long long error,
                                        const std::string& /*message*/,
                                        const pb::StartMeetingAppointRsp& response) {
  if (callback)
    callback(static_cast<int>(error), response.appoint().meeting_id());
}

int MeetingCgiRequests::CreateMeeting(uint64_t meeting_id, const CreateCallback& callback) {
  LOG(WARNING) << "[logic] MeetingService::CreateMeeting with meeting_id == " << meeting_id;
  pb::CreateVoipMeetingReq request;
  request.set_meeting_id(meeting_id);
  sender_->SendCGIRequest<pb::CreateVoipMeetingReq, pb::CreateVoipMeetingRsp>(
      request, pb::CMD_MEETING_RKV_CREATE_VOIP, kCreateName,
      base::Bind(&MeetingCgiRequests::OnCreateReply, weak_factory_.GetWeakPtr(), meeting_id,
                 callback),
      true, false);
  return 0;
}

void MeetingCgiRequests::OnCreateReply(uint64_t meeting_id,
                                       CreateCallback callback,
                                       long long error,
                                       const std::string& message,
                                       const pb::CreateVoipMeetingRsp& response) {
  LOG(WARNING) << "[logic] MeetingService::CreateMeeting CMD_MEETING_RKV_CREATE_VOIP callback with meeting_id == "
               << meeting_id;
  model::pb::PVMergeCreateMsg create;
  create.ParseFromString(response.voip_buffer());
  const std::string ticket = create.buff();
  if (error != 0) {
    if (callback)
      callback(static_cast<int>(error), message, ticket);
    return;
  }
  VoipInterface* voip = delegate_->CurrentVoipInterface();
  if (!voip) {
    LOG(ERROR) << "[logic] MeetingService::CreateMeeting no room for meeting_id == " << meeting_id;
    if (callback)
      callback(kNoRoom, std::string(), ticket);
    return;
  }
  const int sent = voip->Ack(
      ticket, base::Bind(
                  [](uint64_t id, CreateCallback done, std::string buff, int code,
                     const std::shared_ptr<MeetingInfo>&) {
                    LOG(WARNING) << "[logic] MeetingService::CreateMeeting Ack callback with meeting_id == "
                                 << id;
                    if (done)
                      done(code, std::string(), buff);
                  },
                  meeting_id, callback, ticket));
  // A ticket the room refuses is never answered by the room; tell the caller.
  if (sent != 0) {
    LOG(ERROR) << "[logic] MeetingService::CreateMeeting Ack refused: " << sent;
    if (callback)
      callback(sent, std::string(), ticket);
  }
}

int MeetingCgiRequests::GetMeetingInfoById(uint64_t meeting_id,
                                           const CgiReplyCallback<pb::GetMeetingInfoByIdRsp>& callback) {
  int cmd = pb::CMD_GET_MEETING_APPOINT;
  VoipInterface* voip = delegate_->CurrentVoipInterface();
  if (voip && voip->GetMeetingInfo()->engine_type == kEngineTypeSiblingAv)
    cmd = pb::CMD_MEETING_RKV_APPOINT_GET_INFO;
  pb::GetMeetingInfoByIdReq request;
  request.set_meeting_id(meeting_id);
  sender_->SendCGIRequest<pb::GetMeetingInfoByIdReq, pb::GetMeetingInfoByIdRsp>(
      request, cmd, kGetInfoName, callback, true, false);
  return 0;
}

int MeetingCgiRequests::MeetingControl(const pb::PVControlReq& request,
                                       const CgiReplyCallback<pb::PVControlResp>& callback) {
  LOG(WARNING) << "MeetingService::MeetingControl:" << OneLine(request);
  sender_->SendCGIRequest<pb::PVControlReq, pb::PVControlResp>(
      request, pb::CMD_MEETING_RKV_CONTROL_REQ, kControlName,
      base::Bind(&MeetingCgiRequests::OnControlReply, weak_factory_.GetWeakPtr(), request,
                 callback),
      false, false);
  return 0;
}

void MeetingCgiRequests::OnControlReply(const pb::PVControlReq& request,
                                        const CgiReplyCallback<pb::PVControlResp>& callback,
                                        long long error,
                                        const std::string& message,
                                        const pb::PVControlResp& response) {
  // The caller's callback may end this object (the service with it); keep
  // what the statistics need first.
  base::WeakPtr<MeetingCgiRequests> self = weak_factory_.GetWeakPtr();
  if (!callback.is_null())
    callback.Run(error, message, response);
  if (!self)
    return;
  LOG(WARNING) << "MeetingService::MeetingControl:" << " req:" << OneLine(request)
               << " err:" << error << " rsp:" << OneLine(response);
  delegate_->ReportControl(request);
}

int MeetingCgiRequests::MeetingControlAck(const pb::PVControlAckReq& request,
                                          const CgiReplyCallback<pb::PVControlAckResp>& callback) {
  LOG(WARNING) << "MeetingService::MeetingControlAck:" << OneLine(request);
  sender_->SendCGIRequest<pb::PVControlAckReq, pb::PVControlAckResp>(
      request, pb::CMD_MEETING_RKV_CONTROL_ACK, kControlAckName, callback, true, true);
  return 0;
}

int MeetingCgiRequests::MeetingAddMember(const pb::VoipMeetingAddMemberReq& request,
                                         const CgiReplyCallback<pb::VoipMeetingAddMemberRsp>& callback) {
  LOG(WARNING) << "MeetingAddMember:" << OneLine(request);
  sender_->SendCGIRequest<pb::VoipMeetingAddMemberReq, pb::VoipMeetingAddMemberRsp>(
      request, pb::CMD_MEETING_RKV_ADD_MEMBER, kAddMemberName,
      base::Bind(&MeetingCgiRequests::OnAddMemberReply, weak_factory_.GetWeakPtr(), request,
                 callback),
      true, false);
  return 0;
}

void MeetingCgiRequests::OnAddMemberReply(const pb::VoipMeetingAddMemberReq& request,
                                          const CgiReplyCallback<pb::VoipMeetingAddMemberRsp>& callback,
                                          long long error,
                                          const std::string& message,
                                          const pb::VoipMeetingAddMemberRsp& response) {
  if (error == 0 && delegate_->CurrentVoipInterface()) {
    std::vector<model::pb::PVMergeMember> members(request.members().begin(),
                                                  request.members().end());
    delegate_->AddMembersToRoom(members);
  }
  if (!callback.is_null())
    callback.Run(error, message, response);
}

int MeetingCgiRequests::GetMeetingShareUrl(const pb::GetMeetingShareUrlReq& request,
                                           const CgiReplyCallback<pb::GetMeetingShareUrlRsp>& callback) {
  sender_->SendCGIRequest<pb::GetMeetingShareUrlReq, pb::GetMeetingShareUrlRsp>(
      request, pb::CMD_MEETING_GET_SHARE_URL, kShareUrlName, callback, true, false);
  return 0;
}

int MeetingCgiRequests::MeetingPersonalFormReSendCard(
    const pb::MeetingPersonalFormReSendCardReq& request,
    const CgiReplyCallback<pb::MeetingPersonalFormReSendCardResp>& callback) {
  sender_->SendCGIRequest<pb::MeetingPersonalFormReSendCardReq, pb::MeetingPersonalFormReSendCardResp>(
      request, pb::CMD_MEETING_PERSONAL_RESEND, kResendName, callback, true, false);
  return 0;
}

void MeetingCgiRequests::RemarkStartMeeting() {
  VoipInterface* voip = delegate_->CurrentVoipInterface();
  if (!voip)
    return;
  const std::shared_ptr<MeetingInfo>& info = voip->GetMeetingInfo();
  pb::VoipMeetingOpImmStartReq request;
  request.set_meetingid(info->conference.qdx_meeting_id());
  request.set_groupid(info->voip_group_id);
  request.set_roomid(static_cast<int32_t>(info->room_id));
  sender_->SendCGIRequest<pb::VoipMeetingOpImmStartReq, pb::VoipMeetingOpImmStartResp>(
      request, pb::CMD_MEETING_OP_ACTIVE_BY_PRESENTER, kImmStartName,
      CgiReplyCallback<pb::VoipMeetingOpImmStartResp>(), true, false);
}

}  // namespace meeting
