#include "protocol/task/compound_cgi_task_dispatcher.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "base/time/time.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "common/test/log_capture_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "protocol/task/http_task.h"
#include "network/proxy_info.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/http2/http2_peers_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/simple_protocol_task2.h"

namespace network {
namespace {

using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

bool SomeProxy(net::ProxyInfo* out) {
  out->type = net::ProxyInfo::TYPE_SOCKS5;
  out->host = "127.0.0.9";
  out->port = 1080;
  return true;
}

// A long connection whose availability is scripted call by call.
class ScriptedHub final : public GapHubLogicTCP {
 public:
  bool IsAvailableForCgi() override {
    if (availability.empty())
      return last;
    last = availability.front();
    availability.pop_front();
    return last;
  }
  void SendData(const std::string& label, uint64_t uin, int32_t io_timeout_ms,
                const PayloadCallback& payload, const ResponseCallback& on_response,
                const StateCallback& on_state) override {
    labels.push_back(label);
    this->uin = uin;
    io_timeouts.push_back(io_timeout_ms);
    payloads.push_back(payload.Run());
    on_state.Run(ProtocolTask::RUN_STATE_SENDING);
    Peer peer;
    peer.remote_ip = "127.0.0.5";
    peer.ip_type = 1;
    on_response.Run(PROTOCOL_ERROR_SEND_RECV_FAILED, peer, std::string());
  }

  std::deque<bool> availability;
  bool last = true;
  std::vector<std::string> labels;
  std::vector<int32_t> io_timeouts;
  std::vector<std::string> payloads;
  uint64_t uin = 0;

 private:
  ~ScriptedHub() override = default;
};

lumora::LoginKeys CompleteKeys() {
  lumora::LoginKeys keys;
  keys.set_vid(77);
  keys.set_hkey("0123456789abcdef");
  keys.set_sk2("fedcba9876543210");
  return keys;
}

struct Received;

// The test thread is client thread 7.
class CgiDispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    net::SetProxyInfoSource(nullptr);
    HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);
    SetHttpsSwitch(true);
  }
  void TearDown() override {
    net::SetProxyInfoSource(nullptr);
    HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
    base::RunLoop().RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<Task> NewTask(int transport_option, size_t request_size = 10) {
    qdxcgi::QdxResponseHead request;
    request.set_message(std::string(request_size, 'r'));
    scoped_refptr<Task> task = new Task(request, 9, "route");
    task->set_transport_option(transport_option);
    task->SetLoginKeys(CompleteKeys(), CPlx_Jvk::UserInfo());
    return task;
  }

  // 2 HTTP/2, 3 hand-made, 4 libcurl.
  static int Road(HttpCgiTaskDispatcher* d, ProtocolTask* task) {
    if (d->CanSendByHttp2(task))
      return ProtocolTask::CHANNEL_HTTP2;
    return d->CanSendByHttpMock(task) ? ProtocolTask::CHANNEL_HTTP_MOCK : ProtocolTask::CHANNEL_CURL;
  }

  // Fetches |path| from a crafted peer on the libcurl road, then on the
  // hand-made one, with every line from INFO up captured. Each answer must
  // fail as a bad response; |check| then looks at it and at the log, and no
  // log line may show any of |secrets|.
  using AnswerCheck = std::function<void(bool hand_made, const Received&, const ScopedLogCapture&)>;
  void FetchOnBothRoadsShowingNoSecret(const std::string& path, const std::vector<std::string>& secrets,
                                       const AnswerCheck& check);

  base::MessageLoopForIO loop_;
};

TEST_F(CgiDispatcherTest, RoutingTable) {
  const struct {
    const char* what;
    bool proxy;
    bool fast_channels;
    bool http2_logic;
    int account_http2;
    int transport_option;
    int road;
  } cases[] = {
      {"all on", false, true, true, 1, 0, ProtocolTask::CHANNEL_HTTP2},
      {"option 2 may use HTTP/2", false, true, true, 1, 2, ProtocolTask::CHANNEL_HTTP2},
      {"option 3 stays off HTTP/2", false, true, true, 1, 3, ProtocolTask::CHANNEL_HTTP_MOCK},
      {"option 1 keeps libcurl", false, true, true, 1, 1, ProtocolTask::CHANNEL_CURL},
      {"a proxy forces libcurl", true, true, true, 1, 0, ProtocolTask::CHANNEL_CURL},
      {"fast channels off", false, false, true, 1, 0, ProtocolTask::CHANNEL_CURL},
      {"no HTTP/2 logic", false, true, false, 1, 0, ProtocolTask::CHANNEL_HTTP_MOCK},
      {"account switch off", false, true, true, 0, 0, ProtocolTask::CHANNEL_HTTP_MOCK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    net::SetProxyInfoSource(c.proxy ? &SomeProxy : nullptr);
    HttpCgiTaskDispatcher::SetAccountHttp2Switch(c.account_http2);
    scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(c.fast_channels, "routing", false, 5);
    if (c.http2_logic)
      d->SetHttp2Logic(new http2::Http2Logic());
    scoped_refptr<Task> task = NewTask(c.transport_option);
    EXPECT_EQ(c.road, Road(d.get(), task.get()));
    d->SetHttp2Logic(nullptr);
  }
}

TEST_F(CgiDispatcherTest, HttpsSwitchOffKeepsCgisOffHttp2) {
  scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(true, "routing", false, 5);
  d->SetHttp2Logic(new http2::Http2Logic());
  scoped_refptr<Task> task = NewTask(0);
  SetHttpsSwitch(false);
  EXPECT_EQ(ProtocolTask::CHANNEL_HTTP_MOCK, Road(d.get(), task.get()));
  SetHttpsSwitch(true);
  d->SetHttp2Logic(nullptr);
}

struct Outcome {
  std::vector<int> codes;
  size_t header_count = 0;
};

int Record(Outcome* outcome, ProtocolErrorCode code, const ProtocolTask::HeaderList& headers,
           const std::string&) {
  outcome->codes.push_back(code);
  outcome->header_count += headers.size();
  return 0;
}

TEST_F(CgiDispatcherTest, SmallTaskGoesOverTheLongConnection) {
  scoped_refptr<ScriptedHub> hub = new ScriptedHub();
  scoped_refptr<CompoundCgiTaskDispatcher> d =
      new CompoundCgiTaskDispatcher(false, "compound", hub, nullptr, false, 1);
  scoped_refptr<Task> task = NewTask(0);
  task->set_io_timeout(2500);
  Outcome outcome;
  d->ScheduleTask(task, base::Bind(&Record, &outcome));
  ASSERT_EQ(1u, hub->labels.size());
  EXPECT_EQ(task->GetLogText(), hub->labels[0]);
  EXPECT_EQ(std::vector<int32_t>{2500}, hub->io_timeouts) << "the deadline comes from the task";
  EXPECT_EQ(77u, hub->uin);
  EXPECT_FALSE(hub->payloads[0].empty());
  EXPECT_EQ(ProtocolTask::CHANNEL_LONG_CONNECTION, task->channel_type());
  EXPECT_EQ(LumoraProtocolTask::SEND_CHANNEL_LONG_CONNECTION, task->send_channel());
  EXPECT_EQ(std::vector<int>{PROTOCOL_ERROR_SEND_RECV_FAILED}, outcome.codes);
  EXPECT_EQ(0u, outcome.header_count);
}

TEST_F(CgiDispatcherTest, LongConnectionRefusals) {
  const struct {
    const char* what;
    bool allow;
    bool available;
    int transport_option;
    size_t request_size;
  } cases[] = {
      {"not allowed", false, true, 0, 10},
      {"gate above 2000", true, false, 0, 10},
      {"transport option 1", true, true, 1, 10},
      {"transport option 3", true, true, 3, 10},
      {"request of 256001 bytes", true, true, 0, 256001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scoped_refptr<ScriptedHub> hub = new ScriptedHub();
    hub->last = c.available;
    scoped_refptr<CompoundCgiTaskDispatcher> d =
        new CompoundCgiTaskDispatcher(false, "compound", hub, nullptr, false, 1);
    d->SetAllowLongConnection(c.allow);
    scoped_refptr<Task> task = NewTask(c.transport_option, c.request_size);
    Outcome outcome;
    d->ScheduleTask(task, base::Bind(&Record, &outcome));
    EXPECT_TRUE(hub->labels.empty());
    EXPECT_NE(ProtocolTask::CHANNEL_LONG_CONNECTION, task->channel_type());
    task->Cancel();
    base::RunLoop().RunUntilIdle();
  }
}

TEST_F(CgiDispatcherTest, LinkDroppingDuringTheKeyStepFallsBackToHttp) {
  scoped_refptr<ScriptedHub> hub = new ScriptedHub();
  hub->availability = {true, false};
  scoped_refptr<CompoundCgiTaskDispatcher> d =
      new CompoundCgiTaskDispatcher(false, "compound", hub, nullptr, false, 1);
  scoped_refptr<Task> task = NewTask(0);
  Outcome outcome;
  d->ScheduleTask(task, base::Bind(&Record, &outcome));
  EXPECT_TRUE(hub->labels.empty());
  EXPECT_EQ(ProtocolTask::CHANNEL_CURL, task->channel_type());
  task->Cancel();
  base::RunLoop().RunUntilIdle();
}

TEST_F(CgiDispatcherTest, SharedDispatcherOnlyWithFastChannels) {
  scoped_refptr<HttpCgiTaskDispatcher> shared = new HttpCgiTaskDispatcher(true, "shared", false, 5);
  scoped_refptr<CompoundCgiTaskDispatcher> fast =
      new CompoundCgiTaskDispatcher(true, "fast", nullptr, shared, false, 1);
  scoped_refptr<CompoundCgiTaskDispatcher> slow =
      new CompoundCgiTaskDispatcher(false, "slow", nullptr, shared, false, 1);
  EXPECT_EQ(shared.get(), fast->SuitableHttpDispatcher());
  EXPECT_NE(shared.get(), slow->SuitableHttpDispatcher());
  ASSERT_NE(nullptr, slow->SuitableHttpDispatcher());
  fast->SetGlobalHttpDispatcher(nullptr);
  ASSERT_NE(nullptr, fast->SuitableHttpDispatcher());
  EXPECT_EQ(5u, fast->SuitableHttpDispatcher()->max_connections());
}

struct Received {
  int results = 0;
  int code = -1;
  std::string body;
};

int Keep(Received* received, ProtocolErrorCode code, const ProtocolTask::HeaderList&,
         const std::string& body) {
  ++received->results;
  received->code = code;
  received->body = body;
  return 0;
}

TEST_F(CgiDispatcherTest, A404OnTheLibcurlRoadGivesTenWithTheBody) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(false, "curl_only", false, 5);
  scoped_refptr<HttpTask> task = new HttpTask("missing");
  task->url = crafted.Url("/status/404");
  task->is_get = 1;
  Received received;
  d->ScheduleTask(task, base::Bind(&Keep, &received));
  ASSERT_TRUE(test::PumpUntil([&] { return received.results > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_BAD_RESPONSE, received.code);
  EXPECT_EQ("status 404", received.body);
  EXPECT_EQ(ProtocolTask::CHANNEL_CURL, task->channel_type());
}

// A request the libcurl road sends again a second after a failed send.
class RetriedHttpTask final : public HttpTask {
 public:
  explicit RetriedHttpTask(const std::string& name) : HttpTask(name) {}
  int GetRetryDelay() override { return 1; }
  void PrepareRetry() override { ++retries; }
  int retries = 0;

 private:
  ~RetriedHttpTask() override = default;
};

TEST_F(CgiDispatcherTest, AClosedDispatcherEndsItsTransferUnretriedAndSendsNothingMore) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(false, "curl_only", false, 5);
  scoped_refptr<RetriedHttpTask> task = new RetriedHttpTask("slow");
  task->url = crafted.Url("/slow?ms=600000");
  task->is_get = 1;
  int answers = 0;
  ProtocolErrorCode code = PROTOCOL_ERROR_OK;
  task->result_callback = base::Bind(
      [](int* answers, ProtocolErrorCode* out, ProtocolErrorCode code, const ProtocolTask::HeaderList&,
         const std::string&) {
        ++*answers;
        *out = code;
      },
      &answers, &code);
  d->ScheduleTask(task, CgiResultCallback());
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1u, d->busy_count());

  d->Close();
  ASSERT_TRUE(test::PumpUntil([&] { return answers > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, code);
  EXPECT_EQ(0, task->retries);
  // Nothing holds the dispatcher now but its owner: no transfer, no retry.
  EXPECT_TRUE(d->HasOneRef());

  // A task handed over afterwards is answered without being sent.
  scoped_refptr<HttpTask> late = new HttpTask("late");
  late->url = crafted.Url("/slow?ms=1");
  late->is_get = 1;
  Received received;
  d->ScheduleTask(late, base::Bind(&Keep, &received));
  EXPECT_EQ(1, received.results);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, received.code);
  EXPECT_EQ(0u, d->busy_count());
  EXPECT_EQ(1, answers);
}

// A GET that hears its answers through the dispatcher's callback.
scoped_refptr<HttpTask> NewGet(const std::string& url) {
  scoped_refptr<HttpTask> task = new HttpTask("get");
  task->url = url;
  task->is_get = 1;
  task->allow_http_mock = true;
  task->allow_http2 = true;
  return task;
}

// Puts the lowest level logged back when it goes.
class ScopedMinLogLevel final {
 public:
  explicit ScopedMinLogLevel(logging::LogSeverity level) : previous_(logging::GetMinLogLevel()) {
    logging::SetMinLogLevel(level);
  }
  ~ScopedMinLogLevel() { logging::SetMinLogLevel(previous_); }
  ScopedMinLogLevel(const ScopedMinLogLevel&) = delete;
  ScopedMinLogLevel& operator=(const ScopedMinLogLevel&) = delete;

 private:
  const logging::LogSeverity previous_;
};

void CgiDispatcherTest::FetchOnBothRoadsShowingNoSecret(const std::string& path,
                                                        const std::vector<std::string>& secrets,
                                                        const AnswerCheck& check) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  ScopedMinLogLevel level(logging::LOG_INFO);
  for (bool hand_made : {false, true}) {
    SCOPED_TRACE(hand_made ? "hand-made road" : "libcurl road");
    scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(hand_made, "login", false, 1);
    scoped_refptr<HttpTask> task = NewGet(crafted.Url(path));
    ASSERT_EQ(hand_made ? ProtocolTask::CHANNEL_HTTP_MOCK : ProtocolTask::CHANNEL_CURL,
              Road(d.get(), task.get()));
    ScopedLogCapture log;
    Received received;
    d->ScheduleTask(task, base::Bind(&Keep, &received));
    ASSERT_TRUE(test::PumpUntil([&] { return received.results > 0; }));
    EXPECT_EQ(PROTOCOL_ERROR_BAD_RESPONSE, received.code);
    check(hand_made, received, log);
    for (const ScopedLogCapture::Line& line : log.lines()) {
      for (const std::string& secret : secrets)
        EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
    }
    d->Close();
  }
}

// A field line as the libcurl road logs it: as libcurl tells it (in
// builds that keep its account) and in the failed answer's fields.
void ExpectLoggedOnTheLibcurlRoad(const ScopedLogCapture& log, const std::string& field) {
#ifndef NDEBUG
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, field)) << field;
#endif
  const size_t colon = field.find(':');
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, field.substr(0, colon) + " :" + field.substr(colon + 1))) << field;
}

// The body of one GET on a libcurl dispatcher of its own.
std::string Fetch(const std::string& url) {
  scoped_refptr<HttpCgiTaskDispatcher> reader = new HttpCgiTaskDispatcher(false, "reader", false, 1);
  Received received;
  reader->ScheduleTask(NewGet(url), base::Bind(&Keep, &received));
  EXPECT_TRUE(test::PumpUntil([&] { return received.results > 0; }));
  reader->Close();
  return received.body;
}

TEST_F(CgiDispatcherTest, CloseReachesTheHandMadePool) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(true, "hand_made", false, 1);
  scoped_refptr<HttpTask> in_flight = NewGet(crafted.Url("/slow?ms=2000"));
  scoped_refptr<HttpTask> queued = NewGet(crafted.Url("/echo"));
  ASSERT_EQ(ProtocolTask::CHANNEL_HTTP_MOCK, Road(d.get(), in_flight.get()));
  Received first;
  Received second;
  d->ScheduleTask(in_flight, base::Bind(&Keep, &first));
  d->ScheduleTask(queued, base::Bind(&Keep, &second));
  ASSERT_TRUE(test::PumpUntil([&] { return !Fetch(crafted.Url("/seen")).empty(); }));

  d->Close();
  ASSERT_TRUE(test::PumpUntil([&] { return first.results > 0 && second.results > 0; }));
  base::RunLoop().RunUntilIdle();
  for (const Received* received : {&first, &second}) {
    EXPECT_EQ(1, received->results);
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, received->code);
  }
  // By the end of a second slow request the first one's answer has come,
  // and with it the queued task's turn.
  EXPECT_EQ("slow", Fetch(crafted.Url("/slow?ms=2000")));
  EXPECT_EQ("/slow?ms=2000\n/slow?ms=2000\n", Fetch(crafted.Url("/seen")));
}

// The HTTP/2 fault peer under an authority of its own, trusted while it
// lasts, and the count of requests it saw, read over a logic of its own.
class CountedH2Peer {
 public:
  bool Start() {
    if (!authority_.Make()) {
      error_ = authority_.error();
      return false;
    }
    SetTrustedRootsForTesting(&authority_.ca_pems());
    if (!server_.Start(&authority_)) {
      error_ = server_.error();
      return false;
    }
    reader_ = new http2::Http2Logic();
    reader_->Start();
    return true;
  }
  ~CountedH2Peer() {
    if (reader_)
      reader_->Stop();
    reader_ = nullptr;
    base::RunLoop().RunUntilIdle();
    SetTrustedRootsForTesting(nullptr);
  }
  const std::string& error() const { return error_; }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  int RequestsSeen() { return Stat("requests"); }
  // Streams the client reset.
  int Resets() { return Stat("resets"); }

 private:
  int Stat(const std::string& name) {
    Received stats;
    reader_->RunTask(NewGet(server_.Url("/stats")), base::Bind(&Keep, &stats));
    EXPECT_TRUE(test::PumpUntil([&] { return stats.results > 0; }));
    const std::string key = "\"" + name + "\": ";
    const size_t at = stats.body.find(key);
    return at == std::string::npos ? -1 : atoi(stats.body.c_str() + at + key.size());
  }


  test::TestAuthority authority_;
  http2::test::H2FaultPeer server_;
  scoped_refptr<http2::Http2Logic> reader_;
  std::string error_;
};

TEST_F(CgiDispatcherTest, CloseReachesTheHttp2Logic) {
  CountedH2Peer server;
  ASSERT_TRUE(server.Start()) << server.error();
  scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(true, "h2_road", false, 5);
  scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
  logic->Start();
  d->SetHttp2Logic(logic);
  const auto requests_seen = [&]() { return server.RequestsSeen(); };

  scoped_refptr<HttpTask> in_flight = NewGet(server.Url("/silent"));
  ASSERT_EQ(ProtocolTask::CHANNEL_HTTP2, Road(d.get(), in_flight.get()));
  Received first;
  d->ScheduleTask(in_flight, base::Bind(&Keep, &first));
  ASSERT_TRUE(test::PumpUntil([&] { return requests_seen() == 1; }));
  Received second;
  d->ScheduleTask(NewGet(server.Url("/hold?ms=1")), base::Bind(&Keep, &second));

  d->Close();
  EXPECT_TRUE(logic->closed());
  ASSERT_TRUE(test::PumpUntil([&] { return first.results > 0 && second.results > 0; }));
  base::RunLoop().RunUntilIdle();
  for (const Received* received : {&first, &second}) {
    EXPECT_EQ(1, received->results);
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, received->code);
  }
  EXPECT_EQ(1, requests_seen()) << "the queued request never reached the peer";

  d->SetHttp2Logic(nullptr);
  logic = nullptr;
  base::RunLoop().RunUntilIdle();
}

// Nothing of a secret reaches the log at any level, on either road: not
// the request's cookie, head or query, not a cookie folded over two lines,
// not the signed address of the answer's Location or of its page's link.
TEST_F(CgiDispatcherTest, ANonTwoHundredAnswerLogsNoCookieAndNoSignature) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  const logging::LogSeverity level = logging::GetMinLogLevel();
  logging::SetMinLogLevel(logging::LOG_INFO);
  for (const char* path : {"/signed_redirect", "/folded_redirect"}) {
    for (bool hand_made : {false, true}) {
      SCOPED_TRACE(std::string(path) + (hand_made ? " hand-made road" : " libcurl road"));
      scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(hand_made, "login", false, 1);
      scoped_refptr<HttpTask> task = NewGet(crafted.Url(std::string(path) + "?ticket=QUERY-TOKEN"));
      task->request_headers = {{"Cookie", "sid=COOKIE-TOKEN"}, {"HeadHex", "HEAD-TOKEN"}};
      ASSERT_EQ(hand_made ? ProtocolTask::CHANNEL_HTTP_MOCK : ProtocolTask::CHANNEL_CURL,
                Road(d.get(), task.get()));
      ScopedLogCapture log;
      Received received;
      d->ScheduleTask(task, base::Bind(&Keep, &received));
      ASSERT_TRUE(test::PumpUntil([&] { return received.results > 0; }));
      EXPECT_EQ(PROTOCOL_ERROR_BAD_RESPONSE, received.code);
      // What the log showed before stays: names, scheme, host and path.
      EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "https://files.example.test/doc.pdf"));
      EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Set-Cookie"));
      if (hand_made) {
        EXPECT_TRUE(log.Contains(logging::LOG_INFO, std::string("GET ") + path + "?<18 bytes> HTTP/1.1"));
        EXPECT_TRUE(log.Contains(logging::LOG_INFO, "HeadHex:"));
      }
      for (const ScopedLogCapture::Line& line : log.lines()) {
        for (const char* secret : {"top-secret", "SIGNED-TOKEN", "FOLDED-SECRET", "PAGE-TOKEN",
                                   "QUERY-TOKEN", "COOKIE-TOKEN", "HEAD-TOKEN"}) {
          EXPECT_EQ(std::string::npos, line.message.find(secret)) << line.message;
        }
      }
      d->Close();
    }
  }
  logging::SetMinLogLevel(level);
}

// Secrets an answer carries where the field's name does not say so: a
// Set-Cookie line indented under a field off the harmless list (joined
// onto it in the header list), signed addresses in Refresh and Link, and
// one percent-encoded in the page. No log line at any level shows them, on
// either road; what is no secret still shows.
TEST_F(CgiDispatcherTest, SecretsInJoinedFieldsAndAddressValuesReachNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/secret_fields", {"JOINED-SECRET", "REFRESH-TOKEN", "LINK-TOKEN", "ENCODED-TOKEN"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        // The answer itself is whole.
        EXPECT_NE(std::string::npos, received.body.find("ENCODED-TOKEN"));
        const std::string refresh = "Refresh: 0; url=https://files.example.test/doc.pdf?<18 bytes>";
        const std::string link = "Link: <https://files.example.test/doc.pdf?<15 bytes>>; rel=preload";
        if (hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "X-Plain: <32 bytes>\r\n \r\n" + refresh + "\r\n" + link));
        } else {
          for (const std::string& line : {refresh, link, std::string("X-Plain: <32 bytes>")})
            EXPECT_TRUE(log.Contains(logging::LOG_WARNING, line)) << line;
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "X-Plain : <32 bytes>"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Refresh : 0; url=https://files.example.test/doc.pdf?<18 bytes>"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                                   "Link : <https://files.example.test/doc.pdf?<15 bytes>>; rel=preload"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "response is : text, 85 bytes"));
        }
      });
}

// An answer naming addresses with a user and password (in Refresh, Link
// and the page) and secret fields with a space before the colon and
// " HTTP/" in the value, as a request line has: no log line at any level
// shows a password or a secret, on either road; scheme, host and path
// still show.
TEST_F(CgiDispatcherTest, UserPartsAndSpacedSecretFieldsReachNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/user_parts", {"SPACED-SECRET", "REFRESH-PASSWORD", "LINK-PASSWORD", "BODY-PASSWORD"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        // The answer itself is whole.
        EXPECT_NE(std::string::npos, received.body.find("BODY-PASSWORD"));
        const std::string refresh = "Refresh: 0; url=https://files.example.test/doc.pdf";
        const std::string link = "Link: <https://files.example.test/doc.pdf>; rel=preload";
        if (hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "<11 bytes>: <37 bytes>\r\n<14 bytes>: <26 bytes>\r\n" + refresh +
                                                 "\r\n" + link));
        } else {
#ifndef NDEBUG
          for (const std::string& line : {refresh, link, std::string("<11 bytes>: <37 bytes>")})
            EXPECT_TRUE(log.Contains(logging::LOG_WARNING, line)) << line;
#endif
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Refresh : 0; url=https://files.example.test/doc.pdf"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Link : <https://files.example.test/doc.pdf>; rel=preload"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "response is : XML, 71 bytes: <a href=<string 50>><text 6></a>"));
        }
      });
}

// An answer naming addresses with a user and password in other
// spellings (slashes JSON-escaped or percent-encoded, no scheme, a "?" or
// "#" in the password, a value folded inside its user part) and carrying
// credentials in fields not on any list (X-Api-Key, Authentication-Info)
// and in a challenge's parameter: no log line at any level shows a piece
// of them, on either road; scheme, host and path, the fields' names and
// the challenge's scheme and realm still show.
TEST_F(CgiDispatcherTest, AddressesInAnySpellingAndCredentialFieldsReachNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/any_spelling", {"ALICEUSER", "PWSEC", "RETPW", "KEY-SECRET", "TOKEN-SECRET", "NONCE-SECRET"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        // The answer itself is whole.
        EXPECT_NE(std::string::npos, received.body.find("ALICEUSER:PWSECRETPW"));
        // Slashes in a spelling no address has: no address.
        const std::string location = "Location: <59 bytes>";
        // Folded inside its password: an address with white space in it.
        const std::string refresh = "Refresh: 0; url=<56 bytes>";
        // A "#" in the password ends the authority, which is no host.
        const std::string link = "Link: <//<15 bytes>#<32 bytes>>; rel=preload";
        const std::string credentials =
            "X-Api-Key: <10 bytes>\r\nWWW-Authenticate: Bearer realm=\"files\", <20 bytes>\r\n"
            "Authentication-Info: <24 bytes>";
        if (hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                                   location + "\r\n" + refresh + "\r\n \r\n" + link + "\r\n" + credentials));
        } else {
#ifndef NDEBUG
          for (const std::string& line : {location, refresh, link, std::string("X-Api-Key: <10 bytes>")})
            EXPECT_TRUE(log.Contains(logging::LOG_WARNING, line)) << line;
#endif
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Location : <59 bytes>"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Refresh : 0; url=<56 bytes>"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Link : <//<15 bytes>#<32 bytes>>; rel=preload"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "X-Api-Key : <10 bytes>"));
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                                   "response is : JSON, 143 bytes: {\"url\":<string 58>,\"next\":<string 65>}"));
        }
      });
}

// An answer whose fields and page carry secrets in the spellings once
// missed (a token in a fragment or a path parameter, user parts written
// with HTML character references or without "//", a JSON-escaped query
// mark, fields named for a credential by words on no list): no log line
// at any level shows one, on either road. A Location with an "@" in its
// query shows its real host; the fields on the harmless list show their
// values, the others their values' lengths.
TEST_F(CgiDispatcherTest, SecretsInTheSpellingsOnceMissedReachNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/missed_spellings",
      {"PAGE-PASSWORD", "PAGE-TOKEN", "JSON-TOKEN", "FRAGMENT-TOKEN", "PARAM-TOKEN", "ENTITY-PASSWORD", "CRED-SECRET",
       "PASSWD-SECRET", "SIG-SECRET", "PROXY-PASSWORD", "//corp.example"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        // The answer itself is whole.
        EXPECT_NE(std::string::npos, received.body.find("JSON-TOKEN"));
        const std::vector<std::string> fields = {
            "Location: https://api.example.com?<22 bytes>",
            "Refresh: 0; url=https://files.example.test/cb#<27 bytes>",
            "Link: <https://files.example.test/app;<22 bytes>>; rel=preload",
            "Content-Location: <67 bytes>",
            "X-Credentials: <17 bytes>",
            "X-Passwd: <13 bytes>",
            "X-Api-Sig: <10 bytes>",
            "X-Proxy: <28 bytes>",
            "X-Request-Id: r-134",
            "Public-Key-Pins: max-age=10",
        };
        if (hand_made) {
          std::string block;
          for (const std::string& field : fields)
            block += (block.empty() ? "" : "\r\n") + field;
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, block));
          return;
        }
        for (const std::string& field : fields)
          ExpectLoggedOnTheLibcurlRoad(log, field);
        EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                                 "response is : XML, 216 bytes: <a href=<string 65>><text 1></a><a href=<string 53>>"
                                 "<text 1></a><text 64>"));
      });
}

// An answer whose fields are named for a credential in ways no list of
// secret words held whole (X-DeviceToken, x-pushtoken, X-HMAC, ...), with
// folds after an address, after a field on the list and after one off it,
// and a page with credentials in a form, in JSON and behind a script's
// escaped query mark: no log line at any level shows a value of them, on
// either road. The fields' names, the fields on the list and the rest of
// the page show.
TEST_F(CgiDispatcherTest, FieldsOffTheHarmlessListAndCredentialsInThePageReachNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/unlisted_fields", {"FIELD-SECRET", "FOLD-SECRET", "BODY-SECRET"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        // The answer itself is whole.
        EXPECT_NE(std::string::npos, received.body.find("BODY-SECRET-4"));
        const std::vector<std::string> fields = {
            "X-DeviceToken: <14 bytes>",
            "x-pushtoken: <14 bytes>",
            "X-LOGINTOKEN: <14 bytes>",
            "X-Hmac: <15 bytes>",
            "x-hmac-sha256: <15 bytes>",
            "X-2FA: <15 bytes>",
            "X-PIN: <15 bytes>",
            "X-Access: <22 bytes>",
            "X-Invite-Code: <15 bytes>",
            "Location: <64 bytes>",
            "Vary: Accept-Encoding Authorization: <20 bytes>",
            "X-Token: <27 bytes>",
            "X-Request-Id: r-139",
            "Content-Type: text/plain",
        };
        for (const std::string& field : fields) {
          SCOPED_TRACE(field);
          if (!hand_made) {
            ExpectLoggedOnTheLibcurlRoad(log, field);
            continue;
          }
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, field + "\r\n"));
        }
        // A fold is part of its field: read with it, one that starts with
        // a field's name is a field carried in, its value hidden.
        if (hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Vary: Accept-Encoding Authorization: <20 bytes>\r\n \r\n"));
        }
        if (!hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "response is : text, 172 bytes"));
        }
      });
}

// An answer with a field whose name holds a NUL byte: neither road logs
// its value, nor the byte, at any level, whatever the road makes of the
// answer (libcurl refuses it).
TEST_F(CgiDispatcherTest, AFieldNameWithANulByteShowsNoValue) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  ScopedMinLogLevel level(logging::LOG_INFO);
  for (bool hand_made : {false, true}) {
    SCOPED_TRACE(hand_made ? "hand-made road" : "libcurl road");
    scoped_refptr<HttpCgiTaskDispatcher> d = new HttpCgiTaskDispatcher(hand_made, "login", false, 1);
    ScopedLogCapture log;
    Received received;
    d->ScheduleTask(NewGet(crafted.Url("/nul_name")), base::Bind(&Keep, &received));
    ASSERT_TRUE(test::PumpUntil([&] { return received.results > 0; }));
    EXPECT_NE(PROTOCOL_ERROR_OK, received.code);
    if (hand_made) {
      EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "<10 bytes>: <14 bytes>\r\nX-Request-Id: r-139"));
    }
    for (const ScopedLogCapture::Line& line : log.lines()) {
      EXPECT_EQ(std::string::npos, line.message.find("NUL-SECRET")) << line.message;
      EXPECT_EQ(std::string::npos, line.message.find('\0')) << line.message;
    }
    d->Close();
  }
}

// An answer whose Refresh is folded twice inside its user part, once
// before the password's colon: the libcurl road's header lines are masked
// while the folds are still known, so no piece of the password shows
// (masked after the folds were joined with spaces, "https://ALICE" read as
// a whole address and the rest as text), and the field after it shows.
TEST_F(CgiDispatcherTest, AUserPartFoldedTwiceReachesNoLogLine) {
  FetchOnBothRoadsShowingNoSecret(
      "/folded_twice", {"PWSEC", "RETPW"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        EXPECT_EQ("denied", received.body);
        if (!hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "X-After : <5 bytes>"));
        }
      });
}

// An error page of 300 bytes whose address's password runs over byte
// 200, where its logged head is cut: the head is masked before the cut,
// so no log line on either road shows a piece of the password.
TEST_F(CgiDispatcherTest, ALongErrorPageIsMaskedBeforeItsHeadIsCut) {
  FetchOnBothRoadsShowingNoSecret(
      "/long_page", {"LONGP", "u:LON", "PASSWORD"},
      [](bool hand_made, const Received& received, const ScopedLogCapture& log) {
        ASSERT_EQ(300u, received.body.size());
        EXPECT_EQ(195u, received.body.find("LONGPAGEPASSWORD"));
        if (!hand_made) {
          EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "response is : text, 300 bytes"));
        }
      });
}

// The owner's reference goes while the compound closes: its transfer on
// its own libcurl pool (as when another compound takes it for its HTTP
// dispatcher) is cancelled, and that answer lets the owner go.
TEST_F(CgiDispatcherTest, ACompoundClosedInsideAnAnswerOutlivesItsOwnersLastReference) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<CompoundCgiTaskDispatcher> owner =
      new CompoundCgiTaskDispatcher(false, "compound", nullptr, nullptr, false, 1);
  Received cancelled;
  owner->DoScheduleTask(NewGet(crafted.Url("/slow?ms=60000")),
                        base::Bind(
                            [](scoped_refptr<CompoundCgiTaskDispatcher>* owner, Received* received,
                               ProtocolErrorCode code, const ProtocolTask::HeaderList& headers,
                               const std::string& body) {
                              *owner = nullptr;
                              return Keep(received, code, headers, body);
                            },
                            &owner, &cancelled));
  ASSERT_EQ(1u, owner->busy_count());
  Received answered;
  owner->ScheduleTask(NewGet(crafted.Url("/conn_id")),
                      base::Bind(
                          [](scoped_refptr<CompoundCgiTaskDispatcher>* owner, Received* received,
                             ProtocolErrorCode code, const ProtocolTask::HeaderList& headers,
                             const std::string& body) {
                            (*owner)->Close();
                            return Keep(received, code, headers, body);
                          },
                          &owner, &answered));
  ASSERT_TRUE(test::PumpUntil([&] { return answered.results > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, answered.code);
  EXPECT_EQ(1, cancelled.results);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, cancelled.code);
  EXPECT_EQ(nullptr, owner.get());
}

// A dispatcher that says when it is deleted.
class WatchedCgiDispatcher final : public HttpCgiTaskDispatcher {
 public:
  WatchedCgiDispatcher(int pool_size, bool* deleted)
      : HttpCgiTaskDispatcher(false, "watched", false, pool_size), deleted_(deleted) {}

 private:
  ~WatchedCgiDispatcher() override { *deleted_ = true; }
  bool* deleted_;
};

// A GET whose keys come when the test says.
class KeyedHttpTask final : public HttpTask {
 public:
  explicit KeyedHttpTask(const std::string& name) : HttpTask(name) {}
  bool NeedAuth() override { return true; }
  void Start() override { set_state(STATE_WAIT_AUTH); }
  void KeysArrive() {
    set_state(STATE_SEND);
    Process();
  }

 private:
  ~KeyedHttpTask() override = default;
};

scoped_refptr<HttpTask> Answering(scoped_refptr<HttpTask> task, const std::string& url,
                                  Received* received) {
  task->url = url;
  task->is_get = 1;
  task->result_callback = base::Bind(
      [](Received* received, ProtocolErrorCode code, const ProtocolTask::HeaderList& headers,
         const std::string& body) { Keep(received, code, headers, body); },
      received);
  return task;
}

// The owner lets its dispatcher go, or closes it first, while a request
// is at every stage it can be in. Let go, each request runs to its end
// (sent once its keys come, retried when its time comes) and is answered
// by the peer, and the dispatcher goes with the last answer. Closed, each
// is answered PROTOCOL_ERROR_CANCELLED once, unsent or unretried. Either
// way nothing holds the tasks afterwards: neither the dispatcher, nor its
// connections, nor a key step or a retry still to come.
TEST_F(CgiDispatcherTest, ADispatcherLetGoRunsItsRequestsToTheirEndAndAClosedOneEndsThem) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  // Short enough to wait for, long enough to be in flight when the owner
  // lets go: nothing is read before the loop runs again.
  const std::string slow = crafted.Url("/slow?ms=300");
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/";
  struct Case {
    const char* what;
    int pool;
    // Hands the requests over, until each is where the case wants it.
    std::function<bool(HttpCgiTaskDispatcher*, std::vector<scoped_refptr<HttpTask>>*,
                       std::vector<Received>*)>
        start;
  };
  const std::vector<Case> cases = {
      {"a transfer in flight", 1,
       [&](HttpCgiTaskDispatcher* d, std::vector<scoped_refptr<HttpTask>>* tasks,
           std::vector<Received>* received) {
         tasks->push_back(Answering(new HttpTask("slow"), slow, &(*received)[0]));
         d->ScheduleTask(tasks->back(), CgiResultCallback());
         base::RunLoop().RunUntilIdle();
         return d->busy_count() == 1;
       }},
      {"a step waiting for a connection", 1,
       [&](HttpCgiTaskDispatcher* d, std::vector<scoped_refptr<HttpTask>>* tasks,
           std::vector<Received>* received) {
         for (int i = 0; i < 2; ++i) {
           tasks->push_back(Answering(new HttpTask("slow"), slow, &(*received)[i]));
           d->ScheduleTask(tasks->back(), CgiResultCallback());
         }
         base::RunLoop().RunUntilIdle();
         return d->busy_count() == 1 && d->pending_count() == 1;
       }},
      {"a task waiting for its keys", 1,
       [&](HttpCgiTaskDispatcher* d, std::vector<scoped_refptr<HttpTask>>* tasks,
           std::vector<Received>* received) {
         tasks->push_back(Answering(new KeyedHttpTask("keyed"), slow, &(*received)[0]));
         d->ScheduleTask(tasks->back(), CgiResultCallback());
         return tasks->back()->state() == ProtocolTask::STATE_WAIT_AUTH;
       }},
      {"a retry waiting for its time", 1,
       [&](HttpCgiTaskDispatcher* d, std::vector<scoped_refptr<HttpTask>>* tasks,
           std::vector<Received>* received) {
         scoped_refptr<RetriedHttpTask> task = new RetriedHttpTask("refused");
         tasks->push_back(Answering(task, refused, &(*received)[0]));
         d->ScheduleTask(task, CgiResultCallback());
         const bool waiting = test::PumpUntil([&] { return task->retries == 1; }) && d->busy_count() == 0;
         // The retry finds the peer.
         task->url = slow;
         return waiting;
       }},
  };
  for (const bool close : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(close ? "closed: " : "let go: ") + c.what);
      const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
      bool deleted = false;
      scoped_refptr<HttpCgiTaskDispatcher> d = new WatchedCgiDispatcher(c.pool, &deleted);
      std::vector<scoped_refptr<HttpTask>> tasks;
      std::vector<Received> received(2);
      ASSERT_TRUE(c.start(d.get(), &tasks, &received));
      for (const Received& r : received)
        EXPECT_EQ(0, r.results);

      if (close)
        d->Close();
      d = nullptr;
      EXPECT_EQ(close, deleted) << (close ? "a closed dispatcher outlived its owner"
                                          : "a dispatcher let go cut its requests short");
      if (auto* keyed = dynamic_cast<KeyedHttpTask*>(tasks[0].get()))
        keyed->KeysArrive();
      ASSERT_TRUE(test::PumpUntil([&] { return received[tasks.size() - 1].results > 0; }));
      ASSERT_TRUE(test::PumpUntil([&] { return deleted; })) << "the dispatcher outlived its requests";
      base::RunLoop().RunUntilIdle();
      for (size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(1, received[i].results);
        EXPECT_EQ(close ? PROTOCOL_ERROR_CANCELLED : PROTOCOL_ERROR_OK, received[i].code);
        EXPECT_EQ(close, tasks[i]->given_up_by_dispatcher());
        EXPECT_TRUE(tasks[i]->HasOneRef()) << "something still holds request " << i;
      }
      EXPECT_EQ(0u, HttpCgiTaskDispatcher::HeldByRequestsForTesting());
      tasks.clear();
      EXPECT_EQ(live_tasks, ProtocolTask::LiveCountForTesting());
    }
  }
}

// A long connection that keeps each send until the test answers it.
class HeldHub final : public GapHubLogicTCP {
 public:
  bool IsAvailableForCgi() override { return true; }
  void SendData(const std::string&, uint64_t, int32_t, const PayloadCallback& payload,
                const ResponseCallback& on_response, const StateCallback&) override {
    payloads.push_back(payload.Run());
    answers.push_back(on_response);
  }

  std::vector<std::string> payloads;
  std::vector<ResponseCallback> answers;

 private:
  ~HeldHub() override = default;
};

// A compound that says when it is deleted.
class WatchedCompound final : public CompoundCgiTaskDispatcher {
 public:
  WatchedCompound(scoped_refptr<GapHubLogicTCP> hub, bool* deleted)
      : CompoundCgiTaskDispatcher(true, "watched_compound", hub, nullptr, false, 1), deleted_(deleted) {}

 private:
  ~WatchedCompound() override { *deleted_ = true; }
  bool* deleted_;
};

// A keyed request that may ride the long connection.
class KeyedGapTask final : public HttpTask {
 public:
  KeyedGapTask() : HttpTask("keyed_gap") {}
  bool NeedAuth() override { return true; }
  bool CanUseLongConnection() override { return true; }
  void Start() override { set_state(STATE_WAIT_AUTH); }
  void KeysArrive() {
    set_state(STATE_SEND);
    Process();
  }

 private:
  ~KeyedGapTask() override = default;
};

// The owner lets a compound go, or closes it first, while its request
// waits for its keys or for the long connection's answer. Let go, the
// request is sent once its keys come and its answer reaches it; closed,
// it is answered PROTOCOL_ERROR_CANCELLED at once or when its keys come,
// nothing is sent afterwards and a late answer is dropped. Either way
// the compound goes with the request and nothing holds the task.
TEST_F(CgiDispatcherTest, ACompoundLetGoWhileItsRequestWaitsStillSendsItAndAClosedOneEndsIt) {
  for (const bool close : {false, true}) {
    for (const bool on_the_link : {false, true}) {
      SCOPED_TRACE(std::string(close ? "closed, " : "let go, ") +
                   (on_the_link ? "waiting for the link's answer" : "waiting for its keys"));
      scoped_refptr<HeldHub> hub = new HeldHub();
      bool deleted = false;
      scoped_refptr<CompoundCgiTaskDispatcher> compound = new WatchedCompound(hub, &deleted);
      Received received;
      scoped_refptr<KeyedGapTask> task = new KeyedGapTask();
      Answering(task, "https://cgi.example.test/keyed", &received);
      compound->ScheduleTask(task, CgiResultCallback());
      if (on_the_link) {
        task->KeysArrive();
        ASSERT_EQ(1u, hub->answers.size());
      }
      ASSERT_EQ(0, received.results);

      if (close)
        compound->Close();
      compound = nullptr;
      EXPECT_EQ(close, deleted);
      if (!on_the_link)
        task->KeysArrive();
      // Closed before its keys came, it never reaches the link.
      EXPECT_EQ(on_the_link || !close ? 1u : 0u, hub->answers.size());
      if (!hub->answers.empty()) {
        GapHubLogicTCP::Peer peer;
        hub->answers[0].Run(0, peer, "answer");
      }
      base::RunLoop().RunUntilIdle();
      EXPECT_EQ(1, received.results);
      EXPECT_EQ(close ? PROTOCOL_ERROR_CANCELLED : PROTOCOL_ERROR_OK, received.code);
      EXPECT_EQ(close ? "" : "answer", received.body);
      EXPECT_TRUE(deleted) << "the compound outlived its request";
      EXPECT_EQ(0u, HttpCgiTaskDispatcher::HeldByRequestsForTesting());
      hub->answers.clear();
      EXPECT_TRUE(task->HasOneRef()) << "something still holds the request";
    }
  }
}

// Runs |step| on |thread| and waits for it.
void RunOnThread(base::Thread* thread, const std::function<void()>& step) {
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  thread->task_runner()->PostTask(FROM_HERE, base::Bind(
                                                 [](const std::function<void()>* step, base::WaitableEvent* done) {
                                                   (*step)();
                                                   done->Signal();
                                                 },
                                                 &step, &done));
  done.Wait();
}

// Polls |check| on |thread| until it holds, within a generous deadline.
bool PollOnThread(base::Thread* thread, const std::function<bool()>& check) {
  const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(60);
  bool holds = false;
  while (true) {
    RunOnThread(thread, [&] { holds = check(); });
    if (holds || base::TimeTicks::Now() > deadline)
      return holds;
    base::PlatformThread::YieldCurrentThread();
  }
}

// The body of one GET on a libcurl dispatcher of its own on |thread|,
// while the test's loop sends nothing: the client's network state has one
// thread at a time.
std::string FetchOnThread(base::Thread* thread, const std::string& url) {
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  Received received;
  scoped_refptr<HttpCgiTaskDispatcher> reader;
  RunOnThread(thread, [&] {
    reader = new HttpCgiTaskDispatcher(false, "reader", false, 1);
    reader->ScheduleTask(NewGet(url), base::Bind(
                                          [](Received* received, base::WaitableEvent* done, ProtocolErrorCode code,
                                             const ProtocolTask::HeaderList& headers, const std::string& body) {
                                            Keep(received, code, headers, body);
                                            done->Signal();
                                            return 0;
                                          },
                                          &received, &done));
  });
  const bool answered = done.TimedWait(base::TimeDelta::FromSeconds(60));
  RunOnThread(thread, [&] {
    reader->Close();
    reader = nullptr;
  });
  EXPECT_TRUE(answered) << url << " was not answered";
  return received.body;
}

// A request whose owner let its dispatcher go is still in hand when the
// loop of the thread it runs on ends (the program's end): on every road,
// in flight or waiting for the link's answer, it is answered
// PROTOCOL_ERROR_CANCELLED, once, while the loop goes, and afterwards
// nothing holds it: neither its dispatcher, nor a connection, nor a step
// still to come. That thread is client thread 7 while the row runs: the
// test's own loop sends nothing then.
TEST_F(CgiDispatcherTest, RequestsStillInHandEndWithTheirThreadsLoop) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  CountedH2Peer h2;
  ASSERT_TRUE(h2.Start()) << h2.error();
  enum class Way { kCurl, kHandMade, kHttp2, kLongConnection };
  const struct {
    const char* what;
    Way way;
    int channel;
  } ways[] = {
      {"libcurl", Way::kCurl, ProtocolTask::CHANNEL_CURL},
      {"hand-made HTTP", Way::kHandMade, ProtocolTask::CHANNEL_HTTP_MOCK},
      {"HTTP/2", Way::kHttp2, ProtocolTask::CHANNEL_HTTP2},
      {"long connection", Way::kLongConnection, ProtocolTask::CHANNEL_LONG_CONNECTION},
  };
  int row = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string tag = std::to_string(++row);
    const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
    base::Thread thread("ending_loop");
    ASSERT_TRUE(thread.StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    scoped_refptr<HeldHub> hub = new HeldHub();
    scoped_refptr<HttpTask> task;
    if (way.way == Way::kLongConnection) {
      task = new KeyedGapTask();
      task->url = "https://cgi.example.test/keyed";
    } else if (way.way == Way::kHttp2) {
      task = NewGet(h2.Url("/silent"));
    } else {
      task = NewGet(crafted.Url("/slow?ms=600000&from=held" + tag));
    }
    Received received;
    bool answered_on_its_thread = false;
    const CgiResultCallback callback = base::Bind(
        [](Received* received, bool* on_its_thread, base::Thread* thread, ProtocolErrorCode code,
           const ProtocolTask::HeaderList& headers, const std::string& body) {
          *on_its_thread = thread->GetThreadId() == base::PlatformThread::CurrentId();
          return Keep(received, code, headers, body);
        },
        &received, &answered_on_its_thread, &thread);
    // Made and let go on that thread; only the requests keep them.
    int channel = ProtocolTask::CHANNEL_NONE;
    RunOnThread(&thread, [&] {
      scoped_refptr<HttpCgiTaskDispatcher> d;
      switch (way.way) {
        case Way::kCurl:
          d = new HttpCgiTaskDispatcher(false, "ending_curl", false, 1);
          break;
        case Way::kHandMade:
          d = new HttpCgiTaskDispatcher(true, "ending_hand_made", false, 1);
          break;
        case Way::kHttp2: {
          d = new HttpCgiTaskDispatcher(true, "ending_h2", false, 1);
          scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
          logic->Start();
          d->SetHttp2Logic(logic);
          break;
        }
        case Way::kLongConnection:
          d = new CompoundCgiTaskDispatcher(true, "ending_compound", hub, nullptr, false, 1);
          break;
      }
      channel = way.way == Way::kLongConnection ? ProtocolTask::CHANNEL_LONG_CONNECTION
                                                : Road(d.get(), task.get());
      d->ScheduleTask(task, callback);
      if (auto* keyed = dynamic_cast<KeyedGapTask*>(task.get()))
        keyed->KeysArrive();
    });
    ASSERT_EQ(way.channel, channel);
    // In flight: at the peer, its stream being written on the connection,
    // or handed to the link.
    switch (way.way) {
      case Way::kCurl:
      case Way::kHandMade: {
        const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(60);
        while (FetchOnThread(&thread, crafted.Url("/seen")).find("from=held" + tag) == std::string::npos)
          ASSERT_LT(base::TimeTicks::Now(), deadline) << "the request never reached the peer";
        break;
      }
      case Way::kHttp2:
        ASSERT_TRUE(PollOnThread(&thread, [&] { return task->run_state() == ProtocolTask::RUN_STATE_SENDING; }));
        break;
      case Way::kLongConnection: {
        size_t sent = 0;
        RunOnThread(&thread, [&] { sent = hub->answers.size(); });
        ASSERT_EQ(1u, sent);
        break;
      }
    }
    size_t held = 0;
    RunOnThread(&thread, [&] { held = HttpCgiTaskDispatcher::HeldByRequestsForTesting(); });
    ASSERT_EQ(1u, held);
    ASSERT_EQ(0, received.results);

    thread.Stop();
    EXPECT_EQ(1, received.results);
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, received.code);
    EXPECT_TRUE(answered_on_its_thread) << "not answered while its loop went";
    EXPECT_TRUE(task->given_up_by_dispatcher());
    // The scripted link lets go of its answer as the real one does when it stops.
    hub->answers.clear();
    EXPECT_TRUE(task->HasOneRef()) << "something still holds the request";
    task = nullptr;
    EXPECT_EQ(live_tasks, ProtocolTask::LiveCountForTesting());
  }
}

// Two front ends share the account's dispatcher. When one closes, only
// its own requests end, PROTOCOL_ERROR_CANCELLED and marked given up,
// wherever they are: in flight (its transfer goes, also on a shared
// dispatcher the front end has since moved away from), waiting for the
// one connection behind the other's (it never goes out), waiting for its
// keys or for its retry's time (answered unsent when the wait ends). The
// other front end's request goes on: one queued behind the closed one's
// is answered by the peer, one in flight stays in flight. Nothing holds
// the tasks afterwards.
TEST_F(CgiDispatcherTest, AClosedFrontEndEndsOnlyItsOwnRequestsOnTheSharedDispatcher) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/";
  enum class Stage { kInFlight, kOnALeftRoad, kQueued, kWaitingForKeys, kWaitingForRetry };
  const struct {
    const char* what;
    Stage stage;
  } stages[] = {
      {"in flight, the other's queued behind it", Stage::kInFlight},
      {"in flight on a road it has left, the other's queued behind it", Stage::kOnALeftRoad},
      {"queued behind the other's", Stage::kQueued},
      {"waiting for its keys", Stage::kWaitingForKeys},
      {"waiting for its retry's time", Stage::kWaitingForRetry},
  };
  int row = 0;
  for (const bool hand_made : {true, false}) {
    for (const auto& stage : stages) {
      // The hand-made pool has no retry of its own.
      if (hand_made && stage.stage == Stage::kWaitingForRetry)
        continue;
      SCOPED_TRACE(std::string(hand_made ? "hand-made HTTP, " : "libcurl, ") + stage.what);
      const std::string tag = std::to_string(++row);
      const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
      scoped_refptr<HttpCgiTaskDispatcher> shared = new HttpCgiTaskDispatcher(true, "shared", false, 1);
      scoped_refptr<CompoundCgiTaskDispatcher> closing =
          new CompoundCgiTaskDispatcher(true, "closing", nullptr, shared, false, 1);
      scoped_refptr<CompoundCgiTaskDispatcher> other =
          new CompoundCgiTaskDispatcher(true, "other", nullptr, shared, false, 1);
      const auto seen = [&](const std::string& who) {
        return Fetch(crafted.Url("/seen")).find("from=" + who + tag) != std::string::npos;
      };
      // Held answers never come in a test's time; quick ones are answered.
      const std::string held = "/slow?ms=600000&from=";
      const std::string quick = "/slow?ms=1&from=";
      Received mine;
      Received theirs;
      scoped_refptr<HttpTask> my_task;
      scoped_refptr<HttpTask> their_task;
      switch (stage.stage) {
        case Stage::kInFlight:
        case Stage::kOnALeftRoad:
          my_task = Answering(new HttpTask("mine"), crafted.Url(held + "mine" + tag), &mine);
          their_task = Answering(new HttpTask("theirs"), crafted.Url(quick + "theirs" + tag), &theirs);
          break;
        case Stage::kQueued:
          their_task = Answering(new HttpTask("theirs"), crafted.Url(held + "theirs" + tag), &theirs);
          my_task = Answering(new HttpTask("mine"), crafted.Url(quick + "mine" + tag), &mine);
          break;
        case Stage::kWaitingForKeys:
          my_task = Answering(new KeyedHttpTask("mine"), crafted.Url(quick + "mine" + tag), &mine);
          their_task = Answering(new HttpTask("theirs"), crafted.Url(quick + "theirs" + tag), &theirs);
          break;
        case Stage::kWaitingForRetry:
          // Every try is refused: its retries come one after another.
          my_task = Answering(new RetriedHttpTask("mine"), refused, &mine);
          their_task = Answering(new HttpTask("theirs"), crafted.Url(quick + "theirs" + tag), &theirs);
          break;
      }
      my_task->allow_http_mock = hand_made;
      their_task->allow_http_mock = hand_made;
      ASSERT_EQ(hand_made ? ProtocolTask::CHANNEL_HTTP_MOCK : ProtocolTask::CHANNEL_CURL,
                Road(shared.get(), my_task.get()));
      auto* retried = dynamic_cast<RetriedHttpTask*>(my_task.get());
      if (stage.stage == Stage::kQueued) {
        other->ScheduleTask(their_task, CgiResultCallback());
        ASSERT_TRUE(test::PumpUntil([&] { return seen("theirs"); }));
        closing->ScheduleTask(my_task, CgiResultCallback());
      } else {
        closing->ScheduleTask(my_task, CgiResultCallback());
        if (stage.stage == Stage::kInFlight || stage.stage == Stage::kOnALeftRoad) {
          ASSERT_TRUE(test::PumpUntil([&] { return seen("mine"); }));
        } else if (stage.stage == Stage::kWaitingForKeys) {
          ASSERT_EQ(ProtocolTask::STATE_WAIT_AUTH, my_task->state());
        } else {
          ASSERT_TRUE(test::PumpUntil([&] { return retried->retries >= 1; }));
        }
        if (stage.stage == Stage::kOnALeftRoad) {
          closing->SetGlobalHttpDispatcher(new HttpCgiTaskDispatcher(true, "next_shared", false, 1));
          ASSERT_NE(shared.get(), closing->SuitableHttpDispatcher());
        }
        other->ScheduleTask(their_task, CgiResultCallback());
      }
      ASSERT_EQ(0, mine.results);

      closing->Close();
      const int retries_at_close = retried ? retried->retries : 0;
      if (stage.stage == Stage::kWaitingForKeys)
        static_cast<KeyedHttpTask*>(my_task.get())->KeysArrive();
      const bool theirs_answered = stage.stage != Stage::kQueued;
      ASSERT_TRUE(test::PumpUntil([&] { return mine.results > 0 && (!theirs_answered || theirs.results > 0); }));
      base::RunLoop().RunUntilIdle();
      EXPECT_EQ(1, mine.results);
      EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, mine.code);
      EXPECT_TRUE(my_task->given_up_by_dispatcher());
      EXPECT_FALSE(their_task->given_up_by_dispatcher());
      if (theirs_answered) {
        EXPECT_EQ(1, theirs.results);
        EXPECT_EQ(PROTOCOL_ERROR_OK, theirs.code) << "the other front end's request ended too";
        EXPECT_EQ("slow", theirs.body);
      } else {
        EXPECT_EQ(0, theirs.results) << "the other front end's request in flight ended too";
      }
      if (stage.stage != Stage::kInFlight && stage.stage != Stage::kOnALeftRoad) {
        EXPECT_FALSE(seen("mine")) << "the closed front end's request went out";
      }
      if (retried) {
        EXPECT_EQ(retries_at_close, retried->retries) << "retried after its front end closed";
      }

      if (theirs_answered) {
        // The shared dispatcher still carries the other front end's next one.
        Received next;
        other->ScheduleTask(Answering(new HttpTask("next"), crafted.Url(quick + "next" + tag), &next),
                            CgiResultCallback());
        ASSERT_TRUE(test::PumpUntil([&] { return next.results > 0; }));
        EXPECT_EQ(PROTOCOL_ERROR_OK, next.code);
      } else {
        other->Close();
        ASSERT_TRUE(test::PumpUntil([&] { return theirs.results > 0; }));
      }

      closing = nullptr;
      other = nullptr;
      shared = nullptr;
      ASSERT_TRUE(test::PumpUntil([&] { return HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }));
      base::RunLoop().RunUntilIdle();
      EXPECT_TRUE(my_task->HasOneRef()) << "something still holds the closed front end's request";
      EXPECT_TRUE(their_task->HasOneRef()) << "something still holds the other request";
      my_task = nullptr;
      their_task = nullptr;
      EXPECT_EQ(live_tasks, ProtocolTask::LiveCountForTesting());
    }
  }
}

// A request whose sender closed while it waited for the one connection,
// before its dispatcher heard of the close (a close from inside another
// answer), is answered PROTOCOL_ERROR_CANCELLED unsent once the
// connection comes free, and hands the connection on: the next request
// in the queue, another sender's, goes out and is answered, whether it
// waited ahead of the closed sender's or behind it. Equal priorities
// leave the queue last in, first out, so the one handed over last is at
// its head.
TEST_F(CgiDispatcherTest, AQueuedRequestWhoseSenderClosedHandsTheConnectionOn) {
  test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  int row = 0;
  for (const bool hand_made : {true, false}) {
  for (const bool closed_at_the_head : {false, true}) {
    SCOPED_TRACE(std::string(hand_made ? "hand-made HTTP" : "libcurl") +
                 (closed_at_the_head ? ", the closed sender's request at the head of the queue"
                                     : ", the closed sender's request behind the next"));
    const std::string tag = std::to_string(++row);
    scoped_refptr<HttpCgiTaskDispatcher> shared = new HttpCgiTaskDispatcher(true, "shared", false, 1);
    const auto seen = [&](const std::string& who) {
      return Fetch(crafted.Url("/seen")).find("from=" + who + tag) != std::string::npos;
    };
    scoped_refptr<ProtocolTask::Sender> holding = new ProtocolTask::Sender();
    scoped_refptr<ProtocolTask::Sender> closed = new ProtocolTask::Sender();
    scoped_refptr<ProtocolTask::Sender> next_sender = new ProtocolTask::Sender();
    Received held;
    Received ended;
    Received next;
    scoped_refptr<HttpTask> held_task =
        Answering(new HttpTask("held"), crafted.Url("/slow?ms=600000&from=held" + tag), &held);
    scoped_refptr<HttpTask> ended_task =
        Answering(new HttpTask("ended"), crafted.Url("/slow?ms=1&from=ended" + tag), &ended);
    scoped_refptr<HttpTask> next_task =
        Answering(new HttpTask("next"), crafted.Url("/slow?ms=1&from=next" + tag), &next);
    std::vector<std::pair<HttpTask*, ProtocolTask::Sender*>> tasks = {
        {held_task.get(), holding.get()}, {ended_task.get(), closed.get()}, {next_task.get(), next_sender.get()}};
    if (closed_at_the_head)
      std::swap(tasks[1], tasks[2]);
    for (const auto& task : tasks) {
      task.first->allow_http_mock = hand_made;
      task.first->SetSender(task.second);
      shared->ScheduleTask(task.first, CgiResultCallback());
    }
    ASSERT_EQ(hand_made ? ProtocolTask::CHANNEL_HTTP_MOCK : ProtocolTask::CHANNEL_CURL,
              Road(shared.get(), held_task.get()));
    ASSERT_TRUE(test::PumpUntil([&] { return seen("held"); }));
    if (!hand_made) {
      ASSERT_EQ(2u, shared->pending_count());
    }

    closed->Close();
    shared->EndRequestsOf(holding.get());
    ASSERT_TRUE(test::PumpUntil([&] { return held.results > 0 && ended.results > 0 && next.results > 0; }));
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, held.code);
    EXPECT_EQ(1, ended.results);
    EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, ended.code);
    EXPECT_TRUE(ended_task->given_up_by_dispatcher());
    EXPECT_FALSE(seen("ended")) << "the closed sender's request went out";
    EXPECT_EQ(1, next.results);
    EXPECT_EQ(PROTOCOL_ERROR_OK, next.code) << "the next request did not get the connection";
    EXPECT_EQ("slow", next.body);

    shared = nullptr;
    ASSERT_TRUE(test::PumpUntil([&] { return HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }));
  }
  }
}

// Over HTTP/2 the two front ends' streams share one connection. The
// answer of one front end's request closes the other front end, from
// inside the connection's reading of that answer: the other's stream is
// reset and its request ends PROTOCOL_ERROR_CANCELLED, and the connection
// goes on carrying the first front end's next request.
TEST_F(CgiDispatcherTest, AFrontEndClosedFromAnHttp2AnswerEndsItsStreamOnTheSharedConnection) {
  CountedH2Peer server;
  ASSERT_TRUE(server.Start()) << server.error();
  scoped_refptr<HttpCgiTaskDispatcher> shared = new HttpCgiTaskDispatcher(true, "shared", false, 5);
  scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
  logic->Start();
  shared->SetHttp2Logic(logic);
  const auto requests_seen = [&]() { return server.RequestsSeen(); };
  scoped_refptr<CompoundCgiTaskDispatcher> closing =
      new CompoundCgiTaskDispatcher(true, "closing", nullptr, shared, false, 1);
  scoped_refptr<CompoundCgiTaskDispatcher> answered =
      new CompoundCgiTaskDispatcher(true, "answered", nullptr, shared, false, 1);

  Received silent;
  scoped_refptr<HttpTask> silent_task = Answering(NewGet(server.Url("/silent")), server.Url("/silent"), &silent);
  ASSERT_EQ(ProtocolTask::CHANNEL_HTTP2, Road(shared.get(), silent_task.get()));
  closing->ScheduleTask(silent_task, CgiResultCallback());
  ASSERT_TRUE(test::PumpUntil([&] { return requests_seen() == 1; }));
  ASSERT_NE(nullptr, logic->connection());
  const int32_t connection_id = logic->connection()->GetConnectionId();

  Received quick;
  scoped_refptr<HttpTask> quick_task = NewGet(server.Url("/hold?ms=1"));
  quick_task->result_callback = base::Bind(
      [](scoped_refptr<CompoundCgiTaskDispatcher>* closing, Received* received, ProtocolErrorCode code,
         const ProtocolTask::HeaderList& headers, const std::string& body) {
        (*closing)->Close();
        Keep(received, code, headers, body);
      },
      &closing, &quick);
  answered->ScheduleTask(quick_task, CgiResultCallback());
  ASSERT_TRUE(test::PumpUntil([&] { return quick.results > 0 && silent.results > 0; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(PROTOCOL_ERROR_OK, quick.code);
  EXPECT_EQ(1, silent.results);
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, silent.code);
  EXPECT_TRUE(silent_task->given_up_by_dispatcher());
  EXPECT_TRUE(test::PumpUntil([&] { return server.Resets() == 1; })) << "the stream was not reset";

  Received next;
  answered->ScheduleTask(NewGet(server.Url("/hold?ms=1")), base::Bind(&Keep, &next));
  ASSERT_TRUE(test::PumpUntil([&] { return next.results > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, next.code);
  EXPECT_EQ(3, requests_seen()) << "the closed front end's request was sent again";
  ASSERT_NE(nullptr, logic->connection());
  EXPECT_EQ(connection_id, logic->connection()->GetConnectionId()) << "the connection was not kept";

  closing = nullptr;
  answered = nullptr;
  shared->SetHttp2Logic(nullptr);
  logic->Stop();
  logic = nullptr;
  shared = nullptr;
  base::RunLoop().RunUntilIdle();
}

// A front end closed in the turn its HTTP/2 send was handed over, before
// the send reached a connection: its request ends
// PROTOCOL_ERROR_CANCELLED, once, and no stream of it reaches the peer;
// the other front end's request sent after it is answered there.
TEST_F(CgiDispatcherTest, AFrontEndClosedRightAfterItsHttp2SendOpensNoStream) {
  CountedH2Peer server;
  ASSERT_TRUE(server.Start()) << server.error();
  scoped_refptr<HttpCgiTaskDispatcher> shared = new HttpCgiTaskDispatcher(true, "shared", false, 5);
  scoped_refptr<http2::Http2Logic> logic = new http2::Http2Logic();
  logic->Start();
  shared->SetHttp2Logic(logic);
  scoped_refptr<CompoundCgiTaskDispatcher> closing =
      new CompoundCgiTaskDispatcher(true, "closing", nullptr, shared, false, 1);
  scoped_refptr<CompoundCgiTaskDispatcher> other =
      new CompoundCgiTaskDispatcher(true, "other", nullptr, shared, false, 1);

  Received mine;
  scoped_refptr<HttpTask> my_task = NewGet(server.Url("/hold?ms=1"));
  ASSERT_EQ(ProtocolTask::CHANNEL_HTTP2, Road(shared.get(), my_task.get()));
  closing->ScheduleTask(my_task, base::Bind(&Keep, &mine));
  closing->Close();
  ASSERT_TRUE(test::PumpUntil([&] { return mine.results > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_CANCELLED, mine.code);
  EXPECT_TRUE(my_task->given_up_by_dispatcher());

  Received theirs;
  other->ScheduleTask(NewGet(server.Url("/hold?ms=1")), base::Bind(&Keep, &theirs));
  ASSERT_TRUE(test::PumpUntil([&] { return theirs.results > 0; }));
  EXPECT_EQ(PROTOCOL_ERROR_OK, theirs.code);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, mine.results);
  EXPECT_EQ(1, server.RequestsSeen()) << "the closed front end's stream reached the peer";

  closing = nullptr;
  other = nullptr;
  shared->SetHttp2Logic(nullptr);
  logic->Stop();
  logic = nullptr;
  shared = nullptr;
  ASSERT_TRUE(test::PumpUntil([&] { return HttpCgiTaskDispatcher::HeldByRequestsForTesting() == 0; }));
}

// A task that only notes when a dispatcher starts it.
class StartOrderTask final : public ProtocolTask {
 public:
  StartOrderTask(const std::string& name, std::vector<std::string>* order)
      : ProtocolTask(name), order_(order) {}
  std::string CreateUrl() override { return std::string(); }
  void ConfigTaskAndConnection(CurlConnection*) override {}
  bool NeedAuth() override { return true; }
  void Start() override { order_->push_back(GetName()); }
  void DoCommand() override {}
  void DoCallback(bool) override {}

 private:
  ~StartOrderTask() override = default;
  std::vector<std::string>* order_;
};

TEST_F(CgiDispatcherTest, ProxyRunsTasksInSchedulingOrder) {
  std::vector<std::string> order;
  scoped_refptr<CgiTaskDispatcherProxy> proxy = CgiTaskDispatcherProxy::Create("setting_proxy");
  proxy->ScheduleTask(new StartOrderTask("first", &order));
  proxy->ScheduleTask(new StartOrderTask("second", &order));
  EXPECT_TRUE(order.empty()) << "posted to thread 7";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), order);
}

}  // namespace
}  // namespace network
