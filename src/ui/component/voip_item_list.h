// zuv::ZuvVoipItemList: a widget showing one tile per meeting member in a
// fixed order. It keeps four things in step: the set of vids, the members
// in display order, the layout items (item i shows member i) and the tiles
// by vid. Subclasses give the layout and the tile kind; the video grid
// also replaces the order.
//
//   auto* list = new zuv::ZuvVoipVoiceItemList(4, zuv::kMainStyle, true);
//   list->SetMainController(controller);
//   std::vector<MemberPtr> members = controller->meeting().upperMembers();
//   list->initList(members);        // sorts |members| in place
//   list->addMember(joined);        // as events arrive
//   list->removeMember(left);       // the others keep their order
//
// The order (zuv::compareItems): joined members first; among them the
// unmuted ones, most recently unmuted first (then latest entrant, then
// larger vid); then the muted ones by entry, earliest first.
//
// A list has no layout until its subclass's constructor calls
// initLayout(); before that addMember() does nothing.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_VOIP_ITEM_LIST_H_
#define UI_COMPONENT_VOIP_ITEM_LIST_H_

#include <stdint.h>

#include <memory>
#include <set>
#include <vector>

#include <QHash>
#include <QList>
#include <QSize>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/base/zuv_css_class.h"
#include "ui/widgets/base_widget.h"

class QLayout;
class QLayoutItem;

namespace zuv {

class MainController;
class ZuvVoipStyledItem;

// True when |a| is shown before |b|.
bool compareItems(const std::shared_ptr<meeting::MeetingMember>& a,
                  const std::shared_ptr<meeting::MeetingMember>& b);

class ZuvVoipItemList : public BaseWidget {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  ZuvVoipItemList(int spacing, ZuvVoipItemStyle style, bool isUpperList);
  ~ZuvVoipItemList() override;

  ZuvVoipItemList(const ZuvVoipItemList&) = delete;
  ZuvVoipItemList& operator=(const ZuvVoipItemList&) = delete;

  virtual void addMember(const MemberPtr& member);
  // Mute, camera and user-information changes of a member of the list;
  // |info| is empty for mute and camera changes.
  virtual void UpdateMember(const MemberPtr& member, const meeting::LumoraMemberInfo& info);
  virtual void reCalcSize(QSize size);

  virtual void sortMembers(std::vector<MemberPtr>& members);
  // Re-sorts the members and re-orders the existing layout items with
  // them; no tile is made or deleted.
  virtual void reloadSortMembers();

  void removeMember(const MemberPtr& member);
  void removeMember(unsigned long long vid);
  // For a freshly built, empty list with distinct members; sorts |members|
  // in place.
  void initList(std::vector<MemberPtr>& members);

  int indexOfMember(unsigned long long vid) const;
  void SetMainController(const std::shared_ptr<MainController>& controller);
  // The logged-in user's tile, or null.
  ZuvVoipStyledItem* mySelfItem() const;
  QList<QWidget*> items() const;
  QWidget* itemOfVid(unsigned long long vid) const;

  int spacing() const { return spacing_; }
  ZuvVoipItemStyle itemStyle() const { return style_; }
  bool isUpperList() const { return isUpperList_; }
  // The members in display order.
  const std::vector<MemberPtr>& members() const { return members_; }
  QLayout* itemLayout() const { return layout_; }

 protected:
  virtual QWidget* createUIMemberItem(const MemberPtr& member) = 0;
  virtual void onMembersOrderChanged();
  virtual bool isLargeVideoMode();
  virtual void onAddVoipItem(QWidget* tile);
  virtual void onRemoveVoipItem(QWidget* tile);
  virtual void initLayout() = 0;
  virtual void layoutAddWidget(QWidget* w) = 0;
  virtual QLayoutItem* layoutItemAt(int index) = 0;
  // |forResort|: the item comes back after re-sorting; false when its tile
  // is being removed.
  virtual void layoutRemoveItem(QLayoutItem* item, int index, bool forResort) = 0;
  virtual void layoutRemoveAllItem() = 0;
  virtual int layoutCount() = 0;
  virtual void layoutAddItem(QLayoutItem* item, int index) = 0;

  int spacing_;
  ZuvVoipItemStyle style_;
  bool isUpperList_;
  std::set<unsigned long long> vids_;
  std::vector<MemberPtr> members_;
  QLayout* layout_ = nullptr;
  std::shared_ptr<MainController> mainController_;
  QHash<unsigned long long, QWidget*> tiles_;
};

}  // namespace zuv

#endif  // UI_COMPONENT_VOIP_ITEM_LIST_H_
