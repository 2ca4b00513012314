// One captured picture: NV12 (a Y plane and an interleaved CbCr plane, full
// range) or 32-bit BGRA (bytes B, G, R, A), each plane with its own row
// stride, which may be larger than the visible row (padded rows).
//
// A stream hands out std::shared_ptr<const PixelBuffer>: holding the pointer
// keeps the picture alive and out of the stream's pool, so a consumer may
// finish with it on another thread. Buffers return to the pool when the last
// holder lets go.

#ifndef CAMERA_PIXEL_BUFFER_H_
#define CAMERA_PIXEL_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace camera {

enum class PixelFormat {
  kNV12,  // bi-planar 4:2:0, full range
  kBGRA,
};

struct FrameSize {
  int width = 0;
  int height = 0;

  bool operator==(const FrameSize& other) const {
    return width == other.width && height == other.height;
  }
  bool operator!=(const FrameSize& other) const { return !(*this == other); }
};

class PixelBuffer {
 public:
  // Makes the planes of |format| at |size|; |row_padding| extra bytes at the
  // end of every row of every plane.
  PixelBuffer(PixelFormat format, FrameSize size, int row_padding = 0);
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  PixelFormat format() const { return format_; }
  int width() const { return size_.width; }
  int height() const { return size_.height; }
  FrameSize size() const { return size_; }
  // 2 for NV12, 1 for BGRA.
  int plane_count() const { return format_ == PixelFormat::kNV12 ? 2 : 1; }
  int stride(int plane) const { return strides_[plane]; }
  const uint8_t* plane(int plane) const { return data_.data() + offsets_[plane]; }
  uint8_t* mutable_plane(int plane) { return data_.data() + offsets_[plane]; }
  int plane_rows(int plane) const;

 private:
  PixelFormat format_;
  FrameSize size_;
  int strides_[2] = {0, 0};
  size_t offsets_[2] = {0, 0};
  std::vector<uint8_t> data_;
};

}  // namespace camera

#endif  // CAMERA_PIXEL_BUFFER_H_
