// The TLS half shared by the framework's two TLS client sockets
// (net::AsyncSSLSocket and net::Http2Socket): its own OpenSSL context that
// trusts exactly the roots it is given, peer verification with a host-name
// check, a non-blocking handshake on the IO loop once the TCP connection
// (or the proxy tunnel) is up, and reads and writes through the TLS
// connection.
//
// The connect callback receives a negative value when the TCP connect or
// the handshake fails, and 1 when the handshake succeeds. An empty root
// list trusts nothing: every handshake fails.
//
// The socket logs nothing itself; every diagnostic goes to the owner's log
// callback with a severity (0 INFO, 1 WARNING, 2 ERROR).
//
// Threading: client thread 7 only, like net::AsyncSocket; each socket has
// its own context and connection object.

#ifndef NETWORK_TLS_CLIENT_SOCKET_H_
#define NETWORK_TLS_CLIENT_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/callback.h"
#include "network/async_socket.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace net {

enum TlsLogSeverity {
  TLS_LOG_INFO = 0,
  TLS_LOG_WARNING = 1,
  TLS_LOG_ERROR = 2,
};

// (severity, message)
using TlsLogCallback = base::Callback<void(int, const std::string&)>;

class TlsClientSocket : public AsyncSocket {
 public:
  TlsClientSocket(const TlsClientSocket&) = delete;
  TlsClientSocket& operator=(const TlsClientSocket&) = delete;
  ~TlsClientSocket() override;

  // base::MessagePumpLibevent::Watcher:
  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override;

  // AsyncSocket:
  int Read(IOBuffer* buf, int buf_len, const CompletionCallback& callback) override;
  int Write(IOBuffer* buf, int buf_len, const CompletionCallback& callback) override;
  bool IsConnected() override;
  void CancelPendingIO() override;

  // Begins the handshake on the connected descriptor: the handshake's
  // result (1), ERR_IO_PENDING while it waits, or the failure (also given
  // to |callback|); a positive errno when the descriptor cannot be watched
  // (no callback).
  int StartHandshake(const CompletionCallback& callback);
  // Health check before every watcher notification: false when the
  // descriptor has a pending error.
  bool CheckSocket();

  // The application protocol the server selected; empty when none.
  std::string GetNegotiatedProtocol() const;

 protected:
  TlsClientSocket(const std::string& host,
                  uint16_t port,
                  const DnsResolverCallback& resolver,
                  const TlsLogCallback& log_callback);

  // Sets up the context: verification, then ConfigureContext(), then the
  // roots. Called by the most derived constructor.
  void InitContext(const std::vector<std::string>& root_certificates);
  // Options and protocol settings of a subclass.
  virtual void ConfigureContext(SSL_CTX* context) {}
  // The value an SSL_write failure inside Write() reports.
  virtual int ImmediateWriteFailure(int ssl_result) const;

  void Report(int severity, const std::string& message) const;
  // "<code> <OpenSSL error text>" of the last failure.
  std::string DescribeError(int ssl_error) const;

  SSL_CTX* ssl_ctx() const { return ssl_ctx_; }

 private:
  // AsyncSocket:
  void OnTcpConnected(const CompletionCallback& callback) override;

  void AddRootCertificates(const std::vector<std::string>& root_certificates);
  // Restricts the peer's certificate to |tls_host_|.
  bool SetExpectedPeerName();
  // (Re)watches the descriptor for the handshake; false with the ERROR line.
  bool WatchHandshake(bool for_write);
  void FailHandshake(int value);
  void ContinueHandshake(bool from_read);
  // What a readable (or writable) socket moves on: the failed socket, the
  // handshake, or the pending read (or write).
  void OnSocketReady(bool readable);
  void FinishRead(int value);
  void FinishWrite(int value);
  static int NegativeOrFailure(int ssl_result) { return ssl_result < 0 ? ssl_result : -1; }

  // The target host, for the name check (brackets of an IPv6 literal off).
  std::string tls_host_;
  SSL_CTX* ssl_ctx_ = nullptr;
  SSL* ssl_ = nullptr;

  base::MessagePumpLibevent::FileDescriptorWatcher handshake_watcher_;
  CompletionCallback handshake_callback_;
  TlsLogCallback log_callback_;

  base::MessagePumpLibevent::FileDescriptorWatcher tls_read_watcher_;
  scoped_refptr<IOBuffer> tls_read_buf_;
  int tls_read_buf_len_ = 0;
  CompletionCallback tls_read_callback_;

  base::MessagePumpLibevent::FileDescriptorWatcher tls_write_watcher_;
  scoped_refptr<IOBuffer> tls_write_buf_;
  int tls_write_buf_len_ = 0;
  CompletionCallback tls_write_callback_;
};

}  // namespace net

#endif  // NETWORK_TLS_CLIENT_SOCKET_H_
