#include "profile/grand_login/grand_session_core.h"

#include <atomic>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "profile/grand_login/grand_login_task.h"
#include "profile/grand_login/profile_session.h"
#include "protocol/task/app_version_text.h"
#include "setting/proto/allconfig.pb.h"

namespace {

using grand_login::kPecFailed;
using grand_login::kDefaultCode;
using grand_login::kNoKeysCode;
using grand_login::kTypeServerError;

constexpr char kGrandService[] = "lumora";
constexpr char kAnnounceService[] = "lumora_announce";
constexpr char kMacApp[] = "8";
constexpr int32_t kCorpListTimeoutMs = 10000;

// Cores are built on thread 7 and, in tests, on the test's thread.
std::atomic<int64_t> g_live_cores{0};

void PostTgtInvalid(const void* source) {
  content::NotificationService* bus = content::NotificationService::current();
  if (bus) {
    bus->Notify(NOTIFICATION_PROFILE_IO_DATA_TGTINVALID, content::NotificationSource(source),
                content::NotificationService::NoDetails());
  }
}

void RunWithVid(const GrandSessionCore::SoloLoginCallback& callback,
                const AuthError& error,
                uint64_t vid) {
  callback.Run(error, vid);
}

// The login callback of a successful code exchange: whatever the rest of
// the login brings, its caller hears the exchange's result and vid.
void ContinueSoloLogin(scoped_refptr<base::SingleThreadTaskRunner> runner,
                       const GrandSessionCore::SoloLoginCallback& callback,
                       const AuthError& exchange,
                       uint64_t vid,
                       const AuthError& /*login*/) {
  if (!callback.is_null())
    runner->PostTask(FROM_HERE, base::Bind(&RunWithVid, callback, exchange, vid));
}

bool IsWaitingForConfirm(int status) {
  return status == CPlx_Jvk::MBRSTAT_WAIT_FOR_CONFIRM ||
         status == CPlx_Jvk::MBRSTAT_WAIT_FOR_CONFIRM_VUQ;
}

}  // namespace

namespace {

// A "key" task's key provider: the core, weakly. A task in flight on the
// core's own dispatcher would otherwise keep the core, which keeps the
// dispatcher, which keeps the task.
class WeakCoreKeyProvider final : public EncryptKeyProvider {
 public:
  explicit WeakCoreKeyProvider(base::WeakPtr<GrandSessionCore> core) : core_(std::move(core)) {}

  void GetEncryptKeys(bool renew, const KeysCallback& callback) override {
    if (core_) {
      core_->GetEncryptKeys(renew, callback);
      return;
    }
    LOG(WARNING) << "GrandSessionCore is gone: no keys";
    if (!callback.is_null())
      callback.Run(LoginError(kPecFailed, kDefaultCode), lumora::LoginKeys());
  }

 private:
  ~WeakCoreKeyProvider() override = default;
  base::WeakPtr<GrandSessionCore> core_;
};

}  // namespace

GrandSessionCore::GrandSessionCore(const lumora::GrandLoginKeys& keys,
                                   const CPlx_Jvk::HcvInfo& hcv_info,
                                   const CPlx_Jvk::CheckQrcodeData& qr_scan_data,
                                   const CPlx_Jvk::CorpInfoList& corps,
                                   base::WeakPtr<GrandSessionDelegate> delegate)
    : keys_(keys),
      hcv_info_(hcv_info),
      qr_scan_data_(new CPlx_Jvk::CheckQrcodeData(qr_scan_data)),
      key_request_timeout_(base::TimeDelta::FromSeconds(kKeyRequestTimeoutSeconds)),
      dispatcher_(new network::CompoundCgiTaskDispatcher(true, "grand_session", nullptr, nullptr,
                                                         false, 1)),
      delegate_(std::move(delegate)),
      delegate_runner_(LumoraThread::GetTaskRunnerForThread(LumoraThread::UI)) {
  g_live_cores.fetch_add(1);
  // Its requests on a profile's dispatcher are the grand session's, which
  // outlives that profile.
  dispatcher_->OutliveAccounts();
  key_provider_ = new WeakCoreKeyProvider(weak_factory_.GetWeakPtr());
  const bool complete = (keys_.gid() != 0 && !keys_.tgt().empty()) ||
                        (qr_scan_data_->vid() != 0 && !keys_.tgt().empty() && !keys_.sk1().empty());
  if (complete) {
    login_state_ = LOGIN_DONE;
  } else {
    LOG(ERROR) << "vid: " << qr_scan_data_->vid() << " tgt: " << keys_.tgt().size()
               << " sk1: " << keys_.sk1().size() << " gid: " << keys_.gid();
    // The notice names the core only by its address: a reference bound here
    // would be the core's first, and its release (a refused post, or the
    // notice run before the creator holds the core) would delete the core.
    if (delegate_runner_) {
      delegate_runner_->PostTask(FROM_HERE,
                                 base::Bind(&PostTgtInvalid, static_cast<const void*>(this)));
    }
  }
  // The device id is a secret of the device: its length only.
  LOG(INFO) << "GrandSessionCore construct! keys.deviceid size: " << keys_.deviceid().size()
            << ", login_state_: " << login_state_;
  keys_.set_deviceid(LoginUtil::GetDeviceID(std::string()));
  LOG(INFO) << "GrandSessionCore construct keys.deviceid empty! get from sys, size: "
            << keys_.deviceid().size();
  corp_list_.reserve(corps.corps_size());
  for (const CPlx_Jvk::CorpBriefInfo& corp : corps.corps())
    corp_list_.push_back(corp);
  LOG(INFO) << "GrandSessionCore Got DeviceID, corps: " << corp_list_.size();
}

GrandSessionCore::~GrandSessionCore() {
  // Unless it was closed, its dispatcher runs its requests to their end;
  // their answers find no core.
  weak_factory_.InvalidateWeakPtrs();
  FailPendingKeyRequests(LoginError(kPecFailed, kDefaultCode));
  g_live_cores.fetch_sub(1);
}

// static
int64_t GrandSessionCore::LiveCountForTesting() {
  return g_live_cores.load();
}

// static
void GrandSessionCore::OnLoginKeysFetchedIfAlive(base::WeakPtr<GrandSessionCore> core,
                                                 uint64_t vid,
                                                 const std::string& service,
                                                 const LoginKeysCallback& callback,
                                                 const LoginError& result,
                                                 const lumora::LoginKeys& keys,
                                                 const CPlx_Jvk::UserInfo& user_info) {
  if (core) {
    core->OnLoginKeysFetched(vid, service, callback, result, keys, user_info);
    return;
  }
  if (!callback.is_null())
    callback.Run(LoginError(kPecFailed, kDefaultCode), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
}

// static
void GrandSessionCore::OnEncryptKeysIfAlive(base::WeakPtr<GrandSessionCore> core,
                                            const KeysCallback& callback,
                                            const LoginError& result,
                                            const lumora::LoginKeys& keys,
                                            const CPlx_Jvk::UserInfo& user_info) {
  if (core) {
    core->OnEncryptKeys(callback, result, keys, user_info);
    return;
  }
  if (!callback.is_null())
    callback.Run(LoginError(kPecFailed, kDefaultCode), lumora::LoginKeys());
}

// ---- keys --------------------------------------------------------------

void GrandSessionCore::GetEncryptKeys(bool renew, const KeysCallback& callback) {
  if (!renew && !keys_.sk2().empty() && !keys_.hkey().empty() && !keys_.vid_token().empty()) {
    if (callback.is_null())
      return;
    lumora::LoginKeys keys;
    keys.set_vid(keys_.gid() != 0 ? keys_.gid() : qr_scan_data_->gid());
    keys.set_device_id(keys_.deviceid());
    keys.set_vid_token(keys_.vid_token());
    keys.set_sk2(keys_.sk2());
    keys.set_hkey(keys_.hkey());
    callback.Run(LoginError(), keys);
    return;
  }
  const bool queued = login_state_ < LOGIN_TICKET;
  RequestLoginKeys(renew, 0, kGrandService,
                   base::Bind(&GrandSessionCore::OnEncryptKeysIfAlive, weak_factory_.GetWeakPtr(),
                              callback));
  if (queued && !pending_key_requests_.empty()) {
    // A "key" task must not wait for a login that may never come.
    LumoraThread::PostDelayedTask(
        LumoraThread::IO, FROM_HERE,
        base::Bind(&GrandSessionCore::OnKeyRequestTimeout, weak_factory_.GetWeakPtr(),
                   pending_key_requests_.back().id),
        key_request_timeout_);
  }
}

void GrandSessionCore::OnEncryptKeys(const KeysCallback& callback,
                                     const LoginError& result,
                                     const lumora::LoginKeys& keys,
                                     const CPlx_Jvk::UserInfo& /*user_info*/) {
  if (result.pec == 0 && !keys.hkey().empty() && !keys.sk2().empty()) {
    keys_.set_sk2(keys.sk2());
    keys_.set_hkey(keys.hkey());
    keys_.set_vid_token(keys.vid_token());
    if (delegate_runner_) {
      delegate_runner_->PostTask(
          FROM_HERE, base::Bind(&GrandSessionDelegate::OnLoginKeysUpdated, delegate_, keys_));
    }
  }
  if (callback.is_null())
    return;
  lumora::LoginKeys answer = keys;
  answer.set_vid(keys_.gid());
  callback.Run(result, answer);
}

void GrandSessionCore::OnKeyRequestTimeout(uint64_t id) {
  for (auto it = pending_key_requests_.begin(); it != pending_key_requests_.end(); ++it) {
    if (it->id != id)
      continue;
    LOG(ERROR) << "GrandSessionCore key request timed out, login_state " << login_state_
               << " service: " << it->service;
    LoginKeysCallback callback = it->callback;
    pending_key_requests_.erase(it);
    callback.Run(LoginError(kPecFailed, kDefaultCode, "key request timed out"),
                 lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    return;
  }
}

void GrandSessionCore::Close() {
  FailPendingKeyRequests(LoginError(kPecFailed, kDefaultCode));
  dispatcher_->Close();
}

void GrandSessionCore::FailPendingKeyRequests(const LoginError& result) {
  std::list<PendingKeyRequest> pending;
  pending.swap(pending_key_requests_);
  for (const PendingKeyRequest& request : pending) {
    if (!request.callback.is_null())
      request.callback.Run(result, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
  }
}

void GrandSessionCore::RequestLoginKeys(bool renew,
                                        uint64_t vid,
                                        const std::string& service,
                                        const LoginKeysCallback& callback) {
  if (login_state_ < LOGIN_TICKET) {
    PendingKeyRequest request;
    request.id = next_pending_id_++;
    request.renew = renew;
    request.vid = vid;
    request.service = service;
    request.callback = callback;
    pending_key_requests_.push_back(std::move(request));
    LOG(INFO) << "pending, login_state " << login_state_;
    return;
  }
  const auto key = std::make_pair(vid, service);
  scoped_refptr<ProfileSession>& session = sessions_[key];
  if (!session) {
    lumora::GrandLoginKeys grand = keys_;
    if (grand.gid() == 0)
      grand.set_gid(qr_scan_data_->gid());
    session = new ProfileSession(lumora::LoginKeys(), CPlx_Jvk::UserInfo(), grand, dispatcher_);
  }
  const std::string sent = service == kAnnounceService ? kGrandService : service;
  scoped_refptr<ProfileSession> running = session;
  running->RequestLoginKeys(vid, sent, renew,
                            base::Bind(&GrandSessionCore::OnLoginKeysFetchedIfAlive,
                                       weak_factory_.GetWeakPtr(), vid, service, callback));
}

void GrandSessionCore::OnLoginKeysFetched(uint64_t vid,
                                          const std::string& service,
                                          const LoginKeysCallback& callback,
                                          const LoginError& result,
                                          const lumora::LoginKeys& keys,
                                          const CPlx_Jvk::UserInfo& user_info) {
  sessions_.erase(std::make_pair(vid, service));
  lumora::LoginKeys copy = keys;
  if (keys_.gid() != 0)
    copy.set_ipad_login_self(true);
  if (!callback.is_null())
    callback.Run(result, copy, user_info);
}

// ---- the login sequence --------------------------------------------------

void GrandSessionCore::LoginWithGrandTicket(const LoginCallback& callback) {
  login_callback_ = callback;
  login_state_ = LOGIN_TICKET;
  RunLoginStep();
}

void GrandSessionCore::LoginFromCorpList(const LoginCallback& callback) {
  login_callback_ = callback;
  login_state_ = LOGIN_KEYS;
  RunLoginStep();
}

void GrandSessionCore::RunLoginStep() {
  switch (login_state_) {
    case LOGIN_TICKET:
      GetGrandLoginKeys();
      break;
    case LOGIN_KEYS:
      GetCorpList();
      break;
    case LOGIN_FAILED:
    case LOGIN_DONE:
      DoCallback();
      break;
    default:
      break;
  }
}

void GrandSessionCore::GetGrandLoginKeys() {
  RequestLoginKeys(false, 0, kGrandService,
                   base::Bind(&GrandSessionCore::OnGetGrandLoginKeys,
                              weak_factory_.GetWeakPtr()));
}

void GrandSessionCore::OnGetGrandLoginKeys(const LoginError& result,
                                           const lumora::LoginKeys& keys,
                                           const CPlx_Jvk::UserInfo& /*user_info*/) {
  last_error_ = LoginUtil::ToAuthError(result, 300);
  login_state_ = LOGIN_FAILED;
  if (result.pec != 0) {
    RunLoginStep();
    return;
  }
  if (keys.sk2().empty() || keys.hkey().empty()) {
    LOG(ERROR) << "GrandSessionCore OnGetGrandLoginKeys failed! sk2 or hkey empty!";
    last_error_.type = kTypeServerError;
    last_error_.code = kNoKeysCode;
    RunLoginStep();
    return;
  }
  keys_.set_st(keys.st());
  keys_.set_sk2(keys.sk2());
  keys_.set_hkey(keys.hkey());
  keys_.set_vid_token(keys.vid_token());
  keys_.set_b_need_pop_soc(keys.b_need_pop_soc());
  if (keys.b_need_pop_soc()) {
    LOG(INFO) << "GrandSessionCore OnGetGrandLoginKeys WaitSoc!";
    login_state_ = LOGIN_WAIT_SOC;
    last_error_.type = 111;
    AnswerLoginCallback("OnGetGrandLoginKeys");
    if (!auto_login_callback_.is_null()) {
      login_state_ = LOGIN_FAILED;
      AnswerAutoLoginCallback(0);
    }
  } else {
    login_state_ = LOGIN_KEYS;
  }
  RunLoginStep();
}

std::unique_ptr<CPlx_Jvk::GetCorpListReq> GrandSessionCore::MakeCorpListRequest() const {
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_icmd(0);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  request->set_channelid(LoginUtil::GetChannelData());
  if (keys_.has_login_type() && keys_.login_type() == lumora::LOGIN_VISITOR)
    request->set_login_type(1);
  return request;
}

void GrandSessionCore::GetCorpList() {
  SendGetCorpList(MakeCorpListRequest(), base::Bind(&GrandSessionCore::OnGetCorpList,
                                                    weak_factory_.GetWeakPtr()));
}

void GrandSessionCore::SendGetCorpList(std::unique_ptr<CPlx_Jvk::GetCorpListReq> request,
                                       const CorpListCompletion& completion) {
  CgiSend send(CgiKeys::kSession);
  send.io_timeout_ms = kCorpListTimeoutMs;
  SendCgi<CPlx_Jvk::GetCorpListRsp>(grand_cgi::kGetCorpList, std::move(request), send, completion);
}

void GrandSessionCore::OnGetCorpList(const LoginError& result,
                                     CPlx_Jvk::GetCorpListReq* /*request*/,
                                     CPlx_Jvk::GetCorpListRsp* reply) {
  static const char kPrefix[] = "GrandSessionCore OnGetCorpList";
  last_error_ = LoginUtil::ToAuthError(result, 400);
  login_state_ = LOGIN_FAILED;
  if (last_error_.type != 0) {
    RunLoginStep();
    return;
  }
  keys_.set_create_personal_corp_entry(reply->create_personal_corp_entry());
  LOG(INFO) << "GrandSessionCore create_personal_corp_entry: "
            << reply->create_personal_corp_entry();
  NotifyDelegateGetLoginKeysCompleted(kPrefix);
  const std::vector<CPlx_Jvk::CorpBriefInfo> corps(reply->corp_list().begin(),
                                                   reply->corp_list().end());
  const int32_t res = static_cast<int32_t>(reply->res());
  switch (res) {
    case 0:
    case 8:
      login_state_ = LOGIN_DONE;
      if (!(keys_.login_type() == lumora::LOGIN_VISITOR && corps.empty()))
        NotifyDelegateLoginCompleted(kPrefix);
      NotifyDelegateGetCorpList(kPrefix, corps);
      if (res == 8) {
        LOG(INFO) << "GrandSessionCore cmd0 获取企业列表, 个人企业直接登录";
        last_error_.code = 8;
        AnswerLoginCallback("OnGetCorpList");
      }
      break;
    case 1:
      LOG(ERROR) << "GrandSessionCore cmd0 获取企业列表 设备不是常用设备，需要提示(已有企业登录)或(新身份登录) gid:"
                 << keys_.gid();
      NotifyNeedGetMobileCorpList(phone_item_);
      phone_item_.Clear();
      if (!auto_login_callback_.is_null()) {
        login_state_ = LOGIN_FAILED;
        AnswerAutoLoginCallback(0);
      }
      return;
    case 7:
      LOG(INFO) << "GrandSessionCore cmd0 获取企业列表, 创建个人企业";
      login_state_ = LOGIN_DONE;
      last_error_.type = 116;
      last_error_.code = 7;
      AnswerLoginCallback("OnGetCorpList");
      return;
    case -2: {
      login_state_ = LOGIN_NEED_PHONE;
      LOG(ERROR) << "GrandSessionCore cmd0 获取企业列表 需要补充手机，会返回企业列表!";
      int pending = 0;
      int own = 0;
      int to_confirm = 0;
      for (const CPlx_Jvk::CorpBriefInfo& corp : corps) {
        if (corp.status() == CPlx_Jvk::MBRSTAT_APPLYING || corp.status() == CPlx_Jvk::MBRSTAT_REJECTED)
          ++pending;
        else if (corp.status() == CPlx_Jvk::MBRSTAT_ACTIVE)
          ++own;
        else if (IsWaitingForConfirm(corp.status()))
          ++to_confirm;
      }
      LOG(INFO) << "GrandSessionCore pending: " << pending << " own: " << own
                << " to be confirmed: " << to_confirm;
      static const char kPhonePrefix[] = "GrandSessionCore cmd0 获取企业列表 需要补充手机 ";
      if (own == 0 && to_confirm > 0)
        NotifyDelegateLoginCompleted(kPhonePrefix);
      NotifyDelegateGetCorpList(kPhonePrefix, corps);
      last_error_.type = 27;
      last_error_.code = -2;
      AnswerLoginCallback("OnGetCorpList");
      if (!auto_login_callback_.is_null()) {
        login_state_ = LOGIN_FAILED;
        AnswerAutoLoginCallback(0);
      }
      break;
    }
    case -1:
      LOG(ERROR) << "GrandSessionCore cmd0 获取企业列表 没有企业，需要进行手机号验证 gid: "
                 << keys_.gid();
      login_state_ = LOGIN_NEED_PHONE;
      last_error_.type = 6;
      last_error_.code = -1;
      AnswerLoginCallback("OnGetCorpList");
      if (!auto_login_callback_.is_null()) {
        login_state_ = LOGIN_FAILED;
        AnswerAutoLoginCallback(0);
      }
      break;
    default:
      login_state_ = LOGIN_FAILED;
      last_error_.type = kTypeServerError;
      last_error_.code = res;
      break;
  }
  RunLoginStep();
}

void GrandSessionCore::AnswerLoginCallback(const char* location) {
  if (login_callback_.is_null())
    return;
  LoginCallback callback;
  std::swap(callback, login_callback_);
  LOG(INFO) << location << " answers the login, type: " << last_error_.type
            << " code: " << last_error_.code;
  PostAnswer(callback, last_error_);
}

void GrandSessionCore::AnswerAutoLoginCallback(uint64_t vid) {
  if (auto_login_callback_.is_null())
    return;
  AutoLoginCallback callback;
  std::swap(callback, auto_login_callback_);
  PostAnswer(callback, last_error_, vid);
}

void GrandSessionCore::DoCallback() {
  if (login_state_ == LOGIN_DONE) {
    const AuthError saved = last_error_;
    last_error_ = AuthError();
    AnswerLoginCallback("DoCallback");
    AnswerAutoLoginCallback(vid_);
    last_error_ = saved;
    std::list<PendingKeyRequest> pending;
    pending.swap(pending_key_requests_);
    for (const PendingKeyRequest& request : pending)
      RequestLoginKeys(request.renew, request.vid, request.service, request.callback);
    return;
  }
  if (!login_callback_.is_null() || !auto_login_callback_.is_null()) {
    if (last_error_.type == 0) {
      LOG(ERROR) << "登录失败没有设置错误码，默认返回未知错误999!";
      last_error_ = AuthError(kTypeServerError, kDefaultCode);
    }
    AnswerLoginCallback("DoCallback");
    AnswerAutoLoginCallback(0);
  }
  // Nobody should wait on a login that has ended in failure.
  FailPendingKeyRequests(LoginError(kPecFailed, kDefaultCode, "grand login failed"));
}

void GrandSessionCore::RefreshCorpList(const base::Closure& done) {
  LOG(INFO) << "GrandSessionCore 刷新企业列表 开始! gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request = MakeCorpListRequest();
  request->set_need_virtual_corp(true);
  if (login_state_ < LOGIN_WAIT_SOC || login_state_ == LOGIN_FAILED) {
    LOG(ERROR) << "GrandSessionCore 当前状态不允许此操作 state: " << login_state_;
    if (!done.is_null())
      delegate_runner_->PostTask(FROM_HERE, done);
    return;
  }
  SendGetCorpList(std::move(request), base::Bind(&GrandSessionCore::OnRefreshCorpList,
                                                 weak_factory_.GetWeakPtr(), done));
}

void GrandSessionCore::OnRefreshCorpList(const base::Closure& done,
                                         const LoginError& result,
                                         CPlx_Jvk::GetCorpListReq* /*request*/,
                                         CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore 刷新企业列表 结束! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid() << " 企业数量: " << reply->corp_list_size()
            << " can_create_corp: " << reply->can_create_corp();
  if (result.pec == 0 && result.error_code == 0) {
    static const char kPrefix[] = "GrandSessionCore 刷新企业列表";
    keys_.set_can_create_corp(reply->can_create_corp());
    NotifyDelegateGotCanCreateCorpFlag(kPrefix, reply->can_create_corp());
    std::vector<CPlx_Jvk::CorpBriefInfo> corps(reply->corp_list().begin(),
                                               reply->corp_list().end());
    for (CPlx_Jvk::CorpBriefInfo& corp : corps) {
      const CPlx_Jvk::CorpBriefInfo* previous = nullptr;
      for (const CPlx_Jvk::CorpBriefInfo& old : corp_list_) {
        if (old.corpid() == corp.corpid()) {
          previous = &old;
          break;
        }
      }
      const bool to_confirm = IsWaitingForConfirm(corp.status());
      const bool invited = corp.status() == CPlx_Jvk::MBRSTAT_VIRTUAL_INVITE;
      if (previous) {
        if (to_confirm)
          corp.set_new_helpself_corp(previous->new_helpself_corp());
        else if (invited)
          corp.set_new_virtual_invite(previous->new_virtual_invite());
      } else if (to_confirm) {
        corp.set_new_helpself_corp(true);
      } else if (invited) {
        corp.set_new_virtual_invite(true);
      }
    }
    NotifyDelegateGetCorpList(kPrefix, corps);
  }
  if (!done.is_null())
    delegate_runner_->PostTask(FROM_HERE, done);
}

// ---- the solo-app login ---------------------------------------------------

CPlx_Jvk::CliInfo GrandSessionCore::MakeCliInfo() const {
  CPlx_Jvk::CliInfo info;
  info.set_app_id(kMacApp);
  info.set_vid(keys_.gid());
  info.set_cli_ip(LoginUtil::GetClientIp());
  info.set_dev_id(keys_.deviceid());
  info.set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  info.set_cli_ver(network::GetAppVersionText());
  info.set_dev_name(LoginUtil::GetDeviceName());
  return info;
}

void GrandSessionCore::LoginBySoloAuthInfo(const std::string& vcode,
                                           const std::string& code,
                                           const SoloLoginCallback& callback) {
  LOG(INFO) << "LoginBySoloAuthInfo 登录 开始!";
  std::unique_ptr<CPlx_Jvk::SlaveAppLoginReq> request(new CPlx_Jvk::SlaveAppLoginReq());
  request->set_vcode(vcode);
  request->set_code(code);
  request->set_cli_time(static_cast<uint32_t>(base::Time::Now().ToTimeT()));
  *request->mutable_cli_info() = MakeCliInfo();
  SendCgi<CPlx_Jvk::SalveAppLoginRsp>(grand_cgi::kSlaveAppLogin, std::move(request), CgiKeys::kNone,
                                      &GrandSessionCore::OnLoginBySoloAuthInfo, callback);
}

void GrandSessionCore::OnLoginBySoloAuthInfo(const SoloLoginCallback& callback,
                                             const LoginError& result,
                                             CPlx_Jvk::SlaveAppLoginReq* /*request*/,
                                             CPlx_Jvk::SalveAppLoginRsp* reply) {
  LOG(INFO) << "GrandSessionCore LoginBySoloAuthInfo Finish! LoginError: "
            << FormatProtocolError(result);
  const AuthError error = LoginUtil::ToAuthError(result, 0);
  if (result.pec != 0 || error.type != 0) {
    PostAnswer(callback, error, reply->vid());
    return;
  }
  keys_.set_gid(reply->gid());
  keys_.set_tgt(reply->tgt());
  keys_.set_sk1(reply->sk1());
  login_state_ = LOGIN_TICKET;
  login_callback_ =
      base::Bind(&ContinueSoloLogin, delegate_runner_, callback, error, reply->vid());
  RunLoginStep();
}

void GrandSessionCore::GetSoloAppAuthInfo(int32_t appid, const AuthInfoCallback& callback) {
  LOG(INFO) << "GetSoloAppAuthInfo 获取vcode 开始!";
  if (!CPlx_Jvk::SlaveAppId_IsValid(appid)) {
    // The schema knows no such application; nothing is sent.
    LOG(ERROR) << "GetSoloAppAuthInfo unknown appid: " << appid;
    PostAnswer(callback, AuthError(kTypeServerError, 0), CPlx_Jvk::SlaveAppGetAuthInfoRsp());
    return;
  }
  std::unique_ptr<CPlx_Jvk::SlaveAppGetAuthInfoReq> request(new CPlx_Jvk::SlaveAppGetAuthInfoReq());
  request->set_appid(static_cast<CPlx_Jvk::SlaveAppId>(appid));
  SendCgi<CPlx_Jvk::SlaveAppGetAuthInfoRsp>(grand_cgi::kSlaveAppGetAuthInfo, std::move(request),
                                            CgiKeys::kNone, &GrandSessionCore::OnGetSoloAppAuthInfo,
                                            callback);
}

void GrandSessionCore::OnGetSoloAppAuthInfo(const AuthInfoCallback& callback,
                                            const LoginError& result,
                                            CPlx_Jvk::SlaveAppGetAuthInfoReq* /*request*/,
                                            CPlx_Jvk::SlaveAppGetAuthInfoRsp* reply) {
  LOG(INFO) << "GrandSessionCore GetSoloAppAuthInfo Finish! LoginError: "
            << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0), *reply);
}

// ---- the grand account's configuration ------------------------------------

void GrandSessionCore::GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                                       const AllConfigCallback& callback) {
  if (keys_.gid() == 0) {
    LOG(INFO) << "GrandSessionCore GetGidAllConfig gid empty!";
    PostAnswer(callback, AuthError(kTypeServerError, 0), CPlx_Jvk::GetAllConfigRsp());
    return;
  }
  LOG(INFO) << "GrandSessionCore GetGidAllConfig Start!";
  SendCgi<CPlx_Jvk::GetAllConfigRsp>(
      grand_cgi::kGetGidAllConfig,
      std::unique_ptr<CPlx_Jvk::GetAllConfigReq>(new CPlx_Jvk::GetAllConfigReq(request)),
      CgiKeys::kSession, &GrandSessionCore::OnGetGidAllConfig, callback);
}

void GrandSessionCore::OnGetGidAllConfig(const AllConfigCallback& callback,
                                         const LoginError& result,
                                         CPlx_Jvk::GetAllConfigReq* /*request*/,
                                         CPlx_Jvk::GetAllConfigRsp* reply) {
  LOG(INFO) << "GrandSessionCore GetGidAllConfig Finish! LoginError: "
            << FormatProtocolError(result);
  PostAnswer(callback, LoginUtil::ToAuthError(result, 0), *reply);
}

// ---- captcha checks and the mobile corporation list ------------------------

namespace {

constexpr int32_t kCaptchaStage = 1500;
constexpr int32_t kMobileListStage = 900;

bool HasRecommendedCorp(const CPlx_Jvk::GetCorpListRsp& reply) {
  return reply.has_room_recomm_info() && reply.room_recomm_info().has_corp_brife_info() &&
         reply.room_recomm_info().corp_brife_info().corpid() != 0;
}

}  // namespace

void GrandSessionCore::PostLoginResult(const LoginCallback& callback, const AuthError& error) {
  PostAnswer(callback, error);
}

void GrandSessionCore::GetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                  const std::string& email,
                                  const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore 获取验证码 开始! mobile size: " << phone.phone_number().size()
            << " email size: " << email.size() << " gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_icmd(8);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  if (!phone.phone_number().empty()) {
    request->set_internation_code(phone.international_code());
    request->set_phone(phone.phone_number());
  }
  if (!email.empty())
    request->set_email(email);
  SendGetCorpList(std::move(request),
                  base::Bind(&GrandSessionCore::OnGetCaptcha,
                             weak_factory_.GetWeakPtr(), callback, phone));
}

void GrandSessionCore::OnGetCaptcha(const LoginCallback& callback,
                                    const CPlx_Jvk::PhoneItem& phone,
                                    const LoginError& result,
                                    CPlx_Jvk::GetCorpListReq* request,
                                    CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore 获取验证码 结束! LoginError: " << FormatProtocolError(result)
            << " gid: " << keys_.gid();
  AuthError error = LoginUtil::ToAuthError(result, kCaptchaStage);
  if (result.pec == 0) {
    const int32_t res = static_cast<int32_t>(reply->res());
    if (res == 1) {
      LOG(INFO) << "GrandSessionCore 获取验证码 手机查找 不用下发验证码，客户端可以直接发起cmd4请求 gid: "
                << keys_.gid();
      std::unique_ptr<CPlx_Jvk::GetCorpListReq> check(new CPlx_Jvk::GetCorpListReq());
      check->set_gid(keys_.gid());
      check->set_internation_code(phone.international_code());
      check->set_phone(phone.phone_number());
      check->set_icmd(4);
      check->set_no_need_checkcode(true);
      check->set_virtual_version(1);
      check->set_need_virtual_invite_corp(true);
      SendGetCorpList(std::move(check),
                      base::Bind(&GrandSessionCore::OnCheckCaptcha,
                                 weak_factory_.GetWeakPtr(), callback, phone));
      return;
    }
    if (res == 2 && !request->email().empty()) {
      if (HasRecommendedCorp(*reply)) {
        LOG(ERROR) << "GrandSessionCore 注册 没有企业有群聊推荐企业! gid: " << keys_.gid();
        error.type = 52;
        delegate_runner_->PostTask(FROM_HERE,
                                   base::Bind(&GrandSessionDelegate::OnGetRoomRecommendCorp,
                                              delegate_, reply->room_recomm_info()));
      } else {
        LOG(ERROR) << "GrandSessionCore 注册 没有企业! gid: " << keys_.gid();
        error.type = 39;
      }
      error.code = 2;
    } else if (res == 2) {
      LOG(ERROR) << "GrandSessionCore 补充手机号 没有企业并且不在白名单! gid: " << keys_.gid();
      error.type = 39;
      error.code = 2;
    } else if (res == 0) {
      if (login_state_ != LOGIN_DONE)
        login_state_ = LOGIN_CAPTCHA_SENT;
      error.type = reply->jump_biz_mail().empty() ? 46 : 47;
      error.code = 38;
    } else {
      error.type = kTypeServerError;
      error.code = res;
    }
  }
  PostLoginResult(callback, error);
}

void GrandSessionCore::CheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                    const std::string& email,
                                    const std::string& captcha,
                                    const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore 校验验证码 开始! mobile size: " << phone.phone_number().size()
            << " email size: " << email.size() << " code size: " << captcha.size()
            << " gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_icmd(4);
  request->set_checkcode(captcha);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  if (!phone.phone_number().empty()) {
    request->set_internation_code(phone.international_code());
    request->set_phone(phone.phone_number());
  } else if (!email.empty()) {
    request->set_email(email);
  }
  SendGetCorpList(std::move(request),
                  base::Bind(&GrandSessionCore::OnCheckCaptcha,
                             weak_factory_.GetWeakPtr(), callback, phone));
}

void GrandSessionCore::OnCheckCaptcha(const LoginCallback& callback,
                                      const CPlx_Jvk::PhoneItem& phone,
                                      const LoginError& result,
                                      CPlx_Jvk::GetCorpListReq* /*request*/,
                                      CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore 校验验证码 结束! LoginError: " << FormatProtocolError(result);
  AuthError error = LoginUtil::ToAuthError(result, kCaptchaStage);
  if (result.pec != 0) {
    if (error.code == -800003)
      error.type = 7;
    PostLoginResult(callback, error);
    return;
  }
  const int32_t res = static_cast<int32_t>(reply->res());
  if (res == 1) {
    LOG(ERROR) << "GrandSessionCore 校验验证码 设备不是常用设备，需要提示(已有企业登录)或(新身份登录) mobile size: "
               << phone.phone_number().size();
    login_callback_ = callback;
    GetMobileCorpList(phone);
    return;
  }
  if (res != 0) {
    LOG(ERROR) << "GrandSessionCore 校验验证码失败! res: " << res;
    error.type = 7;
    error.code = res;
    if (login_state_ != LOGIN_DONE)
      login_state_ = LOGIN_CAPTCHA_FAILED;
    PostLoginResult(callback, error);
    return;
  }
  login_state_ = LOGIN_DONE;
  if (!corp_list_.empty()) {
    std::vector<CPlx_Jvk::CorpBriefInfo> to_confirm;
    for (const CPlx_Jvk::CorpBriefInfo& corp : reply->corp_list()) {
      bool member = false;
      for (const CPlx_Jvk::CorpBriefInfo& old : corp_list_) {
        if (old.corpid() == corp.corpid() && old.vid() != 0) {
          member = true;
          break;
        }
      }
      if (!member)
        to_confirm.push_back(corp);
    }
    delegate_runner_->PostTask(FROM_HERE,
                               base::Bind(&GrandSessionDelegate::OnGetToBeConfirmedCorpList,
                                          delegate_, to_confirm));
  }
  LOG(INFO) << "GrandSessionCore 校验验证码 成功! 返回企业列表数量: " << reply->corp_list_size();
  if (reply->corp_list_size() > 0) {
    static const char kPrefix[] = "GrandSessionCore 校验验证码 ";
    login_callback_ = callback;
    NotifyDelegateLoginCompleted(kPrefix);
    NotifyDelegateGetCorpList(
        kPrefix,
        std::vector<CPlx_Jvk::CorpBriefInfo>(reply->corp_list().begin(), reply->corp_list().end()));
    RunLoginStep();
    return;
  }
  if (HasRecommendedCorp(*reply)) {
    LOG(ERROR) << "GrandSessionCore 注册 没有企业有群聊推荐企业! gid: " << keys_.gid();
    error.type = 52;
    delegate_runner_->PostTask(FROM_HERE,
                               base::Bind(&GrandSessionDelegate::OnGetRoomRecommendCorp,
                                          delegate_, reply->room_recomm_info()));
  } else {
    error.type = 39;
  }
  error.code = res;
  PostLoginResult(callback, error);
}

void GrandSessionCore::GetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) {
  LOG(INFO) << "GrandSessionCore GetMobileCorpList start! mobile: "
            << MaskForLog(phone.phone_number()) << " gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::CorpinfoIndentReq> request(new CPlx_Jvk::CorpinfoIndentReq());
  request->set_cmd(0);
  request->set_gidcur(keys_.gid());
  request->set_internation_code(phone.international_code());
  request->set_mobile(phone.phone_number());
  SendCgi<CPlx_Jvk::CorpinfoIndentRsp>(grand_cgi::kGetMobileCorpList, std::move(request),
                                       CgiKeys::kSession, &GrandSessionCore::OnGetMobileCorpList);
}

void GrandSessionCore::OnGetMobileCorpList(const LoginError& result,
                                           CPlx_Jvk::CorpinfoIndentReq* /*request*/,
                                           CPlx_Jvk::CorpinfoIndentRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnGetMobileCorpList finish! LoginError: "
            << FormatProtocolError(result);
  last_error_.type = 33;
  last_error_.code = 33;
  last_error_.stage = kMobileListStage;
  if (result.pec != 0 || result.error_code != 0 || reply->res() != 0) {
    LOG(ERROR) << "GrandSessionCore OnGetMobileCorpList failed! LoginError: "
               << FormatProtocolError(result) << " rsp.res: " << reply->res();
    if (login_state_ != LOGIN_DONE)
      login_state_ = LOGIN_FAILED;
    last_error_ = LoginUtil::ToAuthError(result, kMobileListStage);
    if (last_error_.type == 0) {
      if (reply->res() == 5) {
        login_state_ = LOGIN_DONE;
        static const char kPrefix[] =
            "GrandSessionCore OnGetMobileCorpList res=5! 发现没有任何企业，后台自动绑定手机!";
        NotifyDelegateLoginCompleted(kPrefix);
        NotifyDelegateGetCorpList(kPrefix, std::vector<CPlx_Jvk::CorpBriefInfo>());
      } else {
        last_error_.type = kTypeServerError;
        last_error_.code = static_cast<int32_t>(reply->res());
      }
    }
  } else {
    login_state_ = LOGIN_DONE;
    if (reply->bneedhcvlogin()) {
      LOG(INFO) << "GrandSessionCore OnGetMobileCorpList needs a consumer-messenger login, corps: "
                << reply->corp_list_size();
      last_error_.type = 35;
      last_error_.code = 35;
    }
    delegate_runner_->PostTask(
        FROM_HERE,
        base::Bind(&GrandSessionDelegate::OnGetMobileCorpList, delegate_,
                   std::vector<CPlx_Jvk::CorpBriefInfo>(reply->corp_list().begin(),
                                                        reply->corp_list().end())));
    LOG(INFO) << "GrandSessionCore OnGetMobileCorpList size: " << reply->corp_list_size();
  }
  AnswerLoginCallback("OnGetMobileCorpList");
}

// ---- the rest ----------------------------------------------------------------

void GrandSessionCore::SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data) {
  LOG(INFO) << "SetQuickLoginData vid: " << data.vid();
  qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(data));
}

void GrandSessionCore::OnProfileLoginComplete() {
  if (keys_.gid() != 0)
    return;
  static const char kPrefix[] = "GrandSessionCore OnProfileLoginComplete";
  NotifyDelegateSaveQRScanData(kPrefix);
  NotifyDelegateLoginCompleted(kPrefix);
}

std::string GrandSessionCore::MaskForLog(const std::string& text) {
  // Characters are UTF-8 sequences: a lead byte and its continuation bytes.
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
      ++len;
    chars.push_back(text.substr(i, len));
    i += len;
  }
  const size_t masked = chars.size() / 2;
  std::string out;
  for (size_t i = 0; i < chars.size(); ++i)
    out += i < masked ? std::string("*") : chars[i];
  return out;
}

void GrandSessionCore::NotifyDelegateGetLoginKeysCompleted(const std::string& prefix) {
  LOG(INFO) << prefix << " 通知上层删除旧账号数据! gid: " << keys_.gid();
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&GrandSessionDelegate::OnGetLoginKeysCompleted, delegate_, keys_));
}

void GrandSessionCore::NotifyDelegateLoginCompleted(const std::string& prefix) {
  LOG(INFO) << prefix << " 通知上层登录完成! gid: " << keys_.gid()
            << " can_create_corp: " << keys_.can_create_corp()
            << " is_bind_hcv: " << keys_.is_bind_hcv()
            << " nickname size: " << hcv_info_.nickname().size()
            << " avatar size: " << hcv_info_.avatar().size();
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnLoginCompleted,
                                                   delegate_, keys_, hcv_info_));
}

void GrandSessionCore::NotifyDelegateGetCorpList(
    const std::string& prefix,
    const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  LOG(INFO) << prefix << " 通知上层保存企业列表! gid: " << keys_.gid()
            << " corp_list size: " << corps.size();
  for (const CPlx_Jvk::CorpBriefInfo& corp : corps) {
    const CPlx_Jvk::StaffInfo& staff = corp.staff_info();
    LOG(INFO) << "corp: " << MaskForLog(corp.corp_name()) << ", vid: " << corp.vid()
              << ", corpid: " << corp.corpid() << ", trust: " << corp.trust()
              << ", status: " << corp.status() << ", apply_info name: " << MaskForLog(staff.name())
              << ", phone: " << MaskForLog(staff.phone())
              << ", mail: " << MaskForLog(staff.corp_mail())
              << ", headimage: " << staff.head_image()
              << ", realname: " << MaskForLog(staff.real_name())
              << ", unreadcount: " << corp.unreadnum()
              << ", authlicence: " << (corp.b_authed_licence() ? "true" : "false")
              << ", corp_stat: " << corp.corp_stat()
              << ", personal_type: " << corp.personal_work_type();
  }
  delegate_runner_->PostTask(FROM_HERE,
                             base::Bind(&GrandSessionDelegate::OnGetCorpList, delegate_, corps));
  corp_list_ = corps;
}

void GrandSessionCore::NotifyDelegateGotCanCreateCorpFlag(const std::string& prefix,
                                                          bool can_create_corp) {
  LOG(INFO) << prefix << " gid: " << keys_.gid() << " can_create_corp: " << can_create_corp;
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnGotCanCreateCorpFlag,
                                                   delegate_, can_create_corp));
}

void GrandSessionCore::NotifyDelegateSaveQRScanData(const std::string& prefix) {
  LOG(INFO) << prefix << " vid: " << qr_scan_data_->vid()
            << " logo size: " << qr_scan_data_->logo().size()
            << " avatar size: " << qr_scan_data_->icon_url().size();
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnSaveQRScanData,
                                                   delegate_, *qr_scan_data_));
}

void GrandSessionCore::NotifyNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) {
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnNeedGetMobileCorpList,
                                                   delegate_, phone));
}
