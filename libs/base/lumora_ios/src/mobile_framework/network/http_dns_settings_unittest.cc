/*
 * Checks the settings from parsing through loading to installing, and the cutting of the port from
 * the CGI host. The parsing and loading tests fill local objects, while the installation and CGI
 * host tests write process-wide state. Those two put the empty value back at their end, since
 * other tests in the same process read the same state.
 */
#include "network/http_dns_settings.h"

#include "network/http_mock_connection.h"

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"

namespace {

using network::HttpDnsSettings;

// The port differs from the default 80, so a parser that skipped it would be noticed. "extra" is a
// setting the parser does not know and must ignore, and the two call hosts are left out to show
// that optional hosts stay empty.
constexpr char kValid[] = R"({
  "httpdns_service_key": "Lm7dns#2",
  "httpdns_servers": ["127.0.0.2", "127.0.0.3"],
  "httpdns_server_port": 8053,
  "httpdns_bgp_host": "127.0.0.1:8443",
  "mail_host": "mail.lumora.invalid",
  "extra": 1
})";

TEST(HttpDnsSettingsTest, ReadsEverySetting) {
  HttpDnsSettings settings;
  std::string error;
  ASSERT_TRUE(network::ParseHttpDnsSettings(kValid, &settings, &error)) << error;
  EXPECT_EQ("Lm7dns#2", settings.service_key);
  EXPECT_EQ((std::vector<std::string>{"127.0.0.2", "127.0.0.3"}), settings.servers);
  EXPECT_EQ(8053, settings.server_port);
  EXPECT_EQ("127.0.0.1:8443", settings.bgp_host);
  EXPECT_EQ("mail.lumora.invalid", settings.mail_host);
  EXPECT_EQ("", settings.call_short_link_host);
}

// The path comes from the LUMORA_HTTPDNS_TEST_SETTINGS macro. A find result of 0 means the text
// starts with the loopback prefix; a later position or npos fails.
TEST(HttpDnsSettingsTest, TheRepositoryTestFileStaysOnLoopback) {
  HttpDnsSettings settings;
  std::string error;
  ASSERT_TRUE(network::LoadHttpDnsSettings(base::FilePath(LUMORA_HTTPDNS_TEST_SETTINGS),
                                           &settings, &error))
      << error;
  EXPECT_EQ(80, settings.server_port);
  for (const std::string& server : settings.servers)
    EXPECT_EQ(0u, server.find("127.0.0.")) << server;
  EXPECT_EQ(0u, settings.bgp_host.find("127.0.0.")) << settings.bgp_host;
}

// After the two texts that are no JSON object, each case breaks one setting and expects its name
// in the error. The key ending in an escaped newline has the right length, as JSON decodes the
// escape to one character (7 + 1 = 8), so it is the printable check that refuses it.
TEST(HttpDnsSettingsTest, BadSettingsAreNamedNeverShown) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "not a JSON object"},
      {"{", "not valid JSON"},
      {R"({"httpdns_servers": ["127.0.0.2"], "httpdns_bgp_host": "h"})", "httpdns_service_key"},
      {R"({"httpdns_service_key": "short", "httpdns_servers": ["127.0.0.2"],
           "httpdns_bgp_host": "h"})",
       "httpdns_service_key"},
      {R"({"httpdns_service_key": "Lm7dns#\n", "httpdns_servers": ["127.0.0.2"],
           "httpdns_bgp_host": "h"})",
       "httpdns_service_key"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": [],
           "httpdns_bgp_host": "h"})",
       "httpdns_servers"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["::1"],
           "httpdns_bgp_host": "h"})",
       "httpdns_servers"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["dns.example"],
           "httpdns_bgp_host": "h"})",
       "httpdns_servers"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["127.0.0.2"],
           "httpdns_server_port": 70000, "httpdns_bgp_host": "h"})",
       "httpdns_server_port"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["127.0.0.2"]})",
       "httpdns_bgp_host"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["127.0.0.2"],
           "httpdns_bgp_host": "h/evil?x="})",
       "httpdns_bgp_host"},
      {R"({"httpdns_service_key": "Lm7dns#2", "httpdns_servers": ["127.0.0.2"],
           "httpdns_bgp_host": "h", "mail_host": "a b"})",
       "mail_host"},
  };
  for (const Case& c : cases) {
    HttpDnsSettings settings;
    // A marker that shows an early write to |out|: most of the inputs have no mail_host, so
    // copying a half-parsed result would replace it with an empty string.
    settings.mail_host = "unchanged";
    std::string error;
    EXPECT_FALSE(network::ParseHttpDnsSettings(c.json, &settings, &error)) << c.json;
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_EQ(std::string::npos, error.find("Lm7dns")) << error;
    EXPECT_EQ("unchanged", settings.mail_host);
  }
}

TEST(HttpDnsSettingsTest, AMissingFileIsLoggedWithItsPath) {
  ScopedLogCapture log;
  HttpDnsSettings settings;
  std::string error;
  EXPECT_FALSE(network::LoadHttpDnsSettings(base::FilePath("/nonexistent/httpdns.json"),
                                            &settings, &error));
  // The words before the path are the label LoadHttpDnsSettings passes to settings_file::Load.
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "httpdns settings /nonexistent/httpdns.json"));
}

TEST(HttpDnsSettingsTest, InstalledSettingsAreSharedAndNullRestoresTheEmptyOnes) {
  // Holds only while no earlier test in this process has left settings installed.
  EXPECT_TRUE(network::GetHttpDnsSettings()->servers.empty());
  auto settings = std::make_shared<HttpDnsSettings>();
  settings->mail_host = "mail.lumora.invalid";
  network::InstallHttpDnsSettings(settings);
  EXPECT_EQ("mail.lumora.invalid", network::GetHttpDnsSettings()->mail_host);
  network::InstallHttpDnsSettings(nullptr);
  // An ASSERT, so that a null pointer ends the test before the next line dereferences it.
  ASSERT_NE(nullptr, network::GetHttpDnsSettings());
  EXPECT_EQ("", network::GetHttpDnsSettings()->mail_host);
}

// The bracketed and the bare form of one IPv6 literal must give the same name: brackets mark where
// a port may follow, while several colons without brackets mean there is no port to cut.
TEST(HttpDnsSettingsTest, TheCgiHostIsResolvedWithoutItsPort) {
  const struct {
    const char* setting;
    const char* host;
  } cases[] = {
      {"cgi.lumora.invalid", "cgi.lumora.invalid"},
      {"cgi.lumora.invalid:8443", "cgi.lumora.invalid"},
      {"127.0.0.1:8080", "127.0.0.1"},
      {"[fd00::1]:8443", "fd00::1"},
      {"fd00::1", "fd00::1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    network::SetCgiServerHost(c.setting);
    EXPECT_EQ(c.host, network::HttpDnsCgiHost()) << c.setting;
  }
  network::SetCgiServerHost("");
}

}  // namespace
