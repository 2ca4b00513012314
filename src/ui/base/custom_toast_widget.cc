/*
 * Builds a frameless notice window and runs its life from one opacity animation. showAction()
 * first replaces an exclusive toast with the same text, then turns the three times into key frames
 * and starts. When the animation reaches its end it closes the window, which deletes it; hiding
 * the window stops the animation instead, and the toast then stays until it is closed or deleted.
 */
#include "ui/base/custom_toast_widget.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPropertyAnimation>

// Holds weak pointers, so the entry of a deleted toast reads as null; entries are overwritten per
// text, not removed.
QMap<QString, QPointer<CustomToastWidget>> CustomToastWidget::_exclusive_map_;

CustomToastWidget::CustomToastWidget(const QString& text, const QPixmap& picture,
                                     const QPoint& position, bool exclusive)
    : QFrame(nullptr), position_(position), exclusive_(exclusive) {
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);

  text_label_ = new QLabel(text);
  text_label_->setWordWrap(true);
  text_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  text_label_->setAlignment(Qt::AlignCenter);
  picture_label_ = new QLabel();
  picture_label_->setPixmap(picture);
  picture_label_->setVisible(!picture.isNull());
  picture_label_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);

  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);

  opacity_animation_ = new QPropertyAnimation(this, "windowOpacity", this);
  // finished() comes only at the natural end, not from stop(), so the stop in hideEvent() does not
  // lead back to close().
  connect(opacity_animation_, &QPropertyAnimation::finished, this, &QWidget::close);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* inner = new QWidget(this);
  inner->setObjectName(QStringLiteral("CustomToastWidget"));
  outer->addWidget(inner);
  auto* inner_layout = new QHBoxLayout(inner);
  inner_layout->setContentsMargins(3, 3, 3, 3);
  inner_layout->setSpacing(3);
  inner_layout->addWidget(picture_label_);
  inner_layout->addWidget(text_label_);
  picture_label_->adjustSize();
  text_label_->adjustSize();
}

CustomToastWidget::~CustomToastWidget() = default;

QString CustomToastWidget::text() const {
  return text_label_->text();
}

void CustomToastWidget::showAction(double fadeIn, double stay, double fadeOut) {
  if (exclusive_) {
    const QString key = text();
    QPointer<CustomToastWidget> previous = _exclusive_map_.value(key);
    // Closed rather than only hidden: nothing shows a superseded toast
    // again, and a hidden one would never be deleted.
    if (previous && previous != this)
      previous->close();
    _exclusive_map_.insert(key, this);
  }
  setWindowOpacity(0);

  fadeIn = std::max(fadeIn, 0.0);
  stay = std::max(stay, 0.0);
  fadeOut = std::max(fadeOut, 0.0);
  const int total = static_cast<int>(fadeIn + stay + fadeOut);
  opacity_animation_->setDuration(total);
  // Drops the key frames of an earlier call.
  opacity_animation_->setKeyValues({});
  if (total > 0) {
    // Both ends at the opacity of the start (0); a zero fade-in or
    // fade-out puts the full opacity on that end instead.
    opacity_animation_->setKeyValueAt(0, 0.0);
    opacity_animation_->setKeyValueAt(1, 0.0);
    // Times 100, 200, 100 give full opacity from 0.25 to 0.75. The truncated total can be smaller
    // than the sum: 0, 4000.9, 0 gives 4000.9 / 4000, and the limit of 1.0 keeps the key in the
    // range the animation accepts.
    opacity_animation_->setKeyValueAt(std::min(fadeIn / total, 1.0), 1.0);
    opacity_animation_->setKeyValueAt(std::min((fadeIn + stay) / total, 1.0), 1.0);
  } else {
    // Avoids dividing by a total of 0; with that duration start() reaches the end at once and the
    // toast closes.
    opacity_animation_->setStartValue(0.0);
    opacity_animation_->setEndValue(0.0);
  }

  move(position_);
  adjustSize();
  show();
  opacity_animation_->start();
}

void CustomToastWidget::hideEvent(QHideEvent* event) {
  opacity_animation_->stop();
  event->accept();
}
