// Puts the fragments of encoded video frames back together, one frame in
// flight per (member, stream). A fragment of a newer frame drops an
// unfinished older one; fragments of older frames are ignored, so a lost
// datagram costs one frame, never memory.
//
//   VideoFrameAssembler assembler;
//   std::vector<uint8_t> frame;
//   if (assembler.Add(member_id, fragment, data, size, &frame)) decode(frame);
//
// Threading: one thread (the engine's receive thread).

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"

namespace loopback {

class VideoFrameAssembler final {
 public:
  VideoFrameAssembler() = default;
  VideoFrameAssembler(const VideoFrameAssembler&) = delete;
  VideoFrameAssembler& operator=(const VideoFrameAssembler&) = delete;

  // True when |fragment| completed its frame; the frame's bytes are then in
  // |frame|.
  bool Add(uint32_t member_id,
           const VideoFragmentHeader& fragment,
           const uint8_t* data,
           size_t size,
           std::vector<uint8_t>* frame);
  void Clear() { pending_.clear(); }

 private:
  struct Pending {
    uint32_t frame_id = 0;
    uint16_t received = 0;
    std::vector<std::vector<uint8_t>> parts;
    bool done = false;
  };

  std::map<std::pair<uint32_t, uint8_t>, Pending> pending_;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_
