// The meeting windows' host-control requests: a control record in, the
// request for the current meeting out; and the own camera control.
//
//   zuv::PvControlInfo info;          // every field zero
//   info.control_type = 7;            // remove a member
//   info.vids = {member_vid};
//   meeting->MeetingControl(*zuv::GetPvControlReq(info), done);
//
// Threading: client thread 0 only.

#ifndef MODEL_PV_CONTROL_H_
#define MODEL_PV_CONTROL_H_

#include <memory>

#include "logic/voiptalk/meeting/control/host_control.h"

namespace zuv {

// Control type, shadow control type, subtype, meeting status, scene and the
// vids the control is for.
using PvControlInfo = meeting::PvControlFields;

// Never null; empty when no meeting is current.
std::shared_ptr<meeting::cgi::pb::PVControlReq> GetPvControlReq(const PvControlInfo& info);

// Opens or closes the logged-in member's own camera through a host-control
// request; the reply is only logged.
void SendCamaraControl(bool camera_on);

}  // namespace zuv

#endif  // MODEL_PV_CONTROL_H_
