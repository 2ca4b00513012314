/*
 * Runs one OpenSSL connection over the descriptor that AsyncSocket connects, without blocking the
 * IO loop. OnTcpConnected() leads to StartHandshake(), which tries SSL_connect at once and, when
 * OpenSSL has to wait, parks the callback and watches the descriptor. Read() and Write() follow
 * the same pattern, each with its own watcher, buffer and callback. Watcher events meet in
 * OnSocketReady(), where state() and the parked callbacks decide what moves on. InitContext() has
 * to run before the first handshake, because StartHandshake() fails without a context.
 */
#include "network/tls_client_socket.h"

#include <errno.h>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <utility>

#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/posix/eintr_wrapper.h"
#include "network/net_errors.h"

namespace net {
namespace {

// ERR_error_string_n cuts the text to the buffer and terminates it, so a long message is
// shortened, not overrun.
std::string LastOpenSslErrorText(unsigned long code) {
  char text[256] = {0};
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

// "[::1]" becomes "::1", the form the IP check in SetExpectedPeerName() can parse. "[]" becomes an
// empty name, which StartHandshake() refuses.
std::string StripBrackets(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

TlsClientSocket::TlsClientSocket(const std::string& host,
                                 uint16_t port,
                                 const DnsResolverCallback& resolver,
                                 const TlsLogCallback& log_callback)
    : AsyncSocket(host, port, resolver), tls_host_(StripBrackets(host)), log_callback_(log_callback) {}

TlsClientSocket::~TlsClientSocket() {
  if (ssl_) {
    // Only on the descriptor the connection was made on: a closed number may
    // already belong to someone else.
    if (socket_fd() >= 0 && state() == STATE_SSL_CONNECTED && SSL_shutdown(ssl_) != 1)
      ERR_clear_error();
    // Frees the connection but leaves the descriptor open, since SSL_set_fd does not hand over its
    // ownership; hence the separate Close() below.
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (ssl_ctx_)
    SSL_CTX_free(ssl_ctx_);
  ssl_ctx_ = nullptr;
  if (socket_fd() >= 0)
    Close();
}

void TlsClientSocket::InitContext(const std::vector<std::string>& root_certificates) {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  ssl_ctx_ = SSL_CTX_new(TLS_client_method());
  if (!ssl_ctx_) {
    Report(TLS_LOG_ERROR, "SSL_CTX_new failed! " + LastOpenSslErrorText(ERR_get_error()));
    return;
  }
  // Only the given roots vouch for a server: no default locations are
  // loaded, so an empty list trusts nothing.
  SSL_CTX_set_verify(ssl_ctx_, SSL_VERIFY_PEER, nullptr);
  // A virtual call, so a subclass's settings apply only when InitContext() runs from that
  // subclass's constructor, not from this base's.
  ConfigureContext(ssl_ctx_);
  AddRootCertificates(root_certificates);
}

// Each string yields one certificate, the first in its PEM text. The first root that cannot be
// read or added ends the loop: with three roots and a bad second one, the first stays trusted and
// the third is never tried.
void TlsClientSocket::AddRootCertificates(const std::vector<std::string>& root_certificates) {
  for (const std::string& pem : root_certificates) {
    // Starts with an empty error queue, so the check at the end of the pass sees this root's
    // errors alone.
    ERR_clear_error();
    X509_STORE* store = SSL_CTX_get_cert_store(ssl_ctx_);
    if (!store) {
      Report(TLS_LOG_ERROR, "SSL_CTX_get_cert_store failed!");
      return;
    }
    // The BIO reads straight from |pem| without copying it, so it must be freed while the string
    // is still alive.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) {
      Report(TLS_LOG_ERROR, "BIO_new_mem_buf failed!");
      return;
    }
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    bool stop = false;
    if (!certificate) {
      Report(TLS_LOG_ERROR, "PEM_read_bio_X509 failed!");
      stop = true;
    } else {
      if (!X509_STORE_add_cert(store, certificate)) {
        const unsigned long code = ERR_peek_last_error();
        // A root that is already in the store is as good as added: drop the error and go on with
        // the next one.
        if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_CERT_ALREADY_IN_HASH_TABLE) {
          ERR_clear_error();
        } else {
          Report(TLS_LOG_ERROR, "X509_STORE_add_cert failed! " + std::to_string(code));
          stop = true;
        }
      }
      // The store holds its own reference to an added certificate, so this one is released whether
      // or not the add worked.
      X509_free(certificate);
    }
    const unsigned long last = ERR_peek_last_error();
    if (last != 0)
      Report(TLS_LOG_ERROR, "SSL add CA failed! " + LastOpenSslErrorText(last));
    ERR_clear_error();
    if (stop)
      return;
  }
}

void TlsClientSocket::Report(int severity, const std::string& message) const {
  if (!log_callback_.is_null())
    log_callback_.Run(severity, message);
}

// Takes the oldest entry off OpenSSL's error queue. Call it after SSL_get_error(), which needs
// that queue to classify the failure.
std::string TlsClientSocket::DescribeError(int ssl_error) const {
  return std::to_string(ssl_error) + " " + LastOpenSslErrorText(ERR_get_error());
}

// By default 0 becomes -1 and a negative result stays as it is. Write() alone asks this hook; a
// write that fails later, in OnSocketReady(), does not go through it.
int TlsClientSocket::ImmediateWriteFailure(int ssl_result) const {
  return NegativeOrFailure(ssl_result);
}

void TlsClientSocket::OnTcpConnected(const CompletionCallback& callback) {
  set_state(STATE_CONNECTED);
  StartHandshake(callback);
}

bool TlsClientSocket::SetExpectedPeerName() {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  // An address literal is matched against the certificate's IP entries,
  // a name against its DNS names.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, tls_host_.c_str()) == 1)
    return true;
  // Parsing a host name as an address fails and may leave an error behind, which would otherwise
  // be blamed on a later call.
  ERR_clear_error();
  // Refuses wildcards that cover only part of a label: "*.example.com" can still match,
  // "w*.example.com" cannot.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(ssl_, tls_host_.c_str()) == 1;
}

int TlsClientSocket::StartHandshake(const CompletionCallback& callback) {
  set_state(STATE_HANDSHAKING);
  Report(TLS_LOG_WARNING, "Start ssl hanshake! fd: " + std::to_string(socket_fd()));
  // A connection object serves one handshake, so a repeated start drops the old one with its
  // session state.
  if (ssl_) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  ERR_clear_error();
  ssl_ = ssl_ctx_ ? SSL_new(ssl_ctx_) : nullptr;
  // The peer name is set before SSL_connect, so a certificate for another host fails the handshake
  // itself. An empty host is refused here because there would be no name to check against.
  if (!ssl_ || tls_host_.empty() || !SetExpectedPeerName() || SSL_set_fd(ssl_, socket_fd()) != 1) {
    Report(TLS_LOG_ERROR, "SSL_connect falied! fd: " + std::to_string(socket_fd()) +
                              " error: setup " + LastOpenSslErrorText(ERR_get_error()));
    set_state(STATE_CLOSED);
    if (!callback.is_null())
      callback.Run(ERR_FAILED);
    return ERR_FAILED;
  }
  // The first attempt runs right away. If it succeeds or fails outright, |callback| runs before
  // this method returns and the same value is also returned.
  const int rv = SSL_connect(ssl_);
  if (rv > 0) {
    set_state(STATE_SSL_CONNECTED);
    if (!callback.is_null())
      callback.Run(rv);
    return rv;
  }
  const int error = SSL_get_error(ssl_, rv);
  if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
    const bool for_write = error == SSL_ERROR_WANT_WRITE;
    Report(TLS_LOG_INFO, for_write ? "SSL_connect ret: SSL_ERROR_WANT_WRITE"
                                   : "SSL_connect ret: SSL_ERROR_WANT_READ");
    if (!WatchHandshake(for_write))
      return errno;
    // Parked only once the watch is in place. After a failed watch the caller has just the
    // returned errno, and no callback is left to run.
    handshake_callback_ = callback;
    return ERR_IO_PENDING;
  }
  Report(TLS_LOG_ERROR, "SSL_connect falied! fd: " + std::to_string(socket_fd()) + " error: " +
                            DescribeError(error));
  set_state(STATE_CLOSED);
  // SSL_connect returns 0 when the peer ends the handshake in an orderly way. That becomes -1, so
  // the callback never takes it for a success.
  const int value = NegativeOrFailure(rv);
  if (!callback.is_null())
    callback.Run(value);
  return value;
}

bool TlsClientSocket::WatchHandshake(bool for_write) {
  // Drops the previous direction first, so that only the one OpenSSL now asks for wakes the
  // handshake.
  handshake_watcher_.StopWatchingFileDescriptor();
  if (base::MessageLoopForIO::current()->WatchFileDescriptor(
          socket_fd(), true,
          for_write ? base::MessageLoopForIO::WATCH_WRITE : base::MessageLoopForIO::WATCH_READ,
          &handshake_watcher_, this)) {
    return true;
  }
  const int os_error = errno;
  Report(TLS_LOG_ERROR, std::string(for_write ? "WatchFileDescriptor failed on write! fd: "
                                              : "WatchFileDescriptor failed on read! fd: ") +
                            std::to_string(socket_fd()) + " errno: " + std::to_string(os_error));
  // Report() runs the owner's callback, which may change errno, and StartHandshake() returns errno
  // to its caller.
  errno = os_error;
  return false;
}

void TlsClientSocket::FailHandshake(int value) {
  handshake_watcher_.StopWatchingFileDescriptor();
  // The callback leaves the member before it runs, so it may start another operation on this
  // socket. Nothing here touches the socket after Run(); the callers also return at once.
  CompletionCallback callback = std::move(handshake_callback_);
  handshake_callback_.Reset();
  if (!callback.is_null())
    callback.Run(value);
}

// MSG_PEEK leaves the byte in place for OpenSSL; consuming it would corrupt the TLS stream. End of
// stream (0) and "no data yet" both pass, so a closed peer is reported by the SSL call that
// follows.
bool TlsClientSocket::CheckSocket() {
  char byte;
  const ssize_t rv = HANDLE_EINTR(::recv(socket_fd(), &byte, 1, MSG_PEEK));
  if (rv >= 0)
    return true;
  // Saved at once, because the calls before strerror() may overwrite errno.
  const int os_error = errno;
  const int code = MapSystemError(os_error);
  if (code == ERR_IO_PENDING)
    return true;
  Report(TLS_LOG_ERROR, "Error when check socket! fd: " + std::to_string(socket_fd()) +
                            " errno: " + std::to_string(code) + " " + std::strerror(os_error));
  return false;
}

void TlsClientSocket::ContinueHandshake(bool from_read) {
  const int rv = SSL_connect(ssl_);
  if (rv > 0) {
    set_state(STATE_SSL_CONNECTED);
    handshake_watcher_.StopWatchingFileDescriptor();
    CompletionCallback callback = std::move(handshake_callback_);
    handshake_callback_.Reset();
    if (!callback.is_null())
      callback.Run(rv);
    return;
  }
  const int error = SSL_get_error(ssl_, rv);
  const char* prefix =
      from_read ? "OnFileCanReadWithoutBlocking SSL_connect ret: " : "OnFileCanWriteWithoutBlocking SSL_connect ret: ";
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    const bool wants_write = error == SSL_ERROR_WANT_WRITE;
    const std::string name = wants_write ? "SSL_ERROR_WANT_WRITE!" : "SSL_ERROR_WANT_READ!";
    // True when the wanted direction is the one that just fired. Woken by a read and wanting a
    // read: false != true, so the persistent watch stays as it is. Woken by a read and wanting a
    // write: true != true is false, so the watch is switched below.
    if (wants_write != from_read) {
      // Same direction: keep waiting.
      Report(TLS_LOG_INFO, prefix + name);
      return;
    }
    Report(TLS_LOG_WARNING, prefix + name);
    WatchHandshake(wants_write);
    return;
  }
  Report(TLS_LOG_ERROR, "SSL_connect failed! fd: " + std::to_string(socket_fd()) + " error: " +
                            DescribeError(error));
  set_state(STATE_CLOSED);
  FailHandshake(NegativeOrFailure(rv));
}

// Clears the buffer, length and callback before running the callback, so that it can call Read()
// again without hitting the CHECK there.
void TlsClientSocket::FinishRead(int value) {
  tls_read_watcher_.StopWatchingFileDescriptor();
  tls_read_buf_ = nullptr;
  tls_read_buf_len_ = 0;
  CompletionCallback callback = std::move(tls_read_callback_);
  tls_read_callback_.Reset();
  if (!callback.is_null())
    callback.Run(value);
}

void TlsClientSocket::FinishWrite(int value) {
  tls_write_watcher_.StopWatchingFileDescriptor();
  tls_write_buf_ = nullptr;
  tls_write_buf_len_ = 0;
  CompletionCallback callback = std::move(tls_write_callback_);
  tls_write_callback_.Reset();
  if (!callback.is_null())
    callback.Run(value);
}

void TlsClientSocket::OnFileCanReadWithoutBlocking(int /*fd*/) {
  OnSocketReady(true);
}

void TlsClientSocket::OnFileCanWriteWithoutBlocking(int fd) {
  if (state() == STATE_CONNECTING) {
    // The TCP connect: the base reads the outcome and, on success, calls
    // OnTcpConnected(), which starts the handshake.
    AsyncSocket::OnFileCanWriteWithoutBlocking(fd);
    return;
  }
  OnSocketReady(false);
}

// A failed socket is reported to the handshake first, otherwise to the operation of the direction
// that fired. During the handshake a pending read or write is not touched; ContinueHandshake()
// gets the event.
void TlsClientSocket::OnSocketReady(bool readable) {
  const CompletionCallback& pending = readable ? tls_read_callback_ : tls_write_callback_;
  if (!CheckSocket()) {
    Report(TLS_LOG_ERROR, std::string(readable ? "Error when can read! fd: " : "Error when can write! fd: ") +
                              std::to_string(socket_fd()) + " state: " + std::to_string(state()));
    if (!handshake_callback_.is_null()) {
      set_state(STATE_CLOSED);
      FailHandshake(-1);
      return;
    }
    if (!pending.is_null()) {
      readable ? FinishRead(-1) : FinishWrite(-1);
      return;
    }
  }
  if (state() == STATE_HANDSHAKING) {
    if (!handshake_callback_.is_null())
      ContinueHandshake(readable);
    return;
  }
  if (pending.is_null() || !ssl_)
    return;
  // SSL_get_error() also looks at the thread's error queue. A stale entry would turn a plain "want
  // read" into a fatal error.
  ERR_clear_error();
  const int rv = readable ? SSL_read(ssl_, tls_read_buf_->data(), tls_read_buf_len_)
                          : SSL_write(ssl_, tls_write_buf_->data(), tls_write_buf_len_);
  int value = rv;
  if (rv <= 0) {
    const int error = SSL_get_error(ssl_, rv);
    // Not finished: buffer, callback and persistent watch all stay, and the next event repeats the
    // call with the same arguments, as OpenSSL expects of a retried write.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
      return;
    Report(TLS_LOG_ERROR,
           std::string(readable ? "SSL_read failed on FileCanRead! fd: " : "SSL_write failed on FileCanWrite! fd: ") +
               std::to_string(socket_fd()) + " error: " + DescribeError(error));
    value = NegativeOrFailure(rv);
  }
  readable ? FinishRead(value) : FinishWrite(value);
}

int TlsClientSocket::Read(IOBuffer* buf, int buf_len, const CompletionCallback& callback) {
  // One read at a time: a second Read() while one is parked aborts the process.
  CHECK(tls_read_callback_.is_null()) << "read_callback_.is_null()";
  if (state() != STATE_SSL_CONNECTED || !ssl_) {
    callback.Run(ERR_SOCKET_NOT_CONNECTED);
    return 0;
  }
  ERR_clear_error();
  const int rv = SSL_read(ssl_, buf->data(), buf_len);
  if (rv > 0) {
    // Data already at hand is delivered before returning, so a caller that reads again from its
    // callback recurses.
    callback.Run(rv);
    return rv;
  }
  const int error = SSL_get_error(ssl_, rv);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
            socket_fd(), true, base::MessageLoopForIO::WATCH_READ, &tls_read_watcher_, this)) {
      const int os_error = errno;
      Report(TLS_LOG_ERROR, "WatchFileDescriptor failed on read! fd: " + std::to_string(socket_fd()) +
                                " errno: " + std::to_string(os_error));
      // A positive errno, and |callback| does not run: the return value is the only notice.
      return os_error;
    }
    // The reference keeps the buffer alive until FinishRead() or CancelPendingIO() lets go of it.
    tls_read_buf_ = buf;
    tls_read_buf_len_ = buf_len;
    tls_read_callback_ = callback;
    return ERR_IO_PENDING;
  }
  Report(TLS_LOG_ERROR, "SSL_read failed on read! fd: " + std::to_string(socket_fd()) +
                            " error: " + DescribeError(error));
  // A closed TLS stream is a failure (-1), never 0.
  const int value = NegativeOrFailure(rv);
  callback.Run(value);
  return value;
}

int TlsClientSocket::Write(IOBuffer* buf, int buf_len, const CompletionCallback& callback) {
  CHECK(tls_write_callback_.is_null()) << "write_callback_.is_null()";
  if (!ssl_) {
    callback.Run(ERR_SOCKET_NOT_CONNECTED);
    return ERR_SOCKET_NOT_CONNECTED;
  }
  ERR_clear_error();
  const int rv = SSL_write(ssl_, buf->data(), buf_len);
  if (rv > 0) {
    callback.Run(rv);
    return rv;
  }
  const int error = SSL_get_error(ssl_, rv);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
            socket_fd(), true, base::MessageLoopForIO::WATCH_WRITE, &tls_write_watcher_, this)) {
      const int os_error = errno;
      Report(TLS_LOG_ERROR, "WatchFileDescriptor failed on write! fd: " + std::to_string(socket_fd()) +
                                " errno: " + std::to_string(os_error));
      return os_error;
    }
    // OpenSSL wants a retried write to repeat the same buffer and length, so the caller must not
    // change the bytes while the write is pending.
    tls_write_buf_ = buf;
    tls_write_buf_len_ = buf_len;
    tls_write_callback_ = callback;
    return ERR_IO_PENDING;
  }
  Report(TLS_LOG_ERROR, "SSL_write failed on write! fd: " + std::to_string(socket_fd()) +
                            " error: " + DescribeError(error));
  const int value = ImmediateWriteFailure(rv);
  callback.Run(value);
  return value;
}

// Peeks as CheckSocket() does, but is stricter: an end of stream (0) counts as disconnected.
// Unread bytes or "would block" count as connected.
bool TlsClientSocket::IsConnected() {
  if (state() != STATE_SSL_CONNECTED || socket_fd() < 0)
    return false;
  char byte;
  const ssize_t rv = HANDLE_EINTR(::recv(socket_fd(), &byte, 1, MSG_PEEK));
  if (rv > 0)
    return true;
  if (rv == 0)
    return false;
  return MapSystemError(errno) == ERR_IO_PENDING;
}

// Drops the parked operations without running their callbacks. The TLS connection object is left
// as it is.
void TlsClientSocket::CancelPendingIO() {
  AsyncSocket::CancelPendingIO();
  handshake_watcher_.StopWatchingFileDescriptor();
  handshake_callback_.Reset();
  tls_read_watcher_.StopWatchingFileDescriptor();
  tls_read_buf_ = nullptr;
  tls_read_buf_len_ = 0;
  tls_read_callback_.Reset();
  tls_write_watcher_.StopWatchingFileDescriptor();
  tls_write_buf_ = nullptr;
  tls_write_buf_len_ = 0;
  tls_write_callback_.Reset();
}

std::string TlsClientSocket::GetNegotiatedProtocol() const {
  if (!ssl_)
    return std::string();
  const unsigned char* data = nullptr;
  unsigned int length = 0;
  // ALPN is asked first and NPN only when it gave nothing. The bytes belong to |ssl_| and have no
  // terminator, so they are copied by length: "h2" with length 2.
  SSL_get0_alpn_selected(ssl_, &data, &length);
  if (!data || length == 0)
    SSL_get0_next_proto_negotiated(ssl_, &data, &length);
  return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

}  // namespace net
