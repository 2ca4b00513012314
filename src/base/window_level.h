// Window levels as the program counts them: 0 normal, 3 floating (kept
// above other windows), 101 pop-up (above floating windows too).
//
// X11 has no numbered levels. A level above 0 becomes the window manager's
// "above" state: a hidden window gets Qt's stays-on-top flag, which the
// platform plugin turns into _NET_WM_STATE_ABOVE when the window is mapped;
// a visible window is not re-created (that would hide it) and is sent the
// EWMH request directly. The number itself is kept on the top-level widget
// so that it can be read back.
//
// Threading: GUI thread only.

#ifndef BASE_WINDOW_LEVEL_H_
#define BASE_WINDOW_LEVEL_H_

class QWidget;

namespace cu {

enum WindowLevel {
  kNormalWindowLevel = 0,
  kFloatingWindowLevel = 3,
  kPopUpMenuWindowLevel = 101,
};

// On the top-level window of |widget|; nothing for null.
void SetWindowLevel(QWidget* widget, int level);
// The level last set on the top-level window of |widget|; 0 when none was
// set or |widget| is null.
int GetWindowLevel(const QWidget* widget);

}  // namespace cu

#endif  // BASE_WINDOW_LEVEL_H_
