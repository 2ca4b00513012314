// zuv::ZuvUnstartMemberItem: the small tile of one invitee of a meeting not
// yet started: the avatar, 40 by 40, with the name over its lower edge.
//
//   auto* tile = new zuv::ZuvUnstartMemberItem(row, zuv::kMainStyle, invitee);
//
// The tile's updater fills the picture and the name and follows the
// member's user information (the invitee's small picture is never asked
// for).
//
// Threading: the Qt main thread only.

#ifndef UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_ITEM_H_
#define UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_ITEM_H_

#include <memory>

#include "ui/component/voip_item.h"
#include "ui/ui_member.h"

class AvatarWidget;
class WLabel;

namespace zuv {

class ZuvUnstartMemberItem : public ZuvVoipStyledItem {
  Q_OBJECT

 public:
  ZuvUnstartMemberItem(QWidget* parent,
                       ZuvVoipItemStyle style,
                       const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvUnstartMemberItem() override;

  // Builds the form (replacing one built before) and fills it.
  void setupUi();
  void initCssClass();

  AvatarWidget* avatarWidget() const;
  WLabel* nameLabel() const;

 private:
  struct Form;

  void setupForm();

  ZuvVoipMemberInfoUpdater updater_;
  UiMember uiMember_;
  std::unique_ptr<Form> form_;
};

}  // namespace zuv

#endif  // UI_UNSTART_MEETING_ZUV_UNSTART_MEMBER_ITEM_H_
