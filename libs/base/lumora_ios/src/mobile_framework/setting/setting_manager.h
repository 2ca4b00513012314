// SettingManager: the application-wide settings that belong to no account.
// It is the typed store of "setting.json" in the user's application data
// folder, keeps the selected server environment ("docker") that every
// framework CGI names in its request head, fetches the list of selectable
// environments, and looks up the servers' disaster notices with their
// once-per-position statistics.
//
//   SettingManager* settings = lumora::Application::GetInstance()->GetSettingManager();
//   settings->SelectDockerID(launch_docker);       // stored, and in every CGI head
//   settings->FetchDockerList(base::Bind(&Picker::OnDockers, weak));
//
// The file keeps "kAppVersion" (the client that last ran) and
// "kSettingCurrentDocker"; the other keys below are its vocabulary and
// keep their defaults. A missing file reads as all defaults.
//
// Threading: client thread 0, which must have a notification bus. Docker
// list answers come back on the thread that asked and are dropped once the
// manager is gone.

#ifndef SETTING_SETTING_MANAGER_H_
#define SETTING_SETTING_MANAGER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "network/typed_key_value_storage.h"

struct LoginError;

namespace CPlx_Jvk {
class GetDockerListReq;
class GetDockerListRsp;
}  // namespace CPlx_Jvk

namespace network {
class CgiTaskDispatcherProxy;
}

// The vocabulary of "setting.json".
namespace setting_keys {
extern const TypedStorageKey<bool> kSettingTouchID;
extern const TypedStorageKey<int> kSettingUin;
extern const TypedStorageKey<int> kSettingInstallReport;
extern const TypedStorageKey<int> kSettingSpanFeedback;
extern const TypedStorageKey<int> kSettingSpanFeedback2;
extern const TypedStorageKey<int> kSettingSpanFeedback3;
extern const TypedStorageKey<std::string> kSettingCurrentProfile;
extern const TypedStorageKey<std::string> kSettingStartUSec;
extern const TypedStorageKey<std::string> kSettingFirstStartUp;
extern const TypedStorageKey<int> kSettingAppStartCount;
extern const TypedStorageKey<bool> kSettingFirstLanguage;
extern const TypedStorageKey<std::string> kSettingEnterCorpUSec;
extern const TypedStorageKey<std::string> kSettingSwitchCorpUSec;
extern const TypedStorageKey<std::string> kSettingSearchStartUSec;
extern const TypedStorageKey<std::string> kSettingShowArchStartUSec;
extern const TypedStorageKey<int> kSettingAncestorMessageTime;
extern const TypedStorageKey<int> kSettingFirstArchSize;
extern const TypedStorageKey<int> kSettingTimestampHD;
extern const TypedStorageKey<int> kSettingUpgradeHeadPYFinished2;
extern const TypedStorageKey<int> kSettingUpgradeMessageID;
extern const TypedStorageKey<std::string> kAppVersion;
extern const TypedStorageKey<std::string> kSettingUpgradeOpenapiUSec;
extern const TypedStorageKey<int> kSettingSessionEncryptDB;
extern const TypedStorageKey<std::string> kSettingCurrentDocker;
extern const TypedStorageKey<bool> kSettingFirstCreateTodo;
extern const TypedStorageKey<std::string> kSettingIndustryInfo;
extern const TypedStorageKey<bool> kSettingForceTrimUserInfo;
extern const TypedStorageKey<bool> kSettingCalendarEnable;
}  // namespace setting_keys

class SettingManager : public TypedKeyValueStorage,
                       public content::NotificationObserver,
                       public base::SupportsWeakPtr<SettingManager> {
 public:
  // (result, list): 0 and the environments, or 1 and an empty list.
  using DockerListCallback =
      base::Callback<void(int32_t, const std::vector<allconfig::DockerData>&)>;
  // (key, item name, count): where the breakdown statistics go.
  using StatisticsSink = base::Callback<void(int32_t, const std::string&, int64_t)>;

  // Positions where a notice is shown (allconfig::DISASTER_SCENE).
  static constexpr int32_t kPositionLogin = 1;
  static constexpr int32_t kPositionMessageList = 2;
  static constexpr int32_t kBreakdownTipsKey = 79503114;

  // The store over "setting.json" in the application data folder.
  SettingManager();
  // The store over |settings_file|; statistics go to |statistics| (tests).
  SettingManager(const base::FilePath& settings_file, const StatisticsSink& statistics);
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;
  ~SettingManager() override;

  // "setting.json" in the application data folder; empty when that folder
  // is unknown.
  static base::FilePath DefaultSettingsFile();

  void SelectDockerID(const std::string& id);
  std::string GetDockerID() const;

  // Asks the servers (fetch_docker_list, 192) without a session. A null
  // |callback| still fetches.
  void FetchDockerList(const DockerListCallback& callback);

  // The notice to show at |position|, or an empty record.
  allconfig::DisasterNoticeInfo GetDisasterNotice(int32_t position);
  // (The name is spelled so by its callers.)
  void CloseDisasterNoticeByPostion(int32_t position);
  void ResetBreakdownTips();
  void ClearDisasterNotices();

  // No producer of notices exists yet; tests store one through this.
  void SetDisasterNoticeForTesting(int32_t position, const allconfig::DisasterNoticeInfo& notice);

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

 private:
  void OnDockerList(const DockerListCallback& callback,
                    const LoginError& error,
                    CPlx_Jvk::GetDockerListReq* request,
                    CPlx_Jvk::GetDockerListRsp* reply);

  scoped_refptr<network::CgiTaskDispatcherProxy> dispatcher_;
  std::map<int32_t, allconfig::DisasterNoticeInfo> notices_;
  std::map<int32_t, int64_t> closed_;
  std::map<int32_t, int64_t> reported_;
  uint64_t notice_id_ = 0;
  const StatisticsSink statistics_;
  NotificationRegistrationList registrations_;
};

#endif  // SETTING_SETTING_MANAGER_H_
