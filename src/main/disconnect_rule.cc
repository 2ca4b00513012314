#include "main/disconnect_rule.h"

#include <limits>

namespace zuv {

DisconnectRule::Outcome DisconnectRule::OnDisconnected(bool main_client_alive,
                                                       bool in_meeting) {
  if (!main_client_alive)
    return Outcome::kQuitMainClientGone;
  if (in_meeting)
    return Outcome::kStayInMeeting;
  const int32_t before = count_;
  // Saturate: a process that loses its beat 2^31 times still quits.
  if (count_ < std::numeric_limits<int32_t>::max())
    ++count_;
  return before == 0 ? Outcome::kTolerated : Outcome::kQuit;
}

}  // namespace zuv
