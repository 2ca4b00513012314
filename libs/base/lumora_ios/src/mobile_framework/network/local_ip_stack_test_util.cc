#include "network/local_ip_stack_test_util.h"

#include <arpa/inet.h>

#include "network/nat64_prefix.h"

namespace network {
namespace test {

FakeLocalIPStack::FakeLocalIPStack(int stack, bool nat64) : stack_(stack), nat64_(nat64) {
  SetLocalIPStackEnvironmentForTesting(this);
}

FakeLocalIPStack::~FakeLocalIPStack() {
  SetLocalIPStackEnvironmentForTesting(nullptr);
}

int FakeLocalIPStack::ProbeLocalIPStack() {
  ++probes;
  return stack_;
}

bool FakeLocalIPStack::SynthesizeIPv6(const in_addr& ipv4, in6_addr* out) {
  if (!nat64_)
    return false;
  Nat64Prefix prefix = {};
  inet_pton(AF_INET6, "64:ff9b::", &prefix.prefix);
  prefix.length_bits = 96;
  *out = EmbedIPv4InNat64Prefix(prefix, ipv4);
  return true;
}

}  // namespace test
}  // namespace network
