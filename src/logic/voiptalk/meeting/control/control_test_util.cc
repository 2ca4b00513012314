/*
 * Plays a scripted meeting for the host-control tests: one object is both the service and its
 * devices, so a test sets state on it, drives the code under test and reads back what was
 * recorded. StartMeeting() fills in the group id and presenter that pushed messages are checked
 * against, so it comes first. Sent control requests wait with their callbacks until
 * AnswerControl() runs them, oldest first. The free functions at the end build serialized messages
 * to feed in.
 */
#include "logic/voiptalk/meeting/control/control_test_util.h"

#include "logic/voiptalk/meeting/room/voip_member.h"

namespace meeting {
namespace test {

FakeControlHost::FakeControlHost() = default;
FakeControlHost::~FakeControlHost() = default;

void FakeControlHost::StartMeeting(uint8_t meeting_type, uint64_t presenter, MemberStatus self_status) {
  info->meeting_type = meeting_type;
  info->voip_group_id = kGroupId;
  info->conference.set_presenter_vid(presenter);
  voipsdk::pb::VoiceGroupMem record;
  record.set_status(static_cast<uint32_t>(self_status));
  info->members[kSelfVid] = std::make_shared<VoipMember>(record, true);
}

// The index moves on before the callback runs: with two requests sent, the first call answers
// controls[0] and the second controls[1]. With none left, at() throws std::out_of_range.
void FakeControlHost::AnswerControl(long long error, uint32_t result_type) {
  SentControl& sent = controls.at(answered++);
  cgi::pb::PVControlResp response;
  if (error == 0) {
    response.set_control_type(sent.request.control_type());
    response.set_result_type(result_type);
  }
  if (!sent.callback.is_null())
    sent.callback.Run(error, error ? "refused" : "", response);
}

void FakeControlHost::SetMute(bool mute) {
  muted = mute;
  device_ops.push_back(mute ? "mute:1" : "mute:0");
}

int FakeControlHost::StartupCamera() {
  device_ops.push_back("camera:on");
  // A non-zero result leaves the camera closed, though the attempt is already recorded.
  if (camera_start_result == 0)
    camera_open = true;
  return camera_start_result;
}

int FakeControlHost::ShutdownCamera() {
  device_ops.push_back("camera:off");
  camera_open = false;
  return 0;
}

int FakeControlHost::SendMeetingControl(const cgi::pb::PVControlReq& request,
                                        const CgiReplyCallback<cgi::pb::PVControlResp>& callback) {
  controls.push_back({request, callback});
  return 0;
}

int FakeControlHost::SetMuteWithAck(bool mute) {
  // Records the call only; `muted` keeps its value, so a test that needs another device state sets
  // it directly.
  device_ops.push_back(std::string("SetMuteWithAck:") + (mute ? "1" : "0"));
  return 0;
}

int FakeControlHost::SetCamaraWithAck(bool open) {
  device_ops.push_back(std::string("SetCamaraWithAck:") + (open ? "1" : "0"));
  return 0;
}

int FakeControlHost::ControlAckMute(bool mute) {
  device_ops.push_back(std::string("ControlAckMute:") + (mute ? "1" : "0"));
  return 0;
}

int FakeControlHost::ControlAckCamara(bool open) {
  device_ops.push_back(std::string("ControlAckCamara:") + (open ? "1" : "0"));
  return 0;
}

void FakeControlHost::NotifyControlMsg(const cgi::pb::PVControlMsg& message) {
  control_msgs.push_back(message);
  if (on_control_msg)
    on_control_msg();
}

void FakeControlHost::NotifyControlApplyMsg(const cgi::pb::PVControlApplyMsg& message) {
  apply_msgs.push_back(message);
}

std::string ControlMsgBytes(uint32_t control_type, uint32_t subtype, const std::string& group) {
  cgi::pb::PVControlMsg message;
  message.set_control_type(control_type);
  message.set_subtype(subtype);
  message.set_groupid(group);
  return message.SerializeAsString();
}

std::string ApplyMsgBytes(uint64_t vid, uint32_t apply_type, uint64_t time, const std::string& group) {
  cgi::pb::PVControlApplyMsg message;
  message.set_control_type(3);
  message.set_apply_vid(vid);
  message.set_apply_type(apply_type);
  // Both fields carry the same kind bits, so a test can check that merging and clearing keep them
  // in step.
  message.set_subtype(apply_type);
  message.set_msgtime(time);
  message.set_groupid(group);
  return message.SerializeAsString();
}

}  // namespace test
}  // namespace meeting
