// Placeholder of the launch command's handling, until it lands (see
// README.md): the command is decoded and kept until an account is logged
// in, as it will be, but its settings (proxy, flags, docker, language) are
// not applied and its meeting action is only logged.

#include "base/bind.h"
#include "base/logging.h"
#include "logic/appcmd/launch_command.h"
#include "main/zuv_application.h"
#include "model/current_login.h"

int ZuvApplication::DoCommandLineRequest(const std::string& text) {
  if (text.empty())
    return 0;
  const voipapp::CmdInfo command = appcmd::DecodeLaunchCommand(text);
  const base::Closure task =
      base::Bind(&ZuvApplication::RunLaunchTask, AsWeakPtr(), command);
  const uint64_t vid = login::GetCurrentLoginVid();
  if (vid != 0 && vid == command.sender_info().vid()) {
    task.Run();
  } else {
    pending_launch_task_ = task;
  }
  return 0;
}

void ZuvApplication::RunLaunchTask(const voipapp::CmdInfo& command) {
  if (command.ByteSizeLong() == 0) {
    LOG(ERROR) << "DoCommandLineRequest ParseFromString failed";
    return;
  }
  DoProcessCommandInfo(command);
}

void ZuvApplication::DoProcessCommandInfo(const voipapp::CmdInfo& command) {
  LOG(WARNING) << "[logic] DoProcessCommandInfo:" << appcmd::LaunchCommandLogText(command);
  LOG(WARNING) << "[logic] meeting actions of launch commands are not in this build";
}
