/*
 * Implements a push button that follows the full-screen state of another window through an event
 * filter, and a label that keeps its full text apart from the shortened text on display. The
 * button does not change its own visibility on a click: the click acts on the window, and the
 * state change event that follows hides the button. In the label, a new text and a new size both
 * go through refresh().
 */
#include "ui/base/native_window_buttons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>

namespace {

const char* IconOf(unsigned type) {
  switch (type) {
    case ZuvMacOSStandartButton::kClose:
      return ":/icons/common/icon_close_normal.svg";
    case ZuvMacOSStandartButton::kMiniaturize:
      return ":/icons/common/icon_mini_normal.svg";
    default:
      return ":/icons/common/icon_return_normal.svg";
  }
}

}  // namespace

ZuvMacOSStandartButton::ZuvMacOSStandartButton(unsigned type, const QPoint& pos)
    : type_(type), pos_(pos) {
  setFlat(true);
  setFixedSize(20, 16);
  setIcon(QIcon(QString::fromLatin1(IconOf(type))));
  setIconSize(QSize(20, 15));
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(this, &QPushButton::clicked, this, &ZuvMacOSStandartButton::onClicked);
}

void ZuvMacOSStandartButton::setupParentView(QWidget* view) {
  // QWidget::setParent() hides the widget and moves it to (0, 0), so visibility is read before it
  // and place and visibility are set again after. isHidden() also gives the right answer while the
  // parent itself is not shown.
  const bool visible = !isHidden();
  setParent(view);
  move(pos_);
  setVisible(visible);
}

void ZuvMacOSStandartButton::setupObserveWindow(QWidget* window) {
  // Without this the previous window's events would keep arriving here. A null |window| just ends
  // the observation.
  if (observe_wnd_)
    observe_wnd_->removeEventFilter(this);
  observe_wnd_ = window;
  if (window)
    window->installEventFilter(this);
}

bool ZuvMacOSStandartButton::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == observe_wnd_ && ev->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(ev);
    const bool was_full = change->oldState() & Qt::WindowFullScreen;
    const bool is_full = observe_wnd_->windowState() & Qt::WindowFullScreen;
    // Only a flip of the full-screen bit counts: minimising a full-screen window has the bit in
    // both states and leaves the button alone.
    if (is_full && !was_full) {
      show();
      raise();
      update();
    } else if (!is_full && was_full) {
      hide();
    }
  }
  return QPushButton::eventFilter(obj, ev);
}

void ZuvMacOSStandartButton::onClicked() {
  if (!observe_wnd_)
    return;
  switch (type_) {
    case kClose:
      observe_wnd_->close();
      break;
    case kMiniaturize:
      observe_wnd_->showMinimized();
      break;
    case kZoom:
      // The XOR flips one bit and keeps the others: maximised plus full screen becomes maximised.
      observe_wnd_->setWindowState(observe_wnd_->windowState() ^ Qt::WindowFullScreen);
      break;
    default:
      break;
  }
}

ZuvNormalText::ZuvNormalText(const QColor& textColor, const QFont& font, QWidget* parent)
    : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setWordWrap(false);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  QPalette p = palette();
  p.setColor(QPalette::WindowText, textColor);
  setPalette(p);
  QLabel::setFont(font);
  setText(QStringLiteral(" "));
}

void ZuvNormalText::setText(const QString& text) {
  text_ = text;
  refresh();
}

void ZuvNormalText::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && left_mouse_down_handler_)
    left_mouse_down_handler_();
  QLabel::mousePressEvent(event);
}

void ZuvNormalText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ZuvNormalText::refresh() {
  // The base class is named because the label's own setText() calls refresh() and would recurse
  // without end.
  QLabel::setText(QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
}
