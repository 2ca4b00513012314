/*
 * Answers questions about one member of a meeting from the server's record and from state kept
 * locally. For other members, camera and microphone are read from the record; for the own member
 * they come from the local device states. Most of the signalled state passes through
 * ConferenceAbility, which is 0 unless the member is in the room, so someone who left counts as
 * off stage, with the camera closed. IgnoresRecord and ResetAfterLeave deal with members who
 * leave.
 */
#include "logic/voiptalk/meeting/room/voip_member.h"

#include "base/logging.h"

namespace meeting {

namespace {

constexpr int32_t kSceneExtOn = 1;
// Abilities: an audio member speaks; a video member's microphone follows its
// scene extension.
constexpr uint32_t kAbilityAudio = 1;
constexpr uint32_t kAbilityVideo = 2;

// The status of the first scene extension of |type|, or -1 without one.
int32_t FirstSceneExtStatus(const meeting::voipsdk::pb::VoiceGroupMem& member, int32_t type) {
  // Only the first extension of a type counts, even if a later one differs. The -1 for a missing
  // one never equals kSceneExtOn, so missing reads as off.
  for (const auto& ext : member.clientsceneextlist()) {
    if (ext.sceneexttype() == type)
      return ext.sceneextstatus();
  }
  return -1;
}

}  // namespace

VoipMember::VoipMember(const meeting::voipsdk::pb::VoiceGroupMem& member, bool is_self)
    : group_member(member), is_self(is_self), member_info_(member.qdxmember().vid()) {}

// Fields are copied by hand, so a new one has to be added here too. has_joined_before starts again
// at false, which IgnoresRecord reads: a copy of another member who left can be ignored where the
// source was not.
VoipMember::VoipMember(const VoipMember& other)
    : MeetingMember(),
      group_member(other.group_member),
      camera_status(other.camera_status),
      audio_status(other.audio_status),
      video_size_type(other.video_size_type),
      voice_level(other.voice_level),
      camera_stream_id(other.camera_stream_id),
      screen_stream_id(other.screen_stream_id),
      is_self(other.is_self),
      screen_video_received(other.screen_video_received),
      is_removed(other.is_removed),
      has_joined_before(false),
      member_info_(other.member_info_) {}

VoipMember::~VoipMember() = default;

bool VoipMember::IsHcv() const {
  return IsHcvVid(Vid());
}

uint32_t VoipMember::Uuid() const {
  return group_member.uuid();
}

int32_t VoipMember::MemberId() const {
  return group_member.memberid();
}

// The flag in the record may outlast the stay in the room, so it is masked by the status here.
uint32_t VoipMember::ConferenceAbility() const {
  return Status() == MemberStatus::kInRoom ? group_member.conference_ability_flag() : 0;
}

uint64_t VoipMember::Vid() const {
  return group_member.has_qdxmember() ? group_member.qdxmember().vid() : 0;
}

uint64_t VoipMember::EngineId(EngineType type) const {
  if (type == kEngineTypeLumora)
    return static_cast<uint64_t>(static_cast<int64_t>(MemberId()));
  if (type == kEngineTypeSiblingAv)
    return group_member.rkvtinyid();
  return 0;
}

MemberStatus VoipMember::Status() const {
  return static_cast<MemberStatus>(group_member.status());
}

bool VoipMember::IsSystemCall() const {
  return FirstSceneExtStatus(group_member, kSceneExtSystemCallHold) == kSceneExtOn;
}

bool VoipMember::CameraSignal() const {
  if (ConferenceAbility() == 0)
    return false;
  for (const auto& ext : group_member.clientsceneextlist()) {
    LOG(WARNING) << "vid:" << Vid() << "sceneexttype:" << ext.sceneexttype()
                 << " sceneextstatus:" << ext.sceneextstatus();
  }
  return FirstSceneExtStatus(group_member, kSceneExtCamera) == kSceneExtOn;
}

// Works out the camera signal once and passes it on to IsCameraOpenWithSignal. The condition has
// to match CameraSignal, which also logs every scene extension.
VoipMember::StatusFacts VoipMember::Facts(EngineType type) const {
  StatusFacts facts;
  facts.status = group_member.status();
  facts.engine_id = EngineId(type);
  facts.camera_signal =
      ConferenceAbility() != 0 && FirstSceneExtStatus(group_member, kSceneExtCamera) == kSceneExtOn;
  facts.system_call = IsSystemCall();
  facts.muted = IsMuted();
  facts.camera_open = IsCameraOpenWithSignal(facts.camera_signal);
  facts.on_stage = IsOnStage();
  return facts;
}

bool VoipMember::IsCameraOpen() const {
  if (is_self)
    return camera_status == kCameraOpen;
  // Without an alias and a stream id there is nothing to show, so the camera counts as closed even
  // when the signal is on.
  if (group_member.zfpalias().empty() && camera_stream_id.empty())
    return false;
  return CameraSignal();
}

bool VoipMember::IsCameraOpenWithSignal(bool camera_signal) const {
  if (is_self)
    return camera_status == kCameraOpen;
  if (group_member.zfpalias().empty() && camera_stream_id.empty())
    return false;
  return camera_signal;
}

// Ability 1 is never muted. Ability 2 is muted unless the audio extension is on, so also without
// one. Any other value is muted: the comparison is for equality, not by bit, so 3 is muted too.
bool VoipMember::IsMuted() const {
  if (is_self)
    return audio_status != kAudioOpen;
  const uint32_t ability = ConferenceAbility();
  if (ability == kAbilityAudio)
    return false;
  if (ability != kAbilityVideo)
    return true;
  return FirstSceneExtStatus(group_member, kSceneExtAudio) != kSceneExtOn;
}

uint32_t VoipMember::VoiceLevel() const {
  return voice_level;
}

uint32_t VoipMember::EnterTime() const {
  return group_member.entertime();
}

uint32_t VoipMember::OpenVoiceTimestamp() const {
  return group_member.open_voice_timestamp();
}

uint32_t VoipMember::VideoBeginTime() const {
  return group_member.videobegintime();
}

const meeting::LumoraMemberInfo& VoipMember::LumoraMemberInfo() {
  return member_info_.Take();
}

std::string VoipMember::CameraStreamId() const {
  return camera_stream_id;
}

std::string VoipMember::ScreenStreamId() const {
  return screen_stream_id;
}

bool VoipMember::HasScreenData() const {
  return screen_video_received;
}

uint32_t VoipMember::LeaveReason() const {
  return group_member.reason();
}

bool VoipMember::IsOnStage() const {
  return ConferenceAbility() != 0;
}

std::string VoipMember::Alias() const {
  return group_member.zfpalias();
}

bool VoipMember::IsAudioAvailable() const {
  LOG(WARNING) << "IsAudioAvailable:" << group_member.device_abnormal_status();
  // Bit 0 marks the microphone as abnormal and bit 1 the camera: a status of 2 leaves audio
  // available and the camera not.
  return (group_member.device_abnormal_status() & 1) == 0;
}

bool VoipMember::IsCameraAvailable() const {
  LOG(WARNING) << "IsCameraAvailable:" << group_member.device_abnormal_status();
  return (group_member.device_abnormal_status() & 2) == 0;
}

bool VoipMember::IsRemoved() const {
  return is_removed;
}

// True for another member who has left and was removed or never joined, unless the reason is
// kLeaveReasonAddAgain, and for the own member in the waiting status.
bool VoipMember::IgnoresRecord() const {
  const uint32_t status = group_member.status();
  const uint32_t reason = group_member.reason();
  if (!is_self && status == kStatusLeft && reason != kLeaveReasonAddAgain &&
      (is_removed || !has_joined_before)) {
    LOG(WARNING) << "member has leaved, ignore. vid:" << Vid() << " is_removed:" << is_removed
                 << " current_member->has_joined_before" << has_joined_before
                 << " reson:" << reason;
    return true;
  }
  if (is_self && status == kStatusWaiting) {
    LOG(WARNING) << "Self status is not supposed be waiting";
    return true;
  }
  return false;
}

// Brings the local state back to that of a member without devices. The screen stream id is always
// cleared, but the camera stream id survives if the record has an alias.
void VoipMember::ResetAfterLeave() {
  ClearCameraStream();
  camera_status = kCameraClosed;
  video_size_type = kVideoSizeNone;
  voice_level = 0;
  audio_status = kAudioMuted;
  screen_stream_id.clear();
}

void VoipMember::ClearCameraStream() {
  if (group_member.zfpalias().empty())
    camera_stream_id.clear();
}

}  // namespace meeting
