/*
 * Runs the meeting flows as a chain of asynchronous steps: booking yields a meeting id, opening
 * the room with that id yields a ticket, and joining with the ticket yields the meeting to show.
 * Each callback either starts the next step or reports its error and ends the chain. EnterMeeting
 * starts at the second step with an id it is given, so both flows share the path from
 * onCreateMeetingCallback on. The steps share no state except the hooks, which are copied into
 * each callback.
 */
#include "utils/meeting_flows/create_meeting.h"

#include <time.h>

#include "base/logging.h"
#include "model/current_login.h"

namespace zuv {

namespace {

constexpr uint64_t kImmediateMeetingSeconds = 1000000;
constexpr char kTopic[] = "test";

// An empty getter counts as having no service, so callers have just the null result to check.
meeting::MeetingService* Service(const MeetingFlowHooks& hooks) {
  return hooks.get_service ? hooks.get_service() : nullptr;
}

void ShowError(const MeetingFlowHooks& hooks, int error, const char* context) {
  LOG(ERROR) << "[logic] " << context << " failed: " << error;
  if (hooks.show_error)
    hooks.show_error(error, context);
}

}  // namespace

meeting::MeetingInfo GetAppointMeetingConfig(int type, const MeetingMembers& members) {
  meeting::MeetingInfo info;
  const uint64_t now = static_cast<uint64_t>(time(nullptr));
  // Both time fields take seconds despite their names: a begin of 1700000000 gives an end of
  // 1701000000.
  info.begin_time_ms = now;
  info.end_time_ms = now + kImmediateMeetingSeconds;
  // Any type other than kZuvVideoMeeting is booked as 0, without video.
  info.meeting_type = type == kZuvVideoMeeting ? 1 : 0;
  info.start_now = true;
  info.creator = login::GetCurrentLoginVid();
  info.members = members;
  info.topic = kTopic;
  return info;
}

std::shared_ptr<AppointMeetingCreator> GetAppointMeetingCreator() {
  return nullptr;
}

void CreateMeetingImmediately(int type, const MeetingMembers& members, const MeetingFlowHooks& hooks) {
  meeting::MeetingService* service = Service(hooks);
  if (!service)
    return;
  // The lambda holds its own copy of the hooks, because the caller's object may be the temporary
  // made for the default argument and be gone when the reply comes.
  service->AppointMeeting(GetAppointMeetingConfig(type, members),
                          [hooks](int error, uint64_t meeting_id) {
                            onAppointMeetingCallback(hooks, error, meeting_id);
                          });
}

void EnterMeeting(uint64_t meeting_id, const MeetingFlowHooks& hooks) {
  LOG(WARNING) << "[logic] EnterMeeting with meeting_id == " << meeting_id;
  meeting::MeetingService* service = Service(hooks);
  if (!service)
    return;
  service->CreateMeeting(meeting_id, [hooks](int error, const std::string& message, const std::string& ticket) {
    onCreateMeetingCallback(hooks, error, message, ticket);
  });
}

void onAppointMeetingCallback(const MeetingFlowHooks& hooks, int error, uint64_t meeting_id) {
  if (error != 0) {
    ShowError(hooks, error, "Subscribe Meeting");
    return;
  }
  meeting::MeetingService* service = Service(hooks);
  if (!service)
    return;
  service->CreateMeeting(meeting_id, [hooks](int code, const std::string& message, const std::string& ticket) {
    onCreateMeetingCallback(hooks, code, message, ticket);
  });
}

void onCreateMeetingCallback(const MeetingFlowHooks& hooks,
                             int error,
                             const std::string& /*message*/,
                             const std::string& ticket) {
  // The ticket carries the room key: only its length is logged.
  LOG(WARNING) << "[logic] onCreateMeetingCallback with meeting_ticket == " << ticket.size();
  if (error != 0) {
    ShowError(hooks, error, "Create Meeting");
    return;
  }
  meeting::MeetingService* service = Service(hooks);
  if (!service)
    return;
  service->Join(ticket, meeting::VoipType::kLumora,
                [hooks](int code, const std::shared_ptr<meeting::MeetingInfo>& info) {
                  onJoinMeetingCallback(hooks, code, info);
                });
}

void onJoinMeetingCallback(const MeetingFlowHooks& hooks,
                           int error,
                           const std::shared_ptr<meeting::MeetingInfo>& info) {
  // A join may report no meeting, so a null info is logged as id 0. With error 0 it is still
  // passed on, and show_main_window has to cope with null.
  LOG(WARNING) << "[logic] onJoinMeetingCallback with meeting_id == "
               << (info ? info->conference.meeting_id() : 0);
  if (error != 0) {
    ShowError(hooks, error, "Enter Meeting");
    return;
  }
  if (hooks.show_main_window)
    hooks.show_main_window(info);
}

}  // namespace zuv
