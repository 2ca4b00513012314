/*
 * Turns picker options, user ids and widget geometry into JSON requests to the main client, sends
 * some of them and acts on the contact picker's reply. The builders only fill an object; the
 * senders for the contact and conversation pickers first take the widget out of full screen, then
 * build the data and pass it on. The contact picker's answer comes back through a bound function
 * that enables the owner again before it reads the picks and runs the options' callback. Sharing
 * hands the current meeting service's request object, or a getter for it, to the share flow. The
 * request builders share one JSON builder.
 */
#include "model/ipc_requests.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "base/bind.h"
#include "base/common_utils.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "utils/ipc/ipc_commands.h"

namespace zuv {

namespace {

// Text, not a number or a boolean: it goes out as "flipped":"1".
const char kFlipped[] = "1";

// One builder for every request of the meeting UI; its pool lives as long
// as the process, as the objects it made may still be on their way out.
lumora::json::JsonBuilder& RequestBuilder() {
  static lumora::json::JsonBuilder* builder = new lumora::json::JsonBuilder();
  return *builder;
}

// Goes through the widget's parents, so a child gives its place on the screen and not its offset
// in the parent.
QPoint GlobalTopLeft(QWidget* widget) {
  return widget->mapToGlobal(QPoint(0, 0));
}

// Integer halves: a widget 640 by 480 at (100, 200) gives (420, 440), and a width of 31 adds 15.
QPoint Centre(QWidget* widget) {
  return GlobalTopLeft(widget) + QPoint(widget->width() / 2, widget->height() / 2);
}

void LeaveFullscreen(QWidget* widget) {
  if (cu::checkWindowFullscreen(widget))
    cu::exitFullscreen(widget);
}

// With no service or no meeting info the text is empty, so the request still carries its
// "conversationId".
std::string ConversationIdOfCurrentMeeting() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  return info ? info->conversation_id : std::string();
}

// ShareToConversations passes this function itself, so the lookup and the warning happen when the
// share flow calls it, not when the picker opens.
meeting::MeetingCgiRequests* CurrentMeetingRequests() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service) {
    LOG(WARNING) << "[logic] no meeting service: the meeting card is not sent";
    return nullptr;
  }
  return service->cgi_requests();
}

// Decimal texts: a JSON number would lose the low digits of a vid in the
// main client's reader.
std::shared_ptr<lumora::json::JsonArray> IdTexts(const std::vector<uint64_t>& ids) {
  std::shared_ptr<lumora::json::JsonArray> array = RequestBuilder().CreateArray();
  for (uint64_t id : ids)
    array->AddMember(std::to_string(id));
  return array;
}

// Enables the owner first, whatever the reply holds, so that a cancelled picker or an empty reply
// does not leave it disabled.
void OnSelectUsersReplyFor(const SelectUsersOptions& options,
                           QPointer<QWidget> owner,
                           std::shared_ptr<rapidjson::Document> reply) {
  LOG(WARNING) << "[IPC] SelectUsersByIPC. setWidgetEnable:true";
  // The QPointer has turned null if the widget was destroyed while the picker was open.
  if (owner)
    owner->setEnabled(true);
  if (reply)
    OnSelectUsersReply(options, *reply);
}

}  // namespace

// The order of the calls is the order of the members sent. The unit test compares the whole list
// of names, so a new or moved member has to be changed there too.
JsonObjectPtr GetSelectUserByIPCRequest(QWidget* owner, const SelectUsersOptions& options) {
  JsonObjectPtr data = RequestBuilder().CreateObject();
  data->AddMember("showExternalUsers", options.showExternalUsers);
  data->AddMember("showChirraUsers", options.showChirraUsers);
  data->AddMember("showConversationUsers", options.showConversationUsers);
  data->AddMember("showCircleUsers", options.showCircleUsers);
  data->AddMember("allowMultiSelect", options.allowMultiSelect);
  data->AddMember("hideOrganization", options.hideOrganization);
  data->AddMember("isForTransferMeetingMaster", options.isForTransferMeetingMaster);
  data->AddMember("no_encrypt_response", true);
  data->AddMember("maxSelectCount", static_cast<int>(options.maxSelectCount));
  data->AddMember("windowTitle", options.windowTitle);
  data->AddMember("emptySelectionTips", options.emptySelectionTips);
  data->AddMember("meetingControl", options.meetingControl);
  data->AddMember("forMeeting", true);
  // The main client takes the window id as a 32-bit number.
  data->AddMember("ownerWindow", static_cast<int>(static_cast<int32_t>(cu::getQWidgetWindowId(owner))));
  data->AddMember("conversationId", ConversationIdOfCurrentMeeting());
  data->AddMember("showGroupChatFolder", options.showGroupChatFolder);
  // An empty list is left out rather than sent as []. The set is copied to a vector for IdTexts
  // and keeps its numeric order.
  if (!options.disabledUserIds.empty()) {
    data->AddMember("disabledUserIds",
                    IdTexts(std::vector<uint64_t>(options.disabledUserIds.begin(),
                                                  options.disabledUserIds.end())));
  }
  if (!options.additionalUserIds.empty())
    data->AddMember("additionalUserIds", IdTexts(options.additionalUserIds));
  AssignRequestXYPos(owner, data);
  return data;
}

void AssignRequestXYPos(QWidget* widget, const JsonObjectPtr& data) {
  // Lets GetSelectUserByIPCRequest pass on a null owner without a check of its own.
  if (!widget || !data)
    return;
  const QPoint centre = Centre(widget);
  data->AddMember("positionX", centre.x());
  data->AddMember("positionY", centre.y());
}

// Full screen is left before the request is built, because the request takes its position from the
// widget's geometry at that moment.
void SelectUsersByIPC(QWidget* owner, const SelectUsersOptions& options) {
  LeaveFullscreen(owner);
  if (owner)
    owner->setEnabled(false);
  LOG(WARNING) << "[IPC] SelectUsersByIPC. setWidgetEnable:false";
  // The bound function keeps its own copy of the options, so the caller's may go away before the
  // reply.
  IPCCommands::GetInstance()->SelectUserByIPC(
      GetSelectUserByIPCRequest(owner, options),
      base::Bind(&OnSelectUsersReplyFor, options, QPointer<QWidget>(owner)));
}

// The picks sit two levels down: {"data": {"data": {"selectedContacts": [...]}}}. Without either
// level the callback is not called.
void OnSelectUsersReply(const SelectUsersOptions& options, const rapidjson::Value& reply) {
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* picked = nullptr;
  if (!GetJsonObjectFromJsonObject(reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &picked)) {
    LOG(WARNING) << "[IPC] SelectUsersByIPC: the reply has no data";
    return;
  }
  // A reply without "isOkClick" counts as confirmed; an explicit false ends the flow.
  if (!GetBoolFromJsonObjectDefault(*picked, "isOkClick", true)) {
    LOG(WARNING) << "[IPC] SelectUsersByIPC: cancelled";
    return;
  }
  // Calling an empty std::function would throw.
  if (!options.callback)
    return;
  // Static, as the lambda below returns a reference to it.
  static const rapidjson::Value kNull;
  // A member of another type also gives the null, so a callback has to check IsArray() before it
  // walks a list.
  auto array = [picked](const char* key) -> const rapidjson::Value& {
    const rapidjson::Value* value = nullptr;
    return GetJsonArrayFromJsonObject(*picked, key, &value) ? *value : kNull;
  };
  // The arrays still belong to the reply: a callback that needs them later must copy what it
  // wants.
  options.callback(options, array("selectedContacts"), array("selectedExternalContacts"),
                   array("selectedChirraContacts"));
}

// The position is taken as given and the widget is not read, so it may be null.
JsonObjectPtr GetShowUserProfileByIPCRequest(QWidget* /*widget*/, uint64_t vid, const QPoint& pos) {
  JsonObjectPtr data = RequestBuilder().CreateObject();
  data->AddMember("vid", std::to_string(vid));
  data->AddMember("positionX", pos.x());
  data->AddMember("positionY", pos.y());
  data->AddMember("flipped", kFlipped);
  data->AddMember("docId", "");
  return data;
}

void ShowUserProfileAtPos(QWidget* widget, uint64_t vid, const QPoint& pos) {
  IPCCommands::GetInstance()->ShowUserInfoWindowByIPC(GetShowUserProfileByIPCRequest(widget, vid, pos),
                                                      IPCReplyCallback());
}

JsonObjectPtr GetSelectConversationsByIPCRequest(QWidget* widget) {
  JsonObjectPtr data = RequestBuilder().CreateObject();
  data->AddMember("no_encrypt_response", true);
  data->AddMember("convertConversationIdToRoomId", true);
  if (widget) {
    AssignRequestXYPos(widget, data);
    data->AddMember("flipped", kFlipped);
  }
  return data;
}

void ShareToConversations(QWidget* widget, uint64_t meeting_id) {
  ShareToConversations(widget, meeting_id, &CurrentMeetingRequests);
}

void ShareToConversations(QWidget* widget,
                          uint64_t meeting_id,
                          const MeetingRequestsGetter& requests) {
  LeaveFullscreen(widget);
  PickConversationsAndShare(requests, meeting_id, GetSelectConversationsByIPCRequest(widget));
}

// Looks the service up at once, unlike the conversation picker, which takes a getter.
void ShareMeetingToUsers(uint64_t meeting_id, const std::vector<uint64_t>& users) {
  ShareMeetingToUsers(CurrentMeetingRequests(), meeting_id, users);
}

void ShareMeetingToRoomIds(uint64_t meeting_id, const std::vector<uint64_t>& rooms) {
  ShareMeetingToRoomIds(CurrentMeetingRequests(), meeting_id, rooms);
}

JsonObjectPtr GetSelectWindowByIPCRequest(QWidget* widget) {
  JsonObjectPtr data = RequestBuilder().CreateObject();
  data->AddMember("no_encrypt_response", true);
  if (widget) {
    AssignRequestXYPos(widget, data);
    data->AddMember("flipped", kFlipped);
  }
  return data;
}

// Unlike the other pickers, this one gets the widget's bottom left corner and its size: 640 by 480
// at (100, 200) gives position (100, 680).
JsonObjectPtr GetMainWindowByIPCRequest(QWidget* widget) {
  JsonObjectPtr data = RequestBuilder().CreateObject();
  data->AddMember("no_encrypt_response", true);
  if (widget) {
    const QPoint top_left = GlobalTopLeft(widget);
    data->AddMember("positionX", top_left.x());
    data->AddMember("positionY", top_left.y() + widget->height());
    data->AddMember("windowWidth", widget->width());
    data->AddMember("windowHeight", widget->height());
    data->AddMember("flipped", kFlipped);
  }
  return data;
}

}  // namespace zuv
