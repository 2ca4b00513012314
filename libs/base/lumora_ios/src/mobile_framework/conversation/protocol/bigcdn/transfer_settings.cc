/*
 * Turns JSON text into a checked settings struct, either directly or through the file loader's
 * callback; the port is handed on only when the caller installs that struct.
 */
#include "conversation/protocol/bigcdn/transfer_settings.h"

#include <memory>

#include "base/values.h"
#include "common/utility/settings_file.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_piece_task.h"

namespace conversation {
namespace protocol {

bool ParseTransferSettings(const std::string& json_text, TransferSettings* out, std::string* error) {
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  // Starts from the defaults, so an absent key gives 443 whatever |out| held before.
  TransferSettings parsed;
  const base::Value* port = nullptr;
  if (root->GetWithoutPathExpansion("bigcdn_port", &port)) {
    // The type test must precede GetInt(); the range test keeps the 16-bit cast below from
    // wrapping, as 65536 would become 0.
    if (!port->is_int() || port->GetInt() < 1 || port->GetInt() > 65535) {
      *error = "setting \"bigcdn_port\" must be a number from 1 to 65535";
      return false;
    }
    parsed.bigcdn_port = static_cast<uint16_t>(port->GetInt());
  }
  *out = parsed;
  return true;
}

bool LoadTransferSettings(const base::FilePath& path, TransferSettings* out, std::string* error) {
  return settings_file::Load(
      path, "transfer settings",
      [out](const std::string& text, std::string* reason) {
        return ParseTransferSettings(text, out, reason);
      },
      error);
}

void InstallTransferSettings(const TransferSettings& settings) {
  // The range is not checked again here.
  SetBigCdnPort(settings.bigcdn_port);
}

}  // namespace protocol
}  // namespace conversation
