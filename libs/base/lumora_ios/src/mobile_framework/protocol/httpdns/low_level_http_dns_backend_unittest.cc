#include "protocol/httpdns/low_level_http_dns_backend.h"

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/bind_helpers.h"
#include "base/location.h"
#include "base/run_loop.h"
#include "base/test/test_timeouts.h"
#include "base/time/time.h"
#include "common/lumora_main_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/test/crypto_test_support.h"
#include "network/builtin_root_certificates.h"
#include "network/curl_connection.h"
#include "network/DetectLocalIPStack.h"
#include "network/http_dns_settings.h"
#include "network/http_peers_test_util.h"
#include "network/local_ip_stack_test_util.h"
#include "protocol/httpdns/httpdns_standin_test_util.h"

namespace {

using Ips = std::vector<std::string>;

// Eight characters, the only key length that EncryptDomain and DecryptAnswer accept.
constexpr char kKey[] = "Lm7dns#2";

// DES-ECB with PKCS#5 padding by the openssl command line.
std::string OpensslDes(const std::string& plain, bool* ran) {
  // Single DES sits in OpenSSL's legacy provider, and naming one provider stops the default one
  // from loading by itself, so both are named. The -K option takes the key in hexadecimal.
  crypto_test::ToolResult result =
      crypto_test::RunTool({"openssl", "enc", "-des-ecb", "-provider", "legacy", "-provider",
                            "default", "-nosalt", "-K", crypto_test::Hex(std::string(kKey))},
                           plain);
  *ran = result.exit_code == 0;
  // Means something only when ran is true.
  return result.out;
}

// --- Formats -----------------------------------------------------------------

TEST(HttpDnsFormatTest, NamesAreEncipheredLikeOpensslDoesWhateverTheirLength) {
  // A 7-character name fills one block, 8 characters take a second block
  // of padding; short names are enciphered too (not sent as an empty dn).
  const char* const names[] = {"a", "mail.lu", "gap.lumo", "gap.lumora.invalid",
                               "call-short.lumora.invalid"};
  for (const char* name : names) {
    bool ran = false;
    const std::string expected = OpensslDes(name, &ran);
    ASSERT_TRUE(ran) << "openssl cannot run single DES (its legacy provider comes with openssl)";
    const std::string hex = CLowLevelHttpDnsBackend::EncryptDomain(kKey, name);
    EXPECT_EQ(crypto_test::Hex(expected), hex) << name;
    // Counts hex digits, two per byte: 7 characters give (0 + 1) * 16 = 16, 8 characters give (1 +
    // 1) * 16 = 32.
    EXPECT_EQ((std::string(name).size() / 8 + 1) * 16, hex.size()) << name;
  }
  // An empty name still enciphers to one whole block of padding.
  EXPECT_EQ(16u, CLowLevelHttpDnsBackend::EncryptDomain(kKey, "").size());
}

TEST(HttpDnsFormatTest, AnswersEncipheredByOpensslDecipher) {
  bool ran = false;
  // The 21 characters pad to 24 bytes, so this also covers an answer of several blocks.
  const std::string cipher = OpensslDes("10.0.0.1;10.0.0.2,600", &ran);
  ASSERT_TRUE(ran) << "openssl cannot run single DES (its legacy provider comes with openssl)";
  EXPECT_EQ("10.0.0.1;10.0.0.2,600",
            CLowLevelHttpDnsBackend::DecryptAnswer(kKey, crypto_test::Hex(cipher)));
  // Our own output is lowercase, but answers are accepted in either case.
  std::string upper = crypto_test::Hex(cipher);
  for (char& c : upper)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ("10.0.0.1;10.0.0.2,600", CLowLevelHttpDnsBackend::DecryptAnswer(kKey, upper));

  // Eight bytes or fewer after the padding goes carry nothing.
  EXPECT_EQ("", CLowLevelHttpDnsBackend::DecryptAnswer(
                    kKey, crypto_test::Hex(OpensslDes("1.1.1.1,", &ran))));
  // Nine bytes is the shortest text that gets through.
  EXPECT_EQ("123456789", CLowLevelHttpDnsBackend::DecryptAnswer(
                             kKey, crypto_test::Hex(OpensslDes("123456789", &ran))));
}

// Covers the ways a reply body can be unreadable before or during deciphering. 2050 digits stand
// for 1025 bytes, one more than the buffer; 14 digits are 7 bytes, valid hexadecimal but short of
// a block.
TEST(HttpDnsFormatTest, UnreadableAnswersGiveNothing) {
  ScopedLogCapture log;
  struct Case {
    std::string hex;
    bool invalid_hex;
  } cases[] = {
      {"not hex at all!", true},
      {"abc", true},                       // odd length
      {"", false},                         // nothing
      {"00112233445566", false},           // not a whole block
      {std::string(2050, 'a'), false},     // more than the buffer holds
      {std::string(100000, '0'), false},   // far more
  };
  for (const Case& c : cases) {
    // The message shows 20 characters at most, since one case is 100000 long.
    EXPECT_EQ("", CLowLevelHttpDnsBackend::DecryptAnswer(kKey, c.hex)) << c.hex.substr(0, 20);
  }
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "invalid hex string"));
  // The largest answer the buffer takes still deciphers.
  const std::string big(1023, 'x');
  // A single byte of padding brings the 1023 characters to exactly 1024 bytes.
  EXPECT_EQ(big, CLowLevelHttpDnsBackend::DecryptAnswer(
                     kKey, CLowLevelHttpDnsBackend::EncryptDomain(kKey, big)));
}

TEST(HttpDnsFormatTest, NamesTooLongForTheBufferAreRefused) {
  ScopedLogCapture log;
  // 1023 bytes and their padding fill the 1024-byte buffer exactly.
  EXPECT_EQ(2048u, CLowLevelHttpDnsBackend::EncryptDomain(kKey, std::string(1023, 'n')).size());
  // One character more needs a further block, 1032 bytes in all.
  EXPECT_EQ("", CLowLevelHttpDnsBackend::EncryptDomain(kKey, std::string(1024, 'n')));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "httpdns name refused"));
  // A key of the wrong length gives the same empty result as a name that is too long.
  EXPECT_EQ("", CLowLevelHttpDnsBackend::EncryptDomain("short", "gap.lumora.invalid"));
}

TEST(HttpDnsFormatTest, AnswerFieldsSplitIntoAddressesAndTtl) {
  // The rows go through the reader's edges: blanks around fields, empty fields, a sign, a unit
  // after the digits ("30s" reads as 30), no digits at all (0), and values past both 32-bit
  // limits.
  struct Case {
    const char* text;
    Ips ips;
    int32_t ttl;
  } cases[] = {
      {"10.0.0.1;10.0.0.2,600", {"10.0.0.1", "10.0.0.2"}, 600},
      {"10.0.0.1,600", {"10.0.0.1"}, 600},
      {"600", {}, -7},  // one field: the TTL output stays as it was
      {" 10.0.0.1 ; junk ;fd00::1 , 30s", {"10.0.0.1", "fd00::1"}, 30},
      {"10.0.0.1;;,;,+45", {"10.0.0.1"}, 45},
      {"10.0.0.1,-5", {"10.0.0.1"}, -5},
      {"10.0.0.1,abc", {"10.0.0.1"}, 0},
      {"10.0.0.1,99999999999", {"10.0.0.1"}, 2147483647},
      {"10.0.0.1,-99999999999", {"10.0.0.1"}, -2147483647 - 1},
      {"no-address;no-address,600", {}, 600},
  };
  for (const Case& c : cases) {
    // Both outputs start with values no row expects from a parse, which shows that the list is
    // always cleared while the TTL is written only when there are two fields or more.
    Ips ips = {"stale"};
    int32_t ttl = -7;
    CLowLevelHttpDnsBackend::ParseAnswer(c.text, &ips, &ttl);
    EXPECT_EQ(c.ips, ips) << c.text;
    EXPECT_EQ(c.ttl, ttl) << c.text;
  }
}

class HttpDnsUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    auto settings = std::make_shared<network::HttpDnsSettings>();
    settings->service_key = kKey;
    settings->bgp_host = "127.0.0.1:8443";
    settings_ = settings;
    // The installed object is the one settings_ points to, so a test can change a field afterwards
    // and a back end that already exists sees it.
    network::InstallHttpDnsSettings(settings_);
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  }
  void TearDown() override {
    // The back ends go on thread 7, which is this thread.
    base::RunLoop().RunUntilIdle();
    // Comes after the loop has run dry, because the deletions it runs need this thread to be
    // thread 7 still.
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    network::InstallHttpDnsSettings(nullptr);
  }

  std::shared_ptr<network::HttpDnsSettings> settings_;
  base::MessageLoop loop_;
};

TEST(HttpDnsFormatTest, RandomAnswersYieldOnlyAddressLiterals) {
  const logging::LogSeverity saved = logging::GetMinLogLevel();
  // Most random bodies are not hexadecimal and would each log a warning.
  logging::SetMinLogLevel(logging::LOG_ERROR);
  // The fixed seed makes every run use the same inputs, so a failure can be repeated.
  std::mt19937 random(2026);
  const std::string alphabet = "0123456789abcdefABCDEF.:;, \t-+xz";
  for (int i = 0; i < 6000; ++i) {
    std::string body(random() % 300, '\0');
    // Odd rounds draw from characters that occur in answers, to reach deep into the parser; even
    // rounds use arbitrary bytes.
    for (char& c : body)
      c = i % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    std::string text = CLowLevelHttpDnsBackend::DecryptAnswer(kKey, body);
    // Every third input is a real encipherment, so the reader sees text.
    if (i % 3 == 0)
      text = CLowLevelHttpDnsBackend::DecryptAnswer(
          kKey, CLowLevelHttpDnsBackend::EncryptDomain(kKey, body));
    // The raw body is parsed too, because the server list reaches ParseAnswer without being
    // deciphered.
    for (const std::string* input : {&text, &body}) {
      Ips ips;
      int32_t ttl = 0;
      CLowLevelHttpDnsBackend::ParseAnswer(*input, &ips, &ttl);
      for (const std::string& ip : ips)
        ASSERT_NE(EIPType_Unknown, GetIPType(ip)) << ip;
    }
  }
  logging::SetMinLogLevel(saved);
}

TEST_F(HttpDnsUrlTest, QueryUrlsCarryTheEncipheredNameAndAccount) {
  // Fixes the network to IPv4, so the server address goes into the URL unchanged whatever network
  // the machine has.
  network::test::FakeLocalIPStack stack(ELocalIPStack_IPv4);
  scoped_refptr<CLowLevelHttpDnsBackend> backend = new CLowLevelHttpDnsBackend();
  const std::string dn = CLowLevelHttpDnsBackend::EncryptDomain(kKey, "gap.lumo");
  std::string v4, v6;
  backend->BuildQueryUrls("10.1.1.1", "gap.lumo", &v4, &v6);
  EXPECT_EQ("http://10.1.1.1/d?dn=" + dn + "&id=2&ttl=1&type=a", v4);
  EXPECT_EQ("http://10.1.1.1/d?dn=" + dn + "&id=2&ttl=1&type=aaaa", v6);
  EXPECT_EQ("https://127.0.0.1:8443/zh_CN/app_bgp.js", backend->BgpUrl());

  // Changed after the back end was made: the port is read for each URL.
  settings_->server_port = 8053;
  EXPECT_TRUE(backend->BuildQueryUrls("10.1.1.1", "gap.lumo", &v4, &v6));
  EXPECT_EQ("http://10.1.1.1:8053/d?dn=" + dn + "&id=2&ttl=1&type=a", v4);

  // A name whose URL does not fit the buffer is cut, and said so; such a
  // query is never sent.
  EXPECT_FALSE(backend->BuildQueryUrls("10.1.1.1", std::string(500, 'n'), &v4, &v6));
  // The 500 characters encipher to 504 bytes, 1008 digits, which EncryptDomain still accepts. With
  // the rest of the URL that makes 1052 characters for type a and 1055 for aaaa, so both are cut
  // to 1023.
  EXPECT_EQ(CLowLevelHttpDnsBackend::kBufferSize - 1, v4.size());
  EXPECT_EQ(CLowLevelHttpDnsBackend::kBufferSize - 1, v6.size());
}

TEST_F(HttpDnsUrlTest, WithoutServersOrResourceHostNothingIsSent) {
  ScopedLogCapture log;
  scoped_refptr<CLowLevelHttpDnsBackend> backend = new CLowLevelHttpDnsBackend();
  // Nothing posted either: the loop would run it.
  backend->AsyncResolveV4("", "gap.lumora.invalid", {});
  // Clears the host only now, so that UpdateBgp meets the empty setting.
  settings_->bgp_host.clear();
  backend->UpdateBgp();
  // An idle loop shows that both calls returned before posting a task.
  EXPECT_TRUE(base::MessageLoop::current()->IsIdleForTesting());
  backend = nullptr;
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "no HTTP DNS server is configured"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "no resource host is configured"));
}

TEST_F(HttpDnsUrlTest, OnAnIpv6OnlyNetworkTheServerIsReachedThroughNat64) {
  network::test::FakeLocalIPStack stack(ELocalIPStack_IPv6);
  scoped_refptr<CLowLevelHttpDnsBackend> backend = new CLowLevelHttpDnsBackend();
  std::string v4, v6;
  backend->BuildQueryUrls("10.1.2.3", "gap.lumora.invalid", &v4, &v6);
  EXPECT_EQ(0u, v4.find("http://[64:ff9b::a01:203]/d?dn=")) << v4;
}

// --- Against the stand-in ----------------------------------------------------

class HttpDnsBackendTest : public HttpDnsTest {
 protected:
  void SetUp() override {
    HttpDnsTest::SetUp();
    // A fatal failure in the base SetUp() returns only from that function, so it has to be asked
    // for here.
    if (HasFatalFailure())
      return;
    // Made after the base SetUp(), because the constructor copies the service key from the
    // settings installed there.
    backend_ = new CLowLevelHttpDnsBackend();
    backend_->SetV4Callback(base::Bind(&HttpDnsBackendTest::Collect, &v4_items_));
    backend_->SetV6Callback(base::Bind(&HttpDnsBackendTest::Collect, &v6_items_));
    backend_->SetBgpCallback(base::Bind(&HttpDnsBackendTest::CollectBgp, &bgp_));
  }
  void TearDown() override {
    // Released before the base is torn down, so that from here on only requests in flight can hold
    // it.
    backend_ = nullptr;
    HttpDnsTest::TearDown();
  }

  static void Collect(std::vector<HttpDnsItem>* items, const HttpDnsItem& item) {
    items->push_back(item);
  }
  static void CollectBgp(std::vector<BgpResult>* results, const BgpResult& result) {
    results->push_back(result);
  }
  // Waits until the stand-in saw |count| requests and what they bring back
  // had time to arrive.
  void WaitForRequests(size_t count) {
    // The count runs over all requests of the test, so callers pass a running total.
    ASSERT_TRUE(Pump([&] { return dns_.Requests().size() >= count; }));
    PumpFor(300);
  }

  scoped_refptr<CLowLevelHttpDnsBackend> backend_;
  std::vector<HttpDnsItem> v4_items_;
  std::vector<HttpDnsItem> v6_items_;
  std::vector<BgpResult> bgp_;
};

TEST_F(HttpDnsBackendTest, AnswersComeBackAsItemsOfTheServerThatGaveThem) {
  dns_.SetAnswer("gap.lumo", {"10.0.0.1", "10.0.0.2"}, {"fd00::1"}, 600);
  // Timestamps are whole seconds, so an answer within the same second compares equal.
  const int64_t before = base::Time::Now().ToTimeT();
  // The two queries go to different servers, so that bgp() is seen to name the server that was
  // asked.
  backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "gap.lumo", {});
  backend_->AsyncResolveV6(HttpDnsStandIn::kSecond, "gap.lumo", {});
  ASSERT_TRUE(Pump([&] { return v4_items_.size() == 1 && v6_items_.size() == 1; }));
  const HttpDnsItem& v4 = v4_items_[0];
  EXPECT_EQ("gap.lumo", v4.host());
  EXPECT_EQ(HttpDnsStandIn::kFirst, v4.bgp());
  EXPECT_EQ((Ips{"10.0.0.1", "10.0.0.2"}), Ips(v4.iplist().begin(), v4.iplist().end()));
  EXPECT_EQ(600, v4.ttl());
  EXPECT_LE(before, static_cast<int64_t>(v4.timestamp()));
  EXPECT_EQ(2, v4.network_type());
  EXPECT_TRUE(v4.has_bssid());
  EXPECT_EQ(HttpDnsStandIn::kSecond, v6_items_[0].bgp());
  EXPECT_EQ((Ips{"fd00::1"}), Ips(v6_items_[0].iplist().begin(), v6_items_[0].iplist().end()));

  const std::vector<HttpDnsStandIn::Request> queries = dns_.Queries();
  ASSERT_EQ(2u, queries.size());
  for (const auto& query : queries) {
    EXPECT_EQ("gap.lumo", query.name);
    EXPECT_EQ("2", query.id);
  }
}

TEST_F(HttpDnsBackendTest, AQueryWithItsOwnCallbackAnswersOnlyThere) {
  dns_.SetAnswer("cgi.lumora.invalid", {"10.0.0.9"}, {}, 60);
  std::vector<HttpDnsItem> own;
  // The callback writes to a local vector, which has to outlive the query.
  backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "cgi.lumora.invalid",
                           base::Bind(&HttpDnsBackendTest::Collect, &own));
  ASSERT_TRUE(Pump([&] { return own.size() == 1; }));
  // Gives a second delivery, to the shared callback, time to show up.
  PumpFor(100);
  EXPECT_TRUE(v4_items_.empty());
  EXPECT_EQ("10.0.0.9", own[0].iplist(0));
}

// First come the faults that must leave the item list empty, then the replies that must produce an
// item. The order matters, since the later checks count items from zero.
TEST_F(HttpDnsBackendTest, FaultsOfTheServerDeliverNothingButAnEmptyAnswerIsAnItem) {
  dns_.SetAnswer("gap.lumora.invalid", {"10.0.0.1"}, {}, 600);
  dns_.SetHoldSeconds(1);
  const char* const silent[] = {"garbage", "badkey", "error", "drop", "timeout"};
  size_t requests = 0;
  for (const char* mode : silent) {
    dns_.SetMode(HttpDnsStandIn::kFirst, mode);
    backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "gap.lumora.invalid", {});
    WaitForRequests(++requests);
    // Outlasts the one-second hold set above, so that the end of the held request is covered too.
    if (std::string(mode) == "timeout")
      PumpFor(1500);
    EXPECT_TRUE(v4_items_.empty()) << mode;
  }
  // A name the service does not know: an empty body.
  dns_.SetMode(HttpDnsStandIn::kFirst, "normal");
  backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "unknown.lumora.invalid", {});
  WaitForRequests(++requests);
  EXPECT_TRUE(v4_items_.empty());

  dns_.SetMode(HttpDnsStandIn::kFirst, "empty");
  backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "gap.lumora.invalid", {});
  ASSERT_TRUE(Pump([&] { return v4_items_.size() == 1; }));
  EXPECT_EQ(0, v4_items_[0].iplist_size());
  // ParseAnswer writes a TTL only from two fields up, so 600 shows that the text was read although
  // no address came out of it.
  EXPECT_EQ(600, v4_items_[0].ttl());

  dns_.SetMode(HttpDnsStandIn::kFirst, "wrong");
  backend_->AsyncResolveV4(HttpDnsStandIn::kFirst, "gap.lumora.invalid", {});
  ASSERT_TRUE(Pump([&] { return v4_items_.size() == 2; }));
  // The back end passes on whatever address the server gives; it does not judge whether it is the
  // right one.
  EXPECT_EQ("192.0.2.66", v4_items_[1].iplist(0));
}

TEST_F(HttpDnsBackendTest, TheServerListComesOverHttpsWithItsTtlInDays) {
  // The blanks after the separators are trimmed, and 3 days make 3 * 86400 = 259200 seconds.
  dns_.SetBgp("127.0.0.2; 127.0.0.3; 3");
  const int64_t before = base::Time::Now().ToTimeT();
  backend_->UpdateBgp();
  ASSERT_TRUE(Pump([&] { return bgp_.size() == 1; }));
  EXPECT_EQ((Ips{"127.0.0.2", "127.0.0.3"}), Ips(bgp_[0].bgplist().begin(), bgp_[0].bgplist().end()));
  EXPECT_EQ(259200, bgp_[0].ttl());
  EXPECT_LE(before, static_cast<int64_t>(bgp_[0].timestamp()));

  // Days beyond what 32 bits of seconds hold saturate.
  dns_.SetBgp("127.0.0.2;99999");
  backend_->UpdateBgp();
  ASSERT_TRUE(Pump([&] { return bgp_.size() == 2; }));
  // 99999 days would be 8639913600 seconds.
  EXPECT_EQ(2147483647, bgp_[1].ttl());

  size_t requests = dns_.Requests().size();
  const char* const modes[] = {"garbage", "error"};
  for (const char* mode : modes) {
    dns_.SetBgp("127.0.0.2;3", mode);
    backend_->UpdateBgp();
    WaitForRequests(++requests);
    // Still the two lists from before: neither a garbled list nor an error reaches the callback.
    EXPECT_EQ(2u, bgp_.size()) << mode;
  }
}

TEST_F(HttpDnsBackendTest, AListFromAServerOutsideTheAuthorityIsRefused) {
  network::CurlConnection::SetTrustedRootsForTesting(nullptr);
  network::SetTrustedRootsForTesting(nullptr);
  backend_->UpdateBgp();
  // A refusal calls nobody back, so there is no event to pump for, only time to let pass.
  PumpFor(1000);
  EXPECT_TRUE(bgp_.empty());
}

// --- Thread 7 ends with a request in flight ----------------------------------

// Sets its flag when the back end that holds it (in a callback) is deleted.
class GoneFlag {
 public:
  explicit GoneFlag(std::atomic<bool>* gone) : gone_(gone) {}
  GoneFlag(const GoneFlag&) = delete;
  GoneFlag& operator=(const GoneFlag&) = delete;
  ~GoneFlag() { gone_->store(true); }

 private:
  std::atomic<bool>* const gone_;
};

// Does nothing with the list; its first parameter is there so that a bound callback can own a
// GoneFlag.
void IgnoreList(GoneFlag*, const BgpResult&) {}

scoped_refptr<CLowLevelHttpDnsBackend> NewWatchedBackEnd(std::atomic<bool>* gone) {
  scoped_refptr<CLowLevelHttpDnsBackend> backend = new CLowLevelHttpDnsBackend();
  // Owned() deletes the flag together with the bound callback, and the back end holds the callback
  // in a member, so the flag is set when the back end is deleted.
  backend->SetBgpCallback(base::Bind(&IgnoreList, base::Owned(new GoneFlag(gone))));
  return backend;
}

bool Seen(const HttpDnsStandIn& dns, const std::string& listener) {
  for (const HttpDnsStandIn::Request& request : dns.Requests()) {
    if (request.listener == listener)
      return true;
  }
  return false;
}

// A request the stand-in holds unanswered until the end: the server list,
// or a query.
struct HeldRequest {
  const char* what;
  // Where the request shows up, for Seen().
  const char* listener;
  void (*hold)(HttpDnsStandIn* dns);
  void (*send)(CLowLevelHttpDnsBackend* backend);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// the struct.
const HeldRequest kHeldRequests[] = {
    {"the server list", "bgp",
     [](HttpDnsStandIn* dns) { dns->SetBgp("127.0.0.2;3", "timeout"); },
     [](CLowLevelHttpDnsBackend* backend) { backend->UpdateBgp(); }},
    {"a query", HttpDnsStandIn::kFirst,
     [](HttpDnsStandIn* dns) { dns->SetMode(HttpDnsStandIn::kFirst, "timeout"); },
     [](CLowLevelHttpDnsBackend* backend) {
       backend->AsyncResolveV4(HttpDnsStandIn::kFirst, "gap.lumora.invalid", {});
     }},
};

// While thread 7 runs, the request that alone holds a back end let go
// ends by itself (the stand-in closes it unanswered), and the back end
// goes with it.
TEST_F(HttpDnsBackendTest, ABackEndLetGoGoesWhenItsLastRequestEnds) {
  dns_.SetHoldSeconds(1);
  for (const HeldRequest& held : kHeldRequests) {
    // Declared before the back end, whose deletion writes to it.
    std::atomic<bool> gone{false};
    held.hold(&dns_);
    scoped_refptr<CLowLevelHttpDnsBackend> backend = NewWatchedBackEnd(&gone);
    held.send(backend.get());
    // From here on only the request's callbacks hold the back end.
    backend = nullptr;
    ASSERT_TRUE(Pump([&] { return Seen(dns_, held.listener); })) << held.what;
    ASSERT_TRUE(Pump([&] { return gone.load(); })) << held.what;
  }
}

// The suites' fixture, run by hand so that its end can be looked at.
class FixtureRun final : public HttpDnsTest {
 public:
  using HttpDnsTest::dns_;
  using HttpDnsTest::Pump;
  using HttpDnsTest::SetUp;
  using HttpDnsTest::TearDown;

 private:
  // Test leaves this pure virtual; the body is empty because the test below drives SetUp() and
  // TearDown() itself.
  void TestBody() override {}
};

// The test's loop stands for thread 7: its end closes the pool that still
// carries the request, and the back end that the request alone held goes
// there, as it does on the client's own thread 7.
TEST(HttpDnsFixtureEndTest, ABackEndLetGoWithARequestInFlightGoesWithTheTestsLoop) {
  for (const HeldRequest& held : kHeldRequests) {
    std::atomic<bool> gone{false};
    {
      // The inner scope ends the fixture, its loop included, before the flag is read for the last
      // time.
      FixtureRun run;
      run.SetUp();
      ASSERT_FALSE(testing::Test::HasFatalFailure()) << held.what;
      // Ten minutes is far longer than the test, so the request cannot end by itself and only the
      // end of the loop can free the back end.
      run.dns_.SetHoldSeconds(600);
      held.hold(&run.dns_);
      scoped_refptr<CLowLevelHttpDnsBackend> backend = NewWatchedBackEnd(&gone);
      held.send(backend.get());
      ASSERT_TRUE(run.Pump([&] { return Seen(run.dns_, held.listener); })) << held.what;
      backend = nullptr;
      run.Pump([] { return true; });
      EXPECT_FALSE(gone) << held.what << ": its request holds it";
      run.TearDown();
    }
    // Read after the closing brace, since the loop is a member of the fixture and lives past
    // TearDown().
    EXPECT_TRUE(gone) << held.what;
  }
}

// The client's own threads: thread 7 stops while the request is in flight.
// The stop neither waits for the answer nor leaves the back end behind.
TEST(HttpDnsThreadEndTest, ABackEndLetGoWithARequestInFlightGoesWhenThreadSevenStops) {
  base::ShadowingAtExitManager exit_manager;
  network::test::TestAuthority authority;
  ASSERT_TRUE(authority.Make()) << authority.error();
  network::SetTrustedRootsForTesting(&authority.ca_pems());
  network::test::FakeLocalIPStack stack(ELocalIPStack_IPv4);
  for (const HeldRequest& held : kHeldRequests) {
    HttpDnsStandIn dns;
    ASSERT_TRUE(dns.Start(&authority)) << dns.error();
    network::InstallHttpDnsSettings(dns.Settings());
    dns.SetHoldSeconds(600);
    held.hold(&dns);
    std::atomic<bool> gone{false};
    {
      LumoraMainLoop main_loop;
      main_loop.PrepareMainThread();
      main_loop.StartClientThreads();
      ASSERT_TRUE(LumoraThread::PostTask(
          LumoraThread::IO, FROM_HERE,
          base::Bind(
              [](const HeldRequest* held, std::atomic<bool>* gone) {
                // The temporary reference ends with this statement, which leaves the request as
                // the back end's only holder, on the thread the back end belongs to.
                held->send(NewWatchedBackEnd(gone).get());
              },
              &held, &gone)));
      const auto deadline = base::test::DeadlineFromNow();
      while (!Seen(dns, held.listener) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(Seen(dns, held.listener)) << held.what;
      EXPECT_FALSE(gone) << held.what << ": its request holds it";
      // With a hold of 600 seconds, a stop that waited for the answer would stall the test here.
      main_loop.StopClientThreads();
    }
    EXPECT_TRUE(gone) << held.what;
    network::InstallHttpDnsSettings(nullptr);
  }
  network::SetTrustedRootsForTesting(nullptr);
}

}  // namespace
