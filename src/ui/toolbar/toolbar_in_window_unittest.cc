// The toolbar in the real meeting window over the registry's meeting
// service, the stand-in main client and the stand-in CGI server (over TLS
// under a test authority, client thread 7 on the test's loop): mouse
// clicks on its buttons open the main client's share pickers, send the own
// microphone and camera requests to the CGI server, and leave the meeting
// through the window's close.

#include <signal.h>

#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/bind.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "login/session/key_session_test_util.h"
#include "meeting_cgi.pb.h"
#include "main/proc_life_delegate.h"
#include "network/builtin_root_certificates.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "ui/main/zuv_voip_exit_window.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/base/toast_widget2.h"
#include "ui/test/ui_test_util.h"
#include "ui/toolbar/zuv_invite_popup_menu.h"
#include "ui/toolbar/zuv_toolbar_widget.h"
#include "ui/widgets/toolbar_button.h"
#include "utils/ipc/test/main_client_stand_in.h"
#include "utils/join_meeting/join_in_meeting.h"

namespace meeting_ui_test {
namespace {

using meeting::MemberStatus;
using zuv::ZuvVoipMeetingMainWindow;

constexpr char kControlAckCgi[] = "CMD_MEETING_RKV_CONTROL_ACK";

struct Closes : zuv::ProcLifeDelegate {
  void OnCloseWindow() override { ++count; }
  void OnPCLogout() override {}
  int count = 0;
};

// The application's answer to a logout, as the program's: its quit task
// on client thread 0 leaves the meeting and, once the room has answered,
// ends Qt's loop. (The IPC loop stays up here for the test's checks.)
class QuittingApplication : public zuv::ProcLifeDelegate {
 public:
  void set_joiner(JoinInMeeting* joiner) { joiner_ = joiner; }
  void OnCloseWindow() override {}
  void OnPCLogout() override {
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&QuittingApplication::Quit, base::Unretained(this)));
  }
  bool quit() const { return quit_; }

 private:
  void Quit() {
    joiner_->TryLeaveMeeting();
    joiner_->RunWhenLeft(base::Bind(&QuittingApplication::Finish, base::Unretained(this)));
  }
  void Finish() {
    quit_ = true;
    QCoreApplication::quit();
  }

  JoinInMeeting* joiner_ = nullptr;
  bool quit_ = false;
};

class ToolBarInWindowTest : public MeetingServiceFixture {
 protected:
  void SetUp() override {
    // As the runtime does: a peer that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    hooks_.run_exit_dialog = [](QWidget*, int) { return -1; };
    hooks_.show_message_box = [](QWidget*, const QString&, const QString&, int) {};
    hooks_.exit_application = [](int) {};
    ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
    ASSERT_TRUE(peer_.Start());
    // The CGI road of the account: keys, the dispatcher, the stand-in.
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
    delete window_.data();
    ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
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
  // The CGIs the stand-in finished reading, by name.
  std::vector<std::string> Cgis() {
    std::vector<std::string> names;
    for (const auto& seen : cgi_server_.Requests())
      names.push_back(seen.cgi);
    return names;
  }
  int CountCgi(const std::string& name) {
    int count = 0;
    for (const std::string& cgi : Cgis())
      count += cgi == name ? 1 : 0;
    return count;
  }

  // A started video meeting of Ada's with the user in it.
  ZuvVoipMeetingMainWindow* Open(size_t members = 2, uint64_t qdx_meeting_id = 880123) {
    auto record = live();
    record->members[kSelfVid] = MakeMember(kSelfVid, MemberStatus::kInRoom, 2);
    if (members > 1)
      record->members[kAda] = MakeMember(kAda, MemberStatus::kInRoom, 2);
    record->conference.set_presenter_vid(kAda);
    record->start_now = true;
    record->creator = kAda;
    record->meeting_type = 1;
    record->topic = "Weekly";
    record->voip_group_id = "group-ui";
    record->conference.set_qdx_meeting_id(qdx_meeting_id);
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = record;
    window_ = new ZuvVoipMeetingMainWindow(options);
    window_->setStyleSheet(ui_test::DarkStyleSheet());
    window_->setProcLifeDelegate(&closes_);
    window_->resize(903, 720);
    window_->show();
    window_->controller()->OnGroupChanged();
    return window_.data();
  }
  // A real mouse click on the round part of a toolbar button.
  void Click(const char* name) {
    ToolBarButton* button = window_->toolBar->findChild<ToolBarButton*>(name);
    ASSERT_TRUE(button) << name;
    QPushButton* icon = button->findChild<QPushButton*>("icon");
    ASSERT_TRUE(icon) << name;
    ASSERT_TRUE(icon->isVisible() && icon->isEnabled()) << name;
    QTest::mouseClick(icon, Qt::LeftButton, Qt::NoModifier, icon->rect().center());
  }
  ipc::test::MainClientStandIn* MainClient() { return peer_.stand_in(); }
  // The captured lines that mention |text|, for failure messages.
  std::string Lines(const std::string& text) const {
    std::string all;
    for (const ScopedLogCapture::Line& line : log_.lines()) {
      if (line.message.find(text) != std::string::npos)
        all += line.message + "\n";
    }
    return all;
  }

  ZuvVoipMeetingMainWindow::Hooks hooks_;
  network::test::TestAuthority authority_;
  protocol::test::CgiServerPeer cgi_server_;
  login_test::ServerIo io_;
  MainClientPeer peer_;
  Closes closes_;
  QPointer<ZuvVoipMeetingMainWindow> window_;
  ScopedLogCapture log_;
};

TEST_F(ToolBarInWindowTest, TheToolbarReplacesTheStripAndLooksRight) {
  ZuvVoipMeetingMainWindow* window = Open();
  ASSERT_TRUE(window->toolBar);
  EXPECT_EQ(window->toolBar, window->controller()->getToolBarWidget());
  EXPECT_EQ(nullptr, window->findChild<QWidget*>("tool_bar_area"));
  EXPECT_EQ("Exit", static_cast<ToolBarButton*>(window->toolBar->findButton("exit_button"))->text());
  EXPECT_EQ("Participant", static_cast<ToolBarButton*>(window->toolBar->findButton("manage_button"))->text());
  // Two members: the invite panel stays hidden.
  EXPECT_FALSE(window->inviteShareWidget()->isVisible());
  // The bar runs along the window's bottom edge, as wide as the window.
  EXPECT_TRUE(window->toolBar->isVisible());
  EXPECT_EQ(window->height(), window->toolBar->mapTo(window, QPoint(0, window->toolBar->height())).y());
  EXPECT_EQ(window->width(), window->toolBar->width());
  EXPECT_GE(window->toolBar->height(), 52 + 8 + 12);
  ui_test::SaveGrab(window, "toolbar_in_window");
}

TEST_F(ToolBarInWindowTest, AloneTheUserSeesTheInvitePanelAboveTheToolbar) {
  ZuvVoipMeetingMainWindow* window = Open(1);
  EXPECT_TRUE(window->inviteShareWidget()->isVisible());
  ui_test::SaveGrab(window, "toolbar_in_window_alone");
  // Sending the meeting into a chat from the toolbar's menu hides the panel.
  window->toolBar->inviteMenu()->sendAction()->trigger();
  EXPECT_FALSE(window->inviteShareWidget()->isVisible());
  EXPECT_TRUE(MainClient()->WaitForPackages("lumora_selectConversations", 1));
}

TEST_F(ToolBarInWindowTest, ClicksReachTheMainClientAndTheMeetingService) {
  Open();
  // Screen sharing: the main client's window picker, told to leave this
  // window out.
  Click("share_screen_button");
  ASSERT_TRUE(MainClient()->WaitForPackages("lumora_showSelectWindow", 1));
  std::shared_ptr<rapidjson::Document> picker = MainClient()->Records("lumora_showSelectWindow").front();
  ASSERT_TRUE(picker->HasMember("data"));
  EXPECT_TRUE((*picker)["data"].HasMember("except_window"));
  // Its answer (the first X screen) is read and handed to the meeting service.
  ASSERT_TRUE(PumpUntil([this] { return log_.Contains(logging::LOG_WARNING, "mac ipc rcv: window_id[0], device_id[1]"); }));
  // Document presentation: the main client's document picker.
  Click("share_docs_button");
  ASSERT_TRUE(MainClient()->WaitForPackages("lumora_selectDocuments", 1));

  // The microphone: muting asks the server first (PV control), and once
  // granted the change is acknowledged.
  window_->toolBar->setVoiceButtonOpen(true);
  Click("voice_button");
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "ControlSetMuteWithAck， is_mute:1 first_control:1"));
  ASSERT_TRUE(PumpUntil([this] { return CountCgi(kControlCgi) == 1 && CountCgi(kControlAckCgi) == 1; }))
      << testing::PrintToString(Cgis()) << Lines("ontrol") << Lines("CGI") << Lines("cgi");
  // The camera: closing it likewise.
  window_->toolBar->setVideoButtonOpen(true);
  Click("video_button");
  ASSERT_TRUE(PumpUntil([this] { return CountCgi(kControlCgi) == 2 && CountCgi(kControlAckCgi) == 2; }))
      << testing::PrintToString(Cgis());

  // Exit: the window leaves the meeting, tells the main client and closes.
  Click("exit_button");
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[UI] ZuvVoipMeetingMainWindow::onQuitMeeting Presenter Leave"));
  ASSERT_TRUE(MainClient()->WaitForPackages("lumora_rwConferenceQuitKey", 1));
  ASSERT_TRUE(PumpUntil([this] { return window_.isNull(); }));
  EXPECT_EQ(1, closes_.count);
}

// The main client logs out while the host has the end-meeting dialog open:
// the application quits as it does without the dialog, and the meeting is
// not ended for everybody on the way.
TEST_F(ToolBarInWindowTest, ALogoutWhileTheHostHasTheEndMeetingDialogOpenEndsTheMeetingForNobody) {
  hooks_.run_exit_dialog = nullptr;
  ZuvVoipMeetingMainWindow* window = Open();
  live()->conference.set_presenter_vid(kSelfVid);
  window->controller()->OnGroupChanged();
  // The joiner hears the main client's logout and tells the application.
  QuittingApplication application;
  JoinInMeeting joiner(&application);
  application.set_joiner(&joiner);
  constexpr int kTimedOut = 78;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kTimedOut); });
  deadline.start(kWaitMs);
  bool dialog_open = false;
  QTimer::singleShot(0, window, [&] {
    QTimer::singleShot(0, window, [&] {
      auto* dialog = window->findChild<zuv::ZuvVoipExitWindow*>();
      dialog_open = dialog && dialog->isVisible();
      // Thread 0's tasks run inside the dialog's loop, as in the program.
      EXPECT_TRUE(MainClient()->ControlOk(R"({"op":"logout"})"));
      EXPECT_TRUE(PumpUntil([&] { return application.quit(); }));
    });
    window->close();
  });
  EXPECT_EQ(0, QCoreApplication::exec());
  deadline.stop();
  EXPECT_TRUE(dialog_open);
  EXPECT_TRUE(log_.Contains(logging::LOG_WARNING, "[logic] Observe NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT"));
  EXPECT_EQ(-1, window->exitWindowResult());
  EXPECT_FALSE(window->isQuitInProgress());
  EXPECT_FALSE(log_.Contains(logging::LOG_WARNING, "MeetingService::MeetingControl:control_type: 6"))
      << Lines("MeetingControl");
  // A later request reaches the server after any sent before it: no
  // request to close the meeting came before.
  window->toolBar->inviteMenu()->copyAction()->trigger();
  ASSERT_TRUE(PumpUntil([this] { return CountCgi("CMD_MEETING_GET_SHARE_URL") == 1; }))
      << testing::PrintToString(Cgis());
  for (const auto& seen : cgi_server_.Requests()) {
    if (seen.cgi != kControlCgi)
      continue;
    meeting::cgi::pb::PVControlReq request;
    ASSERT_TRUE(request.ParseFromString(seen.plain));
    EXPECT_NE(6u, request.control_type()) << request.ShortDebugString();
  }
}

TEST_F(ToolBarInWindowTest, TheInvitationIsCopiedOnceItsLinkArrives) {
  ZuvVoipMeetingMainWindow* window = Open();
  QApplication::clipboard()->setText("before");
  window->toolBar->inviteMenu()->copyAction()->trigger();
  // Nothing is claimed before the server's answer.
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  EXPECT_TRUE(!toast || toast->text() != "Copy successful");
  ASSERT_TRUE(PumpUntil([] { return QApplication::clipboard()->text().contains("https://meeting.test/j/880123"); }))
      << testing::PrintToString(Cgis());
  toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  ASSERT_TRUE(toast);
  EXPECT_EQ("Copy successful", toast->text());
  EXPECT_EQ(1, CountCgi("CMD_MEETING_GET_SHARE_URL"));
}

TEST_F(ToolBarInWindowTest, ARefusedLinkCopiesNothingAndSaysSo) {
  // The stand-in refuses meeting id 0.
  ZuvVoipMeetingMainWindow* window = Open(2, /*qdx_meeting_id=*/0);
  QApplication::clipboard()->setText("before");
  window->toolBar->inviteMenu()->copyAction()->trigger();
  ASSERT_TRUE(PumpUntil([] {
    zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
    return toast && toast->text() == "Copy failed. Try again later.";
  })) << testing::PrintToString(Cgis());
  EXPECT_EQ(1, CountCgi("CMD_MEETING_GET_SHARE_URL"));
  EXPECT_EQ("before", QApplication::clipboard()->text());
}

}  // namespace
}  // namespace meeting_ui_test
