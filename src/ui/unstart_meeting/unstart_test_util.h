// What the tests of the not-yet-started meeting share: invitees numbered
// from 2001, and their user information records as the main client's answer
// gives them.

#ifndef UI_UNSTART_MEETING_UNSTART_TEST_UTIL_H_
#define UI_UNSTART_MEETING_UNSTART_TEST_UTIL_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "ui/main_controller/test/meeting_ui_test_util.h"

namespace meeting_ui_test {

// Invitees: 2001, 2002, ...
constexpr uint64_t kFirstInvitee = 2001;

inline std::vector<uint64_t> Invitees(int count) {
  std::vector<uint64_t> vids;
  for (int i = 0; i < count; ++i)
    vids.push_back(kFirstInvitee + i);
  return vids;
}

// The account is "Me", invitee N is "Guest N".
inline meeting::LumoraUserInfoList Records(const std::vector<uint64_t>& vids) {
  meeting::LumoraUserInfoList records;
  for (uint64_t vid : vids) {
    auto record = std::make_shared<meeting::LumoraMemberInfo>();
    record->vid = vid;
    record->name = vid == kSelfVid ? "Me" : "Guest " + std::to_string(vid - kFirstInvitee + 1);
    records.push_back(record);
  }
  return records;
}

}  // namespace meeting_ui_test

#endif  // UI_UNSTART_MEETING_UNSTART_TEST_UTIL_H_
