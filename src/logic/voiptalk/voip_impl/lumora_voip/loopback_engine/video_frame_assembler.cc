/*
 * Rebuilds encoded video frames from fragments that may arrive out of order, repeated or not at
 * all. Add keeps one pending frame per member and stream type, and a newer frame id replaces an
 * unfinished older one. Memory is bounded by age, entry count and total bytes; pending_bytes_ must
 * equal the sum over all entries, so parts are released through DropParts, or all at once in
 * Clear.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/video_frame_assembler.h"

#include <algorithm>

namespace loopback {

constexpr size_t VideoFrameAssembler::kMaxPendingFrames;
constexpr size_t VideoFrameAssembler::kMaxPendingBytes;
constexpr int64_t VideoFrameAssembler::kMaxFrameAgeMs;

bool VideoFrameAssembler::Add(uint32_t member_id,
                              const VideoFragmentHeader& fragment,
                              const uint8_t* data,
                              size_t size,
                              base::TimeTicks now,
                              std::vector<uint8_t>* frame) {
  const base::TimeTicks stale = now - base::TimeDelta::FromMilliseconds(kMaxFrameAgeMs);
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Taken before Erase, which invalidates |it| but no other map iterator.
    auto next = std::next(it);
    if (it->second.touched < stale)
      Erase(it);
    it = next;
  }
  const Key key(member_id, fragment.stream_type);
  auto found = pending_.find(key);
  if (found == pending_.end()) {
    // Entries without bytes count towards this limit too, so they may be evicted here.
    if (pending_.size() >= kMaxPendingFrames)
      EvictOldest(key, /*holding_bytes=*/false);
    found = pending_.emplace(key, Pending()).first;
  }
  Pending& pending = found->second;
  pending.touched = now;
  const bool first = pending.parts.empty() && !pending.done;
  // Frame ids grow by one per frame; the signed difference survives the
  // wrap at 2^32.
  const int32_t age = static_cast<int32_t>(fragment.frame_id - pending.frame_id);
  if (!first && age < 0)
    return false;
  if (first || age > 0) {
    DropParts(&pending);
    pending.frame_id = fragment.frame_id;
    pending.done = false;
    pending.parts.assign(fragment.count, std::vector<uint8_t>());
  }
  // A finished frame's late duplicates stop here. The count match also keeps the index below in
  // range, given index < count as DecodeVideoFragment ensures.
  if (pending.done || fragment.count != pending.parts.size())
    return false;
  std::vector<uint8_t>& part = pending.parts[fragment.index];
  // An empty part means not yet received, so |size| must be above 0 or a repeat would be counted
  // twice.
  if (!part.empty())
    return false;
  while (pending_bytes_ + size > kMaxPendingBytes && EvictOldest(key, /*holding_bytes=*/true)) {
  }
  if (pending_bytes_ + size > kMaxPendingBytes) {
    // This frame alone would pass the bound: it is dropped.
    DropParts(&pending);
    // Marking it done refuses the frame's remaining fragments; a newer id starts afresh.
    pending.done = true;
    return false;
  }
  part.assign(data, data + size);
  pending.bytes += size;
  pending_bytes_ += size;
  if (++pending.received < fragment.count)
    return false;

  frame->clear();
  for (const std::vector<uint8_t>& piece : pending.parts)
    frame->insert(frame->end(), piece.begin(), piece.end());
  DropParts(&pending);
  // The entry stays, remembering the id, until it goes stale or is removed.
  pending.done = true;
  return true;
}

void VideoFrameAssembler::KeepOnly(const std::vector<int>& member_ids) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    auto next = std::next(it);
    if (std::find(member_ids.begin(), member_ids.end(), static_cast<int>(it->first.first)) ==
        member_ids.end()) {
      Erase(it);
    }
    it = next;
  }
}

void VideoFrameAssembler::Clear() {
  pending_.clear();
  pending_bytes_ = 0;
}

// Repeating this is harmless, since bytes is 0 after the first call.
void VideoFrameAssembler::DropParts(Pending* pending) {
  pending_bytes_ -= pending->bytes;
  pending->bytes = 0;
  pending->received = 0;
  pending->parts.clear();
  pending->parts.shrink_to_fit();
}

void VideoFrameAssembler::Erase(std::map<Key, Pending>::iterator it) {
  DropParts(&it->second);
  pending_.erase(it);
}

// Skips |keep| because Add still holds a reference to that entry. With |holding_bytes|, entries
// whose removal frees nothing are skipped too; false means no candidate is left, which ends Add's
// loop.
bool VideoFrameAssembler::EvictOldest(const Key& keep, bool holding_bytes) {
  auto oldest = pending_.end();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->first == keep || (holding_bytes && it->second.bytes == 0))
      continue;
    if (oldest == pending_.end() || it->second.touched < oldest->second.touched)
      oldest = it;
  }
  if (oldest == pending_.end())
    return false;
  Erase(oldest);
  return true;
}

}  // namespace loopback
