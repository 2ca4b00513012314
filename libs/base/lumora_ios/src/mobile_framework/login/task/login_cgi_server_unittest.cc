// The login layer's CGI tasks against the stand-in CGI server
// (tools/cgi_server) over TLS on loopback: protobuf tasks through the
// grand protocol, get_hkey on libcurl and the hand-made HTTP/1.1 pool. The
// server reads and answers them from its own Python code. The test thread
// is client thread 7.

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/task/get_hkey_task.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "profile/grand_login/grand_session.h"
#include "profile/grand_login/service/grand_protocol.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protobuf_task.h"

namespace login_cgi_server_unittest {
namespace {

using protocol::test::CgiServerLoopTest;
using protocol::test::CgiServerPeer;

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";
constexpr int32_t kProbeCmd = 9031;
constexpr uint64_t kGid = 777;

lumora::LoginKeys ServerKeys() {
  lumora::LoginKeys keys;
  keys.set_vid(kGid);
  keys.set_hkey(kHkey);
  keys.set_sk2(kSk2);
  keys.set_vid_token("grand-token");
  keys.set_device_id("device-1");
  return keys;
}

// The grand session core: the stand-in's keys at once; records renewals.
class KeyCore final : public EncryptKeyProvider {
 public:
  void GetEncryptKeys(bool renew, const KeysCallback& callback) override {
    renew_flags.push_back(renew);
    callback.Run(LoginError(), ServerKeys());
  }
  std::vector<bool> renew_flags;

 private:
  ~KeyCore() override = default;
};

class CoreSession final : public GrandSession {
 public:
  explicit CoreSession(scoped_refptr<KeyCore> core) : core_(core) {}
  EncryptKeyProvider* GetCore() override { return core_.get(); }

 private:
  ~CoreSession() override = default;
  scoped_refptr<KeyCore> core_;
};

class SessionContext final : public grandservice::GrandServiceContext {
 public:
  scoped_refptr<GrandSession> GetGrandSession() override { return session; }
  uint64_t GetGid() override { return 0; }
  const base::FilePath& GetProfilePath() override { return path_; }
  void UpdateBindHcvInfo(bool, const CPlx_Jvk::HcvInfo&) override {}
  void RestoreHcvExpiredFlag() override {}
  scoped_refptr<GrandSession> session;

 private:
  const base::FilePath path_{};
};

struct ProbeOutcome {
  int calls = 0;
  LoginError error;
  std::string echo;
};

void RecordProbe(ProbeOutcome* outcome,
                 const LoginError& error,
                 google::protobuf::Message*,
                 google::protobuf::Message* response) {
  ++outcome->calls;
  outcome->error = error;
  outcome->echo = static_cast<qdxcgi::QdxResponseHead*>(response)->message();
}

struct HkeyOutcome {
  int calls = 0;
  LoginError error;
  lumora::LoginKeys keys;
};

void RecordHkey(HkeyOutcome* outcome, const LoginError& error, const lumora::LoginKeys& keys) {
  ++outcome->calls;
  outcome->error = error;
  outcome->keys = keys;
}

class LoginCgiServerTest : public CgiServerLoopTest {
 protected:
  LoginCgiServerTest() : CgiServerLoopTest(kHkey, kSk2, false) {}

  static scoped_refptr<ProtobufTask> ProbeTask(int32_t case_id,
                                               const std::string& scenario,
                                               ProbeOutcome* outcome) {
    std::unique_ptr<qdxcgi::QdxResponseHead> request(new qdxcgi::QdxResponseHead());
    request->set_errcode(case_id);
    request->set_message(scenario);
    scoped_refptr<ProtobufTask> task = new ProtobufTask(
        "lumora_probe", "key", kProbeCmd, std::move(request),
        std::unique_ptr<google::protobuf::Message>(new qdxcgi::QdxResponseHead()));
    task->set_callback(base::Bind(&RecordProbe, outcome));
    return task;
  }

  base::ShadowingAtExitManager exit_manager_;
};

// Every answer of the reply table, as the stand-in gives it, to the
// (pec, error_code) the task's creator hears.
TEST_F(LoginCgiServerTest, GrandTasksReplyTable) {
  const struct {
    const char* scenario;
    int32_t pec;
    int32_t code;
    const char* message;
    size_t sends;
  } cases[] = {
      {"ok", 0, 0, "", 1},
      {"errcode=-600012", 1004, -600012, "wrapped refusal", 1},
      {"errcode=-600011", 1003, -600011, "wrapped refusal", 1},
      {"errcode=-200001", 4000, -200001, "wrapped refusal", 1},
      {"errcode=-2050", 8000, -2050, "wrapped refusal", 1},
      {"errcode=-2009", 5200, -2009, "wrapped refusal", 1},
      {"errcode=-2007", 14, -2007, "wrapped refusal", 1},
      {"errcode=-5", 100, -5, "wrapped refusal", 1},
      {"rsp_code=-600012", 1004, -600012, "head refusal", 1},
      {"rsp_code=-600011", 1003, -600011, "head refusal", 1},
      {"rsp_code=-9", 100, -9, "", 1},
      {"expired=-11001,1", 0, 0, "", 2},
      {"expired=-11002,2", 100, -11002, "", 2},
      {"expired=-11004,2", 100, -11004, "", 2},
      {"expired=-11003,1", 100, -11003, "", 1},
      {"header=-2009", 5200, -2009, "header refusal", 1},
      {"header=-2007", 14, -2007, "header refusal", 1},
      {"header=-77", 100, -77, "header refusal", 1},
      {"empty", 10, 1909, "", 1},
      {"status=500", 10, 999, "", 1},
      {"garbage", 100, -10005, "", 1},
      {"wrapper-garbage", 100, 2909, "", 1},
  };
  scoped_refptr<KeyCore> core = new KeyCore();
  SessionContext context;
  context.session = new CoreSession(core);
  GrandProtocol protocol(&context, 1);
  int32_t case_id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    ASSERT_TRUE(server_.Reset());
    core->renew_flags.clear();
    ProbeOutcome outcome;
    protocol.DoTask(ProbeTask(++case_id, c.scenario, &outcome));
    ASSERT_TRUE(network::test::PumpUntil([&outcome] { return outcome.calls > 0; }));
    EXPECT_EQ(c.pec, outcome.error.pec);
    EXPECT_EQ(c.code, outcome.error.error_code);
    EXPECT_EQ(c.message, outcome.error.error_msg);
    const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_EQ(c.sends, seen.size());
    EXPECT_EQ("key", seen[0].cgi);
    EXPECT_EQ(std::to_string(kGid), seen[0].headers.at("uin"));
    EXPECT_EQ("application/x-protobuf", seen[0].headers.at("content-type"));
    EXPECT_EQ(c.sends == 2 ? (std::vector<bool>{false, true}) : std::vector<bool>{false},
              core->renew_flags);
    if (c.pec == 0) {
      EXPECT_EQ(std::string("echo:") + c.scenario, outcome.echo)
          << "the stand-in opened the sealed request and answered it";
    }
  }
  base::RunLoop().RunUntilIdle();
}

// The hand-made HTTP/1.1 pool carries a protobuf task as libcurl does,
// renewal included.
TEST_F(LoginCgiServerTest, ProtobufTaskOnTheHandMadePool) {
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher =
      new network::HttpCgiTaskDispatcher(true, "grand_session", false, 1);
  scoped_refptr<KeyCore> core = new KeyCore();
  for (const char* scenario : {"ok", "expired=-11001,1"}) {
    SCOPED_TRACE(scenario);
    ASSERT_TRUE(server_.Reset());
    core->renew_flags.clear();
    ProbeOutcome outcome;
    scoped_refptr<ProtobufTask> task = ProbeTask(100, scenario, &outcome);
    task->set_key_provider(core);
    dispatcher->ScheduleTask(task, network::CgiResultCallback());
    ASSERT_TRUE(network::test::PumpUntil([&outcome] { return outcome.calls > 0; }));
    EXPECT_EQ(0, outcome.error.pec);
    EXPECT_EQ(std::string("echo:") + scenario, outcome.echo);
    EXPECT_EQ(ProtocolTask::CHANNEL_HTTP_MOCK, task->channel_type());
    const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ("http/1.1", seen.back().channel);
  }
  EXPECT_EQ((std::vector<bool>{false, true}), core->renew_flags);
}

// The stand-in's own Python code opens the packets the task builds.
TEST_F(LoginCgiServerTest, TheStandInReadsTheSealedHeadAndBody) {
  for (bool send_device_id : {true, false}) {
    SCOPED_TRACE(send_device_id);
    ProbeOutcome outcome;
    scoped_refptr<ProtobufTask> task = ProbeTask(1, "ok", &outcome);
    task->SetLoginKeys(ServerKeys());
    task->set_send_device_id(send_device_id);
    int code = 1;
    std::map<std::string, std::string> head;
    std::string body;
    ASSERT_TRUE(server_.UnframeRequest(task->GetRequestBody(), kHkey, kSk2, &code, &head, &body))
        << server_.last_error();
    EXPECT_EQ(0, code);
    EXPECT_EQ(task->request()->SerializeAsString(), body);
    EXPECT_EQ("9031", head["cmd"]);
    EXPECT_EQ(std::to_string(kGid), head["vid"]);
    EXPECT_EQ("1", head["seq"]);
    EXPECT_EQ("6", head["appid"]);
    EXPECT_EQ("65538", head["termid"]);
    EXPECT_EQ(send_device_id ? 1u : 0u, head.count("deviceid"));
    EXPECT_EQ(0u, head.count("corpid"));
  }
}

struct HkeyRoad {
  const char* what;
  bool fast_channels;  // on: the hand-made pool (no HTTP/2 logic attached)
  const char* channel;
};

void PrintTo(const HkeyRoad& road, std::ostream* out) {
  *out << road.what;
}

class GetHkeyCgiServerTest : public LoginCgiServerTest,
                             public testing::WithParamInterface<HkeyRoad> {
 protected:
  HkeyOutcome Run(const std::string& name) {
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher = new network::HttpCgiTaskDispatcher(
        GetParam().fast_channels, "lumora_login_dispatcher", false, 1);
    lumora::LoginKeys keys;
    keys.set_vid(5150);
    keys.set_sk2(kSk2);
    keys.set_st("st");
    keys.set_hkey("old");
    keys.set_device_id("device-9");
    HkeyOutcome outcome;
    scoped_refptr<lumora::login::GetHkeyTask> task = new lumora::login::GetHkeyTask(
        "sign", 1, 2, name, "token", "", "", keys, true, dispatcher,
        base::Bind(&RecordHkey, &outcome));
    task->Start();
    EXPECT_TRUE(network::test::PumpUntil([&outcome] { return outcome.calls > 0; }));
    return outcome;
  }
};

TEST_P(GetHkeyCgiServerTest, ReplyTable) {
  const struct {
    const char* name;
    int32_t pec;
    int32_t code;
    const char* message;
  } cases[] = {
      {"alice", 0, 0, ""},
      {"stand-in:rnum-same", 13, 0, ""},
      {"stand-in:errcode=-200001", 4000, -200001, "refused"},
      {"stand-in:errcode=-300005", 13, -300005, "refused"},
      {"stand-in:rsp_code=-300002", 3002, -300002, "head refusal"},
      {"stand-in:no-crypted", 13, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    const HkeyOutcome outcome = Run(c.name);
    ASSERT_EQ(1, outcome.calls);
    EXPECT_EQ(c.pec, outcome.error.pec);
    EXPECT_EQ(c.code, outcome.error.error_code);
    EXPECT_EQ(c.message, outcome.error.error_msg);
    EXPECT_EQ(c.pec == 0 ? "hkey-from-stand-in" : "old", outcome.keys.hkey());
    if (c.pec == 0) {
      EXPECT_EQ(5400, outcome.keys.ttl());
    }
    const std::vector<CgiServerPeer::Seen> seen = server_.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("get_hkey", seen[0].cgi) << "routed by the cgi_name header";
    EXPECT_EQ("5150", seen[0].headers.at("uin"));
    if (GetParam().channel) {
      EXPECT_EQ(GetParam().channel, seen[0].channel);
    }
  }
}

TEST_P(GetHkeyCgiServerTest, ANewerSocVersionIsTaken) {
  const HkeyOutcome outcome = Run("stand-in:soc=9");
  EXPECT_EQ(0, outcome.error.pec);
  EXPECT_EQ(9u, outcome.keys.soc_version());
  EXPECT_TRUE(outcome.keys.b_need_pop_soc());
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         GetHkeyCgiServerTest,
                         testing::Values(HkeyRoad{"libcurl", false, nullptr},
                                         HkeyRoad{"hand-made", true, "http/1.1"}),
                         [](const testing::TestParamInfo<HkeyRoad>& info) {
                           return std::string(info.param.fast_channels ? "HandMade" : "Libcurl");
                         });

}  // namespace
}  // namespace login_cgi_server_unittest
