/*
 * Turns the raw meeting record into what the UI displays: texts, host restrictions, and which
 * members belong on or below the stage. The member lists go through memberList(), which drops
 * empty entries and leavers before it applies isMemberUpper() or isMemberUnder(). The latter picks
 * the voice or the video rule, and both rules wrap the member in a UiMember for its status tests.
 * The restriction queries each test one bit of the mask from restrictions(). Record and members
 * are shared, not copied, and the logged-in user's vid is fetched anew by each query that needs
 * it.
 */
#include "ui/ui_meeting.h"

#include <QCoreApplication>
#include <QDateTime>

#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"
#include "ui/ui_member.h"

namespace zuv {

namespace {

// The texts are looked up in the "QObject" context, so their translations must be filed there;
// without one the source text is shown.
QString Tr(const char* text) {
  return QCoreApplication::translate("QObject", text);
}

// Takes Qt's numbering, 1 for Monday to 7 for Sunday. QDate::dayOfWeek() gives 0 for an invalid
// date, which ends up as an empty text.
QString Weekday(int day_of_week) {
  switch (day_of_week) {
    case 1:
      return Tr("Mon.");
    case 2:
      return Tr("Tue.");
    case 3:
      return Tr("Wed.");
    case 4:
      return Tr("Thurs.");
    case 5:
      return Tr("Fri.");
    case 6:
      return Tr("Sat.");
    case 7:
      return Tr("Sun.");
    default:
      return QString();
  }
}

QDateTime LocalTime(uint64_t milliseconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::LocalTime);
}

}  // namespace

UiMeeting::UiMeeting(const std::shared_ptr<meeting::MeetingInfo>& meeting) : meeting_(meeting) {}

UiMeeting::~UiMeeting() = default;

// 0 means voice but is also the answer without a record; isVoiceMeeting() tells the two apart.
int UiMeeting::meetingType() const {
  return meeting_ ? meeting_->meeting_type : 0;
}

bool UiMeeting::isVideoMeeting() const {
  return meeting_ && meeting_->meeting_type != 0;
}

bool UiMeeting::isVoiceMeeting() const {
  return meeting_ && meeting_->meeting_type == 0;
}

uint64_t UiMeeting::meetingId() const {
  return meeting_ ? meeting_->conference.meeting_id() : 0;
}

uint64_t UiMeeting::qdxMeetingId() const {
  return meeting_ ? meeting_->conference.qdx_meeting_id() : 0;
}

uint64_t UiMeeting::presenterId() const {
  return meeting_ ? meeting_->conference.presenter_vid() : 0;
}

QString UiMeeting::meetingTopic() const {
  return meeting_ ? QString::fromUtf8(meeting_->topic.data(), static_cast<int>(meeting_->topic.size()))
                  : QString();
}

// Null also when the host's vid has no entry among the members, so callers must check even during
// a meeting. find() is used because operator[] would insert an empty entry into the shared map.
UiMeeting::MemberPtr UiMeeting::presenter() const {
  if (!meeting_)
    return nullptr;
  auto it = meeting_->members.find(meeting_->conference.presenter_vid());
  return it == meeting_->members.end() ? nullptr : it->second;
}

QString UiMeeting::presenterName() const {
  MemberPtr host = presenter();
  return host ? UiMember(host).memberName() : QString();
}

// Only the start's date is shown. A meeting from 23:30 to 00:15 reads "23:30 - 00:15" with no sign
// of the second day.
QString UiMeeting::meetingTime() const {
  if (!meeting_)
    return QString();
  const QDateTime begin = LocalTime(meeting_->begin_time_ms);
  const QDateTime end = LocalTime(meeting_->end_time_ms);
  const QString date = QString::number(begin.date().month()) + Tr("Month") +
                       QString::number(begin.date().day()) + Tr(" ");
  return date + " " + Weekday(begin.date().dayOfWeek()) + " " + begin.toString("hh:mm") + " - " +
         end.toString("hh:mm");
}

bool UiMeeting::isMePresenter() const {
  return meeting_ && meeting_->conference.presenter_vid() == login::GetCurrentLoginVid();
}

bool UiMeeting::isMemberPresenter(const MemberPtr& member) const {
  return meeting_ && member && member->Vid() == meeting_->conference.presenter_vid();
}

// Looks at the member alone, not at the record. The status test keeps out a member whose stage
// flag is still set but who is not in the room.
bool UiMeeting::isMemberUpper(const MemberPtr& member) const {
  return member && member->Status() == meeting::MemberStatus::kInRoom && member->IsOnStage();
}

bool UiMeeting::isMemberUpperInVoiceMeeting(const MemberPtr& member) const {
  return isMemberUpper(member);
}

bool UiMeeting::isMemberUpperInVideoMeeting(const MemberPtr& member) const {
  return isMemberUpper(member);
}

bool UiMeeting::isMemberUnder(const MemberPtr& member) const {
  if (!member)
    return false;
  return isVoiceMeeting() ? isMemberUnderInVoiceMeeting(member) : isMemberUnderInVideoMeeting(member);
}

// The user's own entry is below the stage while waiting or muted, even with the stage flag set, so
// a joined, muted user on the stage passes isMemberUpper() as well. For others the order matters:
// the ability is 0 for anyone not joined, so members who were removed or left normally must be
// ruled out before the final test, which would otherwise list them.
bool UiMeeting::isMemberUnderInVoiceMeeting(const MemberPtr& member) const {
  if (!member)
    return false;
  UiMember model(member);
  if (model.isMySelf()) {
    if (model.isMemberWaiting() || member->IsMuted())
      return true;
    return !member->IsOnStage();
  }
  if (model.isMemberWaiting())
    return true;
  if (model.isMemberLeavedForRemoved() || model.isMemberLeavedNormal())
    return false;
  if (model.isMemberNoAnswer() || model.isMemberLeavedForBusy())
    return true;
  return member->ConferenceAbility() == 0;
}

// The user's own entry stays off this list while on the stage with the microphone or the camera
// on; muted with the camera closed, it is listed. Others need the exact video stage value: a
// joined member with ability 1 is below the stage here (1 is not 2) but not by the voice rule (1
// is not 0).
bool UiMeeting::isMemberUnderInVideoMeeting(const MemberPtr& member) const {
  if (!member)
    return false;
  UiMember model(member);
  if (model.isMySelf()) {
    if (!member->IsOnStage())
      return true;
    if (!member->IsMuted())
      return false;
    return !member->IsCameraOpen();
  }
  if (model.isMemberWaiting())
    return true;
  if (model.isMemberLeavedForRemoved() || model.isMemberLeavedNormal())
    return false;
  if (model.isMemberNoAnswer())
    return true;
  return member->ConferenceAbility() != kStageVideo;
}

std::string UiMeeting::groupId() const {
  return meeting_ ? meeting_->voip_group_id : std::string();
}

UiMeeting::MemberPtr UiMeeting::self() const {
  if (!meeting_)
    return nullptr;
  auto it = meeting_->members.find(login::GetCurrentLoginVid());
  return it == meeting_->members.end() ? nullptr : it->second;
}

const UiMeeting::MemberMap& UiMeeting::meetingMembers() const {
  // Lives as long as the process: callers may keep the reference.
  static const MemberMap* const kNoMembers = new MemberMap();
  // The reference points into the live record, so it is valid only while someone holds that
  // record, and later changes to the map show through it.
  return meeting_ ? meeting_->members : *kNoMembers;
}

std::vector<UiMeeting::MemberPtr> UiMeeting::memberList(const MemberPredicate& predicate) const {
  std::vector<MemberPtr> out;
  if (!meeting_)
    return out;
  for (const auto& entry : meeting_->members) {
    const MemberPtr& member = entry.second;
    if (!member || member->Status() == meeting::MemberStatus::kLeft)
      continue;
    // An empty predicate selects nobody rather than everybody; calling an empty std::function
    // would throw.
    if (predicate && predicate(member))
      out.push_back(member);
  }
  return out;
}

std::vector<UiMeeting::MemberPtr> UiMeeting::upperMembers() const {
  return memberList([this](const MemberPtr& member) { return isMemberUpper(member); });
}

std::vector<UiMeeting::MemberPtr> UiMeeting::underMembers() const {
  return memberList([this](const MemberPtr& member) { return isMemberUnder(member); });
}

std::vector<UiMeeting::MemberPtr> UiMeeting::underStageOnlyMembers() const {
  return memberList(
      [this](const MemberPtr& member) { return isMemberUnder(member) && !isMemberUpper(member); });
}

// Entries without a member object are included too, so a vid from this list may still look up to a
// null pointer.
std::vector<uint64_t> UiMeeting::memberIdList() const {
  std::vector<uint64_t> out;
  if (!meeting_)
    return out;
  for (const auto& entry : meeting_->members)
    out.push_back(entry.first);
  return out;
}

// Counts only members now in the room, while membersCount() counts map entries. With two in the
// room, one waiting and one left, this gives 2 and membersCount() 4.
unsigned int UiMeeting::membersEnterMeetingCount() const {
  unsigned int count = 0;
  if (!meeting_)
    return count;
  for (const auto& entry : meeting_->members) {
    if (entry.second && entry.second->Status() == meeting::MemberStatus::kInRoom)
      ++count;
  }
  return count;
}

unsigned int UiMeeting::membersCount() const {
  return meeting_ ? static_cast<unsigned int>(meeting_->members.size()) : 0;
}

// The bits are independent: a mask of 0x01 closes all microphones yet leaves CanOpenAudio() true,
// while 0x05 closes them and forbids unmuting.
bool UiMeeting::IsCloseAllAudio() const {
  return (restrictions() & kAllMicrophonesClosed) != 0;
}

bool UiMeeting::IsCloseAllCamera() const {
  return (restrictions() & kAllCamerasClosed) != 0;
}

bool UiMeeting::CanOpenAudio() const {
  return (restrictions() & kMayNotUnmute) == 0;
}

bool UiMeeting::CanOpenCamera() const {
  return (restrictions() & kMayNotOpenCamera) == 0;
}

uint32_t UiMeeting::restrictions() const {
  return meeting_ ? meeting_->conference.rkvmeetingstatus() : 0;
}

// A UiMeeting keeps the record it was constructed with, so when this returns a different record, a
// new model is needed to follow it.
std::shared_ptr<meeting::MeetingInfo> CurrentMeetingInfo() {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  return service ? service->GetMeetingInfo() : nullptr;
}

}  // namespace zuv
