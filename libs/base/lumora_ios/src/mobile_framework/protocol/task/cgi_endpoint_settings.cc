#include "protocol/task/cgi_endpoint_settings.h"

#include <cctype>
#include <memory>
#include <mutex>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/values.h"
#include "common/utility/settings_file.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"

namespace network {

namespace {

constexpr size_t kProxyUserDigits = 4;
constexpr size_t kProxyPasswordLength = 8;

std::mutex& AccountMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// Null while no account is installed.
std::unique_ptr<CgiSocksProxyAccount>& InstalledAccount() {
  static std::unique_ptr<CgiSocksProxyAccount>* account = new std::unique_ptr<CgiSocksProxyAccount>();
  return *account;
}

// Empty while the settings name no report host.
std::string& InstalledReportHost() {
  static std::string* host = new std::string();
  return *host;
}

bool ReadText(const base::DictionaryValue& settings,
              const char* name,
              std::string* out,
              std::string* error) {
  const base::Value* value = nullptr;
  if (!settings.GetWithoutPathExpansion(name, &value) || !value->GetAsString(out) || out->empty()) {
    *error = std::string("setting \"") + name + "\" must be a non-empty text";
    return false;
  }
  return true;
}

}  // namespace

bool ParseCgiEndpointSettings(const std::string& json_text,
                              CgiEndpointSettings* out,
                              std::string* error) {
  std::unique_ptr<base::DictionaryValue> root = settings_file::ParseObject(json_text, error);
  if (!root)
    return false;
  const base::DictionaryValue* settings = root.get();
  CgiEndpointSettings parsed;
  if (!ReadText(*settings, "cgi_server_host", &parsed.cgi_server_host, error))
    return false;
  // The host goes into every CGI URL: nothing that could end the authority.
  if (!settings_file::IsHostText(parsed.cgi_server_host)) {
    *error = "setting \"cgi_server_host\" must be a host name or address, with an optional port";
    return false;
  }
  if (settings->HasKey("cgi_socks5_proxy_host")) {
    CgiSocksProxyAccount& proxy = parsed.socks_proxy;
    if (!ReadText(*settings, "cgi_socks5_proxy_host", &proxy.host, error))
      return false;
    if (!settings_file::IsHostText(proxy.host)) {
      *error = "setting \"cgi_socks5_proxy_host\" must be a host name or address";
      return false;
    }
    if (settings->HasKey("cgi_socks5_proxy_port")) {
      int port = 0;
      if (!settings->GetInteger("cgi_socks5_proxy_port", &port) || port < 1 || port > 65535) {
        *error = "setting \"cgi_socks5_proxy_port\" must be a number from 1 to 65535";
        return false;
      }
      proxy.port = static_cast<uint16_t>(port);
    }
    if (!ReadText(*settings, "cgi_socks5_proxy_user", &proxy.user_name, error))
      return false;
    if (proxy.user_name.size() != kProxyUserDigits ||
        !std::all_of(proxy.user_name.begin(), proxy.user_name.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
      *error = "setting \"cgi_socks5_proxy_user\" must be 4 digits";
      return false;
    }
    if (!ReadText(*settings, "cgi_socks5_proxy_password", &proxy.password, error))
      return false;
    if (proxy.password.size() != kProxyPasswordLength) {
      *error = "setting \"cgi_socks5_proxy_password\" must be 8 characters";
      return false;
    }
    parsed.has_socks_proxy = true;
  }
  if (settings->HasKey("report_service_host")) {
    if (!ReadText(*settings, "report_service_host", &parsed.report_service_host, error))
      return false;
    // The host goes into the upload URL, as the CGI host does.
    if (!settings_file::IsHostText(parsed.report_service_host)) {
      *error = "setting \"report_service_host\" must be a host name or address, with an optional port";
      return false;
    }
  }
  if (settings->HasKey("trusted_roots_file") &&
      !ReadText(*settings, "trusted_roots_file", &parsed.trusted_roots_file, error))
    return false;
  *out = std::move(parsed);
  return true;
}

bool LoadCgiEndpointSettings(const base::FilePath& path,
                             CgiEndpointSettings* out,
                             std::string* error) {
  CgiEndpointSettings parsed;
  if (!settings_file::Load(
          path, "CGI endpoint settings",
          [&parsed](const std::string& text, std::string* reason) {
            return ParseCgiEndpointSettings(text, &parsed, reason);
          },
          error))
    return false;
  if (!parsed.trusted_roots_file.empty()) {
    const base::FilePath roots_path = path.DirName().Append(parsed.trusted_roots_file);
    std::string pem_text;
    if (!base::ReadFileToStringWithMaxSize(roots_path, &pem_text, settings_file::kMaxFileSize) ||
        !SplitPemCertificates(pem_text, &parsed.trusted_roots)) {
      *error = "CGI endpoint settings " + path.value() +
               ": setting \"trusted_roots_file\" must name a readable PEM file of certificates";
      LOG(ERROR) << *error;
      return false;
    }
  }
  *out = std::move(parsed);
  return true;
}

bool SplitPemCertificates(const std::string& text, std::vector<std::string>* pems) {
  static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
  static const char kEnd[] = "-----END CERTIFICATE-----";
  std::vector<std::string> found;
  size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string::npos) {
    const size_t end = text.find(kEnd, at);
    if (end == std::string::npos)
      return false;
    const size_t stop = end + sizeof(kEnd) - 1;
    found.push_back(text.substr(at, stop - at) + "\n");
    at = stop;
  }
  if (found.empty())
    return false;
  *pems = std::move(found);
  return true;
}

void InstallCgiEndpointSettings(const CgiEndpointSettings& settings) {
  SetCgiServerHost(settings.cgi_server_host);
  std::lock_guard<std::mutex> lock(AccountMutex());
  InstalledReportHost() = settings.report_service_host;
  if (settings.has_socks_proxy)
    InstalledAccount().reset(new CgiSocksProxyAccount(settings.socks_proxy));
  else
    InstalledAccount().reset();
  if (!settings.trusted_roots.empty())
    InstallTrustedRoots(settings.trusted_roots);
}

std::string GetInstalledReportServiceHost() {
  std::lock_guard<std::mutex> lock(AccountMutex());
  return InstalledReportHost();
}

bool GetCgiSocksProxyAccount(CgiSocksProxyAccount* out) {
  std::lock_guard<std::mutex> lock(AccountMutex());
  if (!InstalledAccount())
    return false;
  *out = *InstalledAccount();
  return true;
}

}  // namespace network
