// NAT64 address synthesis (RFC 6052, RFC 7050) for resolvers that do not
// synthesize IPv6 addresses for IPv4 literals themselves. A DNS64 server
// answers the name "ipv4only.arpa" (really 192.0.0.170 and 192.0.0.171)
// with those addresses embedded in the network's NAT64 prefix; the prefix
// found there embeds any other IPv4 address the same way.
//
//   Nat64Prefix prefix;
//   if (FindNat64Prefix(answer_for_ipv4only_arpa, &prefix))
//     in6_addr target = EmbedIPv4InNat64Prefix(prefix, server_ipv4);
//
// Prefix lengths 32, 40, 48, 56, 64 and 96 bits are understood; bits 64 to
// 71 stay zero as RFC 6052 requires.
//
// Threading: pure functions; any thread.

#ifndef NETWORK_NAT64_PREFIX_H_
#define NETWORK_NAT64_PREFIX_H_

#include <netinet/in.h>

struct Nat64Prefix {
  in6_addr prefix;  // the prefix bits, the rest zero
  int length_bits;  // 32, 40, 48, 56, 64 or 96
};

// True when |answer| embeds 192.0.0.170 or 192.0.0.171 at one of the known
// prefix lengths (the longest that matches wins).
bool FindNat64Prefix(const in6_addr& answer, Nat64Prefix* prefix);

in6_addr EmbedIPv4InNat64Prefix(const Nat64Prefix& prefix, const in_addr& ipv4);

#endif  // NETWORK_NAT64_PREFIX_H_
