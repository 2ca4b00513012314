// ZuvApplication: the program's Qt application object. It reads the launch
// arguments, brings the client framework up (InitCrossPlatformSDK), owns
// the heartbeat and the meeting joiner, keeps a launch command until an
// account is logged in, and decides when the process quits.
//
//   int main(int argc, char* argv[]) {
//     InitQtDpiSettings();
//     ZuvApplication app(argc, argv);
//     QDir::setCurrent(QCoreApplication::applicationDirPath());
//     app.RunStitches();
//     const int result = app.exec();
//     StopClientThreadsAtExit();
//     return result;
//   }
//
// The process quits when the main client's server port is gone at a lost
// heartbeat, at the second lost heartbeat outside a meeting, when the main
// client logs the account out, on a confirmed close of the meeting window,
// on the dock action "closeApp", and, for a warm-up instance, at its first
// login or 10 s after start. The quit task leaves the meeting, waits up to
// 1.5 s for the room's answer, stops the IPC loop and ends Qt's loop; the
// runtime itself is not shut down, but main() stops the client threads
// once Qt's loop has returned (StopClientThreadsAtExit).
//
// Threading: the Qt main thread, which is client thread 0, only.

#ifndef MAIN_ZUV_APPLICATION_H_
#define MAIN_ZUV_APPLICATION_H_

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/weak_ptr.h"
#include "main/disconnect_rule.h"
#include "main/heart_beat_pump.h"
#include "main/noti_observer.h"
#include "main/proc_life_delegate.h"

namespace voipapp {
class CmdInfo;
}
namespace zuv {
class ZuvMainWindow;
class ZuvMeetingAutomation;
}
class JoinInMeeting;

// Sets the high-DPI attributes; before the application object exists.
void InitQtDpiSettings();

// The one-time step of the first login: runs
// InitializePlatformEnvironmentOnLoginFinishMac once per process, on thread
// 0, however often it is called.
void InitializePlatformEnvironmentOnLoginFinish();
// Logs the logged-in account and starts the crash monitor.
void InitializePlatformEnvironmentOnLoginFinishMac();
// Lets the one-time step run again, for tests.
void ResetLoginFinishStepForTesting();

// Cancels the downloads in flight and waits (up to 5 s) for them to call
// back, then stops client threads 9 to 1: each finishes its current task
// and the tasks queued before the stop, then runs nothing more (later tasks
// and timers never run), so that no CGI is still being finished on the IO
// thread while the application object, the function-local statics and
// OpenSSL's exit handlers go away. A thread busy for more than 5 s is
// logged and left. Every quit path ends in Qt's loop returning; main()
// calls this next. Later calls, and calls before start-up, do nothing.
void StopClientThreadsAtExit();

class ZuvApplication final : public QApplication,
                             public QAbstractNativeEventFilter,
                             public HeartBeatPumpDelegate,
                             public zuv::ProcLifeDelegate,
                             public base::SupportsWeakPtr<ZuvApplication>,
                             public ZuvApplicationNotiObserver::MainApp {
 public:
  static constexpr int kWarmupQuitMs = 10000;

  // |argc| must outlive the object, as for any QApplication.
  ZuvApplication(int& argc, char** argv);
  ~ZuvApplication() override;

  ZuvApplication(const ZuvApplication&) = delete;
  ZuvApplication& operator=(const ZuvApplication&) = delete;

  // Reads the launch arguments; a later argument of a kind overwrites an
  // earlier one.
  void ParseRunArgs(int argc, char** argv);

  // The start-up sequence; before Qt's loop runs.
  void RunStitches();

  // HeartBeatPumpDelegate:
  void OnLogin() override;
  void OnLogout() override;
  void OnDisconnected() override;
  bool HasLumoraProcess() override;

  // zuv::ProcLifeDelegate:
  void OnCloseWindow() override;
  void OnPCLogout() override;

  // Posts the quit task to thread 0; |main_client_alive| is false only when
  // the main client's process is gone and changes nothing else.
  void QuitProcess(bool main_client_alive);

  void InitStyleSheet();
  void InitApplication();
  // Makes the hidden start-up window as start-up does; nothing calls it.
  void ShowMainWindow();
  void InitDocker(const std::string& docker);
  std::string GetMyVersion();

  // QAbstractNativeEventFilter: filters nothing.
  bool nativeEventFilter(const QByteArray& event_type, void* message, long* result) override;

  // Where a launch command came from. Both are the main client's: the
  // command line it started the program with, or its IPC link, whose peer
  // is checked.
  enum class LaunchOrigin {
    kCommandLine,
    kMainClientLink,
  };

  // The launch command of the command line (see HandleLaunchCommand).
  // Always 0.
  int DoCommandLineRequest(const std::string& text);
  // Applies the command's flags and language at once and runs its meeting
  // action now when it comes from the account logged in here, else after
  // the next login; a later waiting command replaces it. Its proxy and
  // docker are applied when it is accepted: a command of the command line
  // at once (the login needs them), one from the IPC link when its action
  // runs. Always 0.
  int HandleLaunchCommand(const std::string& text, LaunchOrigin origin);
  void DoProcessCommandInfo(const voipapp::CmdInfo& command);

  // The main client's notifications.
  void RegistMacNoti();
  void UnRegistMacNoti();
  void DoMacMeetingProtoNoti(const std::string& text) override;
  void QuitProcessMac() override;

  // "4.1.0" and "4.1.0.1234" from the bundle version keys; the long one is
  // cached for the process.
  static std::string GetMyVersionMac();
  static std::string GetShortVersionMac();

  // Members the platform does not need; each does nothing.
  bool ParseCommandLine(std::string& text);
  bool MakeUniqueProc(const std::string& text);
  bool WaitToBeUniqueProc();
  bool TryHungRebornProcInThere();
  void RebornProc();
  void SignalRebornProc();
  void CommunicateToSpawnedProcess(const std::string& text);

  const std::string& launch_command() const { return launch_command_; }
  bool is_warmup() const { return is_warmup_; }
  // The drivers of the demo and the tests: only with "--automation".
  zuv::ZuvMeetingAutomation* automation() const { return automation_; }
  bool is_logged_in() const { return is_logged_in_; }
  bool has_pending_launch_task() const { return !pending_launch_task_.is_null(); }
  // The catalogue a launch command installed last; empty for none.
  const std::string& installed_catalogue() const { return installed_catalogue_; }
  HeartBeatPump* heart_beat_pump() const { return heart_beat_pump_.get(); }
  JoinInMeeting* join_in_meeting() const { return join_in_meeting_.get(); }

 private:
  void InitCrossPlatformSDK();
  void RunPendingLaunchTask();
  // |apply_network_settings|: the proxy and docker wait for this run.
  void RunLaunchTask(const voipapp::CmdInfo& command, bool apply_network_settings);
  void InstallCatalogue(const std::string& path);
  void DoQuit();
  void FinishQuit();

  std::string launch_command_;  // emptied when start-up takes it
  bool is_warmup_ = false;
  zuv::ZuvMeetingAutomation* automation_ = nullptr;  // a child of the application
  bool is_logged_in_ = false;
  std::unique_ptr<HeartBeatPump> heart_beat_pump_;
  base::Closure pending_launch_task_;  // runs at the next login
  // Its meeting window, when a quit left one open, goes with the
  // application, before it.
  std::unique_ptr<JoinInMeeting> join_in_meeting_;
  // Deleted on close, else with the application (it is never shown).
  QPointer<zuv::ZuvMainWindow> main_window_;
  QTranslator translator_;
  std::string installed_catalogue_;
  zuv::DisconnectRule disconnect_rule_;
};

#endif  // MAIN_ZUV_APPLICATION_H_
