#include "protocol/common/common_protocol.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/session/login_session.h"
#include "protocol/common/io_context.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace {

using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

// A session that keeps every key request unanswered until told.
class HeldSession final : public LoginSession {
 public:
  void RequestLoginKeys(bool, const KeysCallback& callback) override { held.push_back(callback); }
  void Cancel(int, const std::string&, int, int, bool) override {}
  void AnswerAllEmpty() {
    std::vector<KeysCallback> callbacks;
    callbacks.swap(held);
    for (const auto& callback : callbacks)
      callback.Run(AuthError(), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
  }
  std::vector<KeysCallback> held;

 private:
  ~HeldSession() override = default;
};

class FakeIOContext final : public protocol::IOContext {
 public:
  scoped_refptr<LoginSession> GetLoginSession() override { return session; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return nullptr; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override { return nullptr; }
  scoped_refptr<HeldSession> session = new HeldSession();
};

// The test thread is client thread 7.
class CommonProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    protocol_.reset(new CommonProtocol(&context_, /*allow_long_connection=*/false, 1));
    base::RunLoop().RunUntilIdle();
  }
  void TearDown() override {
    context_.session->AnswerAllEmpty();
    protocol_.reset();
    // Deleted on client thread 7, this loop only until the end.
    context_.session = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<Task> NewTask() {
    qdxcgi::QdxResponseHead request;
    scoped_refptr<Task> task = new Task(request, 3, "common");
    task->SetCompletionCallback(base::Bind(
        [](std::vector<int>* errors, Task*, int error) { errors->push_back(error); }, &errors_));
    return task;
  }

  base::MessageLoop loop_;
  FakeIOContext context_;
  std::unique_ptr<CommonProtocol> protocol_;
  std::vector<int> errors_;
};

TEST_F(CommonProtocolTest, InitBuildsTheNamedCompoundWithTheCorporationSetting) {
  network::CompoundCgiTaskDispatcher* dispatcher = protocol_->backend()->GetDispatcher();
  ASSERT_NE(nullptr, dispatcher);
  EXPECT_EQ("lumora_common_protocol_handler", dispatcher->name());
  EXPECT_FALSE(dispatcher->allow_long_connection());
}

TEST_F(CommonProtocolTest, CancelByGuidReachesOnlyTrackedMatchingTasks) {
  scoped_refptr<Task> tracked = NewTask();
  scoped_refptr<Task> other = NewTask();
  scoped_refptr<Task> untracked = NewTask();
  protocol_->DoTask(tracked.get(), true);
  protocol_->DoTask(other.get(), true);
  protocol_->DoTask(untracked.get(), false);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(2u, protocol_->backend()->running_count());

  protocol_->CancelTask("no-such-guid");
  protocol_->CancelTask(untracked->GetGuid());
  protocol_->CancelTask(tracked->GetGuid());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(tracked->IsCanceled());
  EXPECT_FALSE(other->IsCanceled());
  EXPECT_FALSE(untracked->IsCanceled()) << "untracked tasks cannot be cancelled here";
  EXPECT_EQ(2u, protocol_->backend()->running_count()) << "cancelled tasks stay until they finish";
}

TEST_F(CommonProtocolTest, FinishedTasksLeaveTheListAndCannotBeCancelled) {
  scoped_refptr<Task> task = NewTask();
  protocol_->DoTask(task.get(), true);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, context_.session->held.size()) << "the session was asked for keys";
  context_.session->AnswerAllEmpty();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{100}, errors_) << "no keys: failed without a code";
  EXPECT_EQ(0u, protocol_->backend()->running_count());
  protocol_->CancelTask(task->GetGuid());
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(task->IsCanceled());
}

}  // namespace
