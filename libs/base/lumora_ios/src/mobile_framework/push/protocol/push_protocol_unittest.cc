// The push CGIs from the front end to a held task and back: the request
// each builds, and what reaches the caller for answers and failures.
// Threads 0 and 7 both run on the test's thread.

#include "push/protocol/push_protocol.h"

#include <string>
#include <vector>

#include <algorithm>

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "login/auth/qdxcgi.pb.h"
#include "push/protobuf/gap_cgi.pb.h"
#include "push/push_test_util.h"

namespace push {
namespace protocol {
namespace {

// error_code starts at -1 because a failed bind reports 0: reading 0 shows that the callback wrote
// it. calls exposes a missing or repeated answer.
struct BindAnswer {
  int calls = 0;
  bool success = false;
  std::string msgkey;
  int32_t error_code = -1;
  std::string error_message;
};

// One loop plays both the caller's thread and the IO thread, so nothing posted runs until a test
// spins it. Tasks then wait in http_ until the test answers or refuses them.
class PushProtocolTest : public testing::Test {
 protected:
  // Order matters: the redirection must stand before PushProtocol posts Init, and the dispatcher
  // must be in the context before the PushProtocol constructor asks for it.
  PushProtocolTest() {
    logging::SetMinLogLevel(logging::LOG_INFO);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    context_.dispatcher = http_;
    protocol_.reset(new PushProtocol(&context_));
  }
  ~PushProtocolTest() override {
    // The front end, the held tasks and the context each hold references. All are released before
    // the loop runs, so the deletions they post are carried out while the redirection still
    // stands.
    protocol_.reset();
    // The backend and the session are deleted on client thread 7, which is
    // this loop only until the end of the test.
    http_->DropTasks();
    context_.dispatcher = nullptr;
    http_ = nullptr;
    context_.session = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    logging::SetMinLogLevel(saved_level_);
  }

  // The one task held since the last call.
  LumoraProtocolTask* HeldTask() {
    // Runs the posted calls, Init included, until the task reaches the dispatcher. Exactly one may
    // be held, so a test that sends again clears http_->tasks first. The returned pointer is
    // borrowed from that list and ends with the clearing.
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(1u, http_->tasks.size());
    return http_->tasks.empty() ? nullptr : http_->tasks.back().get();
  }

  template <typename Message>
  Message RequestOf(LumoraProtocolTask* task) {
    // Copying through the base message avoids a downcast; Message must still be the request's real
    // type, as protobuf refuses to copy between different ones.
    Message request;
    request.CopyFrom(*task->info()->request);
    return request;
  }

  // The answer is bound as a raw pointer, so it must outlive every spin of the loop that could
  // deliver the reply.
  BindUserCallback BindInto(BindAnswer* answer) {
    return base::Bind(
        [](BindAnswer* answer, bool success, const std::string& msgkey, int32_t code,
           const std::string& message) {
          ++answer->calls;
          answer->success = success;
          answer->msgkey = msgkey;
          answer->error_code = code;
          answer->error_message = message;
        },
        answer);
  }

  // Initialised before the constructor body lowers the level, so it holds the value the destructor
  // puts back.
  const logging::LogSeverity saved_level_ = logging::GetMinLogLevel();
  base::MessageLoop loop_;
  push_test::PushIOContext context_;
  scoped_refptr<push_test::HeldDispatcher> http_ = new push_test::HeldDispatcher();
  std::unique_ptr<PushProtocol> protocol_;
};

TEST_F(PushProtocolTest, BindSendsAZeroTokenAndAServerErrorStillCountsAsSuccess) {
  BindAnswer answer;
  protocol_->GapBindUser(0, BindInto(&answer));
  LumoraProtocolTask* task = HeldTask();
  ASSERT_NE(nullptr, task);
  EXPECT_EQ("gap_bind_user", task->info()->name);
  EXPECT_EQ(25, task->info()->cmd);
  const auto request = RequestOf<CPlx_Jvk::GapBindUserReq>(task);
  EXPECT_EQ(6u, request.appid());
  // Tells a token sent as 0 from one left unset, which would also read as 0.
  EXPECT_TRUE(request.has_hubtoken());
  EXPECT_EQ(0u, request.hubtoken());
  // Two separators mean three parts, as in "A;B;1.2.3".
  EXPECT_EQ(2, std::count(request.machine_type().begin(), request.machine_type().end(), ';'));
  // The version is the login layer's "major.minor.patch", not the kernel's release text.
  EXPECT_THAT(request.machine_type(), ::testing::MatchesRegex(".*;[0-9]+\\.[0-9]+\\.[0-9]+"));

  CPlx_Jvk::GapBindUserResp reply;
  reply.set_msgkey("mk");
  reply.set_error_code(3);
  reply.set_error_message("token unknown");
  push_test::Answer(task, reply.SerializeAsString());
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, answer.calls);
  // The task itself succeeded, so success is true although the reply's own error_code is 3.
  EXPECT_TRUE(answer.success);
  EXPECT_EQ("mk", answer.msgkey);
  EXPECT_EQ(3, answer.error_code);
  EXPECT_EQ("token unknown", answer.error_message);
}

TEST_F(PushProtocolTest, FailedBindReportsFailureWithEmptyReply) {
  BindAnswer answer;
  protocol_->GapBindUser(77, BindInto(&answer));
  LumoraProtocolTask* task = HeldTask();
  ASSERT_NE(nullptr, task);
  EXPECT_EQ(77u, RequestOf<CPlx_Jvk::GapBindUserReq>(task).hubtoken());
  // The reply message was created with the request and never filled, so the caller gets its
  // defaults: an empty msgkey and error_code 0, not the -1 that BindAnswer starts with.
  push_test::Refuse(task, "refused");
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, answer.calls);
  EXPECT_FALSE(answer.success);
  EXPECT_EQ("", answer.msgkey);
  EXPECT_EQ(0, answer.error_code);
}

TEST_F(PushProtocolTest, ReportSpecialPushLogsOnlyFailures) {
  ScopedLogCapture log;
  protocol_->ReportSepcialPush(5);
  LumoraProtocolTask* task = HeldTask();
  ASSERT_NE(nullptr, task);
  EXPECT_EQ("report_special_push", task->info()->name);
  EXPECT_EQ(1010, task->info()->cmd);
  EXPECT_EQ(5u, RequestOf<CPlx_Jvk::ReportReceiveMsgReq>(task).channel());
  // An empty reply parses as a message with no fields set, so its errcode reads 0 and neither log
  // line of the callback is written.
  push_test::Answer(task, std::string());
  base::RunLoop().RunUntilIdle();
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("OnReportSpecailPushCallback")) << line.message;

  // HeldTask() expects a single task, so the answered one has to go first.
  http_->tasks.clear();
  protocol_->ReportSepcialPush(6);
  task = HeldTask();
  ASSERT_NE(nullptr, task);
  push_test::Refuse(task, "no");
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "OnReportSpecailPushCallback error_code=-5"));

  // A reply whose head names a server error fails the task: logged too.
  http_->tasks.clear();
  protocol_->ReportSepcialPush(7);
  task = HeldTask();
  ASSERT_NE(nullptr, task);
  qdxcgi::QdxResponse reply;
  reply.mutable_head()->set_errcode(9);
  push_test::Answer(task, reply.SerializeAsString());
  base::RunLoop().RunUntilIdle();
  // The capture spans the whole test: the answered report adds nothing, the refusal one line and
  // the head error another, hence 2. Matching "error_code=" at position 0 also shows that the head
  // error came through the task's result, since the callback's own head check logs "errCode=".
  int failures = 0;
  for (const auto& line : log.lines())
    failures += line.message.find("OnReportSpecailPushCallback error_code=") == 0;
  EXPECT_EQ(2, failures);
}

TEST_F(PushProtocolTest, SetPushStatSendsOpenOrCloseAndAnswersOnlyAGivenCallback) {
  ScopedLogCapture log;
  // With a null callback nothing is posted back, so the finish line in the log is the only sign
  // that the reply was handled.
  protocol_->SetPushStat(false, PushStatCallback());
  LumoraProtocolTask* task = HeldTask();
  ASSERT_NE(nullptr, task);
  EXPECT_EQ("set_push_stat", task->info()->name);
  EXPECT_EQ(43, task->info()->cmd);
  EXPECT_EQ("close", RequestOf<CPlx_Jvk::SetPushStatReq>(task).cmd());
  push_test::Answer(task, std::string());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "PushProtocolBackend SetPushStat start!"));
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "PushProtocolBackend OnSetPushStatCallback finish! error code: 0"));

  http_->tasks.clear();
  // Collecting the answers in a vector checks count and value together: {false} means one call,
  // reporting failure.
  std::vector<bool> answers;
  protocol_->SetPushStat(true, base::Bind([](std::vector<bool>* answers, bool ok) { answers->push_back(ok); },
                                          &answers));
  task = HeldTask();
  ASSERT_NE(nullptr, task);
  EXPECT_EQ("open", RequestOf<CPlx_Jvk::SetPushStatReq>(task).cmd());
  push_test::Refuse(task, "no");
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<bool>{false}, answers);
}

}  // namespace
}  // namespace protocol
}  // namespace push
