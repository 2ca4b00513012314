// meeting::UnstartMember: the member record of an invitee of a meeting not
// yet started, who is not in the room. It knows only the user information
// the main client sent; everything the room would say is off or empty, and
// its status is always "waiting".
//
//   auto member = std::make_shared<meeting::UnstartMember>(*record);
//   member->LumoraMemberInfo();   // takes over a fresher cache entry, if any
//
// Threading: the Qt main thread (client thread 0) only, like the cache.

#ifndef UI_UNSTART_MEETING_UNSTART_MEMBER_H_
#define UI_UNSTART_MEETING_UNSTART_MEMBER_H_

#include <stdint.h>

#include <string>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace meeting {

class UnstartMember : public MeetingMember {
 public:
  explicit UnstartMember(meeting::LumoraMemberInfo info);
  ~UnstartMember() override;

  // The consumer messenger's users: the vid's top 16 bits are 28.
  bool IsHcv() const override;
  uint64_t Vid() const override { return info_.vid; }
  // Always kWaiting.
  MemberStatus Status() const override;
  // Takes over the shared cache's entry for the vid, when there is one
  // (removing it there), and returns the own record.
  const meeting::LumoraMemberInfo& LumoraMemberInfo() override;
  std::string CameraStreamId() const override { return std::string(); }
  std::string ScreenStreamId() const override { return std::string(); }
  std::string Alias() const override { return std::string(); }

  uint32_t Uuid() const override { return 0; }
  int32_t MemberId() const override { return 0; }
  uint32_t ConferenceAbility() const override { return 0; }
  uint64_t EngineId(EngineType /*type*/) const override { return 0; }
  bool IsSystemCall() const override { return false; }
  bool IsCameraOpen() const override { return false; }
  bool IsMuted() const override { return false; }
  uint32_t VoiceLevel() const override { return 0; }
  uint32_t EnterTime() const override { return 0; }
  uint32_t OpenVoiceTimestamp() const override { return 0; }
  uint32_t VideoBeginTime() const override { return 0; }
  bool HasScreenData() const override { return false; }
  uint32_t LeaveReason() const override { return 0; }
  bool IsOnStage() const override { return false; }
  bool IsAudioAvailable() const override { return false; }
  bool IsCameraAvailable() const override { return false; }
  bool IsRemoved() const override { return false; }

  // A copy of the own record, without looking at the cache.
  meeting::LumoraMemberInfo getMemberInfo() const { return info_; }

 private:
  meeting::LumoraMemberInfo info_;
};

}  // namespace meeting

#endif  // UI_UNSTART_MEETING_UNSTART_MEMBER_H_
