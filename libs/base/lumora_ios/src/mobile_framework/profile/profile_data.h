// lumora::ProfileData: one account's stored records (login keys, user,
// corporation and system configuration) and its protocol context (login
// session, global CGI dispatcher, GAP long connection). The login session
// delivers new records through LoginSessionDelegate; protocol objects and
// services find the session, the dispatcher and the hub through
// protocol::IOContext.
//
//   lumora::ProfileData data(profile_dir, &profile, nullptr);  // reads io_data.json
//   data.StartGlobalHttpDispatcher();
//   data.CreateLoginSession();
//   data.SetUnloaded(false);       // publishes the options, applies the switches
//
// The profile's end ends its requests: its login session's key requests
// fail, and the dispatcher is closed (PROTOCOL_ERROR_CANCELLED for what it
// still carries). With a grand session, which outlives profiles and takes
// each profile's dispatcher as its road, only the grand session's
// requests go on there: every other one, a front end's let go included,
// ends as at a close, now and whenever it would be sent again
// (HttpCgiTaskDispatcher::EndAccountRequests()).
//
// Threading: client thread 0; work for the sessions and the dispatcher is
// posted to client thread 7.

#ifndef PROFILE_PROFILE_DATA_H_
#define PROFILE_PROFILE_DATA_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "login/im_login/login_session_delegate.h"
#include "login/proto/login_keys.pb.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "profile/account_config.h"
#include "profile/config_cache.h"
#include "profile/grand_login/grand_login.pb.h"
#include "protocol/common/io_context.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

class GrandSession;
class LoginSession;

namespace lumora {

class IODataManager;

class ProfileData : public LoginSessionDelegate, public protocol::IOContext {
 public:
  // The account profile.
  class Delegate {
   public:
    virtual void OnLoginSuccess() = 0;
    virtual void OnSessionInvalid() = 0;
    virtual void OnClearData(int reason) = 0;
    virtual void OnVidChanged() = 0;
    virtual scoped_refptr<GrandSession> GetGrandSession() = 0;
    // The corporation whose keys must check their token while it is not
    // trusted; 0 when none is configured.
    virtual uint64_t GetSpecialCorpId() = 0;

   protected:
    virtual ~Delegate() = default;
  };

  using CorpData = std::pair<LoginKeys, CPlx_Jvk::CorpBriefInfo>;

  static constexpr int64_t kLoginKeysVersion = 3;
  static constexpr int kGlobalDispatcherConnections = 20;

  // |corp_data|: a profile made for a corporation of the list; null for an
  // existing profile directory, whose records are read from the store.
  ProfileData(const base::FilePath& path, Delegate* delegate, const CorpData* corp_data);
  ProfileData(const ProfileData&) = delete;
  ProfileData& operator=(const ProfileData&) = delete;
  ~ProfileData() override;

  // LoginSessionDelegate:
  void SaveLoginKeys(const LoginKeys& keys) override;
  void SaveUserInfo(const CPlx_Jvk::UserInfo& user_info) override;
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig& corp_config) override;
  void LoginSuccess(bool user_triggered) override;
  void OnCancel(int type, bool notify, const std::string& message, int code) override;
  void DeleteProfileData(int error_code) override;

  // protocol::IOContext:
  scoped_refptr<LoginSession> GetLoginSession() override;
  scoped_refptr<GapHubLogicTCP> GetGapHubLogic() override;
  void SetGapHubLogic(scoped_refptr<GapHubLogicTCP> hub) override;
  scoped_refptr<network::HttpCgiTaskDispatcher> GetCgiDispatcher() override;
  void ClearLoginKeys() override;
  scoped_refptr<GrandSession> GetGrandSession();
  const base::FilePath& GetPath() const { return path_; }

  void SetUnloaded(bool unloaded);
  void StartGlobalHttpDispatcher();
  void CreateLoginSession();
  void UpdateCorpData(const CorpData& corp_data);
  void SetSwitchValue(const std::string& reason);

  // Replaces the user record and stores it; unlike SaveUserInfo no vid
  // switch is checked and nothing is announced.
  void UpdateUserInfo(const CPlx_Jvk::UserInfo& user_info);
  void SaveCorpBriefInfo(const CPlx_Jvk::CorpBriefInfo& info);
  void SaveCorpConfig(const CPlx_Jvk::CorpConfig& config);
  void SaveSystemConfig(const allconfig::systemconfig& config);
  void ClearNeedPopSoc();

  const LoginKeys& login_keys() const { return login_keys_; }
  const CPlx_Jvk::UserInfo& user_info() const { return *user_info_; }
  const CPlx_Jvk::CorpBriefInfo& corp_brief_info() const { return *corp_brief_info_; }
  ConfigCache<CPlx_Jvk::CorpConfig>* corp_config_cache() { return corp_config_cache_.get(); }
  ConfigCache<allconfig::systemconfig>* system_config_cache() { return system_config_cache_.get(); }
  bool unloaded() const { return unloaded_; }

  std::string GetCorpConfigString(const std::string& key) const;
  int64_t GetCorpConfigInt64(const std::string& key) const;
  uint32_t GetCorpConfigUint32(const std::string& key) const;
  bool GetCorpConfigBool(const std::string& key) const;
  std::string GetGlobalConfigString(const std::string& key) const;
  int64_t GetGlobalConfigInt64(const std::string& key) const;
  uint32_t GetGlobalConfigUint32(const std::string& key) const;
  bool GetGlobalConfigBool(const std::string& key) const;
  std::map<std::string, int64_t> GetGlobalConfigInt64ByPrefix(const std::string& prefix) const;

 private:
  void Init(const CorpData* corp_data);
  void FillUserInfoGaps();
  bool NeedsCheckToken(const CPlx_Jvk::CorpBriefInfo& info) const;
  // Stores the keys as they are (version 3) and commits.
  void StoreLoginKeys();

  scoped_refptr<LoginSession> login_session_;
  std::unique_ptr<CPlx_Jvk::UserInfo> user_info_;
  std::unique_ptr<ConfigCache<CPlx_Jvk::CorpConfig>> corp_config_cache_;
  OptionMap corp_options_;
  std::unique_ptr<CPlx_Jvk::CorpBriefInfo> corp_brief_info_;
  std::unique_ptr<ConfigCache<allconfig::systemconfig>> system_config_cache_;
  LoginKeys login_keys_;
  scoped_refptr<GapHubLogicTCP> hub_;
  scoped_refptr<network::HttpCgiTaskDispatcher> global_dispatcher_;
  base::FilePath path_;
  bool unloaded_ = false;
  Delegate* delegate_;
  base::WeakPtrFactory<ProfileData> weak_factory_;
  std::unique_ptr<IODataManager> io_data_;
};

}  // namespace lumora

#endif  // PROFILE_PROFILE_DATA_H_
