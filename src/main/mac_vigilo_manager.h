// MacVigiloManager: switches the monitor framework (Vigilo) on after the
// first login, turns its crash and stall reports into text files beside
// the log files, and uploads each one as a zip archive in a multipart form
// to the family's log-upload service (log_upload_settings.h):
//
//   macvigilo::startVigilo();   // once, after the first login (thread 0)
//
// <log folder>/Crash/<report id>_crash.txt   a crash report (indented JSON)
// <log folder>/Block/<GUID>_Block.txt        a stall report
// <report folder>/<rid>_crash.zip            the upload archive, removed
//                                            after the upload attempt
//
// A crash report leaves the framework only once the service acknowledged
// its upload (HTTP 200 with {"ret": 0}); a failed upload keeps it for the
// next start. Each start tries the oldest report the service has not yet
// refused CrashUploadTries::kMaxRefusals times, so one it always refuses
// gives way to the newer ones (and goes with the monitor's age-based
// clean-up, counted from its creation). A stall issue is confirmed to the framework with the
// upload's outcome, so its dumps are deleted only after an acknowledged
// upload. Uploads go over TLS verified against the process's trusted
// roots.
//
// With the developer setting "K_MAC_VIGILO_MEMORY_STAT" on (read like the
// others) the memory statistics plugin runs too: a run killed in the
// foreground is reported at the next start into
// <log folder>/MemoryStat/<launch time>_MemoryStat.json (not uploaded).
//
// The monitor runs unless "K_MAC_VIGILO_DISABLE" is set: in the user
// defaults (updateIsDisable) or in the environment (any value but "", "0"
// and "false"). There is no application sandbox on this system.
//
// Threading: startVigilo and stopVigilo on client thread 0; crash handling,
// the delayed uploads and request building on the serial queue
// "qafvigilo.report"; the plugin listener on the framework's main queue.

#ifndef MAIN_MAC_VIGILO_MANAGER_H_
#define MAIN_MAC_VIGILO_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Vigilo/CrzMemoryStat/Main/crz_memory_stat_plugin.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_plugin.h"
#include "base/callback.h"
#include "base/memory/ref_counted.h"

namespace base {
class SingleThreadTaskRunner;
class Thread;
}  // namespace base

class CrzCrashBlockMonitorPlugin;

namespace macvigilo {

// One upload, ready to send.
struct LogUploadRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What the service answered.
struct LogUploadResult {
  bool acknowledged = false;
  long status = 0;
  std::string error;
};

// Sends |request| as an HTTPS POST (verified TLS, no redirects, 30 s to
// connect, 120 s in all). Blocking.
LogUploadResult PostLogUpload(const LogUploadRequest& request);

}  // namespace macvigilo

class MacVigiloManager final : public VigiloAdapterDelegate,
                               public VigiloPluginListenerDelegate,
                               public CrzMemoryStatPluginDelegate,
                               public std::enable_shared_from_this<MacVigiloManager> {
 public:
  static constexpr char kDisableKey[] = "K_MAC_VIGILO_DISABLE";
  // Developer setting: turns the main-thread stall detector on (it is off
  // otherwise), read like kDisableKey.
  static constexpr char kBlockMonitorKey[] = "K_MAC_VIGILO_BLOCK_MONITOR";
  // Developer setting: runs the memory statistics plugin (off otherwise;
  // it costs a backtrace per kept allocation).
  static constexpr char kMemoryStatKey[] = "K_MAC_VIGILO_MEMORY_STAT";
  static constexpr char kCrashChannel[] = "10014";
  static constexpr char kBlockChannel[] = "10009";
  static constexpr char kCrashBoundary[] = "---lumora_crash_boundary";
  static constexpr char kBlockBoundary[] = "---lumora_log_boundary";
  static constexpr int kReportDelaySeconds = 4;

  static std::shared_ptr<MacVigiloManager> sharedInstance();
  // Stores the flag under "K_MAC_VIGILO_DISABLE" in the user defaults.
  static void updateIsDisable(bool disabled);
  static bool isDisabled();
  static bool isBlockMonitorOn();
  static bool isMemoryStatOn();
  static std::string memoryStatReportDirPath();
  static std::string p_logDirPath();
  static std::string crashReportDirPath();
  static std::string blockReportDirPath();
  static void dbg_printVigiloPath();
  static void dbg_doZipTest();

  // The process uses sharedInstance(); tests make their own.
  MacVigiloManager();
  ~MacVigiloManager() override;
  MacVigiloManager(const MacVigiloManager&) = delete;
  MacVigiloManager& operator=(const MacVigiloManager&) = delete;

  void installVigilo();
  void startVigilo();
  void stopVigilo();
  void handlerCrash();
  void handleBlock();
  void handlerBlock(const VigiloIssue& issue);
  // Writes a memory statistics report beside the logs and confirms it.
  void handlerMemoryStat(const VigiloIssue& issue);
  using UploadDone = base::Callback<void(const macvigilo::LogUploadResult&)>;
  // Uploads |path| on the report queue |seconds| later; |done| runs there
  // with the service's answer.
  void reportCrash(const std::string& path, int seconds, UploadDone done);
  void reportBlock(const std::string& path, int seconds, UploadDone done);
  bool p_ensureDirectoryPath(const std::string& path);
  std::string p_report_boundary() const;

  void addFormString(std::string* body, const std::string& name, const std::string& value) const;
  void addFormString(std::string* body,
                     const std::string& name,
                     const std::string& value,
                     bool is_end) const;
  // False when the file cannot be read.
  bool addFormFile(std::string* body,
                   const std::string& file_path,
                   const std::string& name,
                   const std::string& file_name,
                   bool is_end) const;
  // Null when the archive is missing or there is no upload host.
  std::unique_ptr<macvigilo::LogUploadRequest> genLumoraLogUploadTask(
      const std::string& channel,
      const std::string& vid,
      const std::string& name,
      const std::string& log_path,
      const std::string& file_name,
      const std::string& rid,
      const std::map<std::string, std::string>& context);
  // Zips and uploads |file_path|; not acknowledged (status 0) when it
  // never reached the service.
  macvigilo::LogUploadResult startRequest(const std::string& file_path, const std::string& channel);
  // "<UUID>-<seconds>-<n>", n counting from 1 in the process.
  static std::string newRid();

  // VigiloAdapterDelegate: every level is wanted, and the line is dropped.
  bool vigiloShouldLog(int32_t level) override;
  void vigiloLog(int32_t level,
                 const std::string& module,
                 const std::string& file,
                 int line,
                 const std::string& function,
                 const std::string& message) override;
  // VigiloPluginListenerDelegate:
  void onReportIssue(const VigiloIssue& issue) override;
  // CrzMemoryStatPluginDelegate:
  void onMemoryStatPluginHasError(CrzMemoryStatPlugin* plugin, uint32_t error_code) override;

  const std::shared_ptr<CrzCrashBlockMonitorPlugin>& monitorPlugin() const { return monitorPlugin_; }
  // Null unless the memory statistics setting was on at install.
  const std::shared_ptr<CrzMemoryStatPlugin>& memoryStatPlugin() const { return memoryStatPlugin_; }
  scoped_refptr<base::SingleThreadTaskRunner> reportQueue();

  // Tests: the log folder, the report queue, the upload host and the
  // plugin's queues in place of the process's.
  void SetLogDirForTesting(const std::string& dir) { log_dir_for_testing_ = dir; }
  void SetReportQueueForTesting(scoped_refptr<base::SingleThreadTaskRunner> queue);
  void SetUploadHostForTesting(const std::string& host) { upload_host_ = host; }
  void SetPluginRunnersForTesting(scoped_refptr<base::SingleThreadTaskRunner> main_runner,
                                  scoped_refptr<base::SingleThreadTaskRunner> queue);

 private:
  std::string LogDir() const;
  std::string CrashDir() const;
  std::string BlockDir() const;
  std::string MemoryStatDir() const;
  void LoadUploadHost();
  void ScheduleUpload(const std::string& path,
                      int seconds,
                      const std::string& boundary,
                      const std::string& channel,
                      UploadDone done);
  // The pending crash reports the service has not refused too often,
  // oldest first.
  std::vector<std::string> UploadableCrashReportIDs(const std::vector<std::string>& pending_ids) const;
  // Beside the crash kit's reports, in the monitor's cache folder.
  static std::string UploadTriesPath();

  std::shared_ptr<CrzCrashBlockMonitorPlugin> monitorPlugin_;
  std::shared_ptr<CrzMemoryStatPlugin> memoryStatPlugin_;
  std::unique_ptr<base::Thread> report_thread_;
  scoped_refptr<base::SingleThreadTaskRunner> reportQueue_;
  // Set on the report queue before each request is built.
  std::string report_boundary_;
  std::string upload_host_;
  bool upload_host_loaded_ = false;
  std::string log_dir_for_testing_;
  scoped_refptr<base::SingleThreadTaskRunner> plugin_main_for_testing_;
  scoped_refptr<base::SingleThreadTaskRunner> plugin_queue_for_testing_;
};

#endif  // MAIN_MAC_VIGILO_MANAGER_H_
