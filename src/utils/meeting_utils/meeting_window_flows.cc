/*
 * Opens meeting windows and runs the flows that a launch command starts. Entering and joining both
 * let the service build a provisional meeting from the command and show a window over it; then one
 * enters by meeting id, while the other has the server add the user and joins with the ticket from
 * the command. Errors and joined meetings come back through a set of hooks, which show a notice or
 * open a window. The current service is looked up again at each stage, and a launch flow stops
 * where there is none.
 */
#include "utils/meeting_utils/meeting_window_flows.h"

#include <QString>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "model/current_login.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "utils/meeting_flows/create_meeting.h"
#include "utils/meeting_utils/error_message.h"
#include "utils/meeting_utils/meeting_utils.h"
#include "voip_app.pb.h"

namespace zuv {

namespace {

constexpr uint32_t kShowMode = 1;

// Lets the log lines cope with a null meeting, which they print as 0.
uint64_t MeetingIdOf(const std::shared_ptr<meeting::MeetingInfo>& info) {
  return info ? info->conference.meeting_id() : 0;
}

}  // namespace

// The lambdas capture nothing, so the hooks can be copied into callbacks that outlive the caller.
// get_service holds the function, not its result, so the service is looked up when a flow asks for
// it.
MeetingFlowHooks MeetingWindowFlowHooks() {
  MeetingFlowHooks hooks;
  hooks.get_service = &GetCurrentMeetingInterface;
  hooks.show_error = [](int code, const std::string& context) {
    showErrorMessage(code, QString::fromStdString(context));
  };
  hooks.show_main_window = [](const std::shared_ptr<meeting::MeetingInfo>& info) {
    ShowVoipMainWindow(info);
  };
  return hooks;
}

namespace {

// Opens the window over the service's provisional meeting of |command|.
bool OpenWindowFor(const voipapp::CmdInfo& command) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return false;
  // This has to come first: the window is built over the meeting that GetMeetingInfo returns on
  // the next line.
  service->MakeDummyMeetingInfo(command, false, meeting::VoipType::kLumora);
  ShowVoipMainWindow(service->GetMeetingInfo());
  return true;
}

}  // namespace

ZuvVoipMeetingMainWindow* ShowVoipMainWindow(const std::shared_ptr<meeting::MeetingInfo>& info) {
  LOG(WARNING) << "[logic] ShowVoipMainWindow BEGIN with meeting_id == " << MeetingIdOf(info);
  ZuvVoipMeetingMainWindowShowOptions options;
  options.mode = kShowMode;
  options.meetingInfo = info;
  auto* window = new ZuvVoipMeetingMainWindow(options);
  // The window deletes itself on close, so callers do not own the returned pointer and must not
  // rely on it after that.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Clears just the minimized bit and keeps the rest: a window that is minimized and maximized
  // comes up maximized and active.
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->show();
  window->activateWindow();
  LOG(WARNING) << "[logic] ShowVoipMainWindow END with meeting_id == " << MeetingIdOf(info);
  return window;
}

bool HasVOIPMainWindow() {
  return false;
}

// The window opens before the request to enter; without a service neither happens.
void CreateUIForEntering(const voipapp::CmdInfo& command) {
  const uint64_t id = command.meeting_info().meeting_id();
  LOG(WARNING) << "[logic] CreateUIForEntering BEGIN with meeting_id == " << id;
  if (!OpenWindowFor(command))
    return;
  LOG(WARNING) << "[logic] CreateUIForEntering END with meeting_id == " << id;
  EnterMeeting(id, MeetingWindowFlowHooks());
}

void CreateUIForJoinIn(const voipapp::CmdInfo& command) {
  const uint64_t id = command.meeting_info().meeting_id();
  LOG(WARNING) << "[logic] CreateUIForJoinIn BEGIN with meeting_id == " << id;
  if (!OpenWindowFor(command))
    return;
  LOG(WARNING) << "[logic] ShowBrCreateUIForJoinIniefVoipMainWindow END with meeting_id == " << id;
  InviteSelf(command.meeting_info());
}

// Works in two steps: the add-member request for the user's own vid, then, from its answer, the
// join.
void InviteSelf(const voipapp::MeetingInfo& meetingInfo) {
  LOG(WARNING) << "[logic] InviteSelf with meeting_id == " << meetingInfo.meeting_id();
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  meeting::cgi::pb::VoipMeetingAddMemberReq request;
  request.set_add_type(VOIP_MEETING_ADD_TYPE_SELF);
  request.set_meeting_id(meetingInfo.meeting_id());
  request.add_members()->set_vid(login::GetCurrentLoginVid());
  // Bind stores a copy of meetingInfo, so the answer can still read the ticket after the caller's
  // command is gone. The service is kept as a bare pointer, which is why the callback compares it
  // with the current one before using it.
  service->MeetingAddMember(
      request,
      base::Bind(
          [](const voipapp::MeetingInfo& kept, meeting::MeetingService* keptService, long long code,
             const std::string&, const meeting::cgi::pb::VoipMeetingAddMemberRsp&) {
            // A buffer that does not parse leaves an empty ticket; the room
            // refuses it and the user sees why.
            meeting::model::pb::PVMergeCreateMsg create;
            create.ParseFromString(kept.sdkbuffer());
            LOG(WARNING) << "[logic] InviteSelf MeetingAddMember callback with meeting_id == "
                         << kept.meeting_id() << " errCode == " << code;
            if (code != 0) {
              showErrorMessage(static_cast<int>(code), QStringLiteral("Enter Meeting"));
              return;
            }
            // The service of the request, if it is still the current one.
            if (keptService != GetCurrentMeetingInterface())
              return;
            // Captured by value below, because the join may answer after this callback has
            // returned.
            const MeetingFlowHooks hooks = MeetingWindowFlowHooks();
            keptService->Join(create.buff(), meeting::VoipType::kLumora,
                              [hooks](int error, const std::shared_ptr<meeting::MeetingInfo>& info) {
                                onJoinMeetingCallback(hooks, error, info);
                              });
          },
          meetingInfo, service));
}

// A null appointment, a missing buffer and one that does not parse all give 0, so callers need
// just one check.
uint64_t GetMeegingPresenter(const std::shared_ptr<meeting::model::pb::MeetingAppoint>& appoint) {
  if (!appoint || !appoint->has_voipbuffer())
    return 0;
  meeting::model::pb::PVMergeCreateMsg create;
  if (!create.ParseFromString(appoint->voipbuffer()))
    return 0;
  return create.createvid();
}

}  // namespace zuv
