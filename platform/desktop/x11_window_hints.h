// Stacking hints and titles of top-level X11 windows, asked of the window
// manager (EWMH) over an X connection of our own, so that nothing here
// depends on the internals of Qt's platform plugin.
//
//   desktop::X11WindowHints* hints = desktop::X11WindowHints::ForDesktop();
//   if (hints && hints->SetKeepAbove(widget->winId(), true)) ...
//
// A window id that the server does not know is answered with an error value
// (xcb), never by ending the process: callers may pass any id.
//
// Threading: one thread per object; the desktop's object on the GUI thread.

#ifndef DESKTOP_X11_WINDOW_HINTS_H_
#define DESKTOP_X11_WINDOW_HINTS_H_

#include <stdint.h>

#include <memory>
#include <string>

namespace desktop {

class X11WindowHints {
 public:
  // Connects to |display_name| ("" means $DISPLAY). Null when no X server
  // answers; the reason is logged.
  static std::unique_ptr<X11WindowHints> Connect(const std::string& display_name);

  // The connection to $DISPLAY, made on first use and kept for the process;
  // null when there is none (asked again on the next call).
  static X11WindowHints* ForDesktop();

  ~X11WindowHints();
  X11WindowHints(const X11WindowHints&) = delete;
  X11WindowHints& operator=(const X11WindowHints&) = delete;

  // Asks the window manager to add or remove _NET_WM_STATE_ABOVE on a mapped
  // top-level window. True when the request reached the server.
  bool SetKeepAbove(uint32_t window, bool above);

  // _NET_WM_NAME (UTF-8), else WM_NAME; empty for an unknown window or one
  // without a title.
  std::string WindowTitle(uint32_t window);

 private:
  struct Connection;
  explicit X11WindowHints(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

}  // namespace desktop

#endif  // DESKTOP_X11_WINDOW_HINTS_H_
