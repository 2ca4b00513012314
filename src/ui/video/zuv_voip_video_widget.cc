/*
 * Turns the base stage widget into a video stage by overriding its hooks for creating and sizing
 * the upper list. No pointer to the grid and no large-mode flag is stored here: each call looks
 * the grid up through topList() and asks it which tile is large. Requests go down to the tiles,
 * and the grid's signal comes back up to show or hide the bottom list.
 */
#include "ui/video/zuv_voip_video_widget.h"

#include <QResizeEvent>
#include <QScrollArea>

#include "ui/main_controller/main_controller.h"
#include "ui/video/zuv_voip_video_item.h"
#include "ui/video/zuv_voip_video_item_list.h"

namespace zuv {

ZuvVoipVideoWidget::ZuvVoipVideoWidget(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller)
    : ZuvVoipWidget(style, controller) {}

ZuvVoipVideoWidget::~ZuvVoipVideoWidget() = default;

ZuvVoipVideoItemList* ZuvVoipVideoWidget::videoGrid() const {
  return dynamic_cast<ZuvVoipVideoItemList*>(topList());
}

void ZuvVoipVideoWidget::initWidget() {
  ZuvVoipWidget::initWidget();
  if (ZuvVoipVideoItemList* grid = videoGrid()) {
    // With the grid as context the connection ends when the grid is destroyed. The direct
    // connection runs the lambda inside the emit, so the bottom list has changed by the time the
    // emitting call returns.
    connect(
        grid, &ZuvVoipVideoItemList::onItemSwitchLarge, grid,
        [this](bool is_large) {
          if (ZuvVoipItemList* under = bottomList())
            under->setVisible(!is_large);
        },
        Qt::DirectConnection);
  }
}

ZuvVoipItemList* ZuvVoipVideoWidget::createItemList() {
  auto* grid = new ZuvVoipVideoItemList(itemStyle(), true);
  grid->SetMainController(controller_);
  grid->setScrollArea(scrollArea_);
  return grid;
}

void ZuvVoipVideoWidget::reSizeVideoArea() {
  if (ZuvVoipItemList* grid = topList())
    grid->reCalcSize(QSize(width(), height() - kGridHeightInset));
}

void ZuvVoipVideoWidget::resizeEvent(QResizeEvent* event) {
  reSizeVideoArea();
  QWidget::resizeEvent(event);
}

ZuvVoipVideoItem* ZuvVoipVideoWidget::currentLargeModeItem() const {
  ZuvVoipVideoItemList* grid = videoGrid();
  return grid ? grid->currentLargeItem() : nullptr;
}

void ZuvVoipVideoWidget::switchMyselfVideoToLargeMode() {
  // The cast gives null both for a missing own tile and for one of another type, and the request
  // is then dropped.
  auto* mine = qobject_cast<ZuvVoipVideoItem*>(mySelfItem());
  if (!mine)
    return;
  if (ZuvVoipVideoItemList* grid = videoGrid()) {
    ZuvVoipVideoItem* large = grid->currentLargeItem();
    // The other large tile is returned first, so that two tiles are not asked to be large
    // together. If the user's own tile is the large one, it is left alone here.
    if (large && large != mine)
      large->trySwitchSizeMode(false);
  }
  mine->trySwitchSizeMode(true);
}

void ZuvVoipVideoWidget::switchToSmallVideoMode() {
  if (ZuvVoipVideoItem* large = currentLargeModeItem())
    large->trySwitchSizeMode(false);
}

}  // namespace zuv
