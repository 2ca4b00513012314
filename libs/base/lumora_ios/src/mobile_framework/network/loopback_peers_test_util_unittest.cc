#include "network/loopback_peers_test_util.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace network {
namespace test {
namespace {

// A peer given one port twice fails to start (nginx merges a plain server
// and a TLS one on the repeated address and refuses the TLS one's missing
// certificate), so a peer's ports are picked together. Picked one at a
// time they can repeat, since the kernel hands a port just released out
// again: 512 of them repeat one in nearly every run.
TEST(PickFreeLoopbackPortsTest, ThePortsOfOnePickAreDistinct) {
  for (const size_t count : {1u, 4u, 512u}) {
    const std::vector<uint16_t> ports = PickFreeLoopbackPorts(count);
    ASSERT_EQ(count, ports.size());
    EXPECT_EQ(count, std::set<uint16_t>(ports.begin(), ports.end()).size()) << count;
    EXPECT_EQ(0u, std::set<uint16_t>(ports.begin(), ports.end()).count(0)) << count;
  }
}

// Where the process cannot open the sockets for all of them, the pick is
// empty (never a short list a caller would index past), and what it opened
// is closed again.
TEST(PickFreeLoopbackPortsTest, APickThatCannotBeWholeIsEmpty) {
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // Of its descriptors it needs none: descriptors 3 to 31 are left.
    close_range(3, ~0u, 0);
    const rlimit few = {32, 32};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0)
      _exit(10);
    if (!PickFreeLoopbackPorts(64).empty())
      _exit(11);
    // Every socket of the failed pick was closed: a pick that fits works.
    if (PickFreeLoopbackPorts(16).size() != 16)
      _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "10: no lower limit, 11: a short pick, 12: sockets left open";
}

// The closed port is held by this process: a connect there is refused, and
// nobody can take it to listen (nginx, as every server, binds with
// SO_REUSEADDR), however long a test holds it.
TEST(ClosedLoopbackPortTest, NobodyCanListenOnTheClosedPort) {
  const uint16_t port = ClosedLoopbackPort();
  ASSERT_NE(0, port);
  EXPECT_EQ(port, ClosedLoopbackPort());
  EXPECT_FALSE(CanConnectToLoopback(port));
  const int taker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taker, 0);
  const int reuse = 1;
  ASSERT_EQ(0, setsockopt(taker, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)));
  const std::string address = LoopbackSockAddr(port);
  const int bound = bind(taker, reinterpret_cast<const sockaddr*>(address.data()),
                         static_cast<socklen_t>(address.size()));
  const int error = errno;
  close(taker);
  EXPECT_EQ(-1, bound);
  EXPECT_EQ(EADDRINUSE, error);
  EXPECT_FALSE(CanConnectToLoopback(port));
}

// A listener of this process on |ip|:|port|, as another process would
// hold it; -1 when that port is taken there.
int ListenAs(const char* ip, uint16_t port, bool reuse_port = false) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  const int on = 1;
  if (reuse_port)
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip, &address.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool CanConnectTo(const char* ip, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip, &address.sin_addr);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// A held port refuses connects and keeps others off, while a program
// binding it with SO_REUSEPORT (played by a socket here) serves there,
// however often it stops and starts again.
TEST(HeldLoopbackPortTest, OnlyAReusePortListenerServesThereAndOnlyWhileItListens) {
  HeldLoopbackPort held;
  EXPECT_EQ(0, held.port());
  ASSERT_TRUE(held.Hold());
  const uint16_t port = held.port();
  ASSERT_NE(0, port);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_FALSE(AnotherCanListenOn("127.0.0.1", port));
    EXPECT_FALSE(CanConnectToLoopback(port));
    const int program = ListenAs("127.0.0.1", port, /*reuse_port=*/true);
    ASSERT_GE(program, 0);
    EXPECT_TRUE(CanConnectToLoopback(port));
    EXPECT_FALSE(AnotherCanListenOn("127.0.0.1", port));
    close(program);
  }
  EXPECT_TRUE(held.Hold());
  EXPECT_EQ(port, held.port());
}

// Every address listens at one port, and each accepts there.
TEST(OnePortListenersTest, EveryAddressListensAtTheKernelsPortForTheFirst) {
  OnePortListeners listeners({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 4);
  ASSERT_TRUE(listeners.Listen()) << listeners.why();
  ASSERT_NE(0, listeners.port());
  ASSERT_EQ(3u, listeners.fds().size());
  for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    EXPECT_TRUE(CanConnectTo(ip, listeners.port())) << ip;
    EXPECT_FALSE(AnotherCanListenOn(ip, listeners.port())) << ip;
  }
}

// A number taken on one of the addresses is drawn again; the draws given
// up stay held until the end, so no number comes twice.
TEST(OnePortListenersTest, ANumberTakenOnOneAddressIsDrawnAgain) {
  std::vector<HeldLoopbackPort> drawn(3);
  for (HeldLoopbackPort& held : drawn)
    ASSERT_TRUE(held.Hold());
  // Another process holds the first two numbers on 127.0.0.3.
  const int first_taken = ListenAs("127.0.0.3", drawn[0].port());
  const int second_taken = ListenAs("127.0.0.3", drawn[1].port());
  ASSERT_GE(first_taken, 0);
  ASSERT_GE(second_taken, 0);
  OnePortListeners listeners({"127.0.0.2", "127.0.0.3"}, 4);
  size_t draws = 0;
  ASSERT_TRUE(listeners.ListenBeside([&](std::string*) { return drawn[draws++].port(); }))
      << listeners.why();
  EXPECT_EQ(3u, draws);
  EXPECT_EQ(drawn[2].port(), listeners.port());
  EXPECT_TRUE(CanConnectTo("127.0.0.2", listeners.port()));
  EXPECT_TRUE(CanConnectTo("127.0.0.3", listeners.port()));
  // A draw that fits nowhere held nothing: its number is free on 127.0.0.2.
  EXPECT_TRUE(AnotherCanListenOn("127.0.0.2", drawn[0].port()));
  close(first_taken);
  close(second_taken);
}

// The draws are bounded: a number that can never fit on every address (an
// address named twice) ends the draw with a reason, holding nothing.
TEST(OnePortListenersTest, DrawsThatNeverFitEndAfterABoundedNumber) {
  OnePortListeners listeners({"127.0.0.2", "127.0.0.2"}, 4);
  EXPECT_FALSE(listeners.Listen());
  EXPECT_NE(std::string::npos, listeners.why().find("each of 16 ports drawn was taken")) << listeners.why();
  EXPECT_EQ(0, listeners.port());
  EXPECT_TRUE(listeners.fds().empty());

  int draws = 0;
  HeldLoopbackPort held;
  ASSERT_TRUE(held.Hold());
  EXPECT_FALSE(listeners.ListenBeside([&](std::string*) {
    ++draws;
    return held.port();
  }));
  EXPECT_EQ(OnePortListeners::kPortDraws, draws);
  EXPECT_TRUE(AnotherCanListenOn("127.0.0.2", held.port()));

  // A draw that cannot start ends it at once, with the drawer's reason.
  draws = 0;
  EXPECT_FALSE(listeners.ListenBeside([&](std::string* why) {
    ++draws;
    *why = "the peer did not start";
    return uint16_t{0};
  }));
  EXPECT_EQ(1, draws);
  EXPECT_NE(std::string::npos, listeners.why().find("the peer did not start")) << listeners.why();
}

// An address the machine lacks (as ::1 where there is no IPv6 loopback;
// here a documentation address) is left out after the first; the first
// must be there.
TEST(OnePortListenersTest, AnAddressTheMachineLacksIsLeftOutButNotTheFirst) {
  OnePortListeners with_missing({"127.0.0.1", "192.0.2.1"}, 4);
  ASSERT_TRUE(with_missing.Listen()) << with_missing.why();
  ASSERT_EQ(2u, with_missing.fds().size());
  EXPECT_GE(with_missing.fds()[0], 0);
  EXPECT_EQ(-1, with_missing.fds()[1]);
  EXPECT_TRUE(CanConnectToLoopback(with_missing.port()));

  OnePortListeners missing_first({"192.0.2.1", "127.0.0.1"}, 4);
  EXPECT_FALSE(missing_first.Listen());
  EXPECT_NE(std::string::npos, missing_first.why().find("192.0.2.1")) << missing_first.why();

  OnePortListeners not_an_address({"127.0.0.1", "localhost"}, 4);
  EXPECT_FALSE(not_an_address.Listen());
  EXPECT_NE(std::string::npos, not_an_address.why().find("is no address")) << not_an_address.why();
}

// A program that binds port 0 is found on the port the kernel gave it;
// one that listens on more than one port fails its start and says so.
class PortZeroScriptPeer final : public ProgramPeer {
 public:
  explicit PortZeroScriptPeer(int listeners) : ProgramPeer(kSystemPython), listeners_(listeners) {}
  bool Start() { return StartProgram(); }

 private:
  std::vector<std::string> MakeArgv(const std::string& path, uint16_t port) override {
    return {path, "-c",
            "import socket, sys, time\n"
            "held = []\n"
            "for _ in range(int(sys.argv[2])):\n"
            "    s = socket.socket(); s.bind(('127.0.0.1', int(sys.argv[1]))); s.listen(4)\n"
            "    held.append(s)\n"
            "print('listening on', [s.getsockname()[1] for s in held], flush=True)\n"
            "time.sleep(3600)\n",
            std::to_string(port), std::to_string(listeners_)};
  }
  const int listeners_;
};

TEST(ProgramPeerTest, AProgramOnPortZeroIsFoundWhereItListens) {
  PortZeroScriptPeer one(1);
  ASSERT_TRUE(one.Start()) << one.error();
  EXPECT_NE(0, one.port());
  EXPECT_TRUE(CanConnectToLoopback(one.port()));
  EXPECT_FALSE(AnotherCanListenOn("127.0.0.1", one.port()));

  PortZeroScriptPeer two(2);
  EXPECT_FALSE(two.Start());
  EXPECT_NE(std::string::npos, two.error().find("listens on 2 ports, not one")) << two.error();
}

}  // namespace
}  // namespace test
}  // namespace network
