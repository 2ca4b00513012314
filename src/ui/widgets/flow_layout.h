// Places widgets left to right and wraps them into rows, like words in a
// paragraph; a widget can be inserted at a position and moved.
//
//   auto* flow = new FlowLayout(parent, 0, 10, 10);
//   flow->addWidget(tile);
//   flow->insertWidget(0, first_tile);
//   flow->moveItem(2, 0);
//
// A negative spacing is taken from the parent (its style's layout spacing,
// or the parent layout's spacing), else from each widget's style.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_FLOW_LAYOUT_H_
#define UI_WIDGETS_FLOW_LAYOUT_H_

#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing);
  FlowLayout(int margin, int hSpacing, int vSpacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

  int horizontalSpacing() const;
  int verticalSpacing() const;

  // Nothing when |index| is negative or above count().
  void insertWidget(int index, QWidget* w);
  // Nothing unless both lie in 0..count()-1 and differ; lays out at once.
  void moveItem(int from, int to);

 private:
  // Returns the height the items need in |rect|; moves them unless
  // |testOnly|.
  int doLayout(const QRect& rect, bool testOnly) const;
  int smartSpacing(QStyle::PixelMetric pm) const;

  QList<QLayoutItem*> items_;
  int h_spacing_;
  int v_spacing_;
};

#endif  // UI_WIDGETS_FLOW_LAYOUT_H_
