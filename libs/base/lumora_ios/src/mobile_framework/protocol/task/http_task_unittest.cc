#include "protocol/task/http_task.h"

#include <strings.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/DetectLocalIPStack.h"
#include "network/async_task_dispatcher.h"
#include "network/curl_connection.h"
#include "network/curl_http_form.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_buffer.h"
#include "protocol/http2/http2_task.h"

namespace {

using network::CurlConnection;
using network::ProtocolErrorCode;
using network::test::CraftedHttpPeer;
using network::test::NginxPeer;

// What one task's callbacks saw, written on the creating thread.
struct Outcome {
  std::atomic<int> results{0};
  std::atomic<int> code{-1};
  std::atomic<base::PlatformThreadId> thread{0};
  std::string body;
  ProtocolTask::HeaderList headers;
  std::atomic<int64_t> streamed{0};
  std::atomic<int> restarts{0};
};

void OnResult(Outcome* outcome,
              ProtocolErrorCode code,
              const ProtocolTask::HeaderList& headers,
              const std::string& body) {
  outcome->body = body;
  outcome->headers = headers;
  outcome->thread = base::PlatformThread::CurrentId();
  outcome->code = code;
  ++outcome->results;
}

void OnData(Outcome* outcome, int64_t, bool, std::shared_ptr<std::string> chunk) {
  outcome->streamed += static_cast<int64_t>(chunk->size());
}

class FakeStack final : public LocalIPStackEnvironment {
 public:
  explicit FakeStack(int stack) : stack_(stack) {}
  int ProbeLocalIPStack() override { return stack_; }
  bool SynthesizeIPv6(const in_addr&, in6_addr*) override { return false; }

 private:
  int stack_;
};

// The test thread is client thread 7 and carries the libcurl road of a
// dispatcher; tasks are created on a thread of their own ("creator"), where
// their callbacks must come back.
class HttpTaskTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(documents_.CreateUniqueTempDir());
    ASSERT_TRUE(base::PathService::Override(base::DIR_USER_DOCUMENTS, documents_.GetPath()));
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    dispatcher_ = new network::AsyncTaskDispatcher("http_task_test", false);
    ASSERT_TRUE(creator_.Start());
  }
  void TearDown() override {
    creator_.Stop();
    dispatcher_ = nullptr;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    base::PathService::RemoveOverride(base::DIR_USER_DOCUMENTS);
    SetLocalIPStackEnvironmentForTesting(nullptr);
  }

  // A task made on the creator thread.
  scoped_refptr<HttpTask> NewTask(const std::string& name) {
    scoped_refptr<HttpTask> task;
    base::WaitableEvent made(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    creator_.task_runner()->PostTask(
        FROM_HERE, base::Bind(
                       [](const std::string& name, scoped_refptr<HttpTask>* out,
                          base::WaitableEvent* made) {
                         *out = new HttpTask(name);
                         made->Signal();
                       },
                       name, &task, &made));
    made.Wait();
    return task;
  }

  // The libcurl road: a connection, the task's set-up, the transfer, the
  // status judgement and the answer.
  void Dispatch(scoped_refptr<HttpTask> task) {
    dispatcher_->ScheduleOrQueue(
        base::Bind(&HttpTaskTest::Send, base::Unretained(this), task), 1,
        base::Bind(&HttpTaskTest::Abandon, task));
  }
  static void Abandon(scoped_refptr<HttpTask> task, ProtocolErrorCode code) {
    task->OnResponse(code, ProtocolTask::HeaderList(), std::string(), 0);
  }
  void Send(scoped_refptr<HttpTask> task) {
    CurlConnection* connection = dispatcher_->GetFlaggedConnection();
    connection->InitEasyHandle(task->GetLogText(), task->UseBodyReader());
    task->ResetForSend();
    task->SetChannelType(ProtocolTask::CHANNEL_CURL);
    task->ConfigTaskAndConnection(connection);
    last_header_lines_ = connection->request_header_lines();
    dispatcher_->StartTransfer(connection, base::Bind(&HttpTaskTest::OnComplete,
                                                      base::Unretained(this), task, connection));
    dispatcher_->AsyncProcess(connection);
  }
  void OnComplete(scoped_refptr<HttpTask> task, CurlConnection* connection, ProtocolErrorCode code) {
    task->SetIpType(connection->remote_ip_family());
    task->SetRemoteIp(connection->remote_ip());
    task->SetConnectTime(static_cast<int>(connection->connect_time_ms()));
    if (code == network::PROTOCOL_ERROR_OK) {
      const int64_t status = connection->GetResponseCode();
      task->OnResponse(network::HttpStatusErrorCode(status), connection->ParseResponseHeaders(),
                       connection->GetReceiveBuffer()->GetContent(), status);
    } else {
      task->OnResponse(code, ProtocolTask::HeaderList(), std::string(), 0);
    }
    dispatcher_->ReleaseConnection(connection);
  }

  // Sends |task| and waits for its result on the creator thread.
  void Run(scoped_refptr<HttpTask> task, Outcome* outcome) {
    task->result_callback = base::Bind(&OnResult, outcome);
    Dispatch(task);
    ASSERT_TRUE(network::test::PumpUntil([outcome] { return outcome->results > 0; }));
  }

  base::ShadowingAtExitManager exit_manager_;
  base::ScopedTempDir documents_;
  base::MessageLoopForIO loop_;
  base::Thread creator_{"creator"};
  scoped_refptr<network::AsyncTaskDispatcher> dispatcher_;
  std::vector<std::string> last_header_lines_;
};

TEST_F(HttpTaskTest, HeadersOfItsOwnOrTheCallersOnly) {
  CurlConnection connection(0, "headers", true, nullptr);
  struct Case {
    const char* name;
    HttpTask::HeaderList caller_headers;
    std::string cookie;
    std::string body;
    std::vector<std::string> expected;
  } cases[] = {
      {"defaults", {}, "", "", {"Expect: ", "Connection: keep-alive"}},
      {"defaults with cookie and body", {}, "sid=1", "abc",
       {"Expect: ", "Connection: keep-alive", "Cookie: sid=1", "User-Agent: ua",
        "Content-Type: text/plain", "Content-Length: 3"}},
      {"one caller header", {{"X-One", "1"}}, "sid=1", "abcd", {"X-One: 1", "Content-Length: 4"}},
      {"caller's length in any case", {{"content-length", "4"}}, "", "abcd",
       {"content-length: 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_refptr<HttpTask> task = new HttpTask("h");
    task->url = "http://127.0.0.1:1/x";
    task->host_ip = "127.0.0.1";
    task->request_headers = c.caller_headers;
    task->cookie = c.cookie;
    task->body = c.body;
    if (!c.cookie.empty()) {
      task->user_agent = "ua";
      task->content_type = "text/plain";
    }
    ASSERT_TRUE(connection.InitEasyHandle(task->GetLogText(), task->UseBodyReader()));
    task->ConfigTaskAndConnection(&connection);
    EXPECT_EQ(c.expected, connection.request_header_lines());
    connection.ResetForReuse();
  }
}

TEST_F(HttpTaskTest, TheHttp2SetUpAddsTheBodysLengthUnlessTheCallerGaveOne) {
  struct Case {
    const char* name;
    HttpTask::HeaderList caller_headers;
    std::string body;
    std::vector<std::string> lengths;  // every Content-Length header, as sent
  } cases[] = {
      {"body", {}, "abcd", {"Content-Length: 4"}},
      {"no body", {}, "", {}},
      {"caller's length in any case", {{"content-length", "4"}}, "abcd", {"content-length: 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_refptr<HttpTask> task = new HttpTask("h2");
    task->url = "https://127.0.0.1:1/x";
    task->request_headers = c.caller_headers;
    task->body = c.body;
    scoped_refptr<http2::Http2Task> h2 = new http2::Http2Task();
    task->ConfigHttp2Task(h2.get());
    std::vector<std::string> lengths;
    for (const auto& header : h2->request_headers) {
      if (strcasecmp(header.first.c_str(), "Content-Length") == 0)
        lengths.push_back(header.first + ": " + header.second);
    }
    EXPECT_EQ(c.lengths, lengths);
  }
}

TEST_F(HttpTaskTest, FastChannelsOnlyForSmallBodiesAndTheirOwnConditions) {
  struct Case {
    const char* url;
    size_t body_size;
    uint64_t uin;
    bool http2;
    bool long_connection;
  } cases[] = {
      {"https://h/x", 256000, 1, true, true},
      {"https://h/x", 256001, 1, false, false},
      {"http://h/x", 10, 1, false, true},
      {"https://h/x", 10, 0, true, false},
  };
  for (const Case& c : cases) {
    scoped_refptr<HttpTask> task = new HttpTask("fast");
    task->url = c.url;
    task->body.assign(c.body_size, 'b');
    task->uin = c.uin;
    task->allow_http2 = true;
    task->allow_long_connection = true;
    EXPECT_EQ(c.http2, task->CanUseHttp2()) << c.url << " " << c.body_size;
    EXPECT_EQ(c.long_connection, task->CanUseLongConnection()) << c.url << " " << c.uin;
    task->allow_http2 = false;
    task->allow_long_connection = false;
    EXPECT_FALSE(task->CanUseHttp2());
    EXPECT_FALSE(task->CanUseLongConnection());
  }
}

TEST_F(HttpTaskTest, PostReachesThePeerAndTheResultComesBackOnTheCreatingThreadOnce) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpTask> task = NewTask("echo");
  task->url = crafted.Url("/echo");
  task->body = "hello body";
  task->cookie = "sid=7";
  Outcome outcome;
  Run(task, &outcome);
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ(creator_.GetThreadId(), outcome.thread);
  EXPECT_EQ(0u, outcome.body.find("POST /echo HTTP/1.1"));
  EXPECT_NE(std::string::npos, outcome.body.find("Cookie: sid=7"));
  EXPECT_EQ(std::string::npos, outcome.body.find("Expect:"));
  EXPECT_EQ("hello body", outcome.body.substr(outcome.body.size() - 10));
  EXPECT_EQ(200, task->status);
  EXPECT_EQ(ProtocolTask::RUN_STATE_FINISHED, task->run_state());
  EXPECT_EQ(ProtocolTask::CHANNEL_CURL, task->GetConnectionInfo().channel_type);
  EXPECT_EQ("127.0.0.1", task->GetConnectionInfo().remote_ip);
  // Nothing more arrives later.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  network::test::PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(1, outcome.results);
}

TEST_F(HttpTaskTest, AStatusOutsideTwoHundredsIsCodeTenWithTheBody) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  ScopedLogCapture log;
  for (const char* status : {"404", "302", "500"}) {
    scoped_refptr<HttpTask> task = NewTask("status");
    task->url = crafted.Url(std::string("/status/") + status);
    task->is_get = 1;
    Outcome outcome;
    Run(task, &outcome);
    EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, outcome.code) << status;
    EXPECT_EQ(std::string("status ") + status, outcome.body);
    EXPECT_EQ(atoi(status), task->status);
  }
  // A route that hands over a failed status as success is judged alike.
  scoped_refptr<HttpTask> task = new HttpTask("judged");
  task->OnResponse(network::PROTOCOL_ERROR_OK, ProtocolTask::HeaderList(), "x", 503);
  EXPECT_EQ(network::PROTOCOL_ERROR_BAD_RESPONSE, task->result_code);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "HttpTask OnResponse Error! judged:"));
}

TEST_F(HttpTaskTest, PinnedHostNameAndAnUnusablePinFallsBackToNormalResolution) {
  NginxPeer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  // The test host name resolves nowhere: only the pin reaches the peer.
  scoped_refptr<HttpTask> pinned = NewTask("pinned");
  pinned->url = "http://" + std::string(network::test::kTestHostName) + ":" +
                std::to_string(nginx.http_port()) + "/file_10k.bin";
  pinned->host_ip = "127.0.0.1";
  pinned->is_get = 1;
  Outcome outcome;
  Run(pinned, &outcome);
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ(10240u, outcome.body.size());

  FakeStack ipv4_only(ELocalIPStack_IPv4);
  SetLocalIPStackEnvironmentForTesting(&ipv4_only);
  ScopedLogCapture log;
  scoped_refptr<HttpTask> v6 = NewTask("v6pin");
  v6->url = nginx.HttpUrl("/file_10k.bin");
  v6->host_ip = "::1";
  v6->is_get = 1;
  Outcome second;
  Run(v6, &second);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Invalid host ip! ip: ::1 local_ip_stack: 1"));
  EXPECT_EQ(0, second.code);
}

TEST_F(HttpTaskTest, AProxyRecordWithATypeAndAHostCarriesTheRequest) {
  NginxPeer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  network::test::TinyproxyPeer proxy;
  ASSERT_TRUE(proxy.Start()) << proxy.error();
  struct Case {
    int32_t type;
    const char* host;
    bool via_proxy;
  } cases[] = {
      {CurlConnection::kProxyHttp, "127.0.0.1", true},
      {0, "127.0.0.1", false},                      // no type: direct
      {CurlConnection::kProxyHttp, "", false},      // no host: direct
  };
  for (const Case& c : cases) {
    scoped_refptr<HttpTask> task = NewTask("proxied");
    task->url = nginx.HttpUrl("/file_10k.bin");
    task->is_get = 1;
    task->proxy.reset(new net::ProxyInfo());
    task->proxy->host = c.host;
    task->proxy->port = proxy.port();
    task->proxy->type = c.type;
    Outcome outcome;
    Run(task, &outcome);
    EXPECT_EQ(0, outcome.code);
    bool has_via = false;
    for (const auto& header : outcome.headers)
      has_via |= header.first == "Via";
    EXPECT_EQ(c.via_proxy, has_via) << c.type << " '" << c.host << "'";
  }
}

TEST_F(HttpTaskTest, StreamedDataGoesToTheDataCallbackOnTheCreatingThread) {
  NginxPeer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.error();
  scoped_refptr<HttpTask> task = NewTask("stream");
  task->url = nginx.HttpUrl("/file_10k.bin");
  task->is_get = 1;
  Outcome outcome;
  task->data_callback = base::Bind(&OnData, &outcome);
  Run(task, &outcome);
  EXPECT_EQ(0, outcome.code);
  EXPECT_TRUE(outcome.body.empty());  // streamed, not buffered
  ASSERT_TRUE(network::test::PumpUntil([&] { return outcome.streamed == 10240; }));
}

TEST_F(HttpTaskTest, AFormIsSentAsMultipart) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpTask> task = NewTask("form");
  task->url = crafted.Url("/echo");
  task->request_headers.emplace_back("Expect", "");
  task->form.reset(new network::CurlHttpForm());
  task->form->AddContent("uin", "1234");
  Outcome outcome;
  Run(task, &outcome);
  EXPECT_EQ(0, outcome.code);
  EXPECT_NE(std::string::npos, outcome.body.find("multipart/form-data"));
  EXPECT_NE(std::string::npos, outcome.body.find("name=\"uin\"\r\n\r\n1234"));
}

TEST_F(HttpTaskTest, ACanceledTaskEndsWithCodeTwelve) {
  CraftedHttpPeer crafted;
  ASSERT_TRUE(crafted.Start()) << crafted.error();
  scoped_refptr<HttpTask> task = NewTask("cancel");
  task->url = crafted.Url("/slow?ms=2000");
  task->is_get = 1;
  task->Cancel();
  Outcome outcome;
  Run(task, &outcome);
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.code);
}

TEST_F(HttpTaskTest, WaitingTasksAreAnsweredWhenTheDispatcherGoes) {
  std::vector<CurlConnection*> held;
  for (int i = 0; i < 5; ++i)
    held.push_back(dispatcher_->GetFlaggedConnection());
  scoped_refptr<HttpTask> task = NewTask("waiting");
  task->url = "http://127.0.0.1:1/never";
  Outcome outcome;
  task->result_callback = base::Bind(&OnResult, &outcome);
  Dispatch(task);
  EXPECT_EQ(1u, dispatcher_->pending_count());
  dispatcher_ = nullptr;
  ASSERT_TRUE(network::test::PumpUntil([&] { return outcome.results > 0; }));
  EXPECT_EQ(network::PROTOCOL_ERROR_CANCELLED, outcome.code);
}

}  // namespace
