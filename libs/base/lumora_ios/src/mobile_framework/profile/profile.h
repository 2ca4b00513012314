// lumora::Profile: one account's profile as the profile manager and the
// rest of the program reach it: its folder, its stored records and
// configuration, its state and, while it is current, its service registry.
// lumora::ProfileImpl (profile_impl.h) is the one implementation.
//
//   lumora::ProfileHandle profile = manager->GetProfileByVid(vid);
//   if (profile && profile->GetState() == lumora::Profile::kLoggedIn) ...
//   profile->AddObserver(this);   // OnVidChanged, OnSessionInvalid
//
// States: 0 not valid (no account ever logged in with this folder), 1
// logged in (usable keys), 2 valid without usable keys, 3 marked for
// deletion.
//
// Threading: client thread 0. Handles share ownership on that thread only.

#ifndef PROFILE_PROFILE_H_
#define PROFILE_PROFILE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "common/observer_wrapper.h"
#include "login/proto/login_keys.pb.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "profile/config_cache.h"
#include "protocol/protobuf_src/common.pb.h"
#include "profile/grand_login/grand_login.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

class GrandSession;

namespace lumora {

class Profile;
class ProfileSettings;
class ServiceManager;

// Copies share the profile; the last one destroys it.
using ProfileHandle = std::shared_ptr<Profile>;

class ProfileObserver {
 public:
  virtual void OnVidChanged(Profile* profile) = 0;
  virtual void OnSessionInvalid(Profile* profile) = 0;

 protected:
  virtual ~ProfileObserver() = default;
};

// What every profile asks of its manager.
class ProfileContext {
 public:
  // The grand account's session; the caller receives no reference.
  virtual GrandSession* GetGrandSession() = 0;

 protected:
  virtual ~ProfileContext() = default;
};

class Profile : public ObserverWrapper<ProfileObserver> {
 public:
  enum State {
    kNotValid = 0,
    kLoggedIn = 1,
    kValidWithoutKeys = 2,
    kMarkedForDeletion = 3,
  };

  virtual ~Profile() = default;

  // |previous_vid|: the account that was current before, 0 for none.
  virtual void Load(uint64_t previous_vid) = 0;
  virtual void Unload() = 0;
  virtual void Preload() = 0;
  virtual void UnloadPreloaded() = 0;
  virtual bool IsLoaded() const = 0;
  virtual int GetState() const = 0;
  virtual const CPlx_Jvk::CorpConfig& GetCorpConfig() = 0;
  virtual ConfigCache<CPlx_Jvk::CorpConfig>* GetCorpConfigCache() = 0;
  virtual int64_t GetCorpConfigInt64(const std::string& key) = 0;
  virtual uint32_t GetCorpConfigUint32(const std::string& key) = 0;
  virtual std::string GetCorpConfigString(const std::string& key) = 0;
  virtual bool GetCorpConfigBool(const std::string& key) = 0;
  virtual const CPlx_Jvk::CorpBriefInfo& GetCorpBriefInfo() = 0;
  virtual const allconfig::systemconfig& GetSystemConfig() = 0;
  virtual ConfigCache<allconfig::systemconfig>* GetSystemConfigCache() = 0;
  virtual int64_t GetGlobalConfigInt64(const std::string& key) = 0;
  virtual uint32_t GetGlobalConfigUint32(const std::string& key) = 0;
  virtual std::string GetGlobalConfigString(const std::string& key) = 0;
  virtual bool GetGlobalConfigBool(const std::string& key) = 0;
  virtual std::map<std::string, int64_t> GetGlobalConfigInt64ByPrefix(
      const std::string& prefix) = 0;
  // Null unless the profile is current (or preloaded).
  virtual ServiceManager* GetServiceManager() = 0;
  virtual uint64_t GetVid() const = 0;
  virtual std::string GetUserAlias() const = 0;
  virtual const CPlx_Jvk::UserInfo& GetUserInfo() = 0;
  virtual const LoginKeys& GetLoginKeys() const = 0;
  virtual ProfileSettings* GetProfileSettings() = 0;
  virtual const base::FilePath& GetPath() const = 0;
  virtual void DeleteDatabases() = 0;
  virtual void UpdateUserInfo(const CPlx_Jvk::UserInfo& info) = 0;
  virtual bool NeedPopSoc() const = 0;
  virtual void ClearNeedPopSoc() = 0;
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_H_
