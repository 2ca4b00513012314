#include "network/http_dns_settings.h"

#include <openssl/crypto.h>

#include <atomic>
#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_mock_connection.h"

namespace network {

namespace {

constexpr size_t kServiceKeySize = 8;
constexpr size_t kMaxServers = 8;
// A settings file is a few hundred bytes; refuse anything much larger.
constexpr size_t kMaxSettingsFileSize = 1 << 20;

void Wipe(std::string* text) {
  if (!text->empty())
    OPENSSL_cleanse(&(*text)[0], text->size());
}

bool IsPrintableAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}

// A host name or host:port without anything a URL would read otherwise.
bool IsHostText(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok)
      return false;
  }
  return true;
}

bool ReadHost(const base::DictionaryValue& settings,
              const char* name,
              bool required,
              std::string* out,
              std::string* error) {
  const base::Value* value = nullptr;
  if (!settings.GetWithoutPathExpansion(name, &value)) {
    if (!required)
      return true;
    *error = std::string("missing setting \"") + name + "\"";
    return false;
  }
  if (!value->is_string() || !IsHostText(value->GetString()) ||
      (required && value->GetString().empty())) {
    *error = std::string("setting \"") + name + "\" must be a host name or host:port";
    return false;
  }
  *out = value->GetString();
  return true;
}

std::shared_ptr<const std::string>& GapServerHost() {
  static std::shared_ptr<const std::string>* host =
      new std::shared_ptr<const std::string>(std::make_shared<const std::string>());
  return *host;
}

std::shared_ptr<const HttpDnsSettings>& InstalledSettings() {
  static std::shared_ptr<const HttpDnsSettings>* installed =
      new std::shared_ptr<const HttpDnsSettings>(std::make_shared<const HttpDnsSettings>());
  return *installed;
}

}  // namespace

HttpDnsSettings::HttpDnsSettings() = default;
HttpDnsSettings::HttpDnsSettings(const HttpDnsSettings& other) = default;

HttpDnsSettings& HttpDnsSettings::operator=(const HttpDnsSettings& other) {
  if (this == &other)
    return *this;
  Wipe(&service_key);
  service_key = other.service_key;
  servers = other.servers;
  server_port = other.server_port;
  bgp_host = other.bgp_host;
  mail_host = other.mail_host;
  call_short_link_host = other.call_short_link_host;
  call_long_link_host = other.call_long_link_host;
  return *this;
}

HttpDnsSettings::~HttpDnsSettings() {
  Wipe(&service_key);
}

bool ParseHttpDnsSettings(const std::string& json_text,
                          HttpDnsSettings* out,
                          std::string* error) {
  int code = 0;
  std::string message;
  std::unique_ptr<base::Value> root =
      base::JSONReader::ReadAndReturnError(json_text, base::JSON_PARSE_RFC, &code, &message);
  if (!root) {
    *error = "not valid JSON (" + message + ")";
    return false;
  }
  const base::DictionaryValue* dict = nullptr;
  if (!root->GetAsDictionary(&dict)) {
    *error = "not a JSON object";
    return false;
  }

  HttpDnsSettings settings;
  const base::Value* value = nullptr;
  if (!dict->GetWithoutPathExpansion("httpdns_service_key", &value) || !value->is_string() ||
      value->GetString().size() != kServiceKeySize || !IsPrintableAscii(value->GetString())) {
    *error = "setting \"httpdns_service_key\" must be 8 printable ASCII characters";
    return false;
  }
  settings.service_key = value->GetString();

  const base::ListValue* servers = nullptr;
  if (!dict->GetWithoutPathExpansion("httpdns_servers", &value) || !value->is_list() ||
      !value->GetAsList(&servers) || servers->empty() || servers->GetSize() > kMaxServers) {
    *error = "setting \"httpdns_servers\" must be a list of 1 to 8 IPv4 addresses";
    return false;
  }
  for (const auto& server : *servers) {
    if (!server->is_string() || GetIPType(server->GetString()) != EIPType_IPv4) {
      *error = "setting \"httpdns_servers\" must be a list of 1 to 8 IPv4 addresses";
      return false;
    }
    settings.servers.push_back(server->GetString());
  }

  if (dict->GetWithoutPathExpansion("httpdns_server_port", &value)) {
    if (!value->is_int() || value->GetInt() < 1 || value->GetInt() > 65535) {
      *error = "setting \"httpdns_server_port\" must be a port from 1 to 65535";
      return false;
    }
    settings.server_port = static_cast<uint16_t>(value->GetInt());
  }

  if (!ReadHost(*dict, "httpdns_bgp_host", true, &settings.bgp_host, error) ||
      !ReadHost(*dict, "mail_host", false, &settings.mail_host, error) ||
      !ReadHost(*dict, "call_short_link_host", false, &settings.call_short_link_host, error) ||
      !ReadHost(*dict, "call_long_link_host", false, &settings.call_long_link_host, error)) {
    return false;
  }
  *out = settings;
  return true;
}

bool LoadHttpDnsSettings(const base::FilePath& path, HttpDnsSettings* out, std::string* error) {
  std::string text;
  std::string reason;
  if (!base::ReadFileToStringWithMaxSize(path, &text, kMaxSettingsFileSize)) {
    reason = "cannot read the file (missing, unreadable or over 1 MiB)";
  } else if (ParseHttpDnsSettings(text, out, &reason)) {
    Wipe(&text);
    return true;
  }
  Wipe(&text);
  *error = "httpdns settings " + path.value() + ": " + reason;
  LOG(ERROR) << *error;
  return false;
}

void InstallHttpDnsSettings(std::shared_ptr<const HttpDnsSettings> settings) {
  if (!settings)
    settings = std::make_shared<const HttpDnsSettings>();
  std::atomic_store(&InstalledSettings(), std::move(settings));
}

std::shared_ptr<const HttpDnsSettings> GetHttpDnsSettings() {
  return std::atomic_load(&InstalledSettings());
}

void SetGapServerHost(const std::string& host) {
  std::atomic_store(&GapServerHost(), std::make_shared<const std::string>(host));
}

std::string GetGapServerHost() {
  return *std::atomic_load(&GapServerHost());
}

std::string HttpDnsCgiHost() {
  const std::string host = GetCgiServerHost();
  if (!host.empty() && host[0] == '[') {
    const size_t end = host.find(']');
    return end == std::string::npos ? std::string() : host.substr(1, end - 1);
  }
  const size_t colon = host.find(':');
  // One colon is host:port; more is a bare IPv6 literal.
  if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos)
    return host.substr(0, colon);
  return host;
}

}  // namespace network
