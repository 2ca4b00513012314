// The core's own CGIs: the user's record and the corporation
// configuration after a login, the QR-code login, the ST exchange and the
// logout request.

#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "login/auth/get_self_info_cgi.pb.h"
#include "login/im_login/login_session.h"
#include "login/im_login/login_session_core.h"
#include "login/login_util.h"
#include "login/proto/login_cgi.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "setting/proto/allconfig.pb.h"

namespace {

constexpr int32_t kCmdGetSelfInfo = 4007;
constexpr int32_t kCmdGetCorpInfo = 99;
constexpr int32_t kCmdLoginByQrCode = 36;
constexpr int32_t kCmdLogout = 11;
// Sent as the cmd of the corporation request and checked again in the reply, so OnGetCorpInfo can
// tell its answer from another configuration reply.
constexpr uint32_t kCorpConfigCmd = 1003;
// Never over the long connection.
constexpr int32_t kTransportHttpOnly = 3;
constexpr char kAppId[] = "6";
// OnExchangeSt compares the provider's raw error code with these two before any conversion to
// AuthError; either one leads to OnSessionExpired.
constexpr int32_t kCodeSessionExpired = -2007;
constexpr int32_t kCodeSessionExpired2 = -2009;

// The QR-login error codes of a reply and the pec each stands for.
int32_t QrLoginPec(int32_t pec, int32_t error_code) {
  // Maps a run of ten codes onto 2000 to 2009, counting downwards: -12001 gives 2000, -12004 gives
  // 2000 + 3 = 2003 and -12010 gives 2009. The two single codes below continue the numbering with
  // 2010 and 2011.
  if (error_code <= -12001 && error_code >= -12010)
    return 2000 + (-12001 - error_code);
  if (error_code == -11015)
    return 2010;
  if (error_code == -12016)
    return 2011;
  // Any other error code leaves pec as it was. A mapped code wins even over pec 0, so a reply that
  // arrived well can still become a failure here.
  return pec;
}

}  // namespace

// A long connection given to the previous dispatcher is not carried over, because the core keeps
// no reference of its own. After a reset SetLongConnection has to be called again.
void LoginSessionCore::ResetDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> shared_http) {
  dispatcher_ = new network::CompoundCgiTaskDispatcher(true, "lumora_login_dispatcher", nullptr,
                                                       std::move(shared_http), false, 1);
}

// Needs ResetDispatcher first: without a dispatcher the connection is dropped, not remembered for
// later.
void LoginSessionCore::SetLongConnection(scoped_refptr<GapHubLogicTCP> connection) {
  if (dispatcher_)
    dispatcher_->SetGapHubLogic(std::move(connection));
}

// Takes ownership of response, so pass a fresh heap object and don't delete it. The completion
// handlers cast it back with static_cast, so its type must match the one the handler expects. The
// task gets the keys and user record the core has at this moment; build it only once those are up
// to date.
scoped_refptr<LoginSessionCore::CgiTask> LoginSessionCore::NewCgiTask(
    const google::protobuf::Message& request,
    google::protobuf::Message* response,
    int32_t cmd,
    const std::string& name) {
  scoped_refptr<CgiTask> task = new CgiTask(request, cmd, name);
  task->info()->response.reset(response);
  task->SetLoginKeys(keys_, *user_info_);
  return task;
}

void LoginSessionCore::SendCgi(scoped_refptr<CgiTask> task) {
  // Checked before the dispatcher, so a test with its own sender needs no dispatcher at all.
  if (!cgi_sender_.is_null()) {
    cgi_sender_.Run(task);
    return;
  }
  if (!dispatcher_) {
    // No dispatcher yet: the task fails at once rather than waiting.
    LOG(ERROR) << "LoginSessionCore " << task->GetName() << " without a dispatcher! vid: " << keys_.vid();
    task->DoCallback(false);
    return;
  }
  // The dispatcher's own result callback stays empty: results come back through the task's
  // completion callback, which must therefore be set before SendCgi.
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void LoginSessionCore::GetLoginUserInfo() {
  LOG(INFO) << "LoginSessionCore GetLoginUserInfo";
  scoped_refptr<CgiTask> task = NewCgiTask(jvkauth::GetSelfInfoReq(), new jvkauth::GetSelfInfoRsp(),
                                           kCmdGetSelfInfo, "GET_SELFINFO");
  // The bound reference keeps the core alive until the task lets go of its callback, even if every
  // other owner releases it meanwhile.
  task->SetCompletionCallback(
      base::Bind(&LoginSessionCore::OnGetLoginUserInfo, scoped_refptr<LoginSessionCore>(this)));
  SendCgi(task);
}

void LoginSessionCore::OnGetLoginUserInfo(CgiTask* task, int pec) {
  LOG(INFO) << "LoginSessionCore GetLoginUserInfo finish! pec: " << pec
            << " errcode: " << task->error_code();
  const auto* rsp = static_cast<const jvkauth::GetSelfInfoRsp*>(task->info()->response.get());
  if (pec == 0 && rsp) {
    // Replaces the whole record, so fields the reply leaves out are cleared rather than kept from
    // the old one. On failure the old record stays.
    user_info_->CopyFrom(rsp->info());
    // The vid of the session keys is the authority. It overwrites a differing uin before the
    // record is saved, so later requests and the stored record name the same account.
    if (user_info_->uin() != keys_.vid()) {
      LOG(WARNING) << "LoginSessionCore GetLoginUserInfo vid not matched! uin: " << user_info_->uin()
                   << " vid: " << keys_.vid();
      user_info_->set_uin(keys_.vid());
    }
    // Logout clears session_ while a reply may still be on its way; the record is then updated in
    // the core but not saved.
    if (session_)
      session_->SaveUserInfo(*user_info_);
  } else {
    LOG(WARNING) << "LoginSessionCore GetLoginUserInfo failed! But treat as success";
  }
  // Success and failure both move on to the corporation step. Dispatch takes no argument, so the
  // state must be set before the call.
  state_ = STATE_CORP_INFO;
  Dispatch();
}

void LoginSessionCore::DoGetCorpInfo() {
  // Without a corporation id there is nothing to ask for: the login completes with no request and
  // corp_config_ keeps its contents.
  if (user_info_->corpid() == 0) {
    LOG(WARNING) << "LoginSessionCore DoGetCorpInfo corpId is empty! But treat as success";
    state_ = STATE_LOGGED_IN;
    Dispatch();
    return;
  }
  CPlx_Jvk::GetAllConfigReq req;
  req.set_cmd(kCorpConfigCmd);
  allconfig::getcorpconfig* ext = req.MutableExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG);
  ext->set_corpid(user_info_->corpid());
  ext->set_version(0);
  scoped_refptr<CgiTask> task =
      NewCgiTask(req, new CPlx_Jvk::GetAllConfigRsp(), kCmdGetCorpInfo, "GET_CORP_INFO");
  task->SetCompletionCallback(
      base::Bind(&LoginSessionCore::OnGetCorpInfo, scoped_refptr<LoginSessionCore>(this)));
  SendCgi(task);
}

void LoginSessionCore::OnGetCorpInfo(CgiTask* task, int pec) {
  LOG(INFO) << "LoginSessionCore OnGetCorpInfo finish! pec: " << pec
            << " errcode: " << task->error_code();
  const auto* rsp = static_cast<const CPlx_Jvk::GetAllConfigRsp*>(task->info()->response.get());
  // pec 0 alone is not enough, the reply must also carry the requested cmd. Otherwise the previous
  // configuration stays in use and the login still completes.
  if (pec == 0 && rsp && rsp->cmd() == kCorpConfigCmd) {
    corp_config_->CopyFrom(rsp->GetExtension(CPlx_Jvk::CMD_CORP_CONFIG));
    if (session_)
      session_->SaveCorpInfo(*corp_config_);
    LOG(INFO) << "login success, vid: " << keys_.vid() << ", name: " << user_info_->name()
              << ", emailaddr: " << user_info_->emailaddr()
              << " corp_name: " << keys_.corp_name() << " level: " << user_info_->level()
              << ", personal_type: " << corp_config_->personal_work_type()
              << ", work_info: " << corp_config_->personal_work_info().size();
  } else {
    LOG(WARNING) << "LoginSessionCore OnGetCorpInfo failed! But treat as success";
  }
  state_ = STATE_LOGGED_IN;
  Dispatch();
}

void LoginSessionCore::LoginByQrCode(const std::string& key, int type, const QrCodeCallback& callback) {
  LOG(INFO) << "LoginSessionCore LoginByQrCode start! type: " << type << " vid: " << keys_.vid();
  CPlx_Jvk::LoginByQrcodeReq req;
  req.set_qrcode_key(key);
  // An unknown type is left out of the request instead of being forced into the enum, and the
  // request is sent all the same.
  if (CPlx_Jvk::QrLoginType_IsValid(type))
    req.set_login_type(static_cast<CPlx_Jvk::QrLoginType>(type));
  CPlx_Jvk::CliInfo* cli = req.mutable_cli_info();
  cli->set_app_id(kAppId);
  cli->set_vid(keys_.vid());
  cli->set_dev_id(keys_.device_id());
  cli->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  cli->set_cli_ip(LoginUtil::GetClientIp());
  cli->set_cli_ver(LoginUtil::GetAppVersion());
  cli->set_dev_name(LoginUtil::GetDeviceName());
  scoped_refptr<CgiTask> task =
      NewCgiTask(req, new CPlx_Jvk::LoginByQrcodeRsp(), kCmdLoginByQrCode, "LOGIN_BY_QRCODE");
  task->SetCompletionCallback(base::Bind(&LoginSessionCore::OnLoginByQrCode,
                                         scoped_refptr<LoginSessionCore>(this), callback));
  SendCgi(task);
}

void LoginSessionCore::OnLoginByQrCode(const QrCodeCallback& callback, CgiTask* task, int pec) {
  const int32_t errcode = task->error_code();
  LOG(INFO) << "LoginSessionCore OnLoginByQrCode finish! pec: " << pec << " errcode: " << errcode;
  const LoginError result(QrLoginPec(pec, errcode), 0, task->error_message());
  const auto* rsp = static_cast<const CPlx_Jvk::LoginByQrcodeRsp*>(task->info()->response.get());
  // The device type is passed on whatever the result says, with 0 when there is no response
  // object, so callers should look at the error first.
  if (!callback.is_null())
    callback.Run(LoginUtil::ToAuthError(result, 0), rsp ? rsp->dev_type() : 0);
}

void LoginSessionCore::ExchangeSt(const AuthCallback& callback) {
  RequestExchangeSt(kAnnounceService, false, callback);
}

void LoginSessionCore::ExchangeSt(const std::string& service_id, const AuthCallback& callback) {
  RequestExchangeSt(service_id, true, callback);
}

// Both ExchangeSt overloads end here; named only decides whether the service id appears in the
// log. The core's state_ and keys_ are left alone, and the new keys go to the callback.
void LoginSessionCore::RequestExchangeSt(const std::string& service_id,
                                         bool named,
                                         const AuthCallback& callback) {
  const std::string id_text = named ? " service id: " + service_id : std::string();
  LOG(INFO) << "LoginSessionCore ExchangeSt start! vid: " << keys_.vid() << id_text;
  const char* failure = nullptr;
  if (keys_.vid() == 0)
    failure = "LoginSessionCore ExchangeSt failed! vid invalid!";
  else if (!provider_)
    failure = "LoginSessionCore ExchangeSt failed! provider NULL!";
  // Both preconditions fail with the same error pair, and the callback runs before this method
  // returns, so a caller must be ready for a synchronous answer.
  if (failure) {
    LOG(WARNING) << failure << id_text;
    if (!callback.is_null())
      callback.Run(AuthError(26, 1909), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    return;
  }
  provider_->RequestLoginKeys(true, keys_.vid(), service_id,
                              base::Bind(&LoginSessionCore::OnExchangeSt,
                                         scoped_refptr<LoginSessionCore>(this), callback));
}

void LoginSessionCore::OnExchangeSt(const AuthCallback& callback,
                                    const LoginError& result,
                                    const lumora::LoginKeys& keys,
                                    const CPlx_Jvk::UserInfo& user_info) {
  LOG(INFO) << "LoginSessionCore OnExchangeSt finish! LoginError: " << FormatProtocolError(result);
  if (result.error_code == kCodeSessionExpired || result.error_code == kCodeSessionExpired2) {
    OnSessionExpired();
    return;
  }
  if (!callback.is_null())
    callback.Run(LoginUtil::ToAuthError(result, 0), keys, user_info);
}

void LoginSessionCore::Logout(bool user_logout, bool quit_app) {
  // Cleared first, so replies arriving from now on no longer write to the session.
  session_ = nullptr;
  if (user_logout) {
    CPlx_Jvk::LoginOutReq req;
    req.set_b_app_quit_real(quit_app);
    // Uses the keys the core still holds. No completion callback is set, as nothing here waits for
    // the outcome.
    scoped_refptr<CgiTask> task = NewCgiTask(req, new CPlx_Jvk::LoginOutRsp(), kCmdLogout, "LOGOUT");
    task->set_transport_option(kTransportHttpOnly);
    // The account's last word: it still reaches the server as the
    // account's profile goes right after (an account switch, the quit).
    task->set_outlives_account();
    SendCgi(task);
  }
  // Destroying the timer cancels a pending renewal, after a user logout and a plain detach alike;
  // otherwise it would still fire on a core without a session.
  renew_timer_.reset();
}
