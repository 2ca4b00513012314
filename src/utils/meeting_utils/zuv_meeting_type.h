// The meeting kind a meeting is created with, and styled by: 0 is a voice
// meeting, 1 a video meeting.

#ifndef UTILS_MEETING_UTILS_ZUV_MEETING_TYPE_H_
#define UTILS_MEETING_UTILS_ZUV_MEETING_TYPE_H_

namespace zuv {

enum ZuvMeetingType : int {
  kZuvVoiceMeeting = 0,
  kZuvVideoMeeting = 1,
};

}  // namespace zuv

#endif  // UTILS_MEETING_UTILS_ZUV_MEETING_TYPE_H_
