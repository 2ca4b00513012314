/*
 * Stands in for the meeting service: join requests are only logged and IsWorking() stays false,
 * yet logout is still passed on. The constructor registers for
 * NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT; Observe() then calls TryLeaveMeeting(), which does nothing
 * here, and tells the delegate.
 */
#include "utils/join_meeting/join_in_meeting.h"

#include "base/logging.h"
#include "common/notification/notification_service.h"
#include "main/proc_life_delegate.h"

JoinInMeeting::JoinInMeeting(zuv::ProcLifeDelegate* delegate) : delegate_(delegate) {
  registrations_.Add(this, NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT,
                     content::NotificationService::AllSources());
}

JoinInMeeting::~JoinInMeeting() = default;

void JoinInMeeting::JoiningInImmediately(const voipapp::CmdInfo& command) {
  LOG(WARNING) << "[logic] JoinIn with id == " << command.meeting_info().meeting_id()
               << ": no meeting service in this build";
}

void JoinInMeeting::JoiningInAfterCreation(const voipapp::CmdInfo& command) {
  LOG(WARNING) << "[logic] JoinAfterCreation with id == " << command.meeting_info().meeting_id()
               << ": no meeting service in this build";
}

bool JoinInMeeting::IsWorking() const {
  return false;
}

void JoinInMeeting::TryLeaveMeeting() {}

void JoinInMeeting::Observe(int type,
                            const content::NotificationSource& source,
                            const content::NotificationDetails& details) {
  if (type != NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT)
    return;
  LOG(WARNING) << "[logic] Observe NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT";
  // Leaving comes first, so that the delegate hears of the logout after the attempt. The delegate
  // may be null.
  TryLeaveMeeting();
  if (delegate_)
    delegate_->OnPCLogout();
}
