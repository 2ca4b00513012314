// Making a meeting and joining it, over a meeting service whose CGI tasks
// the test answers and a scripted room.

#include "utils/meeting_flows/create_meeting.h"

#include <memory>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/stub_voip_interface_test_util.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "meeting_model.pb.h"

namespace zuv {
namespace {

namespace pb = meeting::cgi::pb;

// Stands in for the room and answers at once: the callback runs inside Join or Ack, before the
// call returns. The ticket is recorded first, so a refused join still shows up in joined. Only
// Join can be made to fail, through join_code.
class FakeRoom final : public meeting::test::StubVoipInterface {
 public:
  int Join(const std::string& ticket, const JoinCallback& callback) override {
    joined.push_back(ticket);
    callback.Run(join_code, GetMeetingInfo());
    return 0;
  }
  int Ack(const std::string& ticket, const JoinCallback& callback) override {
    acked.push_back(ticket);
    callback.Run(0, GetMeetingInfo());
    return 0;
  }

  int join_code = 0;
  std::vector<std::string> acked;
  std::vector<std::string> joined;
};

class CapturingMeetingService final : public meeting::MeetingService {
 public:
  CapturingMeetingService(service::ServiceContext* context, std::unique_ptr<meeting::VoipInterface> room)
      : MeetingService(context, std::move(room)) {}
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

 protected:
  // Keeps the task instead of sending it. The reference held in tasks keeps it alive until the
  // test answers it, and the list is never cleared, so its size counts the requests of the whole
  // test.
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

// Fills in the response before running the callback that reads it. Code 5, for example, gives
// errcode 5 with the message "refused" and DoCallback(false); code 0 gives an empty message and
// DoCallback(true).
void Answer(const scoped_refptr<service::MeetingCgiTask>& task, int code, const google::protobuf::MessageLite& body) {
  qdxcgi::QdxResponseHead head;
  head.set_errcode(code);
  head.set_message(code ? "refused" : "");
  task->SetResponseForTesting(head, body.SerializeAsString());
  task->DoCallback(code == 0);
}

class CreateMeetingTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both thread ids lead to the test's own message loop, so work posted to either runs on this
    // thread, and only while a test runs the loop.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    auto room = std::make_unique<FakeRoom>();
    // The raw pointer is taken before the room moves into the service, which then owns it; room_
    // is valid until service_ is reset.
    room_ = room.get();
    service_ = std::make_unique<CapturingMeetingService>(&context_, std::move(room));
    hooks_.get_service = [this] { return service_.get(); };
    hooks_.show_error = [this](int code, const std::string& context) {
      journal_.push_back("error " + std::to_string(code) + " " + context);
    };
    hooks_.show_main_window = [this](const std::shared_ptr<meeting::MeetingInfo>& info) {
      journal_.push_back(info ? "window" : "window without meeting");
    };
  }
  // The service goes first, while the thread ids still lead to a live loop. Draining the loop then
  // runs what was still posted, and only after that are the redirections removed.
  void TearDown() override {
    service_.reset();
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  // Answers the last task and lets its reply run.
  void AnswerLast(int code, const google::protobuf::MessageLite& body) {
    Answer(service_->tasks.back(), code, body);
    base::RunLoop().RunUntilIdle();
  }
  // An appointment reply that carries just the id, the part the next step needs.
  static pb::StartMeetingAppointRsp Booked(uint64_t id) {
    pb::StartMeetingAppointRsp reply;
    reply.mutable_appoint()->set_meeting_id(id);
    return reply;
  }
  // The ticket travels wrapped: it is the buff of a PVMergeCreateMsg whose serialised bytes fill
  // voip_buffer. The service has to unpack both layers before the flow sees the plain ticket.
  static pb::CreateVoipMeetingRsp Opened(const std::string& ticket) {
    meeting::model::pb::PVMergeCreateMsg create;
    create.set_buff(ticket);
    pb::CreateVoipMeetingRsp reply;
    reply.set_voip_buffer(create.SerializeAsString());
    return reply;
  }

  // Must come before the members that may use it: SetUp takes its task runner from the loop of
  // this thread, and as the first member the loop is also destroyed last.
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
  FakeRoom* room_ = nullptr;
  std::unique_ptr<CapturingMeetingService> service_;
  MeetingFlowHooks hooks_;
  std::vector<std::string> journal_;
};

// Follows one meeting through the whole chain. Each answer releases exactly one further step, so
// the task count goes from 1 to 2, and after the second answer the fake room finishes the join by
// itself.
TEST_F(CreateMeetingTest, AnImmediateMeetingIsBookedOpenedAcknowledgedAndJoined) {
  MeetingMembers members;
  // The member is built from an empty message, so the 12 expected in the booking comes from the
  // map key. The null entry under 11 is left out, which makes one booked member of two.
  members[12] = std::make_shared<meeting::VoipMember>(meeting::voipsdk::pb::VoiceGroupMem(), false);
  members[11] = nullptr;
  ScopedLogCapture log;
  CreateMeetingImmediately(kZuvVideoMeeting, members, hooks_);
  ASSERT_EQ(1u, service_->tasks.size());
  EXPECT_EQ(2239, service_->tasks[0]->info()->cmd);
  pb::StartMeetingAppointReq booking;
  booking.CopyFrom(*service_->tasks[0]->info()->request);
  EXPECT_EQ("test", booking.appoint().theme());
  EXPECT_EQ(1000000u, booking.appoint().end_time() - booking.appoint().begin_time());
  EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(booking.appoint().begin_time()), 5.0)
      << "Unix seconds";
  EXPECT_EQ(1u, booking.appoint().b_open_video());
  EXPECT_EQ(0u, booking.appoint().creator()) << "nobody is logged in here";
  ASSERT_EQ(1, booking.appoint().members_size());
  EXPECT_EQ(12u, booking.appoint().members(0).member_vid());

  AnswerLast(0, Booked(777));
  ASSERT_EQ(2u, service_->tasks.size());
  EXPECT_EQ(2240, service_->tasks[1]->info()->cmd);
  pb::CreateVoipMeetingReq create;
  create.CopyFrom(*service_->tasks[1]->info()->request);
  EXPECT_EQ(777u, create.meeting_id());

  // One answer triggers both an Ack and a Join with the same ticket. The flow code itself asks
  // only for the join; the acknowledgement comes from the service.
  AnswerLast(0, Opened("room-ticket-secret"));
  EXPECT_EQ(std::vector<std::string>{"room-ticket-secret"}, room_->acked);
  EXPECT_EQ(std::vector<std::string>{"room-ticket-secret"}, room_->joined);
  EXPECT_EQ(std::vector<std::string>{"window"}, journal_);
  // 18 is the length of "room-ticket-secret", the one thing about the ticket that may reach the
  // log.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[logic] onCreateMeetingCallback with meeting_ticket == 18"));
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("room-ticket-secret")) << "the room key is never logged";
}

TEST(AppointMeetingCreatorTest, NoneIsBuiltInWhateverIsBooked) {
  EXPECT_EQ(nullptr, GetAppointMeetingCreator());
  // Not a lazily made one either: the next call is just as empty.
  EXPECT_EQ(nullptr, GetAppointMeetingCreator());
}

// Lets each step fail in turn, then removes the service. The journal is cleared between the parts,
// while the tasks keep adding up: one booking and two room openings make the 3 at the end.
TEST_F(CreateMeetingTest, EachFailedStepEndsTheFlowWithOneNotice) {
  CreateMeetingImmediately(kZuvVoiceMeeting, {}, hooks_);
  pb::StartMeetingAppointReq booking;
  booking.CopyFrom(*service_->tasks[0]->info()->request);
  EXPECT_EQ(0u, booking.appoint().b_open_video());
  AnswerLast(-65000012, pb::StartMeetingAppointRsp());
  EXPECT_EQ(1u, service_->tasks.size()) << "no room is opened";
  EXPECT_EQ(std::vector<std::string>{"error -65000012 Subscribe Meeting"}, journal_);

  journal_.clear();
  EnterMeeting(778, hooks_);
  ASSERT_EQ(2u, service_->tasks.size());
  AnswerLast(5, pb::CreateVoipMeetingRsp());
  // The room opening was refused, so there is no ticket to join with.
  EXPECT_TRUE(room_->joined.empty());
  EXPECT_EQ(std::vector<std::string>{"error 5 Create Meeting"}, journal_);

  journal_.clear();
  // Here both requests to the server would succeed and the room itself refuses; its code reaches
  // the notice unchanged.
  room_->join_code = 18950;
  EnterMeeting(779, hooks_);
  AnswerLast(0, Opened("t"));
  EXPECT_EQ(std::vector<std::string>{"t"}, room_->joined);
  EXPECT_EQ(std::vector<std::string>{"error 18950 Enter Meeting"}, journal_) << "no window";

  // Without a meeting service nothing happens.
  journal_.clear();
  hooks_.get_service = [] { return static_cast<meeting::MeetingService*>(nullptr); };
  CreateMeetingImmediately(kZuvVideoMeeting, {}, hooks_);
  EnterMeeting(780, hooks_);
  // Still the three tasks from before: neither call got as far as making a request.
  EXPECT_EQ(3u, service_->tasks.size());
  EXPECT_TRUE(journal_.empty());
}

}  // namespace
}  // namespace zuv
