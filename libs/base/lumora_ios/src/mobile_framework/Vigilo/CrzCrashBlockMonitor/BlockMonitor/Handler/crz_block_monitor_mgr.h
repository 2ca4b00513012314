// The main-thread stall detector's interface as the crash and stall
// monitor uses it: its configuration, its delegate and the detector
// itself. This application configures the detector off, so the detector
// here only says it is not in this build when started; it keeps the
// configuration it is given.
//
//   CrzBlockMonitorMgr* detector = CrzBlockMonitorMgr::sharedInstance();
//   detector->setDelegate(monitor);
//   detector->resetConfiguration(configuration);
//   detector->start();
//
// Threading: started and stopped on the main thread; the delegate is
// called on the detector's own thread.

#ifndef VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_
#define VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DictionaryValue;
}  // namespace base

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

class CrzBlockMonitorConfiguration final {
 public:
  static std::shared_ptr<CrzBlockMonitorConfiguration> defaultConfig();

  bool bFilterSameStack = false;
  uint32_t triggerToBeFilteredCount = 0;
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

  void setDelegate(std::weak_ptr<CrzBlockMonitorDelegate> delegate) { delegate_ = std::move(delegate); }
  void resetConfiguration(std::shared_ptr<CrzBlockMonitorConfiguration> configuration) {
    configuration_ = std::move(configuration);
  }
  const std::shared_ptr<CrzBlockMonitorConfiguration>& configuration() const { return configuration_; }
  void start();
  void stop();
  void startTrackCPU();
  void stopTrackCPU();
  bool isBackgroundCPUTooSmall() const { return false; }
  // The representative main-thread stack of the dump being written; empty
  // when there is none.
  std::vector<uintptr_t> pointMainThreadStack() const { return {}; }

 private:
  CrzBlockMonitorMgr() = default;

  std::weak_ptr<CrzBlockMonitorDelegate> delegate_;
  std::shared_ptr<CrzBlockMonitorConfiguration> configuration_;
};

#endif  // VIGILO_CRZCRASHBLOCKMONITOR_BLOCKMONITOR_HANDLER_CRZ_BLOCK_MONITOR_MGR_H_
