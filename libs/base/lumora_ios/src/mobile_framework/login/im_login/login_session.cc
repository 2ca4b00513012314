/*
 * Keeps the login core of one account, passes calls down to it and posts its results up to the
 * delegate. Requests go straight to core_; results come back through the relay methods, which post
 * to the task runner captured at construction. Cancel logs the core out, clears the keys and
 * installs a new core, so the session object itself survives and can log in again. kick_out_ links
 * the two directions: a cancel sets it to silence later ones, and newly saved keys lower it.
 */
#include "login/im_login/login_session.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "login/im_login/login_keys_provider.h"
#include "login/im_login/login_session_core.h"
#include "login/im_login/login_session_delegate.h"
#include "login/login_util.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace {

// A cancel that carries this head error code also deletes the profile data, whatever its type.
constexpr int kHeadDeleteProfile = -18040001;

// The notification a cancel of |type| sends, and whether it is sent.
struct CancelNotice {
  int notification;
  bool notify;
};

// Logout and the default share notification 17 and differ in notify alone. CANCEL_CORP_UPDATED has
// no case here, so it gets {17, true}.
CancelNotice NoticeFor(int type) {
  switch (type) {
    case LoginSession::CANCEL_LOGOUT:
      return {17, false};
    case LoginSession::CANCEL_KICKED_OUT:
      return {16, true};
    case LoginSession::CANCEL_ACCOUNT_FORBIDDEN:
      return {31, true};
    case LoginSession::CANCEL_VERSION_DISABLED:
      return {35, true};
    case LoginSession::CANCEL_DEVICE_CLEARED:
      return {84, true};
    case LoginSession::CANCEL_DEVICE_FORBIDDEN:
      return {85, true};
    case LoginSession::CANCEL_DEVICE_BOUND_ELSEWHERE:
      return {86, true};
    case LoginSession::CANCEL_RELOGIN:
      return {106, true};
    default:
      return {17, true};
  }
}

// Both references are bound into the posted task, so the core and the dispatcher live until it has
// run.
void SetDispatcherOnCore(scoped_refptr<LoginSessionCore> core,
                         scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  core->ResetDispatcher(std::move(dispatcher));
}

}  // namespace

LoginSession::LoginSession(scoped_refptr<LoginKeysProvider> provider,
                           const lumora::LoginKeys& keys,
                           const CPlx_Jvk::UserInfo& user_info,
                           const CPlx_Jvk::CorpConfig& corp_config,
                           base::WeakPtr<LoginSessionDelegate> delegate,
                           scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher)
    : http_dispatcher_(std::move(http_dispatcher)),
      provider_(std::move(provider)),
      delegate_(std::move(delegate)),
      keys_(keys) {
  // The relays depend on this runner: on a thread without one delegate_runner_ stays null,
  // CanRelay is false and results are dropped instead of posted.
  if (base::ThreadTaskRunnerHandle::IsSet())
    delegate_runner_ = base::ThreadTaskRunnerHandle::Get();
  core_ = new LoginSessionCore(provider_, keys_, user_info, corp_config, this);
  // The core belongs to the IO thread and this constructor runs on the delegate's, hence the post.
  // A login has to come after this task, because the core gets its dispatcher in it.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE,
                         base::Bind(&SetDispatcherOnCore, core_, http_dispatcher_));
}

LoginSession::LoginSession() = default;

LoginSession::~LoginSession() {
  // The core outlives the session only through its pending work, which
  // must not reach a session that is gone.
  if (core_)
    core_->Logout(false, false);
}

// The forwards expect a core, which the public constructor and MakeCore provide; a session from
// the protected constructor has none.
void LoginSession::Login(const std::string& text1,
                         const std::string& text2,
                         const KeysCallback& callback) {
  core_->Login(text1, text2, callback);
}

void LoginSession::LoginForSoloApp(uint64_t vid, const KeysCallback& callback) {
  core_->LoginForSoloApp(vid, callback);
}

void LoginSession::LoginByAndroid(const std::string& text1,
                                  const std::string& text2,
                                  const std::string& data_sign,
                                  int32_t key_id,
                                  int32_t alg_id,
                                  const KeysCallback& callback) {
  core_->LoginByAndroid(text1, text2, data_sign, key_id, alg_id, callback);
}

void LoginSession::LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback) {
  core_->LoginByQrCode(key, type, callback);
}

void LoginSession::CheckToken(const std::string& name,
                              const std::string& token,
                              const KeysCallback& callback) {
  core_->CheckToken(name, token, callback);
}

void LoginSession::CheckOutlook(const std::string& name,
                                const std::string& outlook,
                                const KeysCallback& callback) {
  core_->CheckOutlook(name, outlook, callback);
}

void LoginSession::ExchangeSt(const KeysCallback& callback) {
  core_->ExchangeSt(callback);
}

void LoginSession::ExchangeSt(const std::string& service_id, const KeysCallback& callback) {
  core_->ExchangeSt(service_id, callback);
}

void LoginSession::SetUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  core_->SetUserInfo(user_info);
}

void LoginSession::RequestLoginKeys(bool expired, const KeysCallback& callback) {
  core_->RequestLoginKeys(expired, callback);
}

// The connection is also kept here because MakeCore has to hand it to a replacement core.
void LoginSession::SetGapHubLogic(scoped_refptr<GapHubLogicTCP> connection) {
  long_connection_ = std::move(connection);
  core_->SetLongConnection(long_connection_);
}

// Changes the session's copy alone; the current core copied its keys when it was built.
void LoginSession::SetCheckToken(bool check_token) {
  keys_.set_check_token(check_token);
}

void LoginSession::SaveLoginKeys(const lumora::LoginKeys& keys) {
  // New keys mean a live login again, so the next cancel must get through.
  kick_out_ = false;
  // Stored even when nothing can be relayed, since GetVid and MakeCore read keys_.
  keys_.CopyFrom(keys);
  if (!CanRelay())
    return;
  // The weak pointer drops the call if the delegate has gone by then. It may be dereferenced on
  // the delegate's thread alone, so the relays post and do not call directly.
  delegate_runner_->PostTask(FROM_HERE,
                             base::Bind(&LoginSessionDelegate::SaveLoginKeys, delegate_, keys));
}

void LoginSession::SaveUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  if (!CanRelay())
    return;
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&LoginSessionDelegate::SaveUserInfo, delegate_, user_info));
}

void LoginSession::SaveCorpInfo(const CPlx_Jvk::CorpConfig& corp_config) {
  if (!CanRelay())
    return;
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&LoginSessionDelegate::SaveCorpInfo, delegate_, corp_config));
}

void LoginSession::LoginSuccess(bool user_triggered) {
  if (!CanRelay())
    return;
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&LoginSessionDelegate::LoginSuccess, delegate_, user_triggered));
}

// error_code has several sources: Cancel passes its cancel type, the core passes -18040001 or 9.
void LoginSession::DeleteProfileData(int error_code) {
  LOG(WARNING) << "DeleteProfileData " << " errorCode:" << error_code;
  if (!CanRelay())
    return;
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&LoginSessionDelegate::DeleteProfileData, delegate_, error_code));
}

void LoginSession::Cancel(int type, const std::string& message, int code) {
  Cancel(type, message, code, 0, false);
}

// The first cancel wins. After CANCEL_KICKED_OUT has set kick_out_, a CANCEL_VERSION_DISABLED
// returns early and the delegate hears of one cancel, not two. CANCEL_LOGOUT passes even then, and
// CANCEL_CORP_UPDATED passes without setting the flag, so a real cancel can still follow it.
void LoginSession::Cancel(int type,
                          const std::string& message,
                          int code,
                          int head_error_code,
                          bool quit_app) {
  LOG(WARNING) << "LoginSession Cancel TYPE: " << type << " Error msg: " << message
               << " code: " << code << " head_error_code:" << head_error_code
               << " vid: " << keys_.vid() << " this:" << this << " kick_out:" << kick_out_;
  if (type == CANCEL_LOGOUT) {
    kick_out_ = true;
  } else if (kick_out_) {
    return;
  } else if (type != CANCEL_CORP_UPDATED) {
    kick_out_ = true;
  }
  // core_ is null in a session made by the protected constructor.
  if (core_)
    core_->Logout(type == CANCEL_LOGOUT, quit_app);
  // Has to come before MakeCore: a core built over valid keys starts out logged in.
  LoginUtil::ClearLoginKeys(&keys_);
  if (type != CANCEL_LOGOUT && type != CANCEL_CORP_UPDATED && provider_)
    provider_->Kickout();
  MakeCore(CPlx_Jvk::UserInfo(), CPlx_Jvk::CorpConfig());

  const CancelNotice notice = NoticeFor(type);
  if (type == CANCEL_DEVICE_CLEARED || type == CANCEL_DEVICE_FORBIDDEN ||
      head_error_code == kHeadDeleteProfile) {
    // Posted ahead of OnCancel on the same runner, so the delegate handles the deletion first.
    DeleteProfileData(type);
  }
  if (!CanRelay())
    return;
  delegate_runner_->PostTask(FROM_HERE,
                             base::Bind(&LoginSessionDelegate::OnCancel, delegate_,
                                        notice.notification, notice.notify, message, code));
}

void LoginSession::Close() {
  if (core_)
    core_->FailWaitingRequests();
}

// Sets the dispatcher directly, unlike the constructor, because Cancel already runs on the core's
// thread. Assigning core_ drops the session's reference to the old core, which then lives only as
// long as its pending callbacks hold it.
void LoginSession::MakeCore(const CPlx_Jvk::UserInfo& user_info,
                            const CPlx_Jvk::CorpConfig& corp_config) {
  core_ = new LoginSessionCore(provider_, keys_, user_info, corp_config, this);
  core_->ResetDispatcher(http_dispatcher_);
  core_->SetLongConnection(long_connection_);
}
