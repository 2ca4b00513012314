#include "protocol/task/cgi_endpoint_settings.h"

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"

namespace network {
namespace {

std::string Settings(const std::string& extra) {
  return "{\"cgi_server_host\": \"127.0.0.3:9443\"" + extra + "}";
}

const char kProxy[] =
    ", \"cgi_socks5_proxy_host\": \"127.0.0.4\", \"cgi_socks5_proxy_user\": \"0042\","
    " \"cgi_socks5_proxy_password\": \"s3cret!!\"";

TEST(CgiEndpointSettingsTest, TheRepositoryTestValuesPointAtLoopback) {
  CgiEndpointSettings settings;
  std::string error;
  ASSERT_TRUE(LoadCgiEndpointSettings(base::FilePath(LUMORA_CGI_TEST_ENDPOINTS), &settings, &error))
      << error;
  EXPECT_EQ(0u, settings.cgi_server_host.find("127.0.0."));
  ASSERT_TRUE(settings.has_socks_proxy);
  EXPECT_EQ(0u, settings.socks_proxy.host.find("127.0.0."));
}

TEST(CgiEndpointSettingsTest, ProxyPortDefaultsTo443AndInstallReplacesTheAccount) {
  CgiEndpointSettings settings;
  std::string error;
  ASSERT_TRUE(ParseCgiEndpointSettings(Settings(kProxy), &settings, &error)) << error;
  EXPECT_EQ(443, settings.socks_proxy.port);
  InstallCgiEndpointSettings(settings);
  EXPECT_EQ("127.0.0.3:9443", GetCgiServerHost());
  CgiSocksProxyAccount account;
  ASSERT_TRUE(GetCgiSocksProxyAccount(&account));
  EXPECT_EQ("0042", account.user_name);
  EXPECT_EQ("s3cret!!", account.password);

  ASSERT_TRUE(ParseCgiEndpointSettings(Settings(""), &settings, &error)) << error;
  InstallCgiEndpointSettings(settings);
  EXPECT_FALSE(GetCgiSocksProxyAccount(&account)) << "settings without a proxy remove the account";
  SetCgiServerHost("");
}

TEST(CgiEndpointSettingsTest, MalformedSettingsAreRefusedByName) {
  const struct {
    const char* what;
    std::string text;
    const char* setting;
  } cases[] = {
      {"not JSON", "{", "JSON"},
      {"not an object", "[1]", "object"},
      {"no host", "{}", "cgi_server_host"},
      {"host that ends the authority", "{\"cgi_server_host\": \"evil.test/x?\"}", "cgi_server_host"},
      {"port out of range", Settings(std::string(kProxy) + ", \"cgi_socks5_proxy_port\": 70000"),
       "cgi_socks5_proxy_port"},
      {"user not 4 digits",
       Settings(", \"cgi_socks5_proxy_host\": \"127.0.0.4\", \"cgi_socks5_proxy_user\": \"12a4\","
                " \"cgi_socks5_proxy_password\": \"s3cret!!\""),
       "cgi_socks5_proxy_user"},
      {"password not 8 characters",
       Settings(", \"cgi_socks5_proxy_host\": \"127.0.0.4\", \"cgi_socks5_proxy_user\": \"0042\","
                " \"cgi_socks5_proxy_password\": \"short!!\""),
       "cgi_socks5_proxy_password"},
      {"report host that ends the authority", Settings(", \"report_service_host\": \"r.test/x?\""),
       "report_service_host"},
      {"empty report host", Settings(", \"report_service_host\": \"\""), "report_service_host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CgiEndpointSettings settings;
    settings.cgi_server_host = "unchanged";
    std::string error;
    EXPECT_FALSE(ParseCgiEndpointSettings(c.text, &settings, &error));
    EXPECT_NE(std::string::npos, error.find(c.setting)) << error;
    EXPECT_EQ(std::string::npos, error.find("short!!")) << "no secret in the error";
    EXPECT_EQ("unchanged", settings.cgi_server_host);
  }
}

TEST(CgiEndpointSettingsTest, TheReportHostIsInstalledBesideTheCgiHost) {
  CgiEndpointSettings settings;
  std::string error;
  ASSERT_TRUE(ParseCgiEndpointSettings(Settings(", \"report_service_host\": \"127.0.0.1:8443\""),
                                       &settings, &error))
      << error;
  EXPECT_EQ("127.0.0.1:8443", settings.report_service_host);
  InstallCgiEndpointSettings(settings);
  EXPECT_EQ("127.0.0.1:8443", GetInstalledReportServiceHost());
  ASSERT_TRUE(ParseCgiEndpointSettings(Settings(""), &settings, &error)) << error;
  InstallCgiEndpointSettings(settings);
  EXPECT_EQ("", GetInstalledReportServiceHost());
}

// The roots file is read beside the settings file; its certificates replace
// the built-in roots once installed, and a file without one is refused.
TEST(CgiEndpointSettingsTest, TrustedRootsFileReplacesTheBuiltInRoots) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const std::string first = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  const std::string second = "-----BEGIN CERTIFICATE-----\nBBBB\n-----END CERTIFICATE-----\n";
  const std::string roots_text = "# test authority\n" + first + "junk between\n" + second;
  ASSERT_TRUE(base::WriteFile(dir.GetPath().Append("roots.pem"), roots_text.data(),
                              static_cast<int>(roots_text.size())));
  const std::string cut_text = "-----BEGIN CERTIFICATE-----\nAAAA\n";
  ASSERT_TRUE(base::WriteFile(dir.GetPath().Append("cut.pem"), cut_text.data(),
                              static_cast<int>(cut_text.size())));
  auto write_settings = [&](const std::string& roots_file) {
    const std::string text = Settings(", \"trusted_roots_file\": \"" + roots_file + "\"");
    const base::FilePath path = dir.GetPath().Append("cgi_endpoints.json");
    EXPECT_TRUE(base::WriteFile(path, text.data(), static_cast<int>(text.size())));
    return path;
  };

  CgiEndpointSettings settings;
  std::string error;
  ASSERT_TRUE(LoadCgiEndpointSettings(write_settings("roots.pem"), &settings, &error)) << error;
  EXPECT_EQ(std::vector<std::string>({first, second}), settings.trusted_roots);
  InstallCgiEndpointSettings(settings);
  EXPECT_EQ(settings.trusted_roots, GetTrustedRootCertificates());

  for (const char* bad : {"missing.pem", "cut.pem"}) {
    SCOPED_TRACE(bad);
    CgiEndpointSettings refused;
    EXPECT_FALSE(LoadCgiEndpointSettings(write_settings(bad), &refused, &error));
    EXPECT_NE(std::string::npos, error.find("trusted_roots_file")) << error;
    EXPECT_TRUE(refused.trusted_roots.empty());
  }

  InstallTrustedRoots({});
  EXPECT_EQ(GetBuiltinRootCertificates(), GetTrustedRootCertificates());
  SetCgiServerHost("");
}

}  // namespace
}  // namespace network
