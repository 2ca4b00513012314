// The GAP hub against the stand-in GAP server on loopback: sessions,
// pushes both ways, heartbeats, refusals, notices, faults and CGIs. Timers
// run in virtual time; the bytes travel for real.

#include "protocol/gap/gap_hub_logic_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/qrcode_login.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "network/http_peers_test_util.h"
#include "network/http_dns_resolver.h"
#include "network/net_context.h"
#include "network/network_context.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/gap/gap_tcp_connection.h"
#include "protocol/task/compound_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace {

using gap_test::GapServerPeer;

std::string LowerHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

int Int(const base::DictionaryValue& event, const char* key) {
  double value = -1;
  event.GetDouble(key, &value);
  return static_cast<int>(value);
}

std::string Text(const base::DictionaryValue& event, const char* key) {
  std::string value;
  event.GetString(key, &value);
  return value;
}

struct Reply {
  int calls = 0;
  int code = -1;
  GapHubLogicTCP::Peer peer;
  std::string body;
  std::vector<int> states;
};

void OnReply(Reply* reply, int32_t code, const GapHubLogicTCP::Peer& peer, const std::string& body) {
  ++reply->calls;
  reply->code = code;
  reply->peer = peer;
  reply->body = body;
}

void OnState(Reply* reply, int32_t state) {
  reply->states.push_back(state);
}

std::string Payload(const std::string& text) {
  return text;
}

struct CgiAnswer {
  int calls = 0;
  int code = -1;
  size_t headers = 0;
  std::string body;
};

int OnCgiAnswer(CgiAnswer* answer,
                network::ProtocolErrorCode code,
                const ProtocolTask::HeaderList& headers,
                const std::string& body) {
  ++answer->calls;
  answer->code = code;
  answer->headers = headers.size();
  answer->body = body;
  return 0;
}

std::vector<std::pair<std::string, int64_t>>* g_statistics = nullptr;

void RecordStatistic(int32_t key, const std::string& name, int64_t value) {
  if (g_statistics && key == GapHubLogicTCP::kStatisticsKey)
    g_statistics->emplace_back(name, value);
}

// Answers HTTP DNS addresses for "gap.test" alone.
class TestResolver final : public HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string& host) override {
    return host == "gap.test" ? std::vector<std::string>{"10.0.0.1", "10.0.0.2"}
                              : std::vector<std::string>();
  }
  std::vector<std::string> GetConfigIPs(const std::string& host) override { return {}; }
  std::vector<std::string> GetAllHostIPs(const std::string& host,
                                         int* dns_count,
                                         int* config_count) override {
    std::vector<std::string> ips = GetHostIPs(host);
    *dns_count = static_cast<int>(ips.size());
    *config_count = 0;
    return ips;
  }
  void AsyncResolveHost(const std::string& host, const base::Callback<void(int)>& callback) override {
    callback.Run(0);
  }

 private:
  ~TestResolver() override = default;
};

scoped_refptr<HttpDnsResolver> MakeTestResolver(const base::FilePath& directory) {
  return new TestResolver();
}

// The test thread is client thread 7 and the hub's owner.
class GapHubTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                   base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(server_.Start()) << "the GAP server did not start: " << server_.error();
    ASSERT_TRUE(data_dir_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(server_.port())));
    g_statistics = &statistics_;
    GapHubLogicTCP::SetStatisticsReporter(&RecordStatistic);
    Set(R"("hub_token": 4660, "hub_token_time": 1700000000)");
  }

  void TearDown() override {
    hub_ = nullptr;
    base::RunLoop().RunUntilIdle();
    GapHubLogicTCP::SetStatisticsReporter(nullptr);
    g_statistics = nullptr;
    InstallGapSettings(nullptr);
    NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  void MakeHub(uint64_t token = 0, uint32_t token_time = 0) {
    hub_ = new GapHubLogicTCP(token, token_time,
                              base::Bind(&GapHubTest::OnMessage, base::Unretained(this)),
                              base::Bind(&GapHubTest::OnConnected, base::Unretained(this)),
                              base::Bind(&GapHubTest::OnTyping, base::Unretained(this)), 6, 2);
    hub_->SetDataPath(data_dir_.GetPath());
  }

  void Set(const std::string& knobs) {
    ASSERT_TRUE(server_.Control(R"({"cmd": "set", )" + knobs + "}"));
  }
  void Command(const std::string& json) { ASSERT_TRUE(server_.Control(json)); }

  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  void Forward(int64_t ms) { mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms)); }
  bool WaitAvailable() {
    return Pump([this] { return hub_->IsAvailableForCgi(); });
  }
  bool WaitReceived(int cmd, size_t count) {
    return Pump([this, cmd, count] { return server_.Received(cmd).size() >= count; });
  }
  // Pumps, moving virtual time a second every 50 ms of real time, until
  // |done|; false after 10 s of real time.
  bool PumpWithTime(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      base::RunLoop().RunUntilIdle();
      mock_->RunUntilIdle();
      if (done())
        return true;
      if (i % 5 == 4)
        Forward(1000);
      usleep(10000);
    }
    return false;
  }

  void NotifyReachable(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

 public:
  void OnMessage(uint64_t id, const std::string& payload) { messages_.emplace_back(id, payload); }
  void OnConnected(uint64_t token, uint32_t token_time) { connected_.emplace_back(token, token_time); }
  void OnTyping(int type, bool typing, uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    typing_.emplace_back(type, typing, a, b, c, d);
  }

 protected:
  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  GapServerPeer server_;
  base::ScopedTempDir data_dir_;
  std::vector<std::pair<std::string, int64_t>> statistics_;
  std::vector<std::pair<uint64_t, std::string>> messages_;
  std::vector<std::pair<uint64_t, uint32_t>> connected_;
  std::vector<std::tuple<int, bool, uint64_t, uint64_t, uint64_t, uint64_t>> typing_;
  scoped_refptr<GapHubLogicTCP> hub_;
};

TEST_F(GapHubTest, SessionOpensUnderTheRsaKeyAndTheServerKey) {
  MakeHub();
  hub_->Start();
  EXPECT_FALSE(hub_->IsAvailableForCgi());
  ASSERT_TRUE(WaitAvailable());
  EXPECT_EQ(0u, hub_->connection()->priority_gate());

  // The server opened the session start with its private key.
  auto starts = server_.Received(0x8000);
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ(1, Int(*starts[0], "version"));
  EXPECT_EQ(52, Int(*starts[0], "length"));
  EXPECT_EQ(0, Int(*starts[0], "zeros"));
  EXPECT_EQ(64u, Text(*starts[0], "client_key").size());
  double client_time = 0;
  starts[0]->GetDouble("client_time_ms", &client_time);
  const double now_ms = static_cast<double>((base::Time::Now() - base::Time::UnixEpoch()).InMilliseconds());
  EXPECT_NEAR(now_ms, client_time, 5000.0);

  // The business connect went under the server's key.
  auto biz = server_.Received(9);
  ASSERT_EQ(1u, biz.size());
  EXPECT_EQ(0, Int(*biz[0], "hub_token"));
  EXPECT_EQ(0, Int(*biz[0], "notify_seq"));
  EXPECT_EQ(6, Int(*biz[0], "first"));
  EXPECT_EQ(2, Int(*biz[0], "second"));

  ASSERT_TRUE(Pump([this] { return !connected_.empty(); }));
  EXPECT_EQ((std::pair<uint64_t, uint32_t>(4660, 1700000000)), connected_[0]);
  EXPECT_EQ(4660u, hub_->hub_token());
  ASSERT_EQ(1u, statistics_.size());
  EXPECT_EQ("M_TCP_conn_cost", statistics_[0].first);

  // A second Start on the healthy link changes nothing.
  ScopedLogCapture log;
  hub_->Start();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "GapHubLogic: socket is already connected, skipping start"));
  EXPECT_EQ(1, server_.Sessions());
}

// Without a test's reporter the connect cost goes through the statistics
// facade: notification 135 on thread 0 with "key\t\t\tname\t\t\tvalue".
TEST_F(GapHubTest, TheConnectCostReachesTheStatisticsFacade) {
  class Texts final : public content::NotificationObserver {
   public:
    void Observe(int, const content::NotificationSource&,
                 const content::NotificationDetails& details) override {
      texts.push_back(*content::Details<std::string>(details).ptr());
    }
    std::vector<std::string> texts;
  } observer;
  NotificationRegistrationList registrations;
  registrations.Add(&observer, QdxOssUtil::kOfflineKVMacNotificationType,
                    content::NotificationService::AllSources());
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI,
                                                 base::ThreadTaskRunnerHandle::Get());
  GapHubLogicTCP::SetStatisticsReporter(nullptr);
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  const bool reported = Pump([&] { return !observer.texts.empty(); });
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  ASSERT_TRUE(reported);
  EXPECT_EQ(0u, observer.texts[0].find("78502592\t\t\tM_TCP_conn_cost\t\t\t")) << observer.texts[0];
  EXPECT_TRUE(statistics_.empty());
}

TEST_F(GapHubTest, PushesAndHeartbeatsBothWays) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());

  Command(R"({"cmd": "notify", "items": [{"id": 70, "seq": 7, "data": "37"},
             {"id": 30, "seq": 3, "data": "33"}, {"id": 50, "seq": 5, "data": ""}]})");
  ASSERT_TRUE(Pump([this] { return messages_.size() == 3; }));
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{30, "3"}, {50, ""}, {70, "7"}}), messages_);
  ASSERT_TRUE(WaitReceived(6, 1));
  EXPECT_EQ(7, Int(*server_.Received(6)[0], "notify_seq"));
  // A lower seq later: the answer still names the highest.
  Command(R"({"cmd": "notify", "items": [{"id": 40, "seq": 4, "data": "34"}]})");
  ASSERT_TRUE(WaitReceived(6, 2));
  EXPECT_EQ(7, Int(*server_.Received(6)[1], "notify_seq"));
  EXPECT_EQ(7u, hub_->notify_seq());

  Command(R"({"cmd": "transfer", "seq": 321, "items": [{"id": 9, "data": "6e696e65"},
             {"id": 2, "data": "74776f"}]})");
  ASSERT_TRUE(WaitReceived(8, 1));
  EXPECT_EQ(321, Int(*server_.Received(8)[0], "seq"));
  ASSERT_TRUE(Pump([this] { return messages_.size() == 6; }));
  EXPECT_EQ((std::pair<uint64_t, std::string>(9, "nine")), messages_[4]);
  EXPECT_EQ((std::pair<uint64_t, std::string>(2, "two")), messages_[5]);

  // The server asks for a heartbeat; the client answers it.
  Command(R"({"cmd": "heartbeat"})");
  ASSERT_TRUE(WaitReceived(4, 1));

  // Typing reports both ways: bit 1 of the state means typing.
  Command(R"({"cmd": "typing", "type": 2, "state": 2, "ids": [1, 2, 3, 4]})");
  Command(R"({"cmd": "typing", "type": 3, "state": 1, "ids": [5, 6, 0, 0]})");
  ASSERT_TRUE(Pump([this] { return typing_.size() == 2; }));
  EXPECT_EQ(std::make_tuple(2, true, 1ull, 2ull, 3ull, 4ull), typing_[0]);
  EXPECT_EQ(std::make_tuple(3, false, 5ull, 6ull, 0ull, 0ull), typing_[1]);
  hub_->ReportTypingState(1, 1, 11, 12, 0, 99);
  hub_->ReportTypingRoom(0, 21, 22, 23, 24);
  ASSERT_TRUE(WaitReceived(13, 2));
  auto reports = server_.Received(13);
  EXPECT_EQ(1, Int(*reports[0], "type"));
  EXPECT_EQ(2, Int(*reports[0], "state"));
  EXPECT_EQ(24, Int(*reports[0], "body_length"));  // no third and fourth id
  EXPECT_EQ(3, Int(*reports[1], "type"));
  EXPECT_EQ(1, Int(*reports[1], "state"));
  EXPECT_EQ(40, Int(*reports[1], "body_length"));

  // The client's own keep-alive after the tuner's 270 s.
  EXPECT_TRUE(server_.Received(3).empty());
  Forward(270000);
  ASSERT_TRUE(WaitReceived(3, 1));
  ASSERT_TRUE(WaitReceived(4, 1));
  EXPECT_TRUE(hub_->IsAvailableForCgi());
}

TEST_F(GapHubTest, GateKeepsCgisOffUntilTheBusinessConnect) {
  MakeHub();
  // Without a connection a CGI fails at once.
  Reply early;
  hub_->SendData("early", 1, 0, base::Bind(&Payload, "x"), base::Bind(&OnReply, &early),
                 base::Bind(&OnState, &early));
  EXPECT_EQ(1, early.calls);
  EXPECT_EQ(2, early.code);

  Set(R"("on_start": "silence")");
  hub_->Start();
  ASSERT_TRUE(Pump([this] { return hub_->IsConnected() && !server_.Received(0x8000).empty(); }));
  EXPECT_EQ(3000u, hub_->connection()->priority_gate());
  EXPECT_FALSE(hub_->IsAvailableForCgi());
  Reply waiting;
  hub_->SendData("waiting", 1, 0, base::Bind(&Payload, "x"), base::Bind(&OnReply, &waiting),
                 base::Bind(&OnState, &waiting));
  for (int i = 0; i < 50; ++i)
    base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(server_.Received(11).empty());
  EXPECT_EQ(0, waiting.calls);
  hub_->Stop(false);
  EXPECT_EQ(1, waiting.calls);
  EXPECT_EQ(12, waiting.code);
}

TEST_F(GapHubTest, ExpiredTokenIsClearedAndAskedAgain) {
  Set(R"("biz_results": [10002, 10002, 0])");
  MakeHub(5, 6);
  ScopedLogCapture log;
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  auto biz = server_.Received(9);
  ASSERT_EQ(3u, biz.size());
  EXPECT_EQ(5, Int(*biz[0], "hub_token"));
  EXPECT_EQ(6, Int(*biz[0], "hub_token_time"));
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(0, Int(*biz[i], "hub_token"));
    EXPECT_EQ(0, Int(*biz[i], "hub_token_time"));
  }
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GapHubLogic: ReceiveCallBack ConnectRsp getResult 10002 != 0"));
  ASSERT_TRUE(Pump([this] { return !connected_.empty(); }));
  EXPECT_EQ((std::pair<uint64_t, uint32_t>(4660, 1700000000)), connected_[0]);
}

TEST_F(GapHubTest, KnownTokenIsKept) {
  MakeHub(5, 6);
  hub_->Start();
  ASSERT_TRUE(Pump([this] { return !connected_.empty(); }));
  EXPECT_EQ((std::pair<uint64_t, uint32_t>(5, 6)), connected_[0]);
  EXPECT_EQ(5u, hub_->hub_token());
}

TEST_F(GapHubTest, RefusalSuspendsTenSecondsAndStartsOver) {
  Set(R"("biz_results": [7, 0])");
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(Pump([this] { return hub_->suspended() && !hub_->connection(); }));
  EXPECT_TRUE(hub_->started());
  {
    ScopedLogCapture log;
    hub_->Start();
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "GapHubLogicTCP Try start but suspending"));
    EXPECT_FALSE(hub_->connection());
  }
  Forward(9999);
  EXPECT_FALSE(hub_->connection());
  Forward(1);
  ASSERT_TRUE(hub_->connection());
  ASSERT_TRUE(WaitAvailable());
  auto starts = server_.Received(0x8000);
  ASSERT_EQ(2u, starts.size());
  EXPECT_NE(Text(*starts[0], "client_key"), Text(*starts[1], "client_key"));
}

TEST_F(GapHubTest, ServiceNotices) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  {
    ScopedLogCapture log;
    Command(R"({"cmd": "service_notice", "type": 2, "delay": 500})");
    ASSERT_TRUE(Pump([&] {
      return log.Contains(logging::LOG_ERROR, "GapHubLogic: Receive Service Notice Unknown(2) 500ms");
    }));
    EXPECT_TRUE(hub_->IsAvailableForCgi());
  }
  ScopedLogCapture log;
  Command(R"({"cmd": "service_notice", "type": 1, "delay": 3000})");
  ASSERT_TRUE(Pump([this] { return hub_->suspended() && !hub_->connection(); }));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GapHubLogic: Receive Service Notice Unavailable 3000ms"));
  EXPECT_TRUE(hub_->started());
  Forward(3000);
  ASSERT_TRUE(WaitAvailable());
  EXPECT_EQ(2u, server_.Received(0x8000).size());

  // No delay: the stop still comes before the restart.
  Command(R"({"cmd": "service_notice", "type": 1, "delay": 0})");
  ASSERT_TRUE(PumpWithTime([this] {
    return server_.Received(0x8000).size() == 3 && hub_->IsAvailableForCgi();
  }));
}

// Frames that cannot be read are dropped; the session carries on.
TEST_F(GapHubTest, UnreadableFramesAreDropped) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  const struct {
    const char* kind;
    const char* log;
  } cases[] = {
      {"bad_checksum", "Serialization read deserialize cmd 15 ret -1"},
      {"bad_padding", "bad padding"},
      {"short_body", "Serialization read deserialize cmd 5 ret -1"},
      {"unknown_cmd", "Serialization read deserialize cmd 6 ret -2"},
  };
  uint64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ScopedLogCapture log;
    Command(std::string(R"({"cmd": "fault", "kind": ")") + c.kind + "\"}");
    Command(R"({"cmd": "notify", "items": [{"id": )" + std::to_string(++id) + R"(, "seq": 1}]})");
    ASSERT_TRUE(Pump([&] { return !messages_.empty() && messages_.back().first == id; }));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log));
    EXPECT_TRUE(hub_->IsAvailableForCgi());
    EXPECT_FALSE(hub_->suspended());
  }
  EXPECT_EQ(1u, server_.Received(0x8000).size());
}

// A closed or broken stream: the link comes back with a fresh client key.
TEST_F(GapHubTest, BrokenLinksReconnectWithAFreshKey) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  size_t sessions = 1;
  for (const char* kind : {"close", "oversized"}) {
    SCOPED_TRACE(kind);
    Command(std::string(R"({"cmd": "fault", "kind": ")") + kind + "\"}");
    ++sessions;
    ASSERT_TRUE(PumpWithTime([&] {
      return server_.Received(0x8000).size() == sessions && hub_->IsAvailableForCgi();
    }));
  }
  auto starts = server_.Received(0x8000);
  EXPECT_NE(Text(*starts[0], "client_key"), Text(*starts[1], "client_key"));
  EXPECT_NE(Text(*starts[1], "client_key"), Text(*starts[2], "client_key"));
}

// A control packet still queued when its session ends was enciphered under
// that session's key: the next session drops it instead of writing it.
TEST_F(GapHubTest, ControlPacketsDieWithTheirSession) {
  Set(R"("on_start": "silence")");
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(Pump([this] { return hub_->IsConnected() && server_.Received(0x8000).size() == 1; }));
  // Behind the gate of the session start.
  hub_->ReportTypingState(1, 1, 1, 2, 0, 0);
  Set(R"("on_start": "answer")");
  Command(R"({"cmd": "fault", "kind": "close"})");
  ASSERT_TRUE(PumpWithTime([this] {
    return server_.Received(0x8000).size() == 2 && hub_->IsAvailableForCgi();
  }));
  Command(R"({"cmd": "heartbeat"})");
  ASSERT_TRUE(WaitReceived(4, 1));
  EXPECT_TRUE(server_.Received(13).empty());
  for (const auto& event : server_.Events())
    EXPECT_NE("error", Text(*event, "dir")) << Text(*event, "what");
  EXPECT_EQ(1, server_.Sessions());
}

TEST_F(GapHubTest, NetworkChangeAbandonsTheLinkAndBuildsANewOne) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  NotifyReachable(false);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(hub_->connection());

  NotifyReachable(true);
  ASSERT_TRUE(Pump([this] { return hub_->abandoned_count() == 1 && !hub_->connection(); }));
  Forward(1000);
  EXPECT_EQ(0u, hub_->abandoned_count());
  ASSERT_TRUE(WaitAvailable());
  EXPECT_EQ(2u, server_.Received(0x8000).size());
}

TEST_F(GapHubTest, CgiTravelsAsTransfer2) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());

  Reply reply;
  hub_->SendData("cgi_label", 77, 0, base::Bind(&Payload, "hello"), base::Bind(&OnReply, &reply),
                 base::Bind(&OnState, &reply));
  ASSERT_TRUE(Pump([&] { return reply.calls == 1; }));
  EXPECT_EQ(0, reply.code);
  EXPECT_EQ("gap:hello", reply.body);
  EXPECT_EQ("127.0.0.1", reply.peer.remote_ip);
  EXPECT_EQ(1, reply.peer.ip_type);
  auto requests = server_.Received(11);
  ASSERT_EQ(1u, requests.size());
  const base::ListValue* items = nullptr;
  const base::DictionaryValue* item = nullptr;
  ASSERT_TRUE(requests[0]->GetList("items", &items));
  ASSERT_TRUE(items->GetDictionary(0, &item));
  EXPECT_EQ(77, Int(*item, "id"));
  EXPECT_EQ(LowerHex("hello"), Text(*item, "data"));

  const struct {
    const char* mode;
    const char* log;
  } cases[] = {{"empty", "GapHubLogic: Empty pack data!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Set(std::string(R"("cgi": ")") + c.mode + "\"");
    ScopedLogCapture log;
    Reply bad;
    hub_->SendData("cgi_label", 77, 0, base::Bind(&Payload, "x"), base::Bind(&OnReply, &bad),
                   base::Bind(&OnState, &bad));
    ASSERT_TRUE(Pump([&] { return bad.calls == 1; }));
    EXPECT_EQ(100, bad.code);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log));
  }
}

// A CGI answer trickled a byte at a time never lets the read time-out
// pass; the request still ends, with 3, by the overall deadline derived
// from its own I/O time-out (three of 2 s), long before the hub's task
// time-out of 60 s.
TEST_F(GapHubTest, ATrickledCgiAnswerEndsByTheRequestsDeadline) {
  Set(R"("cgi": "trickle")");
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  Reply reply;
  hub_->SendData("cgi_label", 77, 2000, base::Bind(&Payload, "slow"), base::Bind(&OnReply, &reply),
                 base::Bind(&OnState, &reply));
  ASSERT_TRUE(WaitReceived(11, 1));
  int steps = 0;
  for (; steps < 40 && reply.calls == 0; ++steps) {
    Forward(500);
    base::RunLoop().RunUntilIdle();
  }
  ASSERT_EQ(1, reply.calls);
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, reply.code);
  EXPECT_EQ(12, steps) << "ended at 6 s of virtual time";
}

// The server hands the CGI to an HTTP back end and answers its body.
TEST_F(GapHubTest, CgiIsForwardedToTheHttpBackEnd) {
  network::test::CraftedHttpPeer backend;
  ASSERT_TRUE(backend.Start()) << backend.error();
  Set(R"("cgi": "forward", "cgi_backend": ")" + backend.Url("/echo") + "\"");
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  Reply reply;
  hub_->SendData("cgi_label", 77, 0, base::Bind(&Payload, "forward me"), base::Bind(&OnReply, &reply),
                 base::Bind(&OnState, &reply));
  ASSERT_TRUE(Pump([&] { return reply.calls == 1; }));
  EXPECT_EQ(0, reply.code);
  EXPECT_EQ(0u, reply.body.find("POST /echo HTTP/1.1\r\n")) << reply.body;
  EXPECT_EQ("\r\n\r\nforward me", reply.body.substr(reply.body.size() - 14));
}

// A heartbeat answer carrying a waiting CGI's seq must not complete it.
TEST_F(GapHubTest, OnlyTransfer2AnswersCompleteACgi) {
  Set(R"("cgi": "wrong")");
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  Reply reply;
  hub_->SendData("cgi_label", 1, 0, base::Bind(&Payload, "x"), base::Bind(&OnReply, &reply),
                 base::Bind(&OnState, &reply));
  ASSERT_TRUE(WaitReceived(11, 1));
  ASSERT_TRUE(Pump([this] {
    for (const auto& event : server_.Events()) {
      if (Text(*event, "dir") == "out" && Int(*event, "cmd") == 4)
        return true;
    }
    return false;
  }));
  for (int i = 0; i < 50; ++i)
    base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, reply.calls);
  hub_->Stop(false);
  EXPECT_EQ(12, reply.code);
}

// What the address provider hands each new socket.
TEST_F(GapHubTest, AddressProvider) {
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&MakeTestResolver);
  MakeHub();
  network::GapTcpConnection connection{network::CasualTcpConnection::DataCallback(),
                                       network::CasualTcpConnection::ConnectCallback()};
  connection.InstallPolicy(std::unique_ptr<network::GapTcpConnection::GapTcpConnectionPolicy>(
      new network::GapTcpConnection::GapTcpConnectionPolicy(data_dir_.GetPath(), "gap.test")));
  NetContext* context = connection.policy()->net_context();
  auto ask = [&](const std::string& host) {
    return GapHubLogicTCP::GetHostAddresses(hub_->AsWeakPtr(), &connection, host, 8080);
  };
  auto address = [](const char* ip) {
    sockaddr_in in = {};
    in.sin_family = AF_INET;
    in.sin_port = htons(8080);
    inet_pton(AF_INET, ip, &in.sin_addr);
    return std::vector<std::string>{std::string(reinterpret_cast<const char*>(&in), sizeof(in))};
  };
  const uint32_t kNever = network::TcpConnectionConfiguration::TimingStrategy::kNever;

  EXPECT_EQ(address("10.0.0.1"), ask("gap.test"));
  EXPECT_TRUE(hub_->cgi_allowed());
  EXPECT_FALSE(connection.policy()->connect_start().is_null());

  // Every address failed: the socket still goes to one, CGIs do not, and
  // the statistic says so once.
  context->SetFailedIPOfHost("gap.test", "10.0.0.1");
  context->SetFailedIPOfHost("gap.test", "10.0.0.2");
  statistics_.clear();
  EXPECT_EQ(address("10.0.0.2"), ask("gap.test"));
  EXPECT_FALSE(hub_->cgi_allowed());
  EXPECT_EQ((std::vector<std::pair<std::string, int64_t>>{{"TCP_transfer_HTTP", 1}}), statistics_);

  // Nothing left: the system resolver once, then nothing, and no further
  // parallel sockets.
  EXPECT_EQ(std::vector<std::string>{"default"}, ask("gap.test"));
  EXPECT_TRUE(hub_->cgi_allowed());
  EXPECT_TRUE(connection.policy()->fallback_tried());
  EXPECT_EQ(kNever, connection.policy()->GetMultiSocketDelay());
  EXPECT_TRUE(ask("gap.test").empty());

  // The GAP reset clears the marks, the fallback and the connect start.
  connection.Reset(false);
  EXPECT_FALSE(connection.policy()->fallback_tried());
  EXPECT_TRUE(connection.policy()->connect_start().is_null());
  EXPECT_EQ(500u, connection.policy()->GetMultiSocketDelay());
  EXPECT_EQ(address("10.0.0.1"), ask("gap.test"));
  EXPECT_EQ(1u, statistics_.size());
}

TEST_F(GapHubTest, CgiGoesOverGapThroughTheCompoundDispatcher) {
  MakeHub();
  hub_->Start();
  ASSERT_TRUE(WaitAvailable());
  scoped_refptr<network::CompoundCgiTaskDispatcher> dispatcher =
      new network::CompoundCgiTaskDispatcher(true, "lumora_common_protocol_handler", hub_, nullptr,
                                             false, 1);
  using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;
  qdxcgi::QdxResponseHead request;
  request.set_message("ping over the long link");
  scoped_refptr<Task> task = new Task(request, 9, "route");
  task->set_transport_option(0);
  lumora::LoginKeys keys;
  keys.set_vid(77);
  keys.set_hkey("0123456789abcdef");
  keys.set_sk2("fedcba9876543210");
  task->SetLoginKeys(keys, CPlx_Jvk::UserInfo());

  CgiAnswer answer;
  dispatcher->ScheduleTask(task, base::Bind(&OnCgiAnswer, &answer));
  ASSERT_TRUE(Pump([&] { return answer.calls == 1; }));
  EXPECT_EQ(0, answer.code);
  EXPECT_EQ(0u, answer.headers);
  EXPECT_EQ(ProtocolTask::CHANNEL_LONG_CONNECTION, task->channel_type());
  auto requests = server_.Received(11);
  ASSERT_EQ(1u, requests.size());
  const base::ListValue* items = nullptr;
  const base::DictionaryValue* item = nullptr;
  ASSERT_TRUE(requests[0]->GetList("items", &items));
  ASSERT_TRUE(items->GetDictionary(0, &item));
  EXPECT_EQ(static_cast<int>(task->GetUin()), Int(*item, "id"));
  EXPECT_EQ("gap:" + task->GetRequestBody(), answer.body);
  EXPECT_EQ(LowerHex(task->GetRequestBody()), Text(*item, "data"));
}

TEST(GapTcpPacketSerializationTest, OnlyTransfer2MatchesAndOnlyByTheLow16Bits) {
  GAPSerialization serialization;
  serialization.SetSessionKey(std::string(16, 'k') + std::string(16, 'i'));
  auto parsed = [&](const GAPPacket& packet) {
    std::string cipher;
    EXPECT_EQ(0, serialization.Serialize(packet, &cipher));
    scoped_refptr<network::GapTcpConnection::GapTcpPacketSerialization> frame =
        new network::GapTcpConnection::GapTcpPacketSerialization(&serialization);
    const std::string bytes = MakeGapFrame(cipher);
    EXPECT_EQ(bytes.size(), frame->Parse(bytes));
    return frame;
  };
  Transfer2Req answer;
  answer.SetSeq(5);
  auto cgi = parsed(answer);
  EXPECT_EQ(5u, cgi->GetSequence());
  EXPECT_TRUE(cgi->MatchesSequence(5));
  EXPECT_TRUE(cgi->MatchesSequence(65541));
  EXPECT_FALSE(cgi->MatchesSequence(6));

  HeartBeatRsp heartbeat;
  heartbeat.SetSeq(0x1234);
  auto other = parsed(heartbeat);
  EXPECT_EQ(0u, other->GetSequence());
  EXPECT_FALSE(other->MatchesSequence(65536));
  EXPECT_FALSE(other->MatchesSequence(0x1234));

  Transfer2Req zero;
  zero.SetSeq(0);
  EXPECT_TRUE(parsed(zero)->MatchesSequence(65536));
}

TEST(GapQrcodeDataTest, EveryFieldIsPresentAndTheKeyIsRenamed) {
  jvkauth::CheckQrcodeRsp rsp;
  rsp.set_vid(7);
  rsp.set_qrcode_key("qr");
  rsp.set_keep_sec(30);
  rsp.set_corpid(9);
  CPlx_Jvk::CheckQrcodeData data = ToCheckQrcodeData(rsp);
  EXPECT_EQ(7u, data.vid());
  EXPECT_EQ("qr", data.qrkey());
  EXPECT_TRUE(data.has_nick_name());
  EXPECT_TRUE(data.has_hcv_info());
  EXPECT_TRUE(data.has_corpbriefinfo());
  EXPECT_TRUE(data.has_status());
  EXPECT_TRUE(data.has_gid());
}

}  // namespace
