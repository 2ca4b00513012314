// CrzCrashBlockMonitor joins the crash kit and the main-thread stall
// detector: it installs the kit with the monitors, versions and callbacks
// the plugin's configuration asks for, turns the stall dump a killed run
// left into a dump of type 2010, starts the stall detector as its delegate,
// tells the last-run analyzer about crashes and about stalls that may end
// in the process being killed, and passes the detector's notifications on
// to its own delegate.
//
//   auto monitor = std::make_shared<CrzCrashBlockMonitor>();
//   monitor->setAppVersion("4.1.0.12");
//   monitor->setAppShortVersion("4.1");
//   monitor->installCrashReporter(/*enable_crash=*/true);   // kit monitors 239
//
// The kit's inner signal callback records the crash with the last-run
// analyzer from inside the crash handler (async-signal-safe).
//
// Threading: installed on the caller's (main) thread; the detector's
// notifications arrive on its own thread and are forwarded there.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_H_

#include <cstdint>
#include <memory>
#include <string>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"
#include "crash_kit/crash_kit.h"

// Every operation is optional.
class CrzCrashBlockMonitorDelegate {
 public:
  virtual void onCrashBlockMonitorBeginDump(uint64_t /*dump_type*/, uint64_t /*block_time*/) {}
  virtual void onCrashBlockMonitorEnterNextCheckWithDumpType(uint64_t /*dump_type*/) {}
  virtual void onCrashBlockMonitorGetDumpFile(const std::string& /*dump_file*/,
                                              uint64_t /*dump_type*/) {}
  virtual void onCrashBlockMonitorDumpType(uint64_t /*dump_type*/, int32_t /*filter*/) {}
  virtual std::shared_ptr<base::DictionaryValue> onCrashBlockMonitorGetUserInfoForFPSWithDumpType(
      uint64_t /*dump_type*/) {
    return nullptr;
  }
  virtual void onCrashBlockMonitorCurrentCPUTooHigh() {}
  virtual void onCrashBlockMonitorIntervalCPUTooHigh() {}

 protected:
  virtual ~CrzCrashBlockMonitorDelegate() = default;
};

class CrzCrashBlockMonitor final : public CrzBlockMonitorDelegate,
                                   public std::enable_shared_from_this<CrzCrashBlockMonitor> {
 public:
  // The kit's monitor sets: everything but the deadlock watchdog and zombie
  // detection, and the user-reported, system and application-state
  // monitors only.
  static constexpr uint32_t kCrashMonitors = 239;
  static constexpr uint32_t kNoCrashMonitors = 224;

  CrzCrashBlockMonitor();
  ~CrzCrashBlockMonitor() override;
  CrzCrashBlockMonitor(const CrzCrashBlockMonitor&) = delete;
  CrzCrashBlockMonitor& operator=(const CrzCrashBlockMonitor&) = delete;

  bool installCrashReporter(bool enable_crash);
  void enableBlockMonitor();
  void startBlockMonitor();
  void stopBlockMonitor();
  void resetAppFullVersion(const std::string& full, const std::string& short_version);
  void startTrackCPU();
  void stopTrackCPU();
  bool isBackgroundCPUTooSmall() const;
  std::string generateLiveReportWithDumpType(uint64_t dump_type,
                                             const std::string& reason,
                                             bool self_defined_path);
  static bool p_isDumpTypeRelatedToFOOM(uint64_t dump_type);

  const std::string& appVersion() const { return appVersion_; }
  void setAppVersion(const std::string& version) { appVersion_ = version; }
  const std::string& appShortVersion() const { return appShortVersion_; }
  void setAppShortVersion(const std::string& version) { appShortVersion_ = version; }
  crash_kit::SignalCallback onHandleSignalCallBack() const { return onHandleSignalCallBack_; }
  void setOnHandleSignalCallBack(crash_kit::SignalCallback callback) { onHandleSignalCallBack_ = callback; }
  crash_kit::OnCrashCallback onAppendAdditionalInfoCallBack() const {
    return onAppendAdditionalInfoCallBack_;
  }
  void setOnAppendAdditionalInfoCallBack(crash_kit::OnCrashCallback callback) {
    onAppendAdditionalInfoCallBack_ = callback;
  }
  std::shared_ptr<CrzCrashBlockMonitorDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<CrzCrashBlockMonitorDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::shared_ptr<CrzBlockMonitorConfiguration>& bmConfiguration() const { return bmConfiguration_; }
  void setBmConfiguration(std::shared_ptr<CrzBlockMonitorConfiguration> configuration) {
    bmConfiguration_ = std::move(configuration);
  }
  bool bInstallSuccess() const { return bInstallSuccess_; }
  CrzBlockMonitorMgr* blockMonitor() const { return blockMonitor_; }

  // CrzBlockMonitorDelegate:
  void onBlockMonitorEnterNextCheckWithDumpType(CrzBlockMonitorMgr* mgr, uint64_t dump_type) override;
  void onBlockMonitorGetDumpFile(CrzBlockMonitorMgr* mgr,
                                 const std::string& dump_file,
                                 uint64_t dump_type) override;
  void onBlockMonitorBeginDump(CrzBlockMonitorMgr* mgr, uint64_t dump_type, uint64_t block_time) override;
  void onBlockMonitorDumpType(CrzBlockMonitorMgr* mgr, uint64_t dump_type, int32_t filter) override;
  std::shared_ptr<base::DictionaryValue> onBlockMonitorGetUserInfoForFPSDumpWithDumpType(
      CrzBlockMonitorMgr* mgr,
      uint64_t dump_type) override;
  void onBlockMonitorCurrentCPUTooHigh(CrzBlockMonitorMgr* mgr) override;
  void onBlockMonitorIntervalCPUTooHigh(CrzBlockMonitorMgr* mgr) override;

 private:
  std::string appVersion_;
  std::string appShortVersion_;
  crash_kit::SignalCallback onHandleSignalCallBack_ = nullptr;
  crash_kit::OnCrashCallback onAppendAdditionalInfoCallBack_ = nullptr;
  std::weak_ptr<CrzCrashBlockMonitorDelegate> delegate_;
  std::shared_ptr<CrzBlockMonitorConfiguration> bmConfiguration_;
  bool bInstallSuccess_ = false;
  CrzBlockMonitorMgr* blockMonitor_ = nullptr;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_CRASHBLOCKPLUGIN_MAIN_CRZ_CRASH_BLOCK_MONITOR_H_
