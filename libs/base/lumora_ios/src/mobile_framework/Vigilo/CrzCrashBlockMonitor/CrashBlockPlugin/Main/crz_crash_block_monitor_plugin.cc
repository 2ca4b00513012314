/*
 * Turns stored crash reports and lag dumps into issues, hands them out for upload and cleans up
 * when the result comes back. start() installs the monitor and schedules the first crash report
 * and the cache cleaning; app activations trigger lag passes later. File work for reporting is
 * posted to one serial queue, issues are delivered on the main runner, and completion returns to
 * the queue to delete files and release ids. The list of uploading ids, guarded by a mutex, keeps
 * a file from being handed out again while its issue is in flight. Posted tasks hold weak
 * pointers, so the plugin must be owned by a shared_ptr.
 */
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor_plugin.h"

#include <algorithm>
#include <sstream>

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "base/values.h"
#include "common/app_state/app_notification_center.h"

namespace {

constexpr char kTag[] = "VigiloCrashBlock";
constexpr int64_t kDelayReportCrashSeconds = 2;
constexpr int64_t kAutoCleanSeconds = 10;
constexpr int64_t kActivationReportSeconds = 3;
constexpr int64_t kRemoveLagFilesSeconds = 5;
constexpr double kAutoCleanTimeout = 864000;  // 10 days
// The stall types a full pass removes, in this order.
constexpr uint64_t kRemovedDumpTypes[] = {2001, 2002, 2003, 2007, 2008, 2009, 2010};

// Formats ids for the log: "a" and "b" give "(a, b)", and an empty list gives "()".
std::string IdList(const std::vector<std::string>& ids) {
  std::ostringstream text;
  text << "(";
  for (size_t i = 0; i < ids.size(); ++i)
    text << (i ? ", " : "") << ids[i];
  text << ")";
  return text.str();
}

}  // namespace

// Registers itself for its whole lifetime and passes activations to the plugin. The plugin owns
// this object, so the pointer back is weak; a strong one would form a cycle and neither would be
// destroyed.
class CrzCrashBlockMonitorPlugin::ActivationObserver final : public lumora::AppNotificationObserver {
 public:
  explicit ActivationObserver(std::weak_ptr<CrzCrashBlockMonitorPlugin> plugin)
      : plugin_(std::move(plugin)) {
    lumora::AppNotificationCenter::GetInstance()->AddObserver(this);
  }
  ~ActivationObserver() override { lumora::AppNotificationCenter::GetInstance()->RemoveObserver(this); }
  void OnDidBecomeActive() override {
    if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = plugin_.lock())
      plugin->notifyAppEnterForeground();
  }

 private:
  std::weak_ptr<CrzCrashBlockMonitorPlugin> plugin_;
};

std::shared_ptr<CrzCrashBlockMonitorConfig> CrzCrashBlockMonitorConfig::defaultConfiguration() {
  return std::make_shared<CrzCrashBlockMonitorConfig>();
}

std::string CrzCrashBlockMonitorPlugin::Tag() {
  return kTag;
}

CrzCrashBlockMonitorPlugin::CrzCrashBlockMonitorPlugin() = default;

// The observer goes first, so no activation reaches a plugin that is being torn down. Stop() then
// joins the thread; tasks that still hold a weak pointer to the plugin find it expired and do
// nothing. An injected runner leaves pluginReportQueue_ null and is not stopped here.
CrzCrashBlockMonitorPlugin::~CrzCrashBlockMonitorPlugin() {
  activation_observer_.reset();
  if (pluginReportQueue_)
    pluginReportQueue_->Stop();
}

std::string CrzCrashBlockMonitorPlugin::getTag() const {
  return Tag();
}

// Call before start(): start() and queue() fill in a runner only where none is set, so injected
// ones take precedence and no thread is created.
void CrzCrashBlockMonitorPlugin::SetTaskRunnersForTesting(
    scoped_refptr<base::SingleThreadTaskRunner> main_runner,
    scoped_refptr<base::SingleThreadTaskRunner> queue) {
  main_runner_ = std::move(main_runner);
  queue_runner_ = std::move(queue);
}

// Gives null both when no configuration is set and when it is of another type.
std::shared_ptr<CrzCrashBlockMonitorConfig> CrzCrashBlockMonitorPlugin::config() const {
  return std::dynamic_pointer_cast<CrzCrashBlockMonitorConfig>(pluginConfig());
}

// Creates the thread on first use and takes no lock while doing so. start() calls it early, so
// that later callers from other threads just read the runner.
scoped_refptr<base::SingleThreadTaskRunner> CrzCrashBlockMonitorPlugin::queue() {
  if (!queue_runner_) {
    pluginReportQueue_ = std::make_unique<base::Thread>("vigilo.crashblock");
    pluginReportQueue_->Start();
    queue_runner_ = pluginReportQueue_->task_runner();
  }
  return queue_runner_;
}

void CrzCrashBlockMonitorPlugin::start() {
  // cbMonitor_ doubles as the started flag, so a repeated start() neither installs the kit again
  // nor schedules a second round of tasks.
  if (cbMonitor_)
    return;
  // Also replaces a configuration of the wrong type. The delayed tasks below dereference config()
  // without a check and rely on this.
  if (!config())
    setPluginConfig(CrzCrashBlockMonitorConfig::defaultConfiguration());
  std::shared_ptr<CrzCrashBlockMonitorConfig> settings = config();
  // The thread that calls start() becomes the delivery thread. If it has no task runner,
  // main_runner_ stays null: the automatic reports are not scheduled, and HandOut delivers on the
  // thread it is called from.
  if (!main_runner_ && base::ThreadTaskRunnerHandle::IsSet())
    main_runner_ = base::ThreadTaskRunnerHandle::Get();
  queue();

  cbMonitor_ = std::make_shared<CrzCrashBlockMonitor>();
  // Everything is copied into the monitor before installCrashReporter, which reads the versions
  // and callbacks at that moment.
  cbMonitor_->setAppVersion(settings->appVersion);
  cbMonitor_->setAppShortVersion(settings->appShortVersion);
  cbMonitor_->setDelegate(settings->blockMonitorDelegate);
  cbMonitor_->setOnHandleSignalCallBack(settings->onHandleSignalCallBack);
  cbMonitor_->setOnAppendAdditionalInfoCallBack(settings->onAppendAdditionalInfoCallBack);
  cbMonitor_->setBmConfiguration(settings->blockMonitorConfiguration);
  cbMonitor_->installCrashReporter(settings->enableCrash);
  // The install result needs no check here, because enableBlockMonitor logs and returns when the
  // kit did not install.
  if (settings->enableBlockMonitor)
    cbMonitor_->enableBlockMonitor();

  VigiloPlugin::start();
  delayReportCrash();
  autoClean();
  // Created last, so the monitor and the queue already exist when the first activation arrives.
  activation_observer_ = std::make_unique<ActivationObserver>(weak_from_this());
}

// Waits two seconds, then reports only if the strategy at that moment is 0 or 1. With 2 or more, a
// crash goes out only when reportCrash() is called directly.
void CrzCrashBlockMonitorPlugin::delayReportCrash() {
  if (!main_runner_)
    return;
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  main_runner_->PostDelayedTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak) {
                                  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock();
                                  if (plugin && plugin->config()->reportStrategy <= 1)
                                    plugin->reportCrash();
                                }, weak),
                                base::TimeDelta::FromSeconds(kDelayReportCrashSeconds));
}

// The task uses static helpers and constants alone, so it needs no pointer to the plugin.
void CrzCrashBlockMonitorPlugin::autoClean() {
  queue()->PostDelayedTask(FROM_HERE, base::Bind([] {
                             VigiloPathUtil::autoCleanDiretory(
                                 VigiloPathUtil::crashBlockPluginCachePath(), kAutoCleanTimeout);
                           }),
                           base::TimeDelta::FromSeconds(kAutoCleanSeconds));
}

// Each activation posts its own task, and the strategy is read when that task runs, three seconds
// later. Strategy 0 sends lag of one type from today, 1 sends lag of all types, and any other
// value sends nothing.
void CrzCrashBlockMonitorPlugin::notifyAppEnterForeground() {
  if (!main_runner_)
    return;
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  main_runner_->PostDelayedTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak) {
                                  std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock();
                                  if (!plugin)
                                    return;
                                  const uint32_t strategy = plugin->config()->reportStrategy;
                                  if (strategy == 0)
                                    plugin->reportTodayOneTypeLag();
                                  else if (strategy == 1)
                                    plugin->reportAllLagFile();
                                }, weak),
                                base::TimeDelta::FromSeconds(kActivationReportSeconds));
}

// The five seconds count from the end of the reporting pass, not from upload completion. Issues
// already built carry their bytes in issueData and no longer read the files.
void CrzCrashBlockMonitorPlugin::p_delayRemoveMacLagFiles() {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostDelayedTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak) {
                             if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock()) {
                               VIGILO_LOG(kVigiloLogWarning) << "p_delayRemoveMacLagFiles";
                               plugin->RemoveLagFilesOnQueue();
                             }
                           }, weak),
                           base::TimeDelta::FromSeconds(kRemoveLagFilesSeconds));
}

// Binds a copy of the issue, whose data is shared rather than duplicated, and delivers it on the
// main runner. If the plugin is gone by then, the issue is dropped. Without a main runner the
// delivery happens in place.
void CrzCrashBlockMonitorPlugin::HandOut(const VigiloIssue& issue) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  auto deliver = base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak, VigiloIssue issue) {
    if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
      plugin->reportIssue(issue);
  }, weak, issue);
  if (main_runner_)
    main_runner_->PostTask(FROM_HERE, deliver);
  else
    deliver.Run();
}

// Takes a plain function pointer, so only lambdas without captures fit; operations with arguments
// post their own task. The shared_ptr passed to the step keeps the plugin alive until the step
// returns.
void CrzCrashBlockMonitorPlugin::PostToQueue(void (*step)(std::shared_ptr<CrzCrashBlockMonitorPlugin>)) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak,
                                             void (*step)(std::shared_ptr<CrzCrashBlockMonitorPlugin>)) {
                      if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
                        step(plugin);
                    }, weak, step));
}

void CrzCrashBlockMonitorPlugin::reportCrash() {
  PostToQueue([](std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin) { plugin->ReportCrashOnQueue(); });
}

void CrzCrashBlockMonitorPlugin::ReportCrashOnQueue() {
  if (!CrzCrashBlockFileHandler::hasCrashReport())
    return;
  std::unique_ptr<CrzPendingCrashReportInfo> info = CrzCrashBlockFileHandler::getPendingCrashReportInfo();
  if (!info) {
    VIGILO_LOG(kVigiloLogInfo) << "get crash data nil";
    return;
  }
  // The report stays on disk until its upload succeeds, so a second reportCrash() in the meantime
  // finds the same one and must stop here.
  if (isFileReportIDUploading(info->reportID)) {
    VIGILO_LOG(kVigiloLogInfo) << "report id uploading: " << info->reportID;
    return;
  }
  // Marked before HandOut, so the id is already in the list when completion comes to remove it.
  addReportIDToUploadingArray(info->reportID);
  VigiloIssue issue;
  issue.issueTag = Tag();
  issue.issueID = info->reportID;
  issue.reportType = kCrashReportType;
  issue.dataType = 1;
  // Moves the bytes out of info; copies of the issue made from here on share this one buffer.
  issue.issueData = std::make_shared<const std::string>(std::move(info->crashData));
  VIGILO_LOG(kVigiloLogInfo) << "report crash : " << issue.description();
  HandOut(issue);
}

void CrzCrashBlockMonitorPlugin::reportAllLagFile() {
  reportAllLagFileWithLimitReportCountInOneIssue(kDefaultLimit);
}

void CrzCrashBlockMonitorPlugin::reportAllLagFileWithLimitReportCountInOneIssue(uint32_t limit) {
  reportAllLagFileOnDate(std::string(), limit);
}

void CrzCrashBlockMonitorPlugin::reportAllLagFileOnDate(const std::string& date) {
  reportAllLagFileOnDate(date, kDefaultLimit);
}

// The overloads above end up here, and this one does the posting. The limit caps the ids in one
// issue, not the files in a whole pass.
void CrzCrashBlockMonitorPlugin::reportAllLagFileOnDate(const std::string& date, uint32_t limit) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak,
                                             std::string date, uint32_t limit) {
                      if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
                        plugin->ReportAllLagOnQueue(date, limit);
                    }, weak, date, limit));
}

void CrzCrashBlockMonitorPlugin::ReportAllLagOnQueue(const std::string& date, uint32_t limit) {
  const std::vector<std::shared_ptr<CrzDumpReportTaskData>> tasks =
      CrzDumpReportDataProvider::getAllTypeReportDataWithDate(date);
  // Returning here also skips the delayed removal at the end of the pass.
  if (tasks.empty()) {
    VIGILO_LOG(kVigiloLogInfo) << "no lag can upload";
    return;
  }
  // Checks the level first, so the descriptions are not put together for a message that would not
  // be logged.
  if (VigiloShouldLog(kVigiloLogInfo)) {
    std::ostringstream list;
    for (const auto& task : tasks)
      list << task->description() << "\n";
    VIGILO_LOG(kVigiloLogInfo) << "report lag on date: " << date << ", limit: " << limit
                               << " report data:\n " << list.str();
  }
  // Issues for all tasks are built, and their ids marked as uploading, before the first one is
  // handed out.
  std::vector<VigiloIssue> issues;
  for (const auto& task : tasks) {
    if (task->m_uploadFilesArray.empty())
      continue;
    std::vector<VigiloIssue> built = getVigiloIssueFromReportTaskData(*task, limit, kLagReportType, false);
    issues.insert(issues.end(), built.begin(), built.end());
  }
  for (const VigiloIssue& issue : issues) {
    VIGILO_LOG(kVigiloLogInfo) << "report dump : " << issue.description();
    HandOut(issue);
  }
  // Reached even when no issue was built, for example because all ids were already uploading. The
  // removal works by dump type, so it also covers files that this pass did not put into an issue.
  p_delayRemoveMacLagFiles();
}

void CrzCrashBlockMonitorPlugin::reportTodayOneTypeLag() {
  reportTodayOneTypeLagWithlimitUploadConfig(std::string());
}

void CrzCrashBlockMonitorPlugin::reportTodayOneTypeLagWithlimitUploadConfig(const std::string& limit_types) {
  reportTodayOneTypeLagWithlimitUploadConfig(limit_types, kDefaultLimit);
}

void CrzCrashBlockMonitorPlugin::reportTodayOneTypeLagWithlimitUploadConfig(const std::string& limit_types,
                                                                            uint32_t limit) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak,
                                             std::string limit_types, uint32_t limit) {
                      if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
                        plugin->ReportTodayOneTypeOnQueue(limit_types, limit);
                    }, weak, limit_types, limit));
}

// Sends a single issue at most. The list is cut to the limit first, so the batching in
// getVigiloIssueFromReportTaskData has nothing left over for a second one.
void CrzCrashBlockMonitorPlugin::ReportTodayOneTypeOnQueue(const std::string& limit_types,
                                                           uint32_t limit) {
  std::shared_ptr<CrzDumpReportTaskData> task =
      CrzDumpReportDataProvider::getTodayOneReportDataWithLimitType(limit_types);
  if (!task || task->m_uploadFilesArray.empty()) {
    VIGILO_LOG(kVigiloLogInfo) << "no lag can upload";
    return;
  }
  const size_t found = task->m_uploadFilesArray.size();
  // The min keeps the end iterator in range: with 5 files, a limit of 3 keeps the first 3 and a
  // limit of 10 keeps all 5. A limit of 0 keeps none, and no issue is built.
  std::vector<std::string> kept(task->m_uploadFilesArray.begin(),
                                task->m_uploadFilesArray.begin() + std::min<size_t>(limit, found));
  VIGILO_LOG(kVigiloLogInfo) << "report today one type: " << limit_types << ",limit: " << limit
                             << ", limitFilesCount: " << kept.size() << ", filesCount: " << found;
  task->m_uploadFilesArray = kept;
  for (const VigiloIssue& issue : getVigiloIssueFromReportTaskData(*task, limit, kLagReportType, false)) {
    VIGILO_LOG(kVigiloLogInfo) << "report dump : " << issue.description();
    HandOut(issue);
  }
}

void CrzCrashBlockMonitorPlugin::reportOneTypeLag(uint64_t dump_type, const std::string& date) {
  reportOneTypeLag(dump_type, date, kDefaultLimit);
}

void CrzCrashBlockMonitorPlugin::reportOneTypeLag(uint64_t dump_type,
                                                  const std::string& date,
                                                  uint32_t limit) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak,
                                             uint64_t dump_type, std::string date, uint32_t limit) {
                      if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
                        plugin->ReportOneTypeOnQueue(dump_type, date, limit);
                    }, weak, dump_type, date, limit));
}

// Unlike the pass over all types, this one schedules no removal, so files that got into no issue
// stay for a later call.
void CrzCrashBlockMonitorPlugin::ReportOneTypeOnQueue(uint64_t dump_type,
                                                      const std::string& date,
                                                      uint32_t limit) {
  VIGILO_LOG(kVigiloLogInfo) << "report lag one type " << dump_type << " on date " << date
                             << " limit: " << limit;
  const std::vector<std::shared_ptr<CrzDumpReportTaskData>> tasks =
      CrzDumpReportDataProvider::getReportDataWithType(dump_type, date);
  if (tasks.empty()) {
    VIGILO_LOG(kVigiloLogInfo) << "no lag can upload";
    return;
  }
  for (const auto& task : tasks) {
    // A task without files needs no check of its own, since the builder returns an empty list for
    // it.
    for (const VigiloIssue& issue : getVigiloIssueFromReportTaskData(*task, limit, kLagReportType, false)) {
      VIGILO_LOG(kVigiloLogInfo) << "report dump : " << issue.description();
      HandOut(issue);
    }
  }
}

// Turns a task's ids into issues and marks each id it uses as uploading. With quick_upload every
// id gets its own issue; otherwise ids are grouped, up to limit per issue. A call yields at most
// two issues in the first mode and three in the second, and ids beyond that stay unmarked for a
// later pass.
std::vector<VigiloIssue> CrzCrashBlockMonitorPlugin::getVigiloIssueFromReportTaskData(
    const CrzDumpReportTaskData& task,
    uint32_t limit,
    int32_t report_type,
    bool quick_upload) {
  std::vector<VigiloIssue> issues;
  // Needs a non-empty list because of front(). issueID names just the first id; the full list and
  // the dump type travel in customInfo, where CompleteOnQueue reads them back under the same keys.
  auto make_issue = [&](const std::vector<std::string>& ids, std::shared_ptr<const std::string> data) {
    VigiloIssue issue;
    issue.issueTag = Tag();
    issue.issueID = ids.front();
    issue.reportType = report_type;
    issue.dataType = 1;
    issue.issueData = std::move(data);
    auto info = std::make_shared<base::DictionaryValue>();
    info->SetInteger("filecount", static_cast<int>(ids.size()));
    // Stored as a double because base values have no 64-bit integer; types such as 2001 are exact
    // in a double.
    info->SetDouble("dumptype", static_cast<double>(task.m_dumpType));
    auto id_list = std::make_unique<base::ListValue>();
    id_list->AppendStrings(ids);
    info->Set("reportID", std::move(id_list));
    issue.customInfo = info;
    issues.push_back(issue);
  };
  std::vector<std::string> batch;
  auto close_batch = [&] {
    // Keeps make_issue from seeing an empty list. It also covers a limit of 0, where the check in
    // the loop asks to close a batch before the first id is in.
    if (batch.empty())
      return;
    make_issue(batch, std::make_shared<const std::string>(
                          CrzCrashBlockFileHandler::getLagDataWithReportIDArray(batch, task.m_dumpType)));
    batch.clear();
  };
  for (const std::string& id : task.m_uploadFilesArray) {
    // A full batch is closed when the next id arrives, not when it fills up. With a limit of 3,
    // the fourth id closes the first batch and then opens the second.
    if (!quick_upload && batch.size() >= limit)
      close_batch();
    if (id.empty())
      continue;
    // Besides ids from earlier passes, this skips an id repeated within the same list, as its
    // first occurrence has been marked by then.
    if (isFileReportIDUploading(id)) {
      VIGILO_LOG(kVigiloLogInfo) << "report id uploading: " << id;
      continue;
    }
    addReportIDToUploadingArray(id);
    if (quick_upload) {
      std::unique_ptr<std::string> bytes =
          CrzCrashBlockFileHandler::getLagDataWithReportID(id, task.m_dumpType);
      // When the bytes cannot be read, the issue still goes out with null data, so its completion
      // can release the id.
      make_issue({id}, bytes ? std::shared_ptr<const std::string>(std::move(bytes)) : nullptr);
    } else {
      batch.push_back(id);
    }
    // With a limit of 3 and ten ids, the seventh closes the second batch, is added to a third, and
    // the loop ends. The call below then closes that third issue with the seventh id alone; ids
    // eight to ten are not touched.
    if (issues.size() >= 2)
      break;
  }
  // Sends the last, partly filled batch, whose ids are already marked as uploading.
  if (!quick_upload)
    close_batch();
  return issues;
}

// Asks the file handler directly on the caller's thread, without going through the queue.
bool CrzCrashBlockMonitorPlugin::hasCrashReport() const {
  return CrzCrashBlockFileHandler::hasCrashReport();
}

bool CrzCrashBlockMonitorPlugin::isFileReportIDUploading(const std::string& report_id) const {
  std::lock_guard<std::mutex> hold(uploading_lock_);
  return std::find(uploadingFileIDArray_.begin(), uploadingFileIDArray_.end(), report_id) !=
         uploadingFileIDArray_.end();
}

void CrzCrashBlockMonitorPlugin::addReportIDToUploadingArray(const std::string& report_id) {
  // The lookup takes the same mutex, which is not recursive, so it has to finish before the lock
  // below is taken.
  if (report_id.empty() || isFileReportIDUploading(report_id))
    return;
  {
    std::lock_guard<std::mutex> hold(uploading_lock_);
    uploadingFileIDArray_.push_back(report_id);
  }
  VIGILO_LOG(kVigiloLogInfo) << "add file report id uploading: " << report_id;
}

void CrzCrashBlockMonitorPlugin::removeReportIDFromUploadingArray(const std::string& report_id) {
  if (report_id.empty())
    return;
  {
    std::lock_guard<std::mutex> hold(uploading_lock_);
    // Drops every copy of the id, and changes nothing when the id is absent, so releasing an id
    // twice does no harm.
    uploadingFileIDArray_.erase(
        std::remove(uploadingFileIDArray_.begin(), uploadingFileIDArray_.end(), report_id),
        uploadingFileIDArray_.end());
  }
  VIGILO_LOG(kVigiloLogInfo) << "remove file report id from uploading array: " << report_id;
}

// Returns a copy made under the lock, so the caller can walk it while the queue goes on changing
// the list.
std::vector<std::string> CrzCrashBlockMonitorPlugin::uploadingFileIDArray() const {
  std::lock_guard<std::mutex> hold(uploading_lock_);
  return uploadingFileIDArray_;
}

// Moves the result to the queue, so files are deleted in turn with the passes that read them,
// whichever thread reports completion.
void CrzCrashBlockMonitorPlugin::reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) {
  std::weak_ptr<CrzCrashBlockMonitorPlugin> weak = weak_from_this();
  queue()->PostTask(FROM_HERE, base::Bind([](std::weak_ptr<CrzCrashBlockMonitorPlugin> weak,
                                             VigiloIssue issue, bool success) {
                      if (std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin = weak.lock())
                        plugin->CompleteOnQueue(issue, success);
                    }, weak, issue, success));
}

// Finishes an upload: success deletes the stored files, and success or failure releases the ids.
// After a failure the files stay, so a later pass can pick them up again.
void CrzCrashBlockMonitorPlugin::CompleteOnQueue(const VigiloIssue& issue, bool success) {
  VIGILO_LOG(kVigiloLogInfo) << (success ? "report issuse success: " : "report issuse failed: ")
                             << issue.description();
  // Ids of another plugin's issue mean nothing to this plugin's file handler, so such an issue is
  // turned away before any deletion.
  if (issue.issueTag != Tag()) {
    VIGILO_LOG(kVigiloLogError) << "the issue is not my duty";
    return;
  }
  // A crash issue carries a single report and is settled by issueID alone; it has no customInfo to
  // read.
  if (issue.reportType == kCrashReportType) {
    if (success) {
      VIGILO_LOG(kVigiloLogInfo) << "delete crash: reportID: " << issue.issueID;
      CrzCrashBlockFileHandler::deleteCrashDataWithReportID(issue.issueID);
    }
    removeReportIDFromUploadingArray(issue.issueID);
    return;
  }
  if (!issue.customInfo) {
    VIGILO_LOG(kVigiloLogError) << "no custom info, have error";
    return;
  }
  double dump_type = 0;
  const base::ListValue* id_list = nullptr;
  const bool has_type = issue.customInfo->GetDouble("dumptype", &dump_type);
  const bool has_ids = issue.customInfo->GetList("reportID", &id_list);
  std::vector<std::string> ids;
  if (has_ids) {
    for (size_t i = 0; i < id_list->GetSize(); ++i) {
      std::string id;
      // Entries that are not strings are left out instead of being passed on as empty ids.
      if (id_list->GetString(i, &id))
        ids.push_back(id);
    }
  }
  if (success) {
    VIGILO_LOG(kVigiloLogInfo) << "delete lag: dumpType: " << static_cast<int>(dump_type)
                               << ", reportIDS: " << IdList(ids);
  }
  // Deletion needs both the id and its dump type, so a missing key or an empty list ends the work
  // here.
  if (!has_type || !has_ids || ids.empty())
    return;
  // Settles the whole batch alike: for three ids and a failed upload, three ids are released and
  // no file is deleted.
  for (const std::string& id : ids) {
    if (success)
      CrzCrashBlockFileHandler::deleteLagDataWithReportID(id, static_cast<uint64_t>(dump_type));
    removeReportIDFromUploadingArray(id);
  }
}

// Does the same removal as p_delayRemoveMacLagFiles, but without the five-second wait.
void CrzCrashBlockMonitorPlugin::removeOtherLagIssueFilesForMac() {
  PostToQueue([](std::shared_ptr<CrzCrashBlockMonitorPlugin> plugin) { plugin->RemoveLagFilesOnQueue(); });
}

// Deletes stored lag files of the listed types, whether or not they were uploaded; crash reports
// are not touched.
void CrzCrashBlockMonitorPlugin::RemoveLagFilesOnQueue() {
  for (uint64_t dump_type : kRemovedDumpTypes) {
    const std::vector<std::string> ids = CrzCrashBlockFileHandler::getLagReportIDWithType(dump_type, "");
    VIGILO_LOG(kVigiloLogWarning) << "removeOtherLag, dtype:" << dump_type
                                  << ", reportArrCount:" << ids.size();
    for (const std::string& id : ids) {
      CrzCrashBlockFileHandler::deleteLagDataWithReportID(id, dump_type);
      // Releases the id along with its file. If an upload of that id is still running, its
      // completion later finds nothing to remove from the list.
      removeReportIDFromUploadingArray(id);
    }
  }
}

// Has no effect before start(); until then the versions belong in the configuration, which start()
// copies into the monitor.
void CrzCrashBlockMonitorPlugin::resetAppFullVersion(const std::string& full,
                                                     const std::string& short_version) {
  if (cbMonitor_)
    cbMonitor_->resetAppFullVersion(full, short_version);
}

// Like the stop and CPU tracking calls that follow, this is ignored before start(), and the
// monitor in turn ignores it while the detector is not enabled.
void CrzCrashBlockMonitorPlugin::startBlockMonitor() {
  if (cbMonitor_)
    cbMonitor_->startBlockMonitor();
}

void CrzCrashBlockMonitorPlugin::stopBlockMonitor() {
  if (cbMonitor_)
    cbMonitor_->stopBlockMonitor();
}

void CrzCrashBlockMonitorPlugin::startTrackCPU() {
  if (cbMonitor_)
    cbMonitor_->startTrackCPU();
}

void CrzCrashBlockMonitorPlugin::stopTrackCPU() {
  if (cbMonitor_)
    cbMonitor_->stopTrackCPU();
}

// False can also mean that the plugin was not started or the detector not enabled, not just that
// the CPU use is fine.
bool CrzCrashBlockMonitorPlugin::isBackgroundCPUTooSmall() const {
  return cbMonitor_ && cbMonitor_->isBackgroundCPUTooSmall();
}

std::string CrzCrashBlockMonitorPlugin::generateLiveReportWithDumpType(uint64_t dump_type,
                                                                       const std::string& reason,
                                                                       bool self_defined_path) {
  // An empty string tells the caller that the plugin has not been started and no report was made.
  if (!cbMonitor_)
    return std::string();
  return cbMonitor_->generateLiveReportWithDumpType(dump_type, reason, self_defined_path);
}
