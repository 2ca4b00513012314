#include "utils/ipc/ipc_commands.h"

#include "base/bind.h"
#include "base/logging.h"
#include "utils/ipc/ipc_loop.h"

namespace ipc {
namespace command {

const char kIsActive[] = "lumora_isActive";
const char kGetSoloAppVCode[] = "lumora_getSoloAppVCode";
const char kMeetingAppWindowShow[] = "lumora_meetingAppWindowShow";
const char kRwConferenceQuitKey[] = "lumora_rwConferenceQuitKey";
const char kViewProfile[] = "lumora_viewProfile";
const char kSelectContacts[] = "lumora_selectContacts";
const char kSelectConversations[] = "lumora_selectConversations";
const char kGetZuvMeetingConfig[] = "lumora_getZuvMeetingConfig";
const char kSetZuvMeetingConfig[] = "lumora_setZuvMeetingConfig";
const char kGetContactsInfo[] = "lumora_getContactsInfo";
const char kGetPlennoEnabled[] = "lumora_getPlennoEnabled";
const char kShowMeetingSummary[] = "lumora_showMeetingSummary";
const char kShowDockWindow[] = "lumora_showDockWindow";
const char kCloseDockWindow[] = "lumora_closeDockWindow";
const char kShowSelectWindow[] = "lumora_showSelectWindow";
const char kSelectDocuments[] = "lumora_selectDocuments";
const char kHasMeetingDevice[] = "lumora_hasMeetingDevice";
const char kShowMeetingDevice[] = "lumora_showMeetingDevice";
const char kGetCommandInfo[] = "lumora_getCommandInfo";

const char kDidLogin[] = "lumora_didLogin";
const char kDidLogout[] = "lumora_didLogout";
const char kDidRefreshAvatar[] = "lumora_didRefreshAvatar";
const char kZuvInvoke[] = "lumora_zuv_invoke";

}  // namespace command
}  // namespace ipc

namespace {

void OnReply(const std::string& reply_log,
             const IPCReplyCallback& callback,
             std::shared_ptr<rapidjson::Document> reply) {
  if (!reply_log.empty())
    LOG(WARNING) << reply_log;
  if (!callback.is_null())
    callback.Run(reply);
}

}  // namespace

// static
IPCCommands* IPCCommands::GetInstance() {
  static IPCCommands* instance = new IPCCommands();  // never destroyed
  return instance;
}

IPCCommands::IPCCommands() {
  IPCLoop::GetInstance()->Start();
}

IPCCommands::~IPCCommands() = default;

void IPCCommands::EstablishIPC() {
  IPCLoop::GetInstance()->Start();
}

void IPCCommands::Send(const std::string& command,
                       JsonObjectPtr data,
                       const std::string& reply_log,
                       const ReplyCallback& callback) {
  IPCLoop* loop = IPCLoop::GetInstance();
  if (!data)
    data = loop->CreateNewRequestJSONData();
  auto request = loop->CreateNewRequestJSONCommand(command, data,
                                                   base::Bind(&OnReply, reply_log, callback));
  loop->SendIPCRequest(request);
}

void IPCCommands::LoginByIPC(const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::LoginByIPC";
  Send(ipc::command::kGetSoloAppVCode, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
       "[IPC] fetchVCodeByIPC callback", callback);
}

void IPCCommands::ShowUserInfoWindowByIPC(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::ShowUserInfoWindowByIPC";
  Send(ipc::command::kViewProfile, data, std::string(), callback);
}

void IPCCommands::GetUserInfoByIPC(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::GetUserInfoByIPC";
  Send(ipc::command::kGetContactsInfo, data,
       "[IPC] GetUserInfoByIPC CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::SelectUserByIPC(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::SelectUserByIPC";
  Send(ipc::command::kSelectContacts, data,
       "[IPC] SelectUserByIPC CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::SelectConversationsByIPC(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::SelectConversationsByIPC";
  Send(ipc::command::kSelectConversations, data,
       "[IPC] SelectConversationsByIPC CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::GetCommandInfo(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::GetCommandInfo";
  Send(ipc::command::kGetCommandInfo, data,
       "[IPC] GetCommandInfo CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::GetHeartBeat(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::GetHeartBeat";
  Send(ipc::command::kIsActive, data,
       "[IPC] GetHeartBeat CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::ShowMeetingSummary(JsonObjectPtr data, const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands::ShowMeetingSummary";
  Send(ipc::command::kShowMeetingSummary, data,
       "[IPC] ShowMeetingSummary CreateNewRequestJSONCommand callback", callback);
}

void IPCCommands::CommonIPCCommand(const std::string& command,
                                   JsonObjectPtr data,
                                   const ReplyCallback& callback) {
  LOG(WARNING) << "[IPC] IPCCommands for " << command;
  Send(command, data, "[IPC] for " + command + " CreateNewRequestJSONCommand callback",
       callback);
}
