/*
 * Builds the socket on TlsClientSocket and loads the root certificates through InitContext() in
 * the constructor, so the context is set up before Connect() can be called.
 */
#include "network/async_ssl_socket.h"

namespace net {

AsyncSSLSocket::AsyncSSLSocket(const std::string& host,
                               uint16_t port,
                               const std::vector<std::string>& root_certificates,
                               const DnsResolverCallback& resolver,
                               const TlsLogCallback& log_callback)
    : TlsClientSocket(host, port, resolver, log_callback) {
  InitContext(root_certificates);
}

AsyncSSLSocket::~AsyncSSLSocket() = default;

}  // namespace net
