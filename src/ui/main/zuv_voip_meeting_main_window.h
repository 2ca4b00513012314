// zuv::ZuvVoipMeetingMainWindow: the one top-level window of a meeting. It
// makes the meeting's main controller, installs itself as the controller's
// window delegate, listens to it as a meeting observer and builds its
// content: the title strip, the frame switcher (ZuvMainWidget), the "Start
// meeting" button and the tool bar area.
//
//   zuv::ZuvVoipMeetingMainWindowShowOptions options;
//   options.mode = 1;
//   options.meetingInfo = meeting::MeetingService::GetInstance()->GetMeetingInfo();
//   auto* window = new zuv::ZuvVoipMeetingMainWindow(options);
//   window->setProcLifeDelegate(app);
//   window->show();
//
// Closing: every close request (the tool bar's exit button, the title
// bar's close button, the window manager's close) arrives at closeEvent,
// which leaves the meeting first (the host of a started meeting chooses in
// the end-meeting dialog), tells the main client ("lumora_rwConferenceQuitKey")
// and only then closes, 100 ms later with the farewell toast and sound,
// and 1.5 s after that tells the ProcLifeDelegate. A second close request
// while a quit is under way arms a forced exit 5 s later. The meeting's
// end, removal by the host, the room's hello time-out and the user's own
// member leaving close the window the same way; a close request while such
// a close is on its way waits for it and neither leaves nor asks the host
// again. While the host's end-meeting dialog is open, such a close sends
// the dialog away unanswered and runs once it has returned, and the dialog
// follows the host role: a user who is no longer the host when answering
// leaves as a member.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
#define UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWindow>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "rapidjson/document.h"
#include "ui/main_controller/main_window_delegate.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/share_screen/mini_share_screen.h"
#include "ui/widgets/custom_title_bar_window.h"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zuv {

class MainController;
class ProcLifeDelegate;
class ZuvMainWidget;
class ZuvMeetingFloatingMiniWindow;
class ZuvInviteShareWidget;
class ZuvMemberListWindow;
class ZuvTitleBarLayout;
class ZuvToolBarWidget;
class ZuvVoipExitWindow;

// Where the member list stands: beside the client area, widening the
// window, or over a dark mask covering the window.
enum ZuvMemberListShowMode {
  kMemberListDocked = 0,
  kMemberListOverlay = 1,
};

struct ZuvVoipMeetingMainWindowShowOptions {
  // Every creator sets 1; the window takes no decision on it.
  uint32_t mode = 1;
  std::shared_ptr<meeting::MeetingInfo> meetingInfo;
};

class ZuvVoipMeetingMainWindow : public CustomTitleBarWindow,
                                 public MeetingObserver,
                                 public MainWindowDelegate,
                                 public base::SupportsWeakPtr<ZuvVoipMeetingMainWindow> {
  Q_OBJECT

 public:
  // How long the farewell toast shows before the close is accepted.
  static constexpr int kFarewellMs = 1500;
  // From the quit notice's reply to the close.
  static constexpr int kDelayCloseMs = 100;
  // A second close request while quitting ends the process this much later.
  static constexpr int kForceExitMs = 5000;
  // The main client's answer to the quit notice is not waited for longer
  // than this: a lost or unreadable answer still closes the window.
  static constexpr int kQuitReplyTimeoutMs = 3000;
  // The leave reason of every leave from this window.
  static constexpr int kLeaveReason = 100;

  explicit ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options);
  ~ZuvVoipMeetingMainWindow() override;

  // A new launch for the open window: the controller takes the new record.
  void signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options);
  // A command the main client pushed; none needs an action here.
  void onLumoraInvoke(const std::string& command, const std::map<std::string, std::string>& params);

  // The close sequence (see above).
  void onQuitMeeting();
  void checkAndForceCloseApp();
  // Tells the main client the user quits; the window closes on its answer.
  void didCloseWindow();
  void DelayClose();

  // Shows a failed join's reason over the window; the shell closes the
  // window afterwards.
  void showJoinError(const QString& text);

  const ZuvVoipMeetingMainWindowShowOptions& options() const { return options_; }
  void setProcLifeDelegate(ProcLifeDelegate* delegate) { procLifeDelegate = delegate; }
  const std::shared_ptr<MainController>& controller() const { return controller_; }

  void setToolBarButtonsVisible(bool visible);
  void showMiniWindow(bool show);

  // MainWindowDelegate:
  ZuvVoipMeetingMainWindow* meetingMainWindow() override { return this; }
  QWidget* windowWidget() override { return this; }
  QWidget* mainWidgetOfWindow() override;
  ZuvToolBarWidget* toolBarOfWindow() override { return toolBar; }
  bool isUnstartMeeting() const override { return unstartMeeting; }
  ZuvVoipVideoWidget* currentVideoWidget() override;
  void switchMyselfVideoToLargeMode() override;
  void switchToSmallVideoMode() override;
  ZuvVoipDocumentSharedocInfoManager* makeSharedocInfoManager(QObject* parent) override;
  std::unique_ptr<ControlMessageHandler> makeControlMessageHandler(MainController& controller) override;
  void updateInviteShareButtons(bool show) override;
  void setMeetingVideoSettings(bool withBeauty) override;
  void setMemberListWindowVisible(bool toggle, bool visible) override;
  uint64_t currentScreenSharerVid() const override { return screenSharerVid; }
  uint64_t currentDocSharerVid() const override { return docSharerVid; }
  void setSuppressShareStoppedTip(bool suppress) override { suppressShareStoppedTip = suppress; }
  // The user picked a document that passed the size check; its upload
  // frame shows (zuv_voip_meeting_main_window_share.cc).
  void switchToUploadDocumentFrame(const QString& path) override;
  void handleUploadFileFailed() override;

  // Sharing (zuv_voip_meeting_main_window_share.cc): the frame, the share
  // title, the member list's placement and, for the user's own screen,
  // the small sharing window in place of this one.
  void OnDocShareStart(uint64_t vid, const std::string& name, std::vector<std::string> urls) override;
  void OnDocShareEnd(uint64_t vid) override;
  void OnScreenShareStart(uint64_t vid, const std::string& name) override;
  void OnScreenShareDataReceived(uint64_t vid) override;
  void OnScreenShareEnd(uint64_t vid) override;
  void OnShareError(int code, const std::string& message) override;

  // Member list placement (same file). The list and its mask are made on
  // the first request; while the visibility changes cu::isTogglingMangeChildWin
  // is true.
  void setMemberListVisible(bool visible, bool resizeWindow, bool adjustMinWidth, bool force) override;
  void setMemberListWindowShowMode(ZuvMemberListShowMode mode);
  // -1 before the first setting.
  int memberListWindowShowMode() const { return memberListShowMode_; }
  void macSetMemberListWindowVisible(bool visible);
  void macSetVoipMainChildWinShowMode(ZuvMemberListShowMode mode);
  ZuvMemberListWindow* memberListWindow() const { return memberListWindow_; }
  QWidget* memberListMask() const { return memberListMask_; }
  // The dark cover shown for a moment after maximising or restoring, and
  // the timer that hides it.
  QWidget* transitionMask() const { return transitionMask_; }
  QTimer* transitionMaskTimer() const { return transitionMaskTimer_; }
  static constexpr int kTransitionMaskMs = 800;
  // The maximise button's hooks.
  void onMaximized() override;
  void onNormalized() override;
  void showMainWindowMaskWidegt() override;
  MiniShareScreen* miniShareScreen() const { return miniShareScreen_.data(); }
  // The width the share title is shortened to, in the middle.
  static constexpr int kShareTitleWidth = 270;
  // The key of the window's statistics events.
  static constexpr int kStatisticsId = 79505634;

  // MeetingObserver:
  void OnError(meeting::ErrorType error) override;
  void OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>& member) override;
  void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                       meeting::MemberStatus previous) override;
  void OnGroupChanged() override;
  void OnSelfJoinOk() override;
  void OnCameraDeviceOccupied() override;
  // A strip above the meeting tells while the signalling link is lost.
  void OnSignallingLinkChanged(bool connected) override;

  // What a close step would show or do; tests replace them, the defaults
  // are the real dialog, message boxes and application exit.
  struct Hooks {
    // Runs the end-meeting dialog with |role| and returns its result.
    std::function<int(QWidget* parent, int role)> run_exit_dialog;
    // A modal box with a title, a text and one OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text, int icon)>
        show_message_box;
    std::function<void(int code)> exit_application;
  };
  static void setHooksForTesting(const Hooks* hooks);
  // Stops an armed forced exit: it outlives the window and the test that
  // armed it, and would end the loop of the next one.
  static void stopForcedExitForTesting();
  // The modal box of the window's notices, through the hooks when set.
  static void showMessageBoxHooked(QWidget* parent, const QString& title, const QString& text,
                                   int icon);

  // The frame switcher and the tool bar; null until they are built.
  ZuvMainWidget* mainWidget = nullptr;
  ZuvToolBarWidget* toolBar = nullptr;
  // Set by the creator after construction; told when the window closes.
  ProcLifeDelegate* procLifeDelegate = nullptr;
  // The meeting has not been started yet.
  bool unstartMeeting = true;
  // Who shares a screen or a document (0: nobody), and whether the next
  // end of a share shows no "Sharing stopped" tip.
  uint64_t screenSharerVid = 0;
  uint64_t docSharerVid = 0;
  bool suppressShareStoppedTip = false;

  // The close sequence's state, for the shell and tests.
  bool isClosing() const { return closing_; }
  bool isQuitInProgress() const { return quitInProgress_; }
  int exitWindowResult() const { return exitWindowResult_; }
  QPushButton* startMeetingButton() const { return startMeetingButton_; }
  ZuvInviteShareWidget* inviteShareWidget() const { return inviteShareWidget_; }
  ZuvTitleBarLayout* titleBarLayout() const { return titleBarLayout_; }
  ZuvMeetingFloatingMiniWindow* miniWindow() const { return miniWindow_.get(); }
  // Null until the link was first lost.
  QLabel* linkNotice() const { return linkNotice_; }

 public slots:
  void onStartMeetingClicked(bool flag = false);
  void applicationStateChanged(Qt::ApplicationState state);
  void focusWindowChanged(QWindow* focusedWindow);
  void changeMemberListTitle(const QString& text);
  // The title bar's mini-window button while the user shares the screen.
  void switchToMiniShareScreen();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void initWindow();
  void createTitleBarLayout();
  void createMainLayout();
  void createToolBarLayout();
  void reportEnter();
  void initMeetingTime();
  void showDeviceStatusTip();
  void onQuitReply(std::shared_ptr<rapidjson::Document> reply);
  void showQuitTipThenClose();
  void leaveMeeting(const char* log);
  // A close that comes while the end-meeting dialog runs (the room's, or
  // the delayed close itself): the dialog goes unanswered and |road| runs
  // once it has returned, since a close() inside the close request that
  // runs the dialog would be dropped. False when no dialog runs.
  bool deferUntilExitDialogReturns(std::function<void()> road);
  // The open end-meeting dialog shows what its leaving button does for the
  // user's role now.
  void followRoleInExitDialog();
  bool isSelf(const std::shared_ptr<meeting::MeetingMember>& member) const;
  bool isSelfHost() const;
  static void showToast(const QString& text);

  // Sharing and placement helpers (zuv_voip_meeting_main_window_share.cc).
  void createExtendLayout();
  // Leaves the share view: list hidden and docked (unless maximised or
  // full screen), share title hidden, the meeting's frame again.
  void leaveShareView(bool hideListForced);
  void showShareStoppedTip(bool force);
  void setElidedShareTitle(const QString& title);
  QString elidedShareTitle(const QString& title) const;
  void showShareTitleStrip();
  bool isMaximizedOrFullScreen() const;
  // The window's desktop integration: the drawn title bar's buttons, the
  // display kept awake, and the main client told of the window's opening
  // and closing.
  void initCrossPlatform();
  void setEnableSystemSleep(bool enable);
  void tellMainClientClosing();

  ZuvVoipMeetingMainWindowShowOptions options_;
  std::shared_ptr<MainController> controller_;
  QVBoxLayout* clientLayout_ = nullptr;
  ZuvTitleBarLayout* titleBarLayout_ = nullptr;
  std::shared_ptr<ZuvMeetingFloatingMiniWindow> miniWindow_;
  QPushButton* startMeetingButton_ = nullptr;
  ZuvInviteShareWidget* inviteShareWidget_ = nullptr;
  QTimer* quitReplyTimer_ = nullptr;
  QLabel* linkNotice_ = nullptr;
  QTimer* forceExitTimer_ = nullptr;

  bool closing_ = false;
  bool quitInProgress_ = false;
  // The room closed the meeting or the user's membership (the meeting
  // ended, a removal, the hello time-out, the own member left): its road
  // closes the window.
  bool roomClosed_ = false;
  // Such a close heard while the end-meeting dialog ran: its road runs,
  // and looks again, once the dialog has returned.
  bool roomCloseParked_ = false;
  int exitWindowResult_ = -1;
  uint64_t lastPresenterId_ = 0;
  bool firstGroupChange_ = true;
  bool inUnstartLayout_ = false;
  // Once per window: a second window of the process starts its own clock,
  // shows its own removal box, and closes by its own steps.
  bool meetingClockStarted_ = false;
  bool forceExitArmed_ = false;
  bool closeAccepted_ = false;
  bool removedTipShown_ = false;
  bool farewellShown_ = false;
  // The end-meeting dialog while it runs (null under the test hooks),
  // whether a close sent it away, whether it shows that the host role
  // passed, and the closes waiting for it to return.
  bool exitDialogRunning_ = false;
  QPointer<ZuvVoipExitWindow> exitDialog_;
  bool exitDialogDismissed_ = false;
  bool exitDialogShowsRoleMoved_ = false;
  std::vector<std::function<void()>> afterExitDialog_;

  ZuvMemberListWindow* memberListWindow_ = nullptr;
  QWidget* memberListMask_ = nullptr;
  int memberListShowMode_ = -1;
  QWidget* transitionMask_ = nullptr;
  QTimer* transitionMaskTimer_ = nullptr;
  // Not an owner: the window deletes itself when closed, later, since its
  // own stop button may be what ends the share; the pointer then clears.
  QPointer<MiniShareScreen> miniShareScreen_;
  bool wasFullScreen_ = false;
  bool closeDockSent_ = false;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
