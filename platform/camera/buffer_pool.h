// A few pixel buffers of one format and size, handed out again once every
// holder has let go, so a running stream allocates only while its consumers
// hold more pictures than before. Changing the format or size drops the
// free buffers. Threading: any one thread at a time.

#ifndef CAMERA_BUFFER_POOL_H_
#define CAMERA_BUFFER_POOL_H_

#include <memory>
#include <vector>

#include "camera/pixel_buffer.h"

namespace camera {

class BufferPool {
 public:
  explicit BufferPool(int row_padding = 0) : row_padding_(row_padding) {}

  std::shared_ptr<PixelBuffer> Get(PixelFormat format, FrameSize size) {
    if (format != format_ || size != size_) {
      buffers_.clear();
      format_ = format;
      size_ = size;
    }
    for (const std::shared_ptr<PixelBuffer>& buffer : buffers_) {
      if (buffer.use_count() == 1)
        return buffer;
    }
    buffers_.push_back(std::make_shared<PixelBuffer>(format, size, row_padding_));
    return buffers_.back();
  }

 private:
  int row_padding_;
  PixelFormat format_ = PixelFormat::kNV12;
  FrameSize size_;
  std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace camera

#endif  // CAMERA_BUFFER_POOL_H_
