// Placeholder of the meeting main window, until the meeting window lands
// (see README.md): it shows the meeting's topic and whether the room is
// joined, logs the main client's commands and closes as the real one does.

#include "ui/main/zuv_voip_meeting_main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "main/proc_life_delegate.h"

namespace zuv {

ZuvVoipMeetingMainWindow::ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options,
                                                   QWidget* parent)
    : QWidget(parent), options_(options) {
  setObjectName(QStringLiteral("ZuvVoipMeetingMainWindow"));
  resize(960, 640);
  auto* layout = new QVBoxLayout(this);
  topic_label_ = new QLabel(this);
  topic_label_->setObjectName(QStringLiteral("meetingTopic"));
  state_label_ = new QLabel(this);
  state_label_->setObjectName(QStringLiteral("meetingState"));
  layout->addWidget(topic_label_, 0, Qt::AlignCenter);
  layout->addWidget(state_label_, 0, Qt::AlignCenter);
  ShowOptions();
}

ZuvVoipMeetingMainWindow::~ZuvVoipMeetingMainWindow() = default;

void ZuvVoipMeetingMainWindow::signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options) {
  options_ = options;
  ShowOptions();
}

void ZuvVoipMeetingMainWindow::onLumoraInvoke(const std::string& command,
                                              const std::map<std::string, std::string>& args) {
  LOG(WARNING) << "[meeting window] no handler for the main client's command " << command
               << " with " << args.size() << " arguments in this build";
}

void ZuvVoipMeetingMainWindow::didCloseWindow() {
  close();
}

void ZuvVoipMeetingMainWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (closing_)
    return;
  closing_ = true;
  // The window may be deleted once the event is done: the delegate is read
  // first.
  if (ProcLifeDelegate* delegate = delegate_)
    delegate->OnCloseWindow();
}

void ZuvVoipMeetingMainWindow::ShowOptions() {
  const meeting::MeetingInfo* info = options_.meeting_info.get();
  const QString topic = info ? QString::fromStdString(info->topic) : QString();
  setWindowTitle(topic.isEmpty() ? tr("Meeting") : topic);
  topic_label_->setText(topic);
  const bool joined = info && !info->voip_group_id.empty();
  state_label_->setText(joined ? tr("In the meeting (%n member(s))", nullptr,
                                    static_cast<int>(info->members.size()))
                               : tr("Joining the meeting..."));
}

}  // namespace zuv
