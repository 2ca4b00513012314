// How this machine reaches IP addresses: whether it can route IPv4, IPv6 or
// both, how an address literal becomes a socket address, and how a literal
// (or a URL's host) is rewritten for the network it is attached to. On an
// IPv6-only network an IPv4 literal is reached through the network's NAT64
// gateway, so it is turned into the IPv6 address the gateway answers for.
//
//   sockaddr_storage addr;
//   socklen_t len = sizeof(addr);
//   if (MakeSockAddr("10.1.2.3", 8080, &addr, &len))
//     connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
//
//   std::string host;
//   ConvertIPForLocalStack("10.1.2.3", host, /*no_brackets=*/false);
//   // "10.1.2.3", or "[64:ff9b::a01:203]" on an IPv6-only network
//
// Nothing is cached: every call that needs the stack probes the routes
// again (two UDP sockets that send nothing), so a change of network is seen
// at once. Socket addresses are the native sockaddr_in (16 bytes) and
// sockaddr_in6 (28 bytes).
//
// Tests replace the probe and the NAT64 synthesis with
// SetLocalIPStackEnvironmentForTesting, since test machines may have no
// route at all.
//
// Threading: stateless; any thread. The functions that resolve block in
// getaddrinfo.

#ifndef NETWORK_DETECTLOCALIPSTACK_H_
#define NETWORK_DETECTLOCALIPSTACK_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

// Local stack type.
enum LocalIPStack {
  ELocalIPStack_None = 0,
  ELocalIPStack_IPv4 = 1,
  ELocalIPStack_IPv6 = 2,
  ELocalIPStack_Dual = 3,
};

// Address type of a text.
enum IPType {
  EIPType_Unknown = 0,
  EIPType_IPv4 = 1,
  EIPType_IPv6 = 2,
};

// 1 for an IPv4 route plus 2 for an IPv6 route.
int DetectLocalIPStack();

// 1 for an IPv4 literal, 2 for an IPv6 literal (without brackets), else 0.
int GetIPType(const std::string& ip);

// Writes the socket address of |ip| and |port| (host order) to |out| and its
// length to |out_len|. An IPv4 literal becomes its IPv6 form on an IPv6-only
// network when one can be had, else stays IPv4. False for an IPv6 literal on
// an IPv4-only network (the address is written all the same) and for
// anything that is not a literal (|out_len| is then 0).
bool MakeSockAddr(const std::string& ip, uint16_t port, sockaddr_storage* out,
                  socklen_t* out_len);

// |out| := the form of |ip| to use on this machine: an IPv4 literal on an
// IPv6-only network becomes its IPv6 form, in brackets unless |no_brackets|.
// False for an IPv6 literal on an IPv4-only network and for non-literals.
bool ConvertIPForLocalStack(const std::string& ip, std::string& out, bool no_brackets);

// |out| := |url| with its host rewritten by ConvertIPForLocalStack (brackets
// around the host are ignored). Only an IPv4 host on an IPv6-only network
// changes the URL.
void FormatIPForUrl(const std::string& url, std::string& out);

// What the functions above ask of the machine.
class LocalIPStackEnvironment {
 public:
  virtual ~LocalIPStackEnvironment() = default;

  // The local stack type.
  virtual int ProbeLocalIPStack() = 0;
  // The IPv6 address through which |ipv4| is reached from an IPv6-only
  // network; false when the network offers none.
  virtual bool SynthesizeIPv6(const in_addr& ipv4, in6_addr* out) = 0;
};

// The machine itself: UDP route probes, and the system resolver's NAT64
// synthesis or, where the resolver does not synthesize, the network's
// NAT64 prefix as the name "ipv4only.arpa" reveals it.
LocalIPStackEnvironment* GetSystemLocalIPStackEnvironment();

// Makes the functions above ask |environment| (not owned; null restores the
// system). For tests.
void SetLocalIPStackEnvironmentForTesting(LocalIPStackEnvironment* environment);

#endif  // NETWORK_DETECTLOCALIPSTACK_H_
