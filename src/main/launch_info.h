// The launch-information lines: where this program keeps its files, logged
// once at start-up so that a log file tells which folders a run used.
//
//   zuv::printMacLaunchInfo();
//   // launchInfo[0], bundleId: lumora-meeting, sandbox: 0
//   // launchInfo[1], appSupportPath: /home/u/.local/share
//   // ...
//
// The folders are the XDG ones of this user (base/base_paths_posix.h):
// application data, caches, documents and configuration ("Library").
//
// Threading: any thread.

#ifndef MAIN_LAUNCH_INFO_H_
#define MAIN_LAUNCH_INFO_H_

namespace zuv {

void printMacLaunchInfo();

}  // namespace zuv

#endif  // MAIN_LAUNCH_INFO_H_
