// Host control on the meeting service's side: pushed control messages, the
// presenter's list of applications, the statistics of a sent control and
// the request built for the meeting windows.

#include "logic/voiptalk/meeting/control/host_control.h"

#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/control_test_util.h"

namespace meeting {
namespace {

using test::ApplyMsgBytes;
using test::ControlMsgBytes;
using test::FakeControlHost;
using test::kPresenterVid;
using test::kSelfVid;

constexpr uint8_t kVoice = 0;
constexpr uint8_t kVideo = 1;
constexpr uint64_t kAlice = 8001;
constexpr uint64_t kBob = 8002;
constexpr uint64_t kCarol = 8003;

class HostControlTest : public testing::Test {
 protected:
  HostControlTest() : control_(&host_) {}

  // The local user presents a video meeting.
  void Present() { host_.StartMeeting(kVideo, kSelfVid, MemberStatus::kInRoom); }

  std::vector<uint64_t> ListVids() {
    std::vector<uint64_t> vids;
    for (const auto& apply : control_.GetPVControlApplyMsgList())
      vids.push_back(apply->apply_vid());
    return vids;
  }
  HostControl::ApplyMsgPtr Entry(uint64_t vid) { return control_.GetPVControlApplyMsgByApplyVid(vid); }

  base::MessageLoop loop_;
  // Declared before control_, which takes its address in the constructor and must be destroyed
  // first.
  FakeControlHost host_;
  HostControl control_;
};

TEST_F(HostControlTest, APresenterFollowsControlMessagesFromThePresenterOnly) {
  struct Case {
    uint32_t control_type;
    uint32_t subtype;
    std::vector<std::string> ops;
  } cases[] = {
      {1, 0, {"SetMuteWithAck:0"}},
      {2, 0, {"SetMuteWithAck:1"}},
      {3, 1, {"SetMuteWithAck:0"}},
      {3, 2, {"SetCamaraWithAck:1"}},
      {3, 3, {"SetMuteWithAck:0", "SetCamaraWithAck:1"}},
      {4, 3, {"SetMuteWithAck:1", "SetCamaraWithAck:0"}},
      {4, 2, {"SetCamaraWithAck:0"}},
      {10, 3, {}},
      {13, 1, {}},
  };
  // The local user is the presenter, so kSelfVid is the one sender whose messages may change the
  // devices below.
  Present();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control_type << "/" << c.subtype);
    host_.device_ops.clear();
    host_.control_msgs.clear();
    control_.HandleControlMsg(ControlMsgBytes(c.control_type, c.subtype), kSelfVid);
    // The host only records these calls, so the expected lists check both which setters run and
    // their order, with the microphone before the camera.
    EXPECT_EQ(c.ops, host_.device_ops);
    ASSERT_EQ(1u, host_.control_msgs.size()) << "the listeners hear every message of this meeting";
    EXPECT_EQ(c.control_type, host_.control_msgs[0].control_type());

    // The same message from anybody but the presenter changes nothing.
    host_.device_ops.clear();
    // The recorded messages are not cleared before this second delivery, so their count goes from
    // 1 to 2 while the device list stays empty.
    control_.HandleControlMsg(ControlMsgBytes(c.control_type, c.subtype), kAlice);
    EXPECT_TRUE(host_.device_ops.empty());
    EXPECT_EQ(2u, host_.control_msgs.size());
  }
}

// The listeners hear no sender; while they hear a message, its sender is
// the control's delivering sender, and 0 once the delivery is over.
TEST_F(HostControlTest, TheSenderIsKnownWhileTheListenersHear) {
  host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kInRoom);
  std::vector<uint64_t> seen;
  // The hook runs inside NotifyControlMsg, the one time the sender is set; reading it after
  // HandleControlMsg returns would give 0.
  host_.on_control_msg = [&] { seen.push_back(control_.delivering_sender()); };
  control_.HandleControlMsg(ControlMsgBytes(4, 3), kPresenterVid);
  // Alice is not the presenter, but her message is delivered under her own vid, which is how a
  // window can tell the two apart.
  control_.HandleControlMsg(ControlMsgBytes(2, 1), kAlice);
  EXPECT_EQ((std::vector<uint64_t>{kPresenterVid, kAlice}), seen);
  EXPECT_EQ(0u, control_.delivering_sender());
}

TEST_F(HostControlTest, MessagesOfAnotherMeetingOrWithoutARoomReachNobody) {
  Present();
  control_.HandleControlMsg(ControlMsgBytes(4, 3, "group-other"), kSelfVid);
  // One extra zero byte makes a different group id: the comparison covers the whole string and
  // does not stop at a terminator as a C string would.
  control_.HandleControlMsg(ControlMsgBytes(4, 3, std::string(test::kGroupId) + '\0'), kSelfVid);
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 5, "group-other"));
  // From here the host has no current devices, so even messages with the right group and sender
  // are dropped.
  host_.EndRoom();
  control_.HandleControlMsg(ControlMsgBytes(4, 3), kSelfVid);
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 5));
  EXPECT_TRUE(host_.device_ops.empty());
  EXPECT_TRUE(host_.control_msgs.empty());
  EXPECT_TRUE(host_.apply_msgs.empty());
  EXPECT_EQ(0u, control_.stored_count());
}

TEST_F(HostControlTest, AMemberOnlyHearsTheMessage) {
  host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kInRoom);
  control_.HandleControlMsg(ControlMsgBytes(4, 3), kPresenterVid);
  EXPECT_TRUE(host_.device_ops.empty());
  EXPECT_EQ(1u, host_.control_msgs.size());
  // The application passes the group check and reaches the listeners, while the push into the list
  // stops because the local user does not present.
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 5));
  EXPECT_EQ(1u, host_.apply_msgs.size()) << "heard, but not stored";
  EXPECT_EQ(0u, control_.stored_count());
  EXPECT_EQ(0, host_.apply_list_changes);
}

TEST_F(HostControlTest, AMemberOpensDevicesOnlyWithConsentAndClosesThemAtOnce) {
  host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kInRoom);
  struct Case {
    uint32_t control_type;
    uint32_t subtype;
    uint64_t sender;
    bool muted;
    bool camera_open;
    RemoteControlPlan::Action action;
    uint32_t devices;
  } cases[] = {
      {1, 1, kPresenterVid, true, false, RemoteControlPlan::kAskFirst, 1},
      {3, 3, kPresenterVid, true, false, RemoteControlPlan::kAskFirst, 3},
      {3, 3, kPresenterVid, true, true, RemoteControlPlan::kAskFirst, 1},
      {3, 2, kPresenterVid, true, true, RemoteControlPlan::kIgnore, 0},
      {2, 1, kPresenterVid, false, false, RemoteControlPlan::kApplyNow, 1},
      {4, 3, kPresenterVid, false, true, RemoteControlPlan::kApplyNow, 3},
      {13, 1, kPresenterVid, true, false, RemoteControlPlan::kNoticeOnly, 1},
      {1, 1, kAlice, true, false, RemoteControlPlan::kIgnore, 0},
      {4, 3, kAlice, false, true, RemoteControlPlan::kIgnore, 0},
      {1, 1, 0, true, false, RemoteControlPlan::kIgnore, 0},
  };
  // The rows with subtype 3 show the effect of the device state: with both closed the user is
  // asked about 3, and with the camera already open only about 1. Subtype 2 with an open camera
  // leaves nothing to ask, so the plan is kIgnore.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control_type << "/" << c.subtype << " from " << c.sender);
    // Set for each row, because an open request is planned against what is closed at that moment.
    host_.muted = c.muted;
    host_.camera_open = c.camera_open;
    cgi::pb::PVControlMsg message;
    ASSERT_TRUE(message.ParseFromString(ControlMsgBytes(c.control_type, c.subtype)));
    const RemoteControlPlan plan = control_.PlanRemoteControl(message, c.sender);
    EXPECT_EQ(c.action, plan.action);
    EXPECT_EQ(c.devices, plan.devices);
  }
  // Another meeting's message, and the presenter's own client, plan nothing.
  cgi::pb::PVControlMsg other;
  other.ParseFromString(ControlMsgBytes(1, 1, "group-other"));
  EXPECT_EQ(RemoteControlPlan::kIgnore, control_.PlanRemoteControl(other, kPresenterVid).action);
  // Sender and presenter now match, so it is the check for a presenting local user that stops the
  // plan.
  host_.info->conference.set_presenter_vid(kSelfVid);
  cgi::pb::PVControlMsg own;
  own.ParseFromString(ControlMsgBytes(1, 1));
  EXPECT_EQ(RemoteControlPlan::kIgnore, control_.PlanRemoteControl(own, kSelfVid).action);
}

TEST_F(HostControlTest, ApplicationsOfOneMemberMergeAndClearKindByKind) {
  Present();
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 5));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 2, 9));
  // Each stored application raises one event, also when it merges into an existing entry.
  EXPECT_EQ(2, host_.apply_list_changes);
  EXPECT_EQ(2u, host_.apply_msgs.size());
  ASSERT_EQ((std::vector<uint64_t>{kAlice}), ListVids());
  HostControl::ApplyMsgPtr merged = Entry(kAlice);
  EXPECT_EQ(3u, merged->apply_type());
  EXPECT_EQ(3u, merged->subtype());
  // The time comes from the later message, so a merged application moves up in a list sorted
  // newest first.
  EXPECT_EQ(9u, merged->msgtime());

  // Callers get copies.
  merged->set_apply_type(0);
  EXPECT_EQ(3u, Entry(kAlice)->apply_type());

  // Clearing audio from 3 leaves 2 in both fields; the entry stays, and the change raises the
  // third event.
  control_.ClearPVControlApplyMsgByApplyVidAndType(kAlice, 1);
  EXPECT_EQ(2u, Entry(kAlice)->apply_type());
  EXPECT_EQ(2u, Entry(kAlice)->subtype());
  EXPECT_EQ(3, host_.apply_list_changes);
  control_.ClearPVControlApplyMsgByApplyVidAndType(kAlice, 1);  // a kind it no longer has
  EXPECT_EQ(3, host_.apply_list_changes);
  // The kind equals all that is left, so the entry itself goes, with a single event.
  control_.ClearPVControlApplyMsgByApplyVidAndType(kAlice, 2);
  EXPECT_FALSE(Entry(kAlice));
  EXPECT_EQ(4, host_.apply_list_changes);

  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kBob, 2, 1));
  control_.ClearPVControlApplyMsgByApplyVidAndType(kBob, 3);
  EXPECT_FALSE(Entry(kBob)) << "both kinds remove an entry of any kind";
  control_.ClearPVControlApplyMsgByApplyVid(kBob);  // absent: nothing raised
  // Two more than before: one for storing Bob's application and one for removing it. Clearing the
  // absent entry adds none.
  EXPECT_EQ(6, host_.apply_list_changes);
}

TEST_F(HostControlTest, ClearingAKindOverTheListRemovesChangesAndTellsOnceMore) {
  Present();
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 1));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kBob, 3, 2));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kCarol, 2, 3));
  // Storing the three applications raised events of its own, so the count restarts before the
  // clearing under test.
  host_.apply_list_changes = 0;
  // Alice has only kind 1 and is removed, Bob goes from 3 to 2, and Carol's 2 shares no bit and is
  // skipped.
  control_.ClearPVControlApplyMsgListByType(1);
  EXPECT_EQ(2, host_.apply_list_changes) << "one removal, one final";
  EXPECT_FALSE(Entry(kAlice));
  EXPECT_EQ(2u, Entry(kBob)->apply_type());
  EXPECT_EQ(2u, Entry(kBob)->subtype());
  EXPECT_EQ(2u, Entry(kCarol)->apply_type());

  // Both kinds remove only entries of both kinds; a one-kind entry stays
  // with no kind left.
  control_.ClearPVControlApplyMsgList();
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 3, 1));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kBob, 1, 2));
  host_.apply_list_changes = 0;
  control_.ClearPVControlApplyMsgListByType(3);
  // Alice's removal raises one event and the final one follows; reducing Bob's entry from 1 to 0
  // raises none of its own.
  EXPECT_EQ(2, host_.apply_list_changes);
  EXPECT_FALSE(Entry(kAlice));
  ASSERT_TRUE(Entry(kBob));
  EXPECT_EQ(0u, Entry(kBob)->apply_type());

  host_.apply_list_changes = 0;
  // Bob's entry holds 0 and so matches no type; only clearing by vid or clearing the whole list
  // can still drop it.
  control_.ClearPVControlApplyMsgListByType(2);  // nothing shares the kind
  EXPECT_EQ(0, host_.apply_list_changes);
  control_.ClearPVControlApplyMsgList();
  control_.ClearPVControlApplyMsgList();
  // The first call removes Bob's leftover entry and raises the event; the second finds the list
  // empty and stays silent.
  EXPECT_EQ(1, host_.apply_list_changes);
}

TEST_F(HostControlTest, TheListIsNewestFirstAndOnlyForThePresenterOfThisMeeting) {
  Present();
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kAlice, 1, 5));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kBob, 1, 9));
  control_.HandleControlApplyMsg(0, ApplyMsgBytes(kCarol, 1, 7));
  // The times are 5, 9 and 7, so neither the order of arrival nor the order of the vids could give
  // this result.
  EXPECT_EQ((std::vector<uint64_t>{kBob, kCarol, kAlice}), ListVids());
  EXPECT_TRUE(control_.IsValidPVControlApplyMsg(Entry(kAlice)));
  EXPECT_FALSE(control_.IsValidPVControlApplyMsg(nullptr));

  // Another meeting hides the entries without dropping them.
  host_.info->voip_group_id = "group-next";
  EXPECT_TRUE(ListVids().empty());
  EXPECT_FALSE(Entry(kAlice));
  // The count reads the map directly, without the filter for meeting and presenter that the
  // getters apply.
  EXPECT_EQ(3u, control_.stored_count());
  // With the old group id back, the three entries are visible again, which the later checks rely
  // on.
  host_.info->voip_group_id = test::kGroupId;

  host_.info->conference.set_presenter_vid(kPresenterVid);
  // The group matches again, so the empty list is due to the changed presenter alone.
  EXPECT_TRUE(ListVids().empty());
  EXPECT_FALSE(control_.IsValidPVControlApplyMsg(std::make_shared<cgi::pb::PVControlApplyMsg>()));
  host_.info->conference.set_presenter_vid(kSelfVid);

  // Empty or unreadable contents are not stored.
  host_.apply_list_changes = 0;
  // The presenter and group are in order again, so only the content can keep these two from being
  // stored.
  control_.PushPVControlApplyMsg(0, "");
  control_.PushPVControlApplyMsg(0, "\xff\xff\xff");
  EXPECT_EQ(0, host_.apply_list_changes);
  EXPECT_EQ(3u, control_.stored_count());
}

TEST_F(HostControlTest, StatisticsOfASentControlNameWhoActedOnWhom) {
  struct Case {
    bool presents;
    uint8_t meeting;
    uint32_t control_type;
    std::vector<uint64_t> vids;
    std::vector<std::string> keys;
  } cases[] = {
      {false, kVideo, 2, {kAlice, kSelfVid}, {"meeting_mute_oneself"}},
      {true, kVideo, 1, {kSelfVid}, {"meeting_unmute_oneself"}},
      {true, kVideo, 2, {kAlice}, {"meeting_mutedsingle_click"}},
      {true, kVideo, 1, {kAlice}, {"meeting_unmutedsingle_click"}},
      {true, kVideo, 7, {kAlice}, {"meeting_kickout_click"}},
      {true, kVideo, 9, {kAlice}, {"meeting_changed_host"}},
      {false, kVideo, 2, {kAlice}, {}},
      {true, kVideo, 4, {kAlice}, {}},
      {true, kVideo, 15, {kSelfVid}, {"meeting_forbvideo_open_fixed"}},
      {true, kVideo, 11, {}, {"meeting_forbmic_open_fixed", "vmeeting_forbmic_open_fixed"}},
      {true, kVoice, 11, {}, {"meeting_forbmic_open_fixed", "ameeting_forbmic_open_fixed"}},
  };
  const logging::LogSeverity previous = logging::GetMinLogLevel();
  // The statistics are read from the log, so the level must let their lines through; the old level
  // is put back at the end for the tests that follow.
  logging::SetMinLogLevel(logging::LOG_INFO);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control_type << " presents " << c.presents);
    host_.info->members.clear();
    host_.StartMeeting(c.meeting, c.presents ? kSelfVid : kPresenterVid, MemberStatus::kInRoom);
    cgi::pb::PVControlReq request;
    request.set_control_type(c.control_type);
    for (uint64_t vid : c.vids)
      request.add_control_vids(vid);
    // Created anew for each row after the set-up, so the lines read below belong to this one
    // request.
    ScopedLogCapture log;
    control_.HandleReportPVControl(request);
    std::vector<std::string> keys;
    for (const auto& line : log.lines()) {
      // The number is kHostControlStatKey written out, so a changed constant fails here. Lines
      // without this prefix are other logging and are skipped.
      const std::string prefix = "logofflinekv. k = 79505634, s = ";
      const size_t at = line.message.find(prefix);
      if (at == std::string::npos)
        continue;
      const std::string rest = line.message.substr(at + prefix.size());
      EXPECT_NE(std::string::npos, rest.find(", n = 0")) << rest;
      // The record's name ends at the first comma: "meeting_kickout_click, n = 0" gives
      // "meeting_kickout_click".
      keys.push_back(rest.substr(0, rest.find(',')));
    }
    EXPECT_EQ(c.keys, keys);
  }
  logging::SetMinLogLevel(previous);
}

TEST_F(HostControlTest, TheWindowsRequestCopiesEveryFieldForTheCurrentMeeting) {
  PvControlFields fields;
  // Deliberately not in ascending order, so the comparison below would notice if the request
  // sorted the vids.
  fields.vids = {kCarol, kAlice, kBob};
  fields.control_type = 4;
  fields.subtype = 2;
  fields.control_type_shadow = 15;
  fields.meeting_status = 16;
  std::shared_ptr<cgi::pb::PVControlReq> none = BuildPvControlReq(fields, nullptr, kSelfVid);
  ASSERT_TRUE(none);
  EXPECT_EQ(0u, none->ByteSizeLong()) << "no meeting: an empty request";

  host_.StartMeeting(kVideo, kPresenterVid, MemberStatus::kInRoom);
  std::shared_ptr<cgi::pb::PVControlReq> request = BuildPvControlReq(fields, host_.info.get(), kSelfVid);
  EXPECT_EQ((std::vector<uint64_t>{kCarol, kAlice, kBob}),
            std::vector<uint64_t>(request->control_vids().begin(), request->control_vids().end()));
  // The login vid is not the presenter's, which gives kPvMember; the same fields with the
  // presenter's vid give kPvPresenter, 1, further down.
  EXPECT_EQ(2u, request->identity());
  EXPECT_EQ(kPresenterVid, request->presenter_vid());
  EXPECT_EQ(test::kGroupId, request->groupid());
  EXPECT_EQ(15u, request->control_type_shadow());
  EXPECT_EQ(16u, request->meeting_status());
  EXPECT_EQ(1u, BuildPvControlReq(fields, host_.info.get(), kPresenterVid)->identity());

  // Zeroes travel too: all nine fields are present on the wire.
  std::shared_ptr<cgi::pb::PVControlReq> zeroes =
      BuildPvControlReq(PvControlFields(), host_.info.get(), kSelfVid);
  // The has_ calls tell a field set to zero from one never set, which comparing values could not
  // show.
  EXPECT_TRUE(zeroes->has_control_type() && zeroes->has_groupid() && zeroes->has_identity() &&
              zeroes->has_presenter_vid() && zeroes->has_meeting_status() && zeroes->has_subtype() &&
              zeroes->has_control_type_shadow() && zeroes->has_scene());
}

}  // namespace
}  // namespace meeting
