// The grand login's tests against the stand-in CGI server over TLS on
// loopback. The test account's values are those the stand-in hands out
// (tools/cgi_server/grand_login_cgis.py). The test thread is client
// threads 0 and 7.
//
//   class ProfileSessionTest : public grand_test::GrandServerTest {};
//   TEST_F(ProfileSessionTest, X) {
//     ... dispatcher() ...; ASSERT_TRUE(PumpUntil([&] { return done; }));
//   }

#ifndef PROFILE_GRAND_LOGIN_GRAND_LOGIN_TEST_UTIL_H_
#define PROFILE_GRAND_LOGIN_GRAND_LOGIN_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "login/login_util.h"
#include "login/proto/login_keys.pb.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "protocol/task/cgi_server_peer_test_util.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace grand_test {

// The stand-in's session keys (the hkey is the one its get_hkey hands out)
// and its test account.
constexpr char kHkey[] = "hkey-from-stand-in";
constexpr char kSk2[] = "fedcba9876543210";
constexpr uint64_t kGid = 7001;
constexpr uint64_t kVid = 5150;
constexpr char kTgt[] = "stand-in-tgt";
constexpr char kSk1[] = "stand-in-sk1-key";
constexpr char kVcode[] = "stand-in-vcode";

inline lumora::GrandLoginKeys TicketKeys() {
  lumora::GrandLoginKeys keys;
  keys.set_gid(kGid);
  keys.set_tgt(kTgt);
  keys.set_sk1(kSk1);
  keys.set_deviceid("device-9");
  return keys;
}

class GrandServerTest : public protocol::test::CgiServerLoopTest {
 protected:
  GrandServerTest() : CgiServerLoopTest(kHkey, kSk2, /*ui_on_loop=*/true) {}

  void SetUp() override {
    CgiServerLoopTest::SetUp();
    if (started_)
      dispatcher_ = new network::HttpCgiTaskDispatcher(false, "grand_session", false, 1);
  }
  // The dispatcher stands in for the account's, which the account's close
  // closes: a request still retrying when a test ends (a slow machine)
  // ends with it instead of outliving the test's threads.
  void TearDown() override {
    if (dispatcher_)
      dispatcher_->Close();
    dispatcher_ = nullptr;
    CgiServerLoopTest::TearDown();
  }

  // The command ids of what reached the server and was read, in order (a
  // request still being read has no head yet).
  std::vector<int> Commands() {
    std::vector<int> cmds;
    for (const auto& seen : server_.Requests()) {
      auto cmd = seen.head.find("cmd");
      if (cmd != seen.head.end())
        cmds.push_back(std::stoi(cmd->second));
    }
    return cmds;
  }

  template <typename Condition>
  bool PumpUntil(Condition condition) {
    return network::test::PumpUntil(condition);
  }

  // Pumps until the stand-in got |cgi| and the dispatcher has no transfer
  // in flight any more: a transfer holds the dispatcher until it ends, so a
  // test that sends a last request waits here before it goes.
  bool PumpUntilTransfersEnd(const std::string& cgi) {
    return PumpUntil([&] {
             for (const auto& seen : server_.Requests()) {
               if (seen.cgi == cgi)
                 return true;
             }
             return false;
           }) &&
           PumpUntil([&] { return dispatcher_->busy_count() == 0; });
  }

  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher() { return dispatcher_; }

  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
};

}  // namespace grand_test

#endif  // PROFILE_GRAND_LOGIN_GRAND_LOGIN_TEST_UTIL_H_
