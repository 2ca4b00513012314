#include "main/zuv_application.h"

#include <QProcessEnvironment>
#include <QTimer>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread.h"
#include "common/runtime/application.h"
#include "common/runtime/lumora_main_delegate.h"
#include "common/runtime/lumora_runtime.h"
#include "conversation/protocol/bzt/bzt_download_task.h"
#include "logic/voiptalk/meeting/service/business_service_factory.h"
#include "main/crash_monitor.h"
#include "main/run_args.h"
#include "model/current_login.h"
#include "ui/base/application_style.h"
#include "ui/main/zuv_main_window.h"
#include "ui/main/zuv_meeting_automation.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/ipc/server_port.h"
#include "utils/join_meeting/join_in_meeting.h"

namespace {

// The signalling endpoints and key material, beside the other settings
// files in the application directory.
constexpr char kSignallingSettingsFile[] = "voip_settings.json";

// Installed by start-up, deleted at process exit.
std::unique_ptr<LumoraMainDelegate>& MainThreadDelegate() {
  static std::unique_ptr<LumoraMainDelegate> main_thread_delegate;
  return main_thread_delegate;
}

// Made by start-up, never deleted: the client threads run until the
// process ends.
LumoraRuntime* lumoraRuntime = nullptr;

// The one-time login-finish step; emptied once it ran.
base::Closure& LoginFinishClosure() {
  static base::Closure* closure =
      new base::Closure(base::Bind(&InitializePlatformEnvironmentOnLoginFinishMac));
  return *closure;
}

// How long quit waits for one client thread to finish its current task.
constexpr base::TimeDelta kThreadStopWait = base::TimeDelta::FromSeconds(5);
// How long quit waits for the cancelled downloads to call back; a
// connection notices its cancel within about a second.
constexpr base::TimeDelta kDownloadCancelWait = base::TimeDelta::FromSeconds(5);

// The last task of a client thread: tells the quit that the thread holds,
// then waits on |never|, which is never signalled.
void HoldThreadUntilExit(base::WaitableEvent* held, base::WaitableEvent* never) {
  held->Signal();
  never->Wait();
}

// Downloads in flight end as cancelled ones do, on the IO thread, before it
// stops: their owners hear of it, their statistics are written and their
// files are left as the next attempt resumes them.
void CancelDownloadsInFlight() {
  static base::WaitableEvent* const ended = new base::WaitableEvent(
      base::WaitableEvent::ResetPolicy::MANUAL, base::WaitableEvent::InitialState::NOT_SIGNALED);
  if (!LumoraThread::PostTask(
          LumoraThread::IO, FROM_HERE,
          base::Bind(&conversation::protocol::BztDownloadTask::CancelRunningDownloads,
                     base::Bind(&base::WaitableEvent::Signal, base::Unretained(ended))))) {
    return;
  }
  if (!ended->TimedWait(kDownloadCancelWait)) {
    LOG(ERROR) << "[runtime] downloads still running " << kDownloadCancelWait.InSeconds()
               << " s after their cancel at quit";
  }
}

void RunLoginFinishOnce() {
  base::Closure& closure = LoginFinishClosure();
  if (closure.is_null())
    return;
  base::Closure step = closure;
  closure.Reset();
  step.Run();
}

}  // namespace

void InitQtDpiSettings() {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void InitializePlatformEnvironmentOnLoginFinish() {
  if (!LoginFinishClosure().is_null())
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE, base::Bind(&RunLoginFinishOnce));
}

void ResetLoginFinishStepForTesting() {
  LoginFinishClosure() = base::Bind(&InitializePlatformEnvironmentOnLoginFinishMac);
}

void StopClientThreadsAtExit() {
  static bool stopped = false;
  if (stopped || !LumoraMainLoop::GetInstance())
    return;
  stopped = true;
  LOG(WARNING) << "[runtime] stop client threads";
  CancelDownloadsInFlight();
  // Each thread finishes the task it runs and the tasks queued before this
  // one, then waits for the process to end: nothing of it runs while the
  // exit handlers do.
  // The events live as long as the process.
  static base::WaitableEvent* const never = new base::WaitableEvent(
      base::WaitableEvent::ResetPolicy::MANUAL, base::WaitableEvent::InitialState::NOT_SIGNALED);
  static base::WaitableEvent* held_events[LumoraThread::ID_COUNT] = {};
  for (int id = LumoraThread::ID_COUNT - 1; id > LumoraThread::UI; --id) {
    base::WaitableEvent* held = held_events[id] = new base::WaitableEvent(
        base::WaitableEvent::ResetPolicy::MANUAL, base::WaitableEvent::InitialState::NOT_SIGNALED);
    if (!LumoraThread::PostTask(static_cast<LumoraThread::ID>(id), FROM_HERE,
                                base::Bind(&HoldThreadUntilExit, base::Unretained(held),
                                           base::Unretained(never)))) {
      continue;
    }
    if (!held->TimedWait(kThreadStopWait)) {
      LOG(ERROR) << "[runtime] " << LumoraThread::GetThreadName(id)
                 << " still busy after " << kThreadStopWait.InSeconds() << " s at quit";
    }
  }
  LOG(WARNING) << "[runtime] client threads stopped";
}

void InitializePlatformEnvironmentOnLoginFinishMac() {
  LOG(WARNING) << "login finish" << ", vid:" << login::GetCurrentLoginVid()
               << ", gid:" << login::GetCurrentLoginGid()
               << ", corpId:" << login::GetCurrentLoginCorpId();
  macvigilo::startVigilo();
}

ZuvApplication::ZuvApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  base::CommandLine::Init(argc, argv);
  ParseRunArgs(argc, argv);
}

ZuvApplication::~ZuvApplication() {
  LOG(WARNING) << "~ZuvApplication";
  UnRegistMacNoti();
  // Windows a quit left open go before the application whose widgets they
  // use, while the meeting service they deregister from is still there:
  // the meeting window (a quit does not close it) with its controller and
  // panels, the joiner that made it, then the hidden start-up window,
  // which is never closed.
  if (join_in_meeting_)
    delete join_in_meeting_->window();
  join_in_meeting_.reset();
  delete main_window_.data();
}

void ZuvApplication::ParseRunArgs(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const zuv::RunArg arg = zuv::ClassifyRunArg(argv[i] ? argv[i] : "");
    switch (arg.kind) {
      case zuv::RunArg::Kind::kServerPort:
        LOG(WARNING) << "para mac server port:" << arg.value;
        ipc::setServerPortName(arg.value);
        break;
      case zuv::RunArg::Kind::kLaunchCommand:
        launch_command_ = arg.value;
        break;
      case zuv::RunArg::Kind::kWarmup:
        LOG(WARNING) << "trigger warmup";
        is_warmup_ = true;
        QTimer::singleShot(kWarmupQuitMs, Qt::PreciseTimer, this, [] {
          LOG(WARNING) << "warmup end, force quit";
          QCoreApplication::quit();
        });
        break;
      case zuv::RunArg::Kind::kAutomation:
        // The environment holds the script; a program started without the
        // switch never reads it.
        if (!automation_) {
          automation_ = new zuv::ZuvMeetingAutomation(
              zuv::MeetingAutomationScript::FromEnvironment(QProcessEnvironment::systemEnvironment()), this);
        }
        break;
      case zuv::RunArg::Kind::kOther:
        break;
    }
  }
}

void ZuvApplication::RunStitches() {
  InitCrossPlatformSDK();
}

void ZuvApplication::InitCrossPlatformSDK() {
  LOG(WARNING) << "[runtime] InitCrossPlatformSDK BEGIN";
  const std::string launch_command = std::move(launch_command_);
  launch_command_.clear();

  LOG(WARNING) << "[runtime] lumoraRuntime->Initialize";
  MainThreadDelegate().reset(new LumoraMainDelegate());
  lumoraRuntime = LumoraRuntime::Create();
  heart_beat_pump_ = std::make_unique<HeartBeatPump>(this);
  lumoraRuntime->SetProcessType(0);
  lumoraRuntime->Initialize(MainThreadDelegate().get());

  LOG(WARNING) << "[runtime] Run()!!!!!!!!!!! with version:" << GetMyVersionMac();
  lumoraRuntime->Run();

  join_in_meeting_ = std::make_unique<JoinInMeeting>(this);

  // Every profile's service registry makes the talk and meeting services
  // through this factory, so it is installed before the profiles exist.
  businiss::InstallBusinessServices(base::FilePath(kSignallingSettingsFile));

  LOG(WARNING) << "[runtime] lumora::Application::GetInstance()->Init()";
  lumora::Application::GetInstance()->Init();

  LOG(WARNING) << "[runtime] InitDocker";
  if (SettingManager* settings = lumora::Application::GetInstance()->GetSettingManager())
    settings->SelectDockerID(std::string());

  LOG(WARNING) << "[runtime] DoCommandLineRequest";
  DoCommandLineRequest(launch_command);

  LOG(WARNING) << "[runtime] heart_beat_pump_->Init()";
  heart_beat_pump_->Init();

  LOG(WARNING) << "[runtime] installNativeEventFilter";
  installNativeEventFilter(this);

  LOG(WARNING) << "[runtime] InitApplication";
  InitStyleSheet();

  LOG(WARNING) << "[runtime] ShowMainWindow";
  main_window_ = new zuv::ZuvMainWindow();
  main_window_->setAttribute(Qt::WA_DeleteOnClose);

  RegistMacNoti();
  LOG(WARNING) << "[runtime] InitCrossPlatformSDK END";
}

void ZuvApplication::OnLogin() {
  is_logged_in_ = true;
  if (is_warmup_) {
    LOG(WARNING) << "mac warmup, quit process";
    QuitProcess(true);
    return;
  }
  InitializePlatformEnvironmentOnLoginFinish();
  if (!pending_launch_task_.is_null()) {
    LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                           base::Bind(&ZuvApplication::RunPendingLaunchTask, AsWeakPtr()));
  }
}

void ZuvApplication::RunPendingLaunchTask() {
  if (pending_launch_task_.is_null())
    return;
  // Cleared before it runs: a launch command runs at most once.
  base::Closure task = pending_launch_task_;
  pending_launch_task_.Reset();
  task.Run();
}

void ZuvApplication::OnLogout() {
  is_logged_in_ = false;
}

void ZuvApplication::OnDisconnected() {
  const bool in_meeting = join_in_meeting_ && join_in_meeting_->IsWorking();
  switch (disconnect_rule_.OnDisconnected(HasLumoraProcess(), in_meeting)) {
    case zuv::DisconnectRule::Outcome::kQuitMainClientGone:
      LOG(WARNING) << "[runtime] OnDisconnected & NO Lumora process exist";
      QuitProcess(false);
      break;
    case zuv::DisconnectRule::Outcome::kStayInMeeting:
      LOG(WARNING) << "[runtime] OnDisconnected & In Meeting No Quit";
      break;
    case zuv::DisconnectRule::Outcome::kTolerated:
      LOG(WARNING) << "[runtime] OnDisconnected & Not in any Meeting";
      break;
    case zuv::DisconnectRule::Outcome::kQuit:
      LOG(WARNING) << "[runtime] OnDisconnected & Not in any Meeting";
      LOG(WARNING) << "[runtime] OnDisconnected & Not in any Meeting"
                   << ", count:" << disconnect_rule_.count();
      QuitProcess(true);
      break;
  }
}

bool ZuvApplication::HasLumoraProcess() {
  return ipc::hasMacQdxProcess();
}

void ZuvApplication::OnCloseWindow() {
  QuitProcess(true);
}

void ZuvApplication::OnPCLogout() {
  QuitProcess(true);
}

void ZuvApplication::QuitProcessMac() {
  QuitProcess(true);
}

void ZuvApplication::QuitProcess(bool /*main_client_alive*/) {
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&ZuvApplication::DoQuit, AsWeakPtr()));
}

void ZuvApplication::DoQuit() {
  if (!join_in_meeting_) {
    FinishQuit();
    return;
  }
  join_in_meeting_->TryLeaveMeeting();
  // The leave travels on thread 7: the process ends once the room answered
  // it (or a short wait passed), else it would end before the leave is sent.
  join_in_meeting_->RunWhenLeft(base::Bind(&ZuvApplication::FinishQuit, AsWeakPtr()));
}

void ZuvApplication::FinishQuit() {
  IPCLoop::GetInstance()->Stop();
  QCoreApplication::quit();
}

void ZuvApplication::InitStyleSheet() {
  if (zuv::ApplyApplicationStyle(this))
    LOG(WARNING) << "InitStyleSheet -dark.qss Initialize the style successfully.";
  else
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
}

void ZuvApplication::InitApplication() {
  InitStyleSheet();
}

void ZuvApplication::ShowMainWindow() {
  main_window_ = new zuv::ZuvMainWindow();
  main_window_->setAttribute(Qt::WA_DeleteOnClose);
}

void ZuvApplication::InitDocker(const std::string& docker) {
  if (SettingManager* settings = lumora::Application::GetInstance()->GetSettingManager())
    settings->SelectDockerID(docker);
}

std::string ZuvApplication::GetMyVersion() {
  return GetMyVersionMac();
}

bool ZuvApplication::nativeEventFilter(const QByteArray& /*event_type*/,
                                       void* /*message*/,
                                       long* /*result*/) {
  return false;
}

bool ZuvApplication::ParseCommandLine(std::string& /*text*/) {
  return true;
}

bool ZuvApplication::MakeUniqueProc(const std::string& /*text*/) {
  return true;
}

bool ZuvApplication::WaitToBeUniqueProc() {
  return true;
}

bool ZuvApplication::TryHungRebornProcInThere() {
  return true;
}

void ZuvApplication::RebornProc() {}

void ZuvApplication::SignalRebornProc() {}

void ZuvApplication::CommunicateToSpawnedProcess(const std::string& /*text*/) {}
