// The meeting service over a scripted room (join, leave, create, the engine
// start's device decisions, the relays and the two pushes), with its CGIs
// answered through each task's own reply step; then over the real room
// against the stand-in signalling server.

#include "logic/voiptalk/meeting/service/meeting_service.h"

#include <algorithm>
#include <list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "common/service/service_notifier.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/test/stand_in_meeting.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "voip_app.pb.h"
#include "model/proto/qdx_message.pb.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/protobuf_src/common.pb.h"
#include "push/protobuf/gap.pb.h"

namespace meeting {
namespace {

constexpr uint64_t kSelfVid = 1000;
constexpr uint64_t kOtherVid = 2000;
constexpr char kGroup[] = "voip-group-1";

// A room whose answers the test scripts and whose device calls it records.
class ScriptedRoom final : public VoipInterface {
 public:
  void SetTalkServiceDelegate(TalkServiceDelegate* delegate) override { this->delegate = delegate; }
  void MakeDummyMeetingInfo(const voipapp::CmdInfo&, bool) override { ++dummy_calls; }
  // Keeps the callback without running it, so a test can look at the service between the request
  // and the answer. A later join replaces the kept callback.
  int Join(const std::string& ticket, const JoinCallback& callback) override {
    tickets.push_back(ticket);
    join_callback = callback;
    return join_result;
  }
  int Ack(const std::string& ticket, const JoinCallback& callback) override {
    acked.push_back(ticket);
    ack_callback = callback;
    // Answers inside the call, before Ack has returned. Together with a non-zero ack_result the
    // service then learns of one failure twice and has to report it once.
    if (ack_answers_at_once)
      callback.Run(ack_code, nullptr);
    return ack_result;
  }
  int Leave(int reason, const LeaveCallback& callback) override {
    leave_reasons.push_back(reason);
    leave_callback = callback;
    return 2;  // not passed on by the service
  }
  bool IsLocalAudioMute() override { return muted; }
  // Changes the state as well as the journal, because the acknowledgement sent next for the camera
  // asks the room whether it is muted.
  void SetMute(bool mute) override {
    muted = mute;
    journal.push_back(mute ? "mute" : "unmute");
  }
  std::vector<std::string> GetAudioRecordDeviceList() override { return microphones; }
  int StartupCamera() override {
    // ControlAckMute reads this flag through IsLocalOpenCamera() to choose between the subtypes 1
    // and 3.
    camera_open = true;
    journal.push_back("camera on");
    return 0;
  }
  int ShutdownCamera() override {
    camera_open = false;
    journal.push_back("camera off");
    return 0;
  }
  bool IsLocalOpenCamera() override { return camera_open; }
  std::list<std::string> GetCameraList() override {
    return std::list<std::string>(cameras.begin(), cameras.end());
  }
  std::vector<std::string> GetAudioPlayDeviceList() override { return {}; }
  void MeetingAddMember(const std::vector<model::pb::PVMergeMember>&) override {}
  int SelectScreenShare(uint64_t, const std::string&) override { return 0; }
  std::list<std::string> GetMonitorList() override { return {}; }
  std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string&) override {
    return nullptr;
  }
  void DetroyRenderView(const std::string&) override {}
  int RequestScreenVideo(uint64_t) override { return 0; }
  int StartVideo(imeeting::IMeetingVideoDevice::EVideoType) override { return 0; }
  int StopVideo(imeeting::IMeetingVideoDevice::EVideoType) override { return 0; }
  int RequestVideos(std::vector<uint64_t>, std::vector<uint64_t>) override { return 0; }
  int SelectCamera(const std::string&) override { return 0; }
  std::string GetCurrentCamera() override { return std::string(); }
  void SetFaceBeautyLevel(int) override {}
  bool IsSupportFaceBeauty() override { return false; }
  void SetVideoMirror(bool) override {}
  void EnableVirtualBackground(bool, const std::string&) override {}
  // The server's view is scripted apart from the local state, so a test can make the two disagree
  // for the self-status check.
  bool IsSelfAudioMuteOnServer() override { return server_muted; }
  bool IsSelfCameraOpenOnServer() override { return server_camera_open; }
  // A value of its own, so that seeing 44 come out of the service proves the call reached this
  // room.
  int CloseEngineStream() override { return 44; }

  TalkServiceDelegate* delegate = nullptr;
  std::vector<std::string> tickets;
  std::vector<std::string> acked;
  std::vector<int> leave_reasons;
  JoinCallback join_callback;
  JoinCallback ack_callback;
  LeaveCallback leave_callback;
  // Returned by Join as it is. The service passes it on, which the busy case of the join test
  // relies on.
  int join_result = 0;
  int ack_result = 0;
  bool ack_answers_at_once = false;
  int ack_code = 0;
  int dummy_calls = 0;
  // Local and server state agree at the start (muted, camera closed), so the self-status check
  // sends nothing until a test changes one side.
  bool muted = true;
  bool camera_open = false;
  bool server_muted = true;
  bool server_camera_open = false;
  std::vector<std::string> microphones{"mic"};
  std::vector<std::string> cameras{"cam"};
  // Holds device calls only. What the listeners heard goes to the fixture's journal_, and each is
  // checked on its own.
  std::vector<std::string> journal;
};

// Keeps its CGI tasks; the test answers them.
class TestMeetingService final : public MeetingService {
 public:
  TestMeetingService(service::ServiceContext* context, std::unique_ptr<VoipInterface> room)
      : MeetingService(context, std::move(room)) {}

  // Returns the tasks of one command in the order they were started. The list grows over a whole
  // test, so an index or count covers everything since tasks was last cleared.
  std::vector<scoped_refptr<service::MeetingCgiTask>> Tasks(int cmd) const {
    std::vector<scoped_refptr<service::MeetingCgiTask>> out;
    for (const auto& task : tasks) {
      if (task->info()->cmd == cmd)
        out.push_back(task);
    }
    return out;
  }
  // The control acknowledgements sent, as "type/subtype".
  std::vector<std::string> Acks() const {
    // Built from the requests as sent, not from the room's state. A video meeting that opens its
    // camera and then unmutes reads "3/2", "3/1".
    std::vector<std::string> out;
    for (const auto& task : Tasks(cgi::pb::CMD_MEETING_RKV_CONTROL_ACK)) {
      cgi::pb::PVControlAckReq ack;
      ack.CopyFrom(*task->info()->request);
      out.push_back(std::to_string(ack.control_type()) + "/" + std::to_string(ack.subtype()));
    }
    return out;
  }

  // Holds references, so a task stays alive until the test has answered it, and can be taken out
  // to outlive the service.
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

 protected:
  // Nothing goes out to a server. Storing the raw pointer takes a reference, which keeps the task
  // alive after this call.
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

// Records what it hears, in order.
class RecordingListener final : public MeetingListener {
 public:
  // Several listeners may share one journal, and the name then tells their entries apart. The
  // journal is only pointed to and has to outlive the listener.
  explicit RecordingListener(std::vector<std::string>* journal, const std::string& name = "")
      : journal_(journal), name_(name) {}

  void OnError(ErrorType error) override { Log("error " + std::to_string(error)); }
  void OnGroupChanged() override { Log("group"); }
  void OnSelfJoinOk() override { Log("join ok"); }
  void OnSelfDeviceError(const DeviceErrorType& type) override {
    Log("device error " + std::to_string(type));
  }
  void OnControlMsg(const cgi::pb::PVControlMsg& message) override {
    Log("control " + std::to_string(message.control_type()));
  }
  void OnControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) override {
    Log("apply " + std::to_string(message.apply_vid()));
  }
  // Writes "missing" when the flag is false, as SetMuteWithAck sends it for an unmute without a
  // microphone, and "changed" for a new device list.
  void OnAudioRecordDeviceChanged(const std::vector<std::string>& names, bool changed) override {
    Log("microphones " + std::to_string(names.size()) + (changed ? " changed" : " missing"));
  }
  void OnCameraDeviceChanged(const std::vector<std::string>& names, bool changed) override {
    Log("cameras " + std::to_string(names.size()) + (changed ? " changed" : " missing"));
  }
  void OnCameraDeviceOccupied() override { Log("occupied"); }
  // Puts all ids into one entry, so {5, 6} becomes "meetings 5 6" and one notification counts as
  // one entry.
  void OnMeetingsChanged(const std::vector<uint64_t>& ids) override {
    std::string text = "meetings";
    for (uint64_t id : ids)
      text += " " + std::to_string(id);
    Log(text);
  }
  void OnDocShareStart(uint64_t vid, const std::string& topic,
                       std::vector<std::string> pages) override {
    Log("doc " + std::to_string(vid) + " " + topic + " " + std::to_string(pages.size()));
  }

 private:
  void Log(const std::string& text) { journal_->push_back(name_ + text); }
  std::vector<std::string>* const journal_;
  const std::string name_;
};

// Starts with no calls and code -1, so an answer with code 0 can be told from no answer at all.
struct JoinResult {
  int calls = 0;
  int code = -1;
  std::shared_ptr<MeetingInfo> record;
  // The callback writes through this, so the struct has to stay in place until the last answer has
  // come or can no longer come.
  MeetingService::JoinCallback Callback() {
    return [this](int c, const std::shared_ptr<MeetingInfo>& r) {
      ++calls;
      code = c;
      record = r;
    };
  }
};

struct CreateResult {
  int calls = 0;
  int code = -1;
  std::string message;
  std::string ticket;
  // Counts calls besides keeping the last values, because the create tests have to catch a second
  // answer that carries the same code as the first.
  MeetingService::CreateCallback Callback() {
    return [this](int c, const std::string& m, const std::string& t) {
      ++calls;
      code = c;
      message = m;
      ticket = t;
    };
  }
};

// Equal room ids give equal bytes, which lets tests compare a ticket that came back with a newly
// built one. Room id 0 builds the ticket that the real room turns down with kResultNoRoomId.
std::string Ticket(int32_t roomid) {
  model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("srv-group");
  ticket.set_routeid(77);
  ticket.set_roomid(roomid);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

// Answers a CGI task as the server would, then runs the posted reply.
void AnswerCgi(const scoped_refptr<service::MeetingCgiTask>& task,
               int code,
               const std::string& message,
               const google::protobuf::MessageLite& body) {
  // The body is handed over even when the code reports an error, so a test can show that the
  // service ignores the contents of a refused reply.
  qdxcgi::QdxResponseHead head;
  head.set_errcode(code);
  head.set_message(message);
  task->SetResponseForTesting(head, body.SerializeAsString());
  task->DoCallback(code == 0);
}

// The ticket is wrapped twice: it is the buff of a create message, whose serialized form is the
// voip_buffer of the reply. The service has to unpack both layers to reach it.
std::string CreateReply(const std::string& ticket) {
  model::pb::PVMergeCreateMsg create;
  create.set_buff(ticket);
  cgi::pb::CreateVoipMeetingRsp reply;
  reply.set_voip_buffer(create.SerializeAsString());
  return reply.SerializeAsString();
}

// Runs the service over a ScriptedRoom on a mock clock. Posted work and timers move only when a
// test runs the mock runner, so the state in between can be checked.
class MeetingServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Work for the IO and UI threads goes to the current runner, which is the mock one because
    // mock_ was built before SetUp runs. RunUntilIdle therefore drains both.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    context_.mutable_user_info()->set_uin(kSelfVid);
    context_.mutable_user_info()->set_corpid(77);
    auto room = std::make_unique<ScriptedRoom>();
    // Taken before ownership moves to the service. The pointer dies with service_, so tests that
    // reset the service do not touch room_ afterwards.
    room_ = room.get();
    service_ = std::make_unique<TestMeetingService>(&context_, std::move(room));
    service_->RegisterListener(&listener_);
  }
  void TearDown() override {
    // The service goes while both thread redirections still stand, and the tasks it left behind
    // are run before they are lifted.
    service_.reset();
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // A meeting record for the engine start: the own member with |ability|.
  void SetMeeting(uint8_t meeting_type, uint32_t status_bits, uint32_t ability, bool camera_off) {
    // The record is shared with the room, so these writes are what the service reads through
    // GetMeetingInfo(). Calling this again overwrites the own member and the fields set here.
    const std::shared_ptr<MeetingInfo>& info = room_->GetMeetingInfo();
    info->voip_group_id = kGroup;
    info->meeting_type = meeting_type;
    info->camera_off = camera_off;
    info->conference.set_rkvmeetingstatus(status_bits);
    voipsdk::pb::VoiceGroupMem self;
    self.mutable_qdxmember()->set_vid(kSelfVid);
    // With this status the self-status check compares the devices; with status 1, used in the
    // check's own test, it stops after a log line.
    self.set_status(10);
    self.set_conference_ability_flag(ability);
    info->members[kSelfVid] = std::make_shared<VoipMember>(self, true);
  }

  // Declared first because the mock runner replaces this loop's own, and destroyed last for the
  // same reason.
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
  ScriptedRoom* room_ = nullptr;
  std::unique_ptr<TestMeetingService> service_;
  std::vector<std::string> journal_;
  // Points to journal_, which is therefore declared before it.
  RecordingListener listener_{&journal_};
};

// Each case gives the meeting's status bits, the member's ability and the devices present, and
// expects the room's device calls, the acknowledgements and the final report. In a video meeting
// the camera is decided before the microphone.
TEST_F(MeetingServiceTest, EngineReadyDecidesTheOwnDevicesAndReportsWhatIsMissing) {
  // Single bits of the value that SetMeeting stores as the meeting status.
  constexpr uint32_t kAllMuted = 1, kCantAudio = 4, kCantCamera = 8, kAllCamerasClosed = 16;
  struct Case {
    const char* name;
    uint8_t meeting_type;
    uint32_t status_bits;
    // In these cases 0 keeps the microphone muted, while 1 and 2 both unmute as long as a
    // microphone exists and no status bit forbids audio.
    uint32_t ability;
    bool camera_off;
    bool has_microphone;
    bool has_camera;
    std::vector<std::string> devices;  // what the room was told, in order
    std::vector<std::string> acks;     // type/subtype acknowledged
    // 1 stands for a missing microphone, 2 for a missing camera and 3 for both. It stays 0 when
    // the failed unmute has already told the listeners, as in the last case.
    int device_error;
  } cases[] = {
      {"voice, on stage, all there", 0, 0, 1, false, true, true, {"unmute"}, {"1/1"}, 0},
      // A voice meeting never touches the camera, even without one.
      {"voice, no camera", 0, 0, 1, false, true, false, {"unmute"}, {"1/1"}, 0},
      {"voice, host muted all, no microphone", 0, kAllMuted, 2, false, false, true, {"mute"},
       {"2/1"}, 1},
      // The unmute finds no microphone: the listeners already heard, so 0.
      {"voice, unmute without microphone", 0, 0, 1, false, false, true, {"mute"}, {"2/1"}, 0},
      {"video, on stage, all there", 1, 0, 1, false, true, true, {"camera on", "unmute"},
       {"3/2", "3/1"}, 0},
      {"video, cameras closed by host, no camera", 1, kAllCamerasClosed, 1, false, true, false,
       {"camera off", "unmute"}, {"4/3", "3/1"}, 2},
      {"video, joins with camera off", 1, 0, 2, true, true, true, {"camera off", "unmute"},
       {"4/3", "3/1"}, 0},
      {"video, off stage, nothing there", 1, 0, 0, false, false, false, {"camera off", "mute"},
       {"4/3", "4/3"}, 3},
      {"video, cannot open audio, no microphone", 1, kCantAudio, 1, false, false, true,
       {"camera on", "mute"}, {"3/2", "4/1"}, 1},
      {"video, cannot open camera, no microphone", 1, kCantCamera, 1, false, false, true,
       {"camera off", "mute"}, {"4/3", "4/3"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_->journal.clear();
    // The starting state decides the subtypes. Closing the camera while still muted gives 4/3;
    // starting unmuted it would give 4/2, and the table would no longer hold.
    room_->muted = true;
    room_->camera_open = false;
    room_->microphones = c.has_microphone ? std::vector<std::string>{"mic"} : std::vector<std::string>{};
    room_->cameras = c.has_camera ? std::vector<std::string>{"cam"} : std::vector<std::string>{};
    // Acks() reads every kept task, so the previous case's acknowledgements have to go first.
    service_->tasks.clear();
    journal_.clear();
    service_->SwitchVoipInterface(VoipType::kLumora);
    SetMeeting(c.meeting_type, c.status_bits, c.ability, c.camera_off);

    service_->OnEngineReady();

    EXPECT_EQ(c.devices, room_->journal);
    EXPECT_EQ(c.acks, service_->Acks());
    // Stops here on a short journal, since size() - 2 would wrap around. Only the last two entries
    // are compared because a failed unmute puts "microphones 0 missing" in front of them.
    ASSERT_LE(2u, journal_.size());
    EXPECT_EQ("join ok", journal_[journal_.size() - 2]);
    EXPECT_EQ("device error " + std::to_string(c.device_error), journal_.back());
  }
  // Without a current room nothing happens.
  journal_.clear();
  // The second type has no room behind it in this service, so GetVoipInterface() yields null.
  service_->SwitchVoipInterface(VoipType::kSecond);
  service_->OnEngineReady();
  EXPECT_TRUE(journal_.empty());
}

TEST_F(MeetingServiceTest, DeviceEventsActOnTheOwnDevicesBeforeTheListenersHear) {
  service_->SwitchVoipInterface(VoipType::kLumora);
  SetMeeting(1, 0, 1, false);
  room_->muted = false;
  // The last microphone is gone. The camera is closed, so muting in this video meeting is
  // acknowledged as 4/3, and the listeners get one entry, since a plain mute sends no "missing"
  // report.
  service_->OnAudioRecordDevicesChanged({});
  EXPECT_EQ(std::vector<std::string>{"mute"}, room_->journal);
  EXPECT_EQ(std::vector<std::string>{"4/3"}, service_->Acks());
  EXPECT_EQ(std::vector<std::string>{"microphones 0 changed"}, journal_);

  // A non-empty list only reaches the listeners.
  service_->OnAudioRecordDevicesChanged({"mic"});
  EXPECT_EQ(1u, room_->journal.size());
  EXPECT_EQ("microphones 1 changed", journal_.back());

  // The room is still muted from the first step, so shutting the occupied camera is acknowledged
  // with both devices closed: 4/3.
  room_->camera_open = true;
  service_->OnCameraDeviceOccupied();
  EXPECT_EQ("camera off", room_->journal.back());
  EXPECT_EQ("4/3", service_->Acks().back());
  EXPECT_EQ("occupied", journal_.back());

  service_->OnCameraDeviceChanged({});
  EXPECT_EQ("cameras 0 changed", journal_.back());
  // The empty camera list closed the camera once more and added the third acknowledgement. The
  // non-empty microphone list had added none.
  EXPECT_EQ(3u, service_->Acks().size());
}

// A microphone that could not start is shown muted to the others and
// reported to the listeners as missing.
TEST_F(MeetingServiceTest, AMicrophoneStartErrorMutesAndReportsTheMissingMicrophone) {
  service_->SwitchVoipInterface(VoipType::kLumora);
  // Type 0, so the mute is acknowledged with the audio control type as 2/1, not as 4 with a
  // subtype.
  SetMeeting(0, 0, 1, false);
  room_->muted = false;
  // The 2 passed in is not what listeners hear: they get device error 1, the value for a missing
  // microphone.
  service_->OnMicrophoneStartError(2);
  EXPECT_EQ(std::vector<std::string>{"mute"}, room_->journal);
  EXPECT_EQ(std::vector<std::string>{"2/1"}, service_->Acks());
  EXPECT_EQ("device error 1", journal_.back());
}

TEST_F(MeetingServiceTest, ListenersHearRelaysOnceEachInRegistrationOrder) {
  std::vector<std::string> order;
  RecordingListener first(&order, "first "), second(&order, "second ");
  // Leaves the two local listeners as the only ones registered.
  service_->RemoveListener(&listener_);
  service_->RegisterListener(&first);
  service_->RegisterListener(&second);
  service_->RegisterListener(&first);  // moves to the end
  // A null listener adds nothing, and the relays below must run without calling it.
  service_->RegisterListener(nullptr);
  service_->OnGroupChanged();
  service_->OnError(kErrorHelloTimeout);
  service_->OnDocShareStart(7, "deck", {"p1", "p2"});
  // The second registration of first moved it behind second without doubling it, so every event
  // appears once per listener, second in front.
  EXPECT_EQ((std::vector<std::string>{"second group", "first group", "second error 6",
                                      "first error 6", "second doc 7 deck 2", "first doc 7 deck 2"}),
            order);
  service_->RemoveListener(&second);
  order.clear();
  service_->OnGroupChanged();
  EXPECT_EQ(std::vector<std::string>{"first group"}, order);
}

TEST_F(MeetingServiceTest, JoinAnswersAtOnceWithoutTicketOrRoomAndStartsTheCheckOnSuccess) {
  // An empty ticket is refused before the room is asked. The same code comes back as the return
  // value and through the callback, which has run by the time Join returns.
  JoinResult empty;
  EXPECT_EQ(MeetingService::kResultNoTicket, service_->Join("", VoipType::kLumora, empty.Callback()));
  EXPECT_EQ(1, empty.calls);
  EXPECT_EQ(MeetingService::kResultNoTicket, empty.code);
  EXPECT_TRUE(room_->tickets.empty());

  JoinResult second_slot;
  EXPECT_EQ(MeetingService::kResultNoInterface,
            service_->Join(Ticket(901), VoipType::kSecond, second_slot.Callback()));
  EXPECT_EQ(1, second_slot.calls);
  EXPECT_EQ(MeetingService::kResultNoInterface, second_slot.code);
  // The failed switch leaves no type selected, so the second type does not stay current.
  EXPECT_EQ(VoipType::kNone, service_->voip_type());
  EXPECT_FALSE(service_->self_status_check_running());

  JoinResult joined;
  room_->join_result = 0;
  EXPECT_EQ(0, service_->Join(Ticket(901), VoipType::kLumora, joined.Callback()));
  ASSERT_EQ(std::vector<std::string>{Ticket(901)}, room_->tickets);
  // A 0 from Join means the request is under way. The result follows when the room runs its
  // callback.
  EXPECT_EQ(0, joined.calls);
  auto record = std::make_shared<MeetingInfo>();
  room_->join_callback.Run(0, record);
  EXPECT_EQ(1, joined.calls);
  // The service hands on the room's own record, not a copy.
  EXPECT_EQ(record, joined.record);
  EXPECT_TRUE(service_->self_status_check_running());

  // A failed join passes the room's code on and starts no check.
  service_->StopCheckSelfStatus();
  JoinResult failed;
  service_->Join(Ticket(902), VoipType::kLumora, failed.Callback());
  room_->join_callback.Run(14009, nullptr);
  EXPECT_EQ(14009, failed.code);
  // The check started by the earlier join was stopped above, so if it were running now, this
  // failed join would have started it.
  EXPECT_FALSE(service_->self_status_check_running());
  // The room's busy result is returned as it is.
  room_->join_result = VoipLumoraImpl::kResultBusy;
  // An empty callback is accepted here; the busy result comes through the return value.
  EXPECT_EQ(VoipLumoraImpl::kResultBusy, service_->Join(Ticket(903), VoipType::kLumora, {}));
}

TEST_F(MeetingServiceTest, LeaveStopsTheCheckAndAnswersOnlyThroughTheRoom) {
  service_->SwitchVoipInterface(VoipType::kLumora);
  service_->StartCheckSelfStatus();
  std::vector<int> codes;
  // The room's Leave returns 2, yet the service reports 0: the outcome of a leave comes through
  // the callback.
  EXPECT_EQ(0, service_->Leave(0, [&codes](int code) { codes.push_back(code); }));
  EXPECT_EQ(std::vector<int>{0}, room_->leave_reasons);
  // Stopping the check and clearing the type do not wait for the room's answer, which is still
  // outstanding at this point.
  EXPECT_FALSE(service_->self_status_check_running());
  EXPECT_EQ(VoipType::kNone, service_->voip_type());
  EXPECT_TRUE(codes.empty());
  room_->leave_callback.Run(0);
  EXPECT_EQ(std::vector<int>{0}, codes);

  // No current room: 1, and the callback never runs.
  service_->SwitchVoipInterface(VoipType::kSecond);
  service_->StartCheckSelfStatus();
  EXPECT_EQ(MeetingService::kResultNoInterface, service_->Leave(100, [&codes](int code) {
    codes.push_back(code);
  }));
  EXPECT_FALSE(service_->self_status_check_running());
  EXPECT_EQ(1u, codes.size());
  // Still the one reason from the first leave, so the 100 did not reach the scripted room.
  EXPECT_EQ(1u, room_->leave_reasons.size());
  // Selected explicitly because, with the type at none, CloseEngineStream would find the scripted
  // room, as the step after Reset shows.
  service_->SwitchVoipInterface(VoipType::kSecond);
  EXPECT_EQ(MeetingService::kResultNoEngine, service_->CloseEngineStream());
  // Any type but the second selects the room, none included.
  service_->Reset();
  EXPECT_EQ(44, service_->CloseEngineStream());
}

TEST_F(MeetingServiceTest, SelfStatusCheckResendsTheLocalStateEveryFiveSeconds) {
  SetMeeting(1, 0, 1, false);  // the server sees mic and camera off
  // Local microphone and camera are now on while the server's scripted values still say off, so
  // both comparisons fail in every round.
  room_->muted = false;
  room_->camera_open = true;
  service_->SwitchVoipInterface(VoipType::kLumora);
  service_->StartCheckSelfStatus();
  // The first round comes one full period after the start, so at four seconds nothing may have
  // been sent.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(4));
  EXPECT_TRUE(service_->Acks().empty());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  // The camera is compared before the microphone. Opening it gives 3/2, and the unmute gives 3/1.
  EXPECT_EQ((std::vector<std::string>{"3/2", "3/1"}), service_->Acks());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  // The server's values did not change, so the next round sends the same pair again: 2 + 2 = 4.
  EXPECT_EQ(4u, service_->Acks().size());
  // Once the server agrees nothing more is sent.
  room_->server_muted = false;
  room_->server_camera_open = true;
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_EQ(4u, service_->Acks().size());
  // A waiting own member is only logged.
  room_->server_muted = true;
  voipsdk::pb::VoiceGroupMem waiting;
  waiting.mutable_qdxmember()->set_vid(kSelfVid);
  waiting.set_status(1);
  // Puts a new member object into the shared record in place of the one made by SetMeeting.
  room_->GetMeetingInfo()->members[kSelfVid] = std::make_shared<VoipMember>(waiting, true);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(5));
  EXPECT_EQ(4u, service_->Acks().size());
  EXPECT_TRUE(service_->self_status_check_running());
  service_->Leave(0, {});
  // Ten seconds cover two periods. A round that still ran would arm the timer again and show up as
  // a running check.
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  EXPECT_FALSE(service_->self_status_check_running());
}

TEST_F(MeetingServiceTest, CreateAcknowledgesTheTicketAndAlwaysEndsOnce) {
  const std::string ticket = Ticket(901);
  // The room can report an acknowledgement in two ways, by running the callback or by its return
  // value. The cases combine them, and each expects exactly one answer from the create.
  struct Case {
    const char* name;
    int cgi_code;
    const char* cgi_message;
    bool ack_answers_at_once;
    int ack_code;
    // With "no room id" the callback brings 5 and the call returns 5 as well, and one answer is
    // wanted. With "refused by the room" the returned 7 is all there is, so it has to end the
    // create.
    int ack_result;
    int want_code;
    const char* want_message;
    bool want_ack;
  } cases[] = {
      // The server refuses: its message, no ticket, no acknowledgement.
      {"refused", 5, "no such meeting", false, 0, 0, 5, "no such meeting", false},
      {"acknowledged", 0, "", true, 0, 0, 0, "", true},
      {"ack fails", 0, "", true, 14009, 0, 14009, "", true},
      // The room names no room id: its own answer, once.
      {"no room id", 0, "", true, 5, 5, 5, "", true},
      // The room refuses without answering: the create still ends.
      {"refused by the room", 0, "", false, 0, 7, 7, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->tasks.clear();
    room_->acked.clear();
    room_->ack_answers_at_once = c.ack_answers_at_once;
    room_->ack_code = c.ack_code;
    room_->ack_result = c.ack_result;
    CreateResult result;
    EXPECT_EQ(0, service_->CreateMeeting(42, result.Callback()));
    // Creating selects the room before the server has replied, since the ticket is later
    // acknowledged through it.
    EXPECT_EQ(VoipType::kLumora, service_->voip_type());
    auto tasks = service_->Tasks(cgi::pb::CMD_MEETING_RKV_CREATE_VOIP);
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ("CMD_MEETING_RKV_CREATE_VOIP", tasks[0]->info()->name);
    cgi::pb::CreateVoipMeetingReq sent;
    sent.CopyFrom(*tasks[0]->info()->request);
    EXPECT_EQ(42u, sent.meeting_id());
    cgi::pb::CreateVoipMeetingRsp reply;
    // Every case carries a full ticket, the refused one too. The empty ticket expected there shows
    // that a reply with an error code is not unpacked.
    reply.ParseFromString(CreateReply(ticket));
    AnswerCgi(tasks[0], c.cgi_code, c.cgi_message, reply);
    mock_->RunUntilIdle();
    EXPECT_EQ(c.want_ack ? std::vector<std::string>{ticket} : std::vector<std::string>{},
              room_->acked);
    // An assertion, because the values below mean little if the create ended twice or not at all.
    ASSERT_EQ(1, result.calls);
    EXPECT_EQ(c.want_code, result.code);
    EXPECT_EQ(c.want_message, result.message);
    // The ticket depends on the server's code alone: when the acknowledgement fails with 14009 the
    // caller still receives it.
    EXPECT_EQ(c.cgi_code == 0 ? ticket : std::string(), result.ticket);
  }
  // An acknowledgement that answers later ends the create then, once.
  service_->tasks.clear();
  // Neither a callback nor an error from Ack, so the create has to stay open until ack_callback
  // runs.
  room_->ack_answers_at_once = false;
  room_->ack_result = 0;
  CreateResult later;
  service_->CreateMeeting(43, later.Callback());
  cgi::pb::CreateVoipMeetingRsp reply;
  reply.ParseFromString(CreateReply(ticket));
  AnswerCgi(service_->tasks.at(0), 0, "", reply);
  mock_->RunUntilIdle();
  EXPECT_EQ(0, later.calls);
  room_->ack_callback.Run(0, std::make_shared<MeetingInfo>());
  EXPECT_EQ(1, later.calls);
  EXPECT_EQ(0, later.code);
  EXPECT_EQ(ticket, later.ticket);

  // A reply after the service is gone reaches nobody.
  CreateResult orphan;
  service_->CreateMeeting(44, orphan.Callback());
  // The service's task list is destroyed with the service, so this reference keeps the task alive
  // to be answered afterwards.
  scoped_refptr<service::MeetingCgiTask> task = service_->tasks.back();
  service_.reset();
  AnswerCgi(task, 0, "", reply);
  mock_->RunUntilIdle();
  EXPECT_EQ(0, orphan.calls);
}

// Books a meeting from a MeetingInfo and checks the request field by field, then the two kinds of
// reply.
TEST_F(MeetingServiceTest, AppointBooksTheDescriptionsMembersInVidOrder) {
  MeetingInfo info;
  info.topic = "weekly";
  info.begin_time_ms = 1000;
  info.end_time_ms = 2000;
  info.creator = kSelfVid;
  info.meeting_type = 1;
  voipsdk::pb::VoiceGroupMem record;
  record.mutable_qdxmember()->set_vid(7);
  info.members[7] = std::make_shared<VoipMember>(record, false);
  // An entry without a member object. It must be left out of the booking and not dereferenced.
  info.members[9] = nullptr;
  // The record is reused for the second member; the vids 3 and 7 expected below show that each
  // VoipMember kept its own value.
  record.mutable_qdxmember()->set_vid(3);
  info.members[3] = std::make_shared<VoipMember>(record, false);
  std::vector<std::pair<int, uint64_t>> results;
  EXPECT_EQ(0, service_->AppointMeeting(info, [&results](int code, uint64_t id) {
    results.emplace_back(code, id);
  }));
  auto tasks = service_->Tasks(cgi::pb::CMD_MEETING_RKV_APPOINT_REQ);
  ASSERT_EQ(1u, tasks.size());
  cgi::pb::StartMeetingAppointReq sent;
  sent.CopyFrom(*tasks[0]->info()->request);
  const model::pb::MeetingAppoint& appoint = sent.appoint();
  EXPECT_EQ("weekly", appoint.theme());
  EXPECT_EQ(1000u, appoint.begin_time());
  EXPECT_EQ(2000u, appoint.end_time());
  EXPECT_EQ(kSelfVid, appoint.creator());
  // Follows from meeting_type 1 in the description, as does the type in the next check.
  EXPECT_EQ(1u, appoint.b_open_video());
  EXPECT_EQ(1u, appoint.meeting_type());
  EXPECT_EQ(1u, appoint.provider_type());
  EXPECT_EQ(1u, appoint.start_now_subtype());
  EXPECT_EQ(2u, appoint.rkv_meeting_data_type());
  // Three entries went in; vid 9 had no member. Vid 3 was added after 7 but is booked first,
  // because the order is that of the vids.
  ASSERT_EQ(2, appoint.members_size());
  EXPECT_EQ(3u, appoint.members(0).member_vid());
  EXPECT_EQ(7u, appoint.members(1).member_vid());

  cgi::pb::StartMeetingAppointRsp reply;
  reply.mutable_appoint()->set_meeting_id(555);
  AnswerCgi(tasks[0], 0, "", reply);
  mock_->RunUntilIdle();
  service_->AppointMeeting(info, [&results](int code, uint64_t id) { results.emplace_back(code, id); });
  // The same reply body with id 555 is sent under error code 8, and the id reported is 0, so the
  // body of a failed reply does not count.
  AnswerCgi(service_->tasks.back(), 8, "busy", reply);
  mock_->RunUntilIdle();
  EXPECT_EQ((std::vector<std::pair<int, uint64_t>>{{0, 555}, {8, 0}}), results);
}

TEST_F(MeetingServiceTest, PushedMeetingMessagesAreDispatchedByContentType) {
  service_->SwitchVoipInterface(VoipType::kLumora);
  // Control and apply messages are matched against this group id, so without it the first two
  // cases would not be heard.
  room_->GetMeetingInfo()->voip_group_id = kGroup;
  cgi::pb::PVControlMsg control;
  control.set_control_type(3);
  control.set_groupid(kGroup);
  cgi::pb::PVControlApplyMsg apply;
  apply.set_apply_vid(kOtherVid);
  apply.set_groupid(kGroup);
  // An empty heard list means the listeners get nothing. The types 2212 and 2213 carry the same
  // valid control message as 2210, so the difference lies in the type alone.
  struct Case {
    uint32_t content_type;
    std::string content;
    std::vector<std::string> heard;
  } cases[] = {
      {2210, control.SerializeAsString(), {"control 3"}},
      {2211, apply.SerializeAsString(), {"apply 2000"}},
      {2213, control.SerializeAsString(), {}},
      {2212, control.SerializeAsString(), {}},
  };
  for (const Case& c : cases) {
    journal_.clear();
    pb::Message message;
    message.set_content_type(c.content_type);
    message.set_content(c.content);
    message.set_send_time(99);
    // The notifier takes a pointer to a local message, so whatever the service needs from it has
    // to be read or copied during the call.
    context_.GetServiceNotifier()->Notify(MeetingService::kMeetingMessageRecord, &message);
    EXPECT_EQ(c.heard, journal_) << c.content_type;
  }
  // A control message of another meeting is not this meeting's.
  journal_.clear();
  // The content is otherwise the one accepted above; just the group id differs.
  control.set_groupid("voip-other");
  pb::Message other;
  other.set_content_type(2210);
  other.set_content(control.SerializeAsString());
  context_.GetServiceNotifier()->Notify(MeetingService::kMeetingMessageRecord, &other);
  EXPECT_TRUE(journal_.empty());
  // The record outlives the service and is then inert.
  service_.reset();
  // Must not call into the deleted service, so the registration has to end with it.
  context_.GetServiceNotifier()->Notify(MeetingService::kMeetingMessageRecord, &other);
}

TEST_F(MeetingServiceTest, BookedMeetingChangesReachTheListeners) {
  jvkgapdef::NotifyMessage notify;
  // The ids travel in an extension of a general notification, and both calls add to the same
  // extension.
  notify.MutableExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY)->add_meetingids(5);
  notify.MutableExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY)->add_meetingids(6);
  content::NotificationService::current()->Notify(
      NOTIFICATION_MEETING_INFO_CHANGE, content::NotificationService::AllSources(),
      content::Details<const jvkgapdef::NotifyMessage>(&notify));
  EXPECT_EQ(std::vector<std::string>{"meetings 5 6"}, journal_);
  // Has no such extension. The count below stays at 1, so the listeners are not called with an
  // empty list.
  jvkgapdef::NotifyMessage empty;
  content::NotificationService::current()->Notify(
      NOTIFICATION_MEETING_INFO_CHANGE, content::NotificationService::AllSources(),
      content::Details<const jvkgapdef::NotifyMessage>(&empty));
  EXPECT_EQ(1u, journal_.size());
}

TEST_F(MeetingServiceTest, AccessorsReadTheProfilesUserAndTheRegistrysTalkService) {
  EXPECT_EQ(kSelfVid, service_->GetSelfVid());
  EXPECT_EQ(77u, service_->GetSelfCorpId());
  // Nothing was put into the context's service list in this fixture, so the lookup ends with null.
  EXPECT_EQ(nullptr, service_->GetTalkService());
  // The service gave itself to the room as delegate during construction, which is how the room can
  // ask it for the talk service.
  EXPECT_EQ(service_.get(), room_->delegate);
  voipapp::CmdInfo command;
  service_->MakeDummyMeetingInfo(command, false, VoipType::kLumora);
  EXPECT_EQ(1, room_->dummy_calls);
  // Making the placeholder record also selects the type, with no join before it.
  EXPECT_EQ(VoipType::kLumora, service_->voip_type());
}

// Against the stand-in signalling server playing one room with one member
// besides the client: the service drives the real room over a real talk
// service found through the profile's registry list.
class MeetingServiceStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    meeting_test::StandInMeeting::Options options;
    options.account_vid = kAccountVid;
    // Both options are off because this fixture builds its own talk and meeting services below
    // instead of using the registry's.
    options.log_in = false;
    options.registry_services = false;
    ASSERT_TRUE(meeting_.SetUp(
        options, [this](const std::function<bool()>& done) { return Pump(done); }, mock_.task_runner()));
    settings_ = meeting_.talk_settings();
    talk_.reset(new talk::TalkService(&meeting_.context(), settings_));
    auto room = std::make_unique<VoipLumoraImpl>();
    // Kept for checking the room's state; ownership goes to the service in the next line.
    room_ = room.get();
    service_ = std::make_unique<TestMeetingService>(&meeting_.context(), std::move(room));
    // The meeting service finds the talk service through this list, which holds plain pointers. It
    // has to be cleared before either service is deleted.
    meeting_.context().mutable_services()->push_back(talk_.get());
    meeting_.context().mutable_services()->push_back(service_.get());
    // Waits for the talk service's link before the server's room is set up.
    ASSERT_TRUE(Pump([this] { return meeting_.peer().Clients() == 1; }));
    // The own vid in this text has to equal kAccountVid, and the group id is the one the join test
    // expects in its record.
    ASSERT_TRUE(meeting_.peer().ControlOk(
        R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": 1688850001, "memberId": 3},)"
        R"( "members": [{"vid": 2000, "memberId": 4, "uuid": 77}], "sync_seq": 4})"));
  }
  void TearDown() override {
    // Empties the list of pointers first, then deletes the meeting service with its room while the
    // talk service still exists. The opposite order has its own test at the end.
    meeting_.context().mutable_services()->clear();
    service_.reset();
    talk_.reset();
    meeting_.TearDown(mock_.task_runner());
  }
  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  std::vector<std::string> RoomCommands() {
    std::vector<std::string> out;
    for (const test::FrameRecord& frame : meeting_.peer().Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      // These two commands are left out because the tests check the others by position, and extra
      // entries would shift them.
      if (cmd != frame.head.end() && cmd->second != "31" && cmd->second != "425")
        out.push_back(cmd->second);
    }
    return out;
  }

  // The signalling session's account is the profile's user.
  static constexpr uint64_t kAccountVid = 1688850001ULL;
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  meeting_test::StandInMeeting meeting_;
  ::TalkProtocolSettings settings_;
  std::unique_ptr<talk::TalkService> talk_;
  VoipLumoraImpl* room_ = nullptr;
  std::unique_ptr<TestMeetingService> service_;
};

// Before C++17 a static constexpr member needs this definition as soon as something binds a
// reference to it.
constexpr uint64_t MeetingServiceStandInTest::kAccountVid;

TEST_F(MeetingServiceStandInTest, JoinAndLeaveThroughTheService) {
  EXPECT_EQ(talk_.get(), service_->GetTalkService());
  std::vector<std::string> heard;
  RecordingListener listener(&heard);
  service_->RegisterListener(&listener);
  JoinResult joined;
  ASSERT_EQ(0, service_->Join(Ticket(901), VoipType::kLumora, joined.Callback()));
  // The answer needs real exchanges with the server, so the test pumps the loop until the callback
  // has run instead of draining it once.
  ASSERT_TRUE(Pump([&] { return joined.calls == 1; }));
  EXPECT_EQ(0, joined.code);
  ASSERT_TRUE(joined.record);
  EXPECT_EQ("voip-stand-in", joined.record->voip_group_id);
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());
  EXPECT_TRUE(service_->self_status_check_running());
  EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), "group"));
  // The own member synced, the engine reports its join: the service sets the
  // own devices (no stage ability in this room: microphone muted, camera
  // untouched in a voice meeting) and announces the join.
  heard.clear();
  // Called directly in place of the media engine's own report.
  room_->OnJoinSuccess();
  mock_->RunUntilIdle();
  // The real room lists the devices of the machine running the test, so the expected code is
  // worked out: 1 without a microphone, 0 with one.
  const std::string missing = room_->GetAudioRecordDeviceList().empty() ? "1" : "0";
  // Entries before "join ok" may vary and are skipped. If it is missing, the range is empty and
  // the comparison fails.
  EXPECT_EQ((std::vector<std::string>{"join ok", "device error " + missing}), std::vector<std::string>(
      std::find(heard.begin(), heard.end(), "join ok"), heard.end()));
  EXPECT_EQ(std::vector<std::string>{"2/1"}, service_->Acks());

  std::vector<int> left;
  ASSERT_EQ(0, service_->Leave(0, [&left](int code) { left.push_back(code); }));
  EXPECT_FALSE(service_->self_status_check_running());
  // The room is idle as soon as Leave returns, while the callback still waits for the server.
  EXPECT_EQ(VoipLumoraImpl::kRoomIdle, room_->room_status());
  ASSERT_TRUE(Pump([&] { return !left.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, left);
  const std::vector<std::string> commands = RoomCommands();
  // Checked before commands[1] is read, and it leaves room for all three commands compared below.
  ASSERT_LE(3u, commands.size());
  // The ticket is acknowledged with 423 before the room is entered with 415, and the leave closes
  // the exchange with 417.
  EXPECT_EQ("423", commands.front());
  EXPECT_EQ("415", commands[1]);
  EXPECT_EQ("417", commands.back());
  // The listener and its journal are locals of this test, while the service lives on until
  // TearDown.
  service_->RemoveListener(&listener);
}

TEST_F(MeetingServiceStandInTest, CreateAcknowledgesAtTheServerThenTheJoinEntersDirectly) {
  CreateResult created;
  service_->CreateMeeting(42, created.Callback());
  cgi::pb::CreateVoipMeetingRsp reply;
  reply.ParseFromString(CreateReply(Ticket(901)));
  AnswerCgi(service_->Tasks(cgi::pb::CMD_MEETING_RKV_CREATE_VOIP).at(0), 0, "", reply);
  // The acknowledgement goes to the server here, so the create ends after a round trip and not
  // within the reply.
  ASSERT_TRUE(Pump([&] { return created.calls == 1; }));
  EXPECT_EQ(0, created.code);
  EXPECT_EQ("", created.message);
  EXPECT_EQ(Ticket(901), created.ticket);
  // This state is what lets the join below skip its own acknowledgement.
  EXPECT_EQ(VoipLumoraImpl::kRoomAcked, room_->room_status());

  JoinResult joined;
  ASSERT_EQ(0, service_->Join(created.ticket, VoipType::kLumora, joined.Callback()));
  ASSERT_TRUE(Pump([&] { return joined.calls == 1; }));
  EXPECT_EQ(0, joined.code);
  const std::vector<std::string> commands = RoomCommands();
  ASSERT_LE(2u, commands.size());
  EXPECT_EQ("423", commands[0]);
  // Acknowledged by the create: the join enters without a second ack.
  EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "423"));
  EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "415"));

  // A second create while in the room ends as busy, the room kept.
  CreateResult busy;
  service_->CreateMeeting(43, busy.Callback());
  // Index 1 because the answered task of the first create stays in the list; the third create uses
  // index 2 for the same reason.
  AnswerCgi(service_->Tasks(cgi::pb::CMD_MEETING_RKV_CREATE_VOIP).at(1), 0, "", reply);
  ASSERT_TRUE(Pump([&] { return busy.calls == 1; }));
  // The server granted the ticket, but the room is already joined and refuses to acknowledge
  // another. That refusal becomes the result of the create.
  EXPECT_EQ(VoipLumoraImpl::kResultBusy, busy.code);
  EXPECT_EQ(VoipLumoraImpl::kRoomJoined, room_->room_status());

  // A ticket without room id ends its create at once.
  CreateResult no_room;
  service_->CreateMeeting(44, no_room.Callback());
  reply.ParseFromString(CreateReply(Ticket(0)));
  AnswerCgi(service_->Tasks(cgi::pb::CMD_MEETING_RKV_CREATE_VOIP).at(2), 0, "", reply);
  // Draining the queue is enough, as the room refuses the ticket without asking the server.
  mock_->RunUntilIdle();
  EXPECT_EQ(1, no_room.calls);
  EXPECT_EQ(VoipLumoraImpl::kResultNoRoomId, no_room.code);
  // Leaves the joined room before the fixture is taken down; nobody waits for the answer.
  service_->Leave(0, {});
}

TEST_F(MeetingServiceStandInTest, AProfileSwitchInAMeetingDeletesTheTalkServiceBeforeTheRoom) {
  // The profile's registry: its talk and meeting services, the room joined
  // through them and never left.
  businiss::BusinissServiceImpl* registry = businiss::BusinissServiceImpl::GetInstance();
  // Set before Reset, which creates the talk service that needs them.
  registry->set_talk_settings(settings_);
  const std::list<service::ServiceBase*> made = registry->Reset(&meeting_.context());
  ASSERT_EQ(2u, made.size());
  *meeting_.context().mutable_services() = made;
  MeetingService* meeting = registry->meeting_service();
  ASSERT_EQ(registry->talk_service(), meeting->GetTalkService());
  // Two links: the fixture's own talk service and the registry's.
  ASSERT_TRUE(Pump([this] { return meeting_.peer().Clients() == 2; }));
  JoinResult joined;
  ASSERT_EQ(0, meeting->Join(Ticket(901), VoipType::kLumora, joined.Callback()));
  ASSERT_TRUE(Pump([&] { return joined.calls == 1; }));
  ASSERT_EQ(0, joined.code);

  // Another profile's registry replaces both: the talk service goes first,
  // then the meeting service with its room, which must not reach back into
  // the deleted talk service (under ASan, a use after free).
  base::ScopedTempDir other_profile;
  ASSERT_TRUE(other_profile.CreateUniqueTempDir());
  FakeServiceContext other;
  other.set_profile_path(other_profile.GetPath());
  other.mutable_user_info()->set_uin(kAccountVid + 1);
  // Reset deletes the services this list points to, so it is emptied first. From then on the local
  // pointer meeting is invalid as well.
  meeting_.context().mutable_services()->clear();
  // The size is 2 because the new profile gets its own pair of services.
  EXPECT_EQ(2u, registry->Reset(&other).size());
  // Runs what the deleted services left queued, so that a late task reaching into them would show
  // up here.
  mock_->RunUntilIdle();
  // The registry outlives this test while the other profile's context is a local, so its services
  // have to go before the context does.
  registry->Reset(nullptr);
  mock_->RunUntilIdle();
  EXPECT_EQ(nullptr, businiss::GetMeetingService());
}

}  // namespace
}  // namespace meeting
