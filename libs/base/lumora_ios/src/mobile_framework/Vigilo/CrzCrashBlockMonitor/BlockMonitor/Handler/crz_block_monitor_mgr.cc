#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"

std::shared_ptr<CrzBlockMonitorConfiguration> CrzBlockMonitorConfiguration::defaultConfig() {
  return std::make_shared<CrzBlockMonitorConfiguration>();
}

CrzBlockMonitorMgr* CrzBlockMonitorMgr::sharedInstance() {
  static CrzBlockMonitorMgr* const mgr = new CrzBlockMonitorMgr();
  return mgr;
}

void CrzBlockMonitorMgr::start() {
  VIGILO_LOG(kVigiloLogWarning) << "no stall detector in this build, ignore start";
}

void CrzBlockMonitorMgr::stop() {}

void CrzBlockMonitorMgr::startTrackCPU() {}

void CrzBlockMonitorMgr::stopTrackCPU() {}
