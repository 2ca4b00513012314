/*
 * Drives one account's login as a state machine: Dispatch runs the step for state_, and a step's
 * result sets the next state and dispatches again. A login asks the provider for a ticket, trades
 * it for an hkey, loads the user and corporation records and ends in NotifyLoginResult. Two kinds
 * of caller wait on it: auth_callback_ holds the one login caller, cgi_callback_list_ the tasks
 * that need keys. login_running_ makes key requests join a running login instead of starting a
 * second one. After a success a timer renews the keys through the same path as an expired-key
 * report.
 */
#include "login/im_login/login_session_core.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/time/time.h"
#include "login/im_login/login_session.h"
#include "login/login_util.h"
#include "login/task/get_hkey_task.h"

namespace {

// Seconds that must pass after a failed login CGI before a key request tries again;
// OnLoginCgiFailed raises the working value and a success restores this one.
constexpr int64_t kDefaultReloginInterval = 10;
// An expired-key report this soon after a login is not believed.
constexpr int64_t kFreshLoginSeconds = 61;
// Seconds; a shorter ttl, or none, is raised to this.
constexpr int64_t kMinLifetime = 1800;
constexpr int64_t kMinRenewDelay = 60;

// Results the core makes itself: (type, code).
constexpr int32_t kTypeToken = 10;
constexpr int32_t kTypeOutlook = 54;
constexpr int32_t kTypeFailed = 26;
constexpr int32_t kTypeKeysRefused = 100;
constexpr int32_t kTypeSessionExpired = 24;
constexpr int32_t kCodeNoKeys = 1909;
constexpr int32_t kCodeGone = 999;

// Server answers of get_hkey that the core handles by pec.
constexpr int32_t kPecLoginCgiFailed = 13;
constexpr int32_t kPecAppVersionDisabled = 15;
constexpr int32_t kPecAccountForbid = 16;
constexpr int32_t kPecNeedToken = 3001;
constexpr int32_t kPecCheckOutlook = 3002;
constexpr int32_t kPecCheckOutlook3 = 3003;
constexpr int32_t kPecCheckOutlook4 = 3004;
constexpr int32_t kPecCheckOutlook6 = 3006;
constexpr int32_t kPecLogout = 3007;
constexpr int32_t kPecRelogin = 3009;
// Read from the provider's answer, not from get_hkey: the core then tries the ticket it already
// holds.
constexpr int32_t kPecProviderNoTicket = 8000;
constexpr int32_t kPecDeviceCleared = 18020000;
constexpr int32_t kPecDeviceForbidden = 18020001;
constexpr int32_t kPecDeviceBound = 18020002;

constexpr int32_t kCodeVerifyToken = 3000;
// From here on the values are matched against error_code, not pec.
constexpr int32_t kCodeKickedOut = -11002;
constexpr int32_t kCodeKickedOutElsewhere = -11004;
constexpr int32_t kCodeDeleteData = -200001;
// This code and the next are matched in the provider's answer, where they end the session.
constexpr int32_t kCodeSessionExpired = -2007;
constexpr int32_t kCodeSessionExpired2 = -2009;
// Matched against detail_type. The session compares the head code it is given with the same value,
// so the two constants must stay equal.
constexpr int32_t kHeadDeleteProfile = -18040001;

AuthError Failure(int32_t type, int32_t code) {
  return AuthError(type, code);
}

void OnRenewFinished(const AuthError& /*error*/,
                     const lumora::LoginKeys& /*keys*/,
                     const CPlx_Jvk::UserInfo& /*user_info*/) {
  LOG(INFO) << "续期成功 ";
}

// Cores are built on thread 7 and, in tests, on the test's thread.
std::atomic<int64_t> g_live_cores{0};

}  // namespace

const char LoginSessionCore::kLoginService[] = "lumora";
const char LoginSessionCore::kAnnounceService[] = "lumora_announce";

// Valid stored keys put the core straight into STATE_LOGGED_IN without a request. Keys marked
// check_token park it with a (10, 10) failure that the next RunAuthCallback delivers.
LoginSessionCore::LoginSessionCore(scoped_refptr<LoginKeysProvider> provider,
                                   const lumora::LoginKeys& keys,
                                   const CPlx_Jvk::UserInfo& user_info,
                                   const CPlx_Jvk::CorpConfig& corp_config,
                                   LoginSession* session)
    : keys_(keys),
      user_info_(new CPlx_Jvk::UserInfo(user_info)),
      corp_config_(new CPlx_Jvk::CorpConfig(corp_config)),
      session_(session),
      provider_(std::move(provider)),
      relogin_interval_(kDefaultReloginInterval) {
  g_live_cores.fetch_add(1);
  if (LoginUtil::IsLoginKeysValid(keys_)) {
    logged_in_before_ = true;
    state_ = STATE_LOGGED_IN;
  } else if (keys_.check_token()) {
    state_ = STATE_RESULT_WAITING;
    stored_result_ = Failure(kTypeToken, kTypeToken);
  }
}

// Requests in flight hold a reference to the core, so none is pending here, but callers may still
// be waiting. They get a failure, not silence: the login caller (26, 999), the queued tasks (100,
// 999).
LoginSessionCore::~LoginSessionCore() {
  LOG(INFO) << "LoginSessionCore都析构了: " << keys_.vid();
  if (!auth_callback_.is_null()) {
    LOG(WARNING) << "LoginSessionCore都析构了，auth_callback_还存在！";
    AuthCallback callback = std::move(auth_callback_);
    auth_callback_.Reset();
    callback.Run(Failure(kTypeFailed, kCodeGone), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
  }
  if (!cgi_callback_list_.empty()) {
    LOG(WARNING) << "LoginSessionCore都析构了，cgi_callback_list size: " << cgi_callback_list_.size();
    FlushCgiCallbacks(false);
  }
  // Counted down last, after the callbacks have run.
  g_live_cores.fetch_sub(1);
}

// static
int64_t LoginSessionCore::LiveCountForTesting() {
  return g_live_cores.load();
}

// static
int64_t LoginSessionCore::Now() {
  return static_cast<int64_t>(base::Time::Now().ToTimeT());
}

// static
std::string LoginSessionCore::FormatProtocolError(const LoginError& error) {
  // The leading :: picks the free function; without it the member would call itself.
  return ::FormatProtocolError(error);
}

void LoginSessionCore::Login(const std::string& text1,
                             const std::string& text2,
                             const AuthCallback& callback) {
  login_text1_ = text1;
  login_text2_ = text2;
  StartLogin(callback);
}

// The vid goes into keys_ because RequestSt reads it there to ask the provider for the ticket.
void LoginSessionCore::LoginForSoloApp(uint64_t vid, const AuthCallback& callback) {
  keys_.set_vid(vid);
  StartLogin(callback);
}

void LoginSessionCore::LoginByAndroid(const std::string& text1,
                                      const std::string& text2,
                                      const std::string& data_sign,
                                      int32_t key_id,
                                      int32_t alg_id,
                                      const AuthCallback& callback) {
  login_text1_ = text1;
  login_text2_ = text2;
  // OnLogin does not clear these three values, so the get_hkey of a later renewal sends them
  // again.
  data_sign_ = data_sign;
  key_id_ = key_id;
  alg_id_ = alg_id;
  StartLogin(callback);
}

void LoginSessionCore::StartLogin(const AuthCallback& callback) {
  // A login call replaces the caller of a running one, unrun.
  auth_callback_ = callback;
  // A logged-in core keeps its state, and Dispatch answers the caller at once with the current
  // keys. While a login is running the new caller just takes over its result.
  if (state_ != STATE_LOGGED_IN && !login_running_) {
    login_running_ = true;
    state_ = STATE_REQUEST_ST;
  }
  LOG(INFO) << "login begin " << state_;
  // Travels with the get_hkey request and into LoginSuccess; OnLogin resets it so that a later
  // renewal does not count as the user's.
  user_triggered_ = true;
  Dispatch();
}

// Answers a login that ended with a token demand. The login starts over from the ticket, with the
// name and token added to get_hkey. An empty name or token makes no request: the caller gets (10,
// 10) before this returns.
void LoginSessionCore::CheckToken(const std::string& name,
                                  const std::string& token,
                                  const AuthCallback& callback) {
  account_name_ = name;
  token_ = token;
  // A request carries either a token or an outlook value, so setting one clears the other.
  outlook_.clear();
  auth_callback_ = callback;
  if (!account_name_.empty() && !token_.empty()) {
    state_ = STATE_REQUEST_ST;
  } else {
    stored_result_ = Failure(kTypeToken, kTypeToken);
    state_ = STATE_RESULT_WAITING;
  }
  user_triggered_ = true;
  Dispatch();
}

// Works as CheckToken does, with (54, 54) as the failure for an empty name or value.
void LoginSessionCore::CheckOutlook(const std::string& name,
                                    const std::string& outlook,
                                    const AuthCallback& callback) {
  account_name_ = name;
  outlook_ = outlook;
  token_.clear();
  auth_callback_ = callback;
  if (!account_name_.empty() && !outlook_.empty()) {
    state_ = STATE_REQUEST_ST;
  } else {
    stored_result_ = Failure(kTypeOutlook, kTypeOutlook);
    state_ = STATE_RESULT_WAITING;
  }
  user_triggered_ = true;
  Dispatch();
}

void LoginSessionCore::SetUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  user_info_->CopyFrom(user_info);
}

// Steps may finish inside this call. With no provider, for example, RequestSt answers itself, the
// state becomes STATE_FAILED and a nested Dispatch notifies the caller, all before Login returns.
// Set every member a step reads before calling it.
void LoginSessionCore::Dispatch() {
  switch (state_) {
    case STATE_IDLE:
      LOG(INFO) << "LoginSessionCore初始状态，等待用户登录! cgi_callback_list size: "
                << cgi_callback_list_.size();
      // RequestLoginKeys sets this flag before it dispatches. If it stayed set on an idle core,
      // StartLogin would take a login to be running and never leave STATE_IDLE. The queued request
      // stays in the list for that login.
      login_running_ = false;
      break;
    case STATE_RESULT_WAITING:
      RunAuthCallback();
      break;
    case STATE_REQUEST_ST:
      RequestSt();
      break;
    // A second login call can dispatch while the ticket is awaited; doing nothing here avoids
    // asking the provider twice.
    case STATE_WAIT_PROVIDER:
      break;
    case STATE_SEND_HKEY:
      DoLogin();
      break;
    case STATE_SELF_INFO:
      GetLoginUserInfo();
      break;
    case STATE_CORP_INFO:
      DoGetCorpInfo();
      break;
    case STATE_HKEY_CGI_FAILED:
      OnLoginCgiFailed();
      break;
    case STATE_FAILED:
    case STATE_LOGGED_IN:
      NotifyLoginResult();
      break;
    default:
      LOG(WARNING) << "LoginSessionCore状态错误！state: " << state_;
      break;
  }
}

void LoginSessionCore::RunAuthCallback() {
  if (auth_callback_.is_null())
    return;
  // Taken out of the member first, so the callback can start another login without its new
  // callback being lost.
  AuthCallback callback = std::move(auth_callback_);
  auth_callback_.Reset();
  callback.Run(stored_result_, keys_, *user_info_);
}

void LoginSessionCore::RequestSt() {
  LOG(INFO) << "login request st " << keys_.vid();
  // Set before the provider is called, because it may answer within the call and move the state
  // on.
  state_ = STATE_WAIT_PROVIDER;
  if (!provider_) {
    // Without a provider there is no ticket to log in with.
    LOG(ERROR) << "LoginSessionCore RequestSt without a provider! vid: " << keys_.vid();
    // An empty answer takes the normal failure path: no st and no sk2 give (26, 1909).
    OnRequestKeysFromProvider(LoginError(), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    return;
  }
  // The bound reference keeps the core alive until the provider answers, even if its owner lets it
  // go.
  provider_->RequestLoginKeys(
      force_refresh_, keys_.vid(), kLoginService,
      base::Bind(&LoginSessionCore::OnRequestKeysFromProvider,
                 scoped_refptr<LoginSessionCore>(this)));
}

void LoginSessionCore::OnRequestKeysFromProvider(const LoginError& result,
                                                 const lumora::LoginKeys& keys,
                                                 const CPlx_Jvk::UserInfo& /*user_info*/) {
  LOG(INFO) << "login got st " << keys_.vid();
  stored_result_ = LoginUtil::ToAuthError(result, kStageProvider);
  if (result.pec == kPecProviderNoTicket) {
    LOG(WARNING) << "vid login got st error, check local st: " << keys_.vid()
                 << ", local st size: " << keys_.st().size() << ", sk2 size: " << keys_.sk2().size();
    // The provider has no ticket, so a complete st and sk2 pair from an earlier login is tried;
    // with either one empty the login fails.
    state_ = !keys_.st().empty() && !keys_.sk2().empty() ? STATE_SEND_HKEY : STATE_FAILED;
  } else if (result.pec == 0 && !keys.st().empty() && !keys.sk2().empty()) {
    lumora::LoginKeys copy(keys);
    // CopyFrom replaces the whole message, so the core's own soc_version is carried over first.
    copy.set_soc_version(keys_.soc_version());
    keys_.CopyFrom(copy);
    state_ = STATE_SEND_HKEY;
  } else {
    state_ = STATE_FAILED;
    LOG(WARNING) << "LoginSessionCore OnRequestKeysFromProvider failed! st size: " << keys.st().size()
                 << " sk2 size: " << keys.sk2().size()
                 << " LoginError: " << FormatProtocolError(result);
    if (result.error_code == kCodeSessionExpired || result.error_code == kCodeSessionExpired2) {
      stored_result_.type = kTypeSessionExpired;
      // Cancels the session, which installs a new core. This one still dispatches below, so that
      // its own callers hear of the failure.
      OnSessionExpired();
    } else if (result.pec == 0) {
      // pec 0 without a ticket would otherwise reach the caller with no error code of its own.
      stored_result_.type = kTypeFailed;
      stored_result_.code = kCodeNoKeys;
    }
  }
  Dispatch();
}

// The state stays STATE_SEND_HKEY until OnLogin moves it.
void LoginSessionCore::DoLogin() {
  HkeyRequest request;
  request.data_sign = data_sign_;
  request.key_id = key_id_;
  request.alg_id = alg_id_;
  request.name = account_name_;
  request.token = token_;
  request.outlook = outlook_;
  // OnLogin clears the captcha target after a success, so a failed attempt sends it again.
  request.email = provider_ ? provider_->GetCaptchaTarget() : std::string();
  request.keys = keys_;
  request.user_triggered = user_triggered_;
  SendHkey(request,
           base::Bind(&LoginSessionCore::OnLogin, scoped_refptr<LoginSessionCore>(this)));
  LOG(INFO) << "user_trigger_login: " << user_triggered_;
}

// A set hkey_sender_ takes the request in place of the real task and has to run the callback
// itself.
void LoginSessionCore::SendHkey(const HkeyRequest& request,
                                const lumora::login::LoginTask::Callback& callback) {
  if (!hkey_sender_.is_null()) {
    hkey_sender_.Run(request, callback);
    return;
  }
  scoped_refptr<lumora::login::GetHkeyTask> task = new lumora::login::GetHkeyTask(
      request.data_sign, static_cast<uint32_t>(request.key_id), static_cast<uint32_t>(request.alg_id),
      request.name, request.token, request.outlook, request.email, request.keys,
      request.user_triggered, dispatcher_, callback);
  task->Start();
}

// Sorts the get_hkey answer into one branch. Nearly all the pec checks come before the error_code
// checks, so a pec that matches decides even if error_code would match too. Each branch sets
// state_, and the Dispatch at the end acts on it.
void LoginSessionCore::OnLogin(const LoginError& result, const lumora::LoginKeys& reply_keys) {
  LOG(WARNING) << "LoginSessionCore OnLogin finish! LoginError: " << FormatProtocolError(result);
  // These belong to one attempt; left in place they would go out again with the next renewal.
  account_name_.clear();
  token_.clear();
  outlook_.clear();
  stored_result_ = LoginUtil::ToAuthError(result, kStageHkey);
  const int32_t pec = result.pec;
  const int32_t head_code = result.detail_type;
  // Cancelling makes the session replace this core. The rest of OnLogin then runs on the old one,
  // kept alive by the reference bound into the callback.
  auto cancel = [this, &result](int type, int32_t head) {
    if (session_)
      session_->Cancel(type, result.error_msg, result.error_code, head, false);
  };

  if (pec == 0 && !reply_keys.hkey().empty()) {
    // MergeFrom overwrites just the fields the reply has set, so the provider's st and sk2 survive
    // unless the reply brings new ones.
    keys_.MergeFrom(reply_keys);
    logged_in_before_ = true;
    last_success_time_ = Now();
    relogin_interval_ = kDefaultReloginInterval;
    LOG(INFO) << "登录成功！更新重新登录时间为: " << relogin_interval_ << "s! vid: " << keys_.vid();
    if (provider_)
      provider_->ClearCaptchaTarget();
    if (session_) {
      // This also makes the session accept cancels again.
      session_->SaveLoginKeys(keys_);
      session_->LoginSuccess(user_triggered_);
    }
    // The login caller is answered here, before the user and corporation records are loaded.
    // login_running_ is still set, so a key request made inside the callback waits for the end of
    // the sequence.
    RunAuthCallback();
    state_ = STATE_SELF_INFO;
  } else if (pec == kPecAppVersionDisabled) {
    LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_APP_VERSION_DISABLED LoginError: "
                 << FormatProtocolError(result);
    cancel(5, 0);
    stored_result_.type = 28;
    state_ = STATE_FAILED;
  } else if (pec == kPecAccountForbid) {
    LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_ACCOUNT_FORBID LoginError: "
                 << FormatProtocolError(result);
    // The one branch that passes the head code on, so the session can also delete the profile when
    // it is -18040001.
    cancel(4, head_code);
    stored_result_.type = 12;
    state_ = STATE_FAILED;
  } else if (pec == kPecNeedToken || pec == kPecCheckOutlook || pec == kPecCheckOutlook3 ||
             pec == kPecCheckOutlook4 || pec == kPecCheckOutlook6) {
    if (pec == kPecNeedToken) {
      LOG(WARNING) << "LoginSessionCore OnLogin failed! LoginError: " << FormatProtocolError(result);
      stored_result_.type = 11;
    } else {
      LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_CHECKOUTLOOK" << ", PEC:" << pec
                   << ", LoginError: " << FormatProtocolError(result);
      // pec 3003, 3004 and 3006 become 55, 56 and 57; 3002 is what remains and becomes 54.
      stored_result_.type = pec == kPecCheckOutlook3 ? 55
                            : pec == kPecCheckOutlook4 ? 56
                            : pec == kPecCheckOutlook6 ? 57
                                                        : 54;
    }
    state_ = STATE_RESULT_WAITING;
    // The core now waits for a token or outlook check that may never come:
    // the tasks that asked for keys are not left waiting with it.
    FlushCgiCallbacks(false);
  } else if (pec == kPecLogout) {
    cancel(1, 0);
    state_ = STATE_FAILED;
  } else if (pec == kPecRelogin) {
    LOG(WARNING) << "LoginSessionCore OnLogin failed! " << FormatProtocolError(result);
    cancel(11, 0);
    state_ = STATE_FAILED;
  } else if (logged_in_before_ &&
             (pec == kPecDeviceCleared || pec == kPecDeviceForbidden || pec == kPecDeviceBound)) {
    // Reached only if this core has logged in before. On a first login these answers do not cancel
    // the session; they end in a later branch, where a forbidden device asks for profile deletion
    // with code 9.
    if (pec == kPecDeviceCleared) {
      LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_DEVICE_CLEARED LoginError: "
                   << FormatProtocolError(result);
      cancel(8, 0);
      stored_result_.type = 107;
    } else if (pec == kPecDeviceForbidden) {
      LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_DEVICE_FORBIDDEN LoginError: "
                   << FormatProtocolError(result);
      cancel(9, 0);
      stored_result_.type = 104;
    } else {
      LOG(WARNING) << "LoginSessionCore OnLogin failed! PEC_DEVICE_BIND_BY_OTHER LoginError: "
                   << FormatProtocolError(result);
      cancel(10, 0);
      stored_result_.type = 105;
    }
    state_ = STATE_FAILED;
  } else if (result.error_code == kCodeVerifyToken && logged_in_before_) {
    LOG(WARNING) << "LoginSessionCore OnLogin failed! Request Verify Token after login succeed, "
                    "LoginError: "
                 << FormatProtocolError(result);
    // A demand for verification after an earlier success is treated as an expired session, not as
    // a step of the login.
    stored_result_.type = kTypeSessionExpired;
    state_ = STATE_FAILED;
    OnSessionExpired();
  } else if (result.error_code == kCodeKickedOut || result.error_code == kCodeKickedOutElsewhere) {
    LOG(WARNING) << "OnLogin failed " << result.error_code << " head error code:" << head_code;
    // Asked for directly, because OnSessionExpired cancels with head code 0 and the session would
    // not delete on that.
    if (head_code == kHeadDeleteProfile && session_)
      session_->DeleteProfileData(kHeadDeleteProfile);
    stored_result_.type = kTypeSessionExpired;
    state_ = STATE_FAILED;
    OnSessionExpired();
  } else {
    if (session_) {
      if (result.error_code == kCodeDeleteData && head_code == kHeadDeleteProfile)
        session_->DeleteProfileData(kHeadDeleteProfile);
      else if (pec == kPecDeviceForbidden)
        session_->DeleteProfileData(9);
    }
    LOG(WARNING) << "LoginSessionCore OnLogin failed! LoginError: " << FormatProtocolError(result);
    if (pec == 0) {
      // pec 0 gets here when the reply had no hkey, so the result needs an error of its own.
      stored_result_.type = kTypeFailed;
      stored_result_.code = kCodeNoKeys;
    }
    // pec 13 takes the detour through OnLoginCgiFailed, which lengthens the retry wait; other
    // failures here leave it as it is.
    state_ = pec == kPecLoginCgiFailed ? STATE_HKEY_CGI_FAILED : STATE_FAILED;
  }
  user_triggered_ = false;
  Dispatch();
}

// The first failure raises the interval from 10 to 11. A key request 11 seconds later is still
// refused, one after 12 seconds asks for a new ticket. The next failure makes it 12.
void LoginSessionCore::OnLoginCgiFailed() {
  last_failure_time_ = Now();
  relogin_interval_ += 1;
  LOG(WARNING) << "登录CGI失败！更新重新登录时间间隔为: " << relogin_interval_ << "s";
  state_ = STATE_FAILED;
  Dispatch();
}

void LoginSessionCore::NotifyLoginResult() {
  // Both flags drop before any callback runs, so a request made inside one is judged afresh and
  // not queued behind a finished login.
  login_running_ = false;
  force_refresh_ = false;
  // Fixed here because a callback below may change state_.
  const bool success = state_ == STATE_LOGGED_IN;
  if (success)
    LOG(INFO) << "小账户登录成功 " << keys_.vid() << ", tll " << keys_.ttl();
  // After a full login OnLogin has already answered the caller. A callback is left here after a
  // failure, or when Login was called on a logged-in core.
  if (!auth_callback_.is_null()) {
    AuthCallback callback = std::move(auth_callback_);
    auth_callback_.Reset();
    if (success) {
      if (session_)
        session_->LoginSuccess(false);
      callback.Run(AuthError(), keys_, *user_info_);
    } else {
      LOG(INFO) << "小账户登录失败 回调, " << keys_.vid();
      callback.Run(stored_result_, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    }
  }
  if (success) {
    if (session_)
      session_->SaveLoginKeys(keys_);
    // Restarts the timer, since the keys may carry a new timestamp and ttl.
    ScheduleMo(true);
  }
  // Until a first success the queued tasks stay queued through failed logins, waiting for the user
  // to get in.
  if (logged_in_before_) {
    FlushCgiCallbacks(success);
  } else {
    LOG(INFO) << "登录尚未成功过，继续缓存cgi callback! 当前数量: " << cgi_callback_list_.size();
  }
  if (provider_)
    provider_->LoginComplete();
}

// Ends the queued key requests alone; a running login and its auth_callback_ go on.
void LoginSessionCore::FailWaitingRequests() {
  if (!cgi_callback_list_.empty())
    LOG(WARNING) << "LoginSessionCore ends " << cgi_callback_list_.size()
                 << " waiting key requests, vid: " << keys_.vid();
  FlushCgiCallbacks(false);
}

void LoginSessionCore::FlushCgiCallbacks(bool success) {
  // Requests made from inside a callback go to the new list.
  std::list<AuthCallback> callbacks;
  callbacks.swap(cgi_callback_list_);
  for (const AuthCallback& callback : callbacks) {
    if (callback.is_null())
      continue;
    if (success) {
      // Copies, because a callback may start a login that changes keys_ while it still reads its
      // arguments.
      const lumora::LoginKeys keys(keys_);
      const CPlx_Jvk::UserInfo user_info(*user_info_);
      callback.Run(AuthError(), keys, user_info);
    } else {
      callback.Run(Failure(kTypeKeysRefused, kCodeGone), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    }
  }
}

// Answers from the current keys, refuses, or queues the callback and starts a login. The callback
// may run before this returns. expired means the caller's keys were rejected, so a fresh ticket is
// forced unless the last login is too recent.
void LoginSessionCore::RequestLoginKeys(bool expired, const AuthCallback& callback) {
  // Even an expired report just waits here: the running login will bring newer keys.
  if (login_running_) {
    LOG(INFO) << "login session core正在执行登录任务，请求将待登录任务完成后回调。state: " << state_
              << " cgi callback list size: " << cgi_callback_list_.size();
    cgi_callback_list_.push_back(callback);
    return;
  }
  const int64_t now = Now();
  if (expired) {
    if (!logged_in_before_) {
      LOG(WARNING) << "登录没有成功过就有task通知登录态过期！完全不符合逻辑，直接返回失败！vid: "
                   << keys_.vid();
      if (!callback.is_null())
        callback.Run(Failure(kTypeKeysRefused, kCodeNoKeys), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
      return;
    }
    // The wall clock can be set back, so the distance is taken in either direction. With a login
    // at 1000, a report at 1040 gets the current keys back and one at 1061 starts a new login.
    const int64_t since = now > last_success_time_ ? now - last_success_time_ : last_success_time_ - now;
    if (since < kFreshLoginSeconds) {
      LOG(INFO) << "上次成功登录距离此次请求只过去了" << since
                << "s，登录态应该没有过期，直接返回当前登录态! vid: " << keys_.vid();
      if (!callback.is_null())
        callback.Run(AuthError(), keys_, *user_info_);
      return;
    }
    LOG(INFO) << "登录态过期了，尝试重新换取ST! vid: " << keys_.vid() << " login type: " << keys_.login_type();
    state_ = STATE_REQUEST_ST;
    // Stays set until NotifyLoginResult, so the provider is asked for a new ticket and not a
    // cached one.
    force_refresh_ = true;
  } else if (state_ == STATE_LOGGED_IN) {
    if (!callback.is_null())
      callback.Run(AuthError(), keys_, *user_info_);
    // A core built from stored keys has not been through NotifyLoginResult, so its first key
    // request starts the renewal timer. A timer that exists is left alone.
    ScheduleMo(false);
    return;
  } else if (state_ == STATE_FAILED && !logged_in_before_) {
    // No login has succeeded yet, so the request waits for one and does not start it.
    cgi_callback_list_.push_back(callback);
    return;
  } else if (state_ == STATE_FAILED) {
    if (now - last_failure_time_ <= relogin_interval_) {
      LOG(WARNING) << "Task请求登录态，上次登录失败！时间间隔小于 " << relogin_interval_
                   << "s，直接返回失败！ vid: " << keys_.vid();
      if (!callback.is_null())
        callback.Run(Failure(kTypeKeysRefused, kCodeNoKeys), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
      return;
    }
    LOG(INFO) << "Task请求登录态，上次登录失败！尝试重新获取ST！vid: " << keys_.vid();
    state_ = STATE_REQUEST_ST;
  }
  // Queued before Dispatch, which may finish the login and empty the list within the call.
  cgi_callback_list_.push_back(callback);
  login_running_ = true;
  Dispatch();
}

// The wait is timestamp plus lifetime minus now. Timestamp 1000, ttl 7200 and now 2000 give 6200
// seconds; with now at 9000 the sum is -800 and the floor of 60 applies. A ttl of 600 counts as
// 1800.
void LoginSessionCore::ScheduleMo(bool restart) {
  if (state_ != STATE_LOGGED_IN)
    return;
  if (renew_timer_ && !restart)
    return;
  const int64_t now = Now();
  const int64_t base = keys_.login_timestamp() != 0 ? keys_.login_timestamp() : now;
  const int64_t lifetime = keys_.ttl() >= kMinLifetime ? keys_.ttl() : kMinLifetime;
  // A login older than its lifetime renews soon, not as far in the
  // future as it is overdue.
  const int64_t delay = std::max(base + lifetime - now, kMinRenewDelay);
  LOG(INFO) << delay << "秒后续期" << keys_.vid();
  renew_timer_.reset(new base::OneShotTimer());
  // TimeDelta counts microseconds in 64 bits, so a larger number of seconds would not fit; such a
  // wait becomes the maximum.
  const int64_t max_seconds = std::numeric_limits<int64_t>::max() / 1000000;
  const base::TimeDelta wait = delay >= max_seconds ? base::TimeDelta::Max()
                                                    : base::TimeDelta::FromSeconds(delay);
  // The core owns the timer and destroying it cancels the task, so an unretained pointer is
  // enough. A counted reference would have the core keep itself alive.
  renew_timer_->Start(FROM_HERE, wait,
                      base::Bind(&LoginSessionCore::OnRenewTimer, base::Unretained(this)));
}

// Goes through the expired path, so it obeys the same rules as a task's report: it joins a running
// login, and a success schedules the next renewal.
void LoginSessionCore::OnRenewTimer() {
  LOG(INFO) << "开始续期 " << keys_.vid();
  RequestLoginKeys(true, base::Bind(&OnRenewFinished));
}

// Tells the session alone. Callers of this core are answered by the Dispatch that follows in the
// calling method.
void LoginSessionCore::OnSessionExpired() {
  if (session_)
    session_->Cancel(3, std::string(), 0, 0, false);
}
