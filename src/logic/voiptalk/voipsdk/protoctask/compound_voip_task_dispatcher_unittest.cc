// VoIP protocol tasks through the compound VoIP dispatcher against the
// stand-in signalling server: the long link and the HTTPS road, retries,
// server results, faults of either road. The test thread is client thread
// 7; timers run in virtual time, the bytes travel for real.

#include "logic/voiptalk/voipsdk/protoctask/compound_voip_task_dispatcher.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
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
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "network/curl_connection.h"
#include "network/http_peers_test_util.h"
#include "network/proxy_info.h"
#include "protocol/task/http_task.h"

namespace {

namespace pb = meeting::voipsdk::cgi::pb;
using meeting::voipsdk::pb::SDKCMDConfig;
using meeting::voipsdk::pb::TalkSessionInfo;

constexpr char kSessionKey[] = "0123456789abcdef";

// A session that is always authenticated; refreshes answer as scripted.
class FakeTalkSession final : public talk::TalkSession {
 public:
  bool NeedAuth() override {
    attempts.push_back(base::TimeTicks::Now());
    return false;
  }
  void Auth(const AuthCallback& callback) override { ++auth_calls; }
  void RefershKey(const RefreshCallback& callback) override {
    ++key_refreshes;
    callback.Run(refresh_code, std::string());
  }
  void RefershCert(const RefreshCallback& callback) override {
    ++cert_refreshes;
    callback.Run(refresh_code, std::string());
  }

  // One entry per send (every attempt starts by asking).
  std::vector<base::TimeTicks> attempts;
  int auth_calls = 0;
  int key_refreshes = 0;
  int cert_refreshes = 0;
  int64_t refresh_code = 0;

 private:
  ~FakeTalkSession() override = default;
};

struct Outcome {
  int calls = 0;
  bool success = false;
  int ret = -1;
  int reply_cmd = -1;
  int svr_error = -1;
  int http_status = -1;
  std::string body;
  bool on_io_thread = false;

  void On(pb::Head& head, bool ok, int error, int status, std::string reply) {
    ++calls;
    success = ok;
    ret = head.ret();
    reply_cmd = head.cmd();
    svr_error = error;
    http_status = status;
    body = reply;
    on_io_thread = LumoraThread::CurrentlyOn(LumoraThread::IO);
  }
};

void IgnorePacket(VOIPTcpPacket* packet) {}

class CompoundVoipDispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO,
                                                  base::ThreadTaskRunnerHandle::Get());
    net::SetProxyInfoSource(nullptr);
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    ASSERT_TRUE(peer_.Start(true)) << peer_.error();
    network::CurlConnection::SetTrustedRootsForTesting(&peer_.ca_pems());
    lumora::voip_protocol::VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS),
                                                          &keys, &error))
        << error;
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
    ASSERT_TRUE(peer_.SetSessionKey(kSessionKey));

    info_ = std::make_shared<TalkSessionInfo>();
    info_->set_uuin(7001);
    info_->set_session_key(kSessionKey);
    info_->set_device_id("device-7001");
    info_->set_appver("3.1.4");
    info_->set_docker_name("docker-t");
    info_->set_route_id(3);
    info_->set_short_link_host("127.0.0.1");
    info_->set_short_link_port(peer_.https_port());
    info_->set_server_enable_ssl(true);
    session_ = new FakeTalkSession();

    tcp_ = new VOIPLogicTCP(base::Bind(&IgnorePacket), VOIPLogicTCP::PacketCallback());
    VoipLinkEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = peer_.link_port();
    tcp_->SetEndpoint(endpoint);
    tcp_->SetPath(dir_.GetPath());
    dispatcher_ = new network::CompoundVOIPTaskDispatcher(false, "task_voip_protocol_handler", tcp_,
                                                          nullptr, false, 1);
  }

  void TearDown() override {
    if (tcp_)
      tcp_->Stop();
    dispatcher_ = nullptr;
    tcp_ = nullptr;
    session_ = nullptr;
    Drain();
    network::CurlConnection::SetTrustedRootsForTesting(nullptr);
    lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  static std::shared_ptr<pb::CSVoiceAckReq> Ack(const std::string& group) {
    auto ack = std::make_shared<pb::CSVoiceAckReq>();
    ack->set_groupid(group);
    ack->set_roomid(42);
    ack->set_roomkey(4242);
    return ack;
  }

  scoped_refptr<VoipProtocolTask> Send(pb::CsCmd cmd,
                                       std::shared_ptr<google::protobuf::Message> request,
                                       Outcome* outcome,
                                       std::shared_ptr<SDKCMDConfig> config = nullptr) {
    scoped_refptr<VoipProtocolTask> task = new VoipProtocolTask(
        cmd, base::Bind(&Outcome::On, base::Unretained(outcome)));
    task->set_request(std::move(request));
    task->set_config(std::move(config));
    task->SetTalkSession(info_, session_);
    task->SetSeqNo(next_seq_++);
    if (task->NeedAuth()) {
      dispatcher_->ScheduleTask(task, network::CgiResultCallback());
    } else {
      task->SetDispatcher(dispatcher_);
      task->Start();
    }
    return task;
  }

  // Outlives the tasks, which the teardown may still answer.
  Outcome& NewOutcome() {
    outcomes_.emplace_back();
    return outcomes_.back();
  }

  // Without a long link every send goes over HTTP.
  void UseLink(bool use) {
    dispatcher_ = new network::CompoundVOIPTaskDispatcher(
        false, "task_voip_protocol_handler", use ? tcp_ : nullptr, nullptr, false, 1);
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
  // Virtual time in steps, with the bytes of each step exchanged, until
  // |done| or |ms| have passed.
  bool ForwardUntil(const std::function<bool()>& done, int64_t ms, int64_t step = 100) {
    for (int64_t passed = 0; passed <= ms; passed += step) {
      Drain();
      if (done())
        return true;
      Forward(step);
    }
    return done();
  }
  // ForwardUntil that also notes the virtual time at which each retry was
  // set ("retry Task" in |log|). A retry's delay counts from the failure,
  // which the peer may take real time to show while virtual time goes on
  // (more on a busy machine); the attempt after it comes the delay later.
  bool ForwardNotingRetries(const std::function<bool()>& done,
                            int64_t ms,
                            int64_t step,
                            const ScopedLogCapture& log,
                            std::vector<base::TimeTicks>* retried) {
    const auto note = [&] {
      const std::vector<ScopedLogCapture::Line> lines = log.lines();
      const size_t count = std::count_if(lines.begin(), lines.end(), [](const ScopedLogCapture::Line& line) {
        return line.message.find("retry Task ") != std::string::npos;
      });
      while (retried->size() < count)
        retried->push_back(base::TimeTicks::Now());
    };
    return ForwardUntil(
        [&] {
          note();
          return done();
        },
        ms, step);
  }
  // The virtual time from each retry set in |retried| to the attempt it
  // made, in milliseconds.
  std::vector<int64_t> RetryDelays(const std::vector<base::TimeTicks>& retried) {
    std::vector<int64_t> delays;
    for (size_t i = 0; i < retried.size() && i + 1 < session_->attempts.size(); ++i)
      delays.push_back((session_->attempts[i + 1] - retried[i]).InMilliseconds());
    return delays;
  }
  void NotifyReachable(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }
  bool ConnectLink() {
    tcp_->Start();
    return Pump([this] { return tcp_->SendDataAvailable(); });
  }
  // An ack for |group| over a link whose peer stays silent; true once the
  // peer holds it.
  bool SendIntoASilentLink(const std::string& group, Outcome* outcome) {
    if (!ConnectLink() || !peer_.Script("link", R"([{"kind": "silence"}])"))
      return false;
    Send(pb::Cmd_RKV_CSVoiceAckReq, Ack(group), outcome);
    return Pump([this] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1u; });
  }

  std::vector<int64_t> AttemptOffsets() {
    std::vector<int64_t> offsets;
    for (const base::TimeTicks& at : session_->attempts)
      offsets.push_back((at - session_->attempts.front()).InMilliseconds());
    return offsets;
  }

  base::MessageLoopForIO loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  content::NotificationServiceImpl bus_;
  base::ScopedTempDir dir_;
  test::SignallingPeer peer_;
  std::shared_ptr<TalkSessionInfo> info_;
  scoped_refptr<FakeTalkSession> session_;
  scoped_refptr<VOIPLogicTCP> tcp_;
  scoped_refptr<network::CompoundVOIPTaskDispatcher> dispatcher_;
  uint32_t next_seq_ = 70;
  std::deque<Outcome> outcomes_;
};

TEST_F(CompoundVoipDispatcherTest, LongLinkCarriesTheRequestAndTheReplyComesBackOnThreadSeven) {
  ASSERT_TRUE(ConnectLink());
  auto config = std::make_shared<SDKCMDConfig>();
  config->set_route_id(12);
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task =
      Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-1"), &outcome, config);
  ASSERT_TRUE(Pump([&] { return outcome.calls == 1; }));
  EXPECT_TRUE(outcome.success);
  EXPECT_TRUE(outcome.on_io_thread);
  EXPECT_EQ(0, outcome.svr_error);
  EXPECT_EQ(200, outcome.http_status);
  EXPECT_EQ(pb::Cmd_RKV_SCVoiceAckResp, outcome.reply_cmd);
  // The server echoes what it decoded.
  EXPECT_EQ(Ack("group-1")->SerializeAsString(), outcome.body);
  EXPECT_EQ(ProtocolTask::CHANNEL_LONG_CONNECTION, task->channel_type());
  EXPECT_EQ(ProtocolTask::RUN_STATE_FINISHED, task->run_state());

  const std::vector<test::FrameRecord> frames = peer_.Frames(VOIPLogicTCP::kRequestCommand);
  ASSERT_EQ(1u, frames.size());
  std::map<std::string, std::string> head = frames[0].head;
  EXPECT_EQ("423", head["cmd"]);
  EXPECT_EQ("70", head["seqNo"]);
  EXPECT_EQ("7001", head["uuid"]);
  EXPECT_EQ("device-7001", head["deviceId"]);
  EXPECT_EQ("12", head["routeId"]);
  EXPECT_EQ("3.1.4", head["versionName"]);
  EXPECT_EQ("docker-t", head["dockerinfo"]);
  EXPECT_EQ("4", head["cryptMethod"]);
  EXPECT_EQ("123", head["installId"]);
  EXPECT_EQ("123", head["packCookie"]);
  EXPECT_EQ(1u, head.count("retInfo"));
  EXPECT_EQ(0u, head.count("osVer"));
  EXPECT_TRUE(peer_.HttpRequests().empty());
}

TEST_F(CompoundVoipDispatcherTest, LinkDownGoesOverHttpsAndStartsTheLink) {
  Outcome& outcome = NewOutcome();
  ScopedLogCapture log;
  auto config = std::make_shared<SDKCMDConfig>();
  config->set_force_tcp(1);
  scoped_refptr<VoipProtocolTask> task =
      Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-2"), &outcome, config);
  ASSERT_TRUE(Pump([&] { return outcome.calls == 1; }));
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(200, outcome.http_status);
  EXPECT_EQ(Ack("group-2")->SerializeAsString(), outcome.body);
  EXPECT_EQ(ProtocolTask::CHANNEL_CURL, task->channel_type());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "attempts use tcp, but tcp unavailable"));

  const std::vector<test::HttpRecord> requests = peer_.HttpRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ("/yxqcontacts/csreq", requests[0].path);
  EXPECT_EQ("application/x-protobuf", requests[0].headers.at("content-type"));
  EXPECT_EQ("keep-alive", requests[0].headers.at("connection"));
  EXPECT_EQ("127.0.0.1", requests[0].headers.at("host"));
  EXPECT_EQ(0u, requests[0].headers.count("expect"));
  EXPECT_EQ(std::to_string(task->GetLongLinkData().size()),
            requests[0].headers.at("content-length"));
  EXPECT_EQ(Ack("group-2")->SerializeAsString(), requests[0].request) << requests[0].error;
  EXPECT_EQ("423", requests[0].head.at("cmd"));
  // The send found the link down and started it.
  ASSERT_TRUE(Pump([&] { return tcp_->SendDataAvailable(); }));
  EXPECT_EQ(1, peer_.Accepted());
}

TEST_F(CompoundVoipDispatcherTest, TwoAttemptsOnTheLinkThenHttp) {
  ASSERT_TRUE(ConnectLink());
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "silence"}, {"kind": "silence"}])"));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-3"), &outcome);
  // Each silent attempt ends with the link's 60 s task time-out (3).
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 130000, 500));
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(2u, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
  EXPECT_EQ(1u, peer_.HttpRequests().size());
  const std::vector<int64_t> offsets = AttemptOffsets();
  ASSERT_EQ(3u, offsets.size());
  EXPECT_NEAR(60000 + 300, offsets[1], 500);
  EXPECT_NEAR(offsets[1] + 60000 + 1200, offsets[2], 500);
}

TEST_F(CompoundVoipDispatcherTest, TransportFailuresAreRetriedFourTimesWithGrowingDelays) {
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "drop"}, {"kind": "drop"}, {"kind": "drop"},
                                       {"kind": "drop"}, {"kind": "drop"}, {"kind": "drop"}])"));
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-4"), &outcome);
  std::vector<base::TimeTicks> retried;
  ASSERT_TRUE(ForwardNotingRetries([&] { return outcome.calls == 1; }, 12000, 50, log, &retried));
  EXPECT_FALSE(outcome.success);
  EXPECT_NE(0, outcome.svr_error);
  EXPECT_NE(10, outcome.svr_error);
  EXPECT_EQ(5u, peer_.HttpRequests().size());
  const std::vector<int64_t> offsets = AttemptOffsets();
  ASSERT_EQ(5u, offsets.size());
  // The retry delays themselves, from the failure each follows (seen at
  // most a step before it was noted); between two attempts there is also
  // the real time the dropped connection takes to be seen.
  const int64_t delays[] = {300, 1200, 2700, 4800};
  const std::vector<int64_t> waited = RetryDelays(retried);
  ASSERT_EQ(4u, waited.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                             "retry Task Cmd_RKV_CSVoiceAckReq:70, " + std::to_string(i + 1) +
                                 ", delay " + std::to_string(delays[i])));
    EXPECT_GE(offsets[i + 1] - offsets[i], delays[i]) << i;
    EXPECT_LE(waited[i], delays[i]) << i;
    EXPECT_GE(waited[i], delays[i] - 50) << i;
  }
}

TEST_F(CompoundVoipDispatcherTest, HttpErrorStatusFailsAtOnceWithTen) {
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "status", "status": 500}])"));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-5"), &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 6000));
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(10, outcome.svr_error);
  EXPECT_EQ(500, outcome.http_status);
  Drain();
  Forward(10000);
  Drain();
  EXPECT_EQ(1u, peer_.HttpRequests().size());
  EXPECT_EQ(1, outcome.calls);
}

TEST_F(CompoundVoipDispatcherTest, ALargeRequestIsNotRetried) {
  UseLink(false);
  // 6000 bytes that do not deflate: the package is well over 4999 bytes.
  auto ack = Ack("");
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 6000; ++i) {
    x = x * 1103515245 + 12345;
    noise.push_back(static_cast<char>(x >> 24));
  }
  ack->set_mailauthbuf(noise);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "drop"}])"));
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task = Send(pb::Cmd_RKV_CSVoiceAckReq, ack, &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 6000));
  EXPECT_GT(task->GetLongLinkData().size(), VoipProtocolTask::kMaxRetriedRequestSize);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(1u, peer_.HttpRequests().size());
  EXPECT_EQ(1u, session_->attempts.size());
}

TEST_F(CompoundVoipDispatcherTest, ClosingEndsTheRequestInFlightAndSendsNothingMore) {
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "silence"}])"));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-c"), &outcome);
  ASSERT_TRUE(Pump([&] { return peer_.HttpRequests().size() == 1u; }));

  dispatcher_->Close();
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 1000));
  EXPECT_FALSE(outcome.success);
  // Its own HTTP dispatcher let go of the task: nothing holds the compound
  // but the test.
  EXPECT_TRUE(dispatcher_->HasOneRef());

  Outcome& late = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-d"), &late);
  ASSERT_TRUE(ForwardUntil([&] { return late.calls == 1; }, 1000));
  EXPECT_FALSE(late.success);
  // No retry and no new send, however long one waits.
  Forward(30000);
  Drain();
  EXPECT_EQ(1u, peer_.HttpRequests().size());
  EXPECT_EQ(1, outcome.calls);
}

// A GET to a loopback peer; |calls| and |code| record its answers, and
// |owner| when set is let go by the first of them.
struct GetAnswer {
  int calls = 0;
  network::ProtocolErrorCode code = network::PROTOCOL_ERROR_OK;
};

int OnGetAnswer(scoped_refptr<network::CompoundVOIPTaskDispatcher>* owner,
                bool close_owner,
                GetAnswer* answer,
                network::ProtocolErrorCode code,
                const ProtocolTask::HeaderList&,
                const std::string&) {
  ++answer->calls;
  answer->code = code;
  if (close_owner)
    (*owner)->Close();
  else
    *owner = nullptr;
  return 0;
}

scoped_refptr<HttpTask> NewGet(const std::string& url) {
  scoped_refptr<HttpTask> task = new HttpTask("get");
  task->url = url;
  task->is_get = 1;
  return task;
}

// The owner's reference goes while the compound closes: a transfer on the
// compound's own libcurl pool (as when another dispatcher takes it for its
// HTTP road) is cancelled, and that answer lets the owner go.
TEST_F(CompoundVoipDispatcherTest, ClosedInsideAnAnswerItOutlivesItsOwnersLastReference) {
  network::test::CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  UseLink(false);
  scoped_refptr<network::CompoundVOIPTaskDispatcher> owner = dispatcher_;
  dispatcher_ = nullptr;
  GetAnswer cancelled;
  owner->DoScheduleTask(NewGet(crafted.Url("/slow?ms=60000")),
                        base::Bind(&OnGetAnswer, &owner, false, &cancelled));
  ASSERT_EQ(1u, owner->busy_count());
  GetAnswer answered;
  owner->ScheduleTask(NewGet(crafted.Url("/conn_id")), base::Bind(&OnGetAnswer, &owner, true, &answered));
  ASSERT_TRUE(Pump([&] { return answered.calls > 0; }));
  Drain();
  EXPECT_EQ(network::PROTOCOL_ERROR_OK, answered.code);
  EXPECT_EQ(1, cancelled.calls);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, cancelled.code);
  EXPECT_EQ(nullptr, owner.get());
}

// A short drop of the long link under a request is a transport failure: a
// network change abandons the link, whose requests in flight end cancelled
// (12) when it goes a second later, as the new link comes up. The request
// goes again on its retry schedule, over the link that is back, and its
// caller hears the one answer.
TEST_F(CompoundVoipDispatcherTest, ARequestOnADroppedLinkGoesAgainOnceTheLinkIsBack) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  ASSERT_TRUE(SendIntoASilentLink("group-r", &outcome));

  NotifyReachable(true);
  Drain();
  Forward(VOIPLogicTCP::kAbandonedLifetimeMs);
  ASSERT_TRUE(Pump([&] {
    return outcome.calls > 0 ||
           (log.Contains(logging::LOG_WARNING, "retry Task Cmd_RKV_CSVoiceAckReq:70, 1, delay 300") &&
            tcp_->SendDataAvailable());
  }));
  ASSERT_EQ(0, outcome.calls) << "the dropped link failed the request: svr_error "
                              << outcome.svr_error;

  Forward(300);
  ASSERT_TRUE(Pump([&] { return outcome.calls == 1; }));
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(Ack("group-r")->SerializeAsString(), outcome.body);
  EXPECT_EQ(2u, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
  EXPECT_EQ(2, peer_.Accepted());
  EXPECT_TRUE(peer_.HttpRequests().empty());
  Forward(30000);
  Drain();
  EXPECT_EQ(1, outcome.calls);
  EXPECT_EQ(2u, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
}

// The same drop after the dispatcher's owner closed it ends the request at
// once: no retry, on either road, however long one waits.
TEST_F(CompoundVoipDispatcherTest, ARequestOnADroppedLinkOfAClosedDispatcherIsNotSentAgain) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  ASSERT_TRUE(SendIntoASilentLink("group-s", &outcome));

  dispatcher_->Close();
  NotifyReachable(true);
  Drain();
  Forward(VOIPLogicTCP::kAbandonedLifetimeMs);
  // No more virtual time passes: a retry's delay would not end.
  ASSERT_TRUE(Pump([&] { return outcome.calls == 1; }));
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.svr_error);

  ASSERT_TRUE(Pump([&] { return tcp_->SendDataAvailable(); }));
  Forward(30000);
  Drain();
  EXPECT_EQ(1, outcome.calls);
  EXPECT_EQ(1u, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
  EXPECT_TRUE(peer_.HttpRequests().empty());
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "retry Task"));
}

// A request its owner cancelled is not sent again, whichever way its send
// ends and whichever road a retry would take: its owner hears the cancel
// (12), once.
class CancelledVoipRequestTest : public CompoundVoipDispatcherTest {
 protected:
  // An ack whose first frame the peer holds, answered by |script|.
  scoped_refptr<VoipProtocolTask> SendOverTheLink(const std::string& script, Outcome* outcome) {
    if (!ConnectLink() || !peer_.Script("link", script))
      return nullptr;
    scoped_refptr<VoipProtocolTask> task = Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-x"), outcome);
    if (!Pump([this] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1u; }))
      return nullptr;
    return task;
  }
  // Nothing more reaches the server, however long one waits.
  void ExpectHeardOnceAndNotSentAgain(const Outcome& outcome,
                                      size_t frames,
                                      size_t http_requests,
                                      const ScopedLogCapture& log) {
    EXPECT_EQ(1, outcome.calls);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.svr_error);
    Forward(30000);
    Drain();
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(frames, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
    EXPECT_EQ(http_requests, peer_.HttpRequests().size());
    EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "retry Task"));
  }
};

// The link drops under the cancelled request (a network change abandons
// it): its send ends with 12 as a link reset's does, and is not retried.
TEST_F(CancelledVoipRequestTest, ALinkResetUnderItDoesNotSendItAgain) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task = SendOverTheLink(R"([{"kind": "silence"}])", &outcome);
  ASSERT_TRUE(task);
  task->Cancel();
  NotifyReachable(true);
  Drain();
  Forward(VOIPLogicTCP::kAbandonedLifetimeMs);
  ASSERT_TRUE(Pump([&] {
    return (outcome.calls > 0 || log.Contains(logging::LOG_WARNING, "retry Task")) &&
           tcp_->SendDataAvailable();
  }));
  ExpectHeardOnceAndNotSentAgain(outcome, 1, 0, log);
}

// Cancelled while its retry waits: the retry does not go.
TEST_F(CancelledVoipRequestTest, ARetryWaitingWhenItIsCancelledDoesNotGo) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task = SendOverTheLink(R"([{"kind": "silence"}])", &outcome);
  ASSERT_TRUE(task);
  NotifyReachable(true);
  Drain();
  Forward(VOIPLogicTCP::kAbandonedLifetimeMs);
  ASSERT_TRUE(Pump([&] {
    return outcome.calls > 0 ||
           (log.Contains(logging::LOG_WARNING, "retry Task Cmd_RKV_CSVoiceAckReq:70, 1, delay 300") &&
            tcp_->SendDataAvailable());
  }));
  ASSERT_EQ(0, outcome.calls);
  task->Cancel();
  Forward(300);
  ASSERT_TRUE(Pump([&] { return outcome.calls > 0; }));
  EXPECT_EQ(1, outcome.calls);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.svr_error);
  Forward(30000);
  Drain();
  EXPECT_EQ(1, outcome.calls);
  EXPECT_EQ(1u, peer_.Frames(VOIPLogicTCP::kRequestCommand).size());
  EXPECT_TRUE(peer_.HttpRequests().empty());
}

// The peer drops the connection under the frame: the link writes its
// requests again once it is back, but not a cancelled one.
TEST_F(CancelledVoipRequestTest, TheLinkDoesNotWriteItAgainAfterAReconnect) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task = SendOverTheLink(R"([{"kind": "drop"}])", &outcome);
  ASSERT_TRUE(task);
  task->Cancel();
  ASSERT_TRUE(Pump([&] { return log.Contains(logging::LOG_ERROR, "ReadData fail"); }));
  EXPECT_EQ(0, outcome.calls);
  Forward(1000);
  ASSERT_TRUE(Pump([&] { return outcome.calls > 0 && peer_.Accepted() == 2; }));
  ExpectHeardOnceAndNotSentAgain(outcome, 1, 0, log);
}

// The answer comes after the cancel: the owner hears the cancel, not a
// success.
TEST_F(CancelledVoipRequestTest, AnAnswerAfterTheCancelIsHeardAsTheCancel) {
  ScopedLogCapture log;
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task =
      SendOverTheLink(R"([{"kind": "delay", "ms": 300}])", &outcome);
  ASSERT_TRUE(task);
  task->Cancel();
  ASSERT_TRUE(Pump([&] { return outcome.calls > 0; }));
  ExpectHeardOnceAndNotSentAgain(outcome, 1, 0, log);
}

// Over HTTP the transfer is cut by the cancel (12) and not tried again, on
// either road.
TEST_F(CancelledVoipRequestTest, AnHttpTransferCutByTheCancelIsNotTriedAgain) {
  ScopedLogCapture log;
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "silence"}])"));
  Outcome& outcome = NewOutcome();
  scoped_refptr<VoipProtocolTask> task = Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-h"), &outcome);
  ASSERT_TRUE(Pump([&] { return peer_.HttpRequests().size() == 1u; }));
  task->Cancel();
  // libcurl asks for the cancel on its own timers, in virtual time here.
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls > 0; }, 10000));
  ExpectHeardOnceAndNotSentAgain(outcome, 0, 1, log);
}

// The session record may be replaced while a request is on its way (a
// login reloads it): the reply is read under the keys the request went
// with, both the session key and a refresh's r key.
TEST_F(CompoundVoipDispatcherTest, AReplyIsReadUnderTheKeysItsRequestWentWith) {
  constexpr char kRKey[] = "r-key-0123456789";
  ASSERT_TRUE(peer_.ControlOk(std::string(R"({"op": "session_chain", "uuid": 7001, "session_key": ")") +
                              kSessionKey + R"(", "r_key": ")" + kRKey +
                              R"(", "cert": "c", "cert_version": 1})"));
  struct Case {
    pb::CsCmd cmd;
    const char* what;
  };
  const Case cases[] = {{pb::Cmd_RKV_CSVoiceAckReq, "ack"}, {pb::Cmd_CSRefreshKeyReq, "key refresh"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(peer_.SetSessionKey(kSessionKey));
    info_->set_session_key(kSessionKey);
    info_->set_r_key(kRKey);
    UseLink(true);
    ASSERT_TRUE(ConnectLink());
    ASSERT_TRUE(peer_.Clear());
    ASSERT_TRUE(peer_.Script("link", R"([{"kind": "delay", "ms": 300}])"));
    Outcome& outcome = NewOutcome();
    Send(c.cmd, Ack("group-k"), &outcome);
    ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1u; }));
    // The record is replaced under the request.
    info_->set_session_key("ffffffffffffffff");
    info_->set_r_key("rrrrrrrrrrrrrrrr");
    ASSERT_TRUE(Pump([&] { return outcome.calls == 1; }));
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(0, outcome.svr_error);
    if (c.cmd == pb::Cmd_CSRefreshKeyReq) {
      pb::SCRefreshKeyResp reply;
      ASSERT_TRUE(reply.ParseFromString(outcome.body));
      EXPECT_EQ(std::string(kRKey) + "2", reply.result().rkey());
      EXPECT_EQ(7002u, reply.result().uuid());
    } else {
      EXPECT_EQ(Ack("group-k")->SerializeAsString(), outcome.body);
    }
  }
}

// Requests sent before the client read a key refresh's answer go under the
// old key and are answered under it, however the server moved on: an ack
// and a certificate refresh sent while the key refresh is on its way.
TEST_F(CompoundVoipDispatcherTest, RequestsCrossingAKeyRefreshAreReadUnderTheirOwnKey) {
  constexpr char kRKey[] = "r-key-0123456789";
  ASSERT_TRUE(peer_.ControlOk(std::string(R"({"op": "session_chain", "uuid": 7001, "session_key": ")") +
                              kSessionKey + R"(", "r_key": ")" + kRKey +
                              R"(", "cert": "cert-x", "cert_version": 3})"));
  info_->set_r_key(kRKey);
  ASSERT_TRUE(ConnectLink());
  // The key refresh's answer waits; the server has switched keys already.
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "delay", "ms": 500}])"));
  auto refresh_request = std::make_shared<pb::CSRefreshKeyReq>();
  refresh_request->set_sessionkey(kSessionKey);
  Outcome& refresh = NewOutcome();
  Send(pb::Cmd_CSRefreshKeyReq, refresh_request, &refresh);
  ASSERT_TRUE(Pump([&] { return peer_.Frames(VOIPLogicTCP::kRequestCommand).size() == 1u; }));
  Outcome& ack = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-x"), &ack);
  auto cert_request = std::make_shared<pb::CSRefreshCertReq>();
  cert_request->set_curcertversion(2);
  Outcome& cert = NewOutcome();
  Send(pb::Cmd_CSRefreshCertReq, cert_request, &cert);
  ASSERT_TRUE(Pump([&] { return ack.calls > 0 && cert.calls > 0 && refresh.calls > 0; }));
  EXPECT_EQ(1, ack.calls);
  EXPECT_EQ(1, cert.calls);
  EXPECT_TRUE(ack.success) << "svr_error " << ack.svr_error;
  EXPECT_EQ(Ack("group-x")->SerializeAsString(), ack.body);
  EXPECT_TRUE(cert.success);
  pb::SCRefreshCertResp cert_reply;
  ASSERT_TRUE(cert_reply.ParseFromString(cert.body));
  EXPECT_EQ("cert-x", cert_reply.cert());
  EXPECT_EQ(3u, cert_reply.certversion());
  EXPECT_TRUE(refresh.success);
}

TEST_F(CompoundVoipDispatcherTest, DelayedReplyStillCompletes) {
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "delay", "ms": 200}])"));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-6"), &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 3000));
  EXPECT_TRUE(outcome.success);
  EXPECT_EQ(1u, peer_.HttpRequests().size());
}

TEST_F(CompoundVoipDispatcherTest, ServerAskingForANewKeyGetsTheRequestAgain) {
  struct Case {
    const char* road;
    int ret;
    int key_refreshes;
    int cert_refreshes;
  };
  const Case cases[] = {
      {"http", 5, 1, 0},
      {"link", 5, 1, 0},
      {"http", 4, 0, 1},
      {"link", 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.road) + " ret " + std::to_string(c.ret));
    session_->key_refreshes = session_->cert_refreshes = 0;
    session_->attempts.clear();
    const bool link = std::string(c.road) == "link";
    UseLink(link);
    if (link) {
      ASSERT_TRUE(ConnectLink());
    }
    ASSERT_TRUE(peer_.Script(c.road, "[{\"kind\": \"ret\", \"ret\": " + std::to_string(c.ret) + "}]"));
    ScopedLogCapture log;
    Outcome& outcome = NewOutcome();
    Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-7"), &outcome);
    std::vector<base::TimeTicks> retried;
    ASSERT_TRUE(ForwardNotingRetries([&] { return outcome.calls == 1; }, 3000, 50, log, &retried));
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(c.key_refreshes, session_->key_refreshes);
    EXPECT_EQ(c.cert_refreshes, session_->cert_refreshes);
    const std::vector<int64_t> offsets = AttemptOffsets();
    ASSERT_EQ(2u, offsets.size());
    EXPECT_GE(offsets[1], 300);
    // The retry's delay from the reply that asked for it.
    EXPECT_EQ(std::vector<int64_t>{300}, RetryDelays(retried));
  }
}

TEST_F(CompoundVoipDispatcherTest, EndlessKeyRefreshesStopAfterFiveSends) {
  UseLink(false);
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "ret", "ret": 5}, {"kind": "ret", "ret": 5},
                                       {"kind": "ret", "ret": 5}, {"kind": "ret", "ret": 5},
                                       {"kind": "ret", "ret": 5}, {"kind": "ret", "ret": 5}])"));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-8"), &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 15000, 50));
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(5, outcome.ret);
  EXPECT_EQ(5u, peer_.HttpRequests().size());
  Forward(30000);
  Drain();
  EXPECT_EQ(5u, peer_.HttpRequests().size());
}

TEST_F(CompoundVoipDispatcherTest, ServerResultsEndTheTaskEvenAfterATransportRetry) {
  UseLink(false);
  struct Case {
    const char* actions;
    bool success;
    int ret;
    int svr_error;
    size_t requests;
  };
  const Case cases[] = {
      // A refusal after a retried drop is final.
      {R"([{"kind": "drop"}, {"kind": "ret", "ret": 3}])", false, 3, 0, 2},
      // Results that still deliver their body.
      {R"([{"kind": "ret", "ret": 14204}])", true, 14204, 0, 1},
      // A delivered result whose body does not decipher is unusable (13).
      {R"([{"kind": "garbage"}])", false, 0, 13, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    ASSERT_TRUE(peer_.Clear());
    ASSERT_TRUE(peer_.Script("http", c.actions));
    Outcome& outcome = NewOutcome();
    Send(pb::Cmd_RKV_CSEnterVoiceRoomReq, Ack("group-9"), &outcome);
    ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 6000, 50));
    Forward(10000);
    Drain();
    EXPECT_EQ(1, outcome.calls);
    EXPECT_EQ(c.success, outcome.success);
    EXPECT_EQ(c.ret, outcome.ret);
    EXPECT_EQ(c.svr_error, outcome.svr_error);
    EXPECT_EQ(c.requests, peer_.HttpRequests().size());
  }
}

TEST_F(CompoundVoipDispatcherTest, ActivationSkipsTheSessionAndTheServerReadsItsRsaBody) {
  UseLink(false);
  pb::CSVoiceAckReq activation;
  activation.set_groupid(std::string(300, 'a'));
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_CSSDKActiveReq, std::make_shared<pb::CSVoiceAckReq>(activation), &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return !peer_.HttpRequests().empty(); }, 3000));
  EXPECT_EQ(0, session_->auth_calls);
  EXPECT_TRUE(session_->attempts.empty());
  const std::vector<test::HttpRecord> requests = peer_.HttpRequests();
  EXPECT_EQ(activation.SerializeAsString(), requests[0].request) << requests[0].error;
  EXPECT_EQ("5", requests[0].head.at("cryptMethod"));
}

TEST_F(CompoundVoipDispatcherTest, HttpsRefusesAPeerItCannotVerify) {
  UseLink(false);
  network::CurlConnection::SetTrustedRootsForTesting(nullptr);
  Outcome& outcome = NewOutcome();
  Send(pb::Cmd_RKV_CSVoiceAckReq, Ack("group-10"), &outcome);
  ASSERT_TRUE(ForwardUntil([&] { return outcome.calls == 1; }, 12000, 100));
  EXPECT_FALSE(outcome.success);
  EXPECT_NE(0, outcome.svr_error);
  EXPECT_TRUE(peer_.HttpRequests().empty());
}

}  // namespace
