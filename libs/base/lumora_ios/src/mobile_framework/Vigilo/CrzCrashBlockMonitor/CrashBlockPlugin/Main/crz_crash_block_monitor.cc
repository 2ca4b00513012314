/*
 * Wires the crash kit, the main-thread stall detector and the last-run analyzer together.
 * Installation comes first: it hands the stored versions and callbacks to the kit, and its success
 * is what later lets the detector be enabled. Once enabled, the detector calls back into this
 * object, which updates the analyzer for some dump types and then forwards the call to its own
 * delegate. The dump name given to the analyzer in one run is what installation looks for in a
 * later one.
 */
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_monitor.h"

#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"

namespace {

// The kit's inner signal callback, inside the crash handler.
void RecordCrashWithAnalyzer() {
  // Runs in signal context, so whatever is added here must stay async-signal-safe: no allocation,
  // locks or logging.
  VigiloAppRebootAnalyzer::notifyAppCrashed();
}

}  // namespace

// Starts with a default detector configuration, so enableBlockMonitor has one to pass on when
// setBmConfiguration was not called.
CrzCrashBlockMonitor::CrzCrashBlockMonitor()
    : bmConfiguration_(CrzBlockMonitorConfiguration::defaultConfig()) {}

CrzCrashBlockMonitor::~CrzCrashBlockMonitor() = default;

// Versions and callbacks are read from the members here, so setters called afterwards do not reach
// the kit; resetAppFullVersion is the exception, as it calls the kit itself.
bool CrzCrashBlockMonitor::installCrashReporter(bool enable_crash) {
  crash_kit::CrashKit* kit = crash_kit::CrashKit::Shared();
  kit->SetMonitoring(enable_crash ? kCrashMonitors : kNoCrashMonitors);
  if (!appVersion_.empty() && !appShortVersion_.empty())
    kit->SetCustomVersions(appVersion_, appShortVersion_);
  VIGILO_LOG(kVigiloLogInfo) << "install crash kit, version : " << appVersion_
                             << " , short version : " << appShortVersion_;
  if (onHandleSignalCallBack_)
    kit->SetAppSignalCallback(onHandleSignalCallBack_);
  if (onAppendAdditionalInfoCallBack_)
    kit->SetOnCrashCallback(onAppendAdditionalInfoCallBack_);
  // Registered unconditionally and apart from the optional app callback, so the analyzer is told
  // of a crash even when no app callback was set.
  kit->SetInnerSignalCallback(&RecordCrashWithAnalyzer);
  // Goes through the singleton because blockMonitor_ is still null on a first install;
  // enableBlockMonitor sets it later.
  kit->SetPointThreadCallback([] { return CrzBlockMonitorMgr::sharedInstance()->pointMainThreadStack(); });
  const bool installed = kit->Install(CrzCrashBlockFileHandler::crashReportDirectory());
  if (installed) {
    VIGILO_LOG(kVigiloLogInfo) << "crash kit installed";
    bInstallSuccess_ = true;
  } else {
    VIGILO_LOG(kVigiloLogError) << "crash kit failed to install";
  }
  // Runs whether or not the install succeeded, so a dump left by an earlier run is still picked up
  // when the kit fails.
  const std::string last_dump = VigiloAppRebootAnalyzer::lastDumpFileName();
  if (!last_dump.empty()) {
    VIGILO_LOG(kVigiloLogInfo) << "should handle oom dump file, " << last_dump;
    CrzCrashBlockFileHandler::handleOOMDumpFile(last_dump);
  }
  return installed;
}

// Needs a successful installCrashReporter first and an object owned by a shared_ptr, since
// shared_from_this() is called below. Delegate and configuration are set before start(), so the
// first notification already has a receiver.
void CrzCrashBlockMonitor::enableBlockMonitor() {
  if (!bInstallSuccess_) {
    VIGILO_LOG(kVigiloLogError) << "block monitor unavailable: the crash kit did not install";
    return;
  }
  VIGILO_LOG(kVigiloLogInfo) << "install block monitor";
  blockMonitor_ = CrzBlockMonitorMgr::sharedInstance();
  blockMonitor_->setDelegate(shared_from_this());
  blockMonitor_->resetConfiguration(bmConfiguration_);
  blockMonitor_->start();
}

// Does nothing until enableBlockMonitor has set blockMonitor_; the stop and CPU tracking calls
// below follow the same rule.
void CrzCrashBlockMonitor::startBlockMonitor() {
  if (blockMonitor_)
    blockMonitor_->start();
}

void CrzCrashBlockMonitor::stopBlockMonitor() {
  if (blockMonitor_)
    blockMonitor_->stop();
}

void CrzCrashBlockMonitor::resetAppFullVersion(const std::string& full,
                                               const std::string& short_version) {
  appVersion_ = full;
  appShortVersion_ = short_version;
  VIGILO_LOG(kVigiloLogInfo) << "reset version : " << full << " , " << short_version;
  if (!full.empty() && !short_version.empty())
    crash_kit::CrashKit::Shared()->SetCustomVersions(full, short_version);
}

void CrzCrashBlockMonitor::startTrackCPU() {
  VIGILO_LOG(kVigiloLogDebug) << "start track CPU";
  if (blockMonitor_)
    blockMonitor_->startTrackCPU();
}

void CrzCrashBlockMonitor::stopTrackCPU() {
  VIGILO_LOG(kVigiloLogDebug) << "stop track CPU";
  if (blockMonitor_)
    blockMonitor_->stopTrackCPU();
}

bool CrzCrashBlockMonitor::isBackgroundCPUTooSmall() const {
  return blockMonitor_ && blockMonitor_->isBackgroundCPUTooSmall();
}

// Does not use blockMonitor_, so it does not depend on the detector having been enabled.
std::string CrzCrashBlockMonitor::generateLiveReportWithDumpType(uint64_t dump_type,
                                                                 const std::string& reason,
                                                                 bool self_defined_path) {
  return CrzDumpInterface::dumpReportWithReportType(dump_type, 0, reason, self_defined_path);
}

// Picks the stall types that matter to the last-run analyzer: 2001, 2003 and 2008 give true, while
// 2002 or 2010 give false.
bool CrzCrashBlockMonitor::p_isDumpTypeRelatedToFOOM(uint64_t dump_type) {
  return dump_type == 2001 || dump_type == 2003 || dump_type == 2008;
}

void CrzCrashBlockMonitor::onBlockMonitorEnterNextCheckWithDumpType(CrzBlockMonitorMgr* /*mgr*/,
                                                                    uint64_t dump_type) {
  // Called for other types too, with false, so a check that ends in an unrelated type clears the
  // flag an earlier 2001 had set.
  VigiloAppRebootAnalyzer::isForegroundMainThreadBlock(p_isDumpTypeRelatedToFOOM(dump_type));
  // delegate() locks the weak pointer, and the local shared_ptr keeps the delegate alive until the
  // forwarded call returns.
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorEnterNextCheckWithDumpType(dump_type);
}

void CrzCrashBlockMonitor::onBlockMonitorGetDumpFile(CrzBlockMonitorMgr* /*mgr*/,
                                                     const std::string& dump_file,
                                                     uint64_t dump_type) {
  // Only these types leave a name for installCrashReporter to find on a later launch; a dump of
  // type 2002 is forwarded but not remembered.
  if (p_isDumpTypeRelatedToFOOM(dump_type))
    VigiloAppRebootAnalyzer::setDumpFileName(dump_file);
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorGetDumpFile(dump_file, dump_type);
}

void CrzCrashBlockMonitor::onBlockMonitorBeginDump(CrzBlockMonitorMgr* /*mgr*/,
                                                   uint64_t dump_type,
                                                   uint64_t block_time) {
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorBeginDump(dump_type, block_time);
}

void CrzCrashBlockMonitor::onBlockMonitorDumpType(CrzBlockMonitorMgr* /*mgr*/,
                                                  uint64_t dump_type,
                                                  int32_t filter) {
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorDumpType(dump_type, filter);
}

std::shared_ptr<base::DictionaryValue>
CrzCrashBlockMonitor::onBlockMonitorGetUserInfoForFPSDumpWithDumpType(CrzBlockMonitorMgr* /*mgr*/,
                                                                      uint64_t dump_type) {
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    return to->onCrashBlockMonitorGetUserInfoForFPSWithDumpType(dump_type);
  // Without a live delegate the detector gets null, the same answer the delegate's default
  // implementation gives.
  return nullptr;
}

void CrzCrashBlockMonitor::onBlockMonitorCurrentCPUTooHigh(CrzBlockMonitorMgr* /*mgr*/) {
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorCurrentCPUTooHigh();
}

void CrzCrashBlockMonitor::onBlockMonitorIntervalCPUTooHigh(CrzBlockMonitorMgr* /*mgr*/) {
  if (std::shared_ptr<CrzCrashBlockMonitorDelegate> to = delegate())
    to->onCrashBlockMonitorIntervalCPUTooHigh();
}
