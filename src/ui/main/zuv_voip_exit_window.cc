/*
 * Builds the end-meeting dialog, reshapes it when the host role moves, and turns each button,
 * Escape and reject() into a stored choice and a finished exec() loop. The build steps depend on
 * their order: initLayout() places the title row and text area made by the two steps before it,
 * and initConnect() needs all four buttons. The ways out write choice_ before done(), so the
 * answer is in place when the loop returns. An event filter on the application moves the frameless
 * window.
 */
#include "ui/main/zuv_voip_exit_window.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Each literal is both the source text for tr() and, for kEndMeeting, what setButtonPaddingStyle()
// compares the translation with. QT_TR_NOOP only marks it for extraction and translates nothing.
constexpr char kEndMeeting[] = QT_TR_NOOP("End meeting");
constexpr char kEndTheMeeting[] = QT_TR_NOOP("End the meeting?");

}  // namespace

// pressPos_ has a meaning only while dragging_ is true; a left press sets the two together.
bool ZuvVoipExitWindow::dragging_ = false;
QPoint ZuvVoipExitWindow::pressPos_;

ZuvVoipExitWindow::ZuvVoipExitWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("exit_window"));
  // Or-ed with the present flags: replacing them would drop the dialog window type that QDialog
  // has set.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // Lets the corners outside the rounded rectangle of paintEvent() show what lies behind the
  // window.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(448, 188);
  // Without a selector the sheet reaches the child widgets too, so the hint and the buttons
  // override colours in sheets of their own.
  setStyleSheet(QStringLiteral(
      "background-color:#323232; font-size:14px; font-family:'Microsoft YaHei'; color:#FFFFFF;"));
  initTitleLayout();
  initTextAreaLayout();
  initLayout();
  initConnect();
  // A filter on the application sees the mouse events of every widget, so eventFilter() has to
  // sort out the dialog's own.
  qApp->installEventFilter(this);
  // Set before exec(), which would otherwise make the dialog modal to the whole application
  // instead of its parent window.
  setWindowModality(Qt::WindowModal);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(0, 0, 0, 30));
  shadow->setBlurRadius(8);
  setGraphicsEffect(shadow);
}

ZuvVoipExitWindow::~ZuvVoipExitWindow() {
  // qApp is null once the application object is gone; then there is nothing to detach from.
  if (qApp)
    qApp->removeEventFilter(this);
}

void ZuvVoipExitWindow::initTitleLayout() {
  closeButton_ = new QPushButton(this);
  closeButton_->setObjectName(QStringLiteral("exit_close_button"));
  closeButton_->setStyleSheet(QStringLiteral(
      "QPushButton { image:url(:/icons/sys_btn_close_normal.svg); border:none; }"
      "QPushButton:hover { background-color: #F44336; }"
      "QPushButton:pressed { background-color: #DC3C30; }"));
  closeButton_->setFixedSize(20, 20);
  closeButton_->setFlat(true);
  titleLabel_ = new QLabel(tr(kEndMeeting), this);
  titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // Made without a parent; addLayout() in initLayout() gives it its owner.
  titleRow_ = new QHBoxLayout();
  titleRow_->addWidget(closeButton_);
  titleRow_->addStretch();
  titleRow_->addWidget(titleLabel_);
  titleRow_->addStretch();
  // Balances the 20 pixel close button on the left. Without it the title would sit about 10 pixels
  // right of the middle.
  titleRow_->addSpacing(20);
}

void ZuvVoipExitWindow::initTextAreaLayout() {
  textArea_ = new QLabel(this);
  auto* icon = new QLabel(textArea_);
  icon->setFixedSize(20, 20);
  icon->setStyleSheet(QStringLiteral("image: url(:/icons/common/tips_info.svg);"));
  questionLabel_ = new QLabel(tr(kEndTheMeeting), textArea_);
  questionLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  hintLabel_ = new QLabel(
      tr("If only the host wants to quit the meeting, the host role must be transferred to other "
         "members first."),
      textArea_);
  hintLabel_->setWordWrap(true);
  hintLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  hintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hintLabel_->setStyleSheet(QStringLiteral("color:#787878; font-size:12px;"));
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(questionLabel_);
  column->addWidget(hintLabel_);
  column->addStretch();
  auto* row = new QHBoxLayout(textArea_);
  row->setSpacing(10);
  row->setContentsMargins(30, 13, 30, 0);
  // Top alignment keeps the icon beside the question rather than halfway down the two texts.
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(column);
}

void ZuvVoipExitWindow::initLayout() {
  exitButton_ = new QPushButton(tr(kEndMeeting), this);
  exitButton_->setObjectName(QStringLiteral("exit_end_button"));
  exitButton_->setMinimumSize(80, 26);
  exitButton_->setStyleSheet(QStringLiteral(
      "QPushButton { background-color:rgba(222,58,78,100%); border-radius:2px; }"
      "QPushButton:hover { background-color:rgba(222,58,78,85%); }"
      "QPushButton:pressed { background-color:rgba(222,58,78,65%); }"));
  transferButton_ = new QPushButton(tr("Transfer host role and quit"), this);
  transferButton_->setObjectName(QStringLiteral("exit_transfer_button"));
  transferButton_->setMinimumSize(120, 26);
  transferButton_->setStyleSheet(QStringLiteral(
      "QPushButton { background-color:rgba(10,10,10,0%); \t\tcolor:rgb(247,55,78); "
      "border-radius: 2px; border: 1px solid rgb(247,55,78); }"
      "QPushButton:hover { background-color:rgba(10,10,10,15%); }"
      "QPushButton:pressed { background-color:rgba(10,10,10,30%); }"));
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("exit_cancel_button"));
  cancelButton_->setMinimumSize(80, 26);
  cancelButton_->setStyleSheet(QStringLiteral(
      "QPushButton { background-color:rgba(10,10,10,0%); \t\tborder-radius: 2px; "
      "border: 1px solid rgb(173,173,173); }"
      "QPushButton:hover { background-color:rgba(10,10,10,15%); }"
      "QPushButton:pressed { background-color:rgba(10,10,10,30%); }"));
  // Has to follow the three setStyleSheet() calls: it appends to those sheets, and setting one
  // afterwards would drop the padding.
  setButtonPaddingStyle();
  auto* buttons = new QHBoxLayout();
  // Narrow side margins: the three buttons need the row's whole width.
  buttons->setContentsMargins(5, 0, 5, 0);
  buttons->setSpacing(10);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(exitButton_);
  buttons->addWidget(transferButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(10, 11, 10, 25);
  layout->addLayout(titleRow_);
  layout->addWidget(textArea_);
  // Takes up the spare height, so the buttons stay at the bottom of the fixed-size window when the
  // hint is hidden.
  layout->addStretch();
  layout->addLayout(buttons);
}

void ZuvVoipExitWindow::initConnect() {
  connect(closeButton_, &QPushButton::clicked, this, &ZuvVoipExitWindow::onCancel);
  connect(cancelButton_, &QPushButton::clicked, this, &ZuvVoipExitWindow::onCancel);
  connect(exitButton_, &QPushButton::clicked, this, &ZuvVoipExitWindow::onExitVoip);
  connect(transferButton_, &QPushButton::clicked, this, &ZuvVoipExitWindow::onTransferAndExit);
  exitButton_->setFlat(true);
  transferButton_->setFlat(true);
  cancelButton_->setFlat(true);
}

// One text stands for the whole catalogue. With no translator tr() returns "End meeting" unchanged
// and the padding is 8px; any other text gives 12px. A catalogue that keeps the English words
// counts as untranslated.
void ZuvVoipExitWindow::setButtonPaddingStyle() {
  // Untranslated texts are shorter: a narrower padding keeps the row tidy.
  const bool untranslated = tr(kEndMeeting) == QLatin1String(kEndMeeting);
  const QString padding = untranslated
                              ? QStringLiteral("QPushButton { padding-left:8px; padding-right:8px; }")
                              : QStringLiteral("QPushButton { padding-left:12px; padding-right:12px; }");
  for (QPushButton* button : {exitButton_, transferButton_, cancelButton_})
    button->setStyleSheet(button->styleSheet() + padding);
}

// Only hides, so it suits a freshly built dialog; going back to the transfer form takes
// showHostRole().
void ZuvVoipExitWindow::setRoleType(RoleType role) {
  if (role == kRoleTransfer)
    return;
  titleLabel_->hide();
  hintLabel_->hide();
  transferButton_->hide();
}

// The exit button still answers kEndForAll under its new text. The main window checks who is host
// after the loop and makes a plain leave of it.
void ZuvVoipExitWindow::showRoleMoved(const QString& notice, const QString& quitText) {
  titleLabel_->hide();
  hintLabel_->hide();
  transferButton_->hide();
  questionLabel_->setText(notice);
  exitButton_->setText(quitText);
}

void ZuvVoipExitWindow::showHostRole(RoleType role) {
  questionLabel_->setText(tr(kEndTheMeeting));
  exitButton_->setText(tr(kEndMeeting));
  // Sets visibility both ways, so it undoes showRoleMoved() as well as an earlier end-only form.
  const bool transfer = role == kRoleTransfer;
  titleLabel_->setVisible(transfer);
  hintLabel_->setVisible(transfer);
  transferButton_->setVisible(transfer);
}

void ZuvVoipExitWindow::onCancel() {
  choice_ = kStay;
  done(kStay);
}

void ZuvVoipExitWindow::onExitVoip() {
  choice_ = kEndForAll;
  done(kEndForAll);
}

void ZuvVoipExitWindow::onTransferAndExit() {
  choice_ = kTransferAndLeave;
  done(kTransferAndLeave);
}

// The main window also calls this to drop the dialog when the meeting closes under it.
void ZuvVoipExitWindow::reject() {
  // QDialog's own reject() would give 0, which ends the meeting.
  choice_ = kStay;
  done(kStay);
}

void ZuvVoipExitWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    choice_ = kStay;
    done(kStay);
    return;
  }
  QDialog::keyPressEvent(event);
}

void ZuvVoipExitWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // An outline would straddle the rectangle's edge and be cut off at the window's border.
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().brush(QPalette::Window));
  painter.drawRoundedRect(QRectF(0, 0, width(), height()), 8, 8);
  QDialog::paintEvent(event);
}

bool ZuvVoipExitWindow::eventFilter(QObject* watched, QEvent* event) {
  // A button accepts its own press, so the dialog gets none and does not move. A press that a
  // label ignores is passed on to the dialog and arrives here as its own.
  if (watched != this)
    return QDialog::eventFilter(watched, event);
  // Only these four types may reach the cast to QMouseEvent below.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      break;
    default:
      return QDialog::eventFilter(watched, event);
  }
  if (isMaximized())
    return true;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    dragging_ = true;
    // Kept relative to the dialog. Pressed at (200,100) with the dialog at (100,100), then moved
    // to global (330,220), the new corner is (330,220) - (200,100) = (130,120).
    pressPos_ = mouse->localPos().toPoint();
    return true;
  }
  if (event->type() == QEvent::MouseMove && dragging_) {
    move(mouse->globalPos() - pressPos_);
    return true;
  }
  // The release of any button ends the drag, not just the left one.
  if (event->type() == QEvent::MouseButtonRelease) {
    dragging_ = false;
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace zuv
