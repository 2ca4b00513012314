// GrandSession: the stable handle of an account's grand login. It owns the
// current GrandSessionCore and replaces it with an empty one at kickout and
// logout, so the login session core (its LoginKeysProvider), the grand
// protocol (GetCore) and the grand profile never hold a dangling core. The
// core it replaces, and the last one as it goes, are closed: what they
// carry on the long connection, on their own dispatcher and on the
// account's shared HTTP dispatcher ends with PROTOCOL_ERROR_CANCELLED; the
// shared one carries on for its other senders.
//
//   scoped_refptr<GrandSession> session = new GrandSession();   // thread 0
//   // then, on client thread 7:
//   session->Init(keys, hcv_info, qr_scan_data, corps, delegate_weak);
//   session->LoginBySoloAuthInfo(vcode, code, callback);
//
// Threading: constructed on the grand profile's thread (client thread 0),
// used on client thread 7; the last release deletes it there.

#ifndef PROFILE_GRAND_LOGIN_GRAND_SESSION_H_
#define PROFILE_GRAND_LOGIN_GRAND_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "base/bind.h"
#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/single_thread_task_runner.h"
#include "login/im_login/login_keys_provider.h"
#include "login/proto/login_keys.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "profile/grand_login/grand_session_core.h"

class GapHubLogicTCP;

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

class GrandSession : public LoginKeysProvider {
 public:
  GrandSession();

  void Init(const lumora::GrandLoginKeys& keys,
            const CPlx_Jvk::HcvInfo& hcv_info,
            const CPlx_Jvk::CheckQrcodeData& qr_scan_data,
            const CPlx_Jvk::CorpInfoList& corps,
            base::WeakPtr<GrandSessionDelegate> delegate);
  void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub);
  // The account's HTTP dispatcher, its profile's: the cores' HTTP road.
  void SetHttpDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher);

  // The current core, the key provider of the grand services' tasks;
  // replaced at kickout and logout. Virtual so tests can script it.
  virtual EncryptKeyProvider* GetCore();
  GrandSessionCore* core() const { return core_.get(); }

  // LoginKeysProvider:
  void RequestLoginKeys(bool force,
                        uint64_t vid,
                        const std::string& service,
                        const KeysCallback& callback) override;
  void Kickout() override;
  void LoginComplete() override;
  const lumora::GrandLoginKeys* GetGrandLoginKeys() override;
  std::string GetCaptchaTarget() override;
  void ClearCaptchaTarget() override;

  void Logout();

  // Forwarded to the current core.
  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const GrandSessionCore::SoloLoginCallback& callback);
  void GetSoloAppAuthInfo(int32_t appid, const GrandSessionCore::AuthInfoCallback& callback);
  void RefreshCorpList(const base::Closure& done);
  void LoginFromCorpList(const GrandSessionCore::LoginCallback& callback);
  void LoginWithGrandTicket(const GrandSessionCore::LoginCallback& callback);
  void GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                       const GrandSessionCore::AllConfigCallback& callback);
  void SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data);
  // Also keeps |email| as the captcha target.
  void GetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                  const std::string& email,
                  const GrandSessionCore::LoginCallback& callback);
  void CheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                    const std::string& email,
                    const std::string& captcha,
                    const GrandSessionCore::LoginCallback& callback);
  void GetMobileCorpList(const CPlx_Jvk::PhoneItem& phone);
  void GetCaptchaForVisitor(const CPlx_Jvk::PhoneItem& phone,
                            const GrandSessionCore::LoginCallback& callback);
  void LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                           const std::string& captcha,
                           bool sign_up,
                           const GrandSessionCore::LoginCallback& callback);
  void AutoLogin(const GrandSessionCore::AutoLoginCallback& callback);
  void RequestTgt(const std::string& appid,
                  const std::string& code,
                  bool own_client_code,
                  const GrandSessionCore::LoginCallback& callback);
  void BindHcv(const std::string& appid,
               const std::string& code,
               const GrandSessionCore::LoginCallback& callback);
  void ReBindHcv(const CPlx_Jvk::BindHcvReq& request,
                 const GrandSessionCore::ReBindCallback& callback);
  void FreshUserLogin(int32_t type,
                      const CPlx_Jvk::PhoneItem& phone,
                      const GrandSessionCore::LoginCallback& callback);
  void VerifyCorpInfo(const CPlx_Jvk::PhoneItem& own,
                      uint64_t corp_id,
                      const CPlx_Jvk::PhoneItem& other_staff,
                      const GrandSessionCore::LoginCallback& callback);
  void GetCaptchaForToBeConfirmedCorp(uint64_t corp_id,
                                      const CPlx_Jvk::PhoneItem& phone,
                                      const std::string& email,
                                      const GrandSessionCore::LoginCallback& callback);
  void VerifyToBeConfirmedCorpByCheckCaptcha(uint64_t corp_id,
                                             const CPlx_Jvk::PhoneItem& phone,
                                             const std::string& email,
                                             const std::string& captcha,
                                             const GrandSessionCore::LoginCallback& callback);
  void UpdateCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info);
  void GetLoginQrCode(uint64_t gap_token, const GrandSessionCore::QrCodeCallback& callback);
  void CheckQrCodeLogin(const GrandSessionCore::QrCheckCallback& callback);
  void OnGapPushCheckStatus(const jvkauth::CheckQrcodeRsp& record,
                            const GrandSessionCore::LoginCallback& callback);
  void GetDeviceQRCode(uint64_t gap_token,
                       const std::string& sn,
                       const std::string& secret_no,
                       const GrandSessionCore::QrCodeCallback& callback);
  void CheckDeviceQRCodeStatus(const GrandSessionCore::QrCheckCallback& callback);
  void OnGapPushDeviceQRCodeStatus(const jvkauth::CheckQrcodeRsp& record,
                                   const GrandSessionCore::LoginCallback& callback);
  void ReSendApplication(const CPlx_Jvk::ReSendApplicationReq& request,
                         const GrandSessionCore::CodeCallback& callback);
  void SearchCorpGetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                            const std::string& mail,
                            const GrandSessionCore::CorpListCallback& callback);
  void SearchCorpList(const CPlx_Jvk::PhoneItem& phone,
                      const std::string& mail,
                      const std::string& checkcode,
                      const GrandSessionCore::CorpListCallback& callback);
  void UploadImage(const std::string& path, const GrandSessionCore::TextCallback& callback);
  void CreateRealCorp(const CPlx_Jvk::CreateRealCorpReq& request,
                      const GrandSessionCore::CreateCorpCallback& callback);
  void InitInviteCorp(const CPlx_Jvk::InitInviteCorpReq& request,
                      const GrandSessionCore::CorpCallback& callback);
  void CheckRecommendCorpStaffInfo(const CPlx_Jvk::CheckRecommendCorpStaffInfoReq& request,
                                   const GrandSessionCore::RecommendStaffCallback& callback);
  void CheckUserPassStatus(uint64_t vid, const GrandSessionCore::PassStatusCallback& callback);
  void ReportQuitCheckUserPass(uint64_t vid, const GrandSessionCore::PassStatusCallback& callback);
  void CheckOAuth2URL(uint64_t vid,
                      const std::string& url,
                      const std::string& last_url,
                      const GrandSessionCore::OAuthCallback& callback);
  void FetchAgreedContract(const std::string& nation_code,
                           const GrandSessionCore::ContractsCallback& callback);
  void GetNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                           const GrandSessionCore::ContractsCallback& callback);
  void AgreeNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                             const GrandSessionCore::LoginCallback& callback);
  void ConfirmSoc(const GrandSessionCore::LoginCallback& callback);
  void CorvaneChangeCorpToOAHcv(const GrandSessionCore::LoginCallback& callback);

 protected:
  ~GrandSession() override;

 private:
  // A new empty core that keeps the dispatchers and the delegate.
  void ReplaceCore();

  // An operation called before Init: logged, and its callback, if any,
  // hears a failure on the constructing thread instead of a crash.
  void RefuseWithoutCore(const char* operation);
  template <typename... Args>
  void RefuseWithoutCore(const char* operation, const base::Callback<void(Args...)>& callback) {
    RefuseWithoutCore(operation);
    Answer(base::Bind(callback, NoCoreResult<typename std::decay<Args>::type>()...));
  }
  template <typename T>
  static T NoCoreResult() {
    return T();
  }
  // On the constructing thread when known, else at once.
  void Answer(const base::Closure& answer);

  scoped_refptr<GrandSessionCore> core_;
  scoped_refptr<GapHubLogicTCP> gap_hub_;
  scoped_refptr<network::HttpCgiTaskDispatcher> http_dispatcher_;
  base::WeakPtr<GrandSessionDelegate> delegate_;
  scoped_refptr<base::SingleThreadTaskRunner> owner_runner_;
  std::unique_ptr<CPlx_Jvk::CheckQrcodeData> qr_scan_data_;
  std::string captcha_target_;
};

// The failed results of the callbacks: a login error of its own, code 1
// where the answer is a bare code.
template <>
AuthError GrandSession::NoCoreResult<AuthError>();
template <>
int32_t GrandSession::NoCoreResult<int32_t>();

#endif  // PROFILE_GRAND_LOGIN_GRAND_SESSION_H_
