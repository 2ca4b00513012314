#include "logic/voiptalk/voipsdk/voip_room_records.h"

namespace talk {

namespace {

constexpr int32_t kDocShareBusiness = 1;
constexpr uint64_t kNoMicrophoneBit = 1;
constexpr uint64_t kNoCameraBit = 2;
constexpr uint64_t kConsumerMessengerTag = 28;

}  // namespace

GroupChangeResult ApplyGroupChange(const RoomName& current,
                                   const RoomName& change_room,
                                   const meeting::voipsdk::pb::VoiceGroupInfo* group,
                                   HeldGroup* held) {
  GroupChangeResult result;
  if (!held || current.group_id.empty())
    return result;
  const meeting::voipsdk::pb::VoiceGroupInfo& change =
      group ? *group : meeting::voipsdk::pb::VoiceGroupInfo::default_instance();
  const uint64_t version = change.store_seq();
  if (version != 0 && held->version >= version)
    return result;
  if (!(change_room == current))
    return result;
  held->version = version;
  held->group.CopyFrom(change);
  const std::string before = held->conference.SerializeAsString();
  const std::string after = change.conferenceinfo().SerializeAsString();
  held->conference.CopyFrom(change.conferenceinfo());
  result.applied = true;
  result.conference_changed = before != after;
  for (const meeting::voipsdk::pb::ExpressBox& box : change.box()) {
    if (box.businessid() == kDocShareBusiness && !box.buff().empty())
      result.doc_share_buffers.push_back(box.buff());
  }
  return result;
}

bool FirstSceneHolds(const meeting::voipsdk::pb::VoiceGroupMem& member, int32_t type) {
  for (const meeting::voipsdk::pb::VoiceClientSceneExt& scene : member.clientsceneextlist()) {
    if (scene.sceneexttype() == type)
      return scene.sceneextstatus() == 1;
  }
  return false;
}

MemberState DeriveMemberState(const meeting::voipsdk::pb::VoiceGroupMem& member,
                              bool camera_stream_announced) {
  MemberState state;
  const uint32_t flag = member.status() == kMemberStatusEntered ? member.conference_ability_flag() : 0;
  state.on_stage = flag != 0;
  state.in_system_call = FirstSceneHolds(member, kSceneSystemCall);
  state.mic_open = flag == 1 || (flag == 2 && FirstSceneHolds(member, kSceneMicrophone));
  state.camera_on = state.on_stage && FirstSceneHolds(member, kSceneCamera) &&
                    (!member.zfpalias().empty() || camera_stream_announced);
  state.audio_available = (member.device_abnormal_status() & kNoMicrophoneBit) == 0;
  state.camera_available = (member.device_abnormal_status() & kNoCameraBit) == 0;
  return state;
}

int64_t EngineMemberId(const meeting::voipsdk::pb::VoiceGroupMem& member, int engine_type) {
  if (engine_type == 1)
    return static_cast<int64_t>(member.memberid());
  if (engine_type == 2)
    return static_cast<int64_t>(member.rkvtinyid());
  return 0;
}

bool IsConsumerMessengerVid(uint64_t vid) {
  return (vid >> 48) == kConsumerMessengerTag;
}

}  // namespace talk
