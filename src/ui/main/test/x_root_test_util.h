// Xlib probes of the mini window's on-screen test, kept apart from the Qt
// headers that Xlib's macros break.

#ifndef UI_MAIN_TEST_X_ROOT_TEST_UTIL_H_
#define UI_MAIN_TEST_X_ROOT_TEST_UTIL_H_

#include <stdint.h>

#include <string>

namespace title_test {

// Reserves |panel| pixels at the top of the root window of |display_name|
// (a |width| x |height| screen) as a desktop's panel does: _NET_WORKAREA
// and _NET_SUPPORTED on the root.
bool ReserveTopPanel(const std::string& display_name, int width, int height, int panel);

// The top left corner of the native window |window| as the server has it,
// in root coordinates; false when the display cannot be opened.
bool WindowPositionOnRoot(uint64_t window, int* x, int* y);

}  // namespace title_test

#endif  // UI_MAIN_TEST_X_ROOT_TEST_UTIL_H_
