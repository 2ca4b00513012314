// meeting::SelfControl: changes of the own microphone and camera that ask
// the server first. The change is applied and acknowledged when the server
// allows it, and rolled back (with the old state acknowledged) when it was
// applied at once and the server refuses. The acknowledged setters are the
// meeting service's (MeetingControlHost).
//
//   SelfControl control(host);
//   control.ControlSetMuteWithAck(false, true, done, 0);   // ask, then unmute
//
// Threading: client thread 0 only; replies run there.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/control/control_host.h"

namespace meeting {

class SelfControl {
 public:
  using ControlCallback = CgiReplyCallback<cgi::pb::PVControlResp>;

  explicit SelfControl(MeetingControlHost* host);
  ~SelfControl();
  SelfControl(const SelfControl&) = delete;
  SelfControl& operator=(const SelfControl&) = delete;

  // Only the device, no acknowledgement.
  int DeviceOpSetMute(bool mute);
  int DeviceOpSetCamara(bool open);

  // -1 (and no callback) when there is no device to open or no room.
  int ControlSetMuteWithAck(bool is_mute, bool first_control, const ControlCallback& callback,
                            int scene);
  int ControlSetCamaraWithAck(bool is_open, bool first_control, const ControlCallback& callback,
                              int scene);

  // The control request for the own devices; -1 without a room.
  int ControlMute(bool mute, const ControlCallback& callback, int scene);
  int ControlCamara(bool open, const ControlCallback& callback, int scene);

  // The requests these send (exposed for the tests of the tables); null
  // without a room.
  std::unique_ptr<cgi::pb::PVControlReq> BuildMuteControl(bool mute, int scene);
  std::unique_ptr<cgi::pb::PVControlReq> BuildCameraControl(bool open, int scene);

 private:
  bool IsMute();
  bool IsLocalOpenCamera();
  std::unique_ptr<cgi::pb::PVControlReq> BuildControl(uint32_t control_type,
                                                      uint32_t subtype,
                                                      int scene);
  void OnMuteControlReply(bool is_mute,
                          bool first_control,
                          const ControlCallback& callback,
                          long long error,
                          const std::string& message,
                          const cgi::pb::PVControlResp& response);
  void OnCameraControlReply(bool is_open,
                            bool first_control,
                            const ControlCallback& callback,
                            long long error,
                            const std::string& message,
                            const cgi::pb::PVControlResp& response);

  MeetingControlHost* const host_;
  base::WeakPtrFactory<SelfControl> weak_factory_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_
