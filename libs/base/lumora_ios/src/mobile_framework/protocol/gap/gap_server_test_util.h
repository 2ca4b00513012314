// The stand-in GAP server (tools/gap_server) as a child process on
// loopback, and its control channel:
//
//   GapServerPeer server;
//   ASSERT_TRUE(server.Start()) << server.error();
//   server.Control(R"({"cmd": "set", "biz_results": [10002, 0]})");
//   std::unique_ptr<base::DictionaryValue> events = server.Control(R"({"cmd": "events"})");
//
// The server deciphers session starts with the repository's test key
// (gap_rsa.test_private.pem); TestGapSettings() points the client at it.
//
// Threading: the test's thread.

#ifndef PROTOCOL_GAP_GAP_SERVER_TEST_UTIL_H_
#define PROTOCOL_GAP_GAP_SERVER_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/values.h"
#include "network/loopback_peers_test_util.h"
#include "protocol/gap/gap_settings.h"

namespace gap_test {

class GapServerPeer final {
 public:
  GapServerPeer();
  GapServerPeer(const GapServerPeer&) = delete;
  GapServerPeer& operator=(const GapServerPeer&) = delete;
  ~GapServerPeer();

  // False with error() saying why, a missing Python module included.
  bool Start();
  const std::string& error() const { return error_; }
  // Always empty: scripts/setup installs the server's interpreter and
  // modules, so a server that does not start fails its test.
  const std::string& skip_reason() const { return skip_reason_; }
  uint16_t port() const { return port_; }

  // One command line; the parsed answer, or null when the server did not
  // answer.
  std::unique_ptr<base::DictionaryValue> Control(const std::string& json_line);
  // The events the server recorded, as dictionaries.
  std::vector<std::unique_ptr<base::DictionaryValue>> Events();
  // The events received from clients with command |cmd|.
  std::vector<std::unique_ptr<base::DictionaryValue>> Received(int cmd);
  int Sessions();

 private:
  // Connects the control line and checks that the stand-in answers it.
  bool ConnectControl();
  void DropControl();

  network::test::ChildProcess process_;
  base::ScopedTempDir dir_;
  std::string error_;
  const std::string skip_reason_;
  uint16_t port_ = 0;
  uint16_t control_port_ = 0;
  int control_fd_ = -1;
  std::string pending_;
};

// The repository's test settings with |port|.
GapSettings TestGapSettings(uint16_t port);

}  // namespace gap_test

#endif  // PROTOCOL_GAP_GAP_SERVER_TEST_UTIL_H_
