// What the own-device control and the host control need of the meeting
// service: the current room's local devices, the current meeting, the own
// vid, the two control CGIs and the listener events. The meeting service
// implements MeetingControlHost; tests script it.
//
// Threading: client thread 0 only.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_HOST_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_HOST_H_

#include <stdint.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/control/meeting_cgi_requests.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "meeting_cgi.pb.h"

namespace meeting {

// The own microphone and camera of the current room.
class ControlledDevices {
 public:
  virtual bool IsLocalAudioMute() = 0;
  virtual bool IsLocalOpenCamera() = 0;
  virtual std::vector<std::string> GetAudioRecordDeviceList() = 0;
  virtual std::list<std::string> GetCameraList() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual int StartupCamera() = 0;
  virtual int ShutdownCamera() = 0;

 protected:
  ~ControlledDevices() = default;
};

class MeetingControlHost {
 public:
  // Null when no VoIP interface is current.
  virtual ControlledDevices* CurrentDevices() = 0;
  // The current meeting description; null when no VoIP interface is current.
  virtual std::shared_ptr<MeetingInfo> CurrentMeetingInfo() = 0;
  virtual uint64_t SelfVid() = 0;
  virtual int SendMeetingControl(const cgi::pb::PVControlReq& request,
                                 const CgiReplyCallback<cgi::pb::PVControlResp>& callback) = 0;

  // The meeting service's acknowledged setters: change the device, then
  // tell the server the resulting state.
  virtual int SetMuteWithAck(bool mute) = 0;
  virtual int SetCamaraWithAck(bool open) = 0;
  // Tell the server the own device state.
  virtual int ControlAckMute(bool mute) = 0;
  virtual int ControlAckCamara(bool open) = 0;

  // Listener events.
  virtual void NotifyControlMsg(const cgi::pb::PVControlMsg& message) = 0;
  virtual void NotifyControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) = 0;
  virtual void NotifyApplyListChanged() = 0;

 protected:
  ~MeetingControlHost() = default;
};

// Values of the host-control schema the control code compares with.
enum PvControlType : uint32_t {
  kPvOpenAudio = 1,
  kPvCloseAudio = 2,
  kPvOpenCamera = 3,
  kPvCloseCamera = 4,
  kPvForceRemoveSomeone = 7,
  kPvChangePresenter = 9,
  kPvPresenterPushStart = 10,
  kPvForceAllMute = 11,
  kPvAdminRejectApply = 13,
  kPvForceAllCameraMute = 15,
};

// Bits of `subtype` and `apply_type`.
enum PvDeviceBits : uint32_t {
  kPvAudioBit = 1,
  kPvCameraBit = 2,
  kPvBothBits = 3,
};

enum PvIdentity : uint32_t {
  kPvPresenter = 1,
  kPvMember = 2,
};

constexpr uint32_t kPvResultDone = 1;
constexpr uint8_t kVideoMeeting = 1;

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_HOST_H_
