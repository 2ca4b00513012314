#include "ui/unstart_meeting/zuv_unstart_meeting_widget.h"

#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/bind.h"
#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "profile/app_common.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/unstart_meeting/zuv_unstart_layout_controller.h"
#include "ui/unstart_meeting/zuv_unstart_member_list.h"
#include "ui/video/zuv_voip_video_item_list.h"
#include "ui/voice/voip_voice_item_list.h"
#include "ui/widgets/custom_message_box.h"
#include "ui/widgets/ui_tool.h"

namespace zuv {

namespace {

// The CSS class of the main window's "Start meeting" button.
constexpr char kStartMeetingButtonClass[] = "unstart_meeting_btn";

QPushButton* StartMeetingButton(QWidget* window) {
  if (!window)
    return nullptr;
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (UiTool::cssClass(button).contains(kStartMeetingButtonClass))
      return button;
  }
  return nullptr;
}

}  // namespace

UnstartMeetingWidget::UnstartMeetingWidget(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), controller_(controller) {
  controller_->addMeetingObserver(this);
  setContentsMargins(0, 0, 0, 0);
  setupForm();

  if (controller_->meeting().isVoiceMeeting()) {
    stageList_ = new ZuvVoipVoiceItemList(4, kMainStyle, true);
  } else {
    auto* grid = new ZuvVoipVideoItemList(kMainStyle, true);
    grid->SetListSize(QSize(470, 266));
    grid->SetMainController(controller_);
    stageList_ = grid;
  }
  verticalMembersLayout_->addWidget(stageList_);
  verticalMembersLayout_->setAlignment(Qt::AlignHCenter);

  underList_ = new ZuvVoipUnderMemberItemList(kMainStyle);
  verticalMembersLayout_->addWidget(underList_);
  verticalMembersLayout_->addStretch();

  memberList_ = new ZuvUnstartMemeberList(controller_, this);
  horizontalLayout2_->addWidget(memberList_);

  layoutController_ =
      std::make_shared<ZuvUnstartLayoutController>(controller_, stageList_, underList_, memberList_);
  syncUnstartMemberList();
}

UnstartMeetingWidget::~UnstartMeetingWidget() {
  controller_->removeMeetingObserver(this);
}

void UnstartMeetingWidget::setupForm() {
  if (objectName().isEmpty())
    setObjectName("UnstartMeetingLayout");
  resize(970, 705);

  verticalLayout_ = new QVBoxLayout(this);
  verticalLayout_->setSpacing(0);
  verticalLayout_->setObjectName("verticalLayout");
  int left = 0;
  int right = 0;
  verticalLayout_->getContentsMargins(&left, nullptr, &right, nullptr);
  verticalLayout_->setContentsMargins(left, 0, right, 0);

  meetingTitle_ = new QLabel(this);
  meetingTitle_->setObjectName("meeting_title");
  meetingTitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  meetingTitle_->setMinimumSize(QSize(0, 40));
  QFont titleFont;
  titleFont.setFamily(QString::fromUtf8("微软雅黑"));
  titleFont.setPointSize(18);
  meetingTitle_->setFont(titleFont);
  meetingTitle_->setStyleSheet("text-color:rgb(255,255,255);");
  meetingTitle_->setAlignment(Qt::AlignCenter);
  verticalLayout_->addWidget(meetingTitle_);

  presenterLabel_ = new QLabel(this);
  presenterLabel_->setObjectName("presenter_label");
  presenterLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  presenterLabel_->setMinimumSize(QSize(0, 40));
  presenterLabel_->setBaseSize(QSize(0, 0));
  QFont presenterFont;
  presenterFont.setFamily(QString::fromUtf8("微软雅黑"));
  presenterFont.setPointSize(12);
  presenterLabel_->setFont(presenterFont);
  presenterLabel_->setStyleSheet("text-color:rgb(176, 176, 176)");
  presenterLabel_->setAlignment(Qt::AlignCenter);
  verticalLayout_->addWidget(presenterLabel_);

  horizontalLayout_ = new QHBoxLayout();
  horizontalLayout_->setObjectName("horizontalLayout");
  horizontalLayout_->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
  verticalMembersLayout_ = new QVBoxLayout();
  verticalMembersLayout_->setObjectName("vertical_members_layout");
  horizontalLayout_->addLayout(verticalMembersLayout_);
  horizontalLayout_->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
  verticalLayout_->addLayout(horizontalLayout_);

  horizontalLayout2_ = new QHBoxLayout();
  horizontalLayout2_->setObjectName("horizontalLayout_2");
  verticalLayout_->addLayout(horizontalLayout2_);

  setWindowTitle(QString());
  meetingTitle_->setText(QString());
  presenterLabel_->setText(QString());
}

void UnstartMeetingWidget::setUnstartMeetingInfo() {
  infoShown_ = true;
  const UiMeeting meeting = controller_->meeting();
  // Topics and names come from outside: never markup.
  meetingTitle_->setTextFormat(Qt::PlainText);
  meetingTitle_->setText(meeting.meetingTopic());
  meetingTitle_->setStyleSheet("font-size:18px");
  meetingTitle_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);

  std::shared_ptr<meeting::MeetingInfo> info = meeting.meeting();
  const qint64 begin = info ? static_cast<qint64>(info->begin_time_ms / 1000) : 0;
  const QString time = QDateTime::fromSecsSinceEpoch(begin).toString("hh:mm");
  const QString host = meeting.presenterName();
  // "host:" with no name after it reads as a fault: the time alone until
  // the host's name is known.
  QString text = host.isEmpty() ? tr("Meeting time:") + time
                                : tr("host:") + host + tr(" | Meeting time:") + time;
  if (app_common::AppCommon::GetInstance()->IsDebugMode()) {
    const bool siblingEngine = info && info->engine_type == meeting::kEngineTypeSiblingAv;
    text += "(" + (siblingEngine ? QString("Drovan") : QString::fromUtf8("自研")) + ")";
  }
  presenterLabel_->setTextFormat(Qt::PlainText);
  presenterLabel_->setText(text);
  presenterLabel_->setStyleSheet("font-size:12px;color:#B0B0B0");
  presenterLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void UnstartMeetingWidget::syncUnstartMemberList() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info)
    return;
  LOG(WARNING) << "[UnstartMeetingWidget::syncUnstartMemberList]";
  service->GetMeetingInfoById(UiMeeting(info).qdxMeetingId(),
                              base::Bind(&UnstartMeetingWidget::updateUnstartList, AsWeakPtr()));
}

void UnstartMeetingWidget::updateUnstartList(long long errCode,
                                             const std::string& /*errMsg*/,
                                             const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp) {
  LOG(WARNING) << "[UnstartMeetingWidget::updateUnstartList errCode:" << errCode << "]";
  const meeting::model::pb::MeetingAppoint& appoint = rsp.appoint();
  if (appoint.status() != kAppointWaiting && appoint.status() != kAppointReady)
    return;
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info)
    return;
  LOG(WARNING) << "[UnstartMeetingWidget::updateUnstartList size:" << appoint.members_size() << "]";
  if (appoint.members_size() == 0)
    return;

  std::shared_ptr<meeting::MeetingMember> self = UiMeeting(info).self();
  unstartMemberIds_.clear();
  for (const auto& member : appoint.members()) {
    if (self && member.member_vid() == self->Vid())
      continue;
    unstartMemberIds_.push_back(member.member_vid());
  }

  if (QPushButton* button = StartMeetingButton(controller_->mainWindow()))
    button->setVisible(true);
  else
    LOG(WARNING) << "[UnstartMeetingWidget::updateUnstartList] the window has no start button";
  memberList_->updateList(unstartMemberIds_);
}

void UnstartMeetingWidget::OnGroupChanged() {
  syncUnstartMemberList();
  setUnstartMeetingInfo();
}

void UnstartMeetingWidget::OnLumoraMemberInfoChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                                                     const meeting::LumoraMemberInfo& /*info*/) {
  // The host's name often arrives after the line was written.
  if (infoShown_ && member && controller_->meeting().isMemberPresenter(member))
    setUnstartMeetingInfo();
}

void UnstartMeetingWidget::OnControlMsg(const meeting::cgi::pb::PVControlMsg& msg) {
  if (msg.control_type() != kControlStartReminder)
    return;
  LOG(WARNING) << "[UnstartMeetingWidget::OnControlMsg control_type:" << msg.control_type() << "]";
  const UiMeeting meeting = controller_->meeting();
  if (meeting.self() != meeting.presenter())
    return;
  const int answer = CustomMessageBox::showMiddleTitleTextMessageBox(
      this, tr("Reminder"), tr("It's time to start your meeting. Tap to start."), tr("Start"), tr("Not now"),
      CustomMessageBox::NoIcon);
  if (answer != 1)
    return;
  QPointer<QWidget> window = controller_->mainWindow();
  // The same start as the window's "Start meeting" button.
  if (!window || !QMetaObject::invokeMethod(window, "onStartMeetingClicked", Qt::DirectConnection,
                                            Q_ARG(bool, false))) {
    LOG(WARNING) << "[UnstartMeetingWidget::OnControlMsg] the window cannot start the meeting";
  }
}

}  // namespace zuv
