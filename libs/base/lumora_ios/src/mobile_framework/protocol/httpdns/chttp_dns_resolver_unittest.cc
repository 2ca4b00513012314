#include "protocol/httpdns/chttp_dns_resolver.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/time/time.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/utility/message_base64.h"
#include "gtest/gtest.h"
#include "model/proto/qdx_allconfig.pb.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_dns_settings.h"
#include "network/net_context.h"
#include "network/network_context.h"
#include "network/network_switches.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/typed_key_value_storage.h"
#include "protocol/httpdns/httpdns_standin_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/http_task.h"

namespace {

using Ips = std::vector<std::string>;
using Request = HttpDnsStandIn::Request;

constexpr char kGap[] = "gap.lumora.invalid";
constexpr char kCgi[] = "cgi.lumora.invalid";
constexpr char kFiles[] = "files.lumora.invalid";  // not a service host

std::set<std::string> AsSet(const Ips& ips) {
  return std::set<std::string>(ips.begin(), ips.end());
}

// "4" or "6" per address, in order: the shape of an ordered list.
std::string Families(const Ips& ips) {
  std::string shape;
  for (const std::string& ip : ips)
    shape += GetIPType(ip) == EIPType_IPv6 ? '6' : '4';
  return shape;
}

class HttpDnsResolverTest : public HttpDnsTest {
 protected:
  void TearDown() override {
    resolver_ = nullptr;
    // Queries still in flight finish, so their connections go too.
    PumpFor(300);
    network::SetEnableIPv6Switch(0);
    HttpDnsTest::TearDown();
  }

  base::FilePath Directory() const { return documents_.GetPath().Append("Network"); }

  CHttpDnsResolver* Make() {
    // The directory has to exist before the constructor opens its cache file there. resolver_
    // keeps the reference; the returned pointer is for convenience. A test that restarts the
    // resolver calls Release first, so that the old one has saved its answers before the new one
    // reads them.
    base::CreateDirectory(Directory());
    resolver_ = new CHttpDnsResolver(Directory());
    return resolver_.get();
  }
  // Drops the resolver as its last user would; it goes on thread 7.
  void Release() {
    // Dropping the reference does not delete the resolver on the spot, so the pump gives its
    // destructor time to run and write the cache.
    resolver_ = nullptr;
    PumpFor(50);
  }

  // Queries for |name| (and |type| unless empty) seen so far.
  std::vector<Request> QueriesFor(const std::string& name, const std::string& type = "") const {
    std::vector<Request> found;
    for (const Request& query : dns_.Queries()) {
      if (query.name == name && (type.empty() || query.type == type))
        found.push_back(query);
    }
    return found;
  }
  bool BgpRequested() const {
    for (const Request& request : dns_.Requests()) {
      if (request.listener == "bgp")
        return true;
    }
    return false;
  }
  // Waits until |count| queries for |name| came and their answers had time
  // to arrive.
  void WaitForQueries(const std::string& name, size_t count, const std::string& type = "") {
    // Accepts more queries than asked for; tests that care about an exact number compare it
    // afterwards. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(Pump([&] { return QueriesFor(name, type).size() >= count; }))
        << name << " " << type << " queries: " << QueriesFor(name, type).size();
    PumpFor(150);
  }
  // Waits until the resolver hands out |count| addresses for |host|.
  void WaitForAnswer(const std::string& host, size_t count) {
    // Goes through GetHostIPs, so the expected count depends on the local stack and the IPv6
    // switch as well as on the answer.
    ASSERT_TRUE(Pump([&] { return resolver_->GetHostIPs(host).size() == count; })) << host;
  }
  // Tests wait here before they move the clock. The retry is posted while the failure is counted,
  // so moving the clock earlier would shift the moment from which its delay runs.
  void WaitForFailures(int32_t count) {
    ASSERT_TRUE(Pump([&] { return resolver_->fail_count() == count; }))
        << "failures: " << resolver_->fail_count();
  }
  Ips Resolve(const std::string& host) {
    int runs = 0;
    // The lambda captures nothing and gets the counter as a bound argument, which is the form
    // base::Bind accepts. Waiting for the run below keeps the local counter in place while the
    // callback uses it.
    resolver_->AsyncResolveHost(host, base::Bind([](int* runs, int code) {
                                  EXPECT_EQ(0, code);
                                  ++*runs;
                                }, &runs));
    EXPECT_TRUE(Pump([&] { return runs == 1; }));
    return resolver_->GetHostIPs(host);
  }
  // The details carry the address of the parameter, which is enough because the observer reads the
  // value during Notify.
  void NotifyNetworkChanged(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }
  // Sets both lists on each call; passing an empty string for one makes the resolver leave that
  // host's addresses as they are.
  void NotifySystemConfig(const std::string& gap_list, const std::string& cgi_list) {
    allconfig::systemconfig config;
    config.set_gap_svrlist(gap_list);
    config.set_qdxproxy_svrlist(cgi_list);
    bus_.Notify(NOTIFICATION_SYSTEM_CONFIG_UPDATED, content::NotificationService::AllSources(),
                content::Details<const allconfig::systemconfig>(&config));
  }
  // Writes the record that LoadBgp reads, under the same key and encoding, so it has to be called
  // before Make. The time and TTL are the caller's, which lets a test store a list that has
  // already expired.
  void StoreBgp(const Ips& servers, int64_t timestamp, int32_t ttl) {
    base::CreateDirectory(Directory());
    BgpResult bgp;
    bgp.set_timestamp(static_cast<uint64_t>(timestamp));
    bgp.set_ttl(ttl);
    for (const std::string& server : servers)
      bgp.add_bgplist(server);
    TypedKeyValueStorage storage(Directory().Append("httpdns.conf"));
    storage.SetValue(TypedStorageKey<std::string>("kBgpResult", ""), SerializeMessageToBase64(bgp));
    storage.CommitPendingWrite();
    PumpFor(20);
  }

  scoped_refptr<CHttpDnsResolver> resolver_;
};

// --- Start-up, the server list and the cache ----------------------------------

TEST_F(HttpDnsResolverTest, FirstStartAsksForTheServerListAndEveryServiceHost) {
  // The last field is the list's lifetime: the 3 given here is stored as 259200 seconds, which is
  // 3 times 86400.
  dns_.SetBgp(std::string(HttpDnsStandIn::kSecond) + ";" + HttpDnsStandIn::kFirst + ";3");
  Make();
  // No answer can have arrived yet, so this is the built-in list.
  EXPECT_EQ((Ips{HttpDnsStandIn::kFirst, HttpDnsStandIn::kSecond}), resolver_->servers());
  const std::shared_ptr<const network::HttpDnsSettings> settings = network::GetHttpDnsSettings();
  const Ips hosts = {network::GetGapServerHost(), network::HttpDnsCgiHost(), settings->mail_host,
                     settings->call_short_link_host, settings->call_long_link_host};
  // Ten queries are five service hosts times two families. Both families are asked for at start-up
  // whatever the local stack is.
  ASSERT_TRUE(Pump([&] { return dns_.Queries().size() >= 10 && BgpRequested(); }));
  for (const std::string& host : hosts) {
    EXPECT_EQ(1u, QueriesFor(host, "a").size()) << host;
    EXPECT_EQ(1u, QueriesFor(host, "aaaa").size()) << host;
  }
  // The server of each query was chosen inside Make, before the fetched list could put the second
  // server in front.
  for (const Request& query : dns_.Queries())
    EXPECT_EQ(HttpDnsStandIn::kFirst, query.listener);
  // The list arrives and takes the lead; it is kept for the next start.
  ASSERT_TRUE(Pump([&] { return resolver_->servers().front() == HttpDnsStandIn::kSecond; }));
  EXPECT_EQ((Ips{HttpDnsStandIn::kSecond, HttpDnsStandIn::kFirst}), resolver_->servers());
  Release();
  TypedKeyValueStorage storage(Directory().Append("httpdns.conf"));
  const BgpResult stored = DeserializeMessageFromBase64<BgpResult>(
      storage.GetValue(TypedStorageKey<std::string>("kBgpResult", "")));
  EXPECT_EQ(259200, stored.ttl());
  EXPECT_EQ(2, stored.bgplist_size());
}

TEST_F(HttpDnsResolverTest, AStoredServerListLeadsAndTheOtherBuiltInServerFollows) {
  InstallSettings({});
  // The list contains one of the two built-in servers, so only the other one may be appended. The
  // record is stamped with the current time and lasts three days.
  StoreBgp({"10.9.9.1", HttpDnsStandIn::kSecond, "10.9.9.2"}, base::Time::Now().ToTimeT(),
           3 * 86400);
  Make();
  EXPECT_EQ((Ips{"10.9.9.1", HttpDnsStandIn::kSecond, "10.9.9.2", HttpDnsStandIn::kFirst}),
            resolver_->servers());
  // Unexpired: no new list is asked for.
  PumpFor(300);
  EXPECT_FALSE(BgpRequested());
}

TEST_F(HttpDnsResolverTest, AnExpiredStoredListIsUsedAndRenewed) {
  InstallSettings({});
  Forward(3 * 86400 * 1000);
  // Two days old with a lifetime of one day: expired a day ago.
  StoreBgp({"10.9.9.1"}, base::Time::Now().ToTimeT() - 2 * 86400, 86400);
  Make();
  EXPECT_EQ("10.9.9.1", resolver_->servers().front());
  ASSERT_TRUE(Pump([&] { return resolver_->servers().size() == 2 &&
                                resolver_->servers().front() == HttpDnsStandIn::kFirst; }));
}

TEST_F(HttpDnsResolverTest, AnswersSurviveARestartAndTheirRefreshIsScheduled) {
  InstallSettings({kGap});
  dns_.SetAnswer(kGap, {"10.0.0.1", "10.0.0.2"}, {}, 600);
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 600);
  Make();
  WaitForAnswer(kGap, 2);
  EXPECT_EQ(AsSet({"10.0.0.1", "10.0.0.2"}), AsSet(resolver_->GetHostIPs(kGap)));
  EXPECT_EQ((Ips{"10.5.0.1"}), Resolve(kFiles));
  Release();

  // Taken after the first resolver is gone, so any growth would come from the second one.
  const size_t queries = dns_.Queries().size();
  Make();
  EXPECT_EQ(AsSet({"10.0.0.1", "10.0.0.2"}), AsSet(resolver_->GetHostIPs(kGap)));
  EXPECT_EQ((Ips{"10.5.0.1"}), resolver_->GetHostIPs(kFiles));
  // Both answers were loaded, but only kGap is a service host, so it alone gets a refresh.
  EXPECT_TRUE(resolver_->HasPendingRefresh(false, kGap));
  EXPECT_FALSE(resolver_->HasPendingRefresh(false, kFiles));
  PumpFor(200);
  // The missing IPv6 answer for kGap is not asked for either: a cache with at least one item is
  // loaded item by item, without a round over the service hosts.
  EXPECT_EQ(queries, dns_.Queries().size());
  // The refresh goes out when the answer expires.
  Forward(600 * 1000);
  // The count covers both resolvers: one query from the first, and the refresh the second one
  // scheduled from the cache.
  WaitForQueries(kGap, 2, "a");
}

TEST_F(HttpDnsResolverTest, AnUnreadableCacheLoadsNothingAndAsksAgain) {
  InstallSettings({kGap});
  base::CreateDirectory(Directory());
  TypedKeyValueStorage storage(Directory().Append("httpdns.conf"));
  // The two records are broken at different stages, one in the text encoding and one in the
  // message inside it. Each has to end up as an empty message, which leads to the built-in
  // servers, a query for the service host and a request for a new list.
  storage.SetValue(TypedStorageKey<std::string>("kSettingHttpDns", ""), "%%% not base64 %%%");
  storage.SetValue(TypedStorageKey<std::string>("kBgpResult", ""), "AAEC");  // bad message
  storage.CommitPendingWrite();
  PumpFor(20);
  dns_.SetAnswer(kGap, {"10.0.0.1"}, {}, 600);
  Make();
  EXPECT_EQ((Ips{HttpDnsStandIn::kFirst, HttpDnsStandIn::kSecond}), resolver_->servers());
  WaitForAnswer(kGap, 1);
  EXPECT_TRUE(Pump([&] { return BgpRequested(); }));
}

// --- Address order ------------------------------------------------------------

TEST_F(HttpDnsResolverTest, TheLocalStackAndTheSwitchOrderTheAddresses) {
  InstallSettings({});
  // Must be set before the Resolve calls below, since on an IPv4-only stack AsyncResolveHost would
  // not ask for the IPv6 address.
  SetLocalStack(ELocalIPStack_Dual);
  dns_.SetAnswer(kFiles, {"10.0.0.1", "10.0.0.2"}, {"fd00::1"}, 600);
  dns_.SetAnswer("v4only.lumora.invalid", {"10.0.0.3"}, {}, 600);
  Make();
  Resolve(kFiles);
  Resolve("v4only.lumora.invalid");
  struct Case {
    int stack;
    int enable_ipv6;
    const char* host;
    const char* shape;
  } cases[] = {
      {ELocalIPStack_IPv4, 2, kFiles, "44"},
      {ELocalIPStack_IPv6, 0, kFiles, "644"},
      {ELocalIPStack_Dual, 3, kFiles, "6"},
      {ELocalIPStack_Dual, 3, "v4only.lumora.invalid", "4"},
      {ELocalIPStack_Dual, 2, kFiles, "644"},
      {ELocalIPStack_Dual, 1, kFiles, "446"},
      {ELocalIPStack_Dual, 0, kFiles, "44"},
      {ELocalIPStack_Dual, 7, kFiles, "44"},
  };
  // The answers are stored once and just the stack and the switch change between cases, so the
  // order is worked out anew on each call. With two V4 addresses and one V6, "644" means V6 first.
  // The value 7 stands for any switch setting without a rule of its own.
  for (const Case& c : cases) {
    SetLocalStack(c.stack);
    network::SetEnableIPv6Switch(c.enable_ipv6);
    const Ips ips = resolver_->GetHostIPs(c.host);
    EXPECT_EQ(c.shape, Families(ips)) << c.stack << "/" << c.enable_ipv6;
  }
  // Without a stack both families are shuffled as one list.
  SetLocalStack(ELocalIPStack_None);
  std::set<std::string> shapes;
  for (int i = 0; i < 60; ++i) {
    const Ips ips = resolver_->GetHostIPs(kFiles);
    EXPECT_EQ(AsSet({"10.0.0.1", "10.0.0.2", "fd00::1"}), AsSet(ips));
    shapes.insert(Families(ips));
  }
  // The one V6 address can come first, second or third, which makes three shapes. The resolver's
  // generator is not seeded by the test, but the chance that 60 draws miss one of them is below
  // one in a billion.
  EXPECT_EQ(3u, shapes.size());
}

TEST(HttpDnsOrderTest, EachPartIsShuffled) {
  // A fixed seed is possible here because OrderAddresses is static and takes the generator as an
  // argument. Two addresses per family give 2 times 2 orders, and 100 draws are ample to see all
  // four.
  std::mt19937 random(7);
  std::set<Ips> orders;
  for (int i = 0; i < 100; ++i) {
    orders.insert(CHttpDnsResolver::OrderAddresses(ELocalIPStack_Dual, 1, {"10.0.0.1", "10.0.0.2"},
                                                   {"fd00::1", "fd00::2"}, &random));
  }
  EXPECT_EQ(4u, orders.size());
  for (const Ips& order : orders)
    EXPECT_EQ("4466", Families(order));
}

// --- Expiry and AsyncResolveHost --------------------------------------------------

TEST_F(HttpDnsResolverTest, AnAnswerExpiresWhenItsTtlHasPassed) {
  InstallSettings({});
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 600);
  Make();
  ASSERT_EQ((Ips{"10.5.0.1"}), Resolve(kFiles));
  // The three steps bring the answer's age to 599, 600 and 601 seconds. At 599 it is handed out,
  // at 600 it is neither handed out nor asked for, and at 601 Resolve sends the second query
  // counted at the end.
  Forward(599 * 1000);
  EXPECT_EQ((Ips{"10.5.0.1"}), resolver_->GetHostIPs(kFiles));
  // At timestamp + ttl the answer is no longer handed out, yet it does not
  // count as expired for AsyncResolveHost, which answers at once.
  Forward(1000);
  EXPECT_TRUE(resolver_->GetHostIPs(kFiles).empty());
  int runs = 0;
  resolver_->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &runs));
  EXPECT_EQ(1, runs);
  Forward(1000);
  EXPECT_EQ((Ips{"10.5.0.1"}), Resolve(kFiles));
  EXPECT_EQ(2u, QueriesFor(kFiles).size());
}

TEST_F(HttpDnsResolverTest, AsyncResolveHostAnswersOnceItsQueriesAreDone) {
  InstallSettings({});
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {"fd00::5"}, 600);
  Make();
  int runs = 0;
  resolver_->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &runs));
  // The query is still on its way, so the callback must not have run.
  EXPECT_EQ(0, runs);
  ASSERT_TRUE(Pump([&] { return runs == 1; }));
  // An IPv4-only machine asks only for IPv4 addresses.
  EXPECT_EQ(1u, QueriesFor(kFiles, "a").size());
  EXPECT_EQ(0u, QueriesFor(kFiles, "aaaa").size());

  SetLocalStack(ELocalIPStack_Dual);
  network::SetEnableIPv6Switch(1);
  // Makes the IPv4 answer one second too old, while an IPv6 answer was never fetched. Both are
  // therefore due, and the IPv4 count becomes 2 and the IPv6 count 1.
  Forward(601 * 1000);
  EXPECT_EQ(AsSet({"10.5.0.1", "fd00::5"}), AsSet(Resolve(kFiles)));
  EXPECT_EQ(2u, QueriesFor(kFiles, "a").size());
  EXPECT_EQ(1u, QueriesFor(kFiles, "aaaa").size());

  // Both answers fresh: the callback runs before the call returns.
  resolver_->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &runs));
  // One run from the first call and one from this one; Resolve in between used a counter of its
  // own.
  EXPECT_EQ(2, runs);
}

TEST_F(HttpDnsResolverTest, ConcurrentCallsEachSendTheirQueryAndHearTheirAnswer) {
  InstallSettings({});
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 600);
  Make();
  int first = 0;
  int second = 0;
  resolver_->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &first));
  resolver_->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &second));
  ASSERT_TRUE(Pump([&] { return first == 1 && second == 1; }));
  // Calls for the same host are not merged: as no answer is stored when the second call comes, it
  // sends a query of its own.
  EXPECT_EQ(2u, QueriesFor(kFiles, "a").size());
}

TEST_F(HttpDnsResolverTest, AsyncResolveHostAnswersAfterFaultsAndMarksNoServer) {
  InstallSettings({});
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 600);
  Make();
  const char* const modes[] = {"error", "drop", "empty", "garbage"};
  for (const char* mode : modes) {
    // Each mode spoils the answer in a different way, yet the callback still has to run with code
    // 0, which Resolve checks. As the server is not marked, the next round goes to the first
    // server again and meets the next mode.
    dns_.SetMode(HttpDnsStandIn::kFirst, mode);
    EXPECT_TRUE(Resolve(kFiles).empty()) << mode;
  }
  EXPECT_FALSE(resolver_->IsServerFailed(HttpDnsStandIn::kFirst));
  EXPECT_EQ(0, resolver_->fail_count());
  // Counted failures would have brought retries after 2, 4, 6 and 8 seconds, so a minute would
  // cover them. Four queries in total means one per mode.
  Forward(60 * 1000);
  EXPECT_EQ(4u, QueriesFor(kFiles).size());
}

// --- Service hosts ------------------------------------------------------------

TEST_F(HttpDnsResolverTest, ServiceHostsAreRefreshedWhenTheirAnswerExpires) {
  InstallSettings({kGap});
  // The lifetime lies above kMinTtlSeconds, so it is used as given and the refresh falls due at
  // 120 seconds.
  dns_.SetAnswer(kGap, {"10.0.0.1"}, {}, 120);
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 120);
  Make();
  WaitForAnswer(kGap, 1);
  EXPECT_TRUE(resolver_->HasPendingRefresh(false, kGap));
  Resolve(kFiles);
  EXPECT_FALSE(resolver_->HasPendingRefresh(false, kFiles));

  // The new address is set before the clock moves, so that seeing it proves the refresh was sent
  // and its answer stored. The step to 119 seconds shows that it is not sent early.
  dns_.SetAnswer(kGap, {"10.0.0.2"}, {}, 120);
  Forward(119 * 1000);
  PumpFor(100);
  EXPECT_EQ(1u, QueriesFor(kGap, "a").size());
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return resolver_->GetHostIPs(kGap) == Ips{"10.0.0.2"}; }));
  // An ordinary host is not asked for again on expiry; that takes another AsyncResolveHost call.
  EXPECT_EQ(1u, QueriesFor(kFiles, "a").size());
}

TEST_F(HttpDnsResolverTest, ATtlOfZeroIsKeptForTheMinimumInsteadOfAskingAtOnceForEver) {
  InstallSettings({kGap});
  dns_.SetAnswer(kGap, {"10.0.0.1"}, {}, 0);
  Make();
  WaitForAnswer(kGap, 1);
  // Leaves room for a loop of immediate queries to show itself; one query means the answer was
  // kept.
  PumpFor(500);
  EXPECT_EQ(1u, QueriesFor(kGap, "a").size());
  Forward(CHttpDnsResolver::kMinTtlSeconds * 1000);
  WaitForQueries(kGap, 2, "a");
  // The second answer also has a TTL of 0 and is kept for the minimum as well, so the count has to
  // stay at 2.
  PumpFor(300);
  EXPECT_EQ(2u, QueriesFor(kGap, "a").size());
}

TEST_F(HttpDnsResolverTest, ANetworkChangeAsksForEveryServiceHostOneSecondLater) {
  Make();
  // The queries of the start-up round have to be counted first, as the later totals build on these
  // ten.
  ASSERT_TRUE(Pump([&] { return dns_.Queries().size() >= 10; }));
  PumpFor(200);
  NotifyNetworkChanged(false);
  // Well past the one-second delay, so a task posted by the unreachable notice would have run by
  // now.
  Forward(5000);
  PumpFor(200);
  EXPECT_EQ(10u, dns_.Queries().size());

  NotifyNetworkChanged(true);
  // Stops one millisecond short of the delay; the single millisecond further down releases the
  // queries.
  Forward(999);
  PumpFor(200);
  EXPECT_EQ(10u, dns_.Queries().size());
  Forward(1);
  ASSERT_TRUE(Pump([&] { return dns_.Queries().size() >= 20; }));
  // Each service host once per family; five connections carry them, so
  // they may arrive in any order.
  for (const std::string& host : CHttpDnsResolver::ServiceHosts()) {
    EXPECT_EQ(2u, QueriesFor(host, "a").size()) << host;
    EXPECT_EQ(2u, QueriesFor(host, "aaaa").size()) << host;
  }
  PumpFor(200);
  EXPECT_EQ(20u, dns_.Queries().size());
}

TEST_F(HttpDnsResolverTest, TheSystemConfigurationGivesTheGapAndCgiHostsAddresses) {
  InstallSettings({kGap, kCgi});
  SetLocalStack(ELocalIPStack_Dual);
  network::SetEnableIPv6Switch(1);
  dns_.SetAnswer(kGap, {"10.8.0.1"}, {}, 600);
  Make();
  WaitForAnswer(kGap, 1);
  // Both kCgi queries are waited for although no answer is set for it, so that its address list
  // below can come from the configuration alone.
  WaitForQueries(kCgi, 2);
  // Exercises the parser: blanks around entries are trimmed, the empty entry is dropped, and the
  // word that is no address is left out by its type. Two V4 and one V6 address remain, hence the
  // shape "446" with the switch at 1.
  NotifySystemConfig(" 10.8.0.1; fd00::8 ;not-an-ip;; 10.8.0.2", "");
  EXPECT_EQ("446", Families(resolver_->GetConfigIPs(kGap)));
  EXPECT_EQ(AsSet({"10.8.0.1", "10.8.0.2", "fd00::8"}), AsSet(resolver_->GetConfigIPs(kGap)));
  EXPECT_TRUE(resolver_->GetConfigIPs(kCgi).empty());

  // The answer's address is listed once, in the answer part.
  int dns_count = -1;
  int config_count = -1;
  const Ips all = resolver_->GetAllHostIPs(kGap, &dns_count, &config_count);
  EXPECT_EQ(1, dns_count);
  EXPECT_EQ(2, config_count);
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ("10.8.0.1", all[0]);

  // An empty list leaves its host as it was.
  NotifySystemConfig("", "10.9.0.1");
  EXPECT_EQ(3u, resolver_->GetConfigIPs(kGap).size());
  EXPECT_EQ((Ips{"10.9.0.1"}), resolver_->GetConfigIPs(kCgi));
  // A non-empty list replaces the earlier one as a whole: three addresses become one, and the V6
  // address goes too although the new text names none.
  NotifySystemConfig("10.8.0.3", "");
  EXPECT_EQ((Ips{"10.8.0.3"}), resolver_->GetConfigIPs(kGap));
}

// --- Fail-over ----------------------------------------------------------------

TEST_F(HttpDnsResolverTest, EmptyAnswersFailOverAfterTwoThenFourSecondsWithMarksCleared) {
  InstallSettings({kGap});
  dns_.SetBgp("", "error");  // no list arrives to reset the count
  dns_.SetMode(HttpDnsStandIn::kFirst, "empty");
  dns_.SetMode(HttpDnsStandIn::kSecond, "empty");
  Make();
  // The first failure has to be counted before the clock moves, as its 2-second retry is posted at
  // that moment.
  WaitForFailures(1);
  EXPECT_TRUE(resolver_->IsServerFailed(HttpDnsStandIn::kFirst));

  Forward(1999);
  PumpFor(150);
  EXPECT_EQ(1u, QueriesFor(kGap, "a").size());
  Forward(1);
  WaitForFailures(2);
  // The first failure marked the first server, so the retry was bound to the second. Its failure
  // left no unmarked server, which is why choosing the next one cleared both marks.
  EXPECT_EQ(HttpDnsStandIn::kSecond, QueriesFor(kGap, "a")[1].listener);
  // Both failed: the marks were cleared and the first server is next.
  EXPECT_FALSE(resolver_->IsServerFailed(HttpDnsStandIn::kFirst));
  EXPECT_FALSE(resolver_->IsServerFailed(HttpDnsStandIn::kSecond));
  Forward(3999);
  PumpFor(150);
  EXPECT_EQ(2u, QueriesFor(kGap, "a").size());
  Forward(1);
  WaitForFailures(3);
  EXPECT_EQ(HttpDnsStandIn::kFirst, QueriesFor(kGap, "a")[2].listener);

  // The first server recovers: the retry after 6 s goes to the second,
  // which still fails; the one after 8 s reaches the first and settles it.
  dns_.SetMode(HttpDnsStandIn::kFirst, "normal");
  // The retry due in 6 seconds was already bound to the second server when failure 3 marked the
  // first one. The recovery therefore shows one retry later.
  dns_.SetAnswer(kGap, {"10.0.0.1"}, {}, 600);
  Forward(6000);
  WaitForFailures(4);
  EXPECT_EQ(HttpDnsStandIn::kSecond, QueriesFor(kGap, "a")[3].listener);
  Forward(8000);
  WaitForAnswer(kGap, 1);
  EXPECT_EQ(HttpDnsStandIn::kFirst, QueriesFor(kGap, "a")[4].listener);
  // IPv6 failures mark nothing and are not retried.
  EXPECT_EQ(1u, QueriesFor(kGap, "aaaa").size());
}

TEST_F(HttpDnsResolverTest, RetriesStopAtTenFailuresPerServer) {
  InstallSettings({kGap});
  dns_.SetBgp("", "error");
  dns_.SetMode(HttpDnsStandIn::kFirst, "empty");
  dns_.SetMode(HttpDnsStandIn::kSecond, "empty");
  Make();
  WaitForFailures(1);
  // Failures 1 to 20 are each retried, after 2, 4, ... 40 seconds.
  for (int32_t retry = 1; retry <= 20; ++retry) {
    // The steps match the growing delay: after failure 1 the wait is 2 seconds, after failure 20
    // it is 40. Waiting for each failure keeps the next delay counted from the right moment.
    Forward(static_cast<int64_t>(retry) * 2000);
    WaitForFailures(retry + 1);
  }
  // A further retry would be due after 42 seconds, so an hour is more than enough to see that none
  // comes.
  Forward(3600 * 1000);
  PumpFor(300);
  // The first query plus 20 retries, from a limit of 10 for each of the two servers.
  EXPECT_EQ(21u, QueriesFor(kGap, "a").size());
}

// --- The resolver in the process --------------------------------------------------

TEST_F(HttpDnsResolverTest, TheNetworkContextHandsItOutAndItGoesWithItsLastUser) {
  InstallSettings({});
  dns_.SetAnswer(kFiles, {"10.5.0.1"}, {}, 600);
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
  scoped_refptr<HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  // A weak pointer observes the resolver without keeping it alive.
  base::WeakPtr<HttpDnsResolver> watch = resolver->AsWeakPtr();
  int runs = 0;
  resolver->AsyncResolveHost(kFiles, base::Bind([](int* runs, int) { ++*runs; }, &runs));
  ASSERT_TRUE(Pump([&] { return runs == 1; }));
  EXPECT_EQ((Ips{"10.5.0.1"}), resolver->GetHostIPs(kFiles));
  // While a user holds the resolver, the context hands out the same one.
  EXPECT_EQ(resolver, NetworkContextImpl::GetInstance()->GetHttpDnsResolver());

  // Nothing else keeps it: not its own queries' connections.
  resolver = nullptr;
  ASSERT_TRUE(Pump([&] { return !watch; }));
  resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  // A new resolver without any call to AsyncResolveHost has this address, so it was read from the
  // cache the old one left behind.
  EXPECT_EQ((Ips{"10.5.0.1"}), resolver->GetHostIPs(kFiles));
}

// Service hosts given as addresses, as on a loopback stand-in setup: a
// resolver made and dropped at once must not ask for them, and its own
// requests to address hosts must not make further resolvers that ask again.
TEST_F(HttpDnsResolverTest, AddressHostsAreNeverAskedForAndAShortLivedResolverStaysQuiet) {
  // Names enough that some requests wait for a connection until the
  // resolver is gone.
  auto settings = std::make_shared<network::HttpDnsSettings>(*dns_.Settings());
  settings->mail_host = "mail.lumora.invalid";
  settings->call_short_link_host = "call-short.lumora.invalid";
  settings->call_long_link_host = "call-long.lumora.invalid";
  network::InstallHttpDnsSettings(settings);
  // Two of the five service hosts become addresses and three keep names, which leaves 3 times 2
  // queries to expect.
  network::SetGapServerHost("127.0.0.4");
  network::SetCgiServerHost("127.0.0.1");
  for (const std::string& name : {settings->mail_host, settings->call_short_link_host,
                                   settings->call_long_link_host}) {
    dns_.SetAnswer(name, {"127.0.0.1"}, {}, 600);
  }
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
  scoped_refptr<HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  int runs = 0;
  resolver->AsyncResolveHost("127.0.0.9", base::Bind([](int* runs, int) { ++*runs; }, &runs));
  // Nothing is sent for an address, so the callback has run before the call returned; the list
  // stays empty because no answer is stored for it.
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(resolver->GetHostIPs("127.0.0.9").empty());
  resolver = nullptr;
  // An IPv4 and an IPv6 query for each named service host, once, and one
  // server list: waited for, however slowly they come; one more by then
  // fails below.
  size_t bgp = 0;
  size_t queries = 0;
  // Counts afresh on each poll from the full request log. It stops at the least expected, and the
  // exact comparisons at the end catch a surplus.
  const auto count = [&] {
    bgp = 0;
    queries = 0;
    for (const Request& request : dns_.Requests())
      ++(request.listener == "bgp" ? bgp : queries);
    return bgp >= 1 && queries >= 6;
  };
  EXPECT_TRUE(Pump(count)) << bgp << " server lists and " << queries << " queries";
  for (const Request& request : dns_.Requests()) {
    if (request.listener != "bgp") {
      EXPECT_EQ(GetIPType(request.name), EIPType_Unknown) << "asked for the address " << request.name;
    }
  }
  // A second resolver made on the way would have asked for a list of its own, so one request also
  // means one resolver.
  EXPECT_EQ(1u, bgp);
  EXPECT_EQ(6u, queries);
}

TEST_F(HttpDnsResolverTest, ALongConnectionContextRoundRobinsTheServiceAnswers) {
  InstallSettings({kGap});
  dns_.SetAnswer(kGap, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {}, 600);
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
  base::ScopedTempDir data;
  ASSERT_TRUE(data.CreateUniqueTempDir());
  NetContext context(data.GetPath());
  // Waits for the service host's three addresses before the rotation is examined.
  ASSERT_TRUE(Pump([] {
    return NetworkContextImpl::GetInstance()->GetHttpDnsResolver()->GetHostIPs(kGap).size() == 3;
  }));
  ASSERT_EQ(TcpDnsInfo::kStatusAnswersLeft, context.GetSocketStatus(kGap));
  Ips round;
  for (int i = 0; i < 4; ++i)
    round.push_back(context.GetNextIP(kGap));
  // The first three are compared as a set because the resolver shuffles them; the fourth has to
  // start the same round again.
  EXPECT_EQ(AsSet({"10.0.0.1", "10.0.0.2", "10.0.0.3"}), AsSet({round[0], round[1], round[2]}));
  EXPECT_EQ(round[0], round[3]);

  // b fails: a, c, a, c.
  context.ResetIPListStatus(kGap);
  // The address that came second is marked after the reset, so the remaining two have to alternate
  // in their earlier order.
  context.SetFailedIPOfHost(kGap, round[1]);
  Ips after;
  for (int i = 0; i < 4; ++i)
    after.push_back(context.GetNextIP(kGap));
  EXPECT_EQ((Ips{round[0], round[2], round[0], round[2]}), after);
}

// The connections ask the resolver the network context hands out; a name
// only HTTP DNS knows proves they used its answer.
class HttpDnsWiringTest : public HttpDnsResolverTest {
 protected:
  void SetUp() override {
    HttpDnsResolverTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so it has to be checked
    // here before its objects are used.
    if (HasFatalFailure())
      return;
    InstallSettings({});
    dns_.SetAnswer(network::test::kTestHostName, {"127.0.0.1"}, {}, 600);
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CHttpDnsResolver::Create);
    // Held for the whole test, so that the connections get this same resolver with its stored
    // answer and not a new one.
    process_resolver_ = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
    int runs = 0;
    process_resolver_->AsyncResolveHost(network::test::kTestHostName,
                                        base::Bind([](int* runs, int) { ++*runs; }, &runs));
    ASSERT_TRUE(Pump([&] { return runs == 1; }));
    // Checked up front so that a later failure points to the connection and not to the lookup.
    ASSERT_EQ((Ips{"127.0.0.1"}), process_resolver_->GetHostIPs(network::test::kTestHostName));
  }
  void TearDown() override {
    process_resolver_ = nullptr;
    network::SetCgiServerHost("");
    HttpDnsResolverTest::TearDown();
  }

  // The code starts at -1 so that a callback which has not run cannot be taken for a result; calls
  // shows whether it ran more than once.
  struct Answer {
    int calls = 0;
    int code = -1;
  };
  scoped_refptr<HttpTask> NewTask(const std::string& url, Answer* answer) {
    scoped_refptr<HttpTask> task = new HttpTask("wiring_test");
    task->url = url;
    task->is_get = 1;
    // Binds the plain pointer, so the Answer has to outlive the task's callback; the tests wait
    // for the call before leaving their scope.
    task->result_callback = base::Bind(
        [](Answer* answer, network::ProtocolErrorCode code, const ProtocolTask::HeaderList&,
           const std::string&) {
          answer->code = code;
          ++answer->calls;
        },
        answer);
    return task;
  }

  scoped_refptr<HttpDnsResolver> process_resolver_;
};

TEST_F(HttpDnsWiringTest, TheHandMadePoolReachesTheCgiHostAtItsAnswer) {
  network::test::CraftedHttpPeer peer;
  ASSERT_TRUE(peer.Start()) << peer.error();
  network::SetCgiServerHost(network::test::kTestHostName);
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher =
      new network::HttpCgiTaskDispatcher(true, "wiring_test", false, 2);
  Answer answer;
  scoped_refptr<HttpTask> task = NewTask(std::string("http://") + network::test::kTestHostName +
                                             ":" + std::to_string(peer.port()) + "/conn_id",
                                         &answer);
  dispatcher->ScheduleTask(task, network::CgiResultCallback());
  ASSERT_TRUE(Pump([&] { return answer.calls == 1; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, answer.code);
  EXPECT_EQ(ProtocolTask::CHANNEL_HTTP_MOCK, task->GetConnectionInfo().channel_type);
  EXPECT_EQ("127.0.0.1", task->GetConnectionInfo().remote_ip);
}

TEST_F(HttpDnsWiringTest, TheHttp2ConnectionReachesTheHostAtItsAnswer) {
  // Serves TLS with the fixture's own authority, as the request below uses https and HTTP/2.
  network::test::NghttpdPeer peer(&authority_);
  ASSERT_TRUE(peer.Start()) << peer.error();
  scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
  logic->Start();
  Answer answer;
  scoped_refptr<HttpTask> task = NewTask(std::string("https://") + network::test::kTestHostName +
                                             ":" + std::to_string(peer.port()) + "/",
                                         &answer);
  task->allow_http2 = true;
  logic->RunTask(task, network::CgiResultCallback());
  ASSERT_TRUE(Pump([&] { return answer.calls == 1; }));
  // Any HTTP status means the TLS session to the name was made.
  EXPECT_NE(0, task->status);
  EXPECT_EQ(ProtocolTask::CHANNEL_HTTP2, task->GetConnectionInfo().channel_type);
  EXPECT_EQ("127.0.0.1", task->GetConnectionInfo().remote_ip);
  // Stopped before its last reference goes, and pumped afterwards so that remaining work ends
  // before the fixture is torn down.
  logic->Stop();
  logic = nullptr;
  PumpFor(50);
}

}  // namespace
