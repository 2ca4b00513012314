// The grand session core's ticket and corporation flows beside the login of
// this app: phone login with a captcha, automatic login by device,
// consumer-messenger login and binding, fresh-user logins, corporation
// verification and corporations to be confirmed.
//
// Phone numbers, captchas, codes and device ids reach the log as lengths
// only.

#include "profile/grand_login/grand_session_core.h"

#include <utility>

#include "base/base64.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/md5.h"
#include "base/rand_util.h"
#include "base/time/time.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "profile/grand_login/grand_login_task.h"

namespace {

using grand_login::kTypeServerError;
using grand_login::kNoKeysCode;
using grand_login::kCodeNoNetwork;
using grand_login::NowSeconds;

constexpr int32_t kPhoneLoginStage = 200;
constexpr int32_t kTicketStage = 100;
constexpr int32_t kBindStage = 1000;
constexpr int32_t kHcvFreshStage = 1100;
constexpr int32_t kMobileFreshStage = 1200;
constexpr int32_t kVerifyCorpStage = 1300;
constexpr int32_t kToBeConfirmedStage = 1400;

constexpr int32_t kTypeCaptchaSent = 38;
constexpr int32_t kTypeCaptchaRefused = 7;
constexpr int32_t kTypeRegionNeeded = 117;

// The automatic login's fixed texts; the server holds the same.
constexpr char kAutoLoginBufferSuffix[] = "lmrbuf1";
constexpr char kAutoLoginKeyPrefix[] = "lumora-autologin";
constexpr char kAutoLoginHashPrefix[] = "lmrhash";
constexpr size_t kReplyKeySize = 16;

// Binding failures with their own types.
void MapBindFailure(AuthError* error) {
  if (error->type != kTypeServerError)
    return;
  if (error->code == -2010)
    error->type = 37;
  else if (error->code == -20007)
    error->type = 32;
}

// The captcha requests of a corporation to be confirmed go to the phone
// when one is given, else to the e-mail address.
void SetCaptchaAddress(const CPlx_Jvk::PhoneItem& phone,
                       const std::string& email,
                       CPlx_Jvk::GetCorpListReq* request) {
  if (!phone.phone_number().empty()) {
    request->set_phone(phone.phone_number());
    request->set_internation_code(phone.international_code());
  } else if (!email.empty()) {
    request->set_email(email);
  }
}

}  // namespace

// ---- shared pieces -----------------------------------------------------------

lumora::LoginKeys GrandSessionCore::UnkeyLoginKeys() const {
  lumora::LoginKeys keys;
  keys.set_device_id(keys_.deviceid());
  keys.set_vid(0);
  return keys;
}

lumora::LoginKeys GrandSessionCore::GidLoginKeys() const {
  lumora::LoginKeys keys;
  keys.set_vid(keys_.gid());
  keys.set_device_id(keys_.deviceid());
  return keys;
}

CPlx_Jvk::ApiDeviceInfo GrandSessionCore::MakeApiDeviceInfo() const {
  CPlx_Jvk::ApiDeviceInfo info;
  info.set_device_id(LoginUtil::GetApiDeviceId());
  info.set_oaid(LoginUtil::GetOaid());
  const std::string attribution = LoginUtil::GetAttributionId();
  if (!attribution.empty()) {
    info.set_ad_source(1);
    info.set_facebook_attributionid(attribution);
  }
  return info;
}

void GrandSessionCore::PostCountryCodes(
    const std::string& prefix,
    const google::protobuf::RepeatedPtrField<std::string>& codes) {
  LOG(INFO) << prefix << " 需要补充地区信息, 国家码数量: " << codes.size();
  delegate_runner_->PostTask(
      FROM_HERE, base::Bind(&GrandSessionDelegate::OnGetCountryCodeList, delegate_,
                            std::vector<std::string>(codes.begin(), codes.end())));
}

// ---- phone login with a captcha ----------------------------------------------

void GrandSessionCore::GetCaptchaForVisitor(const CPlx_Jvk::PhoneItem& phone,
                                            const LoginCallback& callback) {
  login_callback_ = callback;
  LOG(INFO) << "GrandSessionCore GetCaptchaForVisitor start! phone size: "
            << phone.phone_number().size();
  std::unique_ptr<CPlx_Jvk::CheckMobileReq> request(new CPlx_Jvk::CheckMobileReq());
  request->set_mobile(phone.phone_number());
  request->set_internation_code(phone.international_code());
  request->set_needsendcode(true);
  SendCgi<CPlx_Jvk::CheckMobileRsp>(grand_cgi::kGetCaptchaForVisitor, std::move(request),
                                    CgiKeys::kDevice, &GrandSessionCore::OnGetCaptchaForVisitor);
}

void GrandSessionCore::OnGetCaptchaForVisitor(const LoginError& result,
                                              CPlx_Jvk::CheckMobileReq* /*request*/,
                                              CPlx_Jvk::CheckMobileRsp* /*reply*/) {
  LOG(INFO) << "GrandSessionCore OnGetCaptchaForVisitor finish! LoginError: "
            << FormatProtocolError(result);
  AuthError error = LoginUtil::ToAuthError(result, kPhoneLoginStage);
  if (result.pec == 0 && result.error_code == 0) {
    error.type = kTypeCaptchaSent;
    error.code = kTypeCaptchaSent;
  }
  LoginCallback callback;
  std::swap(callback, login_callback_);
  PostLoginResult(callback, error);
}

void GrandSessionCore::LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                           const std::string& captcha,
                                           bool sign_up,
                                           const LoginCallback& callback) {
  if (captcha.empty()) {
    LOG(ERROR) << "GrandSessionCore LoginByCheckCaptcha 验证码为空!";
    AuthError error(kTypeCaptchaRefused, kTypeCaptchaRefused);
    error.stage = kPhoneLoginStage;
    PostLoginResult(callback, error);
    return;
  }
  phone_item_ = phone;
  login_callback_ = callback;
  RequestTgtForVisitor(phone, captcha, sign_up);
}

void GrandSessionCore::RequestTgtForVisitor(const CPlx_Jvk::PhoneItem& phone,
                                            const std::string& captcha,
                                            bool sign_up) {
  LOG(INFO) << "GrandSessionCore 手机登录 RequestTgtForVisitor start! phone size: "
            << phone.phone_number().size() << " regizter: " << sign_up;
  std::unique_ptr<CPlx_Jvk::MobileLogin2FakeReq> request(new CPlx_Jvk::MobileLogin2FakeReq());
  request->set_internation_code(phone.international_code());
  request->set_phone(phone.phone_number());
  *request->mutable_cli_info() = MakeCliInfo();
  request->set_cli_timestamp(NowSeconds());
  request->set_test_domain(false);
  request->set_logintype(sign_up ? 1 : 0);
  request->set_checkcode(captcha);
  request->set_channel_data(LoginUtil::GetChannelData());
  *request->mutable_dev_info() = MakeApiDeviceInfo();
  LOG(INFO) << "GrandSessionCore RequestTgtForVisitor! keys.deviceid size: "
            << keys_.deviceid().size()
            << ", req cliinfo size: " << request->cli_info().dev_id().size()
            << " ApiDeviceId size: " << request->dev_info().device_id().size()
            << " oaid size: " << request->dev_info().oaid().size();
  SendCgi<CPlx_Jvk::MobileLogin2FakeRsp>(grand_cgi::kGetTgtForVisitor, std::move(request),
                                         CgiKeys::kDevice,
                                         &GrandSessionCore::OnRequestTgtForVisitor, sign_up);
}

void GrandSessionCore::OnRequestTgtForVisitor(bool sign_up,
                                              const LoginError& result,
                                              CPlx_Jvk::MobileLogin2FakeReq* /*request*/,
                                              CPlx_Jvk::MobileLogin2FakeRsp* reply) {
  LOG(INFO) << "GrandSessionCore 手机登录 OnRequestTgtForVisitor finish! LoginError: "
            << FormatProtocolError(result);
  last_error_ = LoginUtil::ToAuthError(result, kPhoneLoginStage);
  if (last_error_.type != 0 || last_error_.code != 0) {
    LOG(ERROR) << "GrandSessionCore 手机登录 OnRequestTgtForVisitor failed! regizter: " << sign_up
               << " LoginError: " << FormatProtocolError(result);
    switch (last_error_.code) {
      case kCodeNoNetwork:
        last_error_.type = 7;
        break;
      case -333:
        last_error_.type = 30;
        break;
      case -222:
        last_error_.type = 29;
        break;
      default:
        break;
    }
    login_state_ = LOGIN_FAILED;
  } else if (reply->gid() != 0 && !reply->tgt().empty() && !reply->sk1().empty()) {
    keys_.set_gid(reply->gid());
    keys_.set_tgt(reply->tgt());
    keys_.set_sk1(reply->sk1());
    keys_.set_login_type(lumora::LOGIN_VISITOR);
    keys_.set_is_bind_hcv(reply->is_bind_hcv());
    keys_.set_can_create_corp(reply->b_can_create_corp());
    hcv_info_ = reply->hcv_info();
    delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnTgtLoginCompleted,
                                                     delegate_, hcv_info_, keys_));
    LOG(INFO) << "GrandSessionCore 手机登录 获取到TGT! gid: " << keys_.gid()
              << " can_create_corp: " << keys_.can_create_corp()
              << " is_bind_hcv: " << keys_.is_bind_hcv()
              << " nickname size: " << hcv_info_.nickname().size()
              << " avatar size: " << hcv_info_.avatar().size();
    if (reply->b_need_extra_contract()) {
      last_error_.type = kTypeRegionNeeded;
      PostCountryCodes("GrandSessionCore 手机登录", reply->country_code());
      AnswerLoginCallback("OnRequestTgtForVisitor");
      return;
    }
    login_state_ = LOGIN_TICKET;
  } else {
    LOG(ERROR) << "GrandSessionCore 手机登录 OnRequestTgtForVisitor failed! gid: " << reply->gid()
               << " tgt size: " << reply->tgt().size() << " sk1 size: " << reply->sk1().size();
    last_error_ = AuthError(kTypeServerError, kNoKeysCode);
    login_state_ = LOGIN_FAILED;
  }
  RunLoginStep();
}

// ---- automatic login by device -------------------------------------------------

void GrandSessionCore::AutoLogin(const AutoLoginCallback& callback) {
  // Without a gid the request names no account: the server can only refuse
  // it, and the device id would go out for nothing.
  if (keys_.gid() == 0) {
    LOG(ERROR) << "AutoLogin refused! gid 0";
    PostAnswer(callback, AuthError(kTypeServerError, kNoKeysCode), static_cast<uint64_t>(0));
    return;
  }
  auto_login_callback_ = callback;
  const std::string reply_key = base::RandBytesAsString(kReplyKeySize);
  const CPlx_Jvk::CliInfo cli_info = MakeCliInfo();
  const std::string cli_text = base::Base64Encode(cli_info.SerializeAsString());

  CPlx_Jvk::GetTgtAndBindApnsTokenTmpReqPlain inner;
  inner.set_gid(keys_.gid());
  *inner.mutable_cli_info() = cli_info;
  inner.set_cli_time(NowSeconds());
  inner.set_login_buffer(base::MD5String(cli_text + kAutoLoginBufferSuffix));
  inner.set_rand_key_rsp(reply_key);
  LOG(INFO) << "AutoLogin start! gid: " << keys_.gid();

  // The server derives the same key from the device id it knows for this
  // gid: whoever holds the device id can log in as this device, which is
  // why the id stays in an owner-only file and out of the log.
  std::string crypted;
  LoginUtil::AuthAesEncrypt(base::MD5String(kAutoLoginKeyPrefix + keys_.deviceid()),
                            inner.SerializeAsString(), &crypted);
  std::unique_ptr<CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq> request(
      new CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq());
  request->set_crypted_req(crypted);
  request->set_gid(keys_.gid());
  request->set_hash_key(base::MD5String(kAutoLoginHashPrefix + keys_.deviceid()));

  CgiSend send(CgiKeys::kDevice);
  send.send_device_id = false;
  SendCgi<CPlx_Jvk::GetTgtAndBindApnsTokenTmpRsp>(grand_cgi::kAutoLogin, std::move(request), send,
                                                  &GrandSessionCore::OnAutoLogin, reply_key);
}

void GrandSessionCore::OnAutoLogin(const std::string& reply_key,
                                   const LoginError& result,
                                   CPlx_Jvk::GetTgtAndBindApnsTokenTmpReq* /*request*/,
                                   CPlx_Jvk::GetTgtAndBindApnsTokenTmpRsp* reply) {
  last_error_ = LoginUtil::ToAuthError(result, kTicketStage);
  if (result.pec != 0 || result.error_code != 0) {
    LOG(ERROR) << "AutoLogin failed! LoginError: " << FormatProtocolError(result);
    login_state_ = LOGIN_FAILED;
    RunLoginStep();
    return;
  }
  CPlx_Jvk::GetTgtAndBindApnsTokenTmpRspPlain plain;
  std::string bytes;
  if (LoginUtil::AuthAesDecrypt(reply_key, reply->crypt_rsp(), &bytes) != 0 ||
      !plain.ParseFromString(bytes)) {
    plain.Clear();
  }
  if (plain.gid() != 0 && plain.vid() != 0 && !plain.tgt().empty() && !plain.sk1().empty()) {
    keys_.set_gid(plain.gid());
    keys_.set_tgt(plain.tgt());
    keys_.set_sk1(plain.sk1());
    keys_.set_login_type(lumora::LOGIN_HCV);
    keys_.set_is_bind_hcv(true);
    keys_.set_hcv_expired(false);
    keys_.set_hcv_token_need_refresh(false);
    keys_.set_can_create_corp(plain.b_can_create_corp());
    hcv_info_ = plain.hcv_info();
    vid_ = plain.vid();
    NotifyDelegateUpdateHcvState(false, false);
    delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnTgtLoginCompleted,
                                                     delegate_, hcv_info_, keys_));
    LOG(INFO) << "AutoLogin success! gid: " << keys_.gid() << " vid: " << vid_
              << " can_create_corp: " << keys_.can_create_corp()
              << " nickname size: " << hcv_info_.nickname().size()
              << " avatar size: " << hcv_info_.avatar().size();
    login_state_ = LOGIN_TICKET;
  } else {
    LOG(ERROR) << "AutoLogin failed! gid: " << plain.gid() << " vid: " << plain.vid()
               << " tgt size: " << plain.tgt().size() << " sk1 size: " << plain.sk1().size();
    last_error_ = AuthError(kTypeServerError, kNoKeysCode);
    login_state_ = LOGIN_FAILED;
  }
  RunLoginStep();
}

// ---- consumer-messenger login and binding ---------------------------------------

void GrandSessionCore::RequestTgt(const std::string& appid,
                                  const std::string& code,
                                  bool own_client_code,
                                  const LoginCallback& callback) {
  login_callback_ = callback;
  std::unique_ptr<CPlx_Jvk::MobileLogin2Req> request(new CPlx_Jvk::MobileLogin2Req());
  request->set_appid(appid);
  request->set_type(own_client_code ? CPlx_Jvk::MobileLogin2Req::LOGIN_BY_QDX_CODE
                                    : CPlx_Jvk::MobileLogin2Req::LOGIN_BY_HCV);
  request->set_login_data(code);
  request->set_cli_time(NowSeconds());
  request->set_test_domain(false);
  request->set_channel_data(LoginUtil::GetChannelData());
  *request->mutable_dev_info() = MakeApiDeviceInfo();
  request->mutable_dev_info()->set_android_id(LoginUtil::GetAndroidId());
  *request->mutable_cli_info() = MakeCliInfo();
  LOG(INFO) << "GrandSessionCore Chirra登录 RequestTgt start! dev_id size: "
            << request->cli_info().dev_id().size() << ", " << request->cli_time()
            << " ApiDeviceId size: " << request->dev_info().device_id().size()
            << " oaid size: " << request->dev_info().oaid().size();
  SendCgi<CPlx_Jvk::MobileLogin2Rsp>(grand_cgi::kGetTgtByHcv, std::move(request), CgiKeys::kDevice,
                                     &GrandSessionCore::OnGetTgt);
}

void GrandSessionCore::OnGetTgt(const LoginError& result,
                                CPlx_Jvk::MobileLogin2Req* /*request*/,
                                CPlx_Jvk::MobileLogin2Rsp* reply) {
  LOG(INFO) << "GrandSessionCore Chirra登录 OnGetTgt finish! LoginError: "
            << FormatProtocolError(result);
  last_error_ = LoginUtil::ToAuthError(result, kTicketStage);
  if (result.pec != 0 || result.error_code != 0) {
    LOG(ERROR) << "GrandSessionCore OnGetTgt failed! LoginError: " << FormatProtocolError(result);
    login_state_ = LOGIN_FAILED;
  } else if (reply->gid() != 0 && !reply->tgt().empty() && !reply->sk1().empty()) {
    keys_.set_gid(reply->gid());
    keys_.set_tgt(reply->tgt());
    keys_.set_sk1(reply->sk1());
    keys_.set_login_type(lumora::LOGIN_HCV);
    keys_.set_can_create_corp(reply->b_can_create_corp());
    keys_.set_is_bind_hcv(true);
    keys_.set_hcv_expired(false);
    keys_.set_hcv_token_need_refresh(false);
    hcv_info_ = reply->hcv_info();
    NotifyDelegateUpdateHcvState(false, false);
    delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnTgtLoginCompleted,
                                                     delegate_, hcv_info_, keys_));
    LOG(INFO) << "GrandSessionCore Chirra登录 获取到TGT! gid: " << keys_.gid()
              << " can_create_corp: " << keys_.can_create_corp()
              << " nickname size: " << hcv_info_.nickname().size()
              << " avatar size: " << hcv_info_.avatar().size();
    if (reply->b_need_extra_contract()) {
      last_error_.type = kTypeRegionNeeded;
      PostCountryCodes("GrandSessionCore Chirra登录", reply->country_code());
      AnswerLoginCallback("OnGetTgt");
      return;
    }
    login_state_ = LOGIN_TICKET;
  } else {
    LOG(ERROR) << "GrandSessionCore OnGetTgt failed! gid: " << reply->gid()
               << " tgt size: " << reply->tgt().size() << " sk1 size: " << reply->sk1().size();
    last_error_ = AuthError(kTypeServerError, kNoKeysCode);
    login_state_ = LOGIN_FAILED;
  }
  RunLoginStep();
}

void GrandSessionCore::BindHcv(const std::string& appid,
                               const std::string& code,
                               const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore BindHcv start! gid: " << keys_.gid();
  std::unique_ptr<CPlx_Jvk::BindHcvReq> request(new CPlx_Jvk::BindHcvReq());
  request->set_appid(appid);
  request->set_code(code);
  request->set_gid(keys_.gid() != 0 ? keys_.gid() : qr_scan_data_->gid());
  SendCgi<CPlx_Jvk::BindHcvRsp>(grand_cgi::kBindHcv, std::move(request), CgiKeys::kSession,
                                &GrandSessionCore::OnBindHcv, callback);
}

void GrandSessionCore::OnBindHcv(const LoginCallback& callback,
                                 const LoginError& result,
                                 CPlx_Jvk::BindHcvReq* /*request*/,
                                 CPlx_Jvk::BindHcvRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnBindHcv finish! LoginError: " << FormatProtocolError(result);
  AuthError error = LoginUtil::ToAuthError(result, kBindStage);
  if (result.pec != 0) {
    LOG(ERROR) << "GrandSessionCore OnBindHcv failed! gid: " << keys_.gid()
               << " LoginError:" << FormatProtocolError(result);
    MapBindFailure(&error);
  } else {
    static const char kPrefix[] = "GrandSessionCore OnBindHcv";
    LOG(INFO) << "GrandSessionCore OnBindHcv success! gid: " << keys_.gid()
              << " can_create_corp: " << reply->b_can_create_corp();
    keys_.set_is_bind_hcv(true);
    keys_.set_can_create_corp(reply->b_can_create_corp());
    keys_.set_hcv_expired(false);
    keys_.set_hcv_token_need_refresh(false);
    NotifyDelegateUpdateHcvState(false, false);
    NotifyDelegateGotCanCreateCorpFlag(kPrefix, reply->b_can_create_corp());
    NotifyDelegateBindHcvCompleted(kPrefix, true, reply->hcv_info());
  }
  PostLoginResult(callback, error);
}

void GrandSessionCore::ReBindHcv(const CPlx_Jvk::BindHcvReq& request,
                                 const ReBindCallback& callback) {
  LOG(INFO) << "GrandSessionCore ReBindHcv start! gid: " << keys_.gid();
  SendCgi<CPlx_Jvk::BindHcvRsp>(
      grand_cgi::kBindHcv, std::unique_ptr<CPlx_Jvk::BindHcvReq>(new CPlx_Jvk::BindHcvReq(request)),
      CgiKeys::kSession, &GrandSessionCore::OnReBindHcv, request.only_check(), callback);
}

void GrandSessionCore::OnReBindHcv(bool only_check,
                                   const ReBindCallback& callback,
                                   const LoginError& result,
                                   CPlx_Jvk::BindHcvReq* /*request*/,
                                   CPlx_Jvk::BindHcvRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnReBindHcv finish! LoginError: " << FormatProtocolError(result);
  AuthError error = LoginUtil::ToAuthError(result, kBindStage);
  if (result.pec != 0) {
    LOG(ERROR) << "GrandSessionCore OnReBindHcv failed! gid: " << keys_.gid()
               << " LoginError:" << FormatProtocolError(result);
    MapBindFailure(&error);
  } else {
    LOG(INFO) << "GrandSessionCore OnReBindHcv success! gid: " << keys_.gid()
              << " can_create_corp: " << reply->b_can_create_corp();
    if (!only_check) {
      static const char kPrefix[] = "GrandSessionCore OnReBindHcv";
      keys_.set_is_bind_hcv(true);
      keys_.set_can_create_corp(reply->b_can_create_corp());
      keys_.set_hcv_expired(false);
      keys_.set_hcv_token_need_refresh(false);
      hcv_info_ = reply->hcv_info();
      NotifyDelegateUpdateHcvState(false, false);
      NotifyDelegateGotCanCreateCorpFlag(kPrefix, reply->b_can_create_corp());
      NotifyDelegateBindHcvCompleted(kPrefix, true, reply->hcv_info());
    }
  }
  PostAnswer(callback, error, *reply);
}

// ---- fresh-user logins ---------------------------------------------------------

void GrandSessionCore::FreshUserLogin(int32_t type,
                                      const CPlx_Jvk::PhoneItem& phone,
                                      const LoginCallback& callback) {
  login_callback_ = callback;
  if (type == 2) {
    MobileFreshUserLogin(phone);
  } else if (type == 1) {
    HcvFreshUserLogin(phone);
  } else {
    LOG(ERROR) << "GrandSessionCore FreshUserLogin unknown type: " << type;
  }
}

void GrandSessionCore::HcvFreshUserLogin(const CPlx_Jvk::PhoneItem& phone) {
  LOG(INFO) << "GrandSessionCore HcvFreshUserLogin 开始!";
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_phone(phone.phone_number());
  request->set_internation_code(phone.international_code());
  request->set_icmd(5);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  SendGetCorpList(std::move(request), base::Bind(&GrandSessionCore::OnHcvFreshUserLogin,
                                                 weak_factory_.GetWeakPtr()));
}

void GrandSessionCore::OnHcvFreshUserLogin(const LoginError& result,
                                           CPlx_Jvk::GetCorpListReq* /*request*/,
                                           CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnHcvFreshUserLogin 结束! LoginError: "
            << FormatProtocolError(result);
  last_error_ = LoginUtil::ToAuthError(result, kHcvFreshStage);
  const bool logged_in = login_state_ == LOGIN_DONE;
  if (!logged_in)
    login_state_ = LOGIN_FAILED;
  if (last_error_.type == 0) {
    const int32_t res = static_cast<int32_t>(reply->res());
    if (res != 0) {
      LOG(ERROR) << "GrandSessionCore OnHcvFreshUserLogin 失败! res: " << res;
      last_error_.type = kTypeServerError;
      last_error_.code = res;
    } else {
      static const char kPrefix[] = "GrandSessionCore OnHcvFreshUserLogin";
      login_state_ = LOGIN_DONE;
      NotifyDelegateLoginCompleted(kPrefix);
      NotifyDelegateGetCorpList(kPrefix, std::vector<CPlx_Jvk::CorpBriefInfo>(
                                             reply->corp_list().begin(), reply->corp_list().end()));
    }
  }
  if (logged_in && last_error_.type != 0) {
    // The account stays logged in, but this request failed: its caller
    // hears the failure, not the standing login.
    AnswerLoginCallback("OnHcvFreshUserLogin");
  }
  RunLoginStep();
}

void GrandSessionCore::MobileFreshUserLogin(const CPlx_Jvk::PhoneItem& phone) {
  LOG(INFO) << "GrandSessionCore MobileFreshUserLogin start! mobile size: "
            << phone.phone_number().size();
  std::unique_ptr<CPlx_Jvk::SeizeMobileAndNewgidReq> request(
      new CPlx_Jvk::SeizeMobileAndNewgidReq());
  request->set_gid(keys_.gid());
  request->set_internation_code(phone.international_code());
  request->set_mobile(phone.phone_number());
  *request->mutable_cli_info() = MakeCliInfo();
  request->set_cli_timestamp(NowSeconds());
  SendCgi<CPlx_Jvk::SeizeMobileAndNewgidRsp>(grand_cgi::kMobileFreshUserLogin, std::move(request),
                                             CgiKeys::kSession,
                                             &GrandSessionCore::OnMobileFreshUserLogin);
}

void GrandSessionCore::OnMobileFreshUserLogin(const LoginError& result,
                                              CPlx_Jvk::SeizeMobileAndNewgidReq* /*request*/,
                                              CPlx_Jvk::SeizeMobileAndNewgidRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnMobileFreshUserLogin finish! LoginError: "
            << FormatProtocolError(result);
  last_error_ = LoginUtil::ToAuthError(result, kMobileFreshStage);
  login_state_ = LOGIN_FAILED;
  if (last_error_.type == 0 && last_error_.code == 0) {
    keys_.set_gid(reply->gidnew());
    keys_.set_tgt(reply->tgt());
    keys_.set_sk1(reply->sk1());
    keys_.set_is_bind_hcv(false);
    keys_.set_login_type(lumora::LOGIN_VISITOR);
    LOG(INFO) << "GrandSessionCore OnMobileFreshUserLogin success! new gid: " << reply->gidnew();
    login_state_ = LOGIN_TICKET;
  }
  RunLoginStep();
}

// ---- corporation verification and corporations to be confirmed ------------------

void GrandSessionCore::VerifyCorpInfo(const CPlx_Jvk::PhoneItem& own,
                                      uint64_t corp_id,
                                      const CPlx_Jvk::PhoneItem& other_staff,
                                      const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore VerifyCorpInfo start! corp_id: " << corp_id;
  login_callback_ = callback;
  std::unique_ptr<CPlx_Jvk::CorpinfoIndentReq> request(new CPlx_Jvk::CorpinfoIndentReq());
  request->set_cmd(1);
  request->set_gidcur(keys_.gid());
  request->set_internation_code(own.international_code());
  request->set_mobile(own.phone_number());
  request->set_corpid(corp_id);
  request->set_other_staff_internation_code(other_staff.international_code());
  request->set_other_staff_mobile(other_staff.phone_number());
  SendCgi<CPlx_Jvk::CorpinfoIndentRsp>(grand_cgi::kVerifyCorpInfo, std::move(request),
                                       CgiKeys::kSession, &GrandSessionCore::OnVerifyCorpInfo);
}

void GrandSessionCore::OnVerifyCorpInfo(const LoginError& result,
                                        CPlx_Jvk::CorpinfoIndentReq* /*request*/,
                                        CPlx_Jvk::CorpinfoIndentRsp* reply) {
  LOG(INFO) << "GrandSessionCore OnVerifyCorpInfo finish! LoginError: "
            << FormatProtocolError(result);
  last_error_ = LoginUtil::ToAuthError(result, kVerifyCorpStage);
  const int32_t res = static_cast<int32_t>(reply->res());
  if (last_error_.type == 0 && last_error_.code == 0) {
    last_error_.code = res;
    switch (res) {
      case 0:
        break;
      case 1:
        LOG(ERROR) << "GrandSessionCore OnVerifyCorpInfo failed! 验证企业信息失败!";
        last_error_.type = 31;
        break;
      case 3:
        LOG(ERROR) << "GrandSessionCore OnVerifyCorpInfo failed! 验证企业信息当天失败次数超过3次!";
        last_error_.type = 34;
        break;
      case 4:
        LOG(ERROR) << "GrandSessionCore OnVerifyCorpInfo failed! "
                      "你尚未登录过这个企业，请选择其他企业验证!";
        last_error_.type = 36;
        break;
      default:
        LOG(ERROR) << "GrandSessionCore OnVerifyCorpInfo failed! rsp.res: " << res;
        last_error_.type = kTypeServerError;
        break;
    }
  }
  if (last_error_.type != 0 || last_error_.code != 0) {
    LOG(ERROR) << "GrandSessionCore OnVerifyCorpInfo failed! LoginError: "
               << FormatProtocolError(result) << " rsp.res: " << res;
    login_state_ = LOGIN_FAILED;
  } else {
    LOG(INFO) << "验证企业信息成功，使用原来的gid: " << keys_.gid() << " 重新getcorplist!";
    login_state_ = LOGIN_KEYS;
  }
  RunLoginStep();
}

void GrandSessionCore::GetCaptchaForToBeConfirmedCorp(uint64_t corp_id,
                                                      const CPlx_Jvk::PhoneItem& phone,
                                                      const std::string& email,
                                                      const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore 获取待确认企业验证码 开始! mobile size: "
            << phone.phone_number().size() << " email size: " << email.size()
            << " gid: " << keys_.gid() << " corp_id: " << corp_id;
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_icmd(6);
  request->set_corpid(corp_id);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  SetCaptchaAddress(phone, email, request.get());
  SendGetCorpList(std::move(request),
                  base::Bind(&GrandSessionCore::OnGetCaptchaForToBeConfirmedCorp,
                             weak_factory_.GetWeakPtr(), callback, phone));
}

void GrandSessionCore::OnGetCaptchaForToBeConfirmedCorp(const LoginCallback& callback,
                                                        const CPlx_Jvk::PhoneItem& phone,
                                                        const LoginError& result,
                                                        CPlx_Jvk::GetCorpListReq* /*request*/,
                                                        CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore 获取待确认企业验证码 结束! LoginError: "
            << FormatProtocolError(result) << " gid: " << keys_.gid();
  AuthError error = LoginUtil::ToAuthError(result, kToBeConfirmedStage);
  if (result.pec == 0) {
    const int32_t res = static_cast<int32_t>(reply->res());
    if (res == 1) {
      LOG(INFO) << "GrandSessionCore 验证手机与Chirra绑定手机匹配，不用下发验证码，直接校验空验证码! gid: "
                << keys_.gid();
      std::unique_ptr<CPlx_Jvk::GetCorpListReq> check(new CPlx_Jvk::GetCorpListReq());
      check->set_gid(keys_.gid());
      check->set_icmd(9);
      check->set_phone(phone.phone_number());
      check->set_internation_code(phone.international_code());
      check->set_no_need_checkcode(true);
      check->set_virtual_version(1);
      check->set_need_virtual_invite_corp(true);
      SendGetCorpList(std::move(check),
                      base::Bind(&GrandSessionCore::OnVerifyToBeConfirmedCorpByCheckCaptcha,
                                 weak_factory_.GetWeakPtr(), callback, phone));
      return;
    }
    if (res == 0) {
      login_state_ = LOGIN_CAPTCHA_SENT;
      error.type = kTypeCaptchaSent;
      error.code = kTypeCaptchaSent;
    } else {
      LOG(ERROR) << "GrandSessionCore 获取待确认企业验证码 失败! res: " << res
                 << " gid: " << keys_.gid();
      error.type = kTypeServerError;
      error.code = res;
    }
  }
  PostLoginResult(callback, error);
}

void GrandSessionCore::VerifyToBeConfirmedCorpByCheckCaptcha(uint64_t corp_id,
                                                             const CPlx_Jvk::PhoneItem& phone,
                                                             const std::string& email,
                                                             const std::string& captcha,
                                                             const LoginCallback& callback) {
  LOG(INFO) << "GrandSessionCore 校验待确认企业验证码 开始! mobile size: "
            << phone.phone_number().size() << " email size: " << email.size()
            << " checkcode size: " << captcha.size() << " gid: " << keys_.gid()
            << " corp_id: " << corp_id;
  std::unique_ptr<CPlx_Jvk::GetCorpListReq> request(new CPlx_Jvk::GetCorpListReq());
  request->set_gid(keys_.gid());
  request->set_checkcode(captcha);
  request->set_icmd(9);
  request->set_corpid(corp_id);
  request->set_virtual_version(1);
  request->set_need_virtual_invite_corp(true);
  SetCaptchaAddress(phone, email, request.get());
  SendGetCorpList(std::move(request),
                  base::Bind(&GrandSessionCore::OnVerifyToBeConfirmedCorpByCheckCaptcha,
                             weak_factory_.GetWeakPtr(), callback, phone));
}

void GrandSessionCore::OnVerifyToBeConfirmedCorpByCheckCaptcha(
    const LoginCallback& callback,
    const CPlx_Jvk::PhoneItem& phone,
    const LoginError& result,
    CPlx_Jvk::GetCorpListReq* /*request*/,
    CPlx_Jvk::GetCorpListRsp* reply) {
  LOG(INFO) << "GrandSessionCore 校验待确认企业验证码 结束! LoginError: "
            << FormatProtocolError(result);
  AuthError error = LoginUtil::ToAuthError(result, kToBeConfirmedStage);
  if (result.pec == 0) {
    const int32_t res = static_cast<int32_t>(reply->res());
    if (res == 0) {
      static const char kPrefix[] = "GrandSessionCore 校验待确认企业验证码";
      LOG(INFO) << "GrandSessionCore 校验待确认企业验证码 成功! 直接返回企业列表!";
      login_state_ = LOGIN_DONE;
      login_callback_ = callback;
      NotifyDelegateLoginCompleted(kPrefix);
      NotifyDelegateGetCorpList(kPrefix, std::vector<CPlx_Jvk::CorpBriefInfo>(
                                             reply->corp_list().begin(), reply->corp_list().end()));
      RunLoginStep();
      return;
    }
    if (res == 5) {
      LOG(ERROR) << "GrandSessionCore 校验自助单 设备不是常用设备，需要提示(已有企业登录)或(新身份登录) "
                    "mobile size: "
                 << phone.phone_number().size();
      login_callback_ = callback;
      GetMobileCorpList(phone);
      return;
    }
    if (res == 6) {
      LOG(ERROR) << "GrandSessionCore 校验待确认企业验需要验证码! res: " << res;
      error.type = kTypeCaptchaSent;
      error.code = res;
    } else {
      LOG(ERROR) << "GrandSessionCore 校验待确认企业验证码失败! res: " << res;
      error.type = kTypeCaptchaRefused;
      error.code = res;
    }
    login_state_ = LOGIN_CAPTCHA_FAILED;
  } else if (error.code == kCodeNoNetwork) {
    error.type = kTypeCaptchaRefused;
  }
  PostLoginResult(callback, error);
}

// ---- the corporation list and the delegate -------------------------------------

void GrandSessionCore::UpdateCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info) {
  for (CPlx_Jvk::CorpBriefInfo& corp : corp_list_) {
    if (corp.corpid() == info.corpid()) {
      corp = info;
      return;
    }
  }
}

void GrandSessionCore::NotifyDelegateAddCorpList(
    const std::string& prefix,
    const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  LOG(INFO) << prefix << " 通知上层添加企业! gid: " << keys_.gid()
            << " corp_list size: " << corps.size();
  delegate_runner_->PostTask(FROM_HERE,
                             base::Bind(&GrandSessionDelegate::OnAddCorpList, delegate_, corps));
  corp_list_.insert(corp_list_.end(), corps.begin(), corps.end());
}

void GrandSessionCore::NotifyDelegateBindHcvCompleted(const std::string& prefix,
                                                      bool is_bind_hcv,
                                                      const CPlx_Jvk::HcvInfo& hcv_info) {
  LOG(INFO) << prefix << " 通知上层绑定Chirra完成! gid: " << keys_.gid()
            << " nickname size: " << hcv_info.nickname().size()
            << " avatar size: " << hcv_info.avatar().size();
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnBindHcvCompleted,
                                                   delegate_, is_bind_hcv, hcv_info));
}

void GrandSessionCore::NotifyDelegateUpdateHcvState(bool expired, bool token_need_refresh) {
  delegate_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnUpdateHcvState,
                                                   delegate_, expired, token_need_refresh));
}
