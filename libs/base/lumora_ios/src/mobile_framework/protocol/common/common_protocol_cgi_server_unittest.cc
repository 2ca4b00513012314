// CommonProtocol carrying family CGI tasks to the stand-in CGI server
// (tools/cgi_server) over TLS on loopback, on every road: HTTP/2, the
// hand-made HTTP/1.1 pool and libcurl. Client thread 7 is a real thread;
// the test thread is thread 0 and creates the tasks.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "common/lumora_thread_impl.h"
#include "common/utility/language.h"
#include "common/utility/zlib_util.h"
#include "gtest/gtest.h"
#include "login/auth/cgi_request_pack.h"
#include "login/auth/qdx_body_parser.h"
#include "login/session/key_session_test_util.h"
#include "network/builtin_root_certificates.h"
#include "network/current_docker_id.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/common/common_protocol.h"
#include "protocol/common/io_context.h"
#include "protocol/gap/gap_hub_logic_tcp.h"
#include "protocol/task/app_version_text.h"
#include "protocol/task/cgi_endpoint_settings.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/cgi_server_thread_test_util.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/simple_protocol_task2.h"

namespace {

using login_test::KeySession;
using login_test::ServerIo;
using protocol::test::CgiServerPeer;
using DefaultTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;
using AsyncTask = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
const char kEcho[] = "lumora_echo";
constexpr uint64_t kVid = 4321;

// The account's session: complete keys at once; records what it was asked.
scoped_refptr<KeySession> NewKeySession() {
  scoped_refptr<KeySession> session = new KeySession(kVid, kHkey, kSk2);
  session->keys().set_vid_token("token-1");
  session->user().set_corpid(5);
  session->user().set_gid(99);
  return session;
}

// What a completion callback saw, from whichever thread it ran on.
struct Outcome {
  std::atomic<int> calls{0};
  std::atomic<int> error{-1};
  std::atomic<bool> on_io{false};
  std::atomic<bool> on_ui{false};
};

template <typename Task>
void Record(Outcome* outcome, Task*, int error) {
  outcome->error = error;
  outcome->on_io = LumoraThread::CurrentlyOn(LumoraThread::IO);
  outcome->on_ui = LumoraThread::CurrentlyOn(LumoraThread::UI);
  ++outcome->calls;
}

class CommonProtocolCgiServerTest : public protocol::test::CgiServerThreadTest {
 protected:
  CommonProtocolCgiServerTest() : CgiServerThreadTest(kHkey, kSk2, &context_) {
    context_.session = NewKeySession();
  }

  void SetUp() override {
    CgiServerThreadTest::SetUp();
    if (!started_)
      return;
    protocol_.reset(new CommonProtocol(&context_, /*allow_long_connection=*/false, 1));
  }

  void TearDown() override {
    if (!started_)
      return;
    server_.Release();
    protocol_.reset();
    CgiServerThreadTest::TearDown();
  }

  // A request of |size| bytes of text.
  static qdxcgi::QdxResponseHead Request(size_t size) {
    qdxcgi::QdxResponseHead request;
    request.set_message(std::string(size, 'q'));
    return request;
  }

  template <typename Task>
  scoped_refptr<Task> NewTask(const std::string& cgi, size_t size, int transport_option, Outcome* outcome) {
    scoped_refptr<Task> task = new Task(Request(size), 31, cgi);
    task->set_transport_option(transport_option);
    task->SetCompletionCallback(base::Bind(&Record<Task>, outcome));
    return task;
  }

  bool Wait(Outcome* outcome) {
    return network::test::PumpUntil([outcome] { return outcome->calls > 0; });
  }

  ServerIo context_;
  std::unique_ptr<CommonProtocol> protocol_;
};

TEST_F(CommonProtocolCgiServerTest, EveryRoadReachesTheServerAndBringsTheAnswerBack) {
  const struct {
    const char* what;
    int transport_option;
    size_t size;
    int channel;
    int send_channel;
    const char* server_channel;
  } roads[] = {
      {"HTTP/2", 0, 300, ProtocolTask::CHANNEL_HTTP2, LumoraProtocolTask::SEND_CHANNEL_HTTP2, "h2"},
      {"hand-made, small", 3, 20, ProtocolTask::CHANNEL_HTTP_MOCK, LumoraProtocolTask::SEND_CHANNEL_HTTP_MOCK,
       "http/1.1"},
      {"hand-made, deflated", 3, 300, ProtocolTask::CHANNEL_HTTP_MOCK,
       LumoraProtocolTask::SEND_CHANNEL_HTTP_MOCK, "http/1.1"},
      // libcurl picks its own protocol by ALPN.
      {"libcurl", 1, 300, ProtocolTask::CHANNEL_CURL, LumoraProtocolTask::SEND_CHANNEL_CURL, nullptr},
  };
  const std::string process_version = network::GetAppVersionText();
  network::SetAppVersionText("4.1.0.1234");
  network::SetCurrentDockerId("dk");
  SetLanguageType(kLanguageEnglish);
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    ASSERT_TRUE(server_.Reset());
    Outcome outcome;
    scoped_refptr<DefaultTask> task =
        NewTask<DefaultTask>(kEcho, road.size, road.transport_option, &outcome);
    protocol_->DoTask(task.get(), true);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(0, outcome.error.load());
    EXPECT_TRUE(outcome.on_io) << "Default traits answer on thread 7";
    EXPECT_EQ(road.channel, task->channel_type());
    EXPECT_EQ(road.send_channel, task->send_channel()) << "the statistics' transport marker";
    EXPECT_EQ(Request(road.size).SerializeAsString(), task->response_tail())
        << "the server's echo came back unframed and inflated";

    std::vector<CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_EQ(1u, seen.size());
    if (road.server_channel) {
      EXPECT_EQ(road.server_channel, seen[0].channel);
    }
    EXPECT_EQ(0, seen[0].unframe);
    EXPECT_TRUE(seen[0].head_hex_matches) << "HeadHex is the packet's head but for bodylen";
    EXPECT_EQ(Request(road.size).SerializeAsString(), seen[0].plain);
    EXPECT_EQ(std::to_string(kVid), seen[0].head.at("vid"));
    EXPECT_EQ("31", seen[0].head.at("cmd"));
    EXPECT_EQ(std::to_string(kVid), seen[0].headers.at("uin"));
    EXPECT_EQ(road.size > cgi_packet::kCompressThreshold ? "1" : "0",
              seen[0].head.count("is_compress") ? seen[0].head.at("is_compress") : "0");
    // The process-wide texts and the user record fill the rest of the head.
    EXPECT_EQ("342e312e302e31323334", seen[0].head["app_version"]);  // "4.1.0.1234"
    EXPECT_EQ("646b", seen[0].head["dockerid"]);                     // "dk"
    EXPECT_EQ("1", seen[0].head["lang"]);
    EXPECT_EQ("5", seen[0].head["corpid"]);
    EXPECT_EQ("99", seen[0].head["gid"]);
    EXPECT_EQ("65538", seen[0].head["termid"]);
  }
  network::SetAppVersionText(process_version);
  network::SetCurrentDockerId("");
  SetLanguageType(kLanguageDefault);
}

// The server's "https_switch" may turn off connection reuse and HTTP/2, but
// a CGI still reaches the TLS-only stand-in: it is never sent in the clear.
TEST_F(CommonProtocolCgiServerTest, HttpsSwitchOffKeepsCgisOnTls) {
  network::SetHttpsSwitch(false);
  for (int option : {0, 1, 3}) {
    SCOPED_TRACE(option);
    Outcome outcome;
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, 20, option, &outcome);
    protocol_->DoTask(task.get(), false);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(0, outcome.error.load());
    EXPECT_NE(ProtocolTask::CHANNEL_HTTP2, task->channel_type());
  }
  network::SetHttpsSwitch(true);
}

TEST_F(CommonProtocolCgiServerTest, AsyncTraitsAnswerOnTheCreatingThread) {
  Outcome outcome;
  scoped_refptr<AsyncTask> task = NewTask<AsyncTask>(kEcho, 20, 3, &outcome);
  protocol_->DoTask(task.get(), false);
  ASSERT_TRUE(Wait(&outcome));
  EXPECT_EQ(0, outcome.error.load());
  EXPECT_TRUE(outcome.on_ui);
  EXPECT_FALSE(outcome.on_io);
}

TEST_F(CommonProtocolCgiServerTest, ProgressReachesTheOwnerOnEveryRoad) {
  // HTTP/2, libcurl, hand-made.
  for (int option : {0, 1, 3}) {
    SCOPED_TRACE(option);
    Outcome outcome;
    std::atomic<int64_t> largest_total{0};
    std::atomic<int> reports{0};
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, 20, option, &outcome);
    task->SetProgressCallback(base::Bind(
        [](std::atomic<int64_t>* largest, std::atomic<int>* count, int64_t current, int64_t total) {
          EXPECT_LE(current, total);
          if (total > *largest)
            *largest = total;
          ++*count;
        },
        &largest_total, &reports));
    protocol_->DoTask(task.get(), false);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(0, outcome.error.load());
    EXPECT_GT(reports.load(), 0);
    EXPECT_GT(largest_total.load(), 0);
  }
}

TEST_F(CommonProtocolCgiServerTest, ServerFaultsEndTheTaskAsTheReplyTableSays) {
  const struct {
    const char* what;
    const char* rules;
    int error;
    size_t requests;
    std::vector<int> cancels;
  } cases[] = {
      {"login expired once, then fine", R"([{"rsp_code": -401}])", 0, 2, {}},
      // Neither a second expiry nor a reply that does not decipher records a
      // code: both report 100, unlike a failed HTTP status.
      {"login expired twice", R"([{"rsp_code": -401, "count": 2}])", 100, 2, {}},
      {"kicked out", R"([{"rsp_code": -11002, "error_msg": "bye"}])", -11002, 1,
       {LoginSession::CANCEL_KICKED_OUT}},
      {"device bound elsewhere", R"([{"sys_rsp_code": -18020002}])", -18020002, 1,
       {LoginSession::CANCEL_DEVICE_BOUND_ELSEWHERE}},
      {"error header", R"([{"headers": {"Error-Code": "-20", "Error-Msg": "no", "noticeid": "9"}}])",
       -20, 1, {}},
      {"HTTP 500", R"([{"http_status": 500}])", network::PROTOCOL_ERROR_BAD_RESPONSE, 1, {}},
      {"reply is no packet", R"([{"garbage": true}])", 100, 1, {}},
      {"reply does not inflate", R"([{"bad_compress": true}])", network::PROTOCOL_ERROR_BAD_RESPONSE,
       1, {}},
      {"slow but fine", R"([{"hold_ms": 200}])", 0, 1, {}},
      {"dropped once, then retried", R"([{"close": true}])", 0, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.AddFaults(kEcho, c.rules)) << server_.last_error();
    scoped_refptr<KeySession> session = NewKeySession();
    context_.session = session;
    protocol_.reset(new CommonProtocol(&context_, false, 1));
    Outcome outcome;
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, 20, 3, &outcome);
    protocol_->DoTask(task.get(), true);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(c.error, outcome.error.load());
    EXPECT_EQ(c.requests, server_.Requests().size());
    EXPECT_EQ(c.cancels, session->Cancels());
    if (c.requests == 2 && c.error != 0) {
      EXPECT_EQ((std::vector<bool>{false, true}), session->Forces()) << "one forced refresh";
    }
  }
}

TEST_F(CommonProtocolCgiServerTest, AnUnknownCgiGivesTen) {
  for (int option : {0, 1, 3}) {
    SCOPED_TRACE(option);
    Outcome outcome;
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>("no_such_cgi", 20, option, &outcome);
    protocol_->DoTask(task.get(), false);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, outcome.error.load());
  }
}

TEST_F(CommonProtocolCgiServerTest, CancelByGuidEndsAHeldTaskWithoutRetries) {
  ASSERT_TRUE(server_.AddFaults(kEcho, R"([{"hold": true}])"));
  Outcome outcome;
  scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, 20, 1, &outcome);
  protocol_->DoTask(task.get(), true);
  ASSERT_TRUE(network::test::PumpUntil([this] { return !server_.Requests().empty(); }));
  protocol_->CancelTask(task->GetGuid());
  ASSERT_TRUE(Wait(&outcome));
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.error.load());
  server_.Release();
  EXPECT_EQ(1u, server_.Requests().size()) << "a cancelled task is not sent again";
}

// The account's dispatcher closing under a request in flight: on each road
// the owner hears 12 once, at once, and the request is not sent again.
TEST_F(CommonProtocolCgiServerTest, ARequestWhoseDispatcherClosesIsAnsweredOnceAndNotSentAgain) {
  const struct {
    const char* what;
    int transport_option;
    size_t size;
    int channel;
  } roads[] = {
      {"HTTP/2", 0, 300, ProtocolTask::CHANNEL_HTTP2},
      {"hand-made", 3, 20, ProtocolTask::CHANNEL_HTTP_MOCK},
      {"libcurl", 1, 300, ProtocolTask::CHANNEL_CURL},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.AddFaults(kEcho, R"([{"hold": true}])"));
    Outcome outcome;
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, road.size, road.transport_option, &outcome);
    protocol_->DoTask(task.get(), true);
    ASSERT_TRUE(network::test::PumpUntil([this] { return !server_.Requests().empty(); }));

    RunOnIo(base::Bind([](ServerIo* io) { io->dispatcher->Close(); }, &context_));
    ASSERT_TRUE(Wait(&outcome)) << "the request was never answered";
    EXPECT_EQ(1, outcome.calls.load());
    EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.error.load());
    EXPECT_EQ(road.channel, task->channel_type());
    EXPECT_EQ(0, task->retry_count()) << "a request its dispatcher gave up was tried again";
    server_.Release();
    EXPECT_EQ(1u, server_.Requests().size());

    // The next road gets an account dispatcher that is open.
    protocol_.reset();
    RunOnIo(base::Bind(
        [](ServerIo* io, scoped_refptr<http2::Http2Logic>* logic) {
          io->dispatcher = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
          *logic = new http2::Http2Logic();
          (*logic)->Start();
          io->dispatcher->SetHttp2Logic(*logic);
        },
        &context_, &logic_));
    protocol_.reset(new CommonProtocol(&context_, /*allow_long_connection=*/false, 1));
  }
}

TEST_F(CommonProtocolCgiServerTest, ATaskThatNeedsTheSocksProxyGoesThroughTheConfiguredAccount) {
  network::test::MicrosocksPeer proxy;
  ASSERT_TRUE(proxy.Start("0042", "s3cret!!")) << proxy.error();
  const struct {
    const char* what;
    uint16_t port;
    const char* password;
    bool succeeds;
  } cases[] = {
      {"the configured account", proxy.port(), "s3cret!!", true},
      {"a wrong password", proxy.port(), "wrong!!!", false},
      {"no proxy listening", network::test::ClosedLoopbackPort(), "s3cret!!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    network::CgiEndpointSettings settings;
    settings.cgi_server_host = server_.host();
    settings.has_socks_proxy = true;
    settings.socks_proxy.host = "127.0.0.1";
    settings.socks_proxy.port = c.port;
    settings.socks_proxy.user_name = "0042";
    settings.socks_proxy.password = c.password;
    network::InstallCgiEndpointSettings(settings);
    Outcome outcome;
    // Transport option 0 would allow HTTP/2; the proxy keeps it on libcurl.
    scoped_refptr<DefaultTask> task = NewTask<DefaultTask>(kEcho, 20, 0, &outcome);
    task->SetNeedSocksProxy(true);
    task->SetRetryDisabled(true);
    protocol_->DoTask(task.get(), false);
    ASSERT_TRUE(Wait(&outcome));
    EXPECT_EQ(c.succeeds, outcome.error == 0) << outcome.error;
    EXPECT_EQ(ProtocolTask::CHANNEL_CURL, task->channel_type());
  }
  network::CgiEndpointSettings plain;
  plain.cgi_server_host = server_.host();
  network::InstallCgiEndpointSettings(plain);
}

// The framing as the client writes it, read by the server's own code, and
// the server's reply framing read by the client's parser.
TEST_F(CommonProtocolCgiServerTest, FramingAgreesWithTheServerBothWays) {
  const struct {
    const char* what;
    std::string hkey;
    std::string sk2;
  } keys[] = {
      {"no keys", "", ""},
      {"body key only", "", kSk2},
      {"both keys", kHkey, kSk2},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    lumora::LoginKeys login_keys;
    login_keys.set_vid(kVid);
    login_keys.set_hkey(k.hkey);
    login_keys.set_sk2(k.sk2);
    login_keys.set_device_id("dev");
    cgi_packet::FamilyCgiHeadInfo info;
    info.cmd = 5;
    info.task_id = 0x100000007;
    const std::string request = Request(300).SerializeAsString();
    cgi_packet::PackedCgiRequest packed;
    ASSERT_EQ(0, cgi_packet::PackRequest(login_keys, info, request, &packed));
    int code = -1;
    std::map<std::string, std::string> head;
    std::string body;
    ASSERT_TRUE(server_.UnframeRequest(packed.packet, k.hkey, k.sk2, &code, &head, &body))
        << server_.last_error();
    EXPECT_EQ(0, code);
    EXPECT_EQ("7", head["seq"]);
    EXPECT_EQ("1", head["is_compress"]);
    std::string inflated;
    ASSERT_TRUE(ZlibUncompress(body, &inflated));
    EXPECT_EQ(request, inflated);

    std::string packet;
    ASSERT_TRUE(server_.FrameReply(R"({"rsp_code": -11002, "error_msg": "kicked", "noticeid": 12})",
                                   "reply body", k.hkey, k.sk2, &packet))
        << server_.last_error();
    CLSQdxBodyParser parser(k.hkey, k.sk2);
    qdxcgi::QdxRspHead rsp_head;
    std::string plain;
    ASSERT_EQ(0, parser.Parser(packet, &rsp_head, &plain));
    EXPECT_EQ(-11002, rsp_head.rsp_code());
    EXPECT_EQ("kicked", rsp_head.error_msg());
    EXPECT_EQ(12u, rsp_head.noticeid());
    EXPECT_EQ("reply body", plain);
  }
}

}  // namespace
