/*
 * Keeps a meeting's members in two lists, one above the other, as the controller reports events.
 * Status and stage events lead to changeMemberUpperOrUnder(), which asks the controller's current
 * meeting where the member belongs and moves the tile there. Mute, camera and member info events
 * lead to updateItemList(), which updates just the list the meeting names. Both lists are null
 * until initWidget() has run, so the handlers check before using them.
 */
#include "ui/component/voip_widget.h"

#include <vector>

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "base/logging.h"
#include "ui/component/delayed_call.h"
#include "ui/component/voip_item_list.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_member.h"
#include "ui/voice/voip_voice_item_list.h"

namespace zuv {

ZuvVoipWidget::ZuvVoipWidget(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller)
    : BaseWidget(nullptr), controller_(controller), style_(style) {
  setItemStyleCssClass(this, style);
  if (controller_)
    controller_->addMeetingObserver(this);
}

ZuvVoipWidget::~ZuvVoipWidget() {
  // The constructor registered this object by plain pointer, so the registration has to end before
  // the object does.
  if (controller_)
    controller_->removeMeetingObserver(this);
  controller_.reset();
}

// Left to the subclass's constructor because createItemList() is pure virtual and a base
// constructor cannot reach the override. It runs once: Qt refuses a second layout on a widget that
// has one.
void ZuvVoipWidget::initWidget() {
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setContentsMargins(0, 0, 0, 0);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->verticalScrollBar()->setContentsMargins(0, 0, 0, 0);
  scrollArea_->setWidgetResizable(true);

  contentLayout_ = new QVBoxLayout;
  contentLayout_->setContentsMargins(0, 0, 0, 0);

  const UiMeeting meeting = controller_ ? controller_->meeting() : UiMeeting(nullptr);
  topList_ = createItemList();
  if (topList_) {
    std::vector<MemberPtr> upper = meeting.upperMembers();
    topList_->initList(upper);
    contentLayout_->addWidget(topList_);
  }
  bottomList_ = new ZuvVoipUnderMemberItemList(style_);
  // A member on the stage has its tile there only, as after any room event.
  std::vector<MemberPtr> under = meeting.underStageOnlyMembers();
  bottomList_->initList(under);
  contentLayout_->addWidget(bottomList_);
  contentLayout_->addStretch();

  contentWidget_ = new QWidget(this);
  // Ownership passes to Qt here: setLayout() makes the lists children of contentWidget_ and
  // setWidget() gives that to the scroll area, so the destructor deletes none of them.
  contentWidget_->setLayout(contentLayout_);
  scrollArea_->setWidget(contentWidget_);

  mainLayout_ = new QHBoxLayout;
  mainLayout_->setContentsMargins(0, 0, 0, 0);
  mainLayout_->addWidget(scrollArea_, 1);
  setLayout(mainLayout_);
}

ZuvVoipStyledItem* ZuvVoipWidget::mySelfItem() const {
  return topList_ ? topList_->mySelfItem() : nullptr;
}

void ZuvVoipWidget::addMemberToTopList(const MemberPtr& member) {
  if (!topList_)
    return;
  topList_->addMember(member);
  reSizeVideoArea();
}

void ZuvVoipWidget::addMemberToBottomList(const MemberPtr& member) {
  if (bottomList_)
    bottomList_->addMember(member);
}

void ZuvVoipWidget::removeMemberFromTopList(const MemberPtr& member) {
  if (!topList_)
    return;
  topList_->removeMember(member);
  reSizeVideoArea();
}

void ZuvVoipWidget::removeMemberFromBottomList(const MemberPtr& member) {
  if (bottomList_)
    bottomList_->removeMember(member);
}

// Empty here; a subclass can override it to lay out its stage again after a tile is added or
// removed.
void ZuvVoipWidget::reSizeVideoArea() {}

void ZuvVoipWidget::enterEvent(QEvent* event) {
  BaseWidget::enterEvent(event);
}

void ZuvVoipWidget::leaveEvent(QEvent* event) {
  BaseWidget::leaveEvent(event);
}

void ZuvVoipWidget::OnMemberJoined(const MemberPtr& member) {
  if (!member || !controller_)
    return;
  LOG(WARNING) << "OnMemberJoined member:" << member->Vid();
  if (controller_->meeting().isMemberUpper(member))
    addMemberToTopList(member);
  else if (member->Status() != meeting::MemberStatus::kLeft)
    addMemberToBottomList(member);
}

void ZuvVoipWidget::OnMemberLeaved(const MemberPtr& member) {
  removeMemberFromTopList(member);
  removeMemberFromBottomList(member);
}

void ZuvVoipWidget::OnStatusChanged(const MemberPtr& member, meeting::MemberStatus status) {
  if (!member)
    return;
  // A departure with a reason above 0 leaves the tile as it is, provided the event and the member
  // both say left. With reason 0, or when the member's own status has moved on since, the member
  // is sorted again.
  if (status == meeting::MemberStatus::kLeft && member->Status() == meeting::MemberStatus::kLeft &&
      member->LeaveReason() > 0)
    return;
  LOG(WARNING) << "OnStatusChanged";
  changeMemberUpperOrUnder(member);
}

void ZuvVoipWidget::OnStageStatusChanged(const MemberPtr& member, bool onStage) {
  if (!member)
    return;
  LOG(WARNING) << "OnStatusChanged member:" << member->Vid() << " is_on_stage:" << onStage;
  changeMemberUpperOrUnder(member);
}

void ZuvVoipWidget::OnMuteChanged(const MemberPtr& member, bool muted) {
  if (!member)
    return;
  LOG(WARNING) << "OnMuteChanged " << muted << " member:" << member->Vid();
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvVoipWidget::OnCameraChanged(const MemberPtr& member, bool on) {
  if (!member)
    return;
  LOG(WARNING) << "OnCameraChanged" << on << " member:" << member->Vid();
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvVoipWidget::OnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info) {
  if (!member)
    return;
  LOG(WARNING) << "OnLumoraMemberInfoChanged member:" << member->Vid();
  updateItemList(member, info);
}

void ZuvVoipWidget::updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info) {
  if (!controller_)
    return;
  ZuvVoipItemList* list = controller_->meeting().isMemberUpper(member) ? topList_ : bottomList_;
  if (list)
    list->UpdateMember(member, info);
}

void ZuvVoipWidget::changeMemberUpperOrUnder(const MemberPtr& member) {
  if (!member || !controller_)
    return;
  if (member->Status() == meeting::MemberStatus::kLeft && member->LeaveReason() == UiMember::kLeftRoomClosed)
    return;
  LOG(WARNING) << "changeMemberUpperOrUnder member:" << member->Vid();
  const UiMeeting meeting = controller_->meeting();
  if (meeting.isMemberUpper(member)) {
    LOG(WARNING) << "changeMemberUpperOrUnder isMemberUpper";
    // Out of one list before into the other, so the member is not shown in both. An event that
    // changes no side still calls addMember() for a member the list may already hold.
    removeMemberFromBottomList(member);
    addMemberToTopList(member);
  } else if (meeting.isMemberUnder(member)) {
    LOG(WARNING) << "changeMemberUpperOrUnder isMemberUnder";
    removeMemberFromTopList(member);
    addMemberToBottomList(member);
    // The timer starts for everyone placed under the stage, left or not, and the check decides
    // later. A member who steps down at 0 s and leaves at 1 s is off the list by 3 s; one who is
    // back by then stays. The captured copy keeps the member alive meanwhile.
    const MemberPtr held = member;
    StartDelayedCall(kRemoveLeftMemberDelayMs, this, [this, held] { checkIfNeedRemoveFromBottom(held); });
  } else {
    LOG(WARNING) << "changeMemberUpperOrUnder removed";
    removeMemberFromTopList(member);
    removeMemberFromBottomList(member);
  }
}

void ZuvVoipWidget::checkIfNeedRemoveFromBottom(const MemberPtr& member) {
  if (!controller_ || !member)
    return;
  const std::shared_ptr<meeting::MeetingInfo> record = controller_->meeting().meeting();
  if (!record)
    return;
  const auto members = record->members;  // a copy: removal may change the record's table
  // Looked up by Vid, since the record may hold another object for this member than the one the
  // timer kept.
  auto it = members.find(member->Vid());
  if (it == members.end() || !it->second || it->second->Status() != meeting::MemberStatus::kLeft)
    return;
  if (bottomList_)
    bottomList_->removeMember(member);
}

}  // namespace zuv
