// LoginSessionCore: the login state machine of one account. It turns the
// account's ticket from the key provider into session keys with get_hkey,
// fetches the user's own record and the corporation configuration, hands
// the keys to the caller of the login and to every task that asked
// meanwhile, renews the login before its time to live runs out and slows
// relogins after failures. Its own CGIs (self info, corp info, QR-code
// login, ST exchange, logout) run on its dispatcher
// "lumora_login_dispatcher".
//
//   scoped_refptr<LoginSessionCore> core =
//       new LoginSessionCore(provider, keys, user, corp, session);
//   core->ResetDispatcher(shared_http);
//   core->LoginForSoloApp(vid, base::Bind(&OnLogin));
//   core->RequestLoginKeys(/*expired=*/false, base::Bind(&Task::OnKeys, task));
//
// States: 1 idle, 2 a result waits for the caller, 3 ST to be requested,
// 4 waiting for the provider, 5 get_hkey to be sent, 6 self info, 7 corp
// info, 8 get_hkey failed with pec 13, 9 failed, 10 logged in.
//
// Threading: client thread 7 only; the last release deletes it there.

#ifndef LOGIN_IM_LOGIN_LOGIN_SESSION_CORE_H_
#define LOGIN_IM_LOGIN_LOGIN_SESSION_CORE_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/sequenced_task_runner.h"
#include "base/timer/timer.h"
#include "common/lumora_thread.h"
#include "login/im_login/login_keys_provider.h"
#include "login/proto/login_keys.pb.h"
#include "login/session/auth_error.h"
#include "login/task/login_task.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

class GapHubLogicTCP;
class LoginSession;

class LoginSessionCore
    : public base::RefCountedThreadSafe<LoginSessionCore, LumoraThread::DeleteOnIOThread> {
 public:
  using AuthCallback = base::Callback<
      void(const AuthError&, const lumora::LoginKeys&, const CPlx_Jvk::UserInfo&)>;
  using QrCodeCallback = base::Callback<void(const AuthError&, int)>;
  using CgiTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

  enum State {
    STATE_IDLE = 1,
    STATE_RESULT_WAITING = 2,
    STATE_REQUEST_ST = 3,
    STATE_WAIT_PROVIDER = 4,
    STATE_SEND_HKEY = 5,
    STATE_SELF_INFO = 6,
    STATE_CORP_INFO = 7,
    STATE_HKEY_CGI_FAILED = 8,
    STATE_FAILED = 9,
    STATE_LOGGED_IN = 10,
  };

  // Stages of the results callers receive.
  static constexpr int32_t kStageProvider = 500;
  static constexpr int32_t kStageHkey = 600;
  // The services the ticket is asked for.
  static const char kLoginService[];
  static const char kAnnounceService[];

  // What a get_hkey request carries.
  struct HkeyRequest {
    std::string data_sign;
    int32_t key_id = 0;
    int32_t alg_id = 0;
    std::string name;
    std::string token;
    std::string outlook;
    std::string email;
    lumora::LoginKeys keys;
    bool user_triggered = false;
  };
  using HkeySender =
      base::Callback<void(const HkeyRequest&, const lumora::login::LoginTask::Callback&)>;
  using CgiSender = base::Callback<void(scoped_refptr<CgiTask>)>;

  LoginSessionCore(scoped_refptr<LoginKeysProvider> provider,
                   const lumora::LoginKeys& keys,
                   const CPlx_Jvk::UserInfo& user_info,
                   const CPlx_Jvk::CorpConfig& corp_config,
                   LoginSession* session);

  void Login(const std::string& text1, const std::string& text2, const AuthCallback& callback);
  void LoginForSoloApp(uint64_t vid, const AuthCallback& callback);
  void LoginByAndroid(const std::string& text1,
                      const std::string& text2,
                      const std::string& data_sign,
                      int32_t key_id,
                      int32_t alg_id,
                      const AuthCallback& callback);
  void CheckToken(const std::string& name, const std::string& token, const AuthCallback& callback);
  void CheckOutlook(const std::string& name, const std::string& outlook, const AuthCallback& callback);
  void SetUserInfo(const CPlx_Jvk::UserInfo& user_info);
  // The key request of protocol tasks; |expired|: the server rejected
  // the keys the task had.
  void RequestLoginKeys(bool expired, const AuthCallback& callback);

  // The core's own CGIs.
  void ResetDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> shared_http);
  void SetLongConnection(scoped_refptr<GapHubLogicTCP> connection);
  void LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback);
  void ExchangeSt(const AuthCallback& callback);
  void ExchangeSt(const std::string& service_id, const AuthCallback& callback);
  // Detaches the session; a user logout also sends the logout request.
  void Logout(bool user_logout, bool quit_app);
  // Answers the key requests still waiting for a login with a failure.
  void FailWaitingRequests();

  static std::string FormatProtocolError(const LoginError& error);
  // Cores constructed and not yet deleted, in the whole process: tests see
  // by it that a core let go went once its last request ended.
  static int64_t LiveCountForTesting();

  int state() const { return state_; }
  const lumora::LoginKeys& keys() const { return keys_; }
  const CPlx_Jvk::UserInfo& user_info() const { return *user_info_; }
  const CPlx_Jvk::CorpConfig& corp_config() const { return *corp_config_; }
  bool login_running() const { return login_running_; }
  int64_t relogin_interval() const { return relogin_interval_; }
  bool renewal_scheduled() const { return renew_timer_ && renew_timer_->IsRunning(); }
  network::CompoundCgiTaskDispatcher* dispatcher() const { return dispatcher_.get(); }

  // Replace how get_hkey and the other CGIs are sent.
  void SetHkeySenderForTesting(const HkeySender& sender) { hkey_sender_ = sender; }
  void SetCgiSenderForTesting(const CgiSender& sender) { cgi_sender_ = sender; }

 private:
  friend class base::RefCountedThreadSafe<LoginSessionCore, LumoraThread::DeleteOnIOThread>;
  friend struct LumoraThread::DeleteOnThread<LumoraThread::IO>;
  friend class base::DeleteHelper<LoginSessionCore>;
  ~LoginSessionCore();

  void StartLogin(const AuthCallback& callback);
  void Dispatch();
  void RunAuthCallback();
  void RequestSt();
  void OnRequestKeysFromProvider(const LoginError& result,
                                 const lumora::LoginKeys& keys,
                                 const CPlx_Jvk::UserInfo& user_info);
  void DoLogin();
  void OnLogin(const LoginError& result, const lumora::LoginKeys& reply_keys);
  void OnLoginCgiFailed();
  void NotifyLoginResult();
  void FlushCgiCallbacks(bool success);
  void ScheduleMo(bool restart);
  void OnRenewTimer();
  void OnSessionExpired();

  // Part of the core's own CGIs (login_session_core_cgis.cc).
  void GetLoginUserInfo();
  void OnGetLoginUserInfo(CgiTask* task, int pec);
  void DoGetCorpInfo();
  void OnGetCorpInfo(CgiTask* task, int pec);
  void OnLoginByQrCode(const QrCodeCallback& callback, CgiTask* task, int pec);
  void RequestExchangeSt(const std::string& service_id, bool named, const AuthCallback& callback);
  void OnExchangeSt(const AuthCallback& callback,
                    const LoginError& result,
                    const lumora::LoginKeys& keys,
                    const CPlx_Jvk::UserInfo& user_info);
  scoped_refptr<CgiTask> NewCgiTask(const google::protobuf::Message& request,
                                    google::protobuf::Message* response,
                                    int32_t cmd,
                                    const std::string& name);
  void SendCgi(scoped_refptr<CgiTask> task);
  void SendHkey(const HkeyRequest& request, const lumora::login::LoginTask::Callback& callback);

  static int64_t Now();

  std::string login_text1_;
  std::string login_text2_;
  std::string data_sign_;
  int32_t key_id_ = 0;
  int32_t alg_id_ = 0;
  AuthError stored_result_;
  AuthCallback auth_callback_;
  int state_ = STATE_IDLE;
  lumora::LoginKeys keys_;
  std::unique_ptr<CPlx_Jvk::UserInfo> user_info_;
  std::unique_ptr<CPlx_Jvk::CorpConfig> corp_config_;
  bool login_running_ = false;
  std::string account_name_;
  std::string token_;
  std::string outlook_;
  std::list<AuthCallback> cgi_callback_list_;
  scoped_refptr<network::CompoundCgiTaskDispatcher> dispatcher_;
  LoginSession* session_;
  scoped_refptr<LoginKeysProvider> provider_;
  int64_t last_success_time_ = 0;
  int64_t last_failure_time_ = 0;
  int64_t relogin_interval_;
  bool logged_in_before_ = false;
  bool force_refresh_ = false;
  bool user_triggered_ = false;
  std::unique_ptr<base::OneShotTimer> renew_timer_;
  HkeySender hkey_sender_;
  CgiSender cgi_sender_;
};

#endif  // LOGIN_IM_LOGIN_LOGIN_SESSION_CORE_H_
