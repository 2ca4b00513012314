// The meeting window over the real services against the stand-in
// signalling server, opened the way the joiner opens it: over the launch
// command's provisional record first, then handed the joined room's record
// (signalNewOptions). What a member sees: the own tile in the grid beside
// the others, the topic, the host and the clock in the title strip, and a
// notice while the signalling link is lost.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_lumora_impl.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/meeting/test/stand_in_meeting.h"
#include "ui/ui_meeting.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "meeting_model.pb.h"
#include "network/loopback_peers_test_util.h"
#include "ui/main/zuv_title_bar_layout.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "ui/main_controller/main_controller.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"
#include "ui/video/zuv_voip_video_widget.h"
#include "ui/widgets/wlabel.h"
#include "voip_app.pb.h"

namespace meeting_ui_test {
namespace {

constexpr char kTopic[] = "Quarterly review";

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string Ticket() {
  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("srv-group");
  ticket.set_routeid(77);
  ticket.set_roomid(902);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

// A video meeting booked by Ada, who hosts it; everybody on the stage.
std::string VideoRoom() {
  meeting::model::pb::MeetingAppoint appoint;
  appoint.set_meeting_id(880077);
  appoint.set_theme(kTopic);
  appoint.set_b_open_video(1);
  appoint.set_creator(kAda);
  const std::string bytes = appoint.SerializeAsString();
  return std::string(R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": )") +
         std::to_string(kAccountVid) + R"(, "memberId": 3, "ability": 2}, "members": [{"vid": )" +
         std::to_string(kAda) + R"(, "memberId": 4, "uuid": 74, "ability": 2}], "sync_seq": 4,)" +
         R"( "presenter": )" + std::to_string(kAda) + R"(, "meeting_info": ")" +
         Hex(bytes) + "\"}";
}

// The launch command of a meeting booked for later, as the main client
// sends it to a member who did not create it.
voipapp::CmdInfo LaunchCommand() {
  voipapp::CmdInfo command;
  voipapp::MeetingInfo* meeting = command.mutable_meeting_info();
  meeting->set_meeting_id(880077);
  meeting->set_meeting_type(2);
  meeting->set_topic(kTopic);
  meeting->add_vid_list(kAccountVid);
  meeting->add_vid_list(kAda);
  meeting->set_default_video_mode(1);
  meeting->set_open_video(true);
  return command;
}

class MeetingWindowStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(meeting_.SetUp(
        meeting_test::StandInMeeting::Options(),
        [this](const std::function<bool()>& done) { return Pump(done); }, mock_.task_runner()));
    ASSERT_TRUE(meeting_.peer().ControlOk(VideoRoom()));
  }
  void TearDown() override {
    window_.reset();
    meeting_.TearDown(mock_.task_runner());
  }

  // Runs the client's tasks, Qt's events and |step| until |done|.
  bool Pump(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    return network::test::PumpUntil(
        [&] {
          QCoreApplication::processEvents();
          if (step)
            step();
          return done();
        },
        mock_.task_runner());
  }
  meeting::MeetingService* service() { return meeting::MeetingService::GetInstance(); }

  // Opens the window over the launch command's record and joins the room;
  // the joined record goes to the window as the joiner hands it over.
  void OpenAndJoin() {
    service()->SwitchVoipInterface(meeting::VoipType::kLumora);
    service()->MakeDummyMeetingInfo(LaunchCommand(), true, meeting::VoipType::kLumora);
    zuv::ZuvVoipMeetingMainWindowShowOptions options;
    options.meetingInfo = service()->GetMeetingInfo();
    window_ = std::make_unique<zuv::ZuvVoipMeetingMainWindow>(options);
    window_->show();
    int joined = -1;
    ASSERT_EQ(0, service()->Join(Ticket(), meeting::VoipType::kLumora,
                                 [this, &joined](int code, const std::shared_ptr<meeting::MeetingInfo>& info) {
                                   joined = code;
                                   if (code != 0 || !window_)
                                     return;
                                   zuv::ZuvVoipMeetingMainWindowShowOptions joined_options;
                                   joined_options.meetingInfo = info;
                                   window_->signalNewOptions(joined_options);
                                 }));
    ASSERT_TRUE(Pump([&] { return joined != -1; }));
    ASSERT_EQ(0, joined);
  }

  std::vector<uint64_t> GridVids() {
    std::vector<uint64_t> vids;
    zuv::ZuvVoipVideoWidget* video = window_ ? window_->currentVideoWidget() : nullptr;
    if (!video || !video->videoGrid())
      return vids;
    for (zuv::ZuvVoipVideoItem* tile : video->videoGrid()->videoItems())
      vids.push_back(tile->memberVid());
    std::sort(vids.begin(), vids.end());
    return vids;
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  meeting_test::StandInMeeting meeting_;
  std::unique_ptr<zuv::ZuvVoipMeetingMainWindow> window_;
};

TEST_F(MeetingWindowStandInTest, TheGridShowsTheUsersOwnTileBesideTheOthers) {
  OpenAndJoin();
  // The room puts the user's own member into the record unannounced; the
  // window learns of it with the joined record.
  const std::vector<uint64_t> both = {kAda, kAccountVid};
  EXPECT_TRUE(Pump([&] { return GridVids() == both; })) << GridVids().size() << " tiles";
  window_->resize(903, 720);
  ui_test::SaveGrab(window_.get(), "meeting_window_stand_in_grid");
}

TEST_F(MeetingWindowStandInTest, TheTitleStripShowsTopicHostAndClockOfTheJoinedMeeting) {
  OpenAndJoin();
  zuv::ZuvTitleBarLayout* strip = window_->titleBarLayout();
  ASSERT_NE(nullptr, strip);
  MutiStyleWLabel* topic = strip->topicLabelForTesting();
  MutiStyleWLabel* host = strip->hostLabelForTesting();
  QLabel* clock = strip->timeLabelForTesting();
  // The clock ticks on Qt's timer once the room's conference record names
  // when the talk began.
  EXPECT_TRUE(Pump([&] { return !clock->isHidden() && !clock->text().isEmpty(); }))
      << clock->text().toStdString();
  EXPECT_TRUE(clock->text().startsWith("00:")) << clock->text().toStdString();
  EXPECT_FALSE(topic->isHidden());
  EXPECT_FALSE(host->isHidden());
  EXPECT_EQ(QString(kTopic), topic->text());
  EXPECT_EQ(QString(kTopic), window_->windowTitle());
  EXPECT_TRUE(host->text().startsWith("Host: ")) << host->text().toStdString();
  // The room names Ada as its host, and the host line follows her.
  EXPECT_TRUE(Pump([&] {
    std::shared_ptr<meeting::MeetingInfo> live = service()->GetMeetingInfo();
    return live && live->conference.presenter_vid() == kAda;
  }));
  const zuv::UiMeeting joined(service()->GetMeetingInfo());
  ASSERT_TRUE(joined.presenter());
  EXPECT_EQ(kAda, joined.presenter()->Vid());
  EXPECT_EQ("Host: " + joined.presenterName(), host->text());
  window_->resize(903, 720);
  ui_test::SaveGrab(window_.get(), "meeting_window_stand_in_title");
}

TEST_F(MeetingWindowStandInTest, LosingTheSignallingLinkShowsANoticeWithinSeconds) {
  OpenAndJoin();
  ASSERT_TRUE(Pump([&] { return GridVids().size() == 2; }));
  EXPECT_EQ(nullptr, window_->linkNotice());
  // A few hellos answered: no notice. The clock moves on only once the
  // answers are in, which a busy machine can take real seconds to bring.
  auto* room = static_cast<meeting::VoipLumoraImpl*>(service()->GetVoipInterface());
  ASSERT_NE(nullptr, room);
  for (int i = 0; i < 12; ++i) {
    mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
    ASSERT_TRUE(Pump([&] { return room->hellos_in_flight_for_testing() == 0; }));
  }
  EXPECT_TRUE(window_->linkNotice() == nullptr || window_->linkNotice()->isHidden());

  // The server goes; the notice comes within the link's watch on the
  // client's clock (one second a step), long before the hello time-out.
  meeting_.peer().Stop();
  int seconds = 0;
  EXPECT_TRUE(Pump(
      [&] { return window_->linkNotice() && !window_->linkNotice()->isHidden(); },
      [&] {
        if (seconds < meeting::VoipLumoraImpl::kHelloTimeoutSeconds) {
          mock_->FastForwardBy(base::TimeDelta::FromSeconds(1));
          ++seconds;
        }
      }));
  EXPECT_LE(seconds, meeting::VoipLumoraImpl::kLinkLostSeconds + 1);
  EXPECT_FALSE(window_->isClosing());
  ASSERT_NE(nullptr, window_->linkNotice());
  EXPECT_EQ("Connection to the meeting server lost. Reconnecting...",
            window_->linkNotice()->text().toStdString());
  window_->resize(903, 720);
  ui_test::SaveGrab(window_.get(), "meeting_window_stand_in_link_lost");
}

}  // namespace
}  // namespace meeting_ui_test
