// lumora::ProfileImpl: one account's profile folder, its stored records
// (ProfileData), its "setting.json" and, while it is loaded, the account's
// service registry and service notifier. Its services reach the account
// through service::ServiceContext; its data reports login events through
// ProfileData::Delegate.
//
//   ProfileImpl profile(dir, manager, nullptr);   // reads io_data.json, setting.json
//   if (profile.GetState() == Profile::kLoggedIn) ...
//   profile.Load(previous_vid);   // ... notification 47 with the vid
//   profile.Unload();             // 122 first, 45 with the vid last
//
// The folder's "setting.json" holds "valid" (an account logged in here)
// and "delete" (the manager marked the profile); with the keys they give
// the state (profile.h). Load makes "sqlite_temp_dir" and hands it to
// SQLite on client thread 1.
//
// Threading: client thread 0, except the SQLite step on thread 1.

#ifndef PROFILE_PROFILE_IMPL_H_
#define PROFILE_PROFILE_IMPL_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "common/service/service_context.h"
#include "network/typed_key_value_storage.h"
#include "profile/profile.h"
#include "profile/profile_config_fetcher.h"
#include "profile/profile_data.h"
#include "profile/profile_settings.h"

namespace service {
class ServiceNotifier;
}

namespace lumora {

class ServiceFactory;

class ProfileImpl final : public Profile,
                          public ProfileData::Delegate,
                          public service::ServiceContext,
                          public ProfileSettings::Context,
                          public ProfileConfigFetcher::Host {
 public:
  // Makes the registry's services; tests hand in recording fakes.
  using ServiceFactoryMaker = base::Callback<std::unique_ptr<ServiceFactory>()>;

  // Keys of the folder's "setting.json".
  static const TypedStorageKey<bool> kValidKey;
  static const TypedStorageKey<bool> kDeleteKey;

  // |corp_data|: the records of a profile made for a corporation of the
  // list; null for an existing folder.
  ProfileImpl(const base::FilePath& path,
              ProfileContext* context,
              const ProfileData::CorpData* corp_data);
  ProfileImpl(const ProfileImpl&) = delete;
  ProfileImpl& operator=(const ProfileImpl&) = delete;
  ~ProfileImpl() override;

  // The corporation whose directory is kept on the clear reasons 8 and 9
  // and whose keys check their token while untrusted; 0 (the default)
  // makes none special. Process-wide.
  static void SetSpecialCorpId(uint64_t corp_id);
  // Null puts the default factory back.
  static void SetServiceFactoryMakerForTesting(const ServiceFactoryMaker& maker);

  // Creates the service registry when there is none, then its services.
  void InitServiceManager();
  void MarkValid();
  void MarkDelete(bool marked);

  // Profile:
  void Load(uint64_t previous_vid) override;
  void Unload() override;
  void Preload() override;
  void UnloadPreloaded() override;
  bool IsLoaded() const override;
  int GetState() const override;
  const CPlx_Jvk::CorpConfig& GetCorpConfig() override;
  ConfigCache<CPlx_Jvk::CorpConfig>* GetCorpConfigCache() override;
  int64_t GetCorpConfigInt64(const std::string& key) override;
  uint32_t GetCorpConfigUint32(const std::string& key) override;
  std::string GetCorpConfigString(const std::string& key) override;
  bool GetCorpConfigBool(const std::string& key) override;
  const CPlx_Jvk::CorpBriefInfo& GetCorpBriefInfo() override;
  const allconfig::systemconfig& GetSystemConfig() override;
  ConfigCache<allconfig::systemconfig>* GetSystemConfigCache() override;
  int64_t GetGlobalConfigInt64(const std::string& key) override;
  uint32_t GetGlobalConfigUint32(const std::string& key) override;
  std::string GetGlobalConfigString(const std::string& key) override;
  bool GetGlobalConfigBool(const std::string& key) override;
  std::map<std::string, int64_t> GetGlobalConfigInt64ByPrefix(const std::string& prefix) override;
  ServiceManager* GetServiceManager() override;
  uint64_t GetVid() const override;
  std::string GetUserAlias() const override;
  const CPlx_Jvk::UserInfo& GetUserInfo() override;
  const LoginKeys& GetLoginKeys() const override;
  ProfileSettings* GetProfileSettings() override;
  const base::FilePath& GetPath() const override;
  void DeleteDatabases() override;
  void UpdateUserInfo(const CPlx_Jvk::UserInfo& info) override;
  bool NeedPopSoc() const override;
  void ClearNeedPopSoc() override;

  // ProfileData::Delegate:
  void OnLoginSuccess() override;
  void OnVidChanged() override;
  scoped_refptr<GrandSession> GetGrandSession() override;
  void OnSessionInvalid() override;
  void OnClearData(int reason) override;
  uint64_t GetSpecialCorpId() override;

  // service::ServiceContext (the operations the profile shares with it
  // are above):
  protocol::IOContext* GetIOContext() override;
  TypedKeyValueStorage* GetStorage() override;
  base::FilePath GetProfilePath() override;
  std::string GetDeviceId() override;
  bool IsPersonalWork() override;
  bool IsInternetIndustry() override;
  service::ServiceNotifier* GetServiceNotifier() override;
  bool DeleteProfileDirectory() override;
  void* NullSlot() override;
  const std::list<service::ServiceBase*>& GetServices() override;
  service::ServiceBase* GetBusinessService(uint64_t key) override;

  // ProfileConfigFetcher::Host (GetUserInfo and GetCorpConfig above):
  void SaveCorpConfig(const CPlx_Jvk::CorpConfig& config) override;
  void SaveSystemConfig(const allconfig::systemconfig& config) override;
  void GetGlobalConfig(const base::Callback<void(bool)>& done) override;
  void MigrateSettingsVersion() override;
  void SetStringValue(const std::string& key, const std::string& value) override;

  ProfileData* data() { return data_.get(); }
  ProfileConfigFetcher* config_fetcher() { return config_fetcher_.get(); }

 private:
  void SetSettingBool(const TypedStorageKey<bool>& key, bool value);

  bool loaded_ = false;
  // The registry heard of a successful login since Load.
  bool login_success_ = false;
  base::FilePath path_;
  std::unique_ptr<ProfileSettings> settings_;
  std::unique_ptr<ProfileData> data_;
  // The settings' load sequence: configuration fetches and app commands.
  std::unique_ptr<ProfileConfigFetcher> config_fetcher_;
  std::unique_ptr<ServiceManager> service_manager_;
  std::unique_ptr<service::ServiceNotifier> service_notifier_;
  ProfileContext* const context_;  // the profile manager
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_IMPL_H_
