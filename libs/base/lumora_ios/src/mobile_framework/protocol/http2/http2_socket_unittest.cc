/*
 * Runs the HTTP/2 TLS socket against local server programs and checks which protocol the handshake
 * settles on and how a failed write is reported. Tests that need a server start a peer with the
 * fixture's authority, make a socket for its port, call ConnectAndWait() and then look at
 * results_, where the callbacks leave their outcomes. nghttpd serves the cases that need HTTP/2,
 * an OpenSSL server those where h2 is not offered. The last test reads the context's options
 * without connecting.
 */
#include "protocol/http2/http2_socket.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "common/test/log_capture_test_util.h"
#include "network/net_errors.h"
#include "network/tls_socket_test_util.h"

namespace net {
namespace {

using network::test::LoopbackSockAddr;
using network::test::NghttpdPeer;
using network::test::OpensslServerPeer;
using network::test::TestAuthority;

// Resolver stub: MakeSocket() binds |address| in advance, and the host and port the socket passes
// are ignored.
std::vector<std::string> AnswerWith(const std::string& address, const std::string& host, uint16_t port) {
  return {address};
}

// Reaches the descriptor, to break the connection under the socket.
class ProbedHttp2Socket : public Http2Socket {
 public:
  using Http2Socket::Http2Socket;
  using Http2Socket::socket_fd;
  using Http2Socket::ssl_ctx;
};

class Http2SocketTest : public test::TlsSocketTest {
 protected:
  ProbedHttp2Socket* MakeSocket(uint16_t port) {
    ProbedHttp2Socket* socket =
        new ProbedHttp2Socket("127.0.0.1", port, authority_.ca_pems(),
                              base::Bind(&AnswerWith, LoopbackSockAddr(port)), LogCallback());
    // The fixture owns the socket; the returned pointer only opens up the probed members and is
    // valid until the next MakeSocket() call.
    socket_.reset(socket);
    return socket;
  }
};

TEST_F(Http2SocketTest, NegotiatesH2WithAnHttp2Server) {
  NghttpdPeer server(&authority_);
  ASSERT_TRUE(server.Start()) << server.error();
  MakeSocket(server.port());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  EXPECT_EQ("h2", socket_->GetNegotiatedProtocol());

  // The server's first bytes are its SETTINGS frame (type 4).
  scoped_refptr<IOBuffer> preface = new IOBuffer(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") +
                                                 std::string("\0\0\0\4\0\0\0\0\0", 9));
  // 33 is the 24-byte client preface plus a 9-byte empty SETTINGS frame. The frame is built with
  // an explicit length because its zero bytes would otherwise end the string at once.
  EXPECT_EQ(33, socket_->Write(preface.get(), 33, base::Bind(&test::TlsResults::OnWrite,
                                                             base::Unretained(&results_))));
  scoped_refptr<IOBuffer> in = new IOBuffer(4096);
  socket_->Read(in.get(), 4096, base::Bind(&test::TlsResults::OnRead, base::Unretained(&results_)));
  ASSERT_TRUE(network::test::PumpUntil([this] { return !results_.reads.empty(); }));
  // A frame header is 9 bytes: three of length, then the type at index 3, which the next check
  // reads.
  ASSERT_GE(results_.reads[0], 9);
  EXPECT_EQ(4, in->data()[3]);
}

TEST_F(Http2SocketTest, ServerThatSelectsNoProtocolStillCompletesTheHandshake) {
  OpensslServerPeer server(&authority_);
  // An HTTP/1.1 server that ignores the offered protocol list.
  ASSERT_TRUE(server.Start(TestAuthority::kGoodLeaf, {})) << server.error();
  MakeSocket(server.port());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  EXPECT_EQ("", socket_->GetNegotiatedProtocol());
}

TEST_F(Http2SocketTest, NextProtocolListWithoutH2PicksHttp11AndSaysSo) {
  OpensslServerPeer server(&authority_);
  // Next Protocol Negotiation exists up to TLS 1.2 only.
  ASSERT_TRUE(server.Start(TestAuthority::kGoodLeaf, {"-tls1_2", "-nextprotoneg", "http/1.1"})) << server.error();
  // Must exist before the connection is made, because the error is logged from within the
  // handshake.
  ScopedLogCapture log;
  MakeSocket(server.port());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  // nghttp2 returns 0 for http/1.1: not 1, so the error is logged, but not negative either, so its
  // pick stands.
  EXPECT_EQ("http/1.1", socket_->GetNegotiatedProtocol());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Server did not advertise h2"));
}

// A list with neither protocol: the client names its own, "h2", as Next
// Protocol Negotiation has it, and the handshake goes on.
TEST_F(Http2SocketTest, NextProtocolListWithNeitherProtocolSelectsH2) {
  OpensslServerPeer server(&authority_);
  ASSERT_TRUE(server.Start(TestAuthority::kGoodLeaf, {"-tls1_2", "-nextprotoneg", "spdy/3,x-other"})) << server.error();
  ScopedLogCapture log;
  MakeSocket(server.port());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{1}, results_.connects);
  // Here nghttp2 returns -1 and the callback falls back to kAlpnProtocols: length 2 from its first
  // byte, then the bytes "h2".
  EXPECT_EQ("h2", socket_->GetNegotiatedProtocol());
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "Server did not advertise h2"));
}

TEST_F(Http2SocketTest, ImmediateWriteFailureIsFailed) {
  NghttpdPeer server(&authority_);
  ASSERT_TRUE(server.Start()) << server.error();
  ProbedHttp2Socket* socket = MakeSocket(server.port());
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_EQ(std::vector<int>{1}, results_.connects);
  // Closing the sending side locally makes the very next write fail, with no need to wait for the
  // server.
  ASSERT_EQ(0, ::shutdown(socket->socket_fd(), SHUT_WR));
  scoped_refptr<IOBuffer> out = new IOBuffer(std::string("data"));
  EXPECT_EQ(ERR_FAILED,
            socket_->Write(out.get(), 4, base::Bind(&test::TlsResults::OnWrite, base::Unretained(&results_))));
  // The failure arrives twice, as the return value of Write() and through the callback, which runs
  // exactly once.
  EXPECT_EQ(std::vector<int>{ERR_FAILED}, results_.writes);
  EXPECT_TRUE(results_.Logged(TLS_LOG_ERROR, "SSL_write failed on write! fd: "));
}

TEST_F(Http2SocketTest, RefusesOldProtocolsAndCompression) {
  // The options are in place once the constructor returns, so no server is started and port 1 is
  // just a filler.
  const uint64_t options = SSL_CTX_get_options(MakeSocket(1)->ssl_ctx());
  EXPECT_TRUE(options & SSL_OP_NO_SSLv3);
  EXPECT_TRUE(options & SSL_OP_NO_COMPRESSION);
}

}  // namespace
}  // namespace net
