/*
 * Shares a meeting in two ways, both over asynchronous requests. For the link, the server's reply
 * is put into a translated invitation and handed to the caller's sink. For the card, the main
 * client's picker is opened over IPC, the ids are read from its JSON reply, and one request is
 * sent for each user and room. That path asks its getter for the requests object only once the
 * reply is there, because the service may have changed while the picker was open.
 */
#include "utils/meeting_flows/share_meeting.h"

#include <limits>

#include <QCoreApplication>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace pb = meeting::cgi::pb;

namespace {

constexpr uint32_t kShareUrlType = 1;
constexpr int32_t kMeetingCardForward = 1;

}  // namespace

QString MeetingInvitationText(const QString& topic, const QString& time_text, const QString& url) {
  // Qt looks the translation up by this context and the exact source text. Changing either one
  // makes the lookup miss, and the English text is then shown.
  const QString invitation = QCoreApplication::translate(
      "zuv::ShareMeeting",
      "Invite you to join Lumora meeting\nMeeting subject: %1 \nMeeting time: %2 \n"
      "Tap the URL to join the meeting: %3 ");
  // One pass: a topic holding "%2" stays as it is.
  return invitation.arg(topic, time_text, url);
}

void CopyMeetingShareUrl(meeting::MeetingCgiRequests* requests,
                         uint64_t meeting_id,
                         const QString& topic,
                         const QString& time_text,
                         const ShareTextSink& sink) {
  if (!requests)
    return;
  pb::GetMeetingShareUrlReq request;
  request.set_meeting_id(meeting_id);
  request.set_type(kShareUrlType);
  // The three bound values are stored as copies and come first in the callback's parameters;
  // error, message and response follow when the reply arrives.
  requests->GetMeetingShareUrl(request, base::Bind(&OnGetMeetingShareUrlResult, topic, time_text, sink));
}

void OnGetMeetingShareUrlResult(const QString& topic,
                                const QString& time_text,
                                const ShareTextSink& sink,
                                long long error,
                                const std::string& message,
                                const pb::GetMeetingShareUrlRsp& response) {
  LOG(WARNING) << "[logic] OnGetMeetingShareUrlResult " << ", errCode:" << error << ", errMsg:" << message;
  // A failed request ends here, so neither the sink nor the statistic below sees it.
  if (error != 0)
    return;
  const QString text = MeetingInvitationText(
      topic, time_text,
      QString::fromUtf8(response.share_url().data(), static_cast<int>(response.share_url().size())));
  if (sink)
    sink(text);
  QdxOssUtil::LogOfflineKV(kMeetingStatKey, "meeting_hurl", 0);
}

uint64_t IdFromText(const std::string& text) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t id = 0;
  for (char c : text) {
    // Reading stops at the first character that is no digit, and nothing is skipped before it:
    // "42abc" gives 42, while " 42" and "-5" give 0.
    if (c < '0' || c > '9')
      break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checked before multiplying, since unsigned arithmetic would wrap silently. With id
    // 1844674407370955161, a next digit of 5 still fits and gives exactly the maximum; a 6 would
    // exceed it and returns the maximum here.
    if (id > (kMax - digit) / 10)
      return kMax;  // too long: saturates, as the C reader does
    id = id * 10 + digit;
  }
  return id;
}

// The ids sit two levels down: {"data":{"data":{"selectedUserIds":["12"]}}} appends 12 to users.
// The vectors are added to, not cleared, and stay untouched when the result is false.
bool ReadPickedConversations(const rapidjson::Value& reply,
                             std::vector<uint64_t>* users,
                             std::vector<uint64_t>* rooms) {
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* inner = nullptr;
  if (!GetJsonObjectFromJsonObject(reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    return false;
  }
  for (const std::string& text : GetStringsFromJsonObject(*inner, "selectedUserIds"))
    users->push_back(IdFromText(text));
  for (const std::string& text : GetStringsFromJsonObject(*inner, "selectedRoomIds"))
    rooms->push_back(IdFromText(text));
  return true;
}

void ShareMeetingToUsers(meeting::MeetingCgiRequests* requests,
                         uint64_t meeting_id,
                         const std::vector<uint64_t>& users) {
  if (!requests)
    return;
  // The requests do not wait for one another, so a failure for one user does not keep the card
  // from the rest. The statistics count cards requested, whatever the outcome.
  for (uint64_t user : users) {
    pb::MeetingPersonalFormReSendCardReq request;
    request.set_type(kMeetingCardForward);
    request.set_meeting_id(meeting_id);
    request.set_id(user);
    requests->MeetingPersonalFormReSendCard(request, base::Bind(&OnShareMeetingResult));
    QdxOssUtil::LogOfflineKV(kMeetingStatKey, "meeting_hlt", 0);
    if (IsChirraUserId(user))
      QdxOssUtil::LogOfflineKV(kMeetingStatKey, "meeting_hhcvid", 0);
  }
}

void ShareMeetingToRoomIds(meeting::MeetingCgiRequests* requests,
                           uint64_t meeting_id,
                           const std::vector<uint64_t>& rooms) {
  if (!requests)
    return;
  for (uint64_t room : rooms) {
    pb::MeetingPersonalFormReSendCardReq request;
    request.set_type(kMeetingCardForward);
    request.set_meeting_id(meeting_id);
    // A room goes into roomid where a user goes into id; apart from that the two requests are
    // built alike.
    request.set_roomid(room);
    requests->MeetingPersonalFormReSendCard(request, base::Bind(&OnShareMeetingResult));
  }
}

void OnShareMeetingResult(long long error,
                          const std::string& message,
                          const pb::MeetingPersonalFormReSendCardResp& /*response*/) {
  LOG(WARNING) << "OnShareMeetingResult: errCode=" << error << ", errMsg=" << message;
}

void ShareToPickedConversations(meeting::MeetingCgiRequests* requests,
                                uint64_t meeting_id,
                                const rapidjson::Value& reply) {
  std::vector<uint64_t> users;
  std::vector<uint64_t> rooms;
  if (!ReadPickedConversations(reply, &users, &rooms)) {
    LOG(WARNING) << "[logic] ShareToConversations: the picker's reply has no data";
    return;
  }
  // An empty selection of either kind is skipped, and a reply with no ids at all sends nothing.
  if (!users.empty())
    ShareMeetingToUsers(requests, meeting_id, users);
  if (!rooms.empty())
    ShareMeetingToRoomIds(requests, meeting_id, rooms);
}

void PickConversationsAndShare(const MeetingRequestsGetter& requests,
                               uint64_t meeting_id,
                               std::shared_ptr<lumora::json::JsonObject> picker_data) {
  if (!picker_data)
    picker_data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  // The lambda captures nothing; the getter and the meeting id are bound as copies and so last
  // until the picker answers. If the getter then returns null, the two share functions return
  // without sending.
  IPCCommands::GetInstance()->SelectConversationsByIPC(
      picker_data,
      base::Bind(
          [](MeetingRequestsGetter getter, uint64_t id, std::shared_ptr<rapidjson::Document> reply) {
            if (reply && getter)
              ShareToPickedConversations(getter(), id, *reply);
          },
          requests, meeting_id));
}

}  // namespace zuv
