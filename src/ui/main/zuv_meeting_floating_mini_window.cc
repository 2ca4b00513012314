/*
 * Builds a fixed-size bar with topic, time and a button, and drives its time text from a
 * one-second timer. Construction fills the texts and places the bar; after that the timer and the
 * show event both go through updateTimeText, which reads the talk start afresh. Hiding stops the
 * timer and showing restarts it. If there is no meeting record when initData runs, no timer is
 * created, and the show and hide handlers allow for that.
 */
#include "ui/main/zuv_meeting_floating_mini_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "base/common_utils.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

namespace {

constexpr int kWidth = 224;
constexpr int kHeight = 40;
// From the top right corner of the screen's available area.
constexpr int kScreenMargin = 20;

}  // namespace

ZuvMeetingFloatingMiniWindow::ZuvMeetingFloatingMiniWindow(QWidget* reference) : FramelessWindow(nullptr) {
  // The window itself paints no background, so what lies behind it shows through at the panel's
  // rounded corners.
  setAttribute(Qt::WA_TranslucentBackground);
  setContentsMargins(0, 0, 0, 0);
  setFixedSize(kWidth, kHeight);

  panel_ = new QWidget(this);
  panel_->setFixedSize(kWidth, kHeight);
  // The layout below has zero margins and works inside the panel's contents rectangle, so this is
  // what insets the topic by 12 pixels.
  panel_->setContentsMargins(12, 0, 0, 0);
  panel_->setStyleSheet("background-color:rgb(50,50,50); border-radius:2px; font-family:'Microsoft YaHei';");

  topicLabel_ = new MutiStyleWLabel(panel_);
  topicLabel_->setStyleSheet("color:white; font-size:12px;");

  timeLabel_ = new QLabel(panel_);
  timeLabel_->setContentsMargins(0, 0, 0, 0);
  // Keeps the time at its natural width; the topic, with stretch 1, takes what is left.
  timeLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  timeLabel_->setStyleSheet("color:rgba(255,255,255,0.75); font-size:10px;");
  timeLabel_->setTextFormat(Qt::PlainText);

  resumeButton_ = new QPushButton(panel_);
  resumeButton_->setFixedSize(30, 40);
  resumeButton_->setIcon(QIcon(":/icons/common/return.svg"));
  resumeButton_->setStyleSheet(
      "QPushButton { background-color: #FF1F1F1F;            border-top-left-radius:0px;"
      "border-bottom-left-radius:0px;}QPushButton:hover { background-color: #FF0F0F0F; }"
      "QPushButton:pressed { background-color: #E5000000; }");

  auto* layout = new QHBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(topicLabel_, 1);
  layout->addWidget(timeLabel_, 0);
  layout->addSpacing(12);
  layout->addWidget(resumeButton_, 0, Qt::AlignRight);

  // Needs the labels created above. The first time text comes from the system clock, since a test
  // clock can only be set after construction.
  initData();
  adjustGeometry(reference);
}

ZuvMeetingFloatingMiniWindow::~ZuvMeetingFloatingMiniWindow() = default;

void ZuvMeetingFloatingMiniWindow::initData() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info)
    return;
  topicLabel_->setText(UiMeeting(info).meetingTopic());
  updateTimeText();
  // A repeated call refreshes the texts but keeps the one timer, so ticks are not doubled.
  if (timer_)
    return;
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &ZuvMeetingFloatingMiniWindow::onTimerFired);
  timer_->start(1000);
}

void ZuvMeetingFloatingMiniWindow::adjustGeometry(QWidget* reference) {
  if (!reference)
    return;
  // Expects a top-level reference: pos() is in screen coordinates only for a window, and relative
  // to the parent for a child.
  QScreen* screen = QGuiApplication::screenAt(reference->pos());
  if (!screen)
    screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen)
    return;
  const QRect available = screen->availableGeometry();
  // QRect::right() is left + width - 1, so a 1440-pixel-wide area starting at 0 puts the bar at x
  // = 1439 - 224 - 20 = 1195.
  move(available.right() - width() - kScreenMargin, available.top() + kScreenMargin);
  // Changing the flags of a shown window hides it.
  if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
  cu::setWindowPopupLevel(this);
}

void ZuvMeetingFloatingMiniWindow::updateTimeText() {
  const int32_t start = CurrentTalkStartTime();
  if (start == 0)
    return;
  timeLabel_->setText(MeetingClockText(ElapsedSeconds(clock_(), start)));
}

void ZuvMeetingFloatingMiniWindow::onTimerFired() {
  updateTimeText();
}

void ZuvMeetingFloatingMiniWindow::showEvent(QShowEvent* event) {
  FramelessWindow::showEvent(event);
  updateTimeText();
  // Reuses the interval set in initData and restarts the count, so the next tick comes a full
  // second after the refresh above.
  if (timer_)
    timer_->start();
}

void ZuvMeetingFloatingMiniWindow::hideEvent(QHideEvent* event) {
  FramelessWindow::hideEvent(event);
  if (timer_)
    timer_->stop();
}

}  // namespace zuv
