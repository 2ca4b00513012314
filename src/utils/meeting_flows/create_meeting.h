// The meeting flows that make a meeting and join it: an immediate meeting
// with chosen members (book, open the room, join) and entering a booked
// meeting by id (open the room, join). The windows and notices they end in
// are the UI's: the hooks say what to show.
//
//   zuv::MeetingFlowHooks hooks;
//   hooks.show_error = [](int code, const std::string& context) { ... };
//   hooks.show_main_window = [](const std::shared_ptr<meeting::MeetingInfo>& info) { ... };
//   zuv::CreateMeetingImmediately(zuv::kZuvVideoMeeting, members, hooks);
//
// Each step asks for the meeting service afresh and ends quietly without
// one. Threading: client thread 0 (the Qt main thread) only.

#ifndef UTILS_MEETING_FLOWS_CREATE_MEETING_H_
#define UTILS_MEETING_FLOWS_CREATE_MEETING_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "utils/meeting_utils/zuv_meeting_type.h"

namespace zuv {

using MeetingMembers = std::map<uint64_t, std::shared_ptr<meeting::MeetingMember>>;

struct MeetingFlowHooks {
  // The meeting service; the registry's by default.
  std::function<meeting::MeetingService*()> get_service = &meeting::MeetingService::GetInstance;
  // A failed step: its code and what was tried ("Subscribe Meeting",
  // "Create Meeting", "Enter Meeting").
  std::function<void(int, const std::string&)> show_error;
  // The meeting was joined.
  std::function<void(const std::shared_ptr<meeting::MeetingInfo>&)> show_main_window;
};

// A meeting that starts now: titled "test", from now for 1000000 seconds,
// created by the logged-in account. Times are Unix seconds.
meeting::MeetingInfo GetAppointMeetingConfig(int type, const MeetingMembers& members);

// Something that books appointments on a caller's behalf. The program
// builds none in: bookings go through CreateMeetingImmediately.
class AppointMeetingCreator;
// Always null.
std::shared_ptr<AppointMeetingCreator> GetAppointMeetingCreator();

void CreateMeetingImmediately(int type, const MeetingMembers& members, const MeetingFlowHooks& hooks = {});
void EnterMeeting(uint64_t meeting_id, const MeetingFlowHooks& hooks = {});

void onAppointMeetingCallback(const MeetingFlowHooks& hooks, int error, uint64_t meeting_id);
void onCreateMeetingCallback(const MeetingFlowHooks& hooks,
                             int error,
                             const std::string& message,
                             const std::string& ticket);
void onJoinMeetingCallback(const MeetingFlowHooks& hooks,
                           int error,
                           const std::shared_ptr<meeting::MeetingInfo>& info);

}  // namespace zuv

#endif  // UTILS_MEETING_FLOWS_CREATE_MEETING_H_
