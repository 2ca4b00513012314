#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace meeting {

namespace {
constexpr uint64_t kHcvVidKind = 28;
}  // namespace

MeetingMember::~MeetingMember() = default;

void MeetingMember::RegisterListener(MemberListener* listener) {
  listeners_.AddObserver(listener);
}

void MeetingMember::RemoveListener(MemberListener* listener) {
  listeners_.RemoveObserver(listener);
}

bool IsHcvVid(uint64_t vid) {
  return (vid >> 48) == kHcvVidKind;
}

}  // namespace meeting
