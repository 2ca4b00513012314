#include "conversation/protocol/conv_requests.h"

#include <limits>

namespace lumora {
namespace conv {

namespace {

// Spam check of the upload service that room images go through.
constexpr uint32_t kRoomImageSpamCheck = 2;

}  // namespace

conv_proto::GetSessionListReq2 MakeMeetingSessionListRequest() {
  conv_proto::GetSessionListReq2 request;
  request.set_limit(kMeetingFetchLimit);
  request.set_beginseq(std::numeric_limits<uint64_t>::max());
  return request;
}

conv_proto::SyncAllDataReq2 MakeMeetingSyncRequest(uint64_t sync_key) {
  conv_proto::SyncAllDataReq2 request;
  request.set_sync_key(sync_key);
  request.set_limit(kMeetingFetchLimit);
  return request;
}

conv_proto::AddImageReq MakeRoomImageUploadRequest(
    const std::string& image_data) {
  conv_proto::AddImageReq request;
  request.set_imagesize(0);
  request.set_image_data(image_data);
  request.set_is_icon(false);
  request.set_never_expire(true);
  request.set_check_spam_type(kRoomImageSpamCheck);
  return request;
}

}  // namespace conv
}  // namespace lumora
