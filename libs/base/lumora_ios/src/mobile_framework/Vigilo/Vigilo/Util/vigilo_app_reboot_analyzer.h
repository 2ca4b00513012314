// The last-run analyzer: how the previous run of the program ended.
//
// During a run a small record (VigiloAppRebootInfo, "AppReboot.dat" in the
// AppReboot cache folder) follows the program's state, written whole on
// every change; at the next start checkRebootType() reads it, decides the
// reboot type (VigiloRebootType), keeps the previous run's answers for the
// rest of the process and resets the record for the new run.
//
//   VigiloAppRebootAnalyzer::installAppRebootAnalyzer();   // Vigilo's creation
//   VigiloAppRebootAnalyzer::checkRebootType();
//   if (VigiloAppRebootAnalyzer::lastRebootType() == kVigiloRebootTypeCrash) ...
//
// A crash is recorded from inside the crash handler (notifyAppCrashed):
// it only writes a copy of the record prepared at the last save, with the
// crashed flag set, through a temporary file and a rename; nothing there
// allocates or locks.
//
// Sources of the notifications: the application's became-active and
// resigned-active notifications (AppNotificationCenter; hiding a window
// resigns active on this system), an exit handler (normal exit) and the
// crash handler. Suspension and background fetch have no source here;
// their operations are offered to the owner.
//
// Threading: notifications and the delayed activation and suspension
// tasks run on the main thread (the thread that installed the analyzer);
// isForegroundMainThreadBlock and setDumpFileName on the stall monitor's
// thread; saves are serialised by a lock (a crash handler takes none).

#ifndef VIGILO_VIGILO_UTIL_VIGILO_APP_REBOOT_ANALYZER_H_
#define VIGILO_VIGILO_UTIL_VIGILO_APP_REBOOT_ANALYZER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_base_model.h"
#include "base/memory/ref_counted.h"

namespace base {
class SingleThreadTaskRunner;
}  // namespace base

enum VigiloRebootType : uint64_t {
  kVigiloRebootTypeUnknown = 0,  // traced by a debugger: not decided
  kVigiloRebootTypeOSChange = 1,
  kVigiloRebootTypeAppChange = 2,
  kVigiloRebootTypeOSReboot = 3,
  kVigiloRebootTypeCrash = 4,
  kVigiloRebootTypeQuitByExit = 5,
  kVigiloRebootTypeQuitByUser = 6,
  kVigiloRebootTypeSuspend = 7,
  kVigiloRebootTypeSuspendKilled = 8,
  kVigiloRebootTypeBackground = 9,
  kVigiloRebootTypeForeground = 10,
  kVigiloRebootTypeForegroundBlocked = 11,
  kVigiloRebootTypeNoState = 12,
};

class VigiloAppRebootInfo final : public VigiloBaseModel {
 public:
  VigiloAppRebootInfo();

  // The process's record, read from infoPath() at the first call (a
  // missing or unreadable file is a fresh record).
  static VigiloAppRebootInfo* sharedInstance();
  static std::string infoPath();
  // Writes the whole record to infoPath().
  void saveInfo();

  std::vector<std::string> classChain() const override;
  void codeFields(VigiloCoder* coder) override;

  bool isAppEnterForeground = false;
  bool isAppEnterBackground = false;
  bool isAppWillSuspend = false;
  bool isAppBackgroundFetch = false;
  bool isAppSuspendKilled = false;
  bool isAppCrashed = false;
  bool isAppQuitByExit = false;
  bool isAppQuitByUser = false;
  bool isAppMainThreadBlocked = false;
  uint64_t appLaunchTime = 0;
  std::string appUUID;
  std::string osVersion;
  std::string dumpFileName;
  std::string userScene;
};

class VigiloAppRebootAnalyzer final {
 public:
  VigiloAppRebootAnalyzer() = delete;

  static void installAppRebootAnalyzer();
  static void checkRebootType();

  static uint64_t lastRebootType();
  static uint64_t lastAppLaunchTime();
  static uint64_t appLaunchTime();
  static std::string userSceneOfLastRun();
  static std::string lastDumpFileName();

  static void notifyAppQuitByExit();
  static void notifyAppQuitByUser();
  // Async-signal-safe; called from the crash handler.
  static void notifyAppCrashed();
  static void notifyAppBackgroundFetch();
  static void notifyAppEnterForeground();
  static void notifyAppEnterBackground();
  static void notifyAppWillSuspend();
  static void setUserScene(const std::string& scene);
  static void isForegroundMainThreadBlock(bool blocked);
  static void setDumpFileName(const std::string& name);

  static bool isAppChange();
  static bool isOSChange();
  static bool isOSReboot();
  static uint64_t getSystemLaunchTimeStamp();

  // Tests: forget the record and the kept answers; the record is read
  // again from infoPath() (of the cache root set for testing), delayed
  // tasks go to |main_runner|, and |traced| stands in for a debugger.
  static void ResetForTesting(scoped_refptr<base::SingleThreadTaskRunner> main_runner,
                              bool traced);
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_APP_REBOOT_ANALYZER_H_
