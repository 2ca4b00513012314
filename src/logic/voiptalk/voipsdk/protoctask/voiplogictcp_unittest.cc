// The VoIP long link against the stand-in signalling server on loopback:
// frames both ways, reply matching, keep-alive, reconnect, faults, network
// changes. Timers run in virtual time; the bytes travel for real.

#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "network/http_dns_resolver.h"
#include "network/network_context.h"

namespace {

namespace pb = meeting::voipsdk::cgi::pb;
using network::VOIPTcpConnection;
using Policy = network::VOIPTcpConnection::VOIPTcpConnectionPolicy;

// A per-host context with a scripted address list: round robin over the
// addresses not marked failed; once all failed, the current one with the
// fallback prefix (status 4).
class FakeNetContext final : public network::LinkNetContext {
 public:
  struct Shared {
    std::vector<std::string> ips;
    std::set<std::string> failed;
    size_t next = 0;
    int step_ups = 0;
    int step_downs = 0;
    int resets = 0;
    std::vector<std::string> handed_out;
    std::vector<base::TimeTicks> handed_out_at;
  };

  explicit FakeNetContext(Shared* shared) : shared_(shared) {}

  int AddHeartBeatTuner(const std::string& host, const void* key) override { return 270; }
  int StepUpHeartBeat(const void* key) override { return ++shared_->step_ups, 330; }
  int StepDownHeartBeat(const void* key) override { return ++shared_->step_downs, 270; }
  int GetSocketStatus(const std::string& host) override {
    if (shared_->ips.empty() || shared_->failed.size() >= shared_->ips.size())
      return kSocketStatusExhausted;
    return shared_->failed.empty() ? kSocketStatusAvailable : kSocketStatusRetrying;
  }
  std::string GetNextIP(const std::string& host) override {
    if (shared_->ips.empty())
      return std::string();
    std::string ip;
    if (shared_->failed.size() >= shared_->ips.size()) {
      ip = network::kFallbackAddressPrefix + shared_->ips[shared_->next % shared_->ips.size()];
    } else {
      do {
        ip = shared_->ips[shared_->next++ % shared_->ips.size()];
      } while (shared_->failed.count(ip));
    }
    shared_->handed_out.push_back(ip);
    shared_->handed_out_at.push_back(base::TimeTicks::Now());
    return ip;
  }
  void SetFailedIPOfHost(const std::string& host, const std::string& ip) override {
    shared_->failed.insert(ip);
  }
  void ResetIPListStatus(const std::string& host) override {
    shared_->failed.clear();
    ++shared_->resets;
  }

 private:
  Shared* shared_;
};

std::unique_ptr<network::LinkNetContext> MakeFakeContext(FakeNetContext::Shared* shared,
                                                         const base::FilePath& dir) {
  return std::make_unique<FakeNetContext>(shared);
}

constexpr char kResolvedHost[] = "voip-link.invalid";

// The process's HTTP DNS resolver with one answer: kResolvedHost is the
// stand-in's loopback address.
class LoopbackResolver final : public HttpDnsResolver {
 public:
  std::vector<std::string> GetHostIPs(const std::string& host) override {
    return host == kResolvedHost ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>();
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
  void AsyncResolveHost(const std::string& host,
                        const base::Callback<void(int)>& callback) override {
    callback.Run(0);
  }

 private:
  ~LoopbackResolver() override = default;
};

scoped_refptr<HttpDnsResolver> MakeLoopbackResolver(const base::FilePath&) {
  return new LoopbackResolver();
}

struct Reply {
  bool called = false;
  int code = -1;
  std::string body;
  bool had_connection = false;

  void On(network::TcpConnection* connection, network::ProtocolErrorCode error,
          const std::string& data) {
    called = true;
    code = error;
    body = data;
    had_connection = connection != nullptr;
  }
};

struct Packet {
  uint32_t command;
  uint32_t seq;
  std::string body;
};

struct Stamp {
  uint32_t command;
  uint32_t seq;
  base::TimeTicks at;
};

std::string Body(size_t size, int seed) {
  std::string body;
  for (size_t i = 0; i < size; ++i)
    body.push_back(static_cast<char>((i * 31 + seed) & 0x7f));
  return body;
}

// A redirect request: compressed, not enciphered, so no key is needed.
std::string RedirectPackage(const std::string& body, int seq_no) {
  return lumora::voip_protocol::EncodeVoipRequestBody(pb::Cmd_RKV_CSVoiceRedirectReq, seq_no, 7,
                                                      "device-7", 12, "", body, "1.2.3", "dock");
}

std::string Constant(const std::string& text) {
  return text;
}

class VoipLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                  base::ThreadTaskRunnerHandle::Get());
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    ASSERT_TRUE(peer_.Start(false)) << peer_.error();
    tcp_ = new VOIPLogicTCP(base::Bind(&VoipLinkTest::OnPacket, base::Unretained(this)),
                            base::Bind(&VoipLinkTest::OnMakePackage, base::Unretained(this)));
    VoipLinkEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = peer_.link_port();
    tcp_->SetEndpoint(endpoint);
    tcp_->SetPath(dir_.GetPath());
    tcp_->SetConnectionTimeouts(0, 0);
  }

  void TearDown() override {
    if (tcp_)
      tcp_->Stop();
    tcp_ = nullptr;
    base::RunLoop().RunUntilIdle();
    mock_->RunUntilIdle();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  void OnPacket(VOIPTcpPacket* packet) {
    packets_.push_back({packet->getCommand(), packet->getStSeq(), packet->getBody()});
  }

  // The back end's part: one counter numbers keep-alive and request frames.
  void OnMakePackage(VOIPTcpPacket* packet) {
    const uint32_t command = packet->getCommand();
    if (command == VOIPLogicTCP::kKeepAliveCommand || command == VOIPLogicTCP::kRequestCommand)
      packet->setStSeq(next_seq_++);
    stamps_.push_back({command, packet->getStSeq(), base::TimeTicks::Now()});
  }

  size_t StampCount(uint32_t command) {
    size_t count = 0;
    for (const Stamp& stamp : stamps_)
      count += stamp.command == command;
    return count;
  }

  bool Pump(const std::function<bool()>& done) {
    return network::test::PumpUntil(done, mock_.task_runner());
  }
  void Drain() {
    for (int i = 0; i < 20; ++i) {
      base::RunLoop().RunUntilIdle();
      mock_->RunUntilIdle();
      usleep(1000);
    }
  }
  void Forward(int64_t ms) { mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(ms)); }
  // Virtual time in steps, with the bytes of each step exchanged. A control
  // round trip after each step lets the stand-in handle what the step sent
  // before the client reads, so a slow stand-in is not taken for silence.
  void ForwardExchanging(int64_t ms, int64_t step) {
    for (int64_t done = 0; done < ms; done += step) {
      Forward(std::min(step, ms - done));
      Drain();
      peer_.Frames(VOIPLogicTCP::kKeepAliveCommand);
      Drain();
    }
  }

  bool StartAndConnect() {
    tcp_->Start();
    return Pump([this] { return tcp_->SendDataAvailable(); });
  }

  void Request(const std::string& package, Reply* reply, int32_t io_timeout_ms = 0) {
    tcp_->SendData("request", true, io_timeout_ms, base::Bind(&Constant, package),
                   base::Bind(&Reply::On, base::Unretained(reply)),
                   VOIPLogicTCP::StateCallback());
  }

  // Outlives the link, whose teardown still answers what waits.
  Reply& NewReply() {
    replies_.emplace_back();
    return replies_.back();
  }

  void NotifyReachable(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir dir_;
  test::SignallingPeer peer_;
  // Outlives the link, whose connections hold contexts over it.
  FakeNetContext::Shared shared_;
  std::deque<Reply> replies_;
  scoped_refptr<VOIPLogicTCP> tcp_;
  std::vector<Packet> packets_;
  std::vector<Stamp> stamps_;
  uint32_t next_seq_ = 500;
};

TEST(VoipLinkTimeoutsTest, ZeroSelectsDefaultsOthersAreClamped) {
  base::MessageLoopForIO loop;
  // The link goes on client thread 7, which the test thread stands for.
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
  struct Case {
    unsigned task, read;
    uint32_t want_task, want_read;
  };
  const Case cases[] = {
      {0, 0, 60000, 20000},
      {500, 400000, 1000, 300000},
      {1000, 300000, 1000, 300000},
      {999, 300001, 1000, 300000},
  };
  for (const Case& c : cases) {
    scoped_refptr<VOIPLogicTCP> tcp =
        new VOIPLogicTCP(VOIPLogicTCP::PacketCallback(), VOIPLogicTCP::PacketCallback());
    tcp->SetConnectionTimeouts(c.task, c.read);
    EXPECT_EQ(c.want_task, tcp->task_timeout_ms());
    EXPECT_EQ(c.want_read, tcp->read_timeout_ms());
  }
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
}

TEST(VoipLinkPolicyTest, ReconnectWaitsDoubleToTheCapAndResetOnSuccess) {
  FakeNetContext::Shared shared;
  Policy policy(std::make_unique<FakeNetContext>(&shared), "link.test");
  std::vector<uint32_t> waits;
  for (int i = 0; i < 9; ++i) {
    policy.OnConnectResult(false);
    waits.push_back(policy.GetReconnectInterval());
  }
  EXPECT_EQ((std::vector<uint32_t>{2000, 4000, 8000, 16000, 32000, 64000, 128000, 128000, 128000}),
            waits);
  EXPECT_EQ(1000u, policy.OnConnectResult(true));
  EXPECT_EQ(1000u, policy.GetReconnectInterval());
  EXPECT_EQ(10, shared.step_downs + shared.step_ups);

  // The keep-alive stays at 30 s whatever the heartbeats say; the tuner
  // steps.
  EXPECT_EQ(30000u, policy.GetKeepAliveInterval());
  EXPECT_EQ(270000u, policy.OnHeartbeatResult(false));
  EXPECT_EQ(330000u, policy.OnHeartbeatResult(true));
  EXPECT_EQ(30000u, policy.GetKeepAliveInterval());

  // Parallel sockets stop only once "default" was handed out and the host
  // has nothing left.
  EXPECT_EQ(500u, policy.GetMultiSocketDelay());
  policy.set_all_addresses_tried(true);
  EXPECT_EQ(network::TcpConnectionConfiguration::TimingStrategy::kNever,
            policy.GetMultiSocketDelay());
  shared.ips = {"127.0.0.9"};
  EXPECT_EQ(500u, policy.GetMultiSocketDelay());
  policy.OnAddressFailed("127.0.0.9");
  EXPECT_EQ(1u, shared.failed.count("127.0.0.9"));
  policy.OnConnectionReset();
  EXPECT_FALSE(policy.all_addresses_tried());
  EXPECT_TRUE(shared.failed.empty());
}

TEST_F(VoipLinkTest, SendBeforeStartAnswersNoConnection) {
  ScopedLogCapture log;
  Reply& reply = NewReply();
  Request(RedirectPackage("x", 1), &reply);
  EXPECT_TRUE(reply.called);
  EXPECT_EQ(2, reply.code);
  EXPECT_FALSE(reply.had_connection);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "VOIPLogic: SendData is called when no VOIPTcpConnection!"));
  EXPECT_FALSE(tcp_->SendDataAvailable());
}

TEST_F(VoipLinkTest, StartWithoutHostDoesNotConnect) {
  ScopedLogCapture log;
  tcp_->SetEndpoint(VoipLinkEndpoint());
  tcp_->Start();
  EXPECT_EQ(nullptr, tcp_->connection_for_testing());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "no long-link host"));
}

TEST_F(VoipLinkTest, RequestFramesAndEchoedRepliesBothWays) {
  ASSERT_TRUE(StartAndConnect());
  // The connect notice reaches the back end as an empty 1001 frame.
  ASSERT_EQ(1u, StampCount(VOIPLogicTCP::kSessionCommand));

  const std::string first_body = Body(300, 1);
  const std::string second_body = Body(40, 2);
  Reply& first = NewReply();
  Reply& second = NewReply();
  Request(RedirectPackage(first_body, 41), &first);
  Request(RedirectPackage(second_body, 42), &second);
  ASSERT_TRUE(Pump([&] { return first.called && second.called; }));
  ASSERT_EQ(0, first.code);
  ASSERT_EQ(0, second.code);

  // The server's codec read what the client's encoded ...
  std::vector<test::FrameRecord> frames = peer_.Frames(VOIPLogicTCP::kRequestCommand);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(first_body, frames[0].request) << frames[0].error;
  EXPECT_EQ(second_body, frames[1].request) << frames[1].error;
  EXPECT_EQ(first_body.size() + 0, static_cast<size_t>(std::stoi(frames[0].head["uncompressedLen"])));
  EXPECT_EQ("1", frames[0].head["compressMethod"]);
  EXPECT_EQ("0", frames[1].head["compressMethod"]);
  EXPECT_EQ("41", frames[0].head["seqNo"]);
  for (const test::FrameRecord& frame : frames) {
    EXPECT_EQ(frame.body.size() + 16, frame.total);
    EXPECT_EQ(16u, frame.header_length);
    EXPECT_EQ(10u, frame.version);
  }
  // ... the frame carries the connection's sequence, not the back end's.
  ASSERT_EQ(2u, StampCount(VOIPLogicTCP::kRequestCommand));
  EXPECT_NE(frames[0].seq, stamps_[1].seq);
  EXPECT_EQ(frames[0].seq + 1, frames[1].seq);
  EXPECT_NE(0u, frames[0].seq);

  // ... and the client's codec reads what the server's encoded.
  std::string decoded;
  int ret = -1;
  uint64_t checked = 0;
  ASSERT_TRUE(lumora::voip_protocol::DecodeVoipResponseBody(first.body, "", decoded, ret, checked));
  EXPECT_EQ(first_body, decoded);
  EXPECT_EQ(0, ret);
  ASSERT_TRUE(lumora::voip_protocol::DecodeVoipResponseBody(second.body, "", decoded, ret, checked));
  EXPECT_EQ(second_body, decoded);
  EXPECT_TRUE(packets_.empty());
}

TEST_F(VoipLinkTest, ACallerBuiltFrameGoesOutWithTheConnectionsSequence) {
  ASSERT_TRUE(StartAndConnect());
  // The back end's session packet after a connect: its own frame, no reply
  // expected.
  auto packet = std::make_shared<VOIPTcpSessionPacket>();
  packet->setCommand(VOIPLogicTCP::kSessionCommand);
  packet->setStSeq(77);
  const std::string body = Body(20, 5);
  packet->setBody(RedirectPackage(body, 77));
  tcp_->SendData("voip kAuthReqCmd", packet, VOIPLogicTCP::ReplyCallback(),
                 VOIPLogicTCP::StateCallback());
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kSessionCommand).size() == 1; }));
  const test::FrameRecord frame = peer_.Frames(VOIPLogicTCP::kSessionCommand)[0];
  EXPECT_EQ(body, frame.request) << frame.error;
  EXPECT_EQ("77", frame.head.at("seqNo"));
  EXPECT_NE(77u, frame.seq);
  EXPECT_EQ(frame.seq, packet->getStSeq());
  EXPECT_EQ(0u, StampCount(VOIPLogicTCP::kRequestCommand));
}

TEST_F(VoipLinkTest, RepliesMatchOnTheLowSixteenBitsOnly) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "seq_high"}, {"kind": "seq_other"}])"));
  Reply& high = NewReply();
  Reply& other = NewReply();
  Request(RedirectPackage("high", 1), &high);
  ASSERT_TRUE(Pump([&] { return high.called; }));
  EXPECT_EQ(0, high.code);

  // A reply that answers no waiting request goes to the back end; the
  // request times out after 60 s.
  Request(RedirectPackage("other", 2), &other);
  ASSERT_TRUE(Pump([&] { return !packets_.empty(); }));
  EXPECT_FALSE(other.called);
  EXPECT_EQ(pb::Cmd_RKV_SCVoiceRedirectResp, static_cast<int>(packets_[0].command));
  // The read time-out probes the link meanwhile; the server answers.
  ForwardExchanging(59000, 1000);
  EXPECT_FALSE(other.called);
  EXPECT_EQ(1, peer_.Accepted());
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return other.called; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, other.code);
}

// A request with its own I/O time-out ends by its overall deadline (three
// of them), long before the link's task time-out of 60 s, while the link
// itself stays up.
TEST_F(VoipLinkTest, ARequestEndsByTheDeadlineOfItsOwnTimeout) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "silence"}])"));
  Reply& silent = NewReply();
  Request(RedirectPackage("silent", 1), &silent, 2000);
  ASSERT_TRUE(Pump([&] { return !peer_.Frames(VOIPLogicTCP::kRequestCommand).empty(); }));
  ForwardExchanging(5000, 1000);
  Forward(999);
  EXPECT_FALSE(silent.called);
  Forward(1);
  ASSERT_TRUE(Pump([&] { return silent.called; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_TIMEOUT, silent.code);
  EXPECT_TRUE(tcp_->SendDataAvailable());
}

TEST_F(VoipLinkTest, BrokenStreamsResetTheLinkAndTheRequestIsSentAgain) {
  struct Case {
    const char* kind;
    const char* log_line;
  };
  const Case cases[] = {
      {"oversized", "malformed frame header"},
      {"short_total", "malformed frame header"},
      {"bad_header", "malformed frame header"},
      {"drop", "ReadData fail"},
  };
  ASSERT_TRUE(StartAndConnect());
  int connects = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScopedLogCapture log;
    ASSERT_TRUE(peer_.Script("link", std::string(R"([{"kind": ")") + c.kind + R"("}])"));
    Reply& reply = NewReply();
    Request(RedirectPackage(c.kind, 3), &reply);
    ASSERT_TRUE(Pump([&] { return log.Contains(logging::LOG_ERROR, c.log_line); }));
    // The link goes down at once and comes back after 1 s; the request
    // waits for it and gets the normal answer then.
    EXPECT_FALSE(tcp_->SendDataAvailable());
    EXPECT_FALSE(reply.called);
    Forward(1000);
    ++connects;
    ASSERT_TRUE(Pump([&] { return reply.called; }));
    EXPECT_EQ(0, reply.code);
    EXPECT_EQ(static_cast<size_t>(connects), StampCount(VOIPLogicTCP::kSessionCommand));
    EXPECT_EQ(connects, peer_.Accepted());
  }
  EXPECT_TRUE(packets_.empty());
}

TEST_F(VoipLinkTest, PushesReachTheBackEnd) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(Pump([&] { return peer_.Clients() == 1; }));
  ASSERT_TRUE(peer_.Push(3, "sync-now"));
  ASSERT_TRUE(Pump([&] { return !packets_.empty(); }));
  ASSERT_EQ(1u, packets_.size());
  EXPECT_EQ(VOIPLogicTCP::kPushCommand, packets_[0].command);
  pb::NotifyInfo notify;
  ASSERT_TRUE(notify.ParseFromString(packets_[0].body));
  EXPECT_EQ(3, notify.type());
  EXPECT_EQ("sync-now", notify.data());
}

TEST_F(VoipLinkTest, KeepAliveThirtySecondsAfterTheLastDataAndReconnectWithoutAnswer) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(Pump([&] { return peer_.Clients() == 1; }));
  // No keep-alive before any data arrived.
  Forward(60000);
  Drain();
  EXPECT_TRUE(peer_.Frames(VOIPLogicTCP::kKeepAliveCommand).empty());

  ASSERT_TRUE(peer_.Push(7, ""));
  ASSERT_TRUE(Pump([&] { return packets_.size() == 1; }));
  Forward(29999);
  Drain();
  EXPECT_TRUE(peer_.Frames(VOIPLogicTCP::kKeepAliveCommand).empty());
  Forward(1);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kKeepAliveCommand).size() == 1; }));
  const test::FrameRecord keep_alive = peer_.Frames(VOIPLogicTCP::kKeepAliveCommand)[0];
  EXPECT_EQ(16u, keep_alive.total);
  EXPECT_TRUE(keep_alive.body.empty());
  ASSERT_EQ(1u, StampCount(VOIPLogicTCP::kKeepAliveCommand));
  EXPECT_EQ(stamps_.back().seq, keep_alive.seq);
  // The answer is an unmatched frame for the back end.
  ASSERT_TRUE(Pump([&] { return packets_.size() == 2; }));
  EXPECT_EQ(VOIPLogicTCP::kKeepAliveAnswerCommand, packets_[1].command);

  // Unanswered, the keep-alive gives up after 10 s and the link comes back
  // 1 s later.
  ASSERT_TRUE(peer_.SetKeepAliveAnswers(false));
  Forward(30000);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kKeepAliveCommand).size() == 2; }));
  Forward(9999);
  Drain();
  EXPECT_EQ(1, peer_.Accepted());
  Forward(1001);
  ASSERT_TRUE(Pump([&] { return peer_.Accepted() == 2 && tcp_->SendDataAvailable(); }));
  EXPECT_EQ(2u, StampCount(VOIPLogicTCP::kSessionCommand));
}

TEST_F(VoipLinkTest, StartWhileAKeepAliveIsOverdueReconnects) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(Pump([&] { return peer_.Clients() == 1; }));
  ASSERT_TRUE(peer_.SetKeepAliveAnswers(false));
  ASSERT_TRUE(peer_.Push(7, ""));
  ASSERT_TRUE(Pump([&] { return packets_.size() == 1; }));
  Forward(30000);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kKeepAliveCommand).size() == 1; }));
  // Within the answer's 10 s, but 3 s past the keep-alive's time.
  Forward(3000);
  ScopedLogCapture log;
  tcp_->Start();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "VOIPLogic: bad keep alive, reconnect"));
  ASSERT_TRUE(Pump([&] { return peer_.Accepted() == 2 && tcp_->SendDataAvailable(); }));
}

TEST_F(VoipLinkTest, FailedConnectsBackOffTwoFourEightSeconds) {
  FakeNetContext::Shared& shared = shared_;
  shared.ips = {"127.0.0.1"};
  tcp_->SetNetContextFactory(base::Bind(&MakeFakeContext, &shared));
  VoipLinkEndpoint closed;
  closed.host = "127.0.0.1";
  closed.port = network::test::ClosedLoopbackPort();
  tcp_->SetEndpoint(closed);
  ScopedLogCapture log;
  const base::TimeTicks start = base::TimeTicks::Now();
  tcp_->Start();
  // Each attempt: the address, then "default" 500 ms later, then the wait.
  Drain();
  ForwardExchanging(8000, 100);
  std::vector<std::string> waits;
  for (const ScopedLogCapture::Line& line : log.lines()) {
    const size_t at = line.message.find("Schedule reconnect after ");
    if (at != std::string::npos)
      waits.push_back(line.message.substr(at + 25));
  }
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ("2000", waits[0]);
  EXPECT_EQ("4000", waits[1]);
  std::vector<int64_t> attempts;
  for (size_t i = 0; i < shared.handed_out.size(); ++i)
    attempts.push_back((shared.handed_out_at[i] - start).InMilliseconds());
  ASSERT_GE(attempts.size(), 3u);
  EXPECT_EQ(0, attempts[0]);
  // The parallel "default" after 500 ms, its failure, then the wait;
  // the slack is the real time a refused connect takes to be seen.
  EXPECT_GE(attempts[1], 2500);
  EXPECT_LT(attempts[1], 3000);
  EXPECT_GE(attempts[2] - attempts[1], 4500);
  EXPECT_LT(attempts[2] - attempts[1], 5000);
  EXPECT_GE(shared.resets, 3);
  EXPECT_FALSE(tcp_->SendDataAvailable());
}

TEST_F(VoipLinkTest, FallbackAddressConnectsButReportsTheLinkUnavailable) {
  FakeNetContext::Shared& shared = shared_;
  shared.ips = {"127.0.0.1"};
  shared.failed = {"127.0.0.1"};
  // Marks survive the connect's own reset in this script.
  class StickyContext final : public network::LinkNetContext {
   public:
    explicit StickyContext(FakeNetContext::Shared* shared) : inner_(shared) {}
    int AddHeartBeatTuner(const std::string& h, const void* k) override { return 0; }
    int StepUpHeartBeat(const void* k) override { return 0; }
    int StepDownHeartBeat(const void* k) override { return 0; }
    int GetSocketStatus(const std::string& h) override { return kSocketStatusAvailable; }
    std::string GetNextIP(const std::string& h) override { return inner_.GetNextIP(h); }
    void SetFailedIPOfHost(const std::string& h, const std::string& ip) override {}
    void ResetIPListStatus(const std::string& h) override {}

   private:
    FakeNetContext inner_;
  };
  tcp_->SetNetContextFactory(base::Bind(
      [](FakeNetContext::Shared* shared, const base::FilePath&) -> std::unique_ptr<network::LinkNetContext> {
        return std::make_unique<StickyContext>(shared);
      },
      &shared));
  tcp_->Start();
  ASSERT_TRUE(Pump([&] { return tcp_->IsConnect(); }));
  EXPECT_EQ(std::string(network::kFallbackAddressPrefix) + "127.0.0.1", shared.handed_out[0]);
  EXPECT_FALSE(tcp_->SendDataAvailable());
  // The client sees the connect before the stand-in has taken it.
  EXPECT_TRUE(Pump([&] { return peer_.Accepted() == 1; }));
}

// Without a factory of its own the link asks the framework's per-host
// context, which takes the host's addresses from the process's HTTP DNS
// resolver: the name resolves nowhere else.
TEST_F(VoipLinkTest, DefaultContextHandsOutTheResolversAddresses) {
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(&MakeLoopbackResolver);
  VoipLinkEndpoint named;
  named.host = kResolvedHost;
  named.port = peer_.link_port();
  tcp_->SetEndpoint(named);
  ScopedLogCapture log;
  const bool connected = StartAndConnect();
  NetworkContextImpl::GetInstance()->SetHttpDnsResolverFactory(nullptr);
  ASSERT_TRUE(connected);
  EXPECT_TRUE(Pump([&] { return peer_.Accepted() == 1; }));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "GetNextIP ok return ip = 127.0.0.1"));
}

TEST_F(VoipLinkTest, ReachableNetworkChangeAbandonsAndRestartsAfterOneSecond) {
  ASSERT_TRUE(StartAndConnect());
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "delay", "ms": 300}])"));
  Reply& late = NewReply();
  Request(RedirectPackage("late", 5), &late);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1; }));

  NotifyReachable(true);
  Drain();
  EXPECT_EQ(nullptr, tcp_->connection_for_testing());
  EXPECT_EQ(1u, tcp_->abandoned_count_for_testing());
  EXPECT_FALSE(tcp_->SendDataAvailable());
  Reply& refused = NewReply();
  Request(RedirectPackage("refused", 6), &refused);
  EXPECT_EQ(2, refused.code);
  // The abandoned connection still delivers the reply it was waiting for.
  ASSERT_TRUE(Pump([&] { return late.called; }));
  EXPECT_EQ(0, late.code);

  Forward(1000);
  ASSERT_TRUE(Pump([&] { return tcp_->SendDataAvailable() && peer_.Accepted() == 2; }));
  EXPECT_EQ(0u, tcp_->abandoned_count_for_testing());

  // An unreachable network leaves the link alone.
  NotifyReachable(false);
  Drain();
  EXPECT_TRUE(tcp_->SendDataAvailable());
  EXPECT_EQ(0u, tcp_->abandoned_count_for_testing());
}

TEST_F(VoipLinkTest, StartOnAHealthyLinkKeepsItAndStopFailsWhatWaits) {
  ASSERT_TRUE(StartAndConnect());
  ScopedLogCapture log;
  tcp_->Start();
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "VOIPLogic: socket is already connected, skipping start"));
  EXPECT_TRUE(tcp_->SendDataAvailable());

  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "silence"}])"));
  Reply& waiting = NewReply();
  Request(RedirectPackage("waiting", 8), &waiting);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1; }));
  tcp_->Stop();
  EXPECT_TRUE(waiting.called);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, waiting.code);
  EXPECT_FALSE(tcp_->SendDataAvailable());
  EXPECT_EQ(1, peer_.Accepted());
}

}  // namespace
