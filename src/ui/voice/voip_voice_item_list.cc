/*
 * Keeps the records of a list in step: vids_ rejects duplicates, members_ holds the order, tiles_
 * finds a tile by vid, and the flow layout holds the tiles in the order of members_. New members
 * enter through addMember(), which ends by choosing the full-size tile again. The layout overrides
 * give the base class access to the flow layout.
 */
#include "ui/voice/voip_voice_item_list.h"

#include <QLayoutItem>

#include "base/logging.h"
#include "ui/main_controller/main_controller.h"
#include "ui/voice/voip_voice_item.h"
#include "ui/widgets/flow_layout.h"

namespace zuv {

// ZuvVoipVoiceItemList ---------------------------------------------------------

ZuvVoipVoiceItemList::ZuvVoipVoiceItemList(int spacing, ZuvVoipItemStyle style, bool isUpperList)
    : ZuvVoipItemList(spacing, style, isUpperList) {
  setVoiceItemListCssClass(this);
  // During construction this runs the version of this class, even for a derived list.
  initLayout();
}

ZuvVoipVoiceItemList::~ZuvVoipVoiceItemList() = default;

FlowLayout* ZuvVoipVoiceItemList::flowLayout() const {
  return static_cast<FlowLayout*>(layout_);
}

void ZuvVoipVoiceItemList::initLayout() {
  if (layout_)
    return;
  layout_ = new FlowLayout(0, spacing_, spacing_);
  setLayout(layout_);
}

QWidget* ZuvVoipVoiceItemList::createUIMemberItem(const MemberPtr& member) {
  return new ZuvVoipVoiceItem(this, style_, member);
}

void ZuvVoipVoiceItemList::addMember(const MemberPtr& member) {
  if (!member || !layout_)
    return;
  const unsigned long long vid = member->Vid();
  LOG(WARNING) << "ZuvVoipVoiceItemList::addMember begin member:" << vid;
  // A vid already listed gets no second tile, and its entry is not refreshed.
  if (vids_.insert(vid).second) {
    size_t index = 0;
    // Stops at the first member the new one goes before. If it goes before members_[2] but not
    // before the two ahead of it, index is 2 for both members_ and the layout, which therefore
    // must have the same order.
    while (index < members_.size() && !compareItems(member, members_[index]))
      ++index;
    QWidget* tile = createUIMemberItem(member);
    tiles_.insert(vid, tile);
    members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(index), member);
    flowLayout()->insertWidget(static_cast<int>(index), tile);
    onMembersOrderChanged();
  }
  LOG(WARNING) << "ZuvVoipVoiceItemList::addMember end member:" << vid;
}

void ZuvVoipVoiceItemList::UpdateMember(const MemberPtr& /*member*/, const meeting::LumoraMemberInfo& /*info*/) {}

void ZuvVoipVoiceItemList::onMembersOrderChanged() {
  updateItemsCssClass();
}

void ZuvVoipVoiceItemList::updateItemsCssClass() {
  if (mainController_ && mainController_->meeting().isVideoMeeting())
    return;
  if (style_ != kMainStyle || !isUpperList_ || !layout_)
    return;
  const int count = layout_->count();
  // With 3 tiles the first is full-size; a fourth takes that away and a fifth gives it to
  // whichever tile is then first. An empty list counts as even, so itemAt(0) is not dereferenced.
  QWidget* first = count % 2 == 1 ? layout_->itemAt(0)->widget() : nullptr;
  if (fullSizeTile_ && fullSizeTile_ != first)
    removeFullSizeCssClass(fullSizeTile_);
  if (first)
    setFullSizeCssClass(first);
  fullSizeTile_ = first;
}

void ZuvVoipVoiceItemList::layoutAddWidget(QWidget* w) {
  layout_->addWidget(w);
}

QLayoutItem* ZuvVoipVoiceItemList::layoutItemAt(int index) {
  return layout_->itemAt(index);
}

void ZuvVoipVoiceItemList::layoutRemoveItem(QLayoutItem* item, int index, bool /*forResort*/) {
  if (!item)
    return;
  // The caller's index is a hint; the item is what counts.
  if (layout_->itemAt(index) != item) {
    index = -1;
    for (int i = 0; i < layout_->count(); ++i) {
      if (layout_->itemAt(i) == item) {
        index = i;
        break;
      }
    }
  }
  if (index >= 0) {
    // Only detaches: neither the item nor its tile is deleted, and the caller still holds the
    // item. An item not found leaves the layout untouched.
    layout_->takeAt(index);
    layout_->invalidate();
  }
}

void ZuvVoipVoiceItemList::layoutRemoveAllItem() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // The tile is dropped from tiles_ before it is deleted, and the item goes last because it is
    // what leads to the tile.
    if (QWidget* tile = item->widget())
      tiles_.remove(tiles_.key(tile));
    delete item->widget();
    delete item;
  }
}

int ZuvVoipVoiceItemList::layoutCount() {
  return layout_ ? layout_->count() : 0;
}

// The index is ignored and the item goes to the end, so several items must be handed back in the
// order they should appear.
void ZuvVoipVoiceItemList::layoutAddItem(QLayoutItem* item, int /*index*/) {
  if (item) {
    layout_->addItem(item);
    layout_->invalidate();
  }
}

// ZuvVoipUnderMemberItemList -----------------------------------------------------

ZuvVoipUnderMemberItemList::ZuvVoipUnderMemberItemList(ZuvVoipItemStyle style)
    : ZuvVoipVoiceItemList(8, style, false) {
  // Runs after the base constructor has set the voice list's class. The false passed there for the
  // upper list also keeps these tiles from becoming full-size.
  setUnderItemListCssClass(this);
}

QWidget* ZuvVoipUnderMemberItemList::createUIMemberItem(const MemberPtr& member) {
  return new ZuvVoipUnderMemberItem(this, style_, member);
}

}  // namespace zuv
