// The login session and its core on virtual time: the key provider, the
// get_hkey request and the core's CGIs are scripted; the session's
// delegate records what reaches it on thread 0.

#include "login/im_login/login_session_core.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/auth/get_self_info_cgi.pb.h"
#include "login/im_login/login_session.h"
#include "login/im_login/login_session_delegate.h"
#include "login/proto/login_cgi.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "setting/proto/allconfig.pb.h"

namespace login_session_core_unittest {
namespace {

constexpr uint64_t kVid = 1688;

using Core = LoginSessionCore;

class ScriptedProvider final : public LoginKeysProvider {
 public:
  struct Ask {
    bool force;
    uint64_t vid;
    std::string service;
    KeysCallback callback;
  };
  void RequestLoginKeys(bool force, uint64_t vid, const std::string& service,
                        const KeysCallback& callback) override {
    asks.push_back({force, vid, service, callback});
  }
  void Kickout() override { ++kickouts; }
  void LoginComplete() override { ++completes; }
  const lumora::GrandLoginKeys* GetGrandLoginKeys() override { return nullptr; }
  std::string GetCaptchaTarget() override { return captcha; }
  void ClearCaptchaTarget() override { captcha.clear(); }

  // Answers the oldest request with a ticket.
  void AnswerTicket() {
    ASSERT_FALSE(asks.empty());
    Ask ask = asks.front();
    asks.erase(asks.begin());
    lumora::LoginKeys keys;
    keys.set_vid(ask.vid);
    keys.set_st("st-1");
    keys.set_sk2("sk2-1234567890ab");
    ask.callback.Run(LoginError(), keys, CPlx_Jvk::UserInfo());
  }
  void AnswerError(const LoginError& error) {
    ASSERT_FALSE(asks.empty());
    Ask ask = asks.front();
    asks.erase(asks.begin());
    ask.callback.Run(error, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
  }

  std::vector<Ask> asks;
  int kickouts = 0;
  int completes = 0;
  std::string captcha;

 private:
  ~ScriptedProvider() override = default;
};

class RecordingDelegate final : public LoginSessionDelegate {
 public:
  void SaveLoginKeys(const lumora::LoginKeys& keys) override {
    events.push_back("keys");
    saved_keys = keys;
  }
  void SaveUserInfo(const CPlx_Jvk::UserInfo& user_info) override {
    events.push_back("user");
    saved_user = user_info;
  }
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig&) override { events.push_back("corp"); }
  void LoginSuccess(bool user_triggered) override {
    events.push_back(user_triggered ? "success:user" : "success:task");
  }
  void OnCancel(int type, bool notify, const std::string& message, int code) override {
    events.push_back("cancel:" + std::to_string(type) + (notify ? ":notify" : ":quiet"));
    (void)message;
    (void)code;
  }
  void DeleteProfileData(int code) override { events.push_back("delete:" + std::to_string(code)); }

  bool Has(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event)
        return true;
    return false;
  }

  std::vector<std::string> events;
  lumora::LoginKeys saved_keys;
  CPlx_Jvk::UserInfo saved_user;
  base::WeakPtrFactory<LoginSessionDelegate> weak{this};
};

// What a login or key callback received.
struct Answer {
  int calls = 0;
  AuthError error;
  lumora::LoginKeys keys;
  CPlx_Jvk::UserInfo user;
};

void Record(Answer* answer, const AuthError& error, const lumora::LoginKeys& keys,
            const CPlx_Jvk::UserInfo& user) {
  ++answer->calls;
  answer->error = error;
  answer->keys = keys;
  answer->user = user;
}

void RecordOrder(std::vector<int>* order, int id, const AuthError& error,
                 const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&) {
  order->push_back(error.type == 0 ? id : -id);
}

// Records its turn and asks again from inside the callback.
void AskFromInside(Core* core, Answer* inner, std::vector<int>* order, const AuthError&,
                   const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&) {
  order->push_back(2);
  core->RequestLoginKeys(false, base::Bind(&Record, inner));
}

struct HkeyAsk {
  Core::HkeyRequest request;
  lumora::login::LoginTask::Callback callback;
};

class LoginSessionCoreTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    // The unanswered asks hold the core, which holds the provider; both are
    // deleted on client thread 7, which is this loop only until the end.
    provider_->asks.clear();
    hkeys_.clear();
    cgis_.clear();
    session_ = nullptr;
    provider_ = nullptr;
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // A session over |keys|; its core's network is scripted.
  void MakeSession(const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo& user = {}) {
    session_ = new LoginSession(provider_, keys, user, CPlx_Jvk::CorpConfig(),
                                delegate_.weak.GetWeakPtr(), nullptr);
    mock_->RunUntilIdle();
    Script(session_->core());
  }
  void Script(Core* core) {
    core->SetHkeySenderForTesting(base::Bind(&LoginSessionCoreTest::OnHkey, base::Unretained(this)));
    core->SetCgiSenderForTesting(base::Bind(&LoginSessionCoreTest::OnCgi, base::Unretained(this)));
  }
  Core* core() { return session_->core(); }
  void OnHkey(const Core::HkeyRequest& request, const lumora::login::LoginTask::Callback& callback) {
    hkeys_.push_back({request, callback});
  }
  void OnCgi(scoped_refptr<Core::CgiTask> task) { cgis_.push_back(task); }

  void AnswerHkey(const LoginError& error, const std::string& hkey = "hkey-1", int ttl = 7200) {
    ASSERT_FALSE(hkeys_.empty());
    HkeyAsk ask = hkeys_.front();
    hkeys_.erase(hkeys_.begin());
    lumora::LoginKeys reply = ask.request.keys;
    if (!hkey.empty()) {
      reply.set_hkey(hkey);
      reply.set_ttl(ttl);
    }
    ask.callback.Run(error, reply);
  }
  // Completes the oldest CGI of |name| after |fill| set its reply.
  template <typename Rsp>
  void AnswerCgi(const std::string& name, bool success, const std::function<void(Rsp*)>& fill) {
    ASSERT_FALSE(cgis_.empty());
    scoped_refptr<Core::CgiTask> task = cgis_.front();
    cgis_.erase(cgis_.begin());
    ASSERT_EQ(name, task->GetName());
    if (fill)
      fill(static_cast<Rsp*>(task->info()->response.get()));
    task->DoCallback(success);
    mock_->RunUntilIdle();
  }
  // Runs a login through provider and get_hkey to the self-info step.
  void LoginThroughHkey(Answer* answer) {
    core()->LoginForSoloApp(kVid, base::Bind(&Record, answer));
    provider_->AnswerTicket();
    AnswerHkey(LoginError());
  }
  void FinishLogin(uint64_t corpid = 0) {
    AnswerCgi<jvkauth::GetSelfInfoRsp>("GET_SELFINFO", true, [&](jvkauth::GetSelfInfoRsp* rsp) {
      rsp->mutable_info()->set_uin(kVid);
      rsp->mutable_info()->set_corpid(corpid);
    });
    if (corpid != 0) {
      AnswerCgi<CPlx_Jvk::GetAllConfigRsp>("GET_CORP_INFO", true,
                                           [](CPlx_Jvk::GetAllConfigRsp* rsp) { rsp->set_cmd(1003); });
    }
  }
  void LogIn() {
    Answer answer;
    LoginThroughHkey(&answer);
    FinishLogin();
    ASSERT_EQ(Core::STATE_LOGGED_IN, core()->state());
  }
  static lumora::LoginKeys ValidKeys(int ttl, int64_t timestamp) {
    lumora::LoginKeys keys;
    keys.set_vid(kVid);
    keys.set_sk2("sk2-1234567890ab");
    keys.set_hkey("hkey-0");
    keys.set_ttl(ttl);
    keys.set_login_timestamp(timestamp);
    return keys;
  }
  int64_t Now() const { return static_cast<int64_t>(base::Time::Now().ToTimeT()); }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  scoped_refptr<ScriptedProvider> provider_ = new ScriptedProvider();
  RecordingDelegate delegate_;
  scoped_refptr<LoginSession> session_;
  std::vector<HkeyAsk> hkeys_;
  std::vector<scoped_refptr<Core::CgiTask>> cgis_;
};

TEST_F(LoginSessionCoreTest, ValidKeysAreLoggedInAndAnswerAtOnce) {
  MakeSession(ValidKeys(7200, 0));
  EXPECT_EQ(Core::STATE_LOGGED_IN, core()->state());
  Answer answer;
  core()->RequestLoginKeys(false, base::Bind(&Record, &answer));
  EXPECT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ("hkey-0", answer.keys.hkey());
  EXPECT_TRUE(core()->renewal_scheduled());
  const base::TimeDelta first = mock_->NextPendingTaskDelay();
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(100));
  core()->RequestLoginKeys(false, base::Bind(&Record, &answer));
  EXPECT_EQ(first - base::TimeDelta::FromSeconds(100), mock_->NextPendingTaskDelay())
      << "a second request leaves the timer alone";
  EXPECT_TRUE(provider_->asks.empty());
}

TEST_F(LoginSessionCoreTest, RenewalDelays) {
  const struct {
    int ttl;
    int64_t age;
    int64_t delay;
  } kCases[] = {
      {7200, 0, 7200},   // the time to live from now
      {600, 0, 1800},    // at least 1800 s of life
      {7200, 3600, 3600},
      {7200, 7200, 60},  // due now: the shortest delay
      {7200, 10800, 60}, // overdue by an hour: soon, not in an hour
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "ttl " << c.ttl << " age " << c.age);
    MakeSession(ValidKeys(c.ttl, Now() - c.age));
    Answer answer;
    core()->RequestLoginKeys(false, base::Bind(&Record, &answer));
    EXPECT_EQ(base::TimeDelta::FromSeconds(c.delay), mock_->NextPendingTaskDelay());
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(c.delay - 1));
    EXPECT_TRUE(provider_->asks.empty());
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
    ASSERT_EQ(1u, provider_->asks.size()) << "the renewal asks for a fresh ticket";
    EXPECT_TRUE(provider_->asks[0].force);
    provider_->asks.clear();
    session_ = nullptr;
    mock_->RunUntilIdle();
  }
}

TEST_F(LoginSessionCoreTest, SoloAppLoginRunsProviderHkeySelfInfoAndCorpInfo) {
  MakeSession(lumora::LoginKeys());
  provider_->captcha = "who@example.test";
  Answer answer;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  ASSERT_EQ(1u, provider_->asks.size());
  EXPECT_FALSE(provider_->asks[0].force);
  EXPECT_EQ(kVid, provider_->asks[0].vid);
  EXPECT_EQ("lumora", provider_->asks[0].service);
  provider_->AnswerTicket();
  ASSERT_EQ(1u, hkeys_.size());
  EXPECT_EQ("st-1", hkeys_[0].request.keys.st());
  EXPECT_TRUE(hkeys_[0].request.user_triggered);
  EXPECT_EQ("who@example.test", hkeys_[0].request.email);
  AnswerHkey(LoginError());
  // The caller hears of the login when get_hkey answers.
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(600, answer.error.stage);
  EXPECT_EQ("hkey-1", answer.keys.hkey());
  EXPECT_EQ("", provider_->captcha);
  EXPECT_EQ(Core::STATE_SELF_INFO, core()->state());

  AnswerCgi<jvkauth::GetSelfInfoRsp>("GET_SELFINFO", true, [](jvkauth::GetSelfInfoRsp* rsp) {
    rsp->mutable_info()->set_uin(999);  // not the account's vid
    rsp->mutable_info()->set_corpid(77);
    rsp->mutable_info()->set_name("Ann");
  });
  EXPECT_EQ(kVid, core()->user_info().uin());
  ASSERT_EQ(1u, cgis_.size());
  const auto* corp_req = static_cast<const CPlx_Jvk::GetAllConfigReq*>(cgis_[0]->info()->request.get());
  EXPECT_EQ(1003u, corp_req->cmd());
  EXPECT_EQ(77u, corp_req->GetExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG).corpid());
  EXPECT_EQ(99, cgis_[0]->info()->cmd);
  AnswerCgi<CPlx_Jvk::GetAllConfigRsp>("GET_CORP_INFO", true, [](CPlx_Jvk::GetAllConfigRsp* rsp) {
    rsp->set_cmd(1003);
    rsp->MutableExtension(CPlx_Jvk::CMD_CORP_CONFIG)->set_personal_work_type(4);
  });
  EXPECT_EQ(Core::STATE_LOGGED_IN, core()->state());
  EXPECT_EQ(4u, core()->corp_config().personal_work_type());
  EXPECT_EQ(1, answer.calls) << "answered once";
  EXPECT_EQ(1, provider_->completes);
  EXPECT_TRUE(core()->renewal_scheduled());
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.Has("success:user"));
  EXPECT_TRUE(delegate_.Has("user"));
  EXPECT_TRUE(delegate_.Has("corp"));
  EXPECT_EQ(kVid, delegate_.saved_user.uin());
  EXPECT_EQ("hkey-1", delegate_.saved_keys.hkey());
}

TEST_F(LoginSessionCoreTest, SelfAndCorpInfoFailuresDoNotFailTheLogin) {
  MakeSession(lumora::LoginKeys());
  Answer answer;
  LoginThroughHkey(&answer);
  AnswerCgi<jvkauth::GetSelfInfoRsp>("GET_SELFINFO", false, nullptr);
  EXPECT_EQ(Core::STATE_LOGGED_IN, core()->state()) << "no corpid: no corp request";
  EXPECT_TRUE(cgis_.empty());

  CPlx_Jvk::UserInfo user;
  user.set_corpid(5);
  core()->SetUserInfo(user);
  CPlx_Jvk::CorpConfig before = core()->corp_config();
  Answer again;
  core()->RequestLoginKeys(true, base::Bind(&Record, &again));
  EXPECT_EQ(1, again.calls) << "60 s after a success the keys are current";
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(61));
  core()->RequestLoginKeys(true, base::Bind(&Record, &again));
  ASSERT_EQ(1u, provider_->asks.size());
  EXPECT_TRUE(provider_->asks[0].force);
  provider_->AnswerTicket();
  AnswerHkey(LoginError());
  AnswerCgi<jvkauth::GetSelfInfoRsp>("GET_SELFINFO", true,
                                     [](jvkauth::GetSelfInfoRsp* rsp) { rsp->mutable_info()->set_corpid(5); });
  AnswerCgi<CPlx_Jvk::GetAllConfigRsp>("GET_CORP_INFO", true,
                                       [](CPlx_Jvk::GetAllConfigRsp* rsp) { rsp->set_cmd(1002); });
  EXPECT_EQ(Core::STATE_LOGGED_IN, core()->state());
  EXPECT_EQ(before.SerializeAsString(), core()->corp_config().SerializeAsString());
  EXPECT_EQ(2, again.calls);
  EXPECT_EQ(0, again.error.type);
}

TEST_F(LoginSessionCoreTest, HkeyOutcomes) {
  const struct {
    const char* what;
    LoginError error;
    bool with_hkey;
    int32_t type;
    int32_t code;
    int state;
    const char* event;  // what reaches the delegate, or ""
  } kCases[] = {
      {"version disabled", LoginError(15, -5, "old"), false, 28, -5, Core::STATE_FAILED, "cancel:35:notify"},
      {"account forbidden", LoginError(16, -6), false, 12, -6, Core::STATE_FAILED, "cancel:31:notify"},
      {"token needed", LoginError(3001, 0), false, 11, 0, Core::STATE_RESULT_WAITING, ""},
      {"outlook", LoginError(3002, 0), false, 54, 0, Core::STATE_RESULT_WAITING, ""},
      {"outlook 3003", LoginError(3003, 0), false, 55, 0, Core::STATE_RESULT_WAITING, ""},
      {"outlook 3004", LoginError(3004, 0), false, 56, 0, Core::STATE_RESULT_WAITING, ""},
      {"outlook 3006", LoginError(3006, 0), false, 57, 0, Core::STATE_RESULT_WAITING, ""},
      {"logged out", LoginError(3007, 1), false, 108, 1, Core::STATE_FAILED, "cancel:17:quiet"},
      {"relogin", LoginError(3009, 2), false, 112, 2, Core::STATE_FAILED, "cancel:106:notify"},
      {"no hkey", LoginError(0, 0), false, 26, 1909, Core::STATE_FAILED, ""},
      {"cgi failed", LoginError(13, 7), false, 26, 7, Core::STATE_FAILED, ""},
      {"device forbidden before any success", LoginError(18020001, 3), false, 104, 3,
       Core::STATE_FAILED, "delete:9"},
      {"expired code", LoginError(100, -11002, "", -18040001), false, 24, -11002,
       Core::STATE_FAILED, "delete:-18040001"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    delegate_.events.clear();
    MakeSession(lumora::LoginKeys());
    scoped_refptr<Core> held = core();
    Answer answer;
    held->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
    provider_->AnswerTicket();
    AnswerHkey(c.error, c.with_hkey ? "hkey" : "");
    mock_->RunUntilIdle();
    ASSERT_EQ(1, answer.calls);
    EXPECT_EQ(c.type, answer.error.type);
    EXPECT_EQ(c.code, answer.error.code);
    EXPECT_EQ(600, answer.error.stage);
    EXPECT_TRUE(answer.keys.hkey().empty());
    EXPECT_EQ(c.state, held->state());
    if (*c.event)
      EXPECT_TRUE(delegate_.Has(c.event)) << testing::PrintToString(delegate_.events);
    else
      EXPECT_TRUE(delegate_.events.empty()) << testing::PrintToString(delegate_.events);
    session_ = nullptr;
    held = nullptr;
    mock_->RunUntilIdle();
  }
}

TEST_F(LoginSessionCoreTest, DeviceRefusalsAfterASuccessCancelTheSession) {
  const struct {
    int32_t pec;
    int32_t type;
    const char* event;
  } kCases[] = {
      {18020000, 107, "cancel:84:notify"},
      {18020001, 104, "cancel:85:notify"},
      {18020002, 105, "cancel:86:notify"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pec);
    delegate_.events.clear();
    MakeSession(lumora::LoginKeys());
    LogIn();
    scoped_refptr<Core> held = core();
    Answer answer;
    held->CheckToken("name", "token", base::Bind(&Record, &answer));
    provider_->AnswerTicket();
    ASSERT_EQ("token", hkeys_[0].request.token);
    AnswerHkey(LoginError(c.pec, 0), "");
    mock_->RunUntilIdle();
    EXPECT_EQ(c.type, answer.error.type);
    EXPECT_TRUE(delegate_.Has(c.event)) << testing::PrintToString(delegate_.events);
    EXPECT_NE(held.get(), core()) << "a fresh core";
    EXPECT_EQ(Core::STATE_IDLE, core()->state());
    EXPECT_TRUE(session_->cancelled());
    session_ = nullptr;
    held = nullptr;
    mock_->RunUntilIdle();
  }
}

TEST_F(LoginSessionCoreTest, FailedLoginsSlowTheNextOnes) {
  MakeSession(lumora::LoginKeys());
  LogIn();
  for (int i = 0; i < 2; ++i) {
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(100));
    Answer answer;
    core()->RequestLoginKeys(true, base::Bind(&Record, &answer));
    provider_->AnswerTicket();
    AnswerHkey(LoginError(13, 5), "");
    EXPECT_EQ(100, answer.error.type) << "queued requests fail with the login";
    EXPECT_EQ(999, answer.error.code);
  }
  EXPECT_EQ(12, core()->relogin_interval());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(12));
  Answer refused;
  core()->RequestLoginKeys(false, base::Bind(&Record, &refused));
  EXPECT_EQ(1, refused.calls);
  EXPECT_EQ(100, refused.error.type);
  EXPECT_EQ(1909, refused.error.code);
  EXPECT_TRUE(provider_->asks.empty());
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
  Answer tried;
  core()->RequestLoginKeys(false, base::Bind(&Record, &tried));
  EXPECT_EQ(0, tried.calls);
  ASSERT_EQ(1u, provider_->asks.size()) << "13 s after the failure a login starts";
  provider_->AnswerTicket();
  AnswerHkey(LoginError());
  FinishLogin();
  EXPECT_EQ(10, core()->relogin_interval());
  EXPECT_EQ(0, tried.error.type);
}

TEST_F(LoginSessionCoreTest, QueuedRequestsAreAnsweredInOrderAndLaterOnesQueueAnew) {
  MakeSession(lumora::LoginKeys());
  LogIn();
  mock_->FastForwardBy(base::TimeDelta::FromSeconds(100));
  std::vector<int> order;
  core()->RequestLoginKeys(true, base::Bind(&RecordOrder, &order, 1));
  Answer inner;
  scoped_refptr<Core> held = core();
  core()->RequestLoginKeys(false, base::Bind(&AskFromInside, held.get(), &inner, &order));
  core()->RequestLoginKeys(false, base::Bind(&RecordOrder, &order, 3));
  provider_->AnswerTicket();
  AnswerHkey(LoginError());
  EXPECT_TRUE(order.empty()) << "answered when the whole login ends";
  FinishLogin();
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
  EXPECT_EQ(1, inner.calls) << "the inner request was answered from state 10";
}

TEST_F(LoginSessionCoreTest, ACoreThatNeverLoggedInKeepsRequestsUntilItDies) {
  MakeSession(lumora::LoginKeys());
  scoped_refptr<Core> held = core();
  Answer expired;
  held->RequestLoginKeys(true, base::Bind(&Record, &expired));
  EXPECT_EQ(100, expired.error.type);
  EXPECT_EQ(1909, expired.error.code);

  Answer waiting;
  Answer login;
  held->LoginForSoloApp(kVid, base::Bind(&Record, &login));
  held->RequestLoginKeys(false, base::Bind(&Record, &waiting));
  provider_->AnswerTicket();
  AnswerHkey(LoginError(100, 4), "");
  EXPECT_EQ(26, login.error.type);
  EXPECT_EQ(0, waiting.calls) << "kept for the next successful login";
  held->RequestLoginKeys(false, base::Bind(&Record, &waiting));
  EXPECT_EQ(0, waiting.calls);
  session_ = nullptr;
  held = nullptr;
  mock_->RunUntilIdle();
  EXPECT_EQ(2, waiting.calls);
  EXPECT_EQ(100, waiting.error.type);
  EXPECT_EQ(999, waiting.error.code);
}

TEST_F(LoginSessionCoreTest, WaitingForATokenCheckAnswersTheQueuedRequests) {
  MakeSession(lumora::LoginKeys());
  Answer login;
  Answer queued;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &login));
  core()->RequestLoginKeys(false, base::Bind(&Record, &queued));
  provider_->AnswerTicket();
  AnswerHkey(LoginError(3001, 0), "");
  EXPECT_EQ(11, login.error.type) << "the caller hears at once";
  EXPECT_EQ(Core::STATE_RESULT_WAITING, core()->state());
  EXPECT_TRUE(core()->login_running());
  ASSERT_EQ(1, queued.calls) << "not left waiting for a check that may never come";
  EXPECT_EQ(100, queued.error.type);
  EXPECT_EQ(999, queued.error.code);

  Answer check;
  core()->CheckToken("", "t", base::Bind(&Record, &check));
  EXPECT_EQ(10, check.error.type);
  EXPECT_EQ(10, check.error.code);
  core()->CheckToken("name", "t", base::Bind(&Record, &check));
  ASSERT_EQ(1u, provider_->asks.size()) << "both texts move it on";
  // The dying core answers the pending check: before |check| goes.
  provider_->asks.clear();
  session_ = nullptr;
  mock_->RunUntilIdle();
}

TEST_F(LoginSessionCoreTest, ProviderAnswers) {
  // No ticket from the provider, but a local one: log in with it.
  lumora::LoginKeys local;
  local.set_vid(kVid);
  local.set_st("local-st");
  local.set_sk2("sk2-1234567890ab");
  MakeSession(local);
  Answer answer;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  provider_->AnswerError(LoginError(8000, 0));
  ASSERT_EQ(1u, hkeys_.size());
  EXPECT_EQ("local-st", hkeys_[0].request.keys.st());
  // That core answers the waiting login when it goes: while |answer| is.
  hkeys_.clear();

  // Without a local ticket the login fails with the provider's result.
  MakeSession(lumora::LoginKeys());
  Answer failed;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &failed));
  provider_->AnswerError(LoginError(8000, 0));
  EXPECT_EQ(26, failed.error.type);
  EXPECT_EQ(500, failed.error.stage);

  // A ticket without keys.
  MakeSession(lumora::LoginKeys());
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &failed));
  provider_->AnswerError(LoginError(0, 0));
  EXPECT_EQ(26, failed.error.type);
  EXPECT_EQ(1909, failed.error.code);

  // An expired grand session ends the account's session.
  delegate_.events.clear();
  MakeSession(lumora::LoginKeys());
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &failed));
  provider_->AnswerError(LoginError(100, -2007));
  EXPECT_EQ(24, failed.error.type);
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.Has("cancel:17:notify"));
}

TEST_F(LoginSessionCoreTest, LoginCallsOnALoggedInCoreAnswerAtOnce) {
  MakeSession(ValidKeys(7200, 0));
  Answer answer;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  EXPECT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_TRUE(provider_->asks.empty());
  EXPECT_TRUE(hkeys_.empty());
}

TEST_F(LoginSessionCoreTest, APendingCallerHearsWhenTheCoreDies) {
  MakeSession(lumora::LoginKeys());
  Answer first;
  Answer second;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &first));
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &second));
  session_ = nullptr;
  provider_->asks.clear();
  mock_->RunUntilIdle();
  EXPECT_EQ(0, first.calls) << "replaced by the second call, never run";
  ASSERT_EQ(1, second.calls);
  EXPECT_EQ(26, second.error.type);
  EXPECT_EQ(999, second.error.code);
}

// Sets the result a task records when its reply fails.
struct TaskErrorAccess : Core::CgiTask {
  using Core::CgiTask::set_error;
};

void SetTaskError(Core::CgiTask* task, int32_t code, const std::string& message) {
  (task->*&TaskErrorAccess::set_error)(code, message);
}

TEST_F(LoginSessionCoreTest, WorkFinishingAfterTheSessionIsGoneReachesNoSession) {
  MakeSession(lumora::LoginKeys());
  Answer answer;
  core()->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  session_ = nullptr;  // the pending provider call keeps the core alive
  mock_->RunUntilIdle();
  delegate_.events.clear();
  provider_->AnswerTicket();
  AnswerHkey(LoginError());
  mock_->RunUntilIdle();
  EXPECT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_TRUE(delegate_.events.empty()) << testing::PrintToString(delegate_.events);
}

void RecordQr(AuthError* out, int* device, const AuthError& error, int type) {
  *out = error;
  *device = type;
}

TEST_F(LoginSessionCoreTest, QrCodeLoginMapsItsErrorCodes) {
  const struct {
    int32_t errcode;
    int32_t type;
  } kCases[] = {{-12001, 13}, {-12005, 17}, {-12010, 22}, {-11015, 106}, {-12016, 114}, {-5, 26}};
  MakeSession(ValidKeys(7200, 0));
  for (const auto& c : kCases) {
    AuthError error;
    int device = 0;
    core()->LoginByQrCode("qr-key", 2, base::Bind(&RecordQr, &error, &device));
    ASSERT_EQ(1u, cgis_.size());
    const auto* req = static_cast<const CPlx_Jvk::LoginByQrcodeReq*>(cgis_[0]->info()->request.get());
    EXPECT_EQ("qr-key", req->qrcode_key());
    EXPECT_EQ("6", req->cli_info().app_id());
    EXPECT_EQ(kVid, req->cli_info().vid());
    EXPECT_EQ(36, cgis_[0]->info()->cmd);
    SetTaskError(cgis_[0].get(), c.errcode, "no");
    AnswerCgi<CPlx_Jvk::LoginByQrcodeRsp>("LOGIN_BY_QRCODE", false, [](CPlx_Jvk::LoginByQrcodeRsp* rsp) {
      rsp->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_IOS);
    });
    EXPECT_EQ(c.type, error.type) << c.errcode;
    EXPECT_EQ(0, error.code);
    EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_IOS, device);
  }
}

TEST_F(LoginSessionCoreTest, ExchangeSt) {
  MakeSession(lumora::LoginKeys());
  Answer answer;
  core()->ExchangeSt(base::Bind(&Record, &answer));
  EXPECT_EQ(26, answer.error.type) << "no vid";
  EXPECT_EQ(1909, answer.error.code);
  EXPECT_TRUE(provider_->asks.empty());

  MakeSession(ValidKeys(7200, 0));
  core()->ExchangeSt("svc", base::Bind(&Record, &answer));
  ASSERT_EQ(1u, provider_->asks.size());
  EXPECT_TRUE(provider_->asks[0].force);
  EXPECT_EQ("svc", provider_->asks[0].service);
  provider_->AnswerTicket();
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ("st-1", answer.keys.st());
  EXPECT_EQ("hkey-0", core()->keys().hkey()) << "the core's own keys stay";

  delegate_.events.clear();
  Answer expired;
  core()->ExchangeSt(base::Bind(&Record, &expired));
  EXPECT_EQ("lumora_announce", provider_->asks[0].service);
  provider_->AnswerError(LoginError(100, -2009));
  mock_->RunUntilIdle();
  EXPECT_EQ(0, expired.calls);
  EXPECT_TRUE(delegate_.Has("cancel:17:notify"));
}

TEST_F(LoginSessionCoreTest, LogoutRequestAndTimer) {
  MakeSession(ValidKeys(7200, 0));
  scoped_refptr<Core> held = core();
  Answer answer;
  held->RequestLoginKeys(false, base::Bind(&Record, &answer));
  ASSERT_TRUE(held->renewal_scheduled());
  held->Logout(false, false);
  EXPECT_FALSE(held->renewal_scheduled());
  EXPECT_TRUE(cgis_.empty()) << "not a user logout: nothing sent";

  MakeSession(ValidKeys(7200, 0));
  held = core();
  held->Logout(true, true);
  ASSERT_EQ(1u, cgis_.size());
  EXPECT_EQ("LOGOUT", cgis_[0]->GetName());
  EXPECT_EQ(11, cgis_[0]->info()->cmd);
  EXPECT_EQ(3, cgis_[0]->transport_option());
  EXPECT_TRUE(static_cast<const CPlx_Jvk::LoginOutReq*>(cgis_[0]->info()->request.get())->b_app_quit_real());
}

// The session's cancel table.
TEST_F(LoginSessionCoreTest, CancelTable) {
  const struct {
    int type;
    int head;
    const char* event;
    const char* deleted;  // "" for none
    int kickouts;
  } kCases[] = {
      {1, 0, "cancel:17:quiet", "", 0},
      {2, 0, "cancel:16:notify", "", 1},
      {2, -18040001, "cancel:16:notify", "delete:2", 1},
      {3, 0, "cancel:17:notify", "", 1},
      {4, 0, "cancel:31:notify", "", 1},
      {5, 0, "cancel:35:notify", "", 1},
      {6, 0, "cancel:17:notify", "", 1},
      {7, 0, "cancel:17:notify", "", 0},
      {8, 0, "cancel:84:notify", "delete:8", 1},
      {9, 0, "cancel:85:notify", "delete:9", 1},
      {10, 0, "cancel:86:notify", "", 1},
      {11, 0, "cancel:106:notify", "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " head " << c.head);
    delegate_.events.clear();
    provider_->kickouts = 0;
    MakeSession(ValidKeys(7200, 0));
    LoginSessionCore* old_core = core();
    session_->Cancel(c.type, "msg", 5, c.head, false);
    mock_->RunUntilIdle();
    EXPECT_TRUE(delegate_.Has(c.event)) << testing::PrintToString(delegate_.events);
    if (*c.deleted)
      EXPECT_TRUE(delegate_.Has(c.deleted));
    else
      EXPECT_EQ(1u, delegate_.events.size()) << testing::PrintToString(delegate_.events);
    EXPECT_EQ(c.kickouts, provider_->kickouts);
    EXPECT_NE(old_core, core());
    EXPECT_EQ(Core::STATE_IDLE, core()->state());
    EXPECT_TRUE(core()->keys().hkey().empty());
    EXPECT_EQ(kVid, core()->keys().vid());
    EXPECT_EQ(c.type != 7, session_->cancelled());
    Script(core());
    session_ = nullptr;
    mock_->RunUntilIdle();
  }
}

TEST_F(LoginSessionCoreTest, RepeatedCancels) {
  MakeSession(ValidKeys(7200, 0));
  session_->Cancel(3, "", 0);
  mock_->RunUntilIdle();
  Script(core());
  LoginSessionCore* after_first = core();
  delegate_.events.clear();
  session_->Cancel(3, "", 0);
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.events.empty()) << "a second cancel only logs";
  EXPECT_EQ(after_first, core());

  // A logout goes through even now, and sends its request.
  session_->Cancel(1, "", 0, 0, false);
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.Has("cancel:17:quiet"));
  ASSERT_EQ(1u, cgis_.size());
  EXPECT_EQ("LOGOUT", cgis_[0]->GetName());
  Script(core());

  // A new login lowers the flag: the next cancel is handled.
  delegate_.events.clear();
  cgis_.clear();
  LogIn();
  EXPECT_FALSE(session_->cancelled());
  session_->Cancel(3, "", 0);
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.Has("cancel:17:notify"));

  // A corporation update does not raise the flag.
  MakeSession(ValidKeys(7200, 0));
  session_->Cancel(7, "", 0);
  delegate_.events.clear();
  session_->Cancel(3, "", 0);
  mock_->RunUntilIdle();
  EXPECT_TRUE(delegate_.Has("cancel:17:notify"));
}

TEST_F(LoginSessionCoreTest, RelaysToAGoneDelegateAreDropped) {
  std::unique_ptr<RecordingDelegate> gone(new RecordingDelegate());
  session_ = new LoginSession(provider_, ValidKeys(7200, 0), CPlx_Jvk::UserInfo(),
                              CPlx_Jvk::CorpConfig(), gone->weak.GetWeakPtr(), nullptr);
  session_->Cancel(3, "", 0);
  gone.reset();
  mock_->RunUntilIdle();  // the posted OnCancel finds no delegate
  SUCCEED();
}

}  // namespace
}  // namespace login_session_core_unittest
