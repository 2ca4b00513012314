// The talk common protocol's back end against the stand-in signalling
// server on loopback: the session packet after a connect, pushes as
// notification 1002, one counter for tasks and frames, the session's
// activation, key and certificate steps over the real long link.

#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"

#include "base/threading/thread_task_runner_handle.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "common/notification/notification_details.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_service_impl.h"
#include "common/notification/notification_source.h"
#include "common/notification/notification_types.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_key_material.h"
#include "logic/voiptalk/voipsdk/protoctask/link_net_context.h"
#include "logic/voiptalk/voipsdk/protoctask/signalling_peer_test_util.h"
#include "logic/voiptalk/voipsdk/protoctask/voip_protocol_task.h"
#include "logic/voiptalk/voipsdk/protoctask/voiplogictcp.h"
#include "logic/voiptalk/voipsdk/talksession/talk_session.h"
#include "meeting_cgi.pb.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "login/session/key_session_test_util.h"
#include "login/proto/login_keys.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"
#include "protocol/protobuf_src/common.pb.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace {

namespace vpb = meeting::voipsdk::cgi::pb;
using TalkSessionInfo = meeting::voipsdk::pb::TalkSessionInfo;

// Authenticated() gives this one key to the client's record and to the peer. If they differed,
// neither side could read the other's frames.
constexpr char kSessionKey[] = "0123456789abcdef";

// Answers the link's questions about addresses and heartbeats without real lookups. The status is
// fixed at available and heartbeat tuning does nothing, so only the peer and the test's
// notifications move the link.
class LoopbackContext final : public network::LinkNetContext {
 public:
  int AddHeartBeatTuner(const std::string&, const void*) override { return 0; }
  int StepUpHeartBeat(const void*) override { return 0; }
  int StepDownHeartBeat(const void*) override { return 0; }
  int GetSocketStatus(const std::string&) override { return kSocketStatusAvailable; }
  // The host name is ignored, so "signalling.test" from the settings leads to loopback and the
  // port alone decides who answers.
  std::string GetNextIP(const std::string&) override { return "127.0.0.1"; }
  // Failures are not remembered: after a drop the same address is offered again, which the
  // reconnect in the shared counter test needs.
  void SetFailedIPOfHost(const std::string&, const std::string&) override {}
  void ResetIPListStatus(const std::string&) override {}
};

std::unique_ptr<network::LinkNetContext> MakeLoopbackContext(const base::FilePath&) {
  return std::make_unique<LoopbackContext>();
}

// The account's login session: complete keys at once.
scoped_refptr<LoginSession> NewKeySession() {
  // The last test starts its CGI server with the same two 16-byte keys, so both ends can read each
  // other. The number 4321 comes back there as the record's openid.
  scoped_refptr<login_test::KeySession> session =
      new login_test::KeySession(4321, "0123456789abcdef", "fedcba9876543210");
  session->keys().set_vid_token("token-1");
  session->user().set_uin(4321);
  return session;
}

// The back end with its link pointed at loopback addresses before it starts.
class LoopbackBackend final : public TalkCommonProtocolBackend {
 public:
  explicit LoopbackBackend(const scoped_refptr<LoginSession>& login = nullptr)
      : TalkCommonProtocolBackend(login) {}

 private:
  ~LoopbackBackend() override = default;
  void OnInitialized() override { tcp()->SetNetContextFactory(base::Bind(&MakeLoopbackContext)); }
};

// Keeps copies of what the two notifications carried, so tests can look at them after the call
// that delivered them has returned.
class PushWatcher final : public content::NotificationObserver {
 public:
  void Observe(int type, const content::NotificationSource&, const content::NotificationDetails& details) override {
    if (type == NOTIFICATION_VOIP_NEW_MSG) {
      pushes.push_back(*content::Details<const vpb::NotifyInfo>(details).ptr());
    } else if (type == NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED) {
      // The details point to a shared_ptr, hence the double dereference. Copying the record itself
      // makes each entry a snapshot, although the session goes on changing the one shared object.
      records.push_back(**content::Details<const std::shared_ptr<TalkSessionInfo>>(details).ptr());
    }
  }
  std::vector<vpb::NotifyInfo> pushes;
  std::vector<TalkSessionInfo> records;
};

// Records a task's answer. |calls| shows a missing or a second answer, and svr_error starts at -1
// so that a real 0 can be told from no answer. Tasks hold it through base::Unretained, so it must
// outlive their last callback.
struct Outcome {
  int calls = 0;
  bool success = false;
  int svr_error = -1;
  void On(vpb::Head&, bool ok, int error, int, std::string) {
    ++calls;
    success = ok;
    svr_error = error;
  }
};

// Runs client, link and peer traffic on one test thread by redirecting the IO and UI ids to its
// loop. A test fills |info_| first, then starts the back end, then pumps the loop until the peer
// or the watcher shows the expected effect.
class TalkCommonProtocolTest : public testing::Test {
 protected:
  void SetUp() override {
    // Needs |loop_| to exist already, since the handle returns that loop's task runner.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, base::ThreadTaskRunnerHandle::Get());
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, base::ThreadTaskRunnerHandle::Get());
    // The watcher is registered before any back end exists, so the very first push or record
    // change is seen.
    bus_.AddObserver(&watcher_, NOTIFICATION_VOIP_NEW_MSG, content::NotificationService::AllSources());
    bus_.AddObserver(&watcher_, NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED,
                     content::NotificationService::AllSources());
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    lumora::voip_protocol::VoipKeyMaterial keys;
    std::string error;
    ASSERT_TRUE(lumora::voip_protocol::LoadVoipKeyMaterial(base::FilePath(LUMORA_VOIP_TEST_KEYS), &keys, &error))
        << error;
    lumora::voip_protocol::InstallVoipKeyMaterial(
        std::make_shared<const lumora::voip_protocol::VoipKeyMaterial>(std::move(keys)));
    // Started with false, the peer is reached over http_port(), and the short link below points
    // there. Sends that cannot use the long link therefore still end at the same peer.
    ASSERT_TRUE(peer_.Start(false)) << peer_.error();
    info_ = std::make_shared<TalkSessionInfo>();
    info_->set_device_id("device-1");
    info_->set_appver("1.2.3");
    info_->set_short_link_host("127.0.0.1");
    info_->set_short_link_port(peer_.http_port());
  }
  void TearDown() override {
    // The back end goes first, while the keys and the thread redirections its shutdown may use are
    // still in place.
    backend_ = nullptr;
    // Several rounds, because RunUntilIdle returns as soon as nothing is ready, and closing
    // sockets may bring more work a moment later.
    for (int i = 0; i < 5; ++i)
      base::RunLoop().RunUntilIdle();
    // The key material is installed for the whole process, so it is taken out again before the
    // next test.
    lumora::voip_protocol::InstallVoipKeyMaterial(nullptr);
    // A task's retry still waiting holds its session and dispatcher, which
    // are deleted on thread 7: the loop goes while it is that thread.
    loop_.reset();
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }
  // Shares |info_| with the back end rather than copying it, so tests read the session's results
  // from their own pointer. Whatever the connect should see, such as the uuin, has to be set
  // before this call.
  void StartBackend(const scoped_refptr<LoginSession>& login = nullptr) {
    backend_ = new LoopbackBackend(login);
    TalkProtocolSettings settings;
    settings.long_link.host = "signalling.test";
    settings.long_link.port = peer_.link_port();
    settings.app_id = "0123456789abcdefghi";
    backend_->Init(info_, nullptr, nullptr, dir_.GetPath(), settings);
  }
  // Makes the record look logged in before StartBackend(). The uuin is what makes a connect send
  // the session packet, and the key must be known to the server as well.
  void Authenticated() {
    info_->set_uuin(5);
    info_->set_openid("42");
    info_->set_session_key(kSessionKey);
    // A failing ASSERT in a helper returns from the helper only; the test itself carries on.
    ASSERT_TRUE(peer_.SetSessionKey(kSessionKey));
  }
  bool Pump(const std::function<bool()>& done) { return network::test::PumpUntil(done); }
  // Request frames the stand-in received for the task numbered |seq|.
  size_t FramesOf(uint32_t seq) {
    // Sequence numbers are compared as decimal text, so 2 matches "2". A frame whose head has no
    // seqNo adds nothing instead of failing the count.
    size_t count = 0;
    for (const test::FrameRecord& frame : peer_.Frames(VOIPLogicTCP::kRequestCommand)) {
      auto it = frame.head.find("seqNo");
      count += it != frame.head.end() && it->second == std::to_string(seq);
    }
    return count;
  }
  // Passing the address of a parameter works because Notify calls its observers before it returns.
  void NotifyReachable(bool reachable) {
    bus_.Notify(NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources(),
                content::Details<const bool>(&reachable));
  }

  // Declared first, so the loop exists before every other member. It is held by pointer so that
  // TearDown can destroy it while the redirections still stand.
  std::unique_ptr<base::MessageLoopForIO> loop_{new base::MessageLoopForIO()};
  content::NotificationServiceImpl bus_;
  PushWatcher watcher_;
  base::ScopedTempDir dir_;
  test::SignallingPeer peer_;
  std::shared_ptr<TalkSessionInfo> info_;
  scoped_refptr<TalkCommonProtocolBackend> backend_;
};

TEST_F(TalkCommonProtocolTest, AConnectWithoutUuinSendsNoSessionPacket) {
  StartBackend();
  ASSERT_TRUE(Pump([this] { return backend_->tcp()->SendDataAvailable(); }));
  ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  // An empty list right after the connect could just mean that nothing has arrived yet. Waiting
  // for a push to come through first gives a session packet time to reach the peer.
  peer_.Push(1, "x");
  ASSERT_TRUE(Pump([this] { return !watcher_.pushes.empty(); }));
  EXPECT_TRUE(peer_.Frames(VOIPLogicTCP::kSessionCommand).empty());
}

TEST_F(TalkCommonProtocolTest, AConnectWithUuinSendsTheReconnectPacket) {
  Authenticated();
  info_->set_route_id(12);
  StartBackend();
  ASSERT_TRUE(Pump([this] { return !peer_.Frames(VOIPLogicTCP::kSessionCommand).empty(); }));
  const std::vector<test::FrameRecord> frames = peer_.Frames(VOIPLogicTCP::kSessionCommand);
  ASSERT_EQ(1u, frames.size());
  EXPECT_TRUE(frames[0].error.empty()) << frames[0].error;
  EXPECT_EQ("135", frames[0].head.at("cmd"));
  EXPECT_EQ("5", frames[0].head.at("uuid"));
  EXPECT_EQ("0", frames[0].head.at("seqNo"));
  // The counter starts at 0 and seq() shows the next free number: the session packet took 0, so 1
  // is left.
  EXPECT_EQ(1u, backend_->seq());
}

TEST_F(TalkCommonProtocolTest, PushesBecomeNotificationsOnThreadZero) {
  StartBackend();
  ASSERT_TRUE(Pump([this] { return peer_.Clients() == 1; }));
  // Six bytes, two of them control characters, show that the payload travels as binary. The
  // explicit length belongs to the text: 1 + 1 + 4.
  ASSERT_TRUE(peer_.Push(3, std::string("\x01\x02sync", 6)));
  ASSERT_TRUE(Pump([this] { return !watcher_.pushes.empty(); }));
  EXPECT_EQ(3, watcher_.pushes[0].type());
  EXPECT_EQ(std::string("\x01\x02sync", 6), watcher_.pushes[0].data());
}

// Runs in two halves: two tasks that succeed and leave the running list, then two that meet a
// silent server, of which one is cancelled before the link drops.
TEST_F(TalkCommonProtocolTest, TasksAndFramesShareOneCounterAndLeaveWhenDone) {
  Authenticated();
  StartBackend();
  ASSERT_TRUE(Pump([this] { return !peer_.Frames(VOIPLogicTCP::kSessionCommand).empty(); }));
  Outcome first, second;
  scoped_refptr<VoipProtocolTask> a =
      new VoipProtocolTask(vpb::Cmd_RKV_CSVoiceAckReq, base::Bind(&Outcome::On, base::Unretained(&first)));
  scoped_refptr<VoipProtocolTask> b =
      new VoipProtocolTask(vpb::Cmd_RKV_CSVoiceAckReq, base::Bind(&Outcome::On, base::Unretained(&second)));
  a->set_request(std::make_shared<vpb::CSVoiceAckReq>());
  b->set_request(std::make_shared<vpb::CSVoiceAckReq>());
  backend_->DoVoipTask(a, false);
  backend_->DoVoipTask(b, false);
  // 0 went to the session packet; a request frame written in between takes
  // a number of the same counter.
  EXPECT_EQ(1u, a->seq_no());
  // b gets 2 or 3, depending on whether a's frame was written first. Either way five numbers are
  // used once both are sent: 0 for the session packet, two for the tasks and two for their frames.
  // That is why seq() reads 5 below.
  EXPECT_LT(a->seq_no(), b->seq_no());
  EXPECT_EQ(2u, backend_->running_task_count());
  // An unknown id must touch nobody; both tasks still succeed below.
  backend_->CancelTask("no such task");
  ASSERT_TRUE(Pump([&] { return first.calls == 1 && second.calls == 1; }));
  EXPECT_TRUE(first.success);
  EXPECT_TRUE(second.success);
  // Each request frame took the next number too.
  EXPECT_EQ(5u, backend_->seq());
  // Pumped for separately, since a task may leave the list only after its callback has run.
  ASSERT_TRUE(Pump([this] { return backend_->running_task_count() == 0; }));
  // a is no longer in the list, so its id finds nothing and the finished task is not marked as
  // cancelled.
  backend_->CancelTask(a->GetGuid());
  EXPECT_FALSE(a->IsCanceled());

  // A running task is cancelled by its id; others are left alone. The
  // server keeps silent to both, and to the one retry of d below.
  ASSERT_TRUE(peer_.Script("link", R"([{"kind": "silence"}, {"kind": "silence"}, {"kind": "silence"}])"));
  Outcome third, fourth;
  scoped_refptr<VoipProtocolTask> c =
      new VoipProtocolTask(vpb::Cmd_RKV_CSVoiceAckReq, base::Bind(&Outcome::On, base::Unretained(&third)));
  scoped_refptr<VoipProtocolTask> d =
      new VoipProtocolTask(vpb::Cmd_RKV_CSVoiceAckReq, base::Bind(&Outcome::On, base::Unretained(&fourth)));
  c->set_request(std::make_shared<vpb::CSVoiceAckReq>());
  d->set_request(std::make_shared<vpb::CSVoiceAckReq>());
  backend_->DoVoipTask(c, false);
  backend_->DoVoipTask(d, false);
  // Both frames must be with the server before the cancel. Each then has used up one scripted
  // silence, and the third is left for d's retry.
  ASSERT_TRUE(Pump([&] { return FramesOf(c->seq_no()) == 1u && FramesOf(d->seq_no()) == 1u; }));
  ScopedLogCapture log;
  backend_->CancelTask(c->GetGuid());
  EXPECT_TRUE(c->IsCanceled());
  EXPECT_FALSE(d->IsCanceled());
  // The link drops under both (a network change) and ends their sends
  // with 12: d goes again over the link that is back; c's owner hears its
  // cancel, and c is not sent again.
  NotifyReachable(true);
  // The second half of the condition also accepts a resent c, so a wrong resend ends the wait and
  // fails the checks below instead of running into the time limit.
  ASSERT_TRUE(Pump([&] {
    return FramesOf(d->seq_no()) == 2u && (third.calls > 0 || FramesOf(c->seq_no()) > 1u);
  }));
  EXPECT_EQ(1, third.calls);
  EXPECT_FALSE(third.success);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, third.svr_error);
  EXPECT_EQ(0, fourth.calls);
  EXPECT_EQ(1u, FramesOf(c->seq_no()));
  // Not even a retry is set up for it.
  EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "retry Task " + c->GetLogText() + ", "));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "retry Task " + d->GetLogText() + ", "));
  // d's resend is its first retry, and the dispatcher allows the long link for fewer than two
  // retries, so nothing takes the HTTP road.
  EXPECT_TRUE(peer_.HttpRequests().empty());
  // Letting the back end go answers what is still waiting, while the
  // outcomes live.
  backend_ = nullptr;
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, fourth.calls);
  EXPECT_FALSE(fourth.success);
  // c had its answer already; the shutdown must not give it a second one.
  EXPECT_EQ(1, third.calls);
  EXPECT_EQ(1u, FramesOf(c->seq_no()));
}

// A back end let go while a request waits for the server ends the request
// then: its dispatchers would otherwise keep it, and the session behind it,
// until the server answered.
TEST_F(TalkCommonProtocolTest, LettingTheBackEndGoEndsItsRequestInFlight) {
  Authenticated();
  ASSERT_TRUE(peer_.Script("http", R"([{"kind": "silence"}])"));
  // Built by hand because StartBackend() would point the link at the peer's open port, and the
  // request would not go by HTTP.
  backend_ = new LoopbackBackend();
  TalkProtocolSettings settings;
  settings.long_link.host = "signalling.test";
  settings.long_link.port = network::test::ClosedLoopbackPort();  // the request goes by HTTP
  settings.app_id = "0123456789abcdefghi";
  backend_->Init(info_, nullptr, nullptr, dir_.GetPath(), settings);
  Outcome outcome;
  scoped_refptr<VoipProtocolTask> task =
      new VoipProtocolTask(vpb::Cmd_RKV_CSVoiceAckReq, base::Bind(&Outcome::On, base::Unretained(&outcome)));
  task->set_request(std::make_shared<vpb::CSVoiceAckReq>());
  backend_->DoVoipTask(task, false);
  // Only once the server holds the request does dropping the back end hit a transfer in flight,
  // not one still queued.
  ASSERT_TRUE(Pump([this] { return peer_.HttpRequests().size() == 1u; }));
  EXPECT_EQ(0, outcome.calls);

  backend_ = nullptr;
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, outcome.calls);
  EXPECT_FALSE(outcome.success);
  // The task was the last to hold anything of the back end.
  EXPECT_TRUE(task->HasOneRef());
}

TEST_F(TalkCommonProtocolTest, TheSessionsSignallingStepsRunOverTheLongLink) {
  // These are the values the chain begins with. The key refresh moves them on: uuid 700 becomes
  // 701, the r key gets a "2" appended, and the session key loses its first character and gains a
  // "2", so it stays 16 long.
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "session_chain", "uuid": 700, "session_key": "abcdef0123456789",)"
      R"( "r_key": "rk", "cert": "cert-1", "cert_version": 4})"));
  StartBackend();
  ASSERT_TRUE(Pump([this] { return backend_->tcp()->SendDataAvailable(); }));
  // The CGI step's answer, as its task would deliver it.
  meeting::cgi::pb::PVMergeAuthResp cgi;
  cgi.set_code("act-code-0123456");
  // The 42 turns up as openid in the record and as clientid in the activation request, and the
  // code is sent there as both code and tmpkey.
  backend_->talk_session()->AuthCgiCompleted(0, 42, cgi);
  // The chain makes three requests and three record changes are awaited, so the record is complete
  // when it is read.
  ASSERT_TRUE(Pump([this] { return watcher_.records.size() == 3; }));
  EXPECT_EQ(701u, info_->uuin());
  EXPECT_EQ("bcdef01234567892", info_->session_key());
  EXPECT_EQ("42", info_->openid());
  EXPECT_EQ("rk2", info_->r_key());
  EXPECT_EQ("cert-1", info_->cert_n());
  EXPECT_EQ(4u, info_->cert_ver());
  EXPECT_EQ("act-code-0123456", info_->active_code());

  const std::vector<test::FrameRecord> requests = peer_.Frames(VOIPLogicTCP::kRequestCommand);
  std::vector<std::string> commands;
  // A frame without a cmd puts its error text into the list, so a failed comparison shows the
  // reason.
  for (const test::FrameRecord& frame : requests)
    commands.push_back(frame.head.count("cmd") ? frame.head.at("cmd") : frame.error);
  EXPECT_EQ((std::vector<std::string>{"219", "57", "59"}), commands);
  vpb::CSSDKActiveReq active;
  ASSERT_TRUE(active.ParseFromString(requests[0].request));
  EXPECT_EQ("0123456789abcdefghi", active.appid());
  EXPECT_EQ("42", active.clientid());
  EXPECT_EQ("act-code-0123456", active.code());
  EXPECT_EQ("act-code-0123456", active.tmpkey());
  vpb::CSRefreshCertReq cert;
  ASSERT_TRUE(cert.ParseFromString(requests[2].request));
  // The certificate request carries the refreshed key, not the first one, so it must follow the
  // key step. No current version is sent, as the record held no certificate yet.
  EXPECT_EQ("bcdef01234567892", cert.resprandomkey());
  EXPECT_FALSE(cert.has_curcertversion());
}

// The whole authentication: the SDK auth CGI at the stand-in CGI server
// (TLS on loopback), then activation, key and certificate at the stand-in
// signalling server over the long link.
TEST_F(TalkCommonProtocolTest, ThreeAuthsRunOneChainThroughBothStandIns) {
  network::test::TestAuthority authority;
  ASSERT_TRUE(authority.Make()) << authority.error();
  protocol::test::CgiServerPeer cgi_server;
  ASSERT_TRUE(cgi_server.Start(&authority, "0123456789abcdef", "fedcba9876543210"))
      << "the CGI stand-in did not start: " << cgi_server.last_error();
  // The address of the authority's own list is passed, so the setting is taken back at the end,
  // while |authority| still lives.
  network::SetTrustedRootsForTesting(&authority.ca_pems());
  network::SetCgiServerHost(cgi_server.host());
  network::SetHttpsSwitch(true);
  net::SetProxyInfoSource(nullptr);
  ASSERT_TRUE(peer_.ControlOk(
      R"({"op": "session_chain", "uuid": 900, "session_key": "abcdef0123456789",)"
      R"( "r_key": "rk", "cert": "cert-9", "cert_version": 1})"));
  StartBackend(NewKeySession());
  ASSERT_TRUE(Pump([this] { return backend_->tcp()->SendDataAvailable(); }));

  std::vector<int64_t> codes;
  std::vector<const TalkSessionInfo*> records;
  // The loop does not run between the three calls, so the later two arrive before the first can
  // have finished its chain.
  for (int i = 0; i < 3; ++i) {
    backend_->talk_session()->Auth(base::Bind(
        [](std::vector<int64_t>* out, std::vector<const TalkSessionInfo*>* seen, int64_t code,
           const std::shared_ptr<TalkSessionInfo>& info) {
          out->push_back(code);
          seen->push_back(info.get());
        },
        &codes, &records));
  }
  ASSERT_TRUE(Pump([&] { return codes.size() == 3u; }));
  EXPECT_EQ((std::vector<int64_t>{0, 0, 0}), codes);
  // Each caller gets the shared record itself, not a copy, hence the comparison of pointers.
  for (const TalkSessionInfo* record : records)
    EXPECT_EQ(info_.get(), record);
  ASSERT_TRUE(Pump([this] { return watcher_.records.size() == 3; }));

  std::vector<protocol::test::CgiServerPeer::Seen> seen = cgi_server.Requests();
  // Three callers but one request: the later calls joined the chain already running.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("CMD_SDK_Auth", seen[0].cgi);
  meeting::cgi::pb::PVMergeAuthReq auth;
  ASSERT_TRUE(auth.ParseFromString(seen[0].plain));
  EXPECT_EQ("0123456789abcdefghi", auth.appid());
  // find() returning 0 means the code begins with "act-". It comes from the CGI server, so only
  // its prefix and length are known here.
  EXPECT_EQ(0u, info_->active_code().find("act-"));
  EXPECT_EQ(16u, info_->active_code().size());
  EXPECT_EQ(901u, info_->uuin());
  EXPECT_EQ("4321", info_->openid());
  EXPECT_EQ("cert-9", info_->cert_n());

  // These settings hold for the whole process and would otherwise lead later tests to a server
  // that is gone.
  network::SetCgiServerHost("");
  network::SetTrustedRootsForTesting(nullptr);
}

}  // namespace
