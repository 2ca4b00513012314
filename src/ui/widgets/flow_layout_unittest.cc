/*
 * Checks wrapping, order and size arithmetic by calling the layout directly on a host that is
 * never shown, so no event loop takes part. Children get letters as object names, which lets a
 * test compare the order as one string. Most positions follow from 100x40 items with spacing 10.
 */
#include "ui/widgets/flow_layout.h"

#include <memory>
#include <vector>

#include <QWidget>

#include "gtest/gtest.h"

namespace {

// A host with |count| fixed-size children in a flow layout with margin 0
// and spacing 10 both ways.
class FlowLayoutTest : public ::testing::Test {
 protected:
  void Fill(int count, QSize size = QSize(100, 40)) {
    for (int i = 0; i < count; ++i) {
      auto* w = new QWidget(&host_);
      w->setFixedSize(size);
      w->setObjectName(QString(QChar('A' + i)));
      widgets_.push_back(w);
      layout_->addWidget(w);
    }
  }

  void LayOut(int width) { layout_->setGeometry(QRect(0, 0, width, 500)); }

  QString Order() const {
    QString order;
    for (int i = 0; i < layout_->count(); ++i)
      order += layout_->itemAt(i)->widget()->objectName();
    return order;
  }

  // Declared before layout_, whose initialiser takes its address. The host owns the layout and the
  // children, so the raw pointers are not deleted here.
  QWidget host_;
  FlowLayout* layout_ = new FlowLayout(&host_, 0, 10, 10);
  std::vector<QWidget*> widgets_;
};

TEST_F(FlowLayoutTest, WrapsWhereTheItemWouldPassTheLastPixelColumn) {
  struct Case {
    int width;
    QPoint third;
  } cases[] = {
      // 220 + 100 = 320 does not pass the last column 329: one row.
      {330, QPoint(220, 0)},
      // At 320 the last column is 319: the third starts row two at 40 + 10.
      {320, QPoint(0, 50)},
      {321, QPoint(220, 0)},
      {319, QPoint(0, 50)},
  };
  // The third item ends at 220 + 100 = 320. At width 321 the last column is 320, which is not
  // passed, so it stays; at 319 it is 318 and the item wraps.
  Fill(3);
  for (const Case& c : cases) {
    LayOut(c.width);
    EXPECT_EQ(widgets_[2]->geometry().topLeft(), c.third) << "width " << c.width;
    EXPECT_EQ(widgets_[1]->geometry().topLeft(), QPoint(110, 0)) << "width " << c.width;
  }
  EXPECT_EQ(layout_->heightForWidth(330), 40);
  EXPECT_EQ(layout_->heightForWidth(320), 90);
}

TEST_F(FlowLayoutTest, EmptyLayoutNeedsItsMarginsOnly) {
  FlowLayout layout(nullptr, 7, 10, 10);
  // Replaces the 7 px margins from the constructor; the height uses top and bottom alone.
  layout.setContentsMargins(3, 5, 4, 9);
  EXPECT_EQ(layout.heightForWidth(200), 5 + 9);
  EXPECT_TRUE(layout.hasHeightForWidth());
  EXPECT_EQ(layout.expandingDirections(), Qt::Orientations());
}

TEST_F(FlowLayoutTest, WideItemStaysAloneOnTheFirstRow) {
  Fill(1, QSize(500, 30));
  LayOut(200);
  // 500 passes the last column 199, but the row is still empty, so the item stays and keeps its
  // full width.
  EXPECT_EQ(widgets_[0]->geometry(), QRect(0, 0, 500, 30));
  EXPECT_EQ(layout_->heightForWidth(200), 30);
}

TEST_F(FlowLayoutTest, InsertWidgetPlacesOrIgnores) {
  struct Case {
    int index;
    QString order;
  } cases[] = {{0, "XABC"}, {3, "ABCX"}, {1, "AXBC"}, {4, "ABC"}, {-1, "ABC"}};
  // Index 3 equals the count and appends; 4 and -1 leave X a child of the host but outside the
  // layout.
  for (const Case& c : cases) {
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 10, 10);
    for (const char* name : {"A", "B", "C"}) {
      auto* w = new QWidget(&host);
      w->setObjectName(name);
      layout->addWidget(w);
    }
    auto* x = new QWidget(&host);
    x->setObjectName("X");
    layout->insertWidget(c.index, x);
    QString order;
    for (int i = 0; i < layout->count(); ++i)
      order += layout->itemAt(i)->widget()->objectName();
    EXPECT_EQ(order, c.order) << "index " << c.index;
  }
}

TEST_F(FlowLayoutTest, MoveItemReordersAndLaysOutAtOnce) {
  Fill(3);
  LayOut(330);
  layout_->moveItem(2, 0);
  EXPECT_EQ(Order(), "CAB");
  // Laid out over the current geometry without another pass.
  EXPECT_EQ(widgets_[2]->geometry().topLeft(), QPoint(0, 0));
  // widgets_ keeps creation order: index 0 is still A, now second in the row at 100 + 10.
  EXPECT_EQ(widgets_[0]->geometry().topLeft(), QPoint(110, 0));

  // In turn: a target past the end, a negative source, equal positions.
  for (auto move : {std::pair<int, int>{0, 3}, {-1, 0}, {1, 1}}) {
    layout_->moveItem(move.first, move.second);
    EXPECT_EQ(Order(), "CAB");
  }
}

TEST_F(FlowLayoutTest, ItemAccessOutsideTheRangeIsNull) {
  Fill(2);
  EXPECT_EQ(layout_->itemAt(2), nullptr);
  EXPECT_EQ(layout_->itemAt(-1), nullptr);
  EXPECT_EQ(layout_->takeAt(5), nullptr);
  EXPECT_EQ(layout_->count(), 2);
}

TEST_F(FlowLayoutTest, NegativeSpacingComesFromTheParentStyle) {
  QWidget host;
  FlowLayout layout(&host, 0, -1, -1);
  EXPECT_EQ(layout.horizontalSpacing(),
            host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
  // Three arguments pick the constructor without a parent, so there is no style to ask and -1
  // comes back.
  FlowLayout orphan(0, -1, -1);
  EXPECT_EQ(orphan.horizontalSpacing(), -1);
}

TEST_F(FlowLayoutTest, MinimumSizeIsTheLargestItemPlusMargins) {
  Fill(2, QSize(100, 40));
  // The largest width and the largest height now come from different items: 100 and 70.
  widgets_[1]->setFixedSize(60, 70);
  layout_->setContentsMargins(1, 2, 3, 4);
  EXPECT_EQ(layout_->minimumSize(), QSize(100 + 4, 70 + 6));
  EXPECT_EQ(layout_->sizeHint(), layout_->minimumSize());
}

}  // namespace
