// IPCCommands: the one way the program asks the main client for something.
// Each request is a named command with a JSON data object; the reply comes
// back as the whole parsed package to a callback on the UI thread.
//
//   auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
//   data->AddMember("no_encrypt_response", true);
//   IPCCommands::GetInstance()->CommonIPCCommand(
//       ipc::command::kGetPlennoEnabled, data,
//       base::Bind(&Menu::OnPlennoEnabled, weak_menu));
//
// Nothing reports a failure back: a request that is not delivered or never
// answered never runs its callback, and a null callback is allowed. Callers
// that must notice keep a timer of their own.
//
// Threading: call from the UI thread; replies run on the UI thread, never
// inside the sending call.

#ifndef UTILS_IPC_IPC_COMMANDS_H_
#define UTILS_IPC_IPC_COMMANDS_H_

#include <memory>
#include <string>

#include "utils/ipc/ipc_package.h"

namespace ipc {
namespace command {

// The commands this program sends to the main client.
extern const char kIsActive[];                // heartbeat
extern const char kGetSoloAppVCode[];         // login code
extern const char kMeetingAppWindowShow[];
extern const char kRwConferenceQuitKey[];
extern const char kViewProfile[];
extern const char kSelectContacts[];
extern const char kSelectConversations[];
extern const char kGetZuvMeetingConfig[];
extern const char kSetZuvMeetingConfig[];
extern const char kGetContactsInfo[];
extern const char kGetPlennoEnabled[];
extern const char kShowMeetingSummary[];
extern const char kShowDockWindow[];
extern const char kCloseDockWindow[];
extern const char kShowSelectWindow[];
extern const char kSelectDocuments[];
extern const char kHasMeetingDevice[];
extern const char kShowMeetingDevice[];
extern const char kGetCommandInfo[];

// Commands the main client pushes on its own.
extern const char kDidLogin[];
extern const char kDidLogout[];
extern const char kDidRefreshAvatar[];
extern const char kZuvInvoke[];

}  // namespace command
}  // namespace ipc

class IPCCommands final {
 public:
  using ReplyCallback = IPCReplyCallback;
  using JsonObjectPtr = std::shared_ptr<lumora::json::JsonObject>;

  // Created on first use, never destroyed; creating it starts the IPC loop.
  static IPCCommands* GetInstance();

  IPCCommands(const IPCCommands&) = delete;
  IPCCommands& operator=(const IPCCommands&) = delete;

  // Starts the IPC loop again.
  void EstablishIPC();

  // "lumora_getSoloAppVCode" with a data object of its own.
  void LoginByIPC(const ReplyCallback& callback);
  void ShowUserInfoWindowByIPC(JsonObjectPtr data, const ReplyCallback& callback);
  void GetUserInfoByIPC(JsonObjectPtr data, const ReplyCallback& callback);
  void SelectUserByIPC(JsonObjectPtr data, const ReplyCallback& callback);
  void SelectConversationsByIPC(JsonObjectPtr data, const ReplyCallback& callback);
  void GetCommandInfo(JsonObjectPtr data, const ReplyCallback& callback);
  void GetHeartBeat(JsonObjectPtr data, const ReplyCallback& callback);
  void ShowMeetingSummary(JsonObjectPtr data, const ReplyCallback& callback);
  void CommonIPCCommand(const std::string& command,
                        JsonObjectPtr data,
                        const ReplyCallback& callback);

 private:
  IPCCommands();
  ~IPCCommands();

  // Records and sends |command|; |reply_log| (when not empty) is logged as
  // the reply arrives.
  void Send(const std::string& command,
            JsonObjectPtr data,
            const std::string& reply_log,
            const ReplyCallback& callback);
};

#endif  // UTILS_IPC_IPC_COMMANDS_H_
