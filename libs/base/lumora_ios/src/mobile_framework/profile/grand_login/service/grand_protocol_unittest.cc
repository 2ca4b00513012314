#include "profile/grand_login/service/grand_protocol.h"

#include <memory>
#include <string>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/auth/qdxcgi.pb.h"
#include "profile/grand_login/grand_session.h"
#include "profile/grand_login/grand_session_core.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protobuf_task.h"

namespace grand_protocol_unittest {
namespace {

// A core that answers every key request with a fixed failure, so a task
// that asked it ends without touching the network.
class RefusingCore final : public EncryptKeyProvider {
 public:
  explicit RefusingCore(int32_t pec) : pec_(pec) {}
  void GetEncryptKeys(bool, const KeysCallback& callback) override {
    ++asked;
    callback.Run(LoginError(pec_, 1), lumora::LoginKeys());
  }
  int asked = 0;

 private:
  ~RefusingCore() override = default;
  const int32_t pec_;
};

class ScriptedGrandSession final : public GrandSession {
 public:
  explicit ScriptedGrandSession(scoped_refptr<EncryptKeyProvider> core) : core_(core) {}
  EncryptKeyProvider* GetCore() override { return core_.get(); }

 private:
  ~ScriptedGrandSession() override = default;
  scoped_refptr<EncryptKeyProvider> core_;
};

class ScriptedContext final : public grandservice::GrandServiceContext {
 public:
  scoped_refptr<GrandSession> GetGrandSession() override { return session; }
  uint64_t GetGid() override { return 0; }
  const base::FilePath& GetProfilePath() override { return path_; }
  void UpdateBindHcvInfo(bool, const CPlx_Jvk::HcvInfo&) override {}
  void RestoreHcvExpiredFlag() override {}
  scoped_refptr<GrandSession> session;

 private:
  const base::FilePath path_{};
};

struct Outcome {
  int calls = 0;
  LoginError error;
};

void Record(Outcome* outcome, const LoginError& error, google::protobuf::Message*,
            google::protobuf::Message*) {
  ++outcome->calls;
  outcome->error = error;
}

// The test thread is client thread 7 as well as the service's thread.
class GrandProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    // The session is deleted on client thread 7, this loop only until the
    // end of the test.
    context_.session = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<ProtobufTask> NewTask() {
    scoped_refptr<ProtobufTask> task = new ProtobufTask(
        "grand_probe", "key", 86,
        std::unique_ptr<google::protobuf::Message>(new qdxcgi::QdxResponseHead()),
        std::unique_ptr<google::protobuf::Message>(new qdxcgi::QdxResponseHead()));
    task->set_callback(base::Bind(&Record, &outcome_));
    return task;
  }

  base::MessageLoopForIO loop_;
  ScriptedContext context_;
  Outcome outcome_;
};

TEST_F(GrandProtocolTest, ATaskRightAfterConstructionAsksTheSessionCore) {
  scoped_refptr<RefusingCore> core = new RefusingCore(7);
  context_.session = new ScriptedGrandSession(core);
  GrandProtocol protocol(&context_, 1);
  scoped_refptr<ProtobufTask> task = NewTask();
  scoped_refptr<RefusingCore> previous = new RefusingCore(8);
  task->set_key_provider(previous);
  protocol.DoTask(task);
  EXPECT_EQ(0, outcome_.calls) << "posted to thread 7, not run inline";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, core->asked);
  EXPECT_EQ(0, previous->asked) << "the session's core replaced the task's provider";
  ASSERT_EQ(1, outcome_.calls);
  EXPECT_EQ(7, outcome_.error.pec);
  EXPECT_EQ(nullptr, task->key_provider()) << "released when the task ended";
}

TEST_F(GrandProtocolTest, TheDispatcherIsLibcurlOnly) {
  context_.session = new ScriptedGrandSession(new RefusingCore(7));
  GrandProtocol protocol(&context_, 1);
  base::RunLoop().RunUntilIdle();
  network::HttpCgiTaskDispatcher* dispatcher = protocol.backend()->dispatcher();
  ASSERT_NE(nullptr, dispatcher);
  EXPECT_EQ("grand_protocol", dispatcher->name());
  EXPECT_FALSE(dispatcher->enable_fast_channels());
  network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);
  scoped_refptr<ProtobufTask> task = NewTask();
  EXPECT_FALSE(dispatcher->CanSendByHttp2(task.get()));
  EXPECT_FALSE(dispatcher->CanSendByHttpMock(task.get()));
  network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
}

TEST_F(GrandProtocolTest, WithoutASessionTheTaskFailsUnsent) {
  GrandProtocol protocol(&context_, 1);
  scoped_refptr<ProtobufTask> task = NewTask();
  protocol.DoTask(task);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, outcome_.calls);
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(1909, outcome_.error.error_code);
}

// The session lets its core go (a logout) while a grand service's task
// waits for that core's keys: the task holds the core as its key provider,
// the core going answers the task, and then nothing holds the old core.
// Thread 0 does not run here, so each new core's notice of its missing
// ticket is refused.
TEST_F(GrandProtocolTest, ACoreLetGoWithATaskWaitingForItsKeysGoesWhenTheTaskEnds) {
  const int64_t before = GrandSessionCore::LiveCountForTesting();
  scoped_refptr<GrandSession> session = new GrandSession();
  session->Init(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(), CPlx_Jvk::CheckQrcodeData(),
                CPlx_Jvk::CorpInfoList(), base::WeakPtr<GrandSessionDelegate>());
  ASSERT_EQ(before + 1, GrandSessionCore::LiveCountForTesting())
      << "the core deleted itself while it was built";
  context_.session = session;
  std::unique_ptr<GrandProtocol> protocol(new GrandProtocol(&context_, 1));
  scoped_refptr<ProtobufTask> task = NewTask();
  protocol->DoTask(task);
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(0, outcome_.calls) << "a core without a ticket had keys to give";
  ASSERT_EQ(session->GetCore(), task->key_provider());

  session->Logout();
  ASSERT_EQ(before + 1, GrandSessionCore::LiveCountForTesting())
      << "the old core outlived its last task, or the new one is gone";
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, outcome_.calls) << "the task still waits for the old core's keys";
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(nullptr, task->key_provider());
  EXPECT_TRUE(task->HasOneRef());

  // The service's protocol holds the session, which holds its new core.
  protocol.reset();
  context_.session = nullptr;
  session = nullptr;
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(before, GrandSessionCore::LiveCountForTesting());
}

}  // namespace
}  // namespace grand_protocol_unittest
