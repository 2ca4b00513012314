/*
 * Shows short notices in a frameless, translucent bubble, keeping one reusable widget per position
 * in a process-wide table. A call to showTip checks the position, asks the installed resolver for
 * the window and main widget, drops a toast built for another window, hides or builds the slot's
 * toast, refills it and starts the cycle. From there the animations drive it: value changes of the
 * show animation place the toast over its anchor, its end starts the fade-out, and the end of that
 * hides the widget. The icon must be set before the width is computed, since the width depends on
 * whether one is shown.
 */
#include "ui/base/toast_widget2.h"

#include <array>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

#include "base/logging.h"

namespace zuv {

namespace {

// The POSITION values 0 to 2 index the table directly, so this count, the bounds in IsSlot and the
// switch in adjustPosition have to change together.
constexpr int kSlotCount = 3;
constexpr int kIconSize = 16;
constexpr int kWrapWidth = 280;
constexpr int kShowMs = 2200;
constexpr int kFadeMs = 200;

using SlotTable = std::array<QPointer<ToastWidget2>, kSlotCount>;

// The table outlives every toast: toasts die with their parent window,
// and the guarded pointers simply turn null.
SlotTable& Slots() {
  static SlotTable* table = new SlotTable();
  return *table;
}

ToastHostResolver& Resolver() {
  static ToastHostResolver* resolver = new ToastHostResolver();
  return *resolver;
}

bool IsSlot(int position) {
  return position >= ToastWidget2::POSITION_CENTER && position <= ToastWidget2::POSITION_TOP;
}

// Built on first use, released when the application object goes (pixmaps
// must not outlive it).
std::array<QIcon, 3>* g_icons = nullptr;

// Nulling the pointer lets IconFor build the set afresh, and register this routine again, if it is
// called later.
void ReleaseIcons() {
  delete g_icons;
  g_icons = nullptr;
}

const QIcon* IconFor(ToastWidget2::ICON_TYPE icon) {
  if (icon < ToastWidget2::ICON_INFO || icon > ToastWidget2::ICON_ERROR_INFO)
    return nullptr;
  if (!g_icons) {
    g_icons = new std::array<QIcon, 3>{
        QIcon(QStringLiteral(":/icons/toast_widget/info.svg")),
        QIcon(QStringLiteral(":/icons/toast_widget/complete.svg")),
        QIcon(QStringLiteral(":/icons/toast_widget/error_info.svg"))};
    qAddPostRoutine(ReleaseIcons);
  }
  // ICON_NONE takes no entry, so the values shift down by one: ICON_ERROR_INFO (3) reads index 2.
  return &(*g_icons)[icon - ToastWidget2::ICON_INFO];
}

}  // namespace

void ToastWidget2::setHostResolver(ToastHostResolver resolver) {
  Resolver() = std::move(resolver);
}

ToastWidget2* ToastWidget2::toastAt(POSITION position) {
  return IsSlot(position) ? Slots()[position].data() : nullptr;
}

void ToastWidget2::showTip(const QString& text, ICON_TYPE icon, POSITION position, bool force,
                           int offset, QWidget* anchor) {
  if (!IsSlot(position)) {
    LOG(ERROR) << "[ToastWidget2::showTip] no slot for position " << static_cast<int>(position);
    return;
  }
  const ToastHost host = Resolver() ? Resolver()() : ToastHost();
  // With no resolver both host pointers are null, so a call without an anchor ends up with none
  // and showAction drops it.
  if (!anchor || anchor == host.main_window)
    anchor = host.main_widget;

  // A toast goes with the window it was built for. One built for another
  // window, or for none, is not reused: over this window it would outlive
  // it in the table and stay on screen after it.
  QPointer<ToastWidget2>& slot = Slots()[position];
  // Deleting the toast also nulls the guarded slot, which sends the next test into the branch that
  // builds a new one.
  if (slot && slot->parentWidget() != host.main_window)
    delete slot.data();
  if (slot) {
    slot->hideAction();
  } else {
    slot = new ToastWidget2(text, icon, host.main_window, position, force, offset);
  }
  ToastWidget2* toast = slot.data();
  // A reused toast takes over everything but the offset; anchor and force are set before
  // showAction, which decides by them.
  toast->force_ = force;
  toast->anchor_ = anchor;
  toast->position_ = position;
  toast->setText(text);
  toast->setIcon(icon);
  toast->adjustWidth(text);
  toast->showAction();
}

ToastWidget2::ToastWidget2(const QString& text, ICON_TYPE icon, QWidget* parent,
                           POSITION position, bool force, int offset)
    : QWidget(parent), position_(position), offset_(offset), force_(force) {
  // The tool-tip flag makes the toast a window of its own, placed in screen coordinates, while the
  // parent still owns and deletes it.
  setWindowFlags(windowFlags() | Qt::ToolTip | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  initLayout();
  setStyleSheet(QStringLiteral("background-color:#000000;color:#ffffff"));
  setIcon(icon);
  setText(text);
  adjustWidth(text);
  initAnimations();
  adjustSize();
}

ToastWidget2::~ToastWidget2() = default;

void ToastWidget2::initLayout() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(10);

  icon_label_ = new QLabel(this);
  icon_label_->setContentsMargins(0, 0, 0, 0);
  icon_label_->setFixedSize(kIconSize, kIconSize);
  icon_label_->setAttribute(Qt::WA_TranslucentBackground);
  layout->addWidget(icon_label_);

  text_label_ = new QLabel(this);
  text_label_->setStyleSheet(
      QString::fromUtf8("font-family:'\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91'; "
                        "font-size:14px;"));
  text_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text_label_->setContentsMargins(0, 0, 0, 0);
  text_label_->setAttribute(Qt::WA_TranslucentBackground);
  layout->addWidget(text_label_);
}

void ToastWidget2::initAnimations() {
  show_animation_ = new QPropertyAnimation(this, "windowOpacity", this);
  show_animation_->setDuration(kShowMs);
  show_animation_->setKeyValueAt(0, 0.0);
  // 0.091 of 2200 ms is about 200 ms; the equal values at this key and at the end hold full
  // opacity for the other 2000 ms.
  show_animation_->setKeyValueAt(0.091, 1.0);
  show_animation_->setKeyValueAt(1, 1.0);
  // The anchor may move or resize while the notice shows.
  connect(show_animation_, &QPropertyAnimation::valueChanged, this,
          [this] { adjustPosition(position_, offset_); });

  hide_animation_ = new QPropertyAnimation(this, "windowOpacity", this);
  hide_animation_->setDuration(kFadeMs);
  hide_animation_->setStartValue(1.0);
  hide_animation_->setEndValue(0.0);
  connect(show_animation_, &QPropertyAnimation::finished, hide_animation_,
          [this] { hide_animation_->start(); });
  connect(hide_animation_, &QPropertyAnimation::finished, this, &QWidget::hide);
}

void ToastWidget2::setText(const QString& text) {
  text_label_->setText(text);
}

QString ToastWidget2::text() const {
  return text_label_->text();
}

void ToastWidget2::setIcon(ICON_TYPE icon) {
  const QIcon* picture = IconFor(icon);
  has_icon_ = picture != nullptr;
  if (picture) {
    icon_label_->setPixmap(
        picture->pixmap(icon_label_->size(), QIcon::Normal, QIcon::Off));
  } else {
    icon_label_->clear();
  }
  icon_label_->setVisible(has_icon_);
}

void ToastWidget2::adjustWidth(const QString& text) {
  // The label's font comes from its sheet, which applies on polish.
  text_label_->ensurePolished();
  const int text_width = QFontMetrics(text_label_->font()).horizontalAdvance(text);
  const int icon_width = has_icon_ ? kIconSize : 0;
  // With an icon, a 225 px text gives 225 + 16 + 10 = 251 and stays on one line at 279 px; 226 px
  // gives 252 and wraps.
  if (text_width + icon_width + 10 > 251) {
    text_label_->setWordWrap(true);
    setFixedWidth(kWrapWidth);
  } else {
    text_label_->setWordWrap(false);
    // 38 equals the two 14 px side margins plus the 10 px spacing set in initLayout.
    setFixedWidth(text_width + icon_width + 38);
  }
  adjustSize();
}

void ToastWidget2::showAction() {
  // Forcing overrides a hidden anchor, not a missing one.
  if (!anchor_ || !(anchor_->isVisible() || force_))
    return;
  show();
  show_animation_->start();
}

void ToastWidget2::hideAction() {
  hide();
  // An animation stopped before its end does not emit finished, so cutting off the show animation
  // does not start the fade-out.
  show_animation_->stop();
  hide_animation_->stop();
}

void ToastWidget2::adjustPosition(POSITION position, int offset) {
  if (!anchor_)
    return;
  // The point is worked out relative to the anchor: height 600, toast 48 and offset 20 give y =
  // 532 at the bottom.
  const QSize a = anchor_->size();
  const QSize t = size();
  const int x = a.width() / 2 - t.width() / 2;
  int y = 0;
  switch (position) {
    case POSITION_CENTER:
      y = a.height() / 2 - t.height() / 2;
      break;
    case POSITION_BOTTOM:
      y = a.height() - t.height() - offset;
      break;
    case POSITION_TOP:
      y = offset;
      break;
    default:
      return;
  }
  move(anchor_->mapToGlobal(QPoint(x, y)));
}

void ToastWidget2::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 170));
  painter.drawRoundedRect(rect(), 5, 5);
}

}  // namespace zuv
