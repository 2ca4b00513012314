// The UI's tasks mark their hand-offs between Qt's threads with the
// platform's marks (base/debug/tsan_hand_off.h).

#ifndef UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_
#define UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_

#include "base/debug/tsan_hand_off.h"

namespace zuv {

using base::HandOver;
using base::ScopedQtCall;
using base::TakeOver;

}  // namespace zuv

#endif  // UI_BASE_ASYNC_TASKS_TSAN_HAND_OFF_H_
