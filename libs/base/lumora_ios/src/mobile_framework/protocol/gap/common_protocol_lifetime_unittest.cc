// How long a family CGI sent through CommonProtocol lives, against the
// stand-in CGI server over TLS (tools/cgi_server) and the stand-in GAP
// server routing to it (tools/gap_server): on every road, a front end
// kept until the answer, one let go right after DoTask() (as a sender that
// builds one per request does) and one closed with the request in flight.
// Client thread 7 is a real thread; the test thread is thread 0.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/values.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/session/key_session_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/curl_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/common/common_protocol.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/gap/gap_server_test_util.h"
#include "protocol/gap/gap_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace common_protocol_lifetime_test {
namespace {

using DefaultTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
const char kEcho[] = "lumora_echo";
constexpr int32_t kEchoCmd = 31;
constexpr uint64_t kVid = 4321;

enum class Sender { kKept, kLetGo, kClosed };
enum class Road { kOwnHttp, kSharedHttp, kHttp2, kLongConnection };

const char* SenderName(Sender sender) {
  switch (sender) {
    case Sender::kKept:
      return "kept";
    case Sender::kLetGo:
      return "let go after sending";
    case Sender::kClosed:
      return "closed";
  }
  return "";
}

const char* RoadName(Road road) {
  switch (road) {
    case Road::kOwnHttp:
      return "HTTP, the front end's own dispatcher";
    case Road::kSharedHttp:
      return "HTTP, the account's dispatcher";
    case Road::kHttp2:
      return "HTTP/2, the account's dispatcher";
    case Road::kLongConnection:
      return "long connection";
  }
  return "";
}

int Channel(Road road) {
  switch (road) {
    case Road::kOwnHttp:
    case Road::kSharedHttp:
      return ProtocolTask::CHANNEL_HTTP_MOCK;
    case Road::kHttp2:
      return ProtocolTask::CHANNEL_HTTP2;
    case Road::kLongConnection:
      return ProtocolTask::CHANNEL_LONG_CONNECTION;
  }
  return ProtocolTask::CHANNEL_NONE;
}

struct Fault {
  const char* what;
  // The first request's fault rule, without the braces; empty for none.
  const char* rule;
};

const Fault kFaults[] = {
    {"answer", ""},
    {"-401 then answer", R"("rsp_code": -401)"},
    {"network error then answer", R"("close": true)"},
    {"500 then answer", R"("http_status": 500)"},
};

struct Outcome {
  std::atomic<int> calls{0};
  std::atomic<int> error{-1};
};

void Record(Outcome* outcome, DefaultTask*, int error) {
  outcome->error = error;
  ++outcome->calls;
}

void RunStep(const base::Closure& step, base::WaitableEvent* done) {
  step.Run();
  done->Signal();
}

class CommonProtocolLifetimeTest : public testing::Test {
 protected:
  void SetUp() override {
    protocol::test::StartUnderTestAuthority(&authority_, &cgi_server_, kHkey, kSk2);
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(gap_server_.Start()) << "the GAP server did not start: " << gap_server_.error();
    const std::string ca_file = authority_.dir().Append("ca.pem").value();
    ASSERT_TRUE(gap_server_.Control(std::string(R"({"cmd": "set", "cgi": "route", "cgi_backend": "https://)") +
                                    cgi_server_.host() + R"(/cgi-bin/", "cgi_hkey": ")" + kHkey +
                                    R"(", "cgi_ca_file": ")" + ca_file + R"(", "cgi_routes": {")" +
                                    std::to_string(kEchoCmd) + R"(": ")" + kEcho + "\"}}"));
    ASSERT_TRUE(data_.CreateUniqueTempDir());
    InstallGapSettings(std::make_shared<GapSettings>(gap_test::TestGapSettings(gap_server_.port())));
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(cgi_server_.host());
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(1);

    scoped_refptr<login_test::KeySession> session = new login_test::KeySession(kVid, kHkey, kSk2);
    session->keys().clear_device_id();
    io_context_.session = session;
    ui_.reset(new LumoraThreadImpl(LumoraThread::UI, &loop_));
    io_.reset(new LumoraThreadImpl(LumoraThread::IO));
    ASSERT_TRUE(io_->StartWithOptions(base::Thread::Options(base::MessageLoop::TYPE_IO, 0)));
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io, const base::FilePath& data) {
          io->hub = new GapHubLogicTCP(0, 0, GapHubLogicTCP::MessageCallback(),
                                       GapHubLogicTCP::ConnectedCallback(),
                                       GapHubLogicTCP::TypingCallback(), 6, 2);
          io->hub->SetDataPath(data);
          io->hub->Start();
        },
        &io_context_, data_.GetPath()));
    started_ = true;
  }

  void TearDown() override {
    if (!started_)
      return;
    cgi_server_.Release();
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io) {
          io->hub->Stop(false);
          io->hub = nullptr;
          io->dispatcher = nullptr;
          io->session = nullptr;
        },
        &io_context_));
    io_.reset();
    ui_.reset();
    network::HttpCgiTaskDispatcher::SetAccountHttp2Switch(0);
    network::SetCgiServerHost("");
    network::SetTrustedRootsForTesting(nullptr);
    InstallGapSettings(nullptr);
  }

  void RunOnIo(const base::Closure& step) {
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    io_->task_runner()->PostTask(FROM_HERE, base::Bind(&RunStep, step, &done));
    done.Wait();
  }

  bool HubAvailable() {
    bool available = false;
    RunOnIo(base::Bind([](login_test::ServerIo* io, bool* out) { *out = io->hub->IsAvailableForCgi(); },
                       &io_context_, &available));
    return available;
  }

  size_t DispatchersHeldByRequests() {
    size_t held = 0;
    RunOnIo(base::Bind([](size_t* out) { *out = network::HttpCgiTaskDispatcher::HeldByRequestsForTesting(); },
                       &held));
    return held;
  }

  // The account's dispatcher the road wants, made on thread 7; none for the
  // front end's own.
  void GiveAccountDispatcher(Road road) {
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io, scoped_refptr<http2::Http2Logic>* logic, Road road) {
          if (road == Road::kOwnHttp)
            return;
          io->dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
          if (road == Road::kHttp2) {
            *logic = new http2::Http2Logic();
            (*logic)->Start();
            io->dispatcher->SetHttp2Logic(*logic);
          }
        },
        &io_context_, &logic_, road));
  }

  // As the account closes: its dispatcher ends what it carries.
  void CloseAccountDispatcher() {
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io) {
          if (io->dispatcher)
            io->dispatcher->Close();
        },
        &io_context_));
  }

  void DropAccountDispatcher() {
    RunOnIo(base::Bind(
        [](login_test::ServerIo* io, scoped_refptr<http2::Http2Logic>* logic) {
          if (io->dispatcher)
            io->dispatcher->SetHttp2Logic(nullptr);
          if (*logic)
            (*logic)->Stop();
          *logic = nullptr;
          io->dispatcher = nullptr;
        },
        &io_context_, &logic_));
  }

  // Sends one echo through a front end of its own, kept to its answer.
  int SendProbe(Road road) {
    CommonProtocol protocol(&io_context_, road == Road::kLongConnection, 1);
    qdxcgi::QdxResponseHead request;
    request.set_message("probe");
    scoped_refptr<DefaultTask> task = new DefaultTask(request, kEchoCmd, kEcho);
    Outcome outcome;
    task->SetCompletionCallback(base::Bind(&Record, &outcome));
    protocol.DoTask(task.get(), false);
    EXPECT_TRUE(network::test::PumpUntil([&] { return outcome.calls > 0; }));
    return outcome.error;
  }

  // A held reply the GAP stand-in has passed on to the client.
  bool GapPassedOnAReply() {
    for (const auto& event : gap_server_.Events()) {
      std::string dir;
      if (event->GetString("dir", &dir) && (dir == "route" || dir == "error"))
        return true;
    }
    return false;
  }

  base::ShadowingAtExitManager exit_manager_;
  base::MessageLoopForIO loop_;
  network::test::TestAuthority authority_;
  protocol::test::CgiServerPeer cgi_server_;
  gap_test::GapServerPeer gap_server_;
  base::ScopedTempDir data_;
  std::unique_ptr<LumoraThreadImpl> ui_;
  std::unique_ptr<LumoraThreadImpl> io_;
  login_test::ServerIo io_context_;
  scoped_refptr<http2::Http2Logic> logic_;
  bool started_ = false;
};

// Kept or let go, a request runs to its end: its key refresh after a
// -401 and its retry after a network failure are sent and answered. A
// refused status (500) is final over HTTP and HTTP/2, where a family CGI
// does not retry it; the long connection's hub answers it as a failed
// transfer, which is retried. Closed with the request in flight, it is
// answered 12 and nothing more of it is sent, not even for the late
// answer. After each row the live tasks, libcurl connections and kept
// dispatchers are back where they were.
TEST_F(CommonProtocolLifetimeTest, ARequestRunsToItsEndUnlessItsFrontEndCloses) {
  ASSERT_TRUE(network::test::PumpUntil([this] { return HubAvailable(); }));
  const int64_t live_tasks = ProtocolTask::LiveCountForTesting();
  const int64_t live_connections = network::CurlConnection::LiveCountForTesting();
  for (const Road road : {Road::kOwnHttp, Road::kSharedHttp, Road::kHttp2, Road::kLongConnection}) {
    for (const Fault& fault : kFaults) {
      for (const Sender sender : {Sender::kKept, Sender::kLetGo, Sender::kClosed}) {
        SCOPED_TRACE(std::string(RoadName(road)) + ", " + fault.what + ", " + SenderName(sender));
        ASSERT_TRUE(cgi_server_.Reset()) << cgi_server_.last_error();
        ASSERT_TRUE(gap_server_.Control(R"({"cmd": "clear"})") != nullptr);
        std::string rule = fault.rule;
        if (sender == Sender::kClosed)
          rule += std::string(rule.empty() ? "" : ", ") + R"("hold": true)";
        if (!rule.empty()) {
          ASSERT_TRUE(cgi_server_.AddFaults(kEcho, "[{" + rule + "}]")) << cgi_server_.last_error();
        }
        if (road == Road::kLongConnection) {
          ASSERT_TRUE(network::test::PumpUntil([this] { return HubAvailable(); }));
        }
        GiveAccountDispatcher(road);

        qdxcgi::QdxResponseHead request;
        request.set_message("lifetime");
        scoped_refptr<DefaultTask> task = new DefaultTask(request, kEchoCmd, kEcho);
        task->set_transport_option(0);
        Outcome outcome;
        task->SetCompletionCallback(base::Bind(&Record, &outcome));
        std::unique_ptr<CommonProtocol> protocol(
            new CommonProtocol(&io_context_, road == Road::kLongConnection, 1));
        protocol->DoTask(task.get(), false);
        if (sender == Sender::kLetGo)
          protocol.reset();
        if (sender == Sender::kClosed) {
          ASSERT_TRUE(network::test::PumpUntil([this] { return cgi_server_.Requests().size() == 1; }));
          protocol->Close();
          CloseAccountDispatcher();
          protocol.reset();
        }
        ASSERT_TRUE(network::test::PumpUntil([&] { return outcome.calls > 0; }));

        const bool refused_status = road != Road::kLongConnection && fault.rule == kFaults[3].rule;
        const bool sent_again = fault.rule[0] != '\0' && !refused_status;
        if (sender == Sender::kClosed) {
          EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.error.load());
          // At the close, not once the held answer came.
          if (road == Road::kLongConnection) {
            EXPECT_FALSE(GapPassedOnAReply()) << "ended only by the server's late answer";
          }
          // The late answer reaches the client, which sends nothing for it.
          ASSERT_TRUE(cgi_server_.Release()) << cgi_server_.last_error();
          if (road == Road::kLongConnection) {
            ASSERT_TRUE(network::test::PumpUntil([this] { return GapPassedOnAReply(); }));
          }
          DropAccountDispatcher();
          GiveAccountDispatcher(road);
          EXPECT_EQ(0, SendProbe(road));
          const std::vector<protocol::test::CgiServerPeer::Seen> seen = cgi_server_.Requests();
          ASSERT_EQ(2u, seen.size()) << "sent after the close";
          EXPECT_NE(std::string::npos, seen[1].plain.find("probe")) << "the probe came second";
        } else {
          EXPECT_EQ(refused_status ? network::PROTOCOL_ERROR_BAD_RESPONSE : 0, outcome.error.load());
          EXPECT_EQ(sent_again ? 2u : 1u, cgi_server_.Requests().size());
          if (outcome.error == 0) {
            EXPECT_EQ(request.SerializeAsString(), task->response_tail());
          }
          EXPECT_EQ(Channel(road), task->channel_type());
        }
        EXPECT_EQ(1, outcome.calls.load());

        task = nullptr;
        protocol.reset();
        DropAccountDispatcher();
        EXPECT_TRUE(network::test::PumpUntil([&] {
          return ProtocolTask::LiveCountForTesting() == live_tasks &&
                 network::CurlConnection::LiveCountForTesting() == live_connections &&
                 DispatchersHeldByRequests() == 0;
        })) << "tasks " << ProtocolTask::LiveCountForTesting() - live_tasks << ", connections "
            << network::CurlConnection::LiveCountForTesting() - live_connections << ", kept dispatchers "
            << DispatchersHeldByRequests();
      }
    }
  }
}

}  // namespace
}  // namespace common_protocol_lifetime_test
