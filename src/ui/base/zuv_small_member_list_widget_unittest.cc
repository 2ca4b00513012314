/*
 * Builds the small member list inside a scroll area, as its owner would, over a live meeting
 * record from the fixture. One test follows the video branch through tile sizes and a refresh, the
 * other the voice branch and a repeated initialisation. Members and meeting type have to be set
 * before Build(), since the list chooses its branch there.
 */
#include "ui/base/zuv_small_member_list_widget.h"

#include <memory>

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/video_test_util.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"
#include "ui/voice/voip_voice_item_list.h"

namespace {

using meeting_ui_test::kSelfVid;

class SmallMemberListTest : public video_test::VideoUiFixture {
 protected:
  void TearDown() override {
    // The scroll area owns the list, so this deletes the widgets while the controller they use is
    // still held.
    area_.reset();
    controller_.reset();
  }
  ZuvSmallMemberListWidget* Build() {
    controller_ = std::make_shared<zuv::MainController>(live());
    area_ = std::make_unique<QScrollArea>();
    // Made without a parent, because setWidget() below passes ownership to the scroll area.
    auto* list = new ZuvSmallMemberListWidget;
    list->setScrollArea(area_.get());
    list->initMemberList(controller_);
    area_->setWidget(list);
    area_->setWidgetResizable(true);
    return list;
  }

  std::shared_ptr<zuv::MainController> controller_;
  std::unique_ptr<QScrollArea> area_;
};

TEST_F(SmallMemberListTest, AVideoMeetingGetsOneColumnOf120TilesAboveTheUnderStageList) {
  Add({kSelfVid});
  Add({2001});
  Add({2002, meeting::MemberStatus::kInRoom, 2, true});
  ZuvSmallMemberListWidget* list = Build();
  zuv::ZuvVoipVideoItemList* grid = list->videoItemList();
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(nullptr, list->voiceItemList());
  ASSERT_NE(nullptr, list->underMemberItemList());
  EXPECT_TRUE(grid->IsSmallMemberList());
  EXPECT_EQ(120, grid->minimumWidth());
  EXPECT_EQ(120, grid->maximumWidth());
  EXPECT_EQ(area_.get(), grid->scrollArea());
  ASSERT_EQ(3u, grid->videoItems().size());
  // Tile sizes settle only as the event loop runs, so the test polls for up to 60 seconds and goes
  // on as soon as all tiles are 120 by 120.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (zuv::ZuvVoipVideoItem* tile : grid->videoItems())
          if (tile->size() != QSize(120, 120))
            return false;
        return true;
      },
      60000));
  area_->setFixedWidth(ZuvSmallMemberListWidget::kVideoMeetingWidth);
  list->setFixedWidth(ZuvSmallMemberListWidget::kVideoMeetingWidth);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setStyleSheet(ui_test::DarkStyleSheet());
  area_->resize(ZuvSmallMemberListWidget::kVideoMeetingWidth, 420);
  area_->show();
  QApplication::processEvents();
  ui_test::SaveGrab(area_.get(), "small_member_list_video");

  // Refreshing asks the tiles with a camera for their video again.
  views_.calls.clear();
  list->RefreshContent();
  // Of the three members only 2002 has its view renewed, and the old view is destroyed before the
  // new one is created.
  EXPECT_EQ((std::vector<std::string>{"destroy video-in-2002", "create video-in-2002"}), views_.calls);
}

TEST_F(SmallMemberListTest, AVoiceMeetingRefreshesNothingAndBuildsOnce) {
  // Changed before Build(), as the type is not read again afterwards.
  live()->meeting_type = 0;
  Add({kSelfVid});
  Add({2001});
  ZuvSmallMemberListWidget* list = Build();
  ASSERT_NE(nullptr, list->voiceItemList());
  EXPECT_EQ(nullptr, list->videoItemList());
  views_.calls.clear();
  list->RefreshContent();
  EXPECT_TRUE(views_.calls.empty());
  zuv::ZuvVoipVoiceItemList* first = list->voiceItemList();
  list->initMemberList(controller_);
  EXPECT_EQ(first, list->voiceItemList());
  // The voice list and the under-stage list: a second build would have replaced the first list or
  // added more items.
  EXPECT_EQ(2, list->layout()->count());
}

}  // namespace
