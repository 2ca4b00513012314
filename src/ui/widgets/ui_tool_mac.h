// Window levels of a widget's native window: kept on top (the stick button
// of a title bar) and the pop-up level of message boxes, which stay above a
// stuck meeting window. See base/window_level.h for what a level means on
// X11.
//
// Threading: GUI thread only. A null widget does nothing.

#ifndef UI_WIDGETS_UI_TOOL_MAC_H_
#define UI_WIDGETS_UI_TOOL_MAC_H_

class QWidget;

class UiToolMac {
 public:
  UiToolMac() = delete;

  // Level 3 (floating) when |on|, else 0 (normal).
  static void setWindowStickOnTop(QWidget* w, bool on);
  // Level 101 (pop-up menu).
  static void setWindowPopupLevel(QWidget* w);
};

#endif  // UI_WIDGETS_UI_TOOL_MAC_H_
