// Pictures of the X server's screens, of single top-level windows and of
// the mouse cursor, over an X connection of our own.
//
//   std::unique_ptr<screen::X11Capture> x = screen::X11Capture::Connect("");
//   screen::BgraImage image;
//   if (x && x->GrabScreen(0, &image)) ...          // XShm when the server has it
//   if (x->GrabWindow(window, &image)) ...           // XComposite: also when covered
//
// Window ids come from outside (the user's choice); an id the server does
// not know, or a window that is not viewable (unmapped, iconified), gives no
// picture and never ends the process.
//
// Threading: one thread per object.

#ifndef SCREEN_X11_CAPTURE_H_
#define SCREEN_X11_CAPTURE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace screen {

// 32-bit pixels in memory order B, G, R, X (the fourth byte is not alpha).
struct BgraImage {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  std::vector<uint8_t> pixels;
};

// A rectangle in root-window pixels, origin at the top left.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool IsNull() const { return width <= 0 || height <= 0; }
};

// The cursor's picture (premultiplied BGRA rows of exactly width pixels)
// and where its hot spot is now, in root-window pixels.
struct CursorImage {
  int x = 0;
  int y = 0;
  int hot_x = 0;
  int hot_y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

class X11Capture {
 public:
  // Screens and windows larger than this a side give no picture.
  static constexpr int kMaxSide = 8192;

  // Connects to |display_name| ("" means $DISPLAY). Null when no server
  // answers; the reason is logged.
  static std::unique_ptr<X11Capture> Connect(const std::string& display_name);

  ~X11Capture();
  X11Capture(const X11Capture&) = delete;
  X11Capture& operator=(const X11Capture&) = delete;

  int NumberOfScreens() const;
  // The size of screen |screen_number|; null for a screen that does not exist.
  Rect ScreenBounds(int screen_number) const;

  // The whole screen; false for a screen that does not exist or a failed
  // read.
  bool GrabScreen(int screen_number, BgraImage* image);
  // The window's own content without the frame the window manager adds;
  // false when the window does not exist, is not viewable or is larger
  // than kMaxSide.
  bool GrabWindow(uint32_t window, BgraImage* image);
  // The window's place on its root window; null when it does not exist.
  Rect WindowBounds(uint32_t window);
  bool GetCursor(CursorImage* cursor);

  bool has_shared_memory() const { return shm_available_; }

 private:
  struct SharedImage;
  struct Trap;

  explicit X11Capture(void* display);
  // XShm for the screen, re-made when the size changes.
  bool GrabWithSharedMemory(unsigned long root, int width, int height, BgraImage* image);
  static bool CopyImage(void* ximage, BgraImage* image);

  void* display_;  // Display*
  bool shm_available_ = false;
  bool composite_available_ = false;
  bool fixes_available_ = false;
  std::unique_ptr<SharedImage> shared_;
  std::vector<uint32_t> redirected_;  // windows we asked XComposite to keep off screen for us
};

}  // namespace screen

#endif  // SCREEN_X11_CAPTURE_H_
