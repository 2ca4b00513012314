/*
 * Builds a three-part row of buttons and turns their clicks into calls on the main controller or
 * the meeting service, or into signals for the owner. A microphone or camera click reads the
 * button's off-state class to pick the direction, checks for a device before opening, and sends a
 * request. The click does not repaint the button; that waits for the observer event of the user's
 * own member. Answers to open requests return through weak pointers to two handlers, which map the
 * result type to a box. The constructor must create the buttons before it sets the device states.
 */
#include "ui/toolbar/zuv_toolbar_widget.h"

#include <QHBoxLayout>
#include <QLayoutItem>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "ui/base/toast_widget2.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main_controller/main_controller.h"
#include "ui/toolbar/zuv_invite_popup_menu.h"
#include "ui/toolbar/zuv_more_popup_menu.h"
#include "ui/toolbar/zuv_ui_utils.h"
#include "ui/toolbar/zuv_video_settings_menu.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/toolbar_button.h"

namespace zuv {

namespace {

// Goes on each button, because a Qt tooltip takes its style sheet from the widget it is shown for.
constexpr char kTooltipStyle[] =
    "QToolTip{color:#5b5b5b;font:12px;background-color:#f8f8f8;border:none}";
// Captions wider than the round icon, so that most read whole (the rest
// elide; the tooltip has the full text), while the bar still fits the
// narrowest window.
constexpr char kCaptionStyle[] =
    "[css-class~=\"toolbar-button\"] #label { min-width: 64px; max-width: 64px; }";

// PVControlResp.result_type.
constexpr uint32_t kResultLimited = 0;
// Success is 1 and not 0: a zero result is the limit refusal, so the type must be compared with
// this constant and not tested for zero.
constexpr uint32_t kResultGranted = 1;
constexpr uint32_t kResultAudioLimited = 2;
// The values are compared whole, not as bit flags: a 3 matches neither 2 nor 4 and ends in the
// default branch of both handlers.
constexpr uint32_t kResultCameraLimited = 4;

void EnableAllIn(QHBoxLayout* layout) {
  if (!layout)
    return;
  for (int i = 0; i < layout->count(); ++i) {
    // Stretches are layout items too, but without a widget, so widget() is null for them and they
    // must be skipped.
    if (QWidget* widget = layout->itemAt(i)->widget())
      widget->setEnabled(true);
  }
}

}  // namespace

constexpr int ZuvToolBarWidget::kStatisticsKey;

ZuvToolBarWidget::ZuvToolBarWidget(const std::shared_ptr<MainController>& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("tool_bar"));
  // Set on the bar so that the rule reaches the labels inside the buttons; it matches through the
  // toolbar-button class that createButton() gives them.
  setStyleSheet(QString::fromLatin1(kCaptionStyle));
  // Registration comes before any button or layout exists. The device setters and EnableAllIn()
  // return on null, so an event this early changes nothing.
  if (controller_)
    controller_->addMeetingObserver(this);
  setMouseTracking(true);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(22, 8, 25, 12);
  outer->setSpacing(0);
  leftLayout_ = new QHBoxLayout();
  centerLayout_ = new QHBoxLayout();
  rightLayout_ = new QHBoxLayout();
  for (QHBoxLayout* layout : {leftLayout_, centerLayout_, rightLayout_}) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  // Equal stretch on both sides keeps the middle group centred. With a width of 903 the margins
  // leave 903 - 22 - 25 = 856, shared 1:3:1 as about 171, 514 and 171, as far as the minimum
  // widths allow.
  outer->addLayout(leftLayout_, 1);
  outer->addLayout(centerLayout_, 3);
  outer->addLayout(rightLayout_, 1);

  createLeftButtons();
  createCenterButtons();
  createRightButtons();
  // initDeviceButtons() uses the controller and the camera button without a null check, so it
  // needs this guard and must follow createLeftButtons().
  if (controller_)
    initDeviceButtons();
  initInviteMenu();
  initMoreMenu();
}

// The controller is shared and may outlive the bar, while it was given a plain pointer to it, so
// the registration has to be withdrawn here.
ZuvToolBarWidget::~ZuvToolBarWidget() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

ToolBarButton* ZuvToolBarWidget::createButton(const CreateToolButtonParams& params) {
  auto* button = new ToolBarButton(this);
  button->setText(params.text);
  button->setToolTip(params.text);
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  // The state is taken once, at creation: without a controller, a service or an own member the
  // button starts disabled, and OnLumoraMemberInfoChanged() enables it later.
  button->setEnabled(service && service->GetSelfMember() != nullptr);
  button->setStyleSheet(QString::fromLatin1(kTooltipStyle));
  setToolbarButtonCssClass(button);
  if (params.objectName)
    button->setObjectName(QString::fromLatin1(params.objectName));
  if (params.member)
    *params.member = button;
  // The slot is a string from SLOT(), matched when the program runs. A renamed slot still
  // compiles, but the connection then fails with only a Qt warning.
  if (params.slot)
    connect(button, SIGNAL(clicked()), this, params.slot);
  return button;
}

void ZuvToolBarWidget::createLeftButtons() {
  // Both device captions start as if the device were open; initDeviceButtons() then puts in the
  // real state when there is a controller.
  leftLayout_->addWidget(createButton({getVoiceButtonText(true), "voice_button",
                                       SLOT(onVoiceButtonClick()), &voiceButton_}));
  leftLayout_->addWidget(createButton({getVideoButtonText(true), "video_button",
                                       SLOT(onVideoButtonClick()), &videoButton_}));
  leftLayout_->addStretch();
  videoButton_->setExtBtnVisible(true);
  // The arrow has its own signal, so opening the settings menu does not go through
  // onVideoButtonClick() and leaves the camera alone.
  connect(videoButton_, &ToolBarButton::extBtnClicked, this, &ZuvToolBarWidget::onVideoExtButtonClick);
}

void ZuvToolBarWidget::createCenterButtons() {
  centerLayout_->addStretch();
  // The two sharing buttons pass no member to store them in. They are reached later through their
  // layout or by object name, not through findButton().
  centerLayout_->addWidget(createButton(
      {tr("Screen Sharing"), "share_screen_button", SLOT(onShareScreenButtonClick()), nullptr}));
  centerLayout_->addWidget(createButton(
      {tr("Doc presentation"), "share_docs_button", SLOT(onShareDocsButtonClick()), nullptr}));
  centerLayout_->addWidget(
      createButton({tr("Invite"), "invite_button", SLOT(onInviteButtonClick()), &inviteButton_}));
  centerLayout_->addWidget(createButton(
      {tr("Participant"), "manage_button", SLOT(onManageMemberButtonClick()), &manageButton_}));
  centerLayout_->addWidget(
      createButton({tr("More"), "more_button", SLOT(onMoreButtonClick()), &moreButton_}));
  centerLayout_->addStretch();
}

void ZuvToolBarWidget::createRightButtons() {
  rightLayout_->addStretch();
  rightLayout_->addWidget(
      createButton({tr("End"), "exit_button", SLOT(onExitButtonClick()), &exitButton_}));
  // Overrides the state from createButton(), so that the user can leave even while the own member
  // is unknown.
  exitButton_->setEnabled(true);
}

// Needs a controller and finished buttons. With no service the microphone shows as open and the
// camera as closed, since each condition falls to its own side on null.
void ZuvToolBarWidget::initDeviceButtons() {
  meeting::MeetingService* service = controller_->meetingService();
  setVoiceButtonOpen(!(service && service->IsMute()));
  setVideoButtonOpen(service && service->IsLocalOpenCamera());
  const bool video = controller_->meeting().isVideoMeeting();
  videoButton_->setVisible(video);
  videoButton_->setExtBtnVisible(video);
}

void ZuvToolBarWidget::initMoreMenu() {
  if (moreMenu_)
    return;
  moreMenu_ = new ZuvMorePopupMenu(controller_, this);
  // The menu's signal is not forwarded directly: changeManageMemberButton() updates the button and
  // then emits the toolbar's signal of the same name.
  connect(moreMenu_, &ZuvMorePopupMenu::presenterTransfered, this, &ZuvToolBarWidget::changeManageMemberButton);
}

void ZuvToolBarWidget::initInviteMenu() {
  // The meeting record is fetched once, at construction, and is null without a controller; this
  // function does not refresh it later.
  std::shared_ptr<meeting::MeetingInfo> info = controller_ ? controller_->meeting().meeting() : nullptr;
  inviteMenu_ = new ZuvInvitePopupMenu(info, this);
  // The menu keeps the callback, so it holds a weak pointer and checks it before emitting, in case
  // the call comes after the bar is gone.
  const base::WeakPtr<ZuvToolBarWidget> weak = AsWeakPtr();
  inviteMenu_->setInviteShareCallBack([weak] {
    if (weak)
      emit weak->inviteShareClicked();
  });
}

QWidget* ZuvToolBarWidget::findButton(const QString& objectName) const {
  if (objectName == QLatin1String("manage_button"))
    return manageButton_;
  if (objectName == QLatin1String("more_button"))
    return moreButton_;
  if (objectName == QLatin1String("invite_button"))
    return inviteButton_;
  if (objectName == QLatin1String("exit_button"))
    return exitButton_;
  return nullptr;
}

// static
QString ZuvToolBarWidget::getVoiceButtonText(bool open) {
  // The caption names what a click will do, not the present state: an open microphone reads
  // "Mute".
  return open ? tr("Mute") : tr("Unmute");
}

// static
QString ZuvToolBarWidget::getVideoButtonText(bool open) {
  return open ? tr("Disable Camera") : tr("Enable Camera");
}

// Caption and off-state class must change together: the user reads the first, and
// onVoiceButtonClick() reads the second to decide what to request. A call made before the button
// exists is ignored.
void ZuvToolBarWidget::setVoiceButtonOpen(bool open) {
  if (!voiceButton_)
    return;
  const QString text = getVoiceButtonText(open);
  voiceButton_->setText(text);
  voiceButton_->setToolTip(text);
  if (open)
    removeOffStateCssClass(voiceButton_);
  else
    setOffStateCssClass(voiceButton_);
}

// Works like setVoiceButtonOpen(): the class set here is what onVideoButtonClick() takes as the
// camera's state.
void ZuvToolBarWidget::setVideoButtonOpen(bool open) {
  if (!videoButton_)
    return;
  const QString text = getVideoButtonText(open);
  videoButton_->setText(text);
  videoButton_->setToolTip(text);
  if (open)
    removeOffStateCssClass(videoButton_);
  else
    setOffStateCssClass(videoButton_);
}

void ZuvToolBarWidget::changeManageMemberButton(const QString& text) {
  if (!manageButton_)
    return;
  manageButton_->setText(text);
  manageButton_->setToolTip(text);
  // Listeners get the fixed "Participant", not the text just put on the button.
  emit presenterTransfered(tr("Participant"));
}

void ZuvToolBarWidget::changeExitButton(const QString& text, const QString& toolTip) {
  if (!exitButton_)
    return;
  exitButton_->setText(text);
  exitButton_->setToolTip(toolTip);
}

bool ZuvToolBarWidget::isSelf(const std::shared_ptr<meeting::MeetingMember>& member) const {
  // Members are matched by id and not by pointer, so a different object for the same user also
  // counts as self; null never does.
  return member && member->Vid() == login::GetCurrentLoginVid();
}

void ZuvToolBarWidget::showErrorToast(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER, false, 20,
                        nullptr);
}

// Microphone -------------------------------------------------------------------

void ZuvToolBarWidget::onVoiceButtonClick() {
  if (!controller_)
    return;
  // The off-state class means the device is closed, so its presence makes this click a request to
  // open.
  const bool open = hasOffStateCssClass(voiceButton_);
  meeting::MeetingService* service = controller_->meetingService();
  // Only opening needs a device. With an empty list or no service the user sees the toast and
  // nothing is sent; a click to close skips this test.
  if (open && (!service || service->GetAudioRecordDeviceList().empty())) {
    showErrorToast(tr("Unable to play audio. Microphone not detected."));
    return;
  }
  openMic(open);
}

void ZuvToolBarWidget::openMic(bool open) {
  const UiMeeting meeting = controller_->meeting();
  // Microphone use is counted just for the presenter of a voice meeting, while camera clicks are
  // counted without such a condition.
  if (meeting.isVoiceMeeting() && meeting.isMePresenter()) {
    QdxOssUtil::LogOfflineKV(kStatisticsKey, open ? "meeting_unmute_oneself" : "meeting_mute_oneself", 0);
  }
  meeting::MeetingService* service = controller_->meetingService();
  if (!service)
    return;
  if (open) {
    // The service names its calls after the mute, not the microphone: shutting down the mute opens
    // the microphone, and starting it up closes it.
    service->ControlShutdownMuteWithAck(
        true,
        base::Bind(
            [](base::WeakPtr<ZuvToolBarWidget> toolbar, long long error, const std::string&,
               const meeting::cgi::pb::PVControlResp& resp) {
              // The weak pointer is an ordinary bound argument here, so the lambda must test it
              // itself. An answer with an error code is dropped without a message.
              if (toolbar && error == 0)
                toolbar->handlePvControlResp(resp, true);
            },
            AsWeakPtr()),
        0);
  } else {
    // Closing passes an empty callback, so its outcome is not reported through this toolbar.
    service->ControlStartupMuteWithAck(true, meeting::MeetingService::ControlCallback(), 0);
  }
}

// Camera -------------------------------------------------------------------------

void ZuvToolBarWidget::onVideoButtonClick() {
  if (!controller_)
    return;
  const bool open = hasOffStateCssClass(videoButton_);
  meeting::MeetingService* service = controller_->meetingService();
  if (open && (!service || service->GetCameraList().empty())) {
    showErrorToast(tr("Unable to open video. Camera not detected."));
    return;
  }
  openCamera(open);
  QdxOssUtil::LogOfflineKV(kStatisticsKey, open ? "meeting_video_open" : "meeting_video_close", 1);
}

void ZuvToolBarWidget::openCamera(bool open) {
  meeting::MeetingService* service = controller_->meetingService();
  if (!service)
    return;
  if (open) {
    // A method bound to a weak pointer is skipped by base::Bind once the object is gone, so no
    // check like the one in openMic() is needed.
    service->ControlStartupCameraWithAck(
        true, base::Bind(&ZuvToolBarWidget::handleCameraControlResp, AsWeakPtr()), 0);
  } else {
    service->ControlShutdownCameraWithAck(true, meeting::MeetingService::ControlCallback(), 0);
  }
}

void ZuvToolBarWidget::handleCameraControlResp(long long error, const std::string& /*text*/,
                                               const meeting::cgi::pb::PVControlResp& resp) {
  // This comes before the server's text is looked at, so a granted answer stays silent even when
  // it carries a message.
  if (error != 0 || resp.result_type() == kResultGranted)
    return;
  // A text sent by the server wins over the built-in ones: when it has been shown, the result type
  // is not examined.
  if (UiUtils::ShowPVControlRespResultMsg(this, resp))
    return;
  switch (resp.result_type()) {
    case kResultLimited:
      handlePvResultWaitAdminOpenVideo();
      break;
    case kResultAudioLimited:
      handlePvResultAudioLimited();
      break;
    case kResultCameraLimited:
      handlePvResultCameraLimited();
      break;
    default:
      break;
  }
}

void ZuvToolBarWidget::handlePvControlResp(const meeting::cgi::pb::PVControlResp& resp, bool microphone) {
  if (resp.result_type() == kResultGranted || UiUtils::ShowPVControlRespResultMsg(this, resp))
    return;
  switch (resp.result_type()) {
    case kResultCameraLimited:
      handlePvResultCameraLimited();
      return;
    case kResultAudioLimited:
      handlePvResultAudioLimited();
      return;
    // Leaves the switch instead of returning, because the wording of the limit depends on the
    // device and the kind of meeting.
    case kResultLimited:
      break;
    default:
      return;
  }
  // In a video meeting the limit box speaks of microphone and camera together, so a microphone
  // refusal goes there too. With result 0 for the microphone, a voice meeting gets the microphone
  // text and a video meeting the video one.
  if (!microphone || (controller_ && controller_->meeting().isVideoMeeting()))
    handlePvResultWaitAdminOpenVideo();
  else
    handlePvResultWaitAdminOpenMic();
}

void ZuvToolBarWidget::handlePvResultWaitAdminOpenMic() {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  QString text;
  if (meeting.isMePresenter()) {
    text = tr("Number of speaking members reaches the limit. Disable a member's mic.");
  } else {
    std::shared_ptr<meeting::MeetingMember> host = meeting.presenter();
    // The text about a submitted request is used only with a host in the room; with no host, or
    // one in another status, the user reads just that the limit is reached.
    if (host && host->Status() == meeting::MemberStatus::kInRoom) {
      text = tr("Number of speaking members reaches the limit. A request for speaking has been "
                "submitted to the host.");
    } else {
      text = tr("The number of members with mic turned on has reached the limit. Unable to turn on "
                "the mic.");
    }
  }
  UiUtils::ShowPVControlRespResultType(this, text);
}

void ZuvToolBarWidget::handlePvResultWaitAdminOpenVideo() {
  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  // Only the presenter gets the box with a choice, since it leads to the member manager; other
  // members get a plain message.
  if (!meeting.isMePresenter()) {
    UiUtils::ShowPVControlRespResultType(
        this, tr("Number of speaking members reaches the limit. A request for speaking has been "
                 "submitted to the host."));
    return;
  }
  UiUtils::Box box;
  box.parent = this;
  box.title = tr("Number of speaking members reaches the limit. Disable a member's mic and camera.");
  box.ok = tr("Disable");
  box.cancel = tr("Not now");
  box.icon = CustomMessageBox::InfoIcon;
  // The bar may be destroyed while the box is open. The weak pointer is therefore tested before
  // controller_, which is itself a member of the bar.
  const base::WeakPtr<ZuvToolBarWidget> self = AsWeakPtr();
  if (UiUtils::RunMessageBox(box) == 1 && self && controller_)
    controller_->showMemberManager(true);
}

void ZuvToolBarWidget::handlePvResultAudioLimited() {
  UiUtils::ShowPVControlRespResultType(
      this, tr("Members are blocked from enabling microphone. A request for speaking has been "
               "submitted to the host."));
}

void ZuvToolBarWidget::handlePvResultCameraLimited() {
  UiUtils::ShowPVControlRespResultType(
      this, tr("Members are blocked from enabling camera. A request for speaking has been submitted "
               "to the host."));
}

// Other buttons ------------------------------------------------------------------

void ZuvToolBarWidget::onShareScreenButtonClick() {
  if (controller_)
    controller_->shareMyScreen();
}

void ZuvToolBarWidget::onShareDocsButtonClick() {
  if (controller_)
    controller_->shareMyDocument();
}

void ZuvToolBarWidget::onManageMemberButtonClick() {
  if (controller_)
    controller_->clickedManageMember();
}

void ZuvToolBarWidget::onExitButtonClick() {
  // The bar closes nothing itself; whoever connects to the signal decides what leaving means.
  emit quitMeetingButtonClicked();
}

void ZuvToolBarWidget::onInviteButtonClick() {
  if (!inviteMenu_ || !inviteButton_)
    return;
  // The button is a child of the bar, so pos() is in the bar's coordinates and the bar maps it. A
  // menu 200 high starts 208 above the button's top, which leaves a gap of 8.
  const QPoint at = inviteButton_->pos() + QPoint(8, -(inviteMenu_->height() + 8));
  inviteMenu_->exec(mapToGlobal(at), nullptr);
}

void ZuvToolBarWidget::onMoreButtonClick() {
  if (!moreMenu_ || !moreButton_)
    return;
  // Makes the button a toggle: a click while the menu is showing only closes it.
  if (moreMenu_->isVisible()) {
    moreMenu_->hide();
    return;
  }
  // Must run before height() is read below, because the new contents can change the height from
  // which the position is worked out.
  moreMenu_->updateMenu();
  const QPoint at = moreButton_->pos() - QPoint(0, moreMenu_->height() + 8);
  moreMenu_->popup(mapToGlobal(at));
}

void ZuvToolBarWidget::onVideoExtButtonClick() {
  // Created on the first use and then kept; the bar is passed as its first argument, and
  // updateMenu() refreshes it before each showing.
  if (!videoSettingsMenu_)
    videoSettingsMenu_ = new ZuvVideoSettingsMenu(this, controller_);
  videoSettingsMenu_->updateMenu();
  const QPoint at = videoButton_->extBtnPos() - QPoint(0, videoSettingsMenu_->height() + 8);
  // extBtnPos() is relative to the camera button, so the button does the mapping here, unlike in
  // the other two menus.
  videoSettingsMenu_->popup(videoButton_->mapToGlobal(at));
}

// Observer -----------------------------------------------------------------------

void ZuvToolBarWidget::OnMuteChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool muted) {
  // The event reports muted while the setter takes open, hence the negation.
  if (isSelf(member))
    setVoiceButtonOpen(!muted);
}

void ZuvToolBarWidget::OnCameraChanged(const std::shared_ptr<meeting::MeetingMember>& member, bool open) {
  if (isSelf(member))
    setVideoButtonOpen(open);
}

void ZuvToolBarWidget::OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                                 const meeting::LumoraMemberInfo& /*info*/) {
  if (!isSelf(member))
    return;
  // The enabling goes one way: later events repeat it without effect, and nothing in this class
  // disables the buttons again.
  for (QHBoxLayout* layout : {leftLayout_, centerLayout_, rightLayout_})
    EnableAllIn(layout);
}

}  // namespace zuv
