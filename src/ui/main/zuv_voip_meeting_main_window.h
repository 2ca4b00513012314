// zuv::ZuvVoipMeetingMainWindow: the one top-level window of a meeting. It
// makes the meeting's main controller, hands itself over to it and
// listens to it as a meeting observer; every other part of the meeting UI
// reaches the window through the controller.
//
//   zuv::ZuvVoipMeetingMainWindowShowOptions options;
//   options.mode = 1;
//   options.meetingInfo = meeting::MeetingService::GetInstance()->GetMeetingInfo();
//   auto* window = new zuv::ZuvVoipMeetingMainWindow(options);
//   window->setProcLifeDelegate(app);
//   window->show();
//   ...
//   window->didCloseWindow();   // closes it and tells the delegate
//
// So far the window is the frame the controller works with: its content
// (title strip, main widget, tool bar, invite panel, member list) has not
// landed, so mainWidget and toolBar stay null, and the operations the
// controller calls on the content only log. Leaving is not built either:
// didCloseWindow() only closes the window and tells the delegate.
//
// Threading: the Qt main thread only.

#ifndef UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
#define UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/widgets/custom_title_bar_window.h"

namespace zuv {

class MainController;
class ProcLifeDelegate;
class ZuvToolBarWidget;

struct ZuvVoipMeetingMainWindowShowOptions {
  // Every creator sets 1; the window takes no decision on it.
  uint32_t mode = 1;
  std::shared_ptr<meeting::MeetingInfo> meetingInfo;
};

class ZuvVoipMeetingMainWindow : public CustomTitleBarWindow,
                                 public MeetingObserver,
                                 public base::SupportsWeakPtr<ZuvVoipMeetingMainWindow> {
  Q_OBJECT

 public:
  explicit ZuvVoipMeetingMainWindow(const ZuvVoipMeetingMainWindowShowOptions& options);
  ~ZuvVoipMeetingMainWindow() override;

  // A new launch for the open window: the controller takes the new record.
  void signalNewOptions(const ZuvVoipMeetingMainWindowShowOptions& options);
  // A command the main client pushed; none needs an action here.
  void onLumoraInvoke(const std::string& command, const std::map<std::string, std::string>& params);
  // Closes the window and tells the delegate, once.
  void didCloseWindow();

  const ZuvVoipMeetingMainWindowShowOptions& options() const { return options_; }
  void setProcLifeDelegate(ProcLifeDelegate* delegate) { procLifeDelegate = delegate; }

  // What the controller asks of the window's content.
  void updateInviteShareButtons(bool show);
  void setMeetingVideoSettings(bool withBeauty);
  void setMemberListWindowVisible(bool toggle, bool visible);

  const std::shared_ptr<MainController>& controller() const { return controller_; }

  // The frame switcher and the tool bar; null until they are built.
  QWidget* mainWidget = nullptr;
  ZuvToolBarWidget* toolBar = nullptr;
  // Set by the creator after construction; told when the window closes.
  ProcLifeDelegate* procLifeDelegate = nullptr;
  // The meeting has not been started yet.
  bool unstartMeeting = true;
  // Who shares a screen or a document (0: nobody), and whether the next
  // end of a share shows no "Sharing stopped" tip.
  uint64_t screenSharerVid = 0;
  uint64_t docSharerVid = 0;
  bool suppressShareStoppedTip = false;

 private:
  ZuvVoipMeetingMainWindowShowOptions options_;
  bool closing_ = false;
  std::shared_ptr<MainController> controller_;
};

}  // namespace zuv

#endif  // UI_MAIN_ZUV_VOIP_MEETING_MAIN_WINDOW_H_
