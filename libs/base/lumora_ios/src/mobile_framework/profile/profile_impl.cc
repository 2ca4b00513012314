#include "profile/profile_impl.h"

#include <sqlite3.h>

#include <utility>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/service/service_factory.h"
#include "common/service/service_manager.h"
#include "common/service/service_notifier.h"
#include "login/login_service.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_session.h"

namespace lumora {

namespace {

constexpr char kSqliteTempDirName[] = "sqlite_temp_dir";

// The databases an account keeps in its folder.
constexpr const char* kDatabaseFiles[] = {
    "Remind/Remind.db",           "Contact/Contact.db",
    "attendance/attendance.db",   "CustomerMessage/customer_message.db",
    "CorpCircle/CorpCircle.db",   "Openapi/Openapi.db",
    "CorpGroup/CorpGroup.db",     "ProductAlbum/product_album.db",
    "ProductAlbum/config.json",
};

// The clear reasons that keep the folder unless the account belongs to
// the special corporation.
constexpr int kClearReasonSpecialOnly1 = 8;
constexpr int kClearReasonSpecialOnly2 = 9;

uint64_t g_special_corp_id = 0;

ProfileImpl::ServiceFactoryMaker& FactoryMakerForTesting() {
  static ProfileImpl::ServiceFactoryMaker* maker = new ProfileImpl::ServiceFactoryMaker();
  return *maker;
}

void Notify(int type, Profile* source, const content::NotificationDetails& details) {
  if (content::NotificationService* bus = content::NotificationService::current())
    bus->Notify(type, content::Source<Profile>(source), details);
}

// Runs on client thread 1: SQLite's temporary files go to the profile.
void SetupSqliteTempDir(const base::FilePath& profile_path) {
  const base::FilePath dir = profile_path.Append(kSqliteTempDirName);
  if (!base::DirectoryExists(dir) && !base::CreateDirectory(dir))
    LOG(ERROR) << "create sqlite_temp_dir failed. " << dir.value();
  char* previous = sqlite3_temp_directory;
  sqlite3_temp_directory = sqlite3_mprintf("%s", dir.value().c_str());
  sqlite3_free(previous);
  LOG(WARNING) << "sqlite3_temp_directory = "
               << (sqlite3_temp_directory ? sqlite3_temp_directory : "(null)");
}

}  // namespace

const TypedStorageKey<bool> ProfileImpl::kValidKey("valid", false);
const TypedStorageKey<bool> ProfileImpl::kDeleteKey("delete", false);

ProfileImpl::ProfileImpl(const base::FilePath& path,
                         ProfileContext* context,
                         const ProfileData::CorpData* corp_data)
    : path_(path), context_(context) {
  data_.reset(new ProfileData(path_, this, corp_data));
  settings_.reset(new ProfileSettings(this));
  config_fetcher_.reset(new ProfileConfigFetcher(
      this, settings_->storage(),
      std::unique_ptr<AllConfigSender>(new CommonProtocolAllConfigSender(data_.get()))));
}

ProfileImpl::~ProfileImpl() {
  service_notifier_.reset();
  service_manager_.reset();
  config_fetcher_.reset();
  data_.reset();
  settings_.reset();
}

// static
void ProfileImpl::SetSpecialCorpId(uint64_t corp_id) {
  g_special_corp_id = corp_id;
}

// static
void ProfileImpl::SetServiceFactoryMakerForTesting(const ServiceFactoryMaker& maker) {
  FactoryMakerForTesting() = maker;
}

void ProfileImpl::InitServiceManager() {
  if (!service_manager_) {
    const ServiceFactoryMaker& maker = FactoryMakerForTesting();
    service_manager_.reset(maker.is_null() ? CreateServiceManager(this)
                                           : CreateServiceManager(this, maker.Run()));
  }
  service_manager_->Init();
}

void ProfileImpl::MarkValid() {
  SetSettingBool(kValidKey, true);
}

void ProfileImpl::MarkDelete(bool marked) {
  SetSettingBool(kDeleteKey, marked);
}

void ProfileImpl::SetSettingBool(const TypedStorageKey<bool>& key, bool value) {
  settings_->storage()->SetBoolValue(key, value);
  settings_->storage()->CommitPendingWrite();
  if (content::NotificationService* bus = content::NotificationService::current()) {
    bus->Notify(NOTIFICATION_PROFILE_SETTING_CHANGED,
                content::Source<ProfileSettings>(settings_.get()),
                content::NotificationService::NoDetails());
  }
}

void ProfileImpl::Load(uint64_t previous_vid) {
  LumoraThread::PostTask(LumoraThread::DB, FROM_HERE_WITH_EXPLICIT_FUNCTION("SetupSqliteTempDir"),
                         base::Bind(&SetupSqliteTempDir, path_));
  data_->SetUnloaded(false);
  data_->StartGlobalHttpDispatcher();
  data_->CreateLoginSession();
  service_notifier_.reset(new service::ServiceNotifier());
  config_fetcher_->Load(service_notifier_.get());
  InitServiceManager();
  if (GetState() == kLoggedIn) {
    service_manager_->OnLoginSuccess(true);
    login_success_ = true;
  } else {
    login_success_ = false;
  }
  if (previous_vid != 0 && previous_vid != GetVid())
    service_manager_->OnAccountSwitched(previous_vid);
  loaded_ = true;
  uint64_t vid = GetVid();
  Notify(NOTIFICATION_PROFILE_LOADED, this, content::Details<uint64_t>(&vid));
}

void ProfileImpl::Unload() {
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile : " << this;
  Notify(NOTIFICATION_PROFILE_WILL_UNLOAD, this, content::NotificationService::NoDetails());
  service_manager_.reset();
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile service_manager_  reset end";
  service_notifier_.reset();
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile service_notifier_  reset end";
  settings_->ResetObserver();
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile ResetObserver  reset end";
  data_->SetUnloaded(true);
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile SetUnloaded  reset end";
  loaded_ = false;
  uint64_t vid = GetVid();
  Notify(NOTIFICATION_PROFILE_UNLOADED, this, content::Details<uint64_t>(&vid));
  LOG(WARNING) << "nativeChangeCurrentProfile unload profile end";
}

void ProfileImpl::Preload() {}

void ProfileImpl::UnloadPreloaded() {
  if (!service_manager_)
    return;
  LOG(WARNING) << "unload preloaded: vid = " << GetVid();
  service_manager_.reset();
}

bool ProfileImpl::IsLoaded() const {
  return loaded_;
}

int ProfileImpl::GetState() const {
  if (!settings_->storage()->GetBoolValue(kValidKey))
    return kNotValid;
  if (settings_->storage()->GetBoolValue(kDeleteKey))
    return kMarkedForDeletion;
  return LoginUtil::IsLoginKeysValid(data_->login_keys()) ? kLoggedIn : kValidWithoutKeys;
}

const CPlx_Jvk::CorpConfig& ProfileImpl::GetCorpConfig() {
  return data_->corp_config_cache()->Get();
}

ConfigCache<CPlx_Jvk::CorpConfig>* ProfileImpl::GetCorpConfigCache() {
  return data_->corp_config_cache();
}

int64_t ProfileImpl::GetCorpConfigInt64(const std::string& key) {
  return data_->GetCorpConfigInt64(key);
}

uint32_t ProfileImpl::GetCorpConfigUint32(const std::string& key) {
  return data_->GetCorpConfigUint32(key);
}

std::string ProfileImpl::GetCorpConfigString(const std::string& key) {
  return data_->GetCorpConfigString(key);
}

bool ProfileImpl::GetCorpConfigBool(const std::string& key) {
  return data_->GetCorpConfigBool(key);
}

const CPlx_Jvk::CorpBriefInfo& ProfileImpl::GetCorpBriefInfo() {
  return data_->corp_brief_info();
}

const allconfig::systemconfig& ProfileImpl::GetSystemConfig() {
  return data_->system_config_cache()->Get();
}

ConfigCache<allconfig::systemconfig>* ProfileImpl::GetSystemConfigCache() {
  return data_->system_config_cache();
}

int64_t ProfileImpl::GetGlobalConfigInt64(const std::string& key) {
  return data_->GetGlobalConfigInt64(key);
}

uint32_t ProfileImpl::GetGlobalConfigUint32(const std::string& key) {
  return data_->GetGlobalConfigUint32(key);
}

std::string ProfileImpl::GetGlobalConfigString(const std::string& key) {
  return data_->GetGlobalConfigString(key);
}

bool ProfileImpl::GetGlobalConfigBool(const std::string& key) {
  return data_->GetGlobalConfigBool(key);
}

std::map<std::string, int64_t> ProfileImpl::GetGlobalConfigInt64ByPrefix(
    const std::string& prefix) {
  return data_->GetGlobalConfigInt64ByPrefix(prefix);
}

ServiceManager* ProfileImpl::GetServiceManager() {
  return service_manager_.get();
}

uint64_t ProfileImpl::GetVid() const {
  return data_->login_keys().vid();
}

std::string ProfileImpl::GetUserAlias() const {
  return data_->user_info().alias();
}

const CPlx_Jvk::UserInfo& ProfileImpl::GetUserInfo() {
  return data_->user_info();
}

const LoginKeys& ProfileImpl::GetLoginKeys() const {
  return data_->login_keys();
}

ProfileSettings* ProfileImpl::GetProfileSettings() {
  return settings_.get();
}

const base::FilePath& ProfileImpl::GetPath() const {
  return path_;
}

void ProfileImpl::DeleteDatabases() {
  base::DeleteFile(path_.Append("Messages1"), true);
  for (const char* file : kDatabaseFiles)
    base::DeleteFile(path_.Append(file), false);
}

void ProfileImpl::UpdateUserInfo(const CPlx_Jvk::UserInfo& info) {
  data_->UpdateUserInfo(info);
  // Only a loaded profile has a registry; callers update loaded profiles.
  if (service_manager_ && service_manager_->GetLoginService())
    service_manager_->GetLoginService()->SetUserInfo(info);
}

bool ProfileImpl::NeedPopSoc() const {
  return data_->login_keys().b_need_pop_soc();
}

void ProfileImpl::ClearNeedPopSoc() {
  data_->ClearNeedPopSoc();
}

void ProfileImpl::OnLoginSuccess() {
  SetSettingBool(kValidKey, true);
  if (!login_success_ && service_manager_) {
    service_manager_->OnLoginSuccess(false);
    login_success_ = true;
  }
}

void ProfileImpl::OnVidChanged() {
  NotifyObservers(&ProfileObserver::OnVidChanged, static_cast<Profile*>(this));
}

scoped_refptr<GrandSession> ProfileImpl::GetGrandSession() {
  return context_ ? context_->GetGrandSession() : nullptr;
}

void ProfileImpl::OnSessionInvalid() {
  login_success_ = false;
  if (service_manager_)
    service_manager_->OnSessionInvalid();
  NotifyObservers(&ProfileObserver::OnSessionInvalid, static_cast<Profile*>(this));
}

void ProfileImpl::OnClearData(int reason) {
  bool clear = true;
  if (reason == kClearReasonSpecialOnly1 || reason == kClearReasonSpecialOnly2)
    clear = g_special_corp_id != 0 && data_->user_info().corpid() == g_special_corp_id;
  LOG(WARNING) << "OnClearData profile data, reason " << reason << " clear data:" << (clear ? 1 : 0);
  if (clear)
    DeleteProfileDirectory();
}

uint64_t ProfileImpl::GetSpecialCorpId() {
  return g_special_corp_id;
}

protocol::IOContext* ProfileImpl::GetIOContext() {
  return data_.get();
}

TypedKeyValueStorage* ProfileImpl::GetStorage() {
  return settings_->storage();
}

void ProfileImpl::SaveCorpConfig(const CPlx_Jvk::CorpConfig& config) {
  data_->SaveCorpConfig(config);
}

void ProfileImpl::SaveSystemConfig(const allconfig::systemconfig& config) {
  data_->SaveSystemConfig(config);
}

void ProfileImpl::GetGlobalConfig(const base::Callback<void(bool)>& done) {
  settings_->GetGlobalConfig(done);
}

void ProfileImpl::MigrateSettingsVersion() {
  settings_->MigrateSettingsVersion();
}

void ProfileImpl::SetStringValue(const std::string& key, const std::string& value) {
  settings_->SetStringValue(key, value);
}

base::FilePath ProfileImpl::GetProfilePath() {
  return path_;
}

std::string ProfileImpl::GetDeviceId() {
  return data_->login_keys().device_id();
}

bool ProfileImpl::IsPersonalWork() {
  if (GetCorpConfig().personal_work_type() != 0)
    return true;
  return GetCorpBriefInfo().personal_work_type() != 0;
}

bool ProfileImpl::IsInternetIndustry() {
  if (GetCorpConfig().b_internet_industry() || GetCorpBriefInfo().b_internet_industry())
    return true;
  return GetGlobalConfigUint32("force_internet_mode") != 0;
}

void* ProfileImpl::NullSlot() {
  return nullptr;
}

service::ServiceNotifier* ProfileImpl::GetServiceNotifier() {
  return service_notifier_.get();
}

bool ProfileImpl::DeleteProfileDirectory() {
  return base::DeleteFile(path_, true);
}

const std::list<service::ServiceBase*>& ProfileImpl::GetServices() {
  static const std::list<service::ServiceBase*>* const kNone = new std::list<service::ServiceBase*>();
  return service_manager_ ? service_manager_->GetBusinissServices() : *kNone;
}

service::ServiceBase* ProfileImpl::GetBusinessService(uint64_t key) {
  return service_manager_ ? service_manager_->GetServiceByKey(key) : nullptr;
}

}  // namespace lumora
