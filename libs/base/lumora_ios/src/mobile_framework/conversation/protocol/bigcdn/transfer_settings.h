// The file transfer's deployment settings, from "transfer_settings.json"
// beside the program (read at start-up like the other server settings):
//
//   "bigcdn_port"   optional; the big CDN's HTTPS port, 1 to 65535
//                   (443 when absent)
//
// Other settings in the file (the stand-ins write their host and paths
// there) are ignored.
//
//   TransferSettings settings;
//   std::string error;
//   if (LoadTransferSettings(path, &settings, &error))
//     InstallTransferSettings(settings);
//
// Threading: any thread.

#ifndef CONVERSATION_PROTOCOL_BIGCDN_TRANSFER_SETTINGS_H_
#define CONVERSATION_PROTOCOL_BIGCDN_TRANSFER_SETTINGS_H_

#include <cstdint>
#include <string>

namespace base {
class FilePath;
}  // namespace base

namespace conversation {
namespace protocol {

struct TransferSettings {
  uint16_t bigcdn_port = 443;
};

// On failure |out| is unchanged and |error| names the setting.
bool ParseTransferSettings(const std::string& json_text, TransferSettings* out, std::string* error);
bool LoadTransferSettings(const base::FilePath& path, TransferSettings* out, std::string* error);
void InstallTransferSettings(const TransferSettings& settings);

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BIGCDN_TRANSFER_SETTINGS_H_
