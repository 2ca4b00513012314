// The meeting main window over the registry's meeting service and the
// stand-in main client: its content by meeting state, the close sequence
// (leave, the quit notice over IPC, the delayed close with one farewell,
// the application told), the host's dialog, the forced exit and the closes
// the room causes, also while the host's dialog is open; with the stand-in
// CGI server as well, what the host's answers send.

#include "ui/main/zuv_voip_meeting_main_window.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "base/run_loop.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "login/session/key_session_test_util.h"
#include "main/proc_life_delegate.h"
#include "meeting_cgi.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "ui/base/toast_widget2.h"
#include "ui/base/zuv_small_member_list_widget.h"
#include "ui/component/voip_item.h"
#include "ui/component/voip_item_list.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_voip_exit_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/unstart_meeting/zuv_unstart_meeting_widget.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_widget.h"
#include "ui/widgets/toolbar_button.h"
#include "ui/widgets/floating_scroll_bar.h"
#include "utils/ipc/server_port.h"
#include "utils/ipc/test/ipc_test_support.h"
#include "utils/ipc/test/main_client_stand_in.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::ZuvVoipMeetingMainWindow;

constexpr char kQuitCommand[] = "lumora_rwConferenceQuitKey";
constexpr char kFarewell[] = "[UI] ZuvVoipMeetingMainWindow farewell: ";

struct Delegate : zuv::ProcLifeDelegate {
  void OnCloseWindow() override { ++closes; }
  void OnPCLogout() override {}
  int closes = 0;
};

std::string QuitScenario(const std::string& reply) {
  return std::string(R"({"extends": "default", "replies": {")") + kQuitCommand + R"(": )" + reply +
         "}}";
}

std::vector<uint64_t> TileVids(zuv::ZuvVoipItemList* list) {
  std::vector<uint64_t> vids;
  for (QWidget* widget : list->items()) {
    if (auto* tile = qobject_cast<zuv::ZuvVoipStyledItem*>(widget))
      vids.push_back(tile->memberVid());
  }
  std::sort(vids.begin(), vids.end());
  return vids;
}

// What the user sees of a stage at once, before the event loop runs again:
// each visible tile whole inside its grid, the grid whole inside its owner,
// and each tile's microphone mark over the tile's picture.
void ExpectStageWhole(zuv::ZuvVoipItemList* grid) {
  ASSERT_TRUE(grid);
  ASSERT_TRUE(grid->parentWidget());
  EXPECT_TRUE(grid->parentWidget()->rect().contains(grid->geometry()))
      << "grid " << ::testing::PrintToString(grid->geometry()) << " in "
      << ::testing::PrintToString(grid->parentWidget()->rect());
  int visible = 0;
  for (QWidget* widget : grid->items()) {
    auto* tile = qobject_cast<zuv::ZuvVoipVideoItem*>(widget);
    if (!tile || tile->isHidden())
      continue;
    ++visible;
    SCOPED_TRACE(tile->memberVid());
    EXPECT_FALSE(tile->size().isEmpty());
    EXPECT_TRUE(grid->rect().contains(tile->geometry()))
        << "tile " << ::testing::PrintToString(tile->geometry()) << " in grid "
        << ::testing::PrintToString(grid->rect());
    QWidget* picture = tile->findChild<QWidget*>("avatar_out_widget");
    if (!picture || picture->isHidden())
      picture = tile->findChild<QWidget*>("render_widget");
    auto* mic = tile->findChild<QLabel*>("mic_icon_view");
    ASSERT_TRUE(picture);
    ASSERT_TRUE(mic);
    EXPECT_EQ(tile->rect(), picture->geometry());
    EXPECT_TRUE(picture->geometry().contains(mic->geometry()))
        << "mark " << ::testing::PrintToString(mic->geometry()) << " on picture "
        << ::testing::PrintToString(picture->geometry());
  }
  EXPECT_LT(0, visible);
}

class MainWindowTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    base::Thread::Options options;
    options.message_loop_type = base::MessageLoop::TYPE_IO;
    ASSERT_TRUE(file_thread_.StartWithOptions(options));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::FILE, file_thread_.task_runner());
    hooks_.run_exit_dialog = [this](QWidget*, int role) {
      roles_.push_back(role);
      return dialog_result_;
    };
    hooks_.show_message_box = [this](QWidget*, const QString& title, const QString& text, int) {
      boxes_.push_back(title.toStdString() + ": " + text.toStdString());
    };
    hooks_.exit_application = [this](int code) { exits_.push_back(code); };
    ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
  }
  void TearDown() override {
    delete window_.data();
    ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
    stand_in_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::FILE);
    file_thread_.Stop();
  }

  // The stand-in answering the quit notice with |reply| ("data" of the
  // scenario's reply).
  void StartMainClient(const std::string& reply) {
    static int count = 0;
    port_ = "ui-window-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    stand_in_ = std::make_unique<ipc::test::MainClientStandIn>();
    ASSERT_TRUE(stand_in_->Start(port_, QuitScenario(reply)));
    ipc::setServerPortName(port_);
  }

  // A started meeting with the user and Ada in the room; |host| is the host.
  void FillMeeting(uint64_t host, bool start_now = true, uint32_t self_reason = 0) {
    auto record = live();
    record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom, 2, self_reason);
    record->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom, 2);
    record->conference.set_presenter_vid(host);
    record->conference.set_qdx_meeting_id(0);
    record->start_now = start_now;
    record->creator = host;
    record->meeting_type = 1;
    record->topic = "Weekly";
  }

  ZuvVoipMeetingMainWindow* Open() {
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = live();
    window_ = new ZuvVoipMeetingMainWindow(options);
    window_->setProcLifeDelegate(&delegate_);
    window_->show();
    return window_.data();
  }

  // Runs Qt's loop and thread 0's tasks until |condition|.
  bool WaitFor(const std::function<bool()>& condition, int ms = ipc::test::kWaitSeconds * 1000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > ms)
        return false;
      base::RunLoop().RunUntilIdle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      usleep(2000);
    }
    return true;
  }
  // Lines of the log holding |text|.
  int Count(const std::string& text) const {
    int count = 0;
    for (const ScopedLogCapture::Line& line : log_.lines())
      count += line.message.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string Dump() const {
    std::string all;
    for (const ScopedLogCapture::Line& line : log_.lines())
      all += line.message + "\n";
    return all;
  }
  // Runs the loops for |ms| whatever happens.
  void Spin(int ms) { WaitFor([] { return false; }, ms); }

  // The window manager's close: a close event on the native window.
  static void WindowManagerClose(QWidget* window) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
  }
  // Runs |act| on the real end-meeting dialog once its loop runs.
  void OnExitDialog(const std::function<void(zuv::ZuvVoipExitWindow*)>& act) {
    QTimer::singleShot(0, window_.data(), [this, act] {
      auto* dialog = window_->findChild<zuv::ZuvVoipExitWindow*>();
      EXPECT_TRUE(dialog && dialog->isVisible());
      if (dialog)
        act(dialog);
    });
  }

  base::Thread file_thread_{"FileThread"};
  ZuvVoipMeetingMainWindow::Hooks hooks_;
  std::vector<int> roles_;
  int dialog_result_ = -1;
  std::vector<std::string> boxes_;
  std::vector<int> exits_;
  Delegate delegate_;
  QPointer<ZuvVoipMeetingMainWindow> window_;
  std::unique_ptr<ipc::test::MainClientStandIn> stand_in_;
  std::string port_;
  ScopedLogCapture log_;
};

TEST_F(MainWindowTest, AStartedMeetingShowsItsFrameAndTheWindowIsNamedAsAnchor) {
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  ASSERT_TRUE(window->mainWidget);
  EXPECT_FALSE(window->unstartMeeting);
  EXPECT_EQ(zuv::ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
  EXPECT_EQ(QSize(600, 439), window->minimumSize());
  EXPECT_EQ(window->mainWidget, window->controller()->getMainWidget());
  EXPECT_FALSE(window->startMeetingButton()->isVisible());
  // A notice without anchor goes over the main widget now.
  zuv::ToastWidget2::showTip("hello", zuv::ToastWidget2::ICON_NONE,
                             zuv::ToastWidget2::POSITION_CENTER, false, 20, nullptr);
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ(window->mainWidget, toast->anchor());
  ui_test::SaveGrab(window, "main_window_started");
}

TEST_F(MainWindowTest, AStartedMeetingShowsEachMemberOnceAndEveryTileWhole) {
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  zuv::ZuvVoipVideoWidget* stage = window->mainWidget->videoWidget();
  ASSERT_TRUE(stage);
  // The own member, muted with the camera off, passes the tests of both
  // lists: the tile is on the stage only.
  EXPECT_EQ((std::vector<uint64_t>{kSelfVid, kAda}), TileVids(stage->topList()));
  EXPECT_TRUE(TileVids(stage->bottomList()).empty());
  // Right after show, and after a resize, without the event loop.
  ExpectStageWhole(stage->topList());
  window->resize(1100, 720);
  ExpectStageWhole(stage->topList());
  window->resize(window->minimumSize());
  ExpectStageWhole(stage->topList());
}

TEST_F(MainWindowTest, AMeetingNotStartedShowsEachMemberOnceAndEveryTileWhole) {
  FillMeeting(kSelfVid, /*start_now=*/false);
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->OnGroupChanged();
  auto* layout = qobject_cast<zuv::UnstartMeetingWidget*>(window->mainWidget->currentFrame());
  ASSERT_TRUE(layout);
  // The host, muted with the camera off, passes the tests of both lists:
  // the tile is on the stage only.
  EXPECT_EQ((std::vector<uint64_t>{kSelfVid, kAda}), TileVids(layout->stageList()));
  EXPECT_TRUE(TileVids(layout->underList()).empty());
  ExpectStageWhole(layout->stageList());
  // The host line names the host once the name is known, never an empty
  // name.
  EXPECT_FALSE(layout->presenterLabel()->text().contains("host:"));
  EXPECT_FALSE(layout->presenterLabel()->text().contains("|"));
  SupplyUserInfo(R"([{"vid": "1000", "name": "Iris Vega"}])");
  live()->members[kSelfVid]->listeners().NotifyObservers(&meeting::MemberListener::OnLumoraMemberInfoChanged,
                                                          live()->members[kSelfVid]->LumoraMemberInfo());
  EXPECT_TRUE(layout->presenterLabel()->text().startsWith("host:Iris Vega | Meeting time:"))
      << layout->presenterLabel()->text().toStdString();
}

TEST_F(MainWindowTest, ASharingFrameHasTheSmallMemberListInAColumnOnItsRight) {
  struct Case {
    uint32_t meeting_type;
    int width;
  };
  for (const Case& c : {Case{1, ZuvSmallMemberListWidget::kVideoMeetingWidth},
                        Case{0, ZuvSmallMemberListWidget::kVoiceMeetingWidth}}) {
    SCOPED_TRACE(c.meeting_type);
    FillMeeting(kAda);
    live()->meeting_type = c.meeting_type;
    ZuvVoipMeetingMainWindow* window = Open();
    zuv::ZuvMainWidget* main = window->mainWidget;
    ASSERT_TRUE(main);
    EXPECT_EQ(nullptr, main->smallMemberList());
    EXPECT_FALSE(main->memberColumn()->isEnabled());
    EXPECT_TRUE(main->memberScrollArea()->isHidden());

    main->switchToShareScreenFrame(kAda, "Ada's screen");
    ASSERT_TRUE(main->smallMemberList());
    EXPECT_TRUE(main->memberColumn()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return main->memberScrollArea()->isVisible(); }));
    QApplication::processEvents();
    const QRect column = main->memberScrollArea()->geometry();
    const QRect frame = main->currentFrame()->geometry();
    EXPECT_EQ(c.width, column.width());
    EXPECT_EQ(c.width, main->smallMemberList()->width());
    // The column stands at the widget's right edge, the frame fills the rest.
    EXPECT_EQ(main->width(), column.right() + 1);
    EXPECT_EQ(0, frame.left());
    EXPECT_EQ(column.left(), frame.right() + 1);
    // The 21-pixel fold button sits above the list, at the column's left.
    const QRect button = main->memberListButton()->geometry();
    EXPECT_EQ(QSize(21, 21), button.size());
    EXPECT_EQ(column.left(), button.left());
    EXPECT_EQ(button.bottom() + 1 + 6, column.top());
    EXPECT_EQ(main->smallMemberList(), main->memberScrollArea()->widget());
    ui_test::SaveGrab(window, c.meeting_type == 1 ? "main_window_share_member_column_video"
                                                  : "main_window_share_member_column_voice");

    // Folding hides all three and tells the sharing layout; it brings
    // them back.
    int folded = 0;
    QObject::connect(main, &zuv::ZuvMainWidget::showMemberListButton, [&folded] { ++folded; });
    main->memberListButton()->click();
    EXPECT_EQ(1, folded);
    EXPECT_TRUE(main->memberScrollArea()->isHidden());
    EXPECT_TRUE(main->smallMemberList()->isHidden());
    EXPECT_TRUE(main->memberListButton()->isHidden());
    main->onShowMemberList();
    EXPECT_FALSE(main->memberScrollArea()->isHidden());
    EXPECT_FALSE(main->memberListButton()->isHidden());

    // Another sharing frame keeps the list; the meeting's own frame drops
    // it and closes the column.
    ZuvSmallMemberListWidget* list = main->smallMemberList();
    main->switchToLoadDocumentFrame(kAda, {});
    EXPECT_EQ(list, main->smallMemberList());
    main->switchToVoipFrame();
    EXPECT_EQ(nullptr, main->smallMemberList());
    EXPECT_FALSE(main->memberColumn()->isEnabled());
    EXPECT_TRUE(main->memberScrollArea()->isHidden());
    EXPECT_TRUE(main->memberListButton()->isHidden());
    delete window_.data();
  }
}

TEST_F(MainWindowTest, TheCreatorOfAMeetingNotStartedSeesTheStartButtonAfterTheFirstGroupChange) {
  FillMeeting(kSelfVid, /*start_now=*/false);
  live()->begin_time_ms = 1000;  // long past
  ZuvVoipMeetingMainWindow* window = Open();
  EXPECT_TRUE(window->unstartMeeting);
  EXPECT_EQ(zuv::ZuvMainFrame::kUnstart, window->mainWidget->currentFrameKind());
  EXPECT_FALSE(window->toolBar->findButton("exit_button")->isVisibleTo(window));
  window->controller()->OnGroupChanged();
  EXPECT_TRUE(window->startMeetingButton()->isVisible());
  EXPECT_EQ(QSize(170, 40), window->startMeetingButton()->size());
  EXPECT_EQ("Start Meeting Now", window->startMeetingButton()->text());
  ui_test::SaveGrab(window, "main_window_unstarted");
  window->startMeetingButton()->click();
  EXPECT_FALSE(window->unstartMeeting);
  EXPECT_FALSE(window->startMeetingButton()->isVisible());
  EXPECT_TRUE(window->toolBar->findButton("exit_button")->isVisibleTo(window));
  EXPECT_EQ(zuv::ZuvMainFrame::kVideo, window->mainWidget->currentFrameKind());
}

TEST_F(MainWindowTest, HostChangesAreAnnouncedOnceAHostIsKnown) {
  FillMeeting(0);
  ZuvVoipMeetingMainWindow* window = Open();
  auto* exit = static_cast<ToolBarButton*>(window->toolBar->findButton("exit_button"));
  live()->conference.set_presenter_vid(kAda);
  window->controller()->OnGroupChanged();  // only recorded
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "is the host now."));
  live()->conference.set_presenter_vid(kSelfVid);
  window->controller()->OnGroupChanged();
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_BOTTOM);
  ASSERT_TRUE(toast);
  EXPECT_EQ("You are the host now.", toast->text());
  EXPECT_EQ("End", exit->text());
  EXPECT_EQ("End meeting", exit->toolTip());
  live()->conference.set_presenter_vid(kAda);
  window->controller()->OnGroupChanged();
  EXPECT_TRUE(toast->text().endsWith(" is the host now."));
  EXPECT_EQ("Exit", exit->text());
}

TEST_F(MainWindowTest, AMemberClosingByTheWindowManagerLeavesTellsTheMainClientAndClosesOnce) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": false}})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  WindowManagerClose(window);
  // The window stays while the quit is under way.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isQuitInProgress());
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING,
                            "[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave"));
  ASSERT_TRUE(stand_in_->WaitForPackages(kQuitCommand, 1));
  auto record = stand_in_->Records(kQuitCommand).front();
  const rapidjson::Value& data = (*record)["data"];
  EXPECT_STREQ("1", data["read_flag"].GetString());
  EXPECT_TRUE(data["no_encrypt_response"].GetBool());
  ASSERT_TRUE(data.HasMember("write_flag"));
  EXPECT_STREQ("1", data["write_flag"].GetString());
  // The tip was not read: the box first, then the close.
  ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); })) << Dump();
  EXPECT_EQ(std::vector<std::string>{"Quit meeting: After quitting the meeting, you can join the "
                                     "meeting again in \"Workplace\" -> \"Meeting\"."},
            boxes_);
  ASSERT_TRUE(WaitFor([&] { return delegate_.closes == 1; }));
  ASSERT_TRUE(WaitFor([&] { return window_.isNull(); }));
  EXPECT_EQ(1, Count(std::string(kFarewell) + "quitted the meeting"));
  EXPECT_EQ(1, delegate_.closes);
  EXPECT_TRUE(exits_.empty());
}

TEST_F(MainWindowTest, TheHostSendsNoWriteFlagAndShowsNoTip) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": false}})");
  FillMeeting(kSelfVid, /*start_now=*/false);  // not started: no dialog
  ZuvVoipMeetingMainWindow* window = Open();
  window->close();
  EXPECT_TRUE(roles_.empty());
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING,
                            "[UI] ZuvVoipMeetingMainWindow::onQuitUnstartMeeting Presenter Leave"));
  ASSERT_TRUE(stand_in_->WaitForPackages(kQuitCommand, 1));
  // Held here: the record's document outlives the list the call returns.
  const std::shared_ptr<rapidjson::Document> quit = stand_in_->Records(kQuitCommand).front();
  const rapidjson::Value& data = (*quit)["data"];
  EXPECT_FALSE(data.HasMember("write_flag"));
  ASSERT_TRUE(WaitFor([&] { return delegate_.closes == 1; }));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(1, Count(std::string(kFarewell) + "quitted the meeting"));
}

TEST_F(MainWindowTest, TheHostCancellingTheDialogStaysAndMayAskAgain) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kSelfVid);
  ZuvVoipMeetingMainWindow* window = Open();
  dialog_result_ = -1;
  window->close();
  // Ada could take the role: the full dialog.
  EXPECT_EQ(std::vector<int>{0}, roles_);
  EXPECT_EQ(-1, window->exitWindowResult());
  EXPECT_FALSE(window->isQuitInProgress());
  window->close();
  EXPECT_EQ((std::vector<int>{0, 0}), roles_);
  Spin(300);
  EXPECT_TRUE(stand_in_->Records(kQuitCommand).empty());
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "did close window clicked, trigger timer exit"));
  EXPECT_TRUE(window->isVisible());

  // Alone in the room: only ending is offered.
  live()->members.erase(kAda);
  window->close();
  EXPECT_EQ((std::vector<int>{0, 0, 1}), roles_);
}

// The real end-meeting dialog: only its "End meeting" button ends the
// meeting for everybody; a close from the window manager means stay.
TEST_F(MainWindowTest, OnlyTheEndMeetingButtonEndsTheMeetingForEverybody) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kSelfVid);
  ZuvVoipMeetingMainWindow* window = Open();
  constexpr char kControl[] = "MeetingService::MeetingControl:";

  OnExitDialog([](zuv::ZuvVoipExitWindow* dialog) { WindowManagerClose(dialog); });
  window->close();
  EXPECT_EQ(-1, window->exitWindowResult());
  EXPECT_FALSE(window->isQuitInProgress());
  EXPECT_EQ(0, Count(kControl));
  EXPECT_TRUE(window->findChildren<zuv::ZuvVoipExitWindow*>().isEmpty());

  OnExitDialog([](zuv::ZuvVoipExitWindow* dialog) { dialog->exitButton()->click(); });
  window->close();
  EXPECT_EQ(0, window->exitWindowResult());
  EXPECT_TRUE(window->isQuitInProgress());
  EXPECT_EQ(1, Count(kControl)) << Dump();
}

// The window going while its dialog runs takes the dialog along: nobody
// answered, so nothing is ended, left or told.
TEST_F(MainWindowTest, TheWindowGoingWhileTheEndMeetingDialogRunsEndsNothing) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kSelfVid);
  ZuvVoipMeetingMainWindow* window = Open();
  QPointer<zuv::ZuvVoipExitWindow> seen;
  OnExitDialog([this, &seen](zuv::ZuvVoipExitWindow* dialog) {
    seen = dialog;
    delete window_.data();
  });
  window->close();
  EXPECT_TRUE(window_.isNull());
  EXPECT_TRUE(seen.isNull());
  Spin(300);
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:"));
  EXPECT_EQ(0, Count("Voip_Exit Leave"));
  EXPECT_TRUE(stand_in_->Records(kQuitCommand).empty());
  EXPECT_EQ(0, delegate_.closes);
}

// Every way out of the real end-meeting dialog's loop, run as in the
// program: inside the application's own loop. Only "End meeting" ends the
// meeting for everybody and only "Transfer host role and quit" hands the
// role over; anything else means stay. A quit of the application also ends
// the dialog's loop (exec() then still holds its starting result, 0) and
// goes on to end the application's loop, as without a dialog.
TEST_F(MainWindowTest, EachWayOutOfTheEndMeetingDialogGivesItsAnswer) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  constexpr char kCloseForAll[] = "MeetingService::MeetingControl:control_type: 6";
  constexpr int kLoopGoesOn = 77;
  constexpr int kTimedOut = 78;
  constexpr int kWindowGone = -2;
  using Dialog = zuv::ZuvVoipExitWindow;
  struct Row {
    const char* name;
    std::function<void(Dialog*)> act;
    int answer;  // the window's exitWindowResult
    int loop;    // what ends the application's loop
  };
  const Row rows[] = {
      {"QCoreApplication::exit", [](Dialog*) { QCoreApplication::exit(3); }, -1, 3},
      {"QCoreApplication::quit", [](Dialog*) { QCoreApplication::quit(); }, -1, 0},
      {"hide", [](Dialog* d) { d->hide(); }, -1, kLoopGoesOn},
      {"window manager close", [](Dialog* d) { WindowManagerClose(d); }, -1, kLoopGoesOn},
      {"close()", [](Dialog* d) { d->close(); }, -1, kLoopGoesOn},
      {"escape",
       [](Dialog* d) {
         QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(d, &key);
       },
       -1, kLoopGoesOn},
      {"close button", [](Dialog* d) { d->closeButton()->click(); }, -1, kLoopGoesOn},
      {"cancel", [](Dialog* d) { d->cancelButton()->click(); }, -1, kLoopGoesOn},
      {"the window going", [this](Dialog*) { delete window_.data(); }, kWindowGone, kLoopGoesOn},
      {"transfer", [](Dialog* d) { d->transferButton()->click(); }, 1, kLoopGoesOn},
      {"end meeting", [](Dialog* d) { d->exitButton()->click(); }, 0, kLoopGoesOn},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delete window_.data();
    FillMeeting(kSelfVid);
    ZuvVoipMeetingMainWindow* window = Open();
    const int ends_before = Count(kCloseForAll);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kTimedOut); });
    deadline.start(ipc::test::kWaitSeconds * 1000);
    QTimer::singleShot(0, window, [this, window, &row] {
      OnExitDialog(row.act);
      window->close();
      if (row.loop == kLoopGoesOn)
        QCoreApplication::exit(kLoopGoesOn);
    });
    EXPECT_EQ(row.loop, QCoreApplication::exec());
    deadline.stop();
    EXPECT_EQ(row.answer == 0 ? 1 : 0, Count(kCloseForAll) - ends_before) << Dump();
    if (row.answer == kWindowGone) {
      EXPECT_TRUE(window_.isNull());
      continue;
    }
    ASSERT_FALSE(window_.isNull());
    EXPECT_EQ(row.answer, window->exitWindowResult());
    // Only ending the meeting keeps the quit going; staying and the
    // transfer's own road leave it open.
    EXPECT_EQ(row.answer == 0, window->isQuitInProgress());
    EXPECT_TRUE(window->findChildren<Dialog*>().isEmpty());
    EXPECT_TRUE(window->isVisible());
  }
  // The transfer row, and only it, asked the main client for a successor.
  ASSERT_TRUE(stand_in_->WaitForPackages("lumora_selectContacts", 1));
  EXPECT_EQ(1u, stand_in_->Records("lumora_selectContacts").size());
}

// The forced exit belongs to the process, not to its window: it still ends
// the application once the window has gone.
TEST_F(MainWindowTest, TheForcedExitEndsTheApplicationAfterItsWindowHasGone) {
  StartMainClient(R"({"silent": true})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  window->close();
  ASSERT_TRUE(window->isQuitInProgress());
  window->close();
  EXPECT_EQ(1, Count("did close window clicked, trigger timer exit"));
  delete window_.data();
  ASSERT_TRUE(WaitFor([&] { return !exits_.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, exits_);
}

// A test that armed the forced exit and ended before it fired takes it
// along: it never ends the loop of the test after it.
TEST_F(MainWindowTest, AForcedExitArmedInATestEndsWithThatTest) {
  StartMainClient(R"({"silent": true})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  window->close();
  window->close();
  ASSERT_EQ(1, Count("did close window clicked, trigger timer exit"));
  TearDown();
  // The next test, with hooks of its own.
  SetUp();
  QElapsedTimer since;
  since.start();
  Spin(ZuvVoipMeetingMainWindow::kForceExitMs + 1000);
  ASSERT_GT(since.elapsed(), ZuvVoipMeetingMainWindow::kForceExitMs);
  EXPECT_TRUE(exits_.empty()) << ::testing::PrintToString(exits_);
}

TEST_F(MainWindowTest, ASecondCloseWhileQuittingArmsTheForcedExitOnce) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": false}})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  // The quit tip box stays open: the quit stays under way.
  hooks_.show_message_box = [this](QWidget*, const QString&, const QString&, int) {
    window_->close();
    window_->close();
    Spin(ZuvVoipMeetingMainWindow::kForceExitMs + 500);
  };
  window->close();
  ASSERT_TRUE(WaitFor([&] { return !exits_.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, exits_);
  EXPECT_EQ(1, Count("did close window clicked, trigger timer exit"));
  EXPECT_EQ(1, Count("did triggered force close"));
}

TEST_F(MainWindowTest, AQuitReplyWithoutItsDataStillClosesAfterTheTimeOut) {
  // The package's "data" without its inner "data", a package without any,
  // and no answer at all.
  for (const char* reply :
       {R"({"body": {"command": "lumora_rwConferenceQuitKey", "data": {"ac_id": "$ac_id"}}})",
        R"({"body": {"command": "lumora_rwConferenceQuitKey", "ac_id": "$ac_id"}})",
        R"({"silent": true})"}) {
    SCOPED_TRACE(reply);
    StartMainClient(reply);
    FillMeeting(kAda);
    ZuvVoipMeetingMainWindow* window = Open();
    delegate_.closes = 0;
    QElapsedTimer since_close;
    since_close.start();
    window->close();
    ASSERT_TRUE(stand_in_->WaitForPackages(kQuitCommand, 1));
    constexpr int kTimeout = ZuvVoipMeetingMainWindow::kQuitReplyTimeoutMs;
    Spin(std::max<int>(0, kTimeout / 2 - static_cast<int>(since_close.elapsed())));
    // The reply came and went; the window waits for the time-out. (On a
    // machine so slow that the time-out has passed already, its timer may
    // have closed it; a coarse timer fires up to 5 % early.)
    const bool closing = window_.isNull() || window->isClosing();
    if (since_close.elapsed() < kTimeout * 9 / 10) {
      EXPECT_FALSE(closing);
    }
    ASSERT_TRUE(WaitFor([&] { return delegate_.closes == 1; }));
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(MainWindowTest, RemovalByTheHostShowsOneBoxPerWindowAndCloses) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kAda, true, /*self_reason=*/1003);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    boxes_.clear();
    delegate_.closes = 0;
    ZuvVoipMeetingMainWindow* window = Open();
    window->controller()->OnError(meeting::kErrorMemberRemoved);
    window->controller()->OnError(meeting::kErrorMemberRemoved);
    // One box, in the first and in a second window of the process alike.
    EXPECT_EQ(std::vector<std::string>{"Reminder: The host has removed you from the meeting."},
              boxes_);
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); }));
    EXPECT_EQ(1, delegate_.closes);
  }
}

TEST_F(MainWindowTest, AHelloTimeOutClosesWithoutABox) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  window->controller()->OnError(meeting::kErrorHelloTimeout);
  ASSERT_TRUE(WaitFor([&] { return delegate_.closes == 1; }));
  EXPECT_TRUE(boxes_.empty());
  (void)window;
}

TEST_F(MainWindowTest, TheUsersOwnMemberLeavingEndsTheMeetingWindow) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  FillMeeting(kAda);
  ZuvVoipMeetingMainWindow* window = Open();
  auto self = MakeMember(kSelfVid, MemberStatus::kLeft, 2);
  window->OnStatusChanged(self, MemberStatus::kInRoom);
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_BOTTOM);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Meeting ended", toast->text());
  Spin(ZuvVoipMeetingMainWindow::kFarewellMs / 2);
  EXPECT_TRUE(stand_in_->Records(kQuitCommand).empty());
  ASSERT_TRUE(WaitFor([&] { return !stand_in_->Records(kQuitCommand).empty(); }));
  ASSERT_TRUE(WaitFor([&] { return delegate_.closes == 1; }));
}

// The user's own member leaving the room closes the window, unless the
// host removed it: the room's removal error closes that one.
TEST_F(MainWindowTest, TheUsersOwnMemberLeftClosesTheWindowUnlessTheHostRemovedIt) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  struct Row {
    uint32_t reason;
    bool closes;
  };
  for (const Row& row : {Row{100, true}, Row{1003, false}}) {
    SCOPED_TRACE(row.reason);
    FillMeeting(kAda);
    delegate_.closes = 0;
    const size_t quits = stand_in_->Records(kQuitCommand).size();
    ZuvVoipMeetingMainWindow* window = Open();
    auto self = MakeMember(kSelfVid, MemberStatus::kLeft, 2, row.reason);
    live()->members[kSelfVid] = self;
    window->controller()->OnMemberLeaved(self);
    // Another member leaving is not the user's leave.
    window->controller()->OnMemberLeaved(MakeMember(kAda, MemberStatus::kLeft, 2, 100));
    if (row.closes) {
      ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
      EXPECT_EQ(1, delegate_.closes);
      EXPECT_EQ(quits + 1, stand_in_->Records(kQuitCommand).size());
    } else {
      Spin(300);
      EXPECT_FALSE(window_.isNull());
      EXPECT_FALSE(window->isClosing());
      EXPECT_EQ(quits, stand_in_->Records(kQuitCommand).size());
      delete window_.data();
    }
  }
}

// What the room tells of others, or of the user without closing anything,
// is no close of the room's: the host's close request still asks in the
// dialog.
TEST_F(MainWindowTest, TheRoomsNewsThatClosesNothingLeavesTheHostsDialogToTheCloseRequest) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  struct Row {
    const char* name;
    std::function<void(ZuvVoipMeetingMainWindow*)> room;
  };
  const Row rows[] = {
      {"another member left",
       [](ZuvVoipMeetingMainWindow* w) {
         w->controller()->OnMemberLeaved(MakeMember(kAda, MemberStatus::kLeft, 2, 100));
       }},
      {"another member's status is left",
       [](ZuvVoipMeetingMainWindow* w) {
         w->controller()->notifyOnStatusChanged(MakeMember(kAda, MemberStatus::kLeft, 2, 1002),
                                                MemberStatus::kInRoom);
       }},
      {"the own status is in the room",
       [](ZuvVoipMeetingMainWindow* w) {
         w->controller()->notifyOnStatusChanged(MakeMember(kSelfVid, MemberStatus::kInRoom, 2),
                                                MemberStatus::kWaiting);
       }},
      {"an error the window does not act on",
       [](ZuvVoipMeetingMainWindow* w) {
         w->controller()->OnError(static_cast<meeting::ErrorType>(3));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delete window_.data();
    FillMeeting(kSelfVid);
    roles_.clear();
    dialog_result_ = -1;
    ZuvVoipMeetingMainWindow* window = Open();
    row.room(window);
    window->close();
    EXPECT_EQ(std::vector<int>{0}, roles_);
    EXPECT_FALSE(window->isClosing());
  }
  Spin(300);
  EXPECT_TRUE(stand_in_->Records(kQuitCommand).empty());
}

// New options reach the window after the room had closed the meeting (a
// join that goes on in the same window): a close request is the user's own
// again, and the host's dialog opens for it.
TEST_F(MainWindowTest, ACloseAfterNewOptionsFollowingTheRoomsCloseIsTheUsersOwn) {
  StartMainClient(R"({"silent": true})");
  FillMeeting(kSelfVid);
  roles_.clear();
  dialog_result_ = -1;
  ZuvVoipMeetingMainWindow* window = Open();
  window->OnStatusChanged(MakeMember(kSelfVid, MemberStatus::kLeft, 2, 1002),
                          MemberStatus::kInRoom);
  FillMeeting(kSelfVid);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = live();
  window->signalNewOptions(options);
  window->close();
  EXPECT_EQ(std::vector<int>{0}, roles_) << "the close request was not the user's own";
}

// The user's own quit is under way when the room closes the meeting (its
// answer to the leave): a second close request arms the forced exit as it
// does without the room's close, and leaves nothing again.
TEST_F(MainWindowTest, ASecondCloseAfterTheUsersOwnQuitAndTheRoomsCloseArmsTheForcedExit) {
  StartMainClient(R"({"silent": true})");
  struct Row {
    const char* name;
    uint64_t host;
  };
  const Row rows[] = {{"a member's leave", kAda}, {"the host's end", kSelfVid}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delete window_.data();
    ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    FillMeeting(row.host);
    dialog_result_ = zuv::ZuvVoipExitWindow::kEndForAll;
    const int armed = Count("did close window clicked, trigger timer exit");
    const int controls = Count("MeetingService::MeetingControl:");
    ZuvVoipMeetingMainWindow* window = Open();
    window->close();
    ASSERT_TRUE(window->isQuitInProgress());
    window->OnStatusChanged(MakeMember(kSelfVid, MemberStatus::kLeft, 2, 1002),
                            MemberStatus::kInRoom);
    window->close();
    EXPECT_EQ(armed + 1, Count("did close window clicked, trigger timer exit"));
    EXPECT_EQ(controls + (row.host == kSelfVid ? 1 : 0), Count("MeetingService::MeetingControl:"));
  }
  // One dialog, the host's first close; one leave, the member's.
  EXPECT_EQ(1u, roles_.size());
  EXPECT_EQ(1, Count("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave"));
}

// The host answers the dialog at the moment the server's push hands the
// role to Ada: the answer is acted on with the role the user then has, a
// member's. Nothing is ended for everybody and no successor is asked for;
// the user leaves as a member does.
TEST_F(MainWindowTest, AnAnswerGivenAsTheRoleMovesLeavesAsAMember) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  for (int answer :
       {zuv::ZuvVoipExitWindow::kEndForAll, zuv::ZuvVoipExitWindow::kTransferAndLeave}) {
    SCOPED_TRACE(answer);
    delete window_.data();
    FillMeeting(kSelfVid);
    delegate_.closes = 0;
    const int leaves = Count("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave");
    const size_t quits = stand_in_->Records(kQuitCommand).size();
    ZuvVoipMeetingMainWindow* window = Open();
    hooks_.run_exit_dialog = [this, window, answer](QWidget*, int) {
      live()->conference.set_presenter_vid(kAda);
      window->controller()->OnGroupChanged();
      return answer;
    };
    window->close();
    EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
    EXPECT_EQ(leaves + 1, Count("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave"));
    ASSERT_TRUE(WaitFor([&] { return stand_in_->Records(kQuitCommand).size() == quits + 1; }));
    const std::shared_ptr<rapidjson::Document> quit = stand_in_->Records(kQuitCommand).back();
    ASSERT_TRUE((*quit)["data"].HasMember("write_flag"));
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
    EXPECT_EQ(1, delegate_.closes);
  }
  EXPECT_EQ(2, Count(std::string(kFarewell) + "quitted the meeting"));
  EXPECT_TRUE(stand_in_->Records("lumora_selectContacts").empty());
}

// The window over the stand-in CGI server as well (over TLS under a test
// authority, client thread 7 on the test's loop): the host's requests
// reach the server, and its answers carry the close on.
class MainWindowCgiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // As the runtime does: a peer that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    protocol::test::StartUnderTestAuthority(&authority_, &cgi_server_, kHkey, kSk2);
    if (HasFatalFailure())
      return;
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(cgi_server_.host());
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    io_.session = new login_test::KeySession(kSelfVid, kHkey, kSk2);
    io_.dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    context_.set_io_context(&io_);
    // The meeting service takes the account's CGI road when it is made.
    businiss::BusinissServiceImpl::GetInstance()->Reset(&context_);
    service()->SwitchVoipInterface(meeting::VoipType::kLumora);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    context_.set_io_context(nullptr);
    // As the account's closing does: what the meeting still has running
    // ends now, and the dispatcher goes with the last reference.
    if (io_.dispatcher)
      io_.dispatcher->Close();
    io_.dispatcher = nullptr;
    io_.session = nullptr;
    base::RunLoop().RunUntilIdle();
    network::SetCgiServerHost("");
    network::SetTrustedRootsForTesting(nullptr);
  }

  // A started meeting of the user's, with Ada, in a room the server knows.
  ZuvVoipMeetingMainWindow* OpenHostedMeeting(uint32_t self_reason = 0) {
    FillMeeting(kSelfVid, true, self_reason);
    live()->voip_group_id = "group-window";
    return Open();
  }
  // The control types of the host-control requests the server read.
  std::vector<uint32_t> ControlTypes() {
    std::vector<uint32_t> types;
    for (const auto& seen : cgi_server_.Requests()) {
      if (seen.cgi != kControlCgi)
        continue;
      meeting::cgi::pb::PVControlReq request;
      EXPECT_TRUE(request.ParseFromString(seen.plain));
      types.push_back(request.control_type());
    }
    return types;
  }
  // The user's own member has left the room, for |reason|.
  std::shared_ptr<meeting::VoipMember> SelfLeft(uint32_t reason) {
    auto self = MakeMember(kSelfVid, MemberStatus::kLeft, 2, reason);
    live()->members[kSelfVid] = self;
    return self;
  }
  // Each way the room closes the meeting or the user's membership: the
  // user's own leave reason in the meeting it is opened on, what the room
  // tells the window, and the boxes that close shows.
  struct RoomClose {
    const char* name;
    uint32_t self_reason;
    std::function<void(ZuvVoipMeetingMainWindow*)> room;
    std::vector<std::string> boxes;
  };
  std::vector<RoomClose> RoomCloses() {
    return {
        {"the meeting ended", 0,
         [this](ZuvVoipMeetingMainWindow* w) {
           w->controller()->notifyOnStatusChanged(SelfLeft(1002), MemberStatus::kInRoom);
         },
         {}},
        {"removed by the host", 1003,
         [](ZuvVoipMeetingMainWindow* w) {
           w->controller()->OnError(meeting::kErrorMemberRemoved);
         },
         {"Reminder: The host has removed you from the meeting."}},
        {"hello time-out", 0,
         [](ZuvVoipMeetingMainWindow* w) { w->controller()->OnError(meeting::kErrorHelloTimeout); },
         {}},
        {"the own member left", 0,
         [this](ZuvVoipMeetingMainWindow* w) {
           w->controller()->OnMemberLeaved(SelfLeft(100));
         },
         {}},
    };
  }

  network::test::TestAuthority authority_;
  protocol::test::CgiServerPeer cgi_server_;
  login_test::ServerIo io_;
};

// The host's two leaving answers in the real dialog: the request reaches
// the server, its answer leaves the room, and the window closes with the
// farewell of that answer.
TEST_F(MainWindowCgiTest, TheHostsEndAndTransferReachTheServerAndCloseTheWindow) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  struct Row {
    const char* name;
    std::function<void(zuv::ZuvVoipExitWindow*)> act;
    uint32_t control;
    const char* leave;
    const char* farewell;
  };
  const Row rows[] = {
      {"end meeting", [](zuv::ZuvVoipExitWindow* d) { d->exitButton()->click(); }, 6,
       "[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Voip_Exit Leave", "Meeting ended"},
      {"transfer", [](zuv::ZuvVoipExitWindow* d) { d->transferButton()->click(); }, 9,
       "[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Voip_Trans_Leave Leave",
       "quitted the meeting"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    delegate_.closes = 0;
    const std::vector<uint32_t> before = ControlTypes();
    ZuvVoipMeetingMainWindow* window = OpenHostedMeeting();
    OnExitDialog(row.act);
    window->close();
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
    EXPECT_EQ(1, delegate_.closes);
    std::vector<uint32_t> expected = before;
    expected.push_back(row.control);
    EXPECT_EQ(expected, ControlTypes());
    EXPECT_EQ(1, Count(row.leave));
    EXPECT_EQ(1, Count(std::string(kFarewell) + row.farewell)) << Dump();
  }
}

// The room closes the meeting, or the user's membership, while the host's
// end-meeting dialog is open: the dialog goes at once, unanswered, and the
// window takes the road of that close once the dialog has returned, and
// closes. Nothing is sent for the dialog.
TEST_F(MainWindowCgiTest, EachCloseTheRoomCausesWhileTheEndMeetingDialogIsOpenClosesTheWindow) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  for (const RoomClose& row : RoomCloses()) {
    SCOPED_TRACE(row.name);
    boxes_.clear();
    delegate_.closes = 0;
    const int farewells = Count(kFarewell);
    const size_t quits = stand_in_->Records(kQuitCommand).size();
    ZuvVoipMeetingMainWindow* window = OpenHostedMeeting(row.self_reason);
    bool gone_at_once = false;
    OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
      QPointer<zuv::ZuvVoipExitWindow> guard(dialog);
      row.room(window);
      gone_at_once = guard.isNull() || !guard->isVisible();
      // Else the user has nothing left but to cancel it.
      if (!gone_at_once)
        guard->cancelButton()->click();
    });
    window->close();
    EXPECT_TRUE(gone_at_once);
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
    EXPECT_EQ(1, delegate_.closes);
    EXPECT_EQ(row.boxes, boxes_);
    EXPECT_EQ(quits + 1, stand_in_->Records(kQuitCommand).size());
    EXPECT_EQ(farewells + 1, Count(kFarewell));
  }
  // Nothing for the dialogs: no host control asked for or sent, no
  // successor picked.
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
  EXPECT_TRUE(ControlTypes().empty());
  EXPECT_TRUE(stand_in_->Records("lumora_selectContacts").empty());
}

// The room has closed the meeting, or the user's membership, and the host
// asks to close the window again before it has gone: at once, and once
// the window waits for the main client's answer to its quit notice (the
// main client stays silent, so the window waits the longest). Whether the
// room's close came under the host's dialog or with no dialog open, no
// dialog opens on the ended meeting, nothing is sent for it, and the window
// closes once, by the room's road. A dialog that opened all the same is
// answered "End meeting", as a user who trusts it would.
TEST_F(MainWindowCgiTest, ACloseRequestAfterTheRoomsCloseOpensNoDialogAndEndsNothing) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"silent": true})");
  for (const bool under_dialog : {true, false}) {
    for (const RoomClose& row : RoomCloses()) {
      SCOPED_TRACE(std::string(row.name) + (under_dialog ? ", under the dialog" : ", no dialog"));
      boxes_.clear();
      delegate_.closes = 0;
      const int farewells = Count(kFarewell);
      const size_t quits = stand_in_->Records(kQuitCommand).size();
      ZuvVoipMeetingMainWindow* window = OpenHostedMeeting(row.self_reason);
      if (under_dialog) {
        // The first dialog goes with the room's close, unanswered.
        OnExitDialog([&](zuv::ZuvVoipExitWindow*) { row.room(window); });
        window->close();
        ASSERT_TRUE(window->findChildren<zuv::ZuvVoipExitWindow*>().isEmpty());
      } else {
        row.room(window);
      }
      int dialogs = 0;
      const auto close_again = [&] {
        QTimer::singleShot(0, window, [&] {
          auto* dialog = window->findChild<zuv::ZuvVoipExitWindow*>();
          if (dialog && dialog->isVisible()) {
            ++dialogs;
            dialog->exitButton()->click();
          }
        });
        window->close();
      };
      close_again();
      ASSERT_TRUE(WaitFor([&] { return stand_in_->Records(kQuitCommand).size() > quits; }))
          << Dump();
      if (window_)
        close_again();
      ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
      EXPECT_EQ(0, dialogs);
      EXPECT_EQ(1, delegate_.closes);
      EXPECT_EQ(row.boxes, boxes_);
      EXPECT_EQ(quits + 1, stand_in_->Records(kQuitCommand).size());
      EXPECT_EQ(farewells + 1, Count(kFarewell));
    }
  }
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
  EXPECT_EQ(std::vector<uint32_t>{}, ControlTypes());
  EXPECT_TRUE(stand_in_->Records("lumora_selectContacts").empty());
}

// The room closes the meeting, or the user's membership, under the host's
// dialog, and the host asks to close again at once: the dialog has gone,
// and its return has not yet taken the room's road. The request waits for
// that road; no second dialog opens, and the window closes once, by the
// room's road.
TEST_F(MainWindowCgiTest, ACloseRequestBeforeTheRoomsRoadFromUnderTheDialogHasRunOpensNoDialog) {
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  for (const RoomClose& row : RoomCloses()) {
    SCOPED_TRACE(row.name);
    delete window_.data();
    roles_.clear();
    boxes_.clear();
    delegate_.closes = 0;
    const size_t quits = stand_in_->Records(kQuitCommand).size();
    ZuvVoipMeetingMainWindow* window = OpenHostedMeeting(row.self_reason);
    // The room's close comes while the first dialog waits for its answer.
    hooks_.run_exit_dialog = [this, &row, window](QWidget*, int role) {
      roles_.push_back(role);
      if (roles_.size() == 1)
        row.room(window);
      return -1;
    };
    window->close();
    ASSERT_EQ(1u, roles_.size());
    window->close();
    EXPECT_EQ(1u, roles_.size()) << "a second dialog opened";
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
    EXPECT_EQ(1, delegate_.closes);
    EXPECT_EQ(row.boxes, boxes_);
    EXPECT_EQ(quits + 1, stand_in_->Records(kQuitCommand).size());
  }
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
  EXPECT_TRUE(ControlTypes().empty());
}

// The room's close is heard while the host's dialog is open, and undone
// before the dialog has returned: the own member is back in the room (a
// reconnect), or the meeting's record is there again. The dialog went
// unanswered; once its return has run the room's road, which finds nothing
// to close, the host's next close request is the user's own: the host's
// dialog opens, and its "End meeting" ends the meeting and closes the
// window once.
TEST_F(MainWindowCgiTest, ACloseRequestAfterTheRoomsCloseWasUndoneUnderTheDialogIsTheUsersOwn) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  struct Row {
    const char* name;
    // The room's close, then what undoes it.
    std::function<void(ZuvVoipMeetingMainWindow*)> close;
    std::function<void(ZuvVoipMeetingMainWindow*)> undo;
  };
  // The record the room updates in place when the own member comes back.
  const auto back_in_room = [this](ZuvVoipMeetingMainWindow* w) {
    std::shared_ptr<meeting::MeetingMember> self = live()->members[kSelfVid];
    auto* record = dynamic_cast<meeting::VoipMember*>(self.get());
    ASSERT_TRUE(record);
    record->group_member.set_status(meeting::kStatusInRoom);
    record->group_member.set_reason(0);
    w->controller()->notifyOnStatusChanged(self, MemberStatus::kLeft);
  };
  const Row rows[] = {
      {"the meeting ended, the member back",
       [this](ZuvVoipMeetingMainWindow* w) {
         w->controller()->notifyOnStatusChanged(SelfLeft(1002), MemberStatus::kInRoom);
       },
       back_in_room},
      {"the own member left, the member back",
       [this](ZuvVoipMeetingMainWindow* w) { w->controller()->OnMemberLeaved(SelfLeft(100)); },
       back_in_room},
      {"an error with no meeting's record, the record back",
       [this](ZuvVoipMeetingMainWindow* w) {
         service()->SwitchVoipInterface(meeting::VoipType::kSecond);
         ASSERT_FALSE(live());
         w->controller()->OnError(static_cast<meeting::ErrorType>(3));
       },
       [this](ZuvVoipMeetingMainWindow*) {
         service()->SwitchVoipInterface(meeting::VoipType::kLumora);
         ASSERT_TRUE(live());
       }},
  };
  // Each row on its own: a failed one ends only itself.
  const auto run = [&](const Row& row) {
    delete window_.data();
    delegate_.closes = 0;
    const std::vector<uint32_t> controls = ControlTypes();
    const size_t quits = stand_in_->Records(kQuitCommand).size();
    const int farewells = Count(std::string(kFarewell) + "Meeting ended");
    ZuvVoipMeetingMainWindow* window = OpenHostedMeeting();
    bool gone_at_once = false;
    OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
      QPointer<zuv::ZuvVoipExitWindow> guard(dialog);
      row.close(window);
      gone_at_once = guard.isNull() || !guard->isVisible();
      row.undo(window);
      if (!gone_at_once && guard)
        guard->cancelButton()->click();
    });
    window->close();
    ASSERT_TRUE(gone_at_once);
    // A task posted now runs after the dialog's return has taken the
    // room's road.
    bool settled = false;
    QTimer::singleShot(0, window, [&settled] { settled = true; });
    ASSERT_TRUE(WaitFor([&] { return settled; }));
    ASSERT_FALSE(window_.isNull());
    EXPECT_FALSE(window->isClosing());

    int dialogs = 0;
    std::string question;
    std::string button;
    OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
      ++dialogs;
      question = dialog->questionLabel()->text().toStdString();
      button = dialog->exitButton()->text().toStdString();
      QCoreApplication::processEvents();
      ui_test::SaveGrab(dialog, "exit_window_after_undone_room_close");
      dialog->exitButton()->click();
    });
    window->close();
    ASSERT_EQ(1, dialogs) << "the close request was not the user's own\n" << Dump();
    EXPECT_EQ("End the meeting?", question);
    EXPECT_EQ("End meeting", button);
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
    EXPECT_EQ(1, delegate_.closes);
    std::vector<uint32_t> expected = controls;
    expected.push_back(6);
    EXPECT_EQ(expected, ControlTypes());
    EXPECT_EQ(quits + 1, stand_in_->Records(kQuitCommand).size());
    EXPECT_EQ(farewells + 1, Count(std::string(kFarewell) + "Meeting ended")) << Dump();
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// A close is on its way that neither the user's quit nor the room started
// (the one the joiner sends after a join's error) when the host opens the
// dialog: the dialog goes when the window closes. (After the room's own
// close no dialog opens at all: see above.)
TEST_F(MainWindowCgiTest, ADialogOpenedWhileTheCloseIsOnItsWayGoesWithTheWindow) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  ZuvVoipMeetingMainWindow* window = OpenHostedMeeting();
  window->didCloseWindow();
  bool went = false;
  OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
    QPointer<zuv::ZuvVoipExitWindow> guard(dialog);
    went = WaitFor([&] { return guard.isNull() || !guard->isVisible(); });
    if (!went)
      guard->cancelButton()->click();
  });
  window->close();
  EXPECT_TRUE(went);
  ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
  EXPECT_EQ(1, delegate_.closes);
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
  EXPECT_TRUE(ControlTypes().empty());
}

// The server hands the host role to Ada while the host's dialog is open:
// the dialog says so and offers only to quit, and its button then leaves
// as a member does. Nothing ends the meeting for everybody.
TEST_F(MainWindowCgiTest, AHostWhoseRoleMovedWhileTheDialogWasOpenLeavesAsAMember) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  SupplyUserInfo(R"([{"vid": "2000", "name": "Ada Lin"}])");
  ZuvVoipMeetingMainWindow* window = OpenHostedMeeting();
  std::string question;
  std::string button;
  bool offers_transfer = true;
  OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
    live()->conference.set_presenter_vid(kAda);
    window->controller()->OnGroupChanged();
    ASSERT_TRUE(dialog->isVisible());
    question = dialog->questionLabel()->text().toStdString();
    button = dialog->exitButton()->text().toStdString();
    offers_transfer = dialog->transferButton()->isVisible() || dialog->hintLabel()->isVisible();
    // The picture once the dialog's layout has followed.
    QCoreApplication::processEvents();
    ui_test::SaveGrab(dialog, "exit_window_role_moved");
    dialog->exitButton()->click();
  });
  window->close();
  EXPECT_EQ("Ada Lin is the host now.", question);
  EXPECT_EQ("Quit meeting", button);
  EXPECT_FALSE(offers_transfer);
  EXPECT_EQ(1, Count("[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave"));
  ASSERT_TRUE(WaitFor([&] { return !stand_in_->Records(kQuitCommand).empty(); }));
  const std::shared_ptr<rapidjson::Document> quit = stand_in_->Records(kQuitCommand).front();
  ASSERT_TRUE((*quit)["data"].HasMember("write_flag"));
  ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
  EXPECT_EQ(1, delegate_.closes);
  EXPECT_EQ(1, Count(std::string(kFarewell) + "quitted the meeting"));
  EXPECT_EQ(0, Count("MeetingService::MeetingControl:")) << Dump();
  EXPECT_TRUE(ControlTypes().empty());
}

// The role passes to Ada and comes back while the dialog is open: the
// dialog is the host's again, and "End meeting" ends the meeting for
// everybody.
TEST_F(MainWindowCgiTest, TheRoleComingBackWhileTheDialogIsOpenGivesTheHostsDialogBack) {
  hooks_.run_exit_dialog = nullptr;
  StartMainClient(R"({"data": {"HasReadConferenceQuitTips": true}})");
  ZuvVoipMeetingMainWindow* window = OpenHostedMeeting();
  std::string question;
  std::string button;
  bool offers_transfer = false;
  OnExitDialog([&](zuv::ZuvVoipExitWindow* dialog) {
    live()->conference.set_presenter_vid(kAda);
    window->controller()->OnGroupChanged();
    live()->conference.set_presenter_vid(kSelfVid);
    window->controller()->OnGroupChanged();
    question = dialog->questionLabel()->text().toStdString();
    button = dialog->exitButton()->text().toStdString();
    offers_transfer = dialog->transferButton()->isVisible() && dialog->hintLabel()->isVisible() &&
                      dialog->titleLabel()->isVisible();
    dialog->exitButton()->click();
  });
  window->close();
  EXPECT_EQ("End the meeting?", question);
  EXPECT_EQ("End meeting", button);
  EXPECT_TRUE(offers_transfer);
  ASSERT_TRUE(WaitFor([&] { return window_.isNull(); })) << Dump();
  EXPECT_EQ(std::vector<uint32_t>{6}, ControlTypes());
  EXPECT_EQ(1, Count(std::string(kFarewell) + "Meeting ended"));
}

}  // namespace
}  // namespace meeting_ui_test
