// Video of the room: the family engine's subscription request, the sibling
// engine's requests at the video device, render views, engine stream
// reports; and the own microphone and camera.

#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"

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

// Members 4, 5, 7 and 9 beside the own member 1000; member n has uuid
// 100 + n, engine ids n (family) and 10 * n (sibling), and a camera that
// is on by signalling.
vpb::VoiceGroupMem Camera(uint64_t vid, bool open = true) {
  // The vid doubles as the member id, which VoipMember::EngineId returns for the family engine.
  vpb::VoiceGroupMem record = Member(vid, static_cast<int32_t>(vid));
  record.set_uuid(static_cast<uint32_t>(100 + vid));
  // EngineId returns this id on the sibling engine, so "request 50" in a device log below means
  // member 5.
  record.set_rkvtinyid(10 * vid);
  // Ability 2 is the video ability. With ability 0 CameraSignal would be false whatever the scene
  // extension below says.
  record.set_conference_ability_flag(2);
  // A non-empty alias lets IsCameraOpen follow the signalling even before a camera stream id is
  // known.
  record.set_zfpalias("alias-" + std::to_string(vid));
  vpb::VoiceClientSceneExt* camera = record.add_clientsceneextlist();
  camera->set_sceneexttype(3);
  camera->set_sceneextstatus(open ? 1 : 0);
  return record;
}

// Puts the own member first and the given ones after it in their order. The reply gets no group id
// here, so a caller that needs one sets it itself.
rkv::SCEnterVoiceRoomResp RoomOf(std::vector<vpb::VoiceGroupMem> others) {
  rkv::SCEnterVoiceRoomResp reply;
  vpb::VoiceGroupMem self = Member(kSelfVid, 3);
  self.set_uuid(kSelfUuin);
  self.set_rkvtinyid(30);
  // The subscription request has to carry this session number back, which
  // TheRequestCarriesTheWholeChoice checks.
  self.set_membersession(444);
  *reply.add_members() = self;
  for (const auto& other : others)
    *reply.add_members() = other;
  return reply;
}

// Starts each test in a joined room on the family engine, with four open cameras beside the own
// member.
class FamilySubscriptionTest : public RoomTest {
 protected:
  void SetUp() override {
    own_uuin_ = kSelfUuin;
    RoomTest::SetUp();
    rkv::SCEnterVoiceRoomResp enter = RoomOf({Camera(4), Camera(5), Camera(7), Camera(9)});
    JoinResult result;
    JoinRoom(&result, kGroup, &enter);
  }
  // Decodes the newest subscription request. With none sent it records a failure and returns an
  // empty message, since back() on an empty vector is undefined and ASSERT cannot be used in a
  // function that returns a value.
  rkv::CSSubscribeLargeVideoReq Last() {
    auto requests = talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq);
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? rkv::CSSubscribeLargeVideoReq()
                            : talk_->RequestOf<rkv::CSSubscribeLargeVideoReq>(requests.back());
  }
};

// The owner is the screen sharer if there is one, otherwise the smallest big vid that has a
// member; the other big vids are dropped. The small vids become uuids in ascending vid order.
TEST_F(FamilySubscriptionTest, TheRequestCarriesTheWholeChoice) {
  struct Case {
    const char* name;
    std::vector<uint64_t> small;
    std::vector<uint64_t> big;
    uint64_t screen_vid;
    // Signed and 64 bits wide, so that -1 can stand beside the full range of a 32-bit uuid.
    int64_t owner;  // -1: absent
    std::vector<uint32_t> sub;
  };
  // For example, big {9, 4, 7} gives owner 104 and no list. With screen vid 9, small {5} and big
  // {4}, the sharer takes the owner's place: owner 109, list {105, 109}, and 4 is not sent at all.
  // A vid in both lists appears as owner and in the list.
  const Case cases[] = {
      {"nothing wanted", {}, {}, 0, -1, {}},
      {"the smallest big vid only", {}, {9, 4, 7}, 0, 104, {}},
      {"small ones in vid order", {9, 5}, {}, 0, -1, {105, 109}},
      {"the own vid is never sent", {kSelfVid, 5}, {kSelfVid}, 0, -1, {105}},
      {"a vid in both lists", {4, 7}, {4, 9}, 0, 104, {104, 107}},
      {"a vid without a member is left out", {6}, {2}, 0, -1, {}},
      {"the screen sharer last and as owner", {5}, {4}, 9, 109, {105, 109}},
  };
  // Counts across the cases, because they share one room. Even an empty choice is sent and uses up
  // a number, so the seven cases take 1 to 7.
  uint32_t seq = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every case, so a vid of 0 also clears what an earlier case left behind.
    room_->SetScreenVid(c.screen_vid);
    EXPECT_EQ(0, room_->RequestVideos(c.small, c.big));
    const rkv::CSSubscribeLargeVideoReq request = Last();
    EXPECT_EQ(901, request.roomid());
    EXPECT_EQ(5555, request.roomkey());
    EXPECT_EQ("srv-group", request.groupid());
    // The field has to be present although it is empty; comparing the value alone would not tell
    // it from an absent field.
    EXPECT_TRUE(request.has_ownerusername());
    EXPECT_EQ("", request.ownerusername());
    EXPECT_EQ(444u, request.membersession());
    EXPECT_EQ(seq++, request.subseq());
    // An absent owner must stay unset, as a plain read would give 0 either way.
    EXPECT_EQ(c.owner >= 0, request.has_owneruuid());
    if (c.owner >= 0) {
      EXPECT_EQ(static_cast<uint32_t>(c.owner), request.owneruuid());
    }
    EXPECT_EQ(c.sub, std::vector<uint32_t>(request.subluuids().begin(), request.subluuids().end()));
    EXPECT_FALSE(request.has_operationtime());
    EXPECT_FALSE(request.has_watchmode());
    EXPECT_FALSE(request.has_timestamp());
  }
  // The screen video is asked for through the same request.
  EXPECT_EQ(-1, room_->RequestScreenVideo(5));
  // The return value of -1 does not mean that nothing was sent: the request goes out as number 8.
  // Its owner is the member asked for, 5, and not the sharer 9 left from the last case.
  EXPECT_EQ(105u, Last().owneruuid());
  EXPECT_EQ(seq, Last().subseq());
  // A new room starts again at 1.
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinResult result;
  JoinRoom(&result);
  // The empty choice is enough here, since it is sent and numbered like any other.
  room_->RequestVideos({}, {});
  EXPECT_EQ(1u, Last().subseq());
}

// The device is still called and the own camera still reported as closed, but neither the stream
// map nor the own member learns the device name. The sibling engine's counterpart is in
// OwnDevicesTest.
TEST_F(FamilySubscriptionTest, SelectingACameraNamesNoStreamOnTheFamilyEngine) {
  delegate_.log.clear();
  EXPECT_EQ(0, room_->SelectCamera("USB Camera"));
  EXPECT_EQ(0u, room_->stream_map().count("USB Camera"));
  EXPECT_EQ("", room_->GetSelfMember()->CameraStreamId());
  EXPECT_EQ((EventLog{"select camera USB Camera", "1000 camera-"}), delegate_.log);
}

// Joins a room on the sibling engine, where video is asked for at the device, member by member,
// and not in one request to the server. The device calls and delegate events land in one log, so
// their order can be compared.
class SiblingVideoTest : public RoomTest {
 protected:
  void SetUp() override {
    own_uuin_ = kSelfUuin;
    RoomTest::SetUp();
    model::pb::MeetingAppoint appoint;
    // This type in the ack is what leads to the sibling engine, which the end of SetUp asserts.
    appoint.set_rkv_meeting_data_type(1);
    rkv::SCVoiceAckResp ack = AckReply(kGroup, appoint);
    room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result_)));
    // The ack has to be answered before the enter request is looked up below; back() on an empty
    // list would be undefined.
    Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), ack);
    // Member 9 starts with its camera off, for the test in which it opens later.
    rkv::SCEnterVoiceRoomResp enter = RoomOf({Camera(4), Camera(5), Camera(7), Camera(9, false)});
    enter.set_groupid(kGroup);
    Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), enter);
    // An ASSERT, because the expectations of the tests below hold for this engine only.
    ASSERT_EQ(kEngineTypeSiblingAv, room_->engine_type());
  }
  // The device requests of one RequestVideos, run as the posted task.
  EventLog Request(std::vector<uint64_t> small, std::vector<uint64_t> big) {
    // Cleared first, so that the returned log holds the events of this one call.
    delegate_.log.clear();
    EXPECT_EQ(0, room_->RequestVideos(small, big));
    EXPECT_TRUE(delegate_.log.empty());  // the work is posted
    mock_->RunUntilIdle();
    return delegate_.log;
  }
  // The vid must belong to a member of the room, since the pointer is used without a check.
  int SizeOf(uint64_t vid) {
    return static_cast<VoipMember*>(room_->GetMemberWithVid(vid).get())->video_size_type;
  }
  std::set<uint64_t> Watched() { return room_->old_video_watch_set(); }

  // A field and not a local of SetUp, because the join callback holds an unretained pointer to it.
  JoinResult result_;
};

// Size 1 is the big picture and size 2 the small one. Each run is compared with the watched set
// and the sizes left by the run before, so the calls depend on their order. Going from {5, 7} to
// {4, 5} asks for 4, cancels 7 and leaves 5 alone; the requests come before the cancels.
TEST_F(SiblingVideoTest, RequestsAndCancelsFollowTheWantedSetAndSizes) {
  // 7 in both lists: big, and asked again on every run.
  EXPECT_EQ((EventLog{"request 50 size 2", "request 70 size 1"}), Request({5, 7}, {7}));
  EXPECT_EQ(2, SizeOf(5));
  EXPECT_EQ(1, SizeOf(7));
  EXPECT_EQ((std::set<uint64_t>{5, 7}), Watched());
  EXPECT_EQ((EventLog{"request 70 size 1"}), Request({5, 7}, {7}));

  // Without overlap a repeated call does nothing.
  EXPECT_EQ((EventLog{"request 40 size 2", "cancel 70 size 1"}), Request({4, 5}, {}));
  EXPECT_TRUE(Request({4, 5}, {}).empty());

  // Moving 5 to the big list asks again at the new size, without a cancel.
  EXPECT_EQ((EventLog{"request 50 size 1"}), Request({4}, {5}));

  // Dropping 4 cancels it at its stored size, which it keeps.
  EXPECT_EQ((EventLog{"cancel 40 size 2"}), Request({}, {5}));
  // The stored size outlives the cancel, so a size other than none does not show that a member is
  // being watched; the watched set does.
  EXPECT_EQ(2, SizeOf(4));
  EXPECT_EQ((std::set<uint64_t>{5}), Watched());
}

// The watched set holds what is wanted, not what was asked for. That is how a later sync can bring
// the request without another call of RequestVideos.
TEST_F(SiblingVideoTest, AClosedCameraIsAskedForOnceItOpens) {
  EXPECT_TRUE(Request({9}, {}).empty());
  EXPECT_EQ((std::set<uint64_t>{9}), Watched());
  // A vid without a member is watched too, but asked for nothing.
  EXPECT_TRUE(Request({9, 12}, {}).empty());
  EXPECT_EQ((std::set<uint64_t>{9, 12}), Watched());
  // The camera opens by signalling, then its video arrives.
  rkv::SCVoiceSyncMemberResp sync;
  sync.set_cur_maxseq(3);
  *sync.mutable_list()->add_grpmemlist() = Camera(9, true);
  delegate_.log.clear();
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  // Counted rather than compared as a whole log: each event must come exactly once, whatever its
  // place among the others.
  EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(), "request 90 size 2"));
  EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(), "9 camera+"));
}

// A view needs a stream that has been reported for a member. The scale follows that member's
// platform, and any earlier view of the stream is destroyed before the new one is made.
TEST_F(SiblingVideoTest, RenderViewsGetScaleMirrorAndASubscriptionCheck) {
  struct Case {
    const char* stream;
    uint64_t engine_id;
    int32_t platform;
    EventLog events;
  };
  // Platforms 1406 and 1407 give scale 2, while 1408 and 0 give scale 3. The destroy call comes
  // even when the stream had no view yet.
  const Case cases[] = {
      {"video-in-4", 40, 1406, {"destroy view video-in-4", "create view video-in-4", "scale video-in-4 2"}},
      {"video-in-5", 50, 1408, {"destroy view video-in-5", "create view video-in-5", "scale video-in-5 3"}},
      {"video-in-7", 70, 0, {"destroy view video-in-7", "create view video-in-7", "scale video-in-7 3"}},
      {"sub-video-in-7", 70, 1407, {"destroy view sub-video-in-7", "create view sub-video-in-7",
                                    "scale sub-video-in-7 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    // Undoes the factor 10 of Camera(): engine id 70 is member 7.
    const uint64_t vid = c.engine_id / 10;
    static_cast<VoipMember*>(room_->GetMemberWithVid(vid).get())->group_member.set_platform(c.platform);
    // State 2 is a running stream. This report links the stream to its member, without which
    // CreateRenderView returns false.
    room_->OnVideoStreamUpdate(c.engine_id, c.stream, 2);
    // Cleared after the report, so that the events of the report do not mix with those of the
    // view.
    delegate_.log.clear();
    EXPECT_TRUE(room_->CreateRenderView(c.stream));
    EXPECT_EQ(c.events, delegate_.log);
  }
  // A stream never reported gives no view.
  EXPECT_FALSE(room_->CreateRenderView("video-in-99"));

  // The own camera's view is mirrored.
  room_->OnVideoStreamUpdate(30, "video-out", 2);
  delegate_.log.clear();
  room_->CreateRenderView("video-out");
  EXPECT_EQ("mirror video-out on", delegate_.log.back());

  // The posted check asks for a watched member's video once its view exists.
  Request({4}, {});
  // Cleared after Request, so the request seen below comes from creating the view.
  delegate_.log.clear();
  room_->CreateRenderView("video-in-4");
  mock_->RunUntilIdle();
  EXPECT_EQ("request 40 size 2", delegate_.log.back());
  // Without a render object there is no view.
  room_->Leave(0, VoipInterface::LeaveCallback());
  EXPECT_FALSE(room_->CreateRenderView("video-in-4"));
}

TEST_F(SiblingVideoTest, StreamReportsMapToMembersAndTheirState) {
  // The sharer's screen arrives.
  room_->SetShare(VoipLumoraImpl::kShareScreen, 107);
  // The sharer is named by uuid: 107 is member 7, whose reports come under engine id 70.
  delegate_.log.clear();
  room_->OnScreenVideoReceived(70, "sub-video-in-7");
  EXPECT_EQ((EventLog{"screen-data 7"}), delegate_.log);
  EXPECT_TRUE(room_->GetMemberWithVid(7)->HasScreenData());
  EXPECT_EQ("sub-video-in-7", room_->GetMemberWithVid(7)->ScreenStreamId());
  // Another member's screen is recorded but is not the share's.
  room_->OnScreenVideoReceived(50, "sub-video-in-5");
  EXPECT_FALSE(room_->GetMemberWithVid(5)->HasScreenData());
  // Voice levels on every report; an unknown engine id changes nothing.
  delegate_.log.clear();
  room_->OnAudioVolumeUpdate(40, 100);
  room_->OnAudioVolumeUpdate(40, 100);
  room_->OnAudioVolumeUpdate(4242, 100);
  // Two equal levels give two events, so a repeat is not filtered out. Engine id 40 is member 4;
  // 4242 belongs to nobody.
  EXPECT_EQ((EventLog{"4 volume 100", "4 volume 100"}), delegate_.log);
  EXPECT_EQ(100u, room_->GetMemberWithVid(4)->VoiceLevel());
  // A stream update that is not running maps the stream but sets nothing.
  room_->OnVideoStreamUpdate(50, "video-in-5b", 1);
  EXPECT_EQ(5u, room_->stream_map().at("video-in-5b"));
  EXPECT_EQ("", room_->GetMemberWithVid(5)->CameraStreamId());
}

// Uses the sibling engine's room unchanged; the own name only groups the tests of the own devices.
class OwnDevicesTest : public SiblingVideoTest {};

TEST_F(OwnDevicesTest, TheMicrophoneStartsMutedAndEachMuteIsCountedAndReported) {
  EXPECT_TRUE(room_->IsLocalAudioMute());
  delegate_.log.clear();
  room_->SetMute(false);
  room_->SetMute(true);
  room_->SetMute(true);
  // Counts the calls that mute, the repeated one included, and not the unmute: three calls give 2.
  EXPECT_EQ(2, room_->stop_audio_counts);
  EXPECT_EQ((EventLog{"audio unmute", "1000 mute-", "audio mute", "1000 mute+", "audio mute", "1000 mute+"}),
            delegate_.log);
  auto reports = talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq);
  // Guards the index below, since size() - 3 would wrap round on a shorter list.
  ASSERT_LE(3u, reports.size());
  // Each of the three SetMute calls sends one report, so the third from the end belongs to the
  // unmute. Type 10 is the microphone, with status 1 for open and 0 for muted.
  auto unmute = talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports[reports.size() - 3]);
  ASSERT_EQ(1, unmute.clientsceneextlist_size());
  EXPECT_EQ(10, unmute.clientsceneextlist(0).sceneexttype());
  EXPECT_EQ(1, unmute.clientsceneextlist(0).sceneextstatus());
  EXPECT_EQ(0, talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports.back())
                   .clientsceneextlist(0)
                   .sceneextstatus());
  // A device that refuses changes nothing.
  room_->audio->mute_result = -1;
  // Taken before the refused call, to show that no report follows it.
  const size_t sent = talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq).size();
  room_->SetMute(false);
  EXPECT_TRUE(room_->IsLocalAudioMute());
  EXPECT_TRUE(room_->GetSelfMember()->IsMuted());
  EXPECT_EQ(sent, talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq).size());
}

// Two states are kept apart: the local one is set by StartupCamera, while the own member counts as
// open only after its video has arrived.
TEST_F(OwnDevicesTest, TheOwnCameraOpensWhenItsVideoArrivesAndAFailedStartWaitsForAShutdown) {
  delegate_.log.clear();
  EXPECT_EQ(0, room_->StartupCamera());
  EXPECT_EQ(0, room_->StartupCamera());
  // The second start returns 0 without reaching the device.
  EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(), "camera startup"));
  EXPECT_TRUE(room_->IsLocalOpenCamera());
  EXPECT_FALSE(room_->GetSelfMember()->IsCameraOpen());
  room_->OnCameraVideoReceived(30, "video-out");
  EXPECT_TRUE(room_->GetSelfMember()->IsCameraOpen());
  EXPECT_EQ("1000 camera+", delegate_.log.back());
  // A second delivery changes nothing.
  room_->OnCameraVideoReceived(30, "video-out");
  EXPECT_EQ("1000 camera+", delegate_.log.back());

  // Shut down with a device error: the local state still goes.
  room_->video->shutdown_result = -3;
  EXPECT_EQ(-3, room_->ShutdownCamera());
  EXPECT_FALSE(room_->IsLocalOpenCamera());
  EXPECT_EQ("", room_->GetSelfMember()->CameraStreamId());
  // The report that the camera is off goes out although the device returned an error.
  auto off = talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(
      talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq).back());
  EXPECT_EQ(3, off.clientsceneextlist(0).sceneexttype());
  EXPECT_EQ(0, off.clientsceneextlist(0).sceneextstatus());

  // A camera in use elsewhere.
  room_->video->startup_result = -1;
  delegate_.log.clear();
  EXPECT_EQ(-1, room_->StartupCamera());
  EXPECT_EQ((EventLog{"camera startup", "camera-occupied"}), delegate_.log);
  // The failed start still counts as started, so this call returns 0 without trying the device.
  // Only ShutdownCamera makes a new attempt possible.
  EXPECT_EQ(0, room_->StartupCamera());
  EXPECT_EQ(1u, std::count(delegate_.log.begin(), delegate_.log.end(), "camera startup"));
  room_->ShutdownCamera();
  room_->video->startup_result = 0;
  EXPECT_EQ(0, room_->StartupCamera());
  // The log was not cleared since the failed start, so the 2 are that one and this one.
  EXPECT_EQ(2u, std::count(delegate_.log.begin(), delegate_.log.end(), "camera startup"));
}

TEST_F(OwnDevicesTest, SelectingACameraNamesTheOwnStreamOnlyOnTheSiblingEngine) {
  delegate_.log.clear();
  EXPECT_EQ(0, room_->SelectCamera("USB Camera"));
  EXPECT_EQ("USB Camera", room_->GetSelfMember()->CameraStreamId());
  EXPECT_EQ(kSelfVid, room_->stream_map().at("USB Camera"));
  EXPECT_EQ("1000 camera-", delegate_.log.back());
  // The device's error is passed on as it is, and the refused name gets no stream.
  room_->video->select_result = 5;
  EXPECT_EQ(5, room_->SelectCamera("Other"));
  EXPECT_EQ(0u, room_->stream_map().count("Other"));
  // The mirror setting goes to the own camera's stream.
  delegate_.log.clear();
  // The refused selection left the own stream as it was, so the mirror call still names "USB
  // Camera".
  room_->SetVideoMirror(false);
  EXPECT_EQ((EventLog{"mirror USB Camera off"}), delegate_.log);
}

// Only a member who left with reason 10 is affected here; the one with reason 100 gives no event.
TEST_F(OwnDevicesTest, MembersInvitedAgainPassThroughWaitingAndStayLeft) {
  rkv::SCVoiceSyncMemberResp sync;
  sync.set_cur_maxseq(3);
  vpb::VoiceGroupMem busy = Camera(5);
  busy.set_status(20);
  busy.set_reason(10);
  vpb::VoiceGroupMem normal = Camera(4);
  normal.set_status(20);
  normal.set_reason(100);
  *sync.mutable_list()->add_grpmemlist() = busy;
  *sync.mutable_list()->add_grpmemlist() = normal;
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), sync);
  // The third entry keeps the default vid 0, which matches no member and must cause no event.
  std::vector<model::pb::PVMergeMember> invited(3);
  invited[0].set_vid(5);
  invited[1].set_vid(4);
  delegate_.log.clear();
  room_->MeetingAddMember(invited);
  // The number after the arrow is the status being left: 20 to 1 (waiting), then 1 back to 20.
  EXPECT_EQ((EventLog{"5 status<-20", "5 status<-1"}), delegate_.log);
  EXPECT_EQ(MemberStatus::kLeft, room_->GetMemberWithVid(5)->Status());
}

// The room is never joined, so no call can reach a device.
TEST(SiblingEngineAbsentTest, DeviceCallsGiveTheirDefaultsWithoutDevices) {
  VoipLumoraImpl room;
  EXPECT_TRUE(room.GetAudioRecordDeviceList().empty());
  EXPECT_TRUE(room.GetCameraList().empty());
  EXPECT_EQ(-1, room.SelectCamera("x"));
  EXPECT_EQ("", room.GetCurrentCamera());
  EXPECT_FALSE(room.IsSupportFaceBeauty());
  // Starting and shutting down report 0 even without a device, while selecting, requesting and
  // cancelling give -1. A 0 from these two therefore does not prove that a device acted.
  EXPECT_EQ(0, room.StartVideo(imeeting::IMeetingVideoDevice::kVideoTypeCamera));
  EXPECT_EQ(0, room.ShutdownCamera());
  EXPECT_EQ(-1, room.RequestCameraVideo(4, 2));
  EXPECT_EQ(-1, room.CancelVideo(4, 2));
  EXPECT_FALSE(room.CreateRenderView("video-in-4"));
  EXPECT_EQ(0, room.GetOnStageMembersCount());
}

}  // namespace
}  // namespace meeting
