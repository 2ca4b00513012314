#include "screen/x11_capture.h"

#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <mutex>

#include "base/logging.h"

namespace screen {

namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

// Xlib's error handler belongs to the process; a trap owns it while one of
// our requests that may fail is in flight.
std::mutex g_trap_lock;
int g_trapped_error = 0;

int RecordError(Display*, XErrorEvent* event) {
  g_trapped_error = event->error_code;
  return 0;
}

}  // namespace

// Catches the X errors of the requests made while it lives.
struct X11Capture::Trap {
  explicit Trap(Display* display) : display(display), hold(g_trap_lock) {
    XSync(display, False);
    g_trapped_error = 0;
    previous = XSetErrorHandler(&RecordError);
  }
  ~Trap() {
    XSync(display, False);
    XSetErrorHandler(previous);
  }
  // Whether a request since the start failed.
  bool Failed() {
    XSync(display, False);
    return g_trapped_error != 0;
  }

  Display* display;
  std::lock_guard<std::mutex> hold;
  XErrorHandler previous = nullptr;
};

struct X11Capture::SharedImage {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool attached = false;
};

std::unique_ptr<X11Capture> X11Capture::Connect(const std::string& display_name) {
  XInitThreads();
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) {
    LOG(WARNING) << "screen capture: no X server at \""
                 << (display_name.empty() ? "$DISPLAY" : display_name) << "\"";
    return nullptr;
  }
  return std::unique_ptr<X11Capture>(new X11Capture(display));
}

X11Capture::X11Capture(void* display) : display_(display) {
  Display* d = AsDisplay(display_);
  shm_available_ = XShmQueryExtension(d);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 2;
  composite_available_ = XCompositeQueryExtension(d, &event_base, &error_base) &&
                         XCompositeQueryVersion(d, &major, &minor) && (major > 0 || minor >= 2);
  fixes_available_ = XFixesQueryExtension(d, &event_base, &error_base);
}

X11Capture::~X11Capture() {
  Display* d = AsDisplay(display_);
  if (shared_) {
    if (shared_->attached)
      XShmDetach(d, &shared_->info);
    if (shared_->image)
      XDestroyImage(shared_->image);
    if (shared_->info.shmaddr)
      shmdt(shared_->info.shmaddr);
  }
  if (!redirected_.empty()) {
    Trap trap(d);
    for (uint32_t window : redirected_)
      XCompositeUnredirectWindow(d, window, CompositeRedirectAutomatic);
  }
  XCloseDisplay(d);
}

int X11Capture::NumberOfScreens() const {
  return XScreenCount(AsDisplay(display_));
}

Rect X11Capture::ScreenBounds(int screen_number) const {
  Rect bounds;
  if (screen_number < 0 || screen_number >= NumberOfScreens())
    return bounds;
  Screen* s = XScreenOfDisplay(AsDisplay(display_), screen_number);
  bounds.width = WidthOfScreen(s);
  bounds.height = HeightOfScreen(s);
  return bounds;
}

bool X11Capture::CopyImage(void* ximage, BgraImage* image) {
  XImage* x = static_cast<XImage*>(ximage);
  if (x->bits_per_pixel != 32 || x->byte_order != LSBFirst) {
    LOG(WARNING) << "screen capture: unsupported pixel layout, " << x->bits_per_pixel
                 << " bits per pixel";
    return false;
  }
  image->width = x->width;
  image->height = x->height;
  image->stride = x->width * 4;
  image->pixels.resize(static_cast<size_t>(image->stride) * x->height);
  for (int row = 0; row < x->height; ++row)
    memcpy(&image->pixels[static_cast<size_t>(row) * image->stride],
           x->data + static_cast<size_t>(row) * x->bytes_per_line, image->stride);
  return true;
}

bool X11Capture::GrabWithSharedMemory(unsigned long root, int width, int height, BgraImage* image) {
  Display* d = AsDisplay(display_);
  if (!shared_ || shared_->image->width != width || shared_->image->height != height) {
    if (shared_) {
      if (shared_->attached)
        XShmDetach(d, &shared_->info);
      XDestroyImage(shared_->image);
      shmdt(shared_->info.shmaddr);
      shared_.reset();
    }
    auto made = std::make_unique<SharedImage>();
    Screen* s = DefaultScreenOfDisplay(d);
    made->image = XShmCreateImage(d, DefaultVisualOfScreen(s), DefaultDepthOfScreen(s), ZPixmap,
                                  nullptr, &made->info, width, height);
    if (!made->image)
      return false;
    made->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(made->image->bytes_per_line) * height,
                              IPC_CREAT | 0600);
    if (made->info.shmid < 0) {
      XDestroyImage(made->image);
      return false;
    }
    made->info.shmaddr = made->image->data = static_cast<char*>(shmat(made->info.shmid, nullptr, 0));
    made->info.readOnly = False;
    bool attached = false;
    {
      Trap trap(d);
      attached = XShmAttach(d, &made->info) && !trap.Failed();
    }
    // Freed by the system once both sides let go of it.
    shmctl(made->info.shmid, IPC_RMID, nullptr);
    if (made->info.shmaddr == reinterpret_cast<char*>(-1) || !attached) {
      // A server on another machine cannot share our memory.
      if (made->info.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(made->info.shmaddr);
      made->info.shmaddr = nullptr;
      made->image->data = nullptr;
      XDestroyImage(made->image);
      shm_available_ = false;
      return false;
    }
    made->attached = true;
    shared_ = std::move(made);
  }
  bool ok = false;
  {
    Trap trap(d);
    ok = XShmGetImage(d, root, shared_->image, 0, 0, AllPlanes) && !trap.Failed();
  }
  return ok && CopyImage(shared_->image, image);
}

bool X11Capture::GrabScreen(int screen_number, BgraImage* image) {
  const Rect bounds = ScreenBounds(screen_number);
  if (bounds.IsNull() || bounds.width > kMaxSide || bounds.height > kMaxSide)
    return false;
  Display* d = AsDisplay(display_);
  const Window root = RootWindow(d, screen_number);
  if (shm_available_ && screen_number == DefaultScreen(d) &&
      GrabWithSharedMemory(root, bounds.width, bounds.height, image))
    return true;
  Trap trap(d);
  XImage* x = XGetImage(d, root, 0, 0, bounds.width, bounds.height, AllPlanes, ZPixmap);
  if (!x)
    return false;
  const bool ok = CopyImage(x, image);
  XDestroyImage(x);
  return ok;
}

bool X11Capture::GrabWindow(uint32_t window, BgraImage* image) {
  Display* d = AsDisplay(display_);
  Trap trap(d);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes) || trap.Failed())
    return false;
  if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0 ||
      attributes.width > kMaxSide || attributes.height > kMaxSide)
    return false;
  Drawable source = window;
  Pixmap pixmap = 0;
  if (composite_available_) {
    if (std::find(redirected_.begin(), redirected_.end(), window) == redirected_.end()) {
      XCompositeRedirectWindow(d, window, CompositeRedirectAutomatic);
      if (!trap.Failed())
        redirected_.push_back(window);
    }
    pixmap = XCompositeNameWindowPixmap(d, window);
    if (trap.Failed())
      pixmap = 0;
    if (pixmap)
      source = pixmap;
  }
  XImage* x = XGetImage(d, source, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (pixmap)
    XFreePixmap(d, pixmap);
  if (!x || trap.Failed()) {
    if (x)
      XDestroyImage(x);
    return false;
  }
  const bool ok = CopyImage(x, image);
  XDestroyImage(x);
  return ok;
}

Rect X11Capture::WindowBounds(uint32_t window) {
  Rect bounds;
  Display* d = AsDisplay(display_);
  Trap trap(d);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes) || trap.Failed())
    return bounds;
  int x = 0;
  int y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, window, attributes.root, 0, 0, &x, &y, &child) || trap.Failed())
    return bounds;
  bounds.x = x;
  bounds.y = y;
  bounds.width = attributes.width;
  bounds.height = attributes.height;
  return bounds;
}

bool X11Capture::GetCursor(CursorImage* cursor) {
  if (!fixes_available_)
    return false;
  Display* d = AsDisplay(display_);
  XFixesCursorImage* x = XFixesGetCursorImage(d);
  if (!x)
    return false;
  cursor->x = x->x;
  cursor->y = x->y;
  cursor->hot_x = x->xhot;
  cursor->hot_y = x->yhot;
  cursor->width = x->width;
  cursor->height = x->height;
  cursor->pixels.resize(static_cast<size_t>(x->width) * x->height * 4);
  // Each pixel is an ARGB word in an unsigned long.
  for (size_t i = 0; i < static_cast<size_t>(x->width) * x->height; ++i) {
    const uint32_t argb = static_cast<uint32_t>(x->pixels[i]);
    cursor->pixels[i * 4] = static_cast<uint8_t>(argb);
    cursor->pixels[i * 4 + 1] = static_cast<uint8_t>(argb >> 8);
    cursor->pixels[i * 4 + 2] = static_cast<uint8_t>(argb >> 16);
    cursor->pixels[i * 4 + 3] = static_cast<uint8_t>(argb >> 24);
  }
  XFree(x);
  return true;
}

}  // namespace screen
