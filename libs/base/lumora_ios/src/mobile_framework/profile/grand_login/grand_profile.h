// GrandProfile: the account's multi-corporation ("grand") login profile.
// It keeps the grand login keys and their records in "corp_data.json" in
// the Profiles folder, owns the grand session (every grand-login operation
// runs there, on client thread 7) and the grand services, stores what the
// grand session reports (GrandSessionDelegate) and answers the shell's
// questions about the login state.
//
//   GrandProfile grand(profiles_dir, profile_manager);   // thread 0
//   grand.LoginBySoloAuthInfo(vcode, code, base::Bind(&Pump::OnGrandLogin, weak));
//   if (grand.GetLoginStatus() == 1) ...;
//
// "corp_data.json" (values are Base64 of the serialized message):
//   "keys"            lumora::GrandLoginKeys, always written with version 2
//   "hcv_info"        CPlx_Jvk::HcvInfo
//   "qr_scan_data"    CPlx_Jvk::CheckQrcodeData
//   "kNeedAutoLogin"  integer: 1 armed (also when absent), 0 used up
//   "kEmbeddedKey"    lumora::GrandLoginKeys taken at a ticket login
//   "kAgreeContracts" CPlx_Jvk::AgreedContract
// Every change is committed at once; the file (key material) is written
// owner-only on client thread 7. Stored keys of another version are
// cleared but for the gid.
//
// Notifications on the bus of client thread 0, source this profile, no
// details: 99 a grand login completed with complete keys, 133 a ticket
// login obtained the gid.
//
// Threading: every operation on the constructing thread (client thread 0);
// the session answers there through weak pointers, so reports that arrive
// after the profile is gone are dropped.

#ifndef PROFILE_GRAND_LOGIN_GRAND_PROFILE_H_
#define PROFILE_GRAND_LOGIN_GRAND_PROFILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread_checker.h"
#include "common/lumora_thread.h"
#include "login/proto/login_keys.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/grand_login/grand_session.h"
#include "profile/grand_login/grand_session_delegate.h"
#include "profile/grand_login/service/grand_service_context.h"

class TypedKeyValueStorage;

namespace lumora {
class GrandServiceManager;
}  // namespace lumora

class GrandProfile : public GrandSessionDelegate,
                     public grandservice::GrandServiceContext,
                     public base::ThreadChecker {
 public:
  // The profile manager's side.
  class Delegate {
   public:
    // The grand account changed; the manager resets its account data.
    virtual void OnGidChanged() = 0;
    virtual void SetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) = 0;
    virtual void OnCreateCorp(uint64_t corp_id) = 0;
    virtual std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // What GetLoginStatus answers.
  enum LoginStatus {
    LOGIN_STATUS_NONE = 0,
    LOGIN_STATUS_LOGGED_IN = 1,
    LOGIN_STATUS_KEYS_INCOMPLETE = 2,
  };

  static const char kFileName[];  // "corp_data.json"
  static constexpr uint32_t kKeysVersion = 2;

  // Reads "corp_data.json" in |profiles_dir| and starts the session on
  // client thread 7. |delegate| (not owned) may be null.
  GrandProfile(const base::FilePath& profiles_dir, Delegate* delegate);
  GrandProfile(const GrandProfile&) = delete;
  GrandProfile& operator=(const GrandProfile&) = delete;
  ~GrandProfile() override;

  // grandservice::GrandServiceContext:
  scoped_refptr<GrandSession> GetGrandSession() override;
  uint64_t GetGid() override;
  const base::FilePath& GetProfilePath() override;
  void UpdateBindHcvInfo(bool is_bind, const CPlx_Jvk::HcvInfo& hcv_info) override;
  void RestoreHcvExpiredFlag() override;

  // GrandSessionDelegate:
  void OnGetLoginKeysCompleted(const lumora::GrandLoginKeys& keys) override;
  void OnLoginKeysUpdated(const lumora::GrandLoginKeys& keys) override;
  void OnLoginCompleted(const lumora::GrandLoginKeys& keys,
                        const CPlx_Jvk::HcvInfo& hcv_info) override;
  void OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo& hcv_info,
                           const lumora::GrandLoginKeys& keys) override;
  void OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) override;
  // Entries already listed (same corpid and vid) are replaced in place.
  void OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) override;
  void OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) override;
  void OnKickout() override;
  void OnBindHcvCompleted(bool is_bind_hcv, const CPlx_Jvk::HcvInfo& hcv_info) override;
  void OnGotCanCreateCorpFlag(bool can_create_corp) override;
  void OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo& info) override;
  void OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData& data) override;
  void OnUpdateHcvState(bool expired, bool token_need_refresh) override;
  void OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) override;
  void OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) override;
  void OnGetCountryCodeList(const std::vector<std::string>& codes) override;
  void OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>& contracts) override;

  // Version 2, Base64 under "keys", committed.
  void SaveKeys();
  // A new grand service manager in place of the old one, then its services.
  void CreateServiceManager();

  // The login state (LoginStatus).
  int GetLoginStatus() const;
  bool IsNeedAutoLogin();
  void ResetNeedAutoLogin();
  // Marks the consumer-messenger refresh token expired when the last grand
  // login is more than a day old (or in the future), else not; saves.
  void CheckHcvRefreshTokenExpired();
  void Logout();
  void ClearQuickData();
  // The sum of the "new" marks of the corporations waiting for the user.
  unsigned CountNewCorpNotices() const;

  uint64_t gid() const { return keys_.gid(); }
  const lumora::GrandLoginKeys& keys() const { return keys_; }
  bool CanCreateCorp() const { return keys_.can_create_corp(); }
  lumora::LoginType GetLoginType() const { return keys_.login_type(); }
  bool IsBindHcv() const { return keys_.is_bind_hcv(); }
  CPlx_Jvk::HcvInfo GetHcvInfo() const { return hcv_info_; }
  const CPlx_Jvk::CheckQrcodeData& GetQrScanData() const { return *qr_scan_data_; }
  bool IsHcvTokenNeedRefresh() const { return keys_.hcv_token_need_refresh(); }
  void SetHcvTokenNeedRefresh(bool need_refresh);
  bool IsNeedRelogin() const { return keys_.b_need_relogin(); }
  void SetNeedRelogin(bool need_relogin);
  std::string GetReloginTips() const { return keys_.relogin_tips(); }
  void SetReloginTips(const std::string& tips);
  void SetHcvRefreshTokenExpired();
  bool IsHcvRefreshTokenExpired() const;
  bool CanCreatePersonalCorp() const;
  const CPlx_Jvk::VirtualRecommCorpVidInfo& GetRoomRecommendCorp() const {
    return room_recommend_corp_;
  }
  const std::vector<CPlx_Jvk::CorpBriefInfo>& GetToBeConfirmedCorpList() const {
    return to_be_confirmed_corps_;
  }
  const std::vector<CPlx_Jvk::CorpBriefInfo>& GetMobileCorpList() const { return mobile_corps_; }
  // Erases the first entry of |corp_id|, keeping the order of the rest.
  void RemoveToBeConfirmedCorp(uint64_t corp_id);
  std::vector<std::string> GetCountryCodeList() const { return country_codes_; }
  std::vector<CPlx_Jvk::ContractInfo> GetAgreedContracts() const;
  // The manager's list; empty without a delegate.
  std::vector<CPlx_Jvk::CorpBriefInfo> GetCorpList() const;
  bool is_kicked_out() const { return kicked_out_; }
  lumora::GrandServiceManager* service_manager() const { return service_manager_.get(); }

  // The grand-login operations: each runs on client thread 7 in the
  // session's current core, in call order, with copies of the arguments;
  // the callback comes back on this thread. A post that thread 7 refuses
  // drops the operation and its callback.
  void LoginBySoloAuthInfo(const std::string& vcode,
                           const std::string& code,
                           const GrandSessionCore::SoloLoginCallback& callback);
  void GetSoloAppAuthInfo(int32_t app_id, const GrandSessionCore::AuthInfoCallback& callback);
  void RefreshCorpList(const base::Closure& done);
  void LoginFromCorpList(const GrandSessionCore::LoginCallback& callback);
  void LoginWithGrandTicket(const GrandSessionCore::LoginCallback& callback);
  void GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                       const GrandSessionCore::AllConfigCallback& callback);
  void SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data);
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
  // |sign_up| not 0: the user registers as a new user.
  void LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                           const std::string& captcha,
                           int sign_up,
                           const GrandSessionCore::LoginCallback& callback);
  // Only while IsNeedAutoLogin() holds (else answered at once with an
  // error, the switch untouched): uses the auto-login switch up
  // ("kNeedAutoLogin" 0), then logs in by device; ResetNeedAutoLogin arms
  // it again.
  void AutoLogin(const GrandSessionCore::AutoLoginCallback& callback);
  // |code_kind| not 0: the code comes from the family's own client.
  void RequestTgt(const std::string& appid,
                  const std::string& code,
                  int code_kind,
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
  // Replaces the manager's entries of the same corpid and vid, then the
  // session's entry of that corpid. Nothing without a delegate.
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
  // The check without a last address.
  void CheckOAuth2URL(uint64_t vid,
                      const std::string& url,
                      const GrandSessionCore::OAuthCallback& callback);

 private:
  // Posts |method| of the session with copies of |args| to client thread 7;
  // the task holds the session, not the profile.
  template <typename Method, typename... Args>
  void ScheduleInIO(Method method, const Args&... args) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("ScheduleInIO"),
                           base::Bind(method, session_, args...));
  }
  // Stores |text| under |key| and commits.
  void StoreAndCommit(const char* key, const std::string& text);
  std::string StoredText(const char* key) const;

  scoped_refptr<GrandSession> session_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  base::FilePath profiles_dir_;
  lumora::GrandLoginKeys keys_;
  CPlx_Jvk::HcvInfo hcv_info_;
  std::unique_ptr<CPlx_Jvk::CheckQrcodeData> qr_scan_data_;
  Delegate* delegate_;
  CPlx_Jvk::VirtualRecommCorpVidInfo room_recommend_corp_;
  bool kicked_out_ = false;
  std::unique_ptr<lumora::GrandServiceManager> service_manager_;
  std::vector<CPlx_Jvk::CorpBriefInfo> to_be_confirmed_corps_;
  std::vector<CPlx_Jvk::CorpBriefInfo> mobile_corps_;
  std::vector<std::string> country_codes_;
  bool can_create_personal_corp_ = false;
  // Last, so weak pointers go before the members they lead to.
  base::WeakPtrFactory<GrandProfile> weak_factory_;
};

#endif  // PROFILE_GRAND_LOGIN_GRAND_PROFILE_H_
