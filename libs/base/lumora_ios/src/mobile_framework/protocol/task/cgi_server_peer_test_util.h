// The stand-in CGI server (tools/cgi_server) as a child process on
// loopback, for the end-to-end CGI tests, and a client of its control port.
//
//   network::test::TestAuthority authority;
//   ASSERT_TRUE(authority.Make());
//   CgiServerPeer server;
//   ASSERT_TRUE(server.Start(&authority, kHkey, kSk2)) << server.last_error();
//   network::SetCgiServerHost(server.host());     // "127.0.0.1:<port>"
//   server.AddFaults("lumora_echo", R"([{"rsp_code": -401}])");
//   ... run a task ...
//   std::vector<CgiServerPeer::Seen> seen = server.Requests();
//
// With an authority the server speaks TLS with the good leaf and offers
// "h2" and "http/1.1" by ALPN; without one it speaks in the clear.
//
// Threading: construct, start, call and destroy on the test's thread. The
// control calls block (they talk to the child over loopback).

#ifndef PROTOCOL_TASK_CGI_SERVER_PEER_TEST_UTIL_H_
#define PROTOCOL_TASK_CGI_SERVER_PEER_TEST_UTIL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread_impl.h"
#include "gtest/gtest.h"
#include "network/builtin_root_certificates.h"
#include "network/http_mock_connection.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"

namespace base {
class DictionaryValue;
}

namespace protocol {
namespace test {

class CgiServerPeer final : public network::test::ProgramPeer {
 public:
  // One request as the server saw it.
  struct Seen {
    std::string cgi;
    std::string channel;  // "http/1.1" or "h2"
    std::string result;
    int unframe = 1;      // the framing's code; 1 when it never got there
    bool head_hex_matches = false;
    std::string plain;    // the request message, unframed and inflated
    // The head's set fields: numbers in decimal, bytes in hex.
    std::map<std::string, std::string> head;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  CgiServerPeer() : ProgramPeer(network::test::kSystemPython) {}

  bool Start(const network::test::TestAuthority* authority,
             const std::string& hkey,
             const std::string& sk2);
  // "127.0.0.1:<port>", for the CGI host setting.
  std::string host() const;
  uint16_t control_port() const { return control_port_; }

  // Control calls; false (with a test failure's worth of text in
  // last_error()) when the server refuses or cannot be reached. After a
  // failed Start(), last_error() says why it did not start.
  bool AddFaults(const std::string& cgi, const std::string& rules_json);
  bool Reset();
  bool Release();
  // Hands |data_json| (an object) to the control function of |cgi|'s
  // handler, with "cgi" added.
  bool ControlHandler(const std::string& cgi, const std::string& data_json);
  std::vector<Seen> Requests();
  // Frames a reply packet in the server's own code.
  bool FrameReply(const std::string& head_json,
                  const std::string& body,
                  const std::string& hkey,
                  const std::string& sk2,
                  std::string* packet);
  // Unframes a request packet in the server's own code; *|head| gets the
  // set fields as in Seen::head.
  bool UnframeRequest(const std::string& packet,
                      const std::string& hkey,
                      const std::string& sk2,
                      int* code,
                      std::map<std::string, std::string>* head,
                      std::string* body);
  const std::string& last_error() const { return last_error_; }

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  bool FinishStart(std::string* why) override;
  // Sends one request to the control port; the answer's JSON object.
  std::unique_ptr<base::DictionaryValue> Control(const std::string& method,
                                                 const std::string& path,
                                                 const std::string& json);

  const network::test::TestAuthority* authority_ = nullptr;
  std::string hkey_;
  std::string sk2_;
  uint16_t control_port_ = 0;
  std::string last_error_;
};

// Makes |authority| and starts |server| under it; fails the test with the
// reason where either breaks. The caller goes on only without a fatal
// failure.
inline void StartUnderTestAuthority(network::test::TestAuthority* authority,
                                    CgiServerPeer* server,
                                    const std::string& hkey,
                                    const std::string& sk2) {
  ASSERT_TRUE(authority->Make()) << authority->error();
  ASSERT_TRUE(server->Start(authority, hkey, sk2))
      << "the stand-in did not start: " << server->last_error();
}

// A test against the stand-in over TLS under the test authority, with
// client thread 7 (and thread 0 when |ui_on_loop|) running on the test's
// own IO loop. |started_| says whether SetUp got through.
class CgiServerLoopTest : public testing::Test {
 protected:
  CgiServerLoopTest(const std::string& hkey, const std::string& sk2, bool ui_on_loop)
      : hkey_(hkey), sk2_(sk2), ui_on_loop_(ui_on_loop) {}

  void SetUp() override {
    StartUnderTestAuthority(&authority_, &server_, hkey_, sk2_);
    if (HasFatalFailure())
      return;
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::IO, loop_.task_runner());
    if (ui_on_loop_)
      LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
    network::SetTrustedRootsForTesting(&authority_.ca_pems());
    network::SetCgiServerHost(server_.host());
    network::SetHttpsSwitch(true);
    net::SetProxyInfoSource(nullptr);
    started_ = true;
  }

  void TearDown() override {
    if (!started_)
      return;
    base::RunLoop().RunUntilIdle();
    network::SetCgiServerHost("");
    network::SetTrustedRootsForTesting(nullptr);
    if (ui_on_loop_)
      LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::IO);
  }

  base::MessageLoopForIO loop_;
  network::test::TestAuthority authority_;
  CgiServerPeer server_;
  bool started_ = false;

 private:
  const std::string hkey_;
  const std::string sk2_;
  const bool ui_on_loop_;
};

}  // namespace test
}  // namespace protocol

#endif  // PROTOCOL_TASK_CGI_SERVER_PEER_TEST_UTIL_H_
