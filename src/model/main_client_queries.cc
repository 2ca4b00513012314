/*
 * Asks the main client over IPC and turns each JSON reply into a plain value for the caller. The
 * public functions bind their callback or context to a reply handler in the unnamed namespace. The
 * avatar query looks in a process-wide cache first, which its reply handler fills, while the
 * document switch is asked afresh on each call. The profile refresh instead writes the answer into
 * the meeting member's record and then tells that member's listeners.
 */
#include "model/main_client_queries.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/ipc_requests.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/json_utils.h"

namespace zuv {

namespace {

const char kSmallAvatarSize[] = "40";

using AvatarCache = std::unordered_map<uint64_t, std::string>;

// Built on first use and kept for the life of the process. Entries are added but not removed, so
// it grows by one for each vid that got a path.
AvatarCache& SmallAvatarCache() {
  static AvatarCache cache = [] {
    AvatarCache made;
    made.max_load_factor(1.0f);
    return made;
  }();
  return cache;
}

// The object at "data"."data" of a reply, or null.
const rapidjson::Value* ReplyPayload(const std::shared_ptr<rapidjson::Document>& reply) {
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* payload = nullptr;
  // The tests run left to right: the null check must come before *reply, and outer is usable only
  // after the first lookup succeeded.
  if (!reply || !GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &payload)) {
    return nullptr;
  }
  return payload;
}

// Hands the path on before caching it, so a repeat query made inside the first callback goes out
// over IPC again. When two queries for one vid overlap, each callback gets its own reply's path,
// but the cache keeps the one that arrived first.
void OnSmallAvatarReply(uint64_t vid,
                        const SmallAvatarCallback& callback,
                        std::shared_ptr<rapidjson::Document> reply) {
  std::string path;
  const rapidjson::Value* payload = ReplyPayload(reply);
  const rapidjson::Value* contacts = nullptr;
  if (payload && GetJsonArrayFromJsonObject(*payload, "contacts", &contacts)) {
    // The last contact with a path wins.
    for (const rapidjson::Value& contact : contacts->GetArray())
      GetStringFromJsonObject(contact, "imagePath", path);
  }
  if (callback)
    callback(path);
  if (path.empty()) {
    LOG(WARNING) << "ipc failed to find url" << ", vid:" << vid;
    return;
  }
  SmallAvatarCache().emplace(vid, path);  // an earlier path stays
}

void OnProfileUserInfo(std::shared_ptr<meeting::MeetingInfo> info,
                       uint64_t vid,
                       const meeting::LumoraUserInfoList& users) {
  // One vid was asked for, so only a list of exactly one non-null record counts as an answer.
  if (users.size() != 1 || !users[0])
    return;
  // Looked up when the reply arrives, not when the query was sent, because the member may have
  // left in between.
  auto found = info->members.find(vid);
  if (found == info->members.end() || !found->second) {
    LOG(WARNING) << "[ShowUserProfileAndRefreshUser] Can't find this member. vid = " << vid
                 << "members.size = " << info->members.size();
    return;
  }
  const meeting::LumoraMemberInfo& answer = *users[0];
  meeting::MeetingMember* member = found->second.get();
  // The member's own record, which LumoraMemberInfo() hands out read-only.
  auto& record = const_cast<meeting::LumoraMemberInfo&>(member->LumoraMemberInfo());
  record.image_path = answer.image_path;
  record.small_image_path =
      answer.small_image_path.empty() ? answer.image_path : answer.small_image_path;
  LOG(WARNING) << "[ShowUserProfileAndRefreshUser] OnLumoraMemberInfoChanged vid = " << vid
               << "path=" << answer.image_path;
  // Listeners get a snapshot, so a change to the record during the notification does not alter
  // what later listeners see.
  const meeting::LumoraMemberInfo copy = record;
  member->listeners().NotifyObservers(&meeting::MemberListener::OnLumoraMemberInfoChanged, copy);
}

void OnPlennoEnabledReply(const PlennoEnabledCallback& callback,
                          std::shared_ptr<rapidjson::Document> reply) {
  // Stays true unless the payload holds a real boolean; the number 0, for instance, leaves it
  // alone.
  bool enabled = true;
  if (const rapidjson::Value* payload = ReplyPayload(reply))
    GetBoolFromJsonObject(*payload, "plenno_enabled", enabled);
  if (callback)
    callback(enabled);
}

}  // namespace

void GetUserSmallAvatarPathByIPC(uint64_t vid, const SmallAvatarCallback& callback) {
  AvatarCache& cache = SmallAvatarCache();
  auto cached = cache.find(vid);
  if (cached != cache.end()) {
    LOG(WARNING) << "small avatar hit cache" << ", vid:" << vid;
    if (callback)
      callback(cached->second);
    return;
  }
  IPCLoop* loop = IPCLoop::GetInstance();
  auto data = loop->CreateNewRequestJSONData();
  data->AddMember("docId", "");
  data->AddMember("no_encrypt_response", true);
  auto contacts = loop->CreateNewRequestJSONArray();
  contacts->AddMember(std::to_string(vid));
  data->AddMember("contacts", contacts);
  data->AddMember("avatar_size", kSmallAvatarSize);
  LOG(WARNING) << "GetUserSmallAvatarPathByIPC" << ", vid:" << vid;
  IPCCommands::GetInstance()->GetUserInfoByIPC(data,
                                               base::Bind(&OnSmallAvatarReply, vid, callback));
}

void ShowUserProfileAndRefreshUser(QWidget* widget, uint64_t vid, const QPoint& position) {
  ShowUserProfileAtPos(widget, vid, position);
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // The card has been requested by now, so having no meeting drops only the refresh.
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  if (!info)
    return;
  // Binding info keeps the meeting record alive until the reply, even if the service has let go of
  // it.
  meeting::MeetingService::FetchLumoraUserInfoThroIPC(std::vector<uint64_t>{vid},
                                                      info->conversation_id,
                                                      base::Bind(&OnProfileUserInfo, info, vid));
}

void GetPlennoEnabled(const PlennoEnabledCallback& callback) {
  IPCCommands::GetInstance()->CommonIPCCommand(ipc::command::kGetPlennoEnabled,
                                               IPCLoop::GetInstance()->CreateNewRequestJSONData(),
                                               base::Bind(&OnPlennoEnabledReply, callback));
}

}  // namespace zuv
