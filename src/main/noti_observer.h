// ZuvApplicationNotiObserver: the main client's five notifications to this
// program, and what each one does.
//
//   name                         payload (text)                      action
//   "lumora_openIndieMeeting"    Base64 launch command               DoMacMeetingProtoNoti
//   "lumora_didRefreshAvatar"    Base64 JSON vid/imagePath/...       notification 501, 0.5 s later
//   "lumora_didLogout"           not read                            notification 7
//   "lumora_dockWindowAction"    Base64 JSON {"windowAction"}        meeting window or quit
//   "lumora_debugAction"         Base64 JSON {"action"}              "doCrash" (debug builds)
//
// They arrive only over the IPC link's notification path, whose worker
// checks that the peer runs as this user; nothing listens for them
// system-wide.
//
//   ZuvApplicationNotiObserver* observer = ZuvApplicationNotiObserver::sharedInstance();
//   observer->setMainappPtr(app);
//   observer->registDistNotis();    // from now on the IPC link hands them here
//   ...
//   observer->unregistDistNotis();
//   observer->setMainappPtr(nullptr);
//
// Threading: client thread 0 only, where the IPC link delivers them.

#ifndef MAIN_NOTI_OBSERVER_H_
#define MAIN_NOTI_OBSERVER_H_

#include <functional>
#include <string>

class QWidget;

namespace zuv {

// The five names.
extern const char kNotiOpenIndieMeeting[];
extern const char kNotiDidRefreshAvatar[];
extern const char kNotiDidLogout[];
extern const char kNotiDockWindowAction[];
extern const char kNotiDebugAction[];

}  // namespace zuv

class ZuvApplicationNotiObserver final {
 public:
  // What the observer asks of the application object.
  class MainApp {
   public:
    virtual void DoMacMeetingProtoNoti(const std::string& text) = 0;
    virtual void QuitProcessMac() = 0;

   protected:
    virtual ~MainApp() = default;
  };

  // Made at the first call, lives until the process ends.
  static ZuvApplicationNotiObserver* sharedInstance();

  // An observer of its own, for tests.
  ZuvApplicationNotiObserver();
  ~ZuvApplicationNotiObserver();

  ZuvApplicationNotiObserver(const ZuvApplicationNotiObserver&) = delete;
  ZuvApplicationNotiObserver& operator=(const ZuvApplicationNotiObserver&) = delete;

  // Finds the meeting main window for the dock-window actions; null when
  // there is none.
  using MeetingWindowFinder = std::function<QWidget*()>;

  MainApp* mainappPtr() const { return mainapp_; }
  // Not owned; null while no application is there.
  void setMainappPtr(MainApp* app) { mainapp_ = app; }

  // By default the meeting UI controller's main window; tests name their
  // own.
  void setMeetingWindowFinder(const MeetingWindowFinder& finder) { window_finder_ = finder; }

  // Starts and stops taking the notifications of the IPC link.
  void registDistNotis();
  void unregistDistNotis();

  // Dispatches a notification by name; other names are logged and ignored.
  void notiFromIPCName(const std::string& name, const std::string& payload);

  void noti_meetingProtoInfo(const std::string& payload);
  void noti_userAvatar(const std::string& payload);
  void noti_logout(const std::string& payload);
  void noti_dockWindowAction(const std::string& payload);
  void noti_debugAction(const std::string& payload);

 private:
  MainApp* mainapp_ = nullptr;
  MeetingWindowFinder window_finder_;
};

#endif  // MAIN_NOTI_OBSERVER_H_
