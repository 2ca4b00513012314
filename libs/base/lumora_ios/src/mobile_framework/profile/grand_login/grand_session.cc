#include "profile/grand_login/grand_session.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/threading/thread_task_runner_handle.h"
#include "conversation/protocol/conv_proto.pb.h"
#include "login/auth/qrcode_login.pb.h"
#include "openapi/model/qdx_openapi.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "setting/proto/allconfig.pb.h"

GrandSession::GrandSession()
    : owner_runner_(base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get()
                                                          : nullptr),
      qr_scan_data_(new CPlx_Jvk::CheckQrcodeData()) {}

GrandSession::~GrandSession() {
  if (core_)
    core_->Close();
}

void GrandSession::Init(const lumora::GrandLoginKeys& keys,
                        const CPlx_Jvk::HcvInfo& hcv_info,
                        const CPlx_Jvk::CheckQrcodeData& qr_scan_data,
                        const CPlx_Jvk::CorpInfoList& corps,
                        base::WeakPtr<GrandSessionDelegate> delegate) {
  delegate_ = delegate;
  qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(qr_scan_data));
  core_ = new GrandSessionCore(keys, hcv_info, qr_scan_data, corps, delegate);
}

void GrandSession::SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub) {
  gap_hub_ = std::move(hub);
  if (core_)
    core_->dispatcher()->SetGapHubLogic(gap_hub_);
}

void GrandSession::SetHttpDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  // The road it leaves may still carry this session's requests: let go,
  // it runs them to their end, unless the core closes first (logout,
  // kickout), which ends them there too.
  http_dispatcher_ = std::move(dispatcher);
  if (core_)
    core_->dispatcher()->SetGlobalHttpDispatcher(http_dispatcher_);
}

EncryptKeyProvider* GrandSession::GetCore() {
  return core_.get();
}

void GrandSession::RequestLoginKeys(bool force,
                                    uint64_t vid,
                                    const std::string& service,
                                    const KeysCallback& callback) {
  if (!core_) {
    LOG(ERROR) << "GrandSession RequestLoginKeys before Init!";
    callback.Run(LoginError(100, 999), lumora::LoginKeys(), CPlx_Jvk::UserInfo());
    return;
  }
  core_->RequestLoginKeys(force, vid, service, callback);
}

void GrandSession::RefuseWithoutCore(const char* operation) {
  LOG(ERROR) << "GrandSession " << operation << " before Init!";
}

void GrandSession::Answer(const base::Closure& answer) {
  if (owner_runner_)
    owner_runner_->PostTask(FROM_HERE, answer);
  else
    answer.Run();
}

template <>
AuthError GrandSession::NoCoreResult<AuthError>() {
  return AuthError(grand_login::kTypeServerError, grand_login::kDefaultCode);
}

template <>
int32_t GrandSession::NoCoreResult<int32_t>() {
  return 1;
}

void GrandSession::ReplaceCore() {
  // The new core is in place before the old one's requests are ended, so
  // what their ends ask of this session reaches the new one.
  scoped_refptr<GrandSessionCore> old_core = std::move(core_);
  core_ = new GrandSessionCore(lumora::GrandLoginKeys(), CPlx_Jvk::HcvInfo(), *qr_scan_data_,
                               CPlx_Jvk::CorpInfoList(), delegate_);
  if (http_dispatcher_)
    core_->dispatcher()->SetGlobalHttpDispatcher(http_dispatcher_);
  if (gap_hub_)
    core_->dispatcher()->SetGapHubLogic(gap_hub_);
  if (old_core)
    old_core->Close();
}

void GrandSession::Kickout() {
  LOG(INFO) << "GrandSession Kickout!";
  ReplaceCore();
  if (owner_runner_) {
    owner_runner_->PostTask(FROM_HERE, base::Bind(&GrandSessionDelegate::OnKickout, delegate_));
  }
}

void GrandSession::Logout() {
  LOG(INFO) << "GrandSession Logout!";
  ReplaceCore();
}

void GrandSession::LoginComplete() {
  LOG(INFO) << "Profile LoginComplete!";
  if (core_)
    core_->OnProfileLoginComplete();
}

const lumora::GrandLoginKeys* GrandSession::GetGrandLoginKeys() {
  return core_ ? &core_->keys() : nullptr;
}

std::string GrandSession::GetCaptchaTarget() {
  return captcha_target_;
}

void GrandSession::ClearCaptchaTarget() {
  captcha_target_.clear();
}

void GrandSession::LoginBySoloAuthInfo(const std::string& vcode,
                                       const std::string& code,
                                       const GrandSessionCore::SoloLoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->LoginBySoloAuthInfo(vcode, code, callback);
}

void GrandSession::GetSoloAppAuthInfo(int32_t appid,
                                      const GrandSessionCore::AuthInfoCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetSoloAppAuthInfo(appid, callback);
}

void GrandSession::RefreshCorpList(const base::Closure& done) {
  if (!core_)
    return RefuseWithoutCore(__func__, done);
  core_->RefreshCorpList(done);
}

void GrandSession::LoginFromCorpList(const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->LoginFromCorpList(callback);
}

void GrandSession::LoginWithGrandTicket(const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->LoginWithGrandTicket(callback);
}

void GrandSession::GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                                   const GrandSessionCore::AllConfigCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetGidAllConfig(request, callback);
}

void GrandSession::SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data) {
  qr_scan_data_.reset(new CPlx_Jvk::CheckQrcodeData(data));
  if (!core_)
    return RefuseWithoutCore(__func__);
  core_->SetQuickLoginData(data);
}

void GrandSession::GetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                              const std::string& email,
                              const GrandSessionCore::LoginCallback& callback) {
  captcha_target_ = email;
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetCaptcha(phone, email, callback);
}

void GrandSession::CheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                const std::string& email,
                                const std::string& captcha,
                                const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckCaptcha(phone, email, captcha, callback);
}

void GrandSession::GetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) {
  if (!core_)
    return RefuseWithoutCore(__func__);
  core_->GetMobileCorpList(phone);
}

void GrandSession::GetCaptchaForVisitor(const CPlx_Jvk::PhoneItem& phone,
                                        const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetCaptchaForVisitor(phone, callback);
}

void GrandSession::LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                       const std::string& captcha,
                                       bool sign_up,
                                       const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->LoginByCheckCaptcha(phone, captcha, sign_up, callback);
}

void GrandSession::AutoLogin(const GrandSessionCore::AutoLoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->AutoLogin(callback);
}

void GrandSession::RequestTgt(const std::string& appid,
                              const std::string& code,
                              bool own_client_code,
                              const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->RequestTgt(appid, code, own_client_code, callback);
}

void GrandSession::BindHcv(const std::string& appid,
                           const std::string& code,
                           const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->BindHcv(appid, code, callback);
}

void GrandSession::ReBindHcv(const CPlx_Jvk::BindHcvReq& request,
                             const GrandSessionCore::ReBindCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->ReBindHcv(request, callback);
}

void GrandSession::FreshUserLogin(int32_t type,
                                  const CPlx_Jvk::PhoneItem& phone,
                                  const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->FreshUserLogin(type, phone, callback);
}

void GrandSession::VerifyCorpInfo(const CPlx_Jvk::PhoneItem& own,
                                  uint64_t corp_id,
                                  const CPlx_Jvk::PhoneItem& other_staff,
                                  const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->VerifyCorpInfo(own, corp_id, other_staff, callback);
}

void GrandSession::GetCaptchaForToBeConfirmedCorp(uint64_t corp_id,
                                                  const CPlx_Jvk::PhoneItem& phone,
                                                  const std::string& email,
                                                  const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetCaptchaForToBeConfirmedCorp(corp_id, phone, email, callback);
}

void GrandSession::VerifyToBeConfirmedCorpByCheckCaptcha(
    uint64_t corp_id,
    const CPlx_Jvk::PhoneItem& phone,
    const std::string& email,
    const std::string& captcha,
    const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->VerifyToBeConfirmedCorpByCheckCaptcha(corp_id, phone, email, captcha, callback);
}

void GrandSession::UpdateCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info) {
  if (!core_)
    return RefuseWithoutCore(__func__);
  core_->UpdateCorpBriefInfo(info);
}

void GrandSession::GetLoginQrCode(uint64_t gap_token,
                                  const GrandSessionCore::QrCodeCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetLoginQrCode(gap_token, callback);
}

void GrandSession::CheckQrCodeLogin(const GrandSessionCore::QrCheckCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckQrCodeLogin(callback);
}

void GrandSession::OnGapPushCheckStatus(const jvkauth::CheckQrcodeRsp& record,
                                        const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->OnGapPushCheckStatus(record, callback);
}

void GrandSession::GetDeviceQRCode(uint64_t gap_token,
                                   const std::string& sn,
                                   const std::string& secret_no,
                                   const GrandSessionCore::QrCodeCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetDeviceQRCode(gap_token, sn, secret_no, callback);
}

void GrandSession::CheckDeviceQRCodeStatus(const GrandSessionCore::QrCheckCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckDeviceQRCodeStatus(callback);
}

void GrandSession::OnGapPushDeviceQRCodeStatus(const jvkauth::CheckQrcodeRsp& record,
                                               const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->OnGapPushDeviceQRCodeStatus(record, callback);
}

void GrandSession::ReSendApplication(const CPlx_Jvk::ReSendApplicationReq& request,
                                     const GrandSessionCore::CodeCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->ReSendApplication(request, callback);
}

void GrandSession::SearchCorpGetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                        const std::string& mail,
                                        const GrandSessionCore::CorpListCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->SearchCorpGetCaptcha(phone, mail, callback);
}

void GrandSession::SearchCorpList(const CPlx_Jvk::PhoneItem& phone,
                                  const std::string& mail,
                                  const std::string& checkcode,
                                  const GrandSessionCore::CorpListCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->SearchCorpList(phone, mail, checkcode, callback);
}

void GrandSession::UploadImage(const std::string& path,
                               const GrandSessionCore::TextCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->UploadImage(path, callback);
}

void GrandSession::CreateRealCorp(const CPlx_Jvk::CreateRealCorpReq& request,
                                  const GrandSessionCore::CreateCorpCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CreateRealCorp(request, callback);
}

void GrandSession::InitInviteCorp(const CPlx_Jvk::InitInviteCorpReq& request,
                                  const GrandSessionCore::CorpCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->InitInviteCorp(request, callback);
}

void GrandSession::CheckRecommendCorpStaffInfo(
    const CPlx_Jvk::CheckRecommendCorpStaffInfoReq& request,
    const GrandSessionCore::RecommendStaffCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckRecommendCorpStaffInfo(request, callback);
}

void GrandSession::CheckUserPassStatus(uint64_t vid,
                                       const GrandSessionCore::PassStatusCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckUserPassStatus(vid, callback);
}

void GrandSession::ReportQuitCheckUserPass(uint64_t vid,
                                           const GrandSessionCore::PassStatusCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->ReportQuitCheckUserPass(vid, callback);
}

void GrandSession::CheckOAuth2URL(uint64_t vid,
                                  const std::string& url,
                                  const std::string& last_url,
                                  const GrandSessionCore::OAuthCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CheckOAuth2URL(vid, url, last_url, callback);
}

void GrandSession::FetchAgreedContract(const std::string& nation_code,
                                       const GrandSessionCore::ContractsCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->FetchAgreedContract(nation_code, callback);
}

void GrandSession::GetNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                       const GrandSessionCore::ContractsCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->GetNationalContract(request, callback);
}

void GrandSession::AgreeNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                         const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->AgreeNationalContract(request, callback);
}

void GrandSession::ConfirmSoc(const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->ConfirmSoc(callback);
}

void GrandSession::CorvaneChangeCorpToOAHcv(const GrandSessionCore::LoginCallback& callback) {
  if (!core_)
    return RefuseWithoutCore(__func__, callback);
  core_->CorvaneChangeCorpToOAHcv(callback);
}
