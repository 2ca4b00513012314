// The conversation requests that the framework sends in one fixed form:
// the meeting message service's conversation-list fetch (which learns the
// first sync key) and its message sync, and the room-image upload of the
// multi-corporation session.
//
//   const std::string body =
//       lumora::conv::MakeMeetingSyncRequest(stored_sync_key)
//           .SerializeAsString();
//
// Only the request bodies live here; the tasks that send them and what is
// done with the replies belong to their services. Pure functions; callable
// on any thread.

#ifndef CONVERSATION_PROTOCOL_CONV_REQUESTS_H_
#define CONVERSATION_PROTOCOL_CONV_REQUESTS_H_

#include <cstdint>
#include <string>

#include "conversation/protocol/conv_proto.pb.h"

namespace lumora {
namespace conv {

// How many conversations, or messages, one meeting fetch asks for. Sync
// requests name it explicitly: the schema's own default is 50.
inline constexpr uint32_t kMeetingFetchLimit = 10000;

// The conversation list from the newest entry on: `limit` 10000 and
// `beginseq` with all 64 bits set.
conv_proto::GetSessionListReq2 MakeMeetingSessionListRequest();

// The messages after |sync_key|, up to 10000; no other field is set.
conv_proto::SyncAllDataReq2 MakeMeetingSyncRequest(uint64_t sync_key);

// Uploads |image_data|, the whole content of an image file (it may be
// empty), as a room image that never expires and goes through spam check
// 2. `imagesize` 0 and `is_icon` false are set, and so written, although
// they equal what an absent field reads.
conv_proto::AddImageReq MakeRoomImageUploadRequest(
    const std::string& image_data);

}  // namespace conv
}  // namespace lumora

#endif  // CONVERSATION_PROTOCOL_CONV_REQUESTS_H_
