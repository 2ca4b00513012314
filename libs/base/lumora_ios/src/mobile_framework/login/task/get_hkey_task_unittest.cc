#include "login/task/get_hkey_task.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/qdxauthdef.pb.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/login_foreground_flag.h"
#include "login/login_util.h"
#include "network/http_mock_connection.h"
#include "protocol/http2/http2_task.h"
#include "protocol/task/login_cgi_test_util.h"

namespace lumora {
namespace login {
namespace get_hkey_task_unittest {
namespace {

const char kSk2[] = "fedcba9876543210";

lumora::LoginKeys Keys() {
  lumora::LoginKeys keys;
  keys.set_vid(5150);
  keys.set_sk2(kSk2);
  keys.set_st("st-bytes");
  keys.set_hkey("old-hkey");
  keys.set_device_id("device-9");
  keys.set_ipad_login_self(true);
  keys.set_soc_version(3);
  return keys;
}

// What one send put on the wire.
struct Sent {
  std::string url;
  ProtocolTask::HeaderList headers;
  qdxcgi::QdxReqHead head;
  std::string packet;
  jvkauth::LoginReq req;
  jvkauth::LoginReqPlain plain;

  std::string Header(const std::string& name) const {
    for (const auto& header : headers) {
      if (header.first == name)
        return header.second;
    }
    return "<none>";
  }
};

uint32_t BigEndian32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Holds each scheduled task and its completion instead of sending; reads
// the request the task would send.
class ScriptedDispatcher final : public network::HttpCgiTaskDispatcher {
 public:
  ScriptedDispatcher() : HttpCgiTaskDispatcher(false, "login_probe", false, 1) {}
  void ScheduleTask(scoped_refptr<ProtocolTask> task,
                    const network::CgiResultCallback& callback) override {
    scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
    task->ConfigHttp2Task(send.get());
    Sent sent;
    sent.url = send->url;
    sent.headers = send->request_headers;
    sent.packet = send->request_body->GetContent();
    const std::string& p = sent.packet;
    if (p.size() >= 6 && p[0] == '\x1F') {
      const uint32_t head_len = BigEndian32At(p, 1);
      sent.head.ParseFromString(p.substr(5, head_len));
      sent.req.ParseFromString(p.substr(5 + head_len, sent.head.bodylen()));
      sent.plain.ParseFromString(test::Open(kSk2, sent.req.crypted_req()));
    }
    sends.push_back(sent);
    completion = callback;
  }
  // Answers the last send.
  void Answer(network::ProtocolErrorCode pec,
              const ProtocolTask::HeaderList& headers,
              const std::string& body) {
    network::CgiResultCallback done = completion;
    completion.Reset();
    done.Run(pec, headers, body);
  }

  std::vector<Sent> sends;
  network::CgiResultCallback completion;

 private:
  ~ScriptedDispatcher() override = default;
};

struct Outcome {
  int calls = 0;
  LoginError error;
  lumora::LoginKeys keys;
};

void Record(Outcome* outcome, const LoginError& error, const lumora::LoginKeys& keys) {
  ++outcome->calls;
  outcome->error = error;
  outcome->keys = keys;
}

// A plainly framed reply holding |rsp|.
std::string ReplyWith(const jvkauth::LoginRsp& rsp, int32_t rsp_code = 0) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(rsp_code);
  head.set_error_msg("head says no");
  head.set_rsp_code_detail_type(rsp_code ? 4 : 0);
  return test::FrameReply(head, rsp.SerializeAsString(), "", "");
}

jvkauth::LoginRsp GoodRsp(uint32_t rnum, uint32_t soc_version = 0, bool need_soc = false) {
  jvkauth::LoginRspPlain plain;
  plain.set_rnum(rnum);
  plain.set_hkey("new-hkey");
  plain.set_ttl(3600);
  jvkauth::LoginRsp rsp;
  rsp.mutable_data()->set_crypted_rsp(test::Seal(kSk2, plain.SerializeAsString()));
  rsp.mutable_data()->set_soc_version(soc_version);
  rsp.mutable_data()->set_b_need_pop_soc(need_soc);
  return rsp;
}

class GetHkeyTaskTest : public testing::Test {
 protected:
  GetHkeyTaskTest() : dispatcher_(new ScriptedDispatcher()) {}
  ~GetHkeyTaskTest() override {
    // An unanswered send's callback holds the task, which holds the
    // dispatcher.
    dispatcher_->completion.Reset();
    // The dispatcher is deleted on client thread 7: this thread, for that.
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    dispatcher_ = nullptr;
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
    SetLoginForegroundFlag(true);
  }

  scoped_refptr<GetHkeyTask> Start(const lumora::LoginKeys& keys, bool login_or_renew) {
    scoped_refptr<GetHkeyTask> task =
        new GetHkeyTask("sign", 11, 12, "alice", "tok", "", "a@example.test", keys,
                        login_or_renew, dispatcher_, base::Bind(&Record, &outcome_));
    task->Start();
    return task;
  }

  base::MessageLoop loop_;
  scoped_refptr<ScriptedDispatcher> dispatcher_;
  Outcome outcome_;
};

TEST_F(GetHkeyTaskTest, TheRequestNamesTheCgiAndSealsItsPlainPart) {
  scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
  ASSERT_EQ(1u, dispatcher_->sends.size());
  const Sent& sent = dispatcher_->sends[0];
  EXPECT_NE(std::string::npos, sent.url.find("/cgi-bin/unkey?inputf=pb&outputf=pb"));
  EXPECT_EQ(0u, sent.url.find("https://"));
  EXPECT_EQ("get_hkey", sent.Header("cgi_name"));
  EXPECT_EQ("5150", sent.Header("uin"));
  EXPECT_NE("<none>", sent.Header("HeadHex"));
  EXPECT_EQ('\x1F', sent.packet.back()) << "the outer packet is not enciphered";
  EXPECT_EQ(10u, sent.head.cmd());
  EXPECT_EQ("device-9", sent.head.deviceid());

  EXPECT_EQ(5150u, sent.req.vid());
  EXPECT_EQ("st-bytes", sent.req.st());
  EXPECT_EQ("alice", sent.req.name());
  EXPECT_EQ("tok", sent.req.token());
  EXPECT_FALSE(sent.req.has_outlook());
  EXPECT_EQ(1u, sent.req.login_or_renew());
  EXPECT_EQ("device-9", sent.req.guid());
  EXPECT_TRUE(sent.req.is_ipad_login_self());
  EXPECT_TRUE(sent.req.is_front());
  EXPECT_EQ(11u, sent.req.key_id());
  EXPECT_EQ(12u, sent.req.alg_id());
  EXPECT_EQ("sign", sent.req.data_sign());
  EXPECT_EQ("a@example.test", sent.req.user_def_email_addr());

  ASSERT_TRUE(sent.plain.has_rnum()) << "crypted_req opens under sk2";
  EXPECT_EQ(task->rnum(), sent.plain.rnum());
  EXPECT_EQ("device-9", sent.plain.deviceid());
  EXPECT_EQ(1u, sent.plain.slave_app_id());
  EXPECT_FALSE(sent.plain.has_token());
  EXPECT_EQ("6", sent.plain.cli_info().app_id());
  EXPECT_EQ(5150u, sent.plain.cli_info().vid());
  EXPECT_EQ("127.0.0.1", sent.plain.cli_info().cli_ip());
  EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_MAC, sent.plain.cli_info().dev_type());
  EXPECT_TRUE(task->IsRetryDisabled());
  EXPECT_EQ(-1, task->GetRetryDelay());
}

TEST_F(GetHkeyTaskTest, ARenewalLeavesTheUserLoginFieldsOut) {
  SetLoginForegroundFlag(false);
  Start(Keys(), false);
  ASSERT_EQ(1u, dispatcher_->sends.size());
  const jvkauth::LoginReq& req = dispatcher_->sends[0].req;
  EXPECT_EQ(0u, req.login_or_renew());
  EXPECT_FALSE(req.has_key_id());
  EXPECT_FALSE(req.has_alg_id());
  EXPECT_FALSE(req.has_data_sign());
  EXPECT_FALSE(req.has_user_def_email_addr());
  EXPECT_FALSE(req.is_front());
}

TEST_F(GetHkeyTaskTest, RandomNumbersDifferBetweenRequests) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < 4; ++i)
    seen.push_back(Start(Keys(), false)->rnum());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen.end(), std::unique(seen.begin(), seen.end()));
}

TEST_F(GetHkeyTaskTest, WithoutADeviceIdTheGuidIsTheMachines) {
  base::ScopedTempDir app_data;
  ASSERT_TRUE(app_data.CreateUniqueTempDir());
  ASSERT_TRUE(base::PathService::Override(base::DIR_APP_DATA, app_data.GetPath()));
  LoginUtil::ResetDeviceIdForTesting();
  lumora::LoginKeys keys = Keys();
  keys.clear_device_id();
  Start(keys, false);
  ASSERT_EQ(1u, dispatcher_->sends.size());
  const Sent& sent = dispatcher_->sends[0];
  EXPECT_TRUE(sent.plain.deviceid().empty());
  EXPECT_EQ(LoginUtil::GetDeviceID(std::string()), sent.req.guid());
  EXPECT_EQ(36u, sent.req.guid().size());
  LoginUtil::ResetDeviceIdForTesting();
  base::PathService::RemoveOverride(base::DIR_APP_DATA);
}

TEST_F(GetHkeyTaskTest, ASuccessRenewsHkeyAndTtl) {
  scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
  const int64_t before = static_cast<int64_t>(time(nullptr));
  dispatcher_->Answer(network::PROTOCOL_ERROR_OK, {}, ReplyWith(GoodRsp(task->rnum() + 1)));
  ASSERT_EQ(1, outcome_.calls);
  EXPECT_EQ(0, outcome_.error.pec);
  EXPECT_EQ("new-hkey", outcome_.keys.hkey());
  EXPECT_EQ(3600, outcome_.keys.ttl());
  EXPECT_GE(outcome_.keys.login_timestamp(), before);
  EXPECT_EQ(kSk2, outcome_.keys.sk2());
}

TEST_F(GetHkeyTaskTest, SocVersionMovesOnlyForward) {
  const struct {
    uint32_t reply_version;
    bool reply_need;
    uint32_t version;
    bool need;
  } cases[] = {{3, true, 3, false}, {2, true, 3, false}, {4, true, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply_version);
    outcome_ = Outcome();
    scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
    dispatcher_->Answer(network::PROTOCOL_ERROR_OK, {},
                        ReplyWith(GoodRsp(task->rnum() + 1, c.reply_version, c.reply_need)));
    EXPECT_EQ(c.version, outcome_.keys.soc_version());
    EXPECT_EQ(c.need, outcome_.keys.b_need_pop_soc());
  }
}

// (pec, error_code) of every kind of reply; failures keep the keys.
TEST_F(GetHkeyTaskTest, ReplyTable) {
  const uint32_t kEcho = 0;  // replaced by rnum + 1 where marked
  jvkauth::LoginRsp refused;
  refused.mutable_result()->set_errcode(-200001);
  refused.mutable_result()->set_message("locked");
  jvkauth::LoginRsp empty_crypted = GoodRsp(kEcho);
  empty_crypted.mutable_data()->clear_crypted_rsp();
  jvkauth::LoginRsp wrong_key = GoodRsp(kEcho);
  wrong_key.mutable_data()->set_crypted_rsp(test::Seal("0000000000000000", "whatever"));
  jvkauth::LoginRsp not_plain = GoodRsp(kEcho);
  not_plain.mutable_data()->set_crypted_rsp(test::Seal(kSk2, std::string("\xff\xff\xff", 3)));

  const struct {
    const char* what;
    network::ProtocolErrorCode transport;
    ProtocolTask::HeaderList headers;
    std::string body;
    int32_t pec;
    int32_t code;
  } cases[] = {
      {"transport failure", network::PROTOCOL_ERROR_CONNECT_FAILED, {}, "", 11, 999},
      {"empty reply", network::PROTOCOL_ERROR_OK, {}, "", 100, 1909},
      {"header -300003", network::PROTOCOL_ERROR_OK, {{"Error-Code", "-300003"}}, "x", 3003, -300003},
      {"header -2006", network::PROTOCOL_ERROR_OK, {{"Error-Code", "-2006"}}, "x", 4, -2006},
      {"header -2007", network::PROTOCOL_ERROR_OK, {{"Error-Code", "-2007"}}, "x", 14, -2007},
      {"header other", network::PROTOCOL_ERROR_OK, {{"Error-Code", "-1"}}, "x", 13, -1},
      {"head -300005", network::PROTOCOL_ERROR_OK, {}, ReplyWith(GoodRsp(kEcho), -300005), 13, -300005},
      {"head -11003", network::PROTOCOL_ERROR_OK, {}, ReplyWith(GoodRsp(kEcho), -11003), 13, -11003},
      {"head -18020002", network::PROTOCOL_ERROR_OK, {}, ReplyWith(GoodRsp(kEcho), -18020002),
       18020002, -18020002},
      {"not a packet", network::PROTOCOL_ERROR_OK, {}, "garbage", 100, -10005},
      {"reply does not parse", network::PROTOCOL_ERROR_OK, {},
       test::FrameReply(qdxcgi::QdxRspHead(), std::string("\xff\xff\xff", 3), "", ""), 13, 2909},
      {"result refused", network::PROTOCOL_ERROR_OK, {}, ReplyWith(refused), 4000, -200001},
      {"no crypted_rsp", network::PROTOCOL_ERROR_OK, {}, ReplyWith(empty_crypted), 13, 0},
      {"crypted_rsp under another key", network::PROTOCOL_ERROR_OK, {}, ReplyWith(wrong_key), 13, -8},
      {"plain reply does not parse", network::PROTOCOL_ERROR_OK, {}, ReplyWith(not_plain), 13, 0},
      {"rnum echoed without +1", network::PROTOCOL_ERROR_OK, {}, "echo", 13, 0},
      {"rnum echoed +1", network::PROTOCOL_ERROR_OK, {}, "echo+1", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    outcome_ = Outcome();
    scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
    std::string body = c.body;
    if (body == "echo")
      body = ReplyWith(GoodRsp(task->rnum()));
    if (body == "echo+1")
      body = ReplyWith(GoodRsp(task->rnum() + 1));
    dispatcher_->Answer(c.transport, c.headers, body);
    ASSERT_EQ(1, outcome_.calls);
    EXPECT_EQ(c.pec, outcome_.error.pec);
    if (c.code == -8) {
      EXPECT_TRUE(outcome_.error.error_code == -8 || outcome_.error.error_code == -6);
    } else {
      EXPECT_EQ(c.code, outcome_.error.error_code);
    }
    if (c.pec != 0) {
      EXPECT_EQ("old-hkey", outcome_.keys.hkey()) << "keys only change on success";
    }
  }
}

TEST_F(GetHkeyTaskTest, RefusalsCarryTheirMessageAndDetail) {
  scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
  dispatcher_->Answer(network::PROTOCOL_ERROR_OK, {}, ReplyWith(GoodRsp(0), -18020001));
  EXPECT_EQ(18020001, outcome_.error.pec);
  EXPECT_EQ("head says no", outcome_.error.error_msg);
  EXPECT_EQ(4, outcome_.error.detail_type);
}

TEST_F(GetHkeyTaskTest, AnUnsealableRequestFailsUnsent) {
  ScopedLogCapture log;
  lumora::LoginKeys keys = Keys();
  keys.set_sk2("short");
  Start(keys, true);
  EXPECT_TRUE(dispatcher_->sends.empty());
  ASSERT_EQ(1, outcome_.calls);
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(-2, outcome_.error.error_code);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "GetHkeyTask prepare data AuthAesEncrypt failed! ret: -2"));
}

// The head carries the device id; the log line about it only its length.
TEST_F(GetHkeyTaskTest, TheDeviceIdStaysOutOfTheLog) {
  ScopedLogCapture log;
  scoped_refptr<GetHkeyTask> task = Start(Keys(), true);
  ASSERT_EQ(1u, dispatcher_->sends.size());
  ASSERT_EQ("device-9", dispatcher_->sends[0].head.deviceid());
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "devid size 8"));
  for (const ScopedLogCapture::Line& line : log.lines())
    EXPECT_EQ(std::string::npos, line.message.find("device-9")) << line.message;
}

TEST_F(GetHkeyTaskTest, WithoutADispatcherTheTaskFails) {
  scoped_refptr<GetHkeyTask> task =
      new GetHkeyTask("sign", 11, 12, "alice", "tok", "", "", Keys(), true, nullptr,
                      base::Bind(&Record, &outcome_));
  task->Start();
  ASSERT_EQ(1, outcome_.calls);
  EXPECT_EQ(100, outcome_.error.pec);
  EXPECT_EQ(1909, outcome_.error.error_code);
}

TEST(LoginTaskTest, MapLoginErrorCodeTable) {
  const struct {
    int32_t rsp_code;
    int32_t pec;
  } cases[] = {
      {-18030001, 3008}, {-18030000, 3007}, {-18020003, 3000}, {-18020002, 18020002},
      {-18020001, 18020001}, {-13000002, 3009}, {-600006, 1001}, {-600005, 1000},
      {-600004, 1002}, {-200003, 4002}, {-200002, 4001}, {-200001, 4000}, {-12010, 2009},
      {-12005, 2004}, {-12001, 2000}, {-12000, 100}, {-11015, 2010}, {-11012, 16},
      {-11011, 15}, {-2009, 14}, {-300006, 3006}, {-300004, 3004}, {-300003, 3003},
      {-300002, 3002}, {-300001, 3001}, {-300005, 13}, {-11003, 13}, {-12011, 13}, {0, 13},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.pec, LoginTask::MapLoginErrorCode(c.rsp_code)) << c.rsp_code;
}

// A login task that sends its request bare.
class BareTask final : public LoginTask {
 public:
  explicit BareTask(const NextStep& next)
      : LoginTask("bare_cgi", Keys(), /*encrypt=*/false, Callback(), nullptr), next_(next) {
    info()->cgi_path = "bare_path";
    info()->request.reset(new qdxcgi::QdxResponseHead());
    static_cast<qdxcgi::QdxResponseHead*>(info()->request.get())->set_message("plain question");
    info()->response.reset(new qdxcgi::QdxResponseHead());
  }
  void DoCommand() override {}
  void DoCallback(bool) override {}
  void Answer(const std::string& body) {
    OnHandlerCallback(next_, network::PROTOCOL_ERROR_OK, {}, body);
  }

 private:
  ~BareTask() override = default;
  NextStep next_;
};

TEST(LoginTaskTest, WithoutEncryptionRequestAndReplyAreBare) {
  base::MessageLoop loop;
  LoginError seen(-1, -1);
  std::string answer;
  scoped_refptr<BareTask> task = new BareTask(base::Bind(
      [](LoginError* seen, std::string* answer, const LoginError& error,
         google::protobuf::Message*, google::protobuf::Message* response) {
        *seen = error;
        *answer = static_cast<qdxcgi::QdxResponseHead*>(response)->message();
      },
      &seen, &answer));
  scoped_refptr<http2::Http2Task> send = new http2::Http2Task();
  task->ConfigHttp2Task(send.get());
  qdxcgi::QdxResponseHead sent;
  ASSERT_TRUE(sent.ParseFromString(send->request_body->GetContent()));
  EXPECT_EQ("plain question", sent.message());
  for (const auto& header : send->request_headers) {
    EXPECT_NE("HeadHex", header.first);
    EXPECT_NE("uin", header.first);
  }
  EXPECT_EQ("cgi_name", send->request_headers.back().first);
  EXPECT_EQ("bare_cgi", send->request_headers.back().second);
  EXPECT_NE(std::string::npos, send->url.find("/cgi-bin/bare_path?"));

  qdxcgi::QdxResponseHead reply;
  reply.set_message("plain answer");
  task->Answer(reply.SerializeAsString());
  EXPECT_EQ(0, seen.pec);
  EXPECT_EQ("plain answer", answer);
}

}  // namespace
}  // namespace get_hkey_task_unittest
}  // namespace login
}  // namespace lumora
