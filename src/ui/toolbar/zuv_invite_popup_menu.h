// The invite menu ("Add participants", "Send to Chat", "Copy invitation
// link") and the invite share widget, the pair of large buttons ("Add
// Member", "Share") the meeting window shows while the user is alone.
//
//   auto* menu = new zuv::ZuvInvitePopupMenu(meetingInfo, toolbar);
//   menu->setInviteShareCallBack([toolbar] { emit toolbar->inviteShareClicked(); });
//   menu->exec(pos, nullptr);   // one visible entry: runs it, shows nothing
//
// The menu asks the main client once whether a meeting-room device exists
// ("lumora_hasMeetingDevice"); the device entry is kept but never placed in
// the menu. "Copy invitation link" fetches the meeting's share link and
// says "Copy successful" once the text is on the clipboard, or shows an
// error when the link cannot be had.
//
// Threading: the Qt main thread only; IPC and CGI answers are bound
// through weak pointers and dropped for a destroyed menu.

#ifndef UI_TOOLBAR_ZUV_INVITE_POPUP_MENU_H_
#define UI_TOOLBAR_ZUV_INVITE_POPUP_MENU_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMenu>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/room/lumora_user_info.h"
#include "rapidjson/document.h"
#include "ui/ui_meeting.h"
#include "ui/widgets/base_widget.h"

class QHBoxLayout;
class QPushButton;

namespace meeting {
namespace cgi {
namespace pb {
class GetMeetingShareUrlRsp;
class VoipMeetingAddMemberRsp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class ZuvInvitePopupMenu final : public QMenu,
                                 public base::SupportsWeakPtr<ZuvInvitePopupMenu>,
                                 public UiMeeting {
  Q_OBJECT

 public:
  ZuvInvitePopupMenu(const std::shared_ptr<meeting::MeetingInfo>& meeting, QWidget* parent);
  ~ZuvInvitePopupMenu() override;

  QAction* exec();
  QAction* exec(const QPoint& pos, QAction* at);
  std::vector<QAction*> visibleActions() const;
  void hideAddAction();
  void hideShareAction();
  void setActionsVisible(const std::vector<QAction*>& actions, bool visible);
  void setHasDevice(bool hasDevice);
  void setInviteShareCallBack(std::function<void()> callback) { inviteShareCallBack_ = std::move(callback); }
  void updateHasDeviceByIPC();
  void selectDeviceByIPC();

  QAction* addMemberAction() const { return addMemberAction_; }
  QAction* deviceAction() const { return deviceAction_; }
  QAction* sendAction() const { return sendAction_; }
  QAction* copyAction() const { return copyAction_; }
  bool hasDevice() const { return hasDevice_; }
  int showMode() const { return showMode_; }

 public slots:
  void doAddMember();
  void doAddDevice();
  void doSendToChat();
  void doCopyInviteLink();

 private:
  void onHasDeviceReply(std::shared_ptr<rapidjson::Document> reply);
  void onDevicesPicked(std::shared_ptr<rapidjson::Document> reply);
  void onDeviceUsersInfo(const meeting::LumoraUserInfoList& users);
  void onAddDeviceResult(long long error, const std::string& text,
                         const meeting::cgi::pb::VoipMeetingAddMemberRsp& rsp);
  void onShareUrl(long long error, const std::string& text, const meeting::cgi::pb::GetMeetingShareUrlRsp& rsp);

  QAction* addMemberAction_ = nullptr;
  QAction* deviceAction_ = nullptr;
  QAction* sendAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  bool hasDevice_ = false;
  int showMode_ = 0;
  std::function<void()> inviteShareCallBack_;
};

class ZuvInviteShareWidget final : public BaseWidget {
  Q_OBJECT

 public:
  explicit ZuvInviteShareWidget(QWidget* parent);

  void setMeetingInfo(const std::shared_ptr<meeting::MeetingInfo>& meeting);
  void ensureInitAddMenu();

  QPushButton* inviteButton() const { return inviteButton_; }
  QPushButton* shareButton() const { return shareButton_; }
  ZuvInvitePopupMenu* addMenu() const { return addMenu_; }
  ZuvInvitePopupMenu* shareMenu() const { return shareMenu_; }

 public slots:
  void on_invite_button_clicked();
  void on_share_button_clicked();

 private:
  QHBoxLayout* layout_ = nullptr;
  QPushButton* inviteButton_ = nullptr;
  QPushButton* shareButton_ = nullptr;
  ZuvInvitePopupMenu* shareMenu_ = nullptr;
  ZuvInvitePopupMenu* addMenu_ = nullptr;
  std::shared_ptr<meeting::MeetingInfo> meeting_;
};

}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_INVITE_POPUP_MENU_H_
