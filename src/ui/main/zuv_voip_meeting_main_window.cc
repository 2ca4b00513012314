/*
 * Runs the meeting's main window: it builds the title bar, page and tool bar around one
 * controller, follows host changes and room events, and closes in stages. A first close request is
 * refused and goes to onQuitMeeting(), which asks a host what to do, leaves, and calls
 * didCloseWindow(). That asks the main client about the quit tip; the reply or a time-out leads to
 * DelayClose(), whose close() shows the farewell, and the farewell's timer closes for good. Room
 * events that would close the window while the end-meeting dialog runs wait in afterExitDialog_
 * until it returns. Replies and delayed steps can outlive the window, so they hold weak pointers
 * or use it as their context.
 */
#include "ui/main/zuv_voip_meeting_main_window.h"

#include <ctime>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "main/proc_life_delegate.h"
#include "meeting_cgi.pb.h"
#include "model/current_login.h"
#include "profile/app_common.h"
#include "ui/base/notice_sound.h"
#include "ui/base/toast_widget2.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main/zuv_main_frames.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_meeting_floating_mini_window.h"
#include "ui/main/zuv_title_bar_layout.h"
#include "ui/main/zuv_voip_exit_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/pv_control/pv_control_handler.h"
#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"
#include "ui/toolbar/zuv_invite_popup_menu.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "base/common_utils.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/owned_modal.h"
#include "ui/widgets/title_bar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/meeting_config/meeting_config.h"
#include "utils/meeting_utils/json_utils.h"
#include "utils/meeting_utils/meeting_utils.h"

namespace zuv {

namespace {

constexpr char kCloseSound[] = ":/sound/closecall.wav";
// The appointment states the statistics tell apart.
constexpr uint32_t kAppointWaiting = 0;
constexpr uint32_t kAppointReady = 5;

// Borrowed, not owned: the hooks must outlive their use. Each wrapper below tests the table and
// then its own entry, so a test may fill in just the hooks it needs.
const ZuvVoipMeetingMainWindow::Hooks* g_test_hooks = nullptr;
// The armed forced exits' timers, children of the application.
constexpr char kForcedExitTimer[] = "forced_exit_timer";

// Looks the text up under the context "QObject", not the window's class, so it finds entries that
// the window's own tr() would miss.
QString TrObject(const char* text) {
  return QCoreApplication::translate("QObject", text);
}

// |running| holds the dialog while it runs.
int RunExitDialog(QWidget* parent, int role, QPointer<ZuvVoipExitWindow>* running) {
  // A hooked run creates no dialog and leaves |running| as it was, so followRoleInExitDialog() has
  // nothing to update.
  if (g_test_hooks && g_test_hooks->run_exit_dialog)
    return g_test_hooks->run_exit_dialog(parent, role);
  // |running| is filled before the loop starts, because events handled inside the loop reach the
  // dialog through it. As a QPointer it turns null when the dialog is destroyed.
  auto* dialog = new ZuvVoipExitWindow(parent);
  dialog->setRoleType(static_cast<ZuvVoipExitWindow::RoleType>(role));
  *running = dialog;
  // Only a choice made in the dialog counts: exec()'s result is 0, "end the
  // meeting", whenever its loop ends without a button (a quit of the
  // application, the dialog hidden), and a dialog gone with its parent
  // answers QDialog::Rejected, also 0.
  int choice = ZuvVoipExitWindow::kStay;
  ExecOwnedModal(dialog, [&] { choice = dialog->choice(); });
  return choice;
}

void ShowMessageBox(QWidget* parent, const QString& title, const QString& text, int icon) {
  if (g_test_hooks && g_test_hooks->show_message_box) {
    g_test_hooks->show_message_box(parent, title, text, icon);
    return;
  }
  // A free function has no tr() of the window, so the class context is spelled out for the
  // button's text.
  CustomMessageBox::showMiddleTitleTextMessageBox(parent, title, text,
                                                  QCoreApplication::translate("zuv::ZuvVoipMeetingMainWindow", "OK"),
                                                  QString(),
                                                  static_cast<CustomMessageBox::IconType>(icon));
}

void ExitApplication(int code) {
  if (g_test_hooks && g_test_hooks->exit_application) {
    g_test_hooks->exit_application(code);
    return;
  }
  QCoreApplication::exit(code);
}

// Asks the service again on each call, so the result may differ from one event to the next. Null
// is an ordinary answer, given without a service or without a meeting; OnError() takes it as the
// room being gone.
std::shared_ptr<meeting::MeetingInfo> CurrentDescription() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  return service ? service->GetMeetingInfo() : nullptr;
}

// The user's own member of the live record, looked up without inserting.
std::shared_ptr<meeting::MeetingMember> LiveSelf() {
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription();
  if (!info)
    return nullptr;
  auto it = info->members.find(login::GetCurrentLoginVid());
  return it == info->members.end() ? nullptr : it->second;
}

// A reply without an appointment gives 0, the same value as kAppointWaiting, so the statistics
// count such a meeting as waiting.
uint32_t AppointStatusOf(const meeting::cgi::pb::GetMeetingInfoByIdRsp& reply) {
  return reply.has_appoint() ? reply.appoint().status() : 0;
}

}  // namespace

// Before C++17 a static constexpr member that is bound to a reference needs a definition outside
// its class, or the program does not link.
constexpr int ZuvVoipMeetingMainWindow::kFarewellMs;
constexpr int ZuvVoipMeetingMainWindow::kDelayCloseMs;
constexpr int ZuvVoipMeetingMainWindow::kForceExitMs;
constexpr int ZuvVoipMeetingMainWindow::kQuitReplyTimeoutMs;
constexpr int ZuvVoipMeetingMainWindow::kLeaveReason;

// static
void ZuvVoipMeetingMainWindow::setHooksForTesting(const Hooks* hooks) {
  g_test_hooks = hooks;
}

// static
void ZuvVoipMeetingMainWindow::stopForcedExitForTesting() {
  if (!qApp)
    return;
  // The timers are found by name under the application because no window keeps a pointer to them.
  // Deleting one cancels its exit; the window's forceExitArmed_ stays set, so that window arms no
  // second one.
  const QList<QTimer*> timers =
      qApp->findChildren<QTimer*>(QLatin1String(kForcedExitTimer), Qt::FindDirectChildrenOnly);
  qDeleteAll(timers);
}

// static
void ZuvVoipMeetingMainWindow::showMessageBoxHooked(QWidget* parent, const QString& title,
                                                    const QString& text, int icon) {
  ShowMessageBox(parent, title, text, icon);
}

ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options)
    : CustomTitleBarWindow(SysButtonStick | SysButtonSwitch), options_(options) {
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow() BEGIN";
  setObjectName(QStringLiteral("voip_main_window"));
  setEnableSystemSleep(false);
  // The controller comes before initWindow(): the title bar, the main widget and the tool bar are
  // all constructed with it.
  controller_ = std::make_shared<MainController>(options_.meetingInfo);
  controller_->setMainWindow(this);
  controller_->addMeetingObserver(this);
  initWindow();
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::initCssClass()";
  setVoipMainWindowCssClass(this);
  // Remembers the host of the moment, so that the first group change announces only a real change.
  lastPresenterId_ = controller_->meeting().presenterId();
  connect(this, &CustomTitleBarWindow::switchMini, this,
          &ZuvVoipMeetingMainWindow::switchToMiniShareScreen);
  initCrossPlatform();
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow() END";
}

ZuvVoipMeetingMainWindow::~ZuvVoipMeetingMainWindow() {
  // No longer the controller's window: a reply that arrives while the
  // window's parts are destroyed must not call into what is already gone.
  if (controller_->windowDelegate() == this)
    controller_->setMainWindow(nullptr);
  // The stops below end the shares at once; the window being destroyed
  // does not take part in their ends.
  controller_->removeMeetingObserver(this);
  if (meeting::MeetingService* service = GetCurrentMeetingInterface()) {
    service->ScreenShareStop();
    service->DocShareStop();
  }
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::~ZuvVoipMeetingMainWindow()";
  // closeEvent() makes the same call when it accepts; this one covers a window destroyed without
  // an accepted close.
  tellMainClientClosing();
  if (miniShareScreen_) {
    // Now, not on a later turn of the loop that may never come when the
    // program quits: the thumbnail's view must go back to the media side
    // before it closes. The deletion that closing posted is dropped.
    miniShareScreen_->close();
    delete miniShareScreen_.data();
  }
  // Gives back what the constructor switched off, so sleep is held off for the window's lifetime.
  setEnableSystemSleep(true);
}

void ZuvVoipMeetingMainWindow::initWindow() {
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::initWindow()";
  // An accepted close destroys the window, so code that runs after a close or a nested event loop
  // must check that it still exists.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_MouseTracking);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          &ZuvVoipMeetingMainWindow::applicationStateChanged);
  connect(qApp, &QGuiApplication::focusWindowChanged, this,
          &ZuvVoipMeetingMainWindow::focusWindowChanged);
  // The order counts: createMainLayout() uses titleBarLayout_ and clientLayout_, and
  // createToolBarLayout() puts its widgets below the main one.
  createTitleBarLayout();
  clientLayout_ = new QVBoxLayout();
  clientLayout_->setContentsMargins(0, 0, 0, 0);
  clientLayout_->setSpacing(0);
  setClientLayout(clientLayout_);
  createMainLayout();
  createToolBarLayout();
  reportEnter();
}

void ZuvVoipMeetingMainWindow::createTitleBarLayout() {
  titleBarLayout_ = new ZuvTitleBarLayout(this, controller_);
  const UiMeeting meeting = controller_->meeting();
  // A meeting not yet started shows no topic and host here; createMainLayout(),
  // onStartMeetingClicked() or signalNewOptions() may turn them on later.
  titleBarLayout_->setMeetingInfoVisible(meeting.meeting()->start_now && meeting.isVideoMeeting());
  if (titleBar) {
    titleBar->centerLayout->addWidget(titleBarLayout_);
    if (titleBar->switchButton)
      titleBar->switchButton->hide();
    titleBar->setLeftWidgetHeadSpace(60);
  }
}

void ZuvVoipMeetingMainWindow::createMainLayout() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  std::shared_ptr<meeting::MeetingInfo> info = service ? service->GetMeetingInfo() : nullptr;
  // Leaves the window without a main widget, which is why later uses of mainWidget test it first.
  if (!info) {
    LOG(WARNING) << "ZuvVoipMeetingMainWindow::createMainLayout no meeting, no main widget";
    return;
  }
  mainWidget = new ZuvMainWidget(this, controller_);
  // The stretch of 1 gives the page the spare height; the strips and the tool bar below keep their
  // own.
  clientLayout_->addWidget(mainWidget, 1);
  if (info->start_now) {
    unstartMeeting = false;
    inUnstartLayout_ = false;
    mainWidget->switchToVoipFrame();
  } else if (info->creator == login::GetCurrentLoginVid()) {
    // Only the creator of a meeting that has not started gets the waiting page. unstartMeeting is
    // left at its initial value here, while the two other branches clear it.
    inUnstartLayout_ = true;
    mainWidget->switchToUnstartMeetingFrame(false);
  } else {
    unstartMeeting = false;
    inUnstartLayout_ = false;
    mainWidget->switchToVoipFrame();
    // A member who did not create the meeting finds it running: the strip
    // shows the topic and the host as in a meeting started now.
    titleBarLayout_->setMeetingInfoVisible(controller_->meeting().isVideoMeeting());
  }
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::createMainLayout is_unstart_meeting:" << unstartMeeting;
}

void ZuvVoipMeetingMainWindow::createToolBarLayout() {
  inviteShareWidget_ = new ZuvInviteShareWidget(this);
  clientLayout_->addWidget(inviteShareWidget_);
  // Runs before the first group change too, so a user alone in a started meeting sees the
  // invitation strip at once.
  updateInviteShareButtons(true);
  startMeetingButton_ = new QPushButton(TrObject("Start meeting"), this);
  startMeetingButton_->setObjectName(QStringLiteral("start_meeting_button"));
  UiTool::addCssClass(startMeetingButton_, QStringLiteral("unstart_meeting_btn"), false);
  startMeetingButton_->setFixedSize(170, 40);
  clientLayout_->addWidget(startMeetingButton_, 0, Qt::AlignHCenter);
  // Stays hidden until the first OnGroupChanged(), which shows it if the meeting is still
  // unstarted.
  startMeetingButton_->hide();

  toolBar = new ZuvToolBarWidget(controller_, this);
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription();
  const bool creator = info && info->creator == login::GetCurrentLoginVid();
  if (creator)
    toolBar->changeManageMemberButton(tr("Participants"));
  clientLayout_->addWidget(toolBar);
  // The quit button goes through close(), so it takes the same road in closeEvent() as any other
  // close request.
  connect(toolBar, &ZuvToolBarWidget::quitMeetingButtonClicked, this, &QWidget::close);
  connect(toolBar, &ZuvToolBarWidget::presenterTransfered, this,
          &ZuvVoipMeetingMainWindow::changeMemberListTitle);
  connect(toolBar, &ZuvToolBarWidget::inviteShareClicked, inviteShareWidget_, &QWidget::hide);
  connect(startMeetingButton_, &QPushButton::clicked, this,
          &ZuvVoipMeetingMainWindow::onStartMeetingClicked);
  // On the waiting page the creator has no use of these buttons yet; onStartMeetingClicked()
  // brings them back.
  if (info && !info->start_now && creator)
    setToolBarButtonsVisible(false);
}

void ZuvVoipMeetingMainWindow::setToolBarButtonsVisible(bool visible) {
  if (!toolBar)
    return;
  for (const char* name : {"more_button", "manage_button", "invite_button", "exit_button"}) {
    // A name the tool bar does not have is skipped, so the list may name buttons that a given tool
    // bar lacks.
    if (QWidget* button = toolBar->findButton(QString::fromLatin1(name)))
      button->setVisible(visible);
  }
}

void ZuvVoipMeetingMainWindow::reportEnter() {
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription();
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  // Reports only the creator entering a meeting that has not started; everybody else returns here
  // without a request.
  if (!service || !info || controller_->meeting().meeting()->start_now ||
      info->creator != login::GetCurrentLoginVid()) {
    return;
  }
  // The reply may come after the window is gone, so the callback holds a weak pointer and counts
  // nothing then. An appointment status of 0 is counted, one of 5 is not.
  service->GetMeetingInfoById(
      controller_->meeting().qdxMeetingId(),
      base::Bind(
          [](base::WeakPtr<ZuvVoipMeetingMainWindow> window, long long, const std::string&,
             const meeting::cgi::pb::GetMeetingInfoByIdRsp& reply) {
            if (window && AppointStatusOf(reply) == kAppointWaiting)
              QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_host_benter", 0);
          },
          AsWeakPtr()));
}

void ZuvVoipMeetingMainWindow::signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options) {
  // DelayClose() set this for the last meeting. Left true, it would keep the mini window away and
  // send the next close request straight to the farewell, without leaving the meeting.
  closing_ = false;
  // A new meeting in this window: the room that closed was the last one's.
  roomClosed_ = false;
  options_ = options;
  // Comes before the reads below, which are to see the new meeting and not the last one.
  controller_->setMeeting(options_.meetingInfo);
  // The joined room's record names the topic the server keeps.
  const UiMeeting meeting = controller_->meeting();
  const QString topic = meeting.meetingTopic();
  // An empty topic leaves the title that is already shown.
  if (!topic.isEmpty())
    titleBarLayout_->setTitleText(topic);
  if (!unstartMeeting && meeting.isVideoMeeting())
    titleBarLayout_->setMeetingInfoVisible(true);
}

void ZuvVoipMeetingMainWindow::onLumoraInvoke(const std::string& command,
                                              const std::map<std::string, std::string>& /*params*/) {
  // Accepted without action, and kept out of the warning below, which reports each other command
  // as unhandled.
  if (command == "SetAppUserModelId")
    return;
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::onLumoraInvoke no handler for the main client's command "
               << command;
}

// Delegate -------------------------------------------------------------------

QWidget* ZuvVoipMeetingMainWindow::mainWidgetOfWindow() {
  return mainWidget;
}

ZuvVoipVideoWidget* ZuvVoipMeetingMainWindow::currentVideoWidget() {
  return mainWidget ? mainWidget->videoWidget() : nullptr;
}

void ZuvVoipMeetingMainWindow::switchMyselfVideoToLargeMode() {
  if (ZuvVoipVideoWidget* video = currentVideoWidget())
    SwitchMyselfVideoToLargeMode(video);
}

void ZuvVoipMeetingMainWindow::switchToSmallVideoMode() {
  if (ZuvVoipVideoWidget* video = currentVideoWidget())
    SwitchToSmallVideoMode(video);
}

std::unique_ptr<ControlMessageHandler> ZuvVoipMeetingMainWindow::makeControlMessageHandler(
    MainController& controller) {
  return std::make_unique<PvControlHandler>(controller);
}

ZuvVoipDocumentSharedocInfoManager* ZuvVoipMeetingMainWindow::makeSharedocInfoManager(
    QObject* parent) {
  return new ZuvVoipDocumentSharedocInfoManager(parent);
}

void ZuvVoipMeetingMainWindow::updateInviteShareButtons(bool show) {
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::updateInviteShareButtons show:" << show;
  if (!inviteShareWidget_)
    return;
  // Before the start the strip stays hidden whatever |show| says.
  if (!show || unstartMeeting) {
    inviteShareWidget_->hide();
    return;
  }
  const UiMeeting meeting = controller_->meeting();
  inviteShareWidget_->setMeetingInfo(meeting.meeting());
  // The strip is for a user who is alone: one member shows it, a second one hides it at the next
  // call.
  inviteShareWidget_->setVisible(meeting.meetingMembers().size() == 1);
}

void ZuvVoipMeetingMainWindow::setMeetingVideoSettings(bool withBeauty) {
  if (!controller_->meeting().isVideoMeeting())
    return;
  meeting::MeetingService* service = controller_->meetingService();
  if (!service)
    return;
  MeetingConfig* config = MeetingConfig::GetInstance();
  // Without a stored setting, mirroring is on and the beauty level is 20. The level is sent only
  // when |withBeauty| is true, so a start from the waiting page leaves it as it is.
  const bool mirror = config->GetBoolValue("meeting_enable_video_mirror", true);
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::setMeetingVideoSettings -enable_mirror:" << mirror;
  service->SetVideoMirror(mirror);
  if (withBeauty) {
    const int level = config->GetIntValue("meeting_facebeauty_level", 20);
    LOG(WARNING) << "ZuvVoipMeetingMainWindow::setMeetingVideoSettings -FaceBeautyLevel:" << level;
    service->SetFaceBeautyLevel(level);
  }
}

// Starting, host changes, device tips ------------------------------------------

void ZuvVoipMeetingMainWindow::onStartMeetingClicked(bool flag) {
  // |flag| is false for a press on the button, since clicked() of a button that cannot be checked
  // passes false. OnGroupChanged() passes true when somebody else turns out to be the host: the
  // page then changes, but the service is not told of a start and no statistics are asked for.
  setToolBarButtonsVisible(true);
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!flag) {
    if (service)
      service->RemarkStartMeeting();
    if (!service || !service->GetMeetingInfo())
      return;
    service->GetMeetingInfoById(
        controller_->meeting().qdxMeetingId(),
        base::Bind(
            [](base::WeakPtr<ZuvVoipMeetingMainWindow> window, long long, const std::string&,
               const meeting::cgi::pb::GetMeetingInfoByIdRsp& reply) {
              if (!window)
                return;
              const uint32_t status = AppointStatusOf(reply);
              // Status 0 counts as a start while waiting and 5 as a start when ready; any other
              // status is not counted.
              if (status == kAppointWaiting)
                QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_host_bstart", 0);
              else if (status == kAppointReady)
                QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_host_ostart", 0);
            },
            AsWeakPtr()));
  }
  unstartMeeting = false;
  if (controller_->meeting().isVideoMeeting())
    titleBarLayout_->setMeetingInfoVisible(true);
  startMeetingButton_->hide();
  // While a screen or document is being shared the page is left alone, so the start does not
  // replace the share's view.
  if (mainWidget && !controller_->isSharingScreen() && !controller_->isSharingDocument())
    mainWidget->switchToVoipFrame();
  setMeetingVideoSettings(false);
}

void ZuvVoipMeetingMainWindow::OnGroupChanged() {
  LOG(WARNING) << "[ZuvVoipMeetingMainWindow::OnGroupChanged]";
  const UiMeeting meeting = controller_->meeting();
  const uint64_t presenter = meeting.presenterId();
  // Zero means that no host was known yet, so the first one is taken over silently. From 0 to 7
  // shows nothing; from 7 to 9 shows a toast, worded for the user if 9 is the user's own id.
  if (lastPresenterId_ == 0) {
    lastPresenterId_ = presenter;
  } else if (presenter != lastPresenterId_) {
    if (presenter == login::GetCurrentLoginVid())
      showToast(tr("You are the host now."));
    else
      showToast(meeting.presenterName() + tr(" is the host now."));
    lastPresenterId_ = presenter;
  }
  // Set on every group change, not just when the host changes, so the labels also come right after
  // the silent first case above.
  if (isSelfHost()) {
    toolBar->changeManageMemberButton(tr("Participants"));
    // The second argument of tr() is part of the lookup key. Changing its text loses the
    // translation until the catalogue follows.
    toolBar->changeExitButton(tr("End"), tr("End meeting", "mainwindow - 主持 - 结束"));
  } else {
    toolBar->changeManageMemberButton(tr("Participant"));
    toolBar->changeExitButton(tr("Exit"), tr("Quit meeting", "mainwindow - 参与 - 退出"));
  }
  // The role may pass while the dialog's own loop runs; the open dialog has to say so before the
  // user answers it.
  followRoleInExitDialog();
  if (firstGroupChange_) {
    updateInviteShareButtons(true);
    startMeetingButton_->setVisible(unstartMeeting);
    if (inUnstartLayout_) {
      LOG(WARNING) << "ZuvVoipMeetingMainWindow::OnGroupChanged -in_unstart_layout = true";
      // The waiting page was built for the creator, but somebody else is host. There is nothing
      // for this user to start, so the window moves on as if the meeting had begun.
      if (!isSelfHost()) {
        LOG(WARNING) << "ZuvVoipMeetingMainWindow::OnGroupChanged -onStartMeetingClicked";
        onStartMeetingClicked(true);
        inUnstartLayout_ = false;
      }
    }
    firstGroupChange_ = false;
  }
  if (inUnstartLayout_) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // Milliseconds are cut down to whole seconds: 1700000000500 becomes 1700000000, so the new
    // text is due from that second on. The test runs on group changes only; no timer watches for
    // the begin time.
    const uint32_t begin = static_cast<uint32_t>(meeting.meeting()->begin_time_ms / 1000);
    if (now >= begin)
      startMeetingButton_->setText(TrObject("Start Meeting Now"));
  }
  initMeetingTime();
}

void ZuvVoipMeetingMainWindow::initMeetingTime() {
  // Called on each group change, but the clock is set once for the window. A later call that set
  // it to 0 again would restart the time shown. An unstarted meeting waits for a group change
  // after its start.
  if (unstartMeeting || meetingClockStarted_)
    return;
  meetingClockStarted_ = true;
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription();
  if (!info)
    return;
  app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  // The engine label is for debug mode only, and an engine type of 0 shows none.
  if (app && app->IsDebugMode() && info->engine_type != 0) {
    titleBarLayout_->setEngineInfo(info->engine_type == 2 ? QStringLiteral("Drovan")
                                                          : QStringLiteral("自研"));
  }
  titleBarLayout_->setStartTime(0);
}

void ZuvVoipMeetingMainWindow::OnSelfJoinOk() {
  showDeviceStatusTip();
}

void ZuvVoipMeetingMainWindow::showDeviceStatusTip() {
  const UiMeeting meeting = controller_->meeting();
  // Off means either that all microphones are closed or that this user may not open one; the
  // camera below follows the same rule.
  const bool micOff = meeting.IsCloseAllAudio() || !meeting.CanOpenAudio();
  const bool camOff = meeting.IsCloseAllCamera() || !meeting.CanOpenCamera();
  QString tip;
  const auto crowd = [&] {
    // Applies from the tenth member on, and only in a meeting started at once: 9 members give no
    // tip, 10 do.
    if (meeting.membersEnterMeetingCount() >= 10 && meeting.meeting()->start_now)
      return tr("Too many participants. You've been muted by default.");
    return QString();
  };
  // In a voice meeting, or one joined with the camera off, a disabled camera is not mentioned. A
  // disabled device goes before the crowd tip: with 12 members and a blocked microphone the user
  // reads about the microphone only.
  if (meeting.isVideoMeeting() && !meeting.meeting()->camera_off) {
    if (micOff && camOff)
      tip = tr("Your mic and camera are disabled by default.");
    else if (micOff)
      tip = tr("Your mic is disabled by default.");
    else if (camOff)
      tip = tr("Your camera is disabled by default.");
    else
      tip = crowd();
  } else {
    tip = micOff ? tr("Your mic is disabled by default.") : crowd();
  }
  if (!tip.isEmpty())
    showToast(tip);
}

void ZuvVoipMeetingMainWindow::OnCameraDeviceOccupied() {
  ToastWidget2::showTip(tr("Camera occupied. Disable other video app first."),
                        ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER, false, 20,
                        nullptr);
}

void ZuvVoipMeetingMainWindow::showJoinError(const QString& text) {
  if (text.isEmpty())
    return;
  // Forced: the window may still be on its way up.
  ToastWidget2::showTip(text, ToastWidget2::ICON_ERROR_INFO, ToastWidget2::POSITION_CENTER, true,
                        20, mainWidget ? static_cast<QWidget*>(mainWidget) : this);
}

// Mini window -----------------------------------------------------------------

void ZuvVoipMeetingMainWindow::applicationStateChanged(Qt::ApplicationState state) {
  // Reacts only to the program losing the foreground. The way back is handled by
  // focusWindowChanged() and the mini window's resume button.
  if (state != Qt::ApplicationInactive)
    return;
  showMiniWindow(true);
  // An overlay member list is closed as the program goes to the background; the other modes stay
  // as they are.
  if (memberListShowMode_ == kMemberListOverlay)
    setMemberListVisible(false, true, true, false);
}

void ZuvVoipMeetingMainWindow::showMiniWindow(bool show) {
  if (!show) {
    if (miniWindow_)
      miniWindow_->hide();
    return;
  }
  // |show| is only a request. It is turned down while the window is closing, while a screen is
  // shared with this window hidden, and while the share's thumbnail is visible; a mini window
  // already up is then hidden.
  if (closing_ || (controller_->isSharingScreen() && !isVisible()) ||
      (miniShareScreen_ && miniShareScreen_->isVisible())) {
    if (miniWindow_)
      miniWindow_->hide();
    return;
  }
  // A window stuck to the screen's edge changes nothing here: the mini window is neither created
  // nor hidden.
  if (cu::checkWindowIsSticked(this))
    return;
  // Created at the first need and kept for later ones, so the resume button is connected just
  // once.
  if (!miniWindow_) {
    miniWindow_ = std::make_shared<ZuvMeetingFloatingMiniWindow>(this);
    connect(miniWindow_->resumeButton(), &QPushButton::clicked, this, [this] {
      cu::exitMiniaturize(this);
      this->show();
      this->raise();
      this->activateWindow();
      if (miniWindow_)
        miniWindow_->hide();
    });
  }
  miniWindow_->show();
}

void ZuvVoipMeetingMainWindow::focusWindowChanged(QWindow* /*focusedWindow*/) {
  // The focus signal comes for any window of the program; only this window becoming the active one
  // makes the mini window needless.
  if (QApplication::activeWindow() == this && miniWindow_)
    miniWindow_->hide();
}

void ZuvVoipMeetingMainWindow::showEvent(QShowEvent* event) {
  setAttribute(Qt::WA_Mapped);
  CustomTitleBarWindow::showEvent(event);
}

// Leaving and closing ---------------------------------------------------------

bool ZuvVoipMeetingMainWindow::isSelf(const std::shared_ptr<meeting::MeetingMember>& member) const {
  return member && member->Vid() == login::GetCurrentLoginVid();
}

bool ZuvVoipMeetingMainWindow::isSelfHost() const {
  const uint64_t self = login::GetCurrentLoginVid();
  // An id of 0 means no login. Without the first test, a meeting whose host is not known, also 0,
  // would make such a user the host.
  return self != 0 && controller_->meeting().presenterId() == self;
}

// static
void ZuvVoipMeetingMainWindow::showToast(const QString& text) {
  ToastWidget2::showTip(text, ToastWidget2::ICON_NONE, ToastWidget2::POSITION_BOTTOM, false, 20,
                        nullptr);
}

void ZuvVoipMeetingMainWindow::closeEvent(QCloseEvent* event) {
  // Until DelayClose() sets closing_, each request is refused, and at most starts the leaving.
  // Afterwards it falls through to the farewell.
  if (!closing_) {
    // The room's own close is on its way, or waits to run once the
    // end-meeting dialog has returned, and no quit of the user's is: the
    // request waits for it. The meeting, or the membership, has ended;
    // there is nothing left to leave or to end for everybody.
    if ((roomClosed_ || roomCloseParked_) && !quitInProgress_) {
      LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow close request while the room's close is "
                      "under way; the window closes by it";
      event->ignore();
      return;
    }
    // May run the end-meeting dialog's own loop before it returns. Whatever is answered there,
    // this request is refused; the window closes by a later close().
    onQuitMeeting();
    event->ignore();
    return;
  }
  // The farewell shows once; the timer's own close() passes here again.
  if (!farewellShown_) {
    farewellShown_ = true;
    QString text = tr("quitted the meeting");
    // Only a host who did not hand the role over reads "Meeting ended" in a started meeting:
    // result 0 gives it, result 1 gives the text of a member who quits.
    if (!unstartMeeting && isSelfHost() && exitWindowResult_ != 1)
      text = tr("Meeting ended");
    LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow farewell: " << text.toStdString();
    showToast(text);
    NoticeSound::play(QString::fromLatin1(kCloseSound));
    QTimer::singleShot(kFarewellMs, this, [this] {
      closeAccepted_ = true;
      // Copied before close(), which may end the window's life, so nothing of the window is read
      // afterwards.
      ProcLifeDelegate* delegate = procLifeDelegate;
      close();
      if (delegate)
        delegate->OnCloseWindow();
    });
  }
  // False on the pass that shows the farewell and for requests made while it is up. The timer sets
  // it just before its own close(), so that one is accepted.
  if (closeAccepted_) {
    tellMainClientClosing();
    event->accept();
  } else
    event->ignore();
}

void ZuvVoipMeetingMainWindow::leaveMeeting(const char* log) {
  // The empty callback means that nobody waits for the outcome: the closing goes on whether or not
  // the leave succeeds.
  if (meeting::MeetingService* service = GetCurrentMeetingInterface())
    service->Leave(kLeaveReason, meeting::MeetingService::LeaveCallback());
  LOG(WARNING) << log;
}

void ZuvVoipMeetingMainWindow::onQuitMeeting() {
  LOG(WARNING) << "checkAndForceCloseApp for host";
  // Runs before quitInProgress_ is set below, so a first request arms nothing. A second one, made
  // while the first is still being worked off, finds the flag set and arms the forced exit.
  checkAndForceCloseApp();
  // A repeated request must not leave twice or open a second dialog.
  if (quitInProgress_)
    return;
  quitInProgress_ = true;
  const bool host = isSelfHost();
  // The host of a meeting that has not started has nothing to end for others, so there is no
  // question to ask.
  if (unstartMeeting && host) {
    leaveMeeting("[UI] ZuvVoipMeetingMainWindow::onQuitUnstartMeeting Presenter Leave");
    didCloseWindow();
    return;
  }
  if (!host) {
    leaveMeeting("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave");
    didCloseWindow();
    return;
  }
  // Without anybody who could take the role, the dialog offers ending only.
  const int role = GetAvaliablePresentIds().empty() ? ZuvVoipExitWindow::kRoleEndOnly
                                                    : ZuvVoipExitWindow::kRoleTransfer;
  // The dialog runs an event loop in which this window can be destroyed, so no member may be
  // touched after it before |self| has been tested.
  const QPointer<ZuvVoipMeetingMainWindow> self(this);
  // Set before the loop starts: room events handled inside it read these flags to decide whether
  // to wait.
  exitDialogRunning_ = true;
  exitDialogDismissed_ = false;
  exitDialogShowsRoleMoved_ = false;
  const int result = RunExitDialog(this, role, &exitDialog_);
  if (!self)
    return;
  exitDialogRunning_ = false;
  exitDialog_ = nullptr;
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  if (exitDialogDismissed_) {
    // The window closes under the dialog: the close's road, once this
    // close request has returned.
    quitInProgress_ = false;
    exitWindowResult_ = ZuvVoipExitWindow::kStay;
    std::vector<std::function<void()>> roads;
    // Takes the waiting roads out first, so that one put off again later goes into an empty list
    // and not into the one being run.
    roads.swap(afterExitDialog_);
    QTimer::singleShot(0, this, [this, roads] {
      // Each room's road looks again and marks the room's close itself if
      // it still closes: the member, or the meeting's record, may be back
      // meanwhile.
      roomCloseParked_ = false;
      for (const std::function<void()>& road : roads)
        road();
    });
    return;
  }
  // Kept for closeEvent(), which picks the farewell's words by it.
  exitWindowResult_ = result;
  if (result != ZuvVoipExitWindow::kStay && !isSelfHost()) {
    // The host role passed while the dialog was open: a member now, the
    // user leaves as one.
    leaveMeeting("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave");
    didCloseWindow();
    return;
  }
  if (result == 1) {
    // Cleared before the transfer, unlike in the ending case below. If the callback never runs,
    // the next close request can still ask again instead of being dropped as a repeat.
    quitInProgress_ = false;
    DoTransfer(this, [weak] {
      if (!weak)
        return;
      weak->leaveMeeting("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Voip_Trans_Leave Leave");
      weak->didCloseWindow();
    });
  } else if (result == 0) {
    // quitInProgress_ stays set from here on, so another close request while the meeting is being
    // ended arms the forced exit.
    CloseMeeting(this, [weak] {
      if (!weak)
        return;
      weak->leaveMeeting("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Voip_Exit Leave");
      weak->didCloseWindow();
    });
  } else {
    // The user stays: the next close request starts afresh, with a new dialog.
    quitInProgress_ = false;
  }
}

// Returns true if |road| has been put off; the caller must then return without doing its work, as
// |road| repeats it later. The first call dismisses the dialog, later ones just queue up behind it
// and run in the order they came. The window may be gone by then, so |road| should hold it weakly.
bool ZuvVoipMeetingMainWindow::deferUntilExitDialogReturns(std::function<void()> road) {
  if (!exitDialogRunning_)
    return false;
  if (!exitDialogDismissed_) {
    LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow closes under the end-meeting dialog; the "
                    "dialog goes unanswered";
    // Set before reject(), so that the dismissal is not taken for the user's answer and later host
    // changes leave the dialog alone.
    exitDialogDismissed_ = true;
    if (exitDialog_)
      exitDialog_->reject();
  }
  afterExitDialog_.push_back(std::move(road));
  return true;
}

void ZuvVoipMeetingMainWindow::followRoleInExitDialog() {
  // Null when no dialog is open or it has been destroyed; a dismissed one is on its way out and
  // needs no new texts.
  if (!exitDialog_ || exitDialogDismissed_)
    return;
  const bool host = isSelfHost();
  // exitDialogShowsRoleMoved_ makes this act on a change only. Host to member rewrites the dialog
  // once, further group changes as a member do nothing, and becoming host again restores it.
  if (!host && !exitDialogShowsRoleMoved_) {
    exitDialogShowsRoleMoved_ = true;
    exitDialog_->showRoleMoved(controller_->meeting().presenterName() + tr(" is the host now."),
                               tr("Quit meeting"));
  } else if (host && exitDialogShowsRoleMoved_) {
    exitDialogShowsRoleMoved_ = false;
    // The candidates are counted again, since members may have come or gone while somebody else
    // was host.
    exitDialog_->showHostRole(GetAvaliablePresentIds().empty() ? ZuvVoipExitWindow::kRoleEndOnly
                                                               : ZuvVoipExitWindow::kRoleTransfer);
  }
}

void ZuvVoipMeetingMainWindow::checkAndForceCloseApp() {
  // Once armed, later requests neither add a timer nor put the exit off.
  if (forceExitArmed_) {
    LOG(WARNING) << "did triggered force close";
    return;
  }
  if (!quitInProgress_)
    return;
  forceExitArmed_ = true;
  LOG(WARNING) << "did close window clicked, trigger timer exit";
  // Not tied to the window: the process ends even when the window is gone.
  auto* timer = new QTimer(qApp);
  timer->setObjectName(QLatin1String(kForcedExitTimer));
  timer->setSingleShot(true);
  // The timer is its own context, so the connection does not end with the window. Being a child of
  // the application, it also has to remove itself.
  connect(timer, &QTimer::timeout, timer, [timer] {
    timer->deleteLater();
    ExitApplication(0);
  });
  timer->start(kForceExitMs);
}

void ZuvVoipMeetingMainWindow::didCloseWindow() {
  std::shared_ptr<meeting::MeetingInfo> info = controller_->meeting().meeting();
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  // The statistics are a side job: without a service, a record or an id they are skipped and the
  // closing goes on below.
  if (service && info && controller_->meeting().qdxMeetingId() != 0) {
    // Copied into the callback, which holds no pointer to the window, so the count is made even if
    // the reply comes after the window is gone.
    const bool startNow = info->start_now;
    service->GetMeetingInfoById(
        controller_->meeting().qdxMeetingId(),
        base::Bind(
            [](bool startNow, long long, const std::string&,
               const meeting::cgi::pb::GetMeetingInfoByIdRsp& reply) {
              const uint32_t status = AppointStatusOf(reply);
              // A meeting started at once, or one with any status but 0 and 5, counts as closed:
              // status 3 gives "bclose". Status 5 in a meeting not started at once gives "bquit".
              if ((status != kAppointWaiting && status != kAppointReady) || startNow)
                QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_host_bclose", 0);
              else
                QdxOssUtil::LogOfflineKV(kStatisticsId, "meeting_host_bquit", 0);
            },
            startNow));
  }

  std::shared_ptr<lumora::json::JsonObject> data = IPCLoop::GetInstance()->CreateNewRequestJSONData();
  data->AddMember("read_flag", "1");
  data->AddMember("no_encrypt_response", true);
  // The write flag is sent for members only; onQuitReply() shows the host no tip either.
  if (!isSelfHost())
    data->AddMember("write_flag", "1");
  IPCCommands::GetInstance()->CommonIPCCommand(
      ipc::command::kRwConferenceQuitKey, data,
      base::Bind(&ZuvVoipMeetingMainWindow::onQuitReply, AsWeakPtr()));
  // The main client may answer late, never, or without the quit tip's
  // state: the window closes all the same.
  if (!quitReplyTimer_) {
    // Made once and reused: if the closing is entered again, start() begins the wait anew and does
    // not add a second timer.
    quitReplyTimer_ = new QTimer(this);
    quitReplyTimer_->setSingleShot(true);
    connect(quitReplyTimer_, &QTimer::timeout, this, [this] {
      LOG(WARNING) << "ZuvVoipMeetingMainWindow no usable quit reply, closing";
      DelayClose();
    });
  }
  quitReplyTimer_->start(kQuitReplyTimeoutMs);
}

void ZuvVoipMeetingMainWindow::onQuitReply(std::shared_ptr<rapidjson::Document> reply) {
  if (!controller_ || !reply)
    return;
  const rapidjson::Value* outer = nullptr;
  const rapidjson::Value* inner = nullptr;
  // The answer sits two levels deep, as in {"data":{"data":{"HasReadConferenceQuitTips":false}}}.
  // If either level is missing, the timer is left running and closes the window.
  if (!GetJsonObjectFromJsonObject(*reply, "data", &outer) ||
      !GetJsonObjectFromJsonObject(*outer, "data", &inner)) {
    LOG(WARNING) << "lumora_rwConferenceQuitKey reply without data; closing after the time-out";
    return;
  }
  // From here on each branch leads to DelayClose() itself. Left running, the timer could close the
  // window while the tip is still being read.
  if (quitReplyTimer_)
    quitReplyTimer_->stop();
  if (isSelfHost()) {
    DelayClose();
    return;
  }
  // Both start as true, so a reply without the value counts as "tip already read" and the window
  // closes without it.
  bool read = true;
  bool value = true;
  if (GetBoolFromJsonObject(*inner, "HasReadConferenceQuitTips", value))
    read = value;
  if (read) {
    DelayClose();
    return;
  }
  std::shared_ptr<meeting::MeetingMember> self = LiveSelf();
  // The tip speaks of quitting and coming back. When the live record already has the user as gone,
  // it is left out.
  if (self && self->Status() == meeting::MemberStatus::kLeft) {
    DelayClose();
    return;
  }
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  // Put off by one turn of the loop, so the message box does not run inside the delivery of the
  // reply.
  QTimer::singleShot(0, this, [weak] {
    if (weak)
      weak->showQuitTipThenClose();
  });
}

void ZuvVoipMeetingMainWindow::showQuitTipThenClose() {
  // The window can be destroyed while the box is open, so DelayClose() is called only if it is
  // still there.
  const QPointer<ZuvVoipMeetingMainWindow> self(this);
  ShowMessageBox(this, tr("Quit meeting"),
                 tr("After quitting the meeting, you can join the meeting again in \"Workplace\" -> "
                    "\"Meeting\"."),
                 CustomMessageBox::InfoIcon);
  if (self)
    DelayClose();
}

void ZuvVoipMeetingMainWindow::DelayClose() {
  // From here closeEvent() takes a close request to the farewell instead of to onQuitMeeting(),
  // and the mini window no longer shows.
  closing_ = true;
  if (quitReplyTimer_)
    quitReplyTimer_->stop();
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  QTimer::singleShot(kDelayCloseMs, this, [weak] {
    if (!weak)
      return;
    // The end-meeting dialog may be open when the delay ends. Closing now would pull the window
    // from under its loop, so the close waits for its return.
    if (weak->deferUntilExitDialogReturns([weak] {
          if (weak)
            weak->close();
        })) {
      return;
    }
    weak->close();
  });
}

void ZuvVoipMeetingMainWindow::OnError(meeting::ErrorType error) {
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::OnError recieve error:" << static_cast<int>(error);
  std::shared_ptr<meeting::MeetingInfo> info = CurrentDescription();
  // Only a missing record, a removal and a hello time-out end the window; other errors are logged
  // and nothing more.
  const bool closes =
      !info || error == meeting::kErrorMemberRemoved || error == meeting::kErrorHelloTimeout;
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  // The whole handler is run again later, so the record and the leave reason are read as they
  // stand then, not as they were when the error came.
  if (closes && deferUntilExitDialogReturns([weak, error] {
        if (weak)
          weak->OnError(error);
      })) {
    roomCloseParked_ = true;
    return;
  }
  // Set only once the close really starts. While it waits, roomCloseParked_ stands in, and
  // closeEvent() honours both.
  if (closes)
    roomClosed_ = true;
  if (!info) {
    didCloseWindow();
    return;
  }
  if (error == meeting::kErrorMemberRemoved) {
    auto it = info->members.find(login::GetCurrentLoginVid());
    // The notice needs all of this: the user's own record, the reason for a removal by the host,
    // and no notice shown by this window before. Otherwise the window closes without a word.
    if (it != info->members.end() && it->second && it->second->LeaveReason() == 1003 &&
        !removedTipShown_) {
      // The stream is closed before the box is shown, not after the user has answered it.
      if (meeting::MeetingService* service = GetCurrentMeetingInterface())
        service->CloseEngineStream();
      removedTipShown_ = true;
      const QPointer<ZuvVoipMeetingMainWindow> self(this);
      ShowMessageBox(mainWidget, tr("Reminder"), tr("The host has removed you from the meeting."),
                     CustomMessageBox::NoIcon);
      if (!self)
        return;
    }
    // Reached with or without the notice, so a removal closes the window either way.
    didCloseWindow();
  } else if (error == meeting::kErrorHelloTimeout) {
    didCloseWindow();
  }
}

void ZuvVoipMeetingMainWindow::OnSignallingLinkChanged(bool connected) {
  LOG(WARNING) << "ZuvVoipMeetingMainWindow::OnSignallingLinkChanged connected:" << connected;
  // A link that has not been lost yet needs no label, so the first one is made at the first loss
  // and then only shown and hidden.
  if (connected && !linkNotice_)
    return;
  if (!linkNotice_) {
    linkNotice_ = new QLabel(tr("Connection to the meeting server lost. Reconnecting..."), this);
    linkNotice_->setObjectName(QStringLiteral("link_lost_notice"));
    linkNotice_->setAlignment(Qt::AlignCenter);
    linkNotice_->setWordWrap(true);
    linkNotice_->setMinimumHeight(32);
    linkNotice_->setStyleSheet(QStringLiteral(
        "QLabel#link_lost_notice { background-color:#B3261E; color:#FFFFFF; font-size:13px;"
        " padding:6px 12px; }"));
    // Between the title bar and the meeting, across the whole window.
    clientLayout_->insertWidget(0, linkNotice_);
  }
  linkNotice_->setVisible(!connected);
}

void ZuvVoipMeetingMainWindow::OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) {
  // Other members leaving is no matter of this window, nor is a report about the user whose status
  // is not kLeft.
  if (!isSelf(member) || member->Status() != meeting::MemberStatus::kLeft)
    return;
  // A removal by the host closes by the room's error.
  const bool closes = member->LeaveReason() != 1003;
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  // Put off for a removal too, since the dialog has to go in any case. But roomCloseParked_ is set
  // only if this handler will do the closing; for a removal OnError() sets it.
  if (deferUntilExitDialogReturns([weak, member] {
        if (weak)
          weak->OnMemberLeaved(member);
      })) {
    if (closes)
      roomCloseParked_ = true;
    return;
  }
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::OnMemberLeaved Leave";
  if (closes) {
    roomClosed_ = true;
    didCloseWindow();
  }
}

void ZuvVoipMeetingMainWindow::OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                               meeting::MemberStatus previous) {
  if (!isSelf(member) || member->Status() != meeting::MemberStatus::kLeft)
    return;
  const base::WeakPtr<ZuvVoipMeetingMainWindow> weak = AsWeakPtr();
  // |member| is kept alive by the copy in the closure, and its status is tested again when the
  // road runs: a user who is back by then does not lose the window.
  if (deferUntilExitDialogReturns([weak, member, previous] {
        if (weak)
          weak->OnStatusChanged(member, previous);
      })) {
    roomCloseParked_ = true;
    return;
  }
  // Set before the farewell's wait below, so a close request made meanwhile is ignored and does
  // not start a second leave.
  roomClosed_ = true;
  LOG(WARNING) << "[UI] ZuvVoipMeetingMainWindow::OnStatusChanged Leave";
  showToast(tr("Meeting ended"));
  NoticeSound::play(QString::fromLatin1(kCloseSound));
  // The closing starts only after the toast has had its time. With the window as context, the
  // timer's call is dropped if the window is destroyed first.
  QTimer::singleShot(kFarewellMs, this, [this] { didCloseWindow(); });
}

}  // namespace zuv
