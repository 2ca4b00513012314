// The engine-id index answers as a walk of the member map in vid order
// would, also after the map changed behind it.

#include "logic/voiptalk/meeting/room/engine_id_index.h"

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {
namespace {

using MemberMap = EngineIdIndex::MemberMap;

std::shared_ptr<VoipMember> EngineIdIndexMember(uint64_t vid, int32_t member_id, uint64_t tiny_id) {
  voipsdk::pb::VoiceGroupMem record;
  record.mutable_qdxmember()->set_vid(vid);
  record.set_memberid(member_id);
  record.set_rkvtinyid(tiny_id);
  return std::make_shared<VoipMember>(record, false);
}

// What the walk would answer.
uint64_t Walk(const MemberMap& members, int32_t type, uint64_t engine_id) {
  for (const auto& entry : members) {
    if (entry.second->EngineId(static_cast<EngineType>(type)) == engine_id)
      return entry.first;
  }
  return 0;
}

TEST(EngineIdIndexTest, AnswersAsTheWalkInVidOrder) {
  MemberMap members{{30, EngineIdIndexMember(30, 7, 70)}, {10, EngineIdIndexMember(10, 7, 71)}, {20, EngineIdIndexMember(20, 8, 70)}};
  EngineIdIndex index;
  for (int32_t type : {1, 2, 3}) {
    for (uint64_t id : {7u, 8u, 70u, 71u, 0u, 99u}) {
      SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(id));
      EXPECT_EQ(Walk(members, type, id), index.Find(members, type, id));
    }
  }
}

TEST(EngineIdIndexTest, FollowsAddedChangedReplacedAndUntoldRecords) {
  MemberMap members{{10, EngineIdIndexMember(10, 7, 0)}};
  EngineIdIndex index;
  EXPECT_EQ(10u, index.Find(members, 1, 7));
  // Added and told.
  members[5] = EngineIdIndexMember(5, 7, 0);
  index.Added(members, 5, 7);
  EXPECT_EQ(5u, index.Find(members, 1, 7));
  // A record changed and told.
  static_cast<VoipMember*>(members[5].get())->group_member.set_memberid(9);
  index.Changed(5, 7, 9);
  EXPECT_EQ(10u, index.Find(members, 1, 7));
  EXPECT_EQ(5u, index.Find(members, 1, 9));
  // Changed without telling: the stale entry is noticed.
  static_cast<VoipMember*>(members[10].get())->group_member.set_memberid(12);
  EXPECT_EQ(0u, index.Find(members, 1, 7));
  EXPECT_EQ(10u, index.Find(members, 1, 12));
  // Put in without telling, and a new map of the same size.
  members[1] = EngineIdIndexMember(1, 12, 0);
  EXPECT_EQ(1u, index.Find(members, 1, 12));
  MemberMap other{{40, EngineIdIndexMember(40, 12, 0)}, {41, EngineIdIndexMember(41, 3, 0)}, {42, EngineIdIndexMember(42, 4, 0)}};
  EXPECT_EQ(40u, index.Find(other, 1, 12));
  index.Clear();
  EXPECT_EQ(0u, index.Find(MemberMap(), 1, 12));
}

}  // namespace
}  // namespace meeting
