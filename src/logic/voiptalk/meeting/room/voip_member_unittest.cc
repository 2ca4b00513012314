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

constexpr uint64_t kVid = (1ull << 48) | 9;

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
  for (const Case& c : cases) {
    VoipMember member(Record(c.status, c.ability, c.exts), false);
    SCOPED_TRACE(testing::Message() << "status " << c.status << " ability " << c.ability);
    EXPECT_EQ(c.muted, member.IsMuted());
    EXPECT_EQ(c.camera_signal, member.CameraSignal());
    EXPECT_EQ(c.system_call, member.IsSystemCall());
    EXPECT_EQ(c.status == 10 ? c.ability : 0u, member.ConferenceAbility());
    EXPECT_EQ(member.ConferenceAbility() != 0, member.IsOnStage());
  }
}

TEST(VoipMemberTest, CameraNeedsAnAliasOrAStreamAndOwnStateIsLocal) {
  VoipMember other(Record(10, 2, {{3, 1}}), false);
  EXPECT_FALSE(other.IsCameraOpen());
  other.camera_stream_id = "cam-1";
  EXPECT_TRUE(other.IsCameraOpen());

  VoipMember self(Record(10, 0, {{3, 1}}), true);
  EXPECT_FALSE(self.IsCameraOpen());
  EXPECT_FALSE(self.IsMuted());
  EXPECT_EQ(0u, self.VoiceLevel());
  EXPECT_FALSE(self.IsRemoved());
  self.camera_status = VoipMember::kCameraOpen;
  self.audio_status = VoipMember::kAudioMuted;
  EXPECT_TRUE(self.IsCameraOpen());
  EXPECT_TRUE(self.IsMuted());
}

TEST(VoipMemberTest, IdsKindAndDevices) {
  VoiceGroupMem record = Record(10, 1);
  record.clear_memberid();
  record.set_rkvtinyid(55);
  record.set_device_abnormal_status(3);
  VoipMember member(record, false);
  EXPECT_EQ(static_cast<uint64_t>(-1), member.EngineId(kEngineTypeLumora));
  EXPECT_EQ(55u, member.EngineId(kEngineTypeSiblingAv));
  EXPECT_EQ(0u, member.EngineId(static_cast<EngineType>(3)));
  EXPECT_FALSE(member.IsHcv());
  EXPECT_FALSE(member.IsAudioAvailable());
  EXPECT_FALSE(member.IsCameraAvailable());

  record.set_device_abnormal_status(2);
  record.mutable_qdxmember()->set_vid((28ull << 48) | 1);
  VoipMember hcv(record, false);
  EXPECT_TRUE(hcv.IsHcv());
  EXPECT_TRUE(hcv.IsAudioAvailable());
  EXPECT_FALSE(hcv.IsCameraAvailable());
  record.clear_qdxmember();
  EXPECT_EQ(0u, VoipMember(record, false).Vid());
  EXPECT_FALSE(VoipMember(record, false).IsHcv());
}

class Events final : public MemberListener {
 public:
  void OnStatusChanged(MemberStatus previous) override {
    log.push_back("status<-" + std::to_string(static_cast<int>(previous)));
  }
  void OnStageStatusChanged(bool on) override { log.push_back(on ? "stage+" : "stage-"); }
  void OnMuteChanged(bool muted) override { log.push_back(muted ? "mute+" : "mute-"); }
  void OnSystemCall(bool on) override { log.push_back(on ? "call+" : "call-"); }
  void OnLumoraMemberInfoChanged(const LumoraMemberInfo&) override { log.push_back("info"); }
  std::vector<std::string> log;
};

TEST(VoipMemberTest, LeftRecordsRaiseEventsOnlyAfterAJoin) {
  // Never seen in another state: a left record is ignored ...
  VoipMember stranger(Record(1, 0), false);
  Events events;
  stranger.RegisterListener(&events);
  VoiceGroupMem left = Record(20, 0);
  left.set_reason(100);
  EXPECT_FALSE(stranger.ApplyServerRecord(left, false));
  EXPECT_TRUE(events.log.empty());
  // ... unless it was asked back (reason 10).
  left.set_reason(10);
  EXPECT_TRUE(stranger.ApplyServerRecord(left, false));
  EXPECT_EQ((std::vector<std::string>{"status<-20", "info"}), events.log);
  stranger.RemoveListener(&events);
}

TEST(VoipMemberTest, JoinLeaveAndRemovalFollowTheRules) {
  VoipMember member(Record(1, 0), false);
  Events events;
  member.RegisterListener(&events);
  member.camera_stream_id = "cam";
  member.voice_level = 7;

  // Forced first sight while waiting marks the member as joined before.
  EXPECT_TRUE(member.ApplyServerRecord(Record(1, 0), true));
  EXPECT_TRUE(member.has_joined_before);
  EXPECT_EQ((std::vector<std::string>{"status<-1", "call-", "mute+", "info"}), events.log);

  events.log.clear();
  EXPECT_TRUE(member.ApplyServerRecord(Record(10, 2, {{10, 1}}), false));
  EXPECT_EQ((std::vector<std::string>{"status<-1", "mute-", "stage+", "info"}), events.log);

  // Leaving is always told, also when repeated, and clears the media state.
  VoiceGroupMem left = Record(20, 0);
  left.set_reason(100);
  events.log.clear();
  EXPECT_TRUE(member.ApplyServerRecord(left, false));
  EXPECT_EQ((std::vector<std::string>{"status<-10", "mute+", "stage-", "info"}), events.log);
  EXPECT_TRUE(member.camera_stream_id.empty());
  EXPECT_EQ(0u, member.voice_level);
  events.log.clear();
  EXPECT_TRUE(member.ApplyServerRecord(left, false));
  EXPECT_EQ((std::vector<std::string>{"status<-20", "info"}), events.log);

  // Removed by the host: marked, and later left records are ignored.
  left.set_reason(1003);
  EXPECT_TRUE(member.ApplyServerRecord(left, false));
  EXPECT_TRUE(member.IsRemoved());
  EXPECT_EQ(1003u, member.LeaveReason());
  events.log.clear();
  left.set_reason(100);
  EXPECT_FALSE(member.ApplyServerRecord(left, false));
  EXPECT_TRUE(events.log.empty());
  EXPECT_TRUE(member.IsRemoved());
  member.RemoveListener(&events);
}

TEST(VoipMemberTest, OwnMemberIsNeverWaitingAndAlwaysToldItsStage) {
  VoipMember self(Record(10, 1), true);
  Events events;
  self.RegisterListener(&events);
  EXPECT_FALSE(self.ApplyServerRecord(Record(1, 1), false));
  EXPECT_TRUE(events.log.empty());
  // The ignored record was still kept, so the next one is a change.
  EXPECT_EQ(MemberStatus::kWaiting, self.Status());
  EXPECT_TRUE(self.ApplyServerRecord(Record(10, 1), false));
  EXPECT_EQ((std::vector<std::string>{"status<-1", "stage+", "info"}), events.log);
  events.log.clear();
  EXPECT_TRUE(self.ApplyServerRecord(Record(10, 1), false));
  EXPECT_EQ((std::vector<std::string>{"stage+", "info"}), events.log);
  self.RemoveListener(&events);
}

TEST(VoipMemberTest, SnapshotStartsWithoutListenersOrJoinMark) {
  VoipMember member(Record(10, 1), false);
  Events events;
  member.RegisterListener(&events);
  member.has_joined_before = true;
  member.screen_stream_id = "scr";
  VoipMember copy(member);
  EXPECT_FALSE(copy.has_joined_before);
  EXPECT_EQ("scr", copy.ScreenStreamId());
  copy.listeners().NotifyObservers(&MemberListener::OnVolumeChanged, 3u);
  EXPECT_TRUE(events.log.empty());
  member.RemoveListener(&events);
}

TEST(VoipMemberTest, TwoRecordsOfOneVidTakeTheCachedEntryOnce) {
  rapidjson::Document reply;
  reply.Parse((R"({"data": {"data": {"contacts": [{"vid": ")" + std::to_string(kVid) +
               R"(", "name": "Dora"}]}}})").c_str());
  ParseLumoraUserInfoReply(reply);
  VoipMember first(Record(10, 1), false);
  VoipMember second(Record(10, 1), false);
  EXPECT_EQ("Dora", first.LumoraMemberInfo().name);
  EXPECT_EQ("", second.LumoraMemberInfo().name);
  EXPECT_EQ("Dora", first.LumoraMemberInfo().name);
}

}  // namespace
}  // namespace meeting
