/*
 * Turns captured BGRA images into NV12 pictures, lays them out at a 16-aligned size for delivery,
 * and paces the captures with a timer thread. A frame can have the cursor blended into its BGRA
 * pixels, then goes through BgraToNv12, and AlignedPlanes finally yields two plane pointers,
 * copying only when the picture's layout doesn't already fit. Those pointers borrow from the
 * picture or the repack buffer, so both must stay alive and unchanged while the planes are in use.
 */
#include "logic/voiptalk/voip_impl/voip_common/capture_frame.h"

#include <string.h>

#include <algorithm>

#include "base/bind.h"
#include "base/location.h"
#include "base/threading/thread.h"
#include "base/timer/timer.h"
#include "libyuv/convert_from_argb.h"
#include "libyuv/planar_functions.h"

namespace imeeting {

// The mask clears the low bits, which works only for a power of two: 1366 + 15 = 1381, and 1381 &
// ~15 = 1376. An aligned value stays as it is.
uint32_t alignedM(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

CaptureSize AlignedEncodeSize(const CaptureSize& size) {
  // Zero and negative sides become 0 before the cast, as converting a negative double to unsigned
  // is undefined. A side below 1 truncates to 0 and stays 0.
  const auto side = [](double value) {
    return value <= 0 ? 0u : alignedM(static_cast<uint32_t>(value), 16);
  };
  return CaptureSize{static_cast<double>(side(size.width)), static_cast<double>(side(size.height))};
}

void Nv12Picture::Resize(int width, int height, int stride) {
  width_ = width;
  height_ = height;
  stride_ = stride;
  // Odd heights round the chroma rows up: 17 × 9 with stride 18 takes 18 * (9 + 5) = 252 bytes.
  // Growing may move the block, so y() and uv() must be fetched again afterwards.
  data_.resize(static_cast<size_t>(stride) * (height + (height + 1) / 2));
}

bool BgraToNv12(const screen::BgraImage& image, Nv12Picture* picture) {
  // The last row has to be present at full stride too. A failure here leaves the picture
  // untouched.
  if (image.width <= 0 || image.height <= 0 || image.stride < image.width * 4 ||
      image.pixels.size() < static_cast<size_t>(image.stride) * image.height)
    return false;
  // Odd sides round up so that the last column and row keep their chroma: width 17 gives 9 pairs
  // and a stride of 18.
  const int chroma_width = (image.width + 1) / 2;
  const int chroma_height = (image.height + 1) / 2;
  picture->Resize(image.width, image.height, chroma_width * 2);
  // Full range, as the view's shader expects; the chroma goes through
  // separate planes that are then interleaved.
  std::vector<uint8_t> u(static_cast<size_t>(chroma_width) * chroma_height);
  std::vector<uint8_t> v(u.size());
  if (libyuv::ARGBToJ420(image.pixels.data(), image.stride, picture->y(), picture->stride(), u.data(),
                         chroma_width, v.data(), chroma_width, image.width, image.height) != 0)
    return false;
  libyuv::MergeUVPlane(u.data(), chroma_width, v.data(), chroma_width, picture->uv(), picture->stride(),
                       chroma_width, chroma_height);
  return true;
}

void AlignedPlanes(const Nv12Picture& picture,
                   uint32_t width,
                   uint32_t height,
                   std::vector<uint8_t>* repack,
                   uint8_t* planes[2]) {
  const uint32_t w = static_cast<uint32_t>(picture.width());
  const uint32_t h = static_cast<uint32_t>(picture.height());
  // The rows must be unpadded as well: a 16 × 16 picture with stride 32 has the right size but
  // still needs the copy.
  if (w == width && h == height && static_cast<uint32_t>(picture.stride()) == w) {
    planes[0] = const_cast<uint8_t*>(picture.y());
    planes[1] = const_cast<uint8_t*>(picture.uv());
    return;
  }
  const size_t luma = static_cast<size_t>(width) * height;
  // Clears what an earlier frame left, so the padding is black each time. For 17 × 9 delivered as
  // 32 × 16, luma takes 512 bytes and chroma 256.
  repack->assign(luma + luma / 2, 0);
  memset(repack->data() + luma, 128, luma / 2);
  // The smaller extent bounds the copy, so a picture larger than the target is cropped, not
  // written past the block.
  const uint32_t rows = std::min(h, height);
  const uint32_t row_bytes = std::min(w, width);
  for (uint32_t row = 0; row < rows; ++row)
    memcpy(repack->data() + static_cast<size_t>(row) * width,
           picture.y() + static_cast<size_t>(row) * picture.stride(), row_bytes);
  // An odd width has one more chroma pair than w / 2; the aligned width
  // always has room for it.
  const uint32_t chroma_bytes = std::min(alignedM(w, 2), width);
  const uint32_t chroma_rows = std::min((h + 1) / 2, height / 2);
  for (uint32_t row = 0; row < chroma_rows; ++row)
    memcpy(repack->data() + luma + static_cast<size_t>(row) * width,
           picture.uv() + static_cast<size_t>(row) * picture.stride(), chroma_bytes);
  planes[0] = repack->data();
  planes[1] = repack->data() + luma;
}

bool AppendMouseCursor(screen::BgraImage* image,
                       const screen::Rect& bounds,
                       const screen::CursorImage& cursor) {
  const int mx = cursor.x;
  const int my = cursor.y;
  if (!(mx > bounds.x && mx < bounds.x + bounds.width && my > bounds.y && my < bounds.y + bounds.height))
    return false;
  // Image coordinates of the cursor's top left corner; negative when it hangs over the left or top
  // edge.
  const int left = mx - bounds.x - cursor.hot_x;
  const int top = my - bounds.y - cursor.hot_y;
  // Starting at -top and -left skips the part cut off there: with left = -1, drawing begins at
  // cursor column 1 and lands in image column 0.
  for (int row = std::max(0, -top); row < cursor.height && top + row < image->height; ++row) {
    for (int col = std::max(0, -left); col < cursor.width && left + col < image->width; ++col) {
      const uint8_t* src = &cursor.pixels[(static_cast<size_t>(row) * cursor.width + col) * 4];
      uint8_t* dst = &image->pixels[static_cast<size_t>(top + row) * image->stride +
                                    static_cast<size_t>(left + col) * 4];
      // The cursor's pixels are premultiplied.
      const int keep = 255 - src[3];
      // Source plus the background's remaining share, rounded. With alpha 128, source 100 and
      // background 200: 100 + (200 * 127 + 127) / 255 = 200. The image's fourth byte is left
      // alone.
      for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<uint8_t>(std::min(255, src[c] + (dst[c] * keep + 127) / 255));
    }
  }
  return true;
}

CaptureTimer::CaptureTimer(const std::string& thread_name) : thread_name_(thread_name) {}

CaptureTimer::~CaptureTimer() {
  Stop();
}

void CaptureTimer::Start(base::TimeDelta interval, const base::Closure& task) {
  Stop();
  thread_.reset(new base::Thread(thread_name_));
  thread_->Start();
  // The unretained pointer holds because Stop() joins the thread before this object can go.
  thread_->task_runner()->PostTask(
      FROM_HERE, base::Bind(&CaptureTimer::StartOnThread, base::Unretained(this), interval, task));
}

// The timer belongs to the thread, so its removal is posted there, ahead of the join. Must not be
// called from the task itself, since a thread can't join itself.
void CaptureTimer::Stop() {
  if (!thread_)
    return;
  thread_->task_runner()->PostTask(FROM_HERE,
                                   base::Bind(&CaptureTimer::StopOnThread, base::Unretained(this)));
  thread_->Stop();
  thread_.reset();
}

// The timer only fires after a full interval, so the task is also run directly for the first
// frame.
void CaptureTimer::StartOnThread(base::TimeDelta interval, const base::Closure& task) {
  timer_.reset(new base::RepeatingTimer);
  timer_->Start(FROM_HERE, interval, task);
  task.Run();
}

void CaptureTimer::StopOnThread() {
  timer_.reset();
}

}  // namespace imeeting
