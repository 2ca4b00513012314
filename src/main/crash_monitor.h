// The crash and stall monitor. Until it lands, the build links a
// placeholder implementation (main/placeholders, see README.md): starting
// it only says that it is not in this build.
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
