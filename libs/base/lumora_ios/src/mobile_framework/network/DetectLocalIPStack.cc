/*
 * Turns IP literals into socket addresses or into text that suits the routes the machine has now.
 * The public functions ask Environment() for the stack type and, for an IPv4 literal on an
 * IPv6-only stack, for a synthesized IPv6 address. SystemEnvironment answers with route probes and
 * resolver lookups, unless a test has put its own object in the atomic pointer, the one piece of
 * shared state that changes. When synthesis fails, the IPv4 form is kept and the call still
 * succeeds.
 */
#include "network/DetectLocalIPStack.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/logging.h"
#include "base/posix/eintr_wrapper.h"
#include "base/strings/string_util.h"
#include "common/utility/url_util.h"
#include "network/nat64_prefix.h"

namespace {

// Public addresses the route probes "connect" to. Connecting a UDP socket
// sends nothing; it only asks the routing table. The port has no effect.
constexpr char kIPv4ProbeAddress[] = "8.8.8.8";
constexpr char kIPv6ProbeAddress[] = "2000::";
constexpr uint16_t kProbePort = 80;
// Bounds the retries, so a steady stream of signals cannot hold the probe in its loop.
constexpr int kMaxEintrCalls = 11;

// Connecting a datagram socket fails at once when the kernel has no route for the address. A
// family the system does not support already fails at socket() and counts as no route.
bool ProbeRoute(int family, const sockaddr* addr, socklen_t len) {
  int fd = socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (fd < 0)
    return false;
  // Stays -1 if all eleven attempts are interrupted, which is then reported as no route.
  int rv = -1;
  for (int i = 0; i < kMaxEintrCalls; ++i) {
    rv = connect(fd, addr, len);
    if (rv == 0 || errno != EINTR)
      break;
  }
  // Linux releases the descriptor even when close() reports EINTR; a retry
  // could close one another thread has just opened.
  IGNORE_EINTR(close(fd));
  return rv == 0;
}

bool HaveIPv4Route() {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kProbePort);
  inet_pton(AF_INET, kIPv4ProbeAddress, &addr.sin_addr);
  return ProbeRoute(AF_INET, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
}

bool HaveIPv6Route() {
  sockaddr_in6 addr = {};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(kProbePort);
  inet_pton(AF_INET6, kIPv6ProbeAddress, &addr.sin6_addr);
  return ProbeRoute(AF_INET6, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
}

// The first IPv6 answer of the system resolver for |name|, with the flags
// that make a resolver synthesize NAT64 addresses for IPv4 literals.
bool ResolveFirstIPv6(const char* name, in6_addr* out) {
  addrinfo hints = {};
  hints.ai_family = AF_INET6;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
    return false;
  bool found = false;
  for (addrinfo* ai = result; ai && !found; ai = ai->ai_next) {
    // The length is checked before the cast below reads a sockaddr_in6 from the entry.
    if (ai->ai_family != AF_INET6 || ai->ai_addrlen < sizeof(sockaddr_in6))
      continue;
    const in6_addr& addr = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr;
    // A v4-mapped answer is still IPv4 on the wire: no use without an
    // IPv4 route.
    if (IN6_IS_ADDR_V4MAPPED(&addr))
      continue;
    *out = addr;
    found = true;
  }
  // The address has been copied to |out| by now, so the list can go; both outcomes of the loop
  // pass through here.
  freeaddrinfo(result);
  return found;
}

class SystemEnvironment final : public LocalIPStackEnvironment {
 public:
  int ProbeLocalIPStack() override {
    // The values are bits: 1 and 2 combine to 3, ELocalIPStack_Dual, and no route gives 0. Both
    // probes run on each call.
    return (HaveIPv4Route() ? ELocalIPStack_IPv4 : 0) |
           (HaveIPv6Route() ? ELocalIPStack_IPv6 : 0);
  }

  bool SynthesizeIPv6(const in_addr& ipv4, in6_addr* out) override {
    char text[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &ipv4, text, sizeof(text)))
      return false;
    if (ResolveFirstIPv6(text, out))
      return true;
    // This resolver does not synthesize: ask the DNS64 server for the
    // network's prefix and embed the address ourselves.
    in6_addr answer;
    Nat64Prefix prefix;
    // This name has IPv4 records only, so an IPv6 answer must have been synthesized and shows the
    // prefix around a known address. |answer| is read only after the lookup has filled it.
    if (!ResolveFirstIPv6("ipv4only.arpa", &answer) || !FindNat64Prefix(answer, &prefix))
      return false;
    *out = EmbedIPv4InNat64Prefix(prefix, ipv4);
    return true;
  }
};

// Not owned: the object must outlive the calls that use it. The release store pairs with the
// acquire load, so a thread that sees the pointer also sees the finished object.
std::atomic<LocalIPStackEnvironment*> g_test_environment{nullptr};

LocalIPStackEnvironment* Environment() {
  // Loaded once, so the null test and the returned pointer agree even if another thread swaps the
  // environment in between.
  LocalIPStackEnvironment* environment = g_test_environment.load(std::memory_order_acquire);
  return environment ? environment : GetSystemLocalIPStackEnvironment();
}

void WriteIPv4(const in_addr& ip, uint16_t port, sockaddr_storage* out, socklen_t* out_len) {
  // Clears the fields not set below, such as the padding, and the rest of the storage.
  std::memset(out, 0, sizeof(*out));
  auto* addr = reinterpret_cast<sockaddr_in*>(out);
  addr->sin_family = AF_INET;
  addr->sin_port = htons(port);
  addr->sin_addr = ip;
  *out_len = sizeof(sockaddr_in);
}

void WriteIPv6(const in6_addr& ip, uint16_t port, sockaddr_storage* out, socklen_t* out_len) {
  std::memset(out, 0, sizeof(*out));
  auto* addr = reinterpret_cast<sockaddr_in6*>(out);
  addr->sin6_family = AF_INET6;
  addr->sin6_port = htons(port);
  addr->sin6_addr = ip;
  *out_len = sizeof(sockaddr_in6);
}

const char kIPv6OnV4OnlyError[] = "ipv6 address could not use on v4-only network! ";
const char kUnknownFormatError[] = "unknown ip format! ";

}  // namespace

LocalIPStackEnvironment* GetSystemLocalIPStackEnvironment() {
  // Never deleted, so it stays valid for threads still running while the process exits.
  static SystemEnvironment* environment = new SystemEnvironment();
  return environment;
}

void SetLocalIPStackEnvironmentForTesting(LocalIPStackEnvironment* environment) {
  g_test_environment.store(environment, std::memory_order_release);
}

int DetectLocalIPStack() {
  return Environment()->ProbeLocalIPStack();
}

int GetIPType(const std::string& ip) {
  in_addr v4;
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1)
    return EIPType_IPv4;
  in6_addr v6;
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1)
    return EIPType_IPv6;
  return EIPType_Unknown;
}

bool MakeSockAddr(const std::string& ip, uint16_t port, sockaddr_storage* out,
                  socklen_t* out_len) {
  in_addr v4;
  if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) {
    // Kept in a local so that the probe and the synthesis below ask the same object.
    LocalIPStackEnvironment* environment = Environment();
    in6_addr synthesized;
    // An exact comparison, not a bit test: a dual stack also has the IPv6 bit but reaches IPv4
    // directly. |synthesized| is used only if both conditions hold.
    if (environment->ProbeLocalIPStack() == ELocalIPStack_IPv6 &&
        environment->SynthesizeIPv6(v4, &synthesized)) {
      WriteIPv6(synthesized, port, out, out_len);
    } else {
      WriteIPv4(v4, port, out, out_len);
    }
    return true;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) {
    WriteIPv6(v6, port, out, out_len);
    if (DetectLocalIPStack() == ELocalIPStack_IPv4) {
      LOG(ERROR) << kIPv6OnV4OnlyError << ip;
      return false;
    }
    return true;
  }
  LOG(ERROR) << kUnknownFormatError << ip;
  // A caller that ignores the result finds a zeroed address here, not leftovers from earlier use.
  std::memset(out, 0, sizeof(*out));
  *out_len = 0;
  return false;
}

bool ConvertIPForLocalStack(const std::string& ip, std::string& out, bool no_brackets) {
  // Set first, so each return that does not convert leaves the input text in |out|.
  out = ip;
  switch (GetIPType(ip)) {
    case EIPType_IPv4: {
      LocalIPStackEnvironment* environment = Environment();
      if (environment->ProbeLocalIPStack() != ELocalIPStack_IPv6)
        return true;
      in_addr v4;
      // The result needs no check: GetIPType has just parsed the same text.
      inet_pton(AF_INET, ip.c_str(), &v4);
      in6_addr synthesized;
      char text[INET6_ADDRSTRLEN] = {0};
      if (environment->SynthesizeIPv6(v4, &synthesized) &&
          inet_ntop(AF_INET6, &synthesized, text, sizeof(text))) {
        // Brackets keep the colons of the address apart from the one before a port in a URL.
        out = no_brackets ? std::string(text) : "[" + std::string(text) + "]";
      }
      return true;
    }
    case EIPType_IPv6:
      if (DetectLocalIPStack() == ELocalIPStack_IPv4) {
        LOG(ERROR) << kIPv6OnV4OnlyError << ip;
        return false;
      }
      return true;
    default:
      LOG(ERROR) << kUnknownFormatError << ip;
      return false;
  }
}

void FormatIPForUrl(const std::string& url, std::string& out) {
  out = url;
  std::string host;
  std::string scheme;
  std::string path;
  int port = 0;
  ParseUrl(url, host, port, scheme, path);
  // inet_pton does not accept brackets, so a bracketed IPv6 host would otherwise count as no
  // literal.
  base::TrimString(host, "[]", &host);
  std::string converted;
  if (ConvertIPForLocalStack(host, converted, false) && converted != host)
    base::ReplaceFirstSubstringAfterOffset(&out, 0, host, converted);
}
