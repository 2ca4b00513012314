// The stage and the list under it, kept in step with the meeting by the
// layout controller and by the stage widget, over the real meeting service
// and the main controller; the 3-second removals run in virtual time.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/component/tiles_test_util.h"
#include "ui/component/voip_layout_controller.h"
#include "ui/component/voip_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/voice/voip_voice_item_list.h"

namespace tiles_test {
namespace {

using meeting::MemberStatus;
using meeting_ui_test::kSelfVid;
using Vids = std::vector<uint64_t>;

constexpr uint32_t kRejected = 1;
constexpr uint32_t kNoAnswer = 2;
constexpr uint32_t kRoomClosed = 1002;

VoipMemberPtr OnStage(uint64_t vid, uint32_t enter = 1) {
  return Member({vid, kIn, false, enter, 0, 2});
}
VoipMemberPtr OffStage(uint64_t vid) {
  return Member({vid, kIn, false, 1, 0, 0});
}

class TestStageWidget : public zuv::ZuvVoipWidget {
 public:
  TestStageWidget(const std::shared_ptr<zuv::MainController>& controller, bool build = true)
      : ZuvVoipWidget(zuv::kMainStyle, controller) {
    if (build)
      initWidget();
  }
  void reSizeVideoArea() override { ++resizes; }
  int resizes = 0;

 protected:
  zuv::ZuvVoipItemList* createItemList() override {
    return new zuv::ZuvVoipVoiceItemList(4, zuv::kMainStyle, true);
  }
};

// The same scenes for the controller over lists of its own and for the
// stage widget.
class StageTest : public ControllerFixture {
 protected:
  void MakeController() {
    top_ = std::make_unique<zuv::ZuvVoipVoiceItemList>(4, zuv::kMainStyle, true);
    bottom_ = std::make_unique<zuv::ZuvVoipUnderMemberItemList>(zuv::kMainStyle);
    layout_ = std::make_unique<zuv::ZuvVoipLayoutController>(controller_, top_.get(), bottom_.get());
  }
  Vids Top() const { return MemberVids(top_.get()); }
  Vids Bottom() const { return MemberVids(bottom_.get()); }

  VirtualDelays delays_;
  std::unique_ptr<zuv::ZuvVoipItemList> top_;
  std::unique_ptr<zuv::ZuvVoipItemList> bottom_;
  std::unique_ptr<zuv::ZuvVoipLayoutController> layout_;
};

TEST_F(StageTest, TheControllerFillsBothListsAndPlacesJoiningMembers) {
  VoipMemberPtr ada = OnStage(kAda);
  Start({ada, OffStage(kBo), Member({kCy, kWaiting})});
  MakeController();
  EXPECT_EQ(Vids{kAda}, Top());
  EXPECT_EQ((Vids{kBo, kCy}), Bottom());

  ScopedLogCapture log;
  Join(OnStage(5000));
  Join(OffStage(6000));
  Join(Member({7000, kLeft, false, 1, 0, 0, kRejected}));  // already gone
  EXPECT_EQ((Vids{kAda, 5000}), Top());
  EXPECT_EQ((Vids{kBo, 6000, kCy}), Bottom());  // joined before waiting
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ZuvVoipLayoutController vid:7000 Can't join meeting"));

  Leave(ada);
  EXPECT_EQ(Vids{5000}, Top());
}

TEST_F(StageTest, AMemberOnTheStageAndUnderItGetsOneTileOnTheStage) {
  // In a video meeting a colleague on the audio stage passes both tests
  // (on the stage, and a stage state other than 2); the first fill puts
  // the tile on the stage only, as every room event does.
  Start({Member({kAda, kIn, false, 1, 0, 1}), OffStage(kBo)}, 1);
  MakeController();
  EXPECT_EQ(Vids{kAda}, Top());
  EXPECT_EQ(Vids{kBo}, Bottom());
  TestStageWidget stage(controller_);
  EXPECT_EQ(Vids{kAda}, MemberVids(stage.topList()));
  EXPECT_EQ(Vids{kBo}, MemberVids(stage.bottomList()));
}

TEST_F(StageTest, TheControllerTakesAMemberWhoLeftOffThreeSecondsLater) {
  VoipMemberPtr ada = OnStage(kAda);
  VoipMemberPtr bo = OnStage(kBo);
  Start({ada, bo});
  MakeController();
  // Ada declines and drops off the stage: under it at once, gone 3 s later.
  ChangeStatus(ada, kLeft, kRejected);
  EXPECT_EQ(Vids{kBo}, Top());
  EXPECT_EQ(Vids{kAda}, Bottom());
  delays_.Advance(2999);
  EXPECT_EQ(Vids{kAda}, Bottom());
  delays_.Advance(1);
  EXPECT_TRUE(Bottom().empty());

  // Bo steps off the stage while still in the meeting: he stays under it,
  // even if the record reports him gone before the 3 s are up.
  ChangeStage(bo, 0);
  EXPECT_EQ(Vids{kBo}, Bottom());
  bo->group_member.set_status(static_cast<uint32_t>(kLeft));
  delays_.Advance(3000);
  EXPECT_EQ(Vids{kBo}, Bottom());
}

TEST_F(StageTest, APendingRemovalIsDroppedWithTheController) {
  VoipMemberPtr ada = OnStage(kAda);
  Start({ada});
  MakeController();
  ChangeStatus(ada, kLeft, kRejected);
  ASSERT_EQ(Vids{kAda}, Bottom());
  layout_.reset();
  delays_.Advance(3000);
  EXPECT_EQ(Vids{kAda}, Bottom());
}

TEST_F(StageTest, TheWidgetRemovesWhoeverTheRecordReportsGoneAfterThreeSeconds) {
  VoipMemberPtr ada = OnStage(kAda);
  VoipMemberPtr bo = OnStage(kBo);
  Start({ada, bo});
  TestStageWidget stage(controller_);
  EXPECT_EQ((Vids{kAda, kBo}), MemberVids(stage.topList()));

  // Bo steps off the stage and leaves within the 3 s: the widget looks at
  // the record when the time is up.
  ChangeStage(bo, 0);
  EXPECT_EQ(Vids{kAda}, MemberVids(stage.topList()));
  EXPECT_EQ(Vids{kBo}, MemberVids(stage.bottomList()));
  bo->group_member.set_status(static_cast<uint32_t>(kLeft));
  delays_.Advance(2999);
  EXPECT_EQ(Vids{kBo}, MemberVids(stage.bottomList()));
  delays_.Advance(1);
  EXPECT_TRUE(MemberVids(stage.bottomList()).empty());

  // Ada steps off and stays: she stays under the stage.
  ChangeStage(ada, 0);
  delays_.Advance(3000);
  EXPECT_EQ(Vids{kAda}, MemberVids(stage.bottomList()));
  EXPECT_GT(stage.resizes, 0);
}

TEST_F(StageTest, APendingCheckIsDroppedWithTheWidget) {
  VoipMemberPtr ada = OnStage(kAda);
  Start({ada});
  auto stage = std::make_unique<TestStageWidget>(controller_);
  ChangeStage(ada, 0);
  ada->group_member.set_status(static_cast<uint32_t>(kLeft));
  stage.reset();
  delays_.Advance(3000);  // nothing left to call
  EXPECT_EQ(0u, delays_.pending());
}

TEST_F(StageTest, EventsBeforeTheWidgetIsBuiltChangeNothing) {
  Start({});
  TestStageWidget stage(controller_, /*build=*/false);
  Join(OnStage(kAda));
  EXPECT_EQ(nullptr, stage.topList());
  stage.initWidget();
  EXPECT_EQ(Vids{kAda}, MemberVids(stage.topList()));
}

TEST_F(StageTest, MembersWhoLeftForTheRoomClosingOrWithoutAnswerStayPut) {
  VoipMemberPtr ada = OnStage(kAda);
  VoipMemberPtr bo = OnStage(kBo);
  VoipMemberPtr cy = Member({kCy, kLeft, false, 1, 0, 0, kNoAnswer});
  Start({ada, bo, cy});
  MakeController();
  TestStageWidget stage(controller_);

  // The room closed: nobody is moved.
  ChangeStatus(ada, kLeft, kRoomClosed);
  EXPECT_EQ((Vids{kAda, kBo}), Top());
  EXPECT_EQ((Vids{kAda, kBo}), MemberVids(stage.topList()));

  // A member without answer and without a tile: the controller ignores it.
  ChangeStatus(cy, kLeft, kNoAnswer);
  EXPECT_TRUE(Bottom().empty());

  // A status event that reports a departure from "left" with a reason
  // moves nobody.
  ChangeStatus(bo, kLeft, kRejected);  // bo: in room -> left: moved under
  ASSERT_EQ(Vids{kBo}, Bottom());
  ChangeStatus(bo, kLeft, kRejected);  // left -> left: not moved again
  EXPECT_EQ(Vids{kBo}, Bottom());
}

TEST_F(StageTest, AStageEventForTheUserAlreadyInPlaceLeavesTheTile) {
  VoipMemberPtr self = Member({kSelfVid, kIn, true, 1, 5});
  VoipMemberPtr ada = OnStage(kAda);
  Start({self, ada});
  MakeController();
  ASSERT_EQ((Vids{kSelfVid, kAda}), Top());
  QPointer<QWidget> own = top_->itemOfVid(kSelfVid);
  QPointer<QWidget> adas = top_->itemOfVid(kAda);
  ChangeStage(self, 1);
  EXPECT_EQ(own.data(), top_->itemOfVid(kSelfVid));
  // Anyone else is moved anew: a new tile in its place in the order.
  ChangeStage(ada, 2);
  EXPECT_TRUE(adas.isNull());
  EXPECT_NE(nullptr, top_->itemOfVid(kAda));
  EXPECT_EQ((Vids{kSelfVid, kAda}), Top());
}

TEST_F(StageTest, MuteAndInfoEventsGoToTheMembersList) {
  VoipMemberPtr ada = OnStage(kAda, 1);
  VoipMemberPtr bo = OnStage(kBo, 2);
  Start({ada, bo});
  MakeController();
  // The voice list keeps its order when Bo starts to speak.
  ChangeMute(bo, false);
  EXPECT_EQ((Vids{kAda, kBo}), Top());
  ChangeInfo(bo, meeting::LumoraMemberInfo());
  EXPECT_EQ((Vids{kAda, kBo}), Top());
}

}  // namespace
}  // namespace tiles_test
