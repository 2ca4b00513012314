#include "network/curl_connection.h"

#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/http_dns_resolver.h"
#include "network/network_buffer.h"
#include "network/network_context.h"
#include "network/network_file_buffer.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"

namespace network {
namespace {

using test::CraftedHttpPeer;
using test::NginxPeer;

constexpr int kPending = -1;

// One connection on the test thread's IO loop against real loopback peers.
class CurlConnectionTest : public testing::Test {
 protected:
  void TearDown() override { CurlConnection::SetTrustedRootsForTesting(nullptr); }

  // Each fails the test, with the peer's reason, when its peer does not
  // start.
  void StartNginx() { ASSERT_TRUE(nginx_.Start()) << "nginx did not start: " << nginx_.error(); }
  void StartCrafted() {
    ASSERT_TRUE(crafted_.Start()) << "the crafted peer did not start: " << crafted_.error();
  }

  // Prepares a GET of |url|; the caller adds its own set-up, then Run().
  void Prepare(const std::string& url) {
    ASSERT_TRUE(connection_->InitEasyHandle("test:1", true));
    connection_->SetUrl(url, /*pin_from_http_dns=*/false);
    connection_->SetPost(false);
  }
  // Starts the transfer and waits for its one completion.
  int Run() {
    code_ = kPending;
    completions_ = 0;
    connection_->Perform(base::Bind(&CurlConnectionTest::OnDone, base::Unretained(this)));
    EXPECT_EQ(CURLM_OK, connection_->StartTransfer());
    EXPECT_TRUE(test::PumpUntil([this] { return code_ != kPending; }));
    return code_;
  }
  int Get(const std::string& url) {
    Prepare(url);
    return Run();
  }
  std::string Body() { return connection_->GetReceiveBuffer()->GetContent(); }
  std::string Header(const std::string& name) {
    for (const auto& header : connection_->ParseResponseHeaders()) {
      if (header.first == name)
        return header.second;
    }
    return "<none>";
  }
  void Reset() { connection_->ResetForReuse(); }

  void OnDone(ProtocolErrorCode code) {
    code_ = code;
    ++completions_;
  }

  base::MessageLoopForIO loop_;
  NginxPeer nginx_;
  CraftedHttpPeer crafted_;
  std::unique_ptr<CurlConnection> connection_ =
      std::make_unique<CurlConnection>(0, "test_pool", /*renew_idle_connection=*/true, nullptr);
  int code_ = kPending;
  int completions_ = 0;
};

TEST_F(CurlConnectionTest, KeepAliveGetsReuseTheConnectionAfterTheFirstForcedFreshOne) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  {
    ScopedLogCapture log;
    ASSERT_EQ(0, Get(nginx_.HttpUrl("/file_10k.bin")));
    EXPECT_EQ(200, connection_->GetResponseCode());
    EXPECT_EQ(test::ServedFileBytes(10240), Body());
    EXPECT_EQ("10240", Header("Content-Length"));
    EXPECT_EQ("127.0.0.1", connection_->remote_ip());
    EXPECT_EQ(1, connection_->remote_ip_family());
    EXPECT_EQ(1, completions_);
    // Last activity was 0: the first request of a renewing connection is fresh.
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "test_pool test:1 强制使用新连接! index: 0"));
    Reset();
  }
  {
    ScopedLogCapture log;
    ASSERT_EQ(0, Get(nginx_.HttpUrl("/file_10k.bin")));
    EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "强制使用新连接"));
    Reset();
  }
  // Idle for longer than the switch allows: a fresh connection again.
  SetHttpsTimeOutSecondSwitch(-1);
  ScopedLogCapture log;
  ASSERT_EQ(0, Get(nginx_.HttpUrl("/file_10k.bin")));
  SetHttpsTimeOutSecondSwitch(15);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "强制使用新连接! index: 0"));
}

TEST_F(CurlConnectionTest, RangeAnswered206AppendsAndAnswered200RestartsFromZero) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->AddHeader("Range", "bytes=10000-");
  connection_->set_download_range_start(10000);
  connection_->set_expected_length(240);
  ASSERT_EQ(0, Run());
  EXPECT_EQ(206, connection_->GetResponseCode());
  EXPECT_EQ(test::ServedFileBytes(10240).substr(10000), Body());
  EXPECT_EQ(10000, connection_->download_range_start());
  Reset();

  // The peer ignores Range: the whole body arrives, the expected length
  // widens to the whole entity and the range start is cleared.
  ScopedLogCapture log;
  Prepare(crafted_.Url("/range_ignored"));
  connection_->AddHeader("Range", "bytes=100-");
  connection_->set_download_range_start(100);
  connection_->set_expected_length(900);
  connection_->GetReceiveBuffer()->Write("stale", 5);
  ASSERT_EQ(0, Run());
  EXPECT_EQ(200, connection_->GetResponseCode());
  EXPECT_EQ(1000u, Body().size());
  EXPECT_EQ(1000, connection_->expected_length());
  EXPECT_EQ(0, connection_->download_range_start());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "带Range头的HTTP请求返回码不是206，必须重新下载！code: 200"));
}

// The headers callback hears the final answer once, with all its headers
// in and before any byte of its body; a reused connection forgets it.
TEST_F(CurlConnectionTest, TheHeadersCallbackComesOnceBeforeTheBody) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  struct Seen {
    int calls = 0;
    int64_t status = 0;
    std::string length;
    size_t body = 1;
    void On(CurlConnection* connection) {
      ++calls;
      status = connection->GetResponseCode();
      for (const auto& header : connection->ParseResponseHeaders()) {
        if (header.first == "Content-Length")
          length = header.second;
      }
      body = connection->GetReceiveBuffer()->GetContent().size();
    }
  } seen;
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->SetHeadersCallback(base::Bind(&Seen::On, base::Unretained(&seen)));
  ASSERT_EQ(0, Run());
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ(200, seen.status);
  EXPECT_EQ("10240", seen.length);
  EXPECT_EQ(0u, seen.body);
  EXPECT_EQ(10240u, Body().size());
  Reset();
  ASSERT_EQ(0, Get(nginx_.HttpUrl("/file_10k.bin")));
  EXPECT_EQ(1, seen.calls);
}

TEST_F(CurlConnectionTest, ContentLengthDifferingFromTheExpectedLengthFailsWithNothingWritten) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ScopedLogCapture log;
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->set_expected_length(5000);
  EXPECT_EQ(PROTOCOL_ERROR_OTHER, Run());
  EXPECT_EQ("", Body());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "强制失败! Http Resp Header Content-Length: 10240 设置值: 5000"));
}

// Over HTTP/2 (which libcurl negotiates when the server offers it) the
// field names come in lower case; the length check still sees them.
TEST_F(CurlConnectionTest, TheLengthCheckHoldsWhenTheAnswerComesOverHttp2) {
  nginx_.set_http2(true);
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  CurlConnection::SetTrustedRootsForTesting(&nginx_.ca_pems());
  struct Case {
    int64_t expected_length;
    int code;
    size_t body_size;
  } cases[] = {{10240, 0, 10240}, {5000, PROTOCOL_ERROR_OTHER, 0}};
  for (const Case& c : cases) {
    Prepare(nginx_.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin"));
    connection_->EnableSslVerify();
    connection_->set_expected_length(c.expected_length);
    EXPECT_EQ(c.code, Run()) << c.expected_length;
    EXPECT_EQ(c.body_size, Body().size()) << c.expected_length;
    EXPECT_EQ(10240, connection_->response_content_length()) << c.expected_length;
    EXPECT_EQ(0u, connection_->GetResponseHeaders().find("HTTP/2 200"));
    Reset();
  }
}

// libcurl tells HTTP/2 request fields as text lines of their own.
TEST_F(CurlConnectionTest, SecretsStayOutOfTheLogOverHttp2) {
  nginx_.set_http2(true);
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  CurlConnection::SetTrustedRootsForTesting(&nginx_.ca_pems());
  ScopedLogCapture log;
  Prepare(nginx_.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin"));
  connection_->EnableSslVerify();
  connection_->SetHeaders({{"Cookie", "sid=cookie-secret"}, {"HeadHex", "head-secret"}});
  ASSERT_EQ(0, Run());
  EXPECT_EQ(0u, connection_->GetResponseHeaders().find("HTTP/2 200"));
  for (const char* secret : {"cookie-secret", "head-secret"})
    EXPECT_FALSE(log.Contains(logging::LOG_WARNING, secret)) << secret;
#ifndef NDEBUG
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[headhex: <11 bytes>]")) << "the field is told by name";
#endif
  Reset();
}

// libcurl's own text lines, as its debug callback hands them over: the
// HTTP/2 fields it tells in brackets keep nothing of a secret whatever
// brackets the value holds, no address shows its user part or query, and
// the cookie engine's and the authentication's lines show their own words
// with a cookie's name, value and path and a user as their lengths, on
// any line at any level.
TEST_F(CurlConnectionTest, LibcurlTextLinesShowNoSecret) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"h2h3 [:path: /f/1.bin?ids[]=1&sign=PATH-SECRET]", "h2h3 [:path: /f/<5 bytes>?<24 bytes>]"},
      {"h2h3 [cookie: a=[1]; sid=COOKIE-SECRET]", "h2h3 [cookie: <24 bytes>]"},
      {"h2h3 [authorization: Bearer AUTH-SECRET[x]]", "h2h3 [authorization: <21 bytes>]"},
      {"[HTTP/2] [1] [cookie: sid=COOKIE-SECRET]", "[HTTP/2] [1] [cookie: <17 bytes>]"},
      {"h2h3 [cookie: a=[1]; sid=COOKIE-SECRET", "h2h3 [cookie: <24 bytes>"},
      {"Issue another request to this URL: 'https://u:USER-SECRET@h/p?sign=PATH-SECRET'",
       "Issue another request to this URL: 'https://h/p?<16 bytes>'"},
      {"Added cookie sid=\"COOKIE-SECRET\" for domain h, path /, expire 0",
       "Added cookie <3 bytes>=\"<13 bytes>\" for domain h, path <1 bytes>, expire 0"},
      {"Server auth using Basic with user 'USER-SECRET'", "Server auth using Basic with user '<11 bytes>'"},
      {"Connected to h.example (127.0.0.1) port 443 (#0)", "Connected to h.example (127.0.0.1) port 443 (#0)"},
  };
  ScopedLogCapture log;
  for (const Case& c : cases) {
    connection_->TakeDebugTextForTesting(c.line);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, c.shown)) << c.line;
  }
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"PATH-SECRET", "COOKIE-SECRET", "AUTH-SECRET", "USER-SECRET"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
}

// The same against a real HTTP/2 server, with libcurl telling the fields
// itself: brackets in the target's query, a cookie and a credential.
TEST_F(CurlConnectionTest, BracketsInHttp2FieldValuesKeepTheirSecretsOutOfTheLog) {
  nginx_.set_http2(true);
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  CurlConnection::SetTrustedRootsForTesting(&nginx_.ca_pems());
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  Prepare(nginx_.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin?ids[]=1&sign=PATH-SECRET"));
  connection_->EnableSslVerify();
  connection_->SetHeaders({{"Cookie", "a=[1]; sid=COOKIE-SECRET"}, {"Authorization", "Bearer AUTH-SECRET[x]"}});
  EXPECT_EQ(0, Run());
  EXPECT_EQ(0u, connection_->GetResponseHeaders().find("HTTP/2 200"));
  logging::SetMinLogLevel(level);
#ifndef NDEBUG
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[cookie: <24 bytes>]")) << "the field is told by name";
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "[:path: /<12 bytes>?<24 bytes>]"));
#endif
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const char* secret : {"PATH-SECRET", "COOKIE-SECRET", "AUTH-SECRET"})
      EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
  }
  Reset();
}

// libcurl tells received header lines one at a time: a field waits for
// the line after it, so that a value folded inside its user part is
// joined before it is masked; the field of a head cut short is logged at
// the transfer's end. Every line still shows (a field off the harmless
// list with its value's length).
TEST_F(CurlConnectionTest, ReceivedHeaderLinesAreMaskedWithTheirFolds) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  {
    ScopedLogCapture log;
    EXPECT_EQ(0, Get(crafted_.Url("/folded_user_part")));
    EXPECT_EQ("ok", Body());
#ifndef NDEBUG
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Location: <56 bytes>"));
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "X-After: <5 bytes>"));
#endif
    for (const ScopedLogCapture::Line& line : log.lines()) {
      for (const char* piece : {"ALICEUSER", "PWSEC", "RETPW"})
        EXPECT_EQ(std::string::npos, line.message.find(piece)) << line.message;
    }
    Reset();
  }
  {
    ScopedLogCapture log;
    Get(crafted_.Url("/cut_head"));
#ifndef NDEBUG
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "X-Last: <18 bytes>"));
#endif
    Reset();
  }
  logging::SetMinLogLevel(level);
}

// The request's own fields named for a credential in ways no list of
// secret words held whole, and a user's name and password, through real
// transfers with nginx: libcurl tells them as the head it sends (HTTP/1.1)
// and as bracketed fields (HTTP/2), and names the user in a line of its
// own. No line at any level shows a value of them; the fields' names and
// the fields on the harmless list show.
TEST_F(CurlConnectionTest, TheRequestsFieldsOffTheHarmlessListShowTheirLengthsOnly) {
  nginx_.set_http2(true);
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  CurlConnection::SetTrustedRootsForTesting(&nginx_.ca_pems());
  const char* const names[] = {"X-DeviceToken", "X-PushToken", "X-LoginToken", "X-SsoToken", "X-OAuth",
                               "X-BasicAuth", "X-ProxyAuth", "X-SessKey", "X-LoginKey", "X-Hmac", "X-Hmac-Sha256",
                               "X-Mfa-Code", "X-2FA", "X-Totp", "X-Pin", "X-Nonce", "X-Access", "X-Secure-Hash",
                               "X-Macaroon", "X-Saml-Response", "X-Recaptcha-Response", "X-Invite-Code"};
  CurlConnection::HeaderList headers;
  for (const char* name : names)
    headers.emplace_back(name, "REQ-SECRET-0123");
  headers.emplace_back("Content-Type", "application/x-protobuf");
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  for (bool http2 : {false, true}) {
    SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
    ScopedLogCapture log;
    Prepare(http2 ? nginx_.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin") : nginx_.HttpUrl("/file_10k.bin"));
    if (http2)
      connection_->EnableSslVerify();
    connection_->SetHeaders(headers);
    connection_->SetUserNameAndPassword("ALICEUSER", "PWSECRETPW");
    ASSERT_EQ(0, Run());
#ifndef NDEBUG
    for (const char* name : names) {
      const std::string shown = std::string(name) + ": <15 bytes>";
      EXPECT_TRUE(log.Contains(logging::LOG_WARNING, http2 ? "[" + base::ToLowerASCII(shown) + "]" : shown)) << name;
    }
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, http2 ? "[content-type: application/x-protobuf]"
                                                         : "Content-Type: application/x-protobuf"));
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Server auth using Basic with user '<9 bytes>'"));
#endif
    for (const ScopedLogCapture::Line& line : log.lines()) {
      for (const char* secret : {"REQ-SECRET", "ALICEUSER", "PWSECRETPW", "QUxJQ0VVU0VS"})
        EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
    }
    Reset();
  }
  logging::SetMinLogLevel(level);
}

// The proxy variables of the environment, set for a test and put back.
class ScopedProxyEnvironment final {
 public:
  explicit ScopedProxyEnvironment(const std::string& https_proxy) {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      saved_.emplace_back(value != nullptr, value ? value : "");
      unsetenv(name);
    }
    setenv("https_proxy", https_proxy.c_str(), 1);
  }
  ~ScopedProxyEnvironment() {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i].first)
        setenv(kNames[i], saved_[i].second.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  ScopedProxyEnvironment(const ScopedProxyEnvironment&) = delete;
  ScopedProxyEnvironment& operator=(const ScopedProxyEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                           "NO_PROXY"};
  std::vector<std::pair<bool, std::string>> saved_;
};

constexpr const char* ScopedProxyEnvironment::kNames[];

// libcurl names the proxy it takes from the environment in a text line of
// its own, with no "//" before the user part ("Uses proxy env variable
// https_proxy == 'user:password@127.0.0.1:9'"): the line shows the proxy
// without it.
TEST_F(CurlConnectionTest, AProxyFromTheEnvironmentIsLoggedWithoutItsPassword) {
  ScopedProxyEnvironment environment("user:PROXY-PASSWORD@127.0.0.1:9");
  ScopedLogCapture log;
  // Nothing listens on port 9 of the loopback: the transfer fails.
  EXPECT_NE(0, Get("https://files.example.test/doc.pdf"));
#ifndef NDEBUG
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Uses proxy env variable https_proxy == '127.0.0.1:9'"));
#endif
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("PROXY-PASSWORD")) << line.message;
  Reset();
}

TEST_F(CurlConnectionTest, GzipIsAcceptedAndDecodedAndOverridesTheLengthCheck) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  Prepare(nginx_.HttpUrl("/text_20k.txt"));
  connection_->SetAcceptEncoding(true);
  connection_->set_expected_length(20480);
  ASSERT_EQ(0, Run());
  EXPECT_EQ("gzip", Header("Content-Encoding"));
  EXPECT_EQ(20480u, Body().size());
  EXPECT_EQ(0u, Body().find("The quick brown fox"));
  EXPECT_LT(connection_->bytes_received(), 20480 * 2);
}

TEST_F(CurlConnectionTest, TlsPeersAreVerifiedByChainAndName) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  struct Case {
    const char* name;
    NginxPeer::Leaf leaf;
    bool enable_ssl_verify;
    bool test_authority;  // in place of the built-in roots
    bool pin_test_host;
    int expected;
  } cases[] = {
      {"good leaf, test authority", NginxPeer::kGoodLeaf, true, true, false, 0},
      {"good leaf by host name, pinned", NginxPeer::kGoodLeaf, true, true, true, 0},
      {"system store only", NginxPeer::kGoodLeaf, false, true, false, PROTOCOL_ERROR_OTHER},
      // The five built-in roots load, and none of them vouches for the test leaf.
      {"built-in roots", NginxPeer::kGoodLeaf, true, false, false, PROTOCOL_ERROR_OTHER},
      {"wrong name", NginxPeer::kWrongName, true, true, false, PROTOCOL_ERROR_OTHER},
      {"expired leaf", NginxPeer::kExpiredLeaf, true, true, false, PROTOCOL_ERROR_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurlConnection::SetTrustedRootsForTesting(c.test_authority ? &nginx_.ca_pems() : nullptr);
    const std::string host = c.pin_test_host ? test::kTestHostName : "127.0.0.1";
    Prepare(nginx_.HttpsUrl(c.leaf, "/file_10k.bin", host));
    if (c.pin_test_host)
      connection_->SetResolve("127.0.0.1");
    if (c.enable_ssl_verify)
      connection_->EnableSslVerify();
    EXPECT_EQ(c.expected, Run());
    if (c.expected == 0)
      EXPECT_EQ(10240u, Body().size());
    else
      EXPECT_EQ("", Body());
    Reset();
  }
}

TEST_F(CurlConnectionTest, ARedirectIsTheFinalAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  ASSERT_EQ(0, Get(nginx_.HttpUrl("/redirect")));
  EXPECT_EQ(302, connection_->GetResponseCode());
  EXPECT_NE(std::string::npos, Header("Location").find("/file_10k.bin"));
  EXPECT_EQ(std::string::npos, Body().find(test::ServedFileBytes(100)));
}

TEST_F(CurlConnectionTest, CraftedReplies) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  struct Case {
    const char* path;
    int expected;
    size_t body_size;
  } cases[] = {
      {"/no_length", 0, 1000},
      {"/chunked", 0, 14},
      {"/short_body", PROTOCOL_ERROR_OTHER, 10},   // partial file
      {"/status/404", 0, 10},                      // the caller judges the status
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.expected, Get(crafted_.Url(c.path)));
    EXPECT_EQ(c.body_size, Body().size());
    Reset();
  }
}

TEST_F(CurlConnectionTest, AFailedStatusIntoAFileBufferFailsTheTransfer) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  Prepare(crafted_.Url("/status/404"));
  connection_->SetReceiveBuffer(
      new NetWorkFileBuffer(dir.GetPath().Append("body").value(), false, true, 0));
  EXPECT_EQ(PROTOCOL_ERROR_OTHER, Run());
}

TEST_F(CurlConnectionTest, NoSocketEventWithinTheIOTimeoutEndsWithCodeThree) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  Prepare(crafted_.Url("/slow?ms=2000"));
  connection_->SetIOTimeout(200);
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, Run());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, " CurlConnection CheckSocketCompleted IO timeout! completed size: "));
  EXPECT_EQ(1, completions_);
}

TEST_F(CurlConnectionTest, AFatalSocketActionCompletesWithCodeTwo) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  Prepare(crafted_.Url("/slow?ms=300"));
  // Serving the timer from inside libcurl's own callback is a recursive
  // call that libcurl refuses: the fatal road.
  bool fired = false;
  connection_->SetTransferInfoCallback(base::Bind(
      [](CurlConnection* connection, bool* fired) {
        if (!*fired) {
          *fired = true;
          connection->FireCurlTimerForTesting();
        }
        return false;
      },
      connection_.get(), &fired));
  EXPECT_EQ(PROTOCOL_ERROR_START_FAILED, Run());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "curl_multi_socket_action fatal error: "));
  EXPECT_EQ(1, completions_);
  // The callback points into this frame.
  Reset();
}

TEST_F(CurlConnectionTest, PostSendsTheSendBufferAndSecretsStayOutOfTheLog) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  ScopedLogCapture log;
  Prepare(crafted_.Url("/echo"));
  connection_->SetPost(true);
  connection_->SetHeaders({{"Cookie", "sid=cookie-secret"},
                           {"HeadHex", "head-secret"},
                           {"Authorization", "Bearer auth-secret"},
                           {"Content-Length", "4"}});
  connection_->SetSendBuffer(new NetWorkMemoryBuffer("ping"));
  ASSERT_EQ(0, Run());
  EXPECT_NE(std::string::npos, Body().find("Cookie: sid=cookie-secret"));
  EXPECT_EQ("ping", Body().substr(Body().size() - 4));
  EXPECT_EQ(4, connection_->request_content_length());
  EXPECT_EQ(4, connection_->bytes_sent());
  Reset();
  ASSERT_EQ(0, Get(crafted_.Url("/set_cookie")));
  for (const char* secret : {"cookie-secret", "head-secret", "auth-secret", "top-secret"})
    EXPECT_FALSE(log.Contains(logging::LOG_WARNING, secret)) << secret;
#ifndef NDEBUG
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "test_pool test:1 Cookie:"));
#endif
}

TEST_F(CurlConnectionTest, TheOneLineSettersAreTakenByLibcurl) {
  const struct {
    const char* name;
    std::function<void(CurlConnection*)> set;
  } cases[] = {
      {"private text", [](CurlConnection* c) { c->SetPrivate("task 7"); }},
      {"post fields", [](CurlConnection* c) { c->SetPostFields("a=1&b=2"); }},
      {"bearer", [](CurlConnection* c) { c->SetUserNameAndBearer("user", "token-secret"); }},
      {"connect only", [](CurlConnection* c) { c->SetConnectOnly(); }},
      {"use TLS", [](CurlConnection* c) { c->SetUseSsl(); }},
      {"mail from", [](CurlConnection* c) { c->SetMailFrom("<from@example.test>"); }},
      {"mail recipients",
       [](CurlConnection* c) { c->SetMailRecipients({"<a@example.test>", "<b@example.test>"}); }},
  };
  ScopedLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(connection_->InitEasyHandle("test:1", true));
    c.set(connection_.get());
    EXPECT_EQ(0, connection_->curl_code()) << "libcurl refused the option";
    Reset();
  }
  for (const auto& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("token-secret")) << line.message;
}

TEST_F(CurlConnectionTest, PostFieldsAreTheBody) {
  ASSERT_NO_FATAL_FAILURE(StartCrafted());
  Prepare(crafted_.Url("/echo"));
  connection_->SetPost(true);
  {
    std::string body = "a=1&b=2";
    connection_->SetPostFields(body);
    body.assign("overwritten");  // the connection keeps its own copy
  }
  ASSERT_EQ(0, Run());
  EXPECT_EQ("a=1&b=2", Body().substr(Body().size() - 7)) << Body();
  EXPECT_NE(std::string::npos, Body().find("Content-Length: 7")) << Body();
}

TEST_F(CurlConnectionTest, ProxyRecordsByType) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  test::TinyproxyPeer proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.error();
  net::ProxyInfo record;
  record.host = "127.0.0.1";
  record.port = proxy.port();
  record.type = 0;  // sets nothing
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->SetProxy(record);
  ASSERT_EQ(0, Run());
  EXPECT_EQ("<none>", Header("Via"));
  Reset();

  record.type = CurlConnection::kProxyHttp;
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->SetProxy(record);
  ASSERT_EQ(0, Run());
  EXPECT_EQ(10240u, Body().size());
  EXPECT_NE("<none>", Header("Via"));
  Reset();

  test::MicrosocksPeer socks;
  ASSERT_TRUE(socks.Start()) << socks.error();
  record.port = socks.port();
  record.type = CurlConnection::kProxySocks5;
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->SetProxy(record);
  ASSERT_EQ(0, Run());
  EXPECT_EQ(10240u, Body().size());
  Reset();

  // A proxy that is not there fails the request instead of going direct.
  record.port = test::ClosedLoopbackPort();
  Prepare(nginx_.HttpUrl("/file_10k.bin"));
  connection_->SetProxy(record);
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Run());
}

// Answers the test host name with one address.
class OneHostResolver final : public HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string& host) override {
    return host == test::kTestHostName ? std::vector<std::string>{"127.0.0.1"}
                                       : std::vector<std::string>();
  }
  std::vector<std::string> GetConfigIPs(const std::string&) override { return {}; }
  std::vector<std::string> GetAllHostIPs(const std::string& host, int*, int*) override {
    return GetHostIPs(host);
  }
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>& callback) override {
    callback.Run(0);
  }

 private:
  ~OneHostResolver() override = default;
};

scoped_refptr<HttpDnsResolver> MakeOneHostResolver(const base::FilePath&) {
  return new OneHostResolver();
}

TEST_F(CurlConnectionTest, UrlsArePinnedToTheHttpDnsAnswer) {
  ASSERT_NO_FATAL_FAILURE(StartNginx());
  base::ShadowingAtExitManager exit_manager;
  base::ScopedTempDir documents;
  ASSERT_TRUE(documents.CreateUniqueTempDir());
  ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents.GetPath()));
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&MakeOneHostResolver);

  // The test host name resolves nowhere else.
  ScopedLogCapture log;
  ASSERT_TRUE(connection_->InitEasyHandle("test:1", true));
  connection_->SetUrl("http://" + std::string(test::kTestHostName) + ":" +
                          std::to_string(nginx_.http_port()) + "/file_10k.bin",
                      /*pin_from_http_dns=*/true);
  EXPECT_EQ(0, Run());
  EXPECT_EQ(10240u, Body().size());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           std::string("test:1 host: ") + test::kTestHostName +
                               " ip: 127.0.0.1 httpdns "));
  Reset();
  connection_.reset();

  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
}

TEST(CurlErrorCodeTest, MapsLibcurlResults) {
  ScopedLogCapture log;
  struct Case {
    CURLcode curl;
    int code;
  } cases[] = {
      {CURLE_OK, 0},
      {CURLE_UNSUPPORTED_PROTOCOL, 1},
      {CURLE_FAILED_INIT, 2},
      {CURLE_COULDNT_RESOLVE_PROXY, 9},
      {CURLE_COULDNT_RESOLVE_HOST, 9},
      {CURLE_COULDNT_CONNECT, 11},
      {CURLE_WEIRD_SERVER_REPLY, 18},
      {CURLE_OPERATION_TIMEDOUT, 3},
      {CURLE_SSL_CONNECT_ERROR, 7},
      {CURLE_ABORTED_BY_CALLBACK, 12},
      {CURLE_SEND_ERROR, 5},
      {CURLE_RECV_ERROR, 5},
      {CURLE_LOGIN_DENIED, 4},
      {CURLE_PEER_FAILED_VERIFICATION, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, CurlConnection::GetCurlErrorCode(c.curl)) << c.curl;
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GetCurlErrorCode unknown curl code: 60"));
}

}  // namespace
}  // namespace network
