// The login service on client thread 0 with its back end on thread 7,
// both on the test's loop; the session's network is scripted.

#include "login/login_service.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_service_impl.h"
#include "common/service/service_context.h"
#include "common/service/service_notifier.h"
#include "common/service/service_test_util.h"
#include "gtest/gtest.h"
#include "login/im_login/login_keys_provider.h"
#include "login/im_login/login_session_core.h"
#include "login/login_foreground_flag.h"
#include "login/proto/login_cgi.pb.h"
#include "protocol/common/io_context.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace login_service_unittest {
namespace {

constexpr uint64_t kServiceVid = 31;

class ServiceTicketProvider final : public LoginKeysProvider {
 public:
  void RequestLoginKeys(bool, uint64_t vid, const std::string&, const KeysCallback& callback) override {
    lumora::LoginKeys keys;
    keys.set_vid(vid);
    keys.set_st("st");
    keys.set_sk2("sk2-1234567890ab");
    callback.Run(LoginError(), keys, CPlx_Jvk::UserInfo());
  }
  void Kickout() override {}
  void LoginComplete() override {}
  const lumora::GrandLoginKeys* GetGrandLoginKeys() override { return nullptr; }
  std::string GetCaptchaTarget() override { return std::string(); }
  void ClearCaptchaTarget() override {}

 private:
  ~ServiceTicketProvider() override = default;
};

class Context final : public service::ServiceContext, public protocol::IOContext {
 public:
  // service::ServiceContext:
  const CPlx_Jvk::CorpConfig& GetCorpConfig() override { return corp_; }
  protocol::IOContext* GetIOContext() override { return this; }
  service::ServiceNotifier* GetServiceNotifier() override { return &notifier; }
  const std::list<service::ServiceBase*>& GetServices() override { return services_; }
  service::ServiceBase* GetBusinessService(uint64_t) override { return nullptr; }
  base::FilePath GetProfilePath() override { return base::FilePath(); }
  const CPlx_Jvk::UserInfo& GetUserInfo() override { return user_; }
  // protocol::IOContext:
  scoped_refptr<LoginSession> GetLoginSession() override { return session; }
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override { return nullptr; }
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override { return nullptr; }
  void ClearLoginKeys() override { ++keys_cleared; }

  scoped_refptr<LoginSession> session;
  service::ServiceNotifier notifier;
  int keys_cleared = 0;

 private:
  CPlx_Jvk::CorpConfig corp_;
  CPlx_Jvk::UserInfo user_;
  std::list<service::ServiceBase*> services_;
};

class Events final : public LoginServiceBackend::LoginServiceBackendDelegate {
 public:
  void OnLoginSucceeded() override { ++logins; }
  void OnLogoutStarted() override { ++logouts; }
  int logins = 0;
  int logouts = 0;
  base::WeakPtrFactory<LoginServiceBackend::LoginServiceBackendDelegate> weak{this};
};

// A caller of the service that may go away before its answer.
class Caller final {
 public:
  void OnLogin(const AuthError& error, const lumora::LoginKeys& keys, const CPlx_Jvk::UserInfo&) {
    ++calls;
    type = error.type;
    vid = keys.vid();
  }
  int calls = 0;
  int type = -1;
  uint64_t vid = 0;
  base::WeakPtrFactory<Caller> weak{this};
};

void CountEvent(int* count, const std::shared_ptr<service::ServiceNotifier::Record>&, const void*) {
  ++*count;
}

class LoginServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    bus_.reset(new content::NotificationServiceImpl());
    MakeSession(lumora::LoginKeys());
    service_.reset(new LoginService(&context_));
    service_->SetDelegate(events_.weak.GetWeakPtr());
    context_.notifier.Register(LoginService::kEventLogout, base::Bind(&CountEvent, &logout_events_));
  }
  void TearDown() override {
    service_.reset();
    // The held tasks reach the session, which is deleted on client thread
    // 7: this loop, only until the end of the test.
    cgis_.clear();
    context_.session = nullptr;
    base::RunLoop().RunUntilIdle();
    SetLoginForegroundFlag(true);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  void MakeSession(const lumora::LoginKeys& keys) {
    context_.session = new LoginSession(new ServiceTicketProvider(), keys, CPlx_Jvk::UserInfo(),
                                        CPlx_Jvk::CorpConfig(), nullptr, nullptr);
    base::RunLoop().RunUntilIdle();
    Script();
  }
  void Script() {
    LoginSessionCore* core = context_.session->core();
    core->SetCgiSenderForTesting(base::Bind(&LoginServiceTest::OnCgi, base::Unretained(this)));
    core->SetHkeySenderForTesting(base::Bind(&LoginServiceTest::OnHkey, base::Unretained(this)));
  }
  void OnCgi(scoped_refptr<LoginSessionCore::CgiTask> task) { cgis_.push_back(task); }
  void OnHkey(const LoginSessionCore::HkeyRequest& request,
              const lumora::login::LoginTask::Callback& callback) {
    lumora::LoginKeys keys = request.keys;
    keys.set_hkey("hkey");
    callback.Run(LoginError(), keys);
  }
  // The logout requests sent so far, by their quit flag.
  std::vector<bool> LogoutRequests() const {
    std::vector<bool> quits;
    for (const auto& task : cgis_) {
      if (task->GetName() == "LOGOUT")
        quits.push_back(static_cast<const CPlx_Jvk::LoginOutReq*>(task->info()->request.get())->b_app_quit_real());
    }
    return quits;
  }

  base::MessageLoopForIO loop_;
  ScopedThreadZero thread_zero_;
  std::unique_ptr<content::NotificationServiceImpl> bus_;
  Context context_;
  Events events_;
  std::unique_ptr<LoginService> service_;
  std::vector<scoped_refptr<LoginSessionCore::CgiTask>> cgis_;
  int logout_events_ = 0;
};

TEST_F(LoginServiceTest, ADismissedCorporationLogsOutWithoutQuitting) {
  int source = 0;
  content::NotificationService::current()->Notify(
      LoginService::kNotificationCorpDismissed, content::NotificationSource(&source),
      content::NotificationDetails());
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, logout_events_);
  EXPECT_EQ(1, context_.keys_cleared);
  EXPECT_EQ(std::vector<bool>{false}, LogoutRequests());
  EXPECT_EQ(1, events_.logouts);
  EXPECT_TRUE(context_.session->cancelled());

  // Other notifications change nothing.
  content::NotificationService::current()->Notify(34, content::NotificationSource(&source),
                                                   content::NotificationDetails());
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, logout_events_);
}

TEST_F(LoginServiceTest, LogoutOfACancelledSessionStillClearsAndSends) {
  context_.session->Cancel(LoginSession::CANCEL_SESSION_EXPIRED, "", 0);
  Script();
  service_->Logout(true);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, logout_events_);
  EXPECT_EQ(1, context_.keys_cleared);
  EXPECT_EQ(std::vector<bool>{true}, LogoutRequests());
}

TEST_F(LoginServiceTest, ApplicationStatesSetTheForegroundFlag) {
  const struct {
    int state;
    bool foreground;
  } kSteps[] = {{1, false}, {4, false}, {0, true}, {1, false}, {3, true}, {1, false}, {2, true}, {4, true}};
  for (const auto& step : kSteps) {
    service_->OnAppStateChanged(step.state);
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(step.foreground, GetLoginForegroundFlag()) << "state " << step.state;
  }
}

TEST_F(LoginServiceTest, SoloAppLoginAnswersOnTheCallersThread) {
  Caller caller;
  service_->LoginForSoloApp(kServiceVid, base::Bind(&Caller::OnLogin, caller.weak.GetWeakPtr()));
  EXPECT_EQ(0, caller.calls) << "posted, not run inline";
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, caller.calls);
  EXPECT_EQ(0, caller.type);
  EXPECT_EQ(kServiceVid, caller.vid);
  EXPECT_EQ(1, events_.logins);
}

TEST_F(LoginServiceTest, ASuccessWithoutVidIsAFailure) {
  Caller caller;
  service_->LoginForSoloApp(0, base::Bind(&Caller::OnLogin, caller.weak.GetWeakPtr()));
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, caller.calls);
  EXPECT_EQ(26, caller.type);
  EXPECT_EQ(0, events_.logins);
}

TEST_F(LoginServiceTest, AnAnswerForAGoneCallerIsDropped) {
  std::unique_ptr<Caller> caller(new Caller());
  service_->LoginForSoloApp(kServiceVid, base::Bind(&Caller::OnLogin, caller->weak.GetWeakPtr()));
  caller.reset();
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, events_.logins) << "the login completed on thread 7";
}

TEST_F(LoginServiceTest, AServiceWithoutSessionAnswersNothing) {
  Context empty;
  empty.session = nullptr;
  LoginService lonely(&empty);
  Caller caller;
  lonely.LoginForSoloApp(kServiceVid, base::Bind(&Caller::OnLogin, caller.weak.GetWeakPtr()));
  lonely.Logout(false);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, caller.calls);
  EXPECT_EQ(1, empty.keys_cleared);
}

}  // namespace
}  // namespace login_service_unittest
