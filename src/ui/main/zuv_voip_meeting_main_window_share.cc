// The meeting main window's share states, the placement of its member
// list (docked or over a mask), the maximise and restore hooks with their
// short cover, and the window's desktop integration (drawn close button,
// display kept awake, the main client told when the window opens and
// closes, full screen).

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "base/bind.h"
#include "base/common_utils.h"
#include "base/logging.h"
#include "base/system_utils.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_main_frames.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_meeting_floating_mini_window.h"
#include "ui/main/zuv_title_bar_layout.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/member_mgr/zuv_member_list_window.h"
#include "ui/share_screen/mini_share_screen.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/title_bar_widget.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

// Another member holds the room's share slot.
constexpr int kShareConflict = -400009;
// Handled exactly like the code above: OnShareError replaces the server's message with a text that
// names the current sharer where one is known.
constexpr int kShareConflictOther = -400008;
constexpr char kTransferPicture[] = ":/icons/mask_widget/transfer_mask.png";

// Passes the byte count explicitly, so the text does not end at an embedded zero byte, and an
// empty string gives an empty QString.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The meeting id of the service's current description, for statistics.
std::string MeetingIdText() {
  // There may be no current service. The info pointer is then null and goes into UiMeeting as it
  // is, so the id comes from whatever UiMeeting reports for no meeting.
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  return std::to_string(UiMeeting(info).meetingId());
}

}  // namespace

// Out-of-class definitions of static constexpr members. The values are set in the class; before
// C++17 these lines are needed as soon as either constant is bound to a reference.
constexpr int ZuvVoipMeetingMainWindow::kTransitionMaskMs;
constexpr int ZuvVoipMeetingMainWindow::kShareTitleWidth;

// Share title and common ending ----------------------------------------------------

QString ZuvVoipMeetingMainWindow::elidedShareTitle(const QString& title) const {
  // Measures with the title bar's font when there is one, because the cut depends on the width in
  // pixels as drawn.
  const QFont font = titleBar ? titleBar->font() : this->font();
  // Cutting in the middle keeps both ends of a long title: the words at the front and the file
  // extension at the back.
  return QFontMetrics(font).elidedText(title, Qt::ElideMiddle, kShareTitleWidth);
}

void ZuvVoipMeetingMainWindow::setElidedShareTitle(const QString& title) {
  if (titleBarLayout_)
    titleBarLayout_->setShareTitle(elidedShareTitle(title));
}

void ZuvVoipMeetingMainWindow::showShareTitleStrip() {
  if (!titleBarLayout_)
    return;
  const UiMeeting meeting = controller_->meeting();
  titleBarLayout_->setTitleText(meeting.meetingTopic());
  titleBarLayout_->setHostText(tr("Host: ") + meeting.presenterName());
  titleBarLayout_->setMeetingInfoVisible(true);
}

bool ZuvVoipMeetingMainWindow::isMaximizedOrFullScreen() const {
  return isMaximized() || isFullScreen();
}

// Common way out of a document or screen share: hides the member list, restores the docked
// placement where it fits, and goes back to the ordinary title and frame. It leaves the sharer ids
// and the controller's share status alone, so callers reset those themselves.
void ZuvVoipMeetingMainWindow::leaveShareView(bool hideListForced) {
  // The forced variant runs even if the list already counts as hidden, and leaves the window's
  // size and minimum width untouched. The other variant does nothing for a hidden list and gives
  // back the width that a docked list had added.
  if (hideListForced)
    setMemberListVisible(false, false, false, true);
  else
    setMemberListVisible(false, true, true, false);
  // Comes after the hiding, because setMemberListVisible picks its branch by the current mode:
  // switching first would leave the mask up. A maximised or full-screen window keeps the overlay.
  if (!isMaximizedOrFullScreen())
    setMemberListWindowShowMode(kMemberListDocked);
  if (titleBarLayout_) {
    titleBarLayout_->setShareTitleVisible(false);
    titleBarLayout_->setMeetingInfoVisible(!unstartMeeting && controller_->meeting().isVideoMeeting());
  }
  if (!mainWidget)
    return;
  // Before the meeting has started there is no call frame to return to, so the window goes back to
  // the frame for an unstarted meeting.
  if (unstartMeeting)
    mainWidget->switchToUnstartMeetingFrame(true);
  else
    mainWidget->switchToVoipFrame();
}

void ZuvVoipMeetingMainWindow::showShareStoppedTip(bool force) {
  ToastWidget2::showTip(tr("Sharing stopped"), ToastWidget2::ICON_NONE,
                        ToastWidget2::POSITION_CENTER, force, 20, nullptr);
}

// Document share ---------------------------------------------------------------------

void ZuvVoipMeetingMainWindow::OnDocShareStart(uint64_t vid, const std::string& name,
                                               std::vector<std::string> urls) {
  LOG(WARNING) << "[voip logic] OnDocShareStart vid=" << vid << " urls size=" << urls.size();
  // Kept for the whole share: OnDocShareEnd compares it with the own id to decide on the tip, and
  // OnShareError uses it to name the sharer.
  docSharerVid = vid;
  const UiMeeting meeting = controller_->meeting();
  const UiMeeting::MemberMap members = meeting.meetingMembers();
  // Hide first, then change the mode. A list that was docked thereby gives back its width under
  // the docked rules before it moves onto the mask.
  setMemberListVisible(false, true, true, false);
  setMemberListWindowShowMode(kMemberListOverlay);
  std::shared_ptr<meeting::MeetingMember> self = meeting.self();
  const bool own = self && self->Vid() == vid;
  QString title;
  if (own) {
    title = tr("Sharing - ") + FromUtf8(name);
  } else {
    // The sharer may be absent from the member map or have a null entry. The name is then empty
    // and the title starts with the phrase itself: "Ann Sharing - plan.pdf" becomes "Sharing -
    // plan.pdf".
    auto it = members.find(vid);
    const QString sharer = it != members.end() && it->second ? FromUtf8(it->second->LumoraMemberInfo().name)
                                                             : QString();
    // A space keeps the sharer's name from running into the phrase.
    title = (sharer.isEmpty() ? QString() : sharer + QLatin1Char(' ')) + tr("Sharing - ") + FromUtf8(name);
    QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_docshare_join", 0, MeetingIdText());
  }
  setElidedShareTitle(title);
  showShareTitleStrip();
  if (mainWidget) {
    // Several urls go straight to the share frame, whoever shares. With none or one, the own share
    // still uses the share frame, the last argument being true for an empty list and false for one
    // url, while another member's share goes to the loading frame.
    if (urls.size() > 1)
      mainWidget->switchToShareDocumentFrame(vid, urls, true);
    else if (own)
      mainWidget->switchToShareDocumentFrame(vid, urls, urls.empty());
    else
      mainWidget->switchToLoadDocumentFrame(vid, urls);
  }
  // Set for viewers as well as for the sharer. The placement code asks the controller for its
  // share state to choose between docked and overlay.
  controller_->setShareDocument();
  setMeetingVideoSettings(false);
}

// Shows the share title while the file is still being uploaded. Only the last part of the path
// appears, so "/home/a/plan.pdf" reads "Sharing - plan.pdf". docSharerVid stays unset here;
// OnDocShareStart fills it in.
void ZuvVoipMeetingMainWindow::switchToUploadDocumentFrame(const QString& path) {
  setElidedShareTitle(tr("Sharing - ") + QFileInfo(path).fileName());
  showShareTitleStrip();
  if (mainWidget)
    mainWidget->switchToUploadDocumentFrame(path);
}

// Ends a share whose upload did not succeed, with the same steps as a normal end. The tip is shown
// without checking the sharer, as the upload was made from this window.
void ZuvVoipMeetingMainWindow::handleUploadFileFailed() {
  showShareStoppedTip(false);
  leaveShareView(false);
  docSharerVid = 0;
  controller_->resetShareStatus();
  setMeetingVideoSettings(false);
}

void ZuvVoipMeetingMainWindow::OnDocShareEnd(uint64_t vid) {
  LOG(WARNING) << "[voip logic] OnDocShareEnd vid=" << vid;
  screenSharerVid = 0;
  leaveShareView(false);
  // The flag works once: it swallows the tip for this end of share and is cleared, so the next one
  // shows its tip again.
  if (suppressShareStoppedTip) {
    suppressShareStoppedTip = false;
  } else {
    // Members who were just watching get no tip. The comparison needs docSharerVid, which is why
    // that field is cleared further down and not at the top.
    std::shared_ptr<meeting::MeetingMember> self = controller_->meeting().self();
    if (self && docSharerVid == self->Vid())
      showShareStoppedTip(false);
  }
  if (!unstartMeeting && startMeetingButton_)
    startMeetingButton_->hide();
  docSharerVid = 0;
  controller_->resetShareStatus();
  setMeetingVideoSettings(false);
}

// Screen share -----------------------------------------------------------------------

void ZuvVoipMeetingMainWindow::OnScreenShareStart(uint64_t vid, const std::string& name) {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::OnScreenShareStart /vid=" << vid << "]";
  const bool own = vid == login::GetCurrentLoginVid();
  // The two-argument form of arg() fills both places in one pass, so a member name that happens to
  // contain "%2" is not itself replaced.
  const QString title = own ? tr("Sharing - %1 ").arg(FromUtf8(name))
                            : tr("Shared by %1 - %2 ").arg(controller_->getNameFromVid(vid), FromUtf8(name));
  // Shortened once and used twice, so the title bar and the share frame show the same text.
  const QString elided = elidedShareTitle(title);
  if (titleBarLayout_)
    titleBarLayout_->setShareTitle(elided);
  setMemberListVisible(false, true, true, false);
  setMemberListWindowShowMode(kMemberListOverlay);
  if (mainWidget)
    mainWidget->switchToShareScreenFrame(vid, elided.toUtf8().toStdString());
  if (!own)
    QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_screenshare_join", 0, MeetingIdText());
  controller_->setShareScreen();
  setMeetingVideoSettings(false);
}

void ZuvVoipMeetingMainWindow::OnScreenShareDataReceived(uint64_t vid) {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::OnScreenShareDataReceived /vid=" << vid << "]";
  // The screen sharer is recorded when data arrives, not in OnScreenShareStart. Until then
  // resizeEvent does not treat the share as the user's own.
  screenSharerVid = vid;
  if (titleBarLayout_)
    titleBarLayout_->setMeetingInfoVisible(true);
  // Viewers stop here. What follows is for the sharer, whose main window gives way to the small
  // share window.
  if (vid != login::GetCurrentLoginVid())
    return;
  if (titleBar && titleBar->switchButton)
    titleBar->switchButton->show();
  // Created on the first data of a share and reused if data is reported again; OnScreenShareEnd
  // closes it and clears the pointer.
  if (!miniShareScreen_)
    miniShareScreen_ = new MiniShareScreen(controller_);
  miniShareScreen_->initShowArea(vid);
  hide();
  miniShareScreen_->show();
  if (miniWindow_)
    miniWindow_->hide();
}

// Returns the sharer from the main window to the small share window. The floating mini window is
// hidden too, so the two are not on screen together.
void ZuvVoipMeetingMainWindow::switchToMiniShareScreen() {
  hide();
  if (miniShareScreen_)
    miniShareScreen_->show();
  if (miniWindow_)
    miniWindow_->hide();
}

void ZuvVoipMeetingMainWindow::OnScreenShareEnd(uint64_t vid) {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::OnScreenShareEnd /vid=" << vid << "]";
  docSharerVid = 0;
  screenSharerVid = 0;
  // Forced, because the main window is normally hidden during the user's own share. A child of a
  // hidden window reports itself invisible, so the unforced call would return early and the list
  // or its mask could reappear with the window.
  leaveShareView(true);
  if (!unstartMeeting && startMeetingButton_)
    startMeetingButton_->hide();
  const bool own = vid == login::GetCurrentLoginVid();
  if (own) {
    // Clears just the minimised bit and adds the active one, so a window that was maximised before
    // comes back maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    show();
    activateWindow();
    if (titleBar && titleBar->switchButton)
      titleBar->switchButton->hide();
    if (miniShareScreen_) {
      miniShareScreen_->close();  // deletes it
      // Without this the next share would find a non-null pointer to a deleted window and skip
      // creating a new one.
      miniShareScreen_ = nullptr;
    }
    if (suppressShareStoppedTip)
      suppressShareStoppedTip = false;
    else
      showShareStoppedTip(true);  // shows even while the window is still hidden
  } else {
    // The end of another member's share makes the window visible, but does not raise or activate
    // it.
    show();
  }
  controller_->resetShareStatus();
  setMeetingVideoSettings(false);
}

void ZuvVoipMeetingMainWindow::OnShareError(int code, const std::string& message) {
  LOG(WARNING) << "[share logic] OnShareError:" << code << "  errMsg:" << message;
  QString text = tr("An error occurred while sharing");
  if (code == kShareConflict || code == kShareConflictOther) {
    // A document sharer takes precedence over a screen sharer. Both ids are 0 when this client has
    // not yet heard who shares, and the text then names nobody.
    const uint64_t sharer = docSharerVid != 0 ? docSharerVid : screenSharerVid;
    if (sharer == 0) {
      text = tr("Another member is demonstrating");
    } else if (controller_->getCorpFromVid(sharer) ==
               controller_->getCorpFromVid(login::GetCurrentLoginVid())) {
      text = tr("%1 is being share", "OnShareError - Sharing at same time - same crop")
                 .arg(controller_->getNameFromVid(sharer));
    } else {
      // For a sharer from another company the text carries the company too, as in "Ann-Example is
      // being share"; within the same company the name alone is enough.
      text = tr("%1-%2 is being share", "OnShareError - Sharing at same time - different crop")
                 .arg(controller_->getNameFromVid(sharer), controller_->getCorpFromVid(sharer));
    }
  } else if (!message.empty()) {
    // The server's text, shown as plain text by the box.
    text = FromUtf8(message);
  }
  // Events can be handled while the message box is open, and the window may be destroyed
  // meanwhile. The guarded pointer turns null in that case, and no member may be touched after
  // that.
  const QPointer<ZuvVoipMeetingMainWindow> self(this);
  showMessageBoxHooked(this, tr("Reminder"), text, CustomMessageBox::NoIcon);
  if (!self)
    return;
  setMemberListVisible(false, true, true, false);
  if (!isMaximizedOrFullScreen())
    setMemberListWindowShowMode(kMemberListDocked);
  meeting::MeetingService* service = controller_->meetingService();
  if (controller_->isSharingDocument()) {
    if (service)
      service->DocShareStop();
  } else if (controller_->isSharingScreen()) {
    if (service)
      service->ScreenShareStop();
  } else {
    // With no share marked as running there is nothing to stop at the service, so the title and
    // the call frame are put back directly.
    if (titleBarLayout_) {
      titleBarLayout_->setShareTitleVisible(false);
      titleBarLayout_->setMeetingInfoVisible(controller_->meeting().isVideoMeeting());
    }
    if (mainWidget)
      mainWidget->switchToVoipFrame();
  }
  controller_->resetShareStatus();
  setMeetingVideoSettings(false);
}

// Member list placement ----------------------------------------------------------------

void ZuvVoipMeetingMainWindow::setMemberListWindowVisible(bool explicitRequest, bool visible) {
  // The list is built on first use. Until then setMemberListVisible and
  // setMemberListWindowShowMode return without doing anything.
  if (!memberListWindow_)
    createExtendLayout();
  // Without an explicit request the call is a toggle and the visible argument is ignored: a shown
  // list is hidden whatever was passed.
  const bool target = explicitRequest ? visible : !memberListWindow_->isVisible();
  setMemberListVisible(target, true, true, false);
}

void ZuvVoipMeetingMainWindow::changeMemberListTitle(const QString& text) {
  if (memberListWindow_)
    memberListWindow_->changeManageText(text);
}

// Builds the member list and the mask it can sit on, both hidden. The list starts in the window's
// outer row, the docked position, and is moved from there if the overlay is needed at once.
void ZuvVoipMeetingMainWindow::createExtendLayout() {
  memberListWindow_ = MakeMemberListWindow(this, controller_);
  if (auto* outer = qobject_cast<QHBoxLayout*>(layout()))
    outer->addWidget(memberListWindow_, 0);
  memberListWindow_->hide();

  memberListMask_ = new QWidget(this);
  memberListMask_->setObjectName(QStringLiteral("memberlist_window_mask"));
  memberListMask_->setWindowFlags(memberListMask_->windowFlags() | Qt::FramelessWindowHint);
  memberListMask_->setAttribute(Qt::WA_StyledBackground);
  // The selector ties the dark background to the mask by its object name. Without it the style
  // would also reach the member list, which becomes the mask's child in overlay mode.
  memberListMask_->setStyleSheet(
      QStringLiteral("#memberlist_window_mask { background-color:rgba(0,0,0,0.6); }"));
  auto* maskLayout = new QHBoxLayout(memberListMask_);
  maskLayout->setContentsMargins(0, 0, 0, 0);
  memberListMask_->setGeometry(0, 0, width(), height());
  memberListMask_->hide();

  const bool overlay = isMaximizedOrFullScreen() || controller_->isSharingScreen() ||
                       controller_->isSharingDocument();
  // Must come last: the mode switch returns early while either the list or the mask is missing.
  setMemberListWindowShowMode(overlay ? kMemberListOverlay : kMemberListDocked);
}

// Shows or hides the list in its current placement. In overlay mode the mask follows it and the
// window keeps its size. In docked mode the window grows or shrinks by the list's width, so the
// meeting area stays as wide as before. The two width arguments have no effect in overlay mode.
void ZuvVoipMeetingMainWindow::setMemberListVisible(bool visible, bool resizeWindow,
                                                    bool adjustMinWidth, bool force) {
  if (!memberListWindow_)
    return;
  // Besides saving work, this keeps the docked widths balanced: a second unforced "show" would
  // otherwise add the list's width again.
  if (!force && memberListWindow_->isVisible() == visible)
    return;
  if (visible)
    QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_see_member", 0);
  // This flag is global and stays true across the show, hide and resize calls, resizeEvent
  // included. Any return added before the end must clear it and turn updates back on.
  cu::isTogglingMangeChildWin = true;
  setUpdatesEnabled(false);
  memberListWindow_->setVisible(visible);
  if (memberListShowMode_ == kMemberListOverlay) {
    if (memberListMask_) {
      // resizeEvent refits the mask only while it is visible, so its size may be out of date by
      // the time it is shown.
      if (visible)
        memberListMask_->setGeometry(0, 0, width(), height());
      memberListMask_->setVisible(visible);
      if (visible)
        memberListMask_->raise();
    }
  } else if (memberListShowMode_ == kMemberListDocked) {
    const int listWidth = memberListWindow_->width();
    const int listMinWidth = memberListWindow_->minimumWidth();
    if (visible) {
      // Resize before raising the minimum. With a window of 800, minimum 800, and a list of 240,
      // minimum 200, the window goes to 1040 and the minimum to 1000. In reverse, the new minimum
      // would first stretch the window to 1000 and the resize would then make it 1240.
      if (resizeWindow)
        resize(width() + listWidth, height());
      if (adjustMinWidth)
        setMinimumWidth(minimumWidth() + listMinWidth);
    } else {
      // Here the order is reversed, because Qt does not resize below the minimum. From 1040 with
      // minimum 1000, the minimum drops to 800 first; otherwise the shrink to 800 would stop at
      // 1000.
      if (adjustMinWidth)
        setMinimumWidth(minimumWidth() - listMinWidth);
      if (resizeWindow)
        resize(width() - listWidth, height());
    }
    if (memberListMask_)
      memberListMask_->hide();
  }
  setUpdatesEnabled(true);
  memberListWindow_->repaint();
  repaint();
  cu::isTogglingMangeChildWin = false;
}

// Moves the list between the window's outer row and the mask by changing its parent and layout. It
// does not show the list again or adjust any width; that belongs to setMemberListVisible.
void ZuvVoipMeetingMainWindow::setMemberListWindowShowMode(ZuvMemberListShowMode mode) {
  if (mode == memberListShowMode_ || !memberListWindow_ || !memberListMask_)
    return;
  memberListShowMode_ = mode;
  auto* outer = qobject_cast<QHBoxLayout*>(layout());
  QLayout* maskLayout = memberListMask_->layout();
  if (mode == kMemberListOverlay) {
    if (outer)
      outer->removeWidget(memberListWindow_);
    memberListWindow_->setParent(memberListMask_);
    // Reparenting hides a widget. Marking that state as explicit keeps Qt from showing the list by
    // itself when it joins the layout or when its new parent is shown.
    memberListWindow_->setAttribute(Qt::WA_WState_ExplicitShowHide);
    if (maskLayout) {
      maskLayout->addWidget(memberListWindow_);
      // Aligns the layout to the right, so the list sits at the window's right edge instead of
      // stretching across the mask.
      maskLayout->setAlignment(Qt::AlignRight);
    }
  } else {
    if (maskLayout)
      maskLayout->removeWidget(memberListWindow_);
    memberListWindow_->setParent(this);
    memberListWindow_->setAttribute(Qt::WA_WState_ExplicitShowHide);
    if (outer)
      outer->addWidget(memberListWindow_, 0);
  }
}

void ZuvVoipMeetingMainWindow::macSetMemberListWindowVisible(bool visible) {
  setMemberListVisible(visible, true, true, false);
}

void ZuvVoipMeetingMainWindow::macSetVoipMainChildWinShowMode(ZuvMemberListShowMode mode) {
  setMemberListWindowShowMode(mode);
}

// Maximise and restore ---------------------------------------------------------------------

void ZuvVoipMeetingMainWindow::onMaximized() {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::onMaximized]";
  setMemberListVisible(false, true, true, false);
  setMemberListWindowShowMode(kMemberListOverlay);
  const QList<QScreen*> screens = QGuiApplication::screens();
  // A screen number of -1 in this log means that the cursor was on no known screen.
  LOG(WARNING) << "CustomTitleBarWindow::onMaximizeClicked sc_number:"
               << screens.indexOf(QGuiApplication::screenAt(QCursor::pos()))
               << " primary_screen:" << screens.indexOf(QGuiApplication::primaryScreen())
               << " sum:" << screens.size();
}

void ZuvVoipMeetingMainWindow::onNormalized() {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::onNormalized]";
  // A running share keeps the overlay even in a window of normal size, matching the mode set when
  // the share started.
  const bool sharing = controller_->isSharingDocument() || controller_->isSharingScreen();
  setMemberListWindowShowMode(sharing ? kMemberListOverlay : kMemberListDocked);
}

// Covers the whole window with a plain picture for kTransitionMaskMs. The cover and its timer are
// built on the first call and reused afterwards.
void ZuvVoipMeetingMainWindow::showMainWindowMaskWidegt() {
  if (!transitionMask_) {
    transitionMask_ = new QWidget(this);
    transitionMask_->setObjectName(QStringLiteral("transition_mask"));
    transitionMask_->setWindowFlags(transitionMask_->windowFlags() | Qt::FramelessWindowHint);
    transitionMask_->setAttribute(Qt::WA_StyledBackground);
    transitionMask_->setStyleSheet(QStringLiteral("background-color:rgba(41,43,45,255);"));
    auto* row = new QHBoxLayout(transitionMask_);
    row->setAlignment(Qt::AlignCenter);
    auto* picture = new QLabel(transitionMask_);
    picture->setPixmap(QPixmap(QString::fromLatin1(kTransferPicture)));
    row->addWidget(picture);
    transitionMaskTimer_ = new QTimer(this);
    transitionMaskTimer_->setSingleShot(true);
    transitionMaskTimer_->setInterval(kTransitionMaskMs);
    connect(transitionMaskTimer_, &QTimer::timeout, transitionMask_, &QWidget::hide);
  }
  transitionMask_->setGeometry(0, 0, width(), height());
  transitionMask_->show();
  // Raised on each call, since the member list mask may have been raised above it in the meantime.
  transitionMask_->raise();
  // Starting a running timer restarts it, so after two quick calls the cover goes away one full
  // interval after the second.
  transitionMaskTimer_->start();
}

// Mouse, resize and full screen --------------------------------------------------------------

void ZuvVoipMeetingMainWindow::mousePressEvent(QMouseEvent* event) {
  if (memberListMask_ && memberListMask_->isVisible())
    return;  // no title-bar drag over the mask
  CustomTitleBarWindow::mousePressEvent(event);
}

void ZuvVoipMeetingMainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (memberListMask_ && memberListMask_->isVisible())
    return;
  CustomTitleBarWindow::mouseMoveEvent(event);
}

void ZuvVoipMeetingMainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (memberListMask_ && memberListMask_->isVisible())
    return;
  CustomTitleBarWindow::mouseDoubleClickEvent(event);
}

void ZuvVoipMeetingMainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (memberListWindow_ && memberListMask_ && event->button() == Qt::LeftButton &&
      memberListWindow_->isVisible() && memberListMask_->isVisible()) {
    // Where the release happened, rather than the enter/leave bookkeeping:
    // outside the list and inside the window hides the list.
    const QPoint global = event->globalPos();
    // With a 240 pixel list at the right edge of a 1000 pixel window, a release at x=500 hides the
    // list, one at x=900 is over the list and goes to the base class, and one at x=-20 is outside
    // the window and also leaves the list open.
    const bool overList = memberListWindow_->rect().contains(memberListWindow_->mapFromGlobal(global));
    const bool overWindow = rect().contains(mapFromGlobal(global));
    if (!overList && overWindow) {
      setMemberListVisible(false, true, true, false);
      return;
    }
  }
  CustomTitleBarWindow::mouseReleaseEvent(event);
}

void ZuvVoipMeetingMainWindow::resizeEvent(QResizeEvent* event) {
  // Touches the switch button only during the user's own screen share, where it leads back to the
  // small share window; full screen hides it.
  if ((controller_->isSharingDocument() || controller_->isSharingScreen()) &&
      screenSharerVid != 0 && screenSharerVid == login::GetCurrentLoginVid() && titleBar &&
      titleBar->switchButton) {
    titleBar->switchButton->setVisible(!cu::checkWindowFullscreen(this));
  }
  if (transitionMask_)
    transitionMask_->setGeometry(0, 0, width(), height());
  if (memberListMask_ && memberListMask_->isVisible())
    memberListMask_->setGeometry(0, 0, width(), height());
  CustomTitleBarWindow::resizeEvent(event);
}

void ZuvVoipMeetingMainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const bool fullScreen = isFullScreen();
    // Compared with the previous state, because this event also arrives for minimising and
    // maximising. Those leave the list alone here; only entering or leaving full screen moves it.
    if (fullScreen && !wasFullScreen_) {
      LOG(WARNING) << "windowDidEnterFullScreen";
      setMemberListVisible(false, true, true, false);
      setMemberListWindowShowMode(kMemberListOverlay);
    } else if (!fullScreen && wasFullScreen_) {
      LOG(WARNING) << "windowDidExitFullScreen";
      const bool sharing = controller_->isSharingDocument() || controller_->isSharingScreen();
      setMemberListWindowShowMode(sharing ? kMemberListOverlay : kMemberListDocked);
    }
    wasFullScreen_ = fullScreen;
  }
  CustomTitleBarWindow::changeEvent(event);
}

// Desktop integration ---------------------------------------------------------------------------

void ZuvVoipMeetingMainWindow::setEnableSystemSleep(bool enable) {
  QafSystemUtils::enableSystemSleep(enable);
}

void ZuvVoipMeetingMainWindow::initCrossPlatform() {
  // The window draws its own title bar: a close button of its own, no
  // maximise or minimise buttons beside the stick and mini-window ones.
  if (titleBar) {
    titleBar->setCloseButtonVisible(true);
    titleBar->setMaxButtonVisible(false);
    titleBar->setMinButtonVisible(false);
  }
  // The reply is merely logged. The callback captures nothing from the window, so it may arrive
  // after the window is gone.
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kShowDockWindow, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      base::Bind([](std::shared_ptr<rapidjson::Document>) {
        LOG(WARNING) << "did lumora_showDockWindow";
      }));
}

void ZuvVoipMeetingMainWindow::tellMainClientClosing() {
  // The message goes out once per window, however many closing paths call this. The flag is set
  // before sending, so a repeated call during the send is stopped too.
  if (closeDockSent_)
    return;
  closeDockSent_ = true;
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kCloseDockWindow, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      base::Bind([](std::shared_ptr<rapidjson::Document>) { LOG(WARNING) << "did closeDockWindow"; }));
}

}  // namespace zuv
