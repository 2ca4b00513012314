/*
 * Builds and recognizes stream id text.
 */
#include "logic/voiptalk/voip_impl/imeeting/stream_id.h"

namespace imeeting {

const char kAudioOutStreamId[] = "audio-out";

std::string StreamId(bool is_screen, bool is_self, uint32_t member_id) {
  if (is_self)
    return is_screen ? "sub-video-out" : "video-out";
  return (is_screen ? "sub-video-in-" : "video-in-") + std::to_string(member_id);
}

bool IsScreenStreamId(const std::string& stream_id) {
  // A shorter id, even an empty one, compares unequal and does not throw, since position 0 is
  // valid.
  return stream_id.compare(0, 9, "sub-video") == 0;
}

}  // namespace imeeting
