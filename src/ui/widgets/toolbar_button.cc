/*
 * Builds a composite toolbar button from an icon button, a caption and a hidden arrow button, plus
 * a push button whose size hint follows its text. Clicks on the two children are turned into the
 * composite's own signals, after which the child's hover state is cleared. An event filter on the
 * arrow swaps its picture as the mouse enters and leaves. The constructor's order matters: the
 * children need their object names before slots are connected by name.
 */
#include "ui/widgets/toolbar_button.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "ui/widgets/wlabel.h"

namespace {

// A click usually opens a menu that takes the mouse: the clicked child
// drops its hover look at once.
void endHover(QPushButton* button) {
  // The flag is cleared before the event goes out, so a handler that asks underMouse() already
  // gets false.
  button->setAttribute(Qt::WA_UnderMouse, false);
  QHoverEvent leave(QEvent::HoverLeave, QPointF(100, 100), QPointF(0, 0));
  QApplication::sendEvent(button, &leave);
}

}  // namespace

WMinWidthPushButton::WMinWidthPushButton(QWidget* parent) : QPushButton(parent) {}

WMinWidthPushButton::WMinWidthPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

WMinWidthPushButton::WMinWidthPushButton(const QIcon& icon, const QString& text,
                                         QWidget* parent)
    : QPushButton(icon, text, parent) {}

// Measures the text, then adds only what the style needs around it. For a text of 30x14 with a
// button margin of 6 and a frame width of 2, grow is 6 + 2 * 2 = 10 and the hint is 40x24; a flat
// button would stay at 30x14.
QSize WMinWidthPushButton::sizeHint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString s = text().isEmpty() ? QStringLiteral("XXXX") : text();
  const QSize text_size = QFontMetrics(font()).size(Qt::TextShowMnemonic, s);
  int w = text_size.width();
  int h = qMax(text_size.height(), 0);
  option.rect.setSize(QSize(w, h));
  if (menu())
    w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
  if (!isFlat()) {
    const int grow = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) +
                     2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    w += grow;
    h += grow;
  }
  // The style draws the default indicator around the button, hence twice its width in each
  // direction.
  if (option.features & QStyleOptionButton::AutoDefaultButton) {
    const int indicator = 2 * style()->pixelMetric(QStyle::PM_ButtonDefaultIndicator);
    w += indicator;
    h += indicator;
  }
  return QSize(w, h);
}

// Equal to the hint, so a layout does not squeeze the button below its text by default.
QSize WMinWidthPushButton::minimumSizeHint() const {
  return sizeHint();
}

ToolBarButton::ToolBarButton(QWidget* parent) : BaseWidget(parent) {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("ToolBarButton"));
  resize(86, 58);
  setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  setWindowTitle(QString());
  setStyleSheet(QString());

  grid_layout_ = new QGridLayout(this);
  grid_layout_->setObjectName(QStringLiteral("gridLayout"));
  grid_layout_->setSpacing(6);
  // setSpacing() sets both directions, so these two calls must follow it to take effect.
  grid_layout_->setHorizontalSpacing(0);
  grid_layout_->setVerticalSpacing(4);
  grid_layout_->setContentsMargins(0, 0, 0, 0);
  // The widget is held at the layout's size hint: it resizes itself when the caption changes or
  // the arrow appears, and the resize() above does not last.
  grid_layout_->setSizeConstraint(QLayout::SetFixedSize);

  horizontal_layout_ = new QHBoxLayout();
  horizontal_layout_->setObjectName(QStringLiteral("horizontalLayout"));
  horizontal_layout_->setSpacing(0);
  horizontal_layout_->setSizeConstraint(QLayout::SetDefaultConstraint);
  icon_ = new QPushButton(this);
  icon_->setObjectName(QStringLiteral("icon"));
  icon_->setFlat(true);
  icon_->setCursor(Qt::PointingHandCursor);
  horizontal_layout_->addWidget(icon_, 0, Qt::AlignHCenter | Qt::AlignVCenter);
  grid_layout_->addLayout(horizontal_layout_, 0, 0);

  label_ = new WLabel(this);
  label_->setObjectName(QStringLiteral("label"));
  label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  grid_layout_->addWidget(label_, 1, 0);

  vertical_layout_ = new QVBoxLayout();
  vertical_layout_->setObjectName(QStringLiteral("verticalLayout"));
  vertical_layout_->setSpacing(0);
  // -1 leaves a side at the layout's default; only the top is set, which moves the arrow down.
  vertical_layout_->setContentsMargins(-1, 4, -1, -1);
  ext_btn_ = new QPushButton(this);
  ext_btn_->setObjectName(QStringLiteral("ext_btn"));
  ext_btn_->setFlat(true);
  ext_btn_->setCursor(Qt::PointingHandCursor);
  ext_btn_->setIconSize(QSize(16, 19));
  vertical_layout_->addWidget(ext_btn_, 0, Qt::AlignHCenter | Qt::AlignVCenter);
  grid_layout_->addLayout(vertical_layout_, 0, 1);

  icon_->setText(QString());
  label_->setText(QString());
  // Connects the child named "icon" to on_icon_clicked() by matching names. Renaming either one
  // silently breaks the click, and the child must already exist and be named here.
  QMetaObject::connectSlotsByName(this);

  // An explicit hide survives showing the parent, so the arrow stays away until
  // setExtBtnVisible(true).
  ext_btn_->hide();
  ext_btn_->installEventFilter(this);
  ext_btn_->setToolTip(QString());
  // Connected by hand because this slot's name does not fit the on_<object>_<signal> pattern;
  // renaming it to fit would deliver each click twice.
  connect(ext_btn_, &QPushButton::clicked, this, &ToolBarButton::onExtBtnClicked);
}

void ToolBarButton::setText(const QString& text) {
  label_->setText(text);
}

QString ToolBarButton::text() const {
  return label_->text();
}

void ToolBarButton::setIcon(const QIcon& icon) {
  icon_->setIcon(icon);
}

QIcon ToolBarButton::icon() const {
  return icon_->icon();
}

void ToolBarButton::setExtBtnVisible(bool visible) const {
  ext_btn_->setVisible(visible);
}

// Reports actual visibility: false while this button or a parent is hidden, even after
// setExtBtnVisible(true).
bool ToolBarButton::extBtnVisible() const {
  return ext_btn_->isVisible();
}

QPoint ToolBarButton::extBtnPos() const {
  return ext_btn_->mapTo(const_cast<ToolBarButton*>(this), QPoint(0, 0));
}

void ToolBarButton::setExtBtnIconPath(const QString& normal, const QString& hover) {
  ext_normal_icon_path_ = normal;
  ext_hover_icon_path_ = hover;
  // With the mouse already over the arrow no Enter event will follow, so the right picture is
  // chosen now.
  ext_btn_->setIcon(QIcon(ext_btn_->underMouse() ? hover : normal));
}

// The arrow has an empty tooltip, so Qt passes its tooltip event up to this widget. Returning true
// ends it here.
bool ToolBarButton::event(QEvent* event) {
  // The button's tooltip is not shown over its arrow.
  if (event->type() == QEvent::ToolTip && ext_btn_->underMouse())
    return true;
  return BaseWidget::event(event);
}

// Only watches: the event still reaches the arrow unless the base class filters it. An empty path
// skips the swap.
bool ToolBarButton::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == ext_btn_) {
    if (ev->type() == QEvent::Leave && !ext_normal_icon_path_.isEmpty())
      ext_btn_->setIcon(QIcon(ext_normal_icon_path_));
    else if (ev->type() == QEvent::Enter && !ext_hover_icon_path_.isEmpty())
      ext_btn_->setIcon(QIcon(ext_hover_icon_path_));
  }
  return BaseWidget::eventFilter(obj, ev);
}

// Directly connected slots run inside the emit, so the hover look ends once they return. This
// object has to outlive them, since icon_ is used afterwards.
void ToolBarButton::on_icon_clicked() {
  emit clicked();
  endHover(icon_);
}

void ToolBarButton::onExtBtnClicked() {
  emit extBtnClicked();
  endHover(ext_btn_);
}
