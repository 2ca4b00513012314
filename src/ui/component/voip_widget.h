// zuv::ZuvVoipWidget: the stage and the list under it in one scroll area,
// kept in step with the meeting. Subclasses (the video widget) give the
// stage list in createItemList() and call initWidget() in their
// constructor; the list under the stage is always a
// ZuvVoipUnderMemberItemList.
//
//   class VideoWidget : public zuv::ZuvVoipWidget {
//     VideoWidget(style, controller) : ZuvVoipWidget(style, controller) { initWidget(); }
//     zuv::ZuvVoipItemList* createItemList() override { return new VideoGrid(...); }
//   };
//
// Events that arrive before initWidget() find no list and change nothing.
// A member moved under the stage is taken off that list 3 seconds later if
// the meeting record then reports the member as left.
//
// Threading: the Qt main thread only.

#ifndef UI_COMPONENT_VOIP_WIDGET_H_
#define UI_COMPONENT_VOIP_WIDGET_H_

#include <memory>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/base/zuv_css_class.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace zuv {

class MainController;
class ZuvVoipItemList;
class ZuvVoipStyledItem;

class ZuvVoipWidget : public BaseWidget, public MeetingObserver {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  // The delay before a member who left is taken off the list under the
  // stage, in milliseconds.
  static constexpr int kRemoveLeftMemberDelayMs = 3000;

  ZuvVoipWidget(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipWidget() override;

  ZuvVoipWidget(const ZuvVoipWidget&) = delete;
  ZuvVoipWidget& operator=(const ZuvVoipWidget&) = delete;

  virtual void initWidget();
  void OnMemberJoined(const MemberPtr& member) override;
  void OnMemberLeaved(const MemberPtr& member) override;
  virtual void reSizeVideoArea();
  void OnStatusChanged(const MemberPtr& member, meeting::MemberStatus status) override;
  void OnMuteChanged(const MemberPtr& member, bool muted) override;
  void OnCameraChanged(const MemberPtr& member, bool on) override;
  void OnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;
  void OnStageStatusChanged(const MemberPtr& member, bool onStage) override;

  ZuvVoipItemStyle itemStyle() const { return style_; }
  ZuvVoipStyledItem* mySelfItem() const;
  ZuvVoipItemList* topList() const { return topList_; }
  ZuvVoipItemList* bottomList() const { return bottomList_; }

  void addMemberToTopList(const MemberPtr& member);
  void addMemberToBottomList(const MemberPtr& member);
  void removeMemberFromTopList(const MemberPtr& member);
  void removeMemberFromBottomList(const MemberPtr& member);

 protected:
  // The stage list; the widget takes it into its layout.
  virtual ZuvVoipItemList* createItemList() = 0;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

  void changeMemberUpperOrUnder(const MemberPtr& member);
  void checkIfNeedRemoveFromBottom(const MemberPtr& member);
  void updateItemList(const MemberPtr& member, const meeting::LumoraMemberInfo& info);

  std::shared_ptr<MainController> controller_;
  ZuvVoipItemStyle style_;
  QHBoxLayout* mainLayout_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  QWidget* contentWidget_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  ZuvVoipItemList* topList_ = nullptr;
  ZuvVoipItemList* bottomList_ = nullptr;
};

}  // namespace zuv

#endif  // UI_COMPONENT_VOIP_WIDGET_H_
