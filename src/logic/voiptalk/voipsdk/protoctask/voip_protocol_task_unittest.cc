// The VoIP protocol task's own decisions: the HTTP request it builds, the
// session it waits for, what a reply's ret makes it do. Sends go to a
// recording send step instead of a dispatcher; replies are packages made
// here. The end-to-end roads are in compound_voip_task_dispatcher_unittest.

#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "meeting_voipsdk_cgi.pb.h"

namespace {

namespace pb = meeting::voipsdk::cgi::pb;
using meeting::voipsdk::pb::TalkSessionInfo;

// Answers authentication and refreshes when the test says so.
class ScriptedTalkSession final : public talk::TalkSession {
 public:
  bool NeedAuth() override { return need_auth; }
  void Auth(const AuthCallback& callback) override { pending_auth = callback; }
  void RefershKey(const RefreshCallback& callback) override { pending_refresh = callback; }
  void RefershCert(const RefreshCallback& callback) override { pending_refresh = callback; }

  // Answers the pending authentication once, as a session does.
  void AnswerAuth(int64_t code, const std::shared_ptr<TalkSessionInfo>& info) {
    AuthCallback callback = pending_auth;
    pending_auth.Reset();
    callback.Run(code, info);
  }

  bool need_auth = false;
  AuthCallback pending_auth;
  RefreshCallback pending_refresh;

 private:
  ~ScriptedTalkSession() override = default;
};

struct TaskOutcome {
  int calls = 0;
  bool success = false;
  int ret = -1;
  int svr_error = -1;
  std::string body;

  void On(pb::Head& head, bool ok, int error, int status, std::string reply) {
    ++calls;
    success = ok;
    ret = head.ret();
    svr_error = error;
    body = reply;
  }
};

std::string ReplyWithRet(int cmd, int ret) {
  pb::Package package;
  package.mutable_head()->set_cmd(cmd);
  package.mutable_head()->set_ret(ret);
  return package.SerializeAsString();
}

class VoipProtocolTaskTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                  base::ThreadTaskRunnerHandle::Get());
    info_ = std::make_shared<TalkSessionInfo>();
    info_->set_uuin(9);
    info_->set_session_key("fedcba9876543210");
    info_->set_short_link_host("127.0.0.3");
    info_->set_short_link_port(8443);
    session_ = new ScriptedTalkSession();
  }
  void TearDown() override {
    session_ = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // A task whose sends are counted; Start() runs it up to its first send.
  scoped_refptr<VoipProtocolTask> NewTask(pb::CsCmd cmd) {
    scoped_refptr<VoipProtocolTask> task =
        new VoipProtocolTask(cmd, base::Bind(&TaskOutcome::On, base::Unretained(&outcome_)));
    auto request = std::make_shared<pb::CSVoiceAckReq>();
    request->set_groupid("g");
    task->set_request(request);
    task->SetTalkSession(info_, session_);
    task->SetAuthCallback(base::Bind(&VoipProtocolTaskTest::OnSend, base::Unretained(this)));
    return task;
  }
  void OnSend() { ++sends_; }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  std::shared_ptr<TalkSessionInfo> info_;
  scoped_refptr<ScriptedTalkSession> session_;
  TaskOutcome outcome_;
  int sends_ = 0;
};

TEST_F(VoipProtocolTaskTest, UrlAndHeadersOfTheHttpRoad) {
  struct Case {
    bool ssl;
    uint32_t port;
    const char* url;
  };
  const Case cases[] = {
      {true, 8443, "https://127.0.0.3:8443/yxqcontacts/csreq"},
      {false, 443, "http://127.0.0.3:443/yxqcontacts/csreq"},
      {false, 80, "http://127.0.0.3:80/yxqcontacts/csreq"},
  };
  for (const Case& c : cases) {
    info_->set_server_enable_ssl(c.ssl);
    info_->set_short_link_port(c.port);
    EXPECT_EQ(c.url, NewTask(pb::Cmd_RKV_CSVoiceAckReq)->CreateUrl());
  }
  const ProtocolTask::HeaderList want = {{"Content-Type", "application/x-protobuf"},
                                         {"Connection", "keep-alive"},
                                         {"Host", "127.0.0.3"},
                                         {"Expect", ""}};
  EXPECT_EQ(want, NewTask(pb::Cmd_RKV_CSVoiceAckReq)->CreateHttpHeaders());
}

TEST_F(VoipProtocolTaskTest, NamesAndLogTextCarryTheCommandAndSeqNo) {
  scoped_refptr<VoipProtocolTask> task = NewTask(pb::Cmd_CSSyncReq);
  EXPECT_EQ("Cmd_CSSyncReq", task->GetName());
  task->SetSeqNo(31);
  EXPECT_EQ("Cmd_CSSyncReq:31", task->GetLogText());
  EXPECT_EQ("", NewTask(static_cast<pb::CsCmd>(9999))->GetName());
  EXPECT_FALSE(NewTask(pb::Cmd_CSSDKActiveReq)->NeedAuth());
  EXPECT_TRUE(NewTask(pb::Cmd_RKV_CSVoiceAckReq)->NeedAuth());
}

TEST_F(VoipProtocolTaskTest, NoSessionFailsWithoutSending) {
  struct Case {
    uint32_t uuin;
    const char* key;
  };
  const Case cases[] = {{0, "fedcba9876543210"}, {9, ""}};
  for (const Case& c : cases) {
    info_->set_uuin(c.uuin);
    info_->set_session_key(c.key);
    outcome_ = TaskOutcome();
    NewTask(pb::Cmd_RKV_CSVoiceAckReq)->Start();
    EXPECT_EQ(1, outcome_.calls);
    EXPECT_FALSE(outcome_.success);
    EXPECT_EQ(0, sends_);
  }
}

TEST_F(VoipProtocolTaskTest, SessionAuthenticatesFirst) {
  session_->need_auth = true;
  scoped_refptr<VoipProtocolTask> task = NewTask(pb::Cmd_RKV_CSVoiceAckReq);
  task->Start();
  ASSERT_FALSE(session_->pending_auth.is_null());
  EXPECT_EQ(0, sends_);
  session_->AnswerAuth(0, info_);
  EXPECT_EQ(1, sends_);
  EXPECT_FALSE(task->GetLongLinkData().empty());

  // A failed authentication fails the task unsent.
  scoped_refptr<VoipProtocolTask> refused = NewTask(pb::Cmd_RKV_CSVoiceAckReq);
  refused->Start();
  session_->AnswerAuth(14001, nullptr);
  EXPECT_EQ(1, sends_);
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_FALSE(outcome_.success);
}

TEST_F(VoipProtocolTaskTest, ARequestThatCannotBeEncipheredFailsUnsent) {
  // The activation is enciphered with an RSA key that is not installed.
  lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
  ScopedLogCapture log;
  scoped_refptr<VoipProtocolTask> task = NewTask(pb::Cmd_CSSDKActiveReq);
  task->Start();
  EXPECT_EQ(0, sends_);
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_FALSE(outcome_.success);
  EXPECT_EQ(VoipProtocolTask::kErrorEncodeFailed, outcome_.svr_error);
  EXPECT_TRUE(task->GetLongLinkData().empty());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "cannot be encoded"));
}

TEST_F(VoipProtocolTaskTest, TheRefreshRequestsDoNotRefreshThemselves) {
  struct Case {
    pb::CsCmd cmd;
    int ret;
  };
  const Case cases[] = {{pb::Cmd_CSRefreshKeyReq, 5}, {pb::Cmd_CSRefreshCertReq, 4}};
  lumora::voip_protocol::VoipKeyMaterial keys;
  std::string error;
  ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS),
                                                        &keys, &error));
  lumora::voip_protocol::InstallVoipKeyMaterial(
      std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
  info_->set_r_key("0011223344556677");
  for (const Case& c : cases) {
    outcome_ = TaskOutcome();
    session_->pending_refresh.Reset();
    scoped_refptr<VoipProtocolTask> task = NewTask(c.cmd);
    task->Start();
    ASSERT_EQ(1, sends_);
    sends_ = 0;
    task->OnResponse(network::PROTOCOL_ERROR_OK, {}, ReplyWithRet(c.cmd + 1, c.ret), 200);
    EXPECT_TRUE(session_->pending_refresh.is_null());
    EXPECT_EQ(1, outcome_.calls);
    EXPECT_FALSE(outcome_.success);
    EXPECT_EQ(c.ret, outcome_.ret);
  }
  lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
}

TEST_F(VoipProtocolTaskTest, FailedRefreshFailsAndALateOneIsIgnored) {
  scoped_refptr<VoipProtocolTask> task = NewTask(pb::Cmd_RKV_CSVoiceAckReq);
  task->Start();
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, ReplyWithRet(424, 5), 200);
  ASSERT_FALSE(session_->pending_refresh.is_null());
  talk::TalkSession::RefreshCallback failed = session_->pending_refresh;
  session_->pending_refresh.Reset();
  failed.Run(3, "");
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_FALSE(outcome_.success);
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  EXPECT_EQ(1, sends_);

  // The task is gone before its refresh answers.
  scoped_refptr<VoipProtocolTask> gone = NewTask(pb::Cmd_RKV_CSVoiceAckReq);
  gone->Start();
  gone->OnResponse(network::PROTOCOL_ERROR_OK, {}, ReplyWithRet(424, 4), 200);
  {
    talk::TalkSession::RefreshCallback refresh = session_->pending_refresh;
    session_->pending_refresh.Reset();
    gone = nullptr;
    refresh.Run(0, "");
  }
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(10));
  EXPECT_EQ(2, sends_);
  EXPECT_EQ(1, outcome_.calls);
}

TEST_F(VoipProtocolTaskTest, TransportRetriesStopAtFiveThousandEncodedBytes) {
  // Redirect requests are not enciphered and noise does not deflate, so
  // the encoded size follows the body's length closely.
  auto task_of_size = [this](size_t wanted) -> scoped_refptr<VoipProtocolTask> {
    for (size_t length = wanted - 200; length < wanted; ++length) {
      scoped_refptr<VoipProtocolTask> task = NewTask(pb::Cmd_RKV_CSVoiceRedirectReq);
      auto request = std::make_shared<pb::CSVoiceAckReq>();
      std::string noise;
      uint32_t x = 7;
      for (size_t i = 0; i < length; ++i) {
        x = x * 1103515245 + 12345;
        noise.push_back(static_cast<char>(x >> 24));
      }
      request->set_mailauthbuf(noise);
      task->set_request(request);
      task->Start();
      if (task->GetLongLinkData().size() == wanted)
        return task;
      // A final failure ends the probe.
      task->OnResponse(network::PROTOCOL_ERROR_BAD_RESPONSE, {}, std::string(), 500);
    }
    return nullptr;
  };
  struct Case {
    size_t size;
    bool retried;
  };
  const Case cases[] = {{4999, true}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    scoped_refptr<VoipProtocolTask> task = task_of_size(c.size);
    ASSERT_TRUE(task) << "no body encodes to " << c.size << " bytes";
    sends_ = 0;
    outcome_ = TaskOutcome();
    task->OnResponse(network::PROTOCOL_ERROR_SEND_RECV_FAILED, {}, std::string(), 0);
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(300));
    EXPECT_EQ(c.retried ? 1 : 0, sends_);
    EXPECT_EQ(c.retried ? 0 : 1, outcome_.calls);
    // End the task either way.
    task->OnResponse(network::PROTOCOL_ERROR_BAD_RESPONSE, {}, std::string(), 500);
    mock_->FastForwardUntilNoTasksRemain();
  }
}

TEST_F(VoipProtocolTaskTest, WithoutASendStepTheTaskFails) {
  scoped_refptr<VoipProtocolTask> task =
      new VoipProtocolTask(pb::Cmd_RKV_CSVoiceAckReq, base::Bind(&TaskOutcome::On, base::Unretained(&outcome_)));
  task->SetTalkSession(info_, session_);
  task->Start();
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_FALSE(outcome_.success);
}

}  // namespace
