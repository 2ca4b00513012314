#include "ui/main/zuv_voip_meeting_main_window.h"

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "main/proc_life_delegate.h"
#include "ui/main_controller/main_controller.h"
#include "utils/meeting_config/meeting_config.h"

namespace zuv {

ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options)
    : CustomTitleBarWindow(SysButtonStick | SysButtonSwitch), options_(options) {
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow() BEGIN";
  controller_ = std::make_shared<MainController>(options_.meetingInfo);
  controller_->setMainWindow(QPointer<ZuvVoipMeetingMainWindow>(this));
  controller_->addMeetingObserver(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_MouseTracking);
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow() END";
}

ZuvVoipMeetingMainWindow::~ZuvVoipMeetingMainWindow() {
  controller_->removeMeetingObserver(this);
}

void ZuvVoipMeetingMainWindow::signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options) {
  closing_ = false;
  options_ = options;
  controller_->setMeeting(options_.meetingInfo);
}

void ZuvVoipMeetingMainWindow::onLumoraInvoke(const std::string& command,
                                              const std::map<std::string, std::string>& /*params*/) {
  if (command == "SetAppUserModelId")
    return;
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::onLumoraInvoke no handler for the main client's command "
               << command;
}

void ZuvVoipMeetingMainWindow::didCloseWindow() {
  if (closing_)
    return;
  closing_ = true;
  ProcLifeDelegate* delegate = procLifeDelegate;
  close();
  if (delegate)
    delegate->OnCloseWindow();
}

void ZuvVoipMeetingMainWindow::updateInviteShareButtons(bool show) {
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::updateInviteShareButtons show:" << show
               << " (no invite panel yet)";
}

void ZuvVoipMeetingMainWindow::setMeetingVideoSettings(bool withBeauty) {
  if (!controller_->meeting().isVideoMeeting())
    return;
  meeting::MeetingService* service = controller_->meetingService();
  if (!service)
    return;
  MeetingConfig* config = MeetingConfig::GetInstance();
  const bool mirror = config->GetBoolValue("meeting_enable_video_mirror", true);
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::setMeetingVideoSettings -enable_mirror:" << mirror;
  service->SetVideoMirror(mirror);
  if (withBeauty) {
    const int level = config->GetIntValue("meeting_facebeauty_level", 20);
    LOG(WARNING) << "ZuvVoipMeetingMainWindow::setMeetingVideoSettings -FaceBeautyLevel:" << level;
    service->SetFaceBeautyLevel(level);
  }
}

void ZuvVoipMeetingMainWindow::setMemberListWindowVisible(bool toggle, bool visible) {
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::setMemberListWindowVisible toggle:" << toggle
               << " visible:" << visible << " (no member list yet)";
}

}  // namespace zuv
