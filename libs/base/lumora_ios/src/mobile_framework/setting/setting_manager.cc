#include "setting/setting_manager.h"

#include <memory>
#include <utility>

#include "base/base_paths_posix.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/language.h"
#include "login/login_util.h"
#include "login/proto/login_keys.pb.h"
#include "network/current_docker_id.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/login_error.h"
#include "setting/common_no_session_task.h"
#include "setting/proto/allconfig.pb.h"

namespace setting_keys {
const TypedStorageKey<bool> kSettingTouchID("kSettingTouchID", false);
const TypedStorageKey<int> kSettingUin("kSettingUin", 0);
const TypedStorageKey<int> kSettingInstallReport("kSettingInstallReport", 0);
const TypedStorageKey<int> kSettingSpanFeedback("kSettingSpanFeedback", 0);
const TypedStorageKey<int> kSettingSpanFeedback2("kSettingSpanFeedback2", 0);
const TypedStorageKey<int> kSettingSpanFeedback3("kSettingSpanFeedback3", 0);
const TypedStorageKey<std::string> kSettingCurrentProfile("kSettingCurrentProfile", "quenlor");
const TypedStorageKey<std::string> kSettingStartUSec("kSettingStartUSec", "1");
const TypedStorageKey<std::string> kSettingFirstStartUp("kSettingFirstStartUp", "1");
const TypedStorageKey<int> kSettingAppStartCount("kSettingAppStartCount", 0);
const TypedStorageKey<bool> kSettingFirstLanguage("kSettingFirstLanguage", false);
const TypedStorageKey<std::string> kSettingEnterCorpUSec("kSettingEnterCorpUSec", "1");
const TypedStorageKey<std::string> kSettingSwitchCorpUSec("kSettingSwitchCorpUSec", "1");
const TypedStorageKey<std::string> kSettingSearchStartUSec("kSettingSearchStartUSec", "1");
const TypedStorageKey<std::string> kSettingShowArchStartUSec("kSettingShowArchStartUSec", "1");
const TypedStorageKey<int> kSettingAncestorMessageTime("kSettingAncestorMessageTime", 0);
const TypedStorageKey<int> kSettingFirstArchSize("kSettingFirstArchSize", 0);
const TypedStorageKey<int> kSettingTimestampHD("kSettingTimestampHD", 0);
const TypedStorageKey<int> kSettingUpgradeHeadPYFinished2("kSettingUpgradeHeadPYFinished2", 0);
const TypedStorageKey<int> kSettingUpgradeMessageID("kSettingUpgradeMessageID", 0);
const TypedStorageKey<std::string> kAppVersion("kAppVersion", "");
const TypedStorageKey<std::string> kSettingUpgradeOpenapiUSec("kSettingUpgradeOpenapiUSec", "1");
const TypedStorageKey<int> kSettingSessionEncryptDB("kSettingSessionEncryptDB", 0);
const TypedStorageKey<std::string> kSettingCurrentDocker("kSettingCurrentDocker", "");
const TypedStorageKey<bool> kSettingFirstCreateTodo("kSettingFirstCreateTodo", true);
const TypedStorageKey<std::string> kSettingIndustryInfo("kSettingIndustryInfo", "");
const TypedStorageKey<bool> kSettingForceTrimUserInfo("kSettingForceTrimUserInfo", false);
const TypedStorageKey<bool> kSettingCalendarEnable("kSettingCalendarEnable", false);
}  // namespace setting_keys

namespace {

constexpr char kSettingsFileName[] = "setting.json";
constexpr char kDispatcherName[] = "setting_manager";
constexpr char kDockerListTask[] = "fetch_docker_list";
constexpr char kDockerListPath[] = "unkey";
constexpr int32_t kDockerListCmd = 192;

// Two types heard but ignored.
constexpr int kIgnoredType100 = 100;
constexpr int kIgnoredType102 = 102;

void LogBreakdownTips(int32_t key, const std::string& item, int64_t count) {
  QdxOssUtil::LogOfflineKV(key, item, count);
}

const char* DefaultNoticeText() {
  return SelectByLanguage(
      GetLanguageType(), "当前部分功能暂时无法使用，Lumora团队正在处理，请稍后再试。",
      "Some functions may not be available currently, Lumora team are urgently repairing, please "
      "try again later.",
      "當前部分功能暫時無法使用，Lumora團隊正在處理，請稍後再試。");
}

}  // namespace

// static
base::FilePath SettingManager::DefaultSettingsFile() {
  base::FilePath app_data;
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_data)) {
    LOG(ERROR) << "SettingManager no application data folder, settings stay in memory";
    return base::FilePath();
  }
  return app_data.Append(kSettingsFileName);
}

SettingManager::SettingManager()
    : SettingManager(DefaultSettingsFile(), base::Bind(&LogBreakdownTips)) {}

SettingManager::SettingManager(const base::FilePath& settings_file,
                               const StatisticsSink& statistics)
    : TypedKeyValueStorage(settings_file),
      dispatcher_(network::CgiTaskDispatcherProxy::Create(kDispatcherName)),
      statistics_(statistics) {
  // The store writes the file later; its folder may not exist on a first
  // start.
  if (!settings_file.empty() && !base::DirectoryExists(settings_file.DirName()))
    base::CreateDirectory(settings_file.DirName());
  SetValue(setting_keys::kAppVersion, LoginUtil::GetAppVersion());
  network::SetCurrentDockerId(GetValue(setting_keys::kSettingCurrentDocker));
  LOG(WARNING) << "DOCKER INFO : " << network::GetCurrentDockerId();
  for (int type : {static_cast<int>(NOTIFICATION_GRAND_LOGIN_COMPLETED), kIgnoredType100, kIgnoredType102,
                   static_cast<int>(NOTIFICATION_PROFILE_LOADED),
                   static_cast<int>(NOTIFICATION_PROFILE_LOGIN_SUCCESS)}) {
    registrations_.Add(this, type, content::NotificationService::AllSources());
  }
}

SettingManager::~SettingManager() = default;

void SettingManager::SelectDockerID(const std::string& id) {
  LOG(WARNING) << "SelectDockerID: " << id;
  network::SetCurrentDockerId(id);
  SetValue(setting_keys::kSettingCurrentDocker, id);
  CommitPendingWrite();
}

std::string SettingManager::GetDockerID() const {
  return network::GetCurrentDockerId();
}

void SettingManager::FetchDockerList(const DockerListCallback& callback) {
  using Task = CommonNoSessionTask<CPlx_Jvk::GetDockerListReq, CPlx_Jvk::GetDockerListRsp>;
  scoped_refptr<Task> task =
      new Task(kDockerListTask, kDockerListPath, kDockerListCmd,
               std::unique_ptr<CPlx_Jvk::GetDockerListReq>(new CPlx_Jvk::GetDockerListReq()),
               std::unique_ptr<CPlx_Jvk::GetDockerListRsp>(new CPlx_Jvk::GetDockerListRsp()),
               base::ThreadTaskRunnerHandle::Get());
  task->set_completion(base::Bind(&SettingManager::OnDockerList, AsWeakPtr(), callback));
  lumora::LoginKeys keys;
  keys.set_vid(0);
  task->SetLoginKeys(keys);
  LOG(WARNING) << "FetchDockerList Start!";
  dispatcher_->ScheduleTask(task);
}

void SettingManager::OnDockerList(const DockerListCallback& callback,
                                  const LoginError& error,
                                  CPlx_Jvk::GetDockerListReq* /*request*/,
                                  CPlx_Jvk::GetDockerListRsp* reply) {
  if (error.pec != 0 || error.error_code != 0) {
    LOG(ERROR) << "FetchDockerList Failed PEC: " << error.pec << " error_code: " << error.error_code;
    if (!callback.is_null())
      callback.Run(1, std::vector<allconfig::DockerData>());
    return;
  }
  LOG(WARNING) << "FetchDockerList Success, " << "size: " << reply->dockerlist_size();
  if (callback.is_null())
    return;
  callback.Run(0, std::vector<allconfig::DockerData>(reply->dockerlist().begin(),
                                                      reply->dockerlist().end()));
}

allconfig::DisasterNoticeInfo SettingManager::GetDisasterNotice(int32_t position) {
  allconfig::DisasterNoticeInfo notice;
  if (notices_.empty())
    return notice;
  auto stored = notices_.find(position);
  if (stored != notices_.end() && closed_.find(position) == closed_.end()) {
    notice = stored->second;
    if (notice.content().empty())
      notice.set_content(DefaultNoticeText());
  }
  if (reported_.find(position) == reported_.end()) {
    if (position == kPositionLogin)
      statistics_.Run(kBreakdownTipsKey, "breakdown_tips_login", 1);
    else if (position == kPositionMessageList)
      statistics_.Run(kBreakdownTipsKey, "breakdown_tips_message", 1);
  }
  reported_[position] = base::Time::Now().ToTimeT();
  return notice;
}

void SettingManager::CloseDisasterNoticeByPostion(int32_t position) {
  LOG(WARNING) << "CloseDisasterNoticeByPostion, noticeid:" << notice_id_ << ", postion:" << position;
  closed_[position] = base::Time::Now().ToTimeT();
}

void SettingManager::ResetBreakdownTips() {
  reported_.clear();
}

void SettingManager::ClearDisasterNotices() {
  notices_.clear();
  closed_.clear();
  reported_.clear();
}

void SettingManager::SetDisasterNoticeForTesting(int32_t position,
                                                 const allconfig::DisasterNoticeInfo& notice) {
  notices_[position] = notice;
}

void SettingManager::Observe(int type,
                             const content::NotificationSource& /*source*/,
                             const content::NotificationDetails& /*details*/) {
  if (type == NOTIFICATION_PROFILE_LOADED || type == NOTIFICATION_PROFILE_LOGIN_SUCCESS)
    reported_.clear();
}
