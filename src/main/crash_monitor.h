// The crash and stall monitor (MacVigiloManager, mac_vigilo_manager.h):
// crash reports of earlier runs are uploaded to the log-upload service and
// this run's crashes are recorded for the next start. It runs unless
// "K_MAC_VIGILO_DISABLE" is set.
//
//   macvigilo::startVigilo();   // once, after the first login
//
// Threading: client thread 0.

#ifndef MAIN_CRASH_MONITOR_H_
#define MAIN_CRASH_MONITOR_H_

namespace macvigilo {

void startVigilo();
void stopVigilo();

}  // namespace macvigilo

#endif  // MAIN_CRASH_MONITOR_H_
