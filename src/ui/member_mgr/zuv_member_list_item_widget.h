// The rows of the member management window: a header for the members in
// the meeting, a row per member in the meeting, a header for the members
// not in the meeting and a row per member not in the meeting.
//
//   auto* row = new zuv::ZuvJoinedMemberItem(list, item.member);
//   row->refresh(item);        // a new state of the same member
//   if (row->vid() == 0) ...   // headers answer 0
//
// The window creates, refreshes and deletes the rows; it tells them apart
// by vid(). A member row shows the name (with the host mark, and the
// corporation in colour for a member from outside the corporation), the
// job title, the microphone and camera icons, and for the host the "more"
// button (the member menu) and a hand button while the member asks to
// speak. A row of a member not in the meeting shows the invitation's
// state or the invite button.
//
// Names, aliases and corporation names come from other people: they go
// into the labels' rich text only escaped (WLabel, MutiStyleWLabel).
//
// Threading: the Qt main thread only.

#ifndef UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_WIDGET_H_
#define UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_WIDGET_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/member_mgr/zuv_member_list_datasource.h"
#include "ui/ui_meeting.h"
#include "ui/ui_member.h"
#include "ui/widgets/base_widget.h"

class QMenu;

namespace meeting {
namespace cgi {
namespace pb {
class PVControlApplyMsg;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class ZuvMemberListItemMenu;

// What every row is to the window.
class ZuvMemberListItemWidget : public BaseWidget {
  Q_OBJECT

 public:
  explicit ZuvMemberListItemWidget(QWidget* parent);

  // The row's member; 0 for a header.
  virtual uint64_t vid() const { return 0; }
  virtual void refresh(const ZuvMemberListItem& item);

 protected:
  // The property the style sheet uses to take the rows' borders off.
  void markAsListRow();
};

// "Members in meeting · n" with a green dot.
class ZuvJoinedSectionItem final : public ZuvMemberListItemWidget {
  Q_OBJECT

 public:
  explicit ZuvJoinedSectionItem(QWidget* parent);
  ~ZuvJoinedSectionItem() override;

  void setCount(int count);

 private:
  struct Form;
  std::unique_ptr<Form> form_;
};

class ZuvJoinedMemberItem final : public ZuvMemberListItemWidget,
                                  public MemberObserver,
                                  public MeetingObserver,
                                  public base::SupportsWeakPtr<ZuvJoinedMemberItem> {
  Q_OBJECT

 public:
  // Opens the approval menu of |row|'s hand button for |request|: given the
  // menu made at an earlier click (null at the first), returns the menu to
  // run, a child of |row|. By default the row's zuv::ZuvMemberItemApplyMenu;
  // tests put their own in (null puts the default back).
  using ApplyMenuMaker = std::function<QMenu*(QMenu* previous,
                                              QWidget* row,
                                              const std::shared_ptr<meeting::MeetingMember>& member,
                                              const std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg>& request)>;
  static void setApplyMenuMaker(ApplyMenuMaker maker);

  ZuvJoinedMemberItem(QWidget* parent, const std::shared_ptr<meeting::MeetingMember>& member);
  ~ZuvJoinedMemberItem() override;

  uint64_t vid() const override;
  void refresh(const ZuvMemberListItem& item) override;
  void initControls(bool first);
  void updateNameLabel();
  void refreshQdxMemberInfo(const meeting::LumoraMemberInfo& info);
  void updateApplyButton();

  // MemberObserver:
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;
  // MeetingObserver:
  using MeetingObserver::OnLumoraMemberInfoChanged;
  void OnPVControlApplyMessageChange() override;

  // Where the approval menu of width |menuWidth| opens: its right edge on
  // the hand button's right edge, 4 pixels under the button.
  QPoint applyMenuPosition(int menuWidth) const;
  // Where the member menu opens: under the more button's left edge.
  QPoint moreMenuPosition() const;
  ZuvMemberListItemMenu* memberMenu() const { return memberMenu_; }

 private slots:
  void on_more_button_clicked();
  void on_avatar_widget_clicked();
  void on_apply_button_clicked();

 private:
  struct Form;

  void onSmallAvatar(const std::string& path);

  UiMember uiMember_;
  std::unique_ptr<Form> form_;
  ZuvMemberListItemMenu* memberMenu_ = nullptr;
  QMenu* applyMenu_ = nullptr;
  std::shared_ptr<meeting::cgi::pb::PVControlApplyMsg> applyMsg_;
};

// "Members not in meeting · n" with a grey dot and, for the host, "Invite all".
class ZuvUnjoinSectionItem final : public ZuvMemberListItemWidget {
  Q_OBJECT

 public:
  ZuvUnjoinSectionItem(QWidget* parent, const UiMeeting& meeting);
  ~ZuvUnjoinSectionItem() override;

  void setCount(int count);
  // Shows "Invite all" again when the local user is the host; the item is
  // not read.
  void refresh(const ZuvMemberListItem& item) override;

 private slots:
  void on_invite_all_button_clicked();

 private:
  struct Form;
  std::unique_ptr<Form> form_;
  UiMeeting meeting_;
};

class ZuvUnJoinMemberItem final : public ZuvMemberListItemWidget,
                                  public base::SupportsWeakPtr<ZuvUnJoinMemberItem>,
                                  public MemberObserver {
  Q_OBJECT

 public:
  ZuvUnJoinMemberItem(QWidget* parent, const ZuvMemberListItem& item);
  ~ZuvUnJoinMemberItem() override;

  uint64_t vid() const override;
  void refresh(const ZuvMemberListItem& item) override;
  void initWidgets(bool first);
  void refreshQdxMemberInfo(const meeting::LumoraMemberInfo& info);
  // The row's text for |status|; empty for 0, 1 and unknown values.
  static QString getInviteStatusText(ZuvMemberListInviteStatus status);
  const ZuvMemberListItem& item() const { return item_; }

  // MemberObserver:
  void OnLumoraMemberInfoChanged(const meeting::LumoraMemberInfo& info) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void on_invite_button_clicked();
  void on_avatar_widget_clicked();

 private:
  struct Form;

  void onSmallAvatar(const std::string& path);

  std::unique_ptr<Form> form_;
  ZuvMemberListItem item_;
  UiMember uiMember_;
};

}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_MEMBER_LIST_ITEM_WIDGET_H_
