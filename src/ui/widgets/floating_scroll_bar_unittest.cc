/*
 * Drives real widgets with hand-made Enter and Leave events and reads back the overlay bar's
 * geometry, range and visibility. The first fixture owns one list that its tests fill, while the
 * scroll area cases build their own widget. Queued Qt work has to run through processEvents()
 * before ranges are read.
 */
#include "ui/widgets/floating_scroll_bar.h"

#include <QApplication>
#include <QLabel>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace {

// The bar must be a direct child of the view; one nested in the viewport would not be found, and
// the result would be null.
FloatingScrollBar* BarOf(QWidget* view) {
  return view->findChild<FloatingScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// sendEvent() delivers at once and leaves ownership here, so the event can live on the stack and
// its handlers have run on return.
void Send(QWidget* target, QEvent::Type type) {
  QEvent event(type);
  QApplication::sendEvent(target, &event);
}

class FloatingListTest : public ::testing::Test {
 protected:
  FloatingListTest() {
    list_.resize(200, 100);
    list_.show();
  }
  void Fill(int rows) {
    for (int i = 0; i < rows; ++i)
      list_.addItem(QString("Member %1").arg(i));
    // The list may lay out new rows later, from the event loop; without this pass the scroll range
    // could still be the old one.
    QApplication::processEvents();
  }

  FloatingScrollbarListWidget list_;
};

TEST_F(FloatingListTest, FloatsOverTheRightEdge) {
  FloatingScrollBar* bar = BarOf(&list_);
  ASSERT_NE(bar, nullptr);
  // Eight pixels wide against the right edge, with one pixel left free above and below: 100 - 2 =
  // 98.
  EXPECT_EQ(bar->geometry(), QRect(200 - 8, 1, 8, 98));
  EXPECT_EQ(list_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(list_.selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(FloatingListTest, ShowsOnlyWhileTheMouseIsInsideAndThereIsSomethingToScroll) {
  FloatingScrollBar* bar = BarOf(&list_);
  Fill(2);
  Send(&list_, QEvent::Enter);
  EXPECT_FALSE(bar->isVisible());

  Fill(50);
  ASSERT_GT(list_.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(bar->maximum(), list_.verticalScrollBar()->maximum());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->pageStep(), static_cast<int>((bar->maximum() + bar->height()) * 0.75));
  Send(&list_, QEvent::Enter);
  EXPECT_TRUE(bar->isVisible());
  Send(&list_, QEvent::Leave);
  EXPECT_FALSE(bar->isVisible());

  // The mouse counts as inside from here on, so it is the emptied range that hides the bar, with
  // no Leave sent.
  Send(&list_, QEvent::Enter);
  list_.clear();
  QApplication::processEvents();
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(FloatingListTest, MirrorsTheValueBothWays) {
  FloatingScrollBar* bar = BarOf(&list_);
  Fill(50);
  list_.verticalScrollBar()->setValue(7);
  EXPECT_EQ(bar->value(), 7);
  bar->setValue(12);
  EXPECT_EQ(list_.verticalScrollBar()->value(), 12);
}

TEST(FloatingScrollBarTest, RangeAlwaysStartsAtZero) {
  FloatingScrollBar bar(Qt::Vertical, nullptr);
  EXPECT_FALSE(bar.isVisible());
  bar.resize(8, 100);
  // The minimum of 5 is replaced by 0 while 40 stays; the page step becomes (40 + 100) * 0.75 =
  // 105.
  bar.slt_rangeChanged(5, 40);
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 40);
  EXPECT_EQ(bar.pageStep(), 105);
}

TEST(FloatingScrollAreaTest, CarriesTheSameBar) {
  FloatingScrollbarScrollArea area;
  area.resize(150, 80);
  auto* content = new QLabel("tall");
  content->setMinimumHeight(400);
  area.setWidget(content);
  area.show();
  QApplication::processEvents();
  FloatingScrollBar* bar = BarOf(&area);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->geometry(), QRect(150 - 8, 1, 8, 78));
  Send(&area, QEvent::Enter);
  EXPECT_TRUE(bar->isVisible());
  Send(&area, QEvent::Leave);
  EXPECT_FALSE(bar->isVisible());
}

TEST(AutoHideScrollAreaTest, BarsComeOnOnlyWhileTheMouseIsInside) {
  AutoHideScrollbarScollArea area;
  area.resize(200, 100);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.show();
  const QRect full = area.viewport()->geometry();
  area.setAutoHideVertScrollBar(true);
  // 20 px of viewport margin on both sides of the vertical bar.
  EXPECT_EQ(area.viewport()->geometry(), full.adjusted(20, 0, -20, 0));
  Send(&area, QEvent::Enter);
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  // The horizontal bar is not flagged: untouched.
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  Send(&area, QEvent::Leave);
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Clearing the flag stops the policy switching but leaves the viewport margins, as the last
  // check shows.
  area.setAutoHideVertScrollBar(false);
  Send(&area, QEvent::Enter);
  EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(area.viewport()->geometry(), full.adjusted(20, 0, -20, 0));
}

}  // namespace
