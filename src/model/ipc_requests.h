// The meeting windows' requests to the main client's own UI: its contact
// picker, conversation picker, profile card, window picker and document
// picker. Builds each request's JSON data, places the main client's window
// relative to ours and turns the pickers' replies into actions.
//
//   zuv::SelectUsersOptions options;
//   options.allowMultiSelect = true;
//   options.maxSelectCount = 50;
//   options.disabledUserIds = {self_vid};
//   options.callback = [](const zuv::SelectUsersOptions&, const rapidjson::Value& contacts,
//                         const rapidjson::Value& external, const rapidjson::Value& chirra) {...};
//   zuv::SelectUsersByIPC(invite_button, options);   // the button stays disabled until the reply
//
//   zuv::ShowUserProfileAtPos(nullptr, vid, QCursor::pos());
//   zuv::ShareToConversations(menu, meeting_id);      // the meeting card goes to what is picked
//
// Positions are in Qt's global coordinates; the centre of a widget is its
// global top-left corner plus half its width and height.
//
// A picker that the main client never answers leaves its owner disabled:
// there is no time-out. A cancelled picker and a reply without its data end
// the flow with a log line.
//
// Threading: client thread 0 (the Qt main thread) only; the replies come
// back there.

#ifndef MODEL_IPC_REQUESTS_H_
#define MODEL_IPC_REQUESTS_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPoint>

#include "rapidjson/document.h"
#include "utils/meeting_flows/share_meeting.h"
#include "utils/meeting_utils/json_utils.h"

class QWidget;

namespace zuv {

struct SelectUsersOptions;

// The picked contacts, external contacts and messenger contacts, each the
// reply's array as it is, or a JSON null when the reply has none.
using SelectUsersCallback = std::function<void(const SelectUsersOptions& options,
                                               const rapidjson::Value& contacts,
                                               const rapidjson::Value& external_contacts,
                                               const rapidjson::Value& chirra_contacts)>;

struct SelectUsersOptions {
  bool showExternalUsers = false;
  bool showChirraUsers = false;
  bool showConversationUsers = false;
  bool showCircleUsers = false;
  bool allowMultiSelect = false;
  bool showGroupChatFolder = false;
  bool hideOrganization = false;
  bool isForTransferMeetingMaster = false;
  bool meetingControl = false;
  int32_t maxSelectCount = 0;
  // Sent in ascending order.
  std::set<uint64_t> disabledUserIds;
  // Sent in the order given.
  std::vector<uint64_t> additionalUserIds;
  std::string windowTitle;
  std::string emptySelectionTips;
  // Not called when the user cancels. The reply may come after the caller
  // is gone: bind it to a guarded pointer (QPointer, a weak pointer).
  SelectUsersCallback callback;
};

using JsonObjectPtr = std::shared_ptr<lumora::json::JsonObject>;

// Data of "lumora_selectContacts". |owner| may be null: no window id and
// no position then.
JsonObjectPtr GetSelectUserByIPCRequest(QWidget* owner, const SelectUsersOptions& options);
// Adds "positionX" and "positionY", the centre of |widget|; nothing for null.
void AssignRequestXYPos(QWidget* widget, const JsonObjectPtr& data);
void SelectUsersByIPC(QWidget* owner, const SelectUsersOptions& options);
// What the contact picker's reply does once it is back (the owner is
// enabled again already). Split out so the reading can be tested alone.
void OnSelectUsersReply(const SelectUsersOptions& options, const rapidjson::Value& reply);

// Data of "lumora_viewProfile" for the card of |vid| at |pos|.
JsonObjectPtr GetShowUserProfileByIPCRequest(QWidget* widget, uint64_t vid, const QPoint& pos);
// Shows the card; the main client's reply is ignored.
void ShowUserProfileAtPos(QWidget* widget, uint64_t vid, const QPoint& pos);

// Data of "lumora_selectConversations"; |widget| may be null.
JsonObjectPtr GetSelectConversationsByIPCRequest(QWidget* widget);
// Opens the conversation picker beside |widget| and sends the meeting card
// to the picked users and rooms through the current meeting service.
void ShareToConversations(QWidget* widget, uint64_t meeting_id);
// As above with the meeting requests named; for tests.
void ShareToConversations(QWidget* widget,
                          uint64_t meeting_id,
                          const MeetingRequestsGetter& requests);
// The card to each user or room, through the current meeting service.
void ShareMeetingToUsers(uint64_t meeting_id, const std::vector<uint64_t>& users);
void ShareMeetingToRoomIds(uint64_t meeting_id, const std::vector<uint64_t>& rooms);

// Data of "lumora_showSelectWindow" (the sender adds "except_window") and
// of "lumora_selectDocuments"; |widget| may be null.
JsonObjectPtr GetSelectWindowByIPCRequest(QWidget* widget);
JsonObjectPtr GetMainWindowByIPCRequest(QWidget* widget);

}  // namespace zuv

#endif  // MODEL_IPC_REQUESTS_H_
