// zuv::ZuvMemberListWindow: the member management panel beside the meeting
// window: a title, a banner naming the devices the host blocked for
// everybody (with a button that lifts the block), the members in and not in
// the meeting, and for the host "Mute all" and "Disable Camera of All
// Members".
//
//   auto* panel = new zuv::ZuvMemberListWindow(meetingWindow, controller);
//   panel->show();   // applies what changed while it was hidden
//
// The rows follow the data source (ZuvMemberListDatasource), whose delegate
// the window is: only the rows of changed members are rebuilt. The first
// fill, one turn of the event loop after construction, creates the rows
// that fit in the list plus one and leaves the rest to the next turn.
//
// The host's meeting-wide controls go to the server through the meeting
// service; their replies are handled only while the window lives.
//
// Threading: the Qt main thread only.

#ifndef UI_MEMBER_MGR_ZUV_MEMBER_LIST_WINDOW_H_
#define UI_MEMBER_MGR_ZUV_MEMBER_LIST_WINDOW_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/member_mgr/zuv_member_list_datasource.h"
#include "ui/widgets/base_widget.h"

class QListWidget;
class QListWidgetItem;

namespace meeting {
namespace cgi {
namespace pb {
class PVControlResp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {

class MainController;
class ZuvMemberListItemWidget;

class ZuvMemberListWindow final : public BaseWidget,
                                  public MeetingObserver,
                                  public ZuvMemberListDatasourceDelegate,
                                  public base::SupportsWeakPtr<ZuvMemberListWindow> {
  Q_OBJECT

 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeaderRowHeight = 44;
  static constexpr int kMemberRowHeight = 48;
  // The banner's text is elided to this width.
  static constexpr int kBannerElideWidth = 220;

  // Control types of the host's meeting-wide requests.
  static constexpr uint32_t kForceAllMute = 11;
  static constexpr uint32_t kForceAllMuteCancel = 12;
  static constexpr uint32_t kForceAllCameraMute = 15;
  static constexpr uint32_t kForceAllCameraMuteCancel = 16;
  static constexpr uint32_t kForceAllEquipmentMuteCancel = 18;

  ZuvMemberListWindow(QWidget* parent, const std::shared_ptr<MainController>& controller);
  ~ZuvMemberListWindow() override;

  // The title; the meeting window passes the toolbar's text after a change
  // of host.
  void changeManageText(const QString& text);

  std::shared_ptr<ZuvMemberListDatasource> datasource() const { return datasource_; }
  QListWidget* memberList() const;
  // The row widget at |index|, null beyond the rows.
  ZuvMemberListItemWidget* rowAt(int index) const;

  // ZuvMemberListDatasourceDelegate:
  void onMemberListUpdate(const std::vector<uint64_t>& vids) override;
  void onMemberListStatusUpdate(const std::vector<uint64_t>& vids) override;
  bool onMemberListWindowIsVisbile() override;

  // MeetingObserver:
  void OnGroupChanged() override;

  // Sends the meeting-wide mute (|camera| false) or camera-off request for
  // every member in the meeting but the local user; |block| keeps them
  // from turning the device on again.
  void OnMuteConfirmCallback(bool camera, bool block);
  // Lifts the block of |type| (12 microphones, 16 cameras, 18 both).
  void removeMeetingMuteByType(uint32_t type);

 signals:
  void loadRemainedItem();

 public slots:
  void on_hide_button_clicked();
  void on_mute_all_button_clicked();
  void on_close_all_video_button_clicked();
  void onloadRemainedItem();
  void onRemoveMuteBtnClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Form;

  void initWindow();
  void initWidgets();
  void checkPresenterState();
  void firstFill();
  void reloadList(int limit);
  void insertMemberItem();
  void removeMemberItem(const std::vector<uint64_t>& vids);
  void updateMemberItemStatus();
  void createItem(const ZuvMemberListItem& item, int index);
  void deleteRow(int index);
  // Asks with a modal box; true with *|block| set when accepted.
  bool confirm(bool camera, bool* block);
  void onMuteAllReply(bool block,
                      bool camera,
                      long long error,
                      const std::string& message,
                      const meeting::cgi::pb::PVControlResp& reply);
  void onRemoveMuteReply(uint32_t type,
                         long long error,
                         const std::string& message,
                         const meeting::cgi::pb::PVControlResp& reply);

  std::shared_ptr<MainController> controller_;
  std::unique_ptr<Form> form_;
  std::shared_ptr<ZuvMemberListDatasource> datasource_;
  int32_t bannerElideWidth_ = kBannerElideWidth;
};

}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_MEMBER_LIST_WINDOW_H_
