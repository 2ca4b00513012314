// The net error codes of the socket layer: 0 for success, negative values
// for failures, -1 (ERR_IO_PENDING) for an operation that completes later.
// Sockets hand these to their callbacks; a TCP connection turns a socket
// failure n into the task code 6000 - n (network/protocol_error_code.h).
//
//   int rv = socket->Read(buffer.get(), size, callback);
//   if (rv == net::ERR_IO_PENDING) return;      // the callback runs later
//   LOG(ERROR) << "read fail " << rv << "(" << net::ErrorToShortString(rv) << ")";
//
//   int error = net::MapSystemError(errno);     // ECONNREFUSED -> -102
//
// Threading: stateless; any thread.

#ifndef NETWORK_NET_ERRORS_H_
#define NETWORK_NET_ERRORS_H_

#include <string>

namespace net {

// The list, as (name, value). The numbers are fixed: they travel into
// statistics and task codes.
#define NET_ERROR_LIST(X)                         \
  X(IO_PENDING, -1)                               \
  X(FAILED, -2)                                   \
  X(ABORTED, -3)                                  \
  X(INVALID_ARGUMENT, -4)                         \
  X(INVALID_HANDLE, -5)                           \
  X(FILE_NOT_FOUND, -6)                           \
  X(TIMED_OUT, -7)                                \
  X(FILE_TOO_BIG, -8)                             \
  X(UNEXPECTED, -9)                               \
  X(ACCESS_DENIED, -10)                           \
  X(NOT_IMPLEMENTED, -11)                         \
  X(INSUFFICIENT_RESOURCES, -12)                  \
  X(OUT_OF_MEMORY, -13)                           \
  X(UPLOAD_FILE_CHANGED, -14)                     \
  X(SOCKET_NOT_CONNECTED, -15)                    \
  X(FILE_EXISTS, -16)                             \
  X(FILE_PATH_TOO_LONG, -17)                      \
  X(FILE_NO_SPACE, -18)                           \
  X(FILE_VIRUS_INFECTED, -19)                     \
  X(BLOCKED_BY_CLIENT, -20)                       \
  X(NETWORK_CHANGED, -21)                         \
  X(BLOCKED_BY_ADMINISTRATOR, -22)                \
  X(SOCKET_IS_CONNECTED, -23)                     \
  X(CONNECTION_CLOSED, -100)                      \
  X(CONNECTION_RESET, -101)                       \
  X(CONNECTION_REFUSED, -102)                     \
  X(CONNECTION_ABORTED, -103)                     \
  X(CONNECTION_FAILED, -104)                      \
  X(NAME_NOT_RESOLVED, -105)                      \
  X(INTERNET_DISCONNECTED, -106)                  \
  X(SSL_PROTOCOL_ERROR, -107)                     \
  X(ADDRESS_INVALID, -108)                        \
  X(ADDRESS_UNREACHABLE, -109)                    \
  X(SSL_CLIENT_AUTH_CERT_NEEDED, -110)            \
  X(TUNNEL_CONNECTION_FAILED, -111)               \
  X(NO_SSL_VERSIONS_ENABLED, -112)                \
  X(SSL_VERSION_OR_CIPHER_MISMATCH, -113)         \
  X(SSL_RENEGOTIATION_REQUESTED, -114)            \
  X(PROXY_AUTH_UNSUPPORTED, -115)                 \
  X(CERT_ERROR_IN_SSL_RENEGOTIATION, -116)        \
  X(BAD_SSL_CLIENT_AUTH_CERT, -117)               \
  X(CONNECTION_TIMED_OUT, -118)                   \
  X(HOST_RESOLVER_QUEUE_TOO_LARGE, -119)          \
  X(SOCKS_CONNECTION_FAILED, -120)                \
  X(SOCKS_CONNECTION_HOST_UNREACHABLE, -121)      \
  X(NPN_NEGOTIATION_FAILED, -122)                 \
  X(SSL_NO_RENEGOTIATION, -123)                   \
  X(WINSOCK_UNEXPECTED_WRITTEN_BYTES, -124)       \
  X(SSL_DECOMPRESSION_FAILURE_ALERT, -125)        \
  X(SSL_BAD_RECORD_MAC_ALERT, -126)               \
  X(PROXY_AUTH_REQUESTED, -127)                   \
  X(SSL_UNSAFE_NEGOTIATION, -128)                 \
  X(SSL_WEAK_SERVER_EPHEMERAL_DH_KEY, -129)       \
  X(PROXY_CONNECTION_FAILED, -130)                \
  X(MANDATORY_PROXY_CONFIGURATION_FAILED, -131)   \
  X(PRECONNECT_MAX_SOCKET_LIMIT, -133)            \
  X(SSL_CLIENT_AUTH_PRIVATE_KEY_ACCESS_DENIED, -134) \
  X(SSL_CLIENT_AUTH_CERT_NO_PRIVATE_KEY, -135)    \
  X(PROXY_CERTIFICATE_INVALID, -136)              \
  X(NAME_RESOLUTION_FAILED, -137)                 \
  X(NETWORK_ACCESS_DENIED, -138)                  \
  X(TEMPORARILY_THROTTLED, -139)                  \
  X(HTTPS_PROXY_TUNNEL_RESPONSE, -140)            \
  X(SSL_CLIENT_AUTH_SIGNATURE_FAILED, -141)       \
  X(MSG_TOO_BIG, -142)                            \
  X(ADDRESS_IN_USE, -147)                         \
  X(SSL_HANDSHAKE_NOT_COMPLETED, -148)            \
  X(CERT_COMMON_NAME_INVALID, -200)               \
  X(CERT_DATE_INVALID, -201)                      \
  X(CERT_AUTHORITY_INVALID, -202)                 \
  X(CERT_INVALID, -207)                           \
  X(INVALID_RESPONSE, -320)                       \
  X(EMPTY_RESPONSE, -324)

enum Error {
  OK = 0,
#define NET_ERROR_ENUM(name, value) ERR_##name = value,
  NET_ERROR_LIST(NET_ERROR_ENUM)
#undef NET_ERROR_ENUM
};

// "OK" for 0; otherwise "ERR_" and the error's name, "ERR_<unknown>" for
// a value not in the list.
std::string ErrorToShortString(int error);

// The net error of an errno value: EAGAIN gives ERR_IO_PENDING,
// ECONNREFUSED ERR_CONNECTION_REFUSED, ECONNRESET and EPIPE
// ERR_CONNECTION_RESET, EHOSTUNREACH and ENETUNREACH ERR_ADDRESS_UNREACHABLE,
// and so on; an errno without a counterpart gives ERR_FAILED with the
// WARNING line "Unknown error <errno> mapped to net::ERR_FAILED".
Error MapSystemError(int os_error);

}  // namespace net

#endif  // NETWORK_NET_ERRORS_H_
