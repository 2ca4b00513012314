/*
 * Runs the address functions over tables of stack types and literals, with FakeLocalIPStack
 * standing in for the machine's routes and NAT64 gateway. Each table row gets its own fake, which
 * has to exist before the function under test is called. Later tests cover neighbouring helpers:
 * reading a socket address back as text, the default resolver, and embedding and finding NAT64
 * prefixes. One test asks the real system and accepts any valid stack type, since the routes of a
 * test machine are unknown.
 */
#include "network/DetectLocalIPStack.h"

#include <arpa/inet.h>

#include <string>

#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "network/async_socket.h"
#include "network/local_ip_stack_test_util.h"
#include "network/nat64_prefix.h"

namespace {

using network::test::FakeLocalIPStack;

// SockAddrToIPString takes the raw address as a byte string. Cutting at |len| lets it see just the
// bytes MakeSockAddr claims to have written; a length of 0 gives an empty string.
std::string AddressOf(const sockaddr_storage& addr, socklen_t len) {
  return std::string(reinterpret_cast<const char*>(&addr), len);
}

// Any family but AF_INET6 is read as sockaddr_in, so this is meaningful only for an address that
// was really written.
uint16_t PortOf(const sockaddr_storage& addr) {
  return addr.ss_family == AF_INET6
             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port)
             : ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
}

// Only complete literals count: brackets, a leading space, an octet of 256 or a three-part address
// all give EIPType_Unknown.
TEST(GetIPTypeTest, Literals) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"10.1.2.3", EIPType_IPv4},
      {"255.255.255.255", EIPType_IPv4},
      {"0.0.0.0", EIPType_IPv4},
      {"::1", EIPType_IPv6},
      {"2001:db8::8:800:200c:417a", EIPType_IPv6},
      {"::ffff:10.1.2.3", EIPType_IPv6},
      {"64:ff9b::a01:203", EIPType_IPv6},
      {"[::1]", EIPType_Unknown},
      {"10.1.2", EIPType_Unknown},
      {"256.1.2.3", EIPType_Unknown},
      {" 10.1.2.3", EIPType_Unknown},
      {"example.org", EIPType_Unknown},
      {"", EIPType_Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.type, GetIPType(c.text)) << c.text;
}

struct SockAddrCase {
  int stack;
  bool nat64;
  const char* ip;
  bool ok;
  // Tells the families apart: 16 for sockaddr_in, 28 for sockaddr_in6, 0 when the text was no
  // literal.
  socklen_t length;
  const char* text;  // of the written address
  const char* error;  // the ERROR line, when one is due
};

TEST(MakeSockAddrTest, Table) {
  const SockAddrCase cases[] = {
      // No route at all: literals are taken as they are.
      {ELocalIPStack_None, true, "10.1.2.3", true, 16, "10.1.2.3", nullptr},
      {ELocalIPStack_None, true, "2001:db8::1", true, 28, "2001:db8::1", nullptr},
      {ELocalIPStack_IPv4, true, "10.1.2.3", true, 16, "10.1.2.3", nullptr},
      // An IPv6 literal is written but refused on an IPv4-only network.
      {ELocalIPStack_IPv4, true, "2001:db8::1", false, 28, "2001:db8::1",
       "ipv6 address could not use on v4-only network! 2001:db8::1"},
      {ELocalIPStack_IPv4, true, "::ffff:10.1.2.3", false, 28, "::ffff:10.1.2.3",
       "ipv6 address could not use on v4-only network! ::ffff:10.1.2.3"},
      // IPv6-only with a NAT64 gateway: IPv4 goes through it.
      {ELocalIPStack_IPv6, true, "10.1.2.3", true, 28, "64:ff9b::a01:203", nullptr},
      {ELocalIPStack_IPv6, true, "2001:db8::1", true, 28, "2001:db8::1", nullptr},
      // IPv6-only without a gateway: the IPv4 address stays.
      {ELocalIPStack_IPv6, false, "10.1.2.3", true, 16, "10.1.2.3", nullptr},
      {ELocalIPStack_Dual, true, "10.1.2.3", true, 16, "10.1.2.3", nullptr},
      {ELocalIPStack_Dual, true, "::ffff:10.1.2.3", true, 28, "::ffff:10.1.2.3", nullptr},
      // Not literals.
      {ELocalIPStack_Dual, true, "example.org", false, 0, "", "unknown ip format! example.org"},
      {ELocalIPStack_Dual, true, "[2001:db8::1]", false, 0, "",
       "unknown ip format! [2001:db8::1]"},
  };
  for (const SockAddrCase& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " on stack " + std::to_string(c.stack));
    FakeLocalIPStack environment(c.stack, c.nat64);
    // Made anew for each row, so a line logged by an earlier row cannot satisfy or spoil this one.
    ScopedLogCapture log;
    sockaddr_storage addr;
    socklen_t len = sizeof(addr);
    EXPECT_EQ(c.ok, MakeSockAddr(c.ip, 8080, &addr, &len));
    if (c.error) {
      EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR, c.error));
    } else {
      // No line of any severity is expected, so falling back to IPv4 when there is no gateway has
      // to stay silent.
      EXPECT_TRUE(log.lines().empty());
    }
    // |len| started as the size of the storage, so a match shows that the call set it, also on
    // failure.
    EXPECT_EQ(c.length, len);
    EXPECT_EQ(c.text, SockAddrToIPString(AddressOf(addr, len)));
    // With length 0 there is no address, and hence no port to compare.
    if (len > 0) {
      EXPECT_EQ(8080, PortOf(addr));
    }
  }
}

struct ConvertCase {
  int stack;
  bool nat64;
  const char* ip;
  bool no_brackets;
  bool ok;
  // Expected for refused input too, where it equals the text passed in.
  const char* out;
};

// Of the IPv4 rows only those on an IPv6-only stack with a gateway change the text, once with
// brackets and once without. The other stacks, and a missing gateway, return the literal as it
// came.
TEST(ConvertIPForLocalStackTest, Table) {
  const ConvertCase cases[] = {
      {ELocalIPStack_Dual, true, "10.1.2.3", false, true, "10.1.2.3"},
      {ELocalIPStack_IPv4, true, "10.1.2.3", false, true, "10.1.2.3"},
      {ELocalIPStack_None, true, "10.1.2.3", false, true, "10.1.2.3"},
      {ELocalIPStack_IPv6, true, "10.1.2.3", false, true, "[64:ff9b::a01:203]"},
      {ELocalIPStack_IPv6, true, "10.1.2.3", true, true, "64:ff9b::a01:203"},
      {ELocalIPStack_IPv6, false, "10.1.2.3", false, true, "10.1.2.3"},
      // IPv6 literals never gain brackets.
      {ELocalIPStack_IPv6, true, "2001:db8::1", false, true, "2001:db8::1"},
      {ELocalIPStack_Dual, true, "::ffff:10.1.2.3", false, true, "::ffff:10.1.2.3"},
      {ELocalIPStack_IPv4, true, "2001:db8::1", false, false, "2001:db8::1"},
      {ELocalIPStack_Dual, true, "[2001:db8::1]", false, false, "[2001:db8::1]"},
      {ELocalIPStack_Dual, true, "example.org", true, false, "example.org"},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " on stack " + std::to_string(c.stack));
    FakeLocalIPStack environment(c.stack, c.nat64);
    // A value no row expects, so a path that forgot to write |out| would fail the comparison.
    std::string out = "stale";
    EXPECT_EQ(c.ok, ConvertIPForLocalStack(c.ip, out, c.no_brackets));
    EXPECT_EQ(c.out, out);
  }
}

// The first row has the address both as host and in the query, and only the host may change. Port,
// path and scheme must survive, and a text without a usable host comes back untouched.
TEST(FormatIPForUrlTest, Table) {
  const struct {
    int stack;
    const char* url;
    const char* out;
  } cases[] = {
      {ELocalIPStack_IPv6, "http://10.1.2.3:8080/cgi-bin/x?a=10.1.2.3",
       "http://[64:ff9b::a01:203]:8080/cgi-bin/x?a=10.1.2.3"},
      {ELocalIPStack_IPv6, "https://10.1.2.3", "https://[64:ff9b::a01:203]"},
      {ELocalIPStack_Dual, "http://10.1.2.3:8080/x", "http://10.1.2.3:8080/x"},
      {ELocalIPStack_IPv6, "http://[2001:db8::1]:80/x", "http://[2001:db8::1]:80/x"},
      {ELocalIPStack_IPv4, "http://[2001:db8::1]/x", "http://[2001:db8::1]/x"},
      {ELocalIPStack_IPv6, "http://example.org/x", "http://example.org/x"},
      {ELocalIPStack_IPv6, "no scheme at all", "no scheme at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FakeLocalIPStack environment(c.stack);
    std::string out = "stale";
    FormatIPForUrl(c.url, out);
    EXPECT_EQ(c.out, out);
  }
}

// Two calls must give two probes; a remembered answer would leave the count at 1 and miss a change
// of network.
TEST(DetectLocalIPStackTest, ProbesOnEveryCall) {
  FakeLocalIPStack environment(ELocalIPStack_Dual);
  EXPECT_EQ(ELocalIPStack_Dual, DetectLocalIPStack());
  EXPECT_EQ(ELocalIPStack_Dual, DetectLocalIPStack());
  EXPECT_EQ(2, environment.probes.load());
}

TEST(DetectLocalIPStackTest, SystemProbeAnswersAStackType) {
  // Whatever the machine has, the answer is one of the four types.
  int stack = GetSystemLocalIPStackEnvironment()->ProbeLocalIPStack();
  // The stack types are the consecutive values 0 to 3, so two bounds are enough.
  EXPECT_GE(stack, ELocalIPStack_None);
  EXPECT_LE(stack, ELocalIPStack_Dual);
}

TEST(SockAddrToIPStringTest, FamiliesAndShortInput) {
  sockaddr_in v4 = {};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "192.0.2.33", &v4.sin_addr);
  std::string v4_text(reinterpret_cast<const char*>(&v4), sizeof(v4));
  EXPECT_EQ("192.0.2.33", SockAddrToIPString(v4_text));
  // Too short for its family: nothing is read past the end.
  EXPECT_EQ("", SockAddrToIPString(v4_text.substr(0, 6)));

  sockaddr_in6 v6 = {};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "2001:db8:122:344::192.0.2.33", &v6.sin6_addr);
  std::string v6_text(reinterpret_cast<const char*>(&v6), sizeof(v6));
  EXPECT_EQ("2001:db8:122:344::c000:221", SockAddrToIPString(v6_text));
  // 16 bytes would do for sockaddr_in but not for the 28 of sockaddr_in6, so the length has to be
  // judged by the family.
  EXPECT_EQ("", SockAddrToIPString(v6_text.substr(0, 16)));

  sockaddr_storage unix_like = {};
  unix_like.ss_family = AF_UNIX;
  // 28 bytes are long enough for either IP family, so here it is the family alone that gives the
  // empty answer.
  EXPECT_EQ("", SockAddrToIPString(std::string(reinterpret_cast<const char*>(&unix_like), 28)));
  // Too short even to hold a family.
  EXPECT_EQ("", SockAddrToIPString(""));
}

// The hosts are numeric, so no name server is involved and the answers depend on the stack alone.
// With no route found, the IPv4 literal is still answered, while an IPv6-only stack gives nothing
// for 127.0.0.1.
TEST(DefaultIPTextResolverTest, AnswersByLocalStack) {
  const struct {
    int stack;
    const char* host;
    std::vector<std::string> answer;
  } cases[] = {
      {ELocalIPStack_Dual, "127.0.0.1", {"127.0.0.1"}},
      {ELocalIPStack_Dual, "[::1]", {"::1"}},  // no IPv4 answer: IPv6
      {ELocalIPStack_IPv4, "::1", {}},
      {ELocalIPStack_None, "127.0.0.1", {"127.0.0.1"}},
      {ELocalIPStack_IPv6, "::1", {"::1"}},
      {ELocalIPStack_IPv6, "127.0.0.1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " on stack " + std::to_string(c.stack));
    FakeLocalIPStack environment(c.stack);
    // The port is passed to the resolver but does not appear in the answers, which are bare
    // addresses.
    EXPECT_EQ(c.answer, CreateDefaultIPTextResolver().Run(c.host, 443));
  }
}

TEST(DefaultIPTextResolverTest, FailedLookupAnswersNothing) {
  FakeLocalIPStack environment(ELocalIPStack_Dual);
  ScopedLogCapture log;
  // An empty name fails in the resolver itself, without asking any server.
  EXPECT_TRUE(DefaultIPTextResolver("[]", 80).empty());
  // Both lines are expected, so the empty answer is known to come from a lookup that began and
  // then failed.
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_WARNING,
                                      "AsyncSocket DefaultDnsResolver getaddrinfo begins! host: "));
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                      "AsyncSocket DefaultDnsResolver getaddrinfo fail: "));
}

// Byte 8 of the address is reserved and stays zero, so the shorter prefixes split the IPv4 bytes
// around it. With /40, c0 00 02 fill bytes 5 to 7 and 21 lands in byte 9, giving
// 2001:db8:1c0:2:21::.
TEST(Nat64PrefixTest, EmbedsAtEveryPrefixLength) {
  // The examples of RFC 6052, section 2.4, for 192.0.2.33.
  const struct {
    const char* prefix;
    int bits;
    const char* embedded;
  } cases[] = {
      {"2001:db8::", 32, "2001:db8:c000:221::"},
      {"2001:db8:100::", 40, "2001:db8:1c0:2:21::"},
      {"2001:db8:122::", 48, "2001:db8:122:c000:2:2100::"},
      {"2001:db8:122:300::", 56, "2001:db8:122:3c0:0:221::"},
      {"2001:db8:122:344::", 64, "2001:db8:122:344:c0:2:2100:0"},
      {"2001:db8:122:344::", 96, "2001:db8:122:344::c000:221"},
  };
  in_addr target;
  inet_pton(AF_INET, "192.0.2.33", &target);
  in_addr ipv4only;
  inet_pton(AF_INET, "192.0.0.170", &ipv4only);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    // Zeroed first, so no indeterminate bytes enter the embedding or the comparison at the end of
    // the loop.
    Nat64Prefix prefix = {};
    inet_pton(AF_INET6, c.prefix, &prefix.prefix);
    prefix.length_bits = c.bits;
    in6_addr embedded = EmbedIPv4InNat64Prefix(prefix, target);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &embedded, text, sizeof(text));
    in6_addr expected;
    inet_pton(AF_INET6, c.embedded, &expected);
    // Bytes are compared because one address can be spelled in several ways, for instance with a
    // final ":0" or "::"; the text only helps to read a failure.
    EXPECT_EQ(0, memcmp(&expected, &embedded, sizeof(expected))) << text;

    // The prefix is found again from the answer for "ipv4only.arpa".
    Nat64Prefix found = {};
    ASSERT_TRUE(FindNat64Prefix(EmbedIPv4InNat64Prefix(prefix, ipv4only), &found));
    EXPECT_EQ(c.bits, found.length_bits);
    // Covers all 16 bytes, so the bytes beyond the prefix must come back as zero, as they are in
    // each table entry.
    EXPECT_EQ(0, memcmp(&prefix.prefix, &found.prefix, sizeof(found.prefix)));
  }
}

TEST(Nat64PrefixTest, AnswersWithoutTheWellKnownAddressHaveNoPrefix) {
  Nat64Prefix prefix;
  in6_addr answer;
  inet_pton(AF_INET6, "2001:db8::1", &answer);
  EXPECT_FALSE(FindNat64Prefix(answer, &prefix));
  // 192.0.0.170 at the /64 place, but the reserved byte is not zero.
  inet_pton(AF_INET6, "2001:db8:122:344:ffc0:0:aa00:0", &answer);
  // Bytes 9 to 12 are c0 00 00 aa, so only the ff in byte 8 rules out the /64 reading.
  EXPECT_FALSE(FindNat64Prefix(answer, &prefix));
  // The name "ipv4only.arpa" has two IPv4 addresses, ending in 170 and 171, so an answer built
  // from the second must reveal the prefix too.
  inet_pton(AF_INET6, "64:ff9b::192.0.0.171", &answer);
  ASSERT_TRUE(FindNat64Prefix(answer, &prefix));
  EXPECT_EQ(96, prefix.length_bits);
}

}  // namespace
