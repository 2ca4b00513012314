#include "logic/voiptalk/voipsdk/protoctask/voip_link_settings.h"

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace {

TEST(VoipLinkSettingsTest, ReadsHostAndPort) {
  struct Case {
    const char* json;
    bool ok;
    const char* host;
    uint16_t port;
    const char* error_part;
  };
  const Case cases[] = {
      {R"({"voip_long_link_host": "127.0.0.5"})", true, "127.0.0.5", 80, ""},
      {R"({"voip_long_link_host": "link.example.test", "voip_long_link_port": 8080,
           "voip_rsa_exponent": "010001"})",
       true, "link.example.test", 8080, ""},
      {R"({"voip_long_link_port": 80})", false, "", 0, "missing setting \"voip_long_link_host\""},
      {R"({"voip_long_link_host": ""})", false, "", 0, "voip_long_link_host"},
      {R"({"voip_long_link_host": "a b"})", false, "", 0, "voip_long_link_host"},
      {R"({"voip_long_link_host": "h/../x"})", false, "", 0, "voip_long_link_host"},
      {R"({"voip_long_link_host": 5})", false, "", 0, "voip_long_link_host"},
      {R"({"voip_long_link_host": "h", "voip_long_link_port": 0})", false, "", 0, "voip_long_link_port"},
      {R"({"voip_long_link_host": "h", "voip_long_link_port": 65536})", false, "", 0, "voip_long_link_port"},
      {R"({"voip_long_link_host": "h", "voip_long_link_port": "80"})", false, "", 0, "voip_long_link_port"},
      {R"([1, 2])", false, "", 0, "not a JSON object"},
      {R"({"voip_long_link_host": )", false, "", 0, "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    VoipLinkEndpoint endpoint;
    endpoint.host = "unchanged";
    std::string error;
    EXPECT_EQ(c.ok, ParseVoipLinkEndpoint(c.json, &endpoint, &error));
    if (c.ok) {
      EXPECT_EQ(c.host, endpoint.host);
      EXPECT_EQ(c.port, endpoint.port);
    } else {
      EXPECT_EQ("unchanged", endpoint.host);
      EXPECT_NE(std::string::npos, error.find(c.error_part)) << error;
    }
  }
}

TEST(VoipLinkSettingsTest, LoadNamesTheFile) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append("voip_settings.json");
  VoipLinkEndpoint endpoint;
  std::string error;
  EXPECT_FALSE(LoadVoipLinkEndpoint(path, &endpoint, &error));
  EXPECT_NE(std::string::npos, error.find(path.value()));

  const std::string text = R"({"voip_long_link_host": "127.0.0.7", "voip_long_link_port": 443})";
  ASSERT_EQ(static_cast<int>(text.size()), base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  ASSERT_TRUE(LoadVoipLinkEndpoint(path, &endpoint, &error)) << error;
  EXPECT_EQ("127.0.0.7", endpoint.host);
  EXPECT_EQ(443, endpoint.port);
}

}  // namespace
