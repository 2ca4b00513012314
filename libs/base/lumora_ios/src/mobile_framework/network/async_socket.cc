#include "network/async_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/base64.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/posix/eintr_wrapper.h"
#include "base/strings/string_util.h"
#include "base/threading/thread.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/lumora_thread.h"
#include "network/DetectLocalIPStack.h"
#include "network/net_errors.h"
#include "network/network_switches.h"
#include "network/lookup_thread.h"
#include "network/proxy_info.h"

namespace {

constexpr char kProxyLog[] = "[AsyncSocket] proxy:";

std::atomic<int> g_live_dns_threads{0};

std::string StripBrackets(const std::string& host) {
  std::string stripped;
  base::TrimString(host, "[]", &stripped);
  return stripped;
}

std::string JoinAddressTexts(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) {
    if (!text.empty())
      text += "; ";
    text += SockAddrToIPString(address);
  }
  return text;
}

// The errno line of a failed call: text, ": ", the system's text and the
// number in parentheses.
void LogErrno(const char* text, int os_error) {
  LOG(ERROR) << text << os_error << ": " << std::strerror(os_error) << " (" << os_error << ")";
}

// No SIGPIPE for a peer that went away: the error comes back as EPIPE.
ssize_t SendNoIntr(int fd, const void* data, size_t length) {
  return HANDLE_EINTR(::send(fd, data, length, MSG_NOSIGNAL));
}

// Blocking: every byte of |bytes|, or false.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t rv = SendNoIntr(fd, bytes.data() + sent, bytes.size() - sent);
    if (rv <= 0)
      return false;
    sent += static_cast<size_t>(rv);
  }
  return true;
}

// Blocking: exactly |length| bytes into |out|, or false (error, time-out or
// the peer closed). Reading exactly what the proxy's reply holds leaves the
// tunnel's first bytes for the owner.
bool RecvExact(int fd, size_t length, std::string* out) {
  out->assign(length, '\0');
  size_t got = 0;
  while (got < length) {
    const ssize_t rv = HANDLE_EINTR(::recv(fd, &(*out)[got], length - got, 0));
    if (rv <= 0)
      return false;
    got += static_cast<size_t>(rv);
  }
  return true;
}

// The system lookup (blocking) of |name| for |port|: the address strings
// by family and, when |all| is given, all of them in the resolver's order.
// False, after logging why, when it fails.
bool LookUpAddresses(const std::string& name,
                     uint16_t port,
                     std::vector<std::string>* ipv6,
                     std::vector<std::string>* ipv4,
                     std::vector<std::string>* all) {
  const std::string service = std::to_string(port);
  LOG(WARNING) << "AsyncSocket DefaultDnsResolver getaddrinfo begins! host: " << name;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rv = getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
  if (rv != 0) {
    const char* reason = gai_strerror(rv);
    LOG(ERROR) << "AsyncSocket DefaultDnsResolver getaddrinfo fail: "
               << (reason ? reason : "(null)") << " host: " << name;
    return false;
  }
  for (addrinfo* ai = result; ai; ai = ai->ai_next) {
    std::string address(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen);
    if (all)
      all->push_back(address);
    if (ai->ai_family == AF_INET6)
      ipv6->push_back(address);
    else
      ipv4->push_back(address);
  }
  freeaddrinfo(result);
  return true;
}

// A name that may stand in a request line and header: no spaces, no
// control characters (which could end the line and add headers).
bool IsPlainHostName(const std::string& host) {
  if (host.empty())
    return false;
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

void SetIoTimeouts(int fd, int seconds) {
  timeval timeout = {};
  timeout.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
}

}  // namespace

namespace net {

namespace {

// On client thread 0: joins an abandoned lookup thread.
void StopDnsThreadOnUi(scoped_refptr<LookupThread> holder) {
  holder->thread()->Stop();
  LOG(WARNING) << "Dns thread stop on UI_loop! ID: " << holder->thread_id();
}

// On the lookup thread itself, after its lookup: a thread cannot join
// itself, so client thread 0 does it a little later.
void StopDnsThreadLater(scoped_refptr<LookupThread> holder) {
  scoped_refptr<base::SingleThreadTaskRunner> ui =
      LumoraThread::GetTaskRunnerForThread(LumoraThread::UI);
  if (!ui->PostDelayedTask(
          FROM_HERE, base::Bind(&StopDnsThreadOnUi, holder),
          base::TimeDelta::FromMilliseconds(AsyncSocket::kDnsThreadStopDelayMs))) {
    LOG(ERROR) << "Post dns_thread to UI_loop failed! ID: " << holder->thread_id();
    // Nobody can join it now; dropping the last reference here would make
    // the thread join itself. It ends with the process.
    holder->AddRef();
  }
}

}  // namespace


AsyncSocket::AsyncSocket(const std::string& host,
                         uint16_t port,
                         const DnsResolverCallback& resolver)
    : host_(host),
      port_(port),
      resolve_host_(host),
      connect_host_(host),
      connect_port_(port),
      dns_resolver_(resolver),
      resolve_weak_factory_(this),
      weak_factory_(this) {}

AsyncSocket::~AsyncSocket() {
  if (dns_thread_) {
    LOG(WARNING) << "AsyncSocket destruct but dns_thread is available! ID: "
                 << dns_thread_->thread_id();
    AbandonDnsThread();
  }
  if (socket_fd_ >= 0)
    Close();
}

int AsyncSocket::Connect(const CompletionCallback& connect_callback,
                         const AttemptCallback& attempt_callback) {
  ProxyInfo proxy;
  if (GetProxyInfo(&proxy)) {
    // The endpoint becomes the proxy once; the port counts too, since a
    // proxy may share its host with the target.
    const uint16_t proxy_port = static_cast<uint16_t>(proxy.port & 0xffff);
    if (proxy.host != connect_host_ || proxy_port != connect_port_) {
      resolve_host_ = proxy.host;
      connect_host_ = proxy.host;
      connect_port_ = proxy_port;
      addresses_.clear();
    }
    return ConnectViaProxy(connect_callback, attempt_callback);
  }

  state_ = STATE_CONNECTING;
  attempt_callback_ = attempt_callback;
  const int fd = StartAttempt(connect_callback);
  if (fd < 0)
    return ERR_IO_PENDING;
  ConfigureDescriptor(fd);

  int os_error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(peer_address_.data()),
                static_cast<socklen_t>(peer_address_.size())) != 0) {
    os_error = errno;
  }
  if (os_error == 0) {
    OnTcpConnected(connect_callback);
    return OK;
  }
  const int rv = MapConnectErrno(os_error);
  if (rv == ERR_IO_PENDING) {
    if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
            fd, true, base::MessageLoopForIO::WATCH_WRITE, &write_watcher_, this)) {
      const int watch_error = errno;
      LogErrno("WatchFileDescriptor failed on connect, errno ", watch_error);
      return watch_error;
    }
    write_callback_ = connect_callback;
    return ERR_IO_PENDING;
  }
  // The socket stays open, in STATE_CONNECTING, until the owner closes it.
  if (!connect_callback.is_null())
    connect_callback.Run(rv);
  return rv;
}

int AsyncSocket::resolveHostBeforeConnect(const CompletionCallback& connect_callback) {
  if (!dns_resolver_.is_null()) {
    std::vector<std::string> answer = dns_resolver_.Run(resolve_host_, connect_port_);
    const bool use_system = answer.size() == 1 && answer[0] == "default";
    if (!use_system) {
      if (answer.empty()) {
        state_ = STATE_CLOSED;
        if (!connect_callback.is_null())
          connect_callback.Run(ERR_NAME_RESOLUTION_FAILED);
        return ERR_NAME_NOT_RESOLVED;
      }
      addresses_ = std::move(answer);
      resolve_host_.clear();
      return OK;
    }
  }

  // A second lookup replaces the first; its answer no longer counts.
  CancelResolution();
  dns_thread_ = new LookupThread(kDnsThreadName, &g_live_dns_threads);
  if (!dns_thread_->Start()) {
    LOG(ERROR) << "AsyncSocket cannot start " << kDnsThreadName;
    dns_thread_ = nullptr;
    state_ = STATE_CLOSED;
    if (!connect_callback.is_null())
      connect_callback.Run(ERR_NAME_RESOLUTION_FAILED);
    return ERR_NAME_NOT_RESOLVED;
  }
  resolve_callback_ = connect_callback;
  dns_thread_->thread()->task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("resolveHostBeforeConnect"),
      base::Bind(&AsyncSocket::ResolveOnDnsThread, resolve_host_, connect_port_,
                 base::ThreadTaskRunnerHandle::Get(), dns_thread_->thread_id(),
                 resolve_weak_factory_.GetWeakPtr()));
  base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
      FROM_HERE,
      base::Bind(&AsyncSocket::OnSlowResolution, resolve_weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromSeconds(kSlowResolutionSeconds));
  return ERR_IO_PENDING;
}

// static
void AsyncSocket::ResolveOnDnsThread(const std::string& host,
                                     uint16_t port,
                                     scoped_refptr<base::SingleThreadTaskRunner> io_runner,
                                     int thread_id,
                                     base::WeakPtr<AsyncSocket> socket) {
  std::vector<std::string> addresses = DefaultDnsResolver(host, port);
  if (!io_runner->PostTask(FROM_HERE,
                           base::Bind(&AsyncSocket::OnDnsResolved, socket, addresses))) {
    LOG(ERROR) << "Post dns_thread to IO_loop failed! ID: " << thread_id;
  }
}

void AsyncSocket::OnSlowResolution() {
  if (dns_thread_ && !attempt_callback_.is_null()) {
    AttemptCallback attempt = std::move(attempt_callback_);
    attempt_callback_.Reset();
    attempt.Run(true);
  }
}

void AsyncSocket::OnDnsResolved(const std::vector<std::string>& addresses) {
  if (dns_thread_) {
    dns_thread_->thread()->StopSoon();
    dns_thread_ = nullptr;
  }
  CompletionCallback connect_callback = std::move(resolve_callback_);
  resolve_callback_.Reset();
  state_ = STATE_CLOSED;
  if (addresses.empty()) {
    base::WeakPtr<AsyncSocket> weak = weak_factory_.GetWeakPtr();
    if (!attempt_callback_.is_null()) {
      AttemptCallback attempt = std::move(attempt_callback_);
      attempt_callback_.Reset();
      attempt.Run(true);
      if (!weak)
        return;
    }
    if (!connect_callback.is_null())
      connect_callback.Run(ERR_NAME_RESOLUTION_FAILED);
    return;
  }
  addresses_ = addresses;
  resolve_host_.clear();
  AttemptCallback attempt = attempt_callback_;
  Connect(connect_callback, attempt);
}

void AsyncSocket::CancelResolution() {
  resolve_weak_factory_.InvalidateWeakPtrs();
  resolve_callback_.Reset();
  if (dns_thread_) {
    LOG(WARNING) << "AsyncSocket resolution dropped! ID: " << dns_thread_->thread_id();
    AbandonDnsThread();
  }
}

void AsyncSocket::AbandonDnsThread() {
  scoped_refptr<LookupThread> holder = std::move(dns_thread_);
  dns_thread_ = nullptr;
  holder->thread()->task_runner()->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("~AsyncSocket"),
                                            base::Bind(&StopDnsThreadLater, holder));
}

// static
std::vector<std::string> AsyncSocket::DefaultDnsResolver(const std::string& host,
                                                         uint16_t port) {
  const std::string name = StripBrackets(host);
  std::vector<std::string> ipv6;
  std::vector<std::string> ipv4;
  std::vector<std::string> all;
  if (!LookUpAddresses(name, port, &ipv6, &ipv4, &all))
    return {};
  const int local_stack = DetectLocalIPStack();
  const int enable_ipv6 = network::GetEnableIPv6Switch();
  std::vector<std::string> answer = OrderResolvedAddresses(ipv6, ipv4, local_stack, enable_ipv6);
  LOG(WARNING) << "AsyncSocket DefaultDnsResolver getaddrinfo returns " << answer.size()
               << " results (" << JoinAddressTexts(all) << ") localStack:" << local_stack
               << " enable_ipv6: " << enable_ipv6 << " host: " << name;
  return answer;
}

// static
std::vector<std::string> AsyncSocket::OrderResolvedAddresses(
    const std::vector<std::string>& ipv6,
    const std::vector<std::string>& ipv4,
    int local_stack,
    int enable_ipv6) {
  auto concat = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  switch (local_stack) {
    case ELocalIPStack_Dual:
      switch (enable_ipv6) {
        case 3:
          return ipv6.empty() ? ipv4 : ipv6;
        case 2:
          return concat(ipv6, ipv4);
        case 1:
          return concat(ipv4, ipv6);
        default:
          return ipv4.empty() ? ipv6 : ipv4;
      }
    case ELocalIPStack_IPv6:
      return concat(ipv6, ipv4);
    default:
      return ipv4;
  }
}

int AsyncSocket::OpenNextAddress() {
  while (!addresses_.empty()) {
    peer_address_ = addresses_.front();
    addresses_.erase(addresses_.begin());
    LOG(WARNING) << "AsyncSocket connect IP: " << SockAddrToIPString(peer_address_);
    sa_family_t family = AF_UNSPEC;
    if (peer_address_.size() >= sizeof(family))
      std::memcpy(&family, peer_address_.data(), sizeof(family));
    const int fd = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (fd >= 0)
      return fd;
    switch (errno) {
      case ENFILE:
        LOG(ERROR) << "AsyncSocket create socket encounter ENFILE";
        break;
      case EMFILE:
        LOG(ERROR) << "AsyncSocket create socket encounter EMFILE";
        break;
      case EPROTONOSUPPORT:
        LOG(ERROR) << "AsyncSocket create socket encounter EPROTONOSUPPORT";
        break;
      case EAFNOSUPPORT:
        LOG(ERROR) << "AsyncSocket create socket encounter EAFNOSUPPORT";
        break;
      default:
        LOG(ERROR) << "AsyncSocket create socket returned an error, errno=" << errno;
        break;
    }
  }
  return -1;
}

// static
void AsyncSocket::ConfigureDescriptor(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  EnableTcpKeepAlive(fd, true, kKeepAliveDelaySeconds);
#if defined(SO_NOSIGPIPE)
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
}

int AsyncSocket::StartAttempt(const CompletionCallback& connect_callback) {
  if (addresses_.empty() && !resolve_host_.empty()) {
    if (resolveHostBeforeConnect(connect_callback) != 0)
      return -1;
  }
  const int fd = OpenNextAddress();
  if (fd < 0) {
    // No socket could be made.
    if (RunAttemptCallback(false) && !connect_callback.is_null())
      connect_callback.Run(ERR_ADDRESS_INVALID);
    return -1;
  }
  socket_fd_ = fd;
  return RunAttemptCallback(true) ? fd : -1;
}

bool AsyncSocket::RunAttemptCallback(bool started) {
  if (attempt_callback_.is_null())
    return true;
  base::WeakPtr<AsyncSocket> weak = weak_factory_.GetWeakPtr();
  AttemptCallback attempt = attempt_callback_;
  attempt.Run(started);
  return !!weak;
}

void AsyncSocket::OnTcpConnected(const CompletionCallback& callback) {
  state_ = STATE_CONNECTED;
  if (!callback.is_null())
    callback.Run(OK);
}

// static
bool AsyncSocket::EnableTcpKeepAlive(int fd, bool enable, int delay_seconds) {
  int on = enable ? 1 : 0;
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0) {
    const int os_error = errno;
    LOG(ERROR) << "Failed to set SO_KEEPALIVE on fd: " << fd << ": " << std::strerror(os_error)
               << " (" << os_error << ")";
    return false;
  }
  if (!enable)
    return true;
#if defined(TCP_KEEPIDLE)
  const int option = TCP_KEEPIDLE;
#else
  const int option = TCP_KEEPALIVE;
#endif
  if (setsockopt(fd, IPPROTO_TCP, option, &delay_seconds, sizeof(delay_seconds)) != 0) {
    const int os_error = errno;
    LOG(ERROR) << "Failed to set TCP_KEEPALIVE on fd: " << fd << ": " << std::strerror(os_error)
               << " (" << os_error << ")";
    return false;
  }
  return true;
}

// static
int AsyncSocket::MapConnectErrno(int os_error) {
  switch (os_error) {
    case EACCES:
      return ERR_NETWORK_ACCESS_DENIED;
    case EINPROGRESS:
      return ERR_IO_PENDING;
    case ETIMEDOUT:
      return ERR_CONNECTION_TIMED_OUT;
    default: {
      const int rv = MapSystemError(os_error);
      return rv == ERR_FAILED ? ERR_CONNECTION_FAILED : rv;
    }
  }
}

int AsyncSocket::Read(IOBuffer* buf, int buf_len, const CompletionCallback& callback) {
  CHECK(read_callback_.is_null());
  if (state_ != STATE_CONNECTED) {
    callback.Run(ERR_SOCKET_NOT_CONNECTED);
    return 0;
  }
  ssize_t n = HANDLE_EINTR(::read(socket_fd_, buf->data(), static_cast<size_t>(buf_len)));
  const int rv = n >= 0 ? static_cast<int>(n) : MapSystemError(errno);
  if (rv != 0 && rv != ERR_IO_PENDING) {
    callback.Run(rv);
    return rv;
  }
  // Also for 0 (the peer closed): the watcher reports it.
  if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
          socket_fd_, true, base::MessageLoopForIO::WATCH_READ, &read_watcher_, this)) {
    const int os_error = errno;
    LogErrno("WatchFileDescriptor failed on read, errno ", os_error);
    return os_error;
  }
  read_buf_ = buf;
  read_buf_len_ = buf_len;
  read_callback_ = callback;
  return ERR_IO_PENDING;
}

int AsyncSocket::Write(IOBuffer* buf, int buf_len, const CompletionCallback& callback) {
  CHECK(write_callback_.is_null());
  ssize_t n = SendNoIntr(socket_fd_, buf->data(), static_cast<size_t>(buf_len));
  const int rv = n >= 0 ? static_cast<int>(n) : MapSystemError(errno);
  if (rv != 0 && rv != ERR_IO_PENDING) {
    callback.Run(rv);
    return rv;
  }
  if (!base::MessageLoopForIO::current()->WatchFileDescriptor(
          socket_fd_, true, base::MessageLoopForIO::WATCH_WRITE, &write_watcher_, this)) {
    const int os_error = errno;
    LogErrno("WatchFileDescriptor failed on write, errno ", os_error);
    return os_error;
  }
  write_buf_ = buf;
  write_buf_len_ = buf_len;
  write_callback_ = callback;
  return ERR_IO_PENDING;
}

void AsyncSocket::OnFileCanReadWithoutBlocking(int fd) {
  if (read_callback_.is_null())
    return;
  ssize_t n =
      HANDLE_EINTR(::read(socket_fd_, read_buf_->data(), static_cast<size_t>(read_buf_len_)));
  const int rv = n >= 0 ? static_cast<int>(n) : MapSystemError(errno);
  if (rv == ERR_IO_PENDING)
    return;
  read_watcher_.StopWatchingFileDescriptor();
  read_buf_ = nullptr;
  read_buf_len_ = 0;
  CompletionCallback callback = std::move(read_callback_);
  read_callback_.Reset();
  callback.Run(rv);
}

void AsyncSocket::OnFileCanWriteWithoutBlocking(int fd) {
  if (write_callback_.is_null())
    return;
  if (state_ == STATE_CONNECTING) {
    int os_error = 0;
    socklen_t length = sizeof(os_error);
    if (getsockopt(socket_fd_, SOL_SOCKET, SO_ERROR, &os_error, &length) != 0)
      os_error = errno;
    const int rv = MapConnectErrno(os_error);
    if (rv == ERR_IO_PENDING)
      return;
    write_watcher_.StopWatchingFileDescriptor();
    CompletionCallback callback = std::move(write_callback_);
    write_callback_.Reset();
    if (rv == OK) {
      OnTcpConnected(callback);
    } else {
      state_ = STATE_CLOSED;
      callback.Run(rv);
    }
    return;
  }
  ssize_t n = SendNoIntr(socket_fd_, write_buf_->data(), static_cast<size_t>(write_buf_len_));
  const int rv = n >= 0 ? static_cast<int>(n) : MapSystemError(errno);
  if (rv == ERR_IO_PENDING)
    return;
  write_watcher_.StopWatchingFileDescriptor();
  write_buf_ = nullptr;
  write_buf_len_ = 0;
  CompletionCallback callback = std::move(write_callback_);
  write_callback_.Reset();
  callback.Run(rv);
}

void AsyncSocket::Close() {
  CancelPendingIO();
  CancelResolution();
  if (socket_fd_ >= 0)
    ::close(socket_fd_);
  socket_fd_ = -1;
  state_ = STATE_CLOSED;
}

bool AsyncSocket::IsConnected() {
  if (state_ != STATE_CONNECTED || socket_fd_ < 0)
    return false;
  char byte;
  const ssize_t rv = HANDLE_EINTR(::recv(socket_fd_, &byte, 1, MSG_PEEK));
  if (rv > 0)
    return true;
  if (rv == 0)
    return false;
  return MapSystemError(errno) == ERR_IO_PENDING;
}

std::string AsyncSocket::GetPeerAddress() const {
  return peer_address_;
}

void AsyncSocket::CancelPendingIO() {
  read_watcher_.StopWatchingFileDescriptor();
  write_watcher_.StopWatchingFileDescriptor();
  if (!read_callback_.is_null()) {
    read_buf_ = nullptr;
    read_buf_len_ = 0;
    read_callback_.Reset();
  }
  if (!write_callback_.is_null()) {
    write_buf_ = nullptr;
    write_buf_len_ = 0;
    write_callback_.Reset();
  }
}

int AsyncSocket::ConnectViaProxy(const CompletionCallback& connect_callback,
                                 const AttemptCallback& attempt_callback) {
  state_ = STATE_CONNECTING;
  attempt_callback_ = attempt_callback;
  ProxyInfo proxy;
  if (!GetProxyInfo(&proxy)) {
    if (!connect_callback.is_null())
      connect_callback.Run(ERR_PROXY_CERTIFICATE_INVALID);
    return ERR_PROXY_CERTIFICATE_INVALID;
  }
  const int fd = StartAttempt(connect_callback);
  if (fd < 0)
    return ERR_IO_PENDING;

  // The exchange blocks, each step bounded by the time-outs. A failed
  // connect shows as a failed first send.
  SetIoTimeouts(fd, kProxyTimeoutSeconds);
  HANDLE_EINTR(::connect(fd, reinterpret_cast<const sockaddr*>(peer_address_.data()),
                         static_cast<socklen_t>(peer_address_.size())));

  const bool up = proxy.type == ProxyInfo::TYPE_HTTP ? HttpProxyExchange(proxy)
                                                      : Socks5ProxyExchange(proxy);
  if (!up) {
    if (!connect_callback.is_null())
      connect_callback.Run(ERR_PROXY_CERTIFICATE_INVALID);
    return ERR_PROXY_CERTIFICATE_INVALID;
  }
  ConfigureDescriptor(fd);
  OnTcpConnected(connect_callback);
  return OK;
}

bool AsyncSocket::HttpProxyExchange(const ProxyInfo& proxy) {
  LOG(WARNING) << kProxyLog << " begin connect http proxy";
  if (!IsPlainHostName(host_)) {
    LOG(WARNING) << kProxyLog << " invalid target host";
    return false;
  }
  if (!SendAll(socket_fd_, BuildHttpConnectRequest(host_, port_, proxy.user_name,
                                                   proxy.password))) {
    LOG(WARNING) << kProxyLog << " err:" << "0";
    return false;
  }

  // The reply head, byte by byte, so that nothing after it (the tunnel's
  // first bytes) is taken from the owner.
  std::string head;
  bool complete = false;
  while (head.size() < kMaxProxyResponseHead) {
    char byte;
    const ssize_t rv = HANDLE_EINTR(::recv(socket_fd_, &byte, 1, 0));
    if (rv <= 0)
      break;
    head.push_back(byte);
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
      complete = true;
      break;
    }
  }
  LOG(WARNING) << kProxyLog << " end connect http proxy:" << (head.empty() ? "0" : "1");
  if (!complete) {
    if (!head.empty())
      LOG(WARNING) << kProxyLog << " incomplete http proxy reply";
    return false;
  }
  // "HTTP/1.x NNN reason": only a 2xx status opens the tunnel.
  const size_t space = head.find(' ');
  const bool http = head.compare(0, 5, "HTTP/") == 0;
  int status = 0;
  if (http && space != std::string::npos && space + 4 <= head.size()) {
    for (size_t i = space + 1; i < space + 4; ++i) {
      if (head[i] < '0' || head[i] > '9') {
        status = 0;
        break;
      }
      status = status * 10 + (head[i] - '0');
    }
  }
  if (status < 200 || status > 299) {
    LOG(WARNING) << kProxyLog << " http proxy refused, status " << status;
    return false;
  }
  return true;
}

bool AsyncSocket::Socks5ProxyExchange(const ProxyInfo& proxy) {
  LOG(WARNING) << kProxyLog << " begin connect sock5 proxy";
  // Each length travels in one byte.
  if (proxy.user_name.size() > 255 || proxy.password.size() > 255) {
    LOG(WARNING) << kProxyLog << " sock5 credentials too long";
    return false;
  }
  const int fd = socket_fd_;
  const char method = proxy.user_name.empty() ? 0x00 : 0x02;
  std::string greeting = {0x05, 0x01, method};
  if (!SendAll(fd, greeting)) {
    LOG(WARNING) << kProxyLog << " sock5 fail1";
    return false;
  }
  std::string reply;
  if (!RecvExact(fd, 2, &reply)) {
    LOG(WARNING) << kProxyLog << " sock5 fail2";
    return false;
  }
  if (reply[0] != 0x05)
    return false;
  // Only the offered method may be chosen; anything else (0xFF: none
  // acceptable) ends the exchange.
  if (reply[1] != method) {
    LOG(WARNING) << kProxyLog << " sock5 method not offered: "
                 << static_cast<int>(static_cast<unsigned char>(reply[1]));
    return false;
  }

  if (method == 0x02) {
    std::string auth;
    auth.push_back(0x01);
    auth.push_back(static_cast<char>(proxy.user_name.size()));
    auth += proxy.user_name;
    auth.push_back(static_cast<char>(proxy.password.size()));
    auth += proxy.password;
    if (!SendAll(fd, auth)) {
      LOG(WARNING) << kProxyLog << " sock5 fail3";
      return false;
    }
    if (!RecvExact(fd, 2, &reply)) {
      LOG(WARNING) << kProxyLog << " sock5 fail4";
      return false;
    }
    if (reply[0] != 0x01 || reply[1] != 0x00) {
      LOG(WARNING) << kProxyLog << " sock5 fail5";
      return false;
    }
  }

  // The target goes as an address when it is a literal, otherwise as a
  // name for the proxy to resolve.
  std::string request = {0x05, 0x01, 0x00};
  const std::string target = StripBrackets(host_);
  in_addr ipv4;
  in6_addr ipv6;
  if (inet_pton(AF_INET, target.c_str(), &ipv4) == 1) {
    request.push_back(0x01);
    request.append(reinterpret_cast<const char*>(&ipv4), sizeof(ipv4));
  } else if (inet_pton(AF_INET6, target.c_str(), &ipv6) == 1) {
    request.push_back(0x04);
    request.append(reinterpret_cast<const char*>(&ipv6), sizeof(ipv6));
  } else {
    if (target.empty() || target.size() > 255) {
      LOG(WARNING) << kProxyLog << " sock5 invalid target host";
      return false;
    }
    request.push_back(0x03);
    request.push_back(static_cast<char>(target.size()));
    request += target;
  }
  request.push_back(static_cast<char>(port_ >> 8));
  request.push_back(static_cast<char>(port_ & 0xff));
  if (!SendAll(fd, request)) {
    LOG(WARNING) << kProxyLog << " sock5 fail6";
    return false;
  }

  // Version, reply, reserved, address type; then the bound address and
  // port, which are read and dropped.
  if (!RecvExact(fd, 4, &reply)) {
    LOG(WARNING) << kProxyLog << " sock5 fail7";
    return false;
  }
  if (reply[0] != 0x05 || reply[1] != 0x00) {
    LOG(WARNING) << kProxyLog << " sock5 fail8";
    return false;
  }
  size_t rest = 0;
  switch (reply[3]) {
    case 0x01:
      rest = 4 + 2;
      break;
    case 0x04:
      rest = 16 + 2;
      break;
    case 0x03: {
      std::string length;
      if (!RecvExact(fd, 1, &length)) {
        LOG(WARNING) << kProxyLog << " sock5 fail7";
        return false;
      }
      rest = static_cast<unsigned char>(length[0]) + 2u;
      break;
    }
    default:
      LOG(WARNING) << kProxyLog << " sock5 fail8";
      return false;
  }
  if (!RecvExact(fd, rest, &reply)) {
    LOG(WARNING) << kProxyLog << " sock5 fail7";
    return false;
  }
  LOG(WARNING) << kProxyLog << " end connect sock5 proxy";
  return true;
}

// static
std::string AsyncSocket::BuildHttpConnectRequest(const std::string& host,
                                                 uint16_t port,
                                                 const std::string& user_name,
                                                 const std::string& password) {
  std::string authority = GetIPType(host) == EIPType_IPv6 ? "[" + host + "]" : host;
  authority += ":" + std::to_string(port);
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!user_name.empty()) {
    request += "Proxy-Authorization: Basic " + base::Base64Encode(user_name + ":" + password) +
               "\r\n\r\n";
  } else {
    request += "User-Agent: MyApp/0.1\r\n\r\n";
  }
  return request;
}

// static
int AsyncSocket::GetLiveDnsThreadCountForTesting() {
  return g_live_dns_threads.load(std::memory_order_relaxed);
}

}  // namespace net

std::string SockAddrToIPString(const std::string& address) {
  if (address.size() < sizeof(sa_family_t))
    return std::string();
  sockaddr_storage storage;
  std::memset(&storage, 0, sizeof(storage));
  std::memcpy(&storage, address.data(), std::min(address.size(), sizeof(storage)));
  char text[46] = {0};
  if (storage.ss_family == AF_INET6 && address.size() >= sizeof(sockaddr_in6)) {
    const auto* addr = reinterpret_cast<const sockaddr_in6*>(&storage);
    if (inet_ntop(AF_INET6, &addr->sin6_addr, text, sizeof(text)))
      return text;
  } else if (storage.ss_family == AF_INET && address.size() >= sizeof(sockaddr_in)) {
    const auto* addr = reinterpret_cast<const sockaddr_in*>(&storage);
    if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof(text)))
      return text;
  }
  return std::string();
}

std::vector<std::string> DefaultIPTextResolver(const std::string& host, uint16_t port) {
  std::vector<std::string> v6;
  std::vector<std::string> v4;
  if (!LookUpAddresses(StripBrackets(host), port, &v6, &v4, nullptr))
    return {};
  auto to_texts = [](std::vector<std::string>* addresses) {
    for (std::string& address : *addresses)
      address = SockAddrToIPString(address);
  };
  to_texts(&v6);
  to_texts(&v4);
  switch (DetectLocalIPStack()) {
    case ELocalIPStack_Dual:
      return v4.empty() ? v6 : v4;
    case ELocalIPStack_IPv6:
      return v6;
    default:
      return v4;
  }
}

net::DnsResolverCallback CreateDefaultIPTextResolver() {
  return base::Bind(&DefaultIPTextResolver);
}
