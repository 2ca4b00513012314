// The meeting flows that end in the meeting window: show the window of a
// joined meeting, open it first and then enter or join the meeting a
// launch command names, and who created a booked meeting's room.
//
//   zuv::CreateUIForJoinIn(command);   // window, add-member, join
//   zuv::ShowVoipMainWindow(info);     // one more window per call
//
// Failures end a flow with one error notice (zuv::showErrorMessage) and
// leave an open window as it is. Threading: the Qt main thread only.

#ifndef UTILS_MEETING_UTILS_MEETING_WINDOW_FLOWS_H_
#define UTILS_MEETING_UTILS_MEETING_WINDOW_FLOWS_H_

#include <stdint.h>

#include <memory>

namespace meeting {
struct MeetingInfo;
namespace model {
namespace pb {
class MeetingAppoint;
}  // namespace pb
}  // namespace model
}  // namespace meeting

namespace voipapp {
class CmdInfo;
class MeetingInfo;
}  // namespace voipapp

namespace zuv {

class ZuvVoipMeetingMainWindow;
struct MeetingFlowHooks;  // utils/meeting_flows/create_meeting.h

// The flows' hooks of the program: a failed step shows its error notice, a
// joined meeting opens its window.
MeetingFlowHooks MeetingWindowFlowHooks();
// Creates, shows and activates a new meeting window for |info|.
ZuvVoipMeetingMainWindow* ShowVoipMainWindow(const std::shared_ptr<meeting::MeetingInfo>& info);
// Nothing checks for an open window: always false.
bool HasVOIPMainWindow();
// The window over the command's provisional meeting first, then the room.
void CreateUIForEntering(const voipapp::CmdInfo& command);
void CreateUIForJoinIn(const voipapp::CmdInfo& command);
// Asks the server to add the user to the command's meeting, then joins
// with the ticket of the command's invitation.
void InviteSelf(const voipapp::MeetingInfo& meetingInfo);
// The vid that created the appointment's room; 0 without one.
uint64_t GetMeegingPresenter(const std::shared_ptr<meeting::model::pb::MeetingAppoint>& appoint);

}  // namespace zuv

#endif  // UTILS_MEETING_UTILS_MEETING_WINDOW_FLOWS_H_
