/*
 * Lays the members' video tiles out in a grid, sizes them and asks the meeting service for the
 * streams to show. Adding or removing a tile links or unlinks tile and grid as observers, then
 * recomputes the layout mode and after it the tile size, which reach the tiles as notifications.
 * The tiles' signals come back to onItemRequestVideo() and onSwitchVideoMode(), which build on
 * GetVideoUpIds() and end in RequestVideos(). Large mode lives in large_mode_, large_user_id_ and
 * large_item_, which onSwitchVideoMode() changes together. initLayout() has to run first, since
 * the layout methods use layout_ unchecked.
 */
#include "ui/video/zuv_voip_video_item_list.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include "base/common_utils.h"
#include "base/logging.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"
#include "ui/component/delayed_call.h"
#include "ui/ui_meeting.h"
#include "ui/video/video_grid_geometry.h"
#include "ui/video/zuv_voip_video_item.h"

namespace zuv {

namespace {

constexpr int32_t kStatisticsKey = 79505634;
constexpr int kGridSpacing = 1;
constexpr int kSmallListDelayMs = 10;

// Joins the ids with commas for the log: {7, 9} gives "7,9", an empty list gives an empty string.
std::string VidList(const std::vector<uint64_t>& vids) {
  std::string text;
  for (uint64_t vid : vids)
    text += (text.empty() ? "" : ",") + std::to_string(vid);
  return text;
}

}  // namespace

ZuvVoipVideoItemList::ZuvVoipVideoItemList(ZuvVoipItemStyle style, bool isUpperList)
    : ZuvVoipItemList(kGridSpacing, style, isUpperList), aspect_ratio_(video_grid::kAspectRatio) {
  initLayout();
  LOG(WARNING) << "ZuvVoipVideoItemList alloc" << ", this:" << static_cast<void*>(this);
}

ZuvVoipVideoItemList::~ZuvVoipVideoItemList() {
  LOG(WARNING) << "ZuvVoipVideoItemList dealloc" << ", this:" << static_cast<void*>(this);
  // The tiles die after this part of the grid: they must not call back.
  for (QWidget* widget : tiles_) {
    if (auto* tile = qobject_cast<ZuvVoipVideoItem*>(widget))
      tile->RemoveObserver(this);
  }
}

QGridLayout* ZuvVoipVideoItemList::gridLayout() const {
  // The cast is unchecked and relies on initLayout() having stored a QGridLayout in layout_.
  return static_cast<QGridLayout*>(layout_);
}

void ZuvVoipVideoItemList::initLayout() {
  if (layout_)
    return;
  auto* grid = new QGridLayout(this);
  grid->setOriginCorner(Qt::TopLeftCorner);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  layout_ = grid;
}

QWidget* ZuvVoipVideoItemList::createUIMemberItem(const MemberPtr& member) {
  auto* tile = new ZuvVoipVideoItem(this, style_, member);
  // Connected before setupUi(), so that a signal emitted during the setup already reaches the
  // grid.
  connect(tile, &ZuvVoipVideoItem::requestVideo, this, &ZuvVoipVideoItemList::onItemRequestVideo);
  connect(tile, &ZuvVoipVideoItem::switchVideoMode, this, &ZuvVoipVideoItemList::onSwitchVideoMode);
  tile->setupUi();
  return tile;
}

void ZuvVoipVideoItemList::UpdateMember(const MemberPtr& member, const meeting::LumoraMemberInfo& info) {
  if (!member)
    return;
  // An id without a tile is skipped: qobject_cast passes a null pointer through as null.
  if (auto* tile = qobject_cast<ZuvVoipVideoItem*>(itemOfVid(member->Vid())))
    tile->OnLumoraMemberInfoChanged(info);
}

void ZuvVoipVideoItemList::sortMembers(std::vector<MemberPtr>& members) {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  const uint64_t self_vid = service ? service->GetSelfVid() : 0;
  std::sort(members.begin(), members.end(), [self_vid](const MemberPtr& x, const MemberPtr& y) {
    // Null members go to the end. Two nulls compare as equal, which std::sort needs for a valid
    // strict order.
    if (!x || !y)
      return x != nullptr && y == nullptr;
    return video_grid::ComesBefore(*x, *y, self_vid);
  });
}

bool ZuvVoipVideoItemList::isLargeVideoMode() {
  return large_user_id_ != 0;
}

std::vector<ZuvVoipVideoItem*> ZuvVoipVideoItemList::videoItems() {
  std::vector<ZuvVoipVideoItem*> out;
  const int count = layoutCount();
  // Walks the layout, not the child widgets, so the result is in layout order and leaves out tiles
  // that are not laid out.
  for (int i = 0; i < count; ++i) {
    QLayoutItem* item = layoutItemAt(i);
    if (auto* tile = item ? qobject_cast<ZuvVoipVideoItem*>(item->widget()) : nullptr)
      out.push_back(tile);
  }
  return out;
}

ZuvVoipVideoItem* ZuvVoipVideoItemList::currentLargeItem() {
  for (ZuvVoipVideoItem* tile : videoItems()) {
    if (tile->memberVid() == large_user_id_)
      return tile;
  }
  return nullptr;
}

void ZuvVoipVideoItemList::RefreshItemVideos() {
  for (ZuvVoipVideoItem* tile : videoItems())
    tile->RefreshItemRenderState();
}

int ZuvVoipVideoItemList::visibleItemsNum() {
  int visible = 0;
  for (ZuvVoipVideoItem* tile : videoItems()) {
    // isHidden() is true only for a tile that was hidden explicitly. Testing isVisible() instead
    // would count nothing while the grid itself is not on screen yet.
    if (!tile->isHidden())
      ++visible;
  }
  return visible;
}

// Gives null when there is no meeting, when the id is unknown, or when its entry holds no member;
// callers have to check.
ZuvVoipItemList::MemberPtr ZuvVoipVideoItemList::GetMember(uint64_t vid) const {
  LOG(WARNING) << "[voip logic] GetMember vid=" << vid;
  std::shared_ptr<meeting::MeetingInfo> info = CurrentMeetingInfo();
  if (!info)
    return nullptr;
  auto found = info->members.find(vid);
  if (found == info->members.end() || !found->second)
    return nullptr;
  LOG(WARNING) << "[voip logic] GetMember return valid vid=" << vid;
  return found->second;
}

std::vector<uint64_t> ZuvVoipVideoItemList::GetVideoUpIds() {
  std::vector<uint64_t> vids;
  if (!scroll_area_)
    return vids;
  const QScrollBar* bar = scroll_area_->verticalScrollBar();
  const int range = bar->maximum() - bar->minimum();
  // Without a scroll range the ratio is 0, which also avoids dividing by zero.
  const float ratio = range == 0 ? 0.f : static_cast<float>(bar->value()) / range;
  const int top = static_cast<int>((parentWidget() ? parentWidget()->height() : 0) * ratio);
  const UiMeeting meeting(CurrentMeetingInfo());
  const int count = layoutCount();
  for (int i = 0; i < count; ++i) {
    QLayoutItem* item = layoutItemAt(i);
    auto* tile = item ? qobject_cast<ZuvVoipVideoItem*>(item->widget()) : nullptr;
    if (!tile) {
      LOG(ERROR) << "ZuvVoipVideoItem video_item nullptr";
      continue;
    }
    MemberPtr member = GetMember(tile->memberVid());
    if (!member)
      continue;
    // Drops tiles that end more than one viewport height above the scroll position; nothing is cut
    // off below it. With a parent 800 high, the bar half way and a viewport of 300, top is 400 and
    // tiles whose bottom is at 100 or lower down stay. Members for whom isMemberUpper() is false
    // are left out wherever their tile lies.
    if (tile->geometry().bottom() >= top - scroll_area_->height() && meeting.isMemberUpper(member))
      vids.push_back(member->Vid());
  }
  return vids;
}

// Turns a position in the layout into a cell. The number of columns follows from the members on
// stage at the moment of the call, so the same index can land in another cell once that number
// changes. Index -1 means the place after the last item.
void ZuvVoipVideoItemList::GetAddToRowColum(int index, int& row, int& column) {
  int on_stage = 0;
  const UiMeeting meeting(CurrentMeetingInfo());
  if (meeting.meeting()) {
    for (const auto& entry : meeting.meetingMembers()) {
      if (entry.second && meeting.isMemberUpper(entry.second))
        ++on_stage;
    }
  }
  const int columns = video_grid::Columns(on_stage, small_member_list_);
  const int position = index == -1 ? layoutCount() : index;
  const video_grid::Cell cell = video_grid::CellOf(position, columns);
  row = cell.row;
  column = cell.column;
}

void ZuvVoipVideoItemList::reCalcSize(QSize size) {
  // Leaves before list_size_ is stored, so the size from before the toggle stays in use for later
  // recalculations.
  if (cu::isTogglingMangeChildWin) {
    LOG(WARNING) << "isTogglingMangeChildWin" << ", currSize:" << cu::qsizeStr(list_size_)
                 << ", toSize:" << cu::qsizeStr(size);
    return;
  }
  list_size_ = size;
  // In large mode the other tiles are hidden but still members, so only the visible ones may share
  // the space. With 6 members and one enlarged, the count is 1 and not 6.
  const int count = large_user_id_ != 0 ? visibleItemsNum() : static_cast<int>(members_.size());
  const video_grid::TileLayout layout = video_grid::CalcTileLayout(size, count, small_member_list_);
  layout_->setContentsMargins(layout.side_margin, layout.top_margin, layout.side_margin, 0);
  if (small_member_list_) {
    LOG(WARNING) << "mac delay update with size" << layout.tile.width() << "x" << layout.tile.height();
    const QSize tile = layout.tile;
    // The grid is the call's context: dropped when the grid goes first.
    StartDelayedCall(kSmallListDelayMs, this, [this, tile] { applyTileSize(tile); });
    return;
  }
  applyTileSize(layout.tile);
}

void ZuvVoipVideoItemList::applyTileSize(const QSize& tile) {
  // The tiles have to hear their new size before the layout is activated, or it would be computed
  // from the old one.
  NotifyObservers(&ZuvVoipItemListObserver::onVoipItemListSizeChange, tile);
  // Lay out now, the grid within its owner too: until the next pass of the
  // event loop the grid would keep the height of the previous tile size,
  // and a paint or a grab in between would show the tiles cut.
  layout_->activate();
  if (QWidget* owner = parentWidget()) {
    if (QLayout* outer = owner->layout())
      outer->activate();
  }
  update();
}

void ZuvVoipVideoItemList::reCalcLayout() {
  const int mode = video_grid::LayoutMode(static_cast<int>(members_.size()), small_member_list_);
  // Tiles are told only about a real change of mode; adding a member within the same mode sends
  // nothing.
  if (mode == layout_mode_)
    return;
  layout_mode_ = mode;
  NotifyObservers(&ZuvVoipItemListObserver::onVoipItemListLayoutModeChange, mode);
}

void ZuvVoipVideoItemList::onAddVoipItem(QWidget* widget) {
  auto* tile = qobject_cast<ZuvVoipVideoItem*>(widget);
  if (!tile)
    return;
  // The observing goes both ways, so onRemoveVoipItem() has to undo both links.
  AddObserver(tile);
  tile->AddObserver(static_cast<ZuvVoipItemObserver*>(this));
  reCalcLayout();
  reCalcSize(list_size_);
}

void ZuvVoipVideoItemList::onRemoveVoipItem(QWidget* widget) {
  auto* tile = qobject_cast<ZuvVoipVideoItem*>(widget);
  if (!tile)
    return;
  // Large mode has to end before its tile goes, because the other tiles are hidden and this is
  // what shows them again. Id 0 stands for no enlarged tile and must not match.
  if (tile->memberVid() == large_user_id_ && large_user_id_ != 0)
    onSwitchVideoMode(tile, false);
  tile->RemoveObserver(static_cast<ZuvVoipItemObserver*>(this));
  onVoipItemDestroy(tile);
  reCalcLayout();
  reCalcSize(list_size_);
}

void ZuvVoipVideoItemList::onVoipItemDestroy(ZuvVoipStyledItem* item) {
  if (auto* tile = qobject_cast<ZuvVoipVideoItem*>(item))
    RemoveObserver(tile);
}

void ZuvVoipVideoItemList::layoutAddWidget(QWidget* w) {
  int row = 0, column = 0;
  GetAddToRowColum(layoutCount(), row, column);
  gridLayout()->addWidget(w, row, column);
}

void ZuvVoipVideoItemList::layoutAddItem(QLayoutItem* item, int index) {
  int row = 0, column = 0;
  GetAddToRowColum(index, row, column);
  LOG(WARNING) << "ZuvVoipVideoItemList::layoutAddItem index:" << index << " row:" << row << " col:" << column;
  gridLayout()->addItem(item, row, column, 1, 1);
}

QLayoutItem* ZuvVoipVideoItemList::layoutItemAt(int index) {
  return layout_->itemAt(index);
}

int ZuvVoipVideoItemList::layoutCount() {
  return layout_->count();
}

void ZuvVoipVideoItemList::layoutRemoveItem(QLayoutItem* item, int index, bool only) {
  // Takes out just this item; the others keep their cells, so a gap can remain.
  if (only) {
    layout_->removeItem(item);
    return;
  }
  int row = 0, column = 0;
  GetAddToRowColum(index, row, column);
  LOG(WARNING) << "ZuvVoipVideoItemList::layoutRemoveItem row:" << row << " col:" << column
               << " index:" << index << " layout->count():" << layoutCount();
  const int count = layoutCount();
  // An index outside the layout gives no position to close up from, so the item is removed without
  // moving the others.
  if (index < 0 || index >= count) {
    layout_->removeItem(item);
    return;
  }
  std::vector<QLayoutItem*> after;
  // Goes from the back so that the indexes still to be taken stay valid; inserting at the front
  // restores the original order. The item at |index| is taken out but not kept for putting back.
  for (int i = count - 1; i >= index; --i) {
    QLayoutItem* taken = layout_->takeAt(i);
    if (i > index)
      after.insert(after.begin(), taken);
  }
  std::vector<QLayoutItem*> back;
  if (index > 0)
    back.push_back(layout_->takeAt(index - 1));
  // The item before the gap and those after it are added again one by one, each in a cell computed
  // from its new position. Removing index 2 of 5 takes out 4, 3 and 2, then 1, and puts 1, 3 and 4
  // back at positions 1, 2 and 3.
  back.insert(back.end(), after.begin(), after.end());
  int position = index > 0 ? index - 1 : 0;
  for (QLayoutItem* moved : back)
    layoutAddItem(moved, position++);
}

void ZuvVoipVideoItemList::layoutRemoveAllItem() {
  // The tiles stay; only their places go.
  while (QLayoutItem* item = layout_->takeAt(0))
    delete item;
}

// Returns 0 when there is no meeting service, otherwise the service's own result.
int ZuvVoipVideoItemList::RequestVideos(const std::vector<uint64_t>& small, const std::vector<uint64_t>& large) {
  LOG(WARNING) << "ZuvVoipVideoItemList RequestVideos small:" << VidList(small) << " large:" << VidList(large);
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  return service ? service->RequestVideos(small, large) : 0;
}

void ZuvVoipVideoItemList::onItemRequestVideo(uint64_t vid) {
  std::vector<uint64_t> small = GetVideoUpIds();
  LOG(WARNING) << "ZuvVoipVideoItemList::onItemRequestVideo all size:" << small.size() << " curitem vid: " << vid;
  std::vector<uint64_t> large;
  // The enlarged member is asked for in the large list only. With 7 enlarged and {5, 7, 9} in
  // range, a request from 7 becomes small {5, 9} and large {7}. In other cases the asking id joins
  // the small list, even if its tile is out of range.
  if (isLargeVideoMode() && vid == large_user_id_) {
    large.push_back(vid);
    small.erase(std::remove(small.begin(), small.end(), vid), small.end());
  } else {
    small.push_back(vid);
  }
  RequestVideos(small, large);
}

void ZuvVoipVideoItemList::onSwitchVideoMode(ZuvVoipVideoItem* item, bool is_large) {
  const int n = layoutCount();
  bool act = false;
  // With a tile, at least two items and no small list, a switch acts only if it changes the mode,
  // so a repeated signal does nothing. Otherwise only leaving large mode passes, and only with a
  // single item laid out. A call to enlarge without a tile therefore stops here, which is why the
  // branch below can use item unchecked.
  if (item && n >= 2 && !small_member_list_)
    act = is_large != large_mode_;
  else
    act = n == 1 && !is_large && large_mode_;
  if (!act)
    return;
  large_mode_ = is_large;
  if (is_large) {
    large_user_id_ = item->memberVid();
    for (int i = n - 1; i >= 0; --i) {
      QLayoutItem* layout_item = layoutItemAt(i);
      auto* tile = layout_item ? qobject_cast<ZuvVoipVideoItem*>(layout_item->widget()) : nullptr;
      if (tile && tile != item && !tile->isHidden())
        tile->setVisible(false);
    }
    large_item_ = item;
    RequestVideos(GetVideoUpIds(), {item->memberVid()});
    QdxOssUtil::LogOfflineKV(kStatisticsKey,
                             item->memberVid() == login::GetCurrentLoginVid() ? "meeting_enlarge_myself"
                                                                             : "meeting_enlarge_other",
                             1);
  } else {
    large_user_id_ = 0;
    for (int i = 0; i < n; ++i) {
      QLayoutItem* layout_item = layoutItemAt(i);
      if (auto* tile = layout_item ? qobject_cast<ZuvVoipVideoItem*>(layout_item->widget()) : nullptr)
        tile->setVisible(true);
    }
    large_item_.clear();
    RequestVideos(GetVideoUpIds(), {});
  }
  // Runs after the tiles were hidden or shown and large_user_id_ was set, since the tile count
  // depends on both.
  reCalcSize(list_size_);
  emit onItemSwitchLarge(is_large);
}

void ZuvVoipVideoItemList::wheelEvent(QWheelEvent* event) {
  const bool vertical = event->angleDelta().y() != 0 || event->pixelDelta().y() != 0;
  // Scrolling changes which tiles are in range, so the streams are asked for anew. Sideways
  // movement is ignored, and so is large mode, where the request would carry an empty large list
  // and leave out the enlarged picture.
  if (vertical && !isLargeVideoMode())
    RequestVideos(GetVideoUpIds(), {});
}

}  // namespace zuv
