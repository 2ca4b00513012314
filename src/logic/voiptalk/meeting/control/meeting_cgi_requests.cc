/*
 * Turns each meeting call into one SendCGIRequest with a command number, a command name and a
 * typed reply. Control and add-member replies first pass through a handler bound to a weak
 * pointer, because this object has its own work to do with them; other callers' callbacks go to
 * the sender as they are. The two handlers use opposite orders: a control reply reaches the caller
 * before the statistics, while added members reach the room before the caller. The int-returning
 * calls return 0 whatever happens, so a failure shows only in the callback's error.
 */
#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "meeting_model.pb.h"

namespace meeting {

namespace {

namespace pb = cgi::pb;

// Goes out with both look-up commands, so the name alone does not tell which command was sent.
constexpr char kGetInfoName[] = "CMD_MEETING_RKV_APPOINT_GET_INFO";
constexpr char kControlName[] = "CMD_MEETING_RKV_CONTROL_REQ";
constexpr char kControlAckName[] = "CMD_MEETING_RKV_CONTROL_ACK";
constexpr char kAddMemberName[] = "CMD_MEETING_RKV_ADD_MEMBER";
constexpr char kShareUrlName[] = "CMD_MEETING_GET_SHARE_URL";
constexpr char kResendName[] = "CMD_MEETING_PERSONAL_RESEND";
constexpr char kImmStartName[] = "CMD_MEETING_OP_ACTIVE_BY_PRESENTER";

}  // namespace

std::string OneLine(const google::protobuf::Message& message) {
  std::string text = message.ShortDebugString();
  // ShortDebugString can leave a space at the end; trimming it keeps the log lines tidy. An empty
  // message gives an empty string, which the empty() test keeps away from back().
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

MeetingCgiRequests::MeetingCgiRequests(service::SimpleServiceBase* sender, Delegate* delegate)
    : sender_(sender), delegate_(delegate), weak_factory_(this) {}

MeetingCgiRequests::~MeetingCgiRequests() = default;

int MeetingCgiRequests::GetMeetingInfoById(uint64_t meeting_id,
                                           const CgiReplyCallback<pb::GetMeetingInfoByIdRsp>& callback) {
  int cmd = pb::CMD_GET_MEETING_APPOINT;
  VoipInterface* voip = delegate_->CurrentVoipInterface();
  // The room's engine picks the command, so a room on kEngineTypeSiblingAv switches to the RKV
  // look-up. With no current room, or with another engine, the default above stays.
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
  // The request is bound into the reply handler because the log line and ReportControl need it
  // again once the reply is in. The weak pointer drops the handler, and the caller's callback with
  // it, if this object is gone by then.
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
  // A null callback is allowed: the reply is then only logged and reported.
  if (!callback.is_null())
    callback.Run(error, message, response);
  if (!self)
    return;
  LOG(WARNING) << "MeetingService::MeetingControl:" << " req:" << OneLine(request)
               << " err:" << error << " rsp:" << OneLine(response);
  // Runs for failed replies too, since error is never tested here.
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
  // Binds the request because the reply handler takes the new members from it, not from the
  // response.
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
  // Both conditions matter: a refused request must not add anybody to the room, and without a
  // current room there is nobody to hand the members to. The caller's callback below runs in
  // either case.
  if (error == 0 && delegate_->CurrentVoipInterface()) {
    std::vector<model::pb::PVMergeMember> members(request.members().begin(),
                                                  request.members().end());
    delegate_->AddMembersToRoom(members);
  }
  // Comes last, and no member is touched afterwards, so the callback may destroy this object
  // without the weak-pointer check that OnControlReply needs.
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
  // Without a current room there is no meeting record to read the ids from, so nothing is sent.
  if (!voip)
    return;
  const std::shared_ptr<MeetingInfo>& info = voip->GetMeetingInfo();
  pb::VoipMeetingOpImmStartReq request;
  // All three fields are set even when they hold defaults, so an empty group id still travels as a
  // present field.
  request.set_meetingid(info->conference.qdx_meeting_id());
  request.set_groupid(info->voip_group_id);
  request.set_roomid(static_cast<int32_t>(info->room_id));
  sender_->SendCGIRequest<pb::VoipMeetingOpImmStartReq, pb::VoipMeetingOpImmStartResp>(
      request, pb::CMD_MEETING_OP_ACTIVE_BY_PRESENTER, kImmStartName,
      CgiReplyCallback<pb::VoipMeetingOpImmStartResp>(), true, false);
}

}  // namespace meeting
