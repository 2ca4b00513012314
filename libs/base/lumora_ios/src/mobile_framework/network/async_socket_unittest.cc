/*
 * Drives net::AsyncSocket over real loopback connections and checks its address ordering, error
 * mapping and keep-alive helpers directly. The fixture owns an IO loop on the test's thread, the
 * socket under test and a Results record to which the socket's callbacks append. A test makes the
 * socket, connects, and pumps the loop until an expected result or server state shows up. Results
 * that need the loop cannot arrive between two pumps, so a test can close or destroy the socket at
 * a known point in between. The static helpers need no fixture and are checked mostly from tables
 * of cases.
 */
#include "network/async_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/DetectLocalIPStack.h"
#include "network/local_ip_stack_test_util.h"
#include "network/loopback_peers_test_util.h"
#include "network/net_errors.h"
#include "network/network_switches.h"

namespace net {
namespace {

using network::test::ClosedLoopbackPort;
using network::test::Frame;
using network::test::FrameEchoServer;
using network::test::LoopbackSockAddr;
using network::test::PumpUntil;

// |answer| is bound by Resolver(); the host and port the socket passes are ignored, so the
// addresses of a test apply whatever name the socket was given.
std::vector<std::string> AnswerWith(const std::vector<std::string>& answer,
                                    const std::string& host,
                                    uint16_t port) {
  return answer;
}

DnsResolverCallback Resolver(const std::vector<std::string>& answer) {
  return base::Bind(&AnswerWith, answer);
}

// The results a socket reports, in order.
struct Results {
  // Whole vectors are compared, so a callback that ran twice is caught as well as a wrong value,
  // and an empty vector shows that it never ran.
  std::vector<int> connects;
  std::vector<bool> attempts;
  std::vector<int> reads;
  std::vector<int> writes;

  void OnConnect(int rv) { connects.push_back(rv); }
  void OnAttempt(bool started) { attempts.push_back(started); }
  void OnRead(int rv) { reads.push_back(rv); }
  void OnWrite(int rv) { writes.push_back(rv); }
};

// Client thread 7 is the test's thread, an IO loop in real time; client
// thread 0, where abandoned lookup threads are joined, is the same loop.
class AsyncSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    LumoraThreadImpl::RedirectThreadIDToTaskRunner(LumoraThread::UI, loop_.task_runner());
  }
  void TearDown() override {
    // The order matters: destroying the socket may abandon a lookup thread, whose join runs on the
    // redirected thread. The loop is therefore pumped until no such thread is left, and only then
    // does the redirection end.
    socket_.reset();
    EXPECT_TRUE(PumpUntil([] { return AsyncSocket::GetLiveDnsThreadCountForTesting() == 0; }));
    LumoraThreadImpl::StopRedirectionOfThreadID(LumoraThread::UI);
  }

  // The callbacks hold unretained pointers to results_, which is declared after socket_ and so
  // destroyed before it. This relies on TearDown() having dropped the socket already. Assigning a
  // fresh Results to results_ keeps the pointers valid, since the object stays in place.
  int Connect() {
    return socket_->Connect(base::Bind(&Results::OnConnect, base::Unretained(&results_)),
                            base::Bind(&Results::OnAttempt, base::Unretained(&results_)));
  }

  // Waits for any connect result, so one left from an earlier connect ends the wait at once. Clear
  // results_.connects before connecting a second time.
  bool ConnectAndWait() {
    Connect();
    return PumpUntil([this] { return !results_.connects.empty(); });
  }

  // Writes |bytes| and reads until as many came back.
  std::string EchoThrough(const std::string& bytes) {
    scoped_refptr<IOBuffer> out = new IOBuffer(bytes);
    socket_->Write(out.get(), static_cast<int>(bytes.size()),
                   base::Bind(&Results::OnWrite, base::Unretained(&results_)));
    std::string received;
    // TCP keeps no message boundaries, so the echo may arrive in several pieces and is collected
    // until its length matches.
    while (received.size() < bytes.size()) {
      scoped_refptr<IOBuffer> in = new IOBuffer(4096);
      // Read() may run its callback before it returns. A count taken after the call could already
      // include that result, and the wait would then be for one that never comes.
      const size_t before = results_.reads.size();
      socket_->Read(in.get(), 4096, base::Bind(&Results::OnRead, base::Unretained(&results_)));
      if (!PumpUntil([&] { return results_.reads.size() > before; }))
        break;
      const int rv = results_.reads.back();
      // 0 means that the peer closed and a negative value is a net error. Either way the bytes so
      // far are returned, and the caller's comparison shows the shortfall.
      if (rv <= 0)
        break;
      received.append(in->data(), static_cast<size_t>(rv));
    }
    return received;
  }

  // Declared before socket_ so that it is destroyed after it.
  base::MessageLoopForIO loop_;
  std::unique_ptr<AsyncSocket> socket_;
  Results results_;
};

// How the addresses of a socket are found.
struct ResolutionCase {
  const char* name;
  bool owner_resolver;
  // Looked at only when |owner_resolver| is set.
  bool answer_default;
};

class AsyncSocketResolutionTest : public AsyncSocketTest,
                                  public testing::WithParamInterface<ResolutionCase> {};

TEST_P(AsyncSocketResolutionTest, EchoesThroughARealSocket) {
  FrameEchoServer server;
  ASSERT_TRUE(server.Start());
  // Stays null in the SystemLookup case, which makes the socket resolve the host itself.
  DnsResolverCallback resolver;
  if (GetParam().owner_resolver) {
    resolver = Resolver(GetParam().answer_default ? std::vector<std::string>{"default"}
                                                  : std::vector<std::string>{server.address()});
  }
  socket_.reset(new AsyncSocket("127.0.0.1", server.port(), resolver));

  const int rv = Connect();
  // A loopback connect may finish at once or be pending, so both returns are accepted; the
  // callback has to report OK in either case.
  EXPECT_TRUE(rv == OK || rv == ERR_IO_PENDING) << rv;
  ASSERT_TRUE(PumpUntil([this] { return !results_.connects.empty(); }));
  EXPECT_EQ(std::vector<int>{OK}, results_.connects);
  // Exactly one entry: a single address is tried, and a lookup that took 5 s or failed would have
  // added another.
  EXPECT_EQ(std::vector<bool>{true}, results_.attempts);
  EXPECT_EQ(AsyncSocket::STATE_CONNECTED, socket_->state());
  EXPECT_TRUE(socket_->IsConnected());
  EXPECT_EQ("127.0.0.1", SockAddrToIPString(socket_->GetPeerAddress()));

  const std::string frame = Frame("hello through a real socket");
  EXPECT_EQ(frame, EchoThrough(frame));
  // The write is reported once, with the size of the whole frame.
  EXPECT_EQ(std::vector<int>{static_cast<int>(frame.size())}, results_.writes);
  EXPECT_EQ(std::vector<std::string>{"hello through a real socket"}, server.frames());
}

INSTANTIATE_TEST_SUITE_P(Resolvers,
                         AsyncSocketResolutionTest,
                         testing::Values(ResolutionCase{"OwnerAddresses", true, false},
                                         ResolutionCase{"OwnerSaysDefault", true, true},
                                         ResolutionCase{"SystemLookup", false, false}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AsyncSocketTest, RefusedPortMapsToConnectionRefused) {
  const uint16_t port = ClosedLoopbackPort();
  // The closed port is the only address, so its error is the final one and no other address can
  // hide it.
  socket_.reset(new AsyncSocket("127.0.0.1", port, Resolver({LoopbackSockAddr(port)})));
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{ERR_CONNECTION_REFUSED}, results_.connects);
  EXPECT_FALSE(socket_->IsConnected());
  EXPECT_EQ("ERR_CONNECTION_REFUSED", ErrorToShortString(results_.connects[0]));
}

// Connect() is never called, so port 1 is not contacted. The loop is not pumped either: the
// callback must have run by the time Read() returns 0.
TEST_F(AsyncSocketTest, ReadBeforeConnectCallsBackNotConnected) {
  socket_.reset(new AsyncSocket("127.0.0.1", 1, DnsResolverCallback()));
  scoped_refptr<IOBuffer> in = new IOBuffer(16);
  EXPECT_EQ(0, socket_->Read(in.get(), 16, base::Bind(&Results::OnRead,
                                                      base::Unretained(&results_))));
  EXPECT_EQ(std::vector<int>{ERR_SOCKET_NOT_CONNECTED}, results_.reads);
}

// The owner's resolver runs inside Connect(), so the failure is recorded before ERR_IO_PENDING is
// returned and nothing has to be pumped. No attempt is reported, unlike after a failed system
// lookup.
TEST_F(AsyncSocketTest, EmptyOwnerAnswerFailsResolution) {
  socket_.reset(new AsyncSocket("example.invalid", 80, Resolver({})));
  EXPECT_EQ(ERR_IO_PENDING, Connect());
  EXPECT_EQ(std::vector<int>{ERR_NAME_RESOLUTION_FAILED}, results_.connects);
  EXPECT_TRUE(results_.attempts.empty());
  EXPECT_EQ(AsyncSocket::STATE_CLOSED, socket_->state());
}

// Three connects use up one list of three addresses. The first skips "default" and is refused by
// the closed port, the second reaches the server, and the third finds nothing left.
TEST_F(AsyncSocketTest, AddressesAreTriedInOrderAcrossConnects) {
  FrameEchoServer server;
  ASSERT_TRUE(server.Start());
  const uint16_t closed = ClosedLoopbackPort();
  // "default" inside a longer answer is an address like any other: no
  // socket can be made for it, so the next one is tried.
  socket_.reset(new AsyncSocket(
      "127.0.0.1", server.port(),
      Resolver({"default", LoopbackSockAddr(closed), server.address()})));
  {
    ScopedLogCapture log;
    ASSERT_TRUE(ConnectAndWait());
    EXPECT_EQ(std::vector<int>{ERR_CONNECTION_REFUSED}, results_.connects);
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "AsyncSocket create socket encounter EAFNOSUPPORT"));
  }

  // The remaining address serves the next connect on the same socket.
  socket_->Close();
  // ConnectAndWait() would otherwise return on the refusal recorded above.
  results_.connects.clear();
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{OK}, results_.connects);
  // The server may count the connection later than the client sees it established, hence the wait.
  EXPECT_TRUE(PumpUntil([&] { return server.accepted() == 1; }));

  // Once every address was used, a connect fails at once.
  socket_->Close();
  // The attempts are reset too, because the earlier connects added theirs and the check below
  // expects a single false.
  results_ = Results();
  EXPECT_EQ(ERR_IO_PENDING, Connect());
  EXPECT_EQ(std::vector<int>{ERR_ADDRESS_INVALID}, results_.connects);
  EXPECT_EQ(std::vector<bool>{false}, results_.attempts);
}

TEST_F(AsyncSocketTest, PeerCloseIsReportedThroughTheWatcher) {
  FrameEchoServer server;
  ASSERT_TRUE(server.Start());
  socket_.reset(new AsyncSocket("127.0.0.1", server.port(), Resolver({server.address()})));
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_TRUE(PumpUntil([&] { return server.connected_clients() == 1; }));
  server.DropClients();
  // Waits until the server has let go of its side, so that the Read() below starts after the
  // close.
  ASSERT_TRUE(PumpUntil([&] { return server.connected_clients() == 0; }));

  scoped_refptr<IOBuffer> in = new IOBuffer(16);
  // The closed stream is not reported by the call itself. Read() stays pending and the 0 comes
  // from the watcher once the loop runs.
  EXPECT_EQ(ERR_IO_PENDING,
            socket_->Read(in.get(), 16, base::Bind(&Results::OnRead, base::Unretained(&results_))));
  EXPECT_TRUE(results_.reads.empty());
  ASSERT_TRUE(PumpUntil([this] { return !results_.reads.empty(); }));
  EXPECT_EQ(std::vector<int>{0}, results_.reads);
  EXPECT_FALSE(socket_->IsConnected());
}

TEST_F(AsyncSocketTest, ClosingDuringResolutionConnectsNothing) {
  FrameEchoServer server;
  ASSERT_TRUE(server.Start());
  socket_.reset(new AsyncSocket("127.0.0.1", server.port(), DnsResolverCallback()));
  EXPECT_EQ(ERR_IO_PENDING, Connect());
  EXPECT_TRUE(socket_->IsResolving());

  // The lookup's answer can only arrive through the loop, which has not
  // run yet: it comes after the close.
  socket_->Close();
  EXPECT_FALSE(socket_->IsResolving());
  // A joined thread has finished its lookup, so an answer it posted is already queued. Running the
  // loop until idle then delivers that answer, which must connect nothing.
  ASSERT_TRUE(PumpUntil([] { return AsyncSocket::GetLiveDnsThreadCountForTesting() == 0; }));
  base::RunLoop().RunUntilIdle();

  EXPECT_TRUE(results_.connects.empty());
  EXPECT_EQ(AsyncSocket::STATE_CLOSED, socket_->state());
  EXPECT_EQ(0, server.accepted());

  // The socket still resolves and connects when asked again, and the
  // server then sees that one connection only.
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(std::vector<int>{OK}, results_.connects);
  // Waits for at least one connection, then drains the loop, so that a second one caused by the
  // cancelled lookup would still be counted by the equality check.
  ASSERT_TRUE(PumpUntil([&] { return server.accepted() >= 1; }));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(1, server.accepted());
}

TEST_F(AsyncSocketTest, DestroyingDuringResolutionLeavesTheJoinToThreadZero) {
  FrameEchoServer server;
  ASSERT_TRUE(server.Start());
  socket_.reset(new AsyncSocket("127.0.0.1", server.port(), DnsResolverCallback()));
  EXPECT_EQ(ERR_IO_PENDING, Connect());
  socket_.reset();
  // The destructor does not wait for the lookup. The thread still counts as alive because its join
  // needs the loop, which has not run since Connect().
  EXPECT_EQ(1, AsyncSocket::GetLiveDnsThreadCountForTesting());
  ASSERT_TRUE(PumpUntil([] { return AsyncSocket::GetLiveDnsThreadCountForTesting() == 0; }));
  EXPECT_TRUE(results_.connects.empty());
  EXPECT_EQ(0, server.accepted());
}

TEST_F(AsyncSocketTest, SystemLookupFailureReportsResolutionFailed) {
  // The top-level domain "invalid" is reserved and never resolves.
  socket_.reset(new AsyncSocket("name.that.does.not.resolve.invalid", 80, DnsResolverCallback()));
  EXPECT_EQ(ERR_IO_PENDING, Connect());
  ASSERT_TRUE(PumpUntil([this] { return !results_.connects.empty(); }));
  EXPECT_EQ(std::vector<int>{ERR_NAME_RESOLUTION_FAILED}, results_.connects);
  // The attempt callback hears of the failure first.
  EXPECT_EQ(std::vector<bool>{true}, results_.attempts);
  EXPECT_EQ(AsyncSocket::STATE_CLOSED, socket_->state());
}

TEST(AsyncSocketDnsTest, BracketedLiteralResolvesWithoutBrackets) {
  network::test::FakeLocalIPStack dual(ELocalIPStack_Dual, /*nat64=*/false);
  // enable_ipv6 0 prefers IPv4, but a host with IPv6 addresses only
  // still yields them.
  std::vector<std::string> answer = AsyncSocket::DefaultDnsResolver("[::1]", 443);
  ASSERT_EQ(1u, answer.size());
  EXPECT_EQ(sizeof(sockaddr_in6), answer[0].size());
  EXPECT_EQ("::1", SockAddrToIPString(answer[0]));
  sockaddr_in6 address;
  // Copied out because the bytes of a string need not be aligned for a sockaddr_in6.
  memcpy(&address, answer[0].data(), sizeof(address));
  EXPECT_EQ(443, ntohs(address.sin6_port));
}

TEST(AsyncSocketDnsTest, OrderFollowsStackAndSwitch) {
  // These labels are no real address strings; only their order is compared.
  const std::vector<std::string> v6 = {"6a", "6b"};
  const std::vector<std::string> v4 = {"4a"};
  const std::vector<std::string> none;
  // On stack 3 the switch decides. 3 gives IPv6, or IPv4 when there is none; 2 gives both with
  // IPv6 first (6a, 6b, 4a); 1 gives both with IPv4 first (4a, 6a, 6b); 0 gives IPv4, or IPv6 when
  // there is none. 7 is answered like 0. On stack 2 IPv6 leads although the switch is 0 or 1, and
  // stacks 1 and 0 yield IPv4 alone even when the switch prefers IPv6.
  struct Case {
    int stack;
    int enable_ipv6;
    std::vector<std::string> ipv6;
    std::vector<std::string> ipv4;
    std::vector<std::string> expected;
  } cases[] = {
      {3, 3, v6, v4, {"6a", "6b"}},
      {3, 3, none, v4, {"4a"}},
      {3, 2, v6, v4, {"6a", "6b", "4a"}},
      {3, 1, v6, v4, {"4a", "6a", "6b"}},
      {3, 0, v6, v4, {"4a"}},
      {3, 0, v6, none, {"6a", "6b"}},
      {3, 7, v6, v4, {"4a"}},
      {2, 0, v6, v4, {"6a", "6b", "4a"}},
      {2, 1, v6, v4, {"6a", "6b", "4a"}},
      {1, 3, v6, v4, {"4a"}},
      {0, 2, v6, v4, {"4a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, AsyncSocket::OrderResolvedAddresses(c.ipv6, c.ipv4, c.stack,
                                                              c.enable_ipv6))
        << "stack " << c.stack << " enable_ipv6 " << c.enable_ipv6;
  }
}

TEST(AsyncSocketErrorTest, ConnectErrnoMapping) {
  struct Case {
    int os_error;
    int expected;
  } cases[] = {
      {EACCES, ERR_NETWORK_ACCESS_DENIED}, {EINPROGRESS, ERR_IO_PENDING},
      {ETIMEDOUT, ERR_CONNECTION_TIMED_OUT}, {ECONNREFUSED, ERR_CONNECTION_REFUSED},
      {ECONNRESET, ERR_CONNECTION_RESET},   {EPIPE, ERR_CONNECTION_RESET},
      {EHOSTUNREACH, ERR_ADDRESS_UNREACHABLE}, {ENETUNREACH, ERR_ADDRESS_UNREACHABLE},
      {EAGAIN, ERR_IO_PENDING},             {0, OK},
      // Unlisted: the generic failure becomes a connect failure.
      {EDOM, ERR_CONNECTION_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, AsyncSocket::MapConnectErrno(c.os_error)) << "errno " << c.os_error;

  ScopedLogCapture log;
  // The general mapping leaves the same errno at ERR_FAILED, so the connect failure expected in
  // the table comes from MapConnectErrno() alone.
  EXPECT_EQ(ERR_FAILED, MapSystemError(EDOM));
  EXPECT_TRUE(log.HasLineStartingWith(
      logging::LOG_WARNING, "Unknown error " + std::to_string(EDOM) + " mapped to net::ERR_FAILED"));
}

TEST(AsyncSocketErrorTest, KeepAliveOnABadDescriptorIsLogged) {
  ScopedLogCapture log;
  // Descriptor -1 makes setsockopt() fail with EBADF, whose number must appear in the log line.
  EXPECT_FALSE(AsyncSocket::EnableTcpKeepAlive(-1, true, 900));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                      "Failed to set SO_KEEPALIVE on fd: -1: "));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "(" + std::to_string(EBADF) + ")"));

  const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(AsyncSocket::EnableTcpKeepAlive(fd, true, 900));
  int idle = 0;
  socklen_t length = sizeof(idle);
  // Reads the idle time back from the kernel, since the helper's return value alone would not show
  // that 900 was applied.
  ASSERT_EQ(0, getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length));
  EXPECT_EQ(900, idle);
  close(fd);
}

TEST(AsyncSocketErrorTest, ShortNames) {
  EXPECT_EQ("OK", ErrorToShortString(0));
  EXPECT_EQ("ERR_CONNECTION_REFUSED", ErrorToShortString(-102));
  EXPECT_EQ("ERR_PROXY_CERTIFICATE_INVALID", ErrorToShortString(-136));
  EXPECT_EQ("ERR_TIMED_OUT", ErrorToShortString(-7));
  // A code without a name yields a placeholder rather than an empty string.
  EXPECT_EQ("ERR_<unknown>", ErrorToShortString(-99999));
}

}  // namespace
}  // namespace net
