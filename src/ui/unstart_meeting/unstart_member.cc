#include "ui/unstart_meeting/unstart_member.h"

#include <utility>

#include "logic/voiptalk/meeting/room/lumora_user_info.h"

namespace meeting {

namespace {

// The top 16 bits of a consumer messenger user's vid.
constexpr uint64_t kHcvVidKind = 28;

}  // namespace

UnstartMember::UnstartMember(meeting::LumoraMemberInfo info) : info_(std::move(info)) {}

UnstartMember::~UnstartMember() = default;

bool UnstartMember::IsHcv() const {
  return (Vid() >> 48) == kHcvVidKind;
}

MemberStatus UnstartMember::Status() const {
  return MemberStatus::kWaiting;
}

const meeting::LumoraMemberInfo& UnstartMember::LumoraMemberInfo() {
  const uint64_t vid = Vid();
  if (std::shared_ptr<meeting::LumoraMemberInfo> cached = GetCachedLumoraUserInfo(vid)) {
    info_ = *cached;
    // The record keeps its own vid even if the entry came without one.
    info_.vid = vid;
    EraseCachedLumoraUserInfo(vid);
  }
  return info_;
}

}  // namespace meeting
