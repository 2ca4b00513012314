/*
 * Keeps the host's tile in one of two lists, on the stage or under it, while the meeting has not
 * started. Construction registers for meeting events and fills both lists from the meeting model.
 * After that, events about joining, status and stage place the presenter and give no tile to other
 * members, while microphone, camera and user information events refresh an existing place. A host
 * who has left stays under the stage for a short time before a delayed call removes the tile.
 */
#include "ui/unstart_meeting/zuv_unstart_layout_controller.h"

#include "base/logging.h"
#include "model/current_login.h"
#include "ui/component/delayed_call.h"
#include "ui/component/voip_item_list.h"
#include "ui/main_controller/main_controller.h"
#include "ui/ui_meeting.h"
#include "ui/ui_member.h"

namespace zuv {

namespace {

// How long a host who left keeps the tile under the stage.
constexpr int kRemoveLeftMemberMs = 3000;

}  // namespace

ZuvUnstartLayoutController::ZuvUnstartLayoutController(const std::shared_ptr<MainController>& controller,
                                                       ZuvVoipItemList* stageList,
                                                       ZuvVoipItemList* underList,
                                                       ZuvUnstartMemeberList* invitees)
    : controller_(controller), stageList_(stageList), underList_(underList), invitees_(invitees) {
  // Registered as a plain observer pointer, which the destructor must take back.
  controller_->addMeetingObserver(this);
  // Either list may be null; each use in this class checks for that, so the controller also works
  // with one list or none.
  if (stageList_)
    stageList_->SetMainController(controller_);
  if (underList_)
    underList_->SetMainController(controller_);
  initTopList();
  initBottomList();
}

ZuvUnstartLayoutController::~ZuvUnstartLayoutController() {
  controller_->removeMeetingObserver(this);
}

void ZuvUnstartLayoutController::initTopList() {
  if (!stageList_)
    return;
  std::vector<MemberPtr> members = controller_->meeting().upperMembers();
  stageList_->initList(members);
}

void ZuvUnstartLayoutController::initBottomList() {
  if (!underList_)
    return;
  // A member on the stage has its tile there only, as after any room event.
  std::vector<MemberPtr> members = controller_->meeting().underStageOnlyMembers();
  underList_->initList(members);
}

void ZuvUnstartLayoutController::addMemberToTopList(const MemberPtr& member) {
  if (stageList_)
    stageList_->addMember(member);
}

void ZuvUnstartLayoutController::addMemberToBottomList(const MemberPtr& member) {
  if (underList_)
    underList_->addMember(member);
}

void ZuvUnstartLayoutController::removeMemberFromTopList(const MemberPtr& member) {
  if (stageList_)
    stageList_->removeMember(member);
}

void ZuvUnstartLayoutController::removeMemberFromBottomList(const MemberPtr& member) {
  if (underList_)
    underList_->removeMember(member);
}

// Takes the vid instead of the member, as the delayed call carries nothing else.
void ZuvUnstartLayoutController::onRemoveTimerTimeout(unsigned long long vid) {
  if (underList_)
    underList_->removeMember(vid);
}

void ZuvUnstartLayoutController::OnMemberJoined(const MemberPtr& /*member*/) {}

void ZuvUnstartLayoutController::OnMemberJoinedBatch(const std::vector<MemberPtr>& members) {
  const UiMeeting meeting = controller_->meeting();
  for (const MemberPtr& member : members) {
    // Without the user's own entry in the meeting record, no member of the batch gets a tile.
    if (!meeting.self())
      break;
    if (!member)
      continue;
    // A host at stage 2 goes to the stage list, and one still waiting at stage 0 goes under the
    // stage. A host with status kLeft and off the stage gets no tile.
    if (meeting.isMemberUpper(member) && meeting.isMemberPresenter(member)) {
      addMemberToTopList(member);
    } else if (member->Status() != meeting::MemberStatus::kLeft && meeting.isMemberPresenter(member)) {
      addMemberToBottomList(member);
    } else {
      // Before the start nobody but the host has a tile.
      LOG(WARNING) << "ZuvUnstartLayoutController vid:" << member->Vid() << " Can't join meeting";
    }
    LOG(WARNING) << "ZuvUnstartLayoutController::OnMemberJoined end";
  }
}

void ZuvUnstartLayoutController::OnMemberLeaved(const MemberPtr& member) {
  // Removal is tried on both lists because this class does not track where a tile is. Unlike the
  // left status handled in checkMemberLeaved(), this event has no grace time.
  removeMemberFromTopList(member);
  removeMemberFromBottomList(member);
}

void ZuvUnstartLayoutController::OnStatusChanged(const MemberPtr& member, meeting::MemberStatus /*previous*/) {
  LOG(WARNING) << "ZuvUnstartLayoutController::OnStatusChanged begin vid:" << (member ? member->Vid() : 0);
  // A null member is allowed: the log shows vid 0 and the call returns early.
  changeMemberUpperOrUnder(member);
  LOG(WARNING) << "ZuvUnstartLayoutController::OnStatusChanged end vid:" << (member ? member->Vid() : 0);
}

void ZuvUnstartLayoutController::OnMuteChanged(const MemberPtr& member, bool muted) {
  LOG(WARNING) << "ZuvUnstartLayoutController::OnMuteChanged muted:" << muted
               << " vid:" << (member ? member->Vid() : 0);
  // The event brings no user information, so an empty record goes along;
  // OnLumoraMemberInfoChanged() passes the real one.
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvUnstartLayoutController::OnCameraChanged(const MemberPtr& member, bool open) {
  LOG(WARNING) << "ZuvUnstartLayoutController::OnCameraChanged open:" << open
               << " vid:" << (member ? member->Vid() : 0);
  updateItemList(member, meeting::LumoraMemberInfo());
}

void ZuvUnstartLayoutController::OnStageStatusChanged(const MemberPtr& member, bool on_stage) {
  if (!member)
    return;
  // The list the member is moving to, which may be null.
  ZuvVoipItemList* list = on_stage ? stageList_ : underList_;
  // The user's own tile stays untouched when it is already in the target list; going on would take
  // it out and add it again.
  if (member->Vid() == login::GetCurrentLoginVid() && list && list->indexOfMember(member->Vid()) >= 0)
    return;
  changeMemberUpperOrUnder(member);
}

void ZuvUnstartLayoutController::OnLumoraMemberInfoChanged(const MemberPtr& member,
                                                           const meeting::LumoraMemberInfo& info) {
  updateItemList(member, info);
}

void ZuvUnstartLayoutController::changeMemberUpperOrUnder(const MemberPtr& member) {
  if (!member)
    return;
  const UiMeeting meeting = controller_->meeting();
  const bool host = meeting.isMemberPresenter(member);
  // The stage test must come first, because both tests can hold: in a video meeting another member
  // at stage state 1 counts as on the stage and as below it. That host gets the stage tile.
  if (host && meeting.isMemberUpper(member)) {
    // Out and in again: the tile takes its sorted place.
    removeMemberFromBottomList(member);
    removeMemberFromTopList(member);
    addMemberToTopList(member);
  } else if (host && meeting.isMemberUnder(member)) {
    // The tile leaves the stage before it is added below, so the host never has two.
    removeMemberFromTopList(member);
    addMemberToBottomList(member);
    checkMemberLeaved(member);
  } else {
    // Reached by everyone but the host, and by a host for whom neither test holds, such as another
    // member removed with reason 1003 at stage 0. That tile goes at once, without the delay.
    removeMemberFromTopList(member);
    removeMemberFromBottomList(member);
  }
}

void ZuvUnstartLayoutController::updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info) {
  if (!member)
    return;
  // Uses the same precedence as changeMemberUpperOrUnder(): a member who passes both tests is
  // refreshed on the stage.
  ZuvVoipItemList* list = controller_->meeting().isMemberUpper(member) ? stageList_ : underList_;
  if (list)
    list->UpdateMember(member, info);
}

void ZuvUnstartLayoutController::checkMemberLeaved(const MemberPtr& member) {
  // A host who is merely waiting or off the stage keeps the tile with no time limit. One who left
  // without answering, reason 7, loses it after 3000 ms.
  if (!UiMember(member).isMemberLeaved())
    return;
  // Binding the number instead of the member means the pending call does not keep the member
  // record alive.
  const unsigned long long vid = member->Vid();
  StartDelayedCall(kRemoveLeftMemberMs, nullptr,
                   base::WeakBind(this, "", &ZuvUnstartLayoutController::onRemoveTimerTimeout, vid));
}

}  // namespace zuv
