// The proxy tunnel of net::AsyncSocket against real proxies on loopback
// (an HTTP CONNECT proxy and a SOCKS5 proxy, with and without a login) and
// against recorded proxy replies replayed byte for byte.

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/async_socket.h"
#include "network/loopback_peers_test_util.h"
#include "network/net_errors.h"
#include "network/proxy_info.h"

// Runs |peer|.|start_call|; fails the test with the peer's reason when it
// does not start.
#define ASSERT_PEER_STARTED(peer, start_call) \
  ASSERT_TRUE((peer).start_call) << (peer).program() << " did not start: " << (peer).error()

namespace net {
namespace {

using network::test::Frame;
using network::test::FrameEchoServer;
using network::test::LoopbackSockAddr;
using network::test::MicrosocksPeer;
using network::test::PumpUntil;
using network::test::SocatReplayPeer;
using network::test::TinyproxyPeer;

ProxyInfo* g_proxy = nullptr;

bool TestProxySource(ProxyInfo* out) {
  if (!g_proxy)
    return false;
  *out = *g_proxy;
  return true;
}

// Every host resolves to 127.0.0.1 (with the port asked for): the socket
// asks its resolver for the proxy's address.
std::vector<std::string> LoopbackResolver(const std::string& host, uint16_t port) {
  return {LoopbackSockAddr(port)};
}

class SocketProxyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(echo_.Start());
    SetProxySource(&TestProxySource);
  }
  void TearDown() override {
    socket_.reset();
    SetProxySource(nullptr);
    g_proxy = nullptr;
  }

  static void SetProxySource(ProxyInfoSource source) { SetProxyInfoSource(source); }

  void UseProxy(int type, uint16_t port, const std::string& user = std::string(),
                const std::string& password = std::string()) {
    proxy_.type = type;
    proxy_.host = "127.0.0.1";
    proxy_.port = port;
    proxy_.user_name = user;
    proxy_.password = password;
    g_proxy = &proxy_;
  }

  // Connects to |host|:|port| through the proxy; the connect result.
  int ConnectTo(const std::string& host, uint16_t port) {
    socket_.reset(new AsyncSocket(host, port, base::Bind(&LoopbackResolver)));
    connects_.clear();
    const int rv = socket_->Connect(base::Bind(&SocketProxyTest::OnConnect, base::Unretained(this)),
                                    AttemptCallback());
    EXPECT_TRUE(PumpUntil([this] { return !connects_.empty(); }));
    EXPECT_EQ(1u, connects_.size());
    EXPECT_EQ(rv, connects_.empty() ? 0 : connects_[0]) << "return value and callback agree";
    return connects_.empty() ? ERR_UNEXPECTED : connects_[0];
  }

  // Reads until |count| bytes came or the stream ended.
  std::string ReadBytes(size_t count) {
    std::string received;
    while (received.size() < count) {
      scoped_refptr<IOBuffer> in = new IOBuffer(4096);
      int result = ERR_IO_PENDING;
      socket_->Read(in.get(), 4096, base::Bind([](int* out, int rv) { *out = rv; }, &result));
      if (!PumpUntil([&] { return result != ERR_IO_PENDING; }) || result <= 0)
        break;
      received.append(in->data(), static_cast<size_t>(result));
    }
    return received;
  }

  std::string EchoThrough(const std::string& body) {
    const std::string frame = Frame(body);
    scoped_refptr<IOBuffer> out = new IOBuffer(frame);
    int written = ERR_IO_PENDING;
    socket_->Write(out.get(), static_cast<int>(frame.size()),
                   base::Bind([](int* out, int rv) { *out = rv; }, &written));
    EXPECT_TRUE(PumpUntil([&] { return written != ERR_IO_PENDING; }));
    EXPECT_EQ(static_cast<int>(frame.size()), written);
    const std::string reply = ReadBytes(frame.size());
    return reply.size() > 4 ? reply.substr(4) : std::string();
  }

 public:
  void OnConnect(int rv) { connects_.push_back(rv); }

 protected:

  base::MessageLoopForIO loop_;
  FrameEchoServer echo_;
  ProxyInfo proxy_;
  std::unique_ptr<AsyncSocket> socket_;
  std::vector<int> connects_;
};

TEST_F(SocketProxyTest, HttpConnectProxyTunnels) {
  TinyproxyPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start());
  UseProxy(ProxyInfo::TYPE_HTTP, proxy.port());
  ScopedLogCapture log;
  ASSERT_EQ(OK, ConnectTo("127.0.0.1", echo_.port()));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                      "[AsyncSocket] proxy: begin connect http proxy"));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                      "[AsyncSocket] proxy: end connect http proxy:1"));
  EXPECT_EQ(AsyncSocket::STATE_CONNECTED, socket_->state());
  EXPECT_EQ("through the http proxy", EchoThrough("through the http proxy"));
  // The socket's peer is the proxy; the target is reached through it.
  EXPECT_EQ(LoopbackSockAddr(proxy.port()), socket_->GetPeerAddress());
}

struct LoginCase {
  const char* name;
  const char* user;
  const char* password;
  bool tunnels;
  // The HTTP proxy's answer when it refuses.
  int http_status;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
  *os << c.name;
}

class SocketProxyLoginTest : public SocketProxyTest,
                             public testing::WithParamInterface<LoginCase> {};

TEST_P(SocketProxyLoginTest, HttpProxyLogin) {
  TinyproxyPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start("alice", "wonder-land"));
  UseProxy(ProxyInfo::TYPE_HTTP, proxy.port(), GetParam().user, GetParam().password);
  ScopedLogCapture log;
  const int rv = ConnectTo("127.0.0.1", echo_.port());
  if (GetParam().tunnels) {
    ASSERT_EQ(OK, rv);
    EXPECT_EQ("logged in", EchoThrough("logged in"));
  } else {
    // An answer other than 2xx is no tunnel.
    EXPECT_EQ(ERR_PROXY_CERTIFICATE_INVALID, rv);
    EXPECT_TRUE(log.HasLineStartingWith(
        logging::LOG_WARNING,
        "[AsyncSocket] proxy: http proxy refused, status " +
            std::to_string(GetParam().http_status)));
    EXPECT_EQ(0, echo_.accepted());
  }
}

TEST_P(SocketProxyLoginTest, Socks5ProxyLogin) {
  MicrosocksPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start("alice", "wonder-land"));
  UseProxy(ProxyInfo::TYPE_SOCKS5, proxy.port(), GetParam().user, GetParam().password);
  ScopedLogCapture log;
  const int rv = ConnectTo("127.0.0.1", echo_.port());
  if (GetParam().tunnels) {
    ASSERT_EQ(OK, rv);
    EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                        "[AsyncSocket] proxy: end connect sock5 proxy"));
    EXPECT_EQ("logged in", EchoThrough("logged in"));
  } else {
    EXPECT_EQ(ERR_PROXY_CERTIFICATE_INVALID, rv);
    EXPECT_EQ(0, echo_.accepted());
  }
}

INSTANTIATE_TEST_SUITE_P(Logins,
                         SocketProxyLoginTest,
                         testing::Values(LoginCase{"Right", "alice", "wonder-land", true, 200},
                                         LoginCase{"WrongPassword", "alice", "guess", false, 401},
                                         LoginCase{"NoLogin", "", "", false, 407}),
                         [](const testing::TestParamInfo<LoginCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SocketProxyTest, Socks5ProxyTunnelsToAddressesAndNames) {
  MicrosocksPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start());
  UseProxy(ProxyInfo::TYPE_SOCKS5, proxy.port());
  // A literal goes as an address, a name as a name the proxy resolves.
  for (const char* target : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(OK, ConnectTo(target, echo_.port()));
    EXPECT_EQ(std::string("via socks5 to ") + target, EchoThrough(std::string("via socks5 to ") + target));
  }
}

TEST_F(SocketProxyTest, Socks5CredentialsLongerThanALengthByteAreRefused) {
  MicrosocksPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start());
  for (const auto& login : {std::make_pair(std::string(256, 'u'), std::string("p")),
                            std::make_pair(std::string("u"), std::string(256, 'p'))}) {
    UseProxy(ProxyInfo::TYPE_SOCKS5, proxy.port(), login.first, login.second);
    ScopedLogCapture log;
    EXPECT_EQ(ERR_PROXY_CERTIFICATE_INVALID, ConnectTo("127.0.0.1", echo_.port()));
    EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                        "[AsyncSocket] proxy: sock5 credentials too long"));
  }
  EXPECT_EQ(0, echo_.accepted());
}

// A proxy that answers with fixed bytes, whatever it is sent.
struct ReplayCase {
  const char* name;
  int type;
  std::string reply;
  bool then_close;
  int expected;
  const char* log_line;
};

void PrintTo(const ReplayCase& c, std::ostream* os) {
  *os << c.name;
}

class SocketProxyReplayTest : public SocketProxyTest,
                              public testing::WithParamInterface<ReplayCase> {};

TEST_P(SocketProxyReplayTest, Replies) {
  SocatReplayPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start(GetParam().reply, GetParam().then_close));
  UseProxy(GetParam().type, proxy.port());
  ScopedLogCapture log;
  EXPECT_EQ(GetParam().expected, ConnectTo("127.0.0.1", 443));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING, GetParam().log_line));
}

const std::string kSocksRequestReply("\x05\x00\x00\x01\x7f\x00\x00\x01\x01\xbb", 10);

INSTANTIATE_TEST_SUITE_P(
    Proxies,
    SocketProxyReplayTest,
    testing::Values(
        // Method 2 (login) chosen although only 0 was offered.
        ReplayCase{"Socks5MethodNotOffered", ProxyInfo::TYPE_SOCKS5, std::string("\x05\x02", 2), false,
                   ERR_PROXY_CERTIFICATE_INVALID,
                   "[AsyncSocket] proxy: sock5 method not offered: 2"},
        ReplayCase{"Socks5NoAcceptableMethod", ProxyInfo::TYPE_SOCKS5,
                   std::string("\x05\xff", 2), false, ERR_PROXY_CERTIFICATE_INVALID,
                   "[AsyncSocket] proxy: sock5 method not offered: 255"},
        // The request refused (reply 5: connection refused).
        ReplayCase{"Socks5RequestRefused", ProxyInfo::TYPE_SOCKS5,
                   std::string("\x05\x00\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 12), false,
                   ERR_PROXY_CERTIFICATE_INVALID, "[AsyncSocket] proxy: sock5 fail8"},
        ReplayCase{"Socks5Accepted", ProxyInfo::TYPE_SOCKS5,
                   std::string("\x05\x00", 2) + kSocksRequestReply, false, OK,
                   "[AsyncSocket] proxy: end connect sock5 proxy"},
        ReplayCase{"Socks5ClosedEarly", ProxyInfo::TYPE_SOCKS5, std::string("\x05\x00", 2), true,
                   ERR_PROXY_CERTIFICATE_INVALID, "[AsyncSocket] proxy: sock5 fail7"},
        ReplayCase{"HttpClosedWithoutAnswer", ProxyInfo::TYPE_HTTP, std::string(), true,
                   ERR_PROXY_CERTIFICATE_INVALID, "[AsyncSocket] proxy: end connect http proxy:0"},
        ReplayCase{"HttpForbidden", ProxyInfo::TYPE_HTTP,
                   "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false,
                   ERR_PROXY_CERTIFICATE_INVALID,
                   "[AsyncSocket] proxy: http proxy refused, status 403"},
        ReplayCase{"HttpNotHttp", ProxyInfo::TYPE_HTTP, "SSH-2.0-nope\r\n\r\n", false,
                   ERR_PROXY_CERTIFICATE_INVALID,
                   "[AsyncSocket] proxy: http proxy refused, status 0"},
        ReplayCase{"HttpHeadCutShort", ProxyInfo::TYPE_HTTP, "HTTP/1.1 200 OK\r\n", true,
                   ERR_PROXY_CERTIFICATE_INVALID,
                   "[AsyncSocket] proxy: incomplete http proxy reply"}),
    [](const testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

TEST_F(SocketProxyTest, BytesAfterTheProxyReplyBelongToTheTunnel) {
  struct Case {
    int type;
    std::string head;
  } cases[] = {
      {ProxyInfo::TYPE_HTTP, "HTTP/1.1 200 Connection established\r\nVia: test\r\n\r\n"},
      {ProxyInfo::TYPE_SOCKS5, std::string("\x05\x00", 2) + kSocksRequestReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SocatReplayPeer proxy;
    ASSERT_PEER_STARTED(proxy, Start(c.head + Frame("early")));
    UseProxy(c.type, proxy.port());
    ASSERT_EQ(OK, ConnectTo("127.0.0.1", 443));
    EXPECT_EQ(Frame("early"), ReadBytes(Frame("early").size()));
  }
}

TEST_F(SocketProxyTest, HttpConnectRequestText) {
  EXPECT_EQ(
      "CONNECT example.org:443 HTTP/1.1\r\nHost: example.org:443\r\n"
      "User-Agent: MyApp/0.1\r\n\r\n",
      AsyncSocket::BuildHttpConnectRequest("example.org", 443, "", "secret"));
  // Credentials go Base64 encoded, without a User-Agent line.
  EXPECT_EQ(
      "CONNECT 10.0.0.1:8080 HTTP/1.1\r\nHost: 10.0.0.1:8080\r\n"
      "Proxy-Authorization: Basic YWxpY2U6d29uZGVyLWxhbmQ=\r\n\r\n",
      AsyncSocket::BuildHttpConnectRequest("10.0.0.1", 8080, "alice", "wonder-land"));
  EXPECT_EQ(
      "CONNECT [2001:db8::1]:443 HTTP/1.1\r\nHost: [2001:db8::1]:443\r\n"
      "User-Agent: MyApp/0.1\r\n\r\n",
      AsyncSocket::BuildHttpConnectRequest("2001:db8::1", 443, "", ""));
}

TEST_F(SocketProxyTest, TargetThatWouldAddHeadersIsRefused) {
  SocatReplayPeer proxy;
  ASSERT_PEER_STARTED(proxy, Start("HTTP/1.1 200 OK\r\n\r\n"));
  UseProxy(ProxyInfo::TYPE_HTTP, proxy.port());
  ScopedLogCapture log;
  EXPECT_EQ(ERR_PROXY_CERTIFICATE_INVALID,
            ConnectTo("example.org:443 HTTP/1.1\r\nX-Injected: 1\r\n", 443));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                      "[AsyncSocket] proxy: invalid target host"));
}

TEST_F(SocketProxyTest, WithoutAProxyRecordTheTunnelFails) {
  g_proxy = nullptr;
  socket_.reset(new AsyncSocket("127.0.0.1", echo_.port(), base::Bind(&LoopbackResolver)));
  EXPECT_EQ(ERR_PROXY_CERTIFICATE_INVALID,
            socket_->ConnectViaProxy(
                base::Bind(&SocketProxyTest::OnConnect, base::Unretained(this)), AttemptCallback()));
  EXPECT_EQ(std::vector<int>{ERR_PROXY_CERTIFICATE_INVALID}, connects_);
  // And a plain connect goes straight to the target.
  connects_.clear();
  socket_->Connect(base::Bind(&SocketProxyTest::OnConnect, base::Unretained(this)),
                   AttemptCallback());
  ASSERT_TRUE(PumpUntil([this] { return !connects_.empty(); }));
  EXPECT_EQ(std::vector<int>{OK}, connects_);
  EXPECT_EQ(LoopbackSockAddr(echo_.port()), socket_->GetPeerAddress());
}

}  // namespace
}  // namespace net
