#include "ui/main_controller/controller_notices.h"

#include <algorithm>
#include <list>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/notice_sound.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_window_delegate.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_member.h"
#include "ui/widgets/custom_message_box.h"

namespace zuv {

namespace {

QString Tr(const char* text, const char* disambiguation = nullptr) {
  return QCoreApplication::translate("zuv::MainController", text, disambiguation);
}

QString NameOf(const ControllerNotices::MemberPtr& member) {
  return QString::fromStdString(member->LumoraMemberInfo().name);
}

ToastHost CurrentControllerHost() {
  MainController* controller = MainController::instance();
  if (!controller)
    return ToastHost();
  return ToastHost{controller->mainWindow().data(), controller->getMainWidget()};
}

}  // namespace

constexpr char ControllerNotices::kEnterSound[];

void InstallControllerToastHost() {
  ToastWidget2::setHostResolver(&CurrentControllerHost);
}

ControllerNotices::ControllerNotices(meeting::MeetingService* service, UiMeeting meeting,
                                     MainWindowDelegate* window)
    : service_(service), meeting_(std::move(meeting)), window_(window) {}

void ControllerNotices::playEnterSoundIfSmall() const {
  if (meeting_.maxEnterWithBeepCount() >= meeting_.membersEnterMeetingCount())
    NoticeSound::play(QString::fromLatin1(kEnterSound));
}

void ControllerNotices::showMemberNotice(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM, false, 20,
                        nullptr);
}

void ControllerNotices::showDeviceNotice(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER, false,
                        20, nullptr);
}

void ControllerNotices::showStatusNotice(const MemberPtr& member,
                                         meeting::MemberStatus previous) {
  if (!member)
    return;
  const bool is_self = UiMember(member).isMySelf();
  const MemberPtr self = meeting_.self();
  if (member->Status() == meeting::MemberStatus::kInRoom && self) {
    // Members who were in the room before the user arrived are not news.
    if (self->EnterTime() != 0 && self->EnterTime() <= member->EnterTime() && !is_self) {
      playEnterSoundIfSmall();
      showMemberNotice(NameOf(member) + Tr(" joins the meeting"));
    }
    return;
  }
  if (member->Status() != meeting::MemberStatus::kLeft || is_self || member->EnterTime() == 0)
    return;
  if (member->LeaveReason() == UiMember::kLeftRemoved) {
    showMemberNotice(NameOf(member) + Tr(" has been removed from the meeting"));
    return;
  }
  if (previous != meeting::MemberStatus::kInRoom)
    return;
  playEnterSoundIfSmall();
  showMemberNotice(NameOf(member) + Tr(" quitted the meeting"));
  // The member's pending request to speak goes with it.
  if (service_ && meeting_.isMePresenter())
    service_->ClearPVControlApplyMsgByApplyVid(member->Vid());
}

void ControllerNotices::showDeviceErrorNotice(meeting::DeviceErrorType type) {
  switch (type) {
    case meeting::kDeviceErrorNoMicrophone:
      showDeviceNotice(Tr("Unable to play audio. Microphone not detected."));
      break;
    case meeting::kDeviceErrorNoCamera:
      showDeviceNotice(Tr("Unable to open video. Camera not detected."));
      break;
    case meeting::kDeviceErrorNoMicrophoneOrCamera:
      showDeviceNotice(Tr("No mic or camera"));
      break;
    default:
      break;
  }
}

void ControllerNotices::showMicrophoneNotice(const std::vector<std::string>& devices,
                                             bool device_changed) {
  if (!devices.empty())
    return;
  if (device_changed) {
    showDeviceNotice(Tr("No mic"));
    return;
  }
  // Without a camera either, the camera's report shows the combined notice.
  const std::shared_ptr<meeting::MeetingInfo> record = meeting_.meeting();
  if (meeting_.isVideoMeeting() && record && !record->camera_off && service_ &&
      service_->GetCameraList().empty()) {
    return;
  }
  showDeviceNotice(Tr("Unable to play audio. Microphone not detected."));
}

void ControllerNotices::showCameraNotices(const std::vector<std::string>& devices,
                                          bool device_changed) {
  if (devices.empty()) {
    if (device_changed) {
      if (meeting_.meetingType() == 1)
        showDeviceNotice(Tr("No camera"));
      return;
    }
    const bool no_microphone = !service_ || service_->GetAudioRecordDeviceList().empty();
    showDeviceNotice(no_microphone ? Tr("Unable to play audio and video. Device not detected.")
                                   : Tr("Unable to open video. Camera not detected."));
    return;
  }
  if (!device_changed || !window_ || !window_->isUnstartMeeting() || !meeting_.isVideoMeeting() ||
      !service_) {
    return;
  }
  const std::string current = service_->GetCurrentCamera();
  if (std::find(devices.begin(), devices.end(), current) != devices.end())
    return;
  const QString first = QString::fromStdString(devices.front());
  const QPointer<QWidget> parent(window_->windowWidget());
  const int answer = CustomMessageBox::showMiddleTitleTextMessageBox(
      parent, Tr("Reminder"),
      Tr("Current camera is not available, will auto switch to camera ") + QLatin1Char('"') +
          first + QLatin1Char('"'),
      Tr("Switch camera"), Tr("No", "buyongle"), CustomMessageBox::NoIcon);
  // A window gone while the question was open took the box along: nobody
  // answered, so the camera stays as it is.
  if (!parent) {
    LOG(WARNING) << "[MainController] the camera question went with its window; no answer";
    return;
  }
  if (answer == 1)
    service_->SelectCamera(devices.front());
  else
    service_->ShutdownCamera();
}

}  // namespace zuv
