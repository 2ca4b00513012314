// The talk session's exchanges: one request per exchange however many
// callers wait, the chain authentication -> key -> certificate on success,
// the record untouched and nothing announced on failure. The back end is a
// recording double; the replies are fed to the session's completion steps.

#include "logic/voiptalk/voipsdk/talksession/talk_session.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_types.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "login/session/login_session.h"
#include "meeting_cgi.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "protocol/task/lumora_protocol_task.h"

namespace talk {
namespace {

namespace vpb = meeting::voipsdk::cgi::pb;
using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;

constexpr uint64_t kUserId = 1688850001ULL;

// Records what the session runs instead of sending it.
class RecordingBackend final : public TalkCommonProtocolBackend {
 public:
  RecordingBackend() : TalkCommonProtocolBackend(nullptr) {}

  void DoVoipTask(const scoped_refptr<VoipProtocolTask>& task, bool) override {
    voip_tasks.push_back(task);
  }
  void DoLumoraTask(const scoped_refptr<LumoraProtocolTask>& task) override {
    cgi_tasks.push_back(task);
  }
  std::vector<int> Commands() const {
    std::vector<int> commands;
    for (const auto& task : voip_tasks)
      commands.push_back(task->cmd());
    return commands;
  }

  std::vector<scoped_refptr<VoipProtocolTask>> voip_tasks;
  std::vector<scoped_refptr<LumoraProtocolTask>> cgi_tasks;

 private:
  ~RecordingBackend() override = default;
};

class AccountInfoWatcher final : public content::NotificationObserver {
 public:
  void Observe(int type,
               const content::NotificationSource&,
               const content::NotificationDetails& details) override {
    ASSERT_EQ(NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED, type);
    const auto* info = content::Details<const std::shared_ptr<TalkSessionInfo>>(details).ptr();
    records.push_back(**info);
  }
  std::vector<TalkSessionInfo> records;
};

struct Answers {
  void OnAuth(int64_t code, const std::shared_ptr<TalkSessionInfo>& info) {
    codes.push_back(code);
    infos.push_back(info);
  }
  void OnRefresh(int64_t code, const std::string&) { codes.push_back(code); }
  std::vector<int64_t> codes;
  std::vector<std::shared_ptr<TalkSessionInfo>> infos;
};

vpb::ActiveResult Result(uint32_t uuid, const std::string& key, const std::string& r_key) {
  vpb::ActiveResult result;
  result.set_uuid(uuid);
  result.set_sessionkey(key);
  result.set_rkey(r_key);
  return result;
}

class TalkSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    bus_.AddObserver(&watcher_, NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED,
                     content::NotificationService::AllSources());
    info_ = std::make_shared<TalkSessionInfo>();
    backend_ = new RecordingBackend();
    session_ = new TalkSession(info_, backend_.get());
    session_->set_app_id("0123456789abcdefghi");
  }
  void TearDown() override {
    session_ = nullptr;
    backend_ = nullptr;
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  TalkSession::AuthCallback AuthAnswer() {
    return base::Bind(&Answers::OnAuth, base::Unretained(&answers_));
  }
  TalkSession::RefreshCallback RefreshAnswer() {
    return base::Bind(&Answers::OnRefresh, base::Unretained(&answers_));
  }
  void AuthSucceeds() {
    meeting::cgi::pb::PVMergeAuthResp cgi;
    cgi.set_code("act-code");
    session_->AuthCgiCompleted(0, kUserId, cgi);
    vpb::SCSDKActiveResp active;
    *active.mutable_result() = Result(77, "0123456789abcdef", "rk");
    session_->AuthCompleted(kUserId, 0, active);
  }

  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  AccountInfoWatcher watcher_;
  std::shared_ptr<TalkSessionInfo> info_;
  scoped_refptr<RecordingBackend> backend_;
  scoped_refptr<TalkSession> session_;
  Answers answers_;
};

TEST_F(TalkSessionTest, NeedAuthUntilOpenidUuinAndKeyAreAllSet) {
  struct Case {
    const char* openid;
    uint32_t uuin;
    const char* key;
    bool need;
  };
  const Case cases[] = {
      {"", 0, "", true},     {"1", 5, "", true},    {"1", 0, "k", true},
      {"", 5, "k", true},    {"1", 5, "k", false},
  };
  for (const Case& c : cases) {
    info_->set_openid(c.openid);
    info_->set_uuin(c.uuin);
    info_->set_session_key(c.key);
    EXPECT_EQ(c.need, session_->NeedAuth()) << c.openid << "/" << c.uuin << "/" << c.key;
  }
  scoped_refptr<TalkSession> without_record = new TalkSession(nullptr, backend_.get());
  EXPECT_TRUE(without_record->NeedAuth());
}

TEST_F(TalkSessionTest, ThreeConcurrentAuthsSendOneCgiAndGetThreeAnswers) {
  session_->Auth(AuthAnswer());
  session_->Auth(AuthAnswer());
  session_->Auth(AuthAnswer());
  ASSERT_EQ(1u, backend_->cgi_tasks.size());
  const auto* request =
      static_cast<const meeting::cgi::pb::PVMergeAuthReq*>(backend_->cgi_tasks[0]->info()->request.get());
  EXPECT_EQ("0123456789abcdefghi", request->appid());
  EXPECT_EQ(meeting::cgi::pb::CMD_SDK_Auth, backend_->cgi_tasks[0]->info()->cmd);

  meeting::cgi::pb::PVMergeAuthResp cgi;
  cgi.set_code("act-code");
  session_->AuthCgiCompleted(0, kUserId, cgi);
  EXPECT_EQ("act-code", info_->active_code());
  ASSERT_EQ(std::vector<int>{vpb::Cmd_CSSDKActiveReq}, backend_->Commands());
  EXPECT_TRUE(answers_.codes.empty());

  vpb::SCSDKActiveResp active;
  *active.mutable_result() = Result(77, "0123456789abcdef", "rk");
  session_->AuthCompleted(kUserId, 0, active);
  EXPECT_EQ((std::vector<int64_t>{0, 0, 0}), answers_.codes);
  for (const auto& info : answers_.infos)
    EXPECT_EQ(info_.get(), info.get());
  EXPECT_EQ(77u, info_->uuin());
  EXPECT_EQ("1688850001", info_->openid());
  EXPECT_EQ("rk", info_->r_key());
  EXPECT_FALSE(session_->NeedAuth());
  EXPECT_FALSE(session_->authing());
  // The chain goes on with a key refresh carrying the new key.
  ASSERT_EQ((std::vector<int>{vpb::Cmd_CSSDKActiveReq, vpb::Cmd_CSRefreshKeyReq}), backend_->Commands());
  EXPECT_TRUE(session_->refreshing_key());

  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, watcher_.records.size());
  EXPECT_EQ(77u, watcher_.records[0].uuin());
}

TEST_F(TalkSessionTest, FailuresReachEveryWaiterAndChangeNothing) {
  struct Case {
    const char* name;
    bool cgi_fails;
    int64_t error;
  };
  const Case cases[] = {
      {"CGI transport or result", true, -401},
      {"activation task failed", false, TalkSession::kTaskFailed},
      {"activation ret", false, 14001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers_ = Answers();
    backend_->voip_tasks.clear();
    session_->Auth(AuthAnswer());
    session_->Auth(AuthAnswer());
    if (c.cgi_fails) {
      session_->AuthCgiCompleted(c.error, kUserId, meeting::cgi::pb::PVMergeAuthResp());
    } else {
      session_->AuthCgiCompleted(0, kUserId, meeting::cgi::pb::PVMergeAuthResp());
      session_->AuthCompleted(kUserId, c.error, vpb::SCSDKActiveResp());
    }
    EXPECT_EQ((std::vector<int64_t>{c.error, c.error}), answers_.codes);
    EXPECT_EQ(0u, info_->uuin());
    EXPECT_FALSE(session_->authing());
    EXPECT_FALSE(session_->refreshing_key());
    EXPECT_TRUE(backend_->Commands().size() <= 1u);
  }
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(watcher_.records.empty());
  // A later caller starts a new exchange.
  session_->Auth(AuthAnswer());
  EXPECT_EQ(4u, backend_->cgi_tasks.size());
}

TEST_F(TalkSessionTest, DetachingTheBackendAnswersEveryWaiterAndALateAnswerReachesNothing) {
  info_->set_session_key("old-key");
  session_->Auth(AuthAnswer());
  session_->RefershKey(RefreshAnswer());
  session_->RefershCert(RefreshAnswer());
  ASSERT_EQ(1u, backend_->cgi_tasks.size());
  const std::vector<int> sent = backend_->Commands();

  session_->DetachBackend();
  // Their exchanges would be answered through the backend: the waiters
  // hear now.
  EXPECT_EQ((std::vector<int64_t>{TalkSession::kTaskFailed, TalkSession::kTaskFailed,
                                  TalkSession::kTaskFailed}),
            answers_.codes);
  EXPECT_FALSE(session_->authing());
  EXPECT_FALSE(session_->refreshing_key());
  EXPECT_FALSE(session_->refreshing_cert());

  // An answer that still arrives reaches neither the backend nor a waiter.
  meeting::cgi::pb::PVMergeAuthResp cgi;
  cgi.set_code("act-code");
  session_->AuthCgiCompleted(0, kUserId, cgi);
  EXPECT_EQ(3u, answers_.codes.size());
  EXPECT_EQ(sent, backend_->Commands());
  EXPECT_FALSE(session_->authing());
}

TEST_F(TalkSessionTest, ActivationWithoutResultSucceedsButStillNeedsAuth) {
  session_->Auth(AuthAnswer());
  session_->AuthCgiCompleted(0, kUserId, meeting::cgi::pb::PVMergeAuthResp());
  session_->AuthCompleted(kUserId, 0, vpb::SCSDKActiveResp());
  EXPECT_EQ(std::vector<int64_t>{0}, answers_.codes);
  EXPECT_TRUE(session_->NeedAuth());
  EXPECT_TRUE(session_->refreshing_key());
}

TEST_F(TalkSessionTest, AFailedKeyRefreshStartsNoCertRefreshAndAnnouncesNothing) {
  info_->set_session_key("old-key");
  session_->RefershKey(RefreshAnswer());
  session_->RefershKey(RefreshAnswer());
  ASSERT_EQ(std::vector<int>{vpb::Cmd_CSRefreshKeyReq}, backend_->Commands());
  session_->RefershKeyComlteted(5, vpb::SCRefreshKeyResp());
  EXPECT_EQ((std::vector<int64_t>{5, 5}), answers_.codes);
  EXPECT_EQ(std::vector<int>{vpb::Cmd_CSRefreshKeyReq}, backend_->Commands());
  EXPECT_EQ("old-key", info_->session_key());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(watcher_.records.empty());
}

TEST_F(TalkSessionTest, TheWholeChainUpdatesTheRecordAndAnnouncesEachStep) {
  AuthSucceeds();
  ASSERT_EQ(2u, backend_->voip_tasks.size());
  vpb::SCRefreshKeyResp key;
  *key.mutable_result() = Result(78, "fedcba9876543210", "rk2");
  session_->RefershKeyComlteted(0, key);
  // The session's own key refresh (empty callback) still ends the exchange.
  EXPECT_FALSE(session_->refreshing_key());
  EXPECT_EQ("1688850001", info_->openid());
  EXPECT_EQ(78u, info_->uuin());
  ASSERT_EQ(3u, backend_->voip_tasks.size());
  EXPECT_EQ(vpb::Cmd_CSRefreshCertReq, backend_->voip_tasks[2]->cmd());

  vpb::SCRefreshCertResp cert;
  cert.set_cert("cert-bytes");
  cert.set_certversion(3);
  session_->RefershCertComlteted(0, cert);
  EXPECT_EQ("cert-bytes", info_->cert_n());
  EXPECT_EQ(3u, info_->cert_ver());
  EXPECT_FALSE(session_->refreshing_cert());

  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(3u, watcher_.records.size());
  EXPECT_EQ(77u, watcher_.records[0].uuin());
  EXPECT_EQ(78u, watcher_.records[1].uuin());
  EXPECT_EQ("cert-bytes", watcher_.records[2].cert_n());
  // A task's later refresh starts a new exchange.
  session_->RefershKey(RefreshAnswer());
  EXPECT_EQ(4u, backend_->voip_tasks.size());
}

TEST_F(TalkSessionTest, ReplyBodiesThatDoNotParseAreFailures) {
  vpb::Head head;
  head.set_ret(0);
  vpb::SCRefreshCertResp good;
  good.set_cert("c");
  struct Case {
    const char* name;
    bool success;
    int ret;
    std::string body;
    int64_t want;
    bool parsed;
  };
  const Case cases[] = {
      {"good", true, 0, good.SerializeAsString(), 0, true},
      {"task failed", false, 0, good.SerializeAsString(), TalkSession::kTaskFailed, false},
      {"truncated body", true, 0, good.SerializeAsString().substr(0, 2), TalkSession::kTaskFailed, false},
      {"server ret", true, 14001, "", 14001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    head.set_ret(c.ret);
    vpb::SCRefreshCertResp reply;
    EXPECT_EQ(c.want, ParseSessionReply(vpb::Cmd_CSRefreshCertReq, head, c.success, c.body, &reply));
    EXPECT_EQ(c.parsed, reply.has_cert());
  }
}

}  // namespace
}  // namespace talk
