// A scripted meeting service for the control tests: the room's devices,
// the current meeting, the control CGIs it was asked to send (answered by
// the test) and the listener events it heard.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_TEST_UTIL_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_TEST_UTIL_H_

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/control/control_host.h"

namespace meeting {
namespace test {

constexpr uint64_t kSelfVid = 7001;
constexpr uint64_t kPresenterVid = 7002;
constexpr char kGroupId[] = "group-42";

class FakeControlHost final : public MeetingControlHost, public ControlledDevices {
 public:
  struct SentControl {
    cgi::pb::PVControlReq request;
    CgiReplyCallback<cgi::pb::PVControlResp> callback;
  };

  FakeControlHost();
  ~FakeControlHost();

  // A meeting of |meeting_type| where |presenter| presents; the own member
  // has |self_status|.
  void StartMeeting(uint8_t meeting_type, uint64_t presenter, MemberStatus self_status);
  void EndRoom() { has_room = false; }

  // Answers the oldest unanswered control request.
  void AnswerControl(long long error, uint32_t result_type);

  // ControlledDevices.
  bool IsLocalAudioMute() override { return muted; }
  bool IsLocalOpenCamera() override { return camera_open; }
  std::vector<std::string> GetAudioRecordDeviceList() override { return microphones; }
  std::list<std::string> GetCameraList() override { return cameras; }
  void SetMute(bool mute) override;
  int StartupCamera() override;
  int ShutdownCamera() override;

  // MeetingControlHost.
  ControlledDevices* CurrentDevices() override { return has_room ? this : nullptr; }
  std::shared_ptr<MeetingInfo> CurrentMeetingInfo() override { return has_room ? info : nullptr; }
  uint64_t SelfVid() override { return kSelfVid; }
  int SendMeetingControl(const cgi::pb::PVControlReq& request,
                         const CgiReplyCallback<cgi::pb::PVControlResp>& callback) override;
  // The setters only record: "SetMuteWithAck:1", "ControlAckCamara:0".
  int SetMuteWithAck(bool mute) override;
  int SetCamaraWithAck(bool open) override;
  int ControlAckMute(bool mute) override;
  int ControlAckCamara(bool open) override;
  void NotifyControlMsg(const cgi::pb::PVControlMsg& message) override;
  void NotifyControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) override;
  void NotifyApplyListChanged() override { ++apply_list_changes; }

  // Devices and the server's view.
  bool has_room = true;
  bool muted = true;
  bool camera_open = false;
  std::vector<std::string> microphones{"mic-1"};
  std::list<std::string> cameras{"cam-1"};
  int camera_start_result = 0;
  std::shared_ptr<MeetingInfo> info = std::make_shared<MeetingInfo>();

  // What happened, in order: the devices' "mute:1", "camera:on",
  // "camera:off" and the setters' calls.
  std::vector<std::string> device_ops;
  std::vector<SentControl> controls;
  size_t answered = 0;
  std::vector<cgi::pb::PVControlMsg> control_msgs;
  // Runs inside each NotifyControlMsg, after the message is recorded.
  std::function<void()> on_control_msg;
  std::vector<cgi::pb::PVControlApplyMsg> apply_msgs;
  int apply_list_changes = 0;
};

// Serialized messages of the current meeting unless |group| says otherwise.
std::string ControlMsgBytes(uint32_t control_type, uint32_t subtype, const std::string& group = kGroupId);
std::string ApplyMsgBytes(uint64_t vid, uint32_t apply_type, uint64_t time,
                          const std::string& group = kGroupId);

}  // namespace test
}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_CONTROL_TEST_UTIL_H_
