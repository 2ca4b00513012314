// The meeting window's controller over the real services of the registry:
// the room of the stand-in signalling server is joined through the meeting
// service, and what the room logic reports reaches the window's observers
// through the controller.

#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/meeting/test/stand_in_meeting.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "meeting_model.pb.h"
#include "network/loopback_peers_test_util.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/base/toast_widget2.h"
#include "ui/main/zuv_main_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/main_controller_test_peer.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace meeting_ui_test {
namespace {

// The signalling session's account is the logged-in user.

std::string Ticket(int32_t room_id) {
  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("srv-group");
  ticket.set_routeid(77);
  ticket.set_roomid(room_id);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

class MainControllerStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(meeting_.SetUp(
        meeting_test::StandInMeeting::Options(),
        [this](const std::function<bool()>& done) { return Pump(done); }, mock_.task_runner()));
    ASSERT_TRUE(meeting_.peer().ControlOk(Room(4, {kAda})));
  }
  void TearDown() override {
    window_.reset();
    meeting_.TearDown(mock_.task_runner());
  }

  // The stand-in's room: the user and |members| in the room at |sync_seq|.
  static std::string Room(int sync_seq, const std::vector<uint64_t>& members) {
    std::string list;
    int member_id = 4;
    for (uint64_t vid : members) {
      list += std::string(list.empty() ? "" : ", ") + R"({"vid": )" + std::to_string(vid) +
              R"(, "memberId": )" + std::to_string(member_id) + R"(, "uuid": )" +
              std::to_string(70 + member_id) + "}";
      ++member_id;
    }
    return R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": )" +
           std::to_string(kAccountVid) + R"(, "memberId": 3}, "members": [)" + list +
           R"(], "sync_seq": )" + std::to_string(sync_seq) + "}";
  }
  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  meeting::MeetingService* service() { return meeting::MeetingService::GetInstance(); }
  bool Heard(const std::string& event) const {
    return std::find(journal_.begin(), journal_.end(), event) != journal_.end();
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  meeting_test::StandInMeeting meeting_;
  std::unique_ptr<zuv::ZuvVoipMeetingMainWindow> window_;
  Journal journal_;
};

TEST_F(MainControllerStandInTest, TheRoomsEventsReachTheWindowsObserversThroughTheController) {
  // The window of the meeting about to be joined, over the service's record.
  service()->SwitchVoipInterface(meeting::VoipType::kLumora);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = service()->GetMeetingInfo();
  window_ = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
  std::shared_ptr<zuv::MainController> controller = window_->controller();
  JournalMeetingObserver layout(&journal_, "layout");
  JournalMemberObserver ada_tile(&journal_, "ada-tile");
  JournalMemberObserver bo_tile(&journal_, "bo-tile");
  controller->addMeetingObserver(&layout);
  controller->addMemberObserver(kAda, &ada_tile);
  controller->addMemberObserver(kBo, &bo_tile);

  int joined = -1;
  ASSERT_EQ(0, service()->Join(Ticket(901), meeting::VoipType::kLumora,
                               [&joined](int code, const std::shared_ptr<meeting::MeetingInfo>&) {
                                 joined = code;
                               }));
  ASSERT_TRUE(Pump([&] { return joined == 0 && Heard("layout joined 2000"); }));
  EXPECT_TRUE(Heard("layout group"));

  // The record the window shows is the service's: the models see the room.
  zuv::UiMeeting meeting = controller->meeting();
  EXPECT_EQ("voip-stand-in", meeting.groupId());
  ASSERT_NE(nullptr, meeting.self());
  EXPECT_EQ(kAccountVid, meeting.self()->Vid());
  EXPECT_EQ(2u, meeting.membersEnterMeetingCount());

  // However often the room tells of Ada's join (enter answer, member
  // syncs), she carries one bridge, and a member event the room raises on
  // her reaches her tile once.
  std::shared_ptr<meeting::MeetingMember> ada = meeting.meetingMembers().at(kAda);
  EXPECT_TRUE(Heard("ada-tile status <-10"));
  EXPECT_EQ(1u, ada->listeners().slot_count());
  journal_.clear();
  ada->listeners().NotifyObservers(&meeting::MemberListener::OnMuteChanged, false);
  EXPECT_EQ((Journal{"layout mute 2000 0", "ada-tile mute 0"}), journal_);

  // Bo enters the room; the next member sync brings him, and his tile
  // hears his events from then on.
  ASSERT_TRUE(meeting_.peer().ControlOk(Room(6, {kAda, kBo})));
  journal_.clear();
  ASSERT_TRUE(Pump([&] {
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
    return Heard("layout joined 3000");
  }));
  std::shared_ptr<meeting::MeetingMember> bo = controller->meeting().meetingMembers().at(kBo);
  EXPECT_EQ(1u, bo->listeners().slot_count());
  journal_.clear();
  bo->listeners().NotifyObservers(&meeting::MemberListener::OnVolumeChanged, 30u);
  EXPECT_EQ((Journal{"layout volume 3000 30", "bo-tile volume 30"}), journal_);

  // Leaving: the room tells of the own exit; nothing reaches a dead window.
  std::vector<int> left;
  service()->Leave(100, [&left](int code) { left.push_back(code); });
  ASSERT_TRUE(Pump([&] { return !left.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, left);
  controller.reset();
  window_.reset();
  EXPECT_EQ(nullptr, zuv::MainController::instance());
}

// A document picked while the user's own screen is shared: the screen
// share ends properly first (the room's end message, the window's end
// without the "Sharing stopped" tip), and only then does the upload frame
// show, with the room's share slot free for the document.
TEST_F(MainControllerStandInTest, ADocumentDuringTheUsersScreenShareEndsTheScreenShareFirst) {
  ASSERT_TRUE(meeting_.peer().ControlOk(R"({"op": "share", "pages": ["p1.png"]})"));
  service()->SwitchVoipInterface(meeting::VoipType::kLumora);
  zuv::ZuvVoipMeetingMainWindowShowOptions options;
  options.meetingInfo = service()->GetMeetingInfo();
  window_ = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
  std::shared_ptr<zuv::MainController> controller = window_->controller();
  JournalMeetingObserver layout(&journal_, "layout");
  controller->addMeetingObserver(&layout);
  int joined = -1;
  ASSERT_EQ(0, service()->Join(Ticket(902), meeting::VoipType::kLumora,
                               [&joined](int code, const std::shared_ptr<meeting::MeetingInfo>&) {
                                 joined = code;
                               }));
  ASSERT_TRUE(Pump([&] { return joined == 0 && Heard("layout joined 2000"); }));
  ASSERT_TRUE(window_->mainWidget);

  // The user's own screen share, as the share button starts it.
  zuv::MainControllerTestPeer::MarkOwnScreenShareStarted(controller.get());
  ASSERT_TRUE(service()->ScreenShareStart("Desktop"));
  ASSERT_TRUE(Pump([&] { return controller->isSharingScreen(); }));
  ASSERT_EQ(zuv::ZuvMainFrame::kShareScreen, window_->mainWidget->currentFrameKind());

  base::ScopedTempDir files;
  ASSERT_TRUE(files.CreateUniqueTempDir());
  const QString path = QString::fromStdString(files.GetPath().value() + "/deck.pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(4096));
  file.close();
  controller->selectedDocumentPath = path;
  journal_.clear();
  controller->doShareSelectDoc();
  // The screen share ended at the room and in the window, quietly.
  const std::string self = std::to_string(kAccountVid);
  EXPECT_TRUE(Heard("layout screen-end " + self)) << testing::PrintToString(journal_);
  EXPECT_FALSE(controller->isSharingScreen());
  EXPECT_FALSE(window_->suppressShareStoppedTip);
  zuv::ToastWidget2* toast = zuv::ToastWidget2::toastAt(zuv::ToastWidget2::POSITION_CENTER);
  EXPECT_FALSE(toast && toast->isVisible() && toast->text() == "Sharing stopped");
  EXPECT_EQ(0, service()->CurrentShareState());
  // The upload frame follows on a later turn of the loop.
  ASSERT_TRUE(Pump([&] {
    QCoreApplication::processEvents();
    return window_->mainWidget->currentFrameKind() == zuv::ZuvMainFrame::kUploadDocument;
  }));
  // The room takes the document now.
  meeting::voipsdk::cgi::pb::DSFileInfo deck;
  deck.set_type("pdf");
  deck.set_name("deck.pdf");
  EXPECT_TRUE(service()->DocShareStart(deck));
  controller->removeMeetingObserver(&layout);
  controller.reset();
  window_.reset();
}

}  // namespace
}  // namespace meeting_ui_test
