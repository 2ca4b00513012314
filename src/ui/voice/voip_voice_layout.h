// zuv::ZuvVoipVoiceLayout: the meeting window's content during a voice
// meeting. The topic and the host at the top; below them the members on
// the stage as voice tiles and, under those, the members under the stage
// as small tiles, all centred in a scroll area.
//
//   auto* voice = new zuv::ZuvVoipVoiceLayout(zuv::kMainStyle, controller);
//   frame->addWidget(voice);   // the window's frame; the window deletes it
//
// Its zuv::ZuvVoipVoiceLayoutController keeps both lists in step with the
// meeting and the host label current; it lives exactly as long as the
// layout. The look (sizes, colours) comes from the application's style
// sheet ":/styles/dark.qss".
//
// zuv::ZuvVoiceTitleBar is a label that counts the time since it was made
// as "hh:mm:ss".
//
// Threading: the Qt main thread only.

#ifndef UI_VOICE_VOIP_VOICE_LAYOUT_H_
#define UI_VOICE_VOIP_VOICE_LAYOUT_H_

#include <memory>

#include <QLabel>

#include "ui/base/auto_size_with_parent_widget.h"
#include "ui/base/zuv_css_class.h"
#include "ui/component/voip_layout_controller.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/base_widget.h"

class AutoHideScrollbarScollArea;
class QBoxLayout;
class QTimer;
class WLabel;

namespace Ui {

// The voice layout's widgets.
class VoipVoiceLayout {
 public:
  void setupUi(QWidget* layout);
  void retranslateUi(QWidget* layout);

  QBoxLayout* verticalLayout_2 = nullptr;
  QBoxLayout* meeting_info_layout = nullptr;
  WLabel* title_label = nullptr;
  WLabel* host_label = nullptr;
  QBoxLayout* horizontalLayout = nullptr;
  AutoHideScrollbarScollArea* items_area = nullptr;
  QWidget* scrollAreaWidgetContents = nullptr;
  QBoxLayout* verticalLayout_3 = nullptr;
  QBoxLayout* _2 = nullptr;
  QBoxLayout* top_list_layout = nullptr;
  QBoxLayout* _3 = nullptr;
  QBoxLayout* bottom_list_layout = nullptr;
};

}  // namespace Ui

namespace zuv {

class MainController;
class ZuvVoipItemList;

class ZuvVoipVoiceLayoutController : public ZuvVoipLayoutController {
 public:
  ZuvVoipVoiceLayoutController(const std::shared_ptr<MainController>& controller,
                               Ui::VoipVoiceLayout* form,
                               ZuvVoipItemList* topList,
                               ZuvVoipItemList* bottomList);
  ~ZuvVoipVoiceLayoutController() override;

  void OnMemberJoined(const MemberPtr& member) override;
  void OnGroupChanged() override;
  void OnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info) override;

  void initTitleLabel();
  void initHostLabel();

  ZuvVoipItemList* topList() const { return topList_; }
  ZuvVoipItemList* bottomList() const { return bottomList_; }

 private:
  Ui::VoipVoiceLayout* form_;
};

class ZuvVoipVoiceLayout : public BaseWidget, public MeetingObserver {
 public:
  ZuvVoipVoiceLayout(ZuvVoipItemStyle style, const std::shared_ptr<MainController>& controller);
  ~ZuvVoipVoiceLayout() override;

  ZuvVoipVoiceLayout(const ZuvVoipVoiceLayout&) = delete;
  ZuvVoipVoiceLayout& operator=(const ZuvVoipVoiceLayout&) = delete;

  void OnStatusChanged(const std::shared_ptr<meeting::MeetingMember>& member,
                       meeting::MemberStatus status) override;

  void initCssClass();
  ZuvVoipItemStyle itemStyle() const { return style_; }
  const Ui::VoipVoiceLayout& form() const { return *ui_; }
  ZuvVoipVoiceLayoutController* layoutController() const { return layoutController_.get(); }

 private:
  void initLayout();

  ZuvVoipItemStyle style_;
  std::shared_ptr<MainController> controller_;
  std::unique_ptr<Ui::VoipVoiceLayout> ui_;
  std::shared_ptr<ZuvVoipVoiceLayoutController> layoutController_;
};

class ZuvVoiceTitleBar : public AutoSizeWithParentWidget<QLabel> {
  Q_OBJECT

 public:
  explicit ZuvVoiceTitleBar(QWidget* parent);
  ~ZuvVoiceTitleBar() override;

  int elapsedSeconds() const { return seconds_; }

 public slots:
  void onTimerTimeout();

 private:
  void updateText();

  int seconds_ = 0;
  QTimer* timer_ = nullptr;
};

}  // namespace zuv

#endif  // UI_VOICE_VOIP_VOICE_LAYOUT_H_
