#include "profile/app_common.h"

#include "gtest/gtest.h"
#include "login/login_util.h"

namespace app_common_unittest {
namespace {

TEST(AppCommonTest, OnlyHttpAndSocks5ProxiesAreKept) {
  const struct {
    int32_t type;
    bool kept;
  } kCases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {-1, false}};
  app_common::AppCommon app;
  for (const auto& c : kCases) {
    app_common::ProxyInfo proxy;
    proxy.server = "127.0.0.5";
    proxy.port = 1080;
    proxy.user_name = "user";
    proxy.password = "pass";
    proxy.type = c.type;
    app.SetProxyInfo(proxy);
    const app_common::ProxyInfo* kept = app.GetProxyInfo();
    ASSERT_EQ(c.kept, kept != nullptr) << "type " << c.type;
    if (kept) {
      EXPECT_EQ("127.0.0.5", kept->server);
      EXPECT_EQ(1080, kept->port);
      EXPECT_EQ("user", kept->user_name);
      EXPECT_EQ("pass", kept->password);
      EXPECT_EQ(c.type, kept->type);
    }
  }
}

TEST(AppCommonTest, DefaultsAndFlags) {
  app_common::AppCommon app;
  EXPECT_FALSE(app.IsPublicVersion());
  EXPECT_EQ("", app.GetDockerName());
  EXPECT_FALSE(app.IsDebugMode());
  EXPECT_EQ(nullptr, app.GetProxyInfo());
  app.SetPublicVersion(5);
  app.SetDockerName("dock-3");
  app.SetDebugMode(true);
  EXPECT_TRUE(app.IsPublicVersion());
  EXPECT_EQ("dock-3", app.GetDockerName());
  EXPECT_TRUE(app.IsDebugMode());
}

TEST(AppCommonTest, VersionTextIsShortDotBuild) {
  EXPECT_EQ("3.1.2.1234", app_common::AppCommon::VersionFrom("3.1.2", "1234"));
  EXPECT_EQ("4.1.0", app_common::AppCommon::VersionFrom("4.1", "x"));
  EXPECT_EQ("4.1.77", app_common::AppCommon::VersionFrom("4.1", "77abc"));
}

// The process-wide text is set before main from the build's values.
TEST(AppCommonTest, TheProcessVersionIsTheBuildVersion) {
  const std::string version = app_common::AppCommon::GetInstance()->GetAppVersion();
  EXPECT_EQ(app_common::AppCommon::VersionFrom(LUMORA_TEST_SHORT_VERSION, LUMORA_TEST_BUILD_NUMBER),
            version);
  EXPECT_EQ(version, LoginUtil::GetAppVersion());
}

}  // namespace
}  // namespace app_common_unittest
