#include "protocol/task/cgi_endpoint_settings.h"

#include <string>

#include "base/files/file_path.h"
#include "gtest/gtest.h"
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

}  // namespace
}  // namespace network
