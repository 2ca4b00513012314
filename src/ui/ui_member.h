// zuv::UiMember: how the meeting UI reads one member record: status and
// leave reasons, devices, the user information from the main client, and
// the texts the tiles and lists show. Every answer is read from the record
// at the moment of the call.
//
//   zuv::UiMember member(record);
//   if (member.isMemberNoAnswer()) ...
//   label->setText(member.displayStyle().arg(member.memberName(), member.displayCropName()));
//
// Every operation but isAudioAvailable() needs a member; build a UiMember
// only from a member you hold.
//
// Threading: the Qt main thread only; no locks.

#ifndef UI_UI_MEMBER_H_
#define UI_UI_MEMBER_H_

#include <stdint.h>

#include <memory>

#include <QString>

#include "logic/voiptalk/meeting/room/meeting_info.h"

namespace zuv {

class UiMember {
 public:
  // Leave reasons the models tell apart.
  static constexpr uint32_t kLeftRejected = 1;
  static constexpr uint32_t kLeftNormally = 100;
  static constexpr uint32_t kLeftRoomClosed = 1002;
  static constexpr uint32_t kLeftRemoved = 1003;
  static constexpr uint32_t kLeftOldVersion = 1004;
  // The picture of a member without one.
  static const char kDefaultAvatar[];

  explicit UiMember(const std::shared_ptr<meeting::MeetingMember>& member);
  virtual ~UiMember();

  std::shared_ptr<meeting::MeetingMember> member() const { return member_; }
  meeting::MemberStatus status() const;
  uint64_t vId() const;
  bool isMySelf() const;
  // Whether the live meeting's host is this member.
  bool isHost() const;
  bool isAudioMute() const;
  bool isVideoOpen() const;

  bool isMemberJoined() const;
  bool isMemberWaiting() const;
  bool isMemberLeaved() const;
  // The next four need the member to have left (status 20) ...
  bool isMemberLeavedForReject() const;
  bool isMemberNoAnswer() const;
  bool isMemberLeavedForBusy() const;
  bool isMemberLeavedForRemoved() const;
  // ... these three look at the reason only.
  bool isMemberLeavedNormal() const;
  bool isMemberLeavedForRoomClosed() const;
  bool isMemberOldVersion() const;

  bool isMemberInSystemCall() const;
  // False without a member.
  bool isAudioAvailable() const;
  unsigned int voiceLevel() const;

  QString memberIcon() const;
  QString memberSmallIcon() const;
  // The alias of a consumer-messenger user when it has one, else the name.
  QString memberName() const;
  QString cropName() const;
  QString memberJobTitle() const;
  // Whether the member belongs to the user's corporation (or names none).
  bool isSameCorporateUser() const;
  bool isChirraUser() const;
  bool isChirraFriend() const;
  // Rich text with %1 for the name and %2 for the corporation text.
  QString displayStyle() const;
  // "@" and the corporation name, or empty without one.
  QString displayCropName() const;

 private:
  bool leftWith(uint32_t reason) const;
  uint32_t reason() const;

  std::shared_ptr<meeting::MeetingMember> member_;
};

}  // namespace zuv

#endif  // UI_UI_MEMBER_H_
