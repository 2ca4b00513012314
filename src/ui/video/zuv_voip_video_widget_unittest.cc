/*
 * Drives a real video stage with a controller over the fixture's meeting and checks grid size,
 * tile modes and the bottom list's visibility. Each test adds its members first, then calls
 * Build(), then looks tiles up by vid.
 */
#include "ui/video/zuv_voip_video_widget.h"

#include <memory>

#include <QApplication>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/component/voip_item_list.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/video_test_util.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"

namespace zuv {
namespace {

using meeting_ui_test::kSelfVid;
using video_test::VideoMemberFields;

class VideoWidgetTest : public video_test::VideoUiFixture {
 protected:
  void Build() {
    controller_ = std::make_shared<MainController>(live());
    widget_ = std::make_unique<ZuvVoipVideoWidget>(kMainStyle, controller_);
    widget_->initWidget();
  }
  void TearDown() override {
    // The widget goes first, so it is torn down while the fixture still holds the controller.
    widget_.reset();
    controller_.reset();
  }
  ZuvVoipVideoItem* TileOf(uint64_t vid) {
    return qobject_cast<ZuvVoipVideoItem*>(widget_->videoGrid()->itemOfVid(vid));
  }

  std::shared_ptr<MainController> controller_;
  std::unique_ptr<ZuvVoipVideoWidget> widget_;
};

TEST_F(VideoWidgetTest, TheGridGetsTheFullWidthAndTheHeightLessTen) {
  Add({kSelfVid});
  Add({2001});
  Build();
  ASSERT_NE(nullptr, widget_->videoGrid());
  // Qt holds back the resize event of a hidden widget until it is shown, so the size is checked
  // only after show() and processEvents(). The grid then gets 610 - 10 = 600 in height.
  widget_->resize(900, 610);
  widget_->show();
  QApplication::processEvents();
  EXPECT_EQ(QSize(900, 600), widget_->videoGrid()->listSize());
  EXPECT_EQ(2u, widget_->videoGrid()->videoItems().size());
}

TEST_F(VideoWidgetTest, MyselfLargeReturnsAnotherLargeTileFirstAndTheUnderListFollows) {
  Add({kSelfVid});
  Add({2001});
  Add({2002});
  // The invited member waits off the stage. It counts for the bottom list and not for the grid,
  // which is why the grid shows 3 tiles at the end although 4 members were added.
  VideoMemberFields invited{2003};
  invited.status = meeting::MemberStatus::kWaiting;
  invited.stage = 0;
  Add(invited);
  Build();
  widget_->setStyleSheet(ui_test::DarkStyleSheet());
  widget_->resize(900, 610);
  widget_->show();
  QApplication::processEvents();
  ZuvVoipItemList* under = widget_->bottomList();
  ASSERT_NE(nullptr, under);

  // Large mode is entered through the tile here, not through the widget, so the widget has to
  // follow a change it did not start.
  TileOf(2001)->switchLayoutMode();
  ASSERT_EQ(TileOf(2001), widget_->currentLargeModeItem());
  // isHidden() tells whether the list itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(under->isHidden());

  widget_->switchMyselfVideoToLargeMode();
  EXPECT_FALSE(TileOf(2001)->isLargeMode());
  EXPECT_EQ(TileOf(kSelfVid), widget_->currentLargeModeItem());
  // Tile 2001 is made small before the own tile grows, so this checks the final state: with a tile
  // large again, the list must end up hidden.
  EXPECT_TRUE(under->isHidden());
  EXPECT_EQ(1, widget_->videoGrid()->visibleItemsNum());
  ui_test::SaveGrab(widget_.get(), "video_widget_large_self");

  widget_->switchToSmallVideoMode();
  EXPECT_EQ(nullptr, widget_->currentLargeModeItem());
  EXPECT_FALSE(under->isHidden());
  EXPECT_EQ(3, widget_->videoGrid()->visibleItemsNum());
  // Without a large tile nothing changes.
  widget_->switchToSmallVideoMode();
  EXPECT_EQ(nullptr, widget_->currentLargeModeItem());
  ui_test::SaveGrab(widget_.get(), "video_widget_three_members");
}

// ZuvVoipVideoWidget does not count members before it passes the request on, so this pins down
// that the refusal for a lone user comes from the code it calls.
TEST_F(VideoWidgetTest, MyselfLargeChangesNothingWhileTheUserIsAlone) {
  Add({kSelfVid});
  Build();
  widget_->switchMyselfVideoToLargeMode();
  EXPECT_EQ(nullptr, widget_->currentLargeModeItem());
  EXPECT_FALSE(TileOf(kSelfVid)->isLargeMode());
}

}  // namespace
}  // namespace zuv
