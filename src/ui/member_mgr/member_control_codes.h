// zuv::member_control: the codes of the control requests the member list
// sends (a member's microphone and camera, removal, the meeting-wide
// closes), the result types of their answers, and the statistics key and
// toast margin the list's window, rows and menus share.

#ifndef UI_MEMBER_MGR_MEMBER_CONTROL_CODES_H_
#define UI_MEMBER_MGR_MEMBER_CONTROL_CODES_H_

#include <stdint.h>

namespace zuv {
namespace member_control {

constexpr int kStatisticsKey = 79505634;
constexpr int kToastMargin = 20;

// Control types of a member's devices and of removal.
constexpr uint32_t kVoiceOpen = 1;
constexpr uint32_t kVoiceClose = 2;
constexpr uint32_t kVideoOpen = 3;
constexpr uint32_t kVideoClose = 4;
constexpr uint32_t kRemoveSomeone = 7;
// Subtypes: which device a request is about.
constexpr uint32_t kSubtypeAudio = 1;
constexpr uint32_t kSubtypeCamera = 2;
// Reply result types.
constexpr uint32_t kResultLimited = 0;
constexpr uint32_t kResultSucceeded = 1;

}  // namespace member_control
}  // namespace zuv

#endif  // UI_MEMBER_MGR_MEMBER_CONTROL_CODES_H_
