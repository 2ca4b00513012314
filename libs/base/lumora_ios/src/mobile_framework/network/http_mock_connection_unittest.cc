#include "network/http_mock_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/test/test_timeouts.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/http_dns_resolver.h"
#include "network/network_context.h"
#include "network/network_switches.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/log_privacy_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_buffer.h"
#include "network/proxy_info.h"
#include "network/tcp_connect_statistics.h"

namespace network {
namespace {

using test::CraftedHttpPeer;
using test::NginxPeer;
using test::PumpUntil;
using test::SocatReplayPeer;

using Headers = std::list<std::pair<std::string, std::string>>;

struct Outcome {
  bool done = false;
  int code = -1;
  std::string reply;
  bool reused = false;

  void OnDone(int32_t result, const std::string& bytes) {
    done = true;
    code = result;
    reply = bytes;
  }
  std::string Body() const {
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
  }
};

struct Request {
  std::string url;
  bool post = false;
  Headers headers;
  bool has_body = false;
  std::string body;
  std::string host_ip;
  bool cancelled = false;
  uint64_t rw_timeout_ms = 5000;
};

bool Answer(bool value) {
  return value;
}

std::vector<ConnectStatisticsReport>* g_reports = nullptr;
void RecordReport(const ConnectStatisticsReport& report) {
  if (g_reports)
    g_reports->push_back(report);
}

bool g_proxy_on = false;
bool TestProxy(net::ProxyInfo* out) {
  if (!g_proxy_on)
    return false;
  out->host = "127.0.0.1";
  out->port = test::ClosedLoopbackPort();
  out->type = net::ProxyInfo::TYPE_HTTP;
  return true;
}

// Client thread 7 is the test's thread, an IO loop in real time. Requests
// run as the pool runs them: bind, configure, start, reset.
class HttpMockConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // As the runtime does: a peer that went away is an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    net::SetProxyInfoSource(&TestProxy);
    connection_.reset(new HttpMockConnection());
  }
  void TearDown() override {
    connection_.reset();
    g_proxy_on = false;
    net::SetProxyInfoSource(nullptr);
    SetTrustedRootsForTesting(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  Outcome Run(const Request& request) {
    connection_->set_state(HttpMockConnection::kStateBusy);
    connection_->SetUrl(request.url, request.host_ip);
    connection_->SetPost(request.post);
    connection_->SetHeaders(request.headers);
    if (request.has_body)
      connection_->SetRequestBody(new NetWorkMemoryBuffer(request.body));
    connection_->SetRWTimeout(request.rw_timeout_ms);
    connection_->SetConnectTimeout(5000);
    if (request.cancelled)
      connection_->SetAbortCallback(base::Bind(&Answer, true));
    Outcome outcome;
    connection_->Start("test:1", base::Bind(&Outcome::OnDone, base::Unretained(&outcome)));
    EXPECT_TRUE(PumpUntil([&] { return outcome.done; }));
    outcome.reused = connection_->socket_reused();
    connection_->ResetRequest();
    connection_->ResetTransport();
    connection_->set_state(HttpMockConnection::kStateIdle);
    return outcome;
  }

  // Serves |answer| once and resets: the request fails, its "Recv failed!"
  // line holds |shown|, and no line holds any of |hidden|.
  void ExpectCutAnswerLogged(const std::string& answer, const std::string& shown,
                             const std::vector<std::string>& hidden);

  Outcome Get(const std::string& url) {
    Request request;
    request.url = url;
    request.headers = {{"Connection", "keep-alive"}};
    return Run(request);
  }

  // Public for posted tasks.
 public:
  void NotifyNetworkChanged(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

 protected:

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir documents_;
  std::unique_ptr<HttpMockConnection> connection_;
};

// The bytes on the wire, as a server sees them.
struct WireCase {
  const char* name;
  bool post;
  Headers headers;
  bool has_body;
  std::string body;
  // With "PORT" for the server's port.
  std::string expected;
};

class HttpMockConnectionWireTest : public HttpMockConnectionTest,
                                   public testing::WithParamInterface<WireCase> {};

TEST_P(HttpMockConnectionWireTest, WritesTheRequestByteForByte) {
  base::ScopedTempDir capture_dir;
  ASSERT_TRUE(capture_dir.CreateUniqueTempDir());
  const base::FilePath capture = capture_dir.GetPath().Append("request.bin");
  SocatReplayPeer server;
  server.set_capture_path(capture.value());
  ASSERT_TRUE(server.Start("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", /*then_close=*/true)) << server.error();

  Request request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cgi-bin/x?y=1";
  request.post = GetParam().post;
  request.headers = GetParam().headers;
  request.has_body = GetParam().has_body;
  request.body = GetParam().body;
  const Outcome outcome = Run(request);
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ("ok", outcome.Body());

  std::string expected = GetParam().expected;
  expected.replace(expected.find("PORT"), 4, std::to_string(server.port()));
  std::string written;
  ASSERT_TRUE(PumpUntil([&] {
    base::ReadFileToString(capture, &written);
    return written.size() >= expected.size();
  }));
  EXPECT_EQ(expected, written);
}

INSTANTIATE_TEST_SUITE_P(
    Requests,
    HttpMockConnectionWireTest,
    testing::Values(
        // Headers in byte order of their names; empty values left out; the
        // body's length computed.
        WireCase{"PostWithBody", true,
                 {{"Content-Type", "application/octet-stream"}, {"Connection", "keep-alive"}, {"X-Empty", ""}},
                 true, "hello",
                 "POST /cgi-bin/x?y=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\n"
                 "Connection: keep-alive\r\nContent-Type: application/octet-stream\r\n"
                 "Content-Length: 5\r\n\r\nhello"},
        // A caller's length, in any case, wins even when it differs.
        WireCase{"CallerLength", true, {{"content-length", "5"}, {"HeadHex", "0a0b"}}, true, "12345",
                 "POST /cgi-bin/x?y=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\n"
                 "HeadHex: 0a0b\r\ncontent-length: 5\r\n\r\n12345"},
        WireCase{"GetWithoutBody", false, {}, false, "",
                 "GET /cgi-bin/x?y=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept: */*\r\n\r\n"}),
    [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

// Line breaks that would let a caller's text add lines of its own.
struct InjectionCase {
  const char* name;
  std::string path;
  Headers headers;
};

class HttpMockConnectionInjectionTest : public HttpMockConnectionTest,
                                        public testing::WithParamInterface<InjectionCase> {};

TEST_P(HttpMockConnectionInjectionTest, LineBreaksAreRefusedBeforeAnythingIsWritten) {
  base::ScopedTempDir capture_dir;
  ASSERT_TRUE(capture_dir.CreateUniqueTempDir());
  const base::FilePath capture = capture_dir.GetPath().Append("request.bin");
  SocatReplayPeer server;
  server.set_capture_path(capture.value());
  ASSERT_TRUE(server.Start("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", /*then_close=*/true)) << server.error();
  Request request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + GetParam().path;
  request.headers = GetParam().headers;
  const Outcome outcome = Run(request);
  EXPECT_EQ(PROTOCOL_ERROR_START_FAILED, outcome.code);
  EXPECT_EQ("", outcome.reply);
  std::string written;
  base::ReadFileToString(capture, &written);
  EXPECT_EQ("", written);
}

INSTANTIATE_TEST_SUITE_P(
    Texts,
    HttpMockConnectionInjectionTest,
    testing::Values(InjectionCase{"Path", "/a\r\nX-Evil: 1", {}},
                    InjectionCase{"HeaderName", "/a", {{"X-A\r\nX-Evil", "1"}}},
                    InjectionCase{"HeaderValue", "/a", {{"X-A", "1\nX-Evil: 1"}}}),
    [](const testing::TestParamInfo<InjectionCase>& info) { return std::string(info.param.name); });

// Keep-alive against a real server: one TCP connection carries every
// request, as the server's own log shows.
class HttpMockConnectionKeepAliveTest : public HttpMockConnectionTest,
                                        public testing::WithParamInterface<bool> {};

TEST_P(HttpMockConnectionKeepAliveTest, OneConnectionCarriesSeveralRequests) {
  NginxPeer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  const bool tls = GetParam();
  SetTrustedRootsForTesting(&nginx.ca_pems());
  const std::string url =
      tls ? nginx.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin") : nginx.HttpUrl("/file_10k.bin");
  for (int i = 0; i < 3; ++i) {
    const Outcome outcome = Get(url);
    ASSERT_EQ(0, outcome.code) << i;
    EXPECT_EQ(test::ServedFileBytes(10240), outcome.Body()) << i;
    EXPECT_EQ(i > 0, outcome.reused) << i;
  }
  std::vector<std::string> log;
  ASSERT_TRUE(PumpUntil([&] {
    log = nginx.AccessLog();
    return log.size() >= 3;
  }));
  ASSERT_EQ(3u, log.size());
  const std::string serial = log[0].substr(0, log[0].find(' '));
  for (const std::string& line : log)
    EXPECT_EQ(serial + " GET /file_10k.bin HTTP/1.1", line);

  // A network change ages the kept socket: the next request connects anew.
  NotifyNetworkChanged(false);
  const Outcome after_change = Get(url);
  EXPECT_EQ(0, after_change.code);
  EXPECT_FALSE(after_change.reused);
}

INSTANTIATE_TEST_SUITE_P(Schemes,
                         HttpMockConnectionKeepAliveTest,
                         testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Https" : "Http");
                         });

TEST_F(HttpMockConnectionTest, HttpsTrustsOnlyTheBuiltinRootsUnlessATestReplacesThem) {
  NginxPeer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Get(nginx.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin")).code);
  SetTrustedRootsForTesting(&nginx.ca_pems());
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Get(nginx.HttpsUrl(NginxPeer::kWrongName, "/file_10k.bin")).code);
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Get(nginx.HttpsUrl(NginxPeer::kExpiredLeaf, "/file_10k.bin")).code);
  EXPECT_EQ(0, Get(nginx.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin")).code);
}

class HttpMockConnectionCraftedTest : public HttpMockConnectionTest {
 protected:
  void SetUp() override {
    HttpMockConnectionTest::SetUp();
    ASSERT_TRUE(crafted_.Start()) << crafted_.error();
  }
  // HTTP DNS gives two addresses that never answer: each gets its attempt,
  // and the system resolver's address, tried half a second after each,
  // answers.
  void ExpectSilentAddressesGetAParallelAttemptEveryHalfSecond();

  CraftedHttpPeer crafted_;
};

TEST_F(HttpMockConnectionCraftedTest, AKeptSocketThatTheServerClosedIsRetriedOnANewConnection) {
  const Outcome first = Get(crafted_.Url("/drop_next"));
  ASSERT_EQ(0, first.code);
  const std::string first_connection = first.Body();
  // The server reads this request and closes without an answer.
  const Outcome second = Get(crafted_.Url("/conn_id"));
  EXPECT_EQ(0, second.code);
  EXPECT_FALSE(second.reused);
  EXPECT_NE(first_connection, second.Body());
  EXPECT_FALSE(second.Body().empty());
  // And that connection is kept in turn.
  const Outcome third = Get(crafted_.Url("/conn_id"));
  EXPECT_TRUE(third.reused);
  EXPECT_EQ(second.Body(), third.Body());
}

// How a reply's body ends.
struct ReplyCase {
  const char* path;
  int code;
  std::string body;
};

class HttpMockConnectionReplyTest : public HttpMockConnectionCraftedTest,
                                    public testing::WithParamInterface<ReplyCase> {};

TEST_P(HttpMockConnectionReplyTest, BodyEndsWhereTheReplySaysItDoes) {
  const Outcome outcome = Get(crafted_.Url(GetParam().path));
  EXPECT_EQ(GetParam().code, outcome.code);
  EXPECT_EQ(GetParam().body, outcome.Body());
}

std::string Body1000() {
  std::string body(1000, '\0');
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>(i % 251);
  return body;
}

INSTANTIATE_TEST_SUITE_P(Replies,
                         HttpMockConnectionReplyTest,
                         testing::Values(
                             // Chunks decoded, not cut at the header block.
                             ReplyCase{"/chunked", 0, "hello, chunked"},
                             // No length: read to the close.
                             ReplyCase{"/no_length", 0, Body1000()},
                             // Closed before the announced length.
                             ReplyCase{"/short_body", PROTOCOL_ERROR_SEND_RECV_FAILED, ""},
                             ReplyCase{"/status/404", 0, "status 404"}),
                         [](const testing::TestParamInfo<ReplyCase>& info) {
                           std::string name = info.param.path + 1;
                           for (char& c : name) {
                             if (c == '/')
                               c = '_';
                           }
                           return name;
                         });

TEST_F(HttpMockConnectionCraftedTest, AChunkedKeepAliveReplyLeavesTheSocketReadyForTheNext) {
  const Outcome chunked = Get(crafted_.Url("/chunked_keep"));
  ASSERT_EQ(0, chunked.code);
  EXPECT_EQ("hello, chunked", chunked.Body());
  const Outcome next = Get(crafted_.Url("/conn_id"));
  EXPECT_EQ(0, next.code);
  EXPECT_TRUE(next.reused);
}

TEST_F(HttpMockConnectionCraftedTest, WithTheHttpsSwitchOffNoSocketIsKept) {
  SetHttpsSwitch(false);
  const Outcome first = Get(crafted_.Url("/conn_id"));
  const Outcome second = Get(crafted_.Url("/conn_id"));
  SetHttpsSwitch(true);
  EXPECT_EQ(0, second.code);
  EXPECT_FALSE(second.reused);
  EXPECT_NE(first.Body(), second.Body());
}

TEST_F(HttpMockConnectionCraftedTest, AProxyThatAppearsAfterRoutingEndsTheRequestWithFive) {
  ASSERT_EQ(0, Get(crafted_.Url("/conn_id")).code);
  g_proxy_on = true;
  // The kept socket skips the connect; the send sees the proxy.
  const Outcome outcome = Get(crafted_.Url("/conn_id"));
  EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, outcome.code);
}

TEST_F(HttpMockConnectionCraftedTest, ConnectFailuresAndForcedAddresses) {
  // Nothing listens: every address of the queue fails.
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED,
            Get("http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/conn_id").code);

  // A forced address is the only one tried, and it disables reuse.
  Request request;
  request.url = "http://" + std::string(test::kTestHostName) + ":" + std::to_string(crafted_.port()) + "/conn_id";
  request.headers = {{"Connection", "keep-alive"}};
  request.host_ip = "127.0.0.1";
  const Outcome first = Run(request);
  EXPECT_EQ(0, first.code);
  const Outcome second = Run(request);
  EXPECT_EQ(0, second.code);
  EXPECT_FALSE(second.reused);
}

TEST_F(HttpMockConnectionCraftedTest, CancelledAndSilentRequestsEnd) {
  Request request;
  request.url = crafted_.Url("/conn_id");
  request.cancelled = true;
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, Run(request).code);

  request.cancelled = false;
  request.url = crafted_.Url("/slow?ms=2000");
  request.rw_timeout_ms = 200;
  const Outcome slow = Run(request);
  EXPECT_EQ(PROTOCOL_ERROR_TIMEOUT, slow.code);
  EXPECT_EQ("", slow.reply);
}

TEST_F(HttpMockConnectionCraftedTest, ConnectsToTheCgiHostAreCounted) {
  std::vector<ConnectStatisticsReport> reports;
  g_reports = &reports;
  TcpConnectStatistics::ResetForTesting();
  TcpConnectStatistics::SetReporter(&RecordReport);
  SetCgiServerHost("127.0.0.1");

  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/conn_id";
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Get(closed).code);
  // The same failure again is not reported until a success.
  EXPECT_EQ(PROTOCOL_ERROR_CONNECT_FAILED, Get(closed).code);
  EXPECT_EQ(0, Get(crafted_.Url("/conn_id")).code);

  SetCgiServerHost("");
  TcpConnectStatistics::SetReporter(nullptr);
  g_reports = nullptr;
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("NEW_HTTP_conn_ipv4_fail", reports[0].event_name);
  EXPECT_EQ("NEW_HTTP_conn", reports[0].category);
  EXPECT_EQ("ERR_CONNECTION_REFUSED", reports[0].error_name);
  EXPECT_EQ(40295u, reports[0].report_id);
  EXPECT_EQ("NEW_HTTP_conn_ipv4_succ", reports[1].event_name);
  EXPECT_EQ(40294u, reports[1].report_id);
}

// The connect cost of a connection to the CGI host goes to the statistics
// facade (which logs it as it takes it).
TEST_F(HttpMockConnectionCraftedTest, TheCgiHostsConnectCostGoesToTheStatistics) {
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  const std::string line = "logofflinekv. k = 78502592, s = M_NEW_HTTP_conn_cost, n = ";
  SetCgiServerHost("127.0.0.1");
  ScopedLogCapture log;
  EXPECT_EQ(0, Get(crafted_.Url("/conn_id")).code);
  SetCgiServerHost("");
  logging::SetMinLogLevel(level);
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, line));
}

TEST_F(HttpMockConnectionCraftedTest, ANetworkThatComesBackRestartsTheRequestInFlight) {
  ScopedLogCapture log;
  loop_.task_runner()->PostDelayedTask(
      FROM_HERE, base::Bind(&HttpMockConnectionTest::NotifyNetworkChanged, base::Unretained(this), true),
      base::TimeDelta::FromMilliseconds(100));
  const Outcome outcome = Get(crafted_.Url("/slow?ms=300"));
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ("slow", outcome.Body());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "test:1 Network changed and reachable! retry connect!"));
}

// True once everything written on |fd| has reached the other end, a
// loopback socket of this process, and was read from there: nothing is
// unacknowledged here, and the peer's line in /proc/net/tcp shows an
// empty receive queue.
bool PeerReadEverything(int fd) {
  int unacknowledged = 0;
  if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged != 0)
    return false;
  sockaddr_in self = {};
  sockaddr_in peer = {};
  socklen_t length = sizeof(self);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0)
    return false;
  length = sizeof(peer);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return false;
  // The kernel prints each address as its raw 32 bits and the port in
  // host order: "0100007F:1F90".
  char local[16];
  char remote[16];
  snprintf(local, sizeof(local), "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
  snprintf(remote, sizeof(remote), "%08X:%04X", self.sin_addr.s_addr, ntohs(self.sin_port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    char line_local[16];
    char line_remote[16];
    unsigned long tx = 0;
    unsigned long rx = 0;
    if (sscanf(line.c_str(), " %*d: %15s %15s %*x %lx:%lx", line_local, line_remote, &tx, &rx) == 4 &&
        std::string(line_local) == local && std::string(line_remote) == remote) {
      return rx == 0;
    }
  }
  return false;
}

// A loopback server with one fixed way of answering: for every
// connection it reads the request head, writes |answer| (and |later|
// once the client has read |answer|, so that it comes in a read of its
// own) and then, with
// |reset|, resets the connection after a pause; without it, it keeps the
// connection open and reads nothing more, unless set_answer_each_request()
// has it answer every further request on it alike.
class ScriptedServer final {
 public:
  ScriptedServer(const std::string& answer, bool reset, const std::string& later = std::string())
      : answer_(answer), later_(later), reset_(reset) {}
  // Before Start().
  void set_answer_each_request() { answer_each_request_ = true; }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    for (int fd : connections_)
      close(fd);
    if (listener_ >= 0)
      close(listener_);
  }
  bool Start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&ScriptedServer::Serve, this);
    return true;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int accepted() const { return accepted_; }
  // Whether |later| went only once the client had read |answer|.
  bool later_after_a_read() const { return later_after_a_read_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0)
        continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0)
        continue;
      connections_.push_back(fd);
      ++accepted_;
      std::string head;
      char byte;
      while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1)
        head += byte;
      send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      if (!later_.empty()) {
        const auto deadline = base::test::DeadlineFromNow();
        bool read = false;
        while (!(read = PeerReadEverything(fd)) && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        later_after_a_read_ = read;
        send(fd, later_.data(), later_.size(), MSG_NOSIGNAL);
      }
      // Until the client closes the connection.
      while (answer_each_request_ && ReadHead(fd))
        send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      if (reset_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        linger abort = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        close(fd);
        connections_.pop_back();
      }
    }
  }

  // The next request head on |fd|; false once the client closed it or the
  // server stops.
  bool ReadHead(int fd) {
    std::string head;
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable = {fd, POLLIN, 0};
      if (poll(&readable, 1, 20) <= 0)
        continue;
      char byte;
      if (recv(fd, &byte, 1, 0) != 1)
        return false;
      head += byte;
    }
    return !stop_;
  }

  const std::string answer_;
  const std::string later_;
  const bool reset_;
  bool answer_each_request_ = false;
  std::atomic<bool> later_after_a_read_{false};
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  // Touched by the server thread until it is joined.
  std::vector<int> connections_;
};

// Listeners at one port on each of several addresses whose accept queues
// are full, so that further connects to them hang.
class Blackholes final {
 public:
  explicit Blackholes(std::vector<std::string> addresses)
      : addresses_(addresses), listeners_(std::move(addresses), /*backlog=*/0) {}
  ~Blackholes() {
    for (int fd : clients_)
      close(fd);
  }
  // At the port of a server on another address, drawn by |draw| as for
  // OnePortListeners::ListenBeside().
  bool OpenBeside(const std::function<uint16_t(std::string* why)>& draw) {
    if (!listeners_.ListenBeside(draw)) {
      why_ = listeners_.why();
      return false;
    }
    for (size_t i = 0; i < addresses_.size(); ++i) {
      if (listeners_.fds()[i] < 0) {
        why_ = "this machine has no " + addresses_[i];
        return false;
      }
      if (!Fill(listeners_.fds()[i]))
        return false;
    }
    return true;
  }
  uint16_t port() const { return listeners_.port(); }
  const std::string& why() const { return why_; }

 private:
  // With a backlog of 0 the queue holds one connection, the first of
  // these; the others wait for room that never comes.
  bool Fill(int listener) {
    sockaddr_storage address = {};
    socklen_t length = sizeof(address);
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      why_ = "no address of a listener";
      return false;
    }
    const size_t first = clients_.size();
    for (int i = 0; i < 3; ++i) {
      const int client = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (client < 0) {
        why_ = "no client socket";
        return false;
      }
      clients_.push_back(client);
      connect(client, reinterpret_cast<sockaddr*>(&address), length);
    }
    // The queue is full once the first is connected.
    const auto deadline = base::test::DeadlineFromNow();
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd connected = {clients_[first], POLLOUT, 0};
      if (poll(&connected, 1, 20) == 1) {
        int error = 0;
        socklen_t size = sizeof(error);
        getsockopt(clients_[first], SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == 0)
          return true;
        why_ = std::string("the first queued connect failed: ") + strerror(error);
        return false;
      }
    }
    why_ = "the first queued connect did not complete";
    return false;
  }

  const std::vector<std::string> addresses_;
  test::OnePortListeners listeners_;
  std::vector<int> clients_;
  std::string why_;
};

// HTTP DNS knows two addresses of localhost that never answer.
class SilentAddressesResolver final : public ::HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string& host) override {
    return host == "localhost" ? std::vector<std::string>{"127.0.0.2", "127.0.0.3"} : std::vector<std::string>();
  }
  std::vector<std::string> GetConfigIPs(const std::string&) override { return {}; }
  std::vector<std::string> GetAllHostIPs(const std::string& host, int*, int*) override { return GetHostIPs(host); }
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>& callback) override { callback.Run(0); }

 private:
  ~SilentAddressesResolver() override = default;
};

scoped_refptr<::HttpDnsResolver> MakeSilentAddressesResolver(const base::FilePath&) {
  return new SilentAddressesResolver();
}

void HttpMockConnectionCraftedTest::ExpectSilentAddressesGetAParallelAttemptEveryHalfSecond() {
  // The crafted server and the silent listeners share the URL's port: the
  // first draw is the server of SetUp(), a fresh server each further one.
  // Servers given up keep running, so that no port comes twice.
  std::list<CraftedHttpPeer> fresh;
  CraftedHttpPeer* server = nullptr;
  // Linux routes all of 127/8 to the loopback device.
  Blackholes silent({"127.0.0.2", "127.0.0.3"});
  ASSERT_TRUE(silent.OpenBeside([&](std::string* why) -> uint16_t {
    if (!server) {
      server = &crafted_;
    } else {
      fresh.emplace_back();
      server = &fresh.back();
      if (!server->Start()) {
        *why = server->error();
        return 0;
      }
    }
    return server->port();
  })) << "cannot listen on 127.0.0.2 and 127.0.0.3 at a port of the crafted server: " << silent.why();
  ASSERT_EQ(server->port(), silent.port());
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&MakeSilentAddressesResolver);
  SetCgiServerHost("localhost");
  ScopedLogCapture log;

  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Get("http://localhost:" + std::to_string(server->port()) + "/conn_id");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  SetCgiServerHost("");
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);

  EXPECT_EQ(0, outcome.code);
  // The third attempt, through the system resolver, won; the first two
  // went on meanwhile.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, " trigger multi-connect strategy! resolved ip size: 2"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, " trigger multi-connect strategy! resolved ip size: 1"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Host: localhost httpdns result: 127.0.0.2; 127.0.0.3"));
}

TEST_F(HttpMockConnectionCraftedTest, SilentAddressesGetAParallelAttemptEveryHalfSecond) {
  ExpectSilentAddressesGetAParallelAttemptEveryHalfSecond();
}

// Another process holds the crafted server's port on a silent address
// (this test plays it): the test draws a port free on every address
// instead of failing.
TEST_F(HttpMockConnectionCraftedTest, APortHeldOnASilentAddressIsDrawnAgain) {
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(other, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(crafted_.port());
  inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
  ASSERT_EQ(0, bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  ASSERT_EQ(0, listen(other, 1));
  ExpectSilentAddressesGetAParallelAttemptEveryHalfSecond();
  close(other);
}

// A body that runs to the close ends cleanly only when the peer closes;
// a reset in the middle of it is a failure, not a shorter answer.
TEST_F(HttpMockConnectionTest, AResetInABodyWithoutLengthFailsTheRequest) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(500, 'b'),
                        /*reset=*/true);
  ASSERT_TRUE(server.Start());
  const Outcome outcome = Get(server.Url("/no_length"));
  EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, outcome.code);
  EXPECT_EQ("", outcome.reply);
}

// An answer that comes before the whole request is written leaves the rest
// of the request on the socket: the next request must not follow it there.
TEST_F(HttpMockConnectionTest, AnAnswerBeforeTheWholeRequestIsWrittenKeepsNoSocket) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok",
                        /*reset=*/false);
  ASSERT_TRUE(server.Start());
  Request upload;
  upload.url = server.Url("/early");
  upload.post = true;
  upload.headers = {{"Connection", "keep-alive"}};
  upload.has_body = true;
  // More than the socket buffers on both ends hold: the server reads none of it.
  upload.body.assign(32u << 20, 'u');
  const Outcome early = Run(upload);
  ASSERT_EQ(0, early.code);
  EXPECT_EQ("ok", early.Body());

  Request next;
  next.url = server.Url("/next");
  next.headers = {{"Connection", "keep-alive"}};
  next.rw_timeout_ms = 2000;
  const Outcome after = Run(next);
  EXPECT_EQ(0, after.code);
  EXPECT_FALSE(after.reused);
  EXPECT_EQ(2, server.accepted());
}

// Interim answers (1xx) may come before the final one, asked for or not;
// the request ends with the final answer, and only that is passed on.
TEST_F(HttpMockConnectionTest, InterimAnswersBeforeTheFinalOneAreSkipped) {
  ScriptedServer server(
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok",
      /*reset=*/false);
  ASSERT_TRUE(server.Start());
  const Outcome outcome = Get(server.Url("/interim"));
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ(0u, outcome.reply.find("HTTP/1.1 200 OK\r\n"));
  EXPECT_EQ("ok", outcome.Body());
}

// An answer is its Content-Length and no more: bytes past it, in the read
// that completes the body or in one of their own after the body's first
// bytes, are not passed on, and the socket they came on carries no further
// request.
TEST_F(HttpMockConnectionTest, BytesPastTheAnswersLengthAreDroppedWithTheSocket) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\n";
  const std::string empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n";
  struct Case {
    const char* what;
    std::string answer;
    std::string later;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"in the same read", head + "helloEXTRA-BYTES", "", head + "hello"},
      {"in a later read", head + "hel", "loEXTRA-BYTES", head + "hello"},
      {"after an empty body", empty + "EXTRA-BYTES", "", empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(c.answer, /*reset=*/false, c.later);
    ASSERT_TRUE(server.Start());
    ScopedLogCapture log;
    const Outcome first = Get(server.Url("/extra"));
    ASSERT_EQ(0, first.code);
    EXPECT_EQ(c.reply, first.reply);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, " Bytes past the answer's length! extra: 11 bytes, socket not kept"));
    if (!c.later.empty()) {
      EXPECT_TRUE(server.later_after_a_read()) << "the later bytes did not come in a read of their own";
    }

    Request next;
    next.url = server.Url("/next");
    next.headers = {{"Connection", "keep-alive"}};
    next.rw_timeout_ms = 2000;
    const Outcome after = Run(next);
    EXPECT_EQ(0, after.code);
    EXPECT_FALSE(after.reused);
    EXPECT_EQ(2, server.accepted());
  }
}

// Where a body ends when the answer gives it by its Content-Length: every
// field and every member of a list must be the same one number of digits
// (leading zeros allowed). Anything else leaves the end unknown: the
// answer is an error, told once, and its socket is not kept. The server
// answers each request on a connection alike, so a kept socket shows in
// the next request's reuse.
TEST_F(HttpMockConnectionTest, AnAnswerWithoutOneValidLengthIsAnErrorAndItsSocketIsNotKept) {
  const std::string status = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n";
  struct Case {
    const char* what;
    std::string answer;
    // -1: the answer is an error.
    int code;
    std::string body;
  };
  const int kError = -1;
  const std::vector<Case> cases = {
      {"not a number", status + "Content-Length: abc\r\n\r\nhello", kError, ""},
      {"empty", status + "Content-Length:\r\n\r\nhello", kError, ""},
      {"negative", status + "Content-Length: -5\r\n\r\nhello", kError, ""},
      {"signed", status + "Content-Length: +5\r\n\r\nhello", kError, ""},
      {"folded onto the next line", status + "Content-Length:\r\n 5\r\n\r\nhello", kError, ""},
      {"a number folded on", status + "Content-Length: 5\r\n 0\r\n\r\nhelloworld", kError, ""},
      {"a number folded on with a tab", status + "Content-Length: 5\r\n\t0\r\n\r\nhelloworld", kError, ""},
      {"digits then a letter", status + "Content-Length: 1e3\r\n\r\nhello", kError, ""},
      {"two numbers in one member", status + "Content-Length: 5 5\r\n\r\nhello", kError, ""},
      {"two fields that differ", status + "Content-Length: 10\r\nContent-Length: 5\r\n\r\nhelloworld",
       kError, ""},
      {"list members that differ", status + "Content-Length: 5, 10\r\n\r\nhelloworld", kError, ""},
      {"an empty list member", status + "Content-Length: 5,\r\n\r\nhello", kError, ""},
      {"past int64_t", status + "Content-Length: 99999999999999999999\r\n\r\nhello", kError, ""},
      // What works today stays.
      {"one number", status + "Content-Length: 5\r\n\r\nhello", 0, "hello"},
      {"leading zeros", status + "Content-Length: 005\r\n\r\nhello", 0, "hello"},
      {"the same number listed", status + "Content-Length: 5, 5\r\n\r\nhello", 0, "hello"},
      {"two equal fields", status + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 0, "hello"},
      {"chunked", status + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, "hello"},
      // A transfer coding overrides any length, sound or not, wherever it stands.
      {"chunked after a broken length",
       status + "Content-Length: abc\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0,
       "hello"},
      {"chunked before lengths that differ",
       status + "Transfer-Encoding: chunked\r\nContent-Length: 10\r\nContent-Length: 5\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       0, "hello"},
      {"204 with a length", "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n",
       0, ""},
      {"304 with a length",
       "HTTP/1.1 304 Not Modified\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(c.answer, /*reset=*/false);
    server.set_answer_each_request();
    ASSERT_TRUE(server.Start());
    const bool error = c.code == kError;
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "first request" : "second request");
      ScopedLogCapture log;
      const Outcome outcome = Get(server.Url("/length"));
      EXPECT_EQ(error ? PROTOCOL_ERROR_BAD_RESPONSE : 0, outcome.code);
      EXPECT_EQ(c.body, outcome.Body());
      if (error) {
        EXPECT_EQ("", outcome.reply);
      }
      EXPECT_EQ(i == 1 && !error, outcome.reused);
      int told = 0;
      for (const ScopedLogCapture::Line& line : log.lines()) {
        if (line.message.find("Invalid Content-Length!") != std::string::npos) {
          EXPECT_EQ(logging::LOG_ERROR, line.severity);
          ++told;
        }
        EXPECT_EQ(std::string::npos, line.message.find("Malformed chunked body!")) << line.message;
      }
      EXPECT_EQ(error ? 1 : 0, told);
    }
    EXPECT_EQ(error ? 2 : 1, server.accepted());
  }
}

// Header blocks that reach the log show no session material.
TEST_F(HttpMockConnectionTest, LoggedHeaderBlocksShowNoCookies) {
  ScriptedServer server("HTTP/1.1 200 OK\r\nSet-Cookie: sid=S3CR3T-SESSION\r\n\r\nbody", /*reset=*/true);
  ASSERT_TRUE(server.Start());
  ScopedLogCapture log;
  Get(server.Url("/no_length"));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, " Body length empty! headers: HTTP/1.1 200 OK\r\nSet-Cookie:"));
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("S3CR3T")) << line.message;
}


void HttpMockConnectionTest::ExpectCutAnswerLogged(const std::string& answer, const std::string& shown,
                                                   const std::vector<std::string>& hidden) {
  ScriptedServer server(answer, /*reset=*/true);
  ASSERT_TRUE(server.Start());
  ScopedLogCapture log;
  const Outcome outcome = Get(server.Url("/cut"));
  EXPECT_EQ(PROTOCOL_ERROR_SEND_RECV_FAILED, outcome.code);
  bool told = false;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    for (const std::string& piece : hidden)
      EXPECT_EQ(std::string::npos, line.message.find(piece)) << line.message;
    if (line.message.find(" Recv failed! ret: ") != std::string::npos) {
      told = true;
      EXPECT_EQ(logging::LOG_ERROR, line.severity);
      EXPECT_NE(std::string::npos, line.message.find(shown)) << line.message;
    }
  }
  EXPECT_TRUE(told);
}

// An answer cut by its peer is logged by its first 100 bytes, masked
// whole before the cut: a password that runs over byte 100 shows no
// piece, whichever field names its address.
TEST_F(HttpMockConnectionTest, ACutAnswersLoggedHeadIsMaskedBeforeItIsCut) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n";
  // Each address's password starts before byte 100 and ends after it.
  const std::string password = "SECRETPASSWORDSECRETPASSWORDSECRETPASSWORDSECRETPASSWORD";
  struct Case {
    const char* field;
    std::string line;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Link", "Link: <https://user:" + password + "@h.example/p>", "Link: <https://h.example/p>"},
      {"Location", "Location: https://user:" + password + "@h.example/p", "Location: https://h.example/p"},
      {"Refresh", "Refresh: 0; url=https://user:" + password + "@h.example/p", "Refresh: 0; url=https://h.example/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string answer = head + c.line + "\r\n\r\npartial body";
    ASSERT_LT(answer.find(password), 100u);
    ASSERT_GT(answer.find(password) + password.size(), 100u);
    ExpectCutAnswerLogged(answer, head + c.shown, {"SECRET", "user:"});
  }
}

// A peer that stops inside an address and resets: the logged head shows
// nothing of a user part cut before its "@", of a token in a fragment or
// a path parameter, or of a field named for a credential; a host after
// an "@" in a query is not taken for the address's.
TEST_F(HttpMockConnectionTest, AnAnswerCutInsideAnAddressLogsNoPieceOfIt) {
  for (const test::CutLine& c : test::LinesCutInsideAnAddress()) {
    SCOPED_TRACE(c.line);
    const std::string head = "HTTP/1.1 302 Found\r\n";
    ExpectCutAnswerLogged(head + c.line, ", " + head + c.shown, {"SECRET", "corp.example"});
  }
}

// A cut answer's page is a body: its kind and length show, and nothing of
// its text ("reason: maintenance" is no field); its status line shows the
// code and a known reason, and a field of its head named for a credential
// its length only.
TEST_F(HttpMockConnectionTest, ACutAnswersPageIsLoggedAsABody) {
  ExpectCutAnswerLogged("HTTP/1.1 503 x\r\nContent-Length: 999\r\n\r\nreason: maintenance window SECRET-1 UTC",
                        ", HTTP/1.1 503 <1 bytes>\r\nContent-Length: 999\r\n\r\ntext, 39 bytes", {"SECRET"});
  ExpectCutAnswerLogged(
      "HTTP/1.1 401 Unauthorized\r\nContent-Length: 999\r\nSet-Cookie: sid=SECRET-1\r\n\r\n{\"error\":\"token_expired\"}",
      ", HTTP/1.1 401 Unauthorized\r\nContent-Length: 999\r\nSet-Cookie: <12 bytes>\r\n\r\n"
      "JSON, 25 bytes: {\"error\":\"token_expired\"}",
      {"SECRET"});
}

// A cut answer of any size is logged by what the line shows: its status,
// a bounded head and its body's kind and length, never its text.
TEST_F(HttpMockConnectionTest, ALargeCutAnswerLogsItsBodysKindAndLength) {
  const std::string body = "<p>" + std::string(300 * 1024, 'x') + " SECRET-1</p>";
  ExpectCutAnswerLogged("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n" + body,
                        ", HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\nXML, ", {"SECRET", "xxxx"});
}

}  // namespace
}  // namespace network
