/*
 * Lays four labels in one row and feeds them from three sides: the owner's setters, meeting events
 * and a one-second timer. The constructor registers the strip as an observer before it builds the
 * labels, and the destructor takes the registration back. Meeting events end in updateMeetingHost,
 * which rewrites the host line from the meeting record. The timer exists only once setStartTime
 * has run, and its ticks write the clock text.
 */
#include "ui/main/zuv_title_bar_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "base/logging.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/wlabel.h"

namespace zuv {

ZuvTitleBarLayout::ZuvTitleBarLayout(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), controller_(controller) {
  // A null controller is allowed: the strip then hears no events and shows an empty topic and the
  // bare "Host: " prefix.
  if (controller_)
    controller_->addMeetingObserver(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setStyleSheet(" font-family:'Microsoft YaHei';");
  initControls();
}

ZuvTitleBarLayout::~ZuvTitleBarLayout() {
  // The shared pointer keeps the controller alive up to here; without the removal it would go on
  // notifying a deleted strip.
  if (controller_)
    controller_->removeMeetingObserver(this);
}

void ZuvTitleBarLayout::initControls() {
  topicLabel_ = new MutiStyleWLabel(this);
  topicLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  topicLabel_->setMarginWidth(2);
  topicLabel_->setMinimumWidth(60);
  topicLabel_->setStyleSheet("color:#FFFFFF;");
  const QString topic = controller_ ? controller_->meeting().meetingTopic() : QString();
  topicLabel_->setText(topic);
  windowWidget()->setWindowTitle(topic);

  hostLabel_ = new MutiStyleWLabel(this);
  hostLabel_->setMinimumWidth(60);
  hostLabel_->setStyleSheet("color:#B3B3B3;");
  hostLabel_->setMarginWidth(2);
  updateMeetingHost();

  shareTitleLabel_ = new QLabel(this);
  shareTitleLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  shareTitleLabel_->setStyleSheet("min-width:80px; color:#B3B3B3;");
  // Share titles are file names and topics from outside: never markup.
  shareTitleLabel_->setTextFormat(Qt::PlainText);
  shareTitleLabel_->hide();

  timeLabel_ = new QLabel(this);
  timeLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  timeLabel_->setMinimumWidth(35);
  timeLabel_->setStyleSheet("color:#B3B3B3;");
  timeLabel_->setTextFormat(Qt::PlainText);
  timeLabel_->hide();

  layout_ = new QHBoxLayout();
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  layout_->addWidget(topicLabel_);
  layout_->addWidget(hostLabel_);
  layout_->addWidget(shareTitleLabel_);
  layout_->addWidget(timeLabel_);
  layout_->setAlignment(Qt::AlignCenter);
  setContentsMargins(0, 0, 0, 0);
  setLayout(layout_);
}

void ZuvTitleBarLayout::setTitleText(const QString& text) {
  topicLabel_->setText(text);
  windowWidget()->setWindowTitle(text);
}

void ZuvTitleBarLayout::setHostText(const QString& text) {
  hostLabel_->setText(text);
}

void ZuvTitleBarLayout::setMeetingInfoVisible(bool visible) {
  topicLabel_->setVisible(visible);
  hostLabel_->setVisible(visible);
}

void ZuvTitleBarLayout::setShareTitle(const QString& text) {
  shareTitleLabel_->setText(text);
  shareTitleLabel_->show();
}

void ZuvTitleBarLayout::setShareTitleVisible(bool visible) {
  shareTitleLabel_->setVisible(visible);
}

void ZuvTitleBarLayout::setStartTime(int /*ignored*/) {
  // timer_ doubles as the started flag. The label is shown still empty: its text comes with the
  // first tick, a second later at the earliest.
  if (timer_)
    return;
  timeLabel_->show();
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &ZuvTitleBarLayout::onTimerTimeout);
  timer_->start();
}

void ZuvTitleBarLayout::setEngineInfo(const QString& text) {
  // Only stored; the clock shows it from its next tick on.
  engineInfo_ = text;
}

void ZuvTitleBarLayout::updateMeetingHost() {
  const QString name = controller_ ? controller_->meeting().presenterName() : QString();
  LOG(WARNING) << "[ZuvTitleBarLayout::updateMeetingHost: /name = " << name.toStdString() << "]";
  hostLabel_->setText(tr("Host: ") + name);
}

void ZuvTitleBarLayout::OnGroupChanged() {
  updateMeetingHost();
}

void ZuvTitleBarLayout::OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                                  const meeting::LumoraMemberInfo& /*info*/) {
  // With Bo as host, new information about Ada leaves the line alone.
  if (member && controller_ && member->Vid() == controller_->meeting().presenterId())
    updateMeetingHost();
}

void ZuvTitleBarLayout::onTimerTimeout() {
  const int32_t start = CurrentTalkStartTime();
  // Zero means no start is known. The label keeps its last text, so "01:40" stays if the start
  // goes back to 0.
  if (start == 0)
    return;
  // 725 seconds after the start this gives "12:05", or "12:05 - X" with the engine text "X"; 3600
  // seconds give "01:00:00".
  QString text = MeetingClockText(ElapsedSeconds(clock_(), start));
  if (!engineInfo_.isEmpty())
    text += " - " + engineInfo_;
  timeLabel_->setText(text);
}

}  // namespace zuv
