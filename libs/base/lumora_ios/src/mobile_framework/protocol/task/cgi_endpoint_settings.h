// The CGI endpoints the program is given instead of built with: the host of
// the framework CGIs and the SOCKS5 proxy account of the tasks that ask for
// one. They come from a settings file read at start-up, like the other
// server settings:
//
//   network::CgiEndpointSettings settings;
//   std::string error;
//   if (!network::LoadCgiEndpointSettings(path, &settings, &error))
//     return false;  // |error| names the file and the setting, no secret
//   network::InstallCgiEndpointSettings(settings);
//
// The settings file is one JSON object:
//   "cgi_server_host"            host or host:port of the framework CGIs
//   "cgi_socks5_proxy_host"      optional; with it the proxy account:
//   "cgi_socks5_proxy_port"      1 to 65535; 443 when absent
//   "cgi_socks5_proxy_user"      4 digits
//   "cgi_socks5_proxy_password"  8 characters
//   "report_service_host"        optional; host or host:port of the meeting
//                                report service the statistics batches go to
//   "trusted_roots_file"         optional; a PEM file of the CA certificates
//                                that TLS connections trust in place of the
//                                built-in roots (a deployment with its own
//                                authority), relative to the settings file
// Other settings in the file are ignored. The repository's test values, all
// on 127.0.0.x, are in cgi_endpoints.test.json beside this file.
//
// Threading: installing and reading may happen on any thread.

#ifndef PROTOCOL_TASK_CGI_ENDPOINT_SETTINGS_H_
#define PROTOCOL_TASK_CGI_ENDPOINT_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace base {
class FilePath;
}  // namespace base

namespace network {

struct CgiSocksProxyAccount {
  std::string host;
  uint16_t port = 443;
  std::string user_name;
  std::string password;
};

struct CgiEndpointSettings {
  std::string cgi_server_host;
  bool has_socks_proxy = false;
  CgiSocksProxyAccount socks_proxy;
  std::string report_service_host;
  // As named in the file; Load reads it into |trusted_roots|.
  std::string trusted_roots_file;
  std::vector<std::string> trusted_roots;
};

// Reads the settings from JSON text. On failure |out| is unchanged and
// |error| says which setting is missing or malformed.
bool ParseCgiEndpointSettings(const std::string& json_text,
                              CgiEndpointSettings* out,
                              std::string* error);
// Reads the file (at most 1 MiB) and the roots file it names (at most
// 1 MiB, at least one certificate); a failure is also logged.
bool LoadCgiEndpointSettings(const base::FilePath& path,
                             CgiEndpointSettings* out,
                             std::string* error);
// Makes the CGI host the process's (network::SetCgiServerHost), the
// report host the one GetInstalledReportServiceHost answers and the
// proxy account the one GetCgiSocksProxyAccount answers; settings without
// a proxy remove any earlier account. Roots that were read are installed
// (InstallTrustedRoots).
void InstallCgiEndpointSettings(const CgiEndpointSettings& settings);
// The certificates of a PEM text, each as its own PEM block; false when
// it holds none or a block is cut off.
bool SplitPemCertificates(const std::string& text, std::vector<std::string>* pems);
// The installed proxy account; false when none is.
bool GetCgiSocksProxyAccount(CgiSocksProxyAccount* out);
// The installed report service host; empty when the settings named none.
std::string GetInstalledReportServiceHost();

}  // namespace network

#endif  // PROTOCOL_TASK_CGI_ENDPOINT_SETTINGS_H_
