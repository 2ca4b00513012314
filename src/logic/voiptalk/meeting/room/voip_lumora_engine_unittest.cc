// The room's media engine: made with the acknowledgement, started and
// joined with the enter-room answer (the settings as the engine receives
// them), stopped in order; the engine's callbacks, reports and the pushes.

#include <algorithm>
#include <atomic>
#include <thread>

#include "audio/synthetic_audio_backend.h"
#include "base/strings/string_util.h"
#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/fake_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"
#include "logic/voiptalk/voip_impl/voip_common/qaf_audio_manager.h"
#include "profile/app_common.h"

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

// The entries of |log| from the first one starting with |from| on.
EventLog From(const EventLog& log, const std::string& from) {
  // Cuts off whatever was logged before the interesting step, so a test can compare the remainder
  // exactly. Without a match the result is empty, which then fails the comparison with a non-empty
  // expected log.
  for (size_t i = 0; i < log.size(); ++i) {
    if (base::StartsWith(log[i], from, base::CompareCase::SENSITIVE))
      return EventLog(log.begin() + i, log.end());
  }
  return EventLog();
}

// The launch command's proxy for the duration of a test.
class ScopedProxy {
 public:
  // Writes to the process-wide AppCommon instance, which StartEngine reads at join time, so the
  // object has to exist before the room joins.
  explicit ScopedProxy(int32_t type) {
    app_common::ProxyInfo proxy;
    proxy.server = "proxy.example";
    proxy.port = 65536 + 1080;  // narrowed to 16 bits
    proxy.user_name = "user";
    proxy.password = "secret";
    proxy.type = type;
    app_common::AppCommon::GetInstance()->SetProxyInfo(proxy);
  }
  // Puts back an empty proxy and not the one found at construction, so two of these objects must
  // not be nested.
  ~ScopedProxy() { app_common::AppCommon::GetInstance()->SetProxyInfo(app_common::ProxyInfo()); }
};

class EngineTest : public RoomTest {
 protected:
  void SetUp() override {
    own_uuin_ = kSelfUuin;
    RoomTest::SetUp();
  }
  // An enter-room answer with values at the edges of the engine's narrower fields: port 73536
  // keeps 8000 in 16 bits and head sign 257 keeps 1 in 8 bits. The added member brings engine id
  // 9.
  rkv::SCEnterVoiceRoomResp RichEnterReply() {
    rkv::SCEnterVoiceRoomResp reply = EnterReply();
    reply.set_roomid(901);
    reply.set_roomkey(5555);
    rkv::MVRelayAddr* relay = reply.add_addrlist();
    relay->set_ip(0x0A000001);
    relay->set_port(65536 + 8000);
    relay->set_ipv6("fd00::1");
    reply.add_headsigns(257);
    reply.add_headsigns(7);
    reply.set_businessid(12);
    *reply.add_members() = Member(kOtherVid + 1, 9, 20);
    return reply;
  }
  // An ack answer whose meeting runs on the sibling AV SDK.
  rkv::SCVoiceAckResp SiblingAckReply() {
    model::pb::MeetingAppoint appoint;
    appoint.set_rkv_meeting_data_type(1);
    return AckReply(kGroup, appoint);
  }
  // Drives both steps of a join by hand: the ack answer selects the engine, the enter-room answer
  // starts it. A failed ASSERT ends only this helper; the calling test goes on.
  void JoinSibling(const rkv::SCEnterVoiceRoomResp& enter) {
    JoinResult result;
    room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result)));
    Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), SiblingAckReply());
    Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), enter);
    ASSERT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
  }
};

// Follows one engine through its life. The log is cleared between the phases, so each comparison
// covers one step only, and an extra or misplaced event fails it.
TEST_F(EngineTest, MadeOnAckStartedOnEnterAndStoppedInOrder) {
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Owned(new JoinResult)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  // After the acknowledgement the engine exists but has not been started: creation is the only
  // entry.
  EXPECT_EQ((EventLog{"create engine 1"}), delegate_.log);
  EXPECT_FALSE(room_->IsEngineClosed());
  delegate_.log.clear();
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), RichEnterReply());
  EXPECT_EQ((EventLog{"channel startup", "channel callback", "audio callback", "video callback",
                      "render callback", "channel join", "audio startup '' ''", "audio mute"}),
            From(delegate_.log, "channel startup"));
  // The family engine is started with a null config, so the fake has no startup settings of the
  // sibling kind to record.
  EXPECT_FALSE(room_->channel->rkv_startup);

  delegate_.log.clear();
  room_->Leave(0, VoipInterface::LeaveCallback());
  // Compares the complete log of leaving, in the order StopEngine works: renderer, channel, audio,
  // video.
  EXPECT_EQ((EventLog{"render callback null", "channel leave", "channel shutdown",
                      "channel callback null", "audio callback null", "audio shutdown",
                      "video callback null", "camera shutdown", "screen capture shutdown"}),
            delegate_.log);
  EXPECT_TRUE(room_->IsEngineClosed());
  // With the video device released, the calls that would go to it fall back to an empty list and
  // 0.
  EXPECT_TRUE(room_->GetMonitorList().empty());
  EXPECT_EQ(0, room_->SelectScreenShare(1, "2"));
}

// Checks the path where nobody calls Leave and the room's destruction has to stop the engine.
TEST_F(EngineTest, ARoomDestroyedInTheMeetingStopsItsEngineFirst) {
  JoinResult result;
  JoinRoom(&result);
  // This second reference keeps the fake channel alive after the room is destroyed, so its
  // callback pointer can still be read.
  std::shared_ptr<room_test::FakeChannel> channel = room_->channel;
  delegate_.log.clear();
  room_.reset();
  EXPECT_EQ(nullptr, channel->callback);
  EXPECT_EQ("render callback null", delegate_.log.front());
  EXPECT_EQ("screen capture shutdown", delegate_.log.back());
}

// Each pass joins again with one pair of settings. The table shows that switch values 0 and 1
// leave encryption off and 2 and 3 turn it on, and that this engine receives proxy types 1 and 3
// alike.
TEST_F(EngineTest, TheFamilyJoinSettingsComeFromTheReplyTheAccountAndTheProxy) {
  struct Case {
    int32_t encrypt_switch;
    int32_t proxy_type;  // 0: none
    bool encrypt;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, false}, Case{2, 1, true}, Case{3, 3, true}}) {
    SCOPED_TRACE(c.encrypt_switch);
    // Must be in place before JoinRoom, as the settings are read during the join. It ends with the
    // pass, so the next one starts without this proxy.
    std::unique_ptr<ScopedProxy> proxy(c.proxy_type ? new ScopedProxy(c.proxy_type) : nullptr);
    // Ends the meeting of the previous pass; the log is cleared afterwards so that its shutdown
    // events do not count.
    room_->Leave(0, VoipInterface::LeaveCallback());
    delegate_.log.clear();
    rkv::SCEnterVoiceRoomResp enter = RichEnterReply();
    enter.set_encrypt_switch(c.encrypt_switch);
    JoinResult result;
    JoinRoom(&result, kGroup, &enter);
    const imeeting::IMeetingChannel::QdxJoinConfig& join = room_->channel->qdx_join;
    EXPECT_EQ(kSelfUuin, join.account_id);
    // The own member's engine id comes from the member list in the answer, while the client id
    // below is its vid.
    EXPECT_EQ(3u, join.own_member_id);
    EXPECT_EQ(kSelfVid, join.own_client_id);
    EXPECT_EQ(901u, join.room_id);
    EXPECT_EQ(5555u, join.room_key);
    ASSERT_EQ(1u, join.relay_addresses.size());
    EXPECT_EQ(0x0A000001u, join.relay_addresses[0].ipv4);
    // 65536 + 8000 in the answer, cut to 16 bits.
    EXPECT_EQ(8000, join.relay_addresses[0].port);
    EXPECT_EQ("fd00::1", join.relay_addresses[0].ipv6);
    EXPECT_EQ((std::vector<int32_t>{3, 4, 9}), join.member_ids);  // whatever the status
    // Each head sign is reduced to one byte, so 257 arrives as 1 and 7 is unchanged.
    EXPECT_EQ((std::vector<uint8_t>{1, 7}), join.signature_bytes);
    EXPECT_EQ(c.encrypt, join.encrypt);
    EXPECT_EQ(4, join.fixed_four);
    EXPECT_EQ(12u, join.business_id);
    EXPECT_EQ(3, join.ip_stack);
    EXPECT_EQ(c.proxy_type, join.proxy_type);
    if (c.proxy_type) {
      // The engine gets the looked-up address, not the name given in the proxy settings.
      EXPECT_EQ("10.0.0.8", join.proxy_host);
      EXPECT_EQ(1080, join.proxy_port);
      EXPECT_EQ("user", join.proxy_user);
      EXPECT_EQ("secret", join.proxy_password);
      // One lookup per join, and already with the narrowed port: 66616 appears as 1080.
      EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(),
                               "resolve proxy.example:1080"));
    } else {
      EXPECT_EQ("", join.proxy_host);
      EXPECT_EQ(0, join.proxy_port);
      EXPECT_EQ("", join.proxy_user);
    }
  }
}

// Pairs an encryption mode with a proxy type in each pass. "2" turns encryption on while "22" and
// the empty mode do not, so the whole text counts and not its first character. Proxy type 1 is
// left out and type 3 is handed over.
TEST_F(EngineTest, TheSiblingEngineGetsItsDirectoriesAndOnlyASocksProxy) {
  struct Case {
    const char* mode;
    int32_t proxy_type;
    bool encryption;
    int32_t proxy_on;
  };
  for (const Case& c : {Case{"2", 0, true, 0}, Case{"22", 1, false, 0}, Case{"", 3, false, 1}}) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<ScopedProxy> proxy(c.proxy_type ? new ScopedProxy(c.proxy_type) : nullptr);
    room_->Leave(0, VoipInterface::LeaveCallback());
    delegate_.log.clear();
    rkv::SCEnterVoiceRoomResp enter = EnterReply();
    rkv::RkvEnterMeetingInfo* info = enter.mutable_rkventermeetinginfo();
    info->set_creator_sdk_appid("1400000001");
    // Text that is no number must give the user id 0 checked below, not a failed join.
    info->set_media_platform_tiny_id("not a number");
    info->set_openid("open-1");
    info->set_av_feature_switches(6);
    info->mutable_media_platform_info_meeting()->set_room_id("778899");
    info->mutable_media_platform_info_meeting()->set_auth_token("dG9rZW4=");
    info->mutable_media_platform_info_meeting()->mutable_xinfo()->set_encryption_mode(c.mode);
    JoinSibling(enter);
    // The appointment in the ack answer alone moved the room to this engine; the ticket is the
    // same as for the family engine.
    EXPECT_EQ(kEngineTypeSiblingAv, room_->engine_type());
    EXPECT_EQ("create engine 0", delegate_.log[0]);
    EXPECT_TRUE(room_->channel->rkv_startup);
    const imeeting::IMeetingChannel::RkvJoinConfig& join = room_->channel->rkv_join;
    EXPECT_EQ(1400000001u, join.creator_app_id);
    EXPECT_EQ(0u, join.own_sdk_user_id);
    EXPECT_EQ(778899u, join.sdk_room_id);
    EXPECT_EQ("token", join.token);
    EXPECT_EQ("open-1", join.open_id);
    EXPECT_EQ(6u, join.feature_switches);
    EXPECT_EQ(c.encryption, join.encryption_mode);
    EXPECT_EQ(c.proxy_on, join.proxy_kind);
    EXPECT_EQ(c.proxy_on ? "proxy.example" : "", join.proxy_host);  // not resolved
    // The fake channel records both kinds of join settings; the family engine's set stays
    // untouched, so only one Join was used.
    EXPECT_EQ(0u, room_->channel->qdx_join.room_id);
  }
}

// Counts sync requests to count observers: one push makes each registered room send one request.
TEST_F(EngineTest, ASecondInitDoesNotObserveTheTalkServiceTwice) {
  JoinResult result;
  JoinRoom(&result);
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinRoom(&result);
  // One push, one sync request per observer.
  const size_t before = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size();
  talk_->NotifyObservers(&talk::TalkServiceObserver::OnVOIPSDKRkvSync);
  EXPECT_EQ(before + 1, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
  // After leaving, pushes no longer reach the room.
  room_->Leave(0, VoipInterface::LeaveCallback());
  // The count stays at before + 1, so leaving has taken the room off the talk service's list.
  talk_->NotifyObservers(&talk::TalkServiceObserver::OnVOIPSDKRkvSync);
  EXPECT_EQ(before + 1, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
}

// Covers both orders of the two conditions that OnJoinSuccess and the member sync share, and shows
// that repeats of either do not announce again.
TEST_F(EngineTest, EngineReadyFiresOnceAfterTheLaterOfJoinAndOwnRecord) {
  // The engine joins first: ready only once the own record arrives.
  rkv::SCEnterVoiceRoomResp without_self;
  *without_self.add_members() = Member(kOtherVid, 4);
  JoinResult result;
  JoinRoom(&result, kGroup, &without_self);
  // Called on the UI thread, so it takes effect at once without running the message loop.
  room_->OnJoinSuccess();
  EXPECT_EQ(0, delegate_.engine_ready);
  // Low light is switched on at the engine's join even though the ready event is still held back.
  EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(), "low light on"));
  rkv::SCVoiceSyncMemberResp sync;
  sync.set_cur_maxseq(2);
  *sync.mutable_list()->add_grpmemlist() = Member(kSelfVid, 3);
  // This answer brings the own record, the later of the two conditions, and so triggers the event.
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  EXPECT_EQ(1, delegate_.engine_ready);
  // A further sync with the own record and a second join callback both find their condition
  // already met, and the count stays at 1.
  sync.set_cur_maxseq(3);
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  room_->OnJoinSuccess();
  EXPECT_EQ(1, delegate_.engine_ready);

  // The own record first: ready at the engine's join.
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinRoom(&result);
  // The counter runs on from the first meeting, so 1 means nothing new yet. The next join callback
  // raises it to 2, which requires that leaving has reset the engine's joined state.
  EXPECT_EQ(1, delegate_.engine_ready);
  room_->OnJoinSuccess();
  EXPECT_EQ(2, delegate_.engine_ready);
  // The family engine subscribes once joined.
  EXPECT_FALSE(talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq).empty());
}

// Raises each report from a foreign thread and checks that the request is built only when the
// room's thread runs its queue.
TEST_F(EngineTest, EngineReportsBecomeStatisticsItemsFromAnyThread) {
  JoinResult result;
  JoinRoom(&result);
  struct Case {
    std::function<void(VoipLumoraImpl*)> raise;
    const char* key;
  };
  const Case cases[] = {
      {[](VoipLumoraImpl* room) { room->OnReportRecv("x", 5); }, "533"},
      {[](VoipLumoraImpl* room) { room->OnReportSend("x"); }, "534"},
      {[](VoipLumoraImpl* room) { room->OnReportChannel("x"); }, "535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // From the engine's own thread: handled on thread 0.
    std::thread engine_thread([&] { c.raise(room_.get()); });
    // Waiting for the thread guarantees that its task is queued before the loop runs.
    engine_thread.join();
    // Read before the loop runs: a report sent directly on the engine's thread would already be in
    // this number, and the check for one more would fail.
    const size_t before = talk_->Of(rkv::Cmd_CSClientReportReq).size();
    mock_->RunUntilIdle();
    auto reports = talk_->Of(rkv::Cmd_CSClientReportReq);
    ASSERT_EQ(before + 1, reports.size());
    auto request = talk_->RequestOf<rkv::CSClientReportReq>(reports.back());
    ASSERT_EQ(1, request.reportlist_size());
    EXPECT_EQ(c.key, request.reportlist(0).reportkey());
    EXPECT_EQ("3%srv-group,x", request.reportlist(0).reportvalue());
  }
  // A report posted before the room went is dropped.
  std::thread late([&] { room_->OnReportSend("late"); });
  late.join();
  const size_t sent = talk_->Of(rkv::Cmd_CSClientReportReq).size();
  // The task is still queued here. Running the loop afterwards finds the weak pointer empty, so no
  // request is sent and no destroyed room is touched.
  room_.reset();
  mock_->RunUntilIdle();
  EXPECT_EQ(sent, talk_->Of(rkv::Cmd_CSClientReportReq).size());
}

// One thread reads the count without pause while the room's thread applies ten member lists. The
// reader must never see more members than were added, and the final count must be exact.
TEST_F(EngineTest, TheCameraPathReadsTheOnStageCountWhileListsApply) {
  JoinResult result;
  JoinRoom(&result);
  // Both values are shared between the two threads, hence atomic.
  std::atomic<bool> done{false};
  std::atomic<int> highest{0};
  std::thread camera_path([&] {
    while (!done.load()) {
      const int count = room_->GetOnStageMembersCount();
      if (count > highest.load())
        highest = count;
    }
  });
  // The sequence runs from 2 to 11, and each list adds one on-stage member with a new vid, which
  // makes ten.
  for (uint32_t seq = 2; seq < 12; ++seq) {
    rkv::SCVoiceSyncMemberResp sync;
    sync.set_cur_maxseq(seq);
    vpb::VoiceGroupMem on_stage = Member(kOtherVid + seq, static_cast<int32_t>(seq));
    on_stage.set_conference_ability_flag(1);
    *sync.mutable_list()->add_grpmemlist() = on_stage;
    Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  }
  done = true;
  // The reader has to end before the checks, since it still uses the room and writes the highest
  // value.
  camera_path.join();
  EXPECT_EQ(10, room_->GetOnStageMembersCount());
  EXPECT_GE(10, highest.load());
}

TEST_F(EngineTest, TheHelloCarriesTheEnginesReport) {
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Owned(new JoinResult)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  // The fake channel exists only after the ack answer, and the hello goes out with the enter-room
  // answer, so the report has to be set between the two.
  room_->channel->qos_report = std::string("q\\0s", 3);
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), EnterReply());
  auto hello = talk_->RequestOf<rkv::CSVoiceRoomHelloReq>(
      talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).back());
  EXPECT_EQ(std::string("q\\0s", 3), hello.enginereport());
}

// Checks the comparison in ReportDeviceStatus through the number of scene reports sent.
TEST_F(EngineTest, DeviceStatusIsReportedOnlyWhenItChanges) {
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Owned(new JoinResult)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  // Emptied between the two answers, because the first status check runs when the engine starts on
  // the enter-room answer.
  room_->audio->mics.clear();
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), EnterReply());
  auto reports = talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq);
  ASSERT_EQ(1u, reports.size());
  auto first = talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports[0]);
  EXPECT_EQ(1u, first.device_abnormal_status());
  EXPECT_EQ(0, first.clientsceneextlist_size());
  // Unchanged lists: nothing; the camera gone: bit 1 too, and the list
  // reaches the service.
  room_->OnAudioRecordDevicesChanged({});
  // The microphone list is still empty and the camera still there, so the status remains 1 and no
  // second report goes out.
  EXPECT_EQ(1u, talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq).size());
  room_->video->cameras.clear();
  room_->OnCameraDeviceChanged({});
  reports = talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq);
  ASSERT_EQ(2u, reports.size());
  // Microphone bit 1 and camera bit 2 together.
  EXPECT_EQ(3u, talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports[1]).device_abnormal_status());
  // A speaker change goes to the speakers' event, never the microphones'.
  delegate_.log.clear();
  room_->OnAudioPlayDevicesChanged({"a", "b"});
  EXPECT_EQ((EventLog{"speakers 2"}), delegate_.log);
}

// Packs a message the way a push carries it, as serialized bytes; the type is not in the item but
// in the map key the test files it under.
rkv::ZhmMsgItem Item(const google::protobuf::Message& body) {
  rkv::ZhmMsgItem item;
  item.set_msgdata(body.SerializeAsString());
  return item;
}

// Starts every test from a joined room whose group is kGroup, with the events of joining removed
// from the log.
class PushTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    JoinResult result;
    JoinRoom(&result, kGroup, nullptr, Ticket(901, kGroup));
    delegate_.log.clear();
  }
  // The group, room id and room key match the room joined in SetUp, so only the sequence and the
  // meeting id decide whether the change is told. Tests overwrite the key to stand for another
  // room.
  rkv::MsgGnzVoiceGroupChg Change(uint64_t store_seq, uint64_t meeting_id) {
    rkv::MsgGnzVoiceGroupChg change;
    change.set_groupid(kGroup);
    change.set_roomid(901);
    change.set_roomkey(5555);
    change.mutable_groupinfo()->set_store_seq(store_seq);
    change.mutable_groupinfo()->mutable_conferenceinfo()->set_meeting_id(meeting_id);
    return change;
  }
  // Belongs to the room's group unless another is named, and the type shows up again in the logged
  // event.
  rkv::MsgShareDocState State(int32_t type, const std::string& group = kGroup) {
    rkv::MsgShareDocState state;
    state.mutable_groupinfo()->set_groupid(group);
    state.set_type(type);
    return state;
  }
};

// Puts all handled types into one push, together with items that must be skipped: two of another
// group, one that does not parse, and a type the room has no block for.
TEST_F(PushTest, TypesAreHandledGroupChangeFirstAndOnlyForTheRoomsGroup) {
  rkv::MsgShareDocOps ops;
  ops.mutable_groupinfo()->set_groupid(kGroup);
  ops.set_memberid(6);
  rkv::MsgShareDocOps other_ops = ops;
  other_ops.mutable_groupinfo()->set_groupid("voip-other");
  rkv::DSConvertFinishedNotify convert;
  convert.set_convertid(44);
  rkv::ZhmMsgItem garbage;
  garbage.set_msgdata("\xff\xff\xff");
  // The map sorts its keys as 8, 31, 32, 43, 99, whatever the order written here. The expected log
  // has 8, 43, 32, 31, so the order comes from the room's code. Type 99 holds a valid operation
  // for the right group and still must not appear.
  std::map<uint32_t, std::vector<rkv::ZhmMsgItem>> push{
      {31, {Item(State(1)), Item(State(3, "voip-other")), garbage}},
      {32, {Item(ops), Item(other_ops)}},
      {43, {Item(convert)}},
      {8, {Item(Change(5, 77))}},
      {99, {Item(ops)}},
  };
  // Checked beforehand, so that the false after the push is known to come from the share state
  // message.
  EXPECT_TRUE(room_->share_state_pushed_flag());
  talk_->NotifyObservers(&talk::TalkServiceObserver::OnVOIPSDKNewMessage, push);
  EXPECT_EQ((EventLog{"group-changed", "share-convert 44", "share-ops 6", "share-state 1"}),
            delegate_.log);
  EXPECT_FALSE(room_->share_state_pushed_flag());
  EXPECT_EQ(5u, room_->GetMeetingInfo()->room_info_sync_seq);
}

// The steps build on each other and cannot be reordered: the first leaves sequence 5 and meeting
// 77 in the room, and each later step is judged against that.
TEST_F(PushTest, AGroupChangeIsToldOnlyWhenNewerAndTheConferenceChanged) {
  struct Step {
    const char* name;
    rkv::MsgGnzVoiceGroupChg change;
    int told;
  };
  // Newer and with a different meeting, so only the room key keeps it from being told.
  rkv::MsgGnzVoiceGroupChg other_room = Change(9, 79);
  other_room.set_roomkey(1);
  // Step two repeats 5, which is not higher than 5. Step three has the higher 6 but the same
  // meeting 77, and its 0 also shows that step two's 78 was not kept. Step four is below the kept
  // sequence.
  const Step steps[] = {
      {"new conference", Change(5, 77), 1},
      {"same sequence", Change(5, 78), 0},
      {"same conference", Change(6, 77), 0},
      {"sequence 0", Change(0, 78), 0},
      {"another room", other_room, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The delegate's counter runs over all steps, so each step looks at the difference.
    const int before = delegate_.group_changes;
    std::map<uint32_t, std::vector<rkv::ZhmMsgItem>> push{{8, {Item(step.change)}}};
    room_->OnVOIPSDKNewMessage(push);
    EXPECT_EQ(step.told, delegate_.group_changes - before);
  }
}

TEST_F(PushTest, PushesBeforeTheRoomIsJoinedAreIgnored) {
  room_->Leave(0, VoipInterface::LeaveCallback());
  // Only the ack is answered, which leaves the room between having an engine and being joined.
  room_->Join(Ticket(901, kGroup), base::Bind(&JoinResult::On, base::Owned(new JoinResult)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  delegate_.log.clear();
  std::map<uint32_t, std::vector<rkv::ZhmMsgItem>> push{{8, {Item(Change(5, 77))}},
                                                        {31, {Item(State(1))}}};
  room_->OnVOIPSDKNewMessage(push);
  EXPECT_TRUE(delegate_.log.empty());
  // Still set, so the share state message was dropped before reaching its handler.
  EXPECT_TRUE(room_->share_state_pushed_flag());
}

// Checks the whole route of a draw event: thread change, stream to member, and video kind. In the
// log 0 is camera and 1 is screen; the size event carries no kind.
TEST_F(PushTest, RenderEventsReachTheStreamsMemberWithItsVideoKindInOrder) {
  // Registers the two streams for engine member 4, whose vid is 2000 in the expected log. Without
  // this the draw events would find no member, as the last one below does.
  room_->OnCameraVideoReceived(4, "video-in-4");
  room_->OnScreenVideoReceived(4, "sub-video-in-4");
  delegate_.log.clear();
  // From the drawing thread: they arrive on thread 0 in the engine's order.
  std::thread drawing([&] {
    room_->OnDrawBegin("video-in-4", "");
    room_->OnD2DRedraw("video-in-4");
    room_->OnD2DRedraw("sub-video-in-4");
    room_->OnVideoSizeChange("sub-video-in-4", "", 1280, 720);
    room_->OnDrawEnd("sub-video-in-4", "");
    room_->OnD2DRedraw("never-reported");
  });
  drawing.join();
  // Nothing may reach a listener on the drawing thread; the events are still waiting in the room's
  // queue.
  EXPECT_TRUE(delegate_.log.empty());
  mock_->RunUntilIdle();
  EXPECT_EQ((EventLog{"2000 draw-begin 0", "2000 redraw 0", "2000 redraw 1", "2000 size 1280x720",
                      "2000 draw-end 1"}),
            delegate_.log);
}

// The room over the family engine's own channel and a recording engine
// library: the settings as the library receives them, and its callbacks
// from its own thread.
class FamilyEngineTest : public EngineTest {
 protected:
  // The switch is set after the base SetUp, which provides the room, and before any join, as the
  // engine is made during the join.
  void SetUp() override {
    EngineTest::SetUp();
    room_->real_engine = true;
  }
  // The channel's engine state is static and would last into the next test, so it is reset once
  // the base fixture has finished its own teardown.
  void TearDown() override {
    EngineTest::TearDown();
    imeeting::MeetingChannelLumoraImpl::ResetEngineForTesting();
  }
  // As a fixture member it is built before SetUp and destroyed after TearDown, so it covers every
  // engine the room opens in between.
  imeeting::test::FakeLiveConEngineMaker maker_;
};

// Repeats the settings check one layer deeper, at the library's open call, and then follows
// callbacks, member changes and closing through the real channel.
TEST_F(FamilyEngineTest, TheLibraryOpensWithTheRoomsSettingsAndItsCallbacksReachTheRoom) {
  JoinResult result;
  rkv::SCEnterVoiceRoomResp enter = RichEnterReply();
  enter.set_encrypt_switch(2);
  JoinRoom(&result, kGroup, &enter);
  std::shared_ptr<imeeting::test::FakeLiveConEngine> engine = maker_.last();
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->opened());
  const imeeting::test::FakeLiveConEngine::OpenRecord open = engine->open_record();
  EXPECT_EQ(kSelfUuin, open.account_id);
  EXPECT_EQ(3u, open.member_id);
  EXPECT_EQ(901u, open.room_id);
  EXPECT_EQ(5555u, open.room_key);
  EXPECT_EQ((std::vector<int>{3, 4, 9}), open.member_ids);
  EXPECT_EQ((std::vector<uint8_t>{1, 7}), open.signatures);
  EXPECT_TRUE(open.encrypt);
  EXPECT_EQ(4, open.fixed_four);
  EXPECT_EQ(12u, open.business_id);
  EXPECT_EQ(1, open.relays.count);
  EXPECT_EQ(8000, open.relays.ports[0]);
  EXPECT_EQ(3, open.channel.ip_stack);

  // The join result and the reports come from the library's thread.
  engine->PostOpenSuccess(false);
  engine->PostToCallback([](MultiMediaComponent::ILiveConEngineCallback* callback) {
    callback->OnReportEngineRecv("r", 1);
    callback->OnReportEngineSend("s");
  });
  engine->Flush();
  mock_->RunUntilIdle();
  EXPECT_EQ(1, delegate_.engine_ready);
  auto reports = talk_->Of(rkv::Cmd_CSClientReportReq);
  // One item for the received report and one for the sent report, in the order they were raised.
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("3%srv-group,r",
            talk_->RequestOf<rkv::CSClientReportReq>(reports[0]).reportlist(0).reportvalue());

  // A member list reaches the library as engine member ids.
  rkv::SCVoiceSyncMemberResp sync;
  sync.set_cur_maxseq(2);
  *sync.mutable_list()->add_grpmemlist() = Member(kOtherVid + 5, 11);
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  ASSERT_FALSE(engine->member_changes().empty());
  // Member 9 was in the list at opening but is absent here, while 11 from the sync is added, so
  // the list sent later is not simply the opening list extended.
  EXPECT_EQ((std::vector<int>{3, 4, 11}), engine->member_changes().back());

  room_->Leave(0, VoipInterface::LeaveCallback());
  // Leaving closes the library exactly once, although Leave and Shutdown are both called on the
  // channel.
  EXPECT_EQ(1, engine->close_count());
  EXPECT_TRUE(room_->IsEngineClosed());
}

// A microphone the system refuses ends in the room's device-error path and
// stays muted, instead of counting as started.
TEST_F(FamilyEngineTest, ARefusedMicrophoneReachesTheDeviceErrorPath) {
  // Refuses both when asked for the status and when asked for permission, and answers at once on
  // the caller's thread.
  class DeniedAccess final : public audio::MicrophoneAccess {
   public:
    audio::MicrophoneAuthorization Status() override { return audio::MicrophoneAuthorization::kDenied; }
    void RequestAccess(std::function<void(bool)> answer) override { answer(false); }
  };
  // The manager is shared by the whole process, so the access object replaced here has to be put
  // back at the end of the test.
  QafAudioManager* manager = QafAudioManager::sharedInstace();
  audio::SyntheticAudioBackend::Options options;
  options.manual = true;
  // A synthetic backend, so the test does not depend on the machine's own sound devices.
  manager->audioDevice()->SetBackend(std::make_shared<audio::SyntheticAudioBackend>(options));
  manager->SetMicrophoneAccessForTesting(std::unique_ptr<audio::MicrophoneAccess>(new DeniedAccess()));

  JoinResult result;
  rkv::SCEnterVoiceRoomResp enter = RichEnterReply();
  JoinRoom(&result, kGroup, &enter);
  std::shared_ptr<imeeting::test::FakeLiveConEngine> engine = maker_.last();
  ASSERT_TRUE(engine);
  engine->PostOpenSuccess(false);
  engine->Flush();
  mock_->RunUntilIdle();
  EXPECT_EQ(1, delegate_.engine_ready);
  // The first error comes from the audio start during the join. The room is muted then, so
  // OnAudioDeviceStartError only tells the delegate.
  EXPECT_EQ(1, std::count(delegate_.log.begin(), delegate_.log.end(), "microphone-error 2"));

  // Unmuting tries the microphone again and is refused again. The room ends muted because the
  // error path takes the open flag back, and the delegate's count goes from 1 to 2.
  room_->SetMute(false);
  mock_->RunUntilIdle();
  EXPECT_TRUE(room_->IsLocalAudioMute());
  EXPECT_EQ(2, std::count(delegate_.log.begin(), delegate_.log.end(), "microphone-error 2"));
  EXPECT_FALSE(manager->isRunning());

  // Restores the regular access for the tests that follow, before the room leaves.
  manager->SetMicrophoneAccessForTesting(audio::CreateMicrophoneAccess());
  room_->Leave(0, VoipInterface::LeaveCallback());
}

}  // namespace
}  // namespace meeting
