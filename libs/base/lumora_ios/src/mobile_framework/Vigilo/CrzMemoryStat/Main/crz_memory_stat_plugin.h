// CrzMemoryStatPlugin: the monitor framework's plugin for memory
// statistics, tag "MemoryStat". While it runs, the memory logger keeps
// every live allocation with its stack in the files of this launch's
// record directory. A run that ends in the foreground for no reason the
// last-run analyzer knows (reboot type 10: killed, most likely for its
// memory) is reported at the next launch: two seconds after init the
// plugin turns that run's files into a JSON report and hands it to the
// listener as an issue (data type 1, id = the record's launch time). A
// run that stops normally deletes its record; a report does not.
//
//   auto plugin = CrzMemoryStatPlugin::create();   // schedules the report
//   plugin->setDelegate(owner);                    // weak
//   builder->addPlugin(plugin);                    // the logger finds it
//   Vigilo::sharedInstance()->addVigiloBuilder(builder);
//   plugin->start();                               // logging for this launch
//   ...
//   plugin->stop();                                // record and files gone
//
// Nothing in the application creates it unless a developer switches it on
// (the monitor manager's setting); its cost is a backtrace per kept
// allocation.
//
// Threading: create(), start(), stop() and the record and thread
// operations on the owner's thread, whose task runner is "the main queue"
// (the delegate's custom info is read and issues are handed out there).
// The report is built on the serial queue "vigilo.memorystat". The logger
// calls setCurrentRecordInvalid() and reportError() from its writing
// thread; the plugin's state sits behind one lock, never held while the
// logger is switched off.

#ifndef VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_STAT_PLUGIN_H_
#define VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_STAT_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vigilo/CrzMemoryStat/Main/crz_memory_record_manager.h"
#include "Vigilo/Vigilo/Util/vigilo_plugin.h"
#include "base/memory/ref_counted.h"

namespace base {
class DictionaryValue;
class SingleThreadTaskRunner;
class Thread;
}  // namespace base

class CrzMemoryStatConfig final : public VigiloPluginConfig {
 public:
  static std::shared_ptr<CrzMemoryStatConfig> defaultConfiguration();

  // Allocations of at least this many bytes are always recorded; smaller
  // ones only with an application frame near the top of their stack.
  int32_t skipMinMallocSize = 4096;
  // Frames after the first searched for an application frame.
  int32_t skipMaxStackDepth = 8;
};

class CrzMemoryStatPlugin;

class CrzMemoryStatPluginDelegate {
 public:
  // Pairs added to the report's head, each value as its description text;
  // null for none.
  virtual std::unique_ptr<base::DictionaryValue> onMemoryStatPluginGetCustomInfo(CrzMemoryStatPlugin* plugin) {
    return nullptr;
  }
  // Every error of the memory logger (its codes; 17 and 18 from its
  // consistency checks). May come from the logger's writing thread.
  virtual void onMemoryStatPluginHasError(CrzMemoryStatPlugin* plugin, uint32_t error_code) = 0;

 protected:
  virtual ~CrzMemoryStatPluginDelegate() = default;
};

class CrzMemoryStatPlugin final : public VigiloPlugin, public std::enable_shared_from_this<CrzMemoryStatPlugin> {
 public:
  static constexpr int64_t kDelayReportSeconds = 2;

  static std::string Tag();
  // A plugin after init().
  static std::shared_ptr<CrzMemoryStatPlugin> create();

  CrzMemoryStatPlugin();
  ~CrzMemoryStatPlugin() override;

  // Loads the records, completes the last run's record with its user
  // scene and schedules its report. Once, after construction.
  void init();

  // VigiloPlugin:
  void start() override;
  void stop() override;
  void reportIssueCompleteWithIssue(const VigiloIssue& issue, bool success) override;
  std::string getTag() const override;

  void setDelegate(std::weak_ptr<CrzMemoryStatPluginDelegate> delegate);

  // The report of |record| handed to the listener on this thread and
  // returned; null (nothing handed out) without a record or report data.
  std::unique_ptr<VigiloIssue> uploadReport(const std::shared_ptr<MemoryRecordInfo>& record,
                                            const base::DictionaryValue* custom_info);
  void deplayTryReportOOMInfo();

  std::vector<std::shared_ptr<MemoryRecordInfo>> recordList() const;
  std::shared_ptr<MemoryRecordInfo> recordOfLastRun() const;
  std::shared_ptr<MemoryRecordInfo> currentRecord() const;
  std::shared_ptr<MemoryRecordInfo> recordByLaunchTime(uint64_t launch_time) const;
  void deleteRecord(const std::shared_ptr<MemoryRecordInfo>& record);
  void deleteAllRecords();
  // Deletes the current record (list entry and directory), so that a run
  // whose logging failed is never reported.
  void setCurrentRecordInvalid();
  void reportError(uint32_t error_code);

  void addTagToCurrentThread(const std::string& name);
  void removeTagOfCurrentThread();
  uint32_t getMemoryUsageOfCurrentThread() const;

  // Tests: the main queue and the report queue, before init().
  void SetTaskRunnersForTesting(scoped_refptr<base::SingleThreadTaskRunner> main_runner,
                                scoped_refptr<base::SingleThreadTaskRunner> queue);

 private:
  std::shared_ptr<CrzMemoryStatConfig> config() const;
  VigiloIssue IssueOf(const MemoryRecordInfo& record, const std::string& report) const;
  void ReportLastRunOnQueue(std::shared_ptr<base::DictionaryValue> custom_info);

  mutable std::mutex lock_;
  std::unique_ptr<CrzMemoryRecordManager> manager_;
  std::shared_ptr<MemoryRecordInfo> last_run_record_;
  std::shared_ptr<MemoryRecordInfo> current_record_;
  std::weak_ptr<CrzMemoryStatPluginDelegate> delegate_;
  std::unique_ptr<base::Thread> pluginReportQueue_;
  scoped_refptr<base::SingleThreadTaskRunner> queue_runner_;
  scoped_refptr<base::SingleThreadTaskRunner> main_runner_;
};

#endif  // VIGILO_CRZMEMORYSTAT_MAIN_CRZ_MEMORY_STAT_PLUGIN_H_
