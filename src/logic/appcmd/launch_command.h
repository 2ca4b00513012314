// The launch command: the main client hands this program a serialized
// voipapp::CmdInfo as standard Base64 text, after the argument prefix
// "MAC_LAUNCH_MEETING_INFO=" at start or as the object of a notification
// while it runs. This file turns that text back into the message and gives
// the form in which a command may be logged.
//
//   appcmd::LaunchCommandStatus status;
//   voipapp::CmdInfo command = appcmd::DecodeLaunchCommand(text, &status);
//   if (command.ByteSizeLong() > 0)
//     LOG(INFO) << "command: " << appcmd::LaunchCommandLogText(command);
//
// Plain functions without state; callable on any thread.

#ifndef LOGIC_APPCMD_LAUNCH_COMMAND_H_
#define LOGIC_APPCMD_LAUNCH_COMMAND_H_

#include <string>
#include <string_view>

#include "voip_app.pb.h"

namespace appcmd {

enum class LaunchCommandStatus {
  kOk,
  // The text is not standard, padded Base64.
  kNotBase64,
  // The decoded bytes are not a serialized CmdInfo.
  kNotCmdInfo,
};

// Decodes |text|. Text that is not Base64 is logged as "failed to base64
// decode" and gives an empty command. Bytes that do not parse are logged as
// "failed to deserialize " and give what the parser read before it stopped.
// The text itself is never logged: it holds the proxy credentials.
// |status| may be null.
voipapp::CmdInfo DecodeLaunchCommand(std::string_view text,
                                     LaunchCommandStatus* status = nullptr);

// One line of text form for the log. The proxy user name and password are
// left out, and the meeting ticket (|sdkbuffer|) shows only its length: it
// admits its holder to the room.
std::string LaunchCommandLogText(const voipapp::CmdInfo& command);

}  // namespace appcmd

#endif  // LOGIC_APPCMD_LAUNCH_COMMAND_H_
