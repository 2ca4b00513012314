/*
 * Supplies the pieces for testing tile lists without real widgets, timers or network events.
 * BoxItemList is a plain box layout that writes each hook call into a journal, VirtualDelays
 * queues delayed calls and runs them on a clock the test moves, and ControllerFixture alters the
 * meeting record and then tells the service or the listeners. That order matters throughout:
 * whoever is notified must already find the new values.
 */
#include "ui/component/tiles_test_util.h"

#include <algorithm>
#include <utility>

#include <QBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVariant>

#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "ui/main_controller/main_controller.h"

namespace tiles_test {

// The speaking field overrides the stage field: stage 2 with speaking set gives stage 1 and an
// open microphone, while without speaking the stage is kept and the member is muted.
VoipMemberPtr Member(const Fields& fields) {
  meeting_ui_test::MemberFields record;
  record.vid = fields.vid;
  record.status = fields.status;
  // Audio ability: a member on the stage with an open microphone.
  record.stage = fields.speaking ? 1 : fields.stage;
  record.reason = fields.reason;
  record.muted = !fields.speaking;
  record.enter_time = fields.enter;
  VoipMemberPtr member = meeting_ui_test::MakeMember(record);
  member->group_member.set_open_voice_timestamp(fields.voice);
  return member;
}

std::vector<uint64_t> LayoutVids(zuv::ZuvVoipItemList* list) {
  std::vector<uint64_t> vids;
  QLayout* layout = list->itemLayout();
  for (int i = 0; layout && i < layout->count(); ++i) {
    QWidget* tile = layout->itemAt(i)->widget();
    // An item without a widget is entered as 0, so each entry keeps its position in the layout.
    vids.push_back(tile ? tile->property("vid").toULongLong() : 0);
  }
  return vids;
}

std::vector<uint64_t> MemberVids(const zuv::ZuvVoipItemList* list) {
  std::vector<uint64_t> vids;
  for (const MemberPtr& member : list->members())
    vids.push_back(member->Vid());
  return vids;
}

// BoxItemList -------------------------------------------------------------------

BoxItemList::BoxItemList(bool withLayout, bool largeVideo)
    : ZuvVoipItemList(2, zuv::kMainStyle, true), largeVideo_(largeVideo) {
  if (withLayout)
    initLayout();
}

QWidget* BoxItemList::createUIMemberItem(const MemberPtr& member) {
  auto* tile = new QLabel(QString::number(member->Vid()), this);
  tile->setProperty("vid", static_cast<qulonglong>(member->Vid()));
  return tile;
}

void BoxItemList::onMembersOrderChanged() {
  journal.push_back("order");
}

void BoxItemList::onAddVoipItem(QWidget* tile) {
  journal.push_back("add " + tile->property("vid").toString().toStdString());
}

void BoxItemList::onRemoveVoipItem(QWidget* tile) {
  journal.push_back("remove " + (tile ? tile->property("vid").toString().toStdString() : "null"));
}

// The layout methods below work on box_ unchecked, so a list built without a layout needs this
// call before them. A repeat keeps the existing layout.
void BoxItemList::initLayout() {
  if (layout_)
    return;
  box_ = new QVBoxLayout(this);
  layout_ = box_;
}

void BoxItemList::layoutAddWidget(QWidget* w) {
  box_->addWidget(w);
}

QLayoutItem* BoxItemList::layoutItemAt(int index) {
  return box_->itemAt(index);
}

void BoxItemList::layoutRemoveItem(QLayoutItem* item, int index, bool /*forResort*/) {
  // The index is only a hint. If another item stands there, the position is found again through
  // the item's widget. The item is taken out but not deleted, so it remains the caller's.
  if (box_->itemAt(index) != item)
    index = box_->indexOf(item->widget());
  box_->takeAt(index);
}

void BoxItemList::layoutRemoveAllItem() {
  while (QLayoutItem* item = box_->takeAt(0)) {
    // takeAt() gives up the item, and deleting a layout item does not delete its widget, so both
    // are deleted here.
    delete item->widget();
    delete item;
  }
}

int BoxItemList::layoutCount() {
  return box_->count();
}

void BoxItemList::layoutAddItem(QLayoutItem* item, int index) {
  box_->insertItem(index, item);
}

void BoxItemList::paintEvent(QPaintEvent* event) {
  journal.push_back("paint");
  ZuvVoipItemList::paintEvent(event);
}

// VirtualDelays -------------------------------------------------------------------

VirtualDelays::VirtualDelays() {
  // The starter captures this object, so it must not stay installed longer than the object lives;
  // the destructor puts the previous one back.
  previous_ = zuv::SetDelayedCallStarterForTesting(
      [this](int msec, QObject* context, std::function<void()> call) {
        // Whether a context was given is stored apart, because an empty QPointer alone could mean
        // either no context or a destroyed one.
        calls_.push_back({now_ + msec, context != nullptr, QPointer<QObject>(context), std::move(call)});
      });
}

VirtualDelays::~VirtualDelays() {
  zuv::SetDelayedCallStarterForTesting(std::move(previous_));
}

// Runs the calls due up to the new time in order of due time, including those added on the way.
// From 0, Advance(5000) runs a call due at 3000, then one that it starts with a delay of 1000 at
// 4000, and ends at 5000. Among equal times the one queued first goes first.
void VirtualDelays::Advance(int msec) {
  const int64_t until = now_ + msec;
  for (;;) {
    auto next = std::min_element(calls_.begin(), calls_.end(),
                                 [](const Call& a, const Call& b) { return a.due < b.due; });
    if (next == calls_.end() || next->due > until)
      break;
    // Taken out of the queue before it runs, because the call may queue another and so invalidate
    // the iterator.
    Call call = std::move(*next);
    calls_.erase(next);
    // The clock stands at the due time during the call, so a delay started inside it counts from
    // there.
    now_ = call.due;
    if (call.hasContext && !call.context)
      continue;  // its context is gone: Qt drops such a call too
    call.call();
  }
  now_ = until;
}

// ControllerFixture -----------------------------------------------------------------

ControllerFixture::~ControllerFixture() {
  controller_.reset();
}

void ControllerFixture::Start(const std::vector<VoipMemberPtr>& members,
                              uint8_t type,
                              uint64_t presenter,
                              const std::string& topic) {
  std::shared_ptr<meeting::MeetingInfo> record = live();
  record->meeting_type = type;
  record->topic = topic;
  record->conference.set_presenter_vid(presenter);
  record->members.clear();
  for (const VoipMemberPtr& member : members)
    record->members[member->Vid()] = member;
  // Made last, so that the controller is built from the complete record.
  controller_ = std::make_shared<zuv::MainController>(record);
}

void ControllerFixture::Join(const VoipMemberPtr& member) {
  live()->members[member->Vid()] = member;
  service()->OnMemberJoined(member);
}

void ControllerFixture::Leave(const VoipMemberPtr& member) {
  service()->OnMemberLeaved(member);
}

void ControllerFixture::ChangeStatus(const VoipMemberPtr& member,
                                     meeting::MemberStatus status,
                                     uint32_t reason) {
  // Read before the change, as the listeners are told the old status.
  const meeting::MemberStatus previous = member->Status();
  member->group_member.set_status(static_cast<uint32_t>(status));
  member->group_member.set_reason(reason);
  member->listeners().NotifyObservers(&meeting::MemberListener::OnStatusChanged, previous);
}

void ControllerFixture::ChangeStage(const VoipMemberPtr& member, uint32_t stage) {
  member->group_member.set_conference_ability_flag(stage);
  member->listeners().NotifyObservers(&meeting::MemberListener::OnStageStatusChanged, stage != 0);
}

void ControllerFixture::ChangeMute(const VoipMemberPtr& member, bool muted) {
  // The own microphone state lives in audio_status, that of others in the ability flag: 2 for
  // muted, 1 for open. For others this overwrites whatever ChangeStage() put there.
  if (member->is_self)
    member->audio_status = muted ? meeting::VoipMember::kAudioMuted : meeting::VoipMember::kAudioOpen;
  else
    member->group_member.set_conference_ability_flag(muted ? 2 : 1);
  member->listeners().NotifyObservers(&meeting::MemberListener::OnMuteChanged, muted);
}

// The information goes only to the listeners; the member itself is not changed here.
void ControllerFixture::ChangeInfo(const VoipMemberPtr& member, const meeting::LumoraMemberInfo& info) {
  member->listeners().NotifyObservers(&meeting::MemberListener::OnLumoraMemberInfoChanged, info);
}

}  // namespace tiles_test
