// Sharing a meeting: the invitation text, the share-link reply, and the
// meeting cards sent for a conversation-picker reply, captured before they
// leave for the network.

#include "utils/meeting_flows/share_meeting.h"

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
#include "utils/meeting_utils/json_utils.h"

namespace zuv {
namespace {

namespace pb = meeting::cgi::pb;

// Keeps the meeting CGI tasks instead of sending them.
class CapturingService final : public service::SimpleServiceBase,
                               public meeting::MeetingCgiRequests::Delegate {
 public:
  // Passes itself for both arguments, because it is the service whose RunCGITask receives the
  // tasks as well as the delegate that the requests object needs.
  explicit CapturingService(service::ServiceContext* context)
      : SimpleServiceBase(context), requests(this, this) {}
  meeting::VoipInterface* CurrentVoipInterface() override { return nullptr; }
  void AddMembersToRoom(const std::vector<meeting::model::pb::PVMergeMember>&) override {}
  void ReportControl(const pb::PVControlReq&) override {}

  meeting::MeetingCgiRequests requests;
  // The references keep each task alive after RunCGITask returns, so a test can still read its
  // info() or finish it with DoCallback. The order is the order of the requests.
  std::vector<scoped_refptr<service::MeetingCgiTask>> tasks;

 protected:
  void RunCGITask(service::MeetingCgiTask* task) override { tasks.push_back(task); }
};

class ShareMeetingTest : public testing::Test {
 protected:
  void SetUp() override {
    // Both thread names lead to the test's own thread, so work posted to either runs when the test
    // runs its loop. This needs loop_, whose construction sets the current task runner.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    service_ = std::make_unique<CapturingService>(&context_);
    // The log threshold is shared by the whole process, so the old one is kept for TearDown. At
    // INFO, lower-severity lines reach the captures that the tests read.
    previous_level_ = logging::GetMinLogLevel();
    logging::SetMinLogLevel(logging::LOG_INFO);
  }
  void TearDown() override {
    logging::SetMinLogLevel(previous_level_);
    // The service goes first and the loop is drained next, while UI and IO still lead here, so
    // work posted during destruction can run before the redirections end.
    service_.reset();
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  // The statistics names recorded while |log| captured.
  static std::vector<std::string> Statistics(const ScopedLogCapture& log) {
    std::vector<std::string> names;
    const std::string prefix = "logofflinekv. k = 79505634, s = ";
    for (const auto& line : log.lines()) {
      const size_t at = line.message.find(prefix);
      // A message holding the prefix and then "meeting_hlt, ..." gives "meeting_hlt"; without a
      // comma the whole rest is taken. Order and duplicates are kept, so a test can compare how
      // often a name was recorded.
      if (at != std::string::npos) {
        const std::string rest = line.message.substr(at + prefix.size());
        names.push_back(rest.substr(0, rest.find(',')));
      }
    }
    return names;
  }

  // Copies the request of the captured task at |index|. Req must be the message type that the task
  // holds, as CopyFrom does not convert between types; at() throws if there is no such task.
  template <typename Req>
  Req Sent(size_t index) {
    Req request;
    request.CopyFrom(*service_->tasks.at(index)->info()->request);
    return request;
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
  std::unique_ptr<CapturingService> service_;
  logging::LogSeverity previous_level_ = logging::LOG_WARNING;
};

// The subject itself contains "%2". Filling the placeholders one after another would put the time
// into the subject, so the expected text keeps "Plan %2" and shows the time in its own place.
TEST_F(ShareMeetingTest, TheInvitationFillsEachPlaceholderOnceInOrder) {
  EXPECT_EQ(QString("Invite you to join Lumora meeting\nMeeting subject: Plan %2 \n"
                    "Meeting time: 10:00-11:00 \nTap the URL to join the meeting: https://m.test/1 "),
            MeetingInvitationText("Plan %2", "10:00-11:00", "https://m.test/1"));
}

TEST_F(ShareMeetingTest, TheLinkRequestAndItsReply) {
  std::vector<QString> copied;
  const ShareTextSink sink = [&copied](const QString& text) { copied.push_back(text); };
  // Without a requests object the call must do nothing; the count of one task below then belongs
  // to the second call alone.
  CopyMeetingShareUrl(nullptr, 5, "t", "x", sink);
  CopyMeetingShareUrl(&service_->requests, 880123, "Plan", "today", sink);
  ASSERT_EQ(1u, service_->tasks.size());
  EXPECT_EQ(2261, service_->tasks[0]->info()->cmd);
  EXPECT_EQ("CMD_MEETING_GET_SHARE_URL", service_->tasks[0]->info()->name);
  const pb::GetMeetingShareUrlReq request = Sent<pb::GetMeetingShareUrlReq>(0);
  EXPECT_EQ(880123u, request.meeting_id());
  EXPECT_EQ(1u, request.type());
  // Tests presence, not value: a meeting_type explicitly set to zero would fail here.
  EXPECT_FALSE(request.has_meeting_type());

  ScopedLogCapture log;
  // The reply handler is called directly, so the captured task stays unanswered. Error code 5 must
  // neither reach the sink nor record a statistic.
  OnGetMeetingShareUrlResult("Plan", "today", sink, 5, "no", pb::GetMeetingShareUrlRsp());
  EXPECT_TRUE(copied.empty());
  EXPECT_TRUE(Statistics(log).empty());
  // An empty link still gives the invitation.
  OnGetMeetingShareUrlResult("Plan", "today", sink, 0, "", pb::GetMeetingShareUrlRsp());
  ASSERT_EQ(1u, copied.size());
  // The two spaces at the end are the one before the link and the one after it, with nothing
  // between them.
  EXPECT_TRUE(copied[0].endsWith("Tap the URL to join the meeting:  "));
  EXPECT_EQ((std::vector<std::string>{"meeting_hurl"}), Statistics(log));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[logic] OnGetMeetingShareUrlResult , errCode:5, errMsg:no"));
}

TEST_F(ShareMeetingTest, APickerReplySendsOneCardPerUserThenPerRoom) {
  // Puts 28 in the bits from 48 up, which IsChirraUserId accepts. The other user id,
  // 8444249301320682, is (30 << 48) + 1002 and so is not of that kind; both must get a user card.
  const uint64_t chirra = (28ull << 48) | 77;
  rapidjson::Document reply;
  const std::string text = R"({"command": "lumora_selectConversations", "data": {"data": {
      "selectedUserIds": ["8444249301320682", ")" + std::to_string(chirra) + R"("],
      "selectedRoomIds": ["12ab"]}}})";
  ASSERT_TRUE(ParseJsonText(text, &reply).ok());
  ScopedLogCapture log;
  ShareToPickedConversations(&service_->requests, 880123, reply);
  ASSERT_EQ(3u, service_->tasks.size());
  std::vector<std::string> sent;
  for (size_t i = 0; i < service_->tasks.size(); ++i) {
    EXPECT_EQ(2262, service_->tasks[i]->info()->cmd);
    EXPECT_EQ("CMD_MEETING_PERSONAL_RESEND", service_->tasks[i]->info()->name);
    const auto card = Sent<pb::MeetingPersonalFormReSendCardReq>(i);
    EXPECT_EQ(1, card.type());
    EXPECT_EQ(880123u, card.meeting_id());
    // On two bools, not-equal is an exclusive or: a card with both fields fails just as one with
    // neither does.
    EXPECT_NE(card.has_id(), card.has_roomid()) << "exactly one of id and roomid";
    sent.push_back(card.has_id() ? "user:" + std::to_string(card.id()) : "room:" + std::to_string(card.roomid()));
  }
  // The room text "12ab" is read as decimal up to its first other character, which gives 12.
  EXPECT_EQ((std::vector<std::string>{"user:8444249301320682", "user:" + std::to_string(chirra), "room:12"}), sent);
  EXPECT_EQ((std::vector<std::string>{"meeting_hlt", "meeting_hlt", "meeting_hhcvid"}), Statistics(log));

  // A failed card is only logged.
  service_->tasks[0]->DoCallback(false);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "OnShareMeetingResult: errCode=-1, errMsg="));
}

TEST_F(ShareMeetingTest, IdTextsAndRepliesWithoutData) {
  // IdFromText reads leading decimal digits: none give 0, "42x7" stops at 42, and a number too
  // large for 64 bits becomes the largest uint64_t.
  EXPECT_EQ(0u, IdFromText("abc"));
  EXPECT_EQ(0u, IdFromText(""));
  EXPECT_EQ(42u, IdFromText("42x7"));
  EXPECT_EQ(18446744073709551615ull, IdFromText("99999999999999999999999"));
  EXPECT_TRUE(IsChirraUserId(28ull << 48));
  EXPECT_FALSE(IsChirraUserId(29ull << 48));
  // In turn: no outer "data", no inner "data", an inner "data" that is a number, and a root that
  // is an array. Each parses, so the sharing code itself has to cope with the shape.
  for (const char* text : {R"({})", R"({"data": {}})", R"({"data": {"data": 3}})", R"([1])"}) {
    SCOPED_TRACE(text);
    rapidjson::Document reply;
    ASSERT_TRUE(ParseJsonText(std::string(text), &reply).ok());
    ShareToPickedConversations(&service_->requests, 1, reply);
    EXPECT_TRUE(service_->tasks.empty());
  }
  rapidjson::Document reply;
  // This reply names a valid user, so the null requests pointer is the one reason why no task
  // appears.
  ASSERT_TRUE(ParseJsonText(std::string(R"({"data": {"data": {"selectedUserIds": ["5"]}}})"), &reply).ok());
  ShareToPickedConversations(nullptr, 1, reply);  // no meeting service
  EXPECT_TRUE(service_->tasks.empty());
}

}  // namespace
}  // namespace zuv
