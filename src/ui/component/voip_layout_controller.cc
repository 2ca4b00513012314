/*
 * Moves member tiles between two lists as meeting events arrive. A join adds a tile and a leave
 * clears both lists, while status and stage events go through changeMemberUpperOrUnder, which asks
 * the meeting model where the member belongs now. Mute, camera and info events end in
 * updateItemList, which refreshes a tile without moving it to the other list. A departed member
 * placed under the stage also gets a delayed removal. Either list pointer may be null and is
 * checked before use.
 */
#include "ui/component/voip_layout_controller.h"

#include <vector>

#include "base/logging.h"
#include "model/current_login.h"
#include "ui/component/delayed_call.h"
#include "ui/component/voip_item_list.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_member.h"

namespace zuv {

namespace {

// Both conditions count: a reason left on the record of a member who is not in the left state does
// not match. The member is dereferenced unchecked, so callers test for null first.
bool LeftWith(const std::shared_ptr<meeting::MeetingMember>& member, uint32_t reason) {
  return member->Status() == meeting::MemberStatus::kLeft && member->LeaveReason() == reason;
}

// A member who did not answer.
constexpr uint32_t kLeftNoAnswer = 2;

}  // namespace

// Both lists receive the main controller before the first fill, so it is already set when tiles
// are put into them.
ZuvVoipLayoutController::ZuvVoipLayoutController(const std::shared_ptr<MainController>& controller,
                                                 ZuvVoipItemList* topList,
                                                 ZuvVoipItemList* bottomList)
    : controller_(controller), topList_(topList), bottomList_(bottomList) {
  if (controller_)
    controller_->addMeetingObserver(this);
  if (topList_)
    topList_->SetMainController(controller_);
  if (bottomList_)
    bottomList_->SetMainController(controller_);
  initTopList();
  initBottomList();
}

// The main controller was given a raw pointer to this object, so it has to be withdrawn here; the
// shared pointer keeps the main controller alive until that is done.
ZuvVoipLayoutController::~ZuvVoipLayoutController() {
  if (controller_)
    controller_->removeMeetingObserver(this);
}

void ZuvVoipLayoutController::initTopList() {
  if (!topList_ || !controller_)
    return;
  std::vector<MemberPtr> members = controller_->meeting().upperMembers();
  topList_->initList(members);
}

void ZuvVoipLayoutController::initBottomList() {
  if (!bottomList_ || !controller_)
    return;
  // A member on the stage has its tile there only, as after any room event.
  std::vector<MemberPtr> members = controller_->meeting().underStageOnlyMembers();
  bottomList_->initList(members);
}

void ZuvVoipLayoutController::addMemberToTopList(const MemberPtr& member) {
  if (topList_)
    topList_->addMember(member);
}

void ZuvVoipLayoutController::addMemberToBottomList(const MemberPtr& member) {
  if (bottomList_)
    bottomList_->addMember(member);
}

void ZuvVoipLayoutController::removeMemberFromTopList(const MemberPtr& member) {
  if (topList_)
    topList_->removeMember(member);
}

void ZuvVoipLayoutController::removeMemberFromBottomList(const MemberPtr& member) {
  if (bottomList_)
    bottomList_->removeMember(member);
}

// Works by vid and on the bottom list alone, so a member who went back to the stage during the
// delay keeps the tile there.
void ZuvVoipLayoutController::onRemoveTimerTimeout(unsigned long long vid) {
  if (bottomList_)
    bottomList_->removeMember(vid);
}

void ZuvVoipLayoutController::OnMemberJoined(const MemberPtr& member) {
  LOG(WARNING) << "ZuvVoipLayoutController::OnMemberJoined begin";
  if (!member || !controller_)
    return;
  const UiMeeting meeting = controller_->meeting();
  // The stage is tested first, so a member who passes for both places gets a tile there. Someone
  // off the stage who has already left gets no tile, just the log line.
  if (meeting.isMemberUpper(member)) {
    addMemberToTopList(member);
  } else if (member->Status() != meeting::MemberStatus::kLeft) {
    addMemberToBottomList(member);
  } else {
    LOG(WARNING) << "ZuvVoipLayoutController vid:" << member->Vid() << " Can't join meeting";
  }
  LOG(WARNING) << "ZuvVoipLayoutController::OnMemberJoined end";
}

// Clears both lists without asking the model, so the result does not depend on where it would
// place the member by now.
void ZuvVoipLayoutController::OnMemberLeaved(const MemberPtr& member) {
  removeMemberFromTopList(member);
  removeMemberFromBottomList(member);
}

void ZuvVoipLayoutController::OnStatusChanged(const MemberPtr& member, meeting::MemberStatus status) {
  if (!member)
    return;
  const bool left = member->Status() == meeting::MemberStatus::kLeft;
  // A member who did not answer and has no tile is ignored; going on could create a tile just to
  // take it off again. A null list counts as holding no tile.
  if (LeftWith(member, kLeftNoAnswer) && (!topList_ || topList_->indexOfMember(member->Vid()) < 0) &&
      (!bottomList_ || bottomList_->indexOfMember(member->Vid()) < 0))
    return;
  // The status argument is the state before the change, while the record holds the new one. In
  // room to left with reason 1 goes on and moves the tile; a repeated left to left with reason 1
  // stops here.
  if (status == meeting::MemberStatus::kLeft && left && member->LeaveReason() > 0)
    return;
  LOG(WARNING) << "ZuvVoipLayoutController::OnStatusChanged begin";
  changeMemberUpperOrUnder(member);
  LOG(WARNING) << "ZuvVoipLayoutController::OnStatusChanged end";
}

void ZuvVoipLayoutController::OnStageStatusChanged(const MemberPtr& member, bool onStage) {
  if (!member)
    return;
  // The user's own tile is kept if it is already in the list the event names, where the move below
  // would build a stage tile anew. Other members take that path even when their place is
  // unchanged.
  if (member->Vid() == login::GetCurrentLoginVid()) {
    ZuvVoipItemList* target = onStage ? topList_ : bottomList_;
    if (target && target->indexOfMember(member->Vid()) >= 0)
      return;
  }
  changeMemberUpperOrUnder(member);
}

void ZuvVoipLayoutController::OnMuteChanged(const MemberPtr& member, bool muted) {
  if (!member)
    return;
  LOG(WARNING) << "ZuvVoipLayoutController OnMuteChanged " << muted << " member:" << member->Vid();
  // The new mute state goes to the log only; the list gets the member and an empty info, meaning
  // that the event brings no new member data.
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvVoipLayoutController::OnCameraChanged(const MemberPtr& member, bool on) {
  if (!member)
    return;
  LOG(WARNING) << "ZuvVoipLayoutController OnCameraChanged" << on << " member:" << member->Vid();
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvVoipLayoutController::OnLumoraMemberInfoChanged(const MemberPtr& member,
                                                        const meeting::LumoraMemberInfo& info) {
  updateItemList(member, info);
}

void ZuvVoipLayoutController::updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info) {
  if (!member || !controller_)
    return;
  // Whoever is not on the stage is looked for in the bottom list, including a member who has no
  // tile in either.
  ZuvVoipItemList* list = controller_->meeting().isMemberUpper(member) ? topList_ : bottomList_;
  if (list)
    list->UpdateMember(member, info);
}

void ZuvVoipLayoutController::changeMemberUpperOrUnder(const MemberPtr& member) {
  if (!member || !controller_)
    return;
  // When the room closes everyone leaves at once, so the tiles stay where they are instead of all
  // moving under the stage.
  if (LeftWith(member, UiMember::kLeftRoomClosed))
    return;
  const UiMeeting meeting = controller_->meeting();
  if (meeting.isMemberUpper(member)) {
    LOG(WARNING) << "changeMemberUpperOrUnder isMemberUpper";
    removeMemberFromBottomList(member);
    // Built anew, so the tile takes its place in the order.
    removeMemberFromTopList(member);
    addMemberToTopList(member);
  } else if (meeting.isMemberUnder(member)) {
    LOG(WARNING) << "changeMemberUpperOrUnder isMemberUnder";
    removeMemberFromTopList(member);
    addMemberToBottomList(member);
    // Comes after the add, so the tile that the timer is to remove is already in the list.
    checkMemberLeaved(member);
  } else {
    LOG(WARNING) << "changeMemberUpperOrUnder removed";
    removeMemberFromTopList(member);
    removeMemberFromBottomList(member);
  }
}

// The state is judged now and not when the time is up: a member who steps off the stage while
// still in the meeting gets no timer, and leaving during the next 3 seconds does not remove the
// tile through this call.
void ZuvVoipLayoutController::checkMemberLeaved(const MemberPtr& member) {
  if (!UiMember(member).isMemberLeaved())
    return;
  // The vid is bound by value, so the pending call does not hold the member record, and the weak
  // binding drops the call if this object is destroyed first. For a member who declines at 0 ms,
  // the tile is still under the stage at 2999 ms and gone at 3000.
  StartDelayedCall(kRemoveLeftMemberDelayMs, nullptr,
                   base::WeakBind(this, "", &ZuvVoipLayoutController::onRemoveTimerTimeout,
                                  static_cast<unsigned long long>(member->Vid())));
}

}  // namespace zuv
