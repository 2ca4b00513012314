/*
 * Paints the style-sheet look of a widget by hand, reports left releases as a signal and answers
 * questions about the surrounding window. The window queries share one climb up the parent chain,
 * so a nested child reports its outermost ancestor, while the geometry queries ask the primary
 * screen.
 */
#include "ui/widgets/base_widget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

BaseWidget::BaseWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) {}

QWidget* BaseWidget::windowWidget() const {
  const QObject* top = this;
  while (top->parent())
    top = top->parent();
  // The chain of a widget holds widgets only.
  return const_cast<QWidget*>(static_cast<const QWidget*>(top));
}

bool BaseWidget::isWindowMaximized() const {
  return windowWidget()->windowState() & Qt::WindowMaximized;
}

bool BaseWidget::isWindowFullScreen() const {
  return windowWidget()->windowState() & Qt::WindowFullScreen;
}

bool BaseWidget::isWindowFixedSize() const {
  const QWidget* top = windowWidget();
  // setFixedSize() sets both limits to one size, such as 300 x 200, and that equality is the test
  // here.
  return top->minimumSize() == top->maximumSize();
}

bool BaseWidget::isLeftButtonMouseEvent(QMouseEvent* event) const {
  return event->button() == Qt::LeftButton;
}

QRect BaseWidget::screenGeometry() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

QRect BaseWidget::workspaceGeometry() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void BaseWidget::paintEvent(QPaintEvent* event) {
  {
    // The block ends this painter before the base class handler runs.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
  QWidget::paintEvent(event);
}

void BaseWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (isLeftButtonMouseEvent(event))
    emit clicked();
  QWidget::mouseReleaseEvent(event);
}

NativeRenderWidget::NativeRenderWidget(QWidget* parent) : QFrame(parent) {}
