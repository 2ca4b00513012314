#include "profile/grand_login/grand_profile.h"

#include <algorithm>

#include "base/logging.h"
#include "base/time/time.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/utility/message_base64.h"
#include "login/auth/qrcode_login.pb.h"
#include "login/login_util.h"
#include "network/typed_key_value_storage.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/grand_login_codes.h"
#include "profile/grand_login/service/grand_service_manager.h"
#include "profile/grand_login/service/grand_setting_service.h"
#include "setting/proto/allconfig.pb.h"

namespace {

const char kKeysKey[] = "keys";
const char kHcvInfoKey[] = "hcv_info";
const char kQrScanDataKey[] = "qr_scan_data";
const char kNeedAutoLoginKey[] = "kNeedAutoLogin";
const char kEmbeddedKeyKey[] = "kEmbeddedKey";
const char kAgreeContractsKey[] = "kAgreeContracts";

// The consumer-messenger refresh token counts as expired this long after
// the last grand login.
constexpr uint64_t kHcvRefreshTokenLifetimeSeconds = 86400;
constexpr int kHcvRefreshTokenLifetimeDays = 1;

bool HasHcvInfo(const CPlx_Jvk::HcvInfo& info) {
  return !info.unionid().empty() || !info.nickname().empty() || !info.avatar().empty() ||
         !info.hcv_id_hash().empty();
}

bool SameCorpAccount(const CPlx_Jvk::CorpBriefInfo& a, const CPlx_Jvk::CorpBriefInfo& b) {
  return a.corpid() == b.corpid() && a.vid() == b.vid();
}

uint64_t NowSeconds() {
  return static_cast<uint64_t>(base::Time::Now().ToTimeT());
}

void Notify(int type, const void* source) {
  if (content::NotificationService* bus = content::NotificationService::current())
    bus->Notify(type, content::NotificationSource(source),
                content::NotificationService::NoDetails());
}

}  // namespace

const char GrandProfile::kFileName[] = "corp_data.json";
constexpr uint32_t GrandProfile::kKeysVersion;

GrandProfile::GrandProfile(const base::FilePath& profiles_dir, Delegate* delegate)
    : storage_(new TypedKeyValueStorage(profiles_dir.Append(kFileName))),
      profiles_dir_(profiles_dir),
      qr_scan_data_(new CPlx_Jvk::CheckQrcodeData()),
      delegate_(delegate),
      weak_factory_(this) {
  keys_ = DeserializeMessageFromBase64<lumora::GrandLoginKeys>(StoredText(kKeysKey));
  if (keys_.version() != kKeysVersion) {
    const uint64_t gid = keys_.gid();
    LOG(WARNING) << "GrandProfile 登录态版本不一致，清空! 保留gid: " << gid
                 << " old version: " << keys_.version() << " curr version: " << kKeysVersion;
    // The file keeps the old keys until the next SaveKeys.
    keys_.Clear();
    keys_.set_gid(gid);
  }
  keys_.set_version(kKeysVersion);
  hcv_info_ = DeserializeMessageFromBase64<CPlx_Jvk::HcvInfo>(StoredText(kHcvInfoKey));
  *qr_scan_data_ =
      DeserializeMessageFromBase64<CPlx_Jvk::CheckQrcodeData>(StoredText(kQrScanDataKey));

  session_ = new GrandSession();
  CPlx_Jvk::CorpInfoList corps;
  for (const CPlx_Jvk::CorpBriefInfo& corp : GetCorpList())
    *corps.add_corps() = corp;
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("GrandProfile"),
      base::Bind(&GrandSession::Init, session_, keys_, hcv_info_, *qr_scan_data_, corps,
                 base::WeakPtr<GrandSessionDelegate>(weak_factory_.GetWeakPtr())));
  CreateServiceManager();
  kicked_out_ = false;

  const auto embedded =
      DeserializeMessageFromBase64<lumora::GrandLoginKeys>(StoredText(kEmbeddedKeyKey));
  LOG(WARNING) << "GrandProfile init, embeddedKey gid: " << embedded.gid();
}

GrandProfile::~GrandProfile() = default;

std::string GrandProfile::StoredText(const char* key) const {
  return storage_->GetValue(TypedStorageKey<std::string>(key));
}

void GrandProfile::StoreAndCommit(const char* key, const std::string& text) {
  storage_->SetValue(TypedStorageKey<std::string>(key), text);
  storage_->CommitPendingWrite();
}

void GrandProfile::SaveKeys() {
  DCHECK(CalledOnValidThread());
  keys_.set_version(kKeysVersion);
  StoreAndCommit(kKeysKey, SerializeMessageToBase64(keys_));
}

void GrandProfile::CreateServiceManager() {
  DCHECK(CalledOnValidThread());
  // The old manager and its services go first, with their pending requests.
  service_manager_ = lumora::GrandServiceManager::Create(this);
  service_manager_->Init();
}

// ---- grandservice::GrandServiceContext ---------------------------------

scoped_refptr<GrandSession> GrandProfile::GetGrandSession() {
  return session_;
}

uint64_t GrandProfile::GetGid() {
  return keys_.gid();
}

const base::FilePath& GrandProfile::GetProfilePath() {
  return profiles_dir_;
}

void GrandProfile::UpdateBindHcvInfo(bool is_bind, const CPlx_Jvk::HcvInfo& hcv_info) {
  OnBindHcvCompleted(is_bind, hcv_info);
}

void GrandProfile::RestoreHcvExpiredFlag() {
  DCHECK(CalledOnValidThread());
  keys_.set_hcv_expired(false);
  SaveKeys();
}

// ---- GrandSessionDelegate ------------------------------------------------

void GrandProfile::OnGetLoginKeysCompleted(const lumora::GrandLoginKeys& keys) {
  DCHECK(CalledOnValidThread());
  can_create_personal_corp_ = keys.create_personal_corp_entry();
}

void GrandProfile::OnLoginKeysUpdated(const lumora::GrandLoginKeys& keys) {
  DCHECK(CalledOnValidThread());
  keys_ = keys;
  SaveKeys();
}

void GrandProfile::OnLoginCompleted(const lumora::GrandLoginKeys& keys,
                                    const CPlx_Jvk::HcvInfo& hcv_info) {
  DCHECK(CalledOnValidThread());
  if (keys.gid() != 0)
    CreateServiceManager();
  const bool grand_keys_complete = keys.gid() != 0 && !keys.tgt().empty() && !keys.st().empty();
  const bool quick_keys_complete =
      qr_scan_data_->vid() != 0 && !keys.tgt().empty() && !keys.sk1().empty();
  if (!grand_keys_complete && !quick_keys_complete)
    return;

  // The consumer-messenger state is the profile's, not the login's.
  const bool hcv_expired = keys_.hcv_expired();
  const bool hcv_token_need_refresh = keys_.hcv_token_need_refresh();
  keys_ = keys;
  keys_.set_hcv_expired(hcv_expired);
  keys_.set_hcv_token_need_refresh(hcv_token_need_refresh);
  keys_.set_login_time(NowSeconds());
  LOG(WARNING) << "GrandProfile登录完成，还原Chirra过期flag，记录大账户登录时间: "
               << keys_.login_time();
  hcv_info_ = hcv_info;
  storage_->SetValue(TypedStorageKey<std::string>(kHcvInfoKey),
                     SerializeMessageToBase64(hcv_info_));
  SaveKeys();
  if (service_manager_ && service_manager_->GetGrandSettingService())
    service_manager_->GetGrandSettingService()->UpdateFromServer();
  Notify(NOTIFICATION_GRAND_LOGIN_COMPLETED, this);
}

void GrandProfile::OnTgtLoginCompleted(const CPlx_Jvk::HcvInfo& hcv_info,
                                       const lumora::GrandLoginKeys& keys) {
  DCHECK(CalledOnValidThread());
  // Kept in memory only: "hcv_info" keeps its old value until it is stored.
  hcv_info_ = hcv_info;
  if (keys_.gid() != 0 && keys_.gid() != keys.gid() && delegate_)
    delegate_->OnGidChanged();
  keys_.set_gid(keys.gid());
  keys_.set_is_bind_hcv(keys.is_bind_hcv());
  lumora::GrandLoginKeys embedded = keys_;
  embedded.set_version(kKeysVersion);
  StoreAndCommit(kEmbeddedKeyKey, SerializeMessageToBase64(embedded));
  Notify(NOTIFICATION_GRAND_TICKET_LOGIN_COMPLETED, this);
}

void GrandProfile::OnGetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  DCHECK(CalledOnValidThread());
  if (delegate_)
    delegate_->SetCorpList(corps);
}

void GrandProfile::OnAddCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  DCHECK(CalledOnValidThread());
  if (!delegate_)
    return;
  // A corporation account already listed takes the new record in its place,
  // so no account is listed twice.
  std::vector<CPlx_Jvk::CorpBriefInfo> list = delegate_->GetCorpList();
  for (const CPlx_Jvk::CorpBriefInfo& corp : corps) {
    auto listed = std::find_if(
        list.begin(), list.end(),
        [&corp](const CPlx_Jvk::CorpBriefInfo& entry) { return SameCorpAccount(entry, corp); });
    if (listed != list.end())
      *listed = corp;
    else
      list.push_back(corp);
  }
  delegate_->SetCorpList(list);
}

void GrandProfile::OnGetMobileCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  DCHECK(CalledOnValidThread());
  mobile_corps_ = corps;
}

void GrandProfile::OnKickout() {
  DCHECK(CalledOnValidThread());
  LoginUtil::ClearGrandLoginKeys(&keys_);
  SaveKeys();
  kicked_out_ = true;
}

void GrandProfile::OnBindHcvCompleted(bool is_bind_hcv, const CPlx_Jvk::HcvInfo& hcv_info) {
  DCHECK(CalledOnValidThread());
  hcv_info_ = hcv_info;
  storage_->SetValue(TypedStorageKey<std::string>(kHcvInfoKey),
                     SerializeMessageToBase64(hcv_info_));
  keys_.set_is_bind_hcv(is_bind_hcv);
  SaveKeys();  // commits "hcv_info" too
}

void GrandProfile::OnGotCanCreateCorpFlag(bool can_create_corp) {
  DCHECK(CalledOnValidThread());
  keys_.set_can_create_corp(can_create_corp);
  SaveKeys();
}

void GrandProfile::OnGetRoomRecommendCorp(const CPlx_Jvk::VirtualRecommCorpVidInfo& info) {
  DCHECK(CalledOnValidThread());
  room_recommend_corp_ = info;
}

void GrandProfile::OnSaveQRScanData(const CPlx_Jvk::CheckQrcodeData& data) {
  DCHECK(CalledOnValidThread());
  *qr_scan_data_ = data;
  StoreAndCommit(kQrScanDataKey, SerializeMessageToBase64(*qr_scan_data_));
  SetQuickLoginData(*qr_scan_data_);
}

void GrandProfile::OnUpdateHcvState(bool expired, bool token_need_refresh) {
  DCHECK(CalledOnValidThread());
  keys_.set_hcv_expired(expired);
  keys_.set_hcv_token_need_refresh(token_need_refresh);
  SaveKeys();
}

void GrandProfile::OnNeedGetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) {
  DCHECK(CalledOnValidThread());
  GetMobileCorpList(phone);
}

void GrandProfile::OnGetToBeConfirmedCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  DCHECK(CalledOnValidThread());
  to_be_confirmed_corps_ = corps;
}

void GrandProfile::OnGetCountryCodeList(const std::vector<std::string>& codes) {
  DCHECK(CalledOnValidThread());
  country_codes_ = codes;
}

void GrandProfile::OnGetAgreedContracts(const std::vector<CPlx_Jvk::ContractInfo>& contracts) {
  DCHECK(CalledOnValidThread());
  CPlx_Jvk::AgreedContract agreed;
  for (const CPlx_Jvk::ContractInfo& contract : contracts)
    *agreed.add_contract_info() = contract;
  StoreAndCommit(kAgreeContractsKey, SerializeMessageToBase64(agreed));
}

// ---- login status, logout, auto-login ------------------------------------

int GrandProfile::GetLoginStatus() const {
  DCHECK(CalledOnValidThread());
  if (keys_.gid() != 0) {
    const bool complete = !keys_.tgt().empty() && !keys_.st().empty() && !keys_.sk2().empty();
    return complete ? LOGIN_STATUS_LOGGED_IN : LOGIN_STATUS_KEYS_INCOMPLETE;
  }
  // A QR-code login without a grand account.
  if (qr_scan_data_->vid() == 0 || keys_.tgt().empty())
    return LOGIN_STATUS_NONE;
  return keys_.sk1().empty() ? LOGIN_STATUS_NONE : LOGIN_STATUS_LOGGED_IN;
}

bool GrandProfile::IsNeedAutoLogin() {
  DCHECK(CalledOnValidThread());
  const bool has_hcv_info = HasHcvInfo(hcv_info_);
  const int stored = storage_->GetIntValue(TypedStorageKey<int>(kNeedAutoLoginKey, 1));
  const bool result =
      keys_.gid() != 0 && keys_.tgt().empty() && has_hcv_info && stored == 1 && !kicked_out_;
  LOG(WARNING) << "IsNeedAutoLogin result: " << result << "! gid: " << keys_.gid()
               << " tgt size: " << keys_.tgt().size() << " has_hcv_info: " << has_hcv_info
               << " storage_key: " << stored << " is_kickout: " << kicked_out_;
  return result;
}

void GrandProfile::ResetNeedAutoLogin() {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "ResetNeedAutoLogin";
  storage_->SetIntValue(TypedStorageKey<int>(kNeedAutoLoginKey, 1), 1);
  storage_->CommitPendingWrite();
}

void GrandProfile::CheckHcvRefreshTokenExpired() {
  DCHECK(CalledOnValidThread());
  // Unsigned: a login time in the future wraps around and counts as old.
  const uint64_t elapsed = NowSeconds() - keys_.login_time();
  if (elapsed > kHcvRefreshTokenLifetimeSeconds) {
    LOG(WARNING) << "大账户最近登录时间距离当前时间超过 " << kHcvRefreshTokenLifetimeDays
                 << " 天，设置Chirrarefresh token过期! ";
    keys_.set_hcv_expired(true);
  } else {
    LOG(WARNING) << " 大账户最近登录时间距离当前时间尚未超过 " << kHcvRefreshTokenLifetimeDays
                 << " 天，还原Chirra过期flag! ";
    keys_.set_hcv_expired(false);
  }
  SaveKeys();
}

void GrandProfile::Logout() {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "GrandProfile Logout!";
  LoginUtil::ClearGrandLoginKeys(&keys_);
  SaveKeys();
  hcv_info_.Clear();
  StoreAndCommit(kHcvInfoKey, SerializeMessageToBase64(hcv_info_));
  CreateServiceManager();
  ScheduleInIO(&GrandSession::Logout);
}

void GrandProfile::ClearQuickData() {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "GrandProfile ClearQuickData!";
  qr_scan_data_->Clear();
  StoreAndCommit(kQrScanDataKey, SerializeMessageToBase64(*qr_scan_data_));
  SetQuickLoginData(*qr_scan_data_);
}

unsigned GrandProfile::CountNewCorpNotices() const {
  unsigned count = 0;
  for (const CPlx_Jvk::CorpBriefInfo& corp : GetCorpList()) {
    switch (corp.status()) {
      case CPlx_Jvk::MBRSTAT_WAIT_FOR_CONFIRM:
      case CPlx_Jvk::MBRSTAT_WAIT_FOR_CONFIRM_VUQ:
        count += corp.new_helpself_corp() ? 1 : 0;
        break;
      case CPlx_Jvk::MBRSTAT_VIRTUAL_INVITE:
        count += corp.new_virtual_invite() ? 1 : 0;
        break;
      default:
        break;
    }
  }
  return count;
}

// ---- accessors -------------------------------------------------------------

void GrandProfile::SetHcvTokenNeedRefresh(bool need_refresh) {
  DCHECK(CalledOnValidThread());
  keys_.set_hcv_token_need_refresh(need_refresh);
  SaveKeys();
}

void GrandProfile::SetNeedRelogin(bool need_relogin) {
  DCHECK(CalledOnValidThread());
  keys_.set_b_need_relogin(need_relogin);
  SaveKeys();
}

void GrandProfile::SetReloginTips(const std::string& tips) {
  DCHECK(CalledOnValidThread());
  keys_.set_relogin_tips(tips);
  SaveKeys();
}

void GrandProfile::SetHcvRefreshTokenExpired() {
  DCHECK(CalledOnValidThread());
  keys_.set_hcv_expired(true);
  SaveKeys();
}

bool GrandProfile::IsHcvRefreshTokenExpired() const {
  LOG(WARNING) << "检查Chirrarefresh token是否过期! expired: " << keys_.hcv_expired();
  return keys_.hcv_expired();
}

bool GrandProfile::CanCreatePersonalCorp() const {
  LOG(WARNING) << "GrandProfile CanCreatePersonalCorp: " << can_create_personal_corp_;
  return can_create_personal_corp_;
}

void GrandProfile::RemoveToBeConfirmedCorp(uint64_t corp_id) {
  DCHECK(CalledOnValidThread());
  auto found = std::find_if(
      to_be_confirmed_corps_.begin(), to_be_confirmed_corps_.end(),
      [corp_id](const CPlx_Jvk::CorpBriefInfo& corp) { return corp.corpid() == corp_id; });
  if (found != to_be_confirmed_corps_.end())
    to_be_confirmed_corps_.erase(found);
}

std::vector<CPlx_Jvk::ContractInfo> GrandProfile::GetAgreedContracts() const {
  const auto agreed =
      DeserializeMessageFromBase64<CPlx_Jvk::AgreedContract>(StoredText(kAgreeContractsKey));
  return std::vector<CPlx_Jvk::ContractInfo>(agreed.contract_info().begin(),
                                             agreed.contract_info().end());
}

std::vector<CPlx_Jvk::CorpBriefInfo> GrandProfile::GetCorpList() const {
  return delegate_ ? delegate_->GetCorpList() : std::vector<CPlx_Jvk::CorpBriefInfo>();
}

// ---- grand-login operations ------------------------------------------------

void GrandProfile::LoginBySoloAuthInfo(const std::string& vcode,
                                       const std::string& code,
                                       const GrandSessionCore::SoloLoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::LoginBySoloAuthInfo, vcode, code, callback);
}

void GrandProfile::GetSoloAppAuthInfo(int32_t app_id,
                                      const GrandSessionCore::AuthInfoCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetSoloAppAuthInfo, app_id, callback);
}

void GrandProfile::RefreshCorpList(const base::Closure& done) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::RefreshCorpList, done);
}

void GrandProfile::LoginFromCorpList(const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::LoginFromCorpList, callback);
}

void GrandProfile::LoginWithGrandTicket(const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::LoginWithGrandTicket, callback);
}

void GrandProfile::GetGidAllConfig(const CPlx_Jvk::GetAllConfigReq& request,
                                   const GrandSessionCore::AllConfigCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetGidAllConfig, request, callback);
}

void GrandProfile::SetQuickLoginData(const CPlx_Jvk::CheckQrcodeData& data) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::SetQuickLoginData, data);
}

void GrandProfile::GetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                              const std::string& email,
                              const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetCaptcha, phone, email, callback);
}

void GrandProfile::CheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                const std::string& email,
                                const std::string& captcha,
                                const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckCaptcha, phone, email, captcha, callback);
}

void GrandProfile::GetMobileCorpList(const CPlx_Jvk::PhoneItem& phone) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetMobileCorpList, phone);
}

void GrandProfile::GetCaptchaForVisitor(const CPlx_Jvk::PhoneItem& phone,
                                        const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetCaptchaForVisitor, phone, callback);
}

void GrandProfile::LoginByCheckCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                       const std::string& captcha,
                                       int sign_up,
                                       const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::LoginByCheckCaptcha, phone, captcha, sign_up != 0, callback);
}

void GrandProfile::AutoLogin(const GrandSessionCore::AutoLoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  // The device id is all the request proves itself with: it goes out only
  // for an account that is waiting for exactly this.
  if (!IsNeedAutoLogin()) {
    LOG(ERROR) << "GrandProfile AutoLogin refused! not needed";
    LumoraThread::PostTask(
        LumoraThread::UI, FROM_HERE,
        base::Bind(callback, AuthError(grand_login::kTypeServerError, grand_login::kDefaultCode),
                   static_cast<uint64_t>(0)));
    return;
  }
  storage_->SetIntValue(TypedStorageKey<int>(kNeedAutoLoginKey, 1), 0);
  storage_->CommitPendingWrite();
  ScheduleInIO(&GrandSession::AutoLogin, callback);
}

void GrandProfile::RequestTgt(const std::string& appid,
                              const std::string& code,
                              int code_kind,
                              const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::RequestTgt, appid, code, code_kind != 0, callback);
}

void GrandProfile::BindHcv(const std::string& appid,
                           const std::string& code,
                           const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::BindHcv, appid, code, callback);
}

void GrandProfile::ReBindHcv(const CPlx_Jvk::BindHcvReq& request,
                             const GrandSessionCore::ReBindCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::ReBindHcv, request, callback);
}

void GrandProfile::FreshUserLogin(int32_t type,
                                  const CPlx_Jvk::PhoneItem& phone,
                                  const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::FreshUserLogin, type, phone, callback);
}

void GrandProfile::VerifyCorpInfo(const CPlx_Jvk::PhoneItem& own,
                                  uint64_t corp_id,
                                  const CPlx_Jvk::PhoneItem& other_staff,
                                  const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::VerifyCorpInfo, own, corp_id, other_staff, callback);
}

void GrandProfile::GetCaptchaForToBeConfirmedCorp(uint64_t corp_id,
                                                  const CPlx_Jvk::PhoneItem& phone,
                                                  const std::string& email,
                                                  const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetCaptchaForToBeConfirmedCorp, corp_id, phone, email, callback);
}

void GrandProfile::VerifyToBeConfirmedCorpByCheckCaptcha(
    uint64_t corp_id,
    const CPlx_Jvk::PhoneItem& phone,
    const std::string& email,
    const std::string& captcha,
    const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::VerifyToBeConfirmedCorpByCheckCaptcha, corp_id, phone, email,
               captcha, callback);
}

void GrandProfile::UpdateCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info) {
  DCHECK(CalledOnValidThread());
  if (!delegate_)
    return;
  std::vector<CPlx_Jvk::CorpBriefInfo> corps = delegate_->GetCorpList();
  for (CPlx_Jvk::CorpBriefInfo& corp : corps) {
    if (SameCorpAccount(corp, info))
      corp = info;
  }
  delegate_->SetCorpList(corps);
  ScheduleInIO(&GrandSession::UpdateCorpBriefInfo, info);
}

void GrandProfile::GetLoginQrCode(uint64_t gap_token,
                                  const GrandSessionCore::QrCodeCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetLoginQrCode, gap_token, callback);
}

void GrandProfile::CheckQrCodeLogin(const GrandSessionCore::QrCheckCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckQrCodeLogin, callback);
}

void GrandProfile::OnGapPushCheckStatus(const jvkauth::CheckQrcodeRsp& record,
                                        const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::OnGapPushCheckStatus, record, callback);
}

void GrandProfile::GetDeviceQRCode(uint64_t gap_token,
                                   const std::string& sn,
                                   const std::string& secret_no,
                                   const GrandSessionCore::QrCodeCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetDeviceQRCode, gap_token, sn, secret_no, callback);
}

void GrandProfile::CheckDeviceQRCodeStatus(const GrandSessionCore::QrCheckCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckDeviceQRCodeStatus, callback);
}

void GrandProfile::OnGapPushDeviceQRCodeStatus(const jvkauth::CheckQrcodeRsp& record,
                                               const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::OnGapPushDeviceQRCodeStatus, record, callback);
}

void GrandProfile::ReSendApplication(const CPlx_Jvk::ReSendApplicationReq& request,
                                     const GrandSessionCore::CodeCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::ReSendApplication, request, callback);
}

void GrandProfile::SearchCorpGetCaptcha(const CPlx_Jvk::PhoneItem& phone,
                                        const std::string& mail,
                                        const GrandSessionCore::CorpListCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::SearchCorpGetCaptcha, phone, mail, callback);
}

void GrandProfile::SearchCorpList(const CPlx_Jvk::PhoneItem& phone,
                                  const std::string& mail,
                                  const std::string& checkcode,
                                  const GrandSessionCore::CorpListCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::SearchCorpList, phone, mail, checkcode, callback);
}

void GrandProfile::UploadImage(const std::string& path,
                               const GrandSessionCore::TextCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::UploadImage, path, callback);
}

void GrandProfile::CreateRealCorp(const CPlx_Jvk::CreateRealCorpReq& request,
                                  const GrandSessionCore::CreateCorpCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CreateRealCorp, request, callback);
}

void GrandProfile::InitInviteCorp(const CPlx_Jvk::InitInviteCorpReq& request,
                                  const GrandSessionCore::CorpCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::InitInviteCorp, request, callback);
}

void GrandProfile::CheckRecommendCorpStaffInfo(
    const CPlx_Jvk::CheckRecommendCorpStaffInfoReq& request,
    const GrandSessionCore::RecommendStaffCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckRecommendCorpStaffInfo, request, callback);
}

void GrandProfile::CheckUserPassStatus(uint64_t vid,
                                       const GrandSessionCore::PassStatusCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckUserPassStatus, vid, callback);
}

void GrandProfile::ReportQuitCheckUserPass(uint64_t vid,
                                           const GrandSessionCore::PassStatusCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::ReportQuitCheckUserPass, vid, callback);
}

void GrandProfile::CheckOAuth2URL(uint64_t vid,
                                  const std::string& url,
                                  const std::string& last_url,
                                  const GrandSessionCore::OAuthCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::CheckOAuth2URL, vid, url, last_url, callback);
}

void GrandProfile::FetchAgreedContract(const std::string& nation_code,
                                       const GrandSessionCore::ContractsCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::FetchAgreedContract, nation_code, callback);
}

void GrandProfile::GetNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                       const GrandSessionCore::ContractsCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::GetNationalContract, request, callback);
}

void GrandProfile::AgreeNationalContract(const CPlx_Jvk::OprateNationalContractReq& request,
                                         const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::AgreeNationalContract, request, callback);
}

void GrandProfile::ConfirmSoc(const GrandSessionCore::LoginCallback& callback) {
  DCHECK(CalledOnValidThread());
  ScheduleInIO(&GrandSession::ConfirmSoc, callback);
}

void GrandProfile::CheckOAuth2URL(uint64_t vid,
                                  const std::string& url,
                                  const GrandSessionCore::OAuthCallback& callback) {
  CheckOAuth2URL(vid, url, std::string(), callback);
}
