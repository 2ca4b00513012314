/*
 * Joins a control record with the current meeting and the logged-in vid to make a host-control
 * request, and uses the same path to switch the user's own camera.
 */
#include "model/pv_control.h"

#include <string>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"

namespace zuv {

std::shared_ptr<meeting::cgi::pb::PVControlReq> GetPvControlReq(const PvControlInfo& info) {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // May be null, and is passed on that way; the builder then gives an empty request.
  std::shared_ptr<meeting::MeetingInfo> meeting = service ? service->GetMeetingInfo() : nullptr;
  return meeting::BuildPvControlReq(info, meeting.get(), login::GetCurrentLoginVid());
}

void SendCamaraControl(bool camera_on) {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  PvControlInfo info;
  info.control_type = camera_on ? meeting::kPvOpenCamera : meeting::kPvCloseCamera;
  // Closing while muted names both devices (subtype 3); opening, or closing with the microphone
  // on, names the camera alone (2).
  info.subtype = (!service->IsMute() || camera_on) ? meeting::kPvCameraBit : meeting::kPvBothBits;
  info.vids.push_back(login::GetCurrentLoginVid());
  service->MeetingControl(*GetPvControlReq(info),
                          base::Bind([](long long error, const std::string& message,
                                        const meeting::cgi::pb::PVControlResp&) {
                            LOG(ERROR) << "MeetingControl, errCode: " << error << ", errMsg: " << message;
                          }));
}

}  // namespace zuv
