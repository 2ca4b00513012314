// CrzBlockMonitorMgr, the main-thread stall detector. It watches the Qt
// main loop (the first event delivered after a wait, or the dispatcher's
// "awake", starts a busy pass; its "about to block" ends it) and each
// event's delivery (NSApplicationEvent; an event whose handler runs a
// nested loop is idle while that loop waits), and runs a monitor thread that
// checks once per period whether the main thread has been busy, in one
// pass or on one event, for longer than the time-out, or the process uses
// too much processor time. Each finding is a dump type
// (2000-2010). Before a stall is dumped through CrzDumpInterface, stacks of
// one address or none are dropped, a stall on the same stack as the last
// one backs off (its next checks come 1, 2, 3, 5, 8 ... periods apart) and,
// with same-stack filtering, a stack seen too often today is dropped.
//
//   CrzBlockMonitorMgr* detector = CrzBlockMonitorMgr::sharedInstance();
//   detector->setDelegate(monitor);
//   detector->resetConfiguration(configuration);
//   detector->start();                  // on the Qt main thread
//
// The monitor thread waits 5 s before its first check. With main-thread
// handling on it samples the main thread's stack every per-stack interval
// (CrzMainThreadHandler) and a dump shows the most repeated sample.
//
// Threading: start() and stop() on the main thread (stop() also runs at
// process exit); the delegate is called on the monitor thread. stop()
// blocks until the monitor thread has ended: at most one period, the
// first wait, or one dump.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_

#include <sys/time.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_main_thread_handler.h"
#include "Vigilo/Vigilo/Util/vigilo_base_model.h"

namespace base {
class DictionaryValue;
}  // namespace base

class QObject;

class CrzCPUHandler;
class CrzFilterStackHandler;

// The stall dump types.
enum CrzDumpType : uint64_t {
  kCrzDumpTypeUnlag = 2000,
  kCrzDumpTypeMainThreadBlock = 2001,
  kCrzDumpTypeBackgroundMainThreadBlock = 2002,
  kCrzDumpTypeCPUBlock = 2003,
  kCrzDumpTypeSelfDefinedDump = 2004,
  kCrzDumpTypeLaunch = 2007,
  kCrzDumpTypeCPUIntervalHigh = 2008,
  kCrzDumpTypeBlockThreadTooMuch = 2009,
  kCrzDumpTypeBlockAndBeKilled = 2010,
};

// needFilter's results.
enum CrzFilterResult : int32_t {
  kCrzFilterNone = 0,
  kCrzFilterMeaningless = 1,
  kCrzFilterSameStack = 2,
  kCrzFilterTooOften = 3,
};

class CrzBlockMonitorConfiguration final : public VigiloBaseModel {
 public:
  static std::shared_ptr<CrzBlockMonitorConfiguration> defaultConfig();

  uint32_t runloopTimeOut = 2000000;   // microseconds
  uint32_t checkPeriodTime = 1000000;  // microseconds
  bool bMainThreadHandle = false;
  uint32_t perStackInterval = 50000;  // microseconds
  uint32_t mainThreadCount = 10;
  float limitCPUPercent = 80;  // per processor
  bool bPrintCPUUsage = false;
  bool bGetCPUHighLog = false;
  bool bGetIntervalHighLog = false;
  bool bFilterSameStack = false;
  uint32_t triggerToBeFilteredCount = 10;

  std::string description() const;
  std::vector<std::string> classChain() const override;
  void codeFields(VigiloCoder* coder) override;
};

class CrzBlockMonitorConfigHandler final {
 public:
  explicit CrzBlockMonitorConfigHandler(std::shared_ptr<CrzBlockMonitorConfiguration> configuration =
                                            CrzBlockMonitorConfiguration::defaultConfig());

  void setConfiguration(std::shared_ptr<CrzBlockMonitorConfiguration> configuration);
  const std::shared_ptr<CrzBlockMonitorConfiguration>& configuration() const {
    return m_currentConfiguration;
  }
  static int32_t getDeviceCPUCount();

  uint32_t getRunloopTimeOut() const { return m_currentConfiguration->runloopTimeOut; }
  uint32_t getCheckPeriodTime() const { return m_currentConfiguration->checkPeriodTime; }
  bool getMainThreadHandle() const { return m_currentConfiguration->bMainThreadHandle; }
  uint32_t getPerStackInterval() const { return m_currentConfiguration->perStackInterval; }
  uint32_t getMainThreadCount() const { return m_currentConfiguration->mainThreadCount; }
  bool getShouldPrintCPUUsage() const { return m_currentConfiguration->bPrintCPUUsage; }
  bool getShouldGetCPUHighLog() const { return m_currentConfiguration->bGetCPUHighLog; }
  bool getShouldGetCPUIntervalHighLog() const { return m_currentConfiguration->bGetIntervalHighLog; }
  bool getShouldFilterSameStack() const { return m_currentConfiguration->bFilterSameStack; }
  // The limit times the processors.
  float getCPUUsagePercent() const;
  // A count of 0 becomes 1, in the configuration too.
  uint32_t getTriggerFilterCount();

 private:
  int32_t m_cpuCount;
  std::shared_ptr<CrzBlockMonitorConfiguration> m_currentConfiguration;
};

// The hook on the application's event delivery: every event Qt delivers
// on the main thread runs between CrzBlockMonitorMgr::signalEventStart()
// and signalEventEnd(), so a handler that runs long shows as a long event
// even when the loop's own hooks see nothing change. The detector's
// start() installs it, once per process; it stays installed.
class NSApplicationEvent final {
 public:
  // Installs the hook; later calls (from any instance) do nothing.
  void tryswizzle();
  // The hooked delivery, Qt's event-notify callback: delivers the event
  // itself through Qt's own delivery, between the two marks.
  static bool crz_sendEvent(void** data);
};

class CrzBlockMonitorMgr;

class CrzBlockMonitorDelegate {
 public:
  virtual void onBlockMonitorEnterNextCheckWithDumpType(CrzBlockMonitorMgr* mgr,
                                                        uint64_t dump_type) = 0;
  virtual void onBlockMonitorGetDumpFile(CrzBlockMonitorMgr* mgr,
                                         const std::string& dump_file,
                                         uint64_t dump_type) = 0;
  virtual void onBlockMonitorBeginDump(CrzBlockMonitorMgr* mgr,
                                       uint64_t dump_type,
                                       uint64_t block_time) = 0;
  virtual void onBlockMonitorDumpType(CrzBlockMonitorMgr* mgr, uint64_t dump_type, int32_t filter) = 0;
  virtual std::shared_ptr<base::DictionaryValue> onBlockMonitorGetUserInfoForFPSDumpWithDumpType(
      CrzBlockMonitorMgr* mgr,
      uint64_t dump_type) = 0;
  virtual void onBlockMonitorCurrentCPUTooHigh(CrzBlockMonitorMgr* mgr) = 0;
  virtual void onBlockMonitorIntervalCPUTooHigh(CrzBlockMonitorMgr* mgr) = 0;

 protected:
  virtual ~CrzBlockMonitorDelegate() = default;
};

class CrzBlockMonitorMgr final {
 public:
  static CrzBlockMonitorMgr* sharedInstance();

  CrzBlockMonitorMgr(const CrzBlockMonitorMgr&) = delete;
  CrzBlockMonitorMgr& operator=(const CrzBlockMonitorMgr&) = delete;

  void setDelegate(std::weak_ptr<CrzBlockMonitorDelegate> delegate);
  void resetConfiguration(std::shared_ptr<CrzBlockMonitorConfiguration> configuration);
  std::shared_ptr<CrzBlockMonitorConfiguration> configuration() const;

  void start();
  void stop();
  bool running() const { return !m_bStop.load(); }

  void setRunloopTimeOut(uint32_t timeout_us, uint32_t period_us);
  void setCPUUsagePercent(float percent);
  void setPerStackInterval(uint32_t interval_us);
  uint32_t runloopTimeOut() const { return g_runloop_timeout_us.load(); }
  uint32_t checkPeriodTime() const { return g_check_period_us.load(); }
  uint32_t perStackInterval() const { return g_per_stack_interval_us.load(); }
  float cpuUsagePercent() const { return g_cpu_limit.load(); }

  void startTrackCPU() { m_bTrackCPU = true; }
  void stopTrackCPU() { m_bTrackCPU = false; }
  bool isBackgroundCPUTooSmall() const;

  std::shared_ptr<base::DictionaryValue> getUserInfoForCurrentDumpForDumpType(uint64_t dump_type);

  // The main loop's hooks: an event dispatch begins and ends. Main thread
  // only; an event sent from a handler nests in the handler's event, and
  // the outermost one is what counts. While a loop the handler runs (a
  // modal dialog, a menu, a nested RunLoop) waits, the events under way
  // are not busy; that loop's next pass marks them busy from its start.
  // A wait can end without a pass (Qt's dispatcher without glib, quit from
  // another thread, returns from the loop with neither "awake" nor an
  // event): a check that finds a wait it has not seen posts the loop an
  // event, which a waiting loop delivers at once, ending that wait. Still
  // the same wait at the next check, the loop has returned: the events
  // under way are busy from that check on, whether the handler then
  // works, sleeps or waits for a processor.
  static void signalEventStart();
  static void signalEventEnd();
  // Microseconds from |start| to |end| (seconds and microseconds each).
  static uint64_t diffTime(const struct timeval& start, const struct timeval& end);

  void clearLaunchLagRecord();
  void clearDumpInBackgroundLaunch();

  // The representative main-thread stack of the dump being written, for
  // the crash kit; empty when there is none.
  std::vector<uintptr_t> pointMainThreadStack() const;
  // The monitor thread's kernel id while it runs, else 0; the memory
  // logger leaves that thread's allocations out.
  static pid_t monitorThreadId();

  // Tests: the monitor thread's first wait (5 s) and the number of check
  // periods it has waited so far.
  void setFirstSleepSecondsForTesting(uint32_t seconds) { first_sleep_for_testing_ = seconds; }
  uint64_t periodsWaitedForTesting() const { return periods_waited_.load(); }
  uint64_t intervalTimeForTesting() const { return m_nIntervalTime; }
  // Tests drive the steps of the monitor thread themselves.
  uint64_t checkForTesting() { return check(); }
  int32_t needFilterForTesting() { return needFilter(); }
  // start()'s settings without the hooks and the thread.
  void ApplySettingsForTesting() { ApplySettings(); }
  CrzMainThreadHandler* mainThreadHandlerForTesting() const { return m_pointMainThreadHandler.get(); }
  void setProcessThreadCountForTesting(uint64_t count) { process_thread_count_.store(count); }
  void setStackFeatPathForTesting(const std::string& path) { stack_feat_path_for_testing_ = path; }
  // Before start(): the processor use each check reads, and how long
  // before start() the last CPU check lies.
  void setCPUUsageForTesting(std::function<float()> usage) { cpu_usage_for_testing_ = std::move(usage); }
  void setLastCPUCheckAgeForTesting(uint32_t seconds) { last_cpu_check_age_for_testing_ = seconds; }
  std::string dumpFileWithTypeForTesting(uint64_t type) { return dumpFileWithType(type); }
  // Marks the main loop busy since |start| (or idle), as its hooks do;
  // a null |start|: no start time was ever recorded.
  static void SetRunLoopBusyForTesting(bool busy, const struct timeval* start);
  // The same for an event in delivery.
  static void SetEventBusyForTesting(bool busy, const struct timeval* start);
  void ResetForTesting();

 private:
  CrzBlockMonitorMgr();
  ~CrzBlockMonitorMgr() = delete;

  void ApplySettings();
  void addRunLoopObserver();
  void removeRunLoopObserver();
  void addMonitorThread();
  void threadProc();
  uint64_t check();
  int32_t needFilter();
  std::string dumpFileWithType(uint64_t dump_type);
  void resetStatus();
  // Whether nested wait |wait| has ended: a probe sent at an earlier check
  // went unanswered. |since| is then the latest it can have ended. Monitor
  // thread, from check().
  bool NestedWaitEnded(uint64_t wait, const struct timeval& now, struct timeval* since);
  void WaitPeriods();
  std::shared_ptr<CrzBlockMonitorDelegate> Delegate() const;

  static std::atomic<uint32_t> g_runloop_timeout_us;
  static std::atomic<uint32_t> g_check_period_us;
  static std::atomic<uint32_t> g_per_stack_interval_us;
  static std::atomic<float> g_cpu_limit;

  std::thread m_monitorThread;
  std::atomic<bool> m_bStop{true};
  uint64_t m_nIntervalTime = 1;
  uint64_t m_nLastTimeInterval = 1;
  std::vector<uint64_t> m_vecLastMainThreadCallStack;
  uint64_t m_lastMainThreadStackCount = 0;
  uint64_t m_blockDiffTime = 0;
  uint32_t m_firstSleepTime = 0;
  std::string m_potenHandledLagFile;
  std::shared_ptr<CrzMainThreadHandler> m_pointMainThreadHandler;
  std::unique_ptr<CrzCPUHandler> m_cpuHandler;
  std::atomic<bool> m_bTrackCPU{false};
  std::unique_ptr<CrzFilterStackHandler> m_stackHandler;

  bool main_thread_handling_ = false;
  bool filter_same_stack_ = false;
  uint32_t filter_trigger_count_ = 0;
  uint64_t stack_capacity_ = CrzMainThreadHandler::kStackMaxCount;
  std::atomic<uint64_t> process_thread_count_{0};
  struct timeval last_cpu_check_ = {0, 0};
  // The main-thread object the checks' probes go to, from start() to
  // stop(); the nested wait last probed, and when it was found ended.
  std::unique_ptr<QObject> wait_probe_;
  uint64_t probed_wait_ = 0;
  bool wait_ended_ = false;
  struct timeval ended_since_ = {0, 0};

  mutable std::mutex lock_;  // delegate, configuration, representative stack
  std::weak_ptr<CrzBlockMonitorDelegate> delegate_;
  std::unique_ptr<CrzBlockMonitorConfigHandler> monitorConfigHandler_;
  std::vector<uintptr_t> point_stack_;

  struct Observers;
  std::unique_ptr<Observers> observers_;
  std::unique_ptr<NSApplicationEvent> eventHandler_;

  uint32_t first_sleep_for_testing_ = 5;
  std::string stack_feat_path_for_testing_;
  std::function<float()> cpu_usage_for_testing_;
  uint32_t last_cpu_check_age_for_testing_ = 0;
  std::atomic<uint64_t> periods_waited_{0};
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_
