// Facts about the running system and the display-sleep switch.
//
// The system version is the kernel release (uname), read once: three
// numbers, major.minor.patch, as "6.1.0" for "6.1.0-18-amd64". The screen
// scale is the primary screen's device pixel ratio when the singleton is
// made (1.0 without a GUI). Keeping the display awake goes through the
// desktop's screen saver service on the session bus; where none runs the
// request is logged and nothing is held.
//
//   QafSystemUtils::enableSystemSleep(false);   // while a meeting runs
//
// Threading: the singleton is made once, thread-safely; enableSystemSleep()
// and the screen predicates on the GUI thread.

#ifndef BASE_SYSTEM_UTILS_H_
#define BASE_SYSTEM_UTILS_H_

#include <atomic>
#include <memory>
#include <string>

#include <QString>

namespace desktop {
class DisplaySleepInhibitor;
}

struct QafOperatingSystemVersion {
  long majorVersion = 0;
  long minorVersion = 0;
  long patchVersion = 0;
};

class QafSystemUtils {
 public:
  static QafSystemUtils* shareInstance();

  // Reads the numbers at the head of a release text; missing ones are 0.
  static QafOperatingSystemVersion parseVersion(const std::string& release);
  // Whether |v| is later than major.minor; the patch level is ignored.
  static bool isVersionGreaterThan(const QafOperatingSystemVersion& v, long major, long minor);

  QafOperatingSystemVersion qaf_getSystemVersion() const;
  double qaf_screenScale() const;
  QafOperatingSystemVersion systemVerison() const;
  double screenScale() const { return screen_scale_; }

  static bool isRetinaScreen();
  static bool isSys10_9();
  // major + minor / 100, computed once.
  static double floatSystemVersion();
  // "major.minor.patch".
  static QString versionInfo();
  // True while no display-sleep inhibition is held.
  static bool isEnableSystemSleep();
  // Logs the request; false holds an inhibition, true gives it back.
  static void enableSystemSleep(bool enable);

 private:
  QafSystemUtils();
  ~QafSystemUtils();

  std::atomic<long> major_{0};
  std::atomic<long> minor_{0};
  std::atomic<long> patch_{0};
  double screen_scale_ = 1.0;
  std::unique_ptr<desktop::DisplaySleepInhibitor> sleep_inhibitor_;
};

bool QafIsSystemVersion_10_9();
bool QafIsSystemVersion_10_10();
bool QafIsSystemVersion_10_11();
bool QafIsSystemVersion_10_12();
bool QafIsSystemVersionGreaterThen(long major, long minor);
// The primary screen is 1280 x 800 points at scale 2.
bool QafIs_13_InchRetinaScreen();

#endif  // BASE_SYSTEM_UTILS_H_
