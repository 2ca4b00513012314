// ZuvSmallMemberListWidget: the narrow column of member tiles beside a
// shared document or screen. A participants-style tile list (voice tiles
// or a one-column video grid, by meeting type) above the members under the
// stage, kept in step with the meeting by a layout controller.
//
//   auto* list = new ZuvSmallMemberListWidget(parent);
//   list->setScrollArea(scroll_area);   // before initMemberList
//   list->initMemberList(controller);   // builds once
//   scroll_area->setWidget(list);
//   ...
//   list->RefreshContent();             // e.g. when the share ends
//
// The owner fixes the width of the list and its scroll area:
// kVoiceMeetingWidth or kVideoMeetingWidth.
//
// Threading: the Qt main thread only.

#ifndef UI_BASE_ZUV_SMALL_MEMBER_LIST_WIDGET_H_
#define UI_BASE_ZUV_SMALL_MEMBER_LIST_WIDGET_H_

#include <memory>

#include "ui/widgets/base_widget.h"

class QScrollArea;

namespace zuv {
class MainController;
class ZuvVoipLayoutController;
class ZuvVoipUnderMemberItemList;
class ZuvVoipVideoItemList;
class ZuvVoipVoiceItemList;
}  // namespace zuv

class ZuvSmallMemberListWidget : public BaseWidget {
  Q_OBJECT

 public:
  static constexpr int kVoiceMeetingWidth = 155;
  static constexpr int kVideoMeetingWidth = 135;
  static constexpr int kVideoListWidth = 120;

  explicit ZuvSmallMemberListWidget(QWidget* parent = nullptr);
  ~ZuvSmallMemberListWidget() override;

  ZuvSmallMemberListWidget(const ZuvSmallMemberListWidget&) = delete;
  ZuvSmallMemberListWidget& operator=(const ZuvSmallMemberListWidget&) = delete;

  void setScrollArea(QScrollArea* area) { scroll_area_ = area; }
  void initMemberList(const std::shared_ptr<zuv::MainController>& controller);
  // Asks the video tiles to show their videos again; nothing in a voice
  // meeting.
  void RefreshContent();

  zuv::ZuvVoipVideoItemList* videoItemList() const { return video_list_; }
  zuv::ZuvVoipVoiceItemList* voiceItemList() const { return voice_list_; }
  zuv::ZuvVoipUnderMemberItemList* underMemberItemList() const { return under_list_; }

 private:
  void setupUi();

  std::shared_ptr<zuv::MainController> controller_;
  zuv::ZuvVoipUnderMemberItemList* under_list_ = nullptr;
  zuv::ZuvVoipVoiceItemList* voice_list_ = nullptr;
  zuv::ZuvVoipVideoItemList* video_list_ = nullptr;
  std::shared_ptr<zuv::ZuvVoipLayoutController> layout_controller_;
  zuv::ZuvVoipLayoutController* layout_controller_ptr_ = nullptr;
  QScrollArea* scroll_area_ = nullptr;
};

#endif  // UI_BASE_ZUV_SMALL_MEMBER_LIST_WIDGET_H_
