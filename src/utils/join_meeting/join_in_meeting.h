// The meeting joiner: turns the meeting action of a launch command into a
// running meeting. It opens the meeting window, creates the meeting first
// when the main client asked for a new one, adds the user to the meeting
// through the meeting CGI, joins the room with the ticket that comes back
// and shows the window again once the room is joined. A failure on that
// road shows its text (JoinErrorTextForCode) and closes the meeting window
// 2 s later. It also answers three notifications of the main client:
// logout (7: leave the meeting, then the delegate's OnPCLogout), a
// refreshed avatar (501) and a pushed command (502, for the window).
//
//   JoinInMeeting joiner(app);                 // app: zuv::ProcLifeDelegate*
//   joiner.JoiningInImmediately(command);      // add member, then join
//   joiner.JoiningInAfterCreation(command);    // create, then join
//   if (!joiner.IsWorking()) ...               // no room is held
//
// The meeting service, the login, the meeting configuration and the way
// errors are shown come through JoinInMeetingHooks, so that tests run the
// road without the application around it.
//
// Threading: client thread 0 only (it registers with that thread's bus;
// the meeting service answers there).

#ifndef UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_
#define UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "ui/main/zuv_voip_meeting_main_window.h"
#include "voip_app.pb.h"

class QWidget;

namespace meeting {
class MeetingService;
struct MeetingInfo;
namespace cgi {
namespace pb {
class VoipMeetingAddMemberRsp;
}
}  // namespace cgi
}  // namespace meeting

namespace zuv {
class ProcLifeDelegate;
}  // namespace zuv

struct JoinInMeetingHooks {
  // The meeting service; the registry's by default.
  std::function<meeting::MeetingService*()> get_service;
  // The account logged in here.
  std::function<uint64_t()> login_vid;
  // Made the first time a window opens: fetches the meeting settings from
  // the main client.
  std::function<void()> init_meeting_config;
  // A message box with one OK button and no parent.
  std::function<void(const QString& text)> show_message_box;
  // A toast tip over the meeting's main widget.
  std::function<void(const QString& text)> show_tip;
  // The close-call sound.
  std::function<void()> play_close_sound;

  // The application's: the registry's service, the login helpers, the
  // meeting configuration, CustomMessageBox, the meeting's centred toast
  // and the sound.
  static JoinInMeetingHooks Default();
};

class JoinInMeeting final : public content::NotificationObserver,
                            public base::SupportsWeakPtr<JoinInMeeting> {
 public:
  // How long an error stays before the meeting window closes.
  static constexpr int kCloseAfterErrorMs = 2000;
  // The leave reason when the own member names none.
  static constexpr int kDefaultLeaveReason = 100;
  // How long a quit waits for the room's answer to a leave.
  static constexpr int kLeaveAnswerWaitMs = 1500;

  explicit JoinInMeeting(zuv::ProcLifeDelegate* delegate,
                         JoinInMeetingHooks hooks = JoinInMeetingHooks::Default());
  ~JoinInMeeting() override;

  JoinInMeeting(const JoinInMeeting&) = delete;
  JoinInMeeting& operator=(const JoinInMeeting&) = delete;

  // Joins an existing meeting: opens the window when there is none, then
  // adds the user and joins.
  void JoiningInImmediately(const voipapp::CmdInfo& command);
  // Creates the meeting of the command's id, then joins it.
  void JoiningInAfterCreation(const voipapp::CmdInfo& command);

  void MakeBrief(const voipapp::CmdInfo& command);
  void MakeWindow();
  void JoinIn(const voipapp::MeetingInfo& meeting_info);
  void JoinAfterCreation(uint64_t meeting_id);
  // Shows the window again with the current meeting info; it is not moved.
  void SignalWindow();

  // Whether the meeting service holds a meeting with a room.
  bool IsWorking() const;
  // Leaves the current meeting with the own member's leave reason, 100 when
  // it names none.
  void TryLeaveMeeting();
  // Runs |done| once the room has answered every leave sent from a held
  // room, or after kLeaveAnswerWaitMs: the quit waits for it, so that the
  // leave reaches the server before the process ends.
  void RunWhenLeft(const base::Closure& done);

  // Logs |title| and |message|, shows the text of |code| and closes the
  // meeting window 2 s later.
  void ShowErrorMessage(int code, const QString& title, const QString& message);

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  zuv::ZuvVoipMeetingMainWindow* window() const { return window_.data(); }
  const std::shared_ptr<meeting::MeetingInfo>& meeting_info() const { return meeting_info_; }

 private:
  void OnAddMemberReply(const voipapp::MeetingInfo& meeting_info,
                        long long code,
                        const std::string& message,
                        const meeting::cgi::pb::VoipMeetingAddMemberRsp& reply);
  void OnAvatarUpdated(uint64_t vid, const std::string& image_path, const std::string& small_image_path);
  // Active, restored from minimised, raised and shown.
  void BringWindowUp();
  void OnLeft();
  void RunAfterLeave();

  zuv::ProcLifeDelegate* const delegate_;
  const JoinInMeetingHooks hooks_;
  NotificationRegistrationList registrations_;
  std::shared_ptr<meeting::MeetingInfo> meeting_info_;
  QPointer<zuv::ZuvVoipMeetingMainWindow> window_;
  int leaves_in_flight_ = 0;
  std::vector<base::Closure> after_leave_;
  base::OneShotTimer leave_wait_timer_;
};

#endif  // UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_
