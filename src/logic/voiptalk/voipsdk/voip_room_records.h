// Helpers over the room records of the signalling: applying a group change
// to the held group information, and what a member record says about the
// member (stage, microphone, camera, system call, devices, engine id).
//
//   HeldGroup held;                               // per room
//   GroupChangeResult r = ApplyGroupChange(room, change_room, &group, &held);
//   if (r.applied && r.conference_changed) listeners->OnGroupChanged();
//   MemberState state = DeriveMemberState(member, camera_stream_announced);
//
// Threading: plain functions; the caller's thread.

#ifndef LOGIC_VOIPTALK_VOIPSDK_VOIP_ROOM_RECORDS_H_
#define LOGIC_VOIPTALK_VOIPSDK_VOIP_ROOM_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "meeting_voipsdk_model.pb.h"

namespace talk {

// The room a change names, or the room the client is in.
struct RoomName {
  std::string group_id;
  int64_t room_id = 0;
  int64_t room_key = 0;
  bool operator==(const RoomName& other) const {
    return group_id == other.group_id && room_id == other.room_id && room_key == other.room_key;
  }
};

// The group information the room holds and the version it applied last.
struct HeldGroup {
  uint64_t version = 0;
  meeting::voipsdk::pb::VoiceGroupInfo group;
  meeting::voipsdk::pb::PVConference conference;
};

struct GroupChangeResult {
  bool applied = false;
  // The serialized conference differs from the one held before (an absent
  // default field and an explicit one differ).
  bool conference_changed = false;
  // Attachments of type 1 with a non-empty buffer, in list order.
  std::vector<std::string> doc_share_buffers;
};

// Applies |group| (null: an empty one) of a change naming |change_room| to
// |held| when the client is in |current| (empty group id: nothing applies).
// A versioned change not newer than the held version (unsigned) is dropped.
GroupChangeResult ApplyGroupChange(const RoomName& current,
                                   const RoomName& change_room,
                                   const meeting::voipsdk::pb::VoiceGroupInfo* group,
                                   HeldGroup* held);

struct MemberState {
  bool on_stage = false;
  bool mic_open = false;
  bool camera_on = false;
  bool in_system_call = false;
  bool audio_available = true;
  bool camera_available = true;
};

constexpr uint32_t kMemberStatusEntered = 10;
constexpr int32_t kSceneCamera = 3;
constexpr int32_t kSceneSystemCall = 7;
constexpr int32_t kSceneMicrophone = 10;

// Another member's state from its record; |camera_stream_announced| is
// whether the media engine announced a camera stream of it.
MemberState DeriveMemberState(const meeting::voipsdk::pb::VoiceGroupMem& member,
                              bool camera_stream_announced);

// Whether the first scene entry of |type| has status 1.
bool FirstSceneHolds(const meeting::voipsdk::pb::VoiceGroupMem& member, int32_t type);

// The member's id in the media engine of |engine_type| (1 family engine,
// 2 AV SDK, else 0).
int64_t EngineMemberId(const meeting::voipsdk::pb::VoiceGroupMem& member, int engine_type);

// Whether bits 48 to 63 of |vid| hold 28.
bool IsConsumerMessengerVid(uint64_t vid);

}  // namespace talk

#endif  // LOGIC_VOIPTALK_VOIPSDK_VOIP_ROOM_RECORDS_H_
