// The room's record of one participant, the own member included. The room
// writes its fields from the server's member records and raises the
// listener events; readers use the MeetingMember queries.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_MEMBER_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_MEMBER_H_

#include <stdint.h>

#include <string>

#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "meeting_voipsdk_model.pb.h"

namespace meeting {

// Leave reasons the room tells apart.
enum LeaveReasonType : uint32_t {
  kLeaveReasonAddAgain = 10,
  kLeaveReasonNormal = 100,
  kLeaveReasonMeetingClosed = 1002,
  kLeaveReasonRemovedByHost = 1003,
  kLeaveReasonVersionFail = 1004,
  kLeaveReasonFirstChange = 1005,
};

// Scene extensions read from a member's record; status 1 means on.
enum SceneExtType : int32_t {
  kSceneExtCamera = 3,
  kSceneExtSystemCallHold = 7,
  kSceneExtAudio = 10,
};

class VoipMember : public MeetingMember {
 public:
  // Camera states of the own member.
  static constexpr int32_t kCameraClosed = 0;
  static constexpr int32_t kCameraOpening = 1;
  static constexpr int32_t kCameraOpen = 2;
  // Microphone states of the own member.
  static constexpr int32_t kAudioMuted = 0;
  static constexpr int32_t kAudioOpen = 2;
  // No camera video size asked for.
  static constexpr int32_t kVideoSizeNone = 100;

  VoipMember(const meeting::voipsdk::pb::VoiceGroupMem& member, bool is_self);
  // Every field but the listeners and the joined-before mark: the snapshot
  // taken before an update.
  VoipMember(const VoipMember& other);
  VoipMember& operator=(const VoipMember&) = delete;
  ~VoipMember() override;

  bool IsHcv() const override;
  uint32_t Uuid() const override;
  int32_t MemberId() const override;
  uint32_t ConferenceAbility() const override;
  uint64_t Vid() const override;
  uint64_t EngineId(EngineType type) const override;
  MemberStatus Status() const override;
  bool IsSystemCall() const override;
  bool IsCameraOpen() const override;
  bool IsMuted() const override;
  uint32_t VoiceLevel() const override;
  uint32_t EnterTime() const override;
  uint32_t OpenVoiceTimestamp() const override;
  uint32_t VideoBeginTime() const override;
  const meeting::LumoraMemberInfo& LumoraMemberInfo() override;
  std::string CameraStreamId() const override;
  std::string ScreenStreamId() const override;
  bool HasScreenData() const override;
  uint32_t LeaveReason() const override;
  bool IsOnStage() const override;
  std::string Alias() const override;
  bool IsAudioAvailable() const override;
  bool IsCameraAvailable() const override;
  bool IsRemoved() const override;

  // The server's camera signal: on stage and a camera scene extension on.
  // Logs the record's scene extensions.
  bool CameraSignal() const;

  // What the notifications of one record update compare, taken before the
  // new record is copied in. Reading it logs nothing, so that an update
  // logs the scene extensions once, for the new record.
  struct StatusFacts {
    uint32_t status = 0;
    uint64_t engine_id = 0;
    bool camera_signal = false;
    bool system_call = false;
    bool muted = false;
    bool camera_open = false;
    bool on_stage = false;
  };
  StatusFacts Facts(EngineType type) const;
  // IsCameraOpen() for a camera signal the caller already read.
  bool IsCameraOpenWithSignal(bool camera_signal) const;

  // After a new server record was copied in: true (and logged) when the
  // record is not to be applied further: another member's leave while it
  // was removed or never seen in the room, or the own member waiting.
  bool IgnoresRecord() const;
  // A left member keeps no stream or device state (an aliased member keeps
  // its camera stream id).
  void ResetAfterLeave();
  // The own camera stops: the stream id goes unless the member has an alias.
  void ClearCameraStream();
  // The stored user information, without looking at the cache.
  const meeting::LumoraMemberInfo& PeekLumoraMemberInfo() const { return member_info_.Peek(); }

  // Fields the room writes.
  meeting::voipsdk::pb::VoiceGroupMem group_member;
  int32_t camera_status = kCameraClosed;
  int32_t audio_status = kAudioOpen;
  int32_t video_size_type = kVideoSizeNone;
  uint32_t voice_level = 0;
  std::string camera_stream_id;
  std::string screen_stream_id;
  const bool is_self;
  bool screen_video_received = false;
  bool is_removed = false;
  bool has_joined_before = false;

 private:
  MemberUserInfo member_info_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_MEMBER_H_
