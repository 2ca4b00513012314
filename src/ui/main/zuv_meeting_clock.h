// The meeting clock that the title strip and the floating mini window show:
// the time since the meeting's talk began, read from the current meeting
// record at every tick.
//
//   int32_t start = zuv::CurrentTalkStartTime();   // 0: not begun, keep the text
//   if (start != 0)
//     label->setText(zuv::MeetingClockText(zuv::ElapsedSeconds(now(), start)));
//
// Time is passed in: the widgets read "now" through a zuv::EpochSecondsClock
// that tests replace.
//
// Threading: the Qt main thread only, like the meeting record.

#ifndef UI_MAIN_ZUV_MEETING_CLOCK_H_
#define UI_MAIN_ZUV_MEETING_CLOCK_H_

#include <stdint.h>

#include <functional>

#include <QString>

namespace zuv {

// Whole seconds since the epoch.
using EpochSecondsClock = std::function<int64_t()>;

// The system's wall clock.
EpochSecondsClock SystemEpochSecondsClock();

// The talk start (the conference's talktime, seconds since the epoch) of
// the meeting service's current record; 0 without service, record or start.
int32_t CurrentTalkStartTime();

// now - start in 32-bit arithmetic, as the server's field is 32-bit. A start
// ahead of the local clock (the two clocks differ) counts as 0.
int32_t ElapsedSeconds(int64_t now, int32_t start);

// "mm:ss" below an hour, "hh:mm:ss" from then on; every field at least two
// digits, hours unbounded ("100:00:00").
QString MeetingClockText(int32_t elapsed);

}  // namespace zuv

#endif  // UI_MAIN_ZUV_MEETING_CLOCK_H_
