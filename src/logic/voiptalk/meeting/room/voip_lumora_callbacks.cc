// What the room does with the talk service's pushes and, once an engine
// runs, with the engine's callbacks.

#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;

namespace {

// Pushed message types the room handles, in the order it handles them.
constexpr uint32_t kMsgGroupChange = rkv::EM_MSG_MV_VOICEGROUP_CHG;
constexpr uint32_t kMsgConvertFinished = rkv::EM_MSG_DSConvertFinishedNotify;
constexpr uint32_t kMsgShareOps = rkv::EM_MSG_ShareDocOps;
constexpr uint32_t kMsgShareState = rkv::EM_MSG_ShareDocState;

const std::vector<rkv::ZhmMsgItem>* ItemsOf(
    const std::map<uint32_t, std::vector<rkv::ZhmMsgItem>>& by_type, uint32_t type) {
  auto it = by_type.find(type);
  return it == by_type.end() ? nullptr : &it->second;
}

}  // namespace

void VoipLumoraImpl::OnVOIPSDKNewMessage(
    const std::map<uint32_t, std::vector<rkv::ZhmMsgItem>>& by_type) {
  if (room_status_ != kRoomJoined) {
    LOG(WARNING) << "ignore new message for room status not joined:" << room_status_;
    return;
  }
  const std::shared_ptr<MeetingInfo> info = GetMeetingInfo();
  if (const auto* items = ItemsOf(by_type, kMsgGroupChange)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgGnzVoiceGroupChg change;
      if (!change.ParseFromString(item.msgdata()) || change.groupid() != info->voip_group_id)
        continue;
      const bool conference_changed = info->conference.SerializeAsString() !=
                                      change.groupinfo().conferenceinfo().SerializeAsString();
      const uint64_t kept_seq = info->room_info_sync_seq;
      HandleRoomGroupChangeMsg(change, false);
      if (change.groupinfo().store_seq() > kept_seq && conference_changed &&
          IsCurrentRoom(change.groupid(), change.roomid(), change.roomkey()) && delegate_) {
        delegate_->OnGroupChanged();
      }
    }
  }
  if (const auto* items = ItemsOf(by_type, kMsgConvertFinished)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::DSConvertFinishedNotify notify;
      if (notify.ParseFromString(item.msgdata()))
        HandleShareDocConvertResultMsg(notify);
    }
  }
  if (const auto* items = ItemsOf(by_type, kMsgShareOps)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgShareDocOps ops;
      if (ops.ParseFromString(item.msgdata()) && ops.groupinfo().groupid() == info->voip_group_id)
        HandleShareOperationMsg(ops);
    }
  }
  if (const auto* items = ItemsOf(by_type, kMsgShareState)) {
    for (const rkv::ZhmMsgItem& item : *items) {
      rkv::MsgShareDocState state;
      if (state.ParseFromString(item.msgdata()) &&
          state.groupinfo().groupid() == info->voip_group_id) {
        share_state_pushed_flag_ = false;
        HandleShareStateMsg(state);
      }
    }
  }
}

void VoipLumoraImpl::OnVOIPSDKRkvSync() {
  DoSync();
}

}  // namespace meeting
