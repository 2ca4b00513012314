#include "protocol/http2/http2_socket.h"

#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include "base/logging.h"
#include "network/net_errors.h"

namespace net {
namespace {

// Next Protocol Negotiation: "h2" when the server lists it, else
// "http/1.1"; with neither, the client names its own first protocol, "h2",
// as the extension allows. The handshake goes on either way, and the
// selection is always set: OpenSSL copies it.
int SelectNextProtocol(SSL* ssl,
                       unsigned char** out,
                       unsigned char* out_length,
                       const unsigned char* in,
                       unsigned int in_length,
                       void* arg) {
  const int picked = nghttp2_select_next_protocol(out, out_length, in, in_length);
  if (picked != 1)
    LOG(ERROR) << "Server did not advertise " << NGHTTP2_PROTO_VERSION_ID;
  if (picked < 0) {
    *out = const_cast<unsigned char*>(Http2Socket::kAlpnProtocols + 1);
    *out_length = Http2Socket::kAlpnProtocols[0];
  }
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

const unsigned char Http2Socket::kAlpnProtocols[3] = {2, 'h', '2'};

Http2Socket::Http2Socket(const std::string& host,
                         uint16_t port,
                         const std::vector<std::string>& root_certificates,
                         const DnsResolverCallback& resolver,
                         const TlsLogCallback& log_callback)
    : TlsClientSocket(host, port, resolver, log_callback) {
  InitContext(root_certificates);
}

Http2Socket::~Http2Socket() = default;

void Http2Socket::ConfigureContext(SSL_CTX* context) {
  SSL_CTX_set_options(context, SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_COMPRESSION |
                                   SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  SSL_CTX_set_alpn_protos(context, kAlpnProtocols, sizeof(kAlpnProtocols));
  SSL_CTX_set_next_proto_select_cb(context, &SelectNextProtocol, nullptr);
}

int Http2Socket::ImmediateWriteFailure(int ssl_result) const {
  return ERR_FAILED;
}

}  // namespace net
