// Sharing in a joined room on a talk service that keeps its tasks: the
// share requests and messages the room hands over, the replies and pushes
// the test gives back, and the events in the order the window hears them.
// Delays run on the mock clock.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/share_doc_position.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_lumora_test_util.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

using room_test::EventLog;
using room_test::JoinResult;
using room_test::Member;
using room_test::RoomTest;
using room_test::Ticket;
using room_test::kOtherVid;
using room_test::kSelfUuin;
using room_test::kSelfVid;

// Runs a joined room through fixtures: a test calls a room method or pushes a protobuf message,
// answers the recorded request by its index, then compares the delegate's events and the message
// items that left. The builders below make the payloads, ShareTest enters a room with three
// members, and ExpressBoxTest adds share snapshots carried by group changes. Reading the events or
// the sent items also consumes them, so a check covers what happened since the previous read, and
// a forgotten read leaks into the next check. Requests are not consumed; their indexes count from
// the start of the test.
constexpr char kServerGroup[] = "srv-group";
constexpr int32_t kRoomId = 901;
constexpr int64_t kRoomKey = 5555;
constexpr uint64_t kThirdVid = 3000;
// A member is known by three different numbers, kept distinct here so that a mix-up fails a test:
// state messages name the sharer by uuid (77), operations name their sender by member id (4), and
// most window events print the vid (2000).
constexpr uint32_t kOtherUuid = 77;
constexpr uint32_t kThirdUuid = 78;
constexpr uint32_t kOtherMemberId = 4;
constexpr uint32_t kThirdMemberId = 5;
// Milliseconds. The room uses this clock value as the share's convert id and its decimal text as
// extdata, while message times are the value divided by 1000, here 1700000000. The last three
// digits are not zero, so a mixed-up unit shows.
constexpr uint64_t kNow = 1700000000123ULL;

// Takes the member by value, so the temporary from Member() can be completed and passed on in one
// expression.
vpb::VoiceGroupMem WithUuid(vpb::VoiceGroupMem member, uint32_t uuid) {
  member.set_uuid(uuid);
  return member;
}

// Group, room id and key must all match the entered room or the message is ignored. Fields are set
// even when the value is 0, and proto2 writes a set field, so tests that compare the serialized
// group check which fields are present as well as what they hold.
rkv::ShareDocGroupInfo RoomGroup(uint32_t share_uuid = 0, int64_t convert_id = 0) {
  rkv::ShareDocGroupInfo group;
  group.set_groupid(kServerGroup);
  group.set_roomid(kRoomId);
  group.set_roomkey(kRoomKey);
  group.set_shareuuid(share_uuid);
  group.set_convertid(convert_id);
  group.set_from(1);
  return group;
}

// The announced count and the address list are independent arguments, so a test can make them
// disagree, as with a count of 5 for three addresses. The room joins prefix and url to form the
// address the window gets.
rkv::DSPicsInfo Pics(int pic_cnt, const std::vector<std::string>& urls,
                     const std::string& prefix = "https://cdn.test/doc/") {
  rkv::DSPicsInfo pics;
  pics.set_piccnt(pic_cnt);
  pics.set_urlprefix(prefix);
  // Three urls get the page numbers 3, 2, 1, so code that sorted by page number would hand the
  // window the pages in reverse and fail the comparison.
  int number = static_cast<int>(urls.size());
  for (const std::string& url : urls) {
    rkv::DSPageUrl* page = pics.add_picurllist();
    page->set_pageno(number--);  // out of order on purpose: list order counts
    page->set_url(url);
  }
  return pics;
}

// Topic and pictures stay unset when not given, as in an end message. A convert id of 0 is what
// the tests use for the shares of other members.
rkv::MsgShareDocState StateMsg(int type, uint32_t share_uuid, const std::string& topic = "",
                               int64_t convert_id = 0,
                               const rkv::DSPicsInfo& pics = rkv::DSPicsInfo()) {
  rkv::MsgShareDocState state;
  *state.mutable_groupinfo() = RoomGroup(share_uuid, convert_id);
  state.set_type(type);
  if (!topic.empty())
    state.set_topic(topic);
  // Decided by the address list, not by the count: a Pics() value with a count but no urls would
  // be left out here.
  if (pics.picurllist_size() != 0)
    *state.mutable_picsinfo() = pics;
  return state;
}

// The payload is a second serialized message inside the operation, and the type tells the receiver
// how to parse it. Data that does not fit the type can be passed on purpose to test that the
// operation is dropped.
rkv::ShareDocOperation Op(int type, int page_index, const std::string& data) {
  rkv::ShareDocOperation op;
  op.set_type(static_cast<rkv::EmShareDocOperationType>(type));
  op.set_pageindex(page_index);
  op.set_opdata(data);
  return op;
}

// A page turn holds two page numbers, one in the operation and one in the payload. Both must lie
// within the address list, and the window hears the payload's: PageOp(2, 3) gives "doc-page 3",
// while PageOp(4, 1) and PageOp(1, 9) give nothing with three addresses.
rkv::ShareDocOperation PageOp(int page_index, uint32_t index) {
  rkv::ShareDocOperation_Page page;
  page.set_index(index);
  return Op(rkv::SHARE_DOC_OP_PAGE, page_index, page.SerializeAsString());
}

// The y value travels in bound_height, not in panvertical, matching what the room itself sends.
// ZoomOp(2, 10, 20, 150) reaches the window as a turn to page 2 followed by "doc-move 10,20,150".
rkv::ShareDocOperation ZoomOp(int page_index, int x, int y, int scale) {
  rkv::ShareDocOperation_Zoom zoom;
  zoom.set_panhorizontal(x);
  zoom.set_bound_height(y);
  zoom.set_zoom(scale);
  return Op(rkv::SHARE_DOC_OP_ZOOM, page_index, zoom.SerializeAsString());
}

// A valid line has exactly four positions. The number is not checked here, so that lines with
// three or five can be built and seen to be dropped. A complete value of 1 shows up as "done" in
// the event, 0 as "open".
rkv::ShareDocOperation LineOp(int page_index, const std::vector<int>& positions, int complete) {
  rkv::ShareDocOperation_Shape shape;
  shape.set_shape(rkv::SHARE_DOC_SHAPE_LINE);
  for (int value : positions)
    shape.add_positions(value);
  shape.set_complete(complete);
  return Op(rkv::SHARE_DOC_OP_SHAPE, page_index, shape.SerializeAsString());
}

// The default group has share uuid 0 and is still accepted: whether the sender is the presenter is
// worked out from the member id, not from the group.
rkv::MsgShareDocOps OpsMsg(uint32_t member_id, const std::vector<rkv::ShareDocOperation>& ops,
                           const rkv::ShareDocGroupInfo& group = RoomGroup()) {
  rkv::MsgShareDocOps msg;
  *msg.mutable_groupinfo() = group;
  msg.set_memberid(member_id);
  for (const auto& op : ops)
    *msg.add_opslist() = op;
  return msg;
}

// Each call builds an equal value, so a request's file info can be compared with a fresh Deck() by
// serialized bytes. The name comes back as the topic of the start message and in the window's
// start event.
rkv::DSFileInfo Deck() {
  rkv::DSFileInfo file;
  file.set_type("pdf");
  file.set_size(4096);
  file.set_digest("0123456789abcdef0123456789abcdef");
  file.set_digesttype(rkv::DS_DIGEST_MD5);
  file.set_name("deck.pdf");
  return file;
}

// Fixture with the own account (vid 1000, member id 3) and two other members in the room, and with
// the traffic of the join already consumed, so that a test begins with an empty event log and no
// unread message items.
class ShareTest : public RoomTest {
 protected:
  // gtest runs SetUp() after the constructor, so the own uuid is already in place when
  // RoomTest::SetUp() and the join need it.
  ShareTest() { own_uuin_ = kSelfUuin; }

  void SetUp() override {
    RoomTest::SetUp();
    room_->real_share_handlers = true;
    // The clock value also decides the share's identity: two shares started at the same now_ms get
    // the same convert id. Tests that must tell an old share from a new one move it by hand.
    room_->now_ms = kNow;
    rkv::SCEnterVoiceRoomResp enter;
    *enter.add_members() = WithUuid(Member(kSelfVid, 3), kSelfUuin);
    *enter.add_members() = WithUuid(Member(kOtherVid, kOtherMemberId), kOtherUuid);
    *enter.add_members() = WithUuid(Member(kThirdVid, kThirdMemberId), kThirdUuid);
    // The meeting's group id is the ticket's server group id, as the
    // server hands it out; share messages are checked against both.
    JoinRoom(&joined_, kServerGroup, &enter);
    // Answers the message syncs left from the join and moves the cursor past them; otherwise the
    // first TakeSent() of a test could return items the test did not cause.
    TakeSent();
    delegate_.log.clear();
  }

  // The share events and media-channel screen notices, in order.
  EventLog ShareEvents() {
    EventLog out;
    for (const std::string& line : delegate_.log) {
      // Of the lines that begin with "engine-video", only those that end in "screen" are kept,
      // such as "engine-video 5 on screen". The size check guards the subtraction, which would
      // wrap around for a shorter line.
      const bool screen_notice = line.compare(0, 12, "engine-video") == 0 &&
                                 line.size() >= 6 && line.compare(line.size() - 6, 6, "screen") == 0;
      // A line is added at its first match and the break stops the prefix loop, so it appears
      // once. A screen notice matches no prefix and is taken in the first round.
      for (const char* prefix : {"doc-", "share-error", "screen-"}) {
        if (screen_notice || line.compare(0, strlen(prefix), prefix) == 0) {
          out.push_back(line);
          break;
        }
      }
    }
    // Clears the whole log, including the lines filtered out above. A test that needs other events
    // must read delegate_.log before calling this.
    delegate_.log.clear();
    return out;
  }

  // The message items handed to the talk service since the last call; each
  // message sync is answered so that the next one goes out.
  std::vector<rkv::ZhmMsgItem> TakeSent() {
    std::vector<rkv::ZhmMsgItem> out;
    for (;;) {
      // Fetched again in each round, because answering one sync can make the room hand over the
      // next, which the earlier list would not contain. The loop ends when no unanswered sync is
      // left.
      const auto syncs = talk_->Of(rkv::Cmd_CSSyncReq);
      if (answered_syncs_ >= syncs.size())
        return out;
      // The list holds every sync since the start of the test, so the cursor has to move with each
      // one; without that step the same sync would be answered again and the loop would not end.
      const auto task = syncs[answered_syncs_++];
      const auto request = talk_->RequestOf<rkv::CSSyncReq>(task);
      rkv::ZhmMsgOpLog log;
      EXPECT_TRUE(log.ParseFromString(request.oplog()));
      // One sync can carry several items, for instance a share start and its first page turn. They
      // are appended in order, so the result reads as one stream however the room grouped them.
      out.insert(out.end(), log.msglist().begin(), log.msglist().end());
      Answer(task, rkv::SCSyncResp());
    }
  }

  // The 351 requests sent so far.
  std::vector<scoped_refptr<::VoipProtocolTask>> ShareRequests() {
    return talk_->Of(rkv::Cmd_CSDSShareReq);
  }
  // at() throws on an index that was not sent, so a missing request fails the test rather than
  // reading past the list.
  rkv::DSShareReq ShareRequest(size_t index) {
    return talk_->RequestOf<rkv::DSShareReq>(ShareRequests().at(index));
  }
  // A reply can fail in three places: success is the transport, ret the code in the reply's head,
  // and the code in retinfo belongs to the body. Tests set them separately because the room weighs
  // them differently.
  void AnswerShare(size_t index, const rkv::DSShareRsp& reply, int ret = 0, bool success = true) {
    Answer(ShareRequests().at(index), reply, ret, success);
  }

  void Push(uint32_t type, const std::string& data) {
    // The item names no sender, so the handlers under test have to learn who shares or draws from
    // the payload itself. The type is given twice, as the key of the batch and inside the item.
    rkv::ZhmMsgItem item;
    item.set_msgtype(type);
    item.set_msgdata(data);
    room_->OnVOIPSDKNewMessage({{type, {item}}});
  }
  void PushState(const rkv::MsgShareDocState& msg) {
    Push(rkv::EM_MSG_ShareDocState, msg.SerializeAsString());
  }
  void PushOps(const rkv::MsgShareDocOps& msg) {
    Push(rkv::EM_MSG_ShareDocOps, msg.SerializeAsString());
  }
  void PushConverted(int64_t convert_id, const rkv::DSPicsInfo& pics, int ret_code = 0,
                     const std::string& err = "") {
    rkv::DSConvertFinishedNotify notify;
    notify.set_convertid(convert_id);
    *notify.mutable_picsinfo() = pics;
    // A successful notice leaves retinfo unset, which the room must read as success. An error text
    // passed with code 0 is dropped.
    if (ret_code != 0) {
      notify.mutable_retinfo()->set_retcode(ret_code);
      notify.mutable_retinfo()->set_errmsg(err);
    }
    Push(rkv::EM_MSG_DSConvertFinishedNotify, notify.SerializeAsString());
  }

  // The own document share up to its announcement, with these pages.
  void PresentDeck(const std::vector<std::string>& pages = {"p1.png", "p2.png", "p3.png"}) {
    // A failed ASSERT in a helper leaves only the helper, not the test, so later checks can fail
    // as a consequence of this one.
    ASSERT_TRUE(room_->DocShareStart(Deck()));
    AnswerShare(ShareRequests().size() - 1, rkv::DSShareRsp());
    // The notice names kNow, so the helper works only while now_ms is still kNow; after a test has
    // moved the clock, the notice would be stale and the share would not be announced.
    PushConverted(static_cast<int64_t>(kNow), Pics(static_cast<int>(pages.size()), pages));
    // Throws away the start message, the turn to page 1 and the window's start event, so the
    // caller sees just what its own steps cause.
    TakeSent();
    ShareEvents();
  }
  // Another member's document share, announced by its start message.
  void OtherPresents(uint32_t uuid = kOtherUuid, int pic_cnt = 3) {
    // Sends three addresses whatever pic_cnt says. If someone else was presenting, the events for
    // the end of that share and the conflict are dropped here too, so tests about the change of
    // presenter push the message themselves.
    PushState(StateMsg(rkv::SHARE_DOC_STATE_START, uuid, "their.pptx", 0,
                       Pics(pic_cnt, {"a.png", "b.png", "c.png"})));
    ShareEvents();
  }

  // Looks the engine id up at the moment of the call, so the member has to be in the room when the
  // expected text is built.
  std::string EngineVideo(uint64_t vid, bool on) {
    return "engine-video " + std::to_string(room_->GetEngineIdByVid(vid)) +
           (on ? " on screen" : " off screen");
  }

  // A field and not a local of SetUp(), so the address given to JoinRoom() stays valid for the
  // whole test.
  JoinResult joined_;
  // Index of the first message sync that TakeSent() has not answered. It only grows, in step with
  // the list of all syncs of the test.
  size_t answered_syncs_ = 0;
};

// Share record and common helpers -------------------------------------------

TEST_F(ShareTest, TheSharersVidNeedsAnOwnerWhoIsAMember) {
  struct Case {
    int32_t state;
    uint32_t owner;
    uint64_t vid;
  } cases[] = {
      {VoipLumoraImpl::kShareNone, 0, 0},
      {VoipLumoraImpl::kShareDocument, 4242, 0},   // not a member
      {VoipLumoraImpl::kShareNone, kOtherUuid, kOtherVid},  // owner kept from the group info
      {VoipLumoraImpl::kShareScreen, kThirdUuid, kThirdVid},
  };
  for (const Case& c : cases) {
    // The vid follows from the owner alone. The third row has no share and still gives 2000, while
    // 4242 gives 0 although the state says document. Code that asks who is sharing has to look at
    // the state as well.
    room_->SetShare(c.state, c.owner);
    EXPECT_EQ(c.vid, room_->CurrentSharerClientVid()) << c.owner;
    EXPECT_EQ(c.state, room_->CurrentShareState());
  }
  EXPECT_EQ(kRoomId, room_->GetRoomId());
}

TEST_F(ShareTest, OnlyTheEnteredRoomsGroupRoomAndKeyAreTheCurrentRoom) {
  EXPECT_TRUE(room_->IsCurrentRoom(kServerGroup, kRoomId, kRoomKey));
  EXPECT_FALSE(room_->IsCurrentRoom(kServerGroup, kRoomId, kRoomKey + 1));
  EXPECT_FALSE(room_->IsCurrentRoom(kServerGroup, kRoomId + 1, kRoomKey));
  EXPECT_FALSE(room_->IsCurrentRoom("other", kRoomId, kRoomKey));
  room_->Leave(0, VoipInterface::LeaveCallback());
  // Room id 0 and key 0 are what unset message fields read as. Being out of the room must
  // therefore be a refusal of its own; comparing against cleared values could let such a message
  // match.
  EXPECT_FALSE(room_->IsCurrentRoom("", 0, 0)) << "not joined";
}

// Covers the shares a member learns from a group snapshot instead of a live message: boxes in the
// group info, each holding a serialized DocShareInfo.
class ExpressBoxTest : public ShareTest {
 protected:
  // A group change carrying |boxes|, applied as the server pushes it.
  void ApplyGroupInfo(const std::vector<rkv::DocShareInfo>& boxes) {
    rkv::MsgGnzVoiceGroupChg change;
    change.set_groupid(kServerGroup);
    change.set_roomid(kRoomId);
    change.set_roomkey(kRoomKey);
    // Rises with each change, so no group change of a test repeats or falls below an earlier
    // sequence number.
    change.mutable_groupinfo()->set_store_seq(++store_seq_);
    for (const rkv::DocShareInfo& info : boxes) {
      vpb::ExpressBox* box = change.mutable_groupinfo()->add_box();
      // Business id 1 marks a share box. A box with id 2 is left alone even if its bytes are a
      // valid share, as the test of bad announcements shows.
      box->set_businessid(1);
      box->set_buff(info.SerializeAsString());
    }
    room_->HandleRoomGroupChangeMsg(change, false);
  }
  static rkv::DocShareInfo Announced(uint32_t uuid, int type, const std::string& topic) {
    // The sharer's uuid stands both beside the state message and in that message's group info, and
    // the two agree here.
    rkv::DocShareInfo info;
    info.set_shareuuid(uuid);
    *info.mutable_statemsg() = StateMsg(type, uuid, topic, 0, Pics(1, {"x.png"}));
    return info;
  }
  // Shared by ApplyGroupInfo() and the test that builds its change by hand, so that both draw from
  // one rising sequence.
  uint64_t store_seq_ = 100;
};

TEST_F(ExpressBoxTest, TheFirstAnnouncedShareWinsAndLaterSnapshotsWaitForAReset) {
  // Two valid shares in one snapshot: the first box takes the slot and the second leaves no trace,
  // neither an event nor a conflict report.
  ApplyGroupInfo({Announced(kOtherUuid, rkv::SHARE_DOC_STATE_SCREEN_START, "screen of B"),
                  Announced(kThirdUuid, rkv::SHARE_DOC_STATE_START, "doc of C")});
  EXPECT_EQ((EventLog{EngineVideo(kOtherVid, true), "screen-share-start 2000 screen of B"}),
            ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  EXPECT_EQ(kOtherVid, room_->CurrentSharerClientVid());

  // A live share message is newer than any snapshot.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_END, kOtherUuid));
  ShareEvents();
  EXPECT_FALSE(room_->share_state_pushed_flag());
  // The slot is free and the sharer is a member, so the false flag is all that keeps this snapshot
  // out. Without it, a snapshot taken before the end message could bring back a share that is
  // over.
  ApplyGroupInfo({Announced(kThirdUuid, rkv::SHARE_DOC_STATE_START, "doc of C")});
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
}

TEST_F(ExpressBoxTest, AnAnnouncedSharerWhoArrivesLaterGetsTheShareReplayed) {
  constexpr uint32_t kLateUuid = 99;
  ApplyGroupInfo({Announced(kLateUuid, rkv::SHARE_DOC_STATE_START, "late.pdf")});
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
  // The owner is recorded while the state stays none, since no member has uuid 99 yet. A non-zero
  // owner is therefore no proof of a running share.
  EXPECT_EQ(kLateUuid, room_->share_info().shareOwnerUuid);
  EXPECT_EQ(0u, room_->CurrentSharerClientVid());
  EXPECT_FALSE(room_->kept_share_state().empty());

  google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem> list;
  *list.Add() = WithUuid(Member(4000, 6), kLateUuid);
  // The arrival of uuid 99 replays the kept message as if it had just come in, and the window gets
  // the normal start event. The kept message is then emptied, so a later member change does not
  // start the share again.
  room_->HandleMemberChanged(list);
  EXPECT_EQ((EventLog{"doc-share-start 4000 late.pdf [https://cdn.test/doc/x.png]"}),
            ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
  EXPECT_TRUE(room_->kept_share_state().empty());
}

TEST_F(ExpressBoxTest, BadOrIdleAnnouncementsChangeNothing) {
  // Built by hand because ApplyGroupInfo() can only write parsable boxes with business id 1. The
  // unreadable box comes first, so it must neither stop the handler nor touch the share record.
  rkv::MsgGnzVoiceGroupChg change;
  change.set_groupid(kServerGroup);
  change.set_roomid(kRoomId);
  change.set_roomkey(kRoomKey);
  change.mutable_groupinfo()->set_store_seq(++store_seq_);
  vpb::ExpressBox* garbage = change.mutable_groupinfo()->add_box();
  garbage->set_businessid(1);
  garbage->set_buff("\x0a\xff\xff");
  vpb::ExpressBox* other_business = change.mutable_groupinfo()->add_box();
  other_business->set_businessid(2);
  other_business->set_buff(
      Announced(kOtherUuid, rkv::SHARE_DOC_STATE_START, "x").SerializeAsString());
  room_->HandleRoomGroupChangeMsg(change, false);
  // An end announcement of a joined member is not a share.
  ApplyGroupInfo({Announced(kOtherUuid, rkv::SHARE_DOC_STATE_END, "x")});
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
  // An end announcement does not even record its owner, unlike a start by someone who has not
  // arrived yet.
  EXPECT_EQ(0u, room_->share_info().shareOwnerUuid);
}

// Own document share -----------------------------------------------------------

TEST_F(ShareTest, ADocumentShareRequestsConversionThenAnnouncesPageOneBeforeTheWindowHears) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  // The slot is taken as soon as the request goes out, before any reply, so failures later on have
  // a state to roll back.
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
  ASSERT_EQ(1u, ShareRequests().size());
  const rkv::DSShareReq request = ShareRequest(0);
  EXPECT_EQ(Deck().SerializeAsString(), request.fileinfo().SerializeAsString());
  EXPECT_EQ(kServerGroup, request.groupinfo().opengroupid());
  EXPECT_EQ(kRoomId, request.groupinfo().roomid());
  EXPECT_EQ(kRoomKey, request.groupinfo().roomkey());
  EXPECT_EQ(static_cast<int64_t>(kNow), request.convertid());
  EXPECT_EQ("1700000000123", request.extdata());
  // A document request leaves the share type unset and carries file info; a screen request does
  // the opposite.
  EXPECT_FALSE(request.has_sharetype());

  // This reply names no convert id, which counts as a reply for the current share. Success alone
  // announces nothing, because the page addresses are not known until the conversion notice.
  AnswerShare(0, rkv::DSShareRsp());
  EXPECT_TRUE(ShareEvents().empty()) << "the window waits for the conversion";
  EXPECT_TRUE(TakeSent().empty());

  PushConverted(static_cast<int64_t>(kNow), Pics(2, {"p1.png", "p2.png"}));
  EXPECT_EQ((EventLog{"doc-share-start 1000 deck.pdf "
                      "[https://cdn.test/doc/p1.png|https://cdn.test/doc/p2.png]"}),
            ShareEvents());
  const std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  // One conversion yields two items in this order: the start with topic and pages, then an
  // operation that turns to page 1.
  ASSERT_EQ(2u, sent.size());
  for (const rkv::ZhmMsgItem& item : sent) {
    EXPECT_EQ(kSelfUuin, item.fromuuid());
    EXPECT_EQ(90001u, item.touuid());
    // Item times are in seconds, so the millisecond clock value loses its last three digits.
    EXPECT_EQ(kNow / 1000, item.msgtime());
    EXPECT_EQ(64u, item.msgflags());
    EXPECT_EQ(kServerGroup, item.group().groupid());
    EXPECT_EQ(kRoomId, item.group().roomid());
    EXPECT_EQ(static_cast<int32_t>(rkv::OP_SET), item.optype());
  }
  ASSERT_EQ(31u, sent[0].msgtype());
  rkv::MsgShareDocState start;
  ASSERT_TRUE(start.ParseFromString(sent[0].msgdata()));
  EXPECT_EQ(rkv::SHARE_DOC_STATE_START, start.type());
  EXPECT_EQ(3u, start.memberid());
  EXPECT_EQ("deck.pdf", start.topic());
  EXPECT_EQ(2, start.picsinfo().picurllist_size());
  // Comparing bytes covers the group, room, key, sharer and convert id in one step, and would also
  // catch a field that is set needlessly.
  EXPECT_EQ(RoomGroup(kSelfUuin, static_cast<int64_t>(kNow)).SerializeAsString(),
            start.groupinfo().SerializeAsString());
  EXPECT_FALSE(start.has_subtype());
  ASSERT_EQ(32u, sent[1].msgtype());
  rkv::MsgShareDocOps page;
  ASSERT_TRUE(page.ParseFromString(sent[1].msgdata()));
  ASSERT_EQ(1, page.opslist_size());
  EXPECT_EQ(rkv::SHARE_DOC_OP_PAGE, page.opslist(0).type());
  EXPECT_EQ(1, page.opslist(0).pageindex());
}

TEST_F(ShareTest, DocumentStartsThatTheRoomRefuses) {
  // Another member presents: the start is refused and that share stays.
  OtherPresents();
  EXPECT_FALSE(room_->DocShareStart(Deck()));
  EXPECT_EQ((EventLog{"share-error -1 ''"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
  EXPECT_EQ(kOtherVid, room_->CurrentSharerClientVid());

  // The own screen share blocks a document.
  room_->SetShare(VoipLumoraImpl::kShareScreen, kSelfUuin);
  EXPECT_FALSE(room_->DocShareStart(Deck()));
  EXPECT_EQ((EventLog{"share-error -1 ''"}), ShareEvents());
  // A refusal clears the record when it held the own share, here from screen to none, whereas the
  // other member's share above was left as it was.
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());

  room_->Leave(0, VoipInterface::LeaveCallback());
  EXPECT_FALSE(room_->DocShareStart(Deck()));
  EXPECT_EQ((EventLog{"share-error -1 ''"}), ShareEvents());
  // The three refusals are decided locally, before anything is sent to the server.
  EXPECT_TRUE(ShareRequests().empty());
}

TEST_F(ShareTest, DocumentShareReplyFailuresEndTheShareOnce) {
  // The head's code outranks the body's: 5 together with 35202 reports 5, without the text "too
  // large". A lost reply reports 1. A reply that names convert id 42 belongs to another share and
  // is ignored although its head says 5.
  struct Case {
    const char* name;
    bool success;
    int ret;
    int ret_code;
    int64_t convert_id;
    const char* event;  // nullptr: nothing, the share waits on
  } cases[] = {
      {"transport failure", false, 0, 0, 0, "share-error 1 ''"},
      {"head refusal", true, 5, 0, 0, "share-error 5 ''"},
      {"refusal in retInfo", true, 0, 35202, 0, "share-error 35202 'too large'"},
      {"head and retInfo", true, 5, 35202, 0, "share-error 5 ''"},
      {"older share", true, 5, 0, 42, nullptr},
      {"current share by id", true, 0, 0, static_cast<int64_t>(kNow), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows that expect no event leave the document share open, so the record is reset before the
    // next start.
    room_->SetShare(VoipLumoraImpl::kShareNone, 0);
    ASSERT_TRUE(room_->DocShareStart(Deck()));
    rkv::DSShareRsp reply;
    // Left unset for 0, since a reply without an identifier is taken as one for the current share.
    if (c.convert_id != 0)
      reply.set_convertid(c.convert_id);
    if (c.ret_code != 0) {
      reply.mutable_retinfo()->set_retcode(c.ret_code);
      reply.mutable_retinfo()->set_errmsg("too large");
    }
    AnswerShare(ShareRequests().size() - 1, reply, c.ret, c.success);
    const EventLog events = ShareEvents();
    if (c.event) {
      EXPECT_EQ((EventLog{c.event}), events);
      EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
    } else {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
    }
  }
}

TEST_F(ShareTest, ConversionResultsCountOnlyForTheCurrentShareAndOnlyOnce) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  // A new clock value gives the second share its own identifier, kNow + 5, and makes the first one
  // stale.
  room_->now_ms = kNow + 5;
  ASSERT_TRUE(room_->DocShareStart(Deck())) << "the own document does not block";
  ASSERT_EQ(2u, ShareRequests().size());
  EXPECT_EQ(static_cast<int64_t>(kNow + 5), ShareRequest(1).convertid());

  PushConverted(static_cast<int64_t>(kNow), Pics(1, {"old.png"}));
  EXPECT_TRUE(ShareEvents().empty()) << "stale identifier";
  PushConverted(static_cast<int64_t>(kNow + 5), Pics(1, {"new.png"}));
  EXPECT_EQ((EventLog{"doc-share-start 1000 deck.pdf [https://cdn.test/doc/new.png]"}),
            ShareEvents());
  // The identifier still matches the running share, so matching alone is not enough; the room has
  // to remember that it has already handled this result, or the window would get a second start.
  PushConverted(static_cast<int64_t>(kNow + 5), Pics(1, {"again.png"}));
  EXPECT_TRUE(ShareEvents().empty()) << "second result for one identifier";
  // Two items in all, the start and the first page turn of "new.png". The stale and the repeated
  // notice sent nothing.
  ASSERT_EQ(2u, TakeSent().size());

  ASSERT_TRUE(room_->DocShareStop());
  // A result that arrives after the stop must not revive the share, so the log holds the end event
  // and nothing more.
  PushConverted(static_cast<int64_t>(kNow + 5), Pics(1, {"late.png"}));
  EXPECT_EQ((EventLog{"doc-share-end 1000"}), ShareEvents());
}

TEST_F(ShareTest, AFailedConversionEndsTheShareEvenWithPages) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  // The share request has no reply yet. The notice is handled without waiting for one, and its
  // error code decides although a page came with it.
  PushConverted(static_cast<int64_t>(kNow), Pics(1, {"p.png"}), 35261, "conversion failed");
  EXPECT_EQ((EventLog{"share-error 35261 'conversion failed'"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ShareTest, AConversionWithoutPagesAnnouncesAnEmptyListAndNoPageTurn) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  PushConverted(static_cast<int64_t>(kNow), rkv::DSPicsInfo());
  EXPECT_EQ((EventLog{"doc-share-start 1000 deck.pdf []"}), ShareEvents());
  // With no page 1 to turn to, the page operation is left out and the start message goes alone.
  const std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(31u, sent[0].msgtype());
}

TEST_F(ShareTest, PageTurnsStayWithinTheUrlListNotTheAnnouncedCount) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  // Announces 5 pages but gives 3 addresses. Pages 4 and 5 are refused because there would be no
  // picture to show; the valid range is 1 to 3.
  PushConverted(static_cast<int64_t>(kNow), Pics(5, {"p1.png", "p2.png", "p3.png"}));
  TakeSent();
  struct Case {
    int page;
    bool sent;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {3, true}, {4, false}, {5, false}};
  for (const Case& c : cases) {
    // The return value and the outgoing items must agree: a refused turn returns false and sends
    // nothing.
    EXPECT_EQ(c.sent, room_->DocShareOperatePage(c.page)) << c.page;
    const std::vector<rkv::ZhmMsgItem> sent = TakeSent();
    ASSERT_EQ(c.sent ? 1u : 0u, sent.size()) << c.page;
    if (!c.sent)
      continue;
    rkv::MsgShareDocOps ops;
    ASSERT_TRUE(ops.ParseFromString(sent[0].msgdata()));
    rkv::ShareDocOperation_Page page;
    ASSERT_TRUE(page.ParseFromString(ops.opslist(0).opdata()));
    // The page number is written twice, in the payload and in the operation, and a receiver checks
    // both, so they have to be equal.
    EXPECT_EQ(static_cast<uint32_t>(c.page), page.index());
    EXPECT_EQ(c.page, ops.opslist(0).pageindex());
  }
}

TEST_F(ShareTest, ZoomAndLinesCarryTheirFieldsAndLinesComeFromAnyMember) {
  PresentDeck();
  ASSERT_TRUE(room_->DocShareOperatePageScale(2, 120, 340, 150));
  ASSERT_TRUE(room_->DocShareOperatePageDrawLine(2, 100, 200, 300, 400, false));
  // Positions lie on the picture: 0 to 10000.
  ASSERT_TRUE(room_->DocShareOperatePageDrawLine(3, -5, 20000, 10000, 2147483647, true));
  std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  ASSERT_EQ(3u, sent.size());
  rkv::MsgShareDocOps zoom_msg, line_msg, clamped_msg;
  ASSERT_TRUE(zoom_msg.ParseFromString(sent[0].msgdata()));
  ASSERT_TRUE(line_msg.ParseFromString(sent[1].msgdata()));
  ASSERT_TRUE(clamped_msg.ParseFromString(sent[2].msgdata()));
  EXPECT_EQ(rkv::SHARE_DOC_OP_ZOOM, zoom_msg.opslist(0).type());
  EXPECT_EQ(2, zoom_msg.opslist(0).pageindex());
  rkv::ShareDocOperation_Zoom zoom;
  ASSERT_TRUE(zoom.ParseFromString(zoom_msg.opslist(0).opdata()));
  EXPECT_EQ(150, zoom.zoom());
  EXPECT_EQ(340, zoom.bound_height());
  EXPECT_EQ(120, zoom.panhorizontal());
  // The arguments 2, 120, 340, 150 end up as page 2, panhorizontal 120, bound_height 340 and zoom
  // 150. The vertical pan stays unset, so a receiver must read the y value from bound_height.
  EXPECT_FALSE(zoom.has_panvertical());
  rkv::ShareDocOperation_Shape line, clamped;
  ASSERT_TRUE(line.ParseFromString(line_msg.opslist(0).opdata()));
  ASSERT_TRUE(clamped.ParseFromString(clamped_msg.opslist(0).opdata()));
  EXPECT_EQ(rkv::SHARE_DOC_SHAPE_LINE, line.shape());
  EXPECT_EQ((std::vector<int>{100, 200, 300, 400}),
            std::vector<int>(line.positions().begin(), line.positions().end()));
  EXPECT_EQ(0, line.complete());
  // Values off the picture are moved to its edge and the line is still sent: -5 becomes 0, while
  // 20000 and 2147483647 become 10000.
  EXPECT_EQ((std::vector<int>{0, 10000, 10000, 10000}),
            std::vector<int>(clamped.positions().begin(), clamped.positions().end()));
  EXPECT_EQ(1, clamped.complete());

  // While another member presents, only lines may be sent; their group
  // carries that member as sharer and no identifier.
  ASSERT_TRUE(room_->DocShareStop());
  OtherPresents();
  TakeSent();
  EXPECT_FALSE(room_->DocShareOperatePage(1));
  EXPECT_FALSE(room_->DocShareOperatePageScale(1, 1, 1, 1));
  EXPECT_FALSE(room_->DocShareStop());
  ASSERT_TRUE(room_->DocShareOperatePageDrawLine(1, 1, 2, 3, 4, true));
  sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  ASSERT_TRUE(line_msg.ParseFromString(sent[0].msgdata()));
  EXPECT_EQ(kOtherUuid, line_msg.groupinfo().shareuuid());
  // The own share's identifier must not be left behind in the record once another member presents,
  // or it would go out here with that member's uuid.
  EXPECT_EQ(0, line_msg.groupinfo().convertid());
  EXPECT_EQ(3u, line_msg.memberid());

  room_->SetShare(VoipLumoraImpl::kShareNone, 0);
  // With no document share there is no page to draw on, so a line is refused even though any
  // member may draw during a share.
  EXPECT_FALSE(room_->DocShareOperatePageDrawLine(1, 1, 2, 3, 4, true));
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ShareTest, StoppingSendsTheEndWithTheOldShareThenTellsTheWindow) {
  PresentDeck();
  ASSERT_TRUE(room_->DocShareStop());
  EXPECT_EQ((EventLog{"doc-share-end 1000"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
  const std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  rkv::MsgShareDocState end;
  ASSERT_TRUE(end.ParseFromString(sent[0].msgdata()));
  EXPECT_EQ(rkv::SHARE_DOC_STATE_END, end.type());
  // The end message still names the sharer and the convert id, although the record is empty once
  // the stop returns. The group info therefore has to be built before the record is cleared.
  EXPECT_EQ(RoomGroup(kSelfUuin, static_cast<int64_t>(kNow)).SerializeAsString(),
            end.groupinfo().SerializeAsString());
  EXPECT_FALSE(end.has_topic());
  EXPECT_FALSE(end.has_picsinfo());
  // A second stop finds no own share, returns false and sends no further end message.
  EXPECT_FALSE(room_->DocShareStop());
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ShareTest, PageAddressesAreOnlyWebAddresses) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  rkv::DSPicsInfo pics = Pics(4, {"a.png", "b.png", "c.png", "d.png"}, "");
  // Each address is a complete one, so the check sees its scheme as given and not the scheme of a
  // common prefix.
  pics.mutable_picurllist(0)->set_url("https://cdn.test/a.png");
  pics.mutable_picurllist(1)->set_url("file:///etc/passwd");
  pics.mutable_picurllist(2)->set_url("/home/user/.ssh/id_rsa");
  pics.mutable_picurllist(3)->set_url("HTTP://cdn.test/d.png");
  PushConverted(static_cast<int64_t>(kNow), pics);
  // Refused addresses become empty entries and are not removed. The four places stay four, so page
  // 4 is still "d.png"; closing the gaps would shift the page numbers against those of the other
  // members.
  EXPECT_EQ((EventLog{"doc-share-start 1000 deck.pdf "
                      "[https://cdn.test/a.png|||HTTP://cdn.test/d.png]"}),
            ShareEvents());
}

// Positions run from 0 to 10000 across the picture and divisions cut the remainder off. In the
// large case the ratio is 8192/8193, which gives 9998.78 and so 9998.
TEST(ShareDocPosition, PositionsAndPixelsStayOnThePictureIn64Bits) {
  EXPECT_EQ(0, ClampDocPosition(-1));
  EXPECT_EQ(10000, ClampDocPosition(int64_t{1} << 40));
  EXPECT_EQ(5000, DocPositionFromPixel(960, 1920));
  // 1 * 10000 / 3 is 3333.33, cut to 3333.
  EXPECT_EQ(3333, DocPositionFromPixel(1, 3));
  EXPECT_EQ(10000, DocPositionFromPixel(int64_t{3} << 40, 1080));
  EXPECT_EQ(0, DocPositionFromPixel(-20, 1080));
  // A picture size of 0 gives position 0 instead of a division by zero.
  EXPECT_EQ(0, DocPositionFromPixel(5, 0));
  // 32-bit arithmetic would overflow for this picture.
  EXPECT_EQ(9998, DocPositionFromPixel(int64_t{1} << 40, (int64_t{1} << 40) + (int64_t{1} << 27)));
  EXPECT_EQ(960, DocPixelFromPosition(5000, 1920));
  // The position is limited to 10000 before it is scaled, so the result does not exceed the
  // picture's size of 1920.
  EXPECT_EQ(1920, DocPixelFromPosition(2147483647, 1920));
  EXPECT_EQ(0, DocPixelFromPosition(-7, 1920));
  EXPECT_EQ(int64_t{1} << 39, DocPixelFromPosition(5000, int64_t{1} << 40));
}

TEST(ShareDocPosition, OnlyHttpAndHttpsAddressesWithAHostAreWebPages) {
  // The scheme may be in any letter case, and a port or a query is allowed.
  for (const char* url : {"https://cdn.test/p.png", "http://10.0.0.1:8080/p?x=1", "HtTpS://h/x"})
    EXPECT_TRUE(IsWebPageUrl(url)) << url;
  // Besides other schemes and plain paths, an address is refused for a missing host, a space or a
  // backslash, and when it starts with "//" and so has no scheme of its own.
  for (const char* url : {"", "file:///etc/passwd", "/etc/passwd", "C:\\secret.png", "https://",
                          "https:///etc/passwd", "javascript:alert(1)", "ftp://h/p",
                          "https://h/a b.png", "https://h\\x", "p.png", "//cdn.test/p.png"})
    EXPECT_FALSE(IsWebPageUrl(url)) << url;
}

// Own screen share ---------------------------------------------------------------

TEST_F(ShareTest, AScreenShareClaimsTheSlotThenAnnouncesAndSyncsTwice) {
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  // The screen takes the slot on the request, as a document does, but the window hears nothing
  // until the reply.
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  const rkv::DSShareReq request = ShareRequest(0);
  EXPECT_FALSE(request.has_fileinfo());
  EXPECT_EQ(rkv::ShareType_Screen, request.sharetype());
  EXPECT_EQ(static_cast<int64_t>(kNow), request.convertid());
  EXPECT_EQ("1700000000123", request.extdata());
  EXPECT_EQ(kServerGroup, request.groupinfo().opengroupid());
  EXPECT_TRUE(ShareEvents().empty());

  // Counted before the reply, so that member syncs sent by the join are left out of the sums
  // below.
  const size_t syncs_before = talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size();
  // A screen has nothing to convert, so the successful reply itself triggers the media channel's
  // notice, the window's start event and the start message.
  AnswerShare(0, rkv::DSShareRsp());  // convertId 0: the current share
  EXPECT_EQ((EventLog{EngineVideo(kSelfVid, true), "screen-share-start 1000 Display 1"}),
            ShareEvents());
  const std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  rkv::MsgShareDocState start;
  ASSERT_TRUE(start.ParseFromString(sent[0].msgdata()));
  EXPECT_EQ(rkv::SHARE_DOC_STATE_SCREEN_START, start.type());
  EXPECT_EQ("Display 1", start.topic());
  EXPECT_FALSE(start.has_picsinfo());
  EXPECT_EQ(RoomGroup(kSelfUuin, static_cast<int64_t>(kNow)).SerializeAsString(),
            start.groupinfo().SerializeAsString());

  auto syncs = [&] { return talk_->Of(rkv::Cmd_RKV_CSVoiceSyncMemberReq).size() - syncs_before; };
  // The two member syncs are due 600 and 2000 milliseconds after the announcement: nothing at 599,
  // one at 600, and the second once another 1400 have passed.
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(599));
  EXPECT_EQ(0u, syncs());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(1u, syncs());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1400));
  EXPECT_EQ(2u, syncs());
}

TEST_F(ShareTest, TheDelayedSyncsOfAGoneRoomDoNothing) {
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  AnswerShare(0, rkv::DSShareRsp());
  // Taken before the room goes away, so whatever its destruction sends is inspected as well. Other
  // commands are allowed there; only a member sync counts as a failure.
  const size_t tasks = talk_->tasks.size();
  room_.reset();
  // Three seconds cover both delays, 600 and 2000 milliseconds, so the two syncs would have run by
  // now.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(3));
  for (size_t i = tasks; i < talk_->tasks.size(); ++i)
    EXPECT_NE(rkv::Cmd_RKV_CSVoiceSyncMemberReq, talk_->tasks[i]->cmd());
}

// Failures are reduced to two codes: the server's conflict code gives -400009 and other failures
// give -400008, wherever the code stood in the reply. The text is the vid of the sharer on record,
// here the own 1000.
TEST_F(ShareTest, ScreenStartReplyFailures) {
  struct Case {
    const char* name;
    bool success;
    int ret;
    int ret_code;
    const char* event;
  } cases[] = {
      // The head says 0 but nothing arrived: a failure, not a start.
      {"transport failure", false, 0, 0, "share-error -400008 '1000'"},
      {"server conflict", true, VoipLumoraImpl::kServerShareConflict, 0, "share-error -400009 '1000'"},
      {"other refusal", true, 7, 0, "share-error -400008 '1000'"},
      // A refusal in the reply's result is no start either.
      {"conflict in retInfo", true, 0, VoipLumoraImpl::kServerShareConflict,
       "share-error -400009 '1000'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There is no reset between rows: this start succeeds because the failure before it has
    // already returned the state to none.
    ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
    rkv::DSShareRsp reply;
    if (c.ret_code != 0)
      reply.mutable_retinfo()->set_retcode(c.ret_code);
    AnswerShare(ShareRequests().size() - 1, reply, c.ret, c.success);
    EXPECT_EQ((EventLog{c.event}), ShareEvents());
    EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
    EXPECT_TRUE(TakeSent().empty());
  }
}

TEST_F(ShareTest, AScreenReplyAfterTheShareChangedHands) {
  // Replaced by a document of the own account (another device): its code
  // and text.
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  // A start with the own uuid but convert id 999 replaces the pending screen in the record. The
  // reply then meets a document, not a screen.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_START, kSelfUuin, "mine.pdf", 999, Pics(1, {"m.png"})));
  ShareEvents();
  rkv::DSShareRsp refused;
  refused.mutable_retinfo()->set_retcode(35200);
  refused.mutable_retinfo()->set_errmsg("server error");
  // As the slot no longer holds a screen share, the server's code and text pass through unchanged
  // instead of becoming one of the two screen codes.
  AnswerShare(0, refused);
  EXPECT_EQ((EventLog{"share-error 35200 'server error'"}), ShareEvents());

  // Reset meanwhile: the code with the reply's text.
  room_->now_ms = kNow + 2;
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  room_->SetShare(VoipLumoraImpl::kShareNone, 0);
  rkv::DSShareRsp text;
  text.mutable_retinfo()->set_errmsg("busy");
  // The head supplies the code 9, and the text comes from retinfo even though that has no code of
  // its own.
  AnswerShare(1, text, 9);
  EXPECT_EQ((EventLog{"share-error 9 'busy'"}), ShareEvents());

  // Another member's start took the slot: the refusal names it and its
  // share stays.
  room_->now_ms = kNow + 3;
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "B's screen"));
  // A screen start that replaces another screen is announced 300 milliseconds late. The wait lets
  // that event arrive and be discarded, so it does not mix with the events of the refusal.
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(300));
  ShareEvents();
  AnswerShare(2, rkv::DSShareRsp(), VoipLumoraImpl::kServerShareConflict);
  // The text is the vid of whoever holds the slot now, 2000 and not the own 1000, and the failed
  // request must not clear that member's share.
  EXPECT_EQ((EventLog{"share-error -400009 '2000'"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  EXPECT_EQ(kOtherVid, room_->CurrentSharerClientVid());

  // A reply for an older share changes nothing.
  rkv::DSShareRsp older;
  older.set_convertid(12);
  // Confirms that three requests have gone out, so the next one has index 3.
  ASSERT_EQ(3u, ShareRequests().size());
  room_->SetShare(VoipLumoraImpl::kShareNone, 0);
  room_->now_ms = kNow + 4;
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  AnswerShare(3, older, 3);
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
}

TEST_F(ShareTest, ScreenStartsThatTheRoomRefuses) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "B's screen"));
  ShareEvents();
  EXPECT_FALSE(room_->ScreenShareStart("Display 1"));
  // A local refusal prints the sharer's uuid, 77, unlike the refusals after a reply, which print a
  // vid.
  EXPECT_EQ((EventLog{"share-error -400008 '77'"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  EXPECT_EQ(kOtherVid, room_->CurrentSharerClientVid());
  EXPECT_TRUE(ShareRequests().empty());

  // The own document does not block; its state moves to the screen.
  room_->SetShare(VoipLumoraImpl::kShareNone, 0);
  PresentDeck();
  EXPECT_TRUE(room_->ScreenShareStart("Display 1"));
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  EXPECT_TRUE(ShareEvents().empty()) << "the document is not ended locally";
}

TEST_F(ShareTest, StoppingTheScreenTellsTheChannelAndDropsTheScreenVideo) {
  ASSERT_TRUE(room_->ScreenShareStart("Display 1"));
  AnswerShare(0, rkv::DSShareRsp());
  TakeSent();
  ShareEvents();
  // Puts another member's screen on request, so there is a video subscription for the stop to
  // drop.
  room_->SetScreenVid(kOtherVid);
  const size_t subscriptions = talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq).size();
  ASSERT_TRUE(room_->ScreenShareStop());
  EXPECT_EQ((EventLog{EngineVideo(kSelfVid, false), "screen-share-end 1000"}), ShareEvents());
  EXPECT_EQ(0u, room_->requested_screen_vid());
  // The stop sends exactly one renewed subscription, and its empty list is what drops the large
  // video.
  ASSERT_EQ(subscriptions + 1, talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq).size());
  const auto renewed = talk_->RequestOf<rkv::CSSubscribeLargeVideoReq>(
      talk_->Of(rkv::Cmd_RKV_CSSubscribeLargeVideoReq).back());
  EXPECT_EQ(0, renewed.subluuids_size());
  std::vector<rkv::ZhmMsgItem> sent = TakeSent();
  ASSERT_EQ(1u, sent.size());
  rkv::MsgShareDocState end;
  ASSERT_TRUE(end.ParseFromString(sent[0].msgdata()));
  EXPECT_EQ(rkv::SHARE_DOC_STATE_SCREEN_END, end.type());
  EXPECT_EQ(kSelfUuin, end.groupinfo().shareuuid());

  // A repeated stop is refused without a message or an event, so callers do not have to track
  // whether the screen is still shared.
  EXPECT_FALSE(room_->ScreenShareStop());
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_TRUE(ShareEvents().empty());
}

// Share messages of the members -----------------------------------------------

TEST_F(ShareTest, ADocumentStartReplacesTheCurrentPresenterWithAConflictReport) {
  OtherPresents(kOtherUuid);
  PushState(StateMsg(rkv::SHARE_DOC_STATE_START, kThirdUuid, "c.key", 0, Pics(1, {"c1.png"})));
  // The window hears the old share end before the new one starts, with the conflict report, naming
  // the new presenter, in between. The order lets it close one document before it opens the next.
  EXPECT_EQ((EventLog{"doc-share-end 2000", "share-error -400009 '3000'",
                      "doc-share-start 3000 c.key [https://cdn.test/doc/c1.png]"}),
            ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
  EXPECT_EQ(kThirdVid, room_->CurrentSharerClientVid());
  // The start carried convert id 0, so the record holds no identifier for a share by someone else.
  EXPECT_EQ(0u, room_->share_info().docShareIdentifier);
}

TEST_F(ShareTest, AStartOfAnotherDeviceOfTheOwnAccountKeepsItsIdentifier) {
  // The sharer's uuid is the own one although this room started nothing. The identifier in the
  // message is taken over, first 777 and then 778 when that device changes to its screen.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_START, kSelfUuin, "mine.pdf", 777, Pics(1, {"m.png"})));
  EXPECT_EQ(777u, room_->share_info().docShareIdentifier);
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kSelfUuin, "my screen", 778));
  EXPECT_EQ(778u, room_->share_info().docShareIdentifier);
}

TEST_F(ShareTest, AScreenStartOverAnotherScreenIsAnnouncedThreeHundredMillisecondsLater) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "B's screen"));
  EXPECT_EQ((EventLog{EngineVideo(kOtherVid, true), "screen-share-start 2000 B's screen"}),
            ShareEvents());
  room_->SetScreenVid(kOtherVid);

  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kThirdUuid, "C's screen"));
  // The old share ends at once, but the new start is held back. The record already names the new
  // sharer during the wait, so the state and the window's view differ for 300 milliseconds.
  EXPECT_EQ((EventLog{EngineVideo(kThirdVid, false), "screen-share-end 2000",
                      "share-error -400008 '3000'"}),
            ShareEvents());
  // The video request for the former sharer is dropped with the end of that share.
  EXPECT_EQ(0u, room_->requested_screen_vid());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  EXPECT_EQ(kThirdVid, room_->CurrentSharerClientVid());
  // 299 milliseconds bring nothing and one more brings the start, which pins the delay to exactly
  // 300.
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(299));
  EXPECT_TRUE(ShareEvents().empty());
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ((EventLog{EngineVideo(kThirdVid, true), "screen-share-start 3000 C's screen"}),
            ShareEvents());
}

TEST_F(ShareTest, ADelayedAnnouncementOfAGoneRoomIsDropped) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "B's screen"));
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kThirdUuid, "C's screen"));
  ShareEvents();
  // The second start has left a delayed announcement waiting. It must not run once the room is
  // destroyed, since it would work on an object that no longer exists.
  room_.reset();
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  EXPECT_TRUE(ShareEvents().empty());
}

TEST_F(ShareTest, TheSameSharerRestartsWithoutEndAndArrivedVideoIsAnnounced) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "first"));
  auto* other = dynamic_cast<VoipMember*>(room_->GetMemberWithVid(kOtherVid).get());
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->screen_video_received);
  // Stands in for a screen stream that has already arrived. Together with screen_video_received it
  // makes the restart end with "screen-data 2000".
  other->screen_stream_id = "screen-2000";
  ShareEvents();
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "second"));
  // Because the sharer is the same, there is no end event, no conflict report and no 300
  // millisecond wait.
  EXPECT_EQ((EventLog{EngineVideo(kOtherVid, true), "screen-share-start 2000 second",
                      "screen-data 2000"}),
            ShareEvents());
}

TEST_F(ShareTest, AScreenStartOfAStrangerIsRecordedButNotAnnounced) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, 4242, "ghost"));
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());
  // The state says screen while the vid is 0, as uuid 4242 belongs to no member. Code that uses
  // the sharer's vid must expect 0 during a running share.
  EXPECT_EQ(0u, room_->CurrentSharerClientVid());
}

TEST_F(ShareTest, OnlyTheSharerEndsAScreenShare) {
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_START, kOtherUuid, "B's screen"));
  auto* other = dynamic_cast<VoipMember*>(room_->GetMemberWithVid(kOtherVid).get());
  // Gives the member some stream data, so the checks at the end can tell that the end message
  // cleared it.
  other->screen_stream_id = "screen-2000";
  ShareEvents();
  // An end whose uuid is not the current sharer's changes nothing, which keeps a late end of an
  // earlier share from closing the present one.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_END, kThirdUuid));
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareScreen, room_->CurrentShareState());

  PushState(StateMsg(rkv::SHARE_DOC_STATE_SCREEN_END, kOtherUuid));
  EXPECT_EQ((EventLog{EngineVideo(kOtherVid, false), "screen-share-end 2000"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
  // The member stays in the room, so the pointer is still valid here. Clearing both values keeps a
  // later screen share from being taken as one with video already there.
  EXPECT_FALSE(other->screen_video_received);
  EXPECT_TRUE(other->screen_stream_id.empty());
}

TEST_F(ShareTest, AMismatchedDocumentEndChangesNothingButMarksItsIdentifier) {
  ASSERT_TRUE(room_->DocShareStart(Deck()));
  // The uuid is another member's but the convert id is that of the own pending share. The share
  // survives, yet its identifier now counts as handled.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_END, kOtherUuid, "", static_cast<int64_t>(kNow)));
  EXPECT_TRUE(ShareEvents().empty());
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
  PushConverted(static_cast<int64_t>(kNow), Pics(1, {"p.png"}));
  EXPECT_TRUE(ShareEvents().empty()) << "the identifier was marked handled";

  OtherPresents();
  // Sharer and uuid match this time, so the same type of message does end the share.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_END, kOtherUuid));
  EXPECT_EQ((EventLog{"doc-share-end 2000"}), ShareEvents());
  EXPECT_EQ(VoipLumoraImpl::kShareNone, room_->CurrentShareState());
}

// Each row sends one operation while member 4 presents. The presenter may turn pages, zoom and
// draw, and zooming or drawing first brings the window to the page. Member 5 may only draw, and
// that does not turn the page: its line on page 1 gives "doc-line" without "doc-page".
TEST_F(ShareTest, OperationsOfThePresenterAndOfOtherMembers) {
  // The announced count is 2, yet the turn to page 3 and the line on page 3 below are accepted,
  // because the limit is the number of addresses.
  OtherPresents(kOtherUuid, 2);  // three page addresses, two announced
  struct Case {
    const char* name;
    uint32_t member_id;
    rkv::ShareDocOperation op;
    EventLog events;
  } cases[] = {
      {"page from the presenter", kOtherMemberId, PageOp(2, 3), {"doc-page 3"}},
      {"page index 0", kOtherMemberId, PageOp(0, 1), {}},
      {"page beyond the addresses", kOtherMemberId, PageOp(4, 1), {}},
      {"page payload beyond the addresses", kOtherMemberId, PageOp(1, 9), {}},
      {"page from another member", kThirdMemberId, PageOp(1, 1), {}},
      {"page from a stranger", 99, PageOp(1, 1), {}},
      {"zoom from the presenter", kOtherMemberId, ZoomOp(2, 10, 20, 150),
       {"doc-page 2", "doc-move 10,20,150"}},
      {"zoom from another member", kThirdMemberId, ZoomOp(2, 10, 20, 150), {}},
      {"line from the presenter", kOtherMemberId, LineOp(3, {1, 2, 3, 4}, 1),
       {"doc-page 3", "doc-line 3 1,2,3,4 done 2000"}},
      {"line from another member", kThirdMemberId, LineOp(1, {5, 6, 7, 8}, 0),
       {"doc-line 1 5,6,7,8 open 3000"}},
      {"line off the picture", kThirdMemberId, LineOp(1, {-9, 10001, 2147483647, 0}, 1),
       {"doc-line 1 0,10000,10000,0 done 3000"}},
      {"line with three positions", kOtherMemberId, LineOp(1, {1, 2, 3}, 1), {}},
      {"line with five positions", kOtherMemberId, LineOp(1, {1, 2, 3, 4, 5}, 1), {}},
      {"gesture", kOtherMemberId, Op(rkv::SHARE_DOC_OP_GESTURE, 1, ""), {}},
      {"unparsable payload", kOtherMemberId, Op(rkv::SHARE_DOC_OP_PAGE, 1, "\xff"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushOps(OpsMsg(c.member_id, {c.op}));
    EXPECT_EQ(c.events, ShareEvents());
  }
  // None of the refused operations may end or change the running share.
  EXPECT_EQ(VoipLumoraImpl::kShareDocument, room_->CurrentShareState());
}

TEST_F(ShareTest, OperationsOfOneMessageAreCheckedOneByOneAndOnlyForThisRoom) {
  OtherPresents();
  // The first operation asks for page 9 of 3 and is skipped; the second still applies, so one bad
  // operation does not discard the rest.
  PushOps(OpsMsg(kOtherMemberId, {PageOp(9, 1), PageOp(2, 2)}));
  EXPECT_EQ((EventLog{"doc-page 2"}), ShareEvents());

  // The next two messages each differ from the entered room in one field, first the key and then
  // the group id, and either difference is enough to drop the message.
  rkv::ShareDocGroupInfo other_key = RoomGroup();
  other_key.set_roomkey(kRoomKey + 1);
  PushOps(OpsMsg(kOtherMemberId, {PageOp(1, 1)}, other_key));
  rkv::ShareDocGroupInfo other_group = RoomGroup();
  other_group.set_groupid("other-group");
  PushOps(OpsMsg(kOtherMemberId, {PageOp(1, 1)}, other_group));
  EXPECT_TRUE(ShareEvents().empty());

  // An operation without a type spoils its whole message.
  rkv::MsgShareDocOps untyped = OpsMsg(kOtherMemberId, {PageOp(1, 1), PageOp(2, 2)});
  std::string bytes = untyped.SerializeAsString();
  rkv::MsgShareDocOps broken;
  broken.mutable_opslist()->Add()->set_pageindex(1);
  // Joined protobuf bytes parse as one merged message with the repeated fields appended, so this
  // one holds two valid operations and a third without its required type. Parsing fails as a whole
  // and the valid two are lost as well. The partial serializer is needed because the normal one
  // insists on required fields.
  Push(rkv::EM_MSG_ShareDocOps, bytes + broken.SerializePartialAsString());
  EXPECT_TRUE(ShareEvents().empty());

  // No document share: nothing applies.
  PushState(StateMsg(rkv::SHARE_DOC_STATE_END, kOtherUuid));
  ShareEvents();
  // The same operation was valid while the share ran. After the end there is no address list to
  // check it against, so it is dropped.
  PushOps(OpsMsg(kOtherMemberId, {PageOp(1, 1)}));
  EXPECT_TRUE(ShareEvents().empty());
}

}  // namespace
}  // namespace meeting
