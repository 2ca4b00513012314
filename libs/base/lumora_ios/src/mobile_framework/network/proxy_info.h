// The application's network proxy, through which every asynchronous socket
// reaches its target (HTTP CONNECT or SOCKS5). The record comes from the
// start command and is held by the application-wide values; that holder
// installs itself here at start-up, so the sockets need no link to it.
//
//   bool AppProxy(net::ProxyInfo* out) { ... return true when one is set; }
//   net::SetProxyInfoSource(&AppProxy);           // once, at start-up
//
//   net::ProxyInfo proxy;
//   if (net::GetProxyInfo(&proxy)) ...            // a socket's connect
//
// Without a source there is no proxy. A source reports only the types
// HTTP (1) and SOCKS5 (3); any other type counts as no proxy.
//
// Threading: the source is read on client thread 7 and must be callable
// there; setting it is atomic.

#ifndef NETWORK_PROXY_INFO_H_
#define NETWORK_PROXY_INFO_H_

#include <cstdint>
#include <string>

namespace net {

struct ProxyInfo {
  enum Type : int32_t {
    TYPE_HTTP = 1,
    TYPE_SOCKS5 = 3,
  };

  std::string host;
  // Only the low 16 bits are used.
  int32_t port = 0;
  // Empty: no authentication.
  std::string user_name;
  std::string password;
  int32_t type = 0;
};

// Fills |out| and answers true when the application has a proxy.
using ProxyInfoSource = bool (*)(ProxyInfo* out);

// Installs |source|; null means no proxy.
void SetProxyInfoSource(ProxyInfoSource source);

// The application's proxy record: true with |out| filled when there is one
// of type HTTP or SOCKS5.
bool GetProxyInfo(ProxyInfo* out);

}  // namespace net

#endif  // NETWORK_PROXY_INFO_H_
