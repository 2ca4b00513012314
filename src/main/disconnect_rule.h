// What a lost heartbeat means for the process. The main client gone ends
// the process; a meeting in progress keeps it; outside a meeting the first
// loss is tolerated and every later one ends the process. The count of
// losses outside a meeting is never reset, however long ago the first was.
//
//   zuv::DisconnectRule rule;
//   switch (rule.OnDisconnected(ipc::hasMacQdxProcess(), joiner->IsWorking())) {
//     case zuv::DisconnectRule::Outcome::kQuitMainClientGone: ...
//   }
//
// Threading: one thread (client thread 0).

#ifndef MAIN_DISCONNECT_RULE_H_
#define MAIN_DISCONNECT_RULE_H_

#include <stdint.h>

namespace zuv {

class DisconnectRule final {
 public:
  enum class Outcome {
    kQuitMainClientGone,  // the main client's server port is gone
    kStayInMeeting,       // a meeting is held: never quit for this
    kTolerated,           // the first loss outside a meeting
    kQuit,                // a later loss outside a meeting
  };

  DisconnectRule() = default;
  DisconnectRule(const DisconnectRule&) = delete;
  DisconnectRule& operator=(const DisconnectRule&) = delete;

  Outcome OnDisconnected(bool main_client_alive, bool in_meeting);

  // Losses outside a meeting so far.
  int32_t count() const { return count_; }

 private:
  int32_t count_ = 0;
};

}  // namespace zuv

#endif  // MAIN_DISCONNECT_RULE_H_
