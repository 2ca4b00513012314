// The flow lists of member tiles: zuv::ZuvVoipVoiceItemList shows a voice
// tile per member on the stage, zuv::ZuvVoipUnderMemberItemList a small
// tile per member under it. Tiles flow left to right and wrap.
//
//   auto* stage = new zuv::ZuvVoipVoiceItemList(4, zuv::kMainStyle, true);
//   auto* under = new zuv::ZuvVoipUnderMemberItemList(zuv::kMainStyle);
//
// A voice list places a new member where zuv::compareItems puts it among
// the tiles already shown (after those it equals) and never re-sorts
// afterwards: a member who unmutes keeps the place. In a voice meeting the
// main-style stage list shows an odd number of tiles with the first one
// twice as wide ("full-size").
//
// Threading: the Qt main thread only.

#ifndef UI_VOICE_VOIP_VOICE_ITEM_LIST_H_
#define UI_VOICE_VOIP_VOICE_ITEM_LIST_H_

#include <memory>

#include <QPointer>

#include "ui/component/voip_item_list.h"

class FlowLayout;

namespace zuv {

class ZuvVoipVoiceItemList : public ZuvVoipItemList {
 public:
  ZuvVoipVoiceItemList(int spacing, ZuvVoipItemStyle style, bool isUpperList);
  ~ZuvVoipVoiceItemList() override;

  void addMember(const MemberPtr& member) override;
  // A voice list keeps its order when a member's state changes.
  void UpdateMember(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;

 protected:
  QWidget* createUIMemberItem(const MemberPtr& member) override;
  void onMembersOrderChanged() override;
  void initLayout() override;
  void layoutAddWidget(QWidget* w) override;
  QLayoutItem* layoutItemAt(int index) override;
  void layoutRemoveItem(QLayoutItem* item, int index, bool forResort) override;
  // Deletes every tile with its item; the members stay listed.
  void layoutRemoveAllItem() override;
  int layoutCount() override;
  void layoutAddItem(QLayoutItem* item, int index) override;

  void updateItemsCssClass();
  FlowLayout* flowLayout() const;

 private:
  // The one tile that carries "full-size", so that a change touches two
  // tiles at most instead of every tile.
  QPointer<QWidget> fullSizeTile_;
};

class ZuvVoipUnderMemberItemList : public ZuvVoipVoiceItemList {
 public:
  explicit ZuvVoipUnderMemberItemList(ZuvVoipItemStyle style);

 protected:
  QWidget* createUIMemberItem(const MemberPtr& member) override;
};

}  // namespace zuv

#endif  // UI_VOICE_VOIP_VOICE_ITEM_LIST_H_
