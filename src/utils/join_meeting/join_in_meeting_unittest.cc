// The meeting joiner over a meeting service whose CGI tasks the test
// answers and a scripted room: which ticket joins, what a failure shows
// and that it closes the window, the notifications it answers. The
// window is the real one, offscreen.

#include "utils/join_meeting/join_in_meeting.h"

#include <functional>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "common/notification/notification_service.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/control/stub_voip_interface_test_util.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "main/proc_life_delegate.h"
#include "main/test/virtual_threads.h"
#include "common/service/service_test_util.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "utils/ipc/ipc_package.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/join_meeting/join_error_text.h"

namespace {

namespace pb = meeting::cgi::pb;

// The application of a test that has none yet.
std::unique_ptr<QApplication> MakeQtApp(int& argc, char** argv) {
  // A process can hold one QApplication, so an instance that is already up stays in use. The null
  // result then tells the caller that it owns nothing to destroy.
  if (QApplication::instance())
    return nullptr;
  return std::make_unique<QApplication>(argc, argv);
}

// The hooks report kSelfVid as the logged-in account and AddMember flags the member with that vid
// as the own one. kOtherVid stands for somebody else in the meeting.
constexpr uint64_t kSelfVid = 5150;
constexpr uint64_t kOtherVid = 6160;

// Stands in for the room behind the service. Join and Ack run their callback before they return,
// so a test sees the outcome at once. Leave keeps its callback instead, and the test decides when
// the room answers, or that it does not.
class FakeRoom final : public meeting::test::StubVoipInterface {
 public:
  int Join(const std::string& ticket, const JoinCallback& callback) override {
    joined.push_back(ticket);
    // The group id has to be in place before the callback runs, because the callback is handed
    // this meeting info. A failed join leaves an earlier id untouched, and the superseded-join
    // test depends on that.
    if (join_code == 0)
      GetMeetingInfo()->voip_group_id = "group-" + ticket;
    // A failure travels through the callback alone; the return value stays 0 whatever join_code
    // is.
    callback.Run(join_code, GetMeetingInfo());
    return 0;
  }
  int Ack(const std::string& ticket, const JoinCallback& callback) override {
    acked.push_back(ticket);
    callback.Run(0, GetMeetingInfo());
    return 0;
  }
  int Leave(int reason, const LeaveCallback& callback) override {
    left.push_back(reason);
    leave_callbacks.push_back(callback);
    // The id goes at once although the answer is still outstanding, so code that waits for the
    // leave can't tell from the id that it is pending.
    GetMeetingInfo()->voip_group_id.clear();
    return 0;
  }
  void MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool) override {
    GetMeetingInfo()->topic = command.meeting_info().topic();
  }
  // A member of the meeting with |vid| and |reason|.
  std::shared_ptr<meeting::MeetingMember> AddMember(uint64_t vid, uint32_t reason) {
    meeting::voipsdk::pb::VoiceGroupMem record;
    record.mutable_qdxmember()->set_vid(vid);
    record.set_reason(reason);
    // The flag is true for kSelfVid, which makes that record the own member.
    auto member = std::make_shared<meeting::VoipMember>(record, vid == kSelfVid);
    GetMeetingInfo()->members[vid] = member;
    return member;
  }

  // 0 lets joins succeed; any other value is handed to the join callback as its error code.
  int join_code = 0;
  std::vector<std::string> acked;
  std::vector<std::string> joined;
  std::vector<int> left;
  std::vector<LeaveCallback> leave_callbacks;
};

// Holds CGI tasks back instead of running them. The references keep the tasks alive until a test
// answers them, and a task's index is its place in the order of requests since the last clear().
class CapturingMeetingService final : public meeting::MeetingService {
 public:
  CapturingMeetingService(service::ServiceContext* context, std::unique_ptr<meeting::VoipInterface> room)
      : MeetingService(context, std::move(room)) {}
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

// Keeps the calls in order, so comparing the whole vector also catches a call made twice.
class RecordingDelegate final : public zuv::ProcLifeDelegate {
 public:
  void OnCloseWindow() override { events.push_back("close window"); }
  void OnPCLogout() override { events.push_back("logout"); }
  std::vector<std::string> events;
};

// Puts both paths of an event into one string, such as "/a/big.png|/a/small.png", so one
// comparison covers the pair and the number of events.
class AvatarListener final : public meeting::MemberListener {
 public:
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override {
    seen.push_back(info.image_path + "|" + info.small_image_path);
  }
  std::vector<std::string> seen;
};

// The ticket the server hands out, inside its create message.
std::string CreateMessage(const std::string& ticket) {
  // Tickets travel as a serialised message with the ticket in its buff field. The joiner has to
  // unpack it, since the tests expect the bare ticket at the room.
  meeting::model::pb::PVMergeCreateMsg create;
  create.set_buff(ticket);
  return create.SerializeAsString();
}

class JoinInMeetingTest : public shell_test::VirtualThreadsTest {
 protected:
  JoinInMeetingTest() {
    // The application must exist before the first widget is made, and the joiner opens a window on
    // its first command.
    qt_ = MakeQtApp(argc_, argv_);
    auto room = std::make_unique<FakeRoom>();
    // The raw pointer is taken before the move. The service owns the room from then on, so room_
    // is valid only until service_ is reset.
    room_ = room.get();
    service_ = std::make_unique<CapturingMeetingService>(&context_, std::move(room));
    joiner_ = std::make_unique<JoinInMeeting>(&delegate_, Hooks());
  }
  // The order matters: the joiner goes first, then the windows while the service they work with
  // still exists, then the service. The last run lets tasks posted during the teardown finish
  // while the remaining fixture members are still alive.
  ~JoinInMeetingTest() override {
    joiner_.reset();
    // Popups (the tool bar's menus) are windows too but go with their
    // parent window, so only parentless ones are deleted, each once.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->parentWidget())
        windows.emplace_back(widget);
    }
    // Deleting one window may take another with it. Its QPointer then reads null, and deleting
    // null does nothing.
    for (const QPointer<QWidget>& window : windows)
      delete window.data();
    service_.reset();
    RunUntilIdle();
  }

  // All visible effects land in shown_ with a prefix for their kind, so one comparison checks what
  // was shown and in which order. The service is looked up at each call, not when the hooks are
  // made.
  JoinInMeetingHooks Hooks() {
    JoinInMeetingHooks hooks;
    hooks.get_service = [this]() -> meeting::MeetingService* { return service_.get(); };
    hooks.login_vid = [] { return kSelfVid; };
    hooks.init_meeting_config = [this] { shown_.push_back("config"); };
    hooks.show_message_box = [this](const QString& text) {
      shown_.push_back("box " + text.toStdString());
    };
    hooks.show_tip = [this](const QString& text) { shown_.push_back("tip " + text.toStdString()); };
    hooks.play_close_sound = [this] { shown_.push_back("sound"); };
    return hooks;
  }

  // Answers the CGI task |index| and lets its reply run.
  void Answer(size_t index, int code, const google::protobuf::MessageLite& body) {
    // Guards the indexing below. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_LT(index, service_->tasks.size());
    qdxcgi::QdxResponseHead head;
    head.set_errcode(code);
    head.set_message(code ? "refused by the server" : "");
    service_->tasks[index]->SetResponseForTesting(head, body.SerializeAsString());
    // The callback gets true for code 0 alone; the code and message themselves travel in the head.
    // The reply runs as a posted task, hence the run that follows.
    service_->tasks[index]->DoCallback(code == 0);
    RunUntilIdle();
  }
  // An empty |voip_buffer| is a reply without a ticket, which leaves the joiner with the one from
  // its command.
  void AnswerAddMember(size_t index, int code, const std::string& voip_buffer) {
    pb::VoipMeetingAddMemberRsp reply;
    reply.set_voip_buffer(voip_buffer);
    Answer(index, code, reply);
  }

  // Runs Qt's loop for |ms| of real time: the close timer is Qt's.
  static void SpinQt(int ms) {
    // The timer is armed before the loop starts, so exec() is sure to get its quit. FastForwardBy
    // moves virtual time and is no substitute here.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  // Runs Qt's loop until |done| or 20 s.
  static bool SpinQtUntil(const std::function<bool()>& done) {
    // Counts 200 rounds of 100 ms. The condition is checked once more after the last round, so a
    // change during that round still counts.
    for (int waited = 0; waited < 20000; waited += 100) {
      if (done())
        return true;
      SpinQt(100);
    }
    return done();
  }

  // An empty |sdkbuffer| is a command without a ticket. The tests use meeting type 1 for a meeting
  // joined now and 2 for one booked for later.
  static voipapp::CmdInfo Command(uint64_t meeting_id, uint32_t meeting_type, const std::string& sdkbuffer) {
    voipapp::CmdInfo command;
    command.mutable_meeting_info()->set_meeting_id(meeting_id);
    command.mutable_meeting_info()->set_meeting_type(meeting_type);
    command.mutable_meeting_info()->set_sdkbuffer(sdkbuffer);
    command.mutable_meeting_info()->set_topic("Weekly sync");
    return command;
  }

  // QApplication keeps referring to argc and argv for its whole life. These members are declared
  // before qt_, so they are destroyed after it.
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> qt_;
  FakeServiceContext context_;
  FakeRoom* room_ = nullptr;
  std::unique_ptr<CapturingMeetingService> service_;
  RecordingDelegate delegate_;
  std::unique_ptr<JoinInMeeting> joiner_;
  std::vector<std::string> shown_;
  ipc::test::LogRecorder log_;
};

// Both possible tickets differ by name, so the string that reaches the room shows which source was
// used. The server sends its ticket in all four cases, which proves in the first one that it is
// passed over.
TEST_F(JoinInMeetingTest, JoinAddsTheOwnAccountAndJoinsWithTheTicketOfTheRightSource) {
  struct Case {
    const char* name;
    uint32_t meeting_type;
    std::string sdkbuffer;
    const char* joined;
    bool logs_fallback;
  };
  // The fallback line is expected just for type 1 with an empty buffer. For type 2 the server's
  // ticket is the regular choice, so nothing is logged even when the command has none.
  const Case cases[] = {
      {"the command's ticket", 1, CreateMessage("command-ticket"), "command-ticket", false},
      {"a meeting booked for later takes the server's", 2, CreateMessage("command-ticket"),
       "server-ticket", false},
      {"no ticket in the command", 1, "", "server-ticket", true},
      {"booked for later without a ticket", 2, "", "server-ticket", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing makes the next request index 0 again and keeps one case's joins and log lines out
    // of the next.
    service_->tasks.clear();
    room_->joined.clear();
    log_.Clear();
    joiner_->JoiningInImmediately(Command(880001, c.meeting_type, c.sdkbuffer));
    ASSERT_EQ(1u, service_->tasks.size());
    EXPECT_EQ(pb::CMD_MEETING_RKV_ADD_MEMBER, service_->tasks[0]->info()->cmd);
    pb::VoipMeetingAddMemberReq request;
    // Copied into the concrete message type so that its fields can be read.
    request.CopyFrom(*service_->tasks[0]->info()->request);
    EXPECT_EQ(1u, request.add_type());
    EXPECT_EQ(880001u, request.meeting_id());
    ASSERT_EQ(1, request.members_size());
    EXPECT_EQ(kSelfVid, request.members(0).vid());

    AnswerAddMember(0, 0, CreateMessage("server-ticket"));
    EXPECT_EQ(std::vector<std::string>{c.joined}, room_->joined);
    EXPECT_EQ(c.logs_fallback, log_.Contains("[logic] use rsp.voip_buffer "));
  }
  // One window for all four commands, shown again with the joined room.
  ASSERT_TRUE(joiner_->window());
  // A single "config" after four commands shows that the set-up ran for the first window and was
  // not repeated.
  EXPECT_EQ(std::vector<std::string>{"config"}, shown_);
  EXPECT_TRUE(joiner_->window()->isVisible());
  ASSERT_TRUE(joiner_->window()->options().meetingInfo);
  // The last case joined with "server-ticket", and the fake room puts "group-" in front of it.
  EXPECT_EQ("group-server-ticket", joiner_->window()->options().meetingInfo->voip_group_id);
  EXPECT_EQ(1, joiner_->window()->options().mode);
  EXPECT_TRUE(joiner_->IsWorking());
}

TEST_F(JoinInMeetingTest, ARefusedAddMemberShowsItsTextAndClosesTheWindowTwoSecondsLater) {
  joiner_->JoiningInImmediately(Command(880001, 1, ""));
  // Turns null when the window is deleted, so the checks below can tell a closed window from a
  // deleted one.
  QPointer<zuv::ZuvVoipMeetingMainWindow> window = joiner_->window();
  ASSERT_TRUE(window);
  AnswerAddMember(0, -65000000, "");
  EXPECT_TRUE(room_->joined.empty());
  // The code comes from the server and not from the room, so the room sees no join. The text is a
  // tip rather than a box, and the sound follows it.
  EXPECT_EQ((std::vector<std::string>{"config", "tip Meeting full. Failed to join meeting.", "sound"}),
            shown_);
  EXPECT_TRUE(log_.Contains(
      "[JoinInMeeting::ShowErrorMessage] errcode:-65000000 Enter Meeting:refused by the server"));
  EXPECT_FALSE(joiner_->IsWorking());

  // 1.5 s lies inside the two seconds, so the window must still be up and the application not yet
  // told.
  SpinQt(1500);
  EXPECT_TRUE(window && window->isVisible());
  EXPECT_TRUE(delegate_.events.empty());
  // Then the window's own close: the quit notice to the main client (none
  // answers here, so after its time-out), the farewell, the application.
  EXPECT_TRUE(SpinQtUntil([&] { return !delegate_.events.empty(); }));
  // The window may already be deleted at this point or merely hidden; both count as closed.
  EXPECT_TRUE(!window || !window->isVisible());
  EXPECT_EQ(std::vector<std::string>{"close window"}, delegate_.events);
  // Deleted on close, while the service it leaves is still there.
  EXPECT_TRUE(SpinQtUntil([&] {
    // Qt ties a deferred delete to the loop level it was posted from, so spinning a loop may not
    // deliver it. Sending that event type explicitly does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }));
}

TEST_F(JoinInMeetingTest, ClosingTheWindowTellsTheApplicationOnce) {
  joiner_->JoiningInImmediately(Command(880001, 1, ""));
  QPointer<zuv::ZuvVoipMeetingMainWindow> window = joiner_->window();
  ASSERT_TRUE(window);
  window->close();
  // A second close notice straight after the first must not reach the delegate as a second event.
  window->didCloseWindow();
  EXPECT_TRUE(SpinQtUntil([&] { return !delegate_.events.empty(); }));
  // Gives a repeated event half a second to turn up before the count is compared.
  SpinQt(500);
  EXPECT_EQ(std::vector<std::string>{"close window"}, delegate_.events);
  EXPECT_TRUE(SpinQtUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }));
}

// The server accepts the account and the room then fails the join, so the error comes from the
// room's callback. Code 11 belongs to the network codes, whose text is shown in a box and not as a
// tip.
TEST_F(JoinInMeetingTest, AFailedRoomJoinShowsTheNetworkBoxForItsCode) {
  room_->join_code = 11;
  joiner_->JoiningInImmediately(Command(880001, 1, CreateMessage("t")));
  AnswerAddMember(0, 0, "");
  EXPECT_EQ(std::vector<std::string>{"t"}, room_->joined);
  EXPECT_EQ((std::vector<std::string>{"config", "box Network exception. Check your network connection.",
                                      "sound"}),
            shown_);
  EXPECT_TRUE(log_.Contains("[JoinInMeeting::ShowErrorMessage] errcode:11 Enter Meeting:"));
}

// The room ends a join whose acknowledgement came after another room was
// up with code 2: that room goes on, so nothing is shown and the window
// stays; the same code with no room up is an error as any other.
TEST_F(JoinInMeetingTest, ASupersededJoinWhileAnotherRoomIsUpShowsNothing) {
  // A non-empty group id is what marks a room as up. The fake's failing join does not touch it, so
  // it is still set when code 2 arrives.
  room_->GetMeetingInfo()->voip_group_id = "group-up";
  room_->join_code = 2;
  joiner_->JoiningInImmediately(Command(880001, 1, CreateMessage("late")));
  AnswerAddMember(0, 0, "");
  EXPECT_EQ(std::vector<std::string>{"late"}, room_->joined);
  EXPECT_EQ(std::vector<std::string>{"config"}, shown_);
  EXPECT_FALSE(log_.Contains("[JoinInMeeting::ShowErrorMessage]"));
  EXPECT_TRUE(log_.Contains("[logic] join of a superseded ticket ended, the room of group group-up goes on"));

  room_->GetMeetingInfo()->voip_group_id.clear();
  // With the id cleared, the same code 2 goes down the ordinary error path. The task list was not
  // cleared, so this command's request has index 1.
  joiner_->JoiningInImmediately(Command(880002, 1, CreateMessage("alone")));
  AnswerAddMember(1, 0, "");
  EXPECT_TRUE(log_.Contains("[JoinInMeeting::ShowErrorMessage] errcode:2 Enter Meeting:"));
}

TEST_F(JoinInMeetingTest, CreateThenJoinAndItsFailures) {
  voipapp::CmdInfo command = Command(880007, 1, "");
  // Creating sends one create request, and the ticket in its reply is used both for the
  // acknowledgement and for the join, without an add-member request in between.
  joiner_->JoiningInAfterCreation(command);
  ASSERT_EQ(1u, service_->tasks.size());
  EXPECT_EQ(pb::CMD_MEETING_RKV_CREATE_VOIP, service_->tasks[0]->info()->cmd);
  pb::CreateVoipMeetingReq create;
  create.CopyFrom(*service_->tasks[0]->info()->request);
  EXPECT_EQ(880007u, create.meeting_id());
  pb::CreateVoipMeetingRsp opened;
  opened.set_voip_buffer(CreateMessage("created-ticket"));
  Answer(0, 0, opened);
  EXPECT_EQ(std::vector<std::string>{"created-ticket"}, room_->acked);
  EXPECT_EQ(std::vector<std::string>{"created-ticket"}, room_->joined);
  EXPECT_TRUE(log_.Contains("[logic] JoinAfterCreation Join callback SignalWindow"));
  // Only the ticket's length reaches the log.
  EXPECT_TRUE(log_.Contains("[logic] JoinAfterCreation CreateMeeting callback with ticket == 14"));
  // (The stand-in room names its group after the ticket; the controller's
  // group-id lines are not the ticket's.)
  for (const auto& line : log_.lines()) {
    if (line.message.find("group_id:") == std::string::npos) {
      EXPECT_EQ(std::string::npos, line.message.find("created-ticket")) << line.message;
    }
  }
  EXPECT_TRUE(joiner_->IsWorking());

  // The server refuses the next create: its error shows as "Create Meeting".
  joiner_->JoiningInAfterCreation(command);
  // The reply still carries a valid ticket; the error code alone must stop the join.
  Answer(1, 18920, opened);
  EXPECT_TRUE(log_.Contains("[JoinInMeeting::ShowErrorMessage] errcode:18920 Create Meeting:"));
  // The sound comes last, so the tip is the last entry but one.
  EXPECT_EQ("tip Meeting disabled", shown_.at(shown_.size() - 2));
}

// Takes the joiner away at two points, before a reply is delivered and between its delivery and
// its run. In both the room must not be asked to join.
TEST_F(JoinInMeetingTest, AnErrorAfterTheJoinerIsGoneIsStillShownAndASuccessDropped) {
  room_->join_code = 10;
  joiner_->JoiningInImmediately(Command(880001, 1, CreateMessage("t")));
  // The joiner is gone before the room answers: the add-member reply is
  // dropped with it.
  joiner_.reset();
  AnswerAddMember(0, 0, "");
  EXPECT_TRUE(room_->joined.empty());

  // Gone between the create's reply and the join's.
  joiner_ = std::make_unique<JoinInMeeting>(&delegate_, Hooks());
  joiner_->JoiningInAfterCreation(Command(880002, 1, ""));
  room_->join_code = 10;
  pb::CreateVoipMeetingRsp opened;
  opened.set_voip_buffer(CreateMessage("created"));
  qdxcgi::QdxResponseHead head;
  // back() is the create request, because the unused add-member task from the first half still
  // sits in front of it.
  service_->tasks.back()->SetResponseForTesting(head, opened.SerializeAsString());
  // Called directly and not through Answer, which would run the posted reply at once. This leaves
  // a gap in which the joiner can be destroyed before RunUntilIdle runs the reply. The 7 in the
  // log is the length of "created".
  service_->tasks.back()->DoCallback(true);
  joiner_.reset();
  RunUntilIdle();
  EXPECT_TRUE(log_.Contains(
      "[logic] JoinAfterCreation CreateMeeting callback this has destroyed with ticket == 7"));
  EXPECT_TRUE(room_->joined.empty());
}

TEST_F(JoinInMeetingTest, LogoutLeavesWithTheOwnReasonOrOneHundredAndTellsTheApplication) {
  struct Case {
    const char* name;
    bool own_member;
    uint32_t reason;
    int left_with;
  };
  // A reason of 0 counts as none, so a missing own member and an own member without a reason both
  // give 100. An own reason of 7 is passed on as 7.
  const Case cases[] = {
      {"no own member", false, 0, 100},
      {"own member without a reason", true, 0, 100},
      {"own member with a reason", true, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room_->GetMeetingInfo()->members.clear();
    room_->left.clear();
    delegate_.events.clear();
    // Somebody else's reason 3 is present in all cases, so a lookup that took the wrong member
    // would leave with 3.
    room_->AddMember(kOtherVid, 3);
    if (c.own_member)
      room_->AddMember(kSelfVid, c.reason);
    // Notify calls its observers before it returns, so the results can be checked without running
    // a loop.
    content::NotificationService::current()->Notify(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT,
                                                    content::NotificationService::AllSources(),
                                                    content::NotificationService::NoDetails());
    EXPECT_EQ(std::vector<int>{c.left_with}, room_->left);
    EXPECT_EQ(std::vector<std::string>{"logout"}, delegate_.events);
  }
}

// |done| counts how often the closure ran, so each step shows both that it ran and that it did not
// run twice.
TEST_F(JoinInMeetingTest, TheQuitWaitsBrieflyForTheRoomToAnswerTheLeave) {
  int done = 0;
  const base::Closure count = base::Bind([](int* n) { ++*n; }, &done);
  // Without a room nothing is awaited.
  joiner_->TryLeaveMeeting();
  joiner_->RunWhenLeft(count);
  EXPECT_EQ(1, done);

  // In a room: until the room answers.
  room_->GetMeetingInfo()->voip_group_id = "group-1";
  joiner_->TryLeaveMeeting();
  // The fake has already cleared the group id here, so the joiner must remember from
  // TryLeaveMeeting that it was in a room.
  joiner_->RunWhenLeft(count);
  FastForwardBy(base::TimeDelta::FromMilliseconds(1000));
  EXPECT_EQ(1, done);
  // Two, because the earlier TryLeaveMeeting also called Leave although no group id was set. The
  // one awaited is the last.
  ASSERT_EQ(2u, room_->leave_callbacks.size());
  room_->leave_callbacks.back().Run(0);
  EXPECT_EQ(2, done);

  // A room that never answers holds the quit for 1.5 s only.
  room_->GetMeetingInfo()->voip_group_id = "group-2";
  joiner_->TryLeaveMeeting();
  joiner_->RunWhenLeft(count);
  // 1400 ms is just short of the 1.5 s limit, and 200 ms more makes 1600 and passes it. This is
  // virtual time, so the test doesn't wait.
  FastForwardBy(base::TimeDelta::FromMilliseconds(1400));
  EXPECT_EQ(2, done);
  FastForwardBy(base::TimeDelta::FromMilliseconds(200));
  EXPECT_EQ(3, done);
  // Its late answer changes nothing.
  room_->leave_callbacks.back().Run(0);
  EXPECT_EQ(3, done);
}

// No command is given and no window opened; the joiner's observer works from its construction.
TEST_F(JoinInMeetingTest, RefreshedAvatarsReachTheMembersListeners) {
  std::shared_ptr<meeting::MeetingMember> member = room_->AddMember(kOtherVid, 0);
  AvatarListener listener;
  member->RegisterListener(&listener);
  struct Case {
    const char* name;
    uint64_t vid;
    const char* image;
    const char* small;
    const char* seen;  // null: no event
  };
  // The cases build on each other, as they change the same member. The third sends no big path and
  // still expects "/b/big.png", which the second one left there.
  const Case cases[] = {
      {"both paths", kOtherVid, "/a/big.png", "/a/small.png", "/a/big.png|/a/small.png"},
      {"no small path: the big one for both", kOtherVid, "/b/big.png", "", "/b/big.png|/b/big.png"},
      {"no big path: only the small one changes", kOtherVid, "", "/c/small.png",
       "/b/big.png|/c/small.png"},
      {"not a member", 999, "/d.png", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener.seen.clear();
    IPCAvatarDetails details;
    details.vid = c.vid;
    details.imagePath = c.image;
    details.smallImagePath = c.small;
    // The details are passed by address to a local, which is enough because the observers run
    // within this call.
    content::NotificationService::current()->Notify(
        NOTIFICATION_USERINFO_UPDATED, content::NotificationService::AllSources(),
        content::Details<const IPCAvatarDetails>(&details));
    if (c.seen) {
      EXPECT_EQ(std::vector<std::string>{c.seen}, listener.seen);
    } else {
      EXPECT_TRUE(listener.seen.empty());
      EXPECT_TRUE(log_.Contains("[observer] NOTIFICATION_USERINFO_UPDATED no userinfo route999"));
    }
  }
  // The room's member map keeps the member alive beyond this test body, so the local listener has
  // to be taken off before it goes out of scope.
  member->RemoveListener(&listener);
}

TEST_F(JoinInMeetingTest, PushedCommandsGoToTheWindowOnlyWhenOneIsOpen) {
  IPCInvokeDetails invoke;
  invoke.command = "showMembers";
  invoke.args["from"] = "dock";
  const auto push = [&invoke] {
    content::NotificationService::current()->Notify(
        NOTIFICATION_MAIN_CLIENT_INVOKE, content::NotificationService::AllSources(),
        content::Details<const IPCInvokeDetails>(&invoke));
  };
  // Without a window the command must leave no trace in the log; the same push after a join
  // command has to reach the window.
  push();
  EXPECT_FALSE(log_.Contains("[observer] LUMORA_INVOKE command: "));
  joiner_->JoiningInImmediately(Command(880001, 1, ""));
  push();
  // The logged 1 is the number of arguments, here the single "from". The window has no handler for
  // this command, and that ends in a log line.
  EXPECT_TRUE(log_.Contains("[observer] LUMORA_INVOKE command: showMembersargs:1"));
  EXPECT_TRUE(log_.Contains("no handler for the main client's command showMembers"));
}

TEST(JoinErrorTipTest, TheDefaultTipIsTheCentredToastOverTheMainWidget) {
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  std::unique_ptr<QApplication> qt = MakeQtApp(argc, argv);
  QWidget window;
  window.resize(800, 660);
  // Owned by |window| through its parent, so it needs no delete of its own.
  QWidget* main_widget = new QWidget(&window);
  // Starts 60 pixels down and fills the remaining 600 of 660, so the main widget differs from the
  // window and the anchor check can tell them apart.
  main_widget->setGeometry(0, 60, 800, 600);
  window.show();
  QWidget* window_ptr = &window;
  // The resolver is static state that outlives this test, while the captured pointers refer to its
  // locals. It is therefore set back to null at the end.
  zuv::ToastWidget2::setHostResolver(
      [window_ptr, main_widget] { return zuv::ToastHost{window_ptr, main_widget}; });
  JoinInMeetingHooks::Default().show_tip(QStringLiteral("Meeting error"));
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Meeting error", toast->text().toStdString());
  EXPECT_EQ(20, toast->offset());
  EXPECT_FALSE(toast->force());
  EXPECT_FALSE(toast->hasIcon());
  EXPECT_EQ(main_widget, toast->anchor());
  // The toast must not have been placed at the bottom as well.
  EXPECT_FALSE(zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_BOTTOM));
  zuv::ToastWidget2::setHostResolver(nullptr);
}

TEST(JoinErrorTextTest, EachCodeShowsItsText) {
  struct Case {
    int code;
    const char* text;
    bool box;
  };
  // The rows sit at the edges of the code groups. 9 and 11 show the network box while 10 between
  // them gives the default text, and 18949 is still the default while 18950 has a text of its own.
  const Case cases[] = {
      {1, "Network exception. Check your network connection.", true},
      {9, "Network exception. Check your network connection.", true},
      {11, "Network exception. Check your network connection.", true},
      {10, "Meeting error", false},
      {0, "Meeting error", false},
      {12, "Meeting error", false},
      {18900, "Incorrect return value", false},
      {18921, "Other terminals has answered.", false},
      {18923, "Meeting error", false},
      {18949, "Meeting error", false},
      {18950, "Meeting disabled or mismatched", false},
      {-65000002, "Not a member.Failed to join meeting.", false},
      {-65000003, "Server error", false},
      {-65000015, "Server error", false},
      {-65000010, "Other terminals have been already in the call.", false},
      {-65000011, "Other terminals have been already in the call.", false},
      {-65000021, "zfp qiut. Terminal error.", false},
      {-65000022, "Low version. Control error.", false},
      {-65000023, "Meeting error", false},
  };
  for (const Case& c : cases) {
    // Adds the code to a failure message, as the rows share one set of expectations.
    SCOPED_TRACE(c.code);
    const zuv::JoinErrorText shown = zuv::JoinErrorTextForCode(c.code);
    EXPECT_EQ(c.text, shown.text.toStdString());
    EXPECT_EQ(c.box, shown.message_box);
  }
}

// Without a catalogue, code -65000000 gives the English "Meeting full" text expected earlier. With
// one installed the same call must return the translation, so the lookup has to happen at the time
// of the call.
TEST(JoinErrorTextTest, TextsComeFromTheInstalledCatalogue) {
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  std::unique_ptr<QApplication> qt = MakeQtApp(argc, argv);
  QTranslator catalogue;
  ASSERT_TRUE(catalogue.load(QStringLiteral(":/translations/zh_CN/zuv_zh.qm")));
  QCoreApplication::installTranslator(&catalogue);
  const std::string full = zuv::JoinErrorTextForCode(-65000000).text.toStdString();
  // The translator is application-wide, so it is removed again before other tests look up texts.
  QCoreApplication::removeTranslator(&catalogue);
  EXPECT_EQ("会议人数已满，加入会议失败", full);
}

TEST(JoinErrorTextTest, TheNetworkBoxAndTheNamePlaceholdersAreInBothCatalogues) {
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  std::unique_ptr<QApplication> qt = MakeQtApp(argc, argv);
  struct Case {
    const char* catalogue;
    const char* network;
    const char* no_name;
    const char* no_corp;
  } cases[] = {
      {":/translations/zh_CN/zuv_zh.qm", "网络异常，请检查网络连接", "未命名", "未知企业"},
      {":/translations/zh_HK/zuv_zh.qm", "網絡異常，請檢查網絡連接", "未命名", "未知企業"},
  };
  // translate() returns its source text when a catalogue lacks the entry. A missing placeholder
  // would thus come back as "No Name" or "No Corp" and fail the comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalogue);
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QString::fromUtf8(c.catalogue)));
    QCoreApplication::installTranslator(&catalogue);
    EXPECT_EQ(c.network, zuv::JoinErrorTextForCode(1).text.toStdString());
    EXPECT_EQ(c.no_name,
              QCoreApplication::translate("zuv::MainController", "No Name").toStdString());
    EXPECT_EQ(c.no_corp,
              QCoreApplication::translate("zuv::MainController", "No Corp").toStdString());
    // Qt searches all installed translators, so this one has to go before the next catalogue is
    // tested or it could fill that one's gaps.
    QCoreApplication::removeTranslator(&catalogue);
  }
}

}  // namespace
