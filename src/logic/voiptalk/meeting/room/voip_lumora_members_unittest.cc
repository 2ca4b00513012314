// Member tracking: the events a member list raises and their order, the
// own exit, the status rules, the engine's member view and group changes.

#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace meeting {
namespace {

using room_test::EventLog;
using room_test::JoinResult;
using room_test::Member;
using room_test::RoomTest;
using room_test::Ticket;
using room_test::kGroup;
using room_test::kOtherVid;
using room_test::kSelfUuin;
using room_test::kSelfVid;

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

constexpr uint64_t kNewVid = 3000;

// The record is taken by value, so the scenes go onto a copy and the caller's record stays as it
// was. Each pair is {type, status}: {{10, 1}, {3, 0}} adds two scene extensions in that order.
vpb::VoiceGroupMem WithScenes(vpb::VoiceGroupMem record,
                              uint32_t ability,
                              std::vector<std::pair<int, int>> scenes) {
  record.set_conference_ability_flag(ability);
  for (const auto& scene : scenes) {
    vpb::VoiceClientSceneExt* entry = record.add_clientsceneextlist();
    entry->set_sceneexttype(scene.first);
    entry->set_sceneextstatus(scene.second);
  }
  return record;
}

// The status is fixed at 20 and only the reason varies, because the reason decides how the tests
// expect such a record to be handled: 100 tells a leave, 1003 removes, 10 still counts as present.
vpb::VoiceGroupMem Left(uint64_t vid, int32_t member_id, uint32_t reason) {
  vpb::VoiceGroupMem record = Member(vid, member_id, 20);
  record.set_reason(reason);
  return record;
}

// The events of one member in |log|, without its vid tag.
EventLog EventsOf(const EventLog& log, uint64_t vid) {
  // The trailing space is part of the tag, so vid 300 does not pick up the events of vid 3000.
  // Room-wide events such as "joined 3000" or "batch 3000" start with a word and are left out as
  // well.
  const std::string tag = std::to_string(vid) + " ";
  EventLog out;
  for (const std::string& event : log) {
    if (event.compare(0, tag.size(), tag) == 0)
      out.push_back(event.substr(tag.size()));
  }
  return out;
}

class MemberTrackingTest : public RoomTest {
 protected:
  // The announcements of |log|: joins and batches.
  static EventLog Filter(const EventLog& log) {
    EventLog out;
    for (const std::string& event : log) {
      if (event.rfind("joined ", 0) == 0 || event.rfind("batch ", 0) == 0)
        out.push_back(event);
    }
    return out;
  }
  // The user-information requests in |log|.
  static std::string Requests(ipc::test::LogRecorder& log) {
    // The result serves only as the text of a failed expectation, so that the failure shows which
    // vids were really asked for.
    std::string text;
    for (const auto& line : log.lines()) {
      if (line.message.find("vid_string=") != std::string::npos)
        text += line.message;
    }
    return text;
  }

  void SetUp() override {
    // The own uuin is set before the base fixture runs, so anything RoomTest::SetUp() derives from
    // it already sees kSelfUuin. The own-exit test relies on this when it puts the same uuin on
    // its records.
    own_uuin_ = kSelfUuin;
    RoomTest::SetUp();
    JoinResult result;
    JoinRoom(&result, kGroup, nullptr, Ticket(901, kGroup));
  }
};

TEST_F(MemberTrackingTest, ANewMemberRaisesItsEventsInOrderThenTheBatchThenTheEngine) {
  // A sharer whose share state arrived before its record, on stage with an
  // alias, microphone and camera on.
  rkv::DocShareInfo kept;
  // Type 1 comes back as "share-state 1" below. Owner 88 is also the uuid of the record, which
  // ties the waiting share state to the arriving member; the empty kept_share_state() at the end
  // shows that it is used up.
  kept.mutable_statemsg()->set_type(1);
  room_->SetShare(VoipLumoraImpl::kShareDocument, 88, kept.SerializeAsString());
  vpb::VoiceGroupMem record = WithScenes(Member(kNewVid, 7), 2, {{10, 1}, {3, 1}});
  record.set_uuid(88);
  record.set_zfpalias("meeting-room-4");
  record.set_clientver(300);
  // The whole event list is compared, so the order matters as much as the content. A first record
  // has no earlier status to report, and the status event carries the record's own 10. Members 3
  // and 4 are already in the joined room, and 300 is the only client version reported.
  EXPECT_EQ((EventLog{
                "joined 3000",
                "share-state 1",
                "3000 status<-10",
                "engine-video 7 on",
                "3000 call-",
                "3000 mute-",
                "3000 camera+",
                "3000 info ",
                "batch 3000",
                "engine-members 3,4,7 v300",
            }),
            Apply({record}));
  EXPECT_TRUE(room_->kept_share_state().empty());
  EXPECT_EQ(1u, room_->GetOnStageMembersCount());
}

// The stand-in's room: the enter answer and then every sync answer list
// both colleagues, who never get a name. Each list announces each member
// once and asks for its user information once.
TEST_F(MemberTrackingTest, EachMemberStandsOnceInTheBatchAndTheUserInfoRequest) {
  ipc::test::LogRecorder log;
  EXPECT_EQ((EventLog{"joined 5151", "joined 5152", "batch 5151,5152"}),
            Filter(Apply({Member(5151, 2), Member(5152, 3)})));
  EXPECT_TRUE(log.Contains("vid_string=5151;5152;")) << Requests(log);
  // Both vids share one request: two requests with one vid each would make this count 2.
  EXPECT_EQ(1, log.Count("vid_string="));

  // Known and still without a name: announced again, once each.
  log.Clear();
  EXPECT_EQ((EventLog{"joined 5151", "joined 5152", "batch 5151,5152"}),
            Filter(Apply({Member(5151, 2), Member(5152, 3)})));
  EXPECT_TRUE(log.Contains("vid_string=5151;5152;")) << Requests(log);

  // A new member beside a known one.
  log.Clear();
  // Only the members of the applied list are announced. 5151 is still nameless from the earlier
  // lists but is not in this one, so it appears neither in the batch nor in the request.
  EXPECT_EQ((EventLog{"joined 5152", "joined 5153", "batch 5152,5153"}),
            Filter(Apply({Member(5152, 3), Member(5153, 4)})));
  EXPECT_TRUE(log.Contains("vid_string=5152;5153;")) << Requests(log);
}

TEST_F(MemberTrackingTest, StatusRulesForKnownMembers) {
  struct Case {
    const char* name;
    std::vector<uint32_t> before;  // statuses applied first (100 after 20 means
                                   // reason 100, 1003 means removed)
    vpb::VoiceGroupMem record;
    EventLog events;  // of the member of |record|
  };
  // Each case has a member of its own: vid 3000 + 10 * case index.
  auto vid_of = [](size_t index) { return kNewVid + 10 * index; };
  auto left = [&](size_t index, uint32_t reason) { return Left(vid_of(index), 7, reason); };
  auto joined = [&](size_t index, uint32_t status) { return Member(vid_of(index), 7, status); };
  const Case cases[] = {
      {"waiting to joined tells the previous status", {1}, joined(0, 10), {"status<-1", "info "}},
      {"same status tells derived changes only",
       {10},
       WithScenes(joined(1, 10), 1, {}),
       {"mute-", "stage+", "info "}},
      {"left after joining resets and is told", {10}, left(2, 100), {"status<-10", "info "}},
      {"a repeated leave is told again", {10, 100}, left(3, 100), {"status<-20", "info "}},
      {"a removed member's later leave is ignored", {10, 1003}, left(4, 100), {}},
      {"a removed member asked back is told", {10, 1003}, left(5, 10), {"status<-20", "info "}},
      {"the own member is always told its stage", {}, Member(kSelfVid, 3, 10), {"stage-", "info "}},
      {"the own member never waits", {}, Member(kSelfVid, 3, 1), {}},
  };
  for (size_t index = 0; index < sizeof(cases) / sizeof(cases[0]); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.name);
    // The earlier statuses are applied one list at a time, so each becomes the member's known
    // state before the next. For {10, 1003} the member first joins and is then removed, and only
    // the events of the record under test are compared.
    for (uint32_t status : c.before)
      Apply({status == 100 || status == 1003 ? left(index, status) : joined(index, status)});
    // The vid is read from the record, not from the index, because the last two cases are about
    // the own member and use kSelfVid.
    const uint64_t vid = c.record.qdxmember().vid();
    EXPECT_EQ(c.events, EventsOf(Apply({c.record}), vid));
  }
  // Both members were removed with reason 1003. The later reason 100 leaves that mark on 3040,
  // while reason 10 takes it off 3050.
  EXPECT_TRUE(room_->GetMemberWithVid(vid_of(4))->IsRemoved());
  EXPECT_FALSE(room_->GetMemberWithVid(vid_of(5))->IsRemoved());
}

TEST_F(MemberTrackingTest, AnUpdateLogsTheSceneExtensionsOnceAndStillTellsEachChange) {
  // Large rooms apply thousands of records per answer: the scene
  // extensions of a record are logged once per update, not once per
  // question asked of them.
  struct Case {
    const char* name;
    vpb::VoiceGroupMem record;
    EventLog events;
  };
  // The two records differ in the status of the scene with type 3, 0 against 1, and in the alias.
  // The second case expects a camera event and the info event for that.
  const vpb::VoiceGroupMem camera_off =
      WithScenes(Member(kNewVid, 7, 10), 2, {{10, 1}, {3, 0}});
  vpb::VoiceGroupMem camera_on = WithScenes(Member(kNewVid, 7, 10), 2, {{10, 1}, {3, 1}});
  camera_on.set_zfpalias("alias");
  // The cases share one member and build on each other: the second needs the camera state of the
  // first, and the third repeats the second's record to show that only the info event is left.
  // They cannot be reordered.
  const Case cases[] = {
      {"a new member", camera_off, {"status<-10", "call-", "mute-", "camera-", "info "}},
      {"its camera opens", camera_on, {"camera+", "info "}},
      {"nothing changes", camera_on, {"info "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder for each case keeps the count to the log lines of one update.
    ipc::test::LogRecorder log;
    EXPECT_EQ(c.events, EventsOf(Apply({c.record}), kNewVid));
    EXPECT_EQ(2, log.Count("sceneexttype:")) << "one line per scene extension";
  }
}

TEST_F(MemberTrackingTest, AMemberNeverSeenInTheRoomIsIgnoredWhenItLeavesUnlessBusy) {
  // The first record seen for this member is already a leave, so nothing is told about it.
  EXPECT_TRUE(EventsOf(Apply({Left(kNewVid, 7, 100)}), kNewVid).empty());
  // Still a member: kept with its left record.
  ASSERT_TRUE(room_->GetMemberWithVid(kNewVid));
  EXPECT_EQ(MemberStatus::kLeft, room_->GetMemberWithVid(kNewVid)->Status());

  const uint64_t busy_vid = kNewVid + 1;
  // Reason 10 on a record with status 20 is the busy case: the member is new to the room, yet it
  // gets the full set of events of a new member.
  EXPECT_EQ((EventLog{"status<-20", "call-", "mute+", "camera-", "info "}),
            EventsOf(Apply({Left(busy_vid, 8, 10)}), busy_vid));
}

TEST_F(MemberTrackingTest, FirstChangeRecordsOfUnknownMembersCreateNothing) {
  // A first record with reason 1005 does not even create the member, unlike reason 100 in the test
  // above, which keeps a member with status kLeft.
  Apply({Left(kNewVid, 7, 1005)});
  EXPECT_FALSE(room_->GetMemberWithVid(kNewVid));
}

TEST_F(MemberTrackingTest, TheOwnExitEndsTheList) {
  vpb::VoiceGroupMem closed = Left(kSelfVid, 3, 1002);
  closed.set_uuid(kSelfUuin);
  // The meeting closed: only the own record is applied, the engine is not told.
  EXPECT_EQ((EventLog{"1000 status<-10", "1000 stage-", "1000 info "}),
            Apply({Member(kNewVid, 7), closed}));
  EXPECT_FALSE(room_->GetMemberWithVid(kNewVid));

  vpb::VoiceGroupMem removed = Left(kSelfVid, 3, 1003);
  removed.set_uuid(kSelfUuin);
  // Being removed raises a single error and no member events, but the own member still takes over
  // the leave reason, as the last check shows.
  EXPECT_EQ((EventLog{"error 4"}), Apply({Member(kNewVid, 7), removed}));
  EXPECT_FALSE(room_->GetMemberWithVid(kNewVid));
  EXPECT_EQ(1003u, room_->GetSelfMember()->LeaveReason());
}

TEST_F(MemberTrackingTest, AListIsDroppedWithoutAnEngineChannelOrOutsideARoom) {
  room_->Leave(0, VoipInterface::LeaveCallback());
  EXPECT_TRUE(Apply({Member(kNewVid, 7)}).empty());
  // The room is joined again so that the missing engine channel is the only thing left that can
  // drop the second list.
  JoinResult result;
  JoinRoom(&result, kGroup, nullptr, Ticket(901, kGroup));
  room_->DropChannel();
  EXPECT_TRUE(Apply({Member(kNewVid, 7)}).empty());
}

TEST_F(MemberTrackingTest, TheEngineHearsTheJoinedMembersAndTheSmallestClientVersion) {
  vpb::VoiceGroupMem no_version = Member(kNewVid + 1, 8);
  // Nobody reports a version: 0.
  EXPECT_EQ("engine-members 3,4,8 v0", Apply({no_version}).back());
  vpb::VoiceGroupMem old_client = Member(kNewVid, 7);
  old_client.set_clientver(200);
  vpb::VoiceGroupMem newer = Member(kNewVid + 2, 9);
  newer.set_clientver(500);
  vpb::VoiceGroupMem waiting = Member(kNewVid + 3, 10, 1);
  waiting.set_clientver(100);
  // Member 8 from the first list stays in the room without a version and does not pull the minimum
  // to 0. Member 10 is still waiting, so it is missing from the ids and its 100 does not count:
  // the smallest of 200 and 500 is sent.
  EXPECT_EQ("engine-members 3,4,7,8,9 v200", Apply({old_client, newer, waiting}).back());
}

TEST_F(MemberTrackingTest, WhenTheScreenSharerLeavesItsShareEndsAndTheSubscriptionDropsIt) {
  vpb::VoiceGroupMem sharer = Member(kNewVid, 7);
  sharer.set_uuid(88);
  Apply({sharer});
  // The share is set up after the sharer's record is applied, so that the first subscription can
  // name 88 as the owner of the screen.
  room_->SetShare(VoipLumoraImpl::kShareScreen, 88);
  room_->SetScreenVid(kNewVid);
  room_->UpdateRequestVideosForLumoraEngine();
  auto with_screen = talk_->RequestOf<rkv::CSSubscribeLargeVideoReq>(
      talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq).back());
  EXPECT_EQ(88u, with_screen.owneruuid());

  vpb::VoiceGroupMem left = Left(kNewVid, 7, 100);
  left.set_uuid(88);
  const EventLog log = Apply({left});
  EXPECT_EQ("3000 status<-10", log[0]);
  EXPECT_EQ("screen-share-end 3000", log[1]);
  auto requests = talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq);
  // One subscription was sent by hand above and one follows from the leave. The second names no
  // owner and no members, which is how the screen is dropped.
  ASSERT_EQ(2u, requests.size());
  auto after = talk_->RequestOf<rkv::CSSubscribeLargeVideoReq>(requests.back());
  EXPECT_FALSE(after.has_owneruuid());
  EXPECT_EQ(0, after.subluuids_size());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
}

// The defaults describe the joined room: group kGroup, room 901 and key 5555. A test changes one
// of them to get a change meant for another room.
rkv::MsgGnzVoiceGroupChg Change(uint64_t store_seq,
                               uint64_t meeting_id,
                               const std::string& group = kGroup,
                               int32_t room_id = 901) {
  rkv::MsgGnzVoiceGroupChg change;
  change.set_groupid(group);
  change.set_roomid(room_id);
  change.set_roomkey(5555);
  change.mutable_groupinfo()->set_store_seq(store_seq);
  change.mutable_groupinfo()->mutable_conferenceinfo()->set_meeting_id(meeting_id);
  return change;
}

TEST_F(MemberTrackingTest, GroupChangesApplyOncePerSequenceForTheCurrentRoomOnly) {
  struct Step {
    const char* name;
    rkv::MsgGnzVoiceGroupChg change;
    uint64_t seq_after;
    int group_changes;  // OnGroupChanged so far
  };
  // The steps build on each other, and group_changes is the running total. Sequence 8 is stored
  // but not announced because meeting id 101 is unchanged, while 0 passes the stale check, brings
  // a new meeting id and sets the stored sequence back to 0.
  const Step steps[] = {
      {"new conference at 7", Change(7, 101), 7, 1},
      {"7 again is stale", Change(7, 102), 7, 1},
      {"6 is stale", Change(6, 102), 7, 1},
      {"same conference at 8", Change(8, 101), 8, 1},
      {"another group", Change(9, 103, "voip-other"), 8, 1},
      {"another room id", Change(9, 103, kGroup, 902), 8, 1},
      {"0 is always applied", Change(0, 104), 0, 2},
  };
  // Joining the room may already have counted changes, so the steps are measured from here.
  const int before = delegate_.group_changes;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    room_->HandleRoomGroupChangeMsg(step.change, true);
    EXPECT_EQ(step.seq_after, room_->GetMeetingInfo()->room_info_sync_seq);
    EXPECT_EQ(step.group_changes, delegate_.group_changes - before);
  }
  // The dropped changes carried 102 and 103, so 104 shows that none of them reached the
  // conference.
  EXPECT_EQ(104u, room_->GetMeetingInfo()->conference.meeting_id());
}

TEST_F(MemberTrackingTest, AGroupChangeIsLoggedWithoutItsRoomKey) {
  // Applied or dropped, the change's text reaches the log without the key.
  rkv::MsgGnzVoiceGroupChg current = Change(11, 107);
  // The group and the room id match the joined room and only the key differs. The numbers are long
  // enough not to turn up in the log by chance.
  current.set_roomkey(6160294);
  rkv::MsgGnzVoiceGroupChg other = Change(12, 107, "voip-other");
  other.set_roomkey(7160295);
  const uint64_t seq_before = room_->GetMeetingInfo()->room_info_sync_seq;
  ipc::test::LogRecorder log;
  room_->HandleRoomGroupChangeMsg(current, true);
  room_->HandleRoomGroupChangeMsg(other, true);
  EXPECT_EQ(2, log.Count("[voip logic] HandleRoomGroupChangeMsg groupId:"));
  EXPECT_TRUE(log.Contains("roomid: 901"));
  EXPECT_FALSE(log.Contains("roomkey"));
  EXPECT_FALSE(log.Contains("6160294"));
  EXPECT_FALSE(log.Contains("7160295"));
  // The key still decides which room the change is for.
  EXPECT_EQ(seq_before, room_->GetMeetingInfo()->room_info_sync_seq);
  // With the room's own key the same change is accepted, so the key alone was the reason for the
  // drop before.
  current.set_roomkey(5555);
  room_->HandleRoomGroupChangeMsg(current, true);
  EXPECT_EQ(11u, room_->GetMeetingInfo()->room_info_sync_seq);
}

TEST_F(MemberTrackingTest, TheSyncAnswerAppliesItsGroupChangeAlsoWithoutANewerList) {
  rkv::SCVoiceSyncMemberResp reply;
  reply.set_cur_maxseq(0);  // not above the stored sequence
  *reply.mutable_list()->add_grpmemlist() = Member(kNewVid, 7);
  *reply.mutable_groupchg() = Change(3, 105);
  const int before = delegate_.group_changes;
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), reply);
  // The member list in the answer is skipped because of its sequence, while the group change
  // beside it is applied with its own sequence 3.
  EXPECT_FALSE(room_->GetMemberWithVid(kNewVid));
  EXPECT_EQ(3u, room_->GetMeetingInfo()->room_info_sync_seq);
  EXPECT_EQ(105u, room_->GetMeetingInfo()->group_info.conferenceinfo().meeting_id());
  EXPECT_EQ(before + 1, delegate_.group_changes);
}

TEST_F(MemberTrackingTest, AGroupChangeOutsideTheRoomIsDropped) {
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinResult result;
  room_->Join(Ticket(901, kGroup), base::Bind(&JoinResult::On, base::Unretained(&result)));
  // Only the first request is answered. The enter answer is held back, which keeps the room in
  // kRoomEntering; JoinRoom would carry the join through to the end.
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  ASSERT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  room_->HandleRoomGroupChangeMsg(Change(4, 106), true);
  EXPECT_EQ(0u, room_->GetMeetingInfo()->room_info_sync_seq);
  EXPECT_EQ(0u, room_->GetMeetingInfo()->conference.meeting_id());
}

}  // namespace
}  // namespace meeting
