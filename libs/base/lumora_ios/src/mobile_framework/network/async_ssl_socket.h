// The non-blocking TLS client socket of the hand-made HTTP/1.1 connection
// (scheme "https"). It offers no application protocol and sets no context
// options; everything else is net::TlsClientSocket.
//
//   socket_.reset(new net::AsyncSSLSocket(host, 443, network::GetTrustedRootCertificates(),
//                                         resolver, base::Bind(&Owner::OnTlsLog, AsWeakPtr())));
//   socket_->Connect(base::Bind(&Owner::OnConnected, AsWeakPtr()), net::AttemptCallback());
//   ...
//   void Owner::OnConnected(int rv) { if (rv < 0) Fail(); else SendRequest(); }
//
// Threading: client thread 7 only.

#ifndef NETWORK_ASYNC_SSL_SOCKET_H_
#define NETWORK_ASYNC_SSL_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "network/tls_client_socket.h"

namespace net {

class AsyncSSLSocket : public TlsClientSocket {
 public:
  AsyncSSLSocket(const std::string& host,
                 uint16_t port,
                 const std::vector<std::string>& root_certificates,
                 const DnsResolverCallback& resolver,
                 const TlsLogCallback& log_callback);
  ~AsyncSSLSocket() override;
};

}  // namespace net

#endif  // NETWORK_ASYNC_SSL_SOCKET_H_
