// The deployment's HTTP DNS settings: the service key that enciphers the
// queried names, the built-in HTTP DNS servers, the resource host of the
// server list, and the service hosts whose addresses are kept fresh. Two of
// those come from their own settings: the framework CGI host from the CGI
// endpoint settings (network::SetCgiServerHost, read with HttpDnsCgiHost())
// and the GAP host from the GAP settings (SetGapServerHost). The
// values are the deployment's; they come from a settings file read at
// start-up, never from the source:
//
//   network::HttpDnsSettings settings;
//   std::string error;
//   if (network::LoadHttpDnsSettings(path, &settings, &error))
//     network::InstallHttpDnsSettings(
//         std::make_shared<const network::HttpDnsSettings>(std::move(settings)));
//   const std::string& mail = network::GetHttpDnsSettings()->mail_host;
//
// The settings file is one JSON object:
//   "httpdns_service_key"   8 printable ASCII characters, the DES key
//   "httpdns_servers"       1 to 8 IPv4 literals, in order of preference
//   "httpdns_server_port"   optional, 1 to 65535; 80 when absent
//   "httpdns_bgp_host"      host, or host:port, serving the server list
//   "mail_host", "call_short_link_host",
//   "call_long_link_host"   the other service hosts (names; may be empty)
// Other settings in the file are ignored. The repository's test values,
// all on 127.0.0.x, are in http_dns_settings.test.json beside this file.
//
// Threading: the installed settings are immutable and shared; installing
// and reading may happen on any thread.

#ifndef NETWORK_HTTP_DNS_SETTINGS_H_
#define NETWORK_HTTP_DNS_SETTINGS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class FilePath;
}  // namespace base

namespace network {

struct HttpDnsSettings final {
  HttpDnsSettings();
  HttpDnsSettings(const HttpDnsSettings& other);
  HttpDnsSettings& operator=(const HttpDnsSettings& other);
  // Wipes the service key.
  ~HttpDnsSettings();

  std::string service_key;
  std::vector<std::string> servers;
  uint16_t server_port = 80;
  std::string bgp_host;
  std::string mail_host;
  std::string call_short_link_host;
  std::string call_long_link_host;
};

// Reads the settings from JSON text. On failure |out| is unchanged and
// |error| says which setting is missing or malformed, never its value.
bool ParseHttpDnsSettings(const std::string& json_text,
                          HttpDnsSettings* out,
                          std::string* error);

// ParseHttpDnsSettings on the file's contents; failures also name the file
// and are logged at ERROR.
bool LoadHttpDnsSettings(const base::FilePath& path,
                         HttpDnsSettings* out,
                         std::string* error);

// The settings used from now on; null restores the empty settings.
void InstallHttpDnsSettings(std::shared_ptr<const HttpDnsSettings> settings);
// Never null: empty settings (no key, no server, no host) until installed.
std::shared_ptr<const HttpDnsSettings> GetHttpDnsSettings();

// The framework CGI host without its port: the name HTTP DNS resolves.
std::string HttpDnsCgiHost();

// The GAP long connection's host, set when the GAP settings are installed;
// empty until then.
void SetGapServerHost(const std::string& host);
std::string GetGapServerHost();

}  // namespace network

#endif  // NETWORK_HTTP_DNS_SETTINGS_H_
