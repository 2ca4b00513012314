/*
 * Answers questions about the running system from values captured when the singleton is built, and
 * switches display sleep off and on. The constructor reads the kernel release and the screen
 * scale; the static queries and free predicates go back through shareInstance() to those stored
 * numbers. A first call made before the QGuiApplication exists therefore fixes the scale at 1.0
 * for the whole process. The sleep switch keeps its state only in the inhibitor the singleton
 * owns.
 */
#include "base/system_utils.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

#include "base/logging.h"
#include "desktop/display_sleep.h"

namespace {

// Low enough that one more digit still fits a 32-bit long: 1000000 * 10 + 9 is 10000009.
constexpr long kMaxVersionNumber = 1000000;

bool isExactly10(long minor) {
  const QafOperatingSystemVersion v = QafSystemUtils::shareInstance()->systemVerison();
  return v.majorVersion == 10 && v.minorVersion == minor;
}

}  // namespace

// static
QafSystemUtils* QafSystemUtils::shareInstance() {
  // Never destroyed: the display-sleep inhibition it may hold is given back
  // by the desktop when the process ends.
  static QafSystemUtils* instance = new QafSystemUtils();
  return instance;
}

QafSystemUtils::QafSystemUtils() {
  const QafOperatingSystemVersion v = qaf_getSystemVersion();
  major_ = v.majorVersion;
  minor_ = v.minorVersion;
  patch_ = v.patchVersion;
  screen_scale_ = qaf_screenScale();
}

// Defined here because the unique_ptr needs the complete DisplaySleepInhibitor, which the header
// only declares.
QafSystemUtils::~QafSystemUtils() = default;

// static
QafOperatingSystemVersion QafSystemUtils::parseVersion(const std::string& release) {
  QafOperatingSystemVersion v;
  long* fields[] = {&v.majorVersion, &v.minorVersion, &v.patchVersion};
  size_t pos = 0;
  for (long* field : fields) {
    // A missing number ends the parse and leaves this field and the later ones at 0.
    if (pos >= release.size() || release[pos] < '0' || release[pos] > '9')
      break;
    long value = 0;
    while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
      // Capped: an absurd number must not overflow.
      value = std::min(value * 10 + (release[pos] - '0'), kMaxVersionNumber);
      // Digits past the cap are still consumed, so the dot after them is found.
      ++pos;
    }
    *field = value;
    if (pos >= release.size() || release[pos] != '.')
      break;
    ++pos;
  }
  return v;
}

// static
bool QafSystemUtils::isVersionGreaterThan(const QafOperatingSystemVersion& v, long major,
                                          long minor) {
  return v.majorVersion > major || (v.majorVersion == major && v.minorVersion > minor);
}

QafOperatingSystemVersion QafSystemUtils::qaf_getSystemVersion() const {
  struct utsname name;
  if (uname(&name) != 0)
    return QafOperatingSystemVersion();
  return parseVersion(name.release);
}

double QafSystemUtils::qaf_screenScale() const {
  // The cast gives null both without an application object and with a plain QCoreApplication.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return 1.0;
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

QafOperatingSystemVersion QafSystemUtils::systemVerison() const {
  QafOperatingSystemVersion v;
  v.majorVersion = major_;
  v.minorVersion = minor_;
  v.patchVersion = patch_;
  return v;
}

// static
bool QafSystemUtils::isRetinaScreen() {
  return shareInstance()->screenScale() == 2.0;
}

// static
bool QafSystemUtils::isSys10_9() {
  return QafIsSystemVersion_10_9();
}

// static
double QafSystemUtils::floatSystemVersion() {
  static const double version = [] {
    const QafOperatingSystemVersion v = shareInstance()->systemVerison();
    // Dividing by 100 keeps minors below 100 in order: 5.9 gives 5.09 and 5.10 gives 5.1.
    return v.majorVersion + v.minorVersion / 100.0;
  }();
  return version;
}

// static
QString QafSystemUtils::versionInfo() {
  const QafOperatingSystemVersion v = shareInstance()->systemVerison();
  return QString::asprintf("%ld.%ld.%ld", v.majorVersion, v.minorVersion, v.patchVersion);
}

// static
bool QafSystemUtils::isEnableSystemSleep() {
  const QafSystemUtils* self = shareInstance();
  return !self->sleep_inhibitor_ || !self->sleep_inhibitor_->held();
}

// static
void QafSystemUtils::enableSystemSleep(bool enable) {
  const bool current = isEnableSystemSleep();
  LOG(WARNING) << "enableSystemSleep : " << enable << ", currEnable: " << current;
  if (enable == current)
    return;
  QafSystemUtils* self = shareInstance();
  if (enable) {
    // Sleep is disabled at this point, which means the inhibitor exists and is held.
    self->sleep_inhibitor_->Release();
    return;
  }
  if (!self->sleep_inhibitor_)
    self->sleep_inhibitor_ = std::make_unique<desktop::DisplaySleepInhibitor>();
  // If nothing gets held, isEnableSystemSleep() stays true and the next call with false tries
  // again.
  self->sleep_inhibitor_->Inhibit(QCoreApplication::applicationName(),
                                  QString::fromLatin1(desktop::kDesktopConnectionReason));
}

bool QafIsSystemVersion_10_9() {
  static const bool answer = isExactly10(9);
  return answer;
}

bool QafIsSystemVersion_10_10() {
  static const bool answer = isExactly10(10);
  return answer;
}

bool QafIsSystemVersion_10_11() {
  static const bool answer = isExactly10(11);
  return answer;
}

bool QafIsSystemVersion_10_12() {
  static const bool answer = isExactly10(12);
  return answer;
}

bool QafIsSystemVersionGreaterThen(long major, long minor) {
  return QafSystemUtils::isVersionGreaterThan(QafSystemUtils::shareInstance()->systemVerison(),
                                              major, minor);
}

bool QafIs_13_InchRetinaScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return false;
  // The size is in device-independent pixels and read now; the scale is the one stored by the
  // constructor.
  return screen->geometry().size() == QSize(1280, 800) && QafSystemUtils::isRetinaScreen();
}
