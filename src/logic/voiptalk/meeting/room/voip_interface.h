// The meeting service's one handle on the room: the meeting record it shares
// and the room operations, made by CreateInstance.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/room/talk_service_delegate.h"
#include "meeting_model.pb.h"

namespace voipapp {
class CmdInfo;
}  // namespace voipapp

namespace meeting {

enum class VoipType : int32_t {
  kNone = 0,
  kLumora = 1,
  // Selects a second slot that nothing fills.
  kSecond = 2,
};

class VoipInterface {
 public:
  using JoinCallback = base::Callback<void(int, const std::shared_ptr<MeetingInfo>&)>;
  using LeaveCallback = base::Callback<void(int)>;

  virtual ~VoipInterface();

  // A room over the family's own protocol for kLumora, else none.
  static std::unique_ptr<VoipInterface> CreateInstance(VoipType type);

  static void FetchLumoraUserInfoThroIPC(std::vector<uint64_t> vids,
                                         const std::string& meeting_conv_id,
                                         const LumoraUserInfoCallback& done) {
    meeting::FetchLumoraUserInfoThroIPC(std::move(vids), meeting_conv_id, done);
  }
  static std::shared_ptr<LumoraMemberInfo> GetCachedLumoraUserInfo(uint64_t vid) {
    return meeting::GetCachedLumoraUserInfo(vid);
  }
  static void EraseCachedLumoraUserInfo(uint64_t vid) { meeting::EraseCachedLumoraUserInfo(vid); }

  // Never empty: a new record is made and kept on first use.
  const std::shared_ptr<MeetingInfo>& GetMeetingInfo();

  virtual void SetTalkServiceDelegate(TalkServiceDelegate* delegate) = 0;
  // Fills the meeting record from the launch command before the room exists.
  virtual void MakeDummyMeetingInfo(const voipapp::CmdInfo& command, bool unused) = 0;
  // Joins the room of a serialized join ticket; 0 started, 2 busy.
  virtual int Join(const std::string& ticket, const JoinCallback& callback) = 0;
  // Acknowledges a ticket; 0 sent, 5 the ticket names no room.
  virtual int Ack(const std::string& ticket, const JoinCallback& callback) = 0;
  // Leaves the room at once; the server's answer reaches |callback|. 0, or
  // 2 when there is no room.
  virtual int Leave(int reason, const LeaveCallback& callback) = 0;

  // The local devices, the engine's stream and the server's view of the own
  // member. A room without a media engine has no devices: the microphone is
  // muted, the camera closed and the lists empty.
  virtual bool IsLocalAudioMute() { return true; }
  virtual void SetMute(bool /*mute*/) {}
  virtual std::vector<std::string> GetAudioRecordDeviceList() { return {}; }
  virtual std::vector<std::string> GetAudioPlayDeviceList() { return {}; }
  virtual int StartupCamera() { return 0; }
  virtual int ShutdownCamera() { return 0; }
  virtual bool IsLocalOpenCamera() { return false; }
  virtual std::vector<std::string> GetCameraList() { return {}; }
  virtual bool IsSelfAudioMuteOnServer() { return false; }
  virtual bool IsSelfCameraOpenOnServer() { return false; }
  virtual int CloseEngineStream() { return 0; }
  // Members added to the meeting by CGI.
  virtual void MeetingAddMember(const std::vector<meeting::model::pb::PVMergeMember>& /*members*/) {}

 protected:
  std::shared_ptr<MeetingInfo> meeting_info_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_
