// The meeting CGI road: what goes into the task and the (error, message,
// response) triple the caller gets back on its own thread.

#include "logic/voiptalk/simple_service_base/simple_service_base.h"

#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "meeting_cgi.pb.h"

namespace service {
namespace {

using ShareUrlReq = meeting::cgi::pb::GetMeetingShareUrlReq;
using ShareUrlRsp = meeting::cgi::pb::GetMeetingShareUrlRsp;

struct Result {
  long long error = 0;
  std::string message;
  std::string share_url;
};

base::Callback<void(long long, const std::string&, const ShareUrlRsp&)> Recording(
    std::vector<Result>* results) {
  return base::Bind(
      [](std::vector<Result>* out, long long error, const std::string& message,
         const ShareUrlRsp& response) { out->push_back({error, message, response.share_url()}); },
      results);
}

qdxcgi::QdxResponseHead Head(int code, const std::string& message) {
  qdxcgi::QdxResponseHead head;
  head.set_errcode(code);
  head.set_message(message);
  return head;
}

TEST(MeetingCgiResultTest, TripleFromHeadAndProtocolError) {
  ShareUrlRsp body;
  body.set_share_url("https://share.test/1");
  const std::string bytes = body.SerializeAsString();
  struct Case {
    int protocol_error;
    int head_code;
    const char* head_message;
    long long error;
    const char* message;
    const char* share_url;
  } cases[] = {
      // The server's own error, whatever the task thought.
      {0, 5, "no such meeting", 5, "no such meeting", ""},
      {100, 5, "no such meeting", 5, "no such meeting", ""},
      // No reply head arrived: the task's starting head.
      {100, -1, "", -1, "", ""},
      // A failed task under a good head reports the task's code.
      {7, 0, "", 7, "", ""},
      {0, 0, "", 0, "", "https://share.test/1"},
  };
  for (const Case& c : cases) {
    std::vector<Result> results;
    DeliverCGIResult<ShareUrlRsp>("CMD_MEETING_GET_SHARE_URL", c.protocol_error,
                                  Head(c.head_code, c.head_message), bytes, Recording(&results));
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(c.error, results[0].error) << c.protocol_error << "/" << c.head_code;
    EXPECT_EQ(c.message, results[0].message);
    EXPECT_EQ(c.share_url, results[0].share_url);
  }
  // A null callback is allowed.
  DeliverCGIResult<ShareUrlRsp>("x", 0, Head(0, ""), bytes, {});
}

// Keeps the tasks it is handed instead of sending them.
class CapturingService final : public SimpleServiceBase {
 public:
  explicit CapturingService(ServiceContext* context) : SimpleServiceBase(context) {}
  std::vector<scoped_refptr<MeetingCgiTask>> tasks;

 protected:
  void RunCGITask(MeetingCgiTask* task) override { tasks.push_back(task); }
};

class SimpleServiceBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI,
                                                   base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                   base::ThreadTaskRunnerHandle::Get());
    service_ = std::make_unique<CapturingService>(&context_);
  }
  void TearDown() override {
    service_.reset();
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  FakeServiceContext context_;
  std::unique_ptr<CapturingService> service_;
};

TEST_F(SimpleServiceBaseTest, TaskCarriesTheRequestAndAFailureComesBackOnThisThread) {
  ShareUrlReq request;
  request.set_meeting_id(77);
  std::vector<Result> results;
  service_->SendCGIRequest<ShareUrlReq, ShareUrlRsp>(
      request, meeting::cgi::pb::CMD_MEETING_GET_SHARE_URL, "CMD_MEETING_GET_SHARE_URL",
      Recording(&results), true, true);
  request.set_meeting_id(1);  // the task keeps its own copy
  ASSERT_EQ(1u, service_->tasks.size());
  MeetingCgiTask* task = service_->tasks[0].get();
  EXPECT_EQ(2261, task->info()->cmd);
  EXPECT_EQ("CMD_MEETING_GET_SHARE_URL", task->info()->name);
  EXPECT_EQ(2, task->transport_option());
  // No response message: the reply body's head must be kept.
  EXPECT_FALSE(task->info()->response);
  ShareUrlReq sent;
  sent.CopyFrom(*task->info()->request);
  EXPECT_EQ(77u, sent.meeting_id());

  // The task fails before any reply head arrived.
  task->DoCallback(false);
  EXPECT_TRUE(results.empty());  // posted, not run inside the task
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(-1, results[0].error);
  EXPECT_EQ("", results[0].message);
  EXPECT_EQ("", results[0].share_url);
  // The callback runs once.
  task->DoCallback(false);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1u, results.size());
}

TEST_F(SimpleServiceBaseTest, DefaultOptionAndNoReplyAfterTheServiceIsGone) {
  std::vector<Result> results;
  service_->SendCGIRequest<ShareUrlReq, ShareUrlRsp>(
      ShareUrlReq(), meeting::cgi::pb::CMD_MEETING_GET_SHARE_URL, "CMD_MEETING_GET_SHARE_URL",
      Recording(&results), true, false);
  scoped_refptr<MeetingCgiTask> task = service_->tasks.at(0);
  EXPECT_EQ(0, task->transport_option());
  service_.reset();
  task->DoCallback(false);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace service
