#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"

namespace loopback {

bool VideoFrameAssembler::Add(uint32_t member_id,
                              const VideoFragmentHeader& fragment,
                              const uint8_t* data,
                              size_t size,
                              std::vector<uint8_t>* frame) {
  Pending& pending = pending_[{member_id, fragment.stream_type}];
  const bool first = pending.parts.empty() && !pending.done;
  // Frame ids grow by one per frame; the signed difference survives the
  // wrap at 2^32.
  const int32_t age = static_cast<int32_t>(fragment.frame_id - pending.frame_id);
  if (!first && age < 0)
    return false;
  if (first || age > 0) {
    pending.frame_id = fragment.frame_id;
    pending.received = 0;
    pending.done = false;
    pending.parts.assign(fragment.count, std::vector<uint8_t>());
  }
  if (pending.done || fragment.count != pending.parts.size())
    return false;
  std::vector<uint8_t>& part = pending.parts[fragment.index];
  if (!part.empty())
    return false;
  part.assign(data, data + size);
  if (++pending.received < fragment.count)
    return false;

  frame->clear();
  for (const std::vector<uint8_t>& piece : pending.parts)
    frame->insert(frame->end(), piece.begin(), piece.end());
  pending.parts.clear();
  pending.done = true;
  return true;
}

}  // namespace loopback
