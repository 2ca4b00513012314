// zuv::ZuvVoipVideoWidget: the stage of a video meeting. The stage widget
// with the video grid as its upper list and the members under the stage
// below it, both in one scroll area. It sizes the grid to itself (full
// width, height less 10) on every resize, hides the under-stage list while
// a tile is large, and carries the main controller's two large-mode
// commands.
//
//   auto* stage = new zuv::ZuvVoipVideoWidget(zuv::kMainStyle, controller);
//   stage->initWidget();
//   stage->switchMyselfVideoToLargeMode();
//
// Threading: the Qt main thread only.

#ifndef UI_VIDEO_ZUV_VOIP_VIDEO_WIDGET_H_
#define UI_VIDEO_ZUV_VOIP_VIDEO_WIDGET_H_

#include <memory>

#include "ui/component/voip_widget.h"

class QResizeEvent;

namespace zuv {

class MainController;
class ZuvVoipVideoItem;
class ZuvVoipVideoItemList;

class ZuvVoipVideoWidget : public ZuvVoipWidget {
  Q_OBJECT

 public:
  // The grid is handed the widget's height less this.
  static constexpr int kGridHeightInset = 10;

  ZuvVoipVideoWidget(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipVideoWidget() override;

  ZuvVoipVideoWidget(const ZuvVoipVideoWidget&) = delete;
  ZuvVoipVideoWidget& operator=(const ZuvVoipVideoWidget&) = delete;

  void initWidget() override;
  void reSizeVideoArea() override;

  ZuvVoipVideoItem* currentLargeModeItem() const;
  void switchMyselfVideoToLargeMode();
  void switchToSmallVideoMode();

  // The grid, or null before initWidget().
  ZuvVoipVideoItemList* videoGrid() const;

 protected:
  ZuvVoipItemList* createItemList() override;
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace zuv

#endif  // UI_VIDEO_ZUV_VOIP_VIDEO_WIDGET_H_
