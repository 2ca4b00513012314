// Where the VoIP long link connects: the signalling service's long-connection
// host and its port. Both are settings, read from the same settings file as
// the signalling keys (voip_key_material.h), which ignores them:
//
//   "voip_long_link_host"  host name or address literal, required
//   "voip_long_link_port"  1 to 65535, 80 when absent
//
//   VoipLinkEndpoint endpoint;
//   std::string error;
//   if (!LoadVoipLinkEndpoint(settings_path, &endpoint, &error))
//     return false;  // |error| names the file and the setting
//   tcp->SetEndpoint(endpoint);
//
// Threading: plain functions and a plain value; any thread.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_LINK_SETTINGS_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_LINK_SETTINGS_H_

#include <cstdint>
#include <string>

namespace base {
class FilePath;
}  // namespace base

struct VoipLinkEndpoint final {
  static constexpr uint16_t kDefaultPort = 80;

  std::string host;
  uint16_t port = kDefaultPort;
};

// Reads the two settings from JSON text. On failure |out| is unchanged and
// |error| says which setting is missing or malformed.
bool ParseVoipLinkEndpoint(const std::string& json_text, VoipLinkEndpoint* out, std::string* error);

// ParseVoipLinkEndpoint on the file's contents; failures also name the file
// and are logged at ERROR.
bool LoadVoipLinkEndpoint(const base::FilePath& path, VoipLinkEndpoint* out, std::string* error);

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_VOIP_LINK_SETTINGS_H_
