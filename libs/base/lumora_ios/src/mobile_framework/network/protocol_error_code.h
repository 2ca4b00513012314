// The result every connection of the transport layer hands to the task that
// used it. The numbers travel into statistics and logs, so they are fixed;
// a TCP socket failure n (a negative net error) is reported as 6000 - n.
//
//   void OnDone(network::ProtocolErrorCode code) {
//     if (code == network::PROTOCOL_ERROR_OK) ...
//     else if (network::IsTcpSocketError(code)) ...
//   }

#ifndef NETWORK_PROTOCOL_ERROR_CODE_H_
#define NETWORK_PROTOCOL_ERROR_CODE_H_

#include <cstdint>

namespace network {

enum ProtocolErrorCode : int32_t {
  PROTOCOL_ERROR_OK = 0,
  // libcurl: unsupported protocol.
  PROTOCOL_ERROR_UNSUPPORTED_PROTOCOL = 1,
  // The request could not be started or submitted.
  PROTOCOL_ERROR_START_FAILED = 2,
  PROTOCOL_ERROR_TIMEOUT = 3,
  PROTOCOL_ERROR_LOGIN_DENIED = 4,
  PROTOCOL_ERROR_SEND_RECV_FAILED = 5,
  PROTOCOL_ERROR_CONNECTION_RESET = 6,
  PROTOCOL_ERROR_SSL_CONNECT = 7,
  PROTOCOL_ERROR_RESOLVE_FAILED = 9,
  // An HTTP status outside 200 to 299.
  PROTOCOL_ERROR_BAD_RESPONSE = 10,
  PROTOCOL_ERROR_CONNECT_FAILED = 11,
  PROTOCOL_ERROR_CANCELLED = 12,
  PROTOCOL_ERROR_WEIRD_SERVER_REPLY = 18,
  PROTOCOL_ERROR_OTHER = 100,
  // 6000 - n for a TCP read or write failure with net error n; 6000 itself
  // when the peer closed the connection.
  PROTOCOL_ERROR_TCP_SOCKET_BASE = 6000,
};

// The code of a TCP socket read or write that failed with |net_error|
// (0 when the peer closed, else a negative net error).
inline ProtocolErrorCode TcpSocketErrorCode(int net_error) {
  return static_cast<ProtocolErrorCode>(PROTOCOL_ERROR_TCP_SOCKET_BASE - net_error);
}

// The code of a transfer that completed with HTTP |status|: success only
// for 200 to 299. Every route judges the status alike.
inline ProtocolErrorCode HttpStatusErrorCode(int64_t status) {
  return status >= 200 && status <= 299 ? PROTOCOL_ERROR_OK : PROTOCOL_ERROR_BAD_RESPONSE;
}

// Whether |code| reports a TCP socket failure (6000 and above).
inline bool IsTcpSocketError(int32_t code) {
  return code >= PROTOCOL_ERROR_TCP_SOCKET_BASE;
}

}  // namespace network

#endif  // NETWORK_PROTOCOL_ERROR_CODE_H_
