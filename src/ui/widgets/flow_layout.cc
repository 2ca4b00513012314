/*
 * Keeps an ordered list of layout items and walks it in a single routine, doLayout(), that either
 * measures or places. heightForWidth() and setGeometry() both go through it, so the measured and
 * the placed rows agree. The list owns its items until takeAt() hands one out.
 */
#include "ui/widgets/flow_layout.h"

#include <algorithm>

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), h_spacing_(hSpacing), v_spacing_(vSpacing) {
  setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : h_spacing_(hSpacing), v_spacing_(vSpacing) {
  setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0))
    delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int FlowLayout::count() const {
  return items_.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  // value() gives null outside the list, where at() would assert; Qt's walks over a layout stop at
  // that null.
  return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size())
    return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
  return {};
}

bool FlowLayout::hasHeightForWidth() const {
  return true;
}

int FlowLayout::heightForWidth(int width) const {
  return doLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

QSize FlowLayout::sizeHint() const {
  return minimumSize();
}

QSize FlowLayout::minimumSize() const {
  // Width and height are maximised separately: items of 100x40 and 60x70 need 100x70 before
  // margins.
  QSize size(-1, -1);
  for (const QLayoutItem* item : items_)
    size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
  return size;
}

int FlowLayout::horizontalSpacing() const {
  return h_spacing_ >= 0 ? h_spacing_ : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const {
  return v_spacing_ >= 0 ? v_spacing_ : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

void FlowLayout::insertWidget(int index, QWidget* w) {
  // Checked before addWidget(), so a refused widget does not enter the layout. With |index| equal
  // to count() the append alone does the work, as moveItem() then gets equal positions.
  if (index < 0 || index > count())
    return;
  addWidget(w);
  moveItem(count() - 1, index);
}

void FlowLayout::moveItem(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
    return;
  items_.move(from, to);
  // Must precede invalidate(), which clears the rectangle that geometry() returns.
  doLayout(geometry(), false);
  invalidate();
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  int left = 0, top = 0, right = 0, bottom = 0;
  getContentsMargins(&left, &top, &right, &bottom);
  const QRect area = rect.adjusted(left, top, -right, -bottom);
  int x = area.x();
  int y = area.y();
  // Zero means the row is still empty. The wrap test needs it above zero, so an item wider than
  // the area stays where it is instead of leaving a blank row above it.
  int line_height = 0;

  for (QLayoutItem* item : items_) {
    QWidget* widget = item->widget();
    int space_x = horizontalSpacing();
    if (space_x == -1 && widget)
      space_x = widget->style()->layoutSpacing(QSizePolicy::PushButton,
                                               QSizePolicy::PushButton, Qt::Horizontal);
    int space_y = verticalSpacing();
    if (space_y == -1 && widget)
      space_y = widget->style()->layoutSpacing(QSizePolicy::PushButton,
                                               QSizePolicy::PushButton, Qt::Vertical);
    const QSize hint = item->sizeHint();
    int next_x = x + hint.width() + space_x;
    // x + width is one past the item's last pixel, compared with the last
    // pixel column: an item that would end exactly there wraps too.
    if (next_x - space_x > area.right() && line_height > 0) {
      x = area.x();
      y = y + line_height + space_y;
      next_x = x + hint.width() + space_x;
      line_height = 0;
    }
    if (!testOnly)
      item->setGeometry(QRect(QPoint(x, y), hint));
    x = next_x;
    line_height = std::max(line_height, hint.height());
  }
  // y already includes the top margin. Three 100x40 items at width 320 with spacing 10 end with y
  // = 50, giving 50 + 40 = 90.
  return y + line_height - rect.y() + bottom;
}

int FlowLayout::smartSpacing(QStyle::PixelMetric pm) const {
  QObject* parent = this->parent();
  // -1 makes doLayout() ask each widget's own style instead.
  if (!parent)
    return -1;
  if (parent->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(parent);
    return widget->style()->pixelMetric(pm, nullptr, widget);
  }
  // A layout's parent is either a widget or another layout, so the cast holds.
  return static_cast<QLayout*>(parent)->spacing();
}
