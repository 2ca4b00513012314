#include "profile/profile_data.h"

#include <algorithm>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "common/utility/message_base64.h"
#include "login/im_login/login_session.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_session.h"
#include "profile/io_data_manager.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace lumora {

namespace {

// Nothing in this program turns on login over the long connection locally;
// the server's switch decides.
constexpr int64_t kLocalLoginByTcp = 0;

template <typename Message>
void DecodeInto(const std::string& text, Message* message) {
  *message = DeserializeMessageFromBase64<Message>(text);
}

void Notify(int type, const content::NotificationSource& source,
            const content::NotificationDetails& details) {
  if (content::NotificationService* bus = content::NotificationService::current())
    bus->Notify(type, source, details);
}

void CancelForCorpUpdate(scoped_refptr<LoginSession> session, bool check_token) {
  session->SetCheckToken(check_token);
  LOG(INFO) << "UpdateCorpData Cancel session!";
  session->Cancel(LoginSession::CANCEL_CORP_UPDATED, std::string(), 0);
}

void SetSessionHub(scoped_refptr<LoginSession> session, scoped_refptr<GrandSession> grand,
                   scoped_refptr<GapHubLogicTCP> hub) {
  if (session)
    session->SetGapHubLogic(hub);
  if (grand)
    grand->SetGapHubLogic(hub);
}

void CloseSession(scoped_refptr<LoginSession> session) {
  session->Close();
}

// The session goes on thread 7, where its core is.
void PostCloseSession(scoped_refptr<LoginSession> session) {
  if (session)
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE, base::Bind(&CloseSession, std::move(session)));
}

void StartDispatcher(scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  dispatcher->RegisterNetworkObserver();
}

void SetGrandDispatcher(scoped_refptr<GrandSession> grand,
                        scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  if (grand)
    grand->SetHttpDispatcher(dispatcher);
}

// The profile's requests end with it. With a grand session, which
// outlives profiles and was given this dispatcher as its road, the
// grand session's requests may still be on it: only the others end then,
// and the dispatcher is let go with the grand session's to their end.
void CloseDispatcher(scoped_refptr<GrandSession> grand,
                     scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  if (grand) {
    dispatcher->EndAccountRequests();
    return;
  }
  dispatcher->Close();
}

}  // namespace

constexpr int64_t ProfileData::kLoginKeysVersion;
constexpr int ProfileData::kGlobalDispatcherConnections;

ProfileData::ProfileData(const base::FilePath& path, Delegate* delegate, const CorpData* corp_data)
    : user_info_(new CPlx_Jvk::UserInfo()),
      corp_config_cache_(new ConfigCache<CPlx_Jvk::CorpConfig>()),
      corp_brief_info_(new CPlx_Jvk::CorpBriefInfo()),
      system_config_cache_(new ConfigCache<allconfig::systemconfig>()),
      path_(path),
      delegate_(delegate),
      weak_factory_(this),
      io_data_(new IODataManager(path)) {
  Init(corp_data);
  LOG(INFO) << "profile data init vid: " << login_keys_.vid();
}

// The store goes first, so its pending write carries the final records.
// The dispatcher closes on thread 7, where it lives, after the session.
ProfileData::~ProfileData() {
  PostCloseSession(std::move(login_session_));
  if (global_dispatcher_) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("CloseDispatcher"),
                           base::Bind(&CloseDispatcher, GetGrandSession(),
                                      std::move(global_dispatcher_)));
  }
  io_data_.reset();
  weak_factory_.InvalidateWeakPtrs();
}

void ProfileData::Init(const CorpData* corp_data) {
  corp_config_cache_->set_override_function(&ApplyOptionOverrides<CPlx_Jvk::CorpConfig>);
  system_config_cache_->set_override_function(&ApplyOptionOverrides<allconfig::systemconfig>);
  if (corp_data) {
    login_keys_.set_vid(corp_data->first.vid());
    login_keys_.set_check_token(NeedsCheckToken(corp_data->second));
    *corp_brief_info_ = corp_data->second;
    login_keys_.set_version(kLoginKeysVersion);
    login_keys_.set_device_id(LoginUtil::GetDeviceID(std::string()));
    LOG(INFO) << "ProfileData Init need check token " << (login_keys_.check_token() ? 1 : 0)
              << " Got DeviceId size: " << login_keys_.device_id().size();
    FillUserInfoGaps();
    StoreLoginKeys();
    SaveCorpBriefInfo(*corp_brief_info_);
    return;
  }
  DecodeInto(io_data_->Get(IODataManager::kLoginKeys), &login_keys_);
  const uint64_t old_vid = login_keys_.vid();
  if (login_keys_.version() != 0 && login_keys_.version() != kLoginKeysVersion) {
    LOG(WARNING) << "ProfileData 登录态版本不一致，清空! 保留vid: " << old_vid
                 << " old version: " << login_keys_.version()
                 << " curr version: " << kLoginKeysVersion;
    login_keys_.Clear();
  }
  login_keys_.set_vid(std::max(old_vid, login_keys_.vid()));
  login_keys_.set_version(kLoginKeysVersion);
  const std::string old_device_id = login_keys_.device_id();
  login_keys_.set_device_id(LoginUtil::GetDeviceID(old_device_id));
  // The device id proves this device at an automatic login: lengths only.
  LOG(INFO) << "ProfileData Init Got DeviceId size: " << login_keys_.device_id().size();
  if (login_keys_.device_id() != old_device_id) {
    LOG(INFO) << "DeviceId changed! origin size: " << old_device_id.size()
              << " new size: " << login_keys_.device_id().size();
  }
  DecodeInto(io_data_->Get(IODataManager::kTeamInfo), corp_brief_info_.get());
  DecodeInto(io_data_->Get(IODataManager::kUserInfo), user_info_.get());
  FillUserInfoGaps();
  CPlx_Jvk::CorpConfig corp_config;
  DecodeInto(io_data_->Get(IODataManager::kCorpInfo), &corp_config);
  corp_config_cache_->Set(corp_config);
  MergeOptions(corp_config_cache_->Get().options(), &corp_options_);
  allconfig::systemconfig system_config;
  DecodeInto(io_data_->Get(IODataManager::kSystemInfo), &system_config);
  system_config_cache_->Set(system_config);
}

void ProfileData::FillUserInfoGaps() {
  if (user_info_->uin() == 0)
    user_info_->set_uin(login_keys_.vid());
  if (user_info_->corpid() == 0)
    user_info_->set_corpid(corp_brief_info_->corpid());
}

bool ProfileData::NeedsCheckToken(const CPlx_Jvk::CorpBriefInfo& info) const {
  const uint64_t special = delegate_ ? delegate_->GetSpecialCorpId() : 0;
  return special != 0 && info.corpid() == special && !info.trust();
}

void ProfileData::StoreLoginKeys() {
  login_keys_.set_version(kLoginKeysVersion);
  io_data_->Set(IODataManager::kLoginKeys, SerializeMessageToBase64(login_keys_));
  if (LoginUtil::IsLoginKeysValid(login_keys_)) {
    std::string text("logined");
    Notify(NOTIFICATION_PROFILE_LOGINED,
           content::Source<protocol::IOContext>(static_cast<protocol::IOContext*>(this)),
           content::Details<std::string>(&text));
  }
  io_data_->Commit();
}

void ProfileData::SaveLoginKeys(const LoginKeys& keys) {
  LoginKeys next(keys);
  // The pop-up flag belongs to the newest soc version seen.
  if (login_keys_.soc_version() >= next.soc_version()) {
    next.set_soc_version(login_keys_.soc_version());
    next.set_b_need_pop_soc(login_keys_.b_need_pop_soc());
  }
  login_keys_ = next;
  StoreLoginKeys();
}

void ProfileData::SaveUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  if (user_info_->uin() != 0 && user_info_->uin() != user_info.uin()) {
    LOG(ERROR) << "发生了vid切换 " << user_info_->uin() << " >> " << user_info.uin();
    if (delegate_)
      delegate_->OnVidChanged();
  }
  *user_info_ = user_info;
  io_data_->Set(IODataManager::kUserInfo, SerializeMessageToBase64(*user_info_));
  io_data_->Commit();
  CPlx_Jvk::UserInfo copy(*user_info_);
  Notify(NOTIFICATION_PROFILE_USER_INFO_SAVED, content::Source<ProfileData>(this),
         content::Details<CPlx_Jvk::UserInfo>(&copy));
}

void ProfileData::UpdateUserInfo(const CPlx_Jvk::UserInfo& user_info) {
  *user_info_ = user_info;
  io_data_->Set(IODataManager::kUserInfo, SerializeMessageToBase64(*user_info_));
  io_data_->Commit();
}

void ProfileData::SaveCorpInfo(const CPlx_Jvk::CorpConfig& corp_config) {
  corp_config_cache_->Set(corp_config);
  io_data_->Set(IODataManager::kCorpInfo, SerializeMessageToBase64(corp_config_cache_->stored()));
  io_data_->Commit();
  corp_options_.clear();
  MergeOptions(corp_config_cache_->Get().options(), &corp_options_);
  CPlx_Jvk::CorpConfig copy(corp_config_cache_->stored());
  Notify(NOTIFICATION_PROFILE_CORP_CONFIG_SAVED, content::Source<ProfileData>(this),
         content::Details<CPlx_Jvk::CorpConfig>(&copy));
}

void ProfileData::SaveCorpConfig(const CPlx_Jvk::CorpConfig& config) {
  corp_config_cache_->Set(config);
  CorpConfigSnapshot().Set(config);
  io_data_->Set(IODataManager::kCorpInfo, SerializeMessageToBase64(corp_config_cache_->stored()));
  io_data_->Commit();
  MergeOptions(corp_config_cache_->Get().options(), &corp_options_);
}

void ProfileData::SaveSystemConfig(const allconfig::systemconfig& config) {
  system_config_cache_->Set(config);
  io_data_->Set(IODataManager::kSystemInfo,
                SerializeMessageToBase64(system_config_cache_->stored()));
  io_data_->Commit();
  GlobalOptionsSnapshot().Set(BuildOptionMap(config.options()));
  SetSwitchValue("Update");
}

void ProfileData::SaveCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info) {
  *corp_brief_info_ = info;
  io_data_->Set(IODataManager::kTeamInfo, SerializeMessageToBase64(*corp_brief_info_));
  io_data_->Commit();
}

void ProfileData::ClearNeedPopSoc() {
  login_keys_.set_b_need_pop_soc(false);
  StoreLoginKeys();
}

void ProfileData::LoginSuccess(bool user_triggered) {
  if (unloaded_)
    return;
  if (delegate_)
    delegate_->OnLoginSuccess();
  if (user_triggered) {
    std::string vid = base::Uint64ToString(login_keys_.vid());
    Notify(NOTIFICATION_PROFILE_LOGIN_SUCCESS, content::Source<ProfileData>(this),
           content::Details<std::string>(&vid));
  }
}

void ProfileData::OnCancel(int type, bool notify, const std::string& message, int /*code*/) {
  if (unloaded_)
    return;
  ClearLoginKeys();
  if (delegate_)
    delegate_->OnSessionInvalid();
  if (notify) {
    std::string text(message);
    Notify(type, content::Source<ProfileData>(this), content::Details<std::string>(&text));
  }
}

void ProfileData::DeleteProfileData(int error_code) {
  if (delegate_)
    delegate_->OnClearData(error_code);
}

void ProfileData::ClearLoginKeys() {
  LoginUtil::ClearLoginKeys(&login_keys_);
  io_data_->Set(IODataManager::kLoginKeys, SerializeMessageToBase64(login_keys_));
  io_data_->Commit();
  uint64_t vid = login_keys_.vid();
  Notify(NOTIFICATION_PROFILE_LOGIN_KEYS_CLEARED,
         content::Source<protocol::IOContext>(static_cast<protocol::IOContext*>(this)),
         content::Details<uint64_t>(&vid));
}

scoped_refptr<LoginSession> ProfileData::GetLoginSession() {
  return login_session_;
}

scoped_refptr<GrandSession> ProfileData::GetGrandSession() {
  return delegate_ ? delegate_->GetGrandSession() : nullptr;
}

scoped_refptr<GapHubLogicTCP> ProfileData::GetGapHubLogic() {
  return hub_;
}

scoped_refptr<network::HttpCgiTaskDispatcher> ProfileData::GetCgiDispatcher() {
  return global_dispatcher_;
}

void ProfileData::SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub) {
  hub_ = hub;
  const int64_t server = ServerLoginByTcpSwitch();
  LOG(INFO) << "Profile data got GapHubLogic! is_null: " << (hub ? 0 : 1)
            << " svr_enable_login_by_tcp: " << server
            << " local_enable_login_by_tcp: " << kLocalLoginByTcp;
  if (hub) {
    const int64_t effective = kLocalLoginByTcp != 0 ? kLocalLoginByTcp : server;
    if (effective != 1)
      return;
  }
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetGapHubLogic"),
                         base::Bind(&SetSessionHub, login_session_, GetGrandSession(), hub));
}

void ProfileData::StartGlobalHttpDispatcher() {
  if (!global_dispatcher_) {
    global_dispatcher_ = new network::HttpCgiTaskDispatcher(
        true, "global_http_dispatcher", false, kGlobalDispatcherConnections);
  }
  LumoraThread::PostTask(LumoraThread::IO,
                         FROM_HERE_WITH_EXPLICIT_FUNCTION("StartGlobalHttpDispatcher"),
                         base::Bind(&StartDispatcher, global_dispatcher_));
  LumoraThread::PostTask(
      LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetHttpDispatcher"),
      base::Bind(&SetGrandDispatcher, GetGrandSession(), global_dispatcher_));
}

void ProfileData::CreateLoginSession() {
  PostCloseSession(std::move(login_session_));
  login_session_ = new LoginSession(GetGrandSession(), login_keys_, *user_info_,
                                    corp_config_cache_->Get(),
                                    weak_factory_.GetWeakPtr(), global_dispatcher_);
}

void ProfileData::UpdateCorpData(const CorpData& corp_data) {
  const bool check_token = NeedsCheckToken(corp_data.second);
  if (check_token != login_keys_.check_token()) {
    login_keys_.set_check_token(check_token);
    StoreLoginKeys();
    if (login_session_) {
      LumoraThread::PostTask(LumoraThread::IO,
                             FROM_HERE_WITH_EXPLICIT_FUNCTION("UpdateCorpData"),
                             base::Bind(&CancelForCorpUpdate, login_session_, check_token));
    }
  }
  LOG(INFO) << "UpdateCorpData, personal_type: " << corp_data.second.personal_work_type()
            << ", corp_id: " << corp_data.second.corpid();
  SaveCorpBriefInfo(corp_data.second);
}

void ProfileData::SetUnloaded(bool unloaded) {
  unloaded_ = unloaded;
  if (unloaded)
    return;
  GlobalOptionsSnapshot().Set(BuildOptionMap(system_config_cache_->Get().options()));
  SetSwitchValue("LoadProfile");
  CorpConfigSnapshot().Set(corp_config_cache_->Get());
}

void ProfileData::SetSwitchValue(const std::string& reason) {
  ApplyNetworkSwitches(reason, user_info_->uin(), system_config_cache_->Get());
}

std::string ProfileData::GetCorpConfigString(const std::string& key) const {
  return CorpOptionString(corp_options_, key);
}
int64_t ProfileData::GetCorpConfigInt64(const std::string& key) const {
  return OptionToInt64(GetCorpConfigString(key));
}
uint32_t ProfileData::GetCorpConfigUint32(const std::string& key) const {
  return OptionToUint32(GetCorpConfigString(key));
}
bool ProfileData::GetCorpConfigBool(const std::string& key) const {
  return OptionToBool(GetCorpConfigString(key));
}
std::string ProfileData::GetGlobalConfigString(const std::string& key) const {
  return GlobalOptionString(key);
}
int64_t ProfileData::GetGlobalConfigInt64(const std::string& key) const {
  return OptionToInt64(GetGlobalConfigString(key));
}
uint32_t ProfileData::GetGlobalConfigUint32(const std::string& key) const {
  return OptionToUint32(GetGlobalConfigString(key));
}
bool ProfileData::GetGlobalConfigBool(const std::string& key) const {
  return OptionToBool(GetGlobalConfigString(key));
}
std::map<std::string, int64_t> ProfileData::GetGlobalConfigInt64ByPrefix(
    const std::string& prefix) const {
  return GlobalOptionsInt64ByPrefix(prefix);
}

}  // namespace lumora
