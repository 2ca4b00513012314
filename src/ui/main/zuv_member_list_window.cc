/*
 * Shows the members of the controller's meeting as a plain list of names under a title. The widget
 * registers as a meeting observer for its whole lifetime, and each of the three notifications it
 * handles rebuilds the list from the controller's current meeting. No member state is kept between
 * rebuilds.
 */
#include "ui/main/zuv_member_list_window.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

// Before C++17 a static constexpr member needs this definition when it is bound to a reference.
constexpr int ZuvMemberListWindow::kWidth;

ZuvMemberListWindow::ZuvMemberListWindow(QWidget* window,
                                         const std::shared_ptr<MainController>& controller)
    : QWidget(window), controller_(controller) {
  setObjectName(QStringLiteral("member_list_window"));
  // A QWidget subclass does not paint its style sheet background and border without this
  // attribute.
  setAttribute(Qt::WA_StyledBackground);
  setFixedWidth(kWidth);
  setStyleSheet(QStringLiteral(
      "QWidget#member_list_window { background-color:#FFFFFF; border-left:1px solid #E5E5E5; }"
      "QLabel#member_list_title { color:#191919; font-size:14px; padding:12px 16px; }"
      "QListWidget { border:none; color:#353535; font-size:13px; padding:0 8px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  title_ = new QLabel(tr("Participants"), this);
  title_->setObjectName(QStringLiteral("member_list_title"));
  title_->setTextFormat(Qt::PlainText);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("member_list"));
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(title_);
  layout->addWidget(list_, 1);
  if (controller_)
    controller_->addMeetingObserver(this);
  refresh();
}

ZuvMemberListWindow::~ZuvMemberListWindow() {
  // The controller was given a plain pointer to this widget, so it must be withdrawn before the
  // widget goes. The shared pointer keeps the controller alive until then.
  if (controller_)
    controller_->removeMeetingObserver(this);
}

void ZuvMemberListWindow::changeManageText(const QString& text) {
  title_->setText(text);
}

QString ZuvMemberListWindow::manageText() const {
  return title_->text();
}

// Counts rows, so members who have left are not included: three entries with one kLeft give 2.
int ZuvMemberListWindow::memberCount() const {
  return list_->count();
}

void ZuvMemberListWindow::OnMemberJoined(const std::shared_ptr<meeting::MeetingMember>&) {
  refresh();
}

void ZuvMemberListWindow::OnMemberLeaved(const std::shared_ptr<meeting::MeetingMember>&) {
  refresh();
}

void ZuvMemberListWindow::OnGroupChanged() {
  refresh();
}

// Rebuilding from scratch means a repeated notification cannot add a second row for a member.
// Clearing comes first, so without a controller the list ends up empty.
void ZuvMemberListWindow::refresh() {
  list_->clear();
  if (!controller_)
    return;
  const UiMeeting meeting = controller_->meeting();
  for (const auto& entry : meeting.meetingMembers()) {
    if (!entry.second || entry.second->Status() == meeting::MemberStatus::kLeft)
      continue;
    // Names come from other people: shown as plain text by the list.
    QString name = controller_->getNameFromVid(entry.first);
    if (meeting.presenterId() == entry.first)
      name += tr(" (Host)");
    list_->addItem(name);
  }
}

}  // namespace zuv
