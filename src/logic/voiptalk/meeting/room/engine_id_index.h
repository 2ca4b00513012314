// Finds a room member by its media-engine id without walking the member
// map: the engine reports streams and voice levels by engine id, often many
// times a second, and a room may hold a thousand members.
//
//   uint64_t vid = index.Find(info.members, kEngineTypeLumora, member_id);
//
// The answer is the one a walk in vid order would give: the smallest vid
// whose member has that engine id. The index checks what it finds and
// rebuilds itself when the map was replaced, grew or changed behind it.
//
// Threading: client thread 0 only, like the member map.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_ENGINE_ID_INDEX_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_ENGINE_ID_INDEX_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace meeting {

class EngineIdIndex {
 public:
  using MemberMap = std::map<uint64_t, std::shared_ptr<MeetingMember>>;

  // The vid of the first member of |members| (vid order) whose engine id
  // under |type| is |engine_id|, or 0.
  uint64_t Find(const MemberMap& members, int32_t type, uint64_t engine_id);
  // A member was put into |members| under |vid|.
  void Added(const MemberMap& members, uint64_t vid, uint64_t engine_id);
  // A known member's engine id changed.
  void Changed(uint64_t vid, uint64_t old_id, uint64_t new_id);
  void Clear();

 private:
  void Rebuild(const MemberMap& members, int32_t type);
  bool Matches(const MemberMap& members, uint64_t vid, uint64_t engine_id) const;

  std::unordered_map<uint64_t, std::set<uint64_t>> vids_by_id_;
  const MemberMap* indexed_ = nullptr;
  size_t indexed_size_ = 0;
  int32_t indexed_type_ = -1;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_ENGINE_ID_INDEX_H_
