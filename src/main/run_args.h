// The launch arguments that the main client passes to this program.
//
//   lumora-meeting MAC_SERVER_PORT=<port name> [MAC_LAUNCH_MEETING_INFO=<Base64>]
//                  [warmup_child_app] [--automation]
//
// The two markers may stand anywhere inside an argument: the value is the
// text after the marker's first occurrence. "warmup_child_app" and
// "--automation" count only as whole arguments. "--automation" lets the
// demo's and the tests' drivers act (ui/main/zuv_meeting_automation.h);
// nothing else turns them on.
//
//   zuv::RunArg arg = zuv::ClassifyRunArg("x=MAC_LAUNCH_MEETING_INFO=QUJD");
//   // arg.kind == RunArg::Kind::kLaunchCommand, arg.value == "QUJD"
//
// Plain functions without state; callable on any thread.

#ifndef MAIN_RUN_ARGS_H_
#define MAIN_RUN_ARGS_H_

#include <string>

namespace zuv {

extern const char kServerPortArg[];     // "MAC_SERVER_PORT="
extern const char kLaunchCommandArg[];  // "MAC_LAUNCH_MEETING_INFO="
extern const char kWarmupArg[];         // "warmup_child_app"
extern const char kAutomationArg[];     // "--automation"

struct RunArg {
  enum class Kind {
    kOther,          // ignored
    kServerPort,     // value: the main client's server port name
    kLaunchCommand,  // value: the Base64 launch command
    kWarmup,         // no value
    kAutomation,     // no value
  };
  Kind kind = Kind::kOther;
  std::string value;
};

// The first rule that matches, in this order: server port, launch command,
// warm-up, automation. An argument holding both markers is a server port argument.
RunArg ClassifyRunArg(const std::string& arg);

// Whether any argument equals "warmup_child_app" exactly; false for an
// argc of 0 or less.
bool IsWarmupApp(int argc, const char* const* argv);

}  // namespace zuv

#endif  // MAIN_RUN_ARGS_H_
