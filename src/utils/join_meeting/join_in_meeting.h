// The meeting joiner: starts the meeting a launch command asks for, and
// answers a logout from the main client (notification 7) by leaving the
// meeting and telling the application. Until joining meetings lands, the
// build links a placeholder implementation (main/placeholders, see
// README.md) that never holds a meeting and only logs meeting actions.
//
//   JoinInMeeting joiner(app);            // app: zuv::ProcLifeDelegate*
//   if (!joiner.IsWorking()) ...
//
// Threading: client thread 0 only (it registers with that thread's bus).

#ifndef UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_
#define UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_

#include "base/memory/weak_ptr.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "voip_app.pb.h"

namespace zuv {
class ProcLifeDelegate;
}

class JoinInMeeting final : public content::NotificationObserver,
                            public base::SupportsWeakPtr<JoinInMeeting> {
 public:
  explicit JoinInMeeting(zuv::ProcLifeDelegate* delegate);
  ~JoinInMeeting() override;

  JoinInMeeting(const JoinInMeeting&) = delete;
  JoinInMeeting& operator=(const JoinInMeeting&) = delete;

  void JoiningInImmediately(const voipapp::CmdInfo& command);
  void JoiningInAfterCreation(const voipapp::CmdInfo& command);

  // Whether a meeting is held: never, without a meeting service.
  bool IsWorking() const;
  // Leaves the current meeting: there is none.
  void TryLeaveMeeting();

  // content::NotificationObserver:
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

 private:
  zuv::ProcLifeDelegate* const delegate_;
  NotificationRegistrationList registrations_;
};

#endif  // UTILS_JOIN_MEETING_JOIN_IN_MEETING_H_
