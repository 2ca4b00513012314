#include "profile/account_config.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "network/network_switches.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "profile/config_cache.h"
#include "profile/profile_fixture_test_util.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace lumora {
namespace account_config_unittest {
namespace {

void AddOption(CPlx_Jvk::CorpConfig* config, const std::string& key, const std::string& value) {
  CPlx_Jvk::config_option* option = config->add_options();
  option->set_key(key);
  option->set_value(value);
}

TEST(ConfigCacheTest, EffectiveMessageFollowsSetAndOverrides) {
  CPlx_Jvk::CorpConfig config;
  AddOption(&config, "a", "1");
  AddOption(&config, "b", "2");
  AddOption(&config, "a", "3");
  ConfigCache<CPlx_Jvk::CorpConfig> cache;
  cache.set_override_function(&ApplyOptionOverrides<CPlx_Jvk::CorpConfig>);
  cache.Set(config);
  // No overrides: the effective message is the stored one.
  EXPECT_EQ(config.SerializeAsString(), cache.Get().SerializeAsString());

  cache.SetOverride("a", 1, "9");
  const CPlx_Jvk::CorpConfig& effective = cache.Get();
  ASSERT_EQ(3, effective.options_size());
  EXPECT_EQ("9", effective.options(0).value());
  EXPECT_EQ("2", effective.options(1).value());
  EXPECT_EQ("9", effective.options(2).value());
  EXPECT_EQ("1", cache.stored().options(0).value());

  CPlx_Jvk::CorpConfig next;
  AddOption(&next, "c", "5");
  cache.Set(next);
  ASSERT_EQ(1, cache.Get().options_size());
  EXPECT_EQ("5", cache.Get().options(0).value());
}

TEST(OptionLookupTest, CorporationValuesConvertAndFallBack) {
  CPlx_Jvk::CorpConfig config;
  AddOption(&config, "dup", "1");
  AddOption(&config, "dup", "2");
  AddOption(&config, "letters", "12ab");
  AddOption(&config, "big", "4294967296");
  AddOption(&config, "flag", "  TRUE ");
  const OptionMap table = BuildOptionMap(config.options());
  EXPECT_EQ("2", CorpOptionString(table, "dup"));
  EXPECT_EQ("200", CorpOptionString(table, "urgentsendmaxsize"));
  EXPECT_EQ("", CorpOptionString(table, "nothing"));
  EXPECT_EQ(0, OptionToInt64(CorpOptionString(table, "letters")));
  EXPECT_EQ(4294967296, OptionToInt64(CorpOptionString(table, "big")));
  EXPECT_EQ(0u, OptionToUint32(CorpOptionString(table, "big")));
  EXPECT_TRUE(OptionToBool(CorpOptionString(table, "flag")));
  EXPECT_TRUE(OptionToBool("1"));
  EXPECT_FALSE(OptionToBool("yes"));
  EXPECT_FALSE(OptionToBool(""));
}

TEST(OptionLookupTest, MergingKeepsKeysThatANewConfigurationDrops) {
  CPlx_Jvk::CorpConfig first;
  AddOption(&first, "old", "1");
  CPlx_Jvk::CorpConfig second;
  AddOption(&second, "new", "2");
  OptionMap table = BuildOptionMap(first.options());
  MergeOptions(second.options(), &table);
  EXPECT_EQ("1", CorpOptionString(table, "old"));
  EXPECT_EQ("", CorpOptionString(BuildOptionMap(second.options()), "old"));
}

TEST(GlobalSnapshotTest, ReadBeforeAnySetIsNull) {
  GlobalSnapshot<OptionMap> snapshot;
  EXPECT_EQ(nullptr, snapshot.Get());
  snapshot.Set({{"k", "v"}});
  ASSERT_NE(nullptr, snapshot.Get());
  EXPECT_EQ("v", snapshot.Get()->at("k"));
  std::thread other([&] { EXPECT_EQ("v", snapshot.Get()->at("k")); });
  other.join();
}

// Four readers and one writer: every copy a reader sees is one the writer
// published whole, and versions never go back.
TEST(GlobalSnapshotTest, FourReadersSeeWholeValuesWhileOneWrites) {
  GlobalSnapshot<OptionMap> snapshot;
  constexpr int kWrites = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      int last = 0;
      while (!done.load()) {
        const OptionMap* value = snapshot.Get();
        if (!value)
          continue;
        const int n = std::stoi(value->at("n"));
        if (value->at("copy") != value->at("n") || value->size() != 2)
          ++torn;
        if (n < last)
          ++backwards;
        last = n;
      }
    });
  }
  for (int i = 1; i <= kWrites; ++i)
    snapshot.Set({{"n", std::to_string(i)}, {"copy", std::to_string(i)}});
  done = true;
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(0, backwards.load());
  EXPECT_EQ(kWrites, snapshot.version());
  EXPECT_EQ(std::to_string(kWrites), snapshot.Get()->at("n"));
}

// The process-wide switches are shared with the other tests of this
// binary, so each test puts them back.
class NetworkSwitchStepTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  base::MessageLoopForIO loop_;
  profile_test::ScopedNetworkSwitches restore_;
};

TEST_F(NetworkSwitchStepTest, ServerOptionsReachTheSwitchesOnClientThread7) {
  GlobalOptionsSnapshot().Set({{"https_switch", "0"},
                               {"https_time_out_second", "25"},
                               {"enable_http2", "1"},
                               {"enable_ssl_verify", "1"},
                               {"enable_ipv6", "2"},
                               {"enable_login_by_tcp", "1"}});
  allconfig::systemconfig system;
  system.set_short_link_optimize(true);
  network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
  ApplyNetworkSwitches("Update", 5, system);
  // Login by TCP at once; the CGI layer's switches only on thread 7.
  EXPECT_EQ(1, ServerLoginByTcpSwitch());
  EXPECT_FALSE(network::HttpCgiTaskDispatcher::Http2SwitchOn());
  base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(network::GetHttpsSwitch());
  EXPECT_EQ(25, network::GetHttpsTimeOutSecondSwitch());
  EXPECT_TRUE(network::HttpCgiTaskDispatcher::Http2SwitchOn());
  EXPECT_TRUE(network::HttpCgiTaskDispatcher::HttpMockSwitchOn());
  EXPECT_EQ(1, network::GetSslVerifySwitch());
  EXPECT_EQ(2, network::GetEnableIPv6Switch());
}

TEST_F(NetworkSwitchStepTest, WithoutServerOptionsTheDefaultsApply) {
  GlobalOptionsSnapshot().Set(OptionMap());
  network::SetHttpsSwitch(false);
  network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);
  ApplyNetworkSwitches("LoadProfile", 0, allconfig::systemconfig());
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(network::GetHttpsSwitch());
  EXPECT_EQ(60, network::GetHttpsTimeOutSecondSwitch());
  EXPECT_FALSE(network::HttpCgiTaskDispatcher::Http2SwitchOn());
  EXPECT_EQ(0, network::GetSslVerifySwitch());
  EXPECT_EQ(0, network::GetEnableIPv6Switch());
  EXPECT_EQ(0, ServerLoginByTcpSwitch());
}

TEST_F(NetworkSwitchStepTest, GlobalLookupsReadTheSnapshotThenTheDefaults) {
  GlobalOptionsSnapshot().Set({{"enable_a", "3"},
                               {"enable_b", "x"},
                               {"enable_c", "-4"},
                               {"other", "1"},
                               {"https_switch", "0"}});
  EXPECT_EQ("0", GlobalOptionString("https_switch"));
  EXPECT_EQ("60", GlobalOptionString("https_time_out_second"));
  EXPECT_EQ("", GlobalOptionString("nothing"));
  const std::map<std::string, int64_t> expected{{"enable_a", 3}, {"enable_c", -4}};
  EXPECT_EQ(expected, GlobalOptionsInt64ByPrefix("enable_"));
  EXPECT_TRUE(GlobalOptionsInt64ByPrefix("").empty());
  // Defaults are not consulted by prefix.
  EXPECT_TRUE(GlobalOptionsInt64ByPrefix("https_t").empty());
}

}  // namespace
}  // namespace account_config_unittest
}  // namespace lumora
