#include "ui/widgets/custom_title_bar_window.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/widgets/title_bar_widget.h"
#include "ui/widgets/ui_tool.h"
#include "ui/widgets/ui_tool_mac.h"

namespace {

// A cursor within this many pixels either side of an edge line is near it.
constexpr int kEdgeReach = 4;

}  // namespace

CustomTitleBarWindow::CustomTitleBarWindow(const QFlags<TitleBarSysButtonType>& buttons,
                                           QWidget* parent)
    : BaseWidget(parent), buttons_(buttons) {
  setWindowTitle(QStringLiteral("Lumora meeting"));
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_MouseTracking);
  setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setContentsMargins(0, 0, 0, 0);
  UiTool::addCssClass(this, QStringLiteral("window"), false);
  UiTool::addCssClass(this, QStringLiteral("custom-titlebar-window"), false);
  QCoreApplication::instance()->installEventFilter(this);

  root_layout_ = new QVBoxLayout();
  root_layout_->setMargin(0);
  root_layout_->setContentsMargins(0, 0, 0, 0);

  titleBar = new TitleBarWidget(this, buttons);
  titleBar->setAttribute(Qt::WA_MouseTracking);
  connect(titleBar, &TitleBarWidget::onStick, this, &CustomTitleBarWindow::onStickClicked);
  connect(titleBar, &TitleBarWidget::onMinimize, this, &CustomTitleBarWindow::onMinimizeClicked);
  connect(titleBar, &TitleBarWidget::onMaximize, this, &CustomTitleBarWindow::onMaximizeClicked);
  connect(titleBar, &TitleBarWidget::onClose, this, &QWidget::close);
  connect(titleBar, &TitleBarWidget::onSwitchMini, this, &CustomTitleBarWindow::onSwitchMini);
  root_layout_->addWidget(titleBar, 0);

  outer_layout_ = new QHBoxLayout();
  outer_layout_->setMargin(0);
  outer_layout_->setSpacing(0);
  outer_layout_->addLayout(root_layout_);
  setLayout(outer_layout_);
}

void CustomTitleBarWindow::setClientWidget(QWidget* w) {
  removeClientWidgetAndLayout();
  if (w)
    root_layout_->addWidget(w, 1);
}

void CustomTitleBarWindow::setClientLayout(QLayout* l) {
  removeClientWidgetAndLayout();
  if (l)
    root_layout_->addLayout(l, 1);
}

void CustomTitleBarWindow::removeClientWidgetAndLayout() {
  // The item goes; what it holds stays a child of the window.
  if (QLayoutItem* item = root_layout_->itemAt(1)) {
    root_layout_->removeItem(item);
    if (item->layout() == nullptr)
      delete item;  // a widget item; the widget lives on
  }
}

void CustomTitleBarWindow::mouseStateUpdate() {
  updateNearEdges(QCursor::pos());
}

void CustomTitleBarWindow::updateNearEdges(const QPoint& cursor) {
  const QRect g = window()->geometry();
  const int x = cursor.x();
  const int y = cursor.y();
  near_left_ = x >= g.left() - kEdgeReach && x - g.left() <= kEdgeReach;
  near_right_ = g.right() >= x - kEdgeReach && g.right() - x <= kEdgeReach;
  near_top_ = y >= g.top() - kEdgeReach && y - g.top() <= kEdgeReach;
  near_bottom_ = g.bottom() >= y - kEdgeReach && g.bottom() - y <= kEdgeReach;
}

void CustomTitleBarWindow::onStickClicked(bool on) {
  UiToolMac::setWindowStickOnTop(this, on);
  show();
}

void CustomTitleBarWindow::onMinimizeClicked() {
  showMinimized();
}

void CustomTitleBarWindow::onSwitchMini() {
  emit switchMini();
}

void CustomTitleBarWindow::onMaximizeClicked() {
  titleBar->updateMaxButtonUI(!isMaximized());
  if (isMaximized()) {
    setMemberListVisible(false, true, true, false);
    showNormal();
    onNormalized();
  } else {
    onMaximized();
    showMaximized();
  }
  showMainWindowMaskWidegt();
}

bool CustomTitleBarWindow::eventFilter(QObject* obj, QEvent* ev) {
  switch (ev->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      if (obj == this) {
        QMouseEvent move(QEvent::MouseMove, QCursor::pos() - geometry().topLeft(),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&move);
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
      // A new click: a release at a reused address is a new release.
      last_release_ = nullptr;
      break;
    case QEvent::MouseButtonRelease: {
      if (ev == last_release_)
        break;
      last_release_ = ev;
      if (!obj->isWidgetType())
        break;
      auto* widget = static_cast<QWidget*>(obj);
      if (!isAncestorOf(widget) && widget != this)
        break;
      auto* release = static_cast<QMouseEvent*>(ev);
      QMouseEvent copy(QEvent::MouseButtonRelease, widget->mapTo(this, release->pos()),
                       release->windowPos(), release->screenPos(), release->button(),
                       release->buttons(), release->modifiers());
      mouseReleaseEvent(&copy);
      break;
    }
    default:
      break;
  }
  return BaseWidget::eventFilter(obj, ev);
}

void CustomTitleBarWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  mouseStateUpdate();
  near_edge_at_press_ = near_left_ || near_right_ || near_top_ || near_bottom_;
  press_pos_ = event->pos();
  const QRect title_strip(0, 0, width(), titleBar->height());
  dragging_ = title_strip.contains(press_pos_) && !near_edge_at_press_;
}

void CustomTitleBarWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ && !near_edge_at_press_)
    mouseStateUpdate();
  if (!dragging_)
    return;
  if (isMaximized() || isFullScreen())
    return;
  move(event->globalPos() - press_pos_);
}

void CustomTitleBarWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  mouseStateUpdate();
  dragging_ = false;
  near_edge_at_press_ = false;
}

void CustomTitleBarWindow::mouseDoubleClickEvent(QMouseEvent*) {}
