// CrzCrashBlockMonitorPlugin: the monitor framework's plugin for crashes
// and main-thread stalls ("lag"), tag "VigiloCrashBlock". It owns the crash
// and stall monitor, turns the pending crash report and stored stall dumps
// into VigiloIssue records for the listener (crash: report type 1, the
// report as indented JSON; stall: type 2, up to three dumps per issue with
// "filecount", "dumptype" and "reportID" in customInfo), remembers which
// report ids are out for upload, and deletes a crash report or the dumps of
// an issue only when the owner confirms its upload succeeded.
//
//   auto config = CrzCrashBlockMonitorConfig::defaultConfiguration();
//   config->enableBlockMonitor = false;
//   config->reportStrategy = 2;               // the owner reports
//   auto plugin = std::make_shared<CrzCrashBlockMonitorPlugin>();
//   plugin->setPluginConfig(config);
//   plugin->setupPluginListener(owner);
//   plugin->start();                           // installs the crash kit
//   plugin->reportAllLagFile();                // issues reach owner->onReportIssue
//
// Report strategies: 0 and 1 report the pending crash 2 s after start; on
// each activation 3 s later, 0 reports today's most urgent stall type and
// 1 every stall dump; 2 and above report nothing by themselves. Ten seconds
// after start files older than ten days are removed from the CrashBlock
// folder.
//
// Threading: start() on the main thread, whose task runner becomes "the
// main queue": issues reach the listener there, one task per issue in the
// order built. Report building, confirmations, removals and the clean-up
// run on the plugin's serial queue "vigilo.crashblock".

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_PLUGIN_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor.h"
#include "Vigilo/Vigilo/Util/vigilo_plugin.h"
#include "base/memory/ref_counted.h"

namespace base {
class SingleThreadTaskRunner;
class Thread;
}  // namespace base

class CrzDumpReportTaskData;

class CrzCrashBlockMonitorConfig final : public VigiloPluginConfig {
 public:
  static std::shared_ptr<CrzCrashBlockMonitorConfig> defaultConfiguration();

  std::string appVersion;
  std::string appShortVersion;
  bool enableCrash = true;
  bool enableBlockMonitor = true;
  std::weak_ptr<CrzCrashBlockMonitorDelegate> blockMonitorDelegate;
  crash_kit::SignalCallback onHandleSignalCallBack = nullptr;
  crash_kit::OnCrashCallback onAppendAdditionalInfoCallBack = nullptr;
  std::shared_ptr<CrzBlockMonitorConfiguration> blockMonitorConfiguration =
      CrzBlockMonitorConfiguration::defaultConfig();
  uint32_t reportStrategy = 0;
};

class CrzCrashBlockMonitorPlugin final
    : public VigiloPlugin,
      public std::enable_shared_from_this<CrzCrashBlockMonitorPlugin> {
 public:
  static constexpr int32_t kCrashReportType = 1;
  static constexpr int32_t kLagReportType = 2;
  static constexpr uint32_t kDefaultLimit = 3;

  static std::string Tag();

  CrzCrashBlockMonitorPlugin();
  ~CrzCrashBlockMonitorPlugin() override;

  // VigiloPlugin:
  void start() override;
  void reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) override;
  void removeOtherLagIssueFilesForMac() override;
  std::string getTag() const override;

  void reportCrash();
  void reportAllLagFile();
  void reportAllLagFileWithLimitReportCountInOneIssue(uint32_t limit);
  void reportAllLagFileOnDate(const std::string& date);
  void reportAllLagFileOnDate(const std::string& date, uint32_t limit);
  void reportTodayOneTypeLag();
  void reportTodayOneTypeLagWithlimitUploadConfig(const std::string& limit_types);
  void reportTodayOneTypeLagWithlimitUploadConfig(const std::string& limit_types, uint32_t limit);
  void reportOneTypeLag(uint64_t dump_type, const std::string& date);
  void reportOneTypeLag(uint64_t dump_type, const std::string& date, uint32_t limit);
  // Runs on the caller's thread; marks the ids it hands out as uploading.
  std::vector<VigiloIssue> getVigiloIssueFromReportTaskData(const CrzDumpReportTaskData& task,
                                                            uint32_t limit,
                                                            int32_t report_type,
                                                            bool quick_upload);
  bool hasCrashReport() const;

  bool isFileReportIDUploading(const std::string& report_id) const;
  void addReportIDToUploadingArray(const std::string& report_id);
  void removeReportIDFromUploadingArray(const std::string& report_id);
  std::vector<std::string> uploadingFileIDArray() const;

  void resetAppFullVersion(const std::string& full, const std::string& short_version);
  void startBlockMonitor();
  void stopBlockMonitor();
  void startTrackCPU();
  void stopTrackCPU();
  bool isBackgroundCPUTooSmall() const;
  std::string generateLiveReportWithDumpType(uint64_t dump_type,
                                             const std::string& reason,
                                             bool self_defined_path);

  const std::shared_ptr<CrzCrashBlockMonitor>& cbMonitor() const { return cbMonitor_; }

  // Tests: the main queue and the plugin queue, before start().
  void SetTaskRunnersForTesting(scoped_refptr<base::SingleThreadTaskRunner> main_runner,
                                scoped_refptr<base::SingleThreadTaskRunner> queue);
  // The application's activation, as the notification delivers it.
  void notifyAppEnterForeground();

 private:
  class ActivationObserver;

  std::shared_ptr<CrzCrashBlockMonitorConfig> config() const;
  scoped_refptr<base::SingleThreadTaskRunner> queue();
  void PostToQueue(void (*step)(std::shared_ptr<CrzCrashBlockMonitorPlugin>));
  void HandOut(const VigiloIssue& issue);
  void delayReportCrash();
  void autoClean();
  void p_delayRemoveMacLagFiles();

  void ReportCrashOnQueue();
  void ReportAllLagOnQueue(const std::string& date, uint32_t limit);
  void ReportTodayOneTypeOnQueue(const std::string& limit_types, uint32_t limit);
  void ReportOneTypeOnQueue(uint64_t dump_type, const std::string& date, uint32_t limit);
  void CompleteOnQueue(const VigiloIssue& issue, bool success);
  void RemoveLagFilesOnQueue();

  std::shared_ptr<CrzCrashBlockMonitor> cbMonitor_;
  mutable std::mutex uploading_lock_;
  std::vector<std::string> uploadingFileIDArray_;
  std::unique_ptr<base::Thread> pluginReportQueue_;
  scoped_refptr<base::SingleThreadTaskRunner> queue_runner_;
  scoped_refptr<base::SingleThreadTaskRunner> main_runner_;
  std::unique_ptr<ActivationObserver> activation_observer_;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_PLUGIN_H_
