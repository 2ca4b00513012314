// Stream ids key the render views and every per-stream table:
//
//   StreamId(false, true, id)   "video-out"
//   StreamId(true, true, id)    "sub-video-out"
//   StreamId(false, false, 42)  "video-in-42"
//   StreamId(true, false, 42)   "sub-video-in-42"
//
// The member id is written as an unsigned decimal.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_STREAM_ID_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_STREAM_ID_H_

#include <stdint.h>

#include <string>

namespace imeeting {

// The AV SDK's own audio stream.
extern const char kAudioOutStreamId[];

std::string StreamId(bool is_screen, bool is_self, uint32_t member_id);

// True for the ids of shared screens ("sub-video…").
bool IsScreenStreamId(const std::string& stream_id);

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_STREAM_ID_H_
