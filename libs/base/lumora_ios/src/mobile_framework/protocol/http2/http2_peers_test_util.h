// HTTP/2 peers on loopback for the HTTP/2 connection tests and benchmark,
// started by a test and stopped when it ends.
//
//   TestAuthority authority;             // signs the peers' leaf
//   ASSERT_TRUE(authority.Make());
//   NghttpdSitePeer nghttpd;
//   ASSERT_TRUE(nghttpd.Start(&authority)) << nghttpd.error();
//   H2FaultPeer faults;                  // tools/http2_test_peer
//   faults.Start(nullptr, 5);            // plain HTTP/2, 5 concurrent streams
//
// With an authority the peer speaks TLS with its good leaf (names
// 127.0.0.1, localhost); without one it speaks HTTP/2 from the first byte.
// nghttpd serves the files of a temporary folder: /small.txt (16 bytes)
// and /file_100k.bin (102400 bytes), and answers a POST with the file.
//
// Threading: construct, start and destroy on the test's thread.

#ifndef PROTOCOL_HTTP2_HTTP2_PEERS_TEST_UTIL_H_
#define PROTOCOL_HTTP2_HTTP2_PEERS_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "network/http_peers_test_util.h"
#include "network/loopback_peers_test_util.h"

namespace http2 {
namespace test {

class NghttpdSitePeer final : public network::test::ProgramPeer {
 public:
  NghttpdSitePeer() : ProgramPeer("nghttpd") {}
  // |certificates| null: no TLS. |max_streams| 0 keeps nghttpd's 100.
  bool Start(const network::test::TestAuthority* certificates, int max_streams = 0);
  std::string Url(const std::string& path) const;
  const std::string& docroot() const { return docroot_; }
  // A further option of nghttpd, given before Start().
  void AddArgument(const std::string& argument) { extra_arguments_.push_back(argument); }

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  const network::test::TestAuthority* certificates_ = nullptr;
  int max_streams_ = 0;
  std::string docroot_;
  std::vector<std::string> extra_arguments_;
};

class H2FaultPeer final : public network::test::ProgramPeer {
 public:
  H2FaultPeer() : ProgramPeer(network::test::kSystemPython) {}
  // |certificates| null: no TLS. |max_streams| 0 announces no limit.
  bool Start(const network::test::TestAuthority* certificates,
             int max_streams = 0,
             bool offer_alpn = true);
  std::string Url(const std::string& path) const;

 private:
  std::string ReadyPath() const;
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  const network::test::TestAuthority* certificates_ = nullptr;
  int max_streams_ = 0;
  bool offer_alpn_ = true;
};

}  // namespace test
}  // namespace http2

#endif  // PROTOCOL_HTTP2_HTTP2_PEERS_TEST_UTIL_H_
