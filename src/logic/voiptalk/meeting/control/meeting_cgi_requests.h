// meeting::MeetingCgiRequests: the meeting CGIs the meeting service sends
// besides booking and opening a room (look-up, host control and its
// acknowledgement, adding members, the share link, the meeting card, the
// presenter's immediate start) and what it does with their replies. Every request goes
// through the owner's SendCGIRequest; every reply comes back as (error,
// message, response) on the owner's thread, and not at all once the owner
// or this object is gone.
//
//   MeetingCgiRequests requests(meeting_service, meeting_service);
//   requests.GetMeetingShareUrl(request, base::Bind(&OnShareUrl, ...));
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_MEETING_CGI_REQUESTS_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_MEETING_CGI_REQUESTS_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/simple_service_base/simple_service_base.h"
#include "meeting_cgi.pb.h"

namespace meeting {

class VoipInterface;

template <typename Rsp>
using CgiReplyCallback = base::Callback<void(long long, const std::string&, const Rsp&)>;

// The one-line text form of a message, as the log lines show it.
std::string OneLine(const google::protobuf::Message& message);

class MeetingCgiRequests {
 public:
  // What the replies need of the meeting service.
  class Delegate {
   public:
    // The current VoIP interface; null when none is current.
    virtual VoipInterface* CurrentVoipInterface() = 0;
    // Hands members that joined the meeting by CGI to the room.
    virtual void AddMembersToRoom(const std::vector<model::pb::PVMergeMember>& members) = 0;
    // Statistics of a host-control request, after its reply.
    virtual void ReportControl(const cgi::pb::PVControlReq& request) = 0;

   protected:
    ~Delegate() = default;
  };

  // |sender| carries the requests; both must outlive this object.
  MeetingCgiRequests(service::SimpleServiceBase* sender, Delegate* delegate);
  ~MeetingCgiRequests();
  MeetingCgiRequests(const MeetingCgiRequests&) = delete;
  MeetingCgiRequests& operator=(const MeetingCgiRequests&) = delete;

  int GetMeetingInfoById(uint64_t meeting_id,
                         const CgiReplyCallback<cgi::pb::GetMeetingInfoByIdRsp>& callback);
  int MeetingControl(const cgi::pb::PVControlReq& request,
                     const CgiReplyCallback<cgi::pb::PVControlResp>& callback);
  int MeetingControlAck(const cgi::pb::PVControlAckReq& request,
                        const CgiReplyCallback<cgi::pb::PVControlAckResp>& callback);
  int MeetingAddMember(const cgi::pb::VoipMeetingAddMemberReq& request,
                       const CgiReplyCallback<cgi::pb::VoipMeetingAddMemberRsp>& callback);
  int GetMeetingShareUrl(const cgi::pb::GetMeetingShareUrlReq& request,
                         const CgiReplyCallback<cgi::pb::GetMeetingShareUrlRsp>& callback);
  int MeetingPersonalFormReSendCard(
      const cgi::pb::MeetingPersonalFormReSendCardReq& request,
      const CgiReplyCallback<cgi::pb::MeetingPersonalFormReSendCardResp>& callback);
  // The presenter tells the server that the booked meeting starts now; the
  // reply is dropped.
  void RemarkStartMeeting();

 private:
  void OnControlReply(const cgi::pb::PVControlReq& request,
                      const CgiReplyCallback<cgi::pb::PVControlResp>& callback,
                      long long error,
                      const std::string& message,
                      const cgi::pb::PVControlResp& response);
  void OnAddMemberReply(const cgi::pb::VoipMeetingAddMemberReq& request,
                        const CgiReplyCallback<cgi::pb::VoipMeetingAddMemberRsp>& callback,
                        long long error,
                        const std::string& message,
                        const cgi::pb::VoipMeetingAddMemberRsp& response);

  service::SimpleServiceBase* const sender_;
  Delegate* const delegate_;
  base::WeakPtrFactory<MeetingCgiRequests> weak_factory_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_MEETING_CGI_REQUESTS_H_
