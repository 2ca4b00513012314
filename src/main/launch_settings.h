// The process settings a launch command carries, and the road its meeting
// action takes.
//
// Settings: the public-build and debug flags and the UI language take
// effect when the command arrives; the network proxy and the server
// environment ("docker") take effect once the command is accepted (see
// ZuvApplication::DoCommandLineRequest), because they redirect where the
// program's traffic goes.
//
//   zuv::ApplyLaunchFlags(command);
//   std::string catalogue = zuv::LaunchCatalogue(command);  // "" for none
//   ...
//   zuv::ApplyLaunchNetworkSettings(command, settings);
//   switch (zuv::ChooseLaunchRoad(command)) { ... }
//
// Threading: client thread 0.

#ifndef MAIN_LAUNCH_SETTINGS_H_
#define MAIN_LAUNCH_SETTINGS_H_

#include <string>

class SettingManager;

namespace voipapp {
class CmdInfo;
}

namespace zuv {

// The Qt resource paths of the two catalogues.
extern const char kCatalogueSimpleChinese[];
extern const char kCatalogueTraditionalChinese[];

// The catalogue the command asks for: zh_CN for language 1, zh_HK for 2,
// none ("") for any other language, and zh_CN when the command has no
// config or its config no language (both logged).
std::string LaunchCatalogue(const voipapp::CmdInfo& command);

// The public-build flag (whenever a config is present) and the debug flag
// (when set in the command).
void ApplyLaunchFlags(const voipapp::CmdInfo& command);

// The proxy (when present; kept only for HTTP and SOCKS5, cleared by any
// other type) and the docker name (when present: selected in |settings|,
// which may be null, and kept).
void ApplyLaunchNetworkSettings(const voipapp::CmdInfo& command, SettingManager* settings);

enum class LaunchRoad {
  // Add the user to the meeting, then join it.
  kJoin,
  // Create the meeting, then join it.
  kCreateThenJoin,
  // Nothing beyond showing the window.
  kNone,
};

// The first rule that holds: force_use_add joins; cmd_type 0 with an empty
// sdkbuffer and meeting type 1 creates first; a meeting id joins.
LaunchRoad ChooseLaunchRoad(const voipapp::CmdInfo& command);

}  // namespace zuv

#endif  // MAIN_LAUNCH_SETTINGS_H_
