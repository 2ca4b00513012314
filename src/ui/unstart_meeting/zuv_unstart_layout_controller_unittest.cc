// The tile lists of a meeting not yet started following the room through
// the real meeting service and main controller: only the host gets a tile,
// on the stage or under it, and a host who left goes 3 seconds later.

#include "ui/unstart_meeting/zuv_unstart_layout_controller.h"

#include <memory>
#include <string>
#include <vector>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/component/tiles_test_util.h"
#include "ui/main_controller/main_controller.h"

namespace unstart_test {
namespace {

using meeting::MemberStatus;
using tiles_test::BoxItemList;
using tiles_test::Fields;
using tiles_test::LayoutVids;
using tiles_test::VoipMemberPtr;
using zuv::ZuvUnstartLayoutController;

constexpr uint64_t kSelf = meeting_ui_test::kSelfVid;
constexpr uint64_t kBo = 3000;
constexpr uint64_t kCy = 4000;

// Also keeps which members the list was asked to refresh.
class RecordingList : public BoxItemList {
 public:
  void UpdateMember(const tiles_test::MemberPtr& member, const meeting::LumoraMemberInfo& info) override {
    updates.push_back(std::to_string(member->Vid()) + (info.name.empty() ? "" : " " + info.name));
  }
  std::vector<std::string> updates;
};

class UnstartLayoutControllerTest : public tiles_test::ControllerFixture {
 protected:
  // The logged-in user on the video stage with the camera on: on the stage
  // and not under it.
  VoipMemberPtr Self(uint32_t stage = 2) {
    meeting_ui_test::MemberFields fields;
    fields.vid = kSelf;
    fields.stage = stage;
    fields.camera = true;
    fields.muted = false;
    return meeting_ui_test::MakeMember(fields);
  }
  static VoipMemberPtr OnVideoStage(uint64_t vid) {
    Fields fields;
    fields.vid = vid;
    fields.stage = 2;
    return tiles_test::Member(fields);
  }
  void Make() {
    layout_ = std::make_unique<ZuvUnstartLayoutController>(controller_, &stage_, &under_, nullptr);
  }
  void TearDown() override { layout_.reset(); }

  RecordingList stage_;
  RecordingList under_;
  std::unique_ptr<ZuvUnstartLayoutController> layout_;
};

TEST_F(UnstartLayoutControllerTest, FillsBothListsFromTheMeetingOnce) {
  VoipMemberPtr self = Self();
  VoipMemberPtr bo = tiles_test::Member({kBo, MemberStatus::kWaiting});
  Start({self, bo}, 1, kSelf);
  Make();
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&stage_));
  EXPECT_EQ(std::vector<uint64_t>{kBo}, LayoutVids(&under_));
  EXPECT_EQ(controller_.get(), zuv::MainController::instance());
}

TEST_F(UnstartLayoutControllerTest, WithoutListsNothingIsFilledAndEventsAreHarmless) {
  VoipMemberPtr self = Self();
  Start({self}, 1, kSelf);
  ZuvUnstartLayoutController bare(controller_, nullptr, nullptr, nullptr);
  service()->OnMemberJoinedBatch({self});
  ChangeStage(self, 0);
  ChangeStatus(self, MemberStatus::kLeft);
  Leave(self);
}

TEST_F(UnstartLayoutControllerTest, InABatchOnlyTheHostGetsATile) {
  VoipMemberPtr self = Self();
  Start({self}, 1, kSelf);
  Make();
  stage_.removeMember(kSelf);
  ScopedLogCapture log;
  VoipMemberPtr bo = tiles_test::Member({kBo, MemberStatus::kInRoom, true});
  VoipMemberPtr cy = tiles_test::Member({kCy, MemberStatus::kWaiting});
  live()->members[kBo] = bo;
  live()->members[kCy] = cy;
  service()->OnMemberJoinedBatch({bo, self, cy});
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&stage_));
  EXPECT_TRUE(LayoutVids(&under_).empty());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ZuvUnstartLayoutController vid:3000 Can't join meeting"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ZuvUnstartLayoutController vid:4000 Can't join meeting"));

  // The host off the stage and not gone: under it.
  live()->conference.set_presenter_vid(kBo);
  bo->group_member.set_conference_ability_flag(0);
  service()->OnMemberJoinedBatch({bo});
  EXPECT_EQ(std::vector<uint64_t>{kBo}, LayoutVids(&under_));
  // A host who left gets none.
  live()->conference.set_presenter_vid(kCy);
  cy->group_member.set_status(static_cast<uint32_t>(MemberStatus::kLeft));
  service()->OnMemberJoinedBatch({cy});
  EXPECT_EQ(std::vector<uint64_t>{kBo}, LayoutVids(&under_));
}

TEST_F(UnstartLayoutControllerTest, ABatchStopsWhileTheMeetingHoldsNoRecordOfTheUser) {
  VoipMemberPtr bo = OnVideoStage(kBo);
  Start({bo}, 1, kBo);
  Make();
  stage_.removeMember(kBo);
  service()->OnMemberJoinedBatch({bo});
  EXPECT_TRUE(LayoutVids(&stage_).empty());
  EXPECT_TRUE(LayoutVids(&under_).empty());
}

TEST_F(UnstartLayoutControllerTest, TheHostMovesBetweenTheListsOthersLeaveBoth) {
  VoipMemberPtr self = Self();
  VoipMemberPtr bo = OnVideoStage(kBo);
  Start({self, bo}, 1, kSelf);
  Make();
  ASSERT_EQ(2u, LayoutVids(&stage_).size());
  ASSERT_TRUE(LayoutVids(&under_).empty());

  ChangeStage(self, 0);
  EXPECT_EQ(std::vector<uint64_t>{kBo}, LayoutVids(&stage_));
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  ChangeStage(self, 2);
  EXPECT_EQ(2u, LayoutVids(&stage_).size());
  EXPECT_TRUE(LayoutVids(&under_).empty());

  // A status change of somebody who is not the host takes the tile away.
  ChangeStatus(bo, MemberStatus::kInRoom);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&stage_));

  Leave(self);
  EXPECT_TRUE(LayoutVids(&stage_).empty());
  EXPECT_TRUE(LayoutVids(&under_).empty());
}

TEST_F(UnstartLayoutControllerTest, TheUsersOwnStageEventForTheListItIsInChangesNothing) {
  VoipMemberPtr self = Self();
  Start({self}, 1, kSelf);
  Make();
  stage_.journal.clear();
  // Already on the stage list: no removal and re-adding.
  self->listeners().NotifyObservers(&meeting::MemberListener::OnStageStatusChanged, true);
  EXPECT_TRUE(stage_.journal.empty());
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&stage_));
  // Not yet on the under-stage list: moved there.
  self->group_member.set_conference_ability_flag(0);
  self->listeners().NotifyObservers(&meeting::MemberListener::OnStageStatusChanged, false);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  EXPECT_TRUE(LayoutVids(&stage_).empty());
}

TEST_F(UnstartLayoutControllerTest, AHostWhoLeftUnderTheStageGoesThreeSecondsLater) {
  tiles_test::VirtualDelays delays;
  VoipMemberPtr self = Self();
  Start({self}, 1, kSelf);
  Make();
  ChangeStage(self, 0);
  ASSERT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  EXPECT_EQ(0u, delays.pending());
  ChangeStatus(self, MemberStatus::kLeft);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  delays.Advance(2999);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  delays.Advance(1);
  EXPECT_TRUE(LayoutVids(&under_).empty());
}

TEST_F(UnstartLayoutControllerTest, ARemovalDueAfterTheControllerIsGoneDoesNothing) {
  tiles_test::VirtualDelays delays;
  VoipMemberPtr self = Self();
  Start({self}, 1, kSelf);
  Make();
  ChangeStage(self, 0);
  ChangeStatus(self, MemberStatus::kLeft);
  ASSERT_EQ(1u, delays.pending());
  layout_.reset();
  delays.Advance(3000);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
  // Nor does the room reach it any more.
  ChangeStage(self, 2);
  EXPECT_EQ(std::vector<uint64_t>{kSelf}, LayoutVids(&under_));
}

TEST_F(UnstartLayoutControllerTest, InformationAndDeviceChangesRefreshTheTileOfTheRightList) {
  VoipMemberPtr self = Self();
  VoipMemberPtr bo = tiles_test::Member({kBo, MemberStatus::kWaiting});
  Start({self, bo}, 1, kSelf);
  Make();
  meeting::LumoraMemberInfo info;
  info.name = "Ada";
  ChangeInfo(self, info);
  ChangeInfo(bo, info);
  ChangeMute(bo, true);
  self->listeners().NotifyObservers(&meeting::MemberListener::OnCameraChanged, false);
  EXPECT_EQ((std::vector<std::string>{"1000 Ada", "1000"}), stage_.updates);
  EXPECT_EQ((std::vector<std::string>{"3000 Ada", "3000"}), under_.updates);
}

}  // namespace
}  // namespace unstart_test
