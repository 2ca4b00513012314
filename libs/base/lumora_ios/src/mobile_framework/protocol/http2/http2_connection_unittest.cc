// The HTTP/2 connection against real peers on loopback: nghttpd, nginx with
// http2 on its TLS listener and the h2 fault server of tools/. Connect and
// task time-outs run in virtual time; the bytes travel for real.

#include "protocol/http2/http2_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/json/json_reader.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/values.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_context.h"
#include "network/protocol_error_code.h"
#include "network/network_switches.h"
#include "network/tcp_connect_statistics.h"
#include "protocol/http2/http2_peers_test_util.h"

namespace http2 {
namespace {

using network::test::NginxPeer;
using network::test::TestAuthority;
using test::H2FaultPeer;
using test::NghttpdSitePeer;

// HTTP DNS answers and configured addresses the tests hand the connection.
struct FakeDnsAnswers {
  // Returned by GetHostIPs and GetAllHostIPs for any host name. In the tests that fill it, these
  // addresses are tried before the "default" entry that leaves the lookup to the socket.
  std::vector<std::string> host_ips;
  // Returned by GetConfigIPs. The queue test below expects these addresses to be tried last, after
  // "default" has failed.
  std::vector<std::string> config_ips;
};
// Points at the running fixture's dns_ from SetUp to TearDown and is null otherwise. It is a
// global because CreateFakeResolver receives only a file path and has no other way to reach the
// fixture.
FakeDnsAnswers* g_dns_answers = nullptr;

class FakeHttpDnsResolver final : public ::HttpDnsResolver {
 public:
  // The global is read on each call rather than at construction, so a test may still change dns_
  // after SetUp has installed the factory. The host argument is ignored, and with no fixture the
  // answer is an empty list.
  std::vector<std::string> GetHostIPs(const std::string&) override {
    return g_dns_answers ? g_dns_answers->host_ips : std::vector<std::string>();
  }
  std::vector<std::string> GetConfigIPs(const std::string&) override {
    return g_dns_answers ? g_dns_answers->config_ips : std::vector<std::string>();
  }
  // The two int pointers are left unwritten, so whatever the caller stored there stays.
  std::vector<std::string> GetAllHostIPs(const std::string& host, int*, int*) override {
    return GetHostIPs(host);
  }
  // Runs the callback with 0 before returning, so no resolve can be left in flight when a test
  // ends.
  void AsyncResolveHost(const std::string&, const base::Callback<void(int)>& callback) override {
    callback.Run(0);
  }

 private:
  // Private, so outside code can neither delete the resolver nor put it on the stack; it is held
  // through the scoped_refptr that CreateFakeResolver returns.
  ~FakeHttpDnsResolver() override = default;
};

scoped_refptr<::HttpDnsResolver> CreateFakeResolver(const base::FilePath&) {
  return new FakeHttpDnsResolver();
}

// What the completion callback recorded for one task. The code stays -1, which differs from the
// success code 0, until the first completion; calls is a count rather than a flag so that a test
// can prove a task finished exactly once.
struct Outcome {
  int code = -1;
  int calls = 0;
};

// Set to the fixture's reports_ while a test runs. When it is null, CollectReport drops what it is
// given.
std::vector<network::ConnectStatisticsReport>* g_reports = nullptr;
void CollectReport(const network::ConnectStatisticsReport& report) {
  if (g_reports)
    g_reports->push_back(report);
}

// Runs one Http2Connection on the test's own thread. A test makes tasks with NewTask or Run, pumps
// the loop with WaitFor or WaitForAll until OnComplete has recorded them, moves virtual time with
// Forward, and then compares outcomes_, reports_ and the task's own fields.
class Http2ConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Thread 7 is the test's thread: what is deleted there (the resolver)
    // is deleted at once.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    // Both globals are set before the factory and the reporter that read them are installed.
    g_dns_answers = &dns_;
    g_reports = &reports_;
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&CreateFakeResolver);
    // A failure that repeats the one before is not reported again, so what an earlier test left in
    // the statistics would change the report counts expected here.
    network::TcpConnectStatistics::ResetForTesting();
    network::TcpConnectStatistics::SetReporter(&CollectReport);
    // A fatal failure in SetUp skips the test body, but TearDown still runs, so the hooks
    // installed above are removed in that case too.
    ASSERT_TRUE(authority_.Make()) << authority_.error();
    // Peers started with &authority_ are accepted because this root is trusted. The nginx test
    // replaces it with the peer's own root.
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
  }

  void TearDown() override {
    // The connection goes first, because its destructor finishes the tasks it still holds and so
    // calls OnComplete. The fake resolver, the reporter and outcomes_ must all still be there at
    // that point.
    connection_.reset();
    Http2Connection::SetLocalResolverForTesting(nullptr);
    network::SetTrustedRootsForTesting(nullptr);
    network::TcpConnectStatistics::SetReporter(nullptr);
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
    g_dns_answers = nullptr;
    g_reports = nullptr;
    // Undone last, so that the redirection still holds while the factory is cleared and the
    // resolver may be released.
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // Built on first use, so a test can set DNS answers, a local resolver or other trusted roots
  // beforehand. After connection_.reset() the next call makes a new connection, not the old one.
  Http2Connection* connection() {
    if (!connection_)
      connection_.reset(new Http2Connection());
    return connection_.get();
  }

  // Prepares a task without executing it, so that the caller can still set method, body, time-out
  // or cancel check before ExecuteTask. Labels count up from the tasks already made: "test:0",
  // "test:1" and so on.
  scoped_refptr<Http2Task> NewTask(const std::string& url) {
    scoped_refptr<Http2Task> task = new Http2Task();
    task->url = url;
    task->label = "test:" + std::to_string(tasks_.size());
    // Unretained holds because the connection that runs the callback is destroyed in TearDown,
    // while the fixture is still whole.
    task->completion = base::Bind(&Http2ConnectionTest::OnComplete, base::Unretained(this));
    // The reference kept here does more than let WaitForAll find the task: outcomes_ is keyed by
    // the raw pointer, and a freed task's address could be reused by a later task, which would
    // then inherit its outcome.
    tasks_.push_back(task);
    return task;
  }

  scoped_refptr<Http2Task> Run(const std::string& url) {
    scoped_refptr<Http2Task> task = NewTask(url);
    connection()->ExecuteTask(task);
    return task;
  }

  // A second completion overwrites the code but also raises calls, so checks on Calls catch it
  // even when both codes agree.
  void OnComplete(int32_t code, Http2Task* task) {
    Outcome& outcome = outcomes_[task];
    outcome.code = code;
    ++outcome.calls;
  }

  // The map's operator[] adds a default entry for an unknown task, so a task that has not finished
  // reads as not done, with code -1 and 0 calls.
  bool Done(const scoped_refptr<Http2Task>& task) { return outcomes_[task.get()].calls > 0; }
  int Code(const scoped_refptr<Http2Task>& task) { return outcomes_[task.get()].code; }
  int Calls(const scoped_refptr<Http2Task>& task) { return outcomes_[task.get()].calls; }

  // Returns false when the pump gives up before the task is done, so callers assert on the result.
  // Long transfers call it several times.
  bool WaitFor(const scoped_refptr<Http2Task>& task) {
    return network::test::PumpUntil([&] { return Done(task); }, mock_.task_runner());
  }
  // Covers every task made so far, including those that finished earlier, because tasks_ is read
  // again on each poll. With no tasks it is true at once.
  bool WaitForAll() {
    return network::test::PumpUntil(
        [&] {
          for (const auto& task : tasks_) {
            if (!Done(task))
              return false;
          }
          return true;
        },
        mock_.task_runner());
  }
  // Timers that fall due in the interval run inside this call, so a test may check the outcome
  // right after it. Forward(9999) followed by Forward(1) pins a time-out to exactly 10000 ms.
  void Forward(int64_t ms) { mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms)); }

  // Details carries only the address of the parameter. That is enough because Notify calls its
  // observers before it returns, which also lets a test check the connection's state directly
  // afterwards.
  void NotifyReachable(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

  // The result is null when the body does not parse as JSON or when its top level is not an
  // object.
  static std::unique_ptr<base::DictionaryValue> Json(const Http2Task& task) {
    return base::DictionaryValue::From(base::JSONReader::Read(task.response_body->GetContent()));
  }

  // Members are destroyed in reverse order, so this one outlives the rest: base singletons first
  // created during a test are torn down only after the loop and the connection are gone.
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  // Must follow loop_, because it swaps the current message loop's task runner for one on virtual
  // time and puts the old one back when destroyed. Delayed tasks posted to the loop then wait for
  // Forward.
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  TestAuthority authority_;
  FakeDnsAnswers dns_;
  std::vector<network::ConnectStatisticsReport> reports_;
  std::vector<scoped_refptr<Http2Task>> tasks_;
  std::map<Http2Task*, Outcome> outcomes_;
  // Declared last and thus destroyed first, should it still be set by then; its destructor calls
  // back into outcomes_.
  std::unique_ptr<Http2Connection> connection_;
};

// A peer that does not start fails the test with its reason.
#define ASSERT_STARTS(peer, start) \
  ASSERT_TRUE(start) << #peer " did not start: " << (peer).error()

// --- Requests on the wire ----------------------------------------------------

TEST(Http2RequestHeadersTest, PseudoHeadersFirstNamesLowerCaseHopHeadersDropped) {
  scoped_refptr<Http2Task> task = new Http2Task();
  task->url = "https://cgi.example.test:8443/cgi-bin/ping?outputf=pb";
  task->method = Http2Task::kMethodPost;
  // Of these twelve entries three survive. HTTP/2 forbids the connection-specific ones, :authority
  // takes the place of Host, TE may only say "trailers", and the empty Expect and the nameless
  // entry are left out.
  task->request_headers = {{"Content-Type", "application/octet-stream"},
                           {"Connection", "keep-alive"},
                           {"Keep-Alive", "timeout=5"},
                           {"Transfer-Encoding", "chunked"},
                           {"Upgrade", "h2c"},
                           {"Proxy-Connection", "close"},
                           {"Host", "other"},
                           {"TE", "gzip"},
                           {"Expect", ""},
                           {"", "nameless"},
                           {"Accept", "text/plain"},
                           {"X-Trace", "abc"}};
  // Called by hand because no connection executes this task, and the headers are built from the
  // parsed parts of the URL.
  task->ParseUrl();
  // Comparing the whole list fixes order and number as well as content: four pseudo-headers, which
  // HTTP/2 requires ahead of the others, then the built-in accept, then the caller's three. The
  // caller's Accept is added beside the built-in one and does not replace it.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {":method", "POST"},
      {":path", "/cgi-bin/ping?outputf=pb"},
      {":scheme", "https"},
      {":authority", "cgi.example.test:8443"},
      {"accept", "*/*"},
      {"content-type", "application/octet-stream"},
      {"accept", "text/plain"},
      {"x-trace", "abc"},
  };
  EXPECT_EQ(expected, Http2Connection::BuildRequestHeaders(*task));
}

TEST(Http2RequestHeadersTest, DefaultPortLeavesAuthorityBareAndGetIsDefault) {
  // Port 443 on https and 80 on http are defaults and vanish from the authority, while 8080 stays.
  // The third URL has no path and must yield "/", since :path may not be empty for http and https.
  struct Case {
    const char* url;
    const char* authority;
    const char* path;
  } cases[] = {
      {"https://h.example.test/a", "h.example.test", "/a"},
      {"https://h.example.test:443/a", "h.example.test", "/a"},
      {"http://h.example.test:80", "h.example.test", "/"},
      {"http://h.example.test:8080/x", "h.example.test:8080", "/x"},
  };
  for (const Case& c : cases) {
    scoped_refptr<Http2Task> task = new Http2Task();
    task->url = c.url;
    task->ParseUrl();
    const auto headers = Http2Connection::BuildRequestHeaders(*task);
    // The fixed indexes rely on the order the test above pins: 0 is the method, 1 the path, 2 the
    // scheme, which is not checked here, and 3 the authority.
    EXPECT_EQ("GET", headers[0].second) << c.url;
    EXPECT_EQ(c.path, headers[1].second) << c.url;
    EXPECT_EQ(c.authority, headers[3].second) << c.url;
  }
  scoped_refptr<Http2Task> te = new Http2Task();
  te->url = "https://h/";
  te->request_headers = {{"te", "trailers"}};
  te->ParseUrl();
  // "trailers" is the one TE value HTTP/2 allows, so this header stays where "gzip" was dropped.
  // It is last because the caller's headers follow the built-in ones.
  EXPECT_EQ("te", Http2Connection::BuildRequestHeaders(*te).back().first);
}

TEST(Http2LookupOrderTest, StackAndSwitchDecideTheOrder) {
  const std::vector<std::string> v6 = {"::1"};
  const std::vector<std::string> v4 = {"127.0.0.1"};
  const std::vector<std::string> none;
  // With stack 3 the switch decides: 0 takes IPv4 and falls back to IPv6 if there is none, 1 takes
  // both with IPv4 first, 2 takes both with IPv6 first, and 3 takes IPv6 and falls back to IPv4.
  // The last three rows show the stack overruling the switch: 2 lists IPv6 first at switch 0, 1
  // keeps to IPv4 at switch 3, and 0 gives an empty list.
  struct Case {
    int stack;
    int enable_ipv6;
    const std::vector<std::string>* ipv6;
    const std::vector<std::string>* ipv4;
    std::vector<std::string> expected;
  } cases[] = {
      {3, 0, &v6, &v4, {"127.0.0.1"}},
      {3, 0, &v6, &none, {"::1"}},
      {3, 1, &v6, &v4, {"127.0.0.1", "::1"}},
      {3, 2, &v6, &v4, {"::1", "127.0.0.1"}},
      {3, 3, &v6, &v4, {"::1"}},
      {3, 3, &none, &v4, {"127.0.0.1"}},
      {2, 0, &v6, &v4, {"::1", "127.0.0.1"}},
      {1, 3, &v6, &v4, {"127.0.0.1"}},
      {0, 2, &v6, &none, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              Http2Connection::OrderLookupResults(*c.ipv6, *c.ipv4, c.stack, c.enable_ipv6))
        << "stack " << c.stack << " switch " << c.enable_ipv6;
  }
}

TEST(Http2TaskTest, ResetForResendKeepsTheRequestAndClearsTheAnswer) {
  scoped_refptr<Http2Task> task = new Http2Task();
  task->url = "https://h/x";
  task->request_body.reset(new network::NetWorkMemoryBuffer("body"));
  size_t length = 2;
  char scratch[2];
  // Moves the read position to 2, so that the reset has something to rewind.
  task->request_body->Read(scratch, &length);
  task->status = 500;
  task->stream_id = 7;
  task->remote_ip = "127.0.0.1";
  task->counters[Http2Task::kSentBytes] = 10;
  task->response_headers.emplace_back("a", "b");
  task->response_body->Write("old", 3);
  // The request body must be rewound, not emptied: the position goes from 2 back to 0 while "body"
  // stays. The response body must be emptied, or a second answer would be appended to "old".
  task->ResetForResend();
  EXPECT_EQ(0, task->status);
  EXPECT_EQ(0, task->stream_id);
  EXPECT_TRUE(task->remote_ip.empty());
  EXPECT_EQ(0, task->counters[Http2Task::kSentBytes]);
  EXPECT_TRUE(task->response_headers.empty());
  EXPECT_EQ(0u, task->response_body->GetSize());
  EXPECT_EQ(0u, task->request_body->GetPosition());
  EXPECT_EQ("body", task->request_body->GetContent());
}

// --- Real servers --------------------------------------------------------------

TEST_F(Http2ConnectionTest, GetsFromNghttpdOverTlsAndHandsConnectFactsToTheFirstTask) {
  NghttpdSitePeer nghttpd;
  ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
  // Both tasks are handed over before the loop runs, so they wait for the same connect. The second
  // one's connect_ms therefore stays 0, although it gets the remote address as well.
  scoped_refptr<Http2Task> first = Run(nghttpd.Url("/file_100k.bin"));
  scoped_refptr<Http2Task> second = Run(nghttpd.Url("/small.txt"));
  ASSERT_TRUE(WaitForAll());
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(first));
  EXPECT_EQ(200, first->status);
  EXPECT_EQ(network::test::ServedFileBytes(102400), first->response_body->GetContent());
  EXPECT_EQ(102400, first->counters[Http2Task::kContentLength]);
  EXPECT_EQ("sixteen bytes ok", second->response_body->GetContent());
  EXPECT_EQ(1, first->ip_type);
  EXPECT_EQ("127.0.0.1", first->remote_ip);
  EXPECT_EQ("127.0.0.1", second->remote_ip);
  EXPECT_EQ(0, second->connect_ms);
  EXPECT_EQ(2u, connection()->execute_task_count());
  EXPECT_EQ(Http2Connection::STATE_IDLE, connection()->state());
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ("HTTP2_conn_ipv4_succ", reports_.back().event_name);
  // A 404 with a clean close is code 0: the status is the task layer's.
  scoped_refptr<Http2Task> missing = Run(nghttpd.Url("/missing"));
  ASSERT_TRUE(WaitFor(missing));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(missing));
  EXPECT_EQ(404, missing->status);
}

// The connect cost goes to the statistics facade, which logs it as it
// takes it.
TEST_F(Http2ConnectionTest, TheConnectCostGoesToTheStatistics) {
  NghttpdSitePeer nghttpd;
  ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
  const logging::LogSeverity level = logging::GetMinLogLevel();
  // The awaited line is logged at INFO and would be lost under a higher minimum level.
  logging::SetMinLogLevel(logging::LOG_INFO);
  ScopedLogCapture log;
  scoped_refptr<Http2Task> task = Run(nghttpd.Url("/small.txt"));
  // Kept in a variable so that the log level is restored before the first assertion that can leave
  // the test; otherwise a failure would carry INFO logging over into later tests.
  const bool done = WaitForAll();
  logging::SetMinLogLevel(level);
  ASSERT_TRUE(done);
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
  // The expected text stops before the value of n, which is the measured cost and differs from run
  // to run.
  EXPECT_TRUE(log.Contains(logging::LOG_INFO, "logofflinekv. k = 78502592, s = M_HTTP2_conn_cost, n = "));
}

TEST_F(Http2ConnectionTest, NginxServesConcurrentStreamsOverItsHttp2Listener) {
  NginxPeer nginx;
  nginx.set_http2(true);
  ASSERT_STARTS(nginx, nginx.Start());
  // This peer brings its own certificate authority, so its root has to replace the one from SetUp
  // before the first task connects.
  network::SetTrustedRootsForTesting(&nginx.ca_pems());
  for (int i = 0; i < 8; ++i)
    Run(nginx.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin"));
  ASSERT_TRUE(WaitForAll());
  for (const auto& task : tasks_) {
    EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
    EXPECT_EQ(200, task->status);
    EXPECT_EQ(network::test::ServedFileBytes(10240), task->response_body->GetContent());
  }
  // One connection carried them all.
  std::vector<std::string> log = nginx.AccessLog();
  // The text before the first blank of each line is what must agree: eight requests, eight lines,
  // one common first field.
  ASSERT_EQ(8u, log.size());
  for (const std::string& line : log)
    EXPECT_EQ(log[0].substr(0, log[0].find(' ')), line.substr(0, line.find(' ')));
}

TEST_F(Http2ConnectionTest, PostReachesTheServerWithWellFormedHeaders) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<Http2Task> task = NewTask(server.Url("/echo?x=1"));
  task->method = Http2Task::kMethodPost;
  task->request_headers = {{"Content-Type", "application/octet-stream"},
                           {"Connection", "keep-alive"},
                           {"Expect", ""}};
  // HTTP/2's default flow-control window is 65535 bytes. This body exceeds it by 4465, so it
  // cannot leave in one pass unless the peer enlarges the window.
  const std::string body(70000, 'b');
  task->request_body.reset(new network::NetWorkMemoryBuffer(body));
  connection()->ExecuteTask(task);
  // An empty body still ends its stream.
  scoped_refptr<Http2Task> empty = NewTask(server.Url("/echo"));
  empty->method = Http2Task::kMethodPost;
  empty->request_body.reset(new network::NetWorkMemoryBuffer(""));
  connection()->ExecuteTask(empty);
  ASSERT_TRUE(WaitForAll());
  ASSERT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
  std::unique_ptr<base::DictionaryValue> echo = Json(*task);
  ASSERT_TRUE(echo);
  int length = 0;
  EXPECT_TRUE(echo->GetInteger("body_length", &length));
  EXPECT_EQ(70000, length);
  const base::ListValue* headers = nullptr;
  ASSERT_TRUE(echo->GetList("headers", &headers));
  // The peer echoes the headers as a list of pairs, not as an object, so their order and any
  // duplicates survive and can be compared.
  std::vector<std::pair<std::string, std::string>> got;
  for (size_t i = 0; i < headers->GetSize(); ++i) {
    const base::ListValue* pair = nullptr;
    std::string name, value;
    ASSERT_TRUE(headers->GetList(i, &pair));
    pair->GetString(0, &name);
    pair->GetString(1, &value);
    got.emplace_back(name, value);
  }
  // Only Content-Type is left of the three headers set above. The port is part of :authority
  // because the peer does not listen on 443.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {":method", "POST"},
      {":path", "/echo?x=1"},
      {":scheme", "https"},
      {":authority", "127.0.0.1:" + std::to_string(server.port())},
      {"accept", "*/*"},
      {"content-type", "application/octet-stream"},
  };
  EXPECT_EQ(expected, got);
  EXPECT_EQ(task->counters[Http2Task::kRequestBytes], task->counters[Http2Task::kSentBytes]);
  // What the flow-control window let go in the first pass; the rest went
  // out as session output once the server opened the window.
  EXPECT_GT(task->counters[Http2Task::kRequestBytes], 65535);
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(empty));
  echo = Json(*empty);
  ASSERT_TRUE(echo);
  EXPECT_TRUE(echo->GetInteger("body_length", &length));
  EXPECT_EQ(0, length);
}

TEST_F(Http2ConnectionTest, ServerWithoutAlpnStillGetsHttp2) {
  H2FaultPeer server;
  // The last argument switches ALPN off at the peer, so the client has to speak HTTP/2 over TLS
  // without having had it negotiated.
  ASSERT_STARTS(server, server.Start(&authority_, 0, false));
  scoped_refptr<Http2Task> task = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
  EXPECT_EQ(200, task->status);
}

TEST_F(Http2ConnectionTest, RstStreamGives100AndTheConnectionLivesOn) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<Http2Task> reset = Run(server.Url("/rst"));
  ASSERT_TRUE(WaitFor(reset));
  EXPECT_EQ(network::PROTOCOL_ERROR_OTHER, Code(reset));
  // RST_STREAM ends a single stream in HTTP/2, so the following task must find the connection
  // usable.
  scoped_refptr<Http2Task> next = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(next));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(next));
  EXPECT_EQ(2u, connection()->execute_task_count());
}

// The peer decides how much it sends: past the cap an answer fails alone
// and the connection carries the next task.
TEST_F(Http2ConnectionTest, AnswerPastTheSizeCapFailsAloneAndTheConnectionGoesOn) {
  NghttpdSitePeer nghttpd;
  ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
  // Sparse: nothing is written to the disk.
  const std::string huge_path = nghttpd.docroot() + "/huge.bin";
  // One check covers both calls: if open fails it returns -1, and close(-1) fails as well.
  ASSERT_EQ(0, close(open(huge_path.c_str(), O_CREAT | O_WRONLY, 0644)));
  // One byte past the cap is the smallest size that must be refused. truncate extends the empty
  // file with a hole that reads as zeros.
  ASSERT_EQ(0, truncate(huge_path.c_str(), Http2Connection::kMaxResponseBytes + 1));
  scoped_refptr<Http2Task> huge = Run(nghttpd.Url("/huge.bin"));
  // 64 MiB through TLS: a sanitizer build under load needs longer than one
  // wait gives.
  for (int i = 0; i < 5 && !Done(huge); ++i)
    WaitFor(huge);
  ASSERT_TRUE(Done(huge));
  EXPECT_EQ(network::PROTOCOL_ERROR_SEND_RECV_FAILED, Code(huge));
  // How much was stored before the failure is not fixed, but the piece that would cross the cap
  // must not be appended.
  EXPECT_LE(huge->response_body->GetSize(), Http2Connection::kMaxResponseBytes);
  scoped_refptr<Http2Task> next = Run(nghttpd.Url("/small.txt"));
  ASSERT_TRUE(WaitFor(next));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(next));
  EXPECT_EQ("sixteen bytes ok", next->response_body->GetContent());
  EXPECT_EQ(2u, connection()->execute_task_count());
  // Checked after another task has run, so a second completion caused by late frames of the failed
  // stream would show.
  EXPECT_EQ(1, Calls(huge));
}

// The fields of every header block of an answer (trailers too) count
// against one cap. nghttpd sends a header block of up to 64 KiB, so its
// largest trailer passes the cap only together with the ordinary headers
// (about 450 bytes as counted).
TEST_F(Http2ConnectionTest, HeaderFieldsPastTheCapResetTheStream) {
  // With about 450 bytes of ordinary headers the totals come to roughly 40450 and 65900. The cap
  // lies between them, so the first trailer is accepted and the second resets the stream.
  struct Case {
    size_t trailer_size;
    int code;
  } cases[] = {{40000, network::PROTOCOL_ERROR_OK}, {65450, network::PROTOCOL_ERROR_OTHER}};
  for (const Case& c : cases) {
    NghttpdSitePeer nghttpd;
    nghttpd.AddArgument("--trailer=x-pad: " + std::string(c.trailer_size, 'p'));
    ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
    // Each round starts a new peer, so the connection made for the previous round's peer is
    // dropped. In the first round there is none and this does nothing.
    connection_.reset();
    scoped_refptr<Http2Task> task = Run(nghttpd.Url("/small.txt"));
    ASSERT_TRUE(WaitFor(task)) << c.trailer_size;
    EXPECT_EQ(c.code, Code(task)) << c.trailer_size;
    if (c.code == network::PROTOCOL_ERROR_OK) {
      // Trailers arrive after the body and are appended to the same list as the ordinary headers,
      // so the padding field is the last entry.
      EXPECT_EQ("x-pad", task->response_headers.back().first);
      EXPECT_EQ(c.trailer_size, task->response_headers.back().second.size());
    } else {
      // The ordinary headers stay in the list; the field that crossed the cap must not have been
      // added.
      EXPECT_NE("x-pad", task->response_headers.back().first);
    }
  }
}

TEST_F(Http2ConnectionTest, GoawayFinishesEveryRunningStreamWith6) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<Http2Task> first = Run(server.Url("/silent"));
  scoped_refptr<Http2Task> second = Run(server.Url("/silent"));
  // Both streams must be running before /goaway is requested; if they were still queued, the test
  // would not show what GOAWAY does to running streams.
  ASSERT_TRUE(network::test::PumpUntil([&] { return connection()->running_count() == 2; },
                                       mock_.task_runner()));
  scoped_refptr<Http2Task> goaway = Run(server.Url("/goaway"));
  ASSERT_TRUE(WaitForAll());
  for (const auto& task : {first, second, goaway}) {
    EXPECT_EQ(network::PROTOCOL_ERROR_CONNECTION_RESET, Code(task));
    EXPECT_EQ(1, Calls(task));
  }
  EXPECT_EQ(Http2Connection::STATE_UNCONNECTED, connection()->state());
  // The next task connects afresh.
  scoped_refptr<Http2Task> after = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(after));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(after));
}

TEST_F(Http2ConnectionTest, StreamLimitKeepsTenBelowThePeerAndOneAtLeast) {
  struct Case {
    // The expected limit is max(1, peer_limit - 10): 12 gives 2, while 5 would give -5 and is
    // raised to 1, so that tasks still get through.
    int peer_limit;
    int expected_peak;
  } cases[] = {{12, 2}, {5, 1}};
  for (const Case& c : cases) {
    H2FaultPeer server;
    ASSERT_TRUE(server.Start(&authority_, c.peer_limit)) << server.error();
    connection_.reset();
    // Tasks and outcomes must be cleared together: releasing the tasks frees their addresses, and
    // a new task at an old address would otherwise count as done.
    tasks_.clear();
    outcomes_.clear();
    // The peer's SETTINGS arrive with the first answer.
    ASSERT_TRUE(WaitFor(Run(server.Url("/echo"))));
    EXPECT_EQ(std::max(1, c.peer_limit - 10), connection()->GetStreamLimit());
    // Five tasks are more than either limit allows, so some have to queue. Holding each answer for
    // 100 ms makes the streams overlap, so the peer can see the peak.
    for (int i = 0; i < 5; ++i)
      Run(server.Url("/hold?ms=100"));
    ASSERT_TRUE(WaitForAll()) << c.peer_limit;
    for (const auto& task : tasks_)
      EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
    // Requested only after the held streams have ended, so this stream does not add to the peak it
    // reads.
    scoped_refptr<Http2Task> stats = Run(server.Url("/stats"));
    ASSERT_TRUE(WaitFor(stats));
    std::unique_ptr<base::DictionaryValue> json = Json(*stats);
    ASSERT_TRUE(json);
    int peak = 0;
    json->GetInteger("peak_streams", &peak);
    EXPECT_EQ(c.expected_peak, peak) << "peer limit " << c.peer_limit;
  }
}

TEST_F(Http2ConnectionTest, SilentStreamTimesOutAloneUnlessTheWholeConnectionIsSilent) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<Http2Task> silent = NewTask(server.Url("/silent"));
  silent->io_timeout_ms = 2000;
  connection()->ExecuteTask(silent);
  ASSERT_TRUE(network::test::PumpUntil([&] { return connection()->running_count() == 1; },
                                       mock_.task_runner()));
  // Another stream's answer 1 s in keeps the connection alive.
  Forward(1000);
  scoped_refptr<Http2Task> echo = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(echo));
  // At 2000 ms the silent stream has used up its own time-out, but the echo's answer came at 1000
  // ms, so the connection has been quiet for only half of that and survives.
  Forward(1000);
  ASSERT_TRUE(Done(silent));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(silent));
  EXPECT_TRUE(connection()->IsConnected());

  // Nothing at all for a whole time-out: every task gets 3 and the
  // connection resets.
  scoped_refptr<Http2Task> first = NewTask(server.Url("/silent"));
  first->io_timeout_ms = 2000;
  scoped_refptr<Http2Task> second = NewTask(server.Url("/silent"));
  second->io_timeout_ms = 5000;
  connection()->ExecuteTask(first);
  connection()->ExecuteTask(second);
  ASSERT_TRUE(network::test::PumpUntil([&] { return connection()->running_count() == 2; },
                                       mock_.task_runner()));
  // The shorter time-out runs out with nothing received since it began, which condemns the whole
  // connection. The second task therefore ends at 2000 ms, well before its own 5000.
  Forward(2000);
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(first));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(second));
  EXPECT_FALSE(connection()->IsConnected());
}

// A stream the server ends while its request is still being written (here
// nghttpd answers on the request's HEADERS, and its large windows let the
// whole body be framed at once) leaves no time-out behind once the last
// bytes are out: the idle connection stays up. Whether the answer comes
// before the last write depends on the scheduler, so a few uploads run.
TEST_F(Http2ConnectionTest, StreamAnsweredBeforeItsUploadEndsLeavesNoTimeoutBehind) {
  NghttpdSitePeer nghttpd;
  nghttpd.AddArgument("--early-response");
  // 26 bits make a window of about 64 MiB, more than the 48 MiB body, so flow control does not
  // hold any of it back. The connection window needs the same size because it limits the stream as
  // well.
  nghttpd.AddArgument("--window-bits=26");
  nghttpd.AddArgument("--connection-window-bits=26");
  ASSERT_STARTS(nghttpd, nghttpd.Start(&authority_));
  // The session learns the peer's windows first.
  scoped_refptr<Http2Task> warm = Run(nghttpd.Url("/small.txt"));
  ASSERT_TRUE(WaitFor(warm));
  for (int round = 0; round < 4; ++round) {
    ScopedLogCapture log;
    scoped_refptr<Http2Task> upload = NewTask(nghttpd.Url("/small.txt"));
    upload->method = Http2Task::kMethodPost;
    upload->request_body.reset(new network::NetWorkMemoryBuffer(std::string(48u << 20, 'u')));
    upload->io_timeout_ms = 2000;
    connection()->ExecuteTask(upload);
    // 48 MiB through TLS: a sanitizer build under load needs longer than
    // one wait gives.
    auto idle = [&] { return Done(upload) && connection()->state() == Http2Connection::STATE_IDLE; };
    for (int i = 0; i < 6 && !idle(); ++i)
      network::test::PumpUntil(idle, mock_.task_runner());
    // Completion alone is not enough here: the answer can finish the task while the body is still
    // being written, and the connection is idle only after that.
    ASSERT_TRUE(idle());
    EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(upload));
    EXPECT_EQ(upload->counters[Http2Task::kRequestBytes], upload->counters[Http2Task::kSentBytes]);
    // Longer than the upload's 2000 ms, so a time-out left armed by the finished stream would fire
    // here and show in both checks below.
    Forward(3000);
    ASSERT_FALSE(log.Contains(logging::LOG_ERROR, "read/write timeout!")) << "round " << round;
    ASSERT_TRUE(connection()->IsConnected()) << "round " << round;
  }
}

TEST_F(Http2ConnectionTest, AbortCheckFinishesWith12OnTheNextFrame) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  scoped_refptr<Http2Task> task = NewTask(server.Url("/echo"));
  // The check says yes from the start, yet the request is still sent; the task ends when the check
  // is consulted as a frame arrives.
  task->cancel_check = base::Bind([] { return true; });
  connection()->ExecuteTask(task);
  ASSERT_TRUE(WaitFor(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, Code(task));
  scoped_refptr<Http2Task> next = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(next));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(next));
  // Looked at only after the next task is through, so a second completion by the cancelled
  // stream's later frames would be counted.
  EXPECT_EQ(1, Calls(task));
}

// --- Resolving and connecting ------------------------------------------------

TEST_F(Http2ConnectionTest, ClosedPortFinishesWith11AndReportsTheFailureOnce) {
  const uint16_t port = network::test::ClosedLoopbackPort();
  scoped_refptr<Http2Task> first = Run("https://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(WaitFor(first));
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECT_FAILED, Code(first));
  scoped_refptr<Http2Task> second = Run("https://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_TRUE(WaitFor(second));
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECT_FAILED, Code(second));
  // Two tasks failed in the same way but only one report is kept, because the statistics hold back
  // a failure that repeats the last one.
  ASSERT_EQ(1u, reports_.size());
  EXPECT_EQ("HTTP2_conn_ipv4_fail", reports_[0].event_name);
  EXPECT_EQ(Http2Connection::STATE_UNCONNECTED, connection()->state());
}

TEST_F(Http2ConnectionTest, RefusedAddressFallsThroughToTheNextInTheQueue) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  // The server listens on 127.0.0.1 only: 127.0.0.2 refuses, then the
  // queue's "default" lets the socket resolve the URL's host itself.
  dns_.host_ips = {"127.0.0.2"};
  scoped_refptr<Http2Task> task = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
  EXPECT_EQ("127.0.0.1", task->remote_ip);
  ASSERT_EQ(2u, reports_.size());
  EXPECT_EQ("HTTP2_conn_ipv4_fail", reports_[0].event_name);
  EXPECT_EQ("HTTP2_conn_ipv4_succ", reports_[1].event_name);
}

TEST_F(Http2ConnectionTest, AnswersThenTheSocketsOwnLookupThenConfiguredAddresses) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  // Queue: two answers that refuse, "default" (the test host name resolves
  // nowhere), then the configured address, which is the server.
  dns_.host_ips = {"127.0.0.2", "127.0.0.3"};
  dns_.config_ips = {"127.0.0.1"};
  scoped_refptr<Http2Task> task = Run("https://" + std::string(network::test::kTestHostName) +
                                      ":" + std::to_string(server.port()) + "/echo");
  ASSERT_TRUE(WaitFor(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
  EXPECT_EQ("127.0.0.1", task->remote_ip);
  // The second refusal repeats the first and is not reported again.
  std::vector<std::string> events;
  for (const auto& report : reports_)
    events.push_back(report.event_name + " " + std::to_string(report.net_error));
  EXPECT_EQ((std::vector<std::string>{"HTTP2_conn_ipv4_fail -102", "HTTP2_conn_ipv4_fail -137",
                                      "HTTP2_conn_ipv4_succ 0"}),
            events);
}

TEST_F(Http2ConnectionTest, HangingAttemptGetsCompanyAfter500MsThenTimesOutWith3) {
  // A plain listener that accepts but never speaks TLS: the first attempt's
  // handshake hangs.
  network::test::FrameEchoServer mute;
  ASSERT_TRUE(mute.Start());
  mute.SetSilent(true);
  dns_.host_ips = {"127.0.0.1"};
  scoped_refptr<Http2Task> task = Run("https://127.0.0.1:" + std::to_string(mute.port()) + "/");
  ASSERT_TRUE(network::test::PumpUntil([&] { return mute.accepted() >= 1; }, mock_.task_runner()));
  EXPECT_FALSE(Done(task));
  // 500 ms later the queue's "default" gets its own attempt, to the same
  // mute server; both hang until the connect time-out, which with no
  // address left finishes the task with 3.
  Forward(500);
  ASSERT_TRUE(network::test::PumpUntil([&] { return mute.accepted() >= 2; }, mock_.task_runner()));
  EXPECT_FALSE(Done(task));
  // A full connect time-out counted from the start of the second attempt, so it covers both
  // attempts.
  Forward(10000);
  ASSERT_TRUE(Done(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(task));
}

TEST_F(Http2ConnectionTest, FailedAttemptLeavesTheHangingOneATimeOut) {
  network::test::FrameEchoServer mute;
  ASSERT_TRUE(mute.Start());
  mute.SetSilent(true);
  // The lookup answers the mute server's host first, then one that refuses.
  Http2Connection::SetLocalResolverForTesting([](const std::string&, uint16_t) {
    return std::vector<std::string>{"127.0.0.1", "127.0.0.2"};
  });
  scoped_refptr<Http2Task> task =
      Run("https://mute.lumora.invalid:" + std::to_string(mute.port()) + "/");
  ASSERT_TRUE(network::test::PumpUntil([&] { return mute.accepted() >= 1; }, mock_.task_runner()));
  Forward(500);
  ASSERT_TRUE(network::test::PumpUntil([&] { return !reports_.empty(); }, mock_.task_runner()));
  EXPECT_EQ("HTTP2_conn_ipv4_fail", reports_[0].event_name);
  EXPECT_FALSE(Done(task));
  // The refused attempt re-armed the time-out for the one still hanging.
  Forward(9999);
  EXPECT_FALSE(Done(task));
  Forward(1);
  ASSERT_TRUE(Done(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(task));
}

TEST_F(Http2ConnectionTest, DnsTimeoutFinishesWith3AndTheLateAnswerIsIgnored) {
  // Holds the lookup thread inside the resolver until the test lets it go. The mutex guards
  // opened; lookups is atomic because the test thread reads it without taking the mutex.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    std::atomic<int> lookups{0};
  };
  // The resolver lambda captures nothing and so cannot reach local_gate directly; a static pointer
  // can be used without a capture.
  static Gate* gate = nullptr;
  Gate local_gate;
  gate = &local_gate;
  Http2Connection::SetLocalResolverForTesting([](const std::string&, uint16_t) {
    ++gate->lookups;
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->opened_cv.wait(lock, [] { return gate->opened; });
    return std::vector<std::string>{"127.0.0.1"};
  });
  scoped_refptr<Http2Task> task = Run("https://slow.lumora.invalid/");
  // Makes sure the lookup thread has entered the resolver before time moves, so what expires below
  // is a lookup truly under way.
  ASSERT_TRUE(network::test::PumpUntil([&] { return gate->lookups.load() == 1; }));
  Forward(9999);
  EXPECT_FALSE(Done(task));
  Forward(1);
  ASSERT_TRUE(Done(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(task));
  EXPECT_EQ(Http2Connection::STATE_UNCONNECTED, connection()->state());
  {
    // The flag is changed under the mutex so that the waiting thread cannot miss the notification
    // between testing the flag and going to sleep.
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->opened = true;
  }
  gate->opened_cv.notify_all();
  // The late answer connects nothing.
  for (int i = 0; i < 20; ++i) {
    // The late answer comes from another thread in real time, so both the real loop and the mock
    // runner are drained, twenty times with a short real sleep between, to give it a chance to
    // arrive.
    base::RunLoop().RunUntilIdle();
    mock_->RunUntilIdle();
    usleep(1000);
  }
  EXPECT_EQ(Http2Connection::STATE_UNCONNECTED, connection()->state());
  EXPECT_EQ(1, Calls(task));
  // The order matters: the connection first, then the resolver that reads gate, and the pointer
  // last, before local_gate goes out of scope.
  connection_.reset();
  Http2Connection::SetLocalResolverForTesting(nullptr);
  gate = nullptr;
}

TEST_F(Http2ConnectionTest, SystemLookupFeedsTheAddressQueue) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  // No HTTP DNS answer: "localhost" goes through the lookup thread.
  scoped_refptr<Http2Task> task = Run("https://localhost:" + std::to_string(server.port()) + "/echo");
  ASSERT_TRUE(WaitFor(task));
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
}

// --- Life cycle -----------------------------------------------------------------

TEST_F(Http2ConnectionTest, NetworkChangeRerunsRunningAndQueuedTasks) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  for (int i = 0; i < 3; ++i)
    Run(server.Url("/hold?ms=300"));
  ASSERT_TRUE(network::test::PumpUntil([&] { return connection()->running_count() == 3; },
                                       mock_.task_runner()));
  // Losing the network by itself leaves the streams running; the reruns start when it is reported
  // reachable.
  NotifyReachable(false);
  EXPECT_EQ(3u, connection()->running_count());
  NotifyReachable(true);
  // Checked without pumping the loop: by the time Notify returns, all three tasks are back in the
  // queue and a new connect has begun.
  EXPECT_EQ(Http2Connection::STATE_CONNECTING, connection()->state());
  EXPECT_EQ(3u, connection()->pending_count());
  ASSERT_TRUE(WaitForAll());
  for (const auto& task : tasks_) {
    EXPECT_EQ(network::PROTOCOL_ERROR_OK, Code(task));
    // The dropped first try must not reach the completion callback; only the rerun's result may.
    EXPECT_EQ(1, Calls(task));
  }
}

TEST_F(Http2ConnectionTest, DestructionFinishesQueuedTasksWith6Once) {
  Http2Connection::SetLocalResolverForTesting(
      [](const std::string&, uint16_t) { return std::vector<std::string>(); });
  scoped_refptr<Http2Task> first = Run("https://queued.lumora.invalid/");
  scoped_refptr<Http2Task> second = Run("https://queued.lumora.invalid/");
  // The loop has not been pumped yet, so both tasks are still queued behind the lookup.
  EXPECT_EQ(2u, connection()->pending_count());
  // The destructor itself runs the completions, so the codes can be read right away.
  connection_.reset();
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECTION_RESET, Code(first));
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECTION_RESET, Code(second));
  EXPECT_EQ(1, Calls(first));
  EXPECT_EQ(1, Calls(second));
}

TEST_F(Http2ConnectionTest, IdleConnectionOlderThanTheSwitchReconnects) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  ASSERT_TRUE(WaitFor(Run(server.Url("/echo"))));
  // The peer counts the connections it has accepted; this first reading is the base for the
  // comparison at the end.
  scoped_refptr<Http2Task> stats = Run(server.Url("/stats"));
  ASSERT_TRUE(WaitFor(stats));
  int connections = 0;
  Json(*stats)->GetInteger("connections", &connections);
  // Wall-clock idleness cannot be faked here; a zero-second switch makes
  // any idle time too long.
  network::SetHttpsTimeOutSecondSwitch(-1);
  scoped_refptr<Http2Task> later = Run(server.Url("/stats"));
  // Restored before waiting: the idle check happens inside Run, so the rest of the exchange needs
  // no special value.
  network::SetHttpsTimeOutSecondSwitch(15);
  ASSERT_TRUE(WaitFor(later));
  int later_connections = 0;
  Json(*later)->GetInteger("connections", &later_connections);
  EXPECT_EQ(connections + 1, later_connections);
}


// A stream whose peer drips one byte just inside every read time-out still
// ends by its overall deadline (three time-outs), with 3, long before the
// peer's end. The peer trickles in real time; each byte is followed by
// half a second of virtual time, so the read time-out never passes.
TEST_F(Http2ConnectionTest, ATricklingStreamEndsByItsDeadline) {
  H2FaultPeer server;
  ASSERT_STARTS(server, server.Start(&authority_));
  // 600 bytes at 100 ms: the peer's end is a minute away in real time.
  scoped_refptr<Http2Task> trickled = NewTask(server.Url("/trickle?ms=100&bytes=600"));
  trickled->io_timeout_ms = 2000;
  connection()->ExecuteTask(trickled);
  int64_t seen = 0;
  int steps = 0;
  // The bound of 40 steps at 500 ms each is 20 s of virtual time, so a stream without a deadline
  // fails the test instead of running for the peer's full minute.
  for (; steps < 40 && !Done(trickled); ++steps) {
    // Each step waits for at least one more received byte before moving the clock. Otherwise
    // virtual time could run ahead of the real trickle and trip the read time-out instead of the
    // deadline.
    ASSERT_TRUE(network::test::PumpUntil(
        [&] { return Done(trickled) || trickled->counters[Http2Task::kReceivedBytes] > seen; },
        mock_.task_runner()));
    seen = trickled->counters[Http2Task::kReceivedBytes];
    Forward(500);
  }
  ASSERT_TRUE(Done(trickled)) << "still running after 20 s of trickle";
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, Code(trickled));
  // The deadline is 3 x 2000 = 6000 ms, which is 12 steps of 500 ms; one more step is allowed for.
  EXPECT_LE(steps, 13) << "ended by the deadline of 6 s, not later";
  EXPECT_LT(seen, 600);
  // The stream alone ended; the connection carries the next one.
  scoped_refptr<Http2Task> echo = Run(server.Url("/echo"));
  ASSERT_TRUE(WaitFor(echo));
  EXPECT_EQ(0, Code(echo));
}

}  // namespace
}  // namespace http2
