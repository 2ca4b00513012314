#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"

#include <memory>

#include "base/files/file_path.h"
#include "base/values.h"
#include "common/utility/settings_file.h"

bool ParseVoipLinkEndpoint(const std::string& json_text, VoipLinkEndpoint* out, std::string* error) {
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  const base::DictionaryValue* settings = root.get();

  VoipLinkEndpoint endpoint;
  const base::Value* host = nullptr;
  if (!settings->GetWithoutPathExpansion("voip_long_link_host", &host)) {
    *error = "missing setting \"voip_long_link_host\"";
    return false;
  }
  if (!host->is_string() || host->GetString().empty() || !settings_file::IsHostText(host->GetString())) {
    *error = "setting \"voip_long_link_host\" must be a host name or an address literal";
    return false;
  }
  endpoint.host = host->GetString();

  const base::Value* port = nullptr;
  if (settings->GetWithoutPathExpansion("voip_long_link_port", &port)) {
    if (!port->is_int() || port->GetInt() < 1 || port->GetInt() > 65535) {
      *error = "setting \"voip_long_link_port\" must be a whole number from 1 to 65535";
      return false;
    }
    endpoint.port = static_cast<uint16_t>(port->GetInt());
  }
  *out = endpoint;
  return true;
}

bool LoadVoipLinkEndpoint(const base::FilePath& path, VoipLinkEndpoint* out, std::string* error) {
  return settings_file::Load(
      path, "voip link settings",
      [out](const std::string& text, std::string* reason) { return ParseVoipLinkEndpoint(text, out, reason); },
      error);
}
