#include "profile/grand_login/profile_session.h"

#include <memory>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/rand_util.h"
#include "base/time/default_tick_clock.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "profile/grand_login/grand_login_task.h"
#include "protocol/task/app_version_text.h"

namespace {

using grand_login::kPecFailed;
using grand_login::kDefaultCode;
using grand_login::kNoKeysCode;
using grand_login::NowSeconds;

constexpr int32_t kPecNeedUpgrade = 8000;
constexpr int32_t kUnreadableCode = 2909;
constexpr char kMacDevice[] = "8";
constexpr char kAccountApp[] = "6";

LoginError DefaultFailure() {
  return LoginError(kPecFailed, kDefaultCode);
}

}  // namespace

ProfileSession::ProfileSession(const lumora::LoginKeys& keys,
                               const CPlx_Jvk::UserInfo& user_info,
                               const lumora::GrandLoginKeys& grand_keys,
                               scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                               base::TickClock* clock)
    : state_(STATE_FETCH_ST),
      last_result_(DefaultFailure()),
      grand_keys_(grand_keys),
      keys_(keys),
      user_info_(user_info),
      dispatcher_(std::move(dispatcher)),
      clock_(clock ? clock : base::DefaultTickClock::GetInstance()) {
  if (LoginUtil::IsLoginKeysValid(keys_)) {
    state_ = STATE_READY;
    has_logged_in_ = true;
  }
}

ProfileSession::~ProfileSession() {
  if (waiting_.empty())
    return;
  LOG(WARNING) << "ProfileSession都析构了，cgi_callback_list size: " << waiting_.size();
  std::vector<KeysCallback> waiting;
  waiting.swap(waiting_);
  for (const KeysCallback& callback : waiting)
    callback.Run(last_result_, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
}

base::TimeTicks ProfileSession::Now() const {
  return clock_->NowTicks();
}

void ProfileSession::RequestLoginKeys(uint64_t vid,
                                      const std::string& service,
                                      bool force,
                                      const KeysCallback& callback) {
  last_result_ = DefaultFailure();
  keys_.set_vid(vid);
  keys_.set_device_id(grand_keys_.deviceid());
  service_ = service;

  if (running_) {
    LOG(WARNING) << "login session core正在执行登录任务，请求将待登录任务完成后回调。state: "
                 << state_ << " cgi callback list size: " << waiting_.size();
    waiting_.push_back(callback);
    return;
  }
  if (force) {
    const int64_t since = (Now() - last_success_).InSeconds();
    if (has_logged_in_ && !last_success_.is_null() && since < kFreshLoginSeconds) {
      LOG(WARNING) << "上次成功登录距离此次请求只过去了" << since
                   << "s，登录态应该没有过期，直接返回当前登录态! vid: " << vid;
      callback.Run(LoginError(), keys_, user_info_);
      return;
    }
    LOG(WARNING) << "登录态过期了，尝试重新换取ST! vid: " << vid
                 << " login type: " << keys_.login_type();
    state_ = STATE_FETCH_ST;
  } else if (state_ == STATE_READY) {
    callback.Run(LoginError(), keys_, user_info_);
    return;
  } else if (state_ == STATE_FAILED) {
    if (!has_logged_in_) {
      waiting_.push_back(callback);
      return;
    }
    LOG(WARNING) << "Task请求登录态，上次登录失败！尝试重新获取ST！vid: " << vid;
    state_ = STATE_FETCH_ST;
  }
  waiting_.push_back(callback);
  running_ = true;
  RunStep();
}

void ProfileSession::RunStep() {
  switch (state_) {
    case STATE_IDLE:
      running_ = false;
      break;
    case STATE_FETCH_ST:
      FetchSt();
      break;
    case STATE_FETCH_HKEY:
      FetchHkey();
      break;
    case STATE_FAILED:
      Finish(false);
      break;
    case STATE_READY:
      Finish(true);
      break;
    default:
      LOG(ERROR) << "ProfileSession状态错误！state: " << state_;
      break;
  }
}

void ProfileSession::Finish(bool success) {
  running_ = false;
  if (success) {
    has_logged_in_ = true;
    last_success_ = Now();
    LOG(WARNING) << "登录成功！更新重新登录时间为: " << 10 << "s! vid: " << keys_.vid();
  }
  std::vector<KeysCallback> waiting;
  waiting.swap(waiting_);
  // Copies: a callback may start a new run that changes them.
  const lumora::LoginKeys keys = keys_;
  const CPlx_Jvk::UserInfo user_info = user_info_;
  const LoginError failure = last_result_;
  for (const KeysCallback& callback : waiting) {
    if (success)
      callback.Run(LoginError(), keys, user_info);
    else
      callback.Run(failure, lumora::LoginKeys(), CPlx_Jvk::UserInfo());
  }
}

CPlx_Jvk::CliInfo ProfileSession::MakeCliInfo() const {
  CPlx_Jvk::CliInfo info;
  info.set_dev_id(grand_keys_.deviceid());
  info.set_cli_ip(LoginUtil::GetClientIp());
  info.set_cli_ver(network::GetAppVersionText());
  info.set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  info.set_dev_name(LoginUtil::GetDeviceName());
  if (grand_keys_.gid() != 0) {
    info.set_app_id(kMacDevice);
    info.set_vid(grand_keys_.gid());
  } else {
    info.set_app_id(kAccountApp);
    info.set_vid(keys_.vid());
  }
  return info;
}

lumora::LoginKeys ProfileSession::TaskKeys(uint64_t vid) const {
  lumora::LoginKeys keys = keys_;
  keys.clear_sk2();
  keys.clear_hkey();
  keys.set_vid(vid);
  return keys;
}

void ProfileSession::FetchSt() {
  CPlx_Jvk::GetStReqPlain plain;
  *plain.mutable_cli_info() = MakeCliInfo();
  plain.mutable_svc_info()->set_svc_id(service_);
  plain.set_cli_timestamp(NowSeconds());
  std::string serialized;
  if (!plain.SerializeToString(&serialized))
    LOG(ERROR) << "GetStTask ConfigTaskAndConnection req_plain serialize failed!";
  LOG(WARNING) << "RequestSt " << grand_keys_.gid() << ", " << keys_.vid() << ", "
               << "dev_id size " << plain.cli_info().dev_id().size() << ", "
               << plain.cli_timestamp();

  std::string sealed;
  if (LoginUtil::AuthAesEncrypt(grand_keys_.sk1(), serialized, &sealed) != 0) {
    LOG(ERROR) << "ProfileSession RequestSt encrypt failed! sk1 size: "
               << grand_keys_.sk1().size();
    state_ = STATE_FAILED;
    RunStep();
    return;
  }
  std::unique_ptr<CPlx_Jvk::GetSt2Req> request(new CPlx_Jvk::GetSt2Req());
  request->set_crypted_req(sealed);
  request->set_tgt(grand_keys_.tgt());
  if (grand_keys_.gid() != 0) {
    // The grand account's own session names itself as vid 0 here.
    request->set_gid(grand_keys_.gid());
    request->set_vice_vid(keys_.vid());
  } else {
    request->set_gid(keys_.vid());
  }
  const grand_cgi::Cgi& cgi = request->has_vice_vid() ? grand_cgi::kGetSt : grand_cgi::kGetGrandSt;
  auto task = grand_cgi::MakeTask<CPlx_Jvk::GetSt2Req, CPlx_Jvk::GetSt2Rsp>(cgi, std::move(request));
  task->SetLoginKeys(TaskKeys(grand_keys_.gid() != 0 ? grand_keys_.gid() : keys_.vid()));
  task->SetTargetVid(keys_.vid());
  task->set_completion(base::Bind(&ProfileSession::OnSt, weak_factory_.GetWeakPtr()));
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void ProfileSession::OnSt(const LoginError& result,
                          CPlx_Jvk::GetSt2Req* /*request*/,
                          CPlx_Jvk::GetSt2Rsp* reply) {
  // The callers told at the end may let it go.
  scoped_refptr<ProfileSession> self(this);
  last_result_ = result;
  if (result.pec == kPecNeedUpgrade) {
    if (keys_.vid() == 0) {
      LOG(ERROR) << "gid getst error, check local st: " << FormatProtocolError(result);
      if (!grand_keys_.st().empty() && !grand_keys_.sk2().empty()) {
        keys_.set_sk2(grand_keys_.sk2());
        keys_.set_st(grand_keys_.st());
        keys_.set_vid_token(grand_keys_.vid_token());
        last_result_ = LoginError();
        state_ = STATE_FETCH_HKEY;
      } else {
        LOG(ERROR) << "gid getst error, local st nil!";
        state_ = STATE_FAILED;
      }
    } else {
      LOG(ERROR) << "vid getst error, check local st: " << FormatProtocolError(result);
      state_ = STATE_FAILED;
    }
  } else if (result.pec != 0) {
    LOG(ERROR) << "getst cgi错误 " << FormatProtocolError(result);
    state_ = STATE_FAILED;
  } else {
    std::string opened;
    CPlx_Jvk::GetStRspPlain plain;
    if (LoginUtil::AuthAesDecrypt(grand_keys_.sk1(), reply->crypted_rsp(), &opened) != 0) {
      LOG(ERROR) << "解密st失败";
      last_result_ = LoginError(kPecFailed, kUnreadableCode);
      state_ = STATE_FAILED;
    } else if (!plain.ParseFromString(opened)) {
      LOG(ERROR) << "反序列化st失败";
      last_result_ = LoginError(kPecFailed, kUnreadableCode);
      state_ = STATE_FAILED;
    } else {
      keys_.set_sk2(plain.sk2());
      keys_.set_st(plain.st());
      keys_.set_vid_token(plain.vid_token());
      if (!keys_.sk2().empty() && !keys_.st().empty()) {
        last_result_ = LoginError();
        // A corporation account's keys are its ST and sk2; the grand
        // account also needs an hkey.
        state_ = keys_.vid() != 0 ? STATE_READY : STATE_FETCH_HKEY;
      } else {
        LOG(ERROR) << "sk2和st数据错误";
        last_result_ = LoginError(kPecFailed, kNoKeysCode);
        state_ = STATE_FAILED;
      }
    }
  }
  RunStep();
}

void ProfileSession::FetchHkey() {
  CPlx_Jvk::GetHKeyReqPlain plain;
  plain.set_rnum(static_cast<uint32_t>(base::RandUint64()));
  plain.set_deviceid(grand_keys_.deviceid());
  *plain.mutable_cli_info() = MakeCliInfo();
  if (keys_.vid() != 0)
    plain.mutable_cli_info()->set_app_id(kAccountApp);
  plain.set_appid(CPlx_Jvk::SLAVE_APPID_MEETING);
  std::string serialized;
  if (!plain.SerializeToString(&serialized))
    LOG(ERROR) << "plain serialize failed!";

  std::string sealed;
  if (LoginUtil::AuthAesEncrypt(keys_.sk2(), serialized, &sealed) != 0) {
    // Sent without its sealed part, the request could only be refused.
    LOG(ERROR) << "ProfileSession RequestHKey encrypt failed! sk2 size: " << keys_.sk2().size();
    last_result_ = LoginError(kPecFailed, kNoKeysCode);
    state_ = STATE_FAILED;
    RunStep();
    return;
  }
  std::unique_ptr<CPlx_Jvk::GetHKeyReq> request(new CPlx_Jvk::GetHKeyReq());
  request->set_crypted_req(sealed);
  request->set_st(keys_.st());
  request->set_vid(keys_.vid() != 0 ? keys_.vid() : grand_keys_.gid());
  const grand_cgi::Cgi& cgi = keys_.vid() != 0 ? grand_cgi::kGetVidHkey : grand_cgi::kGetGrandHkey;
  auto task =
      grand_cgi::MakeTask<CPlx_Jvk::GetHKeyReq, CPlx_Jvk::GetHKeyRsp>(cgi, std::move(request));
  task->SetLoginKeys(TaskKeys(keys_.vid()));
  task->SetTargetVid(keys_.vid());
  task->set_completion(base::Bind(&ProfileSession::OnHkey, weak_factory_.GetWeakPtr()));
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void ProfileSession::OnHkey(const LoginError& result,
                            CPlx_Jvk::GetHKeyReq* /*request*/,
                            CPlx_Jvk::GetHKeyRsp* reply) {
  // The callers told at the end may let it go.
  scoped_refptr<ProfileSession> self(this);
  last_result_ = result;
  std::string opened;
  CPlx_Jvk::GetHKeyPlainRsp plain;
  if (result.pec != 0) {
    LOG(ERROR) << "gethkey cgi错误 " << FormatProtocolError(result);
    state_ = STATE_FAILED;
  } else if (LoginUtil::AuthAesDecrypt(keys_.sk2(), reply->crypted_rsp(), &opened) != 0) {
    LOG(ERROR) << "解密hkey失败";
    last_result_ = LoginError(kPecFailed, kUnreadableCode);
    state_ = STATE_FAILED;
  } else if (!plain.ParseFromString(opened)) {
    LOG(ERROR) << "反序列化hkey失败";
    last_result_ = LoginError(kPecFailed, kUnreadableCode);
    state_ = STATE_FAILED;
  } else {
    keys_.set_hkey(plain.hkey());
    if (!keys_.hkey().empty()) {
      last_result_ = LoginError();
      state_ = STATE_READY;
      LOG(WARNING) << "ProfileSession OnRequestHKey soc version: " << reply->soc_version()
                   << " need soc: " << reply->b_need_pop_soc();
      keys_.set_b_need_pop_soc(reply->b_need_pop_soc());
    } else {
      LOG(ERROR) << "hkey数据错误";
      last_result_ = LoginError(kPecFailed, kNoKeysCode);
      state_ = STATE_FAILED;
    }
  }
  RunStep();
}
