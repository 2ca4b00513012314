/*
 * Runs net::AsyncSSLSocket against TLS peers on loopback, covering handshakes that must succeed
 * and ones that must be refused. Typically a test starts a peer with a leaf from the fixture's
 * authority, gives the socket a root list and a resolver pinned to loopback, then connects and
 * inspects the recorded results and TLS log. A completed handshake reports 1 and a failed connect
 * a negative value, so comparing with OK would be wrong here.
 */
#include "network/async_ssl_socket.h"

#include <string>
#include <vector>

#include "network/builtin_root_certificates.h"
#include "network/net_errors.h"
#include "network/tls_socket_test_util.h"

namespace net {
namespace {

using network::test::LoopbackSockAddr;
using network::test::OpensslServerPeer;
using network::test::SocatTlsEchoPeer;
using network::test::TestAuthority;

// The host is ignored, so a made-up name still reaches the local peer and matters only for the
// certificate check.
std::vector<std::string> AnswerSslWith(const std::string& address, const std::string& host, uint16_t port) {
  return {address};
}

class AsyncSSLSocketTest : public test::TlsSocketTest {
 protected:
  void MakeSocket(const std::string& host, uint16_t port, const std::vector<std::string>& roots) {
    socket_.reset(new AsyncSSLSocket(host, port, roots, base::Bind(&AnswerSslWith, LoopbackSockAddr(port)),
                                     LogCallback()));
  }
};

TEST_F(AsyncSSLSocketTest, EchoesThroughTlsAfterAVerifiedHandshake) {
  SocatTlsEchoPeer echo(&authority_);
  ASSERT_TRUE(echo.Start(TestAuthority::kGoodLeaf)) << echo.error();
  MakeSocket("127.0.0.1", echo.port(), authority_.ca_pems());

  ASSERT_TRUE(ConnectAndWait());
  // The handshake's own result, not 0.
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  EXPECT_EQ(AsyncSocket::STATE_SSL_CONNECTED, socket_->state());
  EXPECT_TRUE(socket_->IsConnected());
  EXPECT_TRUE(results_.Logged(TLS_LOG_WARNING, "Start ssl hanshake! fd: "));

  // Larger than one TLS record, so reads complete from the watcher too.
  std::string bytes(40000, '\0');
  // The value depends on the position, so lost or shifted data shows: index 36 gives 252, and
  // index 37 gives 259, which is cut to 3.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  EXPECT_EQ(bytes, WriteAndRead(bytes, bytes.size()));
  // A TLS record carries at most 16384 bytes, so 40000 bytes need at least three, yet the write is
  // reported once with the full size.
  EXPECT_EQ(std::vector<int>{static_cast<int>(bytes.size())}, results_.writes);
}

TEST_F(AsyncSSLSocketTest, NameOfTheCertificateIsCheckedForDnsNames) {
  SocatTlsEchoPeer echo(&authority_);
  ASSERT_TRUE(echo.Start(TestAuthority::kGoodLeaf)) << echo.error();
  // The good leaf names the test host; the resolver pins it to loopback.
  MakeSocket(network::test::kTestHostName, echo.port(), authority_.ca_pems());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  EXPECT_EQ("ping", WriteAndRead("ping", 4));

  // Drops the 1 of the first handshake, because exactly one connect result is expected below.
  results_ = test::TlsResults();
  // The peer and the roots are the same as before, so only the name can make this handshake fail.
  MakeSocket("unknown.lumora.test", echo.port(), authority_.ca_pems());
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(1u, results_.connects.size());
  EXPECT_LT(results_.connects[0], 0);
}

// Handshakes that must fail: the peer is not vouched for.
struct RefusedCase {
  const char* name;
  TestAuthority::Leaf leaf;
  // Says which roots the socket gets. An empty list must refuse the peer, not switch verification
  // off.
  enum Trust { kTestAuthority, kNothing, kBuiltinRoots } trust;
};

class AsyncSSLSocketRefusedTest : public AsyncSSLSocketTest,
                                  public testing::WithParamInterface<RefusedCase> {};

TEST_P(AsyncSSLSocketRefusedTest, HandshakeFailsAndReportsIt) {
  OpensslServerPeer server(&authority_);
  ASSERT_TRUE(server.Start(GetParam().leaf, {})) << server.error();
  // Stays empty for kNothing.
  std::vector<std::string> roots;
  if (GetParam().trust == RefusedCase::kTestAuthority)
    roots = authority_.ca_pems();
  else if (GetParam().trust == RefusedCase::kBuiltinRoots)
    roots = network::GetBuiltinRootCertificates();
  MakeSocket("127.0.0.1", server.port(), roots);

  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(1u, results_.connects.size());
  EXPECT_LT(results_.connects[0], 0);
  EXPECT_EQ(AsyncSocket::STATE_CLOSED, socket_->state());
  EXPECT_FALSE(socket_->IsConnected());
  // A wrong name has to surface as a verification failure as well, just like an expired leaf or an
  // unknown issuer.
  EXPECT_TRUE(results_.Logged(TLS_LOG_ERROR, "certificate verify failed")) << results_.log.size();

  // Nothing can be read from a socket that never came up.
  scoped_refptr<IOBuffer> in = new IOBuffer(16);
  EXPECT_EQ(0, socket_->Read(in.get(), 16, base::Bind(&test::TlsResults::OnRead, base::Unretained(&results_))));
  EXPECT_EQ(std::vector<int>{ERR_SOCKET_NOT_CONNECTED}, results_.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Peers,
    AsyncSSLSocketRefusedTest,
    testing::Values(RefusedCase{"WrongName", TestAuthority::kWrongName, RefusedCase::kTestAuthority},
                    RefusedCase{"ExpiredLeaf", TestAuthority::kExpiredLeaf, RefusedCase::kTestAuthority},
                    RefusedCase{"EmptyTrust", TestAuthority::kGoodLeaf, RefusedCase::kNothing},
                    RefusedCase{"BuiltinRootsOnly", TestAuthority::kGoodLeaf, RefusedCase::kBuiltinRoots}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// How a root list is loaded.
struct RootListCase {
  const char* name;
  // Ignored when |duplicate| is set, which is checked first.
  bool authority_first;
  bool duplicate;
  bool connects;
  bool reports_bad_pem;
};

class AsyncSSLSocketRootListTest : public AsyncSSLSocketTest,
                                   public testing::WithParamInterface<RootListCase> {};

TEST_P(AsyncSSLSocketRootListTest, LoadsRootsUntilOneFails) {
  OpensslServerPeer server(&authority_);
  ASSERT_TRUE(server.Start(TestAuthority::kGoodLeaf, {})) << server.error();
  const std::string ca = authority_.ca_pems()[0];
  const std::string malformed = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
  std::vector<std::string> roots;
  if (GetParam().duplicate)
    roots = {ca, ca};
  else if (GetParam().authority_first)
    roots = {ca, malformed};
  else
    roots = {malformed, ca};
  MakeSocket("127.0.0.1", server.port(), roots);
  // Checked before connecting: the roots are loaded by the constructor, so a malformed one is
  // logged even if no connection is ever made.
  EXPECT_EQ(GetParam().reports_bad_pem, results_.Logged(TLS_LOG_ERROR, "PEM_read_bio_X509 failed!"));
  EXPECT_EQ(GetParam().reports_bad_pem, results_.Logged(TLS_LOG_ERROR, "SSL add CA failed! "));
  // Adding the same root a second time must not count as an error.
  EXPECT_FALSE(results_.Logged(TLS_LOG_ERROR, "X509_STORE_add_cert failed!"));

  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(1u, results_.connects.size());
  // With the authority first, it is already loaded when the malformed entry stops the list, and
  // the handshake gives 1. With the malformed entry first, nothing is loaded and the peer is
  // refused.
  EXPECT_EQ(GetParam().connects, results_.connects[0] == 1) << results_.connects[0];
}

INSTANTIATE_TEST_SUITE_P(Lists,
                         AsyncSSLSocketRootListTest,
                         testing::Values(
                             // The roots before the malformed one count.
                             RootListCase{"MalformedSecond", true, false, true, true},
                             // The rest of the list is not read.
                             RootListCase{"MalformedFirst", false, false, false, true},
                             RootListCase{"SameRootTwice", true, true, true, false}),
                         [](const testing::TestParamInfo<RootListCase>& info) { return std::string(info.param.name); });

TEST_F(AsyncSSLSocketTest, ClosedTlsStreamReadsAsFailureNeverZero) {
  OpensslServerPeer server(&authority_);
  ASSERT_TRUE(server.Start(TestAuthority::kGoodLeaf, {})) << server.error();
  MakeSocket("127.0.0.1", server.port(), authority_.ca_pems());
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(std::vector<int>{1}, results_.connects);

  // The status page server answers and closes.
  const std::string page = WriteAndRead("GET / HTTP/1.0\r\n\r\n", 1u << 20);
  EXPECT_NE(std::string::npos, page.find("HTTP/1.0 200 ok")) << page.substr(0, 100);
  ASSERT_FALSE(results_.reads.empty());
  // On a plain AsyncSocket a closed peer reads as 0; here the end of the stream is -1, so code
  // reading from either kind has to treat both as the end.
  EXPECT_EQ(-1, results_.reads.back());
  for (int rv : results_.reads)
    EXPECT_NE(0, rv);
}

TEST_F(AsyncSSLSocketTest, FailedTcpConnectReachesTheConnectCallback) {
  MakeSocket("127.0.0.1", network::test::ClosedLoopbackPort(), authority_.ca_pems());
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(1u, results_.connects.size());
  EXPECT_LT(results_.connects[0], 0);
  // The TCP connect failed, so the handshake must not have been started; its log line would show
  // that it had.
  EXPECT_FALSE(results_.Logged(TLS_LOG_WARNING, "Start ssl hanshake!"));
}

}  // namespace
}  // namespace net
