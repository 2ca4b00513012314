// zuv::MainController: the hub of one meeting window. The window makes it
// (always through std::make_shared) and holds it; panels keep further
// shared owners. It is the UI's only meeting::MeetingListener: it puts one
// bridge on every member of the meeting and fans every room and member
// event out to the zuv::MeetingObserver and zuv::MemberObserver registries
// (meeting_observer.h), reacting itself to a few on the way.
//
//   auto controller = std::make_shared<zuv::MainController>(info);
//   controller->setMainWindow(window);   // the window's MainWindowDelegate
//   controller->addMeetingObserver(window);
//   zuv::UiMeeting meeting = controller->meeting();   // a fresh model each call
//
//   // Code outside the window (the shell, toasts, pushed commands):
//   zuv::MainController* current = zuv::MainController::instance();
//   QWidget* window = current ? current->mainWindow().data() : nullptr;
//
// There is at most one controller at a time; instance() names it and is
// null once it is gone.
//
// Fan-out rules: each registry is notified from a snapshot of weak
// references, so an observer added inside a handler misses the event in
// progress, one removed inside a handler still hears it if it comes later
// in the snapshot, and a destroyed one is skipped. A room event reaches the
// meeting observers after the controller's own reaction; a member event
// reaches the meeting observers (with the member), then the member
// observers of its vid. The device-list events are not forwarded, and the
// logged-in user's own screen share that this controller did not start is
// stopped instead of forwarded.
//
// Threading: the Qt main thread (client thread 0) only, where the meeting
// service delivers its events. No locks.

#ifndef UI_MAIN_CONTROLLER_MAIN_CONTROLLER_H_
#define UI_MAIN_CONTROLLER_MAIN_CONTROLLER_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "base/memory/weak_ptr.h"
#include "logic/voiptalk/meeting/service/meeting_listener.h"
#include "rapidjson/document.h"
#include "ui/main_controller/control_message_handler.h"
#include "ui/main_controller/main_window_delegate.h"
#include "ui/main_controller/meeting_observer.h"
#include "ui/ui_meeting.h"

namespace lumora {
namespace json {
class JsonObject;
}  // namespace json
}  // namespace lumora

namespace meeting {
class MeetingService;
}  // namespace meeting

namespace zuv {

class MemberListenerBridge;
class MemberObserverDiverter;
class ZuvAsyncTaskManager;

class MainController : public QObject,
                       public meeting::MeetingListener,
                       public base::SupportsWeakPtr<MainController>,
                       public std::enable_shared_from_this<MainController> {
  Q_OBJECT

 public:
  using MemberPtr = std::shared_ptr<meeting::MeetingMember>;

  // Registers with the meeting service and bridges every member of
  // |meetingInfo|. A null record is taken as an empty one.
  explicit MainController(const std::shared_ptr<meeting::MeetingInfo>& meetingInfo);
  ~MainController() override;

  MainController(const MainController&) = delete;
  MainController& operator=(const MainController&) = delete;

  // The current controller, null when none exists.
  static MainController* instance();

  // The window hands itself over right after making the controller; the
  // controller stops calling it once its widget is destroyed. The first
  // window also makes the handler of the host's controls.
  void setMainWindow(MainWindowDelegate* window);
  // The handler the host's controls and the request list's changes go to
  // first; null without window or while the panels are not linked.
  ControlMessageHandler* pvControlHandler() const { return pvControlHandler_.get(); }
  // A new record for the open window: the bridges follow its members; the
  // observers stay, and hear of its members that no bridge carried yet as
  // joined (OnMemberJoined).
  void setMeeting(const std::shared_ptr<meeting::MeetingInfo>& meetingInfo);

  meeting::MeetingService* meetingService() const { return service_; }
  UiMeeting meeting() const { return UiMeeting(meetingInfo_); }
  QPointer<QWidget> mainWindow() const;
  // The window's delegate while its widget lives, else null.
  MainWindowDelegate* windowDelegate() const;
  // The window while it exists, else null; likewise its parts.
  ZuvVoipMeetingMainWindow* getMainWindow() const;
  QWidget* getMainWidget() const;
  ZuvToolBarWidget* getToolBarWidget() const;
  // The main widget's current frame when it is the video widget, else null
  // (also without window).
  ZuvVoipVideoWidget* videoWidget() const;
  void switchMyselfVideoToLargeMode();
  void switchToSmallVideoMode();
  // Made with this controller as parent on the first call, then the same
  // one; null while the document panels are not linked.
  ZuvVoipDocumentSharedocInfoManager* sharedocInfoManager();
  // The process's picture task runner; null once the application is about
  // to quit.
  ZuvAsyncTaskManager* asyncManager() const { return asyncTaskManager_; }

  // Toggles the member list window; nothing without a window.
  void clickedManageMember();
  void showMemberManager(bool visible);
  // Leaving is the window's business.
  void quitMeeting() {}

  // The live record's member name or corporation, even when empty; the
  // translated "No Name" / "No Corp" for a vid it does not hold.
  QString getNameFromVid(uint64_t vid) const;
  QString getCorpFromVid(uint64_t vid) const;
  // Adds "parent_hwnd" (the window's native id, 0 without window) and an
  // empty "except_windows" array to |data|.
  void getExceptWindow(std::shared_ptr<lumora::json::JsonObject>& data) const;

  // Whether the window shows a screen or document share.
  bool isSharingScreen() const { return sharingScreen_; }
  bool isSharingDocument() const { return sharingDocument_; }
  void setShareScreen() { sharingScreen_ = true; }
  void setShareDocument() { sharingDocument_ = true; }
  void resetShareStatus();
  bool ownScreenShareStarted() const { return ownScreenShareStarted_; }

  // Starting a share (main_controller_share.cc); the tool bar's share
  // buttons call these. Both refuse with a notice while another member
  // shares, then ask the main client for its picker ("lumora_showSelectWindow",
  // "lumora_selectDocuments"); the reply continues the start and is dropped
  // once the controller is gone. A share of the user's own that is in the
  // way is stopped first; no step waits in a nested event loop.
  void shareMyScreen();
  void shareMyDocument();
  // Shares selectedDocumentPath: checks its size against the limit of its
  // suffix, then hands it to the window's upload frame.
  void doShareSelectDoc();
  // The document upload failed: the window leaves the upload frame.
  void doHandleUploadFileFailed();
  // True, after a notice, while another member shares.
  bool checkSharingStatus();
  // Reads "is_ok" (must be true), "is_desktop", "window_id" and "device_id"
  // from the reply's "data"."data"; true only when all four are there.
  static bool getScreenMsgFromIPC(const std::shared_ptr<rapidjson::Document>& reply, bool* isDesktop,
                                  int64_t* windowId, std::string* deviceId);
  // The size from which a document of |suffix| (compared case-sensitively)
  // is refused.
  static int64_t documentSizeLimit(const QString& suffix);
  // Whether a document picker request is open (the second click within
  // 5 s does nothing).
  static bool isDocumentPickerPending();

  // What the share start shows; tests replace it, the default is the
  // modal message box.
  struct ShareHooks {
    std::function<void(QWidget* parent, const QString& title, const QString& text)> show_message_box;
  };
  static void setShareHooksForTesting(const ShareHooks* hooks);

  // Observer registries.
  void addMeetingObserver(MeetingObserver* observer);
  void removeMeetingObserver(MeetingObserver* observer);
  void addMemberObserver(uint64_t vid, MemberObserver* observer);
  void removeMemberObserver(uint64_t vid, MemberObserver* observer);
  // One bridge per vid: a new one replaces (and unregisters) the old.
  void addMemberListenerBridge(const MemberPtr& member);
  void removeMemberListenerBridge(const MemberPtr& member);

  // Member fan-out; the bridges call these.
  void notifyOnStatusChanged(const MemberPtr& member, meeting::MemberStatus previous);
  void notifyOnStageStatusChanged(const MemberPtr& member, bool on_stage);
  void notifyOnMuteChanged(const MemberPtr& member, bool muted);
  void notifyOnCameraChanged(const MemberPtr& member, bool open);
  void notifyOnVolumeChanged(const MemberPtr& member, unsigned int level);
  void notifyOnSystemCall(const MemberPtr& member, bool started);
  void notifyOnLumoraMemberInfoChanged(const MemberPtr& member, const meeting::LumoraMemberInfo& info);
  void notifyOnD2DRedraw(const MemberPtr& member, meeting::VideoType type);
  void notifyOnDrawBegin(const MemberPtr& member, meeting::VideoType type);
  void notifyOnDrawEnd(const MemberPtr& member, meeting::VideoType type);
  void notifyOnVideoSizeChange(const MemberPtr& member, int width, int height);

  // meeting::MeetingListener:
  void OnIncomingCall(const std::shared_ptr<meeting::MeetingInfo>& info, const std::string& text) override;
  void OnError(meeting::ErrorType error) override;
  void OnMemberJoined(const MemberPtr& member) override;
  void OnMemberJoinedBatch(const std::vector<MemberPtr>& members) override;
  void OnMemberLeaved(const MemberPtr& member) override;
  void OnGroupChanged() override;
  void OnControlMsg(const meeting::cgi::pb::PVControlMsg& message) override;
  void OnControlApplyMsg(const meeting::cgi::pb::PVControlApplyMsg& message) override;
  void OnSelfJoinOk() override;
  void OnSelfDeviceError(const meeting::DeviceErrorType& type) override;
  void OnDocShareStart(uint64_t sharer, const std::string& topic, std::vector<std::string> pages) override;
  void OnDocShareEnd(uint64_t sharer) override;
  void OnDocShareOperatePage(int page) override;
  void OnDocShareOperateMove(int x, int y, int scale) override;
  void OnDocShareOperateDrawLineOnPage(int page, int from_x, int from_y, int to_x, int to_y,
                                       bool end, std::string color) override;
  void OnShareError(int code, const std::string& message) override;
  void OnScreenShareError(int code, const std::string& message) override;
  void OnScreenShareStart(uint64_t sharer, const std::string& topic) override;
  void OnScreenShareDataReceived(uint64_t sharer) override;
  void OnScreenShareSizeUpdated(int width, int height) override;
  void OnScreenShareEnd(uint64_t sharer) override;
  void OnPVControlApplyMessageChange() override;
  void OnAudioRecordDeviceChanged(const std::vector<std::string>& devices, bool device_changed) override;
  void OnAudioPlayDeviceChanged(const std::vector<std::string>& devices) override;
  void OnCameraDeviceChanged(const std::vector<std::string>& devices, bool device_changed) override;
  void OnSelectCameraChanged(const std::string& camera_id) override;
  void OnMeetingsChanged(const std::vector<uint64_t>& ids) override;
  void OnLumoraMemberInfoReady(const std::vector<uint64_t>& vids) override;
  void OnCameraDeviceOccupied() override;
  void OnSignallingLinkChanged(bool connected) override;

  // The local path of the document the user picked for sharing.
  QString selectedDocumentPath;

 signals:
  void cameraDeviceChanged(std::vector<std::string> devices, bool device_changed);

 public slots:
  void onAboutToQuit();

 private:
  friend class MainControllerTestPeer;

  // The notices the controller shows on the way (main_controller_notices.cc):
  // before the observers hear of a status change, on a device error, and on
  // the two device-list events, which go no further.
  void showStatusNotice(const MemberPtr& member, meeting::MemberStatus previous);
  void showDeviceErrorNotice(const meeting::DeviceErrorType& type);
  void showMicrophoneNotice(const std::vector<std::string>& devices, bool device_changed);
  void showCameraNotices(const std::vector<std::string>& devices, bool device_changed);

  void bridgeMembersOf(const meeting::MeetingInfo& info);
  // The replies of the two pickers.
  void onScreenPickerReply(std::shared_ptr<rapidjson::Document> reply);
  void onDocumentPickerReply(std::shared_ptr<rapidjson::Document> reply);
  // The screen start once nothing of the user's own is shared any more.
  void startScreenShare(int64_t windowId, const std::string& deviceId, const std::string& windowName);
  // Stops the user's own share that is in the way of a new one without the
  // "Sharing stopped" tip; false when the room refuses the stop.
  bool stopOwnShareFor(bool screen);
  // Runs |next| once the share end has reached the window (at once when
  // it already has), on a later turn of the loop; dropped with the
  // controller.
  void continueAfterShareEnd(std::function<void()> next);
  void showShareMessage(const QString& text);
  void notifyMeetingObservers(const std::function<void(MeetingObserver*)>& event);
  void notifyMemberObservers(uint64_t vid, const std::function<void(MemberObserver*)>& event);

  // Destroyed in reverse order: the diverters, the bridges, the observer
  // list, then the record and the window pointer.
  QPointer<QWidget> mainWindow_;
  MainWindowDelegate* windowDelegate_ = nullptr;
  ZuvVoipDocumentSharedocInfoManager* sharedocInfoManager_ = nullptr;
  std::shared_ptr<meeting::MeetingInfo> meetingInfo_;
  meeting::MeetingService* service_ = nullptr;
  bool sharingScreen_ = false;
  bool sharingDocument_ = false;
  // Set once this controller has started a screen share of the user.
  bool ownScreenShareStarted_ = false;
  // A QObject child; released early when the application is about to quit.
  ZuvAsyncTaskManager* asyncTaskManager_ = nullptr;
  // A start waiting for the end of the user's own share.
  std::function<void()> afterShareEnd_;
  std::vector<std::weak_ptr<MeetingObserver::Holder>> meetingObservers_;
  std::map<uint64_t, std::shared_ptr<MemberListenerBridge>> memberListenerBridges_;
  std::map<uint64_t, std::shared_ptr<MemberObserverDiverter>> memberObservers_;
  // Destroyed before the registries: it may hold widgets that observe.
  std::unique_ptr<ControlMessageHandler> pvControlHandler_;
};

}  // namespace zuv

#endif  // UI_MAIN_CONTROLLER_MAIN_CONTROLLER_H_
