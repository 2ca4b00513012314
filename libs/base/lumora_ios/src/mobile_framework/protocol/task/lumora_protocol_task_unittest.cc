#include "protocol/task/lumora_protocol_task.h"

#include <cstdlib>
#include <string>
#include <vector>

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
#include "login/auth/aes_envelope.h"
#include "login/auth/qdx_body_parser.h"
#include "network/network_switches.h"
#include "protocol/task/cgi_statistics.h"
#include "protocol/task/simple_protocol_task2.h"
#include "protocol/task/task_login_session.h"

namespace {

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";

// A session that hands out complete keys at once and records what the
// task asked of it.
class ScriptedSession final : public TaskLoginSession {
 public:
  void RequestLoginKeys(bool force_refresh, const KeysCallback& callback) override {
    force_flags.push_back(force_refresh);
    if (hold) {
      held = callback;
      return;
    }
    Answer(callback);
  }
  // Answers a request held back by |hold|.
  void AnswerHeld() {
    KeysCallback callback = held;
    held.Reset();
    Answer(callback);
  }
  void Answer(const KeysCallback& callback) {
    lumora::LoginKeys keys;
    if (complete) {
      keys.set_vid(1234);
      keys.set_hkey(hkey);
      keys.set_sk2(kSk2);
      keys.set_device_id("device");
    }
    callback.Run(AuthError(), keys, CPlx_Jvk::UserInfo());
  }
  void Cancel(int type, const std::string& text, int code, int, bool) override {
    cancels.push_back(type);
    cancel_text = text;
    cancel_code = code;
  }

  bool complete = true;
  // Keeps each request's callback in |held| instead of answering it.
  bool hold = false;
  KeysCallback held;
  std::string hkey = kHkey;
  std::vector<bool> force_flags;
  std::vector<int> cancels;
  std::string cancel_text;
  int32_t cancel_code = 0;

 private:
  ~ScriptedSession() override = default;
};

using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

// A task whose framed packet has a chosen size, for the retry rule.
class SizedTask final : public Task {
 public:
  SizedTask(const google::protobuf::Message& request, size_t packet_size)
      : Task(request, 7, "sized"), packet_size_(packet_size) {}
  std::string GetRequestBody() override { return std::string(packet_size_, 'x'); }

 private:
  ~SizedTask() override = default;
  const size_t packet_size_;
};

std::string Seal(const std::string& key, const std::string& plain) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  AesEnvelope::Encrypt(reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(plain.data()),
                       static_cast<uint32_t>(plain.size()), &out, &len, AesEnvelope::kOptionsAll);
  std::string sealed(reinterpret_cast<const char*>(out), len);
  free(out);
  return sealed;
}

std::string BigEndian32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

// A reply framed as the server frames it.
std::string Reply(qdxcgi::QdxRspHead head, const std::string& body) {
  const std::string body_section = Seal(kSk2, body);
  head.set_bodylen(static_cast<uint32_t>(body_section.size()));
  const std::string head_section = Seal(kHkey, head.SerializeAsString());
  return "\x2F" + BigEndian32(static_cast<uint32_t>(head_section.size())) + head_section +
         body_section + "\x2F";
}

std::string OkBody() {
  qdxcgi::QdxResponse response;
  response.mutable_head()->set_errcode(0);
  response.set_tail("tail");
  return response.SerializeAsString();
}

qdxcgi::QdxRspHead Head(int32_t rsp_code, int32_t sys_rsp_code = 0) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(rsp_code);
  head.set_sys_rsp_code(sys_rsp_code);
  head.set_error_msg("msg");
  return head;
}

class LumoraProtocolTaskTest : public testing::Test {
 protected:
  LumoraProtocolTaskTest() : session_(new ScriptedSession()) {
    request_.set_message("hello");
  }
  ~LumoraProtocolTaskTest() override { ReplaceSession(nullptr); }

  // A session is deleted on client thread 7: this thread, for that.
  void ReplaceSession(scoped_refptr<ScriptedSession> next) {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    session_ = next;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  // Starts |task| as the dispatcher's key step would; every send is
  // counted instead of going out.
  void Launch(Task* task) {
    task->SetLoginSession(session_);
    task->SetCompletionCallback(base::Bind(&LumoraProtocolTaskTest::OnDone, base::Unretained(this)));
    task->SetAuthCallback(base::Bind(&LumoraProtocolTaskTest::OnSend, base::Unretained(this)));
    task->Start();
  }
  void OnSend() { ++sends_; }
  void OnDone(Task*, int error) { errors_.push_back(error); }

  base::MessageLoop loop_;
  base::ScopedMockTimeMessageLoopTaskRunner mock_;
  scoped_refptr<ScriptedSession> session_;
  qdxcgi::QdxResponseHead request_;
  int sends_ = 0;
  std::vector<int> errors_;
};

TEST_F(LumoraProtocolTaskTest, AGoodReplySucceedsAndKeepsTheTail) {
  scoped_refptr<Task> task = new Task(request_, 7, "ok");
  Launch(task.get());
  ASSERT_EQ(1, sends_);
  EXPECT_EQ("https", task->CreateUrl().substr(0, 5));
  EXPECT_FALSE(task->GetRequestBody().empty());
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(0), OkBody()), 200);
  EXPECT_EQ(std::vector<int>{0}, errors_);
  EXPECT_EQ("tail", task->response_tail());
  EXPECT_EQ(1234u, task->info()->login_keys.vid());
}

TEST_F(LumoraProtocolTaskTest, ReplyTable) {
  struct Case {
    const char* what;
    qdxcgi::QdxRspHead head;
    ProtocolTask::HeaderList headers;
    int error;
    std::vector<int> cancels;
  } cases[] = {
      {"kicked out", Head(-11002), {}, -11002, {TaskLoginSession::CANCEL_KICKED_OUT}},
      {"kicked elsewhere", Head(-11004), {}, -11004, {TaskLoginSession::CANCEL_KICKED_OUT}},
      {"device bound", Head(0, -18020002), {}, -18020002, {TaskLoginSession::CANCEL_DEVICE_BOUND_ELSEWHERE}},
      {"device forbidden", Head(0, -18020001), {}, -18020001, {TaskLoginSession::CANCEL_DEVICE_FORBIDDEN}},
      {"device cleared", Head(0, -18020000), {}, -18020000, {TaskLoginSession::CANCEL_DEVICE_CLEARED}},
      {"other code", Head(-5), {}, -5, {}},
      {"error header", Head(0), {{"Error-Code", "-1234"}, {"Error-Msg", "bad"}}, -1234, {}},
      {"lower-case header", Head(0), {{"error-code", "77"}}, 77, {}},
      {"longer header name", Head(0), {{"Error-CodeX", "78"}}, 78, {}},
      {"zero error header", Head(0), {{"Error-Code", "0"}, {"Error-Msg", "fine"}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplaceSession(new ScriptedSession());
    errors_.clear();
    sends_ = 0;
    scoped_refptr<Task> task = new Task(request_, 7, "table");
    Launch(task.get());
    task->OnResponse(network::PROTOCOL_ERROR_OK, c.headers, Reply(c.head, OkBody()), 200);
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(10));
    EXPECT_EQ(std::vector<int>{c.error}, errors_);
    EXPECT_EQ(c.cancels, session_->cancels);
    EXPECT_EQ(1, sends_) << "never retried";
  }
}

TEST_F(LumoraProtocolTaskTest, LoginExpiredRefreshesKeysOnceThenFails) {
  scoped_refptr<Task> task = new Task(request_, 7, "expired");
  Launch(task.get());
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(-401), ""), 200);
  EXPECT_EQ(2, sends_);
  EXPECT_TRUE(errors_.empty());
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(-401), ""), 200);
  EXPECT_EQ(2, sends_);
  EXPECT_EQ(std::vector<int>{100}, errors_) << "the expiry records no code";
  EXPECT_EQ((std::vector<bool>{false, true}), session_->force_flags);
}

TEST_F(LumoraProtocolTaskTest, LoginExpiredThenSuccess) {
  scoped_refptr<Task> task = new Task(request_, 7, "expired_once");
  Launch(task.get());
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(-11001), ""), 200);
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(0), OkBody()), 200);
  EXPECT_EQ(std::vector<int>{0}, errors_);
}

TEST_F(LumoraProtocolTaskTest, BadRepliesFailWithoutRetry) {
  qdxcgi::QdxRspHead compressed = Head(0);
  compressed.set_is_compress(true);
  // A reply that does not decipher records no code (100), so its owner
  // tells it from a failed HTTP status (10).
  const struct {
    const char* what;
    std::string reply;
    int error;
  } cases[] = {
      {"not framed", "garbage that is not a packet", 100},
      {"does not inflate", Reply(compressed, "not zlib"), network::PROTOCOL_ERROR_BAD_RESPONSE},
      {"does not parse", Reply(Head(0), std::string("\xff\xff\xff", 3)),
       network::PROTOCOL_ERROR_BAD_RESPONSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    sends_ = 0;
    scoped_refptr<Task> task = new Task(request_, 7, "bad");
    Launch(task.get());
    task->OnResponse(network::PROTOCOL_ERROR_OK, {}, c.reply, 200);
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(10));
    ASSERT_EQ(1u, errors_.size());
    EXPECT_EQ(c.error, errors_[0]);
    EXPECT_EQ(1, sends_);
  }
}

// An answer that is no packet is logged as a body: its kind, its length
// and what of its structure is harmless; no value of it shows but a code
// under a status name.
TEST_F(LumoraProtocolTaskTest, AnAnswerThatIsNoPacketIsMaskedBeforeItIsCut) {
  struct Case {
    const char* reply;
    const char* shown;
  } cases[] = {
      {"https://u:SECRETPASSWORD@h.example/page denied", " resp: text, 46 bytes"},
      {"password=SECRETPASSWORD&next=1", " resp: form, 30 bytes: password=<14 bytes>&next=<1 bytes>"},
      {"{\"token\":\"SECRETPASSWORD\"}", " resp: JSON, 26 bytes: {\"token\":<string 14>}"},
      {"{\"error\":\"decrypt_failed\",\"sig\":\"SECRETPASSWORD\"}",
       " resp: JSON, 49 bytes: {\"error\":<string 14>,\"sig\":<string 14>}"},
      {"{\"error\":\"invalid_grant\",\"sig\":\"SECRETPASSWORD\"}",
       " resp: JSON, 48 bytes: {\"error\":\"invalid_grant\",\"sig\":<string 14>}"},
      {"\x01\x02SECRETPASSWORD", " resp: binary, 16 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    errors_.clear();
    ScopedLogCapture log;
    scoped_refptr<Task> task = new Task(request_, 7, "unframed");
    Launch(task.get());
    task->OnResponse(network::PROTOCOL_ERROR_OK, {}, c.reply, 200);
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(10));
    EXPECT_EQ(std::vector<int>{100}, errors_);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.shown));
    for (const ScopedLogCapture::Line& line : log.lines()) {
      EXPECT_EQ(std::string::npos, line.message.find("SECRET")) << line.message;
    }
  }
}

// A task waiting for its keys may be answered by its pool first (12, as
// its sender or the pool closes); the keys, or the news that none will come,
// arrive after it has ended and change nothing: no send, no second end, no
// error line. One still waiting when its keys fail ends once, as before.
TEST_F(LumoraProtocolTaskTest, KeysThatComeAfterTheTaskEndedAreNotUsed) {
  struct Case {
    const char* what;
    bool answered_first;
    bool keys_complete;
  } cases[] = {
      {"answered 12, then keys", true, true},
      {"answered 12, then no keys", true, false},
      {"still waiting, then no keys", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scoped_refptr<ScriptedSession> session = new ScriptedSession();
    session->hold = true;
    session->complete = c.keys_complete;
    ReplaceSession(session);
    errors_.clear();
    sends_ = 0;
    ScopedLogCapture log;
    scoped_refptr<Task> task = new Task(request_, 7, "waiting");
    Launch(task.get());
    ASSERT_FALSE(session->held.is_null());
    if (c.answered_first) {
      // As the pool answers a request it gives up.
      task->MarkGivenUpByDispatcher();
      task->OnResponse(network::PROTOCOL_ERROR_CANCELLED, {}, std::string(), 0);
      EXPECT_EQ(1u, errors_.size());
    }
    session->AnswerHeld();
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(5));
    EXPECT_EQ(0, sends_);
    EXPECT_EQ(1u, errors_.size());
    EXPECT_FALSE(log.Contains(logging::LOG_ERROR, "already finished"));
    EXPECT_EQ(c.answered_first, log.Contains(logging::LOG_WARNING, "ended while it waited for its keys"));
    EXPECT_EQ(!c.answered_first, log.Contains(logging::LOG_ERROR, "login keys incomplete"));
  }
}

TEST_F(LumoraProtocolTaskTest, APacketThatCannotBeBuiltFailsUnsentAndUnretried) {
  session_->hkey = "short";  // no AES key can be made of it
  scoped_refptr<Task> task = new Task(request_, 7, "unbuildable");
  Launch(task.get());
  mock_->FastForwardBy(base::TimeDelta::FromMinutes(5));
  EXPECT_EQ(0, sends_);
  ASSERT_EQ(1u, errors_.size());
  EXPECT_NE(0, errors_[0]);
  EXPECT_TRUE(task->GetRequestBody().empty());
}

TEST_F(LumoraProtocolTaskTest, IncompleteKeysFailWithError100) {
  session_->complete = false;
  scoped_refptr<Task> task = new Task(request_, 7, "nokeys");
  Launch(task.get());
  EXPECT_EQ(0, sends_);
  EXPECT_EQ(std::vector<int>{100}, errors_);
}

TEST_F(LumoraProtocolTaskTest, RetriesGrowQuadraticallyAndStopAfterTen) {
  ScopedLogCapture log;
  scoped_refptr<Task> task = new SizedTask(request_, 4999);
  Launch(task.get());
  for (int retry = 1; retry <= 10; ++retry) {
    task->OnResponse(network::PROTOCOL_ERROR_TIMEOUT, {}, "", 0);
    const int64_t delay = int64_t{retry} * retry * 300;
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(delay - 1));
    EXPECT_EQ(retry, sends_) << "retry " << retry << " early";
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
    EXPECT_EQ(retry + 1, sends_) << "retry " << retry;
  }
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, ", 10, delay 30000"));
  task->OnResponse(network::PROTOCOL_ERROR_TIMEOUT, {}, "", 0);
  mock_->FastForwardBy(base::TimeDelta::FromMinutes(5));
  EXPECT_EQ(11, sends_);
  EXPECT_EQ(std::vector<int>{network::PROTOCOL_ERROR_TIMEOUT}, errors_);
}

TEST_F(LumoraProtocolTaskTest, A5000BytePacketIsNeverRetried) {
  scoped_refptr<Task> task = new SizedTask(request_, 5000);
  Launch(task.get());
  task->OnResponse(network::PROTOCOL_ERROR_TIMEOUT, {}, "", 0);
  mock_->FastForwardBy(base::TimeDelta::FromMinutes(1));
  EXPECT_EQ(1, sends_);
  EXPECT_EQ(std::vector<int>{network::PROTOCOL_ERROR_TIMEOUT}, errors_);
}

TEST_F(LumoraProtocolTaskTest, ACancelledTaskIsNotRetried) {
  scoped_refptr<Task> task = new SizedTask(request_, 100);
  Launch(task.get());
  task->Cancel();
  task->OnResponse(network::PROTOCOL_ERROR_CANCELLED, {}, "", 0);
  mock_->FastForwardBy(base::TimeDelta::FromMinutes(5));
  EXPECT_EQ(1, sends_);
  EXPECT_EQ(std::vector<int>{network::PROTOCOL_ERROR_CANCELLED}, errors_);
}

// Code 12 comes from a long link that reset as well as from a dispatcher
// that closed; only the dispatcher's own give-up ends the task at once.
TEST_F(LumoraProtocolTaskTest, ACancelIsRetriedUnlessItsDispatcherGaveTheTaskUp) {
  const struct {
    const char* what;
    bool given_up;
    int sends;
  } cases[] = {
      {"a link that reset", false, 2},
      {"a dispatcher that closed", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sends_ = 0;
    errors_.clear();
    scoped_refptr<Task> task = new SizedTask(request_, 100);
    Launch(task.get());
    if (c.given_up)
      task->MarkGivenUpByDispatcher();
    task->OnResponse(network::PROTOCOL_ERROR_CANCELLED, {}, "", 0);
    mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(300));
    EXPECT_EQ(c.sends, sends_);
    EXPECT_EQ(c.given_up ? std::vector<int>{network::PROTOCOL_ERROR_CANCELLED} : std::vector<int>{}, errors_);
    EXPECT_EQ(c.sends - 1, task->retry_count());
    task->Cancel();
    task->OnResponse(network::PROTOCOL_ERROR_CANCELLED, {}, "", 0);
    mock_->FastForwardBy(base::TimeDelta::FromMinutes(5));
    EXPECT_EQ(1u, errors_.size()) << "the owner hears once";
  }
}

// Records what the statistics report.
class CountingReporter final : public CgiStatisticsReporter {
 public:
  void LogOfflineKV(int id, const std::string& key, int64_t) override {
    kv.push_back(std::to_string(id) + " " + key);
  }
  void LogImmediatelyWithPlatform(const Immediate& report) override {
    immediate.push_back(report.key + " " + std::to_string(report.count));
  }
  void LogOfflineOSS(int, const std::string&, const std::string& text) override {
    failure_lines.push_back(text);
  }
  std::vector<std::string> kv;
  std::vector<std::string> immediate;
  std::vector<std::string> failure_lines;
};

TEST_F(LumoraProtocolTaskTest, SendsFeedTheStatisticsAndTheProcessWideHook) {
  CountingReporter reporter;
  CgiStatistics::GetInstance()->Flush();
  CgiStatistics::GetInstance()->SetReporter(&reporter);
  std::vector<int> hooked;
  SimpleProtocolTask_RespErrCodeHander::GetInstance()->SetCallback(
      base::Bind([](std::vector<int>* codes, network::ProtocolErrorCode code) { codes->push_back(code); },
                 &hooked));

  scoped_refptr<Task> task = new SizedTask(request_, 100);
  Launch(task.get());
  task->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_CURL);
  task->OnResponse(network::PROTOCOL_ERROR_TIMEOUT, {}, "", 0);
  mock_->FastForwardBy(base::TimeDelta::FromMilliseconds(300));
  ASSERT_EQ(2, sends_);
  task->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_CURL);
  task->OnResponse(network::PROTOCOL_ERROR_OK, {}, Reply(Head(0), OkBody()), 200);
  EXPECT_EQ(std::vector<int>{0}, errors_);

  scoped_refptr<Task> garbled = new Task(request_, 7, "garbled");
  Launch(garbled.get());
  garbled->set_send_channel(LumoraProtocolTask::SEND_CHANNEL_CURL);
  garbled->OnResponse(network::PROTOCOL_ERROR_OK, {}, "garbage", 200);

  EXPECT_EQ((std::vector<int>{network::PROTOCOL_ERROR_TIMEOUT, 0, 0}), hooked);
  EXPECT_EQ((std::vector<std::string>{"78502570 cli_cgi_net_failed", "78502571 cli_cgi_retry_succ",
                                      "78502210 Data_Format_Fail"}),
            reporter.kv);
  CgiStatistics::GetInstance()->Flush();
  EXPECT_EQ(std::vector<std::string>{"HTTP_task_succ 2"}, reporter.immediate)
      << "both finished sends are recorded on their channel";
  SimpleProtocolTask_RespErrCodeHander::GetInstance()->SetCallback(
      SimpleProtocolTask_RespErrCodeHander::Callback());
  CgiStatistics::GetInstance()->SetReporter(nullptr);
}

TEST_F(LumoraProtocolTaskTest, HttpStatusErrorIsNotRetried) {
  scoped_refptr<Task> task = new SizedTask(request_, 100);
  Launch(task.get());
  task->OnResponse(network::PROTOCOL_ERROR_BAD_RESPONSE, {}, "", 404);
  mock_->FastForwardBy(base::TimeDelta::FromMinutes(1));
  EXPECT_EQ(1, sends_);
  EXPECT_EQ(std::vector<int>{10}, errors_);
}

TEST_F(LumoraProtocolTaskTest, ForcedNewConnectionDropsKeepAlive) {
  scoped_refptr<Task> task = new Task(request_, 7, "fresh");
  const ProtocolTask::HeaderList normal = task->CreateHttpHeaders();
  task->set_force_new_connection(true);
  const ProtocolTask::HeaderList fresh = task->CreateHttpHeaders();
  EXPECT_EQ(normal.size(), fresh.size() + 1);
  for (const auto& header : fresh)
    EXPECT_NE("Connection", header.first);
}

TEST_F(LumoraProtocolTaskTest, CgisStayOnHttpsWhateverTheSwitch) {
  scoped_refptr<Task> task = new Task(request_, 7, "scheme");
  network::SetHttpsSwitch(false);
  EXPECT_EQ("https://", task->CreateUrl().substr(0, 8));
  EXPECT_FALSE(task->CanUseHttp2());
  network::SetHttpsSwitch(true);
  EXPECT_TRUE(task->CanUseHttp2());
}

// Thread 0 is the test thread here, with its own bus.
class NoticeRecorder final : public content::NotificationObserver {
 public:
  NoticeRecorder() {
    for (int type : {100, 124, 127})
      registrations_.Add(this, type, content::NotificationService::AllSources());
  }
  void Observe(int type, const content::NotificationSource&,
               const content::NotificationDetails& details) override {
    types.push_back(type);
    if (type == 100)
      notice_ids.push_back(*content::Details<uint64_t>(details).ptr());
    if (type == 127)
      texts.push_back(*content::Details<std::string>(details).ptr());
  }
  std::vector<int> types;
  std::vector<uint64_t> notice_ids;
  std::vector<std::string> texts;

 private:
  NotificationRegistrationList registrations_;
};

TEST_F(LumoraProtocolTaskTest, NoticesGoToThreadZero) {
  content::NotificationServiceImpl bus;
  LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
  NoticeRecorder recorder;
  const struct {
    const char* what;
    qdxcgi::QdxRspHead head;
    ProtocolTask::HeaderList headers;
    std::vector<int> types;
    std::vector<uint64_t> notice_ids;
  } cases[] = {
      {"header notice beats the head's", [] { auto h = Head(0); h.set_noticeid(5); return h; }(),
       {{"noticeid", "9"}}, {100}, {9}},
      {"head notice", [] { auto h = Head(0); h.set_noticeid(5); return h; }(), {}, {100}, {5}},
      {"anti-spam ban", Head(-18000093), {}, {127}, {}},
      {"token refresh", Head(-18000088), {}, {124}, {}},
      {"no notice", Head(0), {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.types.clear();
    recorder.notice_ids.clear();
    scoped_refptr<Task> task = new Task(request_, 7, "notice");
    Launch(task.get());
    task->OnResponse(network::PROTOCOL_ERROR_OK, c.headers, Reply(c.head, OkBody()), 200);
    EXPECT_TRUE(recorder.types.empty()) << "posted, not sent inline";
    mock_->RunUntilIdle();
    EXPECT_EQ(c.types, recorder.types);
    EXPECT_EQ(c.notice_ids, recorder.notice_ids);
  }
  EXPECT_EQ(std::vector<std::string>{"msg"}, recorder.texts);
  LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
}

TEST(SimpleProtocolTask2Test, AsyncCallbackRunsOnTheCreatingThreadOnce) {
  base::MessageLoop loop;
  qdxcgi::QdxResponseHead request;
  using AsyncTask =
      protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsAsync>;
  scoped_refptr<AsyncTask> task = new AsyncTask(request, 7, "async");
  int calls = 0;
  task->SetCompletionCallback(base::Bind([](int* calls, AsyncTask*, int) { ++*calls; }, &calls));
  task->DoCallback(false);
  task->DoCallback(false);
  EXPECT_EQ(0, calls) << "posted, not run inline";
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, calls);
}

}  // namespace
