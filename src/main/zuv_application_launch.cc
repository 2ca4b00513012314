// The application members that apply a launch command and route its
// meeting action.

#include "base/bind.h"
#include "base/logging.h"
#include "common/runtime/application.h"
#include "logic/appcmd/launch_command.h"
#include "logic/voiptalk/meeting/service/businiss_service_impl.h"
#include "logic/voiptalk/voipsdk/talk_service.h"
#include "main/launch_settings.h"
#include "main/zuv_application.h"
#include "model/current_login.h"
#include "utils/ipc/ipc_commands.h"
#include "utils/ipc/ipc_loop.h"
#include "utils/join_meeting/join_in_meeting.h"

namespace {

constexpr char kWindowShowCommand[] = "lumora_meetingAppWindowShow";

SettingManager* AppSettingManager() {
  lumora::Application* app = lumora::Application::GetInstance();
  return app ? app->GetSettingManager() : nullptr;
}

}  // namespace

// Start-up passes its stored argument here even when none was given; the empty text returns early
// and leaves a waiting task untouched.
int ZuvApplication::DoCommandLineRequest(const std::string& text) {
  return HandleLaunchCommand(text, LaunchOrigin::kCommandLine);
}

// Splits a command in two: flags and catalogue take effect here, while the meeting action becomes
// a closure that runs now or waits in pending_launch_task_ for OnLogin.
int ZuvApplication::HandleLaunchCommand(const std::string& text, LaunchOrigin origin) {
  if (text.empty())
    return 0;
  const voipapp::CmdInfo command = appcmd::DecodeLaunchCommand(text);
  // The program's traffic follows the proxy and docker, so a command from
  // the IPC link moves it only once its action is accepted to run.
  const bool settings_wait = origin == LaunchOrigin::kMainClientLink;
  if (command.ByteSizeLong() > 0) {
    if (!settings_wait)
      zuv::ApplyLaunchNetworkSettings(command, AppSettingManager());
    zuv::ApplyLaunchFlags(command);
    const std::string catalogue = zuv::LaunchCatalogue(command);
    if (!catalogue.empty())
      InstallCatalogue(catalogue);
  }

  // The closure holds its own copy of the command, so it can outlive this call, and a weak
  // pointer, so it does nothing once the application is gone. Binding settings_wait tells the
  // later run whether the network settings are still due.
  const base::Closure task =
      base::Bind(&ZuvApplication::RunLaunchTask, AsWeakPtr(), command, settings_wait);
  const uint64_t vid = login::GetCurrentLoginVid();
  // The zero test keeps a command without a sender vid, which reads as 0, from matching when the
  // current login vid is 0 too.
  if (vid != 0 && vid == command.sender_info().vid()) {
    task.Run();
  } else {
    if (!pending_launch_task_.is_null())
      LOG(WARNING) << "[logic] a newer launch command replaces the waiting one";
    pending_launch_task_ = task;
  }
  return 0;
}

void ZuvApplication::InstallCatalogue(const std::string& path) {
  // A failed load returns before the assignment below, so installed_catalogue_ only ever names a
  // file that loaded.
  if (!translator_.load(QString::fromStdString(path), QString(), QString(), QStringLiteral(""))) {
    LOG(ERROR) << "[logic] cannot load the catalogue " << path;
    return;
  }
  installTranslator(&translator_);
  installed_catalogue_ = path;
}

void ZuvApplication::RunLaunchTask(const voipapp::CmdInfo& command, bool apply_network_settings) {
  // An empty command gets this far because HandleLaunchCommand skips its settings but still makes
  // a task for it.
  if (command.ByteSizeLong() == 0) {
    LOG(ERROR) << "DoCommandLineRequest ParseFromString failed";
    return;
  }
  // Done ahead of the session update and the meeting action, so both find the new proxy and docker
  // in place.
  if (apply_network_settings)
    zuv::ApplyLaunchNetworkSettings(command, AppSettingManager());
  // A command-line docker was selected earlier, in HandleLaunchCommand, but the talk session is
  // refreshed only here, when the action runs.
  if (command.config().has_docker_name()) {
    if (talk::TalkService* talk = businiss::GetTalkService())
      talk->UpdateSessionInfo();
  }
  DoProcessCommandInfo(command);
}

void ZuvApplication::DoProcessCommandInfo(const voipapp::CmdInfo& command) {
  // The proxy account and the room ticket stay out of the log.
  LOG(WARNING) << "[logic] DoProcessCommandInfo:" << appcmd::LaunchCommandLogText(command);
  // Sent before the joiner check and the choice below, so the window request goes out even when no
  // meeting action follows. The empty callback means the reply is not handled.
  IPCCommands::GetInstance()->CommonIPCCommand(
      kWindowShowCommand, IPCLoop::GetInstance()->CreateNewRequestJSONData(),
      IPCCommands::ReplyCallback());
  // InitCrossPlatformSDK creates the joiner before it handles the command line; keep that order,
  // or a task run at once would end here.
  if (!join_in_meeting_) {
    LOG(ERROR) << "[logic] DoProcessCommandInfo before start-up, no meeting joiner";
    return;
  }
  switch (zuv::ChooseLaunchRoad(command)) {
    case zuv::LaunchRoad::kJoin:
      join_in_meeting_->JoiningInImmediately(command);
      break;
    case zuv::LaunchRoad::kCreateThenJoin:
      join_in_meeting_->JoiningInAfterCreation(command);
      break;
    case zuv::LaunchRoad::kNone:
      break;
  }
}
