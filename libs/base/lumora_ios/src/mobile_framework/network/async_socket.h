// Socket addresses as the asynchronous sockets pass them around, and the
// resolvers that produce them.
//
// An address string is a std::string holding the raw bytes of a native
// socket address: sockaddr_in (16 bytes) or sockaddr_in6 (28 bytes). Its
// length is the length handed to connect().
//
// A DNS resolver callback answers, for a host and port, the addresses to
// try in order; an owner may give a socket one of its own. The entry
// "default" asks the socket to resolve the host itself.
//
//   net::DnsResolverCallback resolver = CreateDefaultIPTextResolver();
//   std::vector<std::string> ips = resolver.Run("example.org", 443);
//   // address texts such as "93.184.215.14", not socket addresses
//
// Threading: the functions are stateless; the resolvers block in
// getaddrinfo and so run on a thread that may wait.

#ifndef NETWORK_ASYNC_SOCKET_H_
#define NETWORK_ASYNC_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/callback.h"

namespace net {

// (host, port) -> addresses in the order in which they are to be tried.
using DnsResolverCallback =
    base::Callback<std::vector<std::string>(const std::string&, uint16_t)>;

}  // namespace net

// The IP text of an address string; empty when its family is neither IPv4
// nor IPv6 or it is too short for its family.
std::string SockAddrToIPString(const std::string& address);

// Resolves |host| (brackets around it are ignored) with the system resolver
// and answers address texts for this machine's stack: on a dual stack the
// IPv4 ones (the IPv6 ones when there are none), on an IPv6-only stack the
// IPv6 ones, otherwise the IPv4 ones. Empty when the lookup fails.
std::vector<std::string> DefaultIPTextResolver(const std::string& host, uint16_t port);

// A resolver callback bound to DefaultIPTextResolver.
net::DnsResolverCallback CreateDefaultIPTextResolver();

#endif  // NETWORK_ASYNC_SOCKET_H_
