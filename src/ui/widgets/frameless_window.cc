/*
 * Drags the window by hand: a left press stores where it landed, moves follow it, and a release of
 * whichever button ends the drag.
 */
#include "ui/widgets/frameless_window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

FramelessWindow::FramelessWindow(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  QCoreApplication::instance()->installEventFilter(this);
}

bool FramelessWindow::eventFilter(QObject* obj, QEvent* ev) {
  // The application filter sees events for other widgets too, and those must not start a drag.
  if (obj == this) {
    switch (ev->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(ev);
        if (mouse->button() == Qt::LeftButton) {
          pressed_ = true;
          // In window coordinates: after a press at (10, 5), a pointer at global (300, 200) moves
          // the window to (290, 195).
          press_offset_ = mouse->pos();
        }
        break;
      }
      case QEvent::MouseMove:
        if (pressed_)
          move(static_cast<QMouseEvent*>(ev)->globalPos() - press_offset_);
        break;
      case QEvent::MouseButtonRelease:
        pressed_ = false;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(obj, ev);
}

void FramelessWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    close();
  QWidget::keyPressEvent(event);
}
