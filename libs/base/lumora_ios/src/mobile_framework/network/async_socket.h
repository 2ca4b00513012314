// The framework's non-blocking TCP client socket, and the socket addresses
// and resolvers it works with.
//
// An address string is a std::string holding the raw bytes of a native
// socket address: sockaddr_in (16 bytes) or sockaddr_in6 (28 bytes). Its
// length is the length handed to connect().
//
// A DNS resolver callback answers, for a host and port, the addresses to
// try in order; an owner may give a socket one of its own. The answer of
// exactly one entry "default" asks the socket to resolve the host itself.
//
// net::AsyncSocket resolves its host (through the owner's resolver, or on a
// short-lived thread "AsyncSocketDNSThread" with the system resolver),
// tries the addresses one after the other, connects without blocking, and
// reads and writes through the IO loop's descriptor watching. When the
// application has a proxy (network/proxy_info.h) every connect goes through
// an HTTP CONNECT or SOCKS5 tunnel first.
//
//   socket_.reset(new net::AsyncSocket("example.org", 443, resolver));
//   socket_->Connect(base::Bind(&Link::OnConnected, AsWeakPtr()),
//                    net::AttemptCallback());
//   ...
//   void Link::OnConnected(int rv) {          // 0, or a net error (net_errors.h)
//     buffer_ = new net::IOBuffer(4096);
//     socket_->Read(buffer_.get(), 4096, base::Bind(&Link::OnRead, AsWeakPtr()));
//   }
//
// Results are net error codes or byte counts. Read and Write report a
// result that is there at once through the callback before they return
// (and return it too); otherwise they return ERR_IO_PENDING and the
// callback runs later from the watcher. A callback may delete the socket.
// At most one read and one write may be pending.
//
// The remaining addresses survive Close(), so Connect() again tries the
// next one. Close() also cancels a running resolution: its answer connects
// nothing. Destroying the socket while the system resolver blocks returns
// at once; the lookup thread is joined later on client thread 0.
//
// Threading: everything runs on client thread 7 (an IO loop); the system
// lookup runs on its own thread and touches nothing of the socket.

#ifndef NETWORK_ASYNC_SOCKET_H_
#define NETWORK_ASYNC_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/message_loop/message_pump_libevent.h"
#include "base/single_thread_task_runner.h"
#include "network/io_buffer.h"

namespace net {

struct ProxyInfo;

class LookupThread;

// (host, port) -> addresses in the order in which they are to be tried.
using DnsResolverCallback =
    base::Callback<std::vector<std::string>(const std::string&, uint16_t)>;
// A result code or a byte count.
using CompletionCallback = base::Callback<void(int)>;
// Progress of a connect attempt: true when a socket starts connecting, when
// a resolution has run for 5 s and when it failed; false when no socket
// could be created.
using AttemptCallback = base::Callback<void(bool)>;

class AsyncSocket : public base::MessagePumpLibevent::Watcher {
 public:
  enum State {
    STATE_CLOSED = 0,
    STATE_CONNECTING = 1,
    STATE_CONNECTED = 2,
    // TLS subclasses only.
    STATE_HANDSHAKING = 3,
    STATE_SSL_CONNECTED = 4,
  };

  static constexpr char kDnsThreadName[] = "AsyncSocketDNSThread";
  // Idle time before the first TCP keep-alive probe.
  static constexpr int kKeepAliveDelaySeconds = 900;
  // A resolution running this long lets the owner start another attempt.
  static constexpr int kSlowResolutionSeconds = 5;
  // An abandoned lookup thread is joined this long after its lookup ended.
  static constexpr int kDnsThreadStopDelayMs = 100;
  // Bound on each blocking step of a proxy exchange.
  static constexpr int kProxyTimeoutSeconds = 5;
  // Longest proxy reply head to an HTTP CONNECT.
  static constexpr size_t kMaxProxyResponseHead = 8192;

  // |resolver| may be null: the socket then resolves |host| itself.
  AsyncSocket(const std::string& host, uint16_t port, const DnsResolverCallback& resolver);
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;
  ~AsyncSocket() override;

  // base::MessagePumpLibevent::Watcher:
  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override;

  // 0 when connected at once; ERR_IO_PENDING while resolving or connecting
  // (and when no socket could be created: the callbacks said so); a net
  // error of an immediate failure (also given to |connect_callback|); a
  // positive errno when the descriptor cannot be watched (no callback).
  virtual int Connect(const CompletionCallback& connect_callback,
                      const AttemptCallback& attempt_callback);
  // ERR_SOCKET_NOT_CONNECTED through the callback (returning 0) unless
  // connected.
  virtual int Read(IOBuffer* buf, int buf_len, const CompletionCallback& callback);
  virtual int Write(IOBuffer* buf, int buf_len, const CompletionCallback& callback);
  // Drops pending IO and a running resolution, closes the descriptor.
  virtual void Close();
  // Connected, and the peer has not closed.
  virtual bool IsConnected();
  // The address string of the current or last attempt.
  virtual std::string GetPeerAddress() const;
  virtual void CancelPendingIO();
  // The tunnel through the application's proxy; called by Connect(). 0 or
  // ERR_PROXY_CERTIFICATE_INVALID (every tunnel failure) once the exchange
  // ended; ERR_IO_PENDING while the proxy's name resolves.
  virtual int ConnectViaProxy(const CompletionCallback& connect_callback,
                              const AttemptCallback& attempt_callback);

  int state() const { return state_; }
  // The target asked for (behind the proxy, when there is one).
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  // The descriptor, for log lines; -1 when closed.
  int socket_fd() const { return socket_fd_; }
  // Whether a system lookup for this socket is running.
  bool IsResolving() const { return dns_thread_ != nullptr; }

  // The CONNECT request asking an HTTP proxy for |host|:|port|, with Basic
  // credentials when |user_name| is not empty. An IPv6 literal is written
  // in brackets.
  static std::string BuildHttpConnectRequest(const std::string& host,
                                             uint16_t port,
                                             const std::string& user_name,
                                             const std::string& password);

  // The system lookup (blocking): address strings ordered for this
  // machine's stack and the enable_ipv6 switch. Empty when it fails.
  static std::vector<std::string> DefaultDnsResolver(const std::string& host, uint16_t port);
  // The order DefaultDnsResolver answers in, from the IPv6 and IPv4 results.
  static std::vector<std::string> OrderResolvedAddresses(const std::vector<std::string>& ipv6,
                                                         const std::vector<std::string>& ipv4,
                                                         int local_stack,
                                                         int enable_ipv6);

  // SO_KEEPALIVE, and the idle time before the first probe when enabled.
  static bool EnableTcpKeepAlive(int fd, bool enable, int delay_seconds);
  // The net error of a connect errno: EACCES ERR_NETWORK_ACCESS_DENIED,
  // EINPROGRESS ERR_IO_PENDING, ETIMEDOUT ERR_CONNECTION_TIMED_OUT, else the
  // general mapping with ERR_FAILED turned into ERR_CONNECTION_FAILED.
  static int MapConnectErrno(int os_error);

  // Lookup threads alive in the process (started and not yet joined).
  static int GetLiveDnsThreadCountForTesting();

 protected:
  // The TCP connection (or the tunnel) is up. Sets STATE_CONNECTED and runs
  // |callback| with 0; TLS subclasses start their handshake instead.
  virtual void OnTcpConnected(const CompletionCallback& callback);

  // 0 when addresses are known now; ERR_IO_PENDING when the system lookup
  // started; ERR_NAME_NOT_RESOLVED when the owner's resolver found nothing
  // (|connect_callback| got ERR_NAME_RESOLUTION_FAILED).
  int resolveHostBeforeConnect(const CompletionCallback& connect_callback);

  void set_state(int state) { state_ = state; }

 private:
  // Takes addresses from the front until one yields a descriptor; -1 when
  // none does.
  int OpenNextAddress();
  // The start of every connect: resolves first when needed, opens the next
  // address and tells the attempt callback. The descriptor, or -1 when
  // nothing connects now: the lookup runs, no socket could be made (attempt
  // false, connect ERR_ADDRESS_INVALID) or the socket was deleted.
  int StartAttempt(const CompletionCallback& connect_callback);
  // Runs the attempt callback, when set; false when it deleted the socket.
  bool RunAttemptCallback(bool started);
  // Non-blocking, no delay, keep-alive.
  static void ConfigureDescriptor(int fd);

  void OnSlowResolution();
  void OnDnsResolved(const std::vector<std::string>& addresses);
  // Drops the answer of a running resolution.
  void CancelResolution();
  // Leaves the lookup thread to be joined on client thread 0.
  void AbandonDnsThread();
  static void ResolveOnDnsThread(const std::string& host,
                                 uint16_t port,
                                 scoped_refptr<base::SingleThreadTaskRunner> io_runner,
                                 int thread_id,
                                 base::WeakPtr<AsyncSocket> socket);

  // The tunnel exchanges, blocking on the descriptor; true when up.
  bool HttpProxyExchange(const ProxyInfo& proxy);
  bool Socks5ProxyExchange(const ProxyInfo& proxy);

  // The target the proxy is asked for.
  std::string host_;
  uint16_t port_;
  int socket_fd_ = -1;
  // Still to be resolved; empty once addresses are known.
  std::string resolve_host_;
  // Not yet tried, in order.
  std::vector<std::string> addresses_;
  std::string peer_address_;
  // The endpoint of the TCP connection: the target or the proxy.
  std::string connect_host_;
  uint16_t connect_port_;
  int state_ = STATE_CLOSED;

  base::MessagePumpLibevent::FileDescriptorWatcher read_watcher_;
  scoped_refptr<IOBuffer> read_buf_;
  int read_buf_len_ = 0;
  CompletionCallback read_callback_;

  base::MessagePumpLibevent::FileDescriptorWatcher write_watcher_;
  scoped_refptr<IOBuffer> write_buf_;
  int write_buf_len_ = 0;
  // Holds the connect callback while a connect is pending.
  CompletionCallback write_callback_;

  AttemptCallback attempt_callback_;
  // The connect callback of a running system lookup.
  CompletionCallback resolve_callback_;
  scoped_refptr<LookupThread> dns_thread_;
  DnsResolverCallback dns_resolver_;

  // Bound into the lookup's answer and its 5 s notice; invalidated when
  // the socket closes.
  base::WeakPtrFactory<AsyncSocket> resolve_weak_factory_;
  base::WeakPtrFactory<AsyncSocket> weak_factory_;
};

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
