/*
 * Turns a JSON settings text into a checked HttpDnsSettings and publishes it process-wide. Parsing
 * fills a local object and copies it out only when every check has passed. Installing swaps a
 * shared pointer atomically, so a reader that already holds the old settings keeps them alive. The
 * GAP host is published the same way in a slot of its own, while the CGI host is derived on each
 * call from the CGI endpoint setting.
 */
#include "network/http_dns_settings.h"

#include <openssl/crypto.h>

#include <atomic>
#include <utility>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/values.h"
#include "common/utility/settings_file.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_mock_connection.h"

namespace network {

namespace {

constexpr size_t kServiceKeySize = 8;
constexpr size_t kMaxServers = 8;

// OPENSSL_cleanse is used because the compiler may drop a plain memset on memory that is about to
// be freed. The string keeps its length; an empty one has no byte to clear.
void Wipe(std::string* text) {
  if (!text->empty())
    OPENSSL_cleanse(&(*text)[0], text->size());
}

// Bytes of 0x80 and above fail too: as signed char they are negative and so below 0x20, as
// unsigned they exceed 0x7e.
bool IsPrintableAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}

// An absent optional host returns true with |out| untouched, so it keeps its empty default; a
// present one is still checked.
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
  if (!value->is_string() || !settings_file::IsHostText(value->GetString()) ||
      (required && value->GetString().empty())) {
    *error = std::string("setting \"") + name + "\" must be a host name or host:port";
    return false;
  }
  *out = value->GetString();
  return true;
}

// Allocated once and never deleted, so it stays usable by threads still running at process exit.
// Reach the pointer through std::atomic_load and std::atomic_store only; a plain read beside a
// store would be a data race.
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

// Written out by hand so the old key is wiped before the assignment, which may free or reuse its
// buffer. A field added to the struct must be added here too. Without the self check the wipe
// would zero the very key about to be copied.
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
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  const base::DictionaryValue* dict = root.get();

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
    // The range is checked as int, before the cast: 70000 narrowed to uint16_t would pass as 4464.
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
  return settings_file::Load(
      path, "httpdns settings",
      [out](const std::string& text, std::string* reason) { return ParseHttpDnsSettings(text, out, reason); },
      error);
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

// The loaded pointer lives to the end of the full expression, so the string is copied before a
// concurrent SetGapServerHost can release it.
std::string GetGapServerHost() {
  return *std::atomic_load(&GapServerHost());
}

// For "h:8443" the colon at index 1 gives "h". For a bracketed literal with its "]" at index 8,
// substr(1, 7) keeps the seven characters between the brackets; an unclosed bracket gives an empty
// string.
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
