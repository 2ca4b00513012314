// HTTP and HTTPS peers on loopback for the libcurl connection, dispatcher
// and HTTP task tests, started by a test and stopped when it ends.
//
//   NginxPeer nginx;
//   ASSERT_TRUE(nginx.Start()) << nginx.error();
//   std::string url = nginx.HttpUrl("/file_10k.bin");
//   std::string tls = nginx.HttpsUrl(NginxPeer::kGoodLeaf, "/file_10k.bin");
//   network::CurlConnection::SetTrustedRootsForTesting(&nginx.ca_pems());
//
//   CraftedHttpPeer crafted;                   // tools/http_test_peer
//   ASSERT_TRUE(crafted.Start()) << crafted.error();
//   std::string url = crafted.Url("/short_body");
//
// nginx runs as a child in the foreground with a single process (no user
// switch, so it runs as root in CI too), with its prefix, configuration,
// pid, logs and temporary folders all in a temporary folder; it never
// touches system paths. nginx takes no port 0: it binds ports this process
// holds (HeldLoopbackPort), with SO_REUSEPORT. A test certificate authority and its leaves are
// made at start by the openssl command line:
//   kGoodLeaf     127.0.0.1, localhost and kTestHostName
//   kWrongName    only "other.lumora.invalid"
//   kExpiredLeaf  the good names, valid for one day in 2020
// Each HTTPS port serves one leaf. Every port serves the same files:
//   /file_10k.bin   10240 bytes (byte i is i % 251), Range answered with 206
//   /text_20k.txt   20480 bytes of text, gzip-compressed when asked
//   /redirect       302 to /file_10k.bin
//
// scripts/setup installs every program here: a peer that does not start,
// missing program included, says why in error() and fails its test.
// skip_reason() stays empty.
//
// Threading: construct, start and destroy on the test's thread.

#ifndef NETWORK_HTTP_PEERS_TEST_UTIL_H_
#define NETWORK_HTTP_PEERS_TEST_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "network/loopback_peers_test_util.h"

namespace network {
namespace test {

// The test host name that the good leaf carries; tests pin it to 127.0.0.1.
extern const char kTestHostName[];

// Byte i of the served binary file.
std::string ServedFileBytes(size_t size);

// A test certificate authority and its three leaves, made in a temporary
// folder by the openssl command line.
class TestAuthority final {
 public:
  enum Leaf {
    kGoodLeaf = 0,
    kWrongName = 1,
    kExpiredLeaf = 2,
  };

  // False with error() when openssl is missing or fails.
  bool Make();
  // Always empty (see the top of this file).
  const std::string& skip_reason() const { return skip_reason_; }
  const std::string& error() const { return error_; }
  const base::FilePath& dir() const { return dir_.GetPath(); }
  std::string CertPath(Leaf leaf) const;
  std::string KeyPath(Leaf leaf) const;
  // The authority's certificate, for SetTrustedRootsForTesting().
  const std::vector<std::string>& ca_pems() const { return ca_pems_; }

 private:
  bool RunOpenssl(const std::vector<std::string>& arguments);

  base::ScopedTempDir dir_;
  std::string openssl_;
  const std::string skip_reason_;
  std::string error_;
  std::vector<std::string> ca_pems_;
};

class NginxPeer final {
 public:
  using Leaf = TestAuthority::Leaf;
  static constexpr Leaf kGoodLeaf = TestAuthority::kGoodLeaf;
  static constexpr Leaf kWrongName = TestAuthority::kWrongName;
  static constexpr Leaf kExpiredLeaf = TestAuthority::kExpiredLeaf;

  NginxPeer() = default;
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  // Before Start(): the HTTPS ports offer HTTP/2 through ALPN too.
  void set_http2(bool http2) { http2_ = http2; }
  ~NginxPeer();

  bool Start();
  void Stop();
  // Always empty (see the top of this file).
  const std::string& skip_reason() const { return skip_reason_; }
  // Why Start() failed.
  const std::string& error() const { return error_; }

  uint16_t http_port() const { return http_port_; }
  uint16_t https_port(Leaf leaf) const { return https_ports_[leaf]; }
  std::string HttpUrl(const std::string& path) const;
  std::string HttpsUrl(Leaf leaf, const std::string& path, const std::string& host = "127.0.0.1") const;
  // The test authority's certificate, for SetTrustedRootsForTesting().
  const std::vector<std::string>& ca_pems() const { return authority_.ca_pems(); }
  // The requests nginx has served, one access-log line each:
  // "<connection serial> <request line>".
  std::vector<std::string> AccessLog() const;

 private:
  bool WriteSite();
  bool WriteConfig();

  TestAuthority authority_;
  base::ScopedTempDir dir_;
  // The HTTP port, then the three HTTPS ones.
  HeldLoopbackPort held_ports_[4];
  ChildProcess process_;
  const std::string skip_reason_;
  std::string error_;
  uint16_t http_port_ = 0;
  uint16_t https_ports_[3] = {0, 0, 0};
  bool http2_ = false;
};

// A TLS echo server: socat's TLS listener serving |leaf|, each connection
// piped back to itself.
class SocatTlsEchoPeer final : public ProgramPeer {
 public:
  explicit SocatTlsEchoPeer(const TestAuthority* authority) : ProgramPeer("socat"), authority_(authority) {}
  bool Start(TestAuthority::Leaf leaf);

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  const TestAuthority* authority_;
  TestAuthority::Leaf leaf_ = TestAuthority::kGoodLeaf;
};

// "openssl s_server" answering HTTP GETs with a status page (-www), with
// further options such as "-alpn" or "-nextprotoneg".
class OpensslServerPeer final : public ProgramPeer {
 public:
  explicit OpensslServerPeer(const TestAuthority* authority) : ProgramPeer("openssl"), authority_(authority) {}
  bool Start(TestAuthority::Leaf leaf, const std::vector<std::string>& options);

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  const TestAuthority* authority_;
  TestAuthority::Leaf leaf_ = TestAuthority::kGoodLeaf;
  std::vector<std::string> options_;
};

// nghttpd, an HTTP/2 server that selects "h2" through ALPN.
class NghttpdPeer final : public ProgramPeer {
 public:
  explicit NghttpdPeer(const TestAuthority* authority) : ProgramPeer("nghttpd"), authority_(authority) {}
  bool Start();

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
  const TestAuthority* authority_;
};

// tools/http_test_peer/crafted_http_server.py under kSystemPython.
class CraftedHttpPeer final : public ProgramPeer {
 public:
  CraftedHttpPeer() : ProgramPeer(kSystemPython) {}
  bool Start();
  std::string Url(const std::string& path) const;

 private:
  std::string ReadyPath() const;
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override;
};

}  // namespace test
}  // namespace network

#endif  // NETWORK_HTTP_PEERS_TEST_UTIL_H_
