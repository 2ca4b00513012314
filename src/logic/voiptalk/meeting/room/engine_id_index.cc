/*
 * Keeps a reverse map from engine id to the vids that carry it, and checks each hit against the
 * live member records before returning it. Find rebuilds the map when the members' address, count
 * or engine type differs from what was indexed, while Added and Changed update it in place to save
 * that walk.
 */
#include "logic/voiptalk/meeting/room/engine_id_index.h"

namespace meeting {

uint64_t EngineIdIndex::Find(const MemberMap& members, int32_t type, uint64_t engine_id) {
  if (indexed_ != &members || indexed_size_ != members.size() || indexed_type_ != type)
    Rebuild(members, type);
  // The second round follows a rebuild from the same members. The set is ordered, so the first
  // match is the smallest vid.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = vids_by_id_.find(engine_id);
    if (it == vids_by_id_.end())
      return 0;
    bool stale = false;
    for (uint64_t vid : it->second) {
      if (Matches(members, vid, engine_id))
        return vid;
      stale = true;
    }
    if (!stale)
      return 0;
    // A record changed without telling the index.
    Rebuild(members, type);
  }
  return 0;
}

void EngineIdIndex::Added(const MemberMap& members, uint64_t vid, uint64_t engine_id) {
  // Only growth by exactly one is applied: from 10 indexed members to 12, the sizes still differ
  // and Find rebuilds.
  if (indexed_ != &members || indexed_size_ + 1 != members.size())
    return;  // rebuilt at the next look-up
  vids_by_id_[engine_id].insert(vid);
  ++indexed_size_;
}

void EngineIdIndex::Changed(uint64_t vid, uint64_t old_id, uint64_t new_id) {
  if (!indexed_ || old_id == new_id)
    return;
  auto it = vids_by_id_.find(old_id);
  if (it != vids_by_id_.end()) {
    it->second.erase(vid);
    if (it->second.empty())
      vids_by_id_.erase(it);
  }
  vids_by_id_[new_id].insert(vid);
}

void EngineIdIndex::Clear() {
  vids_by_id_.clear();
  indexed_ = nullptr;
  indexed_size_ = 0;
  indexed_type_ = -1;
}

void EngineIdIndex::Rebuild(const MemberMap& members, int32_t type) {
  vids_by_id_.clear();
  for (const auto& entry : members) {
    if (entry.second)
      vids_by_id_[entry.second->EngineId(static_cast<EngineType>(type))].insert(entry.first);
  }
  indexed_ = &members;
  indexed_size_ = members.size();
  indexed_type_ = type;
}

bool EngineIdIndex::Matches(const MemberMap& members, uint64_t vid, uint64_t engine_id) const {
  auto it = members.find(vid);
  return it != members.end() && it->second &&
         it->second->EngineId(static_cast<EngineType>(indexed_type_)) == engine_id;
}

}  // namespace meeting
