/*
 * Picks the room class for a VoipType and makes the meeting record on first request; kNone and
 * kSecond give a null pointer, which callers must expect.
 */
#include "logic/voiptalk/meeting/room/voip_interface.h"

#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"

namespace meeting {

VoipInterface::~VoipInterface() = default;

std::unique_ptr<VoipInterface> VoipInterface::CreateInstance(VoipType type) {
  if (type == VoipType::kLumora)
    return std::make_unique<VoipLumoraImpl>();
  return nullptr;
}

const std::shared_ptr<MeetingInfo>& VoipInterface::GetMeetingInfo() {
  if (!meeting_info_)
    meeting_info_ = std::make_shared<MeetingInfo>();
  return meeting_info_;
}

}  // namespace meeting
