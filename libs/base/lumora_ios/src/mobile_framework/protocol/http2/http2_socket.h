// The TLS socket the HTTP/2 connection runs its session on: the TLS client
// socket of network/tls_client_socket.h that offers "h2" through ALPN (and
// picks it from a server's Next Protocol Negotiation list), refuses SSLv2,
// SSLv3, compression and session resumption on renegotiation, and reports
// an immediate SSL_write failure as ERR_FAILED.
//
// The protocol the server selected is not required: a server that selects
// none still gives a successful handshake (GetNegotiatedProtocol() tells).
//
// Threading: client thread 7 only.

#ifndef PROTOCOL_HTTP2_HTTP2_SOCKET_H_
#define PROTOCOL_HTTP2_HTTP2_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "network/tls_client_socket.h"

namespace net {

class Http2Socket : public TlsClientSocket {
 public:
  // The ALPN wire form of the one protocol offered.
  static const unsigned char kAlpnProtocols[3];

  Http2Socket(const std::string& host,
              uint16_t port,
              const std::vector<std::string>& root_certificates,
              const DnsResolverCallback& resolver,
              const TlsLogCallback& log_callback);
  ~Http2Socket() override;

 protected:
  void ConfigureContext(SSL_CTX* context) override;
  int ImmediateWriteFailure(int ssl_result) const override;
};

}  // namespace net

#endif  // PROTOCOL_HTTP2_HTTP2_SOCKET_H_
