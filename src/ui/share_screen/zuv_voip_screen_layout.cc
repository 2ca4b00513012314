/*
 * Builds the share frame by hand and switches it between the user's own share and another
 * member's. Meeting events arrive through the observer registration held from constructor to
 * destructor; screen data of other members leads to updateScreenShareVideoStream(), which looks up
 * the stream id in the member records and hands it to the render area. Whether a vid is the user's
 * own is asked of the meeting service each time, so nothing about the current sharer is stored
 * here.
 */
#include "ui/share_screen/zuv_voip_screen_layout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "base/logging.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/component/video_render_widget.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/ui_tool.h"

namespace zuv {

// setupUi() has to come before the lines after it, since it creates the buttons they touch. The
// member button starts hidden and appears only through onShowMemberListButton().
ZuvVoipScreenLayout::ZuvVoipScreenLayout(QWidget* parent, const std::shared_ptr<MainController>& controller)
    : BaseWidget(parent), controller_(controller) {
  if (controller_)
    controller_->addMeetingObserver(this);
  setupUi();
  btnShowMember_->hide();
  UiTool::bindQssFile(this, QStringLiteral(":/styles/voip_screen_layout.qss"));
  btnStopShareScreen_->setFlat(true);
}

// Unregisters first, while controller_ is still held, so the controller keeps no pointer to a
// destroyed observer.
ZuvVoipScreenLayout::~ZuvVoipScreenLayout() {
  if (controller_)
    controller_->removeMeetingObserver(this);
  controller_.reset();
}

void ZuvVoipScreenLayout::setupUi() {
  setObjectName(QStringLiteral("ZuvVoipScreenLayout"));
  resize(860, 659);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setSizePolicy(policy);

  auto* horizontalLayout_3 = new QHBoxLayout(this);
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(10, 0, 10, 0);

  auto* verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(3);

  shareHeadWidget_ = new QWidget(this);
  shareHeadWidget_->setObjectName(QStringLiteral("shareHeadWidget"));
  // Equal minimum and maximum pin the header to 24 pixels, so extra height goes to the panel or
  // the render area below.
  shareHeadWidget_->setMinimumHeight(24);
  shareHeadWidget_->setMaximumHeight(24);
  auto* horizontalLayout = new QHBoxLayout(shareHeadWidget_);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(20, 0, 0, 0);
  // Two equal expanding spacers, one on each side, keep the stop button near the middle of the
  // header.
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnStopShareScreen_ = new QPushButton(shareHeadWidget_);
  btnStopShareScreen_->setObjectName(QStringLiteral("btnStopShareScreen"));
  btnStopShareScreen_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  btnStopShareScreen_->setCursor(Qt::PointingHandCursor);
  btnStopShareScreen_->setIcon(QIcon(QStringLiteral(":/icons/toolbar/btn_icon_stop_share_docs.svg")));
  btnStopShareScreen_->setFlat(true);
  horizontalLayout->addWidget(btnStopShareScreen_);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  btnShowMember_ = new QPushButton(shareHeadWidget_);
  btnShowMember_->setObjectName(QStringLiteral("btnShowMember"));
  btnShowMember_->setFixedSize(21, 21);
  btnShowMember_->setCursor(Qt::PointingHandCursor);
  btnShowMember_->setIcon(QIcon(QStringLiteral(":/icons/control/member_close.svg")));
  btnShowMember_->setFlat(true);
  horizontalLayout->addWidget(btnShowMember_);
  verticalLayout->addWidget(shareHeadWidget_);

  selfWidget_ = new QWidget(this);
  selfWidget_->setObjectName(QStringLiteral("selfWidget"));
  selfWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The sheet's background and radius paint only on a styled plain widget.
  selfWidget_->setAttribute(Qt::WA_StyledBackground);
  auto* horizontalLayout_4 = new QHBoxLayout(selfWidget_);
  horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
  horizontalLayout_4->setSpacing(6);
  horizontalLayout_4->setContentsMargins(11, 11, 11, 11);
  label_ = new QPushButton(selfWidget_);
  label_->setObjectName(QStringLiteral("label"));
  label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  label_->setStyleSheet(QStringLiteral("text-align:center"));
  QIcon info;
  info.addFile(QStringLiteral(":/icons/share_screen/info.png"), QSize(), QIcon::Normal, QIcon::On);
  label_->setIcon(info);
  label_->setIconSize(QSize(20, 20));
  horizontalLayout_4->addWidget(label_);
  // The notice panel and the render area share one column, and startScreenShare() shows one and
  // hides the other, so the visible one takes the space.
  verticalLayout->addWidget(selfWidget_);

  showArea_ = new VideoRenderWidget(this);
  showArea_->setObjectName(QStringLiteral("showArea"));
  showArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  verticalLayout->addWidget(showArea_);

  horizontalLayout_3->addLayout(verticalLayout);

  retranslateUi();
  // Connects the on_<object name>_<signal> slots to the children of that name. It must run after
  // the buttons exist and are named; renaming "btnStopShareScreen" or "btnShowMember" without its
  // slot would silently cut the click.
  QMetaObject::connectSlotsByName(this);
}

void ZuvVoipScreenLayout::retranslateUi() {
  setWindowTitle(QCoreApplication::translate("ZuvVoipScreenLayout", "ZuvVoipScreenLayout"));
  btnStopShareScreen_->setText(QCoreApplication::translate("ZuvVoipScreenLayout", "Stop Sharing"));
  label_->setText(QCoreApplication::translate(
      "ZuvVoipScreenLayout",
      "Sharing screen. Click the right top button to continue to share by switching to \"Mini Window\""));
}

uint64_t ZuvVoipScreenLayout::selfVid() const {
  meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr;
  return service ? service->GetSelfVid() : 0;
}

// Without a meeting service selfVid() is 0, so a nonzero sharer is then handled as another member.
void ZuvVoipScreenLayout::startScreenShare(uint64_t vid, const std::string& /*streamId*/) {
  if (vid == selfVid()) {
    selfWidget_->show();
    showArea_->hide();
    btnStopShareScreen_->show();
    return;
  }
  selfWidget_->hide();
  showArea_->show();
  btnStopShareScreen_->hide();
  updateScreenShareVideoStream(vid);
}

// Each failed lookup returns before the render area is touched, so whatever it was attached to
// stays. Repeated calls for the same vid request the video and set the stream id again.
void ZuvVoipScreenLayout::updateScreenShareVideoStream(uint64_t vid) {
  const UiMeeting::MemberMap members = controller_ ? controller_->meeting().meetingMembers()
                                                   : UiMeeting::MemberMap();
  auto it = members.find(vid);
  // A null record counts as a missing member. Without a controller the map is empty, so this
  // return also covers that case.
  if (it == members.end() || !it->second) {
    LOG(WARNING) << "ZuvVoipScreenLayout::updateScreenShareVideoStream, member not found. vid: " << vid
                 << " members size: " << members.size();
    return;
  }
  const std::string stream = it->second->ScreenStreamId();
  if (stream.empty()) {
    LOG(WARNING) << "ZuvVoipScreenLayout::updateScreenShareVideoStream, stream_id not found. vid: "
                 << vid;
    return;
  }
  // controller_ needs no check here: a member was found, and that is possible only with a
  // controller.
  if (meeting::MeetingService* service = controller_->meetingService())
    service->RequestScreenVideo(vid);
  showArea_->setVideoStreamId(QString::fromStdString(stream));
}

void ZuvVoipScreenLayout::OnScreenSharing(const std::shared_ptr<meeting::MeetingMember>& /*member*/,
                                          bool /*sharing*/) {}

// The vid is ignored: the end of a share detaches the area whoever ended it.
void ZuvVoipScreenLayout::OnScreenShareEnd(uint64_t /*vid*/) {
  showArea_->resetVideoStream();
}

// The user's own screen data is skipped, so the frame never renders the user's own screen back to
// them. For others this is also the retry when startScreenShare() came before the stream id was
// known.
void ZuvVoipScreenLayout::OnScreenShareDataReceived(uint64_t vid) {
  if (vid != selfVid())
    updateScreenShareVideoStream(vid);
}

void ZuvVoipScreenLayout::OnScreenShareSizeUpdated(int /*width*/, int /*height*/) {}

// The redraw is not matched against the sharer: a frame of any member but the user repaints both
// the render area and this frame. A null member is ignored.
void ZuvVoipScreenLayout::OnD2DRedraw(const std::shared_ptr<meeting::MeetingMember>& member,
                                      meeting::VideoType /*type*/) {
  if (!showArea_ || !member || member->Vid() == selfVid())
    return;
  showArea_->repaintRender();
  update();
}

void ZuvVoipScreenLayout::on_btnStopShareScreen_clicked() {
  if (meeting::MeetingService* service = controller_ ? controller_->meetingService() : nullptr)
    service->ScreenShareStop();
}

// The signal goes out before the button hides; the button stays hidden until
// onShowMemberListButton() is called again.
void ZuvVoipScreenLayout::on_btnShowMember_clicked() {
  emit showMemberList();
  btnShowMember_->hide();
}

void ZuvVoipScreenLayout::onShowMemberListButton() {
  LOG(WARNING) << "ZuvVoipScreenLayout::onShowMemberListButton";
  btnShowMember_->show();
}

}  // namespace zuv
