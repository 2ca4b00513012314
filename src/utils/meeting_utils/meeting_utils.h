// The meeting's host and invitation actions as free functions: invite
// members again, invite users picked in the main client's contact picker,
// hand the host role to another member and end the meeting for everybody.
// The picker belongs to the main client (over IPC); the requests go to the
// server through the meeting service.
//
//   zuv::InviteUsers(invite_button);                 // picker, then the request
//   zuv::DoTransfer(window, [] { /* the role passed */ });
//   zuv::CloseMeeting(window, [] { /* ended for all */ });
//
// Every function asks for the meeting service afresh (GetCurrentMeetingInterface)
// and does nothing without it or without a current meeting. Failed
// requests show nothing: a failed close is only logged.
//
// Threading: the Qt main thread (client thread 0) only; the service and the
// IPC layer answer there.

#ifndef UTILS_MEETING_UTILS_MEETING_UTILS_H_
#define UTILS_MEETING_UTILS_MEETING_UTILS_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rapidjson/document.h"

class QWidget;

namespace meeting {
class MeetingMember;
class MeetingService;
namespace cgi {
namespace pb {
class VoipMeetingAddMemberReq;
class VoipMeetingAddMemberRsp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

struct SelectUsersOptions;

// The add types of an add-member request.
constexpr uint32_t VOIP_MEETING_ADD_TYPE_SELF = 1;
constexpr uint32_t VOIP_MEETING_ADD_TYPE_OTHER = 2;

// The UI's handle on the meeting service; null means none.
meeting::MeetingService* GetCurrentMeetingInterface();

// Invites these members again.
void InviteUsers(const std::vector<std::shared_ptr<meeting::MeetingMember>>& members);
// Invites the meeting's members of these vids; vids not in the meeting are
// skipped.
void InviteUsers(const std::vector<unsigned long long>& ids);
// Opens the contact picker over |widget|; the choice goes to
// OnSelectUserResult.
void InviteUsers(QWidget* widget);

void OnSelectUserResult(const SelectUsersOptions& options,
                        const rapidjson::Value& contacts,
                        const rapidjson::Value& external,
                        const rapidjson::Value& chirra);

// The request for the picked users, without the |excluded| vids.
std::shared_ptr<meeting::cgi::pb::VoipMeetingAddMemberReq> CreateAddMemberRequest(
    uint64_t meetingId,
    const std::set<unsigned long long>& excluded,
    const rapidjson::Value& contacts,
    const rapidjson::Value& external,
    const rapidjson::Value& chirra);
void AddUsersToRequestMembers(meeting::cgi::pb::VoipMeetingAddMemberReq& request,
                              const std::set<unsigned long long>& excluded,
                              const rapidjson::Value& users);
void AddChirraUsersToRequestMembers(meeting::cgi::pb::VoipMeetingAddMemberReq& request,
                                    const std::set<unsigned long long>& excluded,
                                    const rapidjson::Value& users);
void OnAddMemberResponse(long long error,
                         const std::string& message,
                         const meeting::cgi::pb::VoipMeetingAddMemberRsp& response);

// The joined members other than the host, in ascending vid order.
std::vector<unsigned long long> GetAvaliablePresentIds();
// The "id" of every picked user, contacts first.
std::vector<unsigned long long> GetIpcSelectUserIds(const rapidjson::Value& contacts,
                                                    const rapidjson::Value& external,
                                                    const rapidjson::Value& chirra);

// Opens the picker to choose the new host; |done| runs once the role passed.
void DoTransfer(QWidget* widget, const std::function<void()>& done);
void DoTransferPresent(QWidget* widget,
                       const std::function<void()>& done,
                       const SelectUsersOptions& options,
                       const rapidjson::Value& contacts,
                       const rapidjson::Value& external,
                       const rapidjson::Value& chirra);
// Ends the meeting for every member; |done| runs once the server agreed.
// Asks nothing: callers confirm first.
void CloseMeeting(QWidget* widget, const std::function<void()>& done);

// The "id" text of a picker entry as a vid: the leading decimal digits, 0
// without any.
unsigned long long IdFromPickerText(const std::string& text);

}  // namespace zuv

#endif  // UTILS_MEETING_UTILS_MEETING_UTILS_H_
