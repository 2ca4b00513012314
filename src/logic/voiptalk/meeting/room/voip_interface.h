// The meeting service's one handle on the room: the meeting record it shares
// and the room operations, made by CreateInstance.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_
#define LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/callback.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/room/talk_service_delegate.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_device.h"
#include "logic/voiptalk/voip_impl/imeeting/imeeting_video_render.h"
#include "meeting_model.pb.h"
#include "meeting_voipsdk_cgi.pb.h"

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

  // Local devices.
  virtual void MeetingAddMember(const std::vector<meeting::model::pb::PVMergeMember>& members) = 0;
  virtual bool IsLocalAudioMute() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual std::vector<std::string> GetAudioRecordDeviceList() = 0;
  virtual std::vector<std::string> GetAudioPlayDeviceList() = 0;

  // Sharing; without a sharing room these do nothing.
  virtual uint64_t CurrentSharerClientVid() { return 0; }
  virtual int CurrentShareState() { return 0; }
  virtual int GetRoomId() { return 0; }
  virtual bool DocShareStart(const meeting::voipsdk::cgi::pb::DSFileInfo&) { return false; }
  virtual bool DocShareOperatePage(int) { return false; }
  virtual bool DocShareOperatePageScale(int, int, int, int) { return false; }
  virtual bool DocShareOperatePageDrawLine(int, int, int, int, int, bool) { return false; }
  virtual bool DocShareStop() { return false; }
  virtual bool ScreenShareStart(const std::string&) { return false; }
  virtual bool ScreenShareStop() { return false; }

  // Screen capture, video and rendering.
  virtual int SelectScreenShare(uint64_t id, const std::string& name) = 0;
  virtual std::list<std::string> GetMonitorList() = 0;
  virtual std::shared_ptr<imeeting::IMeetingVideoRender::VideoRenerView> CreateRenderView(
      const std::string& stream_id) = 0;
  virtual void DetroyRenderView(const std::string& stream_id) = 0;
  virtual int RequestScreenVideo(uint64_t vid) = 0;
  virtual int StartVideo(imeeting::IMeetingVideoDevice::EVideoType type) = 0;
  virtual int StopVideo(imeeting::IMeetingVideoDevice::EVideoType type) = 0;
  // The vids wanted in the small size, then those wanted large.
  virtual int RequestVideos(std::vector<uint64_t> small_vids, std::vector<uint64_t> big_vids) = 0;
  virtual int StartupCamera() = 0;
  virtual int ShutdownCamera() = 0;
  virtual bool IsLocalOpenCamera() = 0;
  virtual std::list<std::string> GetCameraList() = 0;
  virtual int SelectCamera(const std::string& name) = 0;
  virtual std::string GetCurrentCamera() = 0;
  virtual void SetFaceBeautyLevel(int level) = 0;
  virtual bool IsSupportFaceBeauty() = 0;
  virtual void SetVideoMirror(bool mirror) = 0;
  virtual void EnableVirtualBackground(bool enable, const std::string& image_path) = 0;
  // The server's view of the own microphone and camera.
  virtual bool IsSelfAudioMuteOnServer() = 0;
  virtual bool IsSelfCameraOpenOnServer() = 0;
  // Stops the media engine; 0.
  virtual int CloseEngineStream() = 0;

 protected:
  std::shared_ptr<MeetingInfo> meeting_info_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_ROOM_VOIP_INTERFACE_H_
