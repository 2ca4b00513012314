// Member tracking of the room: member lists from the enter-room and sync
// answers, group changes, and the engine's view of the joined members.

#include <algorithm>
#include <limits>

#include "base/logging.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {

namespace rkv = ::meeting::voipsdk::cgi::pb;
namespace vpb = ::meeting::voipsdk::pb;

namespace {

// A member without an engine id of its own.
constexpr uint64_t kNoEngineId = std::numeric_limits<uint64_t>::max();
// Kinds of a kept share state that are replayed when the sharer arrives.
constexpr int32_t kShareStateDocStart = 1;
constexpr int32_t kShareStateScreenStart = 3;

}  // namespace

// Returns null without a meeting, for an unknown vid and for an entry of another member type. The
// pointer is borrowed from the member map and must not be kept beyond the entry's life.
VoipMember* VoipLumoraImpl::FindVoipMember(uint64_t vid) {
  if (!meeting_info_)
    return nullptr;
  auto it = meeting_info_->members.find(vid);
  return it == meeting_info_->members.end() ? nullptr
                                             : dynamic_cast<VoipMember*>(it->second.get());
}

// Goes over the list twice. The first pass only looks for the client's own exit, so that no other
// record is applied if there is one; the second adds or updates members. The batch, the user
// information and the engine follow once at the end.
void VoipLumoraImpl::HandleMemberChanged(
    const google::protobuf::RepeatedPtrField<vpb::VoiceGroupMem>& list) {
  if (room_status_ == kRoomIdle || list.empty() || !channel_)
    return;
  // The own exit ends the list: nothing else of it is applied.
  const uint32_t own_uuin = GetAccountUuid();
  for (const vpb::VoiceGroupMem& record : list) {
    // An own uuid of 0 means it is not known. Without that check, any left record with uuid 0
    // would be taken for the client's own exit.
    if (own_uuin == 0 || record.uuid() != own_uuin || record.status() != kStatusLeft)
      continue;
    if (record.reason() == kLeaveReasonMeetingClosed) {
      LOG(WARNING) << "Meeting is over";
      // A closed meeting goes through the normal update, so the member's listeners hear of it. For
      // other reasons the record is just stored and the delegate gets an error instead.
      UpdateMemberStatus(record, false);
      return;
    }
    LOG(WARNING) << "kKickedByServer:" << record.reason();
    if (VoipMember* self = FindVoipMember(record.qdxmember().vid()))
      self->group_member = record;
    if (delegate_)
      delegate_->OnError(kErrorMemberRemoved);
    return;
  }

  std::vector<uint64_t> fetch;
  std::vector<std::shared_ptr<MeetingMember>> batch;
  // Listeners may leave the room while they hear of a member.
  const std::shared_ptr<MeetingInfo> keep = GetMeetingInfo();
  // The reference stays valid through keep even if a listener's leave drops meeting_info_.
  // UpdateMemberStatus and RecomputeEngineMembers look at meeting_info_ again and do nothing once
  // it is gone.
  MeetingInfo& info = *keep;
  for (const vpb::VoiceGroupMem& record : list) {
    const uint64_t vid = record.qdxmember().vid();
    LOG(WARNING) << "member change:" << vid << " status:" << record.status()
                 << " reason:" << record.reason()
                 << " conference_ability_flag:" << record.conference_ability_flag()
                 << " zfpalias:" << (record.zfpalias().empty() ? "empty" : "set");
    // Skipped before the lookup, so such a record neither creates a member nor marks a known one
    // as left.
    if (record.status() == kStatusLeft && record.reason() == kLeaveReasonFirstChange) {
      LOG(WARNING) << "First member change, may not correct." << vid;
      continue;
    }
    bool is_new = false;
    std::shared_ptr<MeetingMember> member;
    auto it = info.members.find(vid);
    if (it == info.members.end()) {
      member = NewMemberAdded(record);
      fetch.push_back(vid);
      batch.push_back(member);
      HandleNewMemberSharing(member);
      is_new = true;
    } else {
      member = it->second;
    }
    // A new member was built from this very record, so comparing old with new would find no
    // difference. is_new makes the notifications go out all the same.
    UpdateMemberStatus(record, is_new);
    // A known member still without a name is announced again; a new one
    // was announced above and stands once in the batch and the fetch.
    if (!is_new && member && member->LumoraMemberInfo().name.empty()) {
      if (delegate_)
        delegate_->OnMemberJoined(member);
      fetch.push_back(vid);
      LOG(WARNING) << "[observer] OnMemberJoined END vid == " << vid;
      batch.push_back(member);
    }
  }
  if (!batch.empty() && delegate_)
    delegate_->OnMemberJoinedBatch(batch);
  if (!fetch.empty())
    RefreshLumoraUserInfo(fetch, true);
  // Run once after all records, so the engine sees the final state and not every step in between.
  RecomputeEngineMembers();
}

// Rebuilds the engine's view from the whole map instead of tracking differences. Members who are
// not in the room stay in the map but are not counted.
void VoipLumoraImpl::RecomputeEngineMembers() {
  if (!meeting_info_)
    return;
  std::vector<uint64_t> engine_ids;
  engine_ids.reserve(meeting_info_->members.size());
  uint32_t min_version = 0;
  uint32_t on_stage = 0;
  const EngineType type = static_cast<EngineType>(engine_type_);
  for (const auto& entry : meeting_info_->members) {
    auto* member = dynamic_cast<VoipMember*>(entry.second.get());
    if (!member || member->group_member.status() != kStatusInRoom)
      continue;
    engine_ids.push_back(member->EngineId(type));
    const uint32_t version = member->group_member.clientver();
    // Version 0 means unknown and is left out of the minimum: versions 0, 7 and 5 give 5, and the
    // result is 0 only if no member has a version.
    if (version != 0 && (min_version == 0 || version < min_version))
      min_version = version;
    if (member->IsOnStage())
      ++on_stage;
  }
  on_stage_members_count_ = on_stage;
  LOG(WARNING) << "on_stage_members_count_ :" << on_stage << " min_verison:" << min_version;
  if (channel_)
    channel_->OnMemberChanged(engine_ids, min_version);
}

std::shared_ptr<MeetingMember> VoipLumoraImpl::NewMemberAdded(const vpb::VoiceGroupMem& record) {
  const uint64_t vid = record.qdxmember().vid();
  const bool is_self = delegate_ && delegate_->GetSelfVid() == vid;
  auto member = std::make_shared<VoipMember>(record, is_self);
  member->is_removed = false;
  LOG(WARNING) << "NewMemberAdded. [ vid:" << vid << " status:" << record.status()
               << " member_id:" << record.memberid() << " uuid:" << record.uuid()
               << " is_self:" << is_self << " ]";
  LOG(WARNING) << "[voip logic] NewMemberAdded vid=" << vid;
  MeetingInfo& info = *GetMeetingInfo();
  // The map entry comes first: the index is handed the map, and the delegate may look the member
  // up while it hears of the arrival.
  info.members[vid] = member;
  engine_id_index_.Added(info.members, vid, member->EngineId(static_cast<EngineType>(engine_type_)));
  if (delegate_)
    delegate_->OnMemberJoined(member);
  return member;
}

// Takes the old facts, stores the record, then tells listeners what differs. The order matters,
// because the member computes its state from the stored record and the old values are gone after
// that. A vid that is not in the map is ignored.
void VoipLumoraImpl::UpdateMemberStatus(const vpb::VoiceGroupMem& record, bool is_new) {
  const uint64_t vid = record.qdxmember().vid();
  if (!meeting_info_)
    return;
  auto found = meeting_info_->members.find(vid);
  if (found == meeting_info_->members.end())
    return;
  auto* member = dynamic_cast<VoipMember*>(found->second.get());
  if (!member)
    return;
  // Listeners called below may drop the member from the map. This reference keeps the raw pointer
  // valid until the end.
  std::shared_ptr<MeetingMember> holder = found->second;
  const EngineType type = static_cast<EngineType>(engine_type_);
  // Only the facts the notifications compare are kept of the old record,
  // not a copy of it.
  const VoipMember::StatusFacts before = member->Facts(type);
  member->group_member = record;
  engine_id_index_.Changed(vid, before.engine_id, member->EngineId(type));
  // Such a member still has its record stored and its index entry moved, but none of its listeners
  // are told.
  if (member->IgnoresRecord())
    return;
  member->is_removed = false;
  ObserverWrapper<MemberListener>& listeners = member->listeners();

  const uint32_t old_status = before.status;
  const uint32_t status = record.status();
  // A left record is passed on even if the member had already left, so a repeated exit is
  // announced and reset again.
  if (old_status != status || status == kStatusLeft || is_new) {
    LOG(WARNING) << "Notify Status change vid:" << vid << " status:" << old_status << "->"
                 << status << " reason:" << record.reason();
    // Listeners get the old status as argument and can read the new one from the member. They run
    // before the reset, so they still find the state that the leave is about to clear.
    listeners.NotifyObservers(&MemberListener::OnStatusChanged,
                              static_cast<MemberStatus>(old_status));
    if (status == kStatusLeft)
      member->ResetAfterLeave();
    else
      member->has_joined_before = true;
    if (status == kStatusLeft && member->Uuid() == share_info_.shareOwnerUuid)
      EndShareOfLeftOwner(*member);
  }

  if (member->is_self) {
    SelfMemberSyncOK();
  } else {
    // Read once per update: reading it logs every scene extension.
    const bool signal = member->CameraSignal();
    if (before.camera_signal != signal || is_new) {
      // The id from before this record is preferred. Only if the member had none of its own is the
      // present one used.
      uint64_t engine_id = before.engine_id;
      if (engine_id == kNoEngineId)
        engine_id = member->EngineId(type);
      if (channel_)
        channel_->OnVideoStatusChange(engine_id, signal, false);
    }
    const bool in_call = member->IsSystemCall();
    const bool muted = member->IsMuted();
    const bool camera_open = member->IsCameraOpenWithSignal(signal);
    LOG(WARNING) << "Will notify Status change. Vid:" << vid
                 << " old_in_system_call:" << before.system_call
                 << " current_in_system_call:" << in_call
                 << " old_audio_mute:" << before.muted << " current_audio_mute:" << muted
                 << " old_camera_open:" << before.camera_open
                 << " current_camera_open:" << camera_open
                 << " old_is_on_stage:" << before.on_stage
                 << " current_is_on_stage:" << member->IsOnStage()
                 << " current_open_camera_singalling:" << signal
                 << " streamid:" << member->camera_stream_id;
    if (in_call != before.system_call || is_new)
      listeners.NotifyObservers(&MemberListener::OnSystemCall, in_call);
    if (muted != before.muted || is_new)
      listeners.NotifyObservers(&MemberListener::OnMuteChanged, muted);
    if (camera_open != before.camera_open || is_new)
      CheckAndUpdateOthersCameraStatus(holder, camera_open, signal);
  }

  const bool on_stage = member->IsOnStage();
  // The client's own stage state is told on every update, changed or not; for others only a change
  // counts.
  if (on_stage != before.on_stage || member->is_self)
    listeners.NotifyObservers(&MemberListener::OnStageStatusChanged, on_stage);
  LOG(WARNING) << "info update";
  // With no listener the copy of the member information is spared.
  if (listeners.slot_count() != 0) {
    // A copy: a listener may change the member while the others hear of it.
    const LumoraMemberInfo info = member->PeekLumoraMemberInfo();
    listeners.NotifyObservers(&MemberListener::OnLumoraMemberInfoChanged, info);
  }
  // The flag was cleared above and is set only after the notifications, so listeners called from
  // here still read it as false.
  if (status == kStatusLeft && record.reason() == kLeaveReasonRemovedByHost)
    member->is_removed = true;
}

void VoipLumoraImpl::EndShareOfLeftOwner(const VoipMember& owner) {
  LOG(WARNING) << "[voip logic] UpdateMemberStatus shareOwner leaved";
  if (delegate_) {
    if (share_info_.state == kShareDocument) {
      delegate_->OnDocShareEnd(owner.Vid());
    } else if (share_info_.state == kShareScreen) {
      LOG(WARNING) << "[voip logic] UpdateMemberStatus shareOwner leaved Notify OnScreenShareEnd";
      delegate_->OnScreenShareEnd(owner.Vid());
      // Cleared before the request is rebuilt, so that the screen of the member who left is not
      // asked for again.
      requested_screen_vid_ = 0;
      UpdateRequestVideosForLumoraEngine();
    }
  }
  // Comes last because the branches above read the share state, and it also runs without a
  // delegate.
  ResetShareState();
}

void VoipLumoraImpl::CheckAndUpdateOthersCameraStatus(const std::shared_ptr<MeetingMember>& shared,
                                                      bool is_start,
                                                      std::optional<bool> camera_signal) {
  auto* member = dynamic_cast<VoipMember*>(shared.get());
  LOG(WARNING) << "CheckAndUpdateOthersCameraStatus. vid: " << (shared ? shared->Vid() : 0)
               << " is_start:" << is_start
               << " streamid:" << (member ? member->camera_stream_id : std::string())
               << " camera_status:" << (member ? member->camera_status : -1);
  if (!member)
    return;
  const uint64_t vid = member->Vid();
  if (is_start) {
    for (uint64_t watched : old_video_watch_set_)
      LOG(WARNING) << "old_video_watch_set_ [vid:" << watched << "]";
    // The video was asked for while the member had none to give, so the request is repeated with
    // the size kept at the member.
    if (old_video_watch_set_.count(vid) != 0) {
      LOG(WARNING) << "Have requested but not available, Request now! [vid:" << vid << "]";
      RequestCameraVideo(vid, member->video_size_type);
    }
    // A caller that has just read the signal passes it in, which spares a second reading. is_start
    // alone does not announce an open camera; the member must really count as open.
    const bool open = camera_signal ? member->IsCameraOpenWithSignal(*camera_signal)
                                    : member->IsCameraOpen();
    if (open) {
      LOG(WARNING) << "OnCameraChanged true. vid:" << vid
                   << " stream:" << member->camera_stream_id;
      member->listeners().NotifyObservers(&MemberListener::OnCameraChanged, true);
    }
    return;
  }
  // Stream and status are cleared first, so listeners already find the camera closed when they are
  // called.
  member->ClearCameraStream();
  member->camera_status = VoipMember::kCameraClosed;
  LOG(WARNING) << "OnCameraChanged false. vid:" << vid;
  member->listeners().NotifyObservers(&MemberListener::OnCameraChanged, false);
}

// Covers a share message that came before its sharer was known. It was kept as serialized text and
// is replayed when a member with the owner's uuid arrives.
void VoipLumoraImpl::HandleNewMemberSharing(const std::shared_ptr<MeetingMember>& member) {
  if (pending_share_info_.empty() || !member || member->Uuid() != share_info_.shareOwnerUuid)
    return;
  LOG(WARNING) << "VoipLumoraImpl::HandleNewMemberSharing member is the sharer,"
                  "and sharing sigal has recieved.";
  rkv::DocShareInfo kept;
  if (!kept.ParseFromString(pending_share_info_))
    return;
  // Any other kind returns without clearing the kept text; only a replayed start message is
  // dropped, so that it is not played twice.
  const int32_t kind = kept.statemsg().type();
  if (kind != kShareStateDocStart && kind != kShareStateScreenStart)
    return;
  LOG(WARNING) << "[voip logic]"
               << " HandleShareExpressBox will call HandleShareStateMsg()";
  HandleShareStateMsg(kept.statemsg());
  pending_share_info_.clear();
}

void VoipLumoraImpl::HandleRoomGroupChangeMsg(const rkv::MsgGnzVoiceGroupChg& msg, bool notify) {
  if (!meeting_info_ || msg.groupid().empty())
    return;
  // Keeps the meeting alive while the delegate runs, as it may leave the room.
  const std::shared_ptr<MeetingInfo> keep = meeting_info_;
  MeetingInfo& info = *keep;
  // The room key stays out of the log.
  rkv::MsgGnzVoiceGroupChg shown = msg;
  shown.clear_roomkey();
  LOG(WARNING) << "[voip logic] HandleRoomGroupChangeMsg " << shown.ShortDebugString()
               << " current seq=" << info.room_info_sync_seq;
  const bool current = IsCurrentRoom(msg.groupid(), msg.roomid(), msg.roomkey());
  LOG(WARNING) << "IsCurrentRoom flag=" << current;
  const uint64_t store_seq = msg.groupinfo().store_seq();
  // A sequence of 0 carries no order and passes. With 8 stored, 8 and below are dropped and 9 is
  // applied, but only for the current room.
  if ((store_seq != 0 && store_seq <= info.room_info_sync_seq) || !current)
    return;
  LOG(WARNING) << "[voip logic] HandleRoomGroupChangeMsg will update meeting info";
  info.room_info_sync_seq = store_seq;
  info.group_info = msg.groupinfo();
  // Compared in serialized form, and before the assignment below, which would make both sides
  // equal.
  const bool conference_changed = info.conference.SerializeAsString() !=
                                  msg.groupinfo().conferenceinfo().SerializeAsString();
  info.conference = msg.groupinfo().conferenceinfo();
  // With notify off only this call is left out; the information is stored and the share check
  // still runs.
  if (conference_changed && notify && delegate_)
    delegate_->OnGroupChanged();
  // Before the room is joined the group information is stored, but the share state is not derived
  // from it.
  if (room_status_ == kRoomJoined) {
    LOG(WARNING) << "[voip logic] HandleRoomGroupChangeMsg will call "
                    "CheckShareLogicWithGroupInfoChange()";
    CheckShareLogicWithGroupInfoChange(info.group_info);
  } else {
    LOG(WARNING) << "[voip logic] HandleRoomGroupChangeMsg room status=" << room_status_;
  }
}

}  // namespace meeting
