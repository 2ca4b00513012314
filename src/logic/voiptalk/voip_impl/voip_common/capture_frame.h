// What screen and window capture share: the 16-aligned encode size, the
// NV12 picture a capture hands on and its repack into an aligned block with
// black padding, the BGRA to NV12 conversion, the cursor overlay and the
// timer thread that drives the captures.
//
// Threading: the functions are pure; a CaptureTimer is started and stopped
// on one thread and runs its task on a thread of its own.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAPTURE_FRAME_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAPTURE_FRAME_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/time/time.h"
#include "screen/x11_capture.h"

namespace base {
class RepeatingTimer;
class Thread;
}  // namespace base

namespace imeeting {

// (value + alignment - 1) rounded down to a multiple of |alignment|, a
// power of two.
uint32_t alignedM(uint32_t value, uint32_t alignment);

// A frame size in the captures' terms (points may be fractional).
struct CaptureSize {
  double width = 0;
  double height = 0;

  bool operator==(const CaptureSize& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const CaptureSize& other) const { return !(*this == other); }
};

// Each side truncated to an unsigned integer, then rounded up to 16.
CaptureSize AlignedEncodeSize(const CaptureSize& size);

// One NV12 picture: luma rows, then interleaved chroma rows of the same
// byte length for half the height (rounded up).
class Nv12Picture {
 public:
  // |stride| bytes per row, at least the width rounded up to even.
  void Resize(int width, int height, int stride);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return stride_; }
  uint8_t* y() { return data_.data(); }
  uint8_t* uv() { return data_.data() + static_cast<size_t>(stride_) * height_; }
  const uint8_t* y() const { return data_.data(); }
  const uint8_t* uv() const { return data_.data() + static_cast<size_t>(stride_) * height_; }

 private:
  std::vector<uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
};

// Full-range BT.601 NV12 of the image, rows of exactly its width (even).
bool BgraToNv12(const screen::BgraImage& image, Nv12Picture* picture);

// The two plane pointers to deliver for |picture| at the aligned size
// |width| × |height|: its own planes when its rows are unpadded and its
// size is the aligned one, else those of |repack|, which then holds the
// picture top left in a block of rows of exactly |width| bytes, the rest
// black (luma 0, chroma 128).
void AlignedPlanes(const Nv12Picture& picture,
                   uint32_t width,
                   uint32_t height,
                   std::vector<uint8_t>* repack,
                   uint8_t* planes[2]);

// Draws the cursor into the window's image when the pointer lies strictly
// inside the window's bounds (root pixels), its hot spot on the pointer.
// False when it lies outside and nothing was drawn.
bool AppendMouseCursor(screen::BgraImage* image,
                       const screen::Rect& bounds,
                       const screen::CursorImage& cursor);

// Runs a task on a thread of its own at a fixed interval, the first run at
// once. Stop() (and the destructor) wait for a running task and run no
// further one.
class CaptureTimer {
 public:
  explicit CaptureTimer(const std::string& thread_name);
  ~CaptureTimer();
  CaptureTimer(const CaptureTimer&) = delete;
  CaptureTimer& operator=(const CaptureTimer&) = delete;

  // Restarts when running.
  void Start(base::TimeDelta interval, const base::Closure& task);
  void Stop();
  bool running() const { return thread_ != nullptr; }

 private:
  void StartOnThread(base::TimeDelta interval, const base::Closure& task);
  void StopOnThread();

  const std::string thread_name_;
  std::unique_ptr<base::Thread> thread_;
  std::unique_ptr<base::RepeatingTimer> timer_;  // the thread's
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_CAPTURE_FRAME_H_
