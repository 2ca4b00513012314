/*
 * Runs the video grid in a meeting set up by the fixture and checks tile sizes, cells, order,
 * large mode and subscriptions. Members enter through Add and the grid's addMember; the results
 * are read back from the tiles, the Qt layout, the onItemSwitchLarge signal and the log.
 * Subscriptions are checked through the log because RequestVideos is private. The 10 ms step of
 * the small member list runs on a virtual clock, so that no test has to wait for it.
 */
#include "ui/video/zuv_voip_video_item_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "ui/component/delayed_call.h"
#include "ui/main_controller/main_controller.h"
#include "ui/test/ui_test_util.h"
#include "ui/video/video_test_util.h"
#include "ui/video/zuv_voip_video_item.h"

namespace zuv {
namespace {

using meeting_ui_test::kSelfVid;
using video_test::VideoMemberFields;

class VideoGridTest : public video_test::VideoUiFixture {
 protected:
  void SetUp() override { controller_ = std::make_shared<MainController>(live()); }
  // The grid goes first, so that it and its tiles are destroyed while the controller still exists.
  void TearDown() override {
    grid_.reset();
    controller_.reset();
  }

  // |count| members on the stage, the local user first; the grid shows
  // them.
  void Fill(int count) {
    grid_ = std::make_unique<ZuvVoipVideoItemList>(kMainStyle, true);
    grid_->SetMainController(controller_);
    for (int i = 0; i < count; ++i) {
      // The others get 2001, 2002 and so on. Entry times fall from 100 and a later entry sorts
      // first, so the tiles stand in the order of adding: Fill(3) gives kSelfVid, 2001, 2002.
      VideoMemberFields fields{i == 0 ? kSelfVid : 2000 + static_cast<uint64_t>(i)};
      fields.enter_time = static_cast<uint32_t>(100 - i);
      fields.uuid = static_cast<uint32_t>(70 + i);
      grid_->addMember(Add(fields));
    }
  }
  std::vector<uint64_t> Vids() {
    std::vector<uint64_t> out;
    for (ZuvVoipVideoItem* tile : grid_->videoItems())
      out.push_back(tile->memberVid());
    return out;
  }

  std::shared_ptr<MainController> controller_;
  std::unique_ptr<ZuvVoipVideoItemList> grid_;
};

TEST_F(VideoGridTest, TileSizesAndMarginsOfTheGivenSpace) {
  struct Case {
    QSize grid;
    int members;
    QSize tile;
    QMargins margins;
  };
  // The columns set the tile width unless the rows would then be too high. Five members take three
  // columns, and 1000 / 3 gives 333. Three members in 1200x400 take two columns and two rows: the
  // height of 400 / 2 = 200 decides, the width becomes 354, and the space left over goes into side
  // margins of 245.
  const Case cases[] = {
      {{1000, 600}, 1, {1000, 564}, {0, 0, 0, 0}},
      {{1000, 600}, 2, {500, 282}, {0, 110, 0, 0}},
      {{1000, 600}, 5, {333, 188}, {0, 0, 0, 0}},
      {{1200, 400}, 3, {354, 200}, {245, 0, 245, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid.width() << "x" << c.grid.height() << " with " << c.members);
    // Fill adds the same vids again, so the previous case's members are taken out first.
    live()->members.clear();
    Fill(c.members);
    grid_->reCalcSize(c.grid);
    EXPECT_EQ(c.grid, grid_->listSize());
    EXPECT_EQ(c.margins, grid_->gridLayout()->contentsMargins());
    for (ZuvVoipVideoItem* tile : grid_->videoItems())
      EXPECT_EQ(c.tile, tile->size());
  }
  EXPECT_EQ(2, grid_->layoutMode()) << "three members";
}

TEST_F(VideoGridTest, TheFirstTileWorksOnTheUnsetSize) {
  grid_ = std::make_unique<ZuvVoipVideoItemList>(kMainStyle, true);
  EXPECT_EQ(QSize(-1, -1), grid_->listSize());
  grid_->addMember(Add({kSelfVid}));
  EXPECT_EQ(QSize(-1, -1), grid_->listSize());
  // SetListSize alone lays nothing out; the next add applies the size to the tile already there as
  // well. Two columns of 470 give 235 each.
  grid_->SetListSize(QSize(470, 266));
  grid_->addMember(Add({2001}));
  EXPECT_EQ(QSize(235, 132), grid_->videoItems().front()->size());
}

TEST_F(VideoGridTest, SixMembersTakeThreeColumnsAndRowsFillAgainAfterARemoval) {
  Fill(6);
  int row = -1, column = -1, span = 0;
  // Index 5 in three columns is row 5 / 3 = 1, column 5 % 3 = 2. Both spans go into one variable
  // because the test does not use them.
  grid_->gridLayout()->getItemPosition(5, &row, &column, &span, &span);
  EXPECT_EQ(1, row);
  EXPECT_EQ(2, column);
  // Removing the second tile moves the later ones up one cell each.
  const std::vector<uint64_t> before = Vids();
  grid_->removeMember(before[1]);
  live()->members.erase(before[1]);
  ASSERT_EQ(5, grid_->gridLayout()->count());
  for (int i = 0; i < 5; ++i) {
    grid_->gridLayout()->getItemPosition(i, &row, &column, &span, &span);
    QWidget* widget = grid_->gridLayout()->itemAt(i)->widget();
    const int at = grid_->gridLayout()->indexOf(widget);
    EXPECT_EQ(i, at);
  }
  // Collected in tile order, the cells show that no gap stays where the second tile was. Five
  // members still take three columns.
  std::vector<std::pair<int, int>> cells;
  for (ZuvVoipVideoItem* tile : grid_->videoItems()) {
    grid_->gridLayout()->getItemPosition(grid_->gridLayout()->indexOf(tile), &row, &column, &span, &span);
    cells.emplace_back(row, column);
  }
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}), cells);
}

TEST_F(VideoGridTest, FourMembersTakeTwoColumns) {
  Fill(4);
  int row = -1, column = -1, span = 0;
  // Index 3 tells the column counts apart: two columns put it at row 1, column 1, three would put
  // it at row 1, column 0.
  grid_->gridLayout()->getItemPosition(3, &row, &column, &span, &span);
  EXPECT_EQ(1, row);
  EXPECT_EQ(1, column);
}

TEST_F(VideoGridTest, TilesAreOrderedLocalUserFirstThenByVoiceAndEntry) {
  grid_ = std::make_unique<ZuvVoipVideoItemList>(kMainStyle, true);
  // The order of adding differs from the expected one. The speaker entered before the other two,
  // yet its open_voice of 99 puts it ahead of them; they follow with entry 30 before entry 10.
  VideoMemberFields early{2001};
  early.enter_time = 10;
  VideoMemberFields late{2002};
  late.enter_time = 30;
  VideoMemberFields speaker{2003};
  speaker.enter_time = 5;
  speaker.open_voice = 99;
  for (const VideoMemberFields& fields : {early, late, speaker, VideoMemberFields{kSelfVid}})
    grid_->addMember(Add(fields));
  EXPECT_EQ((std::vector<uint64_t>{kSelfVid, 2003, 2002, 2001}), Vids());
}

TEST_F(VideoGridTest, LargeModeHidesTheOthersAndSizesTheLargeTileAlone) {
  Fill(3);
  grid_->reCalcSize(QSize(1000, 600));
  QSignalSpy switched(grid_.get(), &ZuvVoipVideoItemList::onItemSwitchLarge);
  ZuvVoipVideoItem* ada = grid_->videoItems()[1];
  ScopedLogCapture log;
  ada->switchLayoutMode();
  ASSERT_TRUE(grid_->isLargeVideoMode());
  EXPECT_EQ(ada, grid_->currentLargeItem());
  EXPECT_EQ(ada->memberVid(), grid_->currentLargeUserId());
  EXPECT_EQ(1, grid_->visibleItemsNum());
  // isHidden() reads the tile's own flag. isVisible() would be false for every tile, as the test
  // never shows the grid.
  EXPECT_FALSE(ada->isHidden());
  EXPECT_EQ(QSize(1000, 564), ada->size());
  ASSERT_EQ(1, switched.count());
  EXPECT_TRUE(switched.at(0).at(0).toBool());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "large:" + std::to_string(ada->memberVid())));

  // A member added meanwhile stays hidden.
  grid_->addMember(Add({2009}));
  EXPECT_EQ(1, grid_->visibleItemsNum());

  ada->switchLayoutMode();
  EXPECT_FALSE(grid_->isLargeVideoMode());
  // Three tiles from Fill plus the one added during large mode, which appears only now.
  EXPECT_EQ(4, grid_->visibleItemsNum());
  EXPECT_EQ(nullptr, grid_->currentLargeItem());
  EXPECT_EQ(2, switched.count());
}

TEST_F(VideoGridTest, RemovingTheLargeTileLeavesLargeMode) {
  Fill(3);
  ZuvVoipVideoItem* ada = grid_->videoItems()[1];
  const uint64_t vid = ada->memberVid();
  ada->switchLayoutMode();
  ASSERT_TRUE(grid_->isLargeVideoMode());
  grid_->removeMember(vid);
  EXPECT_FALSE(grid_->isLargeVideoMode());
  EXPECT_EQ(2, grid_->visibleItemsNum());
}

TEST_F(VideoGridTest, ASingleTileCannotEnterLargeModeButCanLeaveIt) {
  Fill(2);
  ZuvVoipVideoItem* self = grid_->videoItems()[0];
  // Called on the grid directly, so the tile's own conditions for large mode play no part and only
  // the grid's rule is tested.
  grid_->onSwitchVideoMode(self, true);
  ASSERT_TRUE(grid_->isLargeVideoMode());
  grid_->removeMember(grid_->videoItems()[1]->memberVid());
  // The other member's removal left one tile, still large; it can leave.
  ASSERT_EQ(1u, grid_->videoItems().size());
  grid_->onSwitchVideoMode(nullptr, false);
  EXPECT_FALSE(grid_->isLargeVideoMode());

  QSignalSpy switched(grid_.get(), &ZuvVoipVideoItemList::onItemSwitchLarge);
  grid_->onSwitchVideoMode(self, true);
  EXPECT_FALSE(grid_->isLargeVideoMode()) << "one tile does not enlarge";
  EXPECT_EQ(0, switched.count());
}

TEST_F(VideoGridTest, AVerticalWheelTurnInLargeModeSubscribesNothingNew) {
  Fill(3);
  QScrollArea area;
  grid_->setScrollArea(&area);
  auto wheel = [this] {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid_.get(), &event);
  };
  {
    ScopedLogCapture log;
    wheel();
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "ZuvVoipVideoItemList RequestVideos small:"));
  }
  grid_->videoItems()[1]->switchLayoutMode();
  ASSERT_TRUE(grid_->isLargeVideoMode());
  // This capture starts after the switch, because entering large mode requests videos itself and
  // would leave the same log line.
  ScopedLogCapture log;
  wheel();
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "ZuvVoipVideoItemList RequestVideos"));
}

// Delayed calls in virtual time: each runs when its moment is reached,
// unless its context is gone by then.
class VirtualDelayedCalls {
 public:
  // Replaces the delayed-call starter until the destructor puts the previous one back. The starter
  // holds this pointer, so the object must live as long as it is installed.
  VirtualDelayedCalls() {
    previous_ = SetDelayedCallStarterForTesting([this](int msec, QObject* context, std::function<void()> call) {
      calls_.push_back({now_ + msec, context != nullptr, context, std::move(call)});
    });
  }
  ~VirtualDelayedCalls() { SetDelayedCallStarterForTesting(previous_); }
  void Advance(int msec) {
    now_ += msec;
    // Due calls leave the list before the first one runs, since a call may post new ones and so
    // change calls_. A call posted that way waits for the next Advance, even with no delay.
    std::vector<Call> due;
    for (auto it = calls_.begin(); it != calls_.end();) {
      if (it->due <= now_) {
        due.push_back(std::move(*it));
        it = calls_.erase(it);
      } else {
        ++it;
      }
    }
    for (Call& call : due) {
      if (!call.has_context || call.context)
        call.call();
    }
  }

 private:
  struct Call {
    int64_t due;
    // A QPointer whose object is gone looks like one that never had an object. This flag keeps the
    // two apart: the first call is dropped, the second runs.
    bool has_context;
    QPointer<QObject> context;
    std::function<void()> call;
  };
  int64_t now_ = 0;
  std::vector<Call> calls_;
  DelayedCallStarter previous_;
};

TEST_F(VideoGridTest, TheSmallMemberListGetsOneColumnOf120Tiles10MsLater) {
  VirtualDelayedCalls delays;
  grid_ = std::make_unique<ZuvVoipVideoItemList>(kParticipantsStyle, true);
  grid_->setIsSmallMemberList(true);
  for (uint64_t vid : {kSelfVid, uint64_t{2001}, uint64_t{2002}})
    grid_->addMember(Add({vid}));
  // Runs whatever the adds posted, so that only the reCalcSize below is timed. The clock then
  // stands at 10, that call falls due at 20, and the steps of 9 and 1 reach it.
  delays.Advance(10);
  grid_->videoItems().back()->setFixedSize(50, 50);
  grid_->reCalcSize(QSize(400, 300));
  EXPECT_EQ(QMargins(0, 0, 0, 0), grid_->gridLayout()->contentsMargins());
  delays.Advance(9);
  ZuvVoipVideoItem* last = grid_->videoItems().back();
  EXPECT_EQ(QSize(50, 50), last->size()) << "not before 10 ms";
  delays.Advance(1);
  for (ZuvVoipVideoItem* tile : grid_->videoItems())
    EXPECT_EQ(QSize(120, 120), tile->size());
  int row = -1, column = -1, span = 0;
  grid_->gridLayout()->getItemPosition(2, &row, &column, &span, &span);
  EXPECT_EQ(2, row);
  EXPECT_EQ(0, column);
  EXPECT_EQ(1, grid_->layoutMode());

  // The delayed step is dropped with the grid.
  grid_->reCalcSize(QSize(400, 300));
  grid_.reset();
  delays.Advance(10);
}

}  // namespace
}  // namespace zuv
