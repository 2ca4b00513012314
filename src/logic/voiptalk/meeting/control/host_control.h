// meeting::HostControl: the meeting service's side of host control: pushed
// host-control messages (meeting message type 2210), pushed applications
// to open a device (2211) with the presenter's list of pending
// applications, the statistics of a sent control request, and the plan a
// member's window follows for a pushed control.
//
//   HostControl control(host);
//   control.HandleControlMsg(content, sender_vid);
//   for (auto& apply : control.GetPVControlApplyMsgList()) ...   // copies
//   control.ClearPVControlApplyMsgByApplyVidAndType(vid, kPvAudioBit);
//
// Threading: client thread 0 only; the list has no lock.

#ifndef LOGIC_VOIPTALK_MEETING_CONTROL_HOST_CONTROL_H_
#define LOGIC_VOIPTALK_MEETING_CONTROL_HOST_CONTROL_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/control/control_host.h"

namespace meeting {

// The statistics key of every host-control record.
constexpr int32_t kHostControlStatKey = 79505634;

// What a member's client does with a pushed control message.
struct RemoteControlPlan {
  enum Action {
    kIgnore,       // not for this member, or not from the presenter
    kNoticeOnly,   // a notice (e.g. the host rejected the application)
    kApplyNow,     // close the devices at once
    kAskFirst,     // open the devices only after the user agrees
  };
  Action action = kIgnore;
  uint32_t devices = 0;  // kPvAudioBit and kPvCameraBit
};

class HostControl {
 public:
  using ApplyMsgPtr = std::shared_ptr<cgi::pb::PVControlApplyMsg>;

  explicit HostControl(MeetingControlHost* host);
  ~HostControl();
  HostControl(const HostControl&) = delete;
  HostControl& operator=(const HostControl&) = delete;

  // |sender_vid| is the meeting message's sender; the own devices change
  // only for a message of this meeting from the presenter while the local
  // user presents. Listeners hear every message of this meeting.
  void HandleControlMsg(const std::string& content, uint64_t sender_vid);
  void HandleControlApplyMsg(uint64_t send_time, const std::string& content);
  void PushPVControlApplyMsg(uint64_t unused, const std::string& content);

  // Copies of the pending applications of this meeting, newest first.
  std::vector<ApplyMsgPtr> GetPVControlApplyMsgList();
  ApplyMsgPtr GetPVControlApplyMsgByApplyVid(uint64_t vid);
  void ClearPVControlApplyMsgList();
  void ClearPVControlApplyMsgByApplyVid(uint64_t vid);
  void ClearPVControlApplyMsgByApplyVidAndType(uint64_t vid, uint32_t type);
  void ClearPVControlApplyMsgListByType(uint32_t type);
  bool IsValidPVControlApplyMsg(const ApplyMsgPtr& message);

  void HandleReportPVControl(const cgi::pb::PVControlReq& request);

  // For a member who does not present: what to do with a pushed message
  // from |sender_vid|. Opening a device always waits for the user's
  // consent, the microphone as the camera; closing happens at once.
  RemoteControlPlan PlanRemoteControl(const cgi::pb::PVControlMsg& message, uint64_t sender_vid);

  size_t stored_count() const { return pv_control_apply_msgs_.size(); }
  // The sender of the control message the listeners are hearing now; 0
  // outside that delivery. The listener interface carries no sender, and a
  // member's window acts only on the presenter's controls.
  uint64_t delivering_sender() const { return delivering_sender_; }

 private:
  // The current meeting when a VoIP interface is current.
  std::shared_ptr<MeetingInfo> CurrentMeeting();
  bool LocalUserPresents(const MeetingInfo& info);
  static void Report(const char* key);

  MeetingControlHost* const host_;
  std::map<uint64_t, ApplyMsgPtr> pv_control_apply_msgs_;
  uint64_t delivering_sender_ = 0;
};

// Copies the fields of |info| into a host-control request for the current
// meeting (`zuv::GetPvControlReq`); |meeting| null gives an empty request.
struct PvControlFields {
  uint32_t control_type = 0;
  uint32_t control_type_shadow = 0;
  uint32_t subtype = 0;
  uint32_t meeting_status = 0;
  int32_t scene = 0;
  std::vector<uint64_t> vids;
};
std::shared_ptr<cgi::pb::PVControlReq> BuildPvControlReq(const PvControlFields& fields,
                                                         const MeetingInfo* meeting,
                                                         uint64_t login_vid);

}  // namespace meeting

#endif  // LOGIC_VOIPTALK_MEETING_CONTROL_HOST_CONTROL_H_
