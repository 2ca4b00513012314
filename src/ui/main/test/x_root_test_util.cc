/*
 * Opens a display connection for each call, works relative to the root window and closes the
 * connection again, so the calls share no state.
 */
#include "ui/main/test/x_root_test_util.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace title_test {

bool ReserveTopPanel(const std::string& display_name, int width, int height, int panel) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display)
    return false;
  const Window root = DefaultRootWindow(display);
  Atom workarea = XInternAtom(display, "_NET_WORKAREA", False);
  XChangeProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&workarea), 1);
  // Xlib reads format 32 data as an array of long, even where long has 64 bits, so int would not
  // do here. A 1280 x 800 screen with a panel of 30 gives {0, 30, 1280, 770}.
  long area[4] = {0, panel, width, height - panel};
  XChangeProperty(display, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool WindowPositionOnRoot(uint64_t window, int* x, int* y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  Window child = 0;
  XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, x, y,
                        &child);
  XCloseDisplay(display);
  return true;
}

}  // namespace title_test
