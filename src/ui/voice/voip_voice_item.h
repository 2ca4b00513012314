// The two tiles of the flow lists:
// - zuv::ZuvVoipVoiceItem, a member on the stage of a voice meeting:
//   avatar, name, job title, a voice-level icon, and "answering a system
//   call" over it while the member is in one;
// - zuv::ZuvVoipUnderMemberItem, a small tile of a member under the stage:
//   the avatar with the name across its foot, and over it why the member
//   is not talking (inviting, no answer, busy, not now, too old a version).
//
// Both follow their member's events through the main controller while it
// lives (see ZuvVoipStyledItem).
//
// Threading: the Qt main thread only.

#ifndef UI_VOICE_VOIP_VOICE_ITEM_H_
#define UI_VOICE_VOIP_VOICE_ITEM_H_

#include <memory>

#include "ui/base/zuv_member_status_label.h"
#include "ui/component/voip_item.h"

class AvatarWidget;
class QBoxLayout;
class QLabel;
class QSvgWidget;
class WLabel;

namespace Ui {

// The voice tile's widgets.
class VoipVoiceItem {
 public:
  void setupUi(QWidget* tile);
  void retranslateUi(QWidget* tile);

  QBoxLayout* horizontalLayout = nullptr;
  AvatarWidget* avatar_widget = nullptr;
  QBoxLayout* verticalLayout = nullptr;
  WLabel* name_label = nullptr;
  WLabel* job_title_label = nullptr;
  QBoxLayout* verticalLayout_2 = nullptr;
  QLabel* voice_icon = nullptr;
};

// The under-stage tile's widgets.
class VoipUnderMemberItem {
 public:
  void setupUi(QWidget* tile);
  void retranslateUi(QWidget* tile);

  QBoxLayout* horizontalLayout = nullptr;
  AvatarWidget* avatar_widget = nullptr;
  QBoxLayout* verticalLayout = nullptr;
  QBoxLayout* horizontalLayout_2 = nullptr;
  QSvgWidget* status_widget = nullptr;
  WLabel* name_label = nullptr;
};

}  // namespace Ui

namespace zuv {

class ZuvVoipVoiceItem : public ZuvVoipStyledItem {
  Q_OBJECT

 public:
  ZuvVoipVoiceItem(QWidget* parent, ZuvVoipItemStyle style, const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvVoipVoiceItem() override;

  void OnVolumeChanged(unsigned int level) override;
  void OnSystemCall(bool inSystemCall) override;

  void updateVoiceLevel();
  ZuvMemberStatusLabel* statusLabel() const { return statusLabel_; }
  const Ui::VoipVoiceItem& form() const { return ui_; }

 private:
  void setupUi();

  ZuvVoipMemberInfoUpdater updater_;
  Ui::VoipVoiceItem ui_;
  bool hasForm_ = false;
  ZuvMemberStatusLabel* statusLabel_ = nullptr;
};

class ZuvVoipUnderMemberItem : public ZuvVoipStyledItem {
 public:
  ZuvVoipUnderMemberItem(QWidget* parent,
                         ZuvVoipItemStyle style,
                         const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvVoipUnderMemberItem() override;

  void OnStatusChanged(meeting::MemberStatus status) override;

  void initCssClass();
  // What the status label shows for the member now.
  UIMemberStatusType getUIMemberStatus() const;
  UIMemberStatusType getUIMemberStatusByLeaveReason() const;
  ZuvMemberStatusLabel* statusLabel() const { return statusLabel_; }
  const Ui::VoipUnderMemberItem& form() const { return ui_; }

 private:
  void setupUi();

  ZuvVoipMemberInfoUpdater updater_;
  Ui::VoipUnderMemberItem ui_;
  ZuvMemberStatusLabel* statusLabel_ = nullptr;
};

}  // namespace zuv

#endif  // UI_VOICE_VOIP_VOICE_ITEM_H_
