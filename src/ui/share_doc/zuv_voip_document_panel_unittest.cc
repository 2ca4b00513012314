/*
 * Sends mouse events and remote segments to the page canvas and checks what it shows and what it
 * would send. A recording subclass keeps outgoing segments in a vector, so no meeting is needed.
 * The expected numbers follow from the fixture's square page on an 800 x 600 canvas. Mouse points
 * are canvas points, segments use 1/10000 units, and pixel checks use points of the output
 * picture.
 */
#include "ui/share_doc/zuv_voip_document_panel.h"

#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "gtest/gtest.h"
#include "ui/base/async_tasks/zuv_async_task_manager.h"
#include "ui/share_doc/zuv_share_pic_manager.h"
#include "ui/test/ui_test_util.h"

namespace {

using zuv::ZuvVoipDocumentPanel;

using Segment = std::tuple<int, int, int, int, int, bool>;

// The canvas with its segments kept instead of sent.
class RecordingPanel final : public ZuvVoipDocumentPanel {
 public:
  using ZuvVoipDocumentPanel::ZuvVoipDocumentPanel;
  std::vector<Segment> sent;

 protected:
  void sendDrawLine(int page, int x0, int y0, int x1, int y1, bool final) override {
    sent.emplace_back(page, x0, y0, x1, y1, final);
  }
};

std::shared_ptr<QPixmap> Page(const QSize& size, const QColor& colour = QColor(240, 240, 240)) {
  auto pic = std::make_shared<QPixmap>(size);
  pic->fill(colour);
  return pic;
}

bool IsRed(const QColor& c) {
  return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

class DocumentPanelTest : public testing::Test {
 protected:
  DocumentPanelTest() : picManager_(&tasks_, nullptr), panel_(&picManager_, &tasks_, nullptr) {
    // 800 x 600 shows a square page at 566 x 566 from (117, 17).
    panel_.resize(800, 600);
    // A hidden widget gets its resize event only when it is shown, so showing it here gives the
    // canvas its size before the page arrives.
    panel_.show();
    panel_.changePage(Page({1000, 1000}), 1);
  }

  void Mouse(int type, const QPoint& at) { ui_test::SendMouse(&panel_, type, at); }

  // The picture manager takes the task manager and the panel takes both, so this order builds the
  // panel last and destroys it first.
  zuv::ZuvAsyncTaskManager tasks_;
  zuv::ZuvSharePicManager picManager_;
  RecordingPanel panel_;
};

TEST(DocumentUnitsTest, PointsTravelInTenThousandthsOfThePicture) {
  // Results are cut, not rounded: 565 * 10000 / 566 is 9982.3 and gives 9982. A size of 0 or below
  // gives 0 instead of a division.
  struct Case {
    int value, size, units;
  } cases[] = {{0, 566, 0}, {283, 566, 5000}, {565, 566, 9982}, {566, 566, 10000},
               {1, 3, 3333}, {2, 3, 6666}, {10, 0, 0}, {5, -4, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.units, ZuvVoipDocumentPanel::ToDocUnits(c.value, c.size)) << c.value << "/" << c.size;
  EXPECT_EQ(283, ZuvVoipDocumentPanel::FromDocUnits(5000, 566));
  // Both conversions cut, so a round trip can lose a pixel: 565 goes out as 9982, and 9982 * 566 /
  // 10000 is 564.98.
  EXPECT_EQ(564, ZuvVoipDocumentPanel::FromDocUnits(9982, 566));
  EXPECT_EQ(0, ZuvVoipDocumentPanel::FromDocUnits(9999, 0));
  // Another member's units outside [0, 10000] stay on the page.
  EXPECT_EQ(566, ZuvVoipDocumentPanel::FromDocUnits(10001, 566));
  EXPECT_EQ(566, ZuvVoipDocumentPanel::FromDocUnits(std::numeric_limits<int>::max(), 566));
  EXPECT_EQ(0, ZuvVoipDocumentPanel::FromDocUnits(-1, 566));
  EXPECT_EQ(0, ZuvVoipDocumentPanel::FromDocUnits(std::numeric_limits<int>::min(), 566));
  EXPECT_EQ(40000, ZuvVoipDocumentPanel::FromDocUnits(std::numeric_limits<int>::max(), 40000));
}

TEST_F(DocumentPanelTest, TheDisplayedPageFitsTheCanvasBelowTheToolRowAndCentres) {
  // The height loses 34 for the tool row, 600 - 34 = 566, and the page is centred at (800 - 566) /
  // 2 = 117 and (600 - 566) / 2 = 17.
  EXPECT_EQ(QSize(800, 566), panel_.outputScaleSize());
  EXPECT_EQ(QSize(566, 566), panel_.outputPicture().size());
  EXPECT_EQ(QSize(566, 566), panel_.viewportSize());
  EXPECT_EQ(QPoint(0, 0), panel_.mapToOutput({117, 17}));
  EXPECT_EQ(QPoint(0, 0), panel_.mapToOutput({0, 0}));          // nearest edge
  EXPECT_EQ(QPoint(565, 565), panel_.mapToOutput({799, 599}));  // nearest edge
  EXPECT_EQ(1, panel_.currentPageIndex());
}

TEST_F(DocumentPanelTest, AnArrowGoesOutAsSegmentsAndTheLastOneIsFinal) {
  panel_.setAnnotateMode(true);
  Mouse(QEvent::MouseButtonPress, {400, 300});  // the page's centre
  Mouse(QEvent::MouseMove, {500, 300});
  Mouse(QEvent::MouseMove, {682, 17});          // its top-right pixel
  // The shaft near the head is red on screen while drawn.
  EXPECT_TRUE(IsRed(panel_.outputPicture().toImage().pixelColor(558, 7)));
  Mouse(QEvent::MouseButtonRelease, {682, 17});
  // Each move sends the arrow from its fixed start, and the release repeats the last point as
  // final; the press alone sends nothing. Canvas x 500 is 383 on the picture, and 383 * 10000 /
  // 566 gives 6766.
  const std::vector<Segment> expected = {
      Segment{2, 5000, 5000, 6766, 5000, false},
      Segment{2, 5000, 5000, 9982, 0, false},
      Segment{2, 5000, 5000, 9982, 0, true},
  };
  EXPECT_EQ(expected, panel_.sent);
  ui_test::SaveGrab(&panel_, QStringLiteral("document_panel_local_arrow"));
  // A second after the release the arrow is gone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel_.localArrow().first == QPoint(0, 0); }, 60000));
  // The wait above watches the start point, which goes back to (0, 0) when the arrow is cleared;
  // this one began at (283, 283). Pixel (558, 7) lies on the line from there to (565, 0).
  EXPECT_FALSE(IsRed(panel_.outputPicture().toImage().pixelColor(558, 7)));
}

TEST_F(DocumentPanelTest, AClickWithoutMoveSendsOneFinalPointAndDrawsNothing) {
  panel_.setAnnotateMode(true);
  const QImage before = panel_.outputPicture().toImage();
  Mouse(QEvent::MouseButtonPress, {20, 300});  // left of the page: its left edge
  Mouse(QEvent::MouseButtonRelease, {20, 300});
  ASSERT_EQ(1u, panel_.sent.size());
  EXPECT_EQ((Segment{2, 0, 5000, 0, 5000, true}), panel_.sent[0]);
  EXPECT_EQ(before, panel_.outputPicture().toImage());
}

TEST_F(DocumentPanelTest, WithoutAnnotateADragPansAZoomedPageWithinItsEdges) {
  // The zoom applies to the canvas before the tool row comes off: 600 * 2 - 34 = 1166, not 2 * 566
  // = 1132.
  panel_.changePageSize(200);  // 1166 x 1166 in an 800 x 600 canvas
  ASSERT_EQ(QSize(1166, 1166), panel_.outputPicture().size());
  ASSERT_EQ(QSize(800, 600), panel_.viewportSize());
  Mouse(QEvent::MouseButtonPress, {400, 300});
  Mouse(QEvent::MouseMove, {150, 50});  // 250 left, 250 up: 10 each step
  EXPECT_EQ(QPoint(10, 10), panel_.panOffset());
  // Repeating the same point still pans, so a step does not depend on the distance from the
  // previous move. A hundred steps of 10 would pass 1000, so the edges stop the offset at 366 and
  // 566.
  for (int i = 0; i < 100; ++i)
    Mouse(QEvent::MouseMove, {150, 50});
  EXPECT_EQ(QPoint(1166 - 800, 1166 - 600), panel_.panOffset());  // never beyond the edges
  for (int i = 0; i < 100; ++i)
    Mouse(QEvent::MouseMove, {650, 550});
  EXPECT_EQ(QPoint(0, 0), panel_.panOffset());  // never below 0
  Mouse(QEvent::MouseMove, {150, 50});
  Mouse(QEvent::MouseButtonRelease, {150, 50});
  EXPECT_TRUE(panel_.sent.empty());

  // Another page keeps the offset; another zoom resets it.
  panel_.changePage(Page({1000, 1000}), 2);
  EXPECT_EQ(QPoint(10, 10), panel_.panOffset());
  panel_.changePageSize(150);
  EXPECT_EQ(QPoint(0, 0), panel_.panOffset());
}

TEST_F(DocumentPanelTest, RemoteArrowsShowTogetherAndLeaveEachASecondAfterItsEnd) {
  // A final segment of a drawer without an arrow changes nothing.
  panel_.OnDocShareOperateDrawLineOnPage(2, 0, 0, 5000, 5000, true, "7");
  EXPECT_TRUE(panel_.remoteArrows().empty());

  panel_.OnDocShareOperateDrawLineOnPage(2, 0, 0, 5000, 5000, false, "7");
  panel_.OnDocShareOperateDrawLineOnPage(2, 10000, 0, 5000, 5000, false, "9");
  auto arrows = panel_.remoteArrows();
  ASSERT_EQ(2u, arrows.size());
  EXPECT_EQ(std::make_pair(QPoint(0, 0), QPoint(283, 283)), arrows["7"]);
  EXPECT_EQ(std::make_pair(QPoint(566, 0), QPoint(283, 283)), arrows["9"]);
  const QImage both = panel_.outputPicture().toImage();
  // Both arrows end at (283, 283): 7's runs along x = y and 9's along x + y = 566, so each pixel
  // checked lies on one shaft only.
  EXPECT_TRUE(IsRed(both.pixelColor(276, 276)));  // near 7's head
  EXPECT_TRUE(IsRed(both.pixelColor(290, 276)));  // near 9's head
  ui_test::SaveGrab(&panel_, QStringLiteral("document_panel_remote_arrows"));

  // Only 7 ends here. The last segment of 9 was not final, so its arrow has to stay when the page
  // is redrawn without 7's.
  panel_.OnDocShareOperateDrawLineOnPage(2, 0, 0, 5000, 5000, true, "7");
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel_.remoteArrows().size() == 1; }, 60000));
  EXPECT_EQ(1u, panel_.remoteArrows().count("9"));
  const QImage one = panel_.outputPicture().toImage();
  EXPECT_FALSE(IsRed(one.pixelColor(276, 276)));
  EXPECT_TRUE(IsRed(one.pixelColor(290, 276)));
  panel_.OnDocShareOperateDrawLineOnPage(2, 10000, 0, 5000, 5000, true, "9");
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel_.remoteArrows().empty(); }, 60000));
  EXPECT_FALSE(IsRed(panel_.outputPicture().toImage().pixelColor(290, 276)));
}

TEST_F(DocumentPanelTest, ACanvasTooSmallForAPageNeitherCrashesNorSendsMadeUpPoints) {
  panel_.resize(20, 20);  // no room under the tool row: display height below 0
  panel_.changePage(Page({1000, 1000}), 0);
  EXPECT_TRUE(panel_.outputPicture().isNull());
  EXPECT_EQ(QSize(0, 0), panel_.viewportSize());
  panel_.setAnnotateMode(true);
  Mouse(QEvent::MouseButtonPress, {5, 5});
  Mouse(QEvent::MouseMove, {10, 10});
  Mouse(QEvent::MouseButtonRelease, {10, 10});
  EXPECT_TRUE(panel_.sent.empty());
  panel_.OnDocShareOperateDrawLineOnPage(1, 0, 0, 5000, 5000, false, "7");
  // The zoom is set while nothing can be shown and has to be kept until the later resize. The grab
  // forces a paint with a null picture.
  panel_.changePageSize(25);
  panel_.grab();
  // Room again: the page shows, at 25 %.
  panel_.resize(800, 600);
  // 600 * 0.25 - 34 = 116.
  EXPECT_EQ(QSize(116, 116), panel_.outputPicture().size());
}

TEST_F(DocumentPanelTest, TheFirstPictureIsAnnouncedOnceAndAnEmptyPathKeepsThePicture) {
  RecordingPanel fresh(&picManager_, &tasks_, nullptr);
  fresh.resize(400, 300);
  QSignalSpy first(&fresh, &ZuvVoipDocumentPanel::firstPicLoaded);
  fresh.changePage(std::shared_ptr<QPixmap>(), 0);  // the placeholder
  fresh.changePage(Page({100, 100}), 1);
  // Counted after both calls: the placeholder and the real picture together may give only one
  // signal.
  EXPECT_EQ(1, first.count());
  const QImage shown = fresh.outputPicture().toImage();
  fresh.changePage(QString(), 2);
  EXPECT_EQ(2, fresh.currentPageIndex());
  EXPECT_EQ(shown, fresh.outputPicture().toImage());
}

}  // namespace
