// meeting::SelfControl: keeps the own microphone and camera of the room and
// the server's view of them in step: acknowledged setters, changes that ask
// the server first (and roll back when it refuses), and a check every 5 s
// that re-sends the local state when the server sees another one.
//
//   SelfControl control(host);
//   control.ControlSetMuteWithAck(false, true, done, 0);   // ask, then unmute
//   control.StartCheckSelfStatus();                         // after joining
//
// Threading: client thread 0 only; replies and the timer run there.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "logic/voiptalk/meeting/control/control_host.h"

namespace meeting {

class SelfControl {
 public:
  using ControlCallback = CgiReplyCallback<cgi::pb::PVControlResp>;

  static constexpr int kCheckIntervalSeconds = 5;

  explicit SelfControl(MeetingControlHost* host);
  ~SelfControl();
  SelfControl(const SelfControl&) = delete;
  SelfControl& operator=(const SelfControl&) = delete;

  // Change the device, then tell the server the resulting state.
  int SetMuteWithAck(bool mute);
  int SetCamaraWithAck(bool open);
  bool IsMute();
  bool IsLocalOpenCamera();
  int StartupMute();
  int ShutdownMute();
  int StartupCamera();
  int ShutdownCamera();
  // Only the device, no acknowledgement.
  int DeviceOpSetMute(bool mute);
  int DeviceOpSetCamara(bool open);

  // Ask the server first; -1 (and no callback) when there is no device to
  // open or no room.
  int ControlSetMuteWithAck(bool is_mute, bool first_control, const ControlCallback& callback,
                            int scene);
  int ControlSetCamaraWithAck(bool is_open, bool first_control, const ControlCallback& callback,
                              int scene);
  int ControlStartupMuteWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlShutdownMuteWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlStartupCameraWithAck(bool first_control, const ControlCallback& callback, int scene);
  int ControlShutdownCameraWithAck(bool first_control, const ControlCallback& callback, int scene);

  // The control request and acknowledgement for the own devices.
  int ControlMute(bool mute, const ControlCallback& callback, int scene);
  int ControlCamara(bool open, const ControlCallback& callback, int scene);
  int ControlAckMute(bool mute);
  int ControlAckCamara(bool open);

  std::shared_ptr<MeetingMember> GetSelfMember();

  void StartCheckSelfStatus();
  void StopCheckSelfStatus();
  void CheckSelfStatus();
  bool IsCheckingSelfStatus() const { return timer_.IsRunning(); }
  void HandleVideoConsistency(bool server_open);
  void HandleVoiceConsistency(bool server_muted);

  // The request and acknowledgement these send (exposed for the tests of
  // the tables): null without a room.
  std::unique_ptr<cgi::pb::PVControlReq> BuildMuteControl(bool mute, int scene);
  std::unique_ptr<cgi::pb::PVControlReq> BuildCameraControl(bool open, int scene);
  std::unique_ptr<cgi::pb::PVControlAckReq> BuildMuteAck(bool mute);
  std::unique_ptr<cgi::pb::PVControlAckReq> BuildCameraAck(bool open);

 private:
  std::unique_ptr<cgi::pb::PVControlReq> BuildControl(uint32_t control_type,
                                                      uint32_t subtype,
                                                      int scene);
  std::unique_ptr<cgi::pb::PVControlAckReq> BuildAck(uint32_t control_type, uint32_t subtype);
  void SendAck(std::unique_ptr<cgi::pb::PVControlAckReq> request, const char* log_name);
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
  base::OneShotTimer timer_;
  base::WeakPtrFactory<SelfControl> weak_factory_;
};

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_SELF_CONTROL_H_
