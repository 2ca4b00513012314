// What the main controller tells the user itself on the way through its
// events: who joins, quits or is removed (with a short sound while at most
// maxEnterWithBeepCount() members are joined), a missing microphone or
// camera, and the camera that vanished before the meeting started.
//
//   zuv::ControllerNotices(service, controller->meeting(), window)
//       .showStatusNotice(member, previous);
//
// Made for one event from what the controller holds at that moment: the
// meeting service (may be null), the meeting model and the window (may be
// null). Member notices go to the bottom of the window's main widget,
// device notices to its centre, both as toasts. Texts are translated in the
// context "zuv::MainController".
//
// Threading: the Qt main thread only. The camera question is modal.

#ifndef UI_MAIN_CONTROLLER_CONTROLLER_NOTICES_H_
#define UI_MAIN_CONTROLLER_CONTROLLER_NOTICES_H_

#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/meeting_info.h"
#include "logic/voiptalk/meeting/service/meeting_listener.h"
#include "ui/ui_meeting.h"

namespace meeting {
class MeetingService;
}  // namespace meeting

namespace zuv {

class MainWindowDelegate;

// Lets notices without anchor find the current controller's window and
// main widget. The controller installs it when it is made.
void InstallControllerToastHost();

class ControllerNotices {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  static constexpr char kEnterSound[] = ":/sound/memberchange_enter.wav";

  ControllerNotices(meeting::MeetingService* service, UiMeeting meeting,
                    MainWindowDelegate* window);

  // Before the observers hear of |member|'s status change from |previous|.
  void showStatusNotice(const MemberPtr& member, meeting::MemberStatus previous);
  void showDeviceErrorNotice(meeting::DeviceErrorType type);
  // Only for an empty list of microphones.
  void showMicrophoneNotice(const std::vector<std::string>& devices, bool device_changed);
  void showCameraNotices(const std::vector<std::string>& devices, bool device_changed);

 private:
  void playEnterSoundIfSmall() const;
  static void showMemberNotice(const QString& text);
  static void showDeviceNotice(const QString& text);

  meeting::MeetingService* service_;
  UiMeeting meeting_;
  MainWindowDelegate* window_;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_CONTROLLER_NOTICES_H_
