/*
 * Asks for user records over IPC and keeps the answers until a member picks them up. A fetch sorts
 * the vids into four lists; the reply is parsed into records that are both stored in a
 * process-wide cache and handed to the callback. A member's Take then moves its record out of that
 * cache into its own copy. The cache and the fetch counter have no lock.
 */
#include "logic/voiptalk/meeting/room/lumora_user_info.h"

#include <map>
#include <sstream>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/json_utils.h"

namespace meeting {

namespace {

constexpr uint64_t kInnerVidKind = 30;
constexpr uint64_t kExternalVidKind = 33;
constexpr uint64_t kExternalVidKind2 = 34;

std::map<uint64_t, std::shared_ptr<LumoraMemberInfo>>& Cache() {
  // Allocated once and never deleted, so the cache stays usable while other static objects are
  // destroyed at exit.
  static auto* cache = new std::map<uint64_t, std::shared_ptr<LumoraMemberInfo>>();
  return *cache;
}

// Numbers the fetches for the log.
int g_fetch_index = 0;

std::string ReadText(const rapidjson::Value& object, const char* key) {
  std::string text;
  ::GetStringFromJsonObject(object, key, text);
  return text;
}

// Leading decimal digits as a stream reads them; anything else gives 0.
uint64_t ParseVid(const std::string& text) {
  std::istringstream stream(text);
  uint64_t vid = 0;
  // "12ab" gives 12. A number too large for 64 bits fails the read, so it gives 0, not the largest
  // value.
  if (!(stream >> vid))
    return 0;
  return vid;
}

void ParseElement(const rapidjson::Value& element, LumoraUserInfoList* out) {
  const std::string vid_text = ReadText(element, "vid");
  const std::string name = ReadText(element, "name");
  const std::string corp_name = ReadText(element, "corpName");
  const long long corp_id = ::GetInt64FromJsonObjectDefault(element, "corpId", 0);
  LOG(WARNING) << "[IPC] ParseUserInfo vid:" << vid_text << " name:" << name
               << " corp_id:" << ReadText(element, "circleId") << " corpName:" << corp_name
               << " corpId:" << corp_id;
  // 0 stands for an unreadable vid, and such an element is dropped before it can reach the cache
  // or the list.
  const uint64_t vid = ParseVid(vid_text);
  if (vid == 0)
    return;
  auto info = std::make_shared<LumoraMemberInfo>();
  info->vid = vid;
  info->name = name;
  info->job = ReadText(element, "job");
  info->corp_name = corp_name;
  info->corp_id = corp_id;
  info->image_path = ReadText(element, "imagePath");
  info->small_image_path = ReadText(element, "smallImagePath");
  if (info->small_image_path.empty())
    info->small_image_path = info->image_path;
  info->colleague_remark = ReadText(element, "colleague_remark");
  // Any non-empty text counts as true; its content is not looked at.
  info->is_hcv_friend = !ReadText(element, "hcvFriend").empty();
  // Replaces an earlier record of the same vid. The cache and the list share one object, and this
  // must come before the move below, which empties |info|.
  Cache()[vid] = info;
  out->push_back(std::move(info));
}

void OnUserInfoReply(int index,
                     const LumoraUserInfoCallback& done,
                     std::shared_ptr<rapidjson::Document> reply) {
  LOG(WARNING) << "[IPC] GetUserInfoByIPC in RefreshLumoraUserInfo callback current_index="
               << index;
  // On a send failure the callback is not run at all. A null reply, or one without data, runs it
  // with an empty list.
  if (reply && IPCPackage::IsSendFailure(*reply)) {
    // Nothing was asked: the members' records stay as they are.
    LOG(WARNING) << "[IPC] GetUserInfoByIPC not sent, current_index=" << index;
    return;
  }
  LumoraUserInfoList records;
  if (reply)
    records = ParseLumoraUserInfoReply(*reply);
  if (!done.is_null())
    done.Run(records);
}

}  // namespace

void FetchLumoraUserInfoThroIPC(std::vector<uint64_t> vids,
                                const std::string& meeting_conv_id,
                                const LumoraUserInfoCallback& done) {
  auto data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  data->AddMember("docId", std::string());
  data->AddMember("no_encrypt_response", true);
  lumora::json::JsonBuilder builder;
  auto inner = builder.CreateArray();
  auto hcv = builder.CreateArray();
  auto external = builder.CreateArray();
  auto contacts = builder.CreateArray();
  std::string vid_string;
  for (uint64_t vid : vids) {
    const std::string text = std::to_string(vid);
    // The top 16 bits select the list: 8444249301319685 >> 48 is 30, so that vid goes to the inner
    // list. This test comes first and wins over IsHcvVid.
    const uint64_t kind = vid >> 48;
    if (kind == kInnerVidKind) {
      inner->AddMember(text);
      LOG(WARNING) << "RefreshLumoraUserInfo req applyInnerVidList:" << text;
    } else if (IsHcvVid(vid)) {
      hcv->AddMember(text);
      LOG(WARNING) << "RefreshLumoraUserInfo req applyHcvList:" << text;
    } else if (kind == kExternalVidKind || kind == kExternalVidKind2) {
      external->AddMember(text);
      LOG(WARNING) << "RefreshLumoraUserInfo req applyExternalVidList:" << text;
    } else {
      contacts->AddMember(text);
      LOG(WARNING) << "RefreshLumoraUserInfo req vid:" << text;
    }
    vid_string += text + ";";
  }
  // All four lists are sent, even those left empty.
  data->AddMember("contacts", contacts);
  data->AddMember("applyHcvList", hcv);
  data->AddMember("applyInnerVidList", inner);
  data->AddMember("applyExternalVidList", external);
  data->AddMember("meetingConvID", meeting_conv_id);
  const int index = g_fetch_index++;
  LOG(WARNING) << "[IPC] GetUserInfoByIPC in RefreshLumoraUserInfo current_index=" << index
               << " vid_string=" << vid_string;
  // Bind keeps its own copies of the index and the callback, so both outlive this call.
  IPCCommands::GetInstance()->GetUserInfoByIPC(data,
                                               base::Bind(&OnUserInfoReply, index, done));
}

LumoraUserInfoList ParseLumoraUserInfoReply(const rapidjson::Value& reply) {
  LumoraUserInfoList records;
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* data = nullptr;
  // The lists sit two levels down, under data.data. |outer| is only dereferenced once the first
  // look-up has succeeded.
  if (!::GetJsonObjectFromJsonObject(reply, "data", &outer) ||
      !::GetJsonObjectFromJsonObject(*outer, "data", &data)) {
    LOG(ERROR) << "RefreshLumoraUserInfo resp. has no data";
    return records;
  }
  for (const char* list : {"contacts", "applyHcvList", "applyInnerVidList",
                           "applyExternalVidList"}) {
    const rapidjson::Value* array = nullptr;
    // A missing list is skipped and the others are still read.
    if (!::GetJsonArrayFromJsonObject(*data, list, &array))
      continue;
    LOG(WARNING) << "RefreshLumoraUserInfo resp. " << list << " size:" << array->Size();
    for (const auto& element : array->GetArray())
      ParseElement(element, &records);
    LOG(WARNING) << "RefreshLumoraUserInfo resp. " << list << " size:" << array->Size();
  }
  return records;
}

// Leaves the record in the cache, unlike Take; null when there is none.
std::shared_ptr<LumoraMemberInfo> GetCachedLumoraUserInfo(uint64_t vid) {
  auto it = Cache().find(vid);
  return it == Cache().end() ? nullptr : it->second;
}

void EraseCachedLumoraUserInfo(uint64_t vid) {
  Cache().erase(vid);
}

// Uses up the cached record: a second call without a new reply returns the copy made earlier. The
// copy must precede the erase, which invalidates |it|.
const LumoraMemberInfo& MemberUserInfo::Take() {
  auto it = Cache().find(info_.vid);
  if (it != Cache().end()) {
    info_ = *it->second;
    Cache().erase(it);
  }
  return info_;
}

}  // namespace meeting
