/*
 * Keeps meeting members sorted and shows their tiles, with the widget layout behind virtual calls
 * that subclasses fill in. Position ties the parts together: member i in members_ owns layout item
 * i, while vids_ rejects duplicates and tiles_ finds a tile by vid. An added member is appended to
 * both sequences and moved into place by reloadSortMembers(); removal uses the shared index. The
 * add hook runs after the bookkeeping, the remove hook while the tile is still alive.
 */
#include "ui/component/voip_item_list.h"

#include <algorithm>

#include <QLayout>
#include <QLayoutItem>

#include "base/logging.h"
#include "model/current_login.h"
#include "ui/component/voip_item.h"
#include "ui/main_controller/main_controller.h"

namespace zuv {

// A strict weak order: equivalent members give false both ways. Neither pointer may be null;
// addMember() and initList() keep null records out of the list.
bool compareItems(const std::shared_ptr<meeting::MeetingMember>& a,
                  const std::shared_ptr<meeting::MeetingMember>& b) {
  const bool a_joined = a->Status() == meeting::MemberStatus::kInRoom;
  const bool b_joined = b->Status() == meeting::MemberStatus::kInRoom;
  if (a_joined != b_joined)
    return a_joined;
  const bool a_muted = a->IsMuted();
  const bool b_muted = b->IsMuted();
  if (a_muted != b_muted)
    return !a_muted;
  const uint64_t a_enter = a->EnterTime();
  const uint64_t b_enter = b->EnterTime();
  // Both share one mute state here. Muted members compare by entry alone: entries 10 and 30 put
  // the 10 first even if it has the older unmute time.
  if (a_muted)
    return a_enter < b_enter;
  const uint64_t a_voice = a->OpenVoiceTimestamp();
  const uint64_t b_voice = b->OpenVoiceTimestamp();
  if (a_voice != b_voice)
    return a_voice > b_voice;
  if (a_enter != b_enter)
    return a_enter > b_enter;
  return a->Vid() > b->Vid();
}

ZuvVoipItemList::ZuvVoipItemList(int spacing, ZuvVoipItemStyle style, bool isUpperList)
    : BaseWidget(nullptr), spacing_(spacing), style_(style), isUpperList_(isUpperList) {
  setItemStyleCssClass(this, style);
}

ZuvVoipItemList::~ZuvVoipItemList() = default;

void ZuvVoipItemList::addMember(const MemberPtr& member) {
  if (!member || !layout_)
    return;
  const unsigned long long vid = member->Vid();
  LOG(WARNING) << "ZuvVoipItemList::addMember begin member:" << vid;
  // The insert fails for a vid already listed, so a repeated add makes no second tile and runs no
  // hook.
  if (vids_.insert(vid).second) {
    members_.push_back(member);
    QWidget* tile = createUIMemberItem(member);
    layoutAddWidget(tile);
    tiles_.insert(vid, tile);
    // The hooks below run after this sort, so they see the new tile at its final position.
    reloadSortMembers();
    onAddVoipItem(tile);
    onMembersOrderChanged();
    if (isLargeVideoMode())
      tile->setVisible(false);
    else if (vid == login::GetCurrentLoginVid())
      repaint();
  }
  LOG(WARNING) << "ZuvVoipItemList::addMember end member:" << vid;
}

void ZuvVoipItemList::UpdateMember(const MemberPtr& /*member*/, const meeting::LumoraMemberInfo& /*info*/) {}

void ZuvVoipItemList::reCalcSize(QSize /*size*/) {}

void ZuvVoipItemList::removeMember(unsigned long long vid) {
  vids_.erase(vid);
  auto it = std::find_if(members_.begin(), members_.end(),
                         [vid](const MemberPtr& member) { return member->Vid() == vid; });
  if (it == members_.end())
    return;
  const int index = static_cast<int>(it - members_.begin());
  members_.erase(it);
  if (layout_) {
    QLayoutItem* item = layoutItemAt(index);
    QWidget* tile = item ? item->widget() : nullptr;
    onRemoveVoipItem(tile);
    // Detached before the deletes, because a layout still holding the item would be left with a
    // dangling pointer.
    layoutRemoveItem(item, index, false);
    tiles_.remove(vid);
    delete tile;
    delete item;
  }
  onMembersOrderChanged();
}

void ZuvVoipItemList::removeMember(const MemberPtr& member) {
  if (!member)
    return;
  removeMember(member->Vid());
  tiles_.remove(member->Vid());
}

void ZuvVoipItemList::initList(std::vector<MemberPtr>& members) {
  const auto missing = std::remove(members.begin(), members.end(), nullptr);
  if (missing != members.end()) {
    LOG(ERROR) << "ZuvVoipItemList::initList: " << (members.end() - missing)
               << " members without a record are left out";
    members.erase(missing, members.end());
  }
  if (members.empty())
    return;
  sortMembers(members);
  members_ = members;
  // The members are already sorted, so appending gives the right layout order without a re-sort,
  // and onMembersOrderChanged() runs once for the batch.
  for (const MemberPtr& member : members_) {
    vids_.insert(member->Vid());
    QWidget* tile = createUIMemberItem(member);
    layoutAddWidget(tile);
    tiles_.insert(member->Vid(), tile);
    onAddVoipItem(tile);
  }
  onMembersOrderChanged();
}

void ZuvVoipItemList::reloadSortMembers() {
  const int count = static_cast<int>(members_.size());
  if (count < 2 || count != layoutCount())
    return;
  QHash<unsigned long long, QLayoutItem*> items;
  items.reserve(count);
  // Backwards, so that taking out item i leaves the lower indexes valid. Items are keyed by vid
  // from the old order, which must happen before sortMembers() moves the members.
  for (int i = count - 1; i >= 0; --i) {
    QLayoutItem* item = layoutItemAt(i);
    items.insert(members_[static_cast<size_t>(i)]->Vid(), item);
    layoutRemoveItem(item, i, true);
  }
  sortMembers(members_);
  for (int j = 0; j < count; ++j)
    layoutAddItem(items.value(members_[static_cast<size_t>(j)]->Vid()), j);
}

void ZuvVoipItemList::sortMembers(std::vector<MemberPtr>& members) {
  // Not a stable sort: muted members with equal entry times may come out in either order.
  std::sort(members.begin(), members.end(), compareItems);
}

int ZuvVoipItemList::indexOfMember(unsigned long long vid) const {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i]->Vid() == vid)
      return static_cast<int>(i);
  }
  return -1;
}

void ZuvVoipItemList::SetMainController(const std::shared_ptr<MainController>& controller) {
  mainController_ = controller;
}

ZuvVoipStyledItem* ZuvVoipItemList::mySelfItem() const {
  if (!layout_)
    return nullptr;
  // The layout operations are not const, but only read here.
  auto* self = const_cast<ZuvVoipItemList*>(this);
  for (int i = 0; i < self->layoutCount(); ++i) {
    QLayoutItem* item = self->layoutItemAt(i);
    // The cast yields null for tiles of other widget kinds, which are passed over.
    auto* tile = item ? qobject_cast<ZuvVoipStyledItem*>(item->widget()) : nullptr;
    if (tile && tile->isMySelf())
      return tile;
  }
  return nullptr;
}

QList<QWidget*> ZuvVoipItemList::items() const {
  // Hash order, not display order; members() gives the latter.
  return tiles_.values();
}

QWidget* ZuvVoipItemList::itemOfVid(unsigned long long vid) const {
  return tiles_.value(vid, nullptr);
}

void ZuvVoipItemList::onMembersOrderChanged() {}

bool ZuvVoipItemList::isLargeVideoMode() {
  return false;
}

void ZuvVoipItemList::onAddVoipItem(QWidget* /*tile*/) {}

void ZuvVoipItemList::onRemoveVoipItem(QWidget* /*tile*/) {}

}  // namespace zuv
