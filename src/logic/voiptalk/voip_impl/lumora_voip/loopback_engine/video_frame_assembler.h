// Puts the fragments of encoded video frames back together, one frame in
// flight per (member, stream). A fragment of a newer frame drops an
// unfinished older one; fragments of older frames are ignored, so a lost
// datagram costs one frame.
//
// What waits is bounded whatever the senders do: at most kMaxPendingFrames
// (member, stream) entries and kMaxPendingBytes of fragments, the entry
// touched longest ago going first; an entry untouched for kMaxFrameAge is
// dropped. The engine hands over only fragments of members the room knows
// and calls KeepOnly when the room's member list changes.
//
//   VideoFrameAssembler assembler;
//   std::vector<uint8_t> frame;
//   if (assembler.Add(member_id, fragment, data, size, now, &frame)) decode(frame);
//
// Threading: one thread (the engine's receive thread).

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "base/time/time.h"
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"

namespace loopback {

class VideoFrameAssembler final {
 public:
  // Two streams for each member of a room far larger than any we hold.
  static constexpr size_t kMaxPendingFrames = 512;
  // Two of the largest frames a sender splits (kMaxVideoFragments full
  // fragments), with room to spare.
  static constexpr size_t kMaxPendingBytes = 16u << 20;
  // The fragments of one frame leave the sender back to back.
  static constexpr int64_t kMaxFrameAgeMs = 1000;

  VideoFrameAssembler() = default;
  VideoFrameAssembler(const VideoFrameAssembler&) = delete;
  VideoFrameAssembler& operator=(const VideoFrameAssembler&) = delete;

  // True when |fragment| completed its frame; the frame's bytes are then in
  // |frame|. |now| is the fragment's arrival.
  bool Add(uint32_t member_id,
           const VideoFragmentHeader& fragment,
           const uint8_t* data,
           size_t size,
           base::TimeTicks now,
           std::vector<uint8_t>* frame);
  // Drops the entries of members not in |member_ids|.
  void KeepOnly(const std::vector<int>& member_ids);
  void Clear();

  size_t pending_frames() const { return pending_.size(); }
  size_t pending_bytes() const { return pending_bytes_; }

 private:
  using Key = std::pair<uint32_t, uint8_t>;
  struct Pending {
    uint32_t frame_id = 0;
    uint16_t received = 0;
    std::vector<std::vector<uint8_t>> parts;
    bool done = false;
    size_t bytes = 0;
    base::TimeTicks touched;
  };

  // Frees the parts of |pending| without forgetting which frame it holds.
  void DropParts(Pending* pending);
  void Erase(std::map<Key, Pending>::iterator it);
  // Erases the entry touched longest ago other than |keep| (with
  // |holding_bytes|, among those holding fragments); false when there is
  // none.
  bool EvictOldest(const Key& keep, bool holding_bytes);

  std::map<Key, Pending> pending_;
  size_t pending_bytes_ = 0;
};

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_VIDEO_FRAME_ASSEMBLER_H_
