/*
 * Yields the running time of a talk in steps that callers chain: the start from the current
 * meeting record, the clamped difference to now, then the text.
 */
#include "ui/main/zuv_meeting_clock.h"

#include <QDateTime>

#include "logic/voiptalk/meeting/service/meeting_service.h"

namespace zuv {

EpochSecondsClock SystemEpochSecondsClock() {
  return [] { return static_cast<int64_t>(QDateTime::currentDateTime().toSecsSinceEpoch()); };
}

int32_t CurrentTalkStartTime() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  if (!service)
    return 0;
  std::shared_ptr<meeting::MeetingInfo> info = service->GetMeetingInfo();
  if (!info)
    return 0;
  return static_cast<int32_t>(info->conference.talktime());
}

// Unsigned subtraction wraps instead of overflowing, and the cast back restores the sign: a start
// 30 seconds ahead of now gives -30, returned as 0.
int32_t ElapsedSeconds(int64_t now, int32_t start) {
  const int32_t elapsed =
      static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
  return elapsed < 0 ? 0 : elapsed;
}

// Expects a non-negative value, which ElapsedSeconds ensures. 3725 splits into 3725 / 3600 = 1,
// 125 / 60 = 2 and 3725 % 60 = 5, giving "01:02:05".
QString MeetingClockText(int32_t elapsed) {
  const QChar fill('0');
  const int32_t minutes = (elapsed % 3600) / 60;
  const int32_t seconds = elapsed % 60;
  if (elapsed >= 3600) {
    return QString("%1:%2:%3")
        .arg(elapsed / 3600, 2, 10, fill)
        .arg(minutes, 2, 10, fill)
        .arg(seconds, 2, 10, fill);
  }
  return QString("%1:%2").arg(minutes, 2, 10, fill).arg(seconds, 2, 10, fill);
}

}  // namespace zuv
