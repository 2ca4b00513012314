#include "ui/widgets/floating_scroll_bar.h"

#include <QResizeEvent>

namespace {

const char kFloatingBarStyle[] =
    "QScrollBar:vertical{background:transparent;padding:0px;}"
    "QScrollBar::handle:vertical{background:rgba(100,100,100,80%);min-height:50px;"
    "border-radius:4px;}"
    "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed{"
    "background:rgba(100,100,100,100%);}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{background:none;}";

constexpr int kFloatingBarWidth = 8;

// The wiring both floating-bar views share; |view| is a QListWidget or a
// QScrollArea with the slot slt_valueChange_widget(int).
template <typename View>
FloatingScrollBar* attachFloatingBar(View* view) {
  auto* bar = new FloatingScrollBar(Qt::Vertical, view);
  QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, bar,
                   &FloatingScrollBar::slt_valueChange_scrollBar);
  QObject::connect(bar, &QScrollBar::valueChanged, view, &View::slt_valueChange_widget);
  QObject::connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, bar,
                   &FloatingScrollBar::slt_rangeChanged);
  return bar;
}

void placeFloatingBar(QWidget* view, FloatingScrollBar* bar) {
  bar->setGeometry(view->width() - kFloatingBarWidth, 1, kFloatingBarWidth, view->height() - 2);
}

}  // namespace

FloatingScrollBar::FloatingScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(parent) {
  setOrientation(orientation);
  setStyleSheet(QString::fromLatin1(kFloatingBarStyle));
  setRange(0, 0);
  hide();
}

void FloatingScrollBar::slt_valueChange_scrollBar(int value) {
  setValue(value);
}

void FloatingScrollBar::slt_rangeChanged(int min, int max) {
  setMinimum(min);
  setRange(0, max);
  setPageStep(static_cast<int>((max + height()) * 0.75));
  if (max <= 0)
    hide();
}

FloatingScrollbarListWidget::FloatingScrollbarListWidget(QWidget* parent)
    : QListWidget(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  floating_bar_ = attachFloatingBar(this);
}

void FloatingScrollbarListWidget::slt_valueChange_widget(int value) {
  verticalScrollBar()->setValue(value);
}

void FloatingScrollbarListWidget::resizeEvent(QResizeEvent* event) {
  placeFloatingBar(this, floating_bar_);
  QListWidget::resizeEvent(event);
}

void FloatingScrollbarListWidget::enterEvent(QEvent* event) {
  if (floating_bar_->maximum() > 0)
    floating_bar_->show();
  QListWidget::enterEvent(event);
}

void FloatingScrollbarListWidget::leaveEvent(QEvent* event) {
  floating_bar_->hide();
  QListWidget::leaveEvent(event);
}

FloatingScrollbarScrollArea::FloatingScrollbarScrollArea(QWidget* parent)
    : QScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  floating_bar_ = attachFloatingBar(this);
}

void FloatingScrollbarScrollArea::slt_valueChange_widget(int value) {
  verticalScrollBar()->setValue(value);
}

void FloatingScrollbarScrollArea::resizeEvent(QResizeEvent* event) {
  placeFloatingBar(this, floating_bar_);
  QScrollArea::resizeEvent(event);
}

void FloatingScrollbarScrollArea::enterEvent(QEvent* event) {
  if (floating_bar_->maximum() > 0)
    floating_bar_->show();
  QScrollArea::enterEvent(event);
}

void FloatingScrollbarScrollArea::leaveEvent(QEvent* event) {
  floating_bar_->hide();
  QScrollArea::leaveEvent(event);
}

AutoHideScrollbarScollArea::AutoHideScrollbarScollArea(QWidget* parent) : QScrollArea(parent) {}

void AutoHideScrollbarScollArea::setAutoHideHorzScrollBar(bool on) {
  auto_hide_horz_ = on;
  if (on) {
    QMargins margins = viewportMargins();
    margins.setTop(20);
    margins.setBottom(20);
    setViewportMargins(margins);
  }
}

void AutoHideScrollbarScollArea::setAutoHideVertScrollBar(bool on) {
  auto_hide_vert_ = on;
  if (on) {
    QMargins margins = viewportMargins();
    margins.setLeft(20);
    margins.setRight(20);
    setViewportMargins(margins);
  }
}

void AutoHideScrollbarScollArea::enterEvent(QEvent* event) {
  if (auto_hide_horz_ && horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  if (auto_hide_vert_ && verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QScrollArea::enterEvent(event);
}

void AutoHideScrollbarScollArea::leaveEvent(QEvent* event) {
  if (auto_hide_horz_)
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (auto_hide_vert_)
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QScrollArea::leaveEvent(event);
}
