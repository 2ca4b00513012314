/*
 * Formats values for log lines, and reads or changes the state of the top-level window a widget
 * belongs to. The widget passed in may be a child: window id, full screen and minimise calls first
 * climb to window(), so child and parent give the same answer. Levels go through the shared window
 * level helpers, and titles come from the X11 hints object, asked only under xcb.
 */
#include "base/common_utils.h"

#include <stdlib.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "Vigilo/Vigilo/Util/vigilo_tester.h"
#include "base/logging.h"
#include "base/system_utils.h"
#include "base/window_level.h"
#include "desktop/x11_window_hints.h"

namespace cu {

bool isTogglingMangeChildWin = false;

namespace {

bool onX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Looks at direct children only and skips plain QObjects such as layouts; isWidgetType() is what
// makes the static_cast valid.
QWidget* firstChildWidget(QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (child->isWidgetType())
      return static_cast<QWidget*>(child);
  }
  return nullptr;
}

#ifndef NDEBUG
// On the main thread, the monitor's test trigger ends the process with an
// uncaught C++ exception, which the crash reporter records.
void crashFromMainLoop() {
  // The timer queues the throw on the application's thread, so the caller returns first and
  // nothing happens until the event loop runs.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { VigiloTester().cppexceptionCrash(); });
}
#endif

}  // namespace

std::string qpointStr(const QPoint& point) {
  return "{x:" + std::to_string(point.x()) + ", y:" + std::to_string(point.y()) + "}";
}

std::string qsizeStr(const QSize& size) {
  return "{w:" + std::to_string(size.width()) + ", h:" + std::to_string(size.height()) + "}";
}

bool isInSandBox() {
  static const bool in_sandbox = [] {
    // getenv() gives null for an unset variable, from which a std::string must not be built.
    const char* value = getenv("APP_SANDBOX_CONTAINER_ID");
    const std::string container_id = value ? value : "";
    LOG(WARNING) << "containerId is " << container_id;
    return !container_id.empty();
  }();
  return in_sandbox;
}

void checkAndAskMediaDeviceAuthStatus(bool isVideo,
                                      const std::function<void(const bool&)>& callback) {
  LOG(WARNING) << "mediaDevice Check, isVideo: " << isVideo;
  // Linux asks no user: access to capture devices is a matter of device
  // permissions, which opening the device reports.
  LOG(WARNING) << "mediaDevice Check, no authorisation on this system";
  if (callback)
    callback(true);
}

std::string getWindowTextByWinId(long long windowNumber) {
  // X11 ids have 32 bits: without the upper bound, 0x100000001 would be cut to 1 by the cast below
  // and name another window.
  if (windowNumber <= 0 || windowNumber > 0xffffffffLL || !onX11())
    return std::string();
  desktop::X11WindowHints* hints = desktop::X11WindowHints::ForDesktop();
  return hints ? hints->WindowTitle(static_cast<uint32_t>(windowNumber)) : std::string();
}

long long getQWidgetWindowId(QWidget* widget) {
  if (!widget)
    return 0;
  // winId() creates the native window if there is none yet; asking window() keeps a child from
  // being made native.
  return static_cast<long long>(widget->window()->winId());
}

void configNSPanel(QWidget*) {}

void setWindowPopupLevel(QWidget* widget) {
  SetWindowLevel(widget, kPopUpMenuWindowLevel);
}

bool checkWindowIsSticked(QWidget* widget) {
  return widget && GetWindowLevel(widget) == kFloatingWindowLevel;
}

bool checkWindowFullscreen(QWidget* widget) {
  return widget && widget->window()->isFullScreen();
}

void exitFullscreen(QWidget* widget) {
  if (!widget)
    return;
  QWidget* top = widget->window();
  top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
}

void exitMiniaturize(QWidget* widget) {
  if (!widget)
    return;
  QWidget* top = widget->window();
  // Clears just the minimised bit, so a maximised window comes back maximised.
  if (top->isMinimized())
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
}

bool checkSystemVersionThan(int major, int minor) {
  return QafIsSystemVersionGreaterThen(major, minor);
}

bool checkVideoWidgetHasChildRenderViewMac(QWidget* widget) {
  return widget && firstChildWidget(widget);
}

std::string videoWidgetChildInfoMac(QWidget* widget) {
  if (!widget)
    return std::string();
  QWidget* first = firstChildWidget(widget);
  char text[64];
  // The count says whether there is a child widget, not how many: three children still print
  // count:1.
  snprintf(text, sizeof(text), "count:%d, firstPos:%p", first ? 1 : 0,
           static_cast<void*>(first));
  return text;
}

#ifndef NDEBUG
void debugMakeACrash() {
  LOG(WARNING) << "debugMakeACrash";
  crashFromMainLoop();
}

void debugShowWindow(QWidget*) {
  crashFromMainLoop();
}
#endif

void debugTestZip() {}

}  // namespace cu
