/*
 * Turns a click on a menu entry into one host-control request and acts on the answer. The
 * constructor creates the five entries once; updateMenu then re-reads the meeting and the member,
 * stores both and shows the entries that fit, so it has to run before the menu opens. The slots
 * read that stored state to choose a control code, and doPvControl sends it with the member's vid.
 * The answer comes back to onControlReply, which clears settled requests to speak or tells the
 * user about a refusal.
 */
#include "ui/member_mgr/zuv_member_list_item_menu.h"

#include <QKeyEvent>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/pv_control.h"
#include "ui/base/toast_widget2.h"
#include "ui/member_mgr/member_control_codes.h"
#include "ui/main_controller/main_controller.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/widgets/ui_tool.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

using namespace member_control;

void ErrorToast(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER, false,
                        kToastMargin, nullptr);
}

// Null both without a service and without a meeting, so callers need one test.
std::shared_ptr<meeting::MeetingInfo> CurrentMeeting() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  return service ? service->GetMeetingInfo() : nullptr;
}

}  // namespace

ZuvMemberListItemMenu::ZuvMemberListItemMenu(QWidget* parent,
                                             const std::shared_ptr<meeting::MeetingMember>& member)
    : QMenu(parent) {
  std::shared_ptr<meeting::MeetingInfo> info = CurrentMeeting();
  // Leaving early keeps the wrappers and the entry pointers null; updateMenu and the request
  // methods test for that, so calls on an empty menu do nothing.
  if (!info || !MainController::instance() || !member)
    return;
  meeting_ = std::make_shared<UiMeeting>(info);
  member_ = std::make_shared<UiMember>(member);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  UiTool::addCssClass(this, QStringLiteral("common-menu-style"), false);

  unmuteAction_ = new QAction(tr("Unmute"), this);
  muteAction_ = new QAction(tr("Mute"), this);
  // Chosen once: the host's own row asks to enable, others are invited.
  videoOnAction_ = new QAction(meeting_->isMemberPresenter(member) ? tr("Enable video")
                                                                   : tr("Invite to enable video"),
                               this);
  videoOffAction_ = new QAction(tr("Turn off video"), this);
  removeAction_ = new QAction(tr("Remove from meeting"), this);
  addAction(unmuteAction_);
  addAction(muteAction_);
  addAction(videoOnAction_);
  addAction(videoOffAction_);
  addAction(removeAction_);
  bindActionForMenu();
}

ZuvMemberListItemMenu::~ZuvMemberListItemMenu() = default;

// Both entries of a pair share a slot, which reads the member's present state to find the
// direction instead of looking at which entry was clicked.
void ZuvMemberListItemMenu::bindActionForMenu() {
  connect(unmuteAction_, &QAction::triggered, this, &ZuvMemberListItemMenu::doMicAction);
  connect(muteAction_, &QAction::triggered, this, &ZuvMemberListItemMenu::doMicAction);
  connect(videoOnAction_, &QAction::triggered, this, &ZuvMemberListItemMenu::doCameraAction);
  connect(videoOffAction_, &QAction::triggered, this, &ZuvMemberListItemMenu::doCameraAction);
  connect(removeAction_, &QAction::triggered, this, &ZuvMemberListItemMenu::doRemoveAction);
}

void ZuvMemberListItemMenu::updateMenu(const std::shared_ptr<meeting::MeetingMember>& member) {
  std::shared_ptr<meeting::MeetingInfo> info = CurrentMeeting();
  // unmuteAction_ stands for all five entries, since they are created together or not at all.
  if (!info || !unmuteAction_ || !member)
    return;
  meeting_ = std::make_shared<UiMeeting>(info);
  member_ = std::make_shared<UiMember>(member);
  const bool muted = member_->isAudioMute();
  unmuteAction_->setVisible(muted);
  muteAction_->setVisible(!muted);
  // Type 1 is the meeting with video, as the choice of control codes in doMicAction shows;
  // elsewhere the camera entries are hidden.
  if (meeting_->meetingType() != 1) {
    videoOnAction_->setVisible(false);
    videoOffAction_->setVisible(false);
  } else {
    const bool camera = member_->isVideoOpen();
    videoOffAction_->setVisible(camera);
    videoOnAction_->setVisible(!camera);
  }
  removeAction_->setVisible(meeting_->presenterId() != member_->vId());
  adjustSize();
}

// In a video meeting the microphone uses the same two codes as the camera, and the subtype tells
// them apart. In a meeting of type 0 the voice codes are used: a muted member there gives
// kVoiceOpen.
void ZuvMemberListItemMenu::doMicAction(bool /*checked*/) {
  if (!meeting_ || !member_)
    return;
  const bool muted = member_->isAudioMute();
  uint32_t type = 0;
  if (meeting_->meetingType() == 1)
    type = muted ? kVideoOpen : kVideoClose;
  else if (meeting_->meetingType() == 0)
    type = muted ? kVoiceOpen : kVoiceClose;
  // Opening needs a device, closing does not. For the host the local device list is asked; for
  // others the member's own record says whether audio is available. A missing service counts as no
  // microphone.
  if (type == kVoiceOpen || type == kVideoOpen) {
    meeting::MeetingService* service = GetCurrentMeetingInterface();
    if (member_->isHost()) {
      if (!service || service->GetAudioRecordDeviceList().empty()) {
        ErrorToast(tr("Unable to play audio. Microphone not detected."));
        return;
      }
    } else if (!member_->isAudioAvailable()) {
      ErrorToast(tr("He/She has no audio device"));
      return;
    }
  }
  doPvControl(type, kSubtypeAudio, kSubtypeAudio);
  QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_managemic_single", 0);
}

void ZuvMemberListItemMenu::doCameraAction(bool /*checked*/) {
  if (!meeting_ || !member_)
    return;
  const bool camera = member_->isVideoOpen();
  const uint32_t type = meeting_->meetingType() == 1 ? (camera ? kVideoClose : kVideoOpen) : 0;
  // The camera is looked for just when the row is the host's own and the video is off; for another
  // member the request goes out without a check.
  if (!camera && member_->isHost()) {
    meeting::MeetingService* service = GetCurrentMeetingInterface();
    if (!service || service->GetCameraList().empty()) {
      ErrorToast(tr("Unable to open video. Camera not detected."));
      return;
    }
  }
  if (type == kVideoOpen)
    QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_singlevideo_open", 0);
  else if (type == kVideoClose)
    QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_singlevideo_close", 0);
  doPvControl(type, kSubtypeCamera, kSubtypeCamera);
  QdxOssUtil::LogOfflineKV(kStatisticsKey, "meeting_managevideo_single", 0);
}

// No subtype or kind is needed here: a granted removal clears the member's requests whatever their
// kind.
void ZuvMemberListItemMenu::doRemoveAction(bool /*checked*/) {
  doPvControl(kRemoveSomeone, 0, 0);
}

void ZuvMemberListItemMenu::doPvControl(uint32_t controlType, uint32_t subtype, uint32_t kind) {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service || !member_)
    return;
  PvControlInfo info;
  info.control_type = controlType;
  info.subtype = subtype;
  info.vids.push_back(member_->vId());
  std::shared_ptr<meeting::cgi::pb::PVControlReq> request = GetPvControlReq(info);
  // The weak pointer drops the reply if the menu has been deleted by then. The code and kind are
  // bound in advance because onControlReply needs to know what was asked.
  service->MeetingControl(*request, base::Bind(&ZuvMemberListItemMenu::onControlReply, AsWeakPtr(),
                                               controlType, kind));
}

void ZuvMemberListItemMenu::onControlReply(uint32_t controlType,
                                           uint32_t kind,
                                           long long error,
                                           const std::string& message,
                                           const meeting::cgi::pb::PVControlResp& reply) {
  if (error != 0) {
    LOG(ERROR) << "operator()" << " errCode: " << error << ", errMsg: " << message;
    return;
  }
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  const uint64_t vid = member_ ? member_->vId() : 0;
  // Granting a microphone or camera settles the request of that kind alone, removal settles the
  // lot, and closing a device settles nothing.
  if (reply.result_type() == kResultSucceeded) {
    if (!service)
      return;
    if (controlType == kVoiceOpen || controlType == kVideoOpen)
      service->ClearPVControlApplyMsgByApplyVidAndType(vid, kind);
    else if (controlType == kRemoveSomeone)
      service->ClearPVControlApplyMsgByApplyVid(vid);
    return;
  }
  QWidget* top = uihelper::getTopWindow(this);
  // If the first call has shown a message, nothing more is said. Otherwise just the limit result
  // gets a text, chosen by the control type in the reply; a type other than the two opening ones
  // passes on an empty text.
  if (UiUtils::ShowPVControlRespResultMsg(top, reply) || reply.result_type() != kResultLimited)
    return;
  QString text;
  if (reply.control_type() == kVideoOpen)
    text = tr("Number of speaking members reaches the limit. Disable a member's mic and camera.");
  else if (reply.control_type() == kVoiceOpen)
    text = tr("Number of speaking members reaches the limit. Mute a member first.");
  UiUtils::ShowPVControlRespResultType(top, text);
}

void ZuvMemberListItemMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    close();
  QMenu::keyPressEvent(event);
}

void ZuvMemberListItemMenu::paintEvent(QPaintEvent* event) {
  QMenu::paintEvent(event);
}

}  // namespace zuv
