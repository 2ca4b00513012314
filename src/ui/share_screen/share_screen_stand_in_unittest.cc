// The user's own screen share in the meeting window, over the real
// services against the stand-in signalling server: the window hides behind
// the mini share-screen window, whose stop button (or the sharing layout's,
// after switching back) ends the share at the room; and the mini window's
// one owner is Qt's delete-on-close.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/meeting/test/stand_in_meeting.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "meeting_model.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "network/loopback_peers_test_util.h"
#include "ui/component/video_render_widget.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/main_controller_test_peer.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/share_screen/mini_share_screen.h"
#include "ui/share_screen/zuv_voip_screen_layout.h"
#include "ui/test/ui_test_util.h"

namespace meeting_ui_test {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;


std::string Ticket() {
  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("srv-group");
  ticket.set_routeid(77);
  ticket.set_roomid(903);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

class ShareScreenStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    // A share error would open a modal box; a test reads it instead.
    hooks_.show_message_box = [this](QWidget*, const QString& title, const QString& text, int) {
      boxes_.push_back(title.toStdString() + ": " + text.toStdString());
    };
    hooks_.exit_application = [](int) {};
    zuv::ZuvVoipMeetingMainWindow::setHooksForTesting(&hooks_);
    ASSERT_TRUE(meeting_.SetUp(
        meeting_test::StandInMeeting::Options(),
        [this](const std::function<bool()>& done) { return Pump(done); }, mock_.task_runner()));
    // The room takes share requests.
    ASSERT_TRUE(meeting_.peer().ControlOk(R"({"op": "share", "pages": ["p1.png"]})"));
    ASSERT_TRUE(meeting_.peer().ControlOk(
        std::string(R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": )") +
        std::to_string(kAccountVid) + R"(, "memberId": 3}, "members": [{"vid": )" + std::to_string(kAda) +
        R"(, "memberId": 4, "uuid": 74}], "sync_seq": 4})"));
  }
  void TearDown() override {
    window_.reset();
    Pump([] { return true; });
    meeting_.TearDown(mock_.task_runner());
    zuv::ZuvVoipMeetingMainWindow::stopForcedExitForTesting();
    zuv::ZuvVoipMeetingMainWindow::setHooksForTesting(nullptr);
    EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
  }

  // Runs the client's tasks and Qt's events, deferred deletions included,
  // until |done|.
  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(
        [&] {
          QCoreApplication::processEvents();
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return done();
        },
        mock_.task_runner());
  }
  meeting::MeetingService* service() { return meeting::MeetingService::GetInstance(); }

  // The window joined to the stand-in's room; the user's own screen share
  // started as the share button starts it, and its first data reported by
  // the media side: the window hides behind the mini window.
  void JoinAndShareTheScreen() {
    service()->SwitchVoipInterface(meeting::VoipType::kLumora);
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = service()->GetMeetingInfo();
    window_ = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
    window_->show();
    int joined = -1;
    ASSERT_EQ(0, service()->Join(Ticket(), meeting::VoipType::kLumora,
                                 [&joined](int code, const std::shared_ptr<meeting::MeetingInfo>&) {
                                   joined = code;
                                 }));
    ASSERT_TRUE(Pump([&] { return joined == 0; }));
    std::shared_ptr<zuv::MainController> controller = window_->controller();
    zuv::MainControllerTestPeer::MarkOwnScreenShareStarted(controller.get());
    ASSERT_TRUE(service()->ScreenShareStart("Desktop"));
    ASSERT_TRUE(Pump([&] { return controller->isSharingScreen(); }));
    ASSERT_TRUE(ScreenShareMessages().empty() || ScreenShareMessages().back() == rkv::SHARE_DOC_STATE_SCREEN_START);
    controller->OnScreenShareDataReceived(kAccountVid);
    ASSERT_TRUE(window_->miniShareScreen());
    mini_ = window_->miniShareScreen();
    EXPECT_TRUE(mini_->isVisible());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(kAccountVid, mini_->sharedVid());
  }

  // The types of the share messages the stand-in received from the user,
  // in order.
  std::vector<int> ScreenShareMessages() {
    std::vector<int> types;
    for (const test::FrameRecord& frame : meeting_.peer().Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      if (cmd == frame.head.end() || cmd->second != "5")
        continue;
      rkv::CSSyncReq request;
      rkv::ZhmMsgOpLog log;
      if (!request.ParseFromString(frame.request) || !log.ParseFromString(request.oplog()))
        continue;
      for (const rkv::ZhmMsgItem& item : log.msglist()) {
        rkv::MsgShareDocState state;
        if (item.msgtype() == rkv::EM_MSG_ShareDocState && state.ParseFromString(item.msgdata()))
          types.push_back(state.type());
      }
    }
    return types;
  }
  // The room and the window are done with the user's screen share.
  void ExpectTheShareEnded() {
    EXPECT_TRUE(Pump([&] {
      const std::vector<int> types = ScreenShareMessages();
      return !types.empty() && types.back() == rkv::SHARE_DOC_STATE_SCREEN_END;
    })) << testing::PrintToString(ScreenShareMessages());
    EXPECT_EQ(0, service()->CurrentShareState());
    EXPECT_TRUE(Pump([&] { return mini_.isNull(); }));
    EXPECT_EQ(nullptr, window_->miniShareScreen());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->controller()->isSharingScreen());
    EXPECT_NE(zuv::ZuvMainFrame::kShareScreen, window_->mainWidget->currentFrameKind());
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  meeting_test::StandInMeeting meeting_;
  zuv::ZuvVoipMeetingMainWindow::Hooks hooks_;
  std::vector<std::string> boxes_;
  std::unique_ptr<zuv::ZuvVoipMeetingMainWindow> window_;
  QPointer<zuv::MiniShareScreen> mini_;
};

TEST_F(ShareScreenStandInTest, TheMiniWindowsStopButtonEndsTheShareAtTheRoom) {
  JoinAndShareTheScreen();
  ASSERT_FALSE(mini_.isNull());
  ui_test::SaveGrab(mini_.data(), "mini_share_screen_sharing");
  QTest::mouseClick(mini_->stopButton(), Qt::LeftButton);
  ExpectTheShareEnded();
}

TEST_F(ShareScreenStandInTest, BackInTheWindowTheLayoutsStopButtonEndsTheShare) {
  JoinAndShareTheScreen();
  ASSERT_FALSE(mini_.isNull());
  QTest::mouseClick(mini_->switchBackButton(), Qt::LeftButton);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(mini_->isVisible());
  auto* layout = qobject_cast<zuv::ZuvVoipScreenLayout*>(window_->mainWidget->currentFrame());
  ASSERT_TRUE(layout);
  // The user's own presentation: the notice and the stop button.
  EXPECT_TRUE(layout->selfWidget()->isVisible());
  EXPECT_TRUE(layout->stopButton()->isVisible());
  EXPECT_FALSE(layout->showArea()->isVisible());
  window_->resize(903, 640);
  ui_test::SaveGrab(window_.get(), "screen_layout_own_share_in_window");
  // The title bar's mini-window button goes back to the mini window.
  window_->switchToMiniShareScreen();
  EXPECT_TRUE(mini_->isVisible());
  EXPECT_FALSE(window_->isVisible());
  QTest::mouseClick(mini_->switchBackButton(), Qt::LeftButton);
  ASSERT_TRUE(window_->isVisible());
  QTest::mouseClick(layout->stopButton(), Qt::LeftButton);
  ExpectTheShareEnded();
}

// One owner: Qt deletes the mini window when it closes, whoever closes it;
// the meeting window only loses sight of it.
TEST_F(ShareScreenStandInTest, TheMiniWindowHasOneOwnerWhoeverClosesIt) {
  JoinAndShareTheScreen();
  ASSERT_FALSE(mini_.isNull());
  // Closed on its own while the share goes on: gone, and the next screen
  // data brings a new one.
  mini_->close();
  ASSERT_TRUE(Pump([&] { return mini_.isNull(); }));
  EXPECT_EQ(nullptr, window_->miniShareScreen());
  window_->controller()->OnScreenShareDataReceived(kAccountVid);
  ASSERT_TRUE(window_->miniShareScreen());
  mini_ = window_->miniShareScreen();
  EXPECT_TRUE(mini_->isVisible());
  // The meeting window goes first: the mini window goes with it at once,
  // not on a later turn of the loop that a quitting program never takes;
  // the deletion its closing posted is dropped.
  window_.reset();
  EXPECT_TRUE(mini_.isNull());
  EXPECT_TRUE(Pump([] { return true; }));
}

}  // namespace
}  // namespace meeting_ui_test
