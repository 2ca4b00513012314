// The user information of meeting members: the main client supplies it over
// IPC, a process-wide cache keeps the answers by vid until a member takes its
// own copy.
//
//   meeting::FetchLumoraUserInfoThroIPC(vids, conv_id,
//       base::Bind(&Room::OnUserInfo, weak_room));
//   ...
//   const LumoraMemberInfo& info = member_info.Take();   // in the member
//
// Threading: client thread 0 only; the IPC reply is delivered there.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_LUMORA_USER_INFO_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_LUMORA_USER_INFO_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "rapidjson/document.h"

namespace meeting {

using LumoraUserInfoList = std::vector<std::shared_ptr<LumoraMemberInfo>>;
using LumoraUserInfoCallback = base::Callback<void(const LumoraUserInfoList&)>;

// Sends one "lumora_getContactsInfo" request for |vids|; |done| runs with the
// parsed records (possibly none). Without a reply |done| never runs.
void FetchLumoraUserInfoThroIPC(std::vector<uint64_t> vids,
                                const std::string& meeting_conv_id,
                                const LumoraUserInfoCallback& done);

// Parses a reply package, caches every record with a vid and returns them.
// A reply without the nested "data" objects gives no records.
LumoraUserInfoList ParseLumoraUserInfoReply(const rapidjson::Value& reply);

// The cache; an empty pointer when |vid| has no entry.
std::shared_ptr<LumoraMemberInfo> GetCachedLumoraUserInfo(uint64_t vid);
void EraseCachedLumoraUserInfo(uint64_t vid);

// A member's own copy of its user information.
class MemberUserInfo {
 public:
  explicit MemberUserInfo(uint64_t vid) { info_.vid = vid; }

  // Moves a cached entry for the vid, if any, into the own copy and returns
  // the own copy.
  const LumoraMemberInfo& Take();
  // The own copy, without looking at the cache.
  const LumoraMemberInfo& Peek() const { return info_; }

 private:
  LumoraMemberInfo info_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_LUMORA_USER_INFO_H_
