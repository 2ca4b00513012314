// The invite menu's two ways of sharing a meeting: copying an invitation
// with the meeting's share link, and sending the meeting card to users and
// group chats picked in the main client's conversation picker.
//
//   zuv::CopyMeetingShareUrl(requests, meeting_id, topic, time_text,
//                            [](const QString& text) { clipboard->setText(text); });
//   zuv::PickConversationsAndShare(requests_getter, meeting_id, picker_data);
//
// A null |requests| (no meeting service) does nothing. Failures are only
// logged; the user sees nothing.
//
// Threading: client thread 0 (the Qt main thread) only.

#ifndef UTILS_MEETING_FLOWS_SHARE_MEETING_H_
#define UTILS_MEETING_FLOWS_SHARE_MEETING_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"
#include "model/current_login.h"
#include "rapidjson/document.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

constexpr int32_t kMeetingStatKey = 79505634;

// Receives the finished invitation (the UI puts it on the clipboard).
using ShareTextSink = std::function<void(const QString&)>;
// The meeting service's requests at the time the picker answers; may be null.
using MeetingRequestsGetter = std::function<meeting::MeetingCgiRequests*()>;

// The translated invitation with the topic, time and link filled in.
QString MeetingInvitationText(const QString& topic, const QString& time_text, const QString& url);

void CopyMeetingShareUrl(meeting::MeetingCgiRequests* requests,
                         uint64_t meeting_id,
                         const QString& topic,
                         const QString& time_text,
                         const ShareTextSink& sink);
void OnGetMeetingShareUrlResult(const QString& topic,
                                const QString& time_text,
                                const ShareTextSink& sink,
                                long long error,
                                const std::string& message,
                                const meeting::cgi::pb::GetMeetingShareUrlRsp& response);

// A decimal id text read as far as its leading digits go (0 without any).
uint64_t IdFromText(const std::string& text);

// The user and room ids of a conversation-picker reply package; false when
// either "data" level is missing.
bool ReadPickedConversations(const rapidjson::Value& reply,
                             std::vector<uint64_t>* users,
                             std::vector<uint64_t>* rooms);

void ShareMeetingToUsers(meeting::MeetingCgiRequests* requests,
                         uint64_t meeting_id,
                         const std::vector<uint64_t>& users);
void ShareMeetingToRoomIds(meeting::MeetingCgiRequests* requests,
                           uint64_t meeting_id,
                           const std::vector<uint64_t>& rooms);
void OnShareMeetingResult(long long error,
                          const std::string& message,
                          const meeting::cgi::pb::MeetingPersonalFormReSendCardResp& response);

// Sends the card to the users first, then to the rooms, of a picker reply.
void ShareToPickedConversations(meeting::MeetingCgiRequests* requests,
                                uint64_t meeting_id,
                                const rapidjson::Value& reply);
// Opens the main client's conversation picker ("lumora_selectConversations")
// with |picker_data| (an empty object when null) and shares the meeting to
// what was picked. The meeting UI's ShareToConversations (model/ipc_requests.h)
// fills the data in.
void PickConversationsAndShare(const MeetingRequestsGetter& requests,
                               uint64_t meeting_id,
                               std::shared_ptr<lumora::json::JsonObject> picker_data);

}  // namespace zuv

#endif  // UTILS_MEETING_FLOWS_SHARE_MEETING_H_
