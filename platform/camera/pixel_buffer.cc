/*
 * Lays out the planes of a picture one after another in a single zeroed byte array, with negative
 * sizes and paddings counted as zero.
 */
#include "camera/pixel_buffer.h"

namespace camera {

PixelBuffer::PixelBuffer(PixelFormat format, FrameSize size, int row_padding)
    : format_(format), size_(size) {
  const int width = size.width > 0 ? size.width : 0;
  const int padding = row_padding > 0 ? row_padding : 0;
  if (format == PixelFormat::kBGRA) {
    strides_[0] = width * 4 + padding;
  } else {
    strides_[0] = width + padding;
    // The chroma row holds (width + 1) / 2 CbCr pairs.
    strides_[1] = (width + 1) / 2 * 2 + padding;
  }
  // NV12 at 5x3 without padding has strides 5 and 6, so plane 1 starts at 15 and the total is 15 +
  // 6 * 2 = 27 bytes.
  offsets_[1] = static_cast<size_t>(strides_[0]) * plane_rows(0);
  size_t total = offsets_[1];
  if (format == PixelFormat::kNV12)
    total += static_cast<size_t>(strides_[1]) * plane_rows(1);
  data_.assign(total, 0);
}

int PixelBuffer::plane_rows(int plane) const {
  const int height = size_.height > 0 ? size_.height : 0;
  return plane == 0 ? height : (height + 1) / 2;
}

}  // namespace camera
