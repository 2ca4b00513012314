#include "network/nat64_prefix.h"

#include <cstring>

namespace {

struct Layout {
  int length_bits;
  int positions[4];  // bytes of the IPv6 address that carry the IPv4 bytes
};

// Longest first: a /96 answer would also look like a shorter prefix whose
// embedded bytes happen to be zero, never the other way round.
constexpr Layout kLayouts[] = {
    {96, {12, 13, 14, 15}}, {64, {9, 10, 11, 12}}, {56, {7, 9, 10, 11}},
    {48, {6, 7, 9, 10}},    {40, {5, 6, 7, 9}},    {32, {4, 5, 6, 7}},
};

bool IsWellKnownIPv4OnlyAddress(const unsigned char v4[4]) {
  return v4[0] == 192 && v4[1] == 0 && v4[2] == 0 && (v4[3] == 170 || v4[3] == 171);
}

}  // namespace

bool FindNat64Prefix(const in6_addr& answer, Nat64Prefix* prefix) {
  const unsigned char* bytes = answer.s6_addr;
  for (const Layout& layout : kLayouts) {
    unsigned char v4[4];
    for (int i = 0; i < 4; ++i)
      v4[i] = bytes[layout.positions[i]];
    if (!IsWellKnownIPv4OnlyAddress(v4))
      continue;
    // Byte 8 (bits 64 to 71) is reserved and must be zero below /96.
    if (layout.length_bits < 96 && bytes[8] != 0)
      continue;
    std::memset(&prefix->prefix, 0, sizeof(prefix->prefix));
    std::memcpy(prefix->prefix.s6_addr, bytes, layout.length_bits / 8);
    prefix->length_bits = layout.length_bits;
    return true;
  }
  return false;
}

in6_addr EmbedIPv4InNat64Prefix(const Nat64Prefix& prefix, const in_addr& ipv4) {
  in6_addr out = prefix.prefix;
  const auto* v4 = reinterpret_cast<const unsigned char*>(&ipv4.s_addr);
  for (const Layout& layout : kLayouts) {
    if (layout.length_bits != prefix.length_bits)
      continue;
    for (int i = 0; i < 4; ++i)
      out.s6_addr[layout.positions[i]] = v4[i];
  }
  return out;
}
