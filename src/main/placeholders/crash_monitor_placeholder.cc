/*
 * Stubs the crash monitor: starting logs a warning, stopping does nothing.
 */
#include "main/crash_monitor.h"

#include "base/logging.h"

namespace macvigilo {

void startVigilo() {
  LOG(WARNING) << "[Vigilo] no crash monitor in this build, ignore start";
}

void stopVigilo() {}

}  // namespace macvigilo
