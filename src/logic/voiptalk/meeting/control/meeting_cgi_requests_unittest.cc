// The meeting CGIs end to end: each request goes through SendCGIRequest and
// the framework's CGI road to the stand-in CGI server (tools/cgi_server,
// handlers/meeting_cgis.py) over TLS on loopback; the test reads what the
// server received with protoc --decode and checks what each reply does.
// Client thread 7 is a real thread; the test thread is thread 0.

#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"

#include <stdio.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "logic/voiptalk/meeting/control/stub_voip_interface_test_util.h"
#include "logic/voiptalk/meeting/room/voip_interface.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "common/test/log_capture_test_util.h"
#include "meeting_model.pb.h"
#include "model/proto/qdx_message.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/cgi_server_thread_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace meeting {
namespace {

namespace pb = cgi::pb;
using protocol::test::CgiServerPeer;

// The server fixture and the logged-in session are both built from this pair of keys, so the two
// sides always agree.
const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
// The logged-in user in every test. The expected protoc texts spell it out as 4321, so a new value
// here means changing those strings too.
constexpr uint64_t kVid = 4321;

// A room that records the tickets it is asked to acknowledge.
class FakeVoip final : public test::StubVoipInterface {
 public:
  // Imitates the two ways an acknowledgement can fail. With ack_result 0 the callback runs before
  // Ack returns and carries ack_code; with any other value, such as 5, the callback never runs and
  // the return value is the only answer. The ticket is recorded in both cases.
  int Ack(const std::string& ticket, const JoinCallback& callback) override {
    tickets.push_back(ticket);
    if (ack_result == 0)
      callback.Run(ack_code, GetMeetingInfo());
    return ack_result;
  }
  bool IsLocalAudioMute() override { return muted; }
  void SetMute(bool mute) override { muted = mute; }
  std::vector<std::string> GetAudioRecordDeviceList() override { return {"mic-1"}; }
  bool IsLocalOpenCamera() override { return false; }
  void MeetingAddMember(const std::vector<model::pb::PVMergeMember>& members) override {
    // Adds up members over all calls, so a test can tell that none were handed over by checking
    // for 0.
    added += static_cast<int>(members.size());
  }

  // Starts muted so that a followed unmute shows as a change.
  bool muted = true;
  int added = 0;
  std::vector<std::string> tickets;
  int ack_result = 0;
  int ack_code = 0;
};

// The meeting service's part: sends, and answers for the room.
class TestMeetingService final : public service::SimpleServiceBase, public MeetingCgiRequests::Delegate {
 public:
  // Passes itself as both sender and delegate, as the header's usage example does. This is fine
  // during construction because MeetingCgiRequests only stores the two pointers there.
  explicit TestMeetingService(service::ServiceContext* context)
      : SimpleServiceBase(context), requests(this, this) {}

  // Clearing has_room gives the null that the production code must handle; the FakeVoip itself
  // stays alive and can still be set up through the voip member.
  VoipInterface* CurrentVoipInterface() override { return has_room ? &voip : nullptr; }
  // Writes one journal entry per call, with a space after each id: members 31 and 32 give "room:31
  // 32 ", trailing space included.
  void AddMembersToRoom(const std::vector<model::pb::PVMergeMember>& members) override {
    std::string text;
    for (const auto& member : members)
      text += std::to_string(member.vid()) + " ";
    journal.push_back("room:" + text);
  }
  void ReportControl(const pb::PVControlReq& request) override {
    journal.push_back("report:" + std::to_string(request.control_type()));
  }

  MeetingCgiRequests requests;
  FakeVoip voip;
  bool has_room = true;
  // Filled by the delegate methods and, through Into, by the reply callbacks as well. Sharing one
  // list is what lets a test check the order between the two.
  std::vector<std::string> journal;
};

// Filled in by the callback from Into through a raw pointer, so it must outlive the request it was
// made for.
struct Reply {
  bool done = false;
  long long error = 0;
  std::string message;
  // Kept as bytes so that one struct serves every response type; a test parses it back into the
  // type it expects. A response with no fields set gives an empty string.
  std::string response;  // serialized
};

// Makes a callback that stores the reply in |reply| and, if |journal| is given, adds a line such
// as "callback:-2". The lambda captures nothing; its two pointers are bound as leading arguments,
// leaving the (error, message, response) signature that CgiReplyCallback asks for.
template <typename Rsp>
CgiReplyCallback<Rsp> Into(Reply* reply, std::vector<std::string>* journal = nullptr) {
  return base::Bind(
      [](Reply* out, std::vector<std::string>* log, long long error, const std::string& message,
         const Rsp& response) {
        out->done = true;
        out->error = error;
        out->message = message;
        out->response = response.SerializeAsString();
        if (log)
          log->push_back("callback:" + std::to_string(error));
      },
      reply, journal);
}

class MeetingCgiRequestsTest : public protocol::test::CgiServerThreadTest {
 protected:
  // The base class receives the address of io_context_ before that member is constructed, as bases
  // come first. The session can therefore only be put into it in the body.
  MeetingCgiRequestsTest() : CgiServerThreadTest(kHkey, kSk2, &io_context_) {
    scoped_refptr<login_test::KeySession> session = new login_test::KeySession(kVid, kHkey, kSk2);
    session->keys().set_vid_token("token-1");
    io_context_.session = session;
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    CgiServerThreadTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so started_ has to be
    // tested before the rest is built.
    if (!started_)
      return;
    // The context gets its io context before the service is created on top of it.
    context_.set_io_context(&io_context_);
    service_.reset(new TestMeetingService(&context_));
  }

  void TearDown() override {
    if (!started_)
      return;
    // Requests still held at the server are let go first, then the service is destroyed, and the
    // loop runs once more so that tasks already queued finish before the base class takes the
    // server down. The service may already be gone, in which case the reset does nothing.
    server_.Release();
    service_.reset();
    base::RunLoop().RunUntilIdle();
    CgiServerThreadTest::TearDown();
  }

  // Replies arrive on this thread, so the loop has to be pumped while waiting; blocking here would
  // keep the reply from ever being delivered.
  bool Wait(const Reply& reply) {
    return network::test::PumpUntil([&reply] { return reply.done; });
  }
  // Waits until |count| requests arrived and the stand-in finished reading
  // each (it lists a request as it arrives and fills it in as it goes).
  bool WaitForRequests(size_t count) {
    return network::test::PumpUntil([this, count] {
      const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
      // Accepts more than |count| requests; a test that needs an exact number checks it
      // afterwards, mostly through OnlyRequest.
      if (seen.size() < count)
        return false;
      for (const CgiServerPeer::Seen& request : seen) {
        if (request.result == "received")
          return false;
      }
      return true;
    });
  }

  // Waits until |count| requests arrived, read or held.
  bool WaitForArrivals(size_t count) {
    // Does not look at how far a request has been read, which suits one that the server was told
    // to hold.
    return network::test::PumpUntil([this, count] { return server_.Requests().size() >= count; });
  }

  // The real meeting service over a scripted room, as the logged-in user.
  std::unique_ptr<MeetingService> MakeMeetingService(FakeVoip** voip) {
    // The user id goes into the context before the service is constructed, so it is there from the
    // service's first look at it.
    context_.mutable_user_info()->set_uin(kVid);
    auto room = std::make_unique<FakeVoip>();
    *voip = room.get();
    // The service takes ownership of the room. The raw pointer handed out through |voip| is valid
    // only while the returned service lives.
    return std::make_unique<MeetingService>(&context_, std::move(room));
  }

  // The last request the server received, as protoc's text of |type|.
  std::string Decoded(const std::string& type, const CgiServerPeer::Seen& seen) {
    base::FilePath file;
    if (!base::CreateTemporaryFileInDir(dir_.GetPath(), &file) ||
        base::WriteFile(file, seen.plain.data(), static_cast<int>(seen.plain.size())) < 0) {
      return "cannot write the request";
    }
    // The file name is quoted for the shell, and 2>&1 puts protoc's error messages into the same
    // pipe, where the failure text below picks them up.
    const std::string command = std::string(LUMORA_PROTOC_PATH) + " -I" LUMORA_MEETING_PROTO_DIR
                                " --decode=meeting.cgi.pb." + type + " meeting_cgi.proto < '" +
                                file.value() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return "protoc did not start";
    std::string out;
    char buffer[512];
    // fread returns 0 at the end of the output, which ends the loop; output longer than the buffer
    // is collected in pieces.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
      out.append(buffer, n);
    const int status = pclose(pipe);
    // The exit status is meaningful only after a normal exit, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "protoc failed: " + out;
    return out;
  }

  // The one request the server saw, with its command and name checked.
  CgiServerPeer::Seen OnlyRequest(const std::string& name, int cmd) {
    std::vector<CgiServerPeer::Seen> seen = server_.Requests();
    EXPECT_EQ(1u, seen.size());
    if (seen.empty())
      return CgiServerPeer::Seen();
    EXPECT_EQ(name, seen[0].cgi);
    // The head holds the command as decimal text, hence the conversion: 2244 is compared as
    // "2244".
    EXPECT_EQ(std::to_string(cmd), seen[0].head["cmd"]);
    EXPECT_EQ(0, seen[0].unframe);
    return seen.back();
  }

  // Members are destroyed in reverse order, so the service goes before the contexts it uses, and
  // this notification service outlives them all.
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir dir_;
  login_test::ServerIo io_context_;
  FakeServiceContext context_;
  std::unique_ptr<TestMeetingService> service_;
};

// An empty member is enough for a booking: the id that is sent comes from the key in
// MeetingInfo::members, not from this object.
std::shared_ptr<MeetingMember> Member() {
  return std::make_shared<VoipMember>(voipsdk::pb::VoiceGroupMem(), false);
}

TEST_F(MeetingCgiRequestsTest, BookingThenOpeningTheRoomGivesTheTicketTheRoomAcknowledged) {
  FakeVoip* voip = nullptr;
  std::unique_ptr<MeetingService> meeting = MakeMeetingService(&voip);
  MeetingInfo info;
  info.topic = "weekly";
  info.begin_time_ms = 1700000000;  // the flow's seconds
  info.end_time_ms = 1701000000;
  info.creator = kVid;
  info.meeting_type = 1;
  // Inserted as 30, then 10, while the request below lists 10 before 30: the members go out in key
  // order.
  info.members[30] = Member();
  info.members[10] = Member();
  info.members[20] = nullptr;  // no member object: not booked
  std::vector<std::pair<int, uint64_t>> booked;
  // Collects every answer in a list, so the wait can simply look for the first one.
  meeting->AppointMeeting(info, [&booked](int code, uint64_t id) { booked.emplace_back(code, id); });
  ASSERT_TRUE(network::test::PumpUntil([&booked] { return !booked.empty(); }));
  ASSERT_EQ(0, booked[0].first);
  const uint64_t meeting_id = booked[0].second;
  // The server chooses the id, so only its lower bound is checked and the rest of the test uses
  // the id it returned.
  EXPECT_LE(880001u, meeting_id);
  const std::string appoint = Decoded("StartMeetingAppointReq", OnlyRequest("CMD_MEETING_RKV_APPOINT_REQ", 2239));
  // Theme, times, creator, members and meeting_type come from the record filled above. The test
  // never sets the remaining fields, so this also pins the values that a plain booking sends for
  // them.
  EXPECT_EQ(
      "appoint {\n  theme: \"weekly\"\n  begin_time: 1700000000\n  end_time: 1701000000\n  creator: 4321\n"
      "  members {\n    member_vid: 10\n  }\n  members {\n    member_vid: 30\n  }\n  b_open_video: 1\n"
      "  meeting_type: 1\n  provider_type: 1\n  start_now_subtype: 1\n  rkv_meeting_data_type: 2\n}\n",
      appoint);

  // Forgets the booking request; without this, OnlyRequest would find two requests after the room
  // is opened.
  ASSERT_TRUE(server_.Reset());
  std::vector<std::string> created;
  meeting->CreateMeeting(meeting_id, [&created](int code, const std::string& message,
                                                 const std::string& ticket) {
    created = {std::to_string(code), message, ticket};
  });
  ASSERT_TRUE(network::test::PumpUntil([&created] { return !created.empty(); }));
  EXPECT_EQ("meeting_id: " + std::to_string(meeting_id) + "\n",
            Decoded("CreateVoipMeetingReq", OnlyRequest("CMD_MEETING_RKV_CREATE_VOIP", 2240)));
  EXPECT_EQ("0", created[0]);
  // The room must have seen the ticket exactly once, before the caller got it.
  ASSERT_EQ(1u, voip->tickets.size());
  EXPECT_EQ(voip->tickets[0], created[2]) << "the caller joins with the acknowledged ticket";
  model::pb::PVMergeSdkBuff ticket;
  ASSERT_TRUE(ticket.ParseFromString(created[2]));
  // The group and room ids follow from the meeting id: 880001 gives "group-880001" and room 80001,
  // the remainder after division by 100000.
  EXPECT_EQ("group-" + std::to_string(meeting_id), ticket.servergroupid());
  EXPECT_EQ(static_cast<int32_t>(meeting_id % 100000), ticket.roomid());
}

TEST_F(MeetingCgiRequestsTest, ARefusedOrUnacknowledgedRoomReachesTheCallerWithItsCode) {
  struct Case {
    uint64_t meeting_id;
    int ack_result;
    int ack_code;
    const char* code;
    const char* message;
    size_t acks;
  } cases[] = {
      {0, 0, 0, "-1", "bad request", 0},  // the server refuses: no acknowledgement
      {880500, 0, 3, "3", "", 1},         // the acknowledgement fails
      {880501, 5, 0, "5", "", 1},         // the room refuses the ticket and never answers
  };
  FakeVoip* voip = nullptr;
  std::unique_ptr<MeetingService> meeting = MakeMeetingService(&voip);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meeting_id);
    ASSERT_TRUE(server_.Reset());
    // One service and one room serve all the cases, so the recorded tickets and both results are
    // set afresh each time.
    voip->tickets.clear();
    voip->ack_result = c.ack_result;
    voip->ack_code = c.ack_code;
    std::vector<std::vector<std::string>> created;
    meeting->CreateMeeting(c.meeting_id, [&created](int code, const std::string& message,
                                                    const std::string& ticket) {
      created.push_back({std::to_string(code), message, ticket});
    });
    ASSERT_TRUE(network::test::PumpUntil([&created] { return !created.empty(); }));
    // Runs whatever is still queued, so that a second answer to the same call would show up in the
    // count below.
    base::RunLoop().RunUntilIdle();
    ASSERT_EQ(1u, created.size()) << "one answer only";
    EXPECT_EQ(c.code, created[0][0]);
    EXPECT_EQ(c.message, created[0][1]);
    EXPECT_EQ(c.acks, voip->tickets.size());
  }
}

TEST_F(MeetingCgiRequestsTest, TheLookUpCommandFollowsTheRoomsEngine) {
  MeetingInfo info;
  // One member is booked here, and the look-ups below expect to get exactly one back.
  info.members[1] = Member();
  uint64_t meeting_id = 0;
  FakeVoip* voip = nullptr;
  std::unique_ptr<MeetingService> meeting = MakeMeetingService(&voip);
  // Books through the real service so that the server knows a meeting to look up; the wait ends
  // once a non-zero id has arrived.
  meeting->AppointMeeting(info, [&meeting_id](int, uint64_t id) { meeting_id = id; });
  ASSERT_TRUE(network::test::PumpUntil([&meeting_id] { return meeting_id != 0; }));
  struct Case {
    bool room;
    int32_t engine;
    int cmd;
  } cases[] = {{true, kEngineTypeSiblingAv, 2238}, {true, kEngineTypeLumora, 2226}, {false, 0, 2226}};
  // Covers both sides of the command choice in GetMeetingInfoById: the sibling engine gives 2238,
  // while another engine or no room at all gives 2226.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    ASSERT_TRUE(server_.Reset());
    service_->has_room = c.room;
    // Set directly on the fake room, so it also works in the last case, where CurrentVoipInterface
    // returns null and the engine is never read.
    service_->voip.GetMeetingInfo()->engine_type = c.engine;
    Reply reply;
    service_->requests.GetMeetingInfoById(meeting_id, Into<pb::GetMeetingInfoByIdRsp>(&reply));
    ASSERT_TRUE(Wait(reply));
    // The command changes from case to case, but the name stays the same for both.
    EXPECT_EQ("meeting_id: " + std::to_string(meeting_id) + "\n",
              Decoded("GetMeetingInfoByIdReq", OnlyRequest("CMD_MEETING_RKV_APPOINT_GET_INFO", c.cmd)));
    EXPECT_EQ(0, reply.error);
    pb::GetMeetingInfoByIdRsp found;
    ASSERT_TRUE(found.ParseFromString(reply.response));
    EXPECT_EQ(meeting_id, found.appoint().meeting_id());
    EXPECT_EQ(1, found.appoint().members_size());
  }
  Reply unknown;
  // An id 1000 above the booked one is unknown to the server. The loop left has_room false, so
  // this goes out as the default look-up.
  service_->requests.GetMeetingInfoById(meeting_id + 1000, Into<pb::GetMeetingInfoByIdRsp>(&unknown));
  ASSERT_TRUE(Wait(unknown));
  EXPECT_EQ(404, unknown.error);
  EXPECT_EQ("no such meeting", unknown.message);
  EXPECT_EQ("", unknown.response) << "a failure carries an empty reply";
}

TEST_F(MeetingCgiRequestsTest, AControlReplyReachesTheCallerFirstAndIsCountedWhateverItSaid) {
  struct Case {
    uint32_t identity;
    uint64_t target;
    long long error;
    const char* message;
    uint32_t result_type;
  } cases[] = {
      {1, 5555, 0, "", 1},
      {1, 990001, 0, "", 0},  // speakers at their limit
      {1, 990150, 0, "", 2},
      {2, 5555, -2, "not presenter", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(server_.Reset());
    // The journal is compared as a whole list, so entries from the previous case have to go.
    service_->journal.clear();
    pb::PVControlReq request;
    request.set_control_type(2);
    request.add_control_vids(c.target);
    request.set_groupid("group-9");
    request.set_identity(c.identity);
    request.set_presenter_vid(kVid);
    request.set_subtype(1);
    Reply reply;
    service_->requests.MeetingControl(request, Into<pb::PVControlResp>(&reply, &service_->journal));
    ASSERT_TRUE(Wait(reply));
    const std::string text = Decoded("PVControlReq", OnlyRequest("CMD_MEETING_RKV_CONTROL_REQ", 2244));
    EXPECT_EQ("control_type: 2\ncontrol_vids: " + std::to_string(c.target) +
                  "\ngroupid: \"group-9\"\nidentity: " + std::to_string(c.identity) +
                  "\npresenter_vid: 4321\nsubtype: 1\n",
              text);
    EXPECT_EQ(c.error, reply.error);
    EXPECT_EQ(c.message, reply.message);
    pb::PVControlResp response;
    ASSERT_TRUE(response.ParseFromString(reply.response));
    EXPECT_EQ(c.result_type, response.result_type());
    // No extra wait is needed for the report: OnControlReply calls ReportControl right after the
    // callback, in the same run. For the refused case the list is "callback:-2" then "report:2",
    // so an error does not stop the statistics.
    EXPECT_EQ((std::vector<std::string>{"callback:" + std::to_string(c.error), "report:2"}),
              service_->journal);
  }
}

TEST_F(MeetingCgiRequestsTest, AcknowledgementCardLinkAndImmediateStartCarryTheirFields) {
  pb::PVControlAckReq ack;
  ack.set_control_type(4);
  ack.set_groupid("group-9");
  ack.set_subtype(3);
  Reply acked;
  service_->requests.MeetingControlAck(ack, Into<pb::PVControlAckResp>(&acked));
  ASSERT_TRUE(Wait(acked));
  EXPECT_EQ(0, acked.error);
  EXPECT_EQ("control_type: 4\ngroupid: \"group-9\"\nsubtype: 3\n",
            Decoded("PVControlAckReq", OnlyRequest("CMD_MEETING_RKV_CONTROL_ACK", 2245)));

  // Each request is checked with OnlyRequest, which expects a single one, so the server's list is
  // cleared before every new step.
  ASSERT_TRUE(server_.Reset());
  pb::GetMeetingShareUrlReq link;
  link.set_meeting_id(880123);
  link.set_type(1);
  Reply linked;
  service_->requests.GetMeetingShareUrl(link, Into<pb::GetMeetingShareUrlRsp>(&linked));
  ASSERT_TRUE(Wait(linked));
  EXPECT_EQ("meeting_id: 880123\ntype: 1\n",
            Decoded("GetMeetingShareUrlReq", OnlyRequest("CMD_MEETING_GET_SHARE_URL", 2261)));
  pb::GetMeetingShareUrlRsp url;
  ASSERT_TRUE(url.ParseFromString(linked.response));
  EXPECT_EQ("https://meeting.test/j/880123", url.share_url());

  // The card names its target either by id or by room id, never both here; the decoded text must
  // show only the field that was set.
  for (bool to_room : {false, true}) {
    ASSERT_TRUE(server_.Reset());
    pb::MeetingPersonalFormReSendCardReq card;
    card.set_type(1);
    card.set_meeting_id(880123);
    if (to_room)
      card.set_roomid(61);
    else
      card.set_id(62);
    Reply sent;
    service_->requests.MeetingPersonalFormReSendCard(card, Into<pb::MeetingPersonalFormReSendCardResp>(&sent));
    ASSERT_TRUE(Wait(sent));
    EXPECT_EQ(0, sent.error);
    EXPECT_EQ(std::string("type: 1\nmeeting_id: 880123\n") + (to_room ? "roomid: 61\n" : "id: 62\n"),
              Decoded("MeetingPersonalFormReSendCardReq", OnlyRequest("CMD_MEETING_PERSONAL_RESEND", 2262)));
  }

  // The immediate start always carries its three fields, an empty group id
  // included, and drops the reply.
  ASSERT_TRUE(server_.Reset());
  // The group id is left unset on purpose, so the request shows what an empty one looks like on
  // the wire.
  service_->voip.GetMeetingInfo()->conference.set_qdx_meeting_id(880123);
  service_->voip.GetMeetingInfo()->room_id = 77;
  service_->requests.RemarkStartMeeting();
  // No callback reports the end of this call, so the test waits for the server to finish reading
  // the request instead of waiting for a reply.
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ("meetingid: 880123\ngroupid: \"\"\nroomid: 77\n",
            Decoded("VoipMeetingOpImmStartReq", OnlyRequest("CMD_MEETING_OP_ACTIVE_BY_PRESENTER", 2266)));
  ASSERT_TRUE(server_.Reset());
  service_->has_room = false;
  service_->requests.RemarkStartMeeting();
  // Gives anything queued by the call a chance to run before the server's list is expected to be
  // empty.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Requests().empty()) << "no meeting record: nothing is sent";
}

TEST_F(MeetingCgiRequestsTest, AddedMembersReachTheRoomOnlyAfterASuccessAndBeforeTheCaller) {
  pb::VoipMeetingAddMemberReq request;
  request.set_add_type(2);
  request.set_meeting_id(880123);
  request.add_members()->set_vid(31);
  request.add_members()->set_vid(32);
  Reply added;
  service_->requests.MeetingAddMember(request, Into<pb::VoipMeetingAddMemberRsp>(&added, &service_->journal));
  ASSERT_TRUE(Wait(added));
  EXPECT_EQ("members {\n  vid: 31\n}\nmembers {\n  vid: 32\n}\nadd_type: 2\nmeeting_id: 880123\n",
            Decoded("VoipMeetingAddMemberReq", OnlyRequest("CMD_MEETING_RKV_ADD_MEMBER", 2243)));
  // The room's entry stands before the callback's, so a caller acting on the reply already finds
  // the members handed over.
  EXPECT_EQ((std::vector<std::string>{"room:31 32 ", "callback:0"}), service_->journal);
  pb::VoipMeetingAddMemberRsp response;
  ASSERT_TRUE(response.ParseFromString(added.response));
  EXPECT_FALSE(response.voip_buffer().empty());

  service_->journal.clear();
  // The server refuses meeting id 0. The request still holds members 31 and 32, so a missing
  // "room:" entry is due to the error and not to an empty list.
  request.set_meeting_id(0);
  Reply refused;
  service_->requests.MeetingAddMember(request, Into<pb::VoipMeetingAddMemberRsp>(&refused, &service_->journal));
  ASSERT_TRUE(Wait(refused));
  EXPECT_EQ((std::vector<std::string>{"callback:-1"}), service_->journal);
}

TEST_F(MeetingCgiRequestsTest, AReplyWithoutAHeadIsMinusOneAndALateReplyFindsNobody) {
  // A reply that is no packet fails before any reply head arrived.
  ASSERT_TRUE(server_.AddFaults("CMD_MEETING_GET_SHARE_URL", R"([{"garbage": true}])"));
  pb::GetMeetingShareUrlReq link;
  link.set_meeting_id(880123);
  link.set_type(1);
  Reply lost;
  service_->requests.GetMeetingShareUrl(link, Into<pb::GetMeetingShareUrlRsp>(&lost));
  ASSERT_TRUE(Wait(lost));
  // With no reply head to take a code from, the caller gets -1, an empty message and an empty
  // response.
  EXPECT_EQ(-1, lost.error);
  EXPECT_EQ("", lost.message);
  EXPECT_EQ("", lost.response);

  // The service goes while its request is held at the server.
  ASSERT_TRUE(server_.Reset());
  ASSERT_TRUE(server_.AddFaults("CMD_MEETING_GET_SHARE_URL", R"([{"hold": true}])"));
  Reply late;
  service_->requests.GetMeetingShareUrl(link, Into<pb::GetMeetingShareUrlRsp>(&late));
  // The request has to be at the server before the service goes; otherwise the test would only
  // show that an unsent request gets no answer.
  ASSERT_TRUE(WaitForArrivals(1));
  // Destroys the MeetingCgiRequests inside the service along with it.
  service_.reset();
  ASSERT_TRUE(server_.Release());
  // That something does not happen cannot be waited for, so the loop is pumped for a fixed 500 ms
  // to give the released reply time to arrive. |late| lives on the test's stack and outlasts that
  // period.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  network::test::PumpUntil([&until] { return std::chrono::steady_clock::now() > until; });
  EXPECT_FALSE(late.done);
}

// The meeting service wires the pieces: an own unmute asked of the server,
// then acknowledged; a pushed control message from the presenter followed
// and acknowledged, the same from another member only heard.
TEST_F(MeetingCgiRequestsTest, TheMeetingServiceAsksAcknowledgesAndFollowsThePresenter) {
  FakeVoip* voip = nullptr;
  std::unique_ptr<MeetingService> meeting = MakeMeetingService(&voip);
  meeting->SwitchVoipInterface(VoipType::kLumora);
  // The record is shared with the service, so the fields set below are the ones its requests are
  // built from.
  std::shared_ptr<MeetingInfo> info = meeting->GetMeetingInfo();
  ASSERT_TRUE(info);
  info->voip_group_id = "group-9";
  info->meeting_type = 0;
  info->conference.set_presenter_vid(kVid);  // the local user presents

  Reply asked;
  ASSERT_EQ(0, meeting->ControlShutdownMuteWithAck(true, Into<pb::PVControlResp>(&asked), 0));
  ASSERT_TRUE(Wait(asked));
  EXPECT_EQ(0, asked.error);
  // The first wait ends with the control reply; the acknowledgement goes out only after it and has
  // to be waited for separately.
  ASSERT_TRUE(WaitForRequests(2));
  std::vector<CgiServerPeer::Seen> seen = server_.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("CMD_MEETING_RKV_CONTROL_REQ", seen[0].cgi);
  // Being the presenter himself, the user appears both as the target and as presenter_vid, with
  // identity 1.
  EXPECT_EQ("control_type: 1\ncontrol_vids: 4321\ngroupid: \"group-9\"\nidentity: 1\npresenter_vid: 4321\nsubtype: 1\n",
            Decoded("PVControlReq", seen[0]));
  EXPECT_EQ("CMD_MEETING_RKV_CONTROL_ACK", seen[1].cgi);
  EXPECT_EQ("control_type: 1\ngroupid: \"group-9\"\nsubtype: 1\n", Decoded("PVControlAckReq", seen[1]));
  // The room is unmuted as a result of the server's agreement, not by the test.
  EXPECT_FALSE(voip->muted);

  // A pushed "microphone off" from the presenter (this user) is followed.
  ASSERT_TRUE(server_.Reset());
  ::pb::Message push;
  // The message type is written ::pb in full because plain pb is an alias for cgi::pb in this
  // file.
  push.set_content_type(MeetingService::kContentControlMsg);
  push.set_sender(kVid);
  pb::PVControlMsg control;
  control.set_control_type(2);
  control.set_groupid("group-9");
  // The control message travels as serialized bytes inside the pushed message, so it has to be
  // serialized again after each change to |control|.
  push.set_content(control.SerializeAsString());
  context_.GetServiceNotifier()->Notify(MeetingService::kMeetingMessageRecord, &push);
  // Checked without pumping the loop: the mute has to take effect while Notify is still running.
  EXPECT_TRUE(voip->muted);
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ("control_type: 2\ngroupid: \"group-9\"\nsubtype: 1\n",
            Decoded("PVControlAckReq", OnlyRequest("CMD_MEETING_RKV_CONTROL_ACK", 2245)));

  // The same "microphone on" from anybody else changes nothing.
  ASSERT_TRUE(server_.Reset());
  // 5555 is not the presenter set in the record, which stays 4321.
  push.set_sender(5555);
  // Asks for the opposite of the present state, so following it by mistake would clear muted and
  // fail the check below.
  control.set_control_type(1);
  push.set_content(control.SerializeAsString());
  context_.GetServiceNotifier()->Notify(MeetingService::kMeetingMessageRecord, &push);
  EXPECT_TRUE(voip->muted);

  // A host control's statistics follow its reply.
  const logging::LogSeverity previous = logging::GetMinLogLevel();
  // The statistics line is logged at INFO, so the minimum level is lowered for the capture and put
  // back at the end, as it applies to the whole process.
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  pb::PVControlReq removal;
  removal.set_control_type(7);
  removal.add_control_vids(5555);
  removal.set_groupid("group-9");
  removal.set_identity(1);
  Reply removed;
  meeting->MeetingControl(removal, Into<pb::PVControlResp>(&removed));
  ASSERT_TRUE(Wait(removed));
  // The report comes after the caller's callback, so the queued work is run before the log is
  // searched.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "logofflinekv. k = 79505634, s = meeting_kickout_click, n = 0"));
  logging::SetMinLogLevel(previous);
  // None of the control steps above may hand members to the room.
  EXPECT_EQ(0, voip->added);
}

}  // namespace
}  // namespace meeting
