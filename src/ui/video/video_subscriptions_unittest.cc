// The grid's video subscriptions over the real services: the room of the
// stand-in signalling server is joined through the meeting service, and the
// subscriptions the grid makes are checked as the server decoded them.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/notification/notification_service_impl.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/room/voip_member.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "logic/voiptalk/meeting/test/stand_in_meeting.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "meeting_model.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "network/loopback_peers_test_util.h"
#include "ui/main_controller/main_controller.h"
#include "ui/video/video_test_util.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"

namespace zuv {
namespace {

namespace rkv = ::meeting::voipsdk::cgi::pb;

constexpr uint64_t kAccountVid = 1688850001ULL;
// Six others on the stage: with the user, seven tiles in three rows.
constexpr int kOthers = 6;
constexpr uint64_t kFirstOther = 2000;
constexpr uint32_t kFirstUuid = 75;  // the stand-in's uuid of the first other member

std::string Ticket(int32_t room_id) {
  meeting::model::pb::PVMergeSdkBuff ticket;
  ticket.set_servergroupid("srv-group");
  ticket.set_routeid(77);
  ticket.set_roomid(room_id);
  ticket.set_roomkey(5555);
  return ticket.SerializeAsString();
}

class VideoSubscriptionStandInTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(meeting_.SetUp(
        meeting_test::StandInMeeting::Options(),
        [this](const std::function<bool()>& done) { return Pump(done); }, mock_.task_runner()));

    std::string list;
    for (int i = 0; i < kOthers; ++i) {
      list += std::string(list.empty() ? "" : ", ") + R"({"vid": )" + std::to_string(kFirstOther + i) +
              R"(, "memberId": )" + std::to_string(4 + i) + R"(, "uuid": )" +
              std::to_string(kFirstUuid + i) + "}";
    }
    ASSERT_TRUE(meeting_.peer().ControlOk(R"({"op": "room", "group_id": "voip-stand-in", "self": {"vid": )" +
                                std::to_string(kAccountVid) + R"(, "memberId": 3}, "members": [)" + list +
                                R"(], "sync_seq": 4})"));
    service()->SwitchVoipInterface(meeting::VoipType::kLumora);
    int joined = -1;
    ASSERT_EQ(0, service()->Join(Ticket(901), meeting::VoipType::kLumora,
                                 [&joined](int code, const std::shared_ptr<meeting::MeetingInfo>&) {
                                   joined = code;
                                 }));
    ASSERT_TRUE(Pump([&] {
      mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(200));
      return joined == 0 && service()->GetMeetingInfo()->members.size() == kOthers + 1;
    }));
    OnStage();
    controller_ = std::make_shared<MainController>(service()->GetMeetingInfo());
  }
  void TearDown() override {
    stage_.reset();
    controller_.reset();
    meeting_.TearDown(mock_.task_runner());
  }

  // The stand-in's member records name no stage state, and each member
  // sync copies them in again: the test puts everyone on the stage before
  // each step, as the server's records would.
  void OnStage() {
    for (auto& entry : service()->GetMeetingInfo()->members)
      static_cast<meeting::VoipMember*>(entry.second.get())->group_member.set_conference_ability_flag(2);
  }
  bool Pump(const std::function<bool()>& done) { return network::test::PumpUntil(done, mock_.task_runner()); }
  meeting::MeetingService* service() { return meeting::MeetingService::GetInstance(); }

  // The subscriptions (431) the server decoded so far.
  std::vector<rkv::CSSubscribeLargeVideoReq> Subscriptions() {
    std::vector<rkv::CSSubscribeLargeVideoReq> out;
    for (const test::FrameRecord& frame : meeting_.peer().Frames(1000)) {
      auto cmd = frame.head.find("cmd");
      if (cmd == frame.head.end() || cmd->second != "431")
        continue;
      rkv::CSSubscribeLargeVideoReq request;
      EXPECT_TRUE(request.ParseFromString(frame.request)) << frame.error;
      out.push_back(request);
    }
    return out;
  }
  // Waits for the next subscription and returns it.
  rkv::CSSubscribeLargeVideoReq Next() {
    const size_t wanted = seen_ + 1;
    std::vector<rkv::CSSubscribeLargeVideoReq> all;
    EXPECT_TRUE(Pump([&] {
      all = Subscriptions();
      return all.size() >= wanted;
    }));
    seen_ = all.size();
    return all.empty() ? rkv::CSSubscribeLargeVideoReq() : all.back();
  }
  static std::vector<uint32_t> Small(const rkv::CSSubscribeLargeVideoReq& request) {
    std::vector<uint32_t> out(request.subluuids().begin(), request.subluuids().end());
    std::sort(out.begin(), out.end());
    return out;
  }
  uint32_t UuidOf(uint64_t vid) { return service()->GetMeetingInfo()->members.at(vid)->Uuid(); }

  // The stage as the video widget builds it: the grid in a content widget
  // of a scroll area 200 pixels high whose bars are off.
  void BuildStage() {
    stage_ = std::make_unique<QScrollArea>();
    stage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stage_->setWidgetResizable(true);
    stage_->setFrameShape(QFrame::NoFrame);
    stage_->setFixedSize(900, 200);
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    grid_ = new ZuvVoipVideoItemList(kMainStyle, true);
    grid_->SetMainController(controller_);
    grid_->setScrollArea(stage_.get());
    box->addWidget(grid_);
    box->addStretch();
    stage_->setWidget(content);
    grid_->SetListSize(QSize(900, 600));
    std::vector<std::shared_ptr<meeting::MeetingMember>> members = controller_->meeting().upperMembers();
    grid_->initList(members);
    stage_->show();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage_->verticalScrollBar()->maximum() > 0; }, 60000));
    mock_->RunUntilIdle();
    seen_ = Subscriptions().size();
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  meeting_test::StandInMeeting meeting_;
  video_test::RecordingViewSource views_;
  std::shared_ptr<MainController> controller_;
  std::unique_ptr<QScrollArea> stage_;
  ZuvVoipVideoItemList* grid_ = nullptr;
  size_t seen_ = 0;
};

TEST_F(VideoSubscriptionStandInTest, AScrollSubscribesTheTilesOfTheVisiblePartAtNormalSize) {
  BuildStage();
  ASSERT_EQ(static_cast<size_t>(kOthers + 1), grid_->videoItems().size());
  // Seven tiles of 300 x 169 in three rows; the content is taller than the
  // 200 pixels shown.
  QScrollBar* bar = stage_->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);

  auto wheel = [this] {
    OnStage();
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid_, &event);
  };
  // At the top every tile counts (no tile ends above the visible part).
  bar->setValue(0);
  wheel();
  rkv::CSSubscribeLargeVideoReq top = Next();
  std::vector<uint32_t> everyone;
  for (int i = 0; i < kOthers; ++i)
    everyone.push_back(kFirstUuid + i);
  EXPECT_EQ(everyone, Small(top));
  EXPECT_FALSE(top.has_owneruuid() && top.owneruuid() != 0);

  // At the bottom the first row lies more than a view's height above: its
  // members drop out of the choice.
  bar->setValue(bar->maximum());
  const int top_edge = grid_->parentWidget()->height();
  std::vector<uint32_t> expected;
  for (ZuvVoipVideoItem* tile : grid_->videoItems()) {
    if (tile->geometry().bottom() >= top_edge - stage_->height() && tile->memberVid() != kAccountVid)
      expected.push_back(UuidOf(tile->memberVid()));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_LT(expected.size(), everyone.size()) << "the first row is out of the choice";
  ASSERT_FALSE(expected.empty());
  wheel();
  EXPECT_EQ(expected, Small(Next()));
}

TEST_F(VideoSubscriptionStandInTest, LargeModeSubscribesTheLargeMemberAtLargeSizeAndLeavingDropsIt) {
  BuildStage();
  ZuvVoipVideoItem* large = grid_->videoItems()[2];
  const uint32_t large_uuid = UuidOf(large->memberVid());

  OnStage();
  large->switchLayoutMode();
  ASSERT_TRUE(grid_->isLargeVideoMode());
  rkv::CSSubscribeLargeVideoReq entering = Next();
  EXPECT_EQ(large_uuid, entering.owneruuid());
  // Entering passes the normal-size choice unchanged: the large member is
  // in it too.
  const std::vector<uint32_t> entering_small = Small(entering);
  EXPECT_NE(entering_small.end(), std::find(entering_small.begin(), entering_small.end(), large_uuid));

  // The large tile's own request takes its member out of the normal size.
  OnStage();
  grid_->onItemRequestVideo(large->memberVid());
  rkv::CSSubscribeLargeVideoReq request = Next();
  EXPECT_EQ(large_uuid, request.owneruuid());
  const std::vector<uint32_t> small = Small(request);
  EXPECT_EQ(small.end(), std::find(small.begin(), small.end(), large_uuid));
  EXPECT_EQ(static_cast<size_t>(kOthers - 1), small.size());

  OnStage();
  large->switchLayoutMode();
  ASSERT_FALSE(grid_->isLargeVideoMode());
  rkv::CSSubscribeLargeVideoReq leaving = Next();
  EXPECT_EQ(0u, leaving.owneruuid());
  EXPECT_EQ(static_cast<size_t>(kOthers), Small(leaving).size());
}

}  // namespace
}  // namespace zuv
