/*
 * Runs the memory logger for this launch and reports the last one if it ended in the foreground.
 * init() loads the record list, picks out the last run's record and schedules its report; start()
 * switches the logger on and lists a record for this launch, which stop() or a logger failure
 * takes out again. init() has to come first, as start() does nothing without the record manager.
 * The records and the delegate are shared with the logger's thread under one non-recursive lock,
 * so calls that can come back into the plugin are made after releasing it.
 */
#include "Vigilo/CrzMemoryStat/Main/crz_memory_stat_plugin.h"

#include <utility>

#include "Vigilo/CrzMemoryStat/MemoryLogger/image_table.h"
#include "Vigilo/CrzMemoryStat/MemoryLogger/memory_logging.h"
#include "Vigilo/Vigilo/Util/vigilo.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "Vigilo/Vigilo/Util/vigilo_device_info.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/values.h"
#include "thread_stack/thread_stack.h"

namespace {

constexpr char kTag[] = "MemoryStat";

// Both tag operations take their key from here, so a removal finds what the same thread added.
// Thread id 5151 gives "5151".
std::string CurrentThreadKey() {
  return std::to_string(static_cast<uint32_t>(thread_stack::CurrentThreadId()));
}

// The logger reaches the plugin through the framework's registry; without
// a registered plugin its calls do nothing.
std::shared_ptr<CrzMemoryStatPlugin> RegisteredPlugin() {
  // The cast gives null for no plugin and also for one of another class under this tag, so the
  // callers need a single test.
  return std::dynamic_pointer_cast<CrzMemoryStatPlugin>(Vigilo::sharedInstance()->getPluginWithTag(kTag));
}

void InvalidateCurrentRecordOfRegisteredPlugin() {
  if (std::shared_ptr<CrzMemoryStatPlugin> plugin = RegisteredPlugin())
    plugin->setCurrentRecordInvalid();
}

void ReportErrorToRegisteredPlugin(uint32_t code) {
  if (std::shared_ptr<CrzMemoryStatPlugin> plugin = RegisteredPlugin())
    plugin->reportError(code);
}

}  // namespace

std::shared_ptr<CrzMemoryStatConfig> CrzMemoryStatConfig::defaultConfiguration() {
  return std::make_shared<CrzMemoryStatConfig>();
}

std::string CrzMemoryStatPlugin::Tag() {
  return kTag;
}

// init() cannot move into the constructor: the delayed report needs weak_from_this(), which stays
// empty until a shared_ptr owns the plugin.
std::shared_ptr<CrzMemoryStatPlugin> CrzMemoryStatPlugin::create() {
  auto plugin = std::make_shared<CrzMemoryStatPlugin>();
  plugin->init();
  return plugin;
}

CrzMemoryStatPlugin::CrzMemoryStatPlugin() = default;

CrzMemoryStatPlugin::~CrzMemoryStatPlugin() {
  // Null when init() never ran or was given a queue from outside; only a thread made by init() is
  // stopped here.
  if (pluginReportQueue_)
    pluginReportQueue_->Stop();
}

std::string CrzMemoryStatPlugin::getTag() const {
  return Tag();
}

// init() keeps runners that are already set and then starts no thread of its own.
void CrzMemoryStatPlugin::SetTaskRunnersForTesting(scoped_refptr<base::SingleThreadTaskRunner> main_runner,
                                                   scoped_refptr<base::SingleThreadTaskRunner> queue) {
  main_runner_ = std::move(main_runner);
  queue_runner_ = std::move(queue);
}

void CrzMemoryStatPlugin::setDelegate(std::weak_ptr<CrzMemoryStatPluginDelegate> delegate) {
  std::lock_guard<std::mutex> hold(lock_);
  delegate_ = std::move(delegate);
}

// A configuration of another class reads as null too, which makes start() replace it with the
// defaults.
std::shared_ptr<CrzMemoryStatConfig> CrzMemoryStatPlugin::config() const {
  return std::dynamic_pointer_cast<CrzMemoryStatConfig>(pluginConfig());
}

void CrzMemoryStatPlugin::init() {
  // The manager doubles as the mark that init() has run: a second call schedules no second report.
  if (manager_)
    return;
  // The logger reports through the registry from here on, the replay of
  // the last run's queue included.
  memstat::MemoryLoggerOwner owner;
  owner.invalidate_current_record = &InvalidateCurrentRecordOfRegisteredPlugin;
  owner.report_error = &ReportErrorToRegisteredPlugin;
  memstat::set_memory_logger_owner(owner);
  {
    std::lock_guard<std::mutex> hold(lock_);
    manager_ = std::make_unique<CrzMemoryRecordManager>();
    std::shared_ptr<MemoryRecordInfo> last =
        manager_->getRecordByLaunchTime(VigiloAppRebootAnalyzer::lastAppLaunchTime());
    // start() leaves the scene empty, so it is filled in and saved now. The pointer is kept apart
    // from the list, so the report still has its record when the list changes. Without a record it
    // stays null and nothing is reported.
    if (last) {
      last->userScene = VigiloAppRebootAnalyzer::userSceneOfLastRun();
      manager_->updateRecord(last);
      last_run_record_ = last;
    }
  }
  if (!queue_runner_) {
    pluginReportQueue_ = std::make_unique<base::Thread>("vigilo.memorystat");
    pluginReportQueue_->Start();
    queue_runner_ = pluginReportQueue_->task_runner();
  }
  // On a thread without a task runner this stays null, and no report is scheduled.
  if (!main_runner_ && base::ThreadTaskRunnerHandle::IsSet())
    main_runner_ = base::ThreadTaskRunnerHandle::Get();
  deplayTryReportOOMInfo();
}

// The report takes three hops: the main queue asks the delegate after the delay, the report queue
// builds the text, and the main queue hands out the issue. Each hop carries a weak pointer, so a
// waiting task does not keep the plugin alive and does nothing once it is gone.
void CrzMemoryStatPlugin::deplayTryReportOOMInfo() {
  if (!main_runner_)
    return;
  std::weak_ptr<CrzMemoryStatPlugin> weak = weak_from_this();
  main_runner_->PostDelayedTask(
      FROM_HERE, base::Bind([](std::weak_ptr<CrzMemoryStatPlugin> weak) {
        std::shared_ptr<CrzMemoryStatPlugin> plugin = weak.lock();
        if (!plugin)
          return;
        std::shared_ptr<base::DictionaryValue> custom_info;
        std::shared_ptr<CrzMemoryStatPluginDelegate> delegate;
        {
          // Read when the task fires, so a delegate set after create() but within the delay is
          // still asked. It is asked before the reboot type is checked, hence also at launches
          // that end up reporting nothing.
          std::lock_guard<std::mutex> hold(plugin->lock_);
          delegate = plugin->delegate_.lock();
        }
        if (delegate)
          custom_info = delegate->onMemoryStatPluginGetCustomInfo(plugin.get());
        plugin->queue_runner_->PostTask(
            FROM_HERE, base::Bind([](std::weak_ptr<CrzMemoryStatPlugin> weak,
                                     std::shared_ptr<base::DictionaryValue> custom_info) {
              if (std::shared_ptr<CrzMemoryStatPlugin> plugin = weak.lock())
                plugin->ReportLastRunOnQueue(std::move(custom_info));
            }, weak, custom_info));
      }, weak),
      base::TimeDelta::FromSeconds(kDelayReportSeconds));
}

void CrzMemoryStatPlugin::ReportLastRunOnQueue(std::shared_ptr<base::DictionaryValue> custom_info) {
  if (VigiloAppRebootAnalyzer::lastRebootType() != kVigiloRebootTypeForeground)
    return;
  std::shared_ptr<MemoryRecordInfo> record = recordOfLastRun();
  if (!record)
    return;
  // The lock must not be held here: building the report first stores the logger's waiting events,
  // and an error there comes back through reportError(), which takes the lock.
  const VigiloIssue issue = IssueOf(*record, record->generateReportDataWithCustomInfo(custom_info.get()));
  VIGILO_LOG(kVigiloLogInfo) << "report memory record : " << issue.description();
  std::weak_ptr<CrzMemoryStatPlugin> weak = weak_from_this();
  // The main runner cannot be null here, since this function is only posted by a task that ran on
  // it.
  main_runner_->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzMemoryStatPlugin> weak, VigiloIssue issue) {
                           if (std::shared_ptr<CrzMemoryStatPlugin> plugin = weak.lock())
                             plugin->reportIssue(issue);
                         }, weak, issue));
}

VigiloIssue CrzMemoryStatPlugin::IssueOf(const MemoryRecordInfo& record, const std::string& report) const {
  VigiloIssue issue;
  issue.issueTag = kTag;
  issue.issueID = record.recordID();
  issue.dataType = 1;
  // The text sits behind a shared pointer to a constant string, so copying the issue from queue to
  // queue does not copy the report.
  issue.issueData = std::make_shared<const std::string>(report);
  return issue;
}

std::unique_ptr<VigiloIssue> CrzMemoryStatPlugin::uploadReport(const std::shared_ptr<MemoryRecordInfo>& record,
                                                               const base::DictionaryValue* custom_info) {
  if (!record)
    return nullptr;
  // The current record's files are still being written.
  if (memstat::memory_logging_writes_to(record->recordDataPath().c_str())) {
    VIGILO_LOG(kVigiloLogError) << "record " << record->recordID() << " is being written, no report";
    return nullptr;
  }
  auto issue = std::make_unique<VigiloIssue>(IssueOf(*record, record->generateReportDataWithCustomInfo(custom_info)));
  VIGILO_LOG(kVigiloLogInfo) << "memory record : " << issue->description();
  reportIssue(*issue);
  return issue;
}

void CrzMemoryStatPlugin::start() {
  if (VigiloDeviceInfo::isBeingDebugged()) {
    VIGILO_LOG(kVigiloLogDebug) << "app is being debugged, cannot start memstat";
    return;
  }
  // A current record means logging already runs; a second start() keeps it and its files.
  if (currentRecord() || !manager_)
    return;
  VigiloPlugin::start();
  if (!config())
    setPluginConfig(CrzMemoryStatConfig::defaultConfiguration());
  const std::shared_ptr<CrzMemoryStatConfig> settings = config();
  memstat::set_memory_logger_capture(settings->skipMaxStackDepth, settings->skipMinMallocSize);

  auto record = std::make_shared<MemoryRecordInfo>();
  record->launchTime = VigiloAppRebootAnalyzer::appLaunchTime();
  record->systemVersion = VigiloDeviceInfo::systemVersion();
  record->appUUID = memstat::current_app_uuid();
  const std::string directory = record->recordDataPath();
  // The path depends on the launch time alone, so starting again in the same launch gives the same
  // directory. It is emptied before the logger opens its files there.
  base::DeleteFile(base::FilePath(directory), /*recursive=*/true);
  VigiloPathUtil::ensurePrivateDirectory(directory);

  // The logger may call back into the plugin (it takes the lock): the
  // lock is not held while it is switched on or off.
  const uint32_t code = memstat::enable_memory_logging(directory.c_str());
  // Nothing is listed yet, so only the directory has to be undone, after the logger is switched
  // off. With code 10 the delegate gets 10 and currentRecord() stays null.
  if (code != 0) {
    VIGILO_LOG(kVigiloLogError) << "MemStatPlugin start error: " << code;
    memstat::disable_memory_logging();
    reportError(code);
    base::DeleteFile(base::FilePath(directory), /*recursive=*/true);
    return;
  }
  {
    // Both steps share one hold of the lock, so an invalidation from the logger's thread sees
    // either no record or one that is already listed.
    std::lock_guard<std::mutex> hold(lock_);
    current_record_ = record;
    manager_->insertNewRecord(record);
  }
  // The logger stopped itself before the record was listed: its
  // invalidation found nothing to delete yet.
  if (!memstat::memory_logging_enabled())
    setCurrentRecordInvalid();
}

void CrzMemoryStatPlugin::stop() {
  VigiloPlugin::stop();
  std::shared_ptr<MemoryRecordInfo> current;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taking the record out first makes the invalidation that switching the logger off can trigger
    // find nothing to delete. That call takes the lock as well, so the logger is switched off only
    // after the block ends; holding on would deadlock.
    current.swap(current_record_);
    if (current)
      manager_->deleteRecord(current);
  }
  if (current)
    memstat::disable_memory_logging();
}

void CrzMemoryStatPlugin::reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) {
  VIGILO_LOG(kVigiloLogInfo) << (success ? "report issuse success: " : "report issuse failed: ")
                             << issue.description();
  if (issue.issueTag != kTag) {
    VIGILO_LOG(kVigiloLogInfo) << "the issue is not my duty";
    return;
  }
  // A report sent or not, the record stays until the list pushes it out.
  if (!success)
    VIGILO_LOG(kVigiloLogError) << "report issue failed, do not delete, " << issue.issueTag;
}

// Empty before init(). The vector is the caller's own, but its records are the manager's objects,
// not copies.
std::vector<std::shared_ptr<MemoryRecordInfo>> CrzMemoryStatPlugin::recordList() const {
  std::lock_guard<std::mutex> hold(lock_);
  return manager_ ? manager_->recordList() : std::vector<std::shared_ptr<MemoryRecordInfo>>();
}

std::shared_ptr<MemoryRecordInfo> CrzMemoryStatPlugin::recordOfLastRun() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_run_record_;
}

std::shared_ptr<MemoryRecordInfo> CrzMemoryStatPlugin::currentRecord() const {
  std::lock_guard<std::mutex> hold(lock_);
  return current_record_;
}

std::shared_ptr<MemoryRecordInfo> CrzMemoryStatPlugin::recordByLaunchTime(uint64_t launch_time) const {
  std::lock_guard<std::mutex> hold(lock_);
  return manager_ ? manager_->getRecordByLaunchTime(launch_time) : nullptr;
}

void CrzMemoryStatPlugin::deleteRecord(const std::shared_ptr<MemoryRecordInfo>& record) {
  std::lock_guard<std::mutex> hold(lock_);
  if (manager_)
    manager_->deleteRecord(record);
}

void CrzMemoryStatPlugin::deleteAllRecords() {
  std::lock_guard<std::mutex> hold(lock_);
  if (manager_)
    manager_->deleteAllRecords();
}

// Calling it again is harmless, which start() relies on when the logger's thread may have been
// here already. A current record is only set once the manager exists, so the manager needs no
// test.
void CrzMemoryStatPlugin::setCurrentRecordInvalid() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!current_record_)
    return;
  manager_->deleteRecord(current_record_);
  current_record_.reset();
}

void CrzMemoryStatPlugin::reportError(uint32_t error_code) {
  std::shared_ptr<CrzMemoryStatPluginDelegate> delegate;
  {
    // Only the pointer is fetched under the lock. The delegate runs without it, on the calling
    // thread, and may therefore call back into the plugin.
    std::lock_guard<std::mutex> hold(lock_);
    delegate = delegate_.lock();
  }
  if (delegate)
    delegate->onMemoryStatPluginHasError(this, error_code);
}

void CrzMemoryStatPlugin::addTagToCurrentThread(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!current_record_)
    return;
  auto info = std::make_shared<MSThreadInfo>();
  info->threadName = name;
  // A later name replaces the earlier one, with its byte count back at 0: after "first" and then
  // "main" the thread is "main". Saving at once lets the next launch read the names even if this
  // one is killed.
  current_record_->threadInfos[CurrentThreadKey()] = std::move(info);
  manager_->saveRecordList();
}

void CrzMemoryStatPlugin::removeTagOfCurrentThread() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!current_record_)
    return;
  // Erasing a thread that has no name changes nothing; the list is saved all the same.
  current_record_->threadInfos.erase(CurrentThreadKey());
  manager_->saveRecordList();
}

// Needs neither a record nor the lock, as the figure comes straight from the logger.
uint32_t CrzMemoryStatPlugin::getMemoryUsageOfCurrentThread() const {
  return memstat::memory_usage_of_current_thread();
}
