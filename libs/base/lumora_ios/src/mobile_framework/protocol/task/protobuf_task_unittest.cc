#include "protocol/task/protobuf_task.h"

#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/test/test_mock_time_task_runner.h"
#include "common/lumora_thread_impl.h"
#include "common/notification/notification_observer.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/qdxcgi.pb.h"
#include "network/http_mock_connection.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/login_cgi_test_util.h"
#include "protocol/task/lumora_protocol_task.h"

namespace {

const char kProtobufTaskHkey[] = "0123456789abcdef";
const char kProtobufTaskSk2[] = "fedcba9876543210";

lumora::LoginKeys CompleteKeys() {
  lumora::LoginKeys keys;
  keys.set_vid(4242);
  keys.set_hkey(kProtobufTaskHkey);
  keys.set_sk2(kProtobufTaskSk2);
  keys.set_vid_token("token");
  keys.set_device_id("device-1");
  return keys;
}

// A key provider whose answers the test sets; records the renew flags.
class ScriptedProvider final : public EncryptKeyProvider {
 public:
  void GetEncryptKeys(bool renew, const KeysCallback& callback) override {
    renew_flags.push_back(renew);
    callback.Run(result, keys);
  }

  LoginError result;
  lumora::LoginKeys keys = CompleteKeys();
  std::vector<bool> renew_flags;

 private:
  ~ScriptedProvider() override = default;
};

struct ProtobufTaskOutcome {
  int calls = 0;
  LoginError error;
};

void Record(ProtobufTaskOutcome* outcome,
            const LoginError& error,
            google::protobuf::Message*,
            google::protobuf::Message*) {
  ++outcome->calls;
  outcome->error = error;
}

qdxcgi::QdxRspHead ProtobufTaskHead(int32_t rsp_code, uint64_t notice_id = 0) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(rsp_code);
  head.set_error_msg("head msg");
  head.set_noticeid(notice_id);
  return head;
}

// A sealed reply carrying |wrapper| in its body.
std::string Sealed(const qdxcgi::QdxRspHead& head, const std::string& wrapper) {
  return test::FrameReply(head, wrapper, kProtobufTaskHkey, kProtobufTaskSk2);
}

std::string OkWrapper() {
  qdxcgi::QdxResponseHead answer;
  answer.set_message("answer");
  return test::LumoraRespBody(0, "", answer.SerializeAsString());
}

// The head in "HeadHex" of a send without a head key.
qdxcgi::QdxReqHead PlainHeadOf(const ProtocolTask::HeaderList& headers) {
  qdxcgi::QdxReqHead head;
  for (const auto& header : headers) {
    std::string raw;
    if (header.first == "HeadHex" && base::Base64Decode(header.second, &raw))
      head.ParseFromString(raw);
  }
  return head;
}

bool HasHeader(const ProtocolTask::HeaderList& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (header.first == name)
      return true;
  }
  return false;
}

// The test thread is client thread 7 with a mock clock.
class ProtobufTaskTest : public testing::Test {
 protected:
  ProtobufTaskTest() : provider_(new ScriptedProvider()) {}
  ~ProtobufTaskTest() override {
    // The provider is deleted on client thread 7: this thread, for that.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    provider_ = nullptr;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  scoped_refptr<ProtobufTask> NewTask(int32_t cmd = 86, const std::string& path = "key") {
    std::unique_ptr<qdxcgi::QdxResponseHead> request(new qdxcgi::QdxResponseHead());
    request->set_message("question");
    scoped_refptr<ProtobufTask> task = new ProtobufTask(
        "probe", path, cmd, std::move(request),
        std::unique_ptr<google::protobuf::Message>(new qdxcgi::QdxResponseHead()));
    task->set_callback(base::Bind(&Record, &outcome_));
    return task;
  }

  // Starts |task| with the provider as the dispatcher's key step would;
  // each send is counted instead of going out.
  scoped_refptr<ProtobufTask> Launch(int32_t cmd = 86) {
    scoped_refptr<ProtobufTask> task = NewTask(cmd);
    task->set_key_provider(provider_);
    task->SetAuthCallback(base::Bind([](int* sends) { ++*sends; }, &sends_));
    task->Start();
    return task;
  }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  scoped_refptr<ScriptedProvider> provider_;
  ProtobufTaskOutcome outcome_;
  int sends_ = 0;
};

TEST_F(ProtobufTaskTest, UrlFollowsSchemeHostAndPath) {
  network::SetCgiServerHost("cgi.test");
  scoped_refptr<ProtobufTask> task = NewTask(86, "unkey");
  EXPECT_EQ("https://cgi.test/cgi-bin/unkey?inputf=pb&outputf=pb", task->CreateUrl());
  EXPECT_TRUE(task->CanUseHttp2());
  task->set_host("cgi.test");
  EXPECT_TRUE(task->CanUseHttp2()) << "its own host equals the default one";
  task->set_host("127.0.0.3:8080");
  EXPECT_EQ("https://127.0.0.3:8080/cgi-bin/unkey?inputf=pb&outputf=pb", task->CreateUrl());
  EXPECT_FALSE(task->CanUseHttp2());
  task->set_host(std::string());
  task->set_use_https(false);
  EXPECT_EQ("http://cgi.test/cgi-bin/unkey?inputf=pb&outputf=pb", task->CreateUrl());
  EXPECT_FALSE(task->CanUseHttp2());
  network::SetCgiServerHost(std::string());

  const ProtocolTask::HeaderList expected = {
      {"Expect", ""}, {"Connection", "keep-alive"}, {"Content-Type", "application/x-protobuf"}};
  EXPECT_EQ(expected, task->GetHeaders());
}

TEST_F(ProtobufTaskTest, LongConnectionOnlyForTheLoginCommandsWithAUin) {
  const struct {
    int32_t cmd;
    uint64_t uin;
    bool allowed;
  } cases[] = {{3004, 0, false}, {3004, 7, true}, {10, 7, true}, {86, 7, false}};
  for (const auto& c : cases) {
    scoped_refptr<ProtobufTask> task = NewTask(c.cmd);
    task->SetUin(c.uin);
    EXPECT_EQ(c.allowed, task->CanUseLongConnection()) << c.cmd << " uin " << c.uin;
    EXPECT_EQ(c.uin, task->GetUin());
  }
}

TEST_F(ProtobufTaskTest, WithoutKeysThePacketGoesOutFramedInTheClear) {
  scoped_refptr<ProtobufTask> task = NewTask(3016, "unkey");
  lumora::LoginKeys keys;
  keys.set_device_id("device-7");
  task->SetLoginKeys(keys);
  EXPECT_FALSE(task->NeedAuth());
  scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
  task->ConfigHttp2Task(send.get());
  const std::string body = send->request_body->GetContent();
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ('\x1F', body.front());
  EXPECT_EQ('\x1F', body.back());
  EXPECT_TRUE(HasHeader(send->request_headers, "HeadHex"));
  EXPECT_FALSE(HasHeader(send->request_headers, "uin")) << "vid 0 sends no uin";
  const qdxcgi::QdxReqHead head = PlainHeadOf(send->request_headers);
  EXPECT_EQ(3016u, head.cmd());
  EXPECT_EQ(1u, head.seq());
  EXPECT_EQ(65538u, head.termid());
  EXPECT_EQ("device-7", head.deviceid());
  EXPECT_FALSE(head.has_corpid());
  EXPECT_EQ(body, task->GetRequestBody()) << "the long connection sends the same bytes";
}

TEST_F(ProtobufTaskTest, DeviceIdSwitchOffLeavesTheHeadWithoutOne) {
  ScopedLogCapture log;
  scoped_refptr<ProtobufTask> task = NewTask(3016, "unkey");
  lumora::LoginKeys keys;
  keys.set_device_id("device-7");
  task->SetLoginKeys(keys);
  task->set_send_device_id(false);
  scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
  task->ConfigHttp2Task(send.get());
  EXPECT_FALSE(PlainHeadOf(send->request_headers).has_deviceid());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "ProtobufTask req_head deviceid 0!"));
}

TEST_F(ProtobufTaskTest, KeyProviderRoad) {
  const struct {
    const char* what;
    LoginError result;
    lumora::LoginKeys keys;
    int sends;
    int32_t pec;
    int32_t code;
  } cases[] = {
      {"provider failed", LoginError(7, 55, "net"), CompleteKeys(), 0, 7, 55},
      {"no vid", LoginError(), [] { auto k = CompleteKeys(); k.clear_vid(); return k; }(), 0, 100,
       1909},
      {"no hkey", LoginError(), [] { auto k = CompleteKeys(); k.clear_hkey(); return k; }(), 0, 100,
       1909},
      {"no sk2", LoginError(), [] { auto k = CompleteKeys(); k.clear_sk2(); return k; }(), 0, 100,
       1909},
      {"key too short to encipher", LoginError(),
       [] { auto k = CompleteKeys(); k.set_sk2("short"); return k; }(), 0, 100, -10002},
      {"complete", LoginError(), CompleteKeys(), 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedLogCapture log;
    outcome_ = ProtobufTaskOutcome();
    sends_ = 0;
    provider_->result = c.result;
    provider_->keys = c.keys;
    scoped_refptr<ProtobufTask> task = Launch();
    EXPECT_EQ(c.sends, sends_);
    EXPECT_EQ(c.sends == 0 ? 1 : 0, outcome_.calls);
    EXPECT_EQ(c.pec, outcome_.error.pec);
    EXPECT_EQ(c.code, outcome_.error.error_code);
    if (c.code == 1909) {
      EXPECT_TRUE(log.Contains(logging::LOG_ERROR,
                               "ProtobufTask OnRequestKeys vid/sk2/hkey invalid! task: probe:"));
    }
  }
}

TEST_F(ProtobufTaskTest, SendsCarryTheProvidersKeysSealed) {
  scoped_refptr<ProtobufTask> task = Launch();
  ASSERT_EQ(1, sends_);
  scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
  task->ConfigHttp2Task(send.get());
  const std::string body = send->request_body->GetContent();
  EXPECT_EQ('\x2F', body.front());
  EXPECT_EQ('\x2F', body.back());
  const ProtocolTask::HeaderList expected_tail = {
      {"uin", "4242"}, {"Content-Length", std::to_string(body.size())}};
  ProtocolTask::HeaderList tail(std::next(send->request_headers.begin(), 4),
                                send->request_headers.end());
  EXPECT_EQ(expected_tail, tail);
  EXPECT_EQ("HeadHex", std::next(send->request_headers.begin(), 3)->first);
  EXPECT_EQ(4242u, task->login_keys().vid());
}

// (pec, error_code) of every kind of reply, from the reply table.
TEST_F(ProtobufTaskTest, ReplyTable) {
  const struct {
    const char* what;
    network::ProtocolErrorCode transport;
    ProtocolTask::HeaderList headers;
    std::string body;
    int32_t pec;
    int32_t code;
    std::string message;
  } cases[] = {
      {"success", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), OkWrapper()), 0, 0, ""},
      {"transport failure", network::PROTOCOL_ERROR_TIMEOUT, {}, "", 3, 999, ""},
      {"status error", network::PROTOCOL_ERROR_BAD_RESPONSE, {}, "oops", 10, 999, ""},
      {"empty 200", network::PROTOCOL_ERROR_OK, {}, "", 10, 1909, ""},
      {"header -2009 beats a good body", network::PROTOCOL_ERROR_OK,
       {{"Error-Code", "-2009"}, {"Error-Msg", "busy"}}, Sealed(ProtobufTaskHead(0), OkWrapper()), 5200, -2009,
       "busy"},
      {"header -2007", network::PROTOCOL_ERROR_OK, {{"error-code", "-2007"}}, "x", 14, -2007, ""},
      {"other header code", network::PROTOCOL_ERROR_OK, {{"Error-Code", "-5"}}, "x", 100, -5, ""},
      {"not a packet", network::PROTOCOL_ERROR_OK, {}, "garbage", 100, -10005, ""},
      {"-11003 does not renew", network::PROTOCOL_ERROR_OK, {},
       test::FrameReply(ProtobufTaskHead(-11003), "", "", ""), 100, -11003, "head msg"},
      {"wrapper does not parse", network::PROTOCOL_ERROR_OK, {},
       Sealed(ProtobufTaskHead(0), std::string("\xff\xff\xff", 3)), 100, 2909, ""},
      {"wrapper -600012", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-600012, "m", "")),
       1004, -600012, "m"},
      {"wrapper -600011", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-600011, "m", "")),
       1003, -600011, "m"},
      {"wrapper -200001", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-200001, "m", "")),
       4000, -200001, "m"},
      {"wrapper -2050", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-2050, "m", "")),
       8000, -2050, "m"},
      {"wrapper -2009", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-2009, "m", "")),
       5200, -2009, "m"},
      {"wrapper -2007", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-2007, "m", "")),
       14, -2007, "m"},
      {"wrapper other", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), test::LumoraRespBody(-9, "m", "")),
       100, -9, "m"},
      {"head -600012, wrapper fine", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(-600012), OkWrapper()),
       1004, -600012, "head msg"},
      {"head -600011, wrapper fine", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(-600011), OkWrapper()),
       1003, -600011, "head msg"},
      {"head other code, wrapper fine", network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(-77), OkWrapper()),
       100, -77, ""},
      {"data does not parse", network::PROTOCOL_ERROR_OK, {},
       Sealed(ProtobufTaskHead(0), test::LumoraRespBody(0, "", std::string("\xff\xff\xff", 3))), 100, 2909, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outcome_ = ProtobufTaskOutcome();
    sends_ = 0;
    scoped_refptr<ProtobufTask> task = Launch();
    task->OnResponse(c.transport, c.headers, c.body, 200);
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(1));
    EXPECT_EQ(1, outcome_.calls) << "ends once, in the first answer";
    EXPECT_EQ(1, sends_) << "never sent again";
    EXPECT_EQ(c.pec, outcome_.error.pec);
    EXPECT_EQ(c.code, outcome_.error.error_code);
    EXPECT_EQ(c.message, outcome_.error.error_msg);
    EXPECT_EQ(nullptr, task->key_provider()) << "released when the task ends";
  }
}

TEST_F(ProtobufTaskTest, SuccessFillsTheResponseFromTheWrapper) {
  scoped_refptr<ProtobufTask> task = Launch();
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), OkWrapper()), 200);
  EXPECT_EQ(ProtocolTask::STATE_SUCCEEDED, task->state());
  EXPECT_EQ("answer", static_cast<qdxcgi::QdxResponseHead*>(task->response())->message());
}

TEST_F(ProtobufTaskTest, ExpiredLoginRenewsTheKeysOnceThenFails) {
  for (int32_t code : {-11001, -11002, -11004}) {
    SCOPED_TRACE(code);
    outcome_ = ProtobufTaskOutcome();
    sends_ = 0;
    provider_->renew_flags.clear();
    scoped_refptr<ProtobufTask> task = Launch();
    // The server cannot seal for keys it no longer knows: head and body in
    // the clear, which the task's keys cannot open.
    task->OnResponse(network::PROTOCOL_ERROR_OK, {}, test::FrameReply(ProtobufTaskHead(code), "", "", ""), 200);
    EXPECT_EQ(2, sends_) << "sent again with renewed keys";
    EXPECT_EQ(0, outcome_.calls);
    task->OnResponse(network::PROTOCOL_ERROR_OK, {}, test::FrameReply(ProtobufTaskHead(code), "", "", ""), 200);
    EXPECT_EQ(2, sends_) << "a second expiry ends the task";
    EXPECT_EQ(1, outcome_.calls);
    EXPECT_EQ(100, outcome_.error.pec);
    EXPECT_EQ(code, outcome_.error.error_code);
    EXPECT_EQ((std::vector<bool>{false, true}), provider_->renew_flags);
  }
}

TEST_F(ProtobufTaskTest, ExpiredLoginThenSuccess) {
  scoped_refptr<ProtobufTask> task = Launch();
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, test::FrameReply(ProtobufTaskHead(-11001), "", "", ""), 200);
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Sealed(ProtobufTaskHead(0), OkWrapper()), 200);
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_EQ(0, outcome_.error.pec);
}

TEST_F(ProtobufTaskTest, ExpiredLoginWithoutProviderEnds) {
  scoped_refptr<ProtobufTask> task = NewTask(86, "unkey");
  task->SetLoginKeys(CompleteKeys());
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, test::FrameReply(ProtobufTaskHead(-11001), "", "", ""), 200);
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(-11001, outcome_.error.error_code);
}

TEST_F(ProtobufTaskTest, RetryDelaysAreOneTwoFourSecondsThenNone) {
  scoped_refptr<ProtobufTask> task = NewTask();
  std::vector<int> delays;
  for (int i = 0; i < 5; ++i) {
    delays.push_back(task->GetRetryDelay());
    if (delays.back() > 0)
      task->PrepareRetry();
  }
  EXPECT_EQ((std::vector<int>{1, 2, 4, -1, -1}), delays);
  EXPECT_EQ(3, task->retry_count());
  EXPECT_EQ(ProtocolTask::STATE_NONE, task->state());
}

// Thread 0 is the test thread here, with its own bus.
class LoginNoticeRecorder final : public content::NotificationObserver {
 public:
  LoginNoticeRecorder() {
    registrations_.Add(this, 102, content::NotificationService::AllSources());
  }
  void Observe(int, const content::NotificationSource&,
               const content::NotificationDetails& details) override {
    notice_ids.push_back(*content::Details<uint64_t>(details).ptr());
  }
  std::vector<uint64_t> notice_ids;

 private:
  NotificationRegistrationList registrations_;
};

TEST_F(ProtobufTaskTest, DisasterNoticeGoesToThreadZero) {
  content::NotificationServiceImpl bus;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
  LoginNoticeRecorder recorder;
  const struct {
    const char* what;
    bool switch_on;
    ProtocolTask::HeaderList headers;
    std::string body;
    std::vector<uint64_t> notice_ids;
  } cases[] = {
      {"header beats head", true, {{"noticeid", "9"}}, Sealed(ProtobufTaskHead(0, 5), OkWrapper()), {9}},
      {"head notice", true, {}, Sealed(ProtobufTaskHead(0, 5), OkWrapper()), {5}},
      {"with a header error", true, {{"Error-Code", "-1"}, {"noticeid", "3"}}, "x", {3}},
      {"switch off", false, {{"noticeid", "9"}}, Sealed(ProtobufTaskHead(0, 5), OkWrapper()), {}},
      {"none", true, {}, Sealed(ProtobufTaskHead(0), OkWrapper()), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.notice_ids.clear();
    LumoraProtocolTask::SetDisasterNoticeSwitch(c.switch_on);
    scoped_refptr<ProtobufTask> task = Launch();
    task->OnResponse(network::PROTOCOL_ERROR_OK, c.headers, c.body, 200);
    EXPECT_TRUE(recorder.notice_ids.empty()) << "posted, not sent inline";
    mock_->RunUntilIdle();
    EXPECT_EQ(c.notice_ids, recorder.notice_ids);
  }
  LumoraProtocolTask::SetDisasterNoticeSwitch(true);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
}

TEST_F(ProtobufTaskTest, TargetVidIsKept) {
  scoped_refptr<ProtobufTask> task = NewTask();
  EXPECT_EQ(0u, task->GetTargetVid());
  task->SetTargetVid(99);
  EXPECT_EQ(99u, task->GetTargetVid());
}

TEST_F(ProtobufTaskTest, AnUnframableRequestIsCancelledAndCarriesNothing) {
  scoped_refptr<ProtobufTask> task = NewTask(86, "unkey");
  lumora::LoginKeys keys = CompleteKeys();
  keys.set_hkey("short");
  task->SetLoginKeys(keys);
  scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
  task->ConfigHttp2Task(send.get());
  EXPECT_TRUE(send->request_body->GetContent().empty());
  EXPECT_FALSE(HasHeader(send->request_headers, "HeadHex"));
  EXPECT_TRUE(task->IsCanceled());
  EXPECT_EQ(-1, task->GetRetryDelay());
  task->OnResponse(network::PROTOCOL_ERROR_CANCELLED, {}, "", 0);
  EXPECT_EQ(1, outcome_.calls);
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(-10002, outcome_.error.error_code);
}

}  // namespace

namespace {

// A libcurl dispatcher that notes, in virtual time, when each send of a
// task is scheduled.
class TimedDispatcher final : public network::HttpCgiTaskDispatcher {
 public:
  explicit TimedDispatcher(base::TestMockTimeTaskRunner* clock)
      : HttpCgiTaskDispatcher(false, "retry_probe", false, 5), clock_(clock) {}
  void ScheduleTask(scoped_refptr<ProtocolTask> task,
                    const network::CgiResultCallback& callback) override {
    schedules.push_back(clock_->NowTicks());
    HttpCgiTaskDispatcher::ScheduleTask(task, callback);
  }
  std::vector<base::TimeTicks> schedules;

 private:
  ~TimedDispatcher() override = default;
  base::TestMockTimeTaskRunner* clock_;
};

TEST(ProtobufTaskRetryTest, TransportFailuresAreRetriedAfterOneTwoAndFourSeconds) {
  // Real connects on an IO loop; the dispatcher's retry waits in virtual
  // time.
  base::MessageLoopForIO loop;
  base::ScopedMockTimeMessageLoopTaskRunner mock;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop.task_runner());
  ProtobufTaskOutcome outcome;
  std::unique_ptr<qdxcgi::QdxResponseHead> request(new qdxcgi::QdxResponseHead());
  scoped_refptr<ProtobufTask> task = new ProtobufTask(
      "probe", "key", 86, std::move(request),
      std::unique_ptr<google::protobuf::Message>(new qdxcgi::QdxResponseHead()));
  task->set_callback(base::Bind(&Record, &outcome));
  // Nothing listens there: every send fails at connect, with no reply.
  task->set_use_https(false);
  task->set_host("127.0.0.1:" + std::to_string(network::test::ClosedLoopbackPort()));
  scoped_refptr<TimedDispatcher> dispatcher = new TimedDispatcher(mock.task_runner());
  dispatcher->ScheduleTask(task, network::CgiResultCallback());
  for (int i = 0; i < 400 && outcome.calls == 0; ++i) {
    base::RunLoop().RunUntilIdle();
    mock->FastForwardBy(base::TimeDelta::FromMilliseconds(50));
  }
  ASSERT_EQ(1, outcome.calls);
  EXPECT_EQ(network::PROTOCOL_ERROR_CONNECT_FAILED, outcome.error.pec);
  EXPECT_EQ(999, outcome.error.error_code);
  ASSERT_EQ(4u, dispatcher->schedules.size());
  // Each gap is the delay plus the 50 ms steps the failure took to show.
  for (size_t i = 1; i < dispatcher->schedules.size(); ++i) {
    const int64_t gap = (dispatcher->schedules[i] - dispatcher->schedules[i - 1]).InMilliseconds();
    const int64_t delay = int64_t{1000} << (i - 1);
    EXPECT_GE(gap, delay) << "retry " << i;
    EXPECT_LE(gap, delay + 150) << "retry " << i;
  }
  EXPECT_EQ(3, task->retry_count());
  // The dispatcher is deleted on client thread 7: this loop, while it is.
  task = nullptr;
  dispatcher = nullptr;
  base::RunLoop().RunUntilIdle();
  mock->RunUntilIdle();
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
}

}  // namespace
