#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"

#include <memory>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"

namespace {

// The settings file holds a few kilobytes of keys and endpoints.
constexpr size_t kMaxSettingsFileSize = 1 << 20;
// A DNS name is at most 253 characters; literals are shorter.
constexpr size_t kMaxHostLength = 253;

bool IsHostText(const std::string& text) {
  if (text.empty() || text.size() > kMaxHostLength)
    return false;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                         (u >= '0' && u <= '9') || u == '.' || u == '-' || u == ':' || u == '_';
    if (!allowed)
      return false;
  }
  return true;
}

}  // namespace

bool ParseVoipLinkEndpoint(const std::string& json_text, VoipLinkEndpoint* out, std::string* error) {
  int code = 0;
  std::string message;
  std::unique_ptr<base::Value> root =
      base::JSONReader::ReadAndReturnError(json_text, base::JSON_PARSE_RFC, &code, &message);
  if (!root) {
    *error = "not valid JSON (" + message + ")";
    return false;
  }
  const base::DictionaryValue* settings = nullptr;
  if (!root->GetAsDictionary(&settings)) {
    *error = "not a JSON object";
    return false;
  }

  VoipLinkEndpoint endpoint;
  const base::Value* host = nullptr;
  if (!settings->GetWithoutPathExpansion("voip_long_link_host", &host)) {
    *error = "missing setting \"voip_long_link_host\"";
    return false;
  }
  if (!host->is_string() || !IsHostText(host->GetString())) {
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
  std::string text;
  std::string reason;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxSettingsFileSize)) {
    reason = "cannot read the file (missing, unreadable or over 1 MiB)";
  } else if (ParseVoipLinkEndpoint(text, out, &reason)) {
    return true;
  }
  *error = "voip link settings " + path.value() + ": " + reason;
  LOG(ERROR) << *error;
  return false;
}
