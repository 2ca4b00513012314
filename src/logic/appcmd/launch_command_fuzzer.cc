// libFuzzer target: any text as a launch command, as the main client (or
// anyone who can start the program) may hand it over, through the decoding
// and the log form of what decodes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/logging.h"
#include "logic/appcmd/launch_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  appcmd::LaunchCommandStatus status;
  const voipapp::CmdInfo command =
      appcmd::DecodeLaunchCommand(std::string_view(reinterpret_cast<const char*>(data), size), &status);
  appcmd::LaunchCommandLogText(command);
  return 0;
}
