// The stand-in signalling server (tools/signalling_server) as a child
// process of a test, and its control channel.
//
//   test::SignallingPeer peer;
//   ASSERT_TRUE(peer.Start(/*tls=*/true)) << peer.error();
//   peer.SetSessionKey(key);
//   peer.Script("link", R"([{"kind": "ret", "ret": 5}])");
//   ... the client talks to 127.0.0.1:peer.link_port() ...
//   std::vector<test::FrameRecord> frames = peer.Frames();
//
// The server decodes every request with its own codec; the records carry
// the decoded head fields and request body, or the decoder's error.
//
// Threading: the test's thread; control calls block until answered.

#ifndef LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_SIGNALLING_PEER_TEST_UTIL_H_
#define LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_SIGNALLING_PEER_TEST_UTIL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"

namespace base {
class Value;
}  // namespace base

namespace test {

struct FrameRecord {
  uint32_t command = 0;
  uint32_t seq = 0;
  uint32_t total = 0;
  uint32_t header_length = 0;
  uint32_t version = 0;
  std::string body;
  // Requests only: the present head fields as text, the decoded body, or
  // the error of the server's decoder.
  std::map<std::string, std::string> head;
  std::string request;
  std::string error;
};

struct HttpRecord {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // lower-case names
  std::vector<std::string> header_lines;
  std::map<std::string, std::string> head;
  std::string request;
  std::string error;
};

class SignallingPeer final {
 public:
  SignallingPeer();
  SignallingPeer(const SignallingPeer&) = delete;
  SignallingPeer& operator=(const SignallingPeer&) = delete;
  ~SignallingPeer();

  // With |tls| an HTTPS port serves the test authority's good leaf. False
  // with error() saying why.
  bool Start(bool tls);
  // Ends the server: its connections close and its ports refuse.
  void Stop();
  // Always empty: scripts/setup installs the server's interpreter, modules
  // and openssl, so a server that does not start fails its test.
  const std::string& skip_reason() const { return skip_reason_; }
  const std::string& error() const { return error_; }

  uint16_t link_port() const { return link_port_; }
  uint16_t http_port() const { return http_port_; }
  uint16_t https_port() const { return https_port_; }
  const std::vector<std::string>& ca_pems() const { return authority_.ca_pems(); }

  // One control request; the answer, or null when the exchange failed.
  std::unique_ptr<base::Value> Control(const std::string& json);
  bool ControlOk(const std::string& json);

  bool SetSessionKey(const std::string& key);
  // |actions_json| is the JSON array of actions (signalling_server.py).
  bool Script(const std::string& road, const std::string& actions_json);
  bool SetKeepAliveAnswers(bool on);
  bool Push(int type, const std::string& data);
  bool SendRaw(const std::string& bytes);
  bool DropClients();
  bool Clear();

  std::vector<FrameRecord> Frames();
  // Frames of one command.
  std::vector<FrameRecord> Frames(uint32_t command);
  std::vector<HttpRecord> HttpRequests();
  int Accepted();
  int Clients();

 private:
  bool Log(std::unique_ptr<base::Value>* log);

  network::test::TestAuthority authority_;
  base::ScopedTempDir dir_;
  network::test::ChildProcess process_;
  int control_fd_ = -1;
  const std::string skip_reason_;
  std::string error_;
  uint16_t link_port_ = 0;
  uint16_t http_port_ = 0;
  uint16_t https_port_ = 0;
  uint16_t control_port_ = 0;
};

}  // namespace test

#endif  // LOGIC_VOIPTALK_VOIPSDK_PROTOCTASK_SIGNALLING_PEER_TEST_UTIL_H_
