// The frame-pull types of the family engine binding: a frame source asks
// its data delegate for a stream's latest frame and tells its callback how
// drawing goes. No frame source exists in this program, so the pull road
// stays idle; frames are pushed to the render object instead.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IVIDEO_RENDER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IVIDEO_RENDER_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace imeeting {

class IVideoRender {
 public:
  class ICallback {
   public:
    virtual void OnD2DRedraw(const char* stream_id) = 0;
    virtual void OnDrawBegin(const char* stream_id, const char* extra) = 0;
    virtual void OnDrawEnd(const char* stream_id, const char* extra) = 0;
    virtual void OnVideoSizeChange(const char* stream_id, const char* extra, int width, int height) = 0;

   protected:
    ~ICallback() = default;
  };

  // One planar I420 frame.
  struct Frame {
    std::vector<uint8_t> data;
    int32_t width = 0;
    int32_t height = 0;
    std::string stream_id;
    int64_t time_stamp = 0;  // seconds since the epoch, when the record was made
  };

  class IVideoDataDalegate {
   public:
    // Null when no frame is available.
    virtual std::shared_ptr<Frame> GetVideoFrame(const std::string& stream_id) = 0;

   protected:
    ~IVideoDataDalegate() = default;
  };

  virtual ~IVideoRender() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IVIDEO_RENDER_H_
