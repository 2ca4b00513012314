// zuv::UiMeeting: how every window, tile, list and panel of the meeting UI
// reads the meeting record. It keeps no state but the shared record and two
// constants; every answer is derived from the record at the moment of the
// call, so a model made once follows the record's changes.
//
//   zuv::UiMeeting meeting(controller->meeting());   // or from any record
//   for (const auto& member : meeting.upperMembers()) ...   // on stage
//   if (meeting.isMemberUnder(member)) ...                  // below it
//
// Without a record every query answers 0, false, empty, or (for the two
// "may" restrictions) true; neither isVideoMeeting() nor isVoiceMeeting()
// is true then.
//
// Threading: the Qt main thread only, like the record; no locks.

#ifndef UI_UI_MEETING_H_
#define UI_UI_MEETING_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace zuv {

class UiMeeting {
 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;
  using MemberMap = std::map<uint64_t, MemberPtr>;
  using MemberPredicate = std::function<bool(const MemberPtr&)>;

  // Host restrictions: bits of the conference's rkvmeetingstatus.
  static constexpr uint32_t kAllMicrophonesClosed = 0x01;
  static constexpr uint32_t kMayNotUnmute = 0x04;
  static constexpr uint32_t kMayNotOpenCamera = 0x08;
  static constexpr uint32_t kAllCamerasClosed = 0x10;
  // The stage state (the member's conference ability, 0 unless joined) of
  // a member on the video stage.
  static constexpr uint32_t kStageVideo = 2;

  explicit UiMeeting(const std::shared_ptr<meeting::MeetingInfo>& meeting);
  virtual ~UiMeeting();

  std::shared_ptr<meeting::MeetingInfo> meeting() const { return meeting_; }
  // 0 voice, 1 video.
  int meetingType() const;
  bool isVideoMeeting() const;
  bool isVoiceMeeting() const;
  uint64_t meetingId() const;
  uint64_t qdxMeetingId() const;
  // The host's vid.
  uint64_t presenterId() const;
  QString meetingTopic() const;
  MemberPtr presenter() const;
  QString presenterName() const;
  // "3Month7  Thurs. 09:30 - 10:45" in the source texts; the catalogues
  // turn "Month" and " " into the month and day signs.
  QString meetingTime() const;
  bool isMePresenter() const;
  bool isMemberPresenter(const MemberPtr& member) const;

  // On stage: joined and on the stage; voice and video meetings alike.
  bool isMemberUpper(const MemberPtr& member) const;
  bool isMemberUpperInVoiceMeeting(const MemberPtr& member) const;
  bool isMemberUpperInVideoMeeting(const MemberPtr& member) const;
  // Below the stage, by the voice rule in a voice meeting and the video
  // rule otherwise. Not the complement of isMemberUpper(): a member may be
  // both or neither.
  bool isMemberUnder(const MemberPtr& member) const;
  bool isMemberUnderInVoiceMeeting(const MemberPtr& member) const;
  bool isMemberUnderInVideoMeeting(const MemberPtr& member) const;

  std::string groupId() const;
  // The logged-in user's entry, or empty.
  MemberPtr self() const;
  // Every member, those who left included; an empty map without a record.
  const MemberMap& meetingMembers() const;
  // Members that have not left and pass |predicate|, in vid order.
  std::vector<MemberPtr> memberList(const MemberPredicate& predicate) const;
  std::vector<MemberPtr> upperMembers() const;
  std::vector<MemberPtr> underMembers() const;
  // The members a layout shows under the stage: underMembers() without those
  // on the stage, who may pass both tests but have their tile on the stage.
  std::vector<MemberPtr> underStageOnlyMembers() const;
  // Every vid in ascending order, those who left included.
  std::vector<uint64_t> memberIdList() const;
  unsigned int membersEnterMeetingCount() const;
  unsigned int membersCount() const;
  unsigned int maxUpperCount() const { return maxUpperCount_; }
  // The join and quit sound plays only while at most this many are joined.
  unsigned int maxEnterWithBeepCount() const { return maxEnterWithBeepCount_; }

  bool IsCloseAllAudio() const;
  bool IsCloseAllCamera() const;
  bool CanOpenAudio() const;
  bool CanOpenCamera() const;

 private:
  uint32_t restrictions() const;

  std::shared_ptr<meeting::MeetingInfo> meeting_;
  uint32_t maxUpperCount_ = 30;
  uint32_t maxEnterWithBeepCount_ = 16;
};

// The meeting service's record of the meeting now; null outside a meeting
// or before the service exists.
std::shared_ptr<meeting::MeetingInfo> CurrentMeetingInfo();

}  // namespace zuv

#endif  // UI_UI_MEETING_H_
