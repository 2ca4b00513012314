// The room's member record: the queries over the server's record and the
// rules by which a server update raises events.

#include "logic/voiptalk/meeting/room/voip_member.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rapidjson/document.h"

namespace meeting {
namespace {

using meeting::voipsdk::pb::VoiceGroupMem;

// IsHcv tells vids apart by the bits from 48 up: IdsKindAndDevices expects false for this vid,
// which has 1 there, and true for one with 28.
constexpr uint64_t kVid = (1ull << 48) | 9;

// Each pair in |exts| is (type, status). Pairs are added in the order given, which matters because
// the queries go by the first entry of a type. The member id, reason and alias stay unset for the
// tests that need them.
VoiceGroupMem Record(uint32_t status, uint32_t ability, std::vector<std::pair<int, int>> exts = {}) {
  VoiceGroupMem member;
  member.set_uuid(4);
  member.set_status(status);
  member.set_conference_ability_flag(ability);
  member.mutable_qdxmember()->set_vid(kVid);
  for (const auto& ext : exts) {
    auto* entry = member.add_clientsceneextlist();
    entry->set_sceneexttype(ext.first);
    entry->set_sceneextstatus(ext.second);
  }
  return member;
}

// Each row gives one record and the answers expected from it. The numbers in |exts| are
// SceneExtType values: 3 camera, 7 system call, 10 audio. Two entries of one type with opposite
// statuses show which of them counts.
TEST(VoipMemberTest, AbilityAndSceneExtensionMatrix) {
  struct Case {
    uint32_t status;
    uint32_t ability;
    std::vector<std::pair<int, int>> exts;
    bool muted;
    bool camera_signal;
    bool system_call;
  } cases[] = {
      // An audio member speaks whatever its extensions say.
      {10, 1, {{10, 0}}, false, false, false},
      // Waiting: no ability counts.
      {1, 1, {}, true, false, false},
      {10, 0, {{10, 1}, {3, 1}}, true, false, false},
      // A video member's microphone follows the first audio extension.
      {10, 2, {}, true, false, false},
      {10, 2, {{10, 1}}, false, false, false},
      {10, 2, {{10, 0}, {10, 1}}, true, false, false},
      {10, 3, {{10, 1}}, true, false, false},
      // The camera and the system call follow their first extension.
      {10, 2, {{3, 1}, {3, 0}, {7, 1}}, true, true, true},
      {10, 2, {{3, 0}, {3, 1}, {7, 0}}, true, false, false},
  };
  // The members here are not the own member, so every answer has to come from the record and not
  // from the local device fields.
  for (const Case& c : cases) {
    VoipMember member(Record(c.status, c.ability, c.exts), false);
    SCOPED_TRACE(testing::Message() << "status " << c.status << " ability " << c.ability);
    EXPECT_EQ(c.muted, member.IsMuted());
    EXPECT_EQ(c.camera_signal, member.CameraSignal());
    EXPECT_EQ(c.system_call, member.IsSystemCall());
    // Ability counts only with status 10: the row {1, 1} yields 0 and is off stage. The row {10,
    // 3} yields 3 and is on stage, although its audio extension does not unmute it.
    EXPECT_EQ(c.status == 10 ? c.ability : 0u, member.ConferenceAbility());
    EXPECT_EQ(member.ConferenceAbility() != 0, member.IsOnStage());
  }
}

// For another member the camera signal is not enough. The record has ability 2 and the camera
// extension on, yet the camera reads as closed until a stream id is there to show.
TEST(VoipMemberTest, CameraNeedsAnAliasOrAStreamAndOwnStateIsLocal) {
  VoipMember other(Record(10, 2, {{3, 1}}), false);
  EXPECT_FALSE(other.IsCameraOpen());
  other.camera_stream_id = "cam-1";
  EXPECT_TRUE(other.IsCameraOpen());

  // By its record this member would be muted, having ability 0. The own member answers from its
  // local fields instead, which start as camera closed and audio open.
  VoipMember self(Record(10, 0, {{3, 1}}), true);
  EXPECT_FALSE(self.IsCameraOpen());
  EXPECT_FALSE(self.IsMuted());
  EXPECT_EQ(0u, self.VoiceLevel());
  EXPECT_FALSE(self.IsRemoved());
  // The record stays as it was. Changing the two local fields alone flips both answers.
  self.camera_status = VoipMember::kCameraOpen;
  self.audio_status = VoipMember::kAudioMuted;
  EXPECT_TRUE(self.IsCameraOpen());
  EXPECT_TRUE(self.IsMuted());
}

// Covers the engine ids, the Hcv kind and the device status, including what each query returns
// when its part of the record is absent.
TEST(VoipMemberTest, IdsKindAndDevices) {
  VoiceGroupMem record = Record(10, 1);
  // Without a member id the Lumora engine id is -1 widened to 64 bits, not 0, so code that tests
  // an engine id only for zero would miss it.
  record.clear_memberid();
  record.set_rkvtinyid(55);
  record.set_device_abnormal_status(3);
  VoipMember member(record, false);
  EXPECT_EQ(static_cast<uint64_t>(-1), member.EngineId(kEngineTypeLumora));
  EXPECT_EQ(55u, member.EngineId(kEngineTypeSiblingAv));
  // An engine type outside the known ones gives 0 rather than one of the record's ids.
  EXPECT_EQ(0u, member.EngineId(static_cast<EngineType>(3)));
  EXPECT_FALSE(member.IsHcv());
  EXPECT_FALSE(member.IsAudioAvailable());
  EXPECT_FALSE(member.IsCameraAvailable());

  // Status 3 above took away both devices. Status 2 takes away the camera and leaves the
  // microphone.
  record.set_device_abnormal_status(2);
  record.mutable_qdxmember()->set_vid((28ull << 48) | 1);
  VoipMember hcv(record, false);
  EXPECT_TRUE(hcv.IsHcv());
  EXPECT_TRUE(hcv.IsAudioAvailable());
  EXPECT_FALSE(hcv.IsCameraAvailable());
  // With no qdxmember the vid falls back to 0, and a zero vid is not Hcv.
  record.clear_qdxmember();
  EXPECT_EQ(0u, VoipMember(record, false).Vid());
  EXPECT_FALSE(VoipMember(record, false).IsHcv());
}

// Logs volume events only, enough to show whether a notification sent through a snapshot reaches a
// listener of the member it was copied from.
class Events final : public MemberListener {
 public:
  void OnVolumeChanged(uint32_t) override { log.push_back("volume"); }
  std::vector<std::string> log;
};

// Which records the room stops applying after copying them in; the event
// sequences of an update are the room's (voip_lumora_impl_unittest.cc).
TEST(VoipMemberTest, LeftRecordsOfStrangersAndRemovedMembersAndOwnWaitingAreIgnored) {
  // |joined_before| and |removed| are marks the room keeps on the member. |status| and |reason|
  // arrive with the new record.
  struct Case {
    const char* name;
    bool is_self;
    bool joined_before;
    bool removed;
    uint32_t status;
    uint32_t reason;
    bool ignored;
  };
  const Case cases[] = {
      {"never seen, left", false, false, false, 20, 100, true},
      {"never seen, left busy", false, false, false, 20, 10, false},
      {"seen, left", false, true, false, 20, 100, false},
      {"removed, left again", false, true, true, 20, 100, true},
      {"removed, asked back", false, true, true, 20, 10, false},
      {"removed, back in the room", false, true, true, 10, 0, false},
      {"own member waiting", true, true, false, 1, 0, true},
      {"own member never seen, left", true, false, false, 20, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The member starts from a record with status 10, so the outcome depends on the marks and on
    // the record copied in below.
    VoipMember member(Record(10, 1), c.is_self);
    member.has_joined_before = c.joined_before;
    member.is_removed = c.removed;
    VoiceGroupMem record = Record(c.status, 0);
    // Reason 10 is kLeaveReasonAddAgain and 100 is kLeaveReasonNormal. With reason 10 a status 20
    // record is applied even for a member who is removed or was never seen.
    record.set_reason(c.reason);
    // IgnoresRecord reads the stored record, so the copy has to come first. Asked earlier, it
    // would judge the status 10 record the member was made with.
    member.group_member = record;
    EXPECT_EQ(c.ignored, member.IgnoresRecord());
  }
}

// Runs the same reset with and without an alias. The camera stream id is the one field whose
// outcome differs.
TEST(VoipMemberTest, ALeftMemberKeepsNoMediaStateButAnAliasKeepsItsCameraStream) {
  for (const bool aliased : {false, true}) {
    SCOPED_TRACE(aliased);
    VoiceGroupMem record = Record(10, 2);
    if (aliased)
      record.set_zfpalias("room-device");
    VoipMember member(record, false);
    // Apart from the camera stream id an alias keeps, each value set here differs from what the
    // reset must leave, for example 1 against kVideoSizeNone (100). No expectation can pass on an
    // untouched field.
    member.camera_stream_id = "video-in-4";
    member.screen_stream_id = "sub-video-in-4";
    member.camera_status = VoipMember::kCameraOpen;
    member.video_size_type = 1;
    member.voice_level = 7;
    member.audio_status = VoipMember::kAudioOpen;
    member.ResetAfterLeave();
    EXPECT_EQ(aliased ? "video-in-4" : "", member.CameraStreamId());
    EXPECT_EQ("", member.ScreenStreamId());
    EXPECT_EQ(VoipMember::kCameraClosed, member.camera_status);
    EXPECT_EQ(VoipMember::kVideoSizeNone, member.video_size_type);
    EXPECT_EQ(0u, member.VoiceLevel());
    EXPECT_EQ(VoipMember::kAudioMuted, member.audio_status);
  }
}

// The copy is the state before an update, so it must carry the data fields but must not raise
// events to the real member's listeners.
TEST(VoipMemberTest, SnapshotStartsWithoutListenersOrJoinMark) {
  VoipMember member(Record(10, 1), false);
  Events events;
  member.RegisterListener(&events);
  member.has_joined_before = true;
  // Serves as the counter-check: this field does arrive in the copy, so the missing join mark is a
  // deliberate exception and not a copy that failed.
  member.screen_stream_id = "scr";
  VoipMember copy(member);
  EXPECT_FALSE(copy.has_joined_before);
  EXPECT_EQ("scr", copy.ScreenStreamId());
  // |events| is registered with |member| only. Had the copy taken over the listeners, the log
  // would now hold "volume".
  copy.listeners().NotifyObservers(&MemberListener::OnVolumeChanged, 3u);
  EXPECT_TRUE(events.log.empty());
  // |events| is declared after |member| and so is destroyed first. Removing it keeps the member
  // from holding a pointer to a dead listener.
  member.RemoveListener(&events);
}

// The parsed reply caches one entry under kVid, written in the JSON as the decimal string
// "281474976710665". The first member to ask takes it out of the cache, and a second member with
// the same vid finds nothing.
TEST(VoipMemberTest, TwoRecordsOfOneVidTakeTheCachedEntryOnce) {
  rapidjson::Document reply;
  reply.Parse((R"({"data": {"data": {"contacts": [{"vid": ")" + std::to_string(kVid) +
               R"(", "name": "Dora"}]}}})").c_str());
  ParseLumoraUserInfoReply(reply);
  VoipMember first(Record(10, 1), false);
  VoipMember second(Record(10, 1), false);
  // The order of these calls is the test: |first| takes the entry, |second| comes too late, and
  // |first| still answers from the copy it stored.
  EXPECT_EQ("Dora", first.LumoraMemberInfo().name);
  EXPECT_EQ("", second.LumoraMemberInfo().name);
  EXPECT_EQ("Dora", first.LumoraMemberInfo().name);
}

}  // namespace
}  // namespace meeting
