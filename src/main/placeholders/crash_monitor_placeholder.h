// Placeholder of the crash and stall monitor, until it lands (see
// README.md): starting it only says that it is not in this build.
//
//   macvigilo::startVigilo();   // once, after the first login
//
// Threading: client thread 0.

#ifndef MAIN_PLACEHOLDERS_CRASH_MONITOR_PLACEHOLDER_H_
#define MAIN_PLACEHOLDERS_CRASH_MONITOR_PLACEHOLDER_H_

namespace macvigilo {

void startVigilo();
void stopVigilo();

}  // namespace macvigilo

#endif  // MAIN_PLACEHOLDERS_CRASH_MONITOR_PLACEHOLDER_H_
