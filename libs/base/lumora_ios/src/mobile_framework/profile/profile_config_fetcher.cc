/*
 * Fetches configuration from the server with three kinds of request and turns the replies into
 * stored records, notifications and upgrade prompts. A public fetch builds the request, the sender
 * carries it, and a reply method bound to a weak pointer checks both codes before it passes
 * anything on. Corporation and system configurations are saved through the host; an industry list
 * goes straight to its caller. Load starts the first round and registers for app commands, which
 * lead back into the same fetches. A save has to precede the broadcast that reads the host's copy.
 */
#include "profile/profile_config_fetcher.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/time/time.h"
#include "common/logging/log_files.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/utility/message_base64.h"
#include "model/proto/qdx_message.pb.h"
#include "network/typed_key_value_storage.h"
#include "protocol/common/common_protocol.h"
#include "protocol/task/simple_protocol_task2.h"

namespace lumora {

namespace {

// Request and reply use different extensions: 1003 asks in CMD_GET_CORP_CONFIG and is answered in
// CMD_CORP_CONFIG. The other two commands are sent without an extension.
constexpr uint32_t kCmdSystemConfig = 1001;
constexpr uint32_t kCmdCorpConfig = 1003;
constexpr uint32_t kCmdIndustryInfo = 1004;

// The first two are completed at run time, giving for example "UpdateAlertKey41" or
// "kSystemSettingLastFetchTime5150". A changed prefix would no longer find the stored values, so
// prompts would count from 1 again and a fetch would be due. The third key is used whole and goes
// to the host's settings, not to |storage_|.
const char kUpdateAlertKeyPrefix[] = "UpdateAlertKey";
const char kLastFetchTimeKeyPrefix[] = "kSystemSettingLastFetchTime";
const char kAppCommentSettingKey[] = "kAppCommentSettingKey";

// pb::ContentType values of the app commands acted on.
enum AppCommand {
  kGlobalItemNotify = 2104,
  kCorpInfoNotify = 2105,
  kDismissCorp = 2109,
  kSystemInfoNotify = 2110,
  kAdminForbidUser = 2111,
  kAdminDelUser = 2112,
  kSelfHelpChanged = 2119,
  kCorpNameModified = 2136,
  kAppCommentNotify = 2139,
  kVirtualInviteNofity = 2142,
  kHolidayClickCountChange = 2145,
};

// allconfig::UPGRADE_TYPE.
enum UpgradeType { kNoUpgrade = 0, kForceUpgrade = 1, kSuggestUpgrade = 2 };

using AllConfigTask =
    protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

// Holds the request's CommonProtocol until the reply is in.
void OnAllConfigTaskDone(std::shared_ptr<CommonProtocol> /*protocol*/,
                         const AllConfigSender::Callback& done,
                         AllConfigTask* task,
                         int error) {
  // The cast relies on Send having put a GetAllConfigRsp into this slot. An empty slot becomes an
  // empty reply, so |done| gets a valid reference on failure too.
  const auto* reply = static_cast<const CPlx_Jvk::GetAllConfigRsp*>(task->info()->response.get());
  // The reply passed on is a temporary that dies after this call; a receiver has to copy what it
  // wants to keep.
  done.Run(error, task->error_code(), reply ? *reply : CPlx_Jvk::GetAllConfigRsp());
}

int64_t NowSeconds() {
  return static_cast<int64_t>(base::Time::Now().ToTimeT());
}

// |details| travels as a bare pointer, so the object behind it must live until Notify returns. A
// thread without a bus is skipped silently.
void NotifyOnThisThread(int type, const void* source, const void* details) {
  if (content::NotificationService* bus = content::NotificationService::current())
    bus->Notify(type, content::NotificationSource(source), content::NotificationDetails(details));
}

// A free function, so that it can be bound without a fetcher. |source| serves as an identity and
// is not dereferenced here.
void NotifyCorpConfig(const void* source, const CPlx_Jvk::CorpConfig& config) {
  NotifyOnThisThread(NOTIFICATION_CORP_CONFIG_UPDATED, source, &config);
}

void NotifySystemConfig(const allconfig::systemconfig& config) {
  NotifyOnThisThread(NOTIFICATION_SYSTEM_CONFIG_UPDATED, nullptr, &config);
}

const char* WorkbenchMode(bool squared) {
  return squared ? "九宫格" : "列表 ";
}

}  // namespace

const char AllConfigSender::kTaskName[] = "get_all_config";
// Before C++17 a static constexpr member needs this definition as soon as it is odr-used, for
// instance bound to a const reference.
constexpr int AllConfigSender::kCommandId;

CommonProtocolAllConfigSender::CommonProtocolAllConfigSender(protocol::IOContext* io_context)
    : io_context_(io_context) {}

void CommonProtocolAllConfigSender::Send(const CPlx_Jvk::GetAllConfigReq& request,
                                         bool allow_long_connection,
                                         const Callback& done) {
  scoped_refptr<AllConfigTask> task = new AllConfigTask(request, kCommandId, kTaskName);
  // OnAllConfigTaskDone casts this object back, so the type here and the cast there have to change
  // together.
  task->info()->response.reset(new CPlx_Jvk::GetAllConfigRsp());
  auto protocol = std::make_shared<CommonProtocol>(io_context_, allow_long_connection, 1);
  // Binding the shared_ptr makes the callback a co-owner of |protocol|. The local reference ends
  // when Send returns, which can be well before the reply.
  task->SetCompletionCallback(base::Bind(&OnAllConfigTaskDone, protocol, done));
  protocol->DoTask(task.get(), false);
}

constexpr int ProfileConfigFetcher::kAppCommandRecordType;
constexpr int64_t ProfileConfigFetcher::kThrottleSeconds;
constexpr int64_t ProfileConfigFetcher::kThrottleKeyGlobalItems;
constexpr int64_t ProfileConfigFetcher::kThrottleKeyCorpConfig;

ProfileConfigFetcher::ProfileConfigFetcher(Host* host,
                                           TypedKeyValueStorage* storage,
                                           std::unique_ptr<AllConfigSender> sender)
    : host_(host),
      storage_(storage),
      sender_(std::move(sender)),
      throttle_(base::TimeDelta::FromSeconds(kThrottleSeconds)) {}

// Flags the registration record, so no pointer to the notifier has to be kept. The record is null
// if Load was not called or got no notifier. The registered callback also holds a weak pointer, so
// a late message would find no target.
ProfileConfigFetcher::~ProfileConfigFetcher() {
  if (app_command_registration_)
    app_command_registration_->removed = true;
}

void ProfileConfigFetcher::Load(service::ServiceNotifier* notifier) {
  DCHECK(CalledOnValidThread());
  // The weak pointer turns a reply that arrives after destruction into a no-op; a raw |this| would
  // be called on a dead object.
  FetchCorpConfig(base::Bind(&ProfileConfigFetcher::OnLoadCorpConfig, weak_factory_.GetWeakPtr()));
  // No callback is needed, because OnSystemConfigReply itself stores and announces the result.
  FetchSystemConfig(SystemConfigCallback());
  host_->GetGlobalConfig(
      base::Bind(&ProfileConfigFetcher::OnLoadGlobalConfig, weak_factory_.GetWeakPtr()));
  // The stored one now; the fetched one again when it arrives.
  BroadcastSystemConfig();
  if (notifier) {
    app_command_registration_ = notifier->Register(
        kAppCommandRecordType,
        base::Bind(&ProfileConfigFetcher::OnAppCommandRecord, weak_factory_.GetWeakPtr()));
  }
}

// Also gets false for an account without a corporation, since FetchCorpConfig refuses at once when
// the id is 0. The warning therefore does not prove that a request was sent.
void ProfileConfigFetcher::OnLoadCorpConfig(bool success, const CPlx_Jvk::CorpConfig& /*config*/) {
  if (success)
    Notify(NOTIFICATION_PROFILE_CORP_CONFIG_SAVED);
  else
    LOG(WARNING) << "首次拉取CorpConfig失败! 无法通知SecurityService! ";
}

// Migration waits for the global settings to be answered but not for their success, so a failed
// fetch does not hold it back.
void ProfileConfigFetcher::OnLoadGlobalConfig(bool /*success*/) {
  host_->MigrateSettingsVersion();
}

void ProfileConfigFetcher::Send(const CPlx_Jvk::GetAllConfigReq& request,
                                const AllConfigSender::Callback& done) {
  // The connection switch is read from the stored corporation configuration at each send. A newly
  // fetched value thus applies from the next request on.
  sender_->Send(request, host_->GetCorpConfig().is_open_gap_up(), done);
}

// ---- corporation configuration ------------------------------------------

void ProfileConfigFetcher::FetchCorpConfig(const CorpConfigCallback& done) {
  DCHECK(CalledOnValidThread());
  const uint64_t corp_id = host_->GetUserInfo().corpid();
  // Id 0 means no corporation. |done| then runs before this method returns, so callers must be
  // ready for a synchronous answer.
  if (corp_id == 0) {
    if (!done.is_null())
      done.Run(false, CPlx_Jvk::CorpConfig());
    return;
  }
  CPlx_Jvk::GetAllConfigReq request;
  request.set_cmd(kCmdCorpConfig);
  allconfig::getcorpconfig* ask = request.MutableExtension(CPlx_Jvk::CMD_GET_CORP_CONFIG);
  ask->set_corpid(corp_id);
  // Setting 0 explicitly marks the field as present, so it is sent although its value equals what
  // an unset number reads as.
  ask->set_version(0);
  Send(request,
       base::Bind(&ProfileConfigFetcher::OnCorpConfigReply, weak_factory_.GetWeakPtr(), done));
}

void ProfileConfigFetcher::OnCorpConfigReply(const CorpConfigCallback& done,
                                             int error_code,
                                             int result_code,
                                             const CPlx_Jvk::GetAllConfigRsp& reply) {
  LOG(WARNING) << "GetAllConfigTask finish! error code " << error_code << " result code "
               << result_code;
  // The extension test matters as much as the codes: GetExtension on an absent one returns an
  // empty default, which would then be stored over the good configuration.
  if (error_code != 0 || result_code != 0 || !reply.HasExtension(CPlx_Jvk::CMD_CORP_CONFIG)) {
    if (!done.is_null())
      done.Run(false, CPlx_Jvk::CorpConfig());
    return;
  }
  const CPlx_Jvk::CorpConfig config = reply.GetExtension(CPlx_Jvk::CMD_CORP_CONFIG);
  // Runs before |done|, so the caller's callback already finds the new configuration in the host.
  OnFetchCorpConfig(config);
  if (!done.is_null())
    done.Run(true, config);
}

// Works in three steps: a notification for each changed field of interest, the save, then the
// whole configuration on two threads. The single notices go out before the save, so an observer
// that reads the host during one still gets the old values.
void ProfileConfigFetcher::OnFetchCorpConfig(const CPlx_Jvk::CorpConfig& config) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "[OnFetchCorpConfig] corpconfig.personal_work_type:"
               << config.personal_work_type()
               << " personal_work_info.size:" << config.personal_work_info().size();
  // A copy: storing the new one may change what the host hands out.
  const CPlx_Jvk::CorpConfig old = host_->GetCorpConfig();

  // The comparisons use getter values, so an unset field equals one explicitly set to its default
  // and counts as unchanged.
  if (config.is_workbencg_tab() != old.is_workbencg_tab()) {
    LOG(WARNING) << "工作台tab发生变化了！";
    Notify(NOTIFICATION_WORKBENCH_TAB_CHANGED);
  }
  if (config.is_workbench_squared() != old.is_workbench_squared())
    LOG(WARNING) << "工作台模式发生了变化！新的是："
                 << WorkbenchMode(config.is_workbench_squared());
  else
    LOG(WARNING) << "工作台模式发生没有变化了！是："
                 << WorkbenchMode(config.is_workbench_squared());
  if (config.custom_home_url() != old.custom_home_url()) {
    LOG(WARNING) << "自定义启动页发生变化了！";
    Notify(NOTIFICATION_CUSTOM_HOME_PAGE_CHANGED);
  }
  if (config.id() != old.id()) {
    LOG(WARNING) << "管理员身份发生变更！";
    Notify(NOTIFICATION_ADMIN_IDENTITY_CHANGED);
  }
  // A first board id is no change of board.
  if (old.bbs_id() != 0 && config.bbs_id() != old.bbs_id()) {
    // Reached for 5 to 6 and also for 5 to 0, as only the old id is tested against 0; 0 to 5 stays
    // silent.
    LOG(WARNING) << "同事吧id发生变化了！";
    Notify(NOTIFICATION_CORP_BBS_CHANGED);
  }
  if (config.b_open_customer_service() != old.b_open_customer_service()) {
    LOG(WARNING) << "b_open_customer_service change! " << config.b_open_customer_service();
    Notify(NOTIFICATION_CUSTOMER_SERVICE_SWITCH_CHANGED);
  }
  LOG(WARNING) << "b_open_chat_archive: " << config.b_open_chat_archive()
               << " is_financail_corp: " << config.is_financail_corp()
               << " entrance_close_flag: " << config.entrance_close_flag()
               << " enable_languages: " << config.enable_languages()
               << " is_overseas_corp:" << config.is_overseas_corp()
               << ", is_huge: " << config.is_huge_corp();

  // Stored first, so observers that read the stored one see the new one.
  host_->SaveCorpConfig(config);
  NotifyCorpConfig(this, config);
  // The bound configuration is a copy, because the task runs after the caller's reference may be
  // gone. |this| is bound as a plain address, so the task still runs when the fetcher has been
  // destroyed and must not use it as an object.
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("OnFetchCorpConfig"),
                         base::Bind(&NotifyCorpConfig, static_cast<const void*>(this), config));
}

// ---- system configuration ---------------------------------------------------

void ProfileConfigFetcher::FetchSystemConfig(const SystemConfigCallback& done) {
  // Needs no corporation id, so this also works for an account that has none.
  DCHECK(CalledOnValidThread());
  CPlx_Jvk::GetAllConfigReq request;
  request.set_cmd(kCmdSystemConfig);
  Send(request,
       base::Bind(&ProfileConfigFetcher::OnSystemConfigReply, weak_factory_.GetWeakPtr(), done));
}

void ProfileConfigFetcher::OnSystemConfigReply(const SystemConfigCallback& done,
                                               int error_code,
                                               int result_code,
                                               const CPlx_Jvk::GetAllConfigRsp& reply) {
  LOG(WARNING) << "GetAllConfigTask finish! error code " << error_code << " result code "
               << result_code;
  // A failure leaves the stored configuration, the last fetch time and the observers untouched;
  // only |done| hears of it.
  if (error_code != 0 || result_code != 0) {
    if (!done.is_null())
      done.Run(false, allconfig::systemconfig());
    return;
  }
  const allconfig::systemconfig config = reply.GetExtension(CPlx_Jvk::CMD_SYS_CONFIG);
  host_->SaveSystemConfig(config);
  // Must follow the save, since it reads the configuration back from the host. It merely posts, so
  // on this thread NOTIFICATION_SYSTEM_CONFIG_FETCHED below is seen before the update itself.
  BroadcastSystemConfig();
  LOG(WARNING) << "GetAllConfigTask config android: " << config.tessarypreload_android()
               << " , ios:" << config.tessarypreload_ios()
               << " upgrade_package_size: " << config.upgrade_package_size()
               << " has_upgrade_package_size: " << config.has_upgrade_package_size()
               << " upgrade_url:" << config.upgrade_url();
  switch (config.upgradetype()) {
    case kNoUpgrade:
      // Only a reply without an upgrade records the time. While an upgrade is pending the old time
      // stays, so FetchSystemConfigIfDue keeps asking once that time is older than the interval.
      storage_->SetIntValue(TypedStorageKey<int>(LastFetchTimeKey()),
                            static_cast<int>(NowSeconds()));
      storage_->CommitPendingWrite();
      break;
    case kForceUpgrade:
      // A forced upgrade is announced on each fetch, with no count or interval to hold it back.
      NotifyOnThisThread(NOTIFICATION_NEW_VERSION_AVAILABLE, nullptr, nullptr);
      LOG(WARNING) << "Fetch New System Info Callback has New Version->FORCE";
      break;
    case kSuggestUpgrade:
      // The call has a side effect: true uses up one of the allowed prompts, so it belongs only
      // where the notification really follows.
      if (ShouldShowUpdateAlert(config)) {
        LOG(WARNING) << "Fetch New System Info Callback has New Version->SUGGEST";
        NotifyOnThisThread(NOTIFICATION_NEW_VERSION_AVAILABLE, nullptr, nullptr);
      } else {
        LOG(WARNING) << "Fetch New System Info Callback has No New Version";
      }
      break;
    default:
      LOG(WARNING) << "Fetch New System Info Callback has No New Version";
      break;
  }
  // The system configuration is not this account's: no source.
  NotifyOnThisThread(NOTIFICATION_SYSTEM_CONFIG_FETCHED, nullptr, nullptr);
  ApplyLogEncryptFlag(config);
  if (!done.is_null())
    done.Run(true, config);
}

// Built afresh from the current user record, so accounts that share a storage keep separate times.
std::string ProfileConfigFetcher::LastFetchTimeKey() {
  return kLastFetchTimeKeyPrefix + base::Uint64ToString(host_->GetUserInfo().uin());
}

void ProfileConfigFetcher::FetchSystemConfigIfDue() {
  DCHECK(CalledOnValidThread());
  const int64_t last = storage_->GetIntValue(TypedStorageKey<int>(LastFetchTimeKey()));
  const int64_t now = NowSeconds();
  const int64_t interval = host_->GetSystemConfig().getsystemconfig_interval();
  // With an interval of 3600, a fetch 3600 seconds ago is not yet due and one 3601 seconds ago is.
  // A missing time reads as 0 and is long overdue. If the clock was set back, |last| lies ahead,
  // and without the first test nothing would be fetched until the clock caught up.
  if (now < last || now - last > interval)
    FetchSystemConfig(SystemConfigCallback());
}

void ProfileConfigFetcher::ApplyLogEncryptFlag(const allconfig::systemconfig& config) {
  // An absent flag keeps the current log setting instead of replacing it with the field's default.
  if (config.has_log_encrypt_flag())
    LogEncryptFlagSetting(static_cast<int>(config.log_encrypt_flag()));
}

bool ProfileConfigFetcher::ShouldShowUpdateAlert(const allconfig::systemconfig& config) {
  DCHECK(CalledOnValidThread());
  // The key carries the version control number, so a new number starts with an empty record and
  // prompts again.
  const TypedStorageKey<std::string> key(kUpdateAlertKeyPrefix +
                                         base::UintToString(config.appversion_control()));
  const std::string stored = storage_->GetValue(key);
  const int64_t now = NowSeconds();
  allconfig::updateAlertInfo record;
  // The first prompt for a number is given without looking at upgrade_times or upgrade_interval,
  // so it appears even when both are 0.
  if (stored.empty()) {
    record.set_show_alert_times(1);
    record.set_last_alert_time(static_cast<uint32_t>(now));
    storage_->SetValue(key, SerializeMessageToBase64(record));
    storage_->CommitPendingWrite();
    return true;
  }
  // With 3 times and an interval of 86400, a prompt at 0 stores count 1. At 86400 the gap is not
  // greater than the interval; at 86401 it is, and the count becomes 2. Once it is 3, the test 3 <
  // 3 fails for good. The signed 64-bit casts make a recorded time in the future give a negative
  // gap, hence no prompt, rather than a huge unsigned one.
  record = DeserializeMessageFromBase64<allconfig::updateAlertInfo>(stored);
  if (record.show_alert_times() < config.upgrade_times() &&
      now - static_cast<int64_t>(record.last_alert_time()) >
          static_cast<int64_t>(config.upgrade_interval())) {
    record.set_show_alert_times(record.show_alert_times() + 1);
    // Moving the time forward makes the interval run from the latest prompt, not from the first.
    record.set_last_alert_time(static_cast<uint32_t>(now));
    storage_->SetValue(key, SerializeMessageToBase64(record));
    storage_->CommitPendingWrite();
    return true;
  }
  return false;
}

void ProfileConfigFetcher::BroadcastSystemConfig() {
  DCHECK(CalledOnValidThread());
  // Bind stores a copy, so both threads read a snapshot and not the host's object, which a later
  // save on this thread may change.
  PostToMultiThreads(base::Bind(&NotifySystemConfig, host_->GetSystemConfig()),
                     {LumoraThread::UI, LumoraThread::IO});
}

void ProfileConfigFetcher::PostToMultiThreads(const base::Closure& closure,
                                              const std::vector<LumoraThread::ID>& threads) {
  // Copies of a closure share their bound arguments, so these must be readable from several
  // threads at once. A weak pointer, which is tied to one thread, does not belong in here.
  for (LumoraThread::ID thread : threads)
    LumoraThread::PostTask(thread, FROM_HERE_WITH_EXPLICIT_FUNCTION("PostToMultiThreads"), closure);
}

// ---- industry list ------------------------------------------------------

void ProfileConfigFetcher::FetchIndustyInfo(const IndustryCallback& done) {
  DCHECK(CalledOnValidThread());
  CPlx_Jvk::GetAllConfigReq request;
  request.set_cmd(kCmdIndustryInfo);
  Send(request,
       base::Bind(&ProfileConfigFetcher::OnIndustryReply, weak_factory_.GetWeakPtr(), done));
}

void ProfileConfigFetcher::OnIndustryReply(const IndustryCallback& done,
                                           int error_code,
                                           int result_code,
                                           const CPlx_Jvk::GetAllConfigRsp& reply) {
  LOG(WARNING) << "FetchIndustyInfo finish! error code " << error_code << " result code "
               << result_code;
  // Nothing is stored for this request, so without a callback the reply has no use.
  if (done.is_null())
    return;
  if (error_code != 0 || result_code != 0) {
    // Both kinds of failure are reduced to code 1; the exact codes appear only in the log line
    // above.
    done.Run(1, allconfig::IndustryInfoList());
    return;
  }
  done.Run(0, reply.GetExtension(CPlx_Jvk::CMDALL_INDUSTRYINFO));
}

// ---- app commands -----------------------------------------------------------

void ProfileConfigFetcher::OnAppCommandRecord(
    const std::shared_ptr<service::ServiceNotifier::Record>& /*record*/,
    const void* details) {
  // The cast rests on the record type: whoever notifies kAppCommandRecordType must pass a
  // pb::Message. It is used only during this call.
  if (details)
    OnAppCommand(*static_cast<const pb::Message*>(details));
}

void ProfileConfigFetcher::OnAppCommand(const pb::Message& message) {
  DCHECK(CalledOnValidThread());
  LOG(WARNING) << "receive NOTIFY_APP_CMD, msg content_type = " << message.content_type();
  switch (message.content_type()) {
    case kGlobalItemNotify:
      // The first push after a quiet spell runs at once and later ones within the period fold into
      // one deferred run. A burst of pushes thus costs two fetches, and the second still picks up
      // the last change.
      throttle_.Do(kThrottleKeyGlobalItems, base::Bind(&ProfileConfigFetcher::RefreshGlobalItems,
                                                       weak_factory_.GetWeakPtr()));
      break;
    case kCorpInfoNotify:
      throttle_.Do(kThrottleKeyCorpConfig, base::Bind(&ProfileConfigFetcher::RefreshCorpConfig,
                                                      weak_factory_.GetWeakPtr()));
      break;
    case kDismissCorp:
      Notify(NOTIFICATION_CORP_DISMISSED);
      break;
    case kSystemInfoNotify:
      // Not throttled: each such push sends its own request.
      FetchSystemConfig(
          base::Bind(&ProfileConfigFetcher::OnPushedSystemConfig, weak_factory_.GetWeakPtr()));
      break;
    case kAdminForbidUser:
      Notify(NOTIFICATION_ADMIN_FORBID_USER);
      break;
    case kAdminDelUser:
      Notify(NOTIFICATION_ADMIN_DELETE_USER);
      break;
    case kSelfHelpChanged:
      Notify(NOTIFICATION_SELF_HELP_CHANGED);
      break;
    case kCorpNameModified:
      // Announced at once, even if the refetch below is deferred, so observers cannot count on a
      // refreshed configuration yet.
      Notify(NOTIFICATION_CORP_NAME_MODIFIED);
      throttle_.Do(kThrottleKeyCorpConfig, base::Bind(&ProfileConfigFetcher::RefreshCorpConfig,
                                                      weak_factory_.GetWeakPtr()));
      break;
    case kAppCommentNotify:
      // Set before the notification, so an observer can read the new text from the settings.
      host_->SetStringValue(kAppCommentSettingKey, message.content());
      Notify(NOTIFICATION_APP_COMMENT_CHANGED);
      break;
    case kVirtualInviteNofity:
      Notify(NOTIFICATION_VIRTUAL_INVITE);
      break;
    case kHolidayClickCountChange:
      Notify(NOTIFICATION_HOLIDAY_CLICK_COUNT_CHANGED);
      break;
    default:
      break;
  }
}

void ProfileConfigFetcher::RefreshGlobalItems() {
  LOG(WARNING) << "throttling do NOTIFY_APP_CMD, msg content_type = t2104";
  host_->GetGlobalConfig(base::Callback<void(bool)>());
}

// The corporation id is read when the throttled run starts, not when the push came in. If the
// account has lost its corporation by then, nothing is sent.
void ProfileConfigFetcher::RefreshCorpConfig() {
  FetchCorpConfig(CorpConfigCallback());
}

void ProfileConfigFetcher::OnPushedSystemConfig(bool success,
                                                const allconfig::systemconfig& /*config*/) {
  // OnSystemConfigReply has already broadcast once, so a successful push reaches each thread twice
  // and observers must cope with the repeat.
  if (success)
    BroadcastSystemConfig();
}

void ProfileConfigFetcher::Notify(int type) {
  // The fetcher is the source, so observers can tell accounts apart; the system-wide notices use a
  // null source instead.
  NotifyOnThisThread(type, this, nullptr);
}

}  // namespace lumora
