// What a launch command sets and which road it takes.

#include "main/launch_settings.h"

#include <string>

#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "main/test/virtual_threads.h"
#include "profile/app_common.h"
#include "setting/setting_manager.h"
#include "network/proxy_info.h"
#include "voip_app.pb.h"

namespace zuv {
namespace {

// Builds a command with the four values ChooseLaunchRoad compares besides force_use_add; the cases
// that need that flag set it afterwards.
voipapp::CmdInfo Meeting(uint32_t cmd_type, uint64_t id, uint32_t type, const std::string& sdkbuffer) {
  voipapp::CmdInfo command;
  command.set_cmd_type(cmd_type);
  voipapp::MeetingInfo* meeting = command.mutable_meeting_info();
  meeting->set_meeting_id(id);
  meeting->set_meeting_type(type);
  meeting->set_sdkbuffer(sdkbuffer);
  return command;
}

// Several cases satisfy more than one rule, so the order of the rules is tested too: Meeting(0,
// 880001, 1, "") fits both the create rule and the id rule and must create, while the same command
// with an sdkbuffer fails the create rule and joins by its id.
TEST(LaunchRoadTest, TheFirstRuleThatHoldsChoosesTheRoad) {
  struct Case {
    const char* name;
    voipapp::CmdInfo command;
    LaunchRoad road;
  };
  voipapp::CmdInfo forced = Meeting(0, 0, 1, "");
  forced.mutable_meeting_info()->set_force_use_add(true);
  voipapp::CmdInfo forced_with_id = Meeting(7, 55, 2, "ticket");
  forced_with_id.mutable_meeting_info()->set_force_use_add(true);
  // Has cmd_type 0 but no meeting info. The getter then returns the default message, with id 0 and
  // type 0, so no rule holds.
  voipapp::CmdInfo no_meeting;
  no_meeting.set_cmd_type(0);
  const Case cases[] = {
      {"force_use_add wins over the create shape, even with id 0", forced, LaunchRoad::kJoin},
      {"force_use_add with any other field", forced_with_id, LaunchRoad::kJoin},
      {"start now without ticket creates", Meeting(0, 0, 1, ""), LaunchRoad::kCreateThenJoin},
      {"start now without ticket creates whatever the id", Meeting(0, 880001, 1, ""),
       LaunchRoad::kCreateThenJoin},
      {"a ticket with an id joins", Meeting(0, 880001, 1, "ticket"), LaunchRoad::kJoin},
      {"a ticket without an id does nothing", Meeting(0, 0, 1, "ticket"), LaunchRoad::kNone},
      {"another command kind with id 0 does nothing", Meeting(1, 0, 1, ""), LaunchRoad::kNone},
      {"another command kind with an id joins", Meeting(1, 880001, 1, ""), LaunchRoad::kJoin},
      {"booked for later with an id joins", Meeting(0, 880001, 2, ""), LaunchRoad::kJoin},
      {"an unknown meeting type with an id joins", Meeting(0, 880001, 9, ""), LaunchRoad::kJoin},
      {"no meeting info takes no road", no_meeting, LaunchRoad::kNone},
      {"an empty command takes no road", voipapp::CmdInfo(), LaunchRoad::kNone},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure inside the loop, which would otherwise show only the line
    // shared by the whole table.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.road, ChooseLaunchRoad(c.command));
  }
}

// Presence and value of the language are separate columns because LaunchCatalogue tells them
// apart: a missing language gives zh_CN, a present 0 gives no catalogue.
TEST(LaunchCatalogueTest, LanguageChoosesTheCatalogue) {
  struct Case {
    const char* name;
    bool config;
    bool language_present;
    uint32_t language;
    std::string catalogue;
  };
  const Case cases[] = {
      {"simple Chinese", true, true, 1, kCatalogueSimpleChinese},
      {"traditional Chinese", true, true, 2, kCatalogueTraditionalChinese},
      {"English keeps the source texts", true, true, 0, ""},
      {"an unknown language keeps the source texts", true, true, 7, ""},
      {"a config without language", true, false, 0, kCatalogueSimpleChinese},
      {"no config", false, false, 0, kCatalogueSimpleChinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    voipapp::CmdInfo command;
    // Setting one field creates the config message, so this gives a config that is present but has
    // no language. The "no config" case skips both conditions and leaves has_config() false.
    if (c.config)
      command.mutable_config()->set_is_public_ver(0);
    if (c.language_present)
      command.mutable_config()->set_language(c.language);
    EXPECT_EQ(c.catalogue, LaunchCatalogue(command));
  }
}

// AppCommon is one object for the whole process, so the constructor clears the proxy and the
// docker name, and the destructor clears the proxy again; otherwise a test could see what an
// earlier one left. The public and debug flags are not reset here: a test has to set them before
// it checks them.
class LaunchSettingsTest : public shell_test::VirtualThreadsTest {
 protected:
  LaunchSettingsTest() {
    EXPECT_TRUE(folder_.CreateUniqueTempDir());
    app_common::AppCommon::GetInstance()->SetProxyInfo(app_common::ProxyInfo());
    app_common::AppCommon::GetInstance()->SetDockerName(std::string());
  }
  ~LaunchSettingsTest() override {
    app_common::AppCommon::GetInstance()->SetProxyInfo(app_common::ProxyInfo());
  }
  base::ScopedTempDir folder_;
};

// Reads the result through net::GetProxyInfo instead of AppCommon, so the test covers the way from
// the command to what the network code sees.
TEST_F(LaunchSettingsTest, TheProxyIsKeptForHttpAndSocks5OnlyAndReachesTheSockets) {
  struct Case {
    uint32_t type;
    bool kept;
  };
  // The dropped types lie below, between and above the kept ones; a plain range check from 1 to 3
  // would fail on type 2.
  const Case cases[] = {{1, true}, {3, true}, {0, false}, {2, false}, {4, false}, {99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A proxy set before: a command of any other type clears it.
    app_common::ProxyInfo before;
    before.server = "old.proxy";
    before.type = 1;
    app_common::AppCommon::GetInstance()->SetProxyInfo(before);

    voipapp::CmdInfo command;
    voipapp::NetworkProxyInfo* proxy = command.mutable_proxy_info();
    proxy->set_server("127.0.0.9");
    proxy->set_port(3128);
    proxy->set_username("proxy-user");
    proxy->set_password("proxy-secret");
    proxy->set_type(c.type);
    ApplyLaunchNetworkSettings(command, nullptr);

    net::ProxyInfo seen;
    // An ASSERT, because the fields of |seen| mean nothing when the lookup did not go as expected.
    ASSERT_EQ(c.kept, net::GetProxyInfo(&seen));
    if (c.kept) {
      EXPECT_EQ("127.0.0.9", seen.host);
      EXPECT_EQ(3128, seen.port);
      EXPECT_EQ("proxy-user", seen.user_name);
      EXPECT_EQ("proxy-secret", seen.password);
      EXPECT_EQ(static_cast<int32_t>(c.type), seen.type);
    }
  }
  // A command without proxy leaves the kept one alone.
  ApplyLaunchNetworkSettings(voipapp::CmdInfo(), nullptr);
  net::ProxyInfo seen;
  // The last case, type 99, cleared the proxy, so the state left unchanged here is "no proxy".
  EXPECT_FALSE(net::GetProxyInfo(&seen));
}

// The three steps share one command and one SettingManager, and their order matters: a name is
// selected, a cleared field keeps it, and a present empty text then replaces it.
TEST_F(LaunchSettingsTest, APresentDockerNameIsSelectedEvenWhenEmpty) {
  SettingManager settings(folder_.GetPath().Append("setting.json"), SettingManager::StatisticsSink());
  voipapp::CmdInfo command;
  command.mutable_config()->set_docker_name("test-docker");
  ApplyLaunchNetworkSettings(command, &settings);
  EXPECT_EQ("test-docker", settings.GetDockerID());
  EXPECT_EQ("test-docker", app_common::AppCommon::GetInstance()->GetDockerName());

  // A config without the field keeps the selection.
  command.mutable_config()->clear_docker_name();
  ApplyLaunchNetworkSettings(command, &settings);
  EXPECT_EQ("test-docker", settings.GetDockerID());

  command.mutable_config()->set_docker_name("");
  ApplyLaunchNetworkSettings(command, &settings);
  EXPECT_EQ("", settings.GetDockerID());
  EXPECT_EQ("", app_common::AppCommon::GetInstance()->GetDockerName());
  RunUntilIdle();
}

// The steps build on each other, since the flags live in AppCommon: each call is checked against
// what the one before it left.
TEST_F(LaunchSettingsTest, FlagsFollowTheConfig) {
  app_common::AppCommon* app = app_common::AppCommon::GetInstance();
  voipapp::CmdInfo command;
  command.mutable_config()->set_is_public_ver(5);
  command.mutable_config()->set_is_debug_mode(true);
  ApplyLaunchFlags(command);
  EXPECT_TRUE(app->IsPublicVersion());
  EXPECT_TRUE(app->IsDebugMode());

  // A config without the two fields: not public, debug mode as it was.
  command.mutable_config()->clear_is_public_ver();
  command.mutable_config()->clear_is_debug_mode();
  ApplyLaunchFlags(command);
  EXPECT_FALSE(app->IsPublicVersion());
  EXPECT_TRUE(app->IsDebugMode());

  // No config at all: nothing changes.
  command.mutable_config()->set_is_public_ver(1);
  // Turns the public flag on again, so that the empty command after it would show if it cleared
  // the flag.
  ApplyLaunchFlags(command);
  ApplyLaunchFlags(voipapp::CmdInfo());
  EXPECT_TRUE(app->IsPublicVersion());

  // An explicit false counts as present, so unlike the cleared field it does switch debug mode
  // off.
  command.mutable_config()->set_is_debug_mode(false);
  ApplyLaunchFlags(command);
  EXPECT_FALSE(app->IsDebugMode());
}

}  // namespace
}  // namespace zuv
