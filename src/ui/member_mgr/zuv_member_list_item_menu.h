// zuv::ZuvMemberListItemMenu: the host's menu over one member in the
// meeting, opened from the "more" button of the member's row: mute or
// unmute, turn the video on or off, remove from the meeting.
//
//   auto* menu = new zuv::ZuvMemberListItemMenu(row, member);   // once
//   menu->updateMenu(member);                                   // every opening
//   menu->exec(position);
//
// Each entry sends one host-control request about the member through the
// meeting service; a reply is handled only while the menu lives. Without a
// meeting (or controller) when it is made, the menu stays empty.
//
// Threading: the Qt main thread only.

#ifndef UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_MENU_H_
#define UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_MENU_H_

#include <stdint.h>

#include <memory>
#include <string>

#include <QMenu>

#include "base/memory/weak_ptr.h"
#include "ui/ui_meeting.h"
#include "ui/ui_member.h"

class QAction;

namespace meeting {
class MeetingMember;
namespace cgi {
namespace pb {
class PVControlResp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class ZuvMemberListItemMenu final : public QMenu, public base::SupportsWeakPtr<ZuvMemberListItemMenu> {
  Q_OBJECT

 public:
  ZuvMemberListItemMenu(QWidget* parent, const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvMemberListItemMenu() override;

  // Re-reads the meeting and |member| and shows the entries that fit.
  void updateMenu(const std::shared_ptr<meeting::MeetingMember>& member);
  // Sends one control request about the member; |kind| is the request-to-
  // speak kind a granted reply clears.
  void doPvControl(uint32_t controlType, uint32_t subtype, uint32_t kind);

  // Null until built.
  QAction* unmuteAction() const { return unmuteAction_; }
  QAction* muteAction() const { return muteAction_; }
  QAction* videoOnAction() const { return videoOnAction_; }
  QAction* videoOffAction() const { return videoOffAction_; }
  QAction* removeAction() const { return removeAction_; }

 public slots:
  void doMicAction(bool checked);
  void doCameraAction(bool checked);
  void doRemoveAction(bool checked);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void bindActionForMenu();
  void onControlReply(uint32_t controlType,
                      uint32_t kind,
                      long long error,
                      const std::string& message,
                      const meeting::cgi::pb::PVControlResp& reply);

  std::shared_ptr<UiMeeting> meeting_;
  std::shared_ptr<UiMember> member_;
  QAction* unmuteAction_ = nullptr;
  QAction* muteAction_ = nullptr;
  QAction* videoOnAction_ = nullptr;
  QAction* videoOffAction_ = nullptr;
  QAction* removeAction_ = nullptr;
};

}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_MENU_H_
