// A machine whose IP stack and NAT64 gateway a test decides, installed for
// the functions of DetectLocalIPStack.h while it lives.
//
//   network::test::FakeLocalIPStack stack(ELocalIPStack_IPv6);
//   std::string host;
//   ConvertIPForLocalStack("10.1.2.3", host, false);   // "[64:ff9b::a01:203]"
//   EXPECT_EQ(1, stack.probes.load());
//
// With a gateway, IPv4 addresses are synthesized under the well-known
// prefix 64:ff9b::/96.
//
// Threading: one at a time, made and destroyed on the test's thread while no
// other thread probes; probed from any thread.

#ifndef NETWORK_LOCAL_IP_STACK_TEST_UTIL_H_
#define NETWORK_LOCAL_IP_STACK_TEST_UTIL_H_

#include <atomic>

#include "network/DetectLocalIPStack.h"

namespace network {
namespace test {

class FakeLocalIPStack final : public LocalIPStackEnvironment {
 public:
  explicit FakeLocalIPStack(int stack, bool nat64 = true);
  FakeLocalIPStack(const FakeLocalIPStack&) = delete;
  FakeLocalIPStack& operator=(const FakeLocalIPStack&) = delete;
  ~FakeLocalIPStack() override;

  int ProbeLocalIPStack() override;
  bool SynthesizeIPv6(const in_addr& ipv4, in6_addr* out) override;

  // How often the stack was probed, from any thread (libcurl's among them).
  std::atomic<int> probes{0};

 private:
  const int stack_;
  const bool nat64_;
};

}  // namespace test
}  // namespace network

#endif  // NETWORK_LOCAL_IP_STACK_TEST_UTIL_H_
