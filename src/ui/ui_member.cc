/*
 * Answers questions about one meeting member by reading the wrapped record at the moment of the
 * call, so nothing is cached here. The leave predicates combine the record's status with its leave
 * reason, partly through leftWith(). Host and corporation checks also ask the meeting service
 * singleton, and answer false without a service or a live meeting. Names, job titles and picture
 * paths come from the record's user information as UTF-8 and leave as QString.
 */
#include "ui/ui_member.h"

#include "logic/voiptalk/meeting/service/meeting_service.h"
#include "model/current_login.h"

namespace zuv {

namespace {

// The explicit length converts the whole string, including any NUL byte inside it; empty input
// gives empty text.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

const char UiMember::kDefaultAvatar[] = ":/icons/avatar_test.png";

UiMember::UiMember(const std::shared_ptr<meeting::MeetingMember>& member) : member_(member) {}

UiMember::~UiMember() = default;

meeting::MemberStatus UiMember::status() const {
  return member_->Status();
}

uint64_t UiMember::vId() const {
  return member_->Vid();
}

bool UiMember::isMySelf() const {
  return member_->Vid() == login::GetCurrentLoginVid();
}

bool UiMember::isHost() const {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // The shared pointer holds the live record for the comparison below.
  std::shared_ptr<meeting::MeetingInfo> live = service ? service->GetMeetingInfo() : nullptr;
  return live && live->conference.presenter_vid() == member_->Vid();
}

bool UiMember::isAudioMute() const {
  return member_->IsMuted();
}

bool UiMember::isVideoOpen() const {
  return member_->IsCameraOpen();
}

bool UiMember::isMemberJoined() const {
  return member_->Status() == meeting::MemberStatus::kInRoom;
}

bool UiMember::isMemberWaiting() const {
  return member_->Status() == meeting::MemberStatus::kWaiting;
}

bool UiMember::isMemberLeaved() const {
  return member_->Status() == meeting::MemberStatus::kLeft;
}

bool UiMember::isMemberLeavedForReject() const {
  return leftWith(kLeftRejected);
}

bool UiMember::isMemberNoAnswer() const {
  // Reason 7 on a member still in the room answers false; the same reason answers true once the
  // status is kLeft.
  return isMemberLeaved() && (reason() == 2 || reason() == 7 || reason() == 202);
}

bool UiMember::isMemberLeavedForBusy() const {
  if (!isMemberLeaved())
    return false;
  // These reasons do not overlap with those of isMemberNoAnswer(): 7 falls to the default here,
  // and 6 belongs to neither group.
  switch (reason()) {
    case 3:
    case 4:
    case 5:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

bool UiMember::isMemberLeavedForRemoved() const {
  return leftWith(kLeftRemoved);
}

bool UiMember::isMemberLeavedNormal() const {
  return reason() == kLeftNormally;
}

bool UiMember::isMemberLeavedForRoomClosed() const {
  return reason() == kLeftRoomClosed;
}

bool UiMember::isMemberOldVersion() const {
  return reason() == kLeftOldVersion;
}

bool UiMember::isMemberInSystemCall() const {
  return member_->IsSystemCall();
}

bool UiMember::isAudioAvailable() const {
  return member_ && member_->IsAudioAvailable();
}

unsigned int UiMember::voiceLevel() const {
  return member_->VoiceLevel();
}

QString UiMember::memberIcon() const {
  // LumoraMemberInfo() is not a plain read for every record: an UnstartMember first takes a
  // waiting entry out of the shared cache, so even this const getter can change the record.
  const std::string& path = member_->LumoraMemberInfo().image_path;
  return path.empty() ? QString(kDefaultAvatar) : FromUtf8(path);
}

QString UiMember::memberSmallIcon() const {
  const std::string& path = member_->LumoraMemberInfo().small_image_path;
  return path.empty() ? QString(kDefaultAvatar) : FromUtf8(path);
}

QString UiMember::memberName() const {
  // An alias counts for these users alone; with an empty one the name from the user information is
  // shown.
  if (member_->IsHcv()) {
    const std::string alias = member_->Alias();
    if (!alias.empty())
      return FromUtf8(alias);
  }
  return FromUtf8(member_->LumoraMemberInfo().name);
}

QString UiMember::cropName() const {
  return FromUtf8(member_->LumoraMemberInfo().corp_name);
}

QString UiMember::memberJobTitle() const {
  return FromUtf8(member_->LumoraMemberInfo().job);
}

bool UiMember::isSameCorporateUser() const {
  meeting::MeetingService* service = meeting::MeetingService::GetInstance();
  // Checked before the corporation, so without a live meeting even a member with corporation 0 is
  // no colleague.
  if (!service || !service->GetMeetingInfo())
    return false;
  const int64_t corp_id = member_->LumoraMemberInfo().corp_id;
  // A member whose corporation the main client did not name counts as a
  // colleague.
  if (corp_id == 0)
    return true;
  return static_cast<uint64_t>(corp_id) == service->GetSelfCorpId();
}

bool UiMember::isChirraUser() const {
  return member_->IsHcv();
}

bool UiMember::isChirraFriend() const {
  return member_->LumoraMemberInfo().is_hcv_friend;
}

QString UiMember::displayStyle() const {
  // The caller should fill both places with one arg(name, corp) call: it replaces them in a single
  // pass, so a name containing "%2" stays as it is.
  if (member_->IsHcv())
    return QStringLiteral("%1<font style='color:rgb(46,170,73);font-weight:normal;'>%2</font>");
  return QStringLiteral("%1<font style='color:rgb(243,128,31);font-weight:normal'>%2</font>");
}

QString UiMember::displayCropName() const {
  const std::string& corp = member_->LumoraMemberInfo().corp_name;
  return corp.empty() ? QString() : QStringLiteral("@") + FromUtf8(corp);
}

// With reason 1003 already set but the status still kInRoom, leftWith(kLeftRemoved) is false.
bool UiMember::leftWith(uint32_t wanted) const {
  return isMemberLeaved() && reason() == wanted;
}

uint32_t UiMember::reason() const {
  return member_->LeaveReason();
}

}  // namespace zuv
