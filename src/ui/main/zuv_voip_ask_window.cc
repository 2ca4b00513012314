/*
 * Builds the invitation form in code and carries the user's answer to the meeting service. The
 * constructor runs setupUi, which creates the widgets, fills in the form's texts and connects the
 * buttons by name, and then sets the heading and icon for a video or voice meeting. Joining goes
 * through doEnterMeeting to the service, and the reply comes back in onJoinMeetingCallback. The
 * delete-on-close attribute ties these paths together: while it is set, close ends the window, and
 * once a join is under way the callback does.
 */
#include "ui/main/zuv_voip_ask_window.h"

#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/base/zuv_css_class.h"
#include "utils/meeting_utils/meeting_utils.h"
#include "utils/meeting_utils/meeting_window_flows.h"

namespace zuv {

namespace {

// The form's texts are looked up under the plain class name, while tr() in this class uses the
// context with the zuv:: prefix. A text moved from one call to the other needs its catalogue entry
// moved too.
QString FormText(const char* text) {
  return QCoreApplication::translate("VoipMeetingAskWindow", text);
}

}  // namespace

VoipMeetingAskWindow::VoipMeetingAskWindow(const std::string& ticket,
                                           const std::shared_ptr<meeting::MeetingInfo>& info)
    : FramelessWindow(nullptr), UiMeeting(info), ticket_(ticket) {
  // Added to the flags already set, so that those of the base window stay.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  // "Not now" and Escape end the window; a join keeps it for its reply.
  setAttribute(Qt::WA_DeleteOnClose);
  setVoipAskWindowCssClass(this);
  setContentsMargins(10, 10, 10, 0);
  setupUi();
  // Must follow setupUi, which creates both labels and gives them the form's own text and icon;
  // these two calls replace them.
  meeting_name_->setText(isVideoMeeting() ? tr("xxx inviting you enter video meeting")
                                          : tr("xxx inviting you enter voice meeting"));
  icon_label_->setPixmap(QPixmap(isVideoMeeting() ? QStringLiteral(":/icons/common/video_push.png")
                                                  : QStringLiteral(":/icons/common/voice_push.png")));
}

VoipMeetingAskWindow::~VoipMeetingAskWindow() = default;

void VoipMeetingAskWindow::setupUi() {
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("VoipMeetingAskWindow"));
  // Opens 320 by 162. The maximum set below lets it grow to 200 high but no wider than 320.
  resize(320, 162);
  setMinimumSize(0, 0);
  setMaximumSize(320, 200);
  setBaseSize(320, 192);
  QFont font;
  font.setFamily(QStringLiteral("微软雅黑"));
  setFont(font);

  grid_layout_ = new QGridLayout(this);
  grid_layout_->setObjectName(QStringLiteral("gridLayout"));
  grid_layout_->setContentsMargins(8, 0, 8, 0);
  // Created without a parent; the addLayout call further down hands it to the grid. The inner rows
  // join this column in the same way.
  vertical_layout_ = new QVBoxLayout();
  vertical_layout_->setObjectName(QStringLiteral("verticalLayout"));
  vertical_layout_->setSpacing(6);
  vertical_layout_->setSizeConstraint(QLayout::SetDefaultConstraint);

  horizontal_layout_ = new QHBoxLayout();
  horizontal_layout_->setObjectName(QStringLiteral("horizontalLayout"));
  icon_label_ = new QLabel(this);
  icon_label_->setObjectName(QStringLiteral("icon_label"));
  QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
  fixed.setHeightForWidth(icon_label_->sizePolicy().hasHeightForWidth());
  icon_label_->setSizePolicy(fixed);
  icon_label_->setMinimumSize(20, 20);
  icon_label_->setPixmap(QPixmap(QStringLiteral(":/icons/voice_push.png")));
  horizontal_layout_->addWidget(icon_label_);
  meeting_name_ = new QLabel(this);
  meeting_name_->setObjectName(QStringLiteral("meeting_name"));
  meeting_name_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  horizontal_layout_->addWidget(meeting_name_);
  // The expanding spacer takes the spare width, which keeps the icon and heading at the left.
  horizontal_layout_->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  vertical_layout_->addLayout(horizontal_layout_);

  member_layout_ = new QHBoxLayout();
  member_layout_->setObjectName(QStringLiteral("member_layout"));
  host_name_ = new QLabel(this);
  host_name_->setObjectName(QStringLiteral("host_name"));
  // AutoText shows a text as rich text when it looks like markup; the form's host text relies on
  // this for its orange part.
  host_name_->setTextFormat(Qt::AutoText);
  member_layout_->addWidget(host_name_);
  line_ = new QFrame(this);
  line_->setObjectName(QStringLiteral("line"));
  line_->setFrameShape(QFrame::VLine);
  line_->setFrameShadow(QFrame::Sunken);
  member_layout_->addWidget(line_);
  participant_count_ = new QLabel(this);
  participant_count_->setObjectName(QStringLiteral("participant_count"));
  member_layout_->addWidget(participant_count_);
  // Index 2 is participant_count_, after the host name and the line, so it takes the spare width.
  // Inserting a widget before it shifts the index.
  member_layout_->setStretch(2, 1);
  vertical_layout_->addLayout(member_layout_);

  show_detail_ = new QCommandLinkButton(this);
  show_detail_->setObjectName(QStringLiteral("show_detail"));
  // A zero icon size hides the arrow that a command link button shows by default.
  show_detail_->setIconSize(QSize(0, 0));
  vertical_layout_->addWidget(show_detail_);
  meeting_detail_ = new QWidget(this);
  meeting_detail_->setObjectName(QStringLiteral("meeting_detail"));
  vertical_layout_->addWidget(meeting_detail_);
  line_2_ = new QFrame(this);
  line_2_->setObjectName(QStringLiteral("line_2"));
  line_2_->setFrameShape(QFrame::HLine);
  line_2_->setFrameShadow(QFrame::Sunken);
  vertical_layout_->addWidget(line_2_);

  button_layout_ = new QHBoxLayout();
  button_layout_->setObjectName(QStringLiteral("button_layout"));
  button_layout_->setContentsMargins(8, 8, 0, 12);
  button_layout_->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  enter_later_button_ = new QPushButton(this);
  enter_later_button_->setObjectName(QStringLiteral("enter_later_button"));
  button_layout_->addWidget(enter_later_button_);
  enter_now_button_ = new QPushButton(this);
  enter_now_button_->setObjectName(QStringLiteral("enter_now_button"));
  button_layout_->addWidget(enter_now_button_);
  vertical_layout_->addLayout(button_layout_);
  // Index 3 is meeting_detail_, after the heading row, the member row and show_detail_; it takes
  // the spare height.
  vertical_layout_->setStretch(3, 1);
  grid_layout_->addLayout(vertical_layout_, 0, 0, 1, 1);

  // Needs all the labels and buttons above to exist, since it sets their texts through the
  // members.
  retranslateUi();
  // Connects slots named on_<object name>_<signal> to the children with those names, so it must
  // come after they are created and named. Renaming enter_now_button or its slot alone still
  // compiles but leaves the button doing nothing.
  QMetaObject::connectSlotsByName(this);
}

void VoipMeetingAskWindow::retranslateUi() {
  setWindowTitle(QString());
  icon_label_->setText(QString());
  // A call after construction would put this text back over the heading that the constructor
  // chose.
  meeting_name_->setText(FormText("Meeting Initiated by XXX"));
  host_name_->setText(FormText("Host: XXX<font color=orange>@XXX</font>"));
  participant_count_->setText(FormText("Participant:"));
  show_detail_->setText(FormText("Meeting details>"));
  enter_later_button_->setText(FormText("Not now"));
  enter_now_button_->setText(FormText("Join meeting"));
}

void VoipMeetingAskWindow::on_enter_later_button_clicked(bool) {
  close();
}

void VoipMeetingAskWindow::on_enter_now_button_clicked(bool) {
  // Must come before close: it clears delete-on-close when a join starts. The other way round,
  // close would already have scheduled the deletion and the reply would find no window.
  doEnterMeeting();
  close();
}

void VoipMeetingAskWindow::doEnterMeeting() {
  meeting::MeetingService* service = GetCurrentMeetingInterface();
  if (!service)
    return;  // no reply will come: the window goes with its close
  // Hidden, not deleted, by the close that follows: the reply ends it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  service->Join(ticket_, meeting::VoipType::kLumora,
                base::WeakBind(this, "", &VoipMeetingAskWindow::onJoinMeetingCallback));
}

void VoipMeetingAskWindow::onJoinMeetingCallback(int result,
                                                 const std::shared_ptr<meeting::MeetingInfo>& info) {
  // The info may be null, so the log falls back to the result code. This check only picks the log
  // line; the result alone decides whether the main window opens.
  if (info) {
    LOG(WARNING) << "[UI] VoipMeetingAskWindow::onJoinMeetingCallback with meeting_id == "
                 << info->conference.meeting_id();
  } else {
    LOG(WARNING) << "[UI] VoipMeetingAskWindow::onJoinMeetingCallback result " << result;
  }
  if (result == 0)
    ShowVoipMainWindow(info);
  // Delete-on-close was cleared for the join, so close only hides the window and the deletion has
  // to be asked for. deleteLater leaves it to the event loop, after this method has returned.
  close();
  // The reply was the last thing this window waited for.
  deleteLater();
}

}  // namespace zuv
