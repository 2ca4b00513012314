#include "network/async_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "base/bind.h"
#include "base/logging.h"
#include "network/DetectLocalIPStack.h"

namespace {

std::string StripBrackets(const std::string& host) {
  size_t begin = 0;
  size_t end = host.size();
  while (begin < end && (host[begin] == '[' || host[begin] == ']'))
    ++begin;
  while (end > begin && (host[end - 1] == '[' || host[end - 1] == ']'))
    --end;
  return host.substr(begin, end - begin);
}

}  // namespace

std::string SockAddrToIPString(const std::string& address) {
  if (address.size() < sizeof(sa_family_t))
    return std::string();
  sockaddr_storage storage;
  std::memset(&storage, 0, sizeof(storage));
  std::memcpy(&storage, address.data(), std::min(address.size(), sizeof(storage)));
  char text[46] = {0};
  if (storage.ss_family == AF_INET6 && address.size() >= sizeof(sockaddr_in6)) {
    const auto* addr = reinterpret_cast<const sockaddr_in6*>(&storage);
    if (inet_ntop(AF_INET6, &addr->sin6_addr, text, sizeof(text)))
      return text;
  } else if (storage.ss_family == AF_INET && address.size() >= sizeof(sockaddr_in)) {
    const auto* addr = reinterpret_cast<const sockaddr_in*>(&storage);
    if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text)))
      return text;
  }
  return std::string();
}

std::vector<std::string> DefaultIPTextResolver(const std::string& host, uint16_t port) {
  const std::string name = StripBrackets(host);
  const std::string service = std::to_string(port);
  LOG(WARNING) << "AsyncSocket DefaultDnsResolver getaddrinfo begins! host: " << name;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rv = getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
  if (rv != 0) {
    const char* reason = gai_strerror(rv);
    LOG(ERROR) << "AsyncSocket DefaultDnsResolver getaddrinfo fail: "
               << (reason ? reason : "(null)") << " host: " << name;
    return {};
  }
  std::vector<std::string> v4;
  std::vector<std::string> v6;
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    std::string address(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen);
    std::string text = SockAddrToIPString(address);
    if (ai->ai_family == AF_INET6)
      v6.push_back(text);
    else
      v4.push_back(text);
  }
  freeaddrinfo(result);
  switch (DetectLocalIPStack()) {
    case ELocalIPStack_Dual:
      return v4.empty() ? v6 : v4;
    case ELocalIPStack_IPv6:
      return v6;
    default:
      return v4;
  }
}

net::DnsResolverCallback CreateDefaultIPTextResolver() {
  return base::Bind(&DefaultIPTextResolver);
}
