// meeting::MeetingListener: everything the meeting logic tells the windows.
// Listeners register with the meeting service and override only what they
// need; every event has an empty default.
//
// Threading: client thread 0; events arrive synchronously, in registration
// order.

#ifndef LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_LISTENER_H_
#define LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_LISTENER_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/room/talk_service_delegate.h"

namespace meeting {

namespace cgi {
namespace pb {
class PVControlMsg;
class PVControlApplyMsg;
}  // namespace pb
}  // namespace cgi

// The local devices the engine start found missing.
enum DeviceErrorType : int32_t {
  kDeviceErrorNone = 0,
  kDeviceErrorNoMicrophone = 1,
  kDeviceErrorNoCamera = 2,
  kDeviceErrorNoMicrophoneOrCamera = 3,
};

class MeetingListener {
 public:
  virtual ~MeetingListener() = default;

  virtual void OnIncomingCall(const std::shared_ptr<MeetingInfo>& /*info*/,
                              const std::string& /*text*/) {}
  virtual void OnError(ErrorType /*error*/) {}
  virtual void OnMemberJoined(const std::shared_ptr<MeetingMember>& /*member*/) {}
  virtual void OnMemberJoinedBatch(const std::vector<std::shared_ptr<MeetingMember>>& /*members*/) {}
  virtual void OnMemberLeaved(const std::shared_ptr<MeetingMember>& /*member*/) {}
  virtual void OnGroupChanged() {}
  virtual void OnControlMsg(const cgi::pb::PVControlMsg& /*message*/) {}
  virtual void OnControlApplyMsg(const cgi::pb::PVControlApplyMsg& /*message*/) {}
  virtual void OnSelfJoinOk() {}
  virtual void OnSelfDeviceError(const DeviceErrorType& /*type*/) {}
  virtual void OnDocShareStart(uint64_t /*vid*/, const std::string& /*topic*/,
                               std::vector<std::string> /*pages*/) {}
  virtual void OnDocShareEnd(uint64_t /*vid*/) {}
  virtual void OnDocShareOperatePage(int /*page*/) {}
  virtual void OnDocShareOperateMove(int /*x*/, int /*y*/, int /*scale*/) {}
  virtual void OnDocShareOperateDrawLineOnPage(int /*page*/, int /*from_x*/, int /*from_y*/,
                                               int /*to_x*/, int /*to_y*/, bool /*end*/,
                                               std::string /*color*/) {}
  virtual void OnShareError(int /*code*/, const std::string& /*message*/) {}
  virtual void OnScreenShareError(int /*code*/, const std::string& /*message*/) {}
  virtual void OnScreenShareStart(uint64_t /*vid*/, const std::string& /*topic*/) {}
  virtual void OnScreenShareDataReceived(uint64_t /*vid*/) {}
  virtual void OnScreenShareSizeUpdated(int /*width*/, int /*height*/) {}
  virtual void OnScreenShareEnd(uint64_t /*vid*/) {}
  virtual void OnPVControlApplyMessageChange() {}
  // |changed|: true for a device change, false when the user's own unmute
  // found no microphone.
  virtual void OnAudioRecordDeviceChanged(const std::vector<std::string>& /*names*/,
                                          bool /*changed*/) {}
  virtual void OnAudioPlayDeviceChanged(const std::vector<std::string>& /*names*/) {}
  // |changed|: true for a device change, false when opening the camera
  // found none.
  virtual void OnCameraDeviceChanged(const std::vector<std::string>& /*names*/, bool /*changed*/) {}
  virtual void OnSelectCameraChanged(const std::string& /*name*/) {}
  virtual void OnMeetingsChanged(const std::vector<uint64_t>& /*meeting_ids*/) {}
  virtual void OnLumoraMemberInfoReady(const std::vector<uint64_t>& /*vids*/) {}
  virtual void OnCameraDeviceOccupied() {}
  // The signalling link of the joined room was lost (false) or is back
  // (true); see TalkServiceDelegate::OnSignallingLinkChanged.
  virtual void OnSignallingLinkChanged(bool /*connected*/) {}
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_SERVICE_MEETING_LISTENER_H_
