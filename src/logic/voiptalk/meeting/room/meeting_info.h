// The records the meeting service, the room and the UI share: the meeting
// description, the user information of a member, the member interface and
// its per-member observer.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_MEETING_INFO_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_MEETING_INFO_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "common/observer_wrapper.h"
#include "meeting_voipsdk_model.pb.h"

namespace meeting {

// Media engines a room can run on.
enum EngineType : int32_t {
  kEngineTypeLumora = 1,
  kEngineTypeSiblingAv = 2,
};

// The server's member room status values.
enum class MemberStatus : int32_t {
  kWaiting = 1,
  kInRoom = 10,
  kLeft = 20,
};
// The statuses as the room's member records carry them.
constexpr uint32_t kStatusWaiting = static_cast<uint32_t>(MemberStatus::kWaiting);
constexpr uint32_t kStatusInRoom = static_cast<uint32_t>(MemberStatus::kInRoom);
constexpr uint32_t kStatusLeft = static_cast<uint32_t>(MemberStatus::kLeft);

enum class VideoType : int32_t {
  kCamera = 0,
  kScreen = 1,
};

// User information of one member, supplied by the main client.
struct LumoraMemberInfo {
  std::string name;
  std::string job;
  std::string corp_name;
  int64_t corp_id = 0;
  std::string image_path;
  std::string reserved_text;
  std::string small_image_path;
  std::string colleague_remark;
  bool is_hcv_friend = false;
  uint64_t vid = 0;
};

// The observer of one member; every event has an empty default.
class MemberListener {
 public:
  virtual ~MemberListener() = default;
  virtual void OnStatusChanged(MemberStatus /*previous*/) {}
  virtual void OnStageStatusChanged(bool) {}
  virtual void OnMuteChanged(bool) {}
  virtual void OnCameraChanged(bool) {}
  virtual void OnVolumeChanged(uint32_t) {}
  virtual void OnSystemCall(bool) {}
  virtual void OnLumoraMemberInfoChanged(const LumoraMemberInfo&) {}
  virtual void OnD2DRedraw(VideoType) {}
  virtual void OnDrawBegin(VideoType) {}
  virtual void OnDrawEnd(VideoType) {}
  virtual void OnVideoSizeChange(int /*width*/, int /*height*/) {}
};

// One member of a meeting; the room and the UI provide the kinds.
class MeetingMember {
 public:
  virtual ~MeetingMember();

  virtual bool IsHcv() const = 0;
  virtual uint32_t Uuid() const = 0;
  virtual int32_t MemberId() const = 0;
  virtual uint32_t ConferenceAbility() const = 0;
  virtual uint64_t Vid() const = 0;
  virtual uint64_t EngineId(EngineType type) const = 0;
  virtual MemberStatus Status() const = 0;
  virtual bool IsSystemCall() const = 0;
  virtual bool IsCameraOpen() const = 0;
  virtual bool IsMuted() const = 0;
  virtual uint32_t VoiceLevel() const = 0;
  virtual uint32_t EnterTime() const = 0;
  virtual uint32_t OpenVoiceTimestamp() const = 0;
  virtual uint32_t VideoBeginTime() const = 0;
  virtual const meeting::LumoraMemberInfo& LumoraMemberInfo() = 0;
  virtual std::string CameraStreamId() const = 0;
  virtual std::string ScreenStreamId() const = 0;
  virtual bool HasScreenData() const = 0;
  virtual uint32_t LeaveReason() const = 0;
  virtual bool IsOnStage() const = 0;
  virtual std::string Alias() const = 0;
  virtual bool IsAudioAvailable() const = 0;
  virtual bool IsCameraAvailable() const = 0;
  virtual bool IsRemoved() const = 0;

  void RegisterListener(MemberListener* listener);
  void RemoveListener(MemberListener* listener);

  // The room raises member events through this list.
  ObserverWrapper<MemberListener>& listeners() { return listeners_; }

 private:
  ObserverWrapper<MemberListener> listeners_;
};

// True when the vid's top 16 bits mark an account of the consumer messenger.
bool IsHcvVid(uint64_t vid);

// The description of the current meeting.
struct MeetingInfo {
  std::string topic;
  uint64_t begin_time_ms = 0;
  uint64_t end_time_ms = 0;
  bool start_now = true;
  uint8_t meeting_type = 0;  // 1 video, 0 voice
  bool camera_off = false;
  uint64_t creator = 0;
  std::map<uint64_t, std::shared_ptr<MeetingMember>> members;
  int32_t engine_type = kEngineTypeSiblingAv;
  std::string voip_group_id;
  uint64_t room_info_sync_seq = 0;
  uint64_t member_list_sync_seq = 0;
  std::string conversation_id;
  meeting::voipsdk::pb::PVConference conference;
  meeting::voipsdk::pb::VoiceGroupInfo group_info;
  uint64_t room_id = 0;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_MEETING_INFO_H_
