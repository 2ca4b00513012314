/*
 * Sorts launch arguments by fixed texts: the two markers are searched for inside an argument, the
 * two switches are compared whole.
 */
#include "main/run_args.h"

#include <string.h>

namespace zuv {

const char kServerPortArg[] = "MAC_SERVER_PORT=";
const char kLaunchCommandArg[] = "MAC_LAUNCH_MEETING_INFO=";
const char kWarmupArg[] = "warmup_child_app";
const char kAutomationArg[] = "--automation";

namespace {

// The text after the first occurrence of |marker| in |arg|; false when
// |marker| does not occur.
bool TextAfter(const std::string& arg, const char* marker, std::string* value) {
  // For "x=MAC_SERVER_PORT=abc" the marker is at 2 and 16 long, so the value starts at 18: "abc".
  const size_t at = arg.find(marker);
  if (at == std::string::npos)
    return false;
  *value = arg.substr(at + strlen(marker));
  return true;
}

}  // namespace

// The value is written only on a marker match, so switches and unknown arguments return it empty.
RunArg ClassifyRunArg(const std::string& arg) {
  RunArg result;
  if (TextAfter(arg, kServerPortArg, &result.value)) {
    result.kind = RunArg::Kind::kServerPort;
  } else if (TextAfter(arg, kLaunchCommandArg, &result.value)) {
    result.kind = RunArg::Kind::kLaunchCommand;
  } else if (arg == kWarmupArg) {
    result.kind = RunArg::Kind::kWarmup;
  } else if (arg == kAutomationArg) {
    result.kind = RunArg::Kind::kAutomation;
  }
  return result;
}

bool IsWarmupApp(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    // Null entries are skipped, as strcmp must not be given one.
    if (argv[i] && strcmp(argv[i], kWarmupArg) == 0)
      return true;
  }
  return false;
}

}  // namespace zuv
