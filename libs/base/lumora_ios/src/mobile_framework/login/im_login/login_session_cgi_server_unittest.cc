// A solo-app login of the real session against the stand-in CGI server
// (tools/cgi_server) over TLS on loopback: the ticket from a scripted
// provider, get_hkey, the user's record and the corporation configuration,
// then the logout request. The server answers from its own Python code.
// The test thread is client threads 0 and 7.

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/im_login/login_keys_provider.h"
#include "login/im_login/login_session.h"
#include "login/im_login/login_session_core.h"
#include "login/im_login/login_session_delegate.h"
#include "login/proto/login_cgi.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protocol_task.h"

namespace login_session_cgi_server_unittest {
namespace {

using protocol::test::CgiServerLoopTest;
using protocol::test::CgiServerPeer;

// The hkey the stand-in's get_hkey hands out, and the sk2 of the ticket:
// the server frames the later CGIs under them.
const char kHkey[] = "hkey-from-stand-in";
const char kSk2[] = "fedcba9876543210";
constexpr uint64_t kVid = 5150;

class TicketProvider final : public LoginKeysProvider {
 public:
  void RequestLoginKeys(bool, uint64_t vid, const std::string& service,
                        const KeysCallback& callback) override {
    services.push_back(service);
    lumora::LoginKeys keys;
    keys.set_vid(vid);
    keys.set_st("st-from-ticket");
    keys.set_sk2(kSk2);
    keys.set_device_id("device-9");
    callback.Run(LoginError(), keys, CPlx_Jvk::UserInfo());
  }
  void Kickout() override {}
  void LoginComplete() override {}
  const lumora::GrandLoginKeys* GetGrandLoginKeys() override { return nullptr; }
  std::string GetCaptchaTarget() override { return std::string(); }
  void ClearCaptchaTarget() override {}
  std::vector<std::string> services;

 private:
  ~TicketProvider() override = default;
};

class Records final : public LoginSessionDelegate {
 public:
  void SaveLoginKeys(const lumora::LoginKeys& k) override { keys = k; }
  void SaveUserInfo(const CPlx_Jvk::UserInfo& u) override { user = u; }
  void SaveCorpInfo(const CPlx_Jvk::CorpConfig& c) override {
    corp = c;
    ++corps;
  }
  void LoginSuccess(bool) override {}
  void OnCancel(int type, bool, const std::string&, int) override { cancels.push_back(type); }
  void DeleteProfileData(int) override {}

  lumora::LoginKeys keys;
  CPlx_Jvk::UserInfo user;
  CPlx_Jvk::CorpConfig corp;
  int corps = 0;
  std::vector<int> cancels;
  base::WeakPtrFactory<LoginSessionDelegate> weak{this};
};

struct Answer {
  int calls = 0;
  AuthError error;
  lumora::LoginKeys keys;
};

void Record(Answer* answer, const AuthError& error, const lumora::LoginKeys& keys,
            const CPlx_Jvk::UserInfo&) {
  ++answer->calls;
  answer->error = error;
  answer->keys = keys;
}

class LoginSessionCgiServerTest : public CgiServerLoopTest {
 protected:
  LoginSessionCgiServerTest() : CgiServerLoopTest(kHkey, kSk2, true) {}
};

TEST_F(LoginSessionCgiServerTest, SoloAppLoginThenLogout) {
  scoped_refptr<TicketProvider> provider = new TicketProvider();
  Records records;
  scoped_refptr<network::HttpCgiTaskDispatcher> shared =
      new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
  scoped_refptr<LoginSession> session =
      new LoginSession(provider, lumora::LoginKeys(), CPlx_Jvk::UserInfo(), CPlx_Jvk::CorpConfig(),
                       records.weak.GetWeakPtr(), shared);
  base::RunLoop().RunUntilIdle();

  Answer answer;
  session->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  ASSERT_TRUE(network::test::PumpUntil([&] { return records.corps > 0; }));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(0, answer.error.type);
  EXPECT_EQ(600, answer.error.stage);
  EXPECT_EQ(kHkey, answer.keys.hkey());
  EXPECT_EQ(std::vector<std::string>{"lumora"}, provider->services);
  EXPECT_EQ(kHkey, records.keys.hkey());
  EXPECT_EQ(kVid, records.user.uin());
  EXPECT_EQ(4242u, records.user.corpid());
  EXPECT_EQ(3u, records.corp.personal_work_type());
  EXPECT_EQ(LoginSessionCore::STATE_LOGGED_IN, session->core()->state());

  session->Cancel(LoginSession::CANCEL_LOGOUT, std::string(), 0, 0, true);
  std::vector<CgiServerPeer::Seen> seen;
  ASSERT_TRUE(network::test::PumpUntil([&] {
    seen = server_.Requests();
    // The stand-in lists a request as it arrives and fills it in as it goes.
    return seen.size() >= 4 && seen[3].result != "received";
  }));
  std::vector<std::string> cgis;
  for (const auto& s : seen)
    cgis.push_back(s.cgi);
  EXPECT_EQ((std::vector<std::string>{"get_hkey", "GET_SELFINFO", "GET_CORP_INFO", "LOGOUT"}), cgis);
  EXPECT_EQ("4007", seen[1].head["cmd"]);
  EXPECT_EQ("99", seen[2].head["cmd"]);
  EXPECT_EQ("11", seen[3].head["cmd"]);
  CPlx_Jvk::LoginOutReq logout;
  ASSERT_TRUE(logout.ParseFromString(seen[3].plain));
  EXPECT_TRUE(logout.b_app_quit_real());
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(std::vector<int>{17}, records.cancels);
}

// The logout goes out as the account's profile goes, and the profile's
// close, which ends the account's requests on its dispatcher, leaves it to
// its end: its link dropped under it while the close comes, it is sent
// again.
TEST_F(LoginSessionCgiServerTest, ALogoutRunsToItsEndPastItsAccountsClose) {
  scoped_refptr<TicketProvider> provider = new TicketProvider();
  Records records;
  scoped_refptr<network::HttpCgiTaskDispatcher> shared =
      new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
  scoped_refptr<LoginSession> session =
      new LoginSession(provider, lumora::LoginKeys(), CPlx_Jvk::UserInfo(), CPlx_Jvk::CorpConfig(),
                       records.weak.GetWeakPtr(), shared);
  base::RunLoop().RunUntilIdle();
  Answer answer;
  session->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
  ASSERT_TRUE(network::test::PumpUntil([&] { return records.corps > 0; }));
  ASSERT_EQ(LoginSessionCore::STATE_LOGGED_IN, session->core()->state());
  ASSERT_TRUE(server_.AddFaults("LOGOUT", R"([{"close": true, "hold": true}])")) << server_.last_error();

  session->Cancel(LoginSession::CANCEL_LOGOUT, std::string(), 0, 0, false);
  ASSERT_TRUE(network::test::PumpUntil([&] { return server_.Requests().size() == 4; }));
  shared->EndAccountRequests();
  ASSERT_TRUE(server_.Release()) << server_.last_error();
  std::vector<CgiServerPeer::Seen> seen;
  ASSERT_TRUE(network::test::PumpUntil([&] {
    seen = server_.Requests();
    return seen.size() >= 5 && seen[4].result != "received";
  })) << "the logout was not sent again";
  EXPECT_EQ("LOGOUT", seen[3].cgi);
  EXPECT_EQ("LOGOUT", seen[4].cgi);
  session = nullptr;
  shared->Close();
  base::RunLoop().RunUntilIdle();
}

// A core let go while the stand-in holds the answer of its self-info
// request lives on until that request ends, and goes then, whichever way
// it ends: its answer, its own dispatcher closing, or the account's
// dispatcher (which carries the core's CGIs) closing. Nothing of it or of
// its tasks is left afterwards.
TEST_F(LoginSessionCgiServerTest, ACoreLetGoWithARequestInFlightGoesWhenTheRequestEnds) {
  enum class End { kAnswer, kOwnDispatcherClosed, kAccountDispatcherClosed };
  const struct {
    const char* what;
    bool shared;
    End end;
  } cases[] = {
      {"the answer", true, End::kAnswer},
      {"its own dispatcher closed", false, End::kOwnDispatcherClosed},
      {"the account's dispatcher closed", true, End::kAccountDispatcherClosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.AddFaults("GET_SELFINFO", R"([{"hold": true}])")) << server_.last_error();
    const int64_t cores_before = LoginSessionCore::LiveCountForTesting();
    const int64_t tasks_before = ProtocolTask::LiveCountForTesting();
    scoped_refptr<TicketProvider> provider = new TicketProvider();
    scoped_refptr<network::HttpCgiTaskDispatcher> shared;
    if (c.shared)
      shared = new network::HttpCgiTaskDispatcher(true, "global_http_dispatcher", false, 20);
    scoped_refptr<LoginSessionCore> core = new LoginSessionCore(
        provider, lumora::LoginKeys(), CPlx_Jvk::UserInfo(), CPlx_Jvk::CorpConfig(), nullptr);
    core->ResetDispatcher(shared);
    scoped_refptr<network::CompoundCgiTaskDispatcher> own = core->dispatcher();
    Answer answer;
    core->LoginForSoloApp(kVid, base::Bind(&Record, &answer));
    ASSERT_TRUE(network::test::PumpUntil([&] {
      for (const auto& seen : server_.Requests()) {
        if (seen.cgi == "GET_SELFINFO")
          return true;
      }
      return false;
    })) << "the self-info request did not reach the stand-in";
    EXPECT_EQ(1, answer.calls);
    EXPECT_EQ(LoginSessionCore::STATE_SELF_INFO, core->state());

    core = nullptr;
    base::RunLoop().RunUntilIdle();
    // The login goes on without its owner.
    EXPECT_EQ(cores_before + 1, LoginSessionCore::LiveCountForTesting());
    switch (c.end) {
      case End::kAnswer:
        ASSERT_TRUE(server_.Release());
        break;
      case End::kOwnDispatcherClosed:
        own->Close();
        break;
      case End::kAccountDispatcherClosed:
        shared->Close();
        break;
    }
    own = nullptr;
    EXPECT_TRUE(network::test::PumpUntil(
        [&] { return LoginSessionCore::LiveCountForTesting() == cores_before; }))
        << "the ended request left the core alive";
    base::RunLoop().RunUntilIdle();
    if (c.shared) {
      EXPECT_TRUE(shared->HasOneRef()) << "the account's dispatcher is still held";
      shared = nullptr;
    }
    EXPECT_EQ(tasks_before, ProtocolTask::LiveCountForTesting()) << "a task of the core is left";
    EXPECT_TRUE(provider->HasOneRef());
    ASSERT_TRUE(server_.Release());
  }
}

}  // namespace
}  // namespace login_session_cgi_server_unittest
