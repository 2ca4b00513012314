#include "login/task/get_hkey_task.h"

#include <ctime>
#include <memory>

#include <openssl/rand.h>

#include "base/bind.h"
#include "base/logging.h"
#include "protocol/task/app_version_text.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxauthdef.pb.h"
#include "login/login_foreground_flag.h"
#include "login/login_util.h"
#include "protocol/protobuf_src/common.pb.h"

namespace lumora {
namespace login {

namespace {

constexpr uint32_t kSlaveAppId = 1;
constexpr char kAppId[] = "6";

// A failure of the random source while drawing rnum.
constexpr int kRandomFailed = AesEnvelope::kBadInput;

}  // namespace

GetHkeyTask::GetHkeyTask(const std::string& data_sign,
                         uint32_t key_id,
                         uint32_t alg_id,
                         const std::string& name,
                         const std::string& token,
                         const std::string& outlook,
                         const std::string& email,
                         const lumora::LoginKeys& keys,
                         bool login_or_renew,
                         scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                         const Callback& callback)
    : LoginTask("get_hkey", keys, /*encrypt=*/true, callback, std::move(dispatcher)),
      name_(name),
      token_(token),
      outlook_(outlook),
      email_(email),
      login_or_renew_(login_or_renew),
      data_sign_(data_sign),
      key_id_(key_id),
      alg_id_(alg_id) {
  SetRetryDisabled(true);
  info()->cmd = kCmdGetHkey;
  set_plain_framing(true);
}

GetHkeyTask::~GetHkeyTask() = default;

int GetHkeyTask::PrepareRequest() {
  const lumora::LoginKeys& keys = login_keys();
  info()->cgi_path = "unkey";
  aes_key_ = keys.sk2();
  // The echo of rnum proves the reply was made for this request; it must
  // not be predictable.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&rnum_), sizeof(rnum_)) != 1) {
    LOG(ERROR) << "GetHkeyTask prepare data random number failed!";
    return kRandomFailed;
  }

  std::unique_ptr<jvkauth::LoginReq> req(new jvkauth::LoginReq());
  req->set_is_front(GetLoginForegroundFlag());
  req->set_vid(keys.vid());
  req->set_st(keys.st());
  if (!name_.empty()) {
    if (!token_.empty()) {
      req->set_name(name_);
      req->set_token(token_);
    }
    if (!outlook_.empty()) {
      req->set_name(name_);
      req->set_outlook(outlook_);
    }
  }
  req->set_login_or_renew(login_or_renew_ ? 1 : 0);
  const std::string guid =
      keys.device_id().empty() ? LoginUtil::GetDeviceID(std::string()) : keys.device_id();
  if (!guid.empty())
    req->set_guid(guid);
  req->set_is_ipad_login_self(keys.ipad_login_self());
  req->set_channel_data(LoginUtil::GetChannelData());
  if (login_or_renew_) {
    req->set_key_id(key_id_);
    req->set_alg_id(alg_id_);
    req->set_data_sign(data_sign_);
  }
  LOG(WARNING) << "GetHkeyTask prepare data start! vid: " << keys.vid()
               << " beta: " << (req->is_beta_package() ? 1 : 0);

  jvkauth::LoginReqPlain plain;
  plain.set_rnum(rnum_);
  plain.set_deviceid(keys.device_id());
  plain.set_slave_app_id(kSlaveAppId);
  CPlx_Jvk::CliInfo* cli = plain.mutable_cli_info();
  cli->set_app_id(kAppId);
  cli->set_vid(keys.vid());
  cli->set_dev_id(keys.device_id());
  cli->set_cli_ip(LoginUtil::GetClientIp());
  cli->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
  cli->set_cli_ver(network::GetAppVersionText());
  cli->set_dev_name(LoginUtil::GetDeviceName());
  std::string plain_bytes;
  if (!plain.SerializeToString(&plain_bytes)) {
    LOG(ERROR) << "GetHkeyTask prepare data req_plain serialize failed!";
    return kQdxSerializeHeadFailed;
  }
  std::string crypted;
  const int rc = LoginUtil::AuthAesEncrypt(aes_key_, plain_bytes, &crypted);
  if (rc != 0 || crypted.empty()) {
    // Without its enciphered part the request is no request: it is not sent.
    LOG(ERROR) << "GetHkeyTask prepare data AuthAesEncrypt failed! ret: " << rc;
    return rc != 0 ? rc : AesEnvelope::kBadInput;
  }
  req->set_crypted_req(crypted);
  if (login_or_renew_ && !email_.empty())
    req->set_user_def_email_addr(email_);
  info()->request = std::move(req);
  info()->response.reset(new jvkauth::LoginRsp());
  return 0;
}

void GetHkeyTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  const int rc = PrepareRequest();
  if (rc != 0)
    set_send_failure(rc);
  LoginTask::ConfigTaskAndConnection(connection);
}

void GetHkeyTask::ConfigTaskAndConnection(network::HttpMockConnection* connection) {
  const int rc = PrepareRequest();
  if (rc != 0)
    set_send_failure(rc);
  LoginTask::ConfigTaskAndConnection(connection);
}

void GetHkeyTask::ConfigHttp2Task(http2::Http2Task* task) {
  const int rc = PrepareRequest();
  if (rc != 0)
    set_send_failure(rc);
  LoginTask::ConfigHttp2Task(task);
}

void GetHkeyTask::DoCommand() {
  if (!dispatcher()) {
    LOG(ERROR) << "GetHkeyTask DoCommand without a dispatcher! vid: " << login_keys().vid();
    set_error(LoginError(kPecFailed, kNoReplyCode));
    set_state(STATE_FAILED);
    Process();
    return;
  }
  // A request that cannot be built now never can: fail before any send.
  const int rc = PrepareRequest();
  if (rc != 0) {
    set_error(LoginError(kPecFailed, rc));
    set_state(STATE_FAILED);
    Process();
    return;
  }
  dispatcher()->ScheduleTask(
      this, base::Bind(&GetHkeyTask::OnSent, scoped_refptr<GetHkeyTask>(this)));
}

int GetHkeyTask::OnSent(network::ProtocolErrorCode pec,
                        const HeaderList& headers,
                        const std::string& body) {
  LoginTask::OnHandlerCallback(
      base::Bind(&GetHkeyTask::OnHandlerCallback, scoped_refptr<GetHkeyTask>(this)),
      pec, headers, body);
  return 0;
}

void GetHkeyTask::OnHandlerCallback(const LoginError& result,
                                    google::protobuf::Message* /*request*/,
                                    google::protobuf::Message* response) {
  lumora::LoginKeys* keys = mutable_login_keys();
  LOG(WARNING) << "GetHkeyTask OnHandlerCallback finish! LoginError: "
               << FormatProtocolError(result) << " vid: " << keys->vid();
  set_error(result);
  set_state(result.pec == 0 ? STATE_SUCCEEDED : STATE_FAILED);
  const auto* rsp = static_cast<const jvkauth::LoginRsp*>(response);
  if (result.pec == 0 && rsp) {
    LoginError* error = mutable_error();
    jvkauth::LoginRspPlain plain;
    std::string plain_bytes;
    int r = 0;
    if (rsp->result().errcode() != 0) {
      LOG(ERROR) << "GetHkeyTask OnHandlerCallback failed! result errcode: "
                 << rsp->result().errcode() << " message: " << rsp->result().message();
      *error = LoginError(MapLoginErrorCode(rsp->result().errcode()), rsp->result().errcode(),
                          rsp->result().message());
      set_state(STATE_FAILED);
    } else if (rsp->data().crypted_rsp().empty()) {
      LOG(ERROR) << "GetHkeyTask OnHandlerCallback crypted_rsp size invalid!";
      error->pec = kPecLoginFailed;
      set_state(STATE_FAILED);
    } else if ((r = LoginUtil::AuthAesDecrypt(aes_key_, rsp->data().crypted_rsp(), &plain_bytes)) !=
               0) {
      LOG(ERROR) << "GetHkeyTask OnHandlerCallback AuthAesDecrypt failed! ret" << r;
      *error = LoginError(kPecLoginFailed, r);
      set_state(STATE_FAILED);
    } else if (!plain.ParseFromString(plain_bytes)) {
      LOG(ERROR) << "GetHkeyTask OnHandlerCallback rsp_plain ParseFromString failed!";
      error->pec = kPecLoginFailed;
      set_state(STATE_FAILED);
    } else if (plain.rnum() != static_cast<uint32_t>(rnum_ + 1u)) {
      LOG(ERROR) << "GetHkeyTask OnHandlerCallback rand number not equal! " << plain.rnum()
                 << " : " << rnum_;
      error->pec = kPecLoginFailed;
      set_state(STATE_FAILED);
    } else {
      keys->set_hkey(plain.hkey());
      keys->set_login_timestamp(static_cast<int64_t>(time(nullptr)));
      keys->set_ttl(static_cast<int32_t>(plain.ttl()));
      LOG(WARNING) << "GetHkeyTask OnHandlerCallback soc version: " << rsp->data().soc_version()
                   << " current version: " << keys->soc_version()
                   << " need soc: " << rsp->data().b_need_pop_soc();
      if (keys->soc_version() < rsp->data().soc_version()) {
        keys->set_b_need_pop_soc(rsp->data().b_need_pop_soc());
        keys->set_soc_version(rsp->data().soc_version());
      }
    }
  }
  Process();
}

void GetHkeyTask::DoCallback(bool /*success*/) {
  if (!callback().is_null())
    callback().Run(error(), login_keys());
}

}  // namespace login
}  // namespace lumora
