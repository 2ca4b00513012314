#include "network/loopback_peers_test_util.h"

#include <errno.h>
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

}  // namespace
}  // namespace test
}  // namespace network
