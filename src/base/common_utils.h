// Helpers that let the Qt side reach the native window behind a widget and
// the system, and format values for log lines.
//
// On Linux: the native window is the widget's top-level window; its id is
// the X11 window id (under the xcb platform); window levels are kept as
// described in base/window_level.h; capture devices need no authorisation,
// so the media check answers yes.
//
// Threading: GUI thread for everything that takes a widget. Every function
// that takes a widget does nothing, or answers false or empty, for null.

#ifndef BASE_COMMON_UTILS_H_
#define BASE_COMMON_UTILS_H_

#include <functional>
#include <string>

#include <QPoint>
#include <QSize>

class QWidget;

namespace cu {

// True only while the meeting window shows or hides its member list and
// changes its own size with it; the video grid skips its tile sizing then.
extern bool isTogglingMangeChildWin;

// "{x:1, y:2}"
std::string qpointStr(const QPoint& point);
// "{w:640, h:360}"
std::string qsizeStr(const QSize& size);

// APP_SANDBOX_CONTAINER_ID is set and not empty; read and logged once.
bool isInSandBox();

// Calls |callback| with whether camera (|isVideo|) or microphone access is
// granted; an empty callback is never called.
void checkAndAskMediaDeviceAuthStatus(bool isVideo,
                                      const std::function<void(const bool&)>& callback);

// The title of the window with that id; empty when none matches.
std::string getWindowTextByWinId(long long windowNumber);
// The native id of the widget's top-level window; 0 for null.
long long getQWidgetWindowId(QWidget* widget);
void configNSPanel(QWidget* widget);
// Level 101: above ordinary and kept-on-top windows.
void setWindowPopupLevel(QWidget* widget);
// Whether the window is at level 3 (kept on top).
bool checkWindowIsSticked(QWidget* widget);
bool checkWindowFullscreen(QWidget* widget);
// Toggles full screen; callers call it after checkWindowFullscreen().
void exitFullscreen(QWidget* widget);
// Restores a minimised window.
void exitMiniaturize(QWidget* widget);
bool checkSystemVersionThan(int major, int minor);
// Whether the widget hosts a child view (a render view).
bool checkVideoWidgetHasChildRenderViewMac(QWidget* widget);
// "count:1, firstPos:0x..." for log lines; empty for null.
std::string videoWidgetChildInfoMac(QWidget* widget);

#ifndef NDEBUG
// Debug aids of the main client's test actions, in debug builds only: end
// the process abnormally from the main loop so that a crash is recorded.
void debugMakeACrash();
void debugShowWindow(QWidget* widget);
#endif
void debugTestZip();

}  // namespace cu

#endif  // BASE_COMMON_UTILS_H_
