// Group-change application (versions compare unsigned, presence counts as a
// change) and member-state derivation from member records.

#include "logic/voiptalk/voipsdk/voip_room_records.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace talk {
namespace {

using meeting::voipsdk::pb::VoiceGroupInfo;
using meeting::voipsdk::pb::VoiceGroupMem;

RoomName Room() {
  RoomName room;
  room.group_id = "g1";
  room.room_id = 5;
  room.room_key = 9;
  return room;
}

VoiceGroupInfo Group(uint64_t version) {
  VoiceGroupInfo group;
  group.set_store_seq(version);
  group.mutable_conferenceinfo()->set_talktime(100);
  return group;
}

TEST(GroupChangeTest, VersionsCompareUnsigned) {
  struct Case {
    uint64_t held;
    uint64_t change;
    bool applied;
  };
  const Case cases[] = {
      {0, 1, true},
      {5, 5, false},  // equal: dropped
      {5, 4, false},
      {5, 6, true},
      {5, 0, true},   // unversioned: always
      {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), false},
      {std::numeric_limits<uint64_t>::max(), 1, false},
      {std::numeric_limits<uint64_t>::max(), 0, true},
      {1, std::numeric_limits<uint64_t>::max(), true},
  };
  for (const Case& c : cases) {
    HeldGroup held;
    held.version = c.held;
    const VoiceGroupInfo group = Group(c.change);
    EXPECT_EQ(c.applied, ApplyGroupChange(Room(), Room(), &group, &held).applied)
        << c.held << " <- " << c.change;
    EXPECT_EQ(c.applied ? c.change : c.held, held.version);
  }
}

TEST(GroupChangeTest, RoomMustMatchAndAbsentGroupEmptiesTheRecord) {
  HeldGroup held;
  const VoiceGroupInfo group = Group(3);
  RoomName other = Room();
  other.room_key = 10;
  EXPECT_FALSE(ApplyGroupChange(Room(), other, &group, &held).applied);
  EXPECT_FALSE(ApplyGroupChange(RoomName(), RoomName(), &group, &held).applied);
  ASSERT_TRUE(ApplyGroupChange(Room(), Room(), &group, &held).conference_changed);
  GroupChangeResult empty = ApplyGroupChange(Room(), Room(), nullptr, &held);
  EXPECT_TRUE(empty.applied);
  EXPECT_TRUE(empty.conference_changed);
  EXPECT_EQ(0u, held.version);
  EXPECT_FALSE(held.conference.has_talktime());
}

TEST(GroupChangeTest, AbsentVersusFalseCountsAsAChange) {
  HeldGroup held;
  VoiceGroupInfo group;
  ASSERT_FALSE(ApplyGroupChange(Room(), Room(), &group, &held).conference_changed);
  group.mutable_conferenceinfo()->set_allmute(false);
  EXPECT_TRUE(ApplyGroupChange(Room(), Room(), &group, &held).conference_changed);
  // The same again: no change.
  EXPECT_FALSE(ApplyGroupChange(Room(), Room(), &group, &held).conference_changed);
}

TEST(GroupChangeTest, DocShareAttachmentsAreTypeOneWithABuffer) {
  HeldGroup held;
  VoiceGroupInfo group;
  auto* a = group.add_box();
  a->set_businessid(1);
  a->set_buff("share-a");
  group.add_box()->set_businessid(1);  // empty buffer
  auto* c = group.add_box();
  c->set_businessid(2);
  c->set_buff("other");
  auto* d = group.add_box();
  d->set_businessid(1);
  d->set_buff("share-d");
  const GroupChangeResult result = ApplyGroupChange(Room(), Room(), &group, &held);
  EXPECT_EQ((std::vector<std::string>{"share-a", "share-d"}), result.doc_share_buffers);
}

VoiceGroupMem Member(uint32_t status, uint32_t flag) {
  VoiceGroupMem member;
  member.set_status(status);
  member.set_conference_ability_flag(flag);
  return member;
}

void AddScene(VoiceGroupMem* member, int32_t type, int32_t status) {
  auto* scene = member->add_clientsceneextlist();
  scene->set_sceneexttype(type);
  scene->set_sceneextstatus(status);
}

TEST(MemberStateTest, StageMicrophoneAndCamera) {
  struct Case {
    const char* name;
    uint32_t status;
    uint32_t flag;
    std::vector<std::pair<int32_t, int32_t>> scenes;
    bool announced;
    bool zfp;
    bool stage, mic, camera;
  };
  const Case cases[] = {
      {"flag 1 entered", 10, 1, {}, false, false, true, true, false},
      {"flag 1 waiting", 1, 1, {}, false, false, false, false, false},
      {"flag 2 left", 20, 2, {{10, 1}}, false, false, false, false, false},
      {"flag 2 mic on", 10, 2, {{10, 1}}, false, false, true, true, false},
      {"flag 2 first entry counts", 10, 2, {{10, 0}, {10, 1}}, false, false, true, false, false},
      {"status 2 does not hold", 10, 2, {{10, 2}}, false, false, true, false, false},
      {"flag 0", 10, 0, {{10, 1}, {3, 1}}, true, false, false, false, false},
      {"camera needs a stream", 10, 1, {{3, 1}}, false, false, true, true, false},
      {"camera with a stream", 10, 1, {{3, 1}}, true, false, true, true, true},
      {"camera with an alias", 10, 1, {{3, 1}}, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceGroupMem member = Member(c.status, c.flag);
    for (const auto& scene : c.scenes)
      AddScene(&member, scene.first, scene.second);
    if (c.zfp)
      member.set_zfpalias("alias");
    const MemberState state = DeriveMemberState(member, c.announced);
    EXPECT_EQ(c.stage, state.on_stage);
    EXPECT_EQ(c.mic, state.mic_open);
    EXPECT_EQ(c.camera, state.camera_on);
  }
}

TEST(MemberStateTest, DevicesSystemCallIdsAndVids) {
  VoiceGroupMem member = Member(10, 1);
  AddScene(&member, 7, 1);
  member.set_device_abnormal_status(3);
  MemberState state = DeriveMemberState(member, false);
  EXPECT_TRUE(state.in_system_call);
  EXPECT_FALSE(state.audio_available);
  EXPECT_FALSE(state.camera_available);
  member.set_device_abnormal_status(4);
  state = DeriveMemberState(member, false);
  EXPECT_TRUE(state.audio_available);
  EXPECT_TRUE(state.camera_available);

  VoiceGroupMem fresh;
  EXPECT_EQ(-1, EngineMemberId(fresh, 1));
  fresh.set_rkvtinyid(77);
  EXPECT_EQ(77, EngineMemberId(fresh, 2));
  EXPECT_EQ(0, EngineMemberId(fresh, 3));
  EXPECT_TRUE(IsConsumerMessengerVid((28ULL << 48) | 0xFFFFFFFFFFFFULL));
  EXPECT_FALSE(IsConsumerMessengerVid(29ULL << 48));
  EXPECT_FALSE(IsConsumerMessengerVid(28));
}

}  // namespace
}  // namespace talk
