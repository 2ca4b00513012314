/*
 * Matches pushed control messages and device applications against the current meeting, then
 * changes the own devices, updates a list or tells the listeners. Applications are merged into one
 * map entry per applicant; the getters filter that map by meeting and presenter at read time,
 * while the clearing methods edit it and raise a list-changed event. The meeting is fetched anew
 * in each operation that depends on it, so a change of presenter or group takes effect at the next
 * call. Planning, statistics and request building only read that state.
 */
#include "logic/voiptalk/meeting/control/host_control.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"

namespace meeting {

namespace pb = cgi::pb;

HostControl::HostControl(MeetingControlHost* host) : host_(host) {}

HostControl::~HostControl() = default;

std::shared_ptr<MeetingInfo> HostControl::CurrentMeeting() {
  if (!host_->CurrentDevices())
    return nullptr;
  return host_->CurrentMeetingInfo();
}

bool HostControl::LocalUserPresents(const MeetingInfo& info) {
  return host_->SelfVid() == info.conference.presenter_vid();
}

void HostControl::Report(const char* key) {
  QdxOssUtil::LogOfflineKV(kHostControlStatKey, key, 0);
}

void HostControl::HandleControlMsg(const std::string& content, uint64_t sender_vid) {
  pb::PVControlMsg message;
  if (!message.ParseFromString(content))
    LOG(WARNING) << "MeetingService::HandleControlMsg: content does not parse, " << content.size()
                 << " bytes";
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  // The group ids must match exactly, so a message for another meeting reaches neither the devices
  // nor the listeners.
  if (!info || message.groupid() != info->voip_group_id)
    return;
  const uint64_t presenter = info->conference.presenter_vid();
  // The local user is the presenter here, so the sender must carry the own vid; on a member's
  // client the devices stay untouched and the message only goes to the listeners.
  if (LocalUserPresents(*info) && sender_vid == presenter) {
    const uint32_t subtype = message.subtype();
    switch (message.control_type()) {
      case kPvOpenAudio:
        host_->SetMuteWithAck(false);
        break;
      case kPvCloseAudio:
        host_->SetMuteWithAck(true);
        break;
      case kPvOpenCamera:
        // The bits are tested one by one: subtype 3 opens both devices, 2 only the camera, and 0
        // neither.
        if (subtype & kPvAudioBit)
          host_->SetMuteWithAck(false);
        if (subtype & kPvCameraBit)
          host_->SetCamaraWithAck(true);
        break;
      case kPvCloseCamera:
        if (subtype & kPvAudioBit)
          host_->SetMuteWithAck(true);
        if (subtype & kPvCameraBit)
          host_->SetCamaraWithAck(false);
        break;
      case kPvPresenterPushStart:
        Report("meeting_host_oroom");
        break;
      default:
        break;
    }
  } else if (LocalUserPresents(*info)) {
    LOG(WARNING) << "MeetingService::HandleControlMsg: not from the presenter, sender " << sender_vid;
  }
  LOG(WARNING) << "MeetingService::HandleControlMsg:" << OneLine(message);
  // Saved and put back so that a listener may cause another control message to be handled during
  // delivery. If 7002's message leads to a nested one from 8001, the value goes 7002, 8001, 7002
  // and finally 0.
  const uint64_t outer = delivering_sender_;
  delivering_sender_ = sender_vid;
  host_->NotifyControlMsg(message);
  delivering_sender_ = outer;
}

RemoteControlPlan HostControl::PlanRemoteControl(const pb::PVControlMsg& message, uint64_t sender_vid) {
  RemoteControlPlan plan;
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info || message.groupid() != info->voip_group_id)
    return plan;
  const uint64_t presenter = info->conference.presenter_vid();
  // The zero test matters when no presenter is set: a sender of 0 would otherwise equal the
  // presenter and be obeyed.
  if (presenter == 0 || sender_vid != presenter || LocalUserPresents(*info))
    return plan;
  // Bits other than audio and camera are dropped, so the plan never names an unknown device: 7
  // becomes 3, and 4 becomes 0.
  const uint32_t subtype = message.subtype() & kPvBothBits;
  switch (message.control_type()) {
    case kPvOpenAudio:
      plan.action = RemoteControlPlan::kAskFirst;
      plan.devices = kPvAudioBit;
      break;
    case kPvOpenCamera:
      // Only what is still closed needs the user's consent.
      plan.devices = subtype;
      // CurrentMeeting() returns a meeting only when devices exist, so the pointer is used without
      // another test. With subtype 3, an open camera and a muted microphone, 3 loses the camera
      // bit and the user is asked about 1.
      if (host_->CurrentDevices()->IsLocalOpenCamera())
        plan.devices &= ~kPvCameraBit;
      if (!host_->CurrentDevices()->IsLocalAudioMute())
        plan.devices &= ~kPvAudioBit;
      plan.action = plan.devices ? RemoteControlPlan::kAskFirst : RemoteControlPlan::kIgnore;
      break;
    case kPvCloseAudio:
      // Closing the microphone ignores the subtype, unlike closing the camera, where an empty
      // subtype gives kIgnore.
      plan.action = RemoteControlPlan::kApplyNow;
      plan.devices = kPvAudioBit;
      break;
    case kPvCloseCamera:
      plan.devices = subtype;
      plan.action = subtype ? RemoteControlPlan::kApplyNow : RemoteControlPlan::kIgnore;
      break;
    case kPvAdminRejectApply:
      plan.action = RemoteControlPlan::kNoticeOnly;
      plan.devices = subtype;
      break;
    default:
      break;
  }
  return plan;
}

void HostControl::HandleControlApplyMsg(uint64_t /*send_time*/, const std::string& content) {
  pb::PVControlApplyMsg message;
  message.ParseFromString(content);
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info || message.groupid() != info->voip_group_id)
    return;
  // Stored before the listeners hear it, so a listener that reads the list finds the merged entry.
  // On a member's client the push stores nothing, but the listeners are still told.
  PushPVControlApplyMsg(0, content);
  LOG(WARNING) << "MeetingService::HandleControlApplyMsg:" << OneLine(message);
  host_->NotifyControlApplyMsg(message);
}

void HostControl::PushPVControlApplyMsg(uint64_t /*unused*/, const std::string& content) {
  if (content.empty())
    return;
  auto message = std::make_shared<pb::PVControlApplyMsg>();
  if (!message->ParseFromString(content))
    return;
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info || !LocalUserPresents(*info) || message->groupid() != info->voip_group_id)
    return;
  // The lookup sees only entries of this meeting, so a leftover entry of another group is
  // replaced, not merged. Only the kinds are combined, such as 1 | 2 = 3; the time and the other
  // fields come from the newer message.
  if (ApplyMsgPtr old = GetPVControlApplyMsgByApplyVid(message->apply_vid())) {
    message->set_subtype(message->subtype() | old->subtype());
    message->set_apply_type(message->apply_type() | old->apply_type());
  }
  pv_control_apply_msgs_[message->apply_vid()] = message;
  host_->NotifyApplyListChanged();
}

std::vector<HostControl::ApplyMsgPtr> HostControl::GetPVControlApplyMsgList() {
  std::vector<ApplyMsgPtr> list;
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info || !LocalUserPresents(*info))
    return list;
  for (const auto& entry : pv_control_apply_msgs_) {
    // Entries of other groups are skipped but stay stored. Each result is a copy, so a caller's
    // edits do not reach the map.
    if (entry.second->groupid() == info->voip_group_id)
      list.push_back(std::make_shared<pb::PVControlApplyMsg>(*entry.second));
  }
  // The map yields ascending vids and the sort is stable, so applications with equal times stay in
  // vid order.
  std::stable_sort(list.begin(), list.end(), [](const ApplyMsgPtr& a, const ApplyMsgPtr& b) {
    return a->msgtime() > b->msgtime();
  });
  return list;
}

HostControl::ApplyMsgPtr HostControl::GetPVControlApplyMsgByApplyVid(uint64_t vid) {
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info)
    return nullptr;
  auto found = pv_control_apply_msgs_.find(vid);
  if (found == pv_control_apply_msgs_.end() || !LocalUserPresents(*info) ||
      found->second->groupid() != info->voip_group_id) {
    return nullptr;
  }
  return std::make_shared<pb::PVControlApplyMsg>(*found->second);
}

void HostControl::ClearPVControlApplyMsgList() {
  if (pv_control_apply_msgs_.empty())
    return;
  // Drops entries of other groups too, and needs neither a meeting nor the presenter's role.
  pv_control_apply_msgs_.clear();
  host_->NotifyApplyListChanged();
}

void HostControl::ClearPVControlApplyMsgByApplyVid(uint64_t vid) {
  if (pv_control_apply_msgs_.erase(vid) > 0)
    host_->NotifyApplyListChanged();
}

namespace {

// Drops the kinds of |type| from |message|, keeping `subtype` in step with
// the kind that remains.
void RemoveKinds(pb::PVControlApplyMsg* message, uint32_t type) {
  // For example, 3 without 1 leaves 2, and the subtype becomes 2 as well. When no kind remains,
  // the subtype keeps its old value.
  const uint32_t remainder = message->apply_type() & ~type;
  message->set_apply_type(remainder);
  if (remainder == kPvCameraBit)
    message->set_subtype(kPvCameraBit);
  else if (remainder == kPvAudioBit)
    message->set_subtype(kPvAudioBit);
}

}  // namespace

void HostControl::ClearPVControlApplyMsgByApplyVidAndType(uint64_t vid, uint32_t type) {
  // This is a filtered copy, good for the tests below but not for the edit. It is null for a
  // member who does not present, so nothing is cleared then.
  ApplyMsgPtr entry = GetPVControlApplyMsgByApplyVid(vid);
  if (!entry)
    return;
  // Asking for both kinds removes the entry whatever it holds, so an application for the camera
  // alone goes too.
  if (type == kPvBothBits || type == entry->apply_type()) {
    ClearPVControlApplyMsgByApplyVid(vid);
    return;
  }
  if ((type & entry->apply_type()) == 0)
    return;
  // The lookup above found this vid, so operator[] reaches the stored entry and does not insert a
  // null one.
  RemoveKinds(pv_control_apply_msgs_[vid].get(), type);
  host_->NotifyApplyListChanged();
}

void HostControl::ClearPVControlApplyMsgListByType(uint32_t type) {
  std::vector<uint64_t> removals;
  bool touched = false;
  for (auto& entry : pv_control_apply_msgs_) {
    pb::PVControlApplyMsg* message = entry.second.get();
    // This walks the whole map, whatever the group or presenter. For type 1, an entry of 1 is
    // removed, one of 3 becomes 2, and one of 2 is skipped here.
    if ((message->apply_type() & type) == 0)
      continue;
    touched = true;
    if (message->apply_type() == type)
      removals.push_back(entry.first);
    else
      RemoveKinds(message, type);
  }
  // Erased after the walk, because erasing the current element inside the range-for would
  // invalidate its iterator.
  for (uint64_t vid : removals) {
    pv_control_apply_msgs_.erase(vid);
    host_->NotifyApplyListChanged();
  }
  // Comes on top of the event for each removal: one removed and one reduced entry raise two
  // events, and a reduced entry alone raises one.
  if (touched)
    host_->NotifyApplyListChanged();
}

bool HostControl::IsValidPVControlApplyMsg(const ApplyMsgPtr& message) {
  if (!message)
    return false;
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  return info && LocalUserPresents(*info) && message->groupid() == info->voip_group_id;
}

void HostControl::HandleReportPVControl(const pb::PVControlReq& request) {
  // Without a meeting there is no presenter or meeting kind to report by.
  std::shared_ptr<MeetingInfo> info = CurrentMeeting();
  if (!info)
    return;
  const uint64_t self = host_->SelfVid();
  const bool presents = self == info->conference.presenter_vid();
  const bool self_named = std::find(request.control_vids().begin(), request.control_vids().end(),
                                    self) != request.control_vids().end();
  // The two all-member controls come first, so they are reported whoever sends them and whatever
  // vids the request names.
  switch (request.control_type()) {
    case kPvForceAllCameraMute:
      Report("meeting_forbvideo_open_fixed");
      return;
    case kPvForceAllMute:
      Report("meeting_forbmic_open_fixed");
      Report(info->meeting_type == kVideoMeeting ? "vmeeting_forbmic_open_fixed"
                                                 : "ameeting_forbmic_open_fixed");
      return;
    default:
      break;
  }
  // The own vid decides even among others: muting {8001, 7001} as 7001 counts as muting oneself.
  // Other control types that name the own vid report nothing.
  if (self_named) {
    if (request.control_type() == kPvOpenAudio)
      Report("meeting_unmute_oneself");
    else if (request.control_type() == kPvCloseAudio)
      Report("meeting_mute_oneself");
    return;
  }
  if (!presents)
    return;
  switch (request.control_type()) {
    case kPvOpenAudio:
      Report("meeting_unmutedsingle_click");
      break;
    case kPvCloseAudio:
      Report("meeting_mutedsingle_click");
      break;
    case kPvForceRemoveSomeone:
      Report("meeting_kickout_click");
      break;
    case kPvChangePresenter:
      Report("meeting_changed_host");
      break;
    default:
      break;
  }
}

std::shared_ptr<pb::PVControlReq> BuildPvControlReq(const PvControlFields& fields,
                                                    const MeetingInfo* meeting,
                                                    uint64_t login_vid) {
  auto request = std::make_shared<pb::PVControlReq>();
  if (!meeting)
    return request;
  for (uint64_t vid : fields.vids)
    request->add_control_vids(vid);
  const uint64_t presenter = meeting->conference.presenter_vid();
  // Every scalar field is set even when it is zero, which marks it as present in the message.
  request->set_groupid(meeting->voip_group_id);
  request->set_control_type(fields.control_type);
  request->set_control_type_shadow(fields.control_type_shadow);
  request->set_subtype(fields.subtype);
  request->set_meeting_status(fields.meeting_status);
  request->set_scene(fields.scene);
  request->set_presenter_vid(presenter);
  request->set_identity(login_vid == presenter ? kPvPresenter : kPvMember);
  return request;
}

}  // namespace meeting
