// The room's life cycle on a talk service that keeps its tasks: the requests
// it hands over (command and fields), the replies the test gives back
// through each task's own reply step, and its timers on a mock clock.

#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "logic/voiptalk/voipsdk/talk_session_store.h"
#include "login/login_util.h"
#include "network/loopback_peers_test_util.h"

namespace meeting {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

using room_test::FakeDelegate;
using room_test::JoinResult;
using room_test::LeaveResult;
using room_test::Member;
using room_test::RoomTest;
using room_test::Ticket;
using room_test::kGroup;
using room_test::kOtherVid;
using room_test::kSelfVid;

// Walks a whole entry one reply at a time: the ack answer brings out the enter request, and the
// enter answer ends the join. Answer is what moves the room on, so each block depends on the one
// before it.
TEST_F(RoomTest, JoinAcknowledgesThenEntersThenSyncsAndSaysHello) {
  JoinResult result;
  // A return of 0 only says that the attempt was taken up. The outcome comes through the callback,
  // which is why result is checked separately further down.
  ASSERT_EQ(0, room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result))));
  ASSERT_EQ(1u, talk_->tasks.size());
  auto ack_task = talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq);
  ASSERT_EQ(1u, ack_task.size());
  auto ack = talk_->RequestOf<rkv::CSVoiceAckReq>(ack_task[0]);
  EXPECT_EQ("srv-group", ack.groupid());
  EXPECT_EQ(901, ack.roomid());
  EXPECT_EQ(5555, ack.roomkey());
  // Sending the ack does not change the state. The room counts as idle until the ack is answered,
  // so a second Join is still accepted in that time.
  EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());

  Answer(ack_task[0], AckReply());
  EXPECT_EQ(0, result.calls);  // the join ends with the enter-room answer
  auto enter_task = talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq);
  ASSERT_EQ(1u, enter_task.size());
  auto enter = talk_->RequestOf<rkv::CSEnterVoiceRoomReq>(enter_task[0]);
  EXPECT_EQ("srv-group", enter.groupid());
  EXPECT_EQ(901, enter.roomid());
  EXPECT_EQ(5555, enter.roomkey());
  EXPECT_EQ(2u, enter.user_ability());
  // The ticket's route is adopted by the ack answer and used from then on.
  EXPECT_EQ(77u, enter_task[0]->config()->route_id());
  EXPECT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  // The sync timer already runs while the room is entering, before the enter answer has come.
  EXPECT_TRUE(room_->sync_timer_running());

  Answer(enter_task[0], EnterReply());
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
  ASSERT_EQ(1, result.calls);
  EXPECT_EQ(0, result.code);
  ASSERT_TRUE(result.record);
  EXPECT_EQ(kGroup, result.record->voip_group_id);
  EXPECT_EQ(901u, result.record->room_id);
  EXPECT_EQ(2u, result.record->members.size());
  // Members without a name yet are announced again until their user
  // information arrives; a new one once in its first list.
  EXPECT_EQ((std::vector<uint64_t>{kSelfVid, kOtherVid}), delegate_.joined);
  EXPECT_EQ(1, delegate_.group_changes);

  auto sync = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq);
  ASSERT_EQ(1u, sync.size());
  // Two group names are in play. Ack, enter and hello carry "srv-group", while the member sync
  // goes by kGroup, the group that the ack's answer brought. Mixing them up would show here.
  EXPECT_EQ(kGroup, talk_->RequestOf<rkv::CSVoiceSyncMemberReq>(sync[0]).groupid());
  auto hello = talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq);
  ASSERT_EQ(1u, hello.size());
  auto hello_req = talk_->RequestOf<rkv::CSVoiceRoomHelloReq>(hello[0]);
  EXPECT_EQ("srv-group", hello_req.groupid());
  EXPECT_EQ(901, hello_req.roomid());
  EXPECT_EQ(3, hello_req.memberid());
  EXPECT_EQ(1, hello_req.calldata());

  // Busy while in the room.
  JoinResult busy;
  // A refused join is told twice over, by the return value and by exactly one callback without a
  // meeting record. A caller that handles both must not count them as two failures.
  EXPECT_EQ(VoipLumoraImpl::kResultBusy,
            room_->Join(Ticket(902), base::Bind(&JoinResult::On, base::Unretained(&busy))));
  EXPECT_EQ(1, busy.calls);
  EXPECT_EQ(1, busy.code);
  EXPECT_FALSE(busy.record);
}

TEST_F(RoomTest, SyncContinuesAtOnceAndAppliesOnlyNewerMemberLists) {
  JoinResult result;
  JoinRoom(&result);
  // The reply moves the sequence to 5 and asks to go on, so the second request must be there
  // without any step of the clock, and it must carry seq 5 as its starting point.
  rkv::SCVoiceSyncMemberResp reply;
  reply.set_cur_maxseq(5);
  reply.set_continueflag(1);
  *reply.mutable_list()->add_grpmemlist() = Member(3000, 7);
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), reply);
  auto sync = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq);
  ASSERT_EQ(2u, sync.size());
  EXPECT_EQ(5u, talk_->RequestOf<rkv::CSVoiceSyncMemberReq>(sync[1]).seq());
  EXPECT_TRUE(room_->GetMemberWithVid(3000));

  // Not above the stored sequence: the list is not applied, no further sync.
  rkv::SCVoiceSyncMemberResp same;
  // 5 against a stored 5 is not newer, so member 4000 must stay unknown. The reply also carries no
  // continue flag, and the number of syncs stays at two.
  same.set_cur_maxseq(5);
  *same.mutable_list()->add_grpmemlist() = Member(4000, 8);
  Answer(sync[1], same);
  EXPECT_FALSE(room_->GetMemberWithVid(4000));
  EXPECT_EQ(2u, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
}

TEST_F(RoomTest, SyncPeriodFollowsTheSettingWithFiveSecondsForNoneOrNegative) {
  struct Case {
    int64_t freq;
    int period;
  };
  // 0 and -3 both fall back to 5 seconds, while 12 is taken as it stands.
  for (const Case& c : {Case{0, 5}, Case{-3, 5}, Case{12, 12}}) {
    SCOPED_TRACE(c.freq);
    // Every pass needs an idle room, since a join in an occupied one is refused as busy. On the
    // first pass there is nothing to leave, and the result is ignored on purpose.
    room_->Leave(0, VoipInterface::LeaveCallback());
    room_->freq = c.freq;
    JoinResult result;
    JoinRoom(&result);
    // The talk service keeps the tasks of earlier passes too, so only the growth from this count
    // says anything about the current period.
    const size_t before = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size();
    // The period is pinned from both sides. For 12 seconds, nothing may be sent up to 11,999 ms,
    // and the last millisecond must bring exactly one sync.
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(c.period) - base::TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(before, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(before + 1, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
  }
}

// The room reads "sync_meeting_member_freq" through the talk service from
// the account's corporation configuration.
TEST_F(RoomTest, SyncPeriodComesFromTheCorporationSetting) {
  struct Case {
    const char* value;
    int period;
  };
  // The whole text has to be a number: "3" and "17" are used, while an empty text, a leading blank
  // and a trailing letter all give the 5 seconds of a missing setting.
  for (const Case& c : {Case{"3", 3}, Case{"17", 17}, Case{"", 5}, Case{" 3", 5}, Case{"3s", 5}}) {
    SCOPED_TRACE(c.value);
    room_->Leave(0, VoipInterface::LeaveCallback());
    // The context outlives the pass, so without clearing, each pass would add one more entry under
    // the same key beside the older ones.
    context_.mutable_corp_config()->clear_options();
    auto* option = context_.mutable_corp_config()->add_options();
    option->set_key("sync_meeting_member_freq");
    option->set_value(c.value);
    room_->setting_freq = true;
    JoinResult result;
    JoinRoom(&result);
    const size_t before = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size();
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(c.period) - base::TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(before, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(before + 1, talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size());
  }
}

TEST_F(RoomTest, HelloEveryFiveSecondsAndTheWatchdogAfterSixtyTwo) {
  JoinResult result;
  JoinRoom(&result);
  // This test answers no hello, so nothing pushes the watchdog and it still counts from the join.
  // At 61 seconds it is one second short of its 62.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(61));
  EXPECT_EQ(13u, talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).size());  // 0, 5, ..., 60
  EXPECT_FALSE(talk_->Of(rkv::Cmd_CSSyncReq).empty());  // a message sync after each hello
  EXPECT_TRUE(delegate_.errors.empty());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  ASSERT_EQ(1u, delegate_.errors.size());
  EXPECT_EQ(kErrorHelloTimeout, delegate_.errors[0]);
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());  // the service decides
}

TEST_F(RoomTest, AGoodHelloPushesTheWatchdogAndAFailedOneDoesNot) {
  JoinResult result;
  JoinRoom(&result);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(30));
  // A server refusal at 30 seconds, followed by a good answer at 40 seconds. Only the second may
  // move the deadline.
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).back(), rkv::SCVoiceRoomHelloResp(), 14001);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).back(), rkv::SCVoiceRoomHelloResp());
  // Good answer at 40 s: quiet until 102 s.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(61));
  // Counted from the join, the watchdog would have fired at 62 seconds, so silence at 101 seconds
  // shows that it was moved. Counted from the good answer it is due at 40 + 62 = 102, one second
  // later.
  EXPECT_TRUE(delegate_.errors.empty());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  EXPECT_EQ(1u, delegate_.errors.size());
}

TEST_F(RoomTest, TheLinkIsLostWhenHellosGoUnansweredOrFailAndBackAtTheNextAnswer) {
  JoinResult result;
  JoinRoom(&result);
  // Asked afresh each time because the timer keeps adding hellos; back() is then the newest one at
  // that moment.
  auto hellos = [this] { return talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq); };
  Answer(hellos().back(), rkv::SCVoiceRoomHelloResp());
  // The hello of 5 s goes unanswered: lost 8 s after the last answer.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(VoipLumoraImpl::kLinkLostSeconds) -
                       base::TimeDelta::FromMilliseconds(1));
  EXPECT_TRUE(delegate_.links.empty());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(std::vector<bool>{false}, delegate_.links);
  // Told once, however long it stays lost; the hello time-out is apart.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(20));
  EXPECT_EQ(std::vector<bool>{false}, delegate_.links);
  EXPECT_TRUE(delegate_.errors.empty());

  // Any answer, a server's refusal included, says the link holds; a hello
  // the transport gave up on says at once that it is lost.
  Answer(hellos().back(), rkv::SCVoiceRoomHelloResp());
  EXPECT_EQ((std::vector<bool>{false, true}), delegate_.links);
  // The clock does not move between these answers, so each change of the link comes from the
  // answer itself. Here the server code is 0 and only the transport failed, which is enough to
  // lose the link.
  Answer(hellos().back(), rkv::SCVoiceRoomHelloResp(), 0, /*success=*/false);
  EXPECT_EQ((std::vector<bool>{false, true, false}), delegate_.links);
  Answer(hellos().back(), rkv::SCVoiceRoomHelloResp(), 14001);
  EXPECT_EQ((std::vector<bool>{false, true, false, true}), delegate_.links);

  // After leaving the room nothing more is told.
  room_->Leave(0, VoipInterface::LeaveCallback());
  // 30 seconds without an answer would be reported as a lost link inside a room, so a check still
  // running after the leave would add a fifth entry.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(30));
  EXPECT_EQ(4u, delegate_.links.size());
}

TEST_F(RoomTest, LeaveSendsTheReasonTearsDownAtOnceAndTheAnswerReachesTheCallback) {
  struct Case {
    int reason;
    int want_reason;
    int ret;
    int want_code;
  };
  // Reason 0 stands for no reason given and goes out as 100, while 109 is sent unchanged. The
  // second pair is the server's ret and the code the callback must get, which are the same.
  for (const Case& c : {Case{0, 100, 0, 0}, Case{109, 109, 7, 7}}) {
    SCOPED_TRACE(c.reason);
    JoinResult result;
    JoinRoom(&result);
    LeaveResult left;
    ASSERT_EQ(0, room_->Leave(c.reason, base::Bind(&LeaveResult::On, base::Unretained(&left))));
    EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());
    EXPECT_FALSE(room_->sync_timer_running());
    // The exit request is still unanswered here, yet the room already counts as left. A second
    // leave is therefore refused, and the first callback stays the one that gets the answer.
    EXPECT_EQ(VoipLumoraImpl::kResultBusy, room_->Leave(0, VoipInterface::LeaveCallback()));
    auto exit = talk_->Of(rkv::Cmd_RKV_CSExitVoiceRoomReq);
    ASSERT_FALSE(exit.empty());
    // Exit tasks of the earlier pass are still in the list, so the last one belongs to this leave.
    auto request = talk_->RequestOf<rkv::CSExitVoiceRoomReq>(exit.back());
    EXPECT_EQ(c.want_reason, request.reason());
    EXPECT_EQ("srv-group", request.groupid());
    EXPECT_EQ(901, request.roomid());
    EXPECT_FALSE(request.has_talktime());
    Answer(exit.back(), rkv::SCExitVoiceRoomResp(), c.ret);
    EXPECT_EQ(std::vector<int>{c.want_code}, left.codes);
    // No more hellos once out.
    const size_t hellos = talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).size();
    // 70 seconds covers both the 5 second hello period and the 62 second watchdog, so either timer
    // left running would show up in the two checks below.
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(70));
    EXPECT_EQ(hellos, talk_->Of(rkv::Cmd_RKV_CSVoiceRoomHelloReq).size());
    EXPECT_TRUE(delegate_.errors.empty());
  }
}

TEST_F(RoomTest, AReplyForAnEarlierRoomIsDropped) {
  JoinResult first;
  JoinRoom(&first, "voip-group-old");
  // The task has to be picked out before the room changes, because afterwards back() would give
  // the sync of the new room.
  auto stale = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back();
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinResult second;
  JoinRoom(&second, "voip-group-new");
  // One reply serves both rooms. That it is applied to the current one at the end proves the reply
  // itself is good, so its being dropped the first time can only come from the task belonging to
  // the old group.
  rkv::SCVoiceSyncMemberResp reply;
  reply.set_cur_maxseq(9);
  *reply.mutable_list()->add_grpmemlist() = Member(3000, 7);
  Answer(stale, reply);
  EXPECT_FALSE(room_->GetMemberWithVid(3000));
  // The same answer for the current room is applied.
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).back(), reply);
  EXPECT_TRUE(room_->GetMemberWithVid(3000));
}

TEST_F(RoomTest, AckFaultsAlwaysAnswerAndNeverTearDownAnotherAttemptsRoom) {
  // A ticket without a room: an error code at once, nothing sent.
  JoinResult no_room;
  // Ack is called directly here, without Join around it. The same code must come back as the
  // return value and through the callback, once each.
  EXPECT_EQ(VoipLumoraImpl::kResultNoRoomId,
            room_->Ack(Ticket(0), base::Bind(&JoinResult::On, base::Unretained(&no_room))));
  EXPECT_EQ(1, no_room.calls);
  EXPECT_EQ(VoipLumoraImpl::kResultNoRoomId, no_room.code);
  EXPECT_TRUE(talk_->tasks.empty());

  // Two attempts: the second's ack succeeds, then the first's fails.
  JoinResult first, second;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&first)));
  // Accepted because the first attempt has not been answered and the room is still idle. Two acks
  // can therefore be under way at once, and their answers may come in either order.
  room_->Join(Ticket(902), base::Bind(&JoinResult::On, base::Unretained(&second)));
  auto acks = talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq);
  ASSERT_EQ(2u, acks.size());
  // Answered in reverse order: ticket 902 takes the room, and the failure that follows belongs to
  // 901. It must reach the first callback only and leave the entering room and its meeting as they
  // are.
  Answer(acks[1], AckReply());
  ASSERT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  Answer(acks[0], rkv::SCVoiceAckResp(), 14009);
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(14009, first.code);
  EXPECT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  ASSERT_TRUE(room_->GetMeetingInfo());
  EXPECT_EQ(kGroup, room_->GetMeetingInfo()->voip_group_id);
  // The entry goes on for the second attempt.
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), EnterReply());
  EXPECT_EQ(1, second.calls);
  EXPECT_EQ(0, second.code);
}

// What a failed reply hands on: the server's ret wins; without one the
// transport's own code goes through as it is, whatever its value.
TEST(RoomFailureCodeTest, TheHeadsRetElseTheTransportsCode) {
  const struct {
    int code;
    int ret;
    int want;
  } cases[] = {
      {1, 0, 1},          // the talk service's transport failure
      {7, 0, 7},          // any other transport code, unchanged
      {-3, 0, -3},
      {1, 14009, 14009},  // the server's ret
      {0, 14012, 14012},
      {7, -5, -5},
  };
  // The last row shows that a negative ret wins too, so what counts is that it is not zero, not
  // that it is above zero.
  for (const auto& c : cases)
    EXPECT_EQ(c.want, FailureCode(c.code, c.ret)) << "code " << c.code << " ret " << c.ret;
}

TEST_F(RoomTest, AJoinThatCannotSendItsAckEndsWithTheTransportCode) {
  // Without a talk service Join still returns 0. The failure arrives through the callback, once,
  // and the room stays idle and can be joined later.
  delegate_.talk = nullptr;
  JoinResult result;
  EXPECT_EQ(0, room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result))));
  EXPECT_EQ(1, result.calls);
  EXPECT_EQ(VoipLumoraImpl::kResultNoTalkService, result.code);
  EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());
}

TEST_F(RoomTest, ALateSuccessfulAckEndsItsJoinAsBusyAndAFailedOneWhileIdleTearsDown) {
  JoinResult first, second;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&first)));
  room_->Join(Ticket(902), base::Bind(&JoinResult::On, base::Unretained(&second)));
  auto acks = talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq);
  // Both acks succeed this time. The first to be answered takes the room, and the second finds it
  // no longer idle. Its different group name would show in the meeting info if it were applied
  // after all.
  Answer(acks[0], AckReply());
  Answer(acks[1], AckReply("voip-other"));
  // "Ack abondoned": the room stays the first ticket's, the second join ends.
  EXPECT_EQ(1, second.calls);
  EXPECT_EQ(VoipLumoraImpl::kResultBusy, second.code);
  EXPECT_FALSE(second.record);
  EXPECT_EQ(kGroup, room_->GetMeetingInfo()->voip_group_id);
  EXPECT_EQ(1u, talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).size());

  // The third join needs an idle room again, otherwise it would be refused before sending an ack.
  room_->Leave(0, VoipInterface::LeaveCallback());
  JoinResult third;
  room_->Join(Ticket(903), base::Bind(&JoinResult::On, base::Unretained(&third)));
  // The transport fails and the server gives no ret, so the callback gets the transport's own 1,
  // as in the first row of the failure code table.
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), rkv::SCVoiceAckResp(), 0, false);
  EXPECT_EQ(1, third.calls);
  EXPECT_EQ(1, third.code);
  EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());
}

TEST_F(RoomTest, TheAckTakesTheMeetingAndItsGroupFromTheAppointment) {
  model::pb::MeetingAppoint appoint;
  appoint.set_theme("Weekly");
  appoint.set_creator(kOtherVid);
  // The appointment counts in seconds and the meeting info in milliseconds, so 100 and 160 must
  // come out as 100000 and 160000.
  appoint.set_begin_time(100);
  appoint.set_end_time(160);
  appoint.set_b_open_video(1);
  appoint.add_members()->set_member_vid(kOtherVid);
  // Has to stand before the ack is answered, since the lines looked for below are written while
  // that answer is handled.
  ScopedLogCapture log;
  JoinResult result;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply(kGroup, appoint));
  const MeetingInfo& info = *room_->GetMeetingInfo();
  EXPECT_EQ(kGroup, info.voip_group_id);  // not the reply's own group field
  EXPECT_EQ("Weekly", info.topic);
  EXPECT_EQ(kOtherVid, info.creator);
  EXPECT_EQ(100000u, info.begin_time_ms);
  EXPECT_EQ(160000u, info.end_time_ms);
  EXPECT_EQ(1, info.engine_type);
  // The log texts are checked word for word, so rewording them in the room breaks this test. 2000
  // is the creator's vid and 1000 the client's own.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "meeting info, creator:2000, engineType:1"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "member.member_vid():2000"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[voip logic] ACK cache self vid=1000"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "ACK resp ok. [ engine_type:1 group_id:voip-group-1 members:1 ]"));
  // The member sync and the pushed room changes go by the appointment's group.
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), EnterReply());
  auto sync = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq);
  ASSERT_FALSE(sync.empty());
  EXPECT_EQ(kGroup, talk_->RequestOf<rkv::CSVoiceSyncMemberReq>(sync.back()).groupid());
}

TEST_F(RoomTest, AnAckWithoutGroupInformationLeavesTheGroupEmptyAndStillEnters) {
  JoinResult result;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result)));
  rkv::SCVoiceAckResp bare;
  // Only the reply's own group field is set. The empty group id below shows that this field is not
  // used as a substitute when the group information is missing.
  bare.set_groupid("ack-reply-group");
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), bare);
  const MeetingInfo& info = *room_->GetMeetingInfo();
  EXPECT_EQ("", info.voip_group_id);
  EXPECT_EQ("", info.topic);
  EXPECT_EQ(0u, info.creator);
  EXPECT_EQ(1, info.engine_type);
  // The entry does not depend on the meeting's group: room requests use the group the ack request
  // already carried before any answer came.
  EXPECT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  EXPECT_EQ(1u, talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).size());
}

TEST_F(RoomTest, ARoomOutlivingItsTalkServiceDetachesWithoutTouchingIt) {
  // A profile switch: the registry deletes the talk service first, then the
  // meeting service with a room that was acknowledged and never left.
  JoinResult result;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  ASSERT_EQ(VoipLumoraImpl::kRoomEntering, room_->room_status());
  // The room has registered itself with the talk service by now, so destroying it involves that
  // service. This is the precondition that makes the rest of the test meaningful.
  ASSERT_TRUE(talk_->HasObserver(room_.get()));
  // The delegate must stop handing out the service before it is deleted, or the room could get a
  // dangling pointer through it.
  delegate_.talk = nullptr;
  talk_.reset();
  mock_->RunUntilIdle();
  room_.reset();  // under ASan, a use after free before the room held it weakly
  mock_->RunUntilIdle();
}

TEST_F(RoomTest, AFailedEnterLeavesWithTheExceptionReason) {
  JoinResult result;
  room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result)));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceAckReq).back(), AckReply());
  // The room was entering, so a plain failure callback is not enough: the server is told as well.
  // The exit request carries 109, where a leave without a reason would carry 100.
  Answer(talk_->Of(rkv::Cmd_RKV_CSEnterVoiceRoomReq).back(), rkv::SCEnterVoiceRoomResp(), 14012);
  EXPECT_EQ(1, result.calls);
  EXPECT_EQ(14012, result.code);
  // The room is idle although the exit request has not been answered.
  EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());
  auto exit = talk_->Of(rkv::Cmd_RKV_CSExitVoiceRoomReq);
  ASSERT_EQ(1u, exit.size());
  EXPECT_EQ(109, talk_->RequestOf<rkv::CSExitVoiceRoomReq>(exit[0]).reason());
}

TEST_F(RoomTest, TheServersViewOfTheOwnMicrophoneAndCamera) {
  struct Case {
    const char* name;
    uint32_t ability;
    std::vector<std::pair<int, int>> scenes;  // type, status
    bool muted;
    bool camera;
  };
  // In each scene pair the first number is the type, 10 for audio and 3 for the camera, and the
  // second is 1 for on. Ability 0 overrides an open camera, ability 1 speaks without any scene,
  // and the other abilities leave the decision to the scenes.
  const Case cases[] = {
      {"ability 1 speaks", 1, {}, false, false},
      {"ability 0 is mute and blind", 0, {{3, 1}}, true, false},
      {"ability 2 with audio scene on", 2, {{10, 1}, {3, 1}}, false, true},
      {"ability 2 with audio scene off", 2, {{10, 0}, {3, 0}}, true, false},
      {"ability 2 without an audio scene", 2, {{3, 1}}, true, true},
      {"first camera entry decides", 5, {{3, 0}, {3, 1}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_->Leave(0, VoipInterface::LeaveCallback());
    // Built anew for each pass so that scenes of the previous case do not pile up. Member 0 of the
    // reply is the client itself.
    rkv::SCEnterVoiceRoomResp enter = EnterReply();
    vpb::VoiceGroupMem* self = enter.mutable_members(0);
    self->set_conference_ability_flag(c.ability);
    for (const auto& scene : c.scenes) {
      vpb::VoiceClientSceneExt* entry = self->add_clientsceneextlist();
      entry->set_sceneexttype(scene.first);
      entry->set_sceneextstatus(scene.second);
    }
    JoinResult result;
    JoinRoom(&result, kGroup, &enter);
    EXPECT_EQ(c.muted, room_->IsSelfAudioMuteOnServer());
    EXPECT_EQ(c.camera, room_->IsSelfCameraOpenOnServer());
  }
  // The last case ended muted, so false here shows that outside a room both questions are answered
  // with false instead of the last known state.
  room_->Leave(0, VoipInterface::LeaveCallback());
  EXPECT_FALSE(room_->IsSelfAudioMuteOnServer());
  EXPECT_FALSE(room_->IsSelfCameraOpenOnServer());
}

TEST_F(RoomTest, SceneReportCarriesTheRoomAndAnEntryOnlyForATypeOfZeroOrMore) {
  // Outside a room the report is refused as busy and nothing reaches the talk service.
  EXPECT_EQ(VoipLumoraImpl::kResultBusy, room_->ReportClientSceneExt(10, 1));
  EXPECT_TRUE(talk_->tasks.empty());
  rkv::SCEnterVoiceRoomResp enter = EnterReply();
  // The session number comes from the client's own record in the enter answer, and the report must
  // carry it back to the server.
  enter.mutable_members(0)->set_membersession(321);
  JoinResult result;
  JoinRoom(&result, kGroup, &enter);
  ASSERT_EQ(0, room_->ReportClientSceneExt(10, 1));
  // A type below zero does not suppress the report. The request goes out with the room's fields
  // and an empty scene list.
  ASSERT_EQ(0, room_->ReportClientSceneExt(-1, -1));
  auto reports = talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq);
  ASSERT_EQ(2u, reports.size());
  auto with_entry = talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports[0]);
  EXPECT_EQ("srv-group", with_entry.groupid());
  EXPECT_EQ(901, with_entry.roomid());
  EXPECT_EQ(321u, with_entry.membersession());
  ASSERT_EQ(1, with_entry.clientsceneextlist_size());
  EXPECT_EQ(10, with_entry.clientsceneextlist(0).sceneexttype());
  EXPECT_EQ(1, with_entry.clientsceneextlist(0).sceneextstatus());
  EXPECT_EQ(0, talk_->RequestOf<rkv::CSVoiceClientSceneReportReq>(reports[1]).clientsceneextlist_size());
  // The answer is not acted on; it must not trip anything either.
  Answer(reports[0], rkv::SCVoiceClientSceneReportResp());
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
}

// The answers of both reports are logged with their codes.
TEST_F(RoomTest, ReportAnswersAreLogged) {
  JoinResult result;
  JoinRoom(&result);
  ScopedLogCapture log;
  ASSERT_EQ(0, room_->ReportClientSceneExt(10, 1));
  Answer(talk_->Of(rkv::Cmd_RKV_CSVoiceClientSceneReportReq).back(),
         rkv::SCVoiceClientSceneReportResp(), 7);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "SCVoiceClientSceneReportResp:7"));
  room_->VoipReport(VoipLumoraImpl::kReportEngineRecv, "engine text");
  // Both codes are logged side by side, 1 from the transport and 14001 from the server, rather
  // than the single one that FailureCode would pick.
  Answer(talk_->Of(rkv::Cmd_CSClientReportReq).back(), rkv::SCClientReportResp(), 14001, false);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "VoipReport resp errorcode:1 svrErr:14001"));
}

TEST_F(RoomTest, LookupsByUuidMemberIdAndEngineId) {
  rkv::SCEnterVoiceRoomResp enter = EnterReply();
  // Only the other member gets a uuid of its own here, so a hit for 77 must be that member.
  enter.mutable_members(1)->set_uuid(77);
  JoinResult result;
  JoinRoom(&result, kGroup, &enter);
  ASSERT_TRUE(room_->GetMemberWithUuid(77));
  EXPECT_EQ(kOtherVid, room_->GetMemberWithUuid(77)->Vid());
  ASSERT_TRUE(room_->GetMemberWithMemberId(3));
  EXPECT_EQ(kSelfVid, room_->GetMemberWithMemberId(3)->Vid());
  EXPECT_FALSE(room_->GetMemberWithMemberId(99));
  // An unknown vid gives an engine id of 0 instead of an error, so callers have to treat 0 as not
  // found.
  EXPECT_EQ(0u, room_->GetEngineIdByVid(4242));
  ASSERT_TRUE(room_->GetSelfMember());
  EXPECT_EQ(kSelfVid, room_->GetSelfMember()->Vid());
}

// Against the stand-in signalling server playing one room with one member
// besides the client; the requests are checked as the server decoded them.
class RoomStandInTest : public RoomTest {
 protected:
  // The base set-up comes first because the room, the delegate and the profile used below belong
  // to it. The keys, the running server and the stored session must all be ready before the talk
  // service is built.
  void SetUp() override {
    RoomTest::SetUp();
    lumora::voip_protocol::VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS),
                                                           &keys, &error));
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
    ASSERT_TRUE(peer_.Start(false)) << peer_.error();
    // Server and stored session record must hold the same key, or neither side could read the
    // other's frames.
    ASSERT_TRUE(peer_.SetSessionKey(kKey));
    settings_.long_link.port = peer_.link_port();
    talk::TalkService::TalkSessionInfo record;
    record.set_openid("1688850001");
    record.set_uuin(5);
    record.set_session_key(kKey);
    record.set_device_id("device-1");
    // Deliberately unlike the 77 expected on the enter request later, so that value can only have
    // come with the room and not from the session.
    record.set_route_id(44);
    talk::TalkSessionStore store(profile_.GetPath());
    ASSERT_TRUE(store.Save(record.SerializeAsString()));
    mock_->RunUntilIdle();
    // From here the room reaches this service through the delegate, and the one that merely keeps
    // its tasks is no longer used by it.
    plain_.reset(new talk::TalkService(&context_, settings_));
    delegate_.talk = plain_.get();
    // Room requests take the long link once it is up.
    ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  }
  void TearDown() override {
    // The room goes before the service it is attached to, and the service before the base fixture
    // whose context and profile it was built on. The key material is installed process-wide and is
    // taken back last, so that other tests do not inherit it.
    room_.reset();
    plain_.reset();
    RoomTest::TearDown();
    lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
  }
  // Callers wrap this in an assertion, so a condition that never comes true ends the test instead
  // of letting the checks after it run on half a conversation.
  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  // The room requests the server decoded, in order.
  std::vector<test::FrameRecord> RoomRequests() {
    std::vector<test::FrameRecord> out;
    for (const test::FrameRecord& frame : peer_.Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      // Frames without a command in their head are passed over, since the lookup result is used
      // right after.
      if (cmd == frame.head.end())
        continue;
      const int value = std::stoi(cmd->second);
      // In the order of a normal stay these are ack 423, enter 415, member sync 427, hello 419 and
      // exit 417. Other traffic, such as video subscriptions, is left out so that the tests can
      // compare exact sequences.
      if (value == 423 || value == 415 || value == 427 || value == 419 || value == 417)
        out.push_back(frame);
    }
    return out;
  }

  static constexpr char kKey[] = "0123456789abcdef";
  test::SignallingPeer peer_;
  std::unique_ptr<talk::TalkService> plain_;
};

constexpr char RoomStandInTest::kKey[];

TEST_F(RoomStandInTest, JoinSyncHelloAndLeaveAsTheServerSeesThem) {
  // The scripted room has one member besides the client. Its sync answer carries sequence 4 and
  // asks to go on, which is what produces the second sync.
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": 1000, "memberId": 3},)"
      R"( "members": [{"vid": 2000, "memberId": 4, "uuid": 77}], "sync_seq": 4, "continue": 1})"));
  JoinResult result;
  ASSERT_EQ(0, room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result))));
  ASSERT_TRUE(Pump([&] { return result.calls == 1; }));
  EXPECT_EQ(0, result.code);
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
  ASSERT_TRUE(Pump([&] { return RoomRequests().size() >= 5; }));  // the continued sync
  // At least twice, because the member is announced as new and then again while it has no name.
  EXPECT_LE(2, std::count(delegate_.joined.begin(), delegate_.joined.end(), kOtherVid));
  ASSERT_TRUE(room_->GetMemberWithVid(kOtherVid));
  EXPECT_EQ(77u, room_->GetMemberWithVid(kOtherVid)->Uuid());

  LeaveResult left;
  ASSERT_EQ(0, room_->Leave(0, base::Bind(&LeaveResult::On, base::Unretained(&left))));
  ASSERT_TRUE(Pump([&] { return !left.codes.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, left.codes);

  const std::vector<test::FrameRecord> requests = RoomRequests();
  std::vector<std::string> commands;
  for (const auto& frame : requests)
    commands.push_back(frame.head.at("cmd"));
  // The second 427 comes after the hello: it is sent only once the first sync has been answered,
  // whereas the first sync and the hello both follow directly from entering.
  ASSERT_EQ((std::vector<std::string>{"423", "415", "427", "419", "427", "417"}), commands);

  rkv::CSVoiceAckReq ack;
  ASSERT_TRUE(ack.ParseFromString(requests[0].request));
  EXPECT_EQ("srv-group", ack.groupid());
  EXPECT_EQ(901, ack.roomid());
  EXPECT_EQ(5555, ack.roomkey());
  rkv::CSEnterVoiceRoomReq enter;
  ASSERT_TRUE(enter.ParseFromString(requests[1].request));
  EXPECT_EQ("srv-group", enter.groupid());
  EXPECT_EQ(2u, enter.user_ability());
  EXPECT_EQ("77", requests[1].head.at("routeId"));
  rkv::CSVoiceSyncMemberReq first_sync, second_sync;
  ASSERT_TRUE(first_sync.ParseFromString(requests[2].request));
  ASSERT_TRUE(second_sync.ParseFromString(requests[4].request));
  EXPECT_EQ("voip-stand-in", first_sync.groupid());
  EXPECT_EQ(0u, first_sync.seq());
  // The first sync started at 0; this one continues from the sequence the server gave in its
  // answer.
  EXPECT_EQ(4u, second_sync.seq());
  rkv::CSVoiceRoomHelloReq hello;
  ASSERT_TRUE(hello.ParseFromString(requests[3].request));
  EXPECT_EQ(3, hello.memberid());
  EXPECT_EQ(1, hello.calldata());
  rkv::CSExitVoiceRoomReq exit;
  ASSERT_TRUE(exit.ParseFromString(requests[5].request));
  EXPECT_EQ(100, exit.reason());
  EXPECT_EQ(901, exit.roomid());
}

TEST_F(RoomStandInTest, VideoSubscriptionsAsTheServerDecodesThem) {
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": 1000, "memberId": 3},)"
      R"( "members": [{"vid": 2000, "memberId": 4, "uuid": 77},)"
      R"( {"vid": 3000, "memberId": 5, "uuid": 78}], "sync_seq": 4})"));
  JoinResult result;
  ASSERT_EQ(0, room_->Join(Ticket(901), base::Bind(&JoinResult::On, base::Unretained(&result))));
  ASSERT_TRUE(Pump([&] { return result.calls == 1; }));
  ASSERT_EQ(0, result.code);
  // Vid 1000 is the client itself, so although it is the smallest number, the owner checked below
  // is uuid 77 of vid 2000. Uuid 78 of vid 3000, asked for only in the second list, does not
  // appear in the request.
  EXPECT_EQ(0, room_->RequestVideos({2000, 1000}, {3000, 2000}));
  // The -1 does not mean that nothing was sent: the wait below counts on a second subscription
  // coming from this call.
  EXPECT_EQ(-1, room_->RequestScreenVideo(2000));
  auto subscriptions = [this] {
    std::vector<test::FrameRecord> out;
    for (const test::FrameRecord& frame : peer_.Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      if (cmd != frame.head.end() && cmd->second == "431")
        out.push_back(frame);
    }
    return out;
  };
  ASSERT_TRUE(Pump([&] { return subscriptions().size() == 2; }));
  const std::vector<test::FrameRecord> frames = subscriptions();
  rkv::CSSubscribeLargeVideoReq first, second;
  ASSERT_TRUE(first.ParseFromString(frames[0].request));
  ASSERT_TRUE(second.ParseFromString(frames[1].request));
  EXPECT_EQ(901, first.roomid());
  EXPECT_EQ(5555, first.roomkey());
  EXPECT_EQ("srv-group", first.groupid());
  EXPECT_TRUE(first.has_ownerusername());
  EXPECT_EQ(1u, first.subseq());
  EXPECT_EQ(77u, first.owneruuid());  // the smallest big vid
  EXPECT_EQ((std::vector<uint32_t>{77}), std::vector<uint32_t>(first.subluuids().begin(),
                                                               first.subluuids().end()));
  EXPECT_EQ("77", frames[0].head.at("routeId"));
  // The screen sharer joins the choice as owner and last entry.
  EXPECT_EQ(2u, second.subseq());
  // Vid 2000 is now both the chosen big video and the screen sharer. It is listed once for each
  // role, so the list holds 77 twice and is not reduced to distinct entries.
  EXPECT_EQ(77u, second.owneruuid());
  EXPECT_EQ((std::vector<uint32_t>{77, 77}), std::vector<uint32_t>(second.subluuids().begin(),
                                                                   second.subluuids().end()));
}

}  // namespace
}  // namespace meeting
