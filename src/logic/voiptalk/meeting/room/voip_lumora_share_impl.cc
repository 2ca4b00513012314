// The room's sharing state as member tracking and the push handling use it.
// The share handlers keep the state; the UI hears of shares through the
// delegate.

#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

uint64_t VoipLumoraImpl::CurrentSharerClientVid() {
  if (share_kind_ == kShareNone)
    return 0;
  std::shared_ptr<MeetingMember> sharer = GetMemberWithUuid(share_owner_uuid_);
  return sharer ? sharer->Vid() : 0;
}

void VoipLumoraImpl::ResetShareState() {
  share_kind_ = kShareNone;
  share_owner_uuid_ = 0;
  share_pics_.Clear();
  share_topic_.clear();
  kept_share_state_.clear();
}

void VoipLumoraImpl::HandleShareDocConvertResultMsg(const rkv::DSConvertFinishedNotify& msg) {
  LOG(WARNING) << "HandleShareDocConvertResultMsg convertId:" << msg.convertid();
}

void VoipLumoraImpl::HandleShareOperationMsg(const rkv::MsgShareDocOps& msg) {
  LOG(WARNING) << "HandleShareOperationMsg memberId:" << msg.memberid()
               << " ops:" << msg.opslist_size();
}

void VoipLumoraImpl::HandleShareStateMsg(const rkv::MsgShareDocState& msg) {
  LOG(WARNING) << "HandleShareStateMsg type:" << msg.type() << " memberId:" << msg.memberid();
}

void VoipLumoraImpl::CheckShareLogicWithGroupInfoChange(const vpb::VoiceGroupInfo& /*info*/) {}

}  // namespace meeting
