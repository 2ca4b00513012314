// zuv::ZuvMorePopupMenu: the menu behind the toolbar's "more_button": the
// booked meeting's attachments (a sub-menu, one entry per file or family
// document), editing the minutes in the main client, the video settings,
// a virtual-background switch in debug mode, and the host's operations:
// blocking every member from enabling the microphone or the camera and
// handing the host role over. It also decides whether the more button
// shows at all, since in some meeting states the menu would be empty.
//
//   auto* more = new zuv::ZuvMorePopupMenu(controller, toolBar);
//   more->updateMenu();
//   more->popup(position);
//
// The attachment data comes from the booked meeting record, fetched by the
// meeting's id on the first group change and again when the booked
// meeting changes (deferred to the next hide while the sub-menu is open; a
// failed fetch is retried at the next hide). A file attachment is
// downloaded once and opened with the desktop's default handler; its name
// clashes get "(1)" appended to the base name, again for every clash:
// name(1)(1).ext, never name(2).ext.
//
// Threading: the Qt main thread only. Every answer (meeting CGIs, IPC,
// downloads) is bound to a weak pointer of the menu and dropped with it.

#ifndef UI_TOOLBAR_ZUV_MORE_POPUP_MENU_H_
#define UI_TOOLBAR_ZUV_MORE_POPUP_MENU_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFileInfo>
#include <QMenu>
#include <QString>

#include "base/memory/weak_ptr.h"
#include "ui/main_controller/meeting_observer.h"

class QLabel;
class QWidgetAction;

namespace meeting {
namespace cgi {
namespace pb {
class GetMeetingInfoByIdRsp;
class PVControlResp;
}  // namespace pb
}  // namespace cgi
namespace model {
namespace pb {
class RichTextMsgAttach;
}  // namespace pb
}  // namespace model
}  // namespace meeting

namespace zuv {

class MainController;
class ZuvCustomMenuItem;
class ZuvVideoSettingsMenu;

class ZuvMorePopupMenu final : public QMenu,
                               public MeetingObserver,
                               public base::SupportsWeakPtr<ZuvMorePopupMenu> {
  Q_OBJECT

 public:
  // Control types of the host's blocks.
  static constexpr uint32_t kForceAllMute = 11;
  static constexpr uint32_t kForceAllMuteCancel = 12;
  static constexpr uint32_t kForceAllCameraMute = 15;
  static constexpr uint32_t kForceAllCameraMuteCancel = 16;
  // The attachment type of a family document.
  static constexpr uint32_t kPlennoType = 35;
  static constexpr int kStatisticsKey = 79505634;

  ZuvMorePopupMenu(const std::shared_ptr<MainController>& controller, QWidget* parent);
  ~ZuvMorePopupMenu() override;

  void updateMenu();
  void checkMoreButtonVisible();
  void syncSubMenu();
  void showHostOp(bool show);
  bool hasRkvStatusFlag(unsigned flag) const;
  bool isSupportBeauty() const;

  // Where a downloaded attachment called |fileName| is kept: beside
  // |downloadedPath|, with "(1)" appended to the base name for every
  // existing file of that name.
  static QString attachmentSavePath(const QString& downloadedPath, const QString& fileName);

  // The booked meeting record's answer (public for the tests' scripted
  // answers).
  void handleMeetingInfoRsp(long long error, const std::string& text,
                            const meeting::cgi::pb::GetMeetingInfoByIdRsp& rsp);
  // A finished download of |attach| (code 0 with the local path).
  void onAttachmentDownloaded(const meeting::model::pb::RichTextMsgAttach& attach, int64_t code,
                              const std::string& path);
  // The block requests' answer.
  void handleForbidRsp(bool camera, bool forbid, long long error);

  QAction* attachmentAction() const { return attachAction_; }
  QAction* minutesAction() const { return minutesAction_; }
  QAction* transferAction() const { return transferAction_; }
  QAction* videoSettingsAction() const { return videoSettingsAction_; }
  QWidgetAction* hostLabelAction() const { return hostLabelAction_; }
  QWidgetAction* microphoneBlockAction() const { return micBlockAction_; }
  QWidgetAction* cameraBlockAction() const { return cameraBlockAction_; }
  ZuvCustomMenuItem* microphoneBlockItem() const { return micBlockItem_; }
  ZuvCustomMenuItem* cameraBlockItem() const { return cameraBlockItem_; }
  QMenu* attachmentMenu() const { return attachMenu_; }
  bool hasAttachments() const { return hasAttachments_; }
  bool hasSummary() const { return hasSummary_; }
  bool notStarted() const { return notStarted_; }
  bool refreshOnHide() const { return refreshOnHide_; }
  const std::unordered_map<std::string, QFileInfo>& downloadedFiles() const { return downloadedFiles_; }

  // MeetingObserver:
  void OnGroupChanged() override;
  void OnMeetingsChanged(const std::vector<uint64_t>& meetingIds) override;

 signals:
  void presenterTransfered(const QString& text);

 public slots:
  void onEditSummaryAction(bool checked);
  void onTransferAction(bool checked);
  void onVirtualBackgroudExampleAction(int index);
  void onVirtualBackgroudAction(int state);
  void onForbidMicroAction(int state);
  void onForbidCameraAction(int state);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void createHostOpAction();
  void addAttachAction(const meeting::model::pb::RichTextMsgAttach& attach);
  void openAttachment(const meeting::model::pb::RichTextMsgAttach& attach);
  void sendSummary(const std::string& serialized);
  void applyBlockChecks();
  void placeSubMenu(QMenu* menu, int offset);

  std::shared_ptr<MainController> controller_;
  QAction* attachAction_ = nullptr;
  QAction* minutesAction_ = nullptr;
  QAction* videoSettingsAction_ = nullptr;
  ZuvCustomMenuItem* virtualBackgroundItem_ = nullptr;
  ZuvVideoSettingsMenu* videoSettingsMenu_ = nullptr;
  bool groupSeen_ = false;
  QLabel* hostLabel_ = nullptr;
  QWidgetAction* hostLabelAction_ = nullptr;
  ZuvCustomMenuItem* micBlockItem_ = nullptr;
  QWidgetAction* micBlockAction_ = nullptr;
  ZuvCustomMenuItem* cameraBlockItem_ = nullptr;
  QWidgetAction* cameraBlockAction_ = nullptr;
  QAction* transferAction_ = nullptr;
  QMenu* attachMenu_ = nullptr;
  bool hasAttachments_ = false;
  bool hasSummary_ = true;
  bool notStarted_ = false;
  bool refreshOnHide_ = false;
  std::unordered_map<std::string, QFileInfo> downloadedFiles_;
};

}  // namespace zuv

#endif  // UI_TOOLBAR_ZUV_MORE_POPUP_MENU_H_
