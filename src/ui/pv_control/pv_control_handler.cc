/*
 * Takes a control message through a synchronous check and then along one of two paths: a question
 * to the user, or a notice followed by the device change. An accepted question joins the second
 * path at handleDevice, where the member's ability flag decides whether the change runs directly
 * or only after the server has agreed. The request-to-speak bubble is a separate path that rereads
 * the service's list on each call.
 */
#include "ui/pv_control/pv_control_handler.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/pv_control.h"
#include "ui/base/toast_widget2.h"
#include "ui/main_controller/main_controller.h"
#include "ui/msg_box/zuv_apply_bubble_widget.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/ui_meeting.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

constexpr uint32_t kAbilityAudio = 1;
constexpr uint32_t kAbilityVideo = 2;

}  // namespace

PvControlHandler::PvControlHandler(MainController& controller) : controller_(controller) {}

PvControlHandler::~PvControlHandler() = default;

ZuvApplyBubbleWidget* PvControlHandler::bubble() const {
  return bubble_.data();
}

// The sender comes from the service's current control message, not from |msg|, so this check
// belongs in the synchronous handling and not in a deferred step. Without a service the sender is
// 0; requiring a non-zero presenter keeps that 0 from matching a meeting without one.
bool PvControlHandler::isFromPresenter(const meeting::cgi::pb::PVControlMsg& msg) const {
  const UiMeeting meeting = controller_.meeting();
  meeting::MeetingService* service = controller_.meetingService();
  const uint64_t sender = service ? service->CurrentControlMsgSender() : 0;
  const uint64_t presenter = meeting.presenterId();
  return presenter != 0 && sender == presenter && msg.groupid() == meeting.groupId();
}

void PvControlHandler::handleControlMsg(const meeting::cgi::pb::PVControlMsg& msg) {
  if (controller_.meeting().isMePresenter())
    return;
  if (!isFromPresenter(msg)) {
    meeting::MeetingService* service = controller_.meetingService();
    LOG(WARNING) << "PvControlHandler::handleControlMsg: not the presenter's control of this meeting, sender "
                 << (service ? service->CurrentControlMsgSender() : 0) << " control_type:" << msg.control_type();
    return;
  }
  if (showControlMsgBox(msg))
    return;
  // The notice must come before the device change, because its text can depend on the devices as
  // they were: once the microphone is muted, a kCloseCamera control for it yields no text.
  showControlMsgToast(msg);
  handleDevice(msg);
}

bool PvControlHandler::showControlMsgBox(const meeting::cgi::pb::PVControlMsg& msg) {
  const std::shared_ptr<meeting::MeetingMember> self = controller_.meeting().self();
  if (!self)
    return false;
  const uint32_t type = msg.control_type();
  const uint32_t subtype = msg.subtype();
  const uint32_t scene = msg.scene();
  if (type == kOpenCamera && (subtype & kSubtypeCamera)) {
    // With the camera on, subtype 3 and a muted microphone become a question with subtype 1, so
    // consent opens the microphone and leaves the camera alone. With nothing left to open, the
    // message ends here without a notice.
    if (self->IsCameraOpen()) {
      // Only the microphone is left to open, and that asks too.
      if ((subtype & kSubtypeAudio) && self->IsMuted()) {
        meeting::cgi::pb::PVControlMsg micOnly = msg;
        micOnly.set_subtype(kSubtypeAudio);
        deferConfirmation(micOnly, tr("The host invites you to enable mic."), scene != kSceneAdminAgreeApply);
      }
      return true;
    }
    // Other scenes ask nothing, yet the message still counts as taken: scene 12, for example,
    // leaves the camera off and shows no notice.
    if (scene == kSceneAdminPositive) {
      deferConfirmation(msg, tr("The host invites you to enable camera."), true);
    } else if (scene == kSceneAdminAgreeApply) {
      deferConfirmation(msg,
                        subtype == (kSubtypeAudio | kSubtypeCamera)
                            ? tr("The host has approved your request to enable mic and camera. Enable now?")
                            : tr("The host has approved your request to enable camera."),
                        false);
    }
    return true;
  }
  // kOpenAudio opens the microphone whatever its subtype; kOpenCamera gets this far only without
  // the camera bit. Closings and rejections return false and go on to the notice and the device
  // step.
  const bool opensMic = type == kOpenAudio || (type == kOpenCamera && (subtype & kSubtypeAudio));
  if (!opensMic)
    return false;
  // The microphone is the user's as much as the camera: nobody opens it
  // without the user's word.
  if (self->IsMuted()) {
    deferConfirmation(msg,
                      scene == kSceneAdminAgreeApply ? tr("The host has approved your request to enable mic.")
                                                     : tr("The host invites you to enable mic."),
                      scene != kSceneAdminAgreeApply);
  }
  return true;
}

// Callers set |dropUnderModal| for invitations but not for approvals, which answer the member's
// own request. The zero timer lets the delivery that led here return before the box waits for an
// answer; |msg| is copied because the reference may be gone by then.
void PvControlHandler::deferConfirmation(const meeting::cgi::pb::PVControlMsg& msg, const QString& title,
                                         bool dropUnderModal) {
  LOG(WARNING) << "PvControlHandler::deferConfirmation control_type:" << msg.control_type()
               << " subtype:" << msg.subtype() << " scene:" << msg.scene();
  base::WeakPtr<PvControlHandler> weak = AsWeakPtr();
  const meeting::cgi::pb::PVControlMsg copy = msg;
  QTimer::singleShot(0, [weak, copy, title, dropUnderModal] {
    if (!weak)
      return;
    if (dropUnderModal && QApplication::activeModalWidget()) {
      LOG(WARNING) << "PvControlHandler: a modal window is open, the invitation is dropped, control_type:"
                   << copy.control_type();
      return;
    }
    UiUtils::Box box;
    box.parent = weak->controller_.getMainWidget();
    box.title = title;
    box.ok = tr("Enable now");
    box.cancel = tr("Don't enable");
    box.icon = 1;
    LOG(WARNING) << "PvControlHandler: asking before opening, control_type:" << copy.control_type()
                 << " subtype:" << copy.subtype();
    const int answer = UiUtils::RunMessageBox(box);
    LOG(WARNING) << "PvControlHandler: the user answered " << answer;
    // The handler can be destroyed while the box is open, hence the second look at |weak|.
    // handleDevice reads the member's ability afresh, so the state at the time of the answer
    // decides.
    if (answer == 1 && weak)
      weak->handleDevice(copy);
  });
}

// static
QString PvControlHandler::toastTextFor(const meeting::cgi::pb::PVControlMsg& msg, uint32_t ability, bool micMuted,
                                       bool cameraOn) {
  const uint32_t subtype = msg.subtype();
  switch (msg.control_type()) {
    case kOpenAudio:
      return (ability & kAbilityAudio) ? QString() : tr("The host has turned on your mic.");
    case kCloseAudio:
      return (ability & kAbilityAudio) ? tr("The host has turned off your mic.") : QString();
    case kOpenCamera:
      return subtype == kSubtypeAudio ? tr("The host has turned on your mic.") : QString();
    case kCloseCamera:
      // The camera bit of the flag counts for every subtype.
      if (!(ability & kAbilityVideo))
        return QString();
      if (subtype == kSubtypeAudio)
        return micMuted ? QString() : tr("The host has turned off your mic.");
      if (subtype == kSubtypeCamera)
        return cameraOn ? tr("The host has disabled video for you") : QString();
      // One device being on is enough: a muted microphone with the camera on gives the same text
      // as the reverse, and with both off there is no notice.
      if (subtype == (kSubtypeAudio | kSubtypeCamera))
        return (!micMuted || cameraOn) ? tr("The host has disabled video for you") : QString();
      return QString();
    case kAdminRejectApply:
      if (subtype == kSubtypeAudio)
        return tr("The host has rejected your request to enable mic.");
      if (subtype == (kSubtypeAudio | kSubtypeCamera))
        return tr("The host has rejected your request to enable mic and camera.");
      return tr("The host has rejected your request to enable camera");
    default:
      return QString();
  }
}

void PvControlHandler::showControlMsgToast(const meeting::cgi::pb::PVControlMsg& msg) {
  const std::shared_ptr<meeting::MeetingMember> self = controller_.meeting().self();
  if (!self)
    return;
  const QString text = toastTextFor(msg, self->ConferenceAbility(), self->IsMuted(), self->IsCameraOpen());
  if (!text.isEmpty())
    showToast(text);
}

void PvControlHandler::showToast(const QString& text) {
  LOG(WARNING) << "PvControlHandler: notice \"" << text.toStdString() << "\"";
  ToastWidget2::showTip(text, ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM, false, 20, nullptr);
}

void PvControlHandler::handleDevice(const meeting::cgi::pb::PVControlMsg& msg) {
  const UiMeeting meeting = controller_.meeting();
  const std::shared_ptr<meeting::MeetingMember> self = meeting.self();
  if (!self)
    return;
  const uint32_t ability = self->ConferenceAbility();
  // Ability 1 counts as on in a voice meeting but as off in a video meeting, where only the video
  // bit is looked at.
  const bool on = meeting.isVideoMeeting() ? (ability & kAbilityVideo) != 0 : (ability & kAbilityAudio) != 0;
  LOG(WARNING) << "PvControlHandler::handleDevice: is_member_on:" << on;
  const uint32_t type = msg.control_type();
  const uint32_t subtype = msg.subtype();
  if (on) {
    doHandleDevice(type, subtype);
    return;
  }
  // The lambda holds two plain values and calls a static method, so it does not depend on the
  // handler. For closings and rejections doPvControlReq returns without sending or calling it, and
  // the devices stay as they are.
  doPvControlReq(msg, [type, subtype] { doHandleDevice(type, subtype); });
}

void PvControlHandler::doPvControlReq(const meeting::cgi::pb::PVControlMsg& msg,
                                      const std::function<void()>& continuation) {
  const std::shared_ptr<meeting::MeetingMember> self = controller_.meeting().self();
  if (!self || (msg.control_type() != kOpenAudio && msg.control_type() != kOpenCamera))
    return;
  meeting::MeetingService* service = controller_.meetingService();
  if (!service)
    return;
  PvControlInfo info;
  info.control_type = msg.control_type();
  info.subtype = msg.subtype();
  info.scene = kSceneMemberReceiveControl;
  info.vids = {self->Vid()};
  service->MeetingControl(
      *GetPvControlReq(info),
      base::Bind(
          [](base::WeakPtr<PvControlHandler> handler, std::function<void()> next, long long error,
             const std::string& text, const meeting::cgi::pb::PVControlResp& resp) {
            if (!handler)
              return;
            LOG(ERROR) << "operator()" << " errCode: " << error << ", errMsg: " << text;
            // Consent needs both a zero error and a positive result; otherwise the device is left
            // as it was and the user gets no notice from here.
            if (error == 0 && resp.result_type() == kApplyResultSucc && next)
              next();
          },
          AsWeakPtr(), continuation));
}

// static
void PvControlHandler::doHandleDevice(uint32_t control_type, uint32_t sub_type) {
  LOG(ERROR) << "PvControlHandler::doHandleDevice: control_type:" << control_type << ", sub_type: " << sub_type;
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;
  const bool both = sub_type == (kSubtypeAudio | kSubtypeCamera);
  const bool audio = (sub_type & kSubtypeAudio) != 0;
  const bool camera = (sub_type & kSubtypeCamera) != 0;
  switch (control_type) {
    case kOpenAudio:
      // ShutdownMute ends the muting and so opens the microphone; StartupMute closes it. The
      // subtype plays no part for the two audio types.
      service->ShutdownMute();
      break;
    case kCloseAudio:
      service->StartupMute();
      break;
    case kOpenCamera:
      if (both || audio)
        service->ShutdownMute();
      if (both || (camera && !audio))
        service->StartupCamera();
      break;
    case kCloseCamera:
      if (both || audio)
        service->StartupMute();
      if (both || (camera && !audio))
        service->ShutdownCamera();
      break;
    default:
      break;
  }
}

void PvControlHandler::handleControlApplyMsg() {
  ZuvToolBarWidget* toolBar = controller_.getToolBarWidget();
  QWidget* manageButton = toolBar ? toolBar->findButton(QStringLiteral("manage_button")) : nullptr;
  QWidget* mainWindow = controller_.mainWindow().data();
  if (!bubble_ && mainWindow)
    bubble_ = new ZuvApplyBubbleWidget(mainWindow, controller_);
  if (!bubble_)
    return;
  meeting::MeetingService* service = controller_.meetingService();
  if (!service || service->GetPVControlApplyMsgList().empty()) {
    bubble_->hideBubble();
    return;
  }
  // Refreshed before the visibility test, so a bubble already on screen is updated but keeps its
  // position.
  bubble_->updateBubble();
  if (bubble_->isVisible())
    return;
  // The button is the anchor; without it the bubble stays hidden until a later call finds the
  // button showing. isVisible() is also false when a parent widget is hidden, which isHidden()
  // does not report.
  if (!manageButton || manageButton->isHidden() || !manageButton->isVisible()) {
    bubble_->setVisible(false);
    return;
  }
  QPoint pos = manageButton->pos();
  pos.setX(pos.x() + manageButton->width() / 2);
  // pos() is relative to the button's parent, so the parent does the mapping. If the button's top
  // centre lands at (500, 600) and the bubble is 200 by 80, its corner is (400, 510), centred with
  // a gap of 10, before conversion to the main window's coordinates.
  const QPoint global = manageButton->parentWidget()->mapToGlobal(pos);
  const QPoint topLeft(global.x() - bubble_->width() / 2, global.y() - bubble_->height() - 10);
  const QPoint mapped = mainWindow->mapFromGlobal(topLeft);
  LOG(WARNING) << "pos is " << ", x:" << topLeft.x() << ", y:" << topLeft.y() << "mapped is " << ", x:" << mapped.x()
               << ", y:" << mapped.y();
  bubble_->showBubble(mapped);
}

}  // namespace zuv
