// zuv::ZuvVoipVideoItemList: the video grid. It lays the video tiles of the
// members on the stage out in 2 or 3 columns (1 in the small member list),
// sizes them to the space its owner gives (reCalcSize), decides which
// remote videos the client subscribes to and at which size, and runs large
// mode, in which one member's tile fills the grid and the others hide.
//
//   auto* grid = new zuv::ZuvVoipVideoItemList(zuv::kMainStyle, true);
//   grid->SetMainController(controller);
//   grid->setScrollArea(scroll_area);
//   grid->initList(members);
//   grid->reCalcSize(QSize(width, height - 10));
//
// Subscriptions replace the whole choice at once through the meeting
// service's RequestVideos(normal-size vids, large-size vids): on a tile's
// request, on entering and leaving large mode, and after a vertical wheel
// turn outside large mode.
//
// Threading: the Qt main thread only.

#ifndef UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_LIST_H_
#define UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_LIST_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include <QPointer>
#include <QSize>

#include "common/observer_wrapper.h"
#include "ui/component/voip_item.h"
#include "ui/component/voip_item_list.h"

class QAbstractScrollArea;
class QGridLayout;
class QWheelEvent;

namespace zuv {

class ZuvVoipVideoItem;

class ZuvVoipVideoItemList : public ZuvVoipItemList,
                             public ZuvVoipItemObserver,
                             public ObserverWrapper<ZuvVoipItemListObserver> {
  Q_OBJECT

 public:
  ZuvVoipVideoItemList(ZuvVoipItemStyle style, bool isUpperList);
  ~ZuvVoipVideoItemList() override;

  ZuvVoipVideoItemList(const ZuvVoipVideoItemList&) = delete;
  ZuvVoipVideoItemList& operator=(const ZuvVoipVideoItemList&) = delete;

  void UpdateMember(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;
  // Tile size and margins for a grid of |size|; the small member list
  // applies them 10 ms later.
  void reCalcSize(QSize size) override;
  void sortMembers(std::vector<MemberPtr>& members) override;
  bool isLargeVideoMode() override;

  ZuvVoipVideoItem* currentLargeItem();
  uint64_t currentLargeUserId() const { return large_user_id_; }
  void setIsSmallMemberList(bool small) { small_member_list_ = small; }
  bool IsSmallMemberList() const { return small_member_list_; }
  // Stores the size without any layout work.
  void SetListSize(QSize size) { list_size_ = size; }
  QSize listSize() const { return list_size_; }
  void setScrollArea(QAbstractScrollArea* area) { scroll_area_ = area; }
  QAbstractScrollArea* scrollArea() const { return scroll_area_; }
  int layoutMode() const { return layout_mode_; }
  QGridLayout* gridLayout() const;

  void RefreshItemVideos();
  int visibleItemsNum();
  MemberPtr GetMember(uint64_t vid) const;
  // The vids to subscribe at normal size: on-stage members whose tiles lie
  // in or above the visible part of the scroll area.
  std::vector<uint64_t> GetVideoUpIds();
  // |index| -1 means the next free position.
  void GetAddToRowColum(int index, int& row, int& column);
  void reCalcLayout();

  // The tiles at their layout positions.
  std::vector<ZuvVoipVideoItem*> videoItems();

  void onVoipItemDestroy(ZuvVoipStyledItem* item) override;

 signals:
  void onItemSwitchLarge(bool is_large);

 public slots:
  void onItemRequestVideo(uint64_t vid);
  void onSwitchVideoMode(ZuvVoipVideoItem* pVideoItem, bool is_large_mode);

 protected:
  QWidget* createUIMemberItem(const MemberPtr& member) override;
  void onAddVoipItem(QWidget* tile) override;
  void onRemoveVoipItem(QWidget* tile) override;
  void initLayout() override;
  void layoutAddWidget(QWidget* w) override;
  QLayoutItem* layoutItemAt(int index) override;
  void layoutRemoveItem(QLayoutItem* item, int index, bool only) override;
  void layoutRemoveAllItem() override;
  int layoutCount() override;
  void layoutAddItem(QLayoutItem* item, int index) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void applyTileSize(const QSize& tile);
  static int RequestVideos(const std::vector<uint64_t>& small, const std::vector<uint64_t>& large);

  QSize list_size_{-1, -1};
  bool large_mode_ = false;
  bool small_member_list_ = false;
  uint64_t large_user_id_ = 0;
  int layout_mode_ = 0;
  float aspect_ratio_;
  QAbstractScrollArea* scroll_area_ = nullptr;
  QPointer<ZuvVoipVideoItem> large_item_;
};

}  // namespace zuv

#endif  // UI_VIDEO_ZUV_VOIP_VIDEO_ITEM_LIST_H_
