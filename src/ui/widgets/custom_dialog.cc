/*
 * Replaces the native window frame with widgets and code of its own. The constructor puts the
 * title row first into the main layout and leaves that layout open, so what callers add through
 * customLayout() lands below the row. Dragging runs through an event filter that keeps a pressed
 * flag and the grab point between events. The close button and Escape both end in close(), which
 * QDialog turns into a rejection while the dialog is visible.
 */
#include "ui/widgets/custom_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kCloseButtonStyle[] =
    "QPushButton { image:url(:/icons/sys_btn_close_normal.svg); border:none; }"
    "QPushButton:hover { background-color: #F44336; }"
    "QPushButton:pressed { background-color: #DC3C30; }";

}  // namespace

CustomDialog::CustomDialog(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // Lets the corners outside the rounded path of paintEvent() stay transparent.
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(QStringLiteral("CustomDialog { background-color:rgb(50,50,50); }"));
  setMinimumSize(400, 140);
  setMaximumWidth(450);
  // Installed on the application, the filter is offered events of other objects too, which is why
  // eventFilter() first compares the receiver with this dialog.
  QCoreApplication::instance()->installEventFilter(this);

  content_layout_ = new QVBoxLayout(this);
  content_layout_->setMargin(0);
  content_layout_->setContentsMargins(0, 0, 0, 0);

  auto* title_row = new QWidget(this);
  title_row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_row->setFixedHeight(32);
  title_row->setContentsMargins(6, 0, 6, 0);
  content_layout_->addWidget(title_row, 0, Qt::AlignTop);

  left_area_layout_ = new QHBoxLayout();
  left_area_layout_->setMargin(0);
  left_area_layout_->setSpacing(0);
  left_area_layout_->setAlignment(Qt::AlignLeft);
  right_area_layout_ = new QHBoxLayout();
  right_area_layout_->setMargin(0);
  right_area_layout_->setSpacing(0);
  right_area_layout_->setAlignment(Qt::AlignRight);

  title_label_ = new QLabel(title_row);
  title_label_->setTextFormat(Qt::PlainText);
  // Readable on the dark surface whatever the application sheet says.
  title_label_->setStyleSheet(QStringLiteral("color:white;"));
  title_label_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  title_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  title_row_layout_ = new QHBoxLayout();
  title_row_layout_->setMargin(0);
  // Equal stretch on both sides keeps the title centred although only the left area holds a
  // button.
  title_row_layout_->addLayout(left_area_layout_, 1);
  title_row_layout_->addWidget(title_label_);
  title_row_layout_->addLayout(right_area_layout_, 1);
  title_row->setLayout(title_row_layout_);

  close_button_ = new QPushButton(title_row);
  close_button_->setFlat(true);
  close_button_->setFixedSize(20, 20);
  close_button_->setStyleSheet(QString::fromLatin1(kCloseButtonStyle));
  connect(close_button_, &QPushButton::clicked, this, &CustomDialog::onClose);
  left_area_layout_->addWidget(close_button_);
}

// QWidget::setWindowTitle() is not virtual, so a call through a QWidget or QDialog pointer does
// not reach this label.
void CustomDialog::setWindowTitle(const QString& title) {
  title_label_->setText(title);
}

void CustomDialog::onClose() {
  close();
}

bool CustomDialog::eventFilter(QObject* obj, QEvent* ev) {
  if (obj != this)
    return QDialog::eventFilter(obj, ev);
  switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      break;
    default:
      return QDialog::eventFilter(obj, ev);
  }
  // Mouse events stop here while maximized, so no drag can begin.
  if (windowState() & Qt::WindowMaximized)
    return true;
  // The switch let only mouse events through, which makes the cast valid.
  auto* mouse = static_cast<QMouseEvent*>(ev);
  if (ev->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    pressed_ = true;
    press_offset_ = mouse->pos();
  } else if (ev->type() == QEvent::MouseMove && pressed_) {
    // Grabbed at (10, 15), a pointer at (110, 95) moves the corner to (100, 80), keeping the grab
    // point under the cursor.
    move(mouse->globalPos() - press_offset_);
  } else if (ev->type() == QEvent::MouseButtonRelease) {
    pressed_ = false;
  }
  return QDialog::eventFilter(obj, ev);
}

void CustomDialog::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 8, 8);
    painter.fillPath(path, palette().window());
  }
  QDialog::paintEvent(event);
}

void CustomDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape)
    close();
  // Plain widget handling: Return and Enter press no default button.
  QWidget::keyPressEvent(event);
}
