#include "network/http_mock_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/time/time.h"
#include "base/timer/timer.h"
#include "common/notification/notification_registration_list.h"
#include "common/notification/notification_service.h"
#include "common/notification/notification_types.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/url_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/async_ssl_socket.h"
#include "network/builtin_root_certificates.h"
#include "network/dynamic_timeout.h"
#include "network/http_dns_resolver.h"
#include "network/http_log_privacy.h"
#include "network/network_buffer.h"
#include "network/network_context.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "network/request_deadline.h"
#include "network/tcp_connect_statistics.h"

namespace network {
namespace {

std::mutex g_cgi_host_mutex;
std::string* g_cgi_host = nullptr;

constexpr char kCrLfCrLf[] = "\r\n\r\n";

// The connect cost's statistics key, shared with the other connections.
constexpr int32_t kConnectCostStatisticsKey = 78502592;

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// One line of a header block, trimmed, and whether it continued the line
// before it (obs-fold: it started with a space or a tab).
struct HeaderLine {
  std::string text;
  bool folded = false;
};

// The header block's lines, without empty ones.
std::vector<HeaderLine> HeaderLines(const std::string& block) {
  std::vector<HeaderLine> lines;
  size_t start = 0;
  while (start <= block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = block.size();
    HeaderLine line;
    base::TrimWhitespaceASCII(block.substr(start, end - start), base::TRIM_ALL, &line.text);
    line.folded = end > start && (block[start] == ' ' || block[start] == '\t');
    if (!line.text.empty())
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool StartsWithIgnoringCase(const std::string& line, const char* prefix) {
  return base::StartsWith(line, prefix, base::CompareCase::INSENSITIVE_ASCII);
}

// Leading white space skipped, digits up to the first other character; no
// digits give 0.
int64_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10)
      return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The length a Content-Length value gives: one number, or a list of the
// same number repeated (fields joined by a proxy). Anything else (no
// digits, a sign, other characters, members that differ, a number past
// int64_t) gives -1: the body's end is unknown.
int64_t ContentLengthValue(const std::string& value) {
  int64_t length = -1;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string::npos)
      end = value.size();
    // Each member without the white space round it; an empty one is no
    // number.
    const size_t first = value.find_first_not_of(" \t", start);
    if (first >= end)
      return -1;
    const size_t last = value.find_last_not_of(" \t", end - 1);
    const std::string member = value.substr(first, last + 1 - first);
    start = end + 1;
    if (member.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    int64_t number = 0;
    for (char c : member) {
      if (number > (INT64_MAX - 9) / 10)
        return -1;
      number = number * 10 + (c - '0');
    }
    if (length >= 0 && number != length)
      return -1;
    length = number;
  }
  return length;
}

int64_t NowSeconds() {
  return static_cast<int64_t>(base::Time::Now().ToTimeT());
}

}  // namespace

void SetCgiServerHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(g_cgi_host_mutex);
  if (!g_cgi_host)
    g_cgi_host = new std::string();
  *g_cgi_host = host;
}

std::string GetCgiServerHost() {
  std::lock_guard<std::mutex> lock(g_cgi_host_mutex);
  return g_cgi_host ? *g_cgi_host : std::string();
}

void HttpRequestTarget::Reset() {
  host.clear();
  port = 0;
  path.clear();
  version = "HTTP/1.1";
  addresses.clear();
  method = kPost;
  scheme.clear();
}

// Where one read or write stands: whether its completion ran inside the
// Read() or Write() call, and with what.
struct HttpMockConnection::IoState {
  bool in_call = true;
  bool completed = false;
  int result = 0;
};

HttpMockConnection::HttpMockConnection() : registrar_(new NotificationRegistrationList()) {
  registrar_->Add(this, NOTIFICATION_NETWORK_CHANGED, content::NotificationService::AllSources());
}

HttpMockConnection::~HttpMockConnection() {
  registrar_.reset();
}

void HttpMockConnection::Observe(int type,
                                 const content::NotificationSource& source,
                                 const content::NotificationDetails& details) {
  if (type != NOTIFICATION_NETWORK_CHANGED)
    return;
  // So old that the next reuse test fails.
  last_alive_time_ = 1000;
  const bool* reachable = content::Details<const bool>(details).ptr();
  if (!reachable || !*reachable)
    return;
  ResetDynamicTimeout();
  if (state_ == kStateBusy && !finished_ && !done_callback_.is_null()) {
    LOG(WARNING) << name_ << " Network changed and reachable! retry connect!";
    Retry();
  }
}

void HttpMockConnection::SetUrl(const std::string& url, const std::string& host_ip) {
  std::string host, scheme, path;
  int port = 0;
  ParseUrl(url, host, port, scheme, path);
  target_.host = host;
  target_.port = port;
  target_.scheme = scheme;
  target_.path = path;
  host_ip_ = host_ip;
  target_.addresses.clear();
  if (host_ip.empty()) {
    ResolveAddresses();
  } else {
    target_.addresses.push_back(host_ip);
    LOG(WARNING) << "Host: " << host << " force_ip: " << host_ip;
  }
}

void HttpMockConnection::SetPost(bool post) {
  target_.method = post ? HttpRequestTarget::kPost : HttpRequestTarget::kGet;
}

void HttpMockConnection::SetHeaders(const std::list<std::pair<std::string, std::string>>& headers) {
  for (const auto& header : headers)
    headers_[header.first] = header.second;
}

void HttpMockConnection::AddHeader(const std::string& name, const std::string& value) {
  headers_[name] = value;
}

void HttpMockConnection::SetRequestBody(NetWorkBuffer* body) {
  request_body_.reset(body);
}

void HttpMockConnection::SetAbortCallback(const AbortCallback& callback) {
  abort_callback_ = callback;
}

void HttpMockConnection::SetProgressCallback(const ProgressCallback& callback) {
  progress_callback_ = callback;
}

void HttpMockConnection::SetRWTimeout(uint64_t milliseconds) {
  rw_timeout_ms_ = milliseconds;
}

void HttpMockConnection::SetConnectTimeout(int32_t milliseconds) {
  connect_timeout_ms_ = milliseconds;
}

void HttpMockConnection::SetRunStateCallback(const RunStateCallback& callback) {
  run_state_callback_ = callback;
}

bool HttpMockConnection::IsCgiHost() const {
  const std::string cgi_host = GetCgiServerHost();
  return !cgi_host.empty() && target_.host == cgi_host;
}

void HttpMockConnection::ResolveAddresses() {
  // An address needs no lookup. Asking would also make a resolver whose own
  // queries and server-list fetch, sent to address hosts, ask again without end.
  if (GetIPType(target_.host) != EIPType_Unknown) {
    target_.addresses.push_back("default");
    LOG(WARNING) << "Host: " << target_.host << " is an address; no httpdns lookup";
    return;
  }
  // Held only while the queue is built: an idle connection that kept it
  // would keep the resolver, whose own queries may run on this pool.
  scoped_refptr<::HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  std::string joined;
  if (IsCgiHost() && resolver) {
    for (const std::string& ip : resolver->GetHostIPs(target_.host)) {
      if (ip.empty())
        continue;
      target_.addresses.push_back(ip);
      if (!joined.empty())
        joined += "; ";
      joined += ip;
    }
  }
  target_.addresses.push_back("default");
  if (resolver) {
    for (const std::string& ip : resolver->GetConfigIPs(target_.host))
      target_.addresses.push_back(ip);
  }
  LOG(WARNING) << "Host: " << target_.host << " httpdns result: " << joined;
}

void HttpMockConnection::Start(const std::string& name, const DoneCallback& done) {
  name_ = name;
  LOG(WARNING) << name_ << " Start!";
  done_callback_ = done;
  connect_cost_ms_ = 0;
  finished_ = false;
  error_ = false;
  deadline_timer_.reset();

  if (BuildRequestHead(0).empty()) {
    LOG(ERROR) << name_ << " Line break in the request's path or headers! refused";
    Finish(PROTOCOL_ERROR_START_FAILED, std::string());
    return;
  }

  bool reuse = GetHttpsSwitch();
  if (reuse && NowSeconds() - last_alive_time_ > GetHttpsTimeOutSecondSwitch()) {
    LOG(INFO) << name_ << " Couldn't reuse because socket too old! last_alive_time: " << last_alive_time_;
    reuse = false;
  }
  if (reuse && !socket_) {
    LOG(INFO) << name_ << " Couldn't reuse because socket is NULL!";
    reuse = false;
  }
  if (reuse && (socket_->host() != target_.host || socket_->port() != target_.port)) {
    LOG(INFO) << name_ << " Couldn't reuse because host and port not match!";
    reuse = false;
  }
  if (reuse && !socket_->IsConnected()) {
    LOG(INFO) << name_ << " Couldn't reuse because socket is not connect!";
    reuse = false;
  }
  if (reuse && !host_ip_.empty()) {
    LOG(WARNING) << name_ << " Couldn't reuse because host_ip: " << host_ip_ << " host: " << target_.host;
    reuse = false;
  }
  if (reuse) {
    LOG(INFO) << name_ << " Reusing socket! fd: " << socket_->socket_fd() << " for host: " << target_.host
              << " port: " << target_.port;
    socket_reused_ = true;
    keep_alive_ = false;
    StartSendAndReceive();
    return;
  }
  connect_start_ = base::TimeTicks::Now();
  Connect();
}

void HttpMockConnection::StartSendAndReceive() {
  error_ = false;
  if (!deadline_timer_) {
    const int64_t io_ms =
        rw_timeout_ms_ > 0 ? static_cast<int64_t>(rw_timeout_ms_) : GetDynamicRWTimeout();
    deadline_timer_.reset(new base::OneShotTimer());
    deadline_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(RequestDeadlineMs(io_ms)),
                           base::Bind(&HttpMockConnection::OnDeadline, AsWeakPtr()));
  }
  if (!BuildRequest())
    return;
  if (SendRequest())
    ReceiveResponse();
}

void HttpMockConnection::Connect() {
  if (!abort_callback_.is_null() && abort_callback_.Run()) {
    LOG(ERROR) << name_ << " Abort when connect actively!";
    Finish(PROTOCOL_ERROR_CANCELLED, std::string());
    return;
  }
  // No host (no server configured): every attempt would fail at once and
  // the multi-connect strategy would retry without end.
  if (target_.host.empty()) {
    LOG(ERROR) << name_ << " Connect failed! no host to connect to";
    Finish(PROTOCOL_ERROR_CONNECT_FAILED, std::string());
    return;
  }
  socket_.reset();
  socket_reused_ = false;
  keep_alive_ = false;
  ScheduleMultiSocketTimer();
  ScheduleConnectTimeoutTimer();
  std::shared_ptr<net::AsyncSocket> socket = CreateSocket();
  if (!socket) {
    LOG(ERROR) << name_ << " No socket for scheme: " << target_.scheme;
    multi_socket_timer_.reset();
    connect_timer_.reset();
    Finish(PROTOCOL_ERROR_UNSUPPORTED_PROTOCOL, std::string());
    return;
  }
  connecting_sockets_.push_back(socket);
  const base::TimeTicks attempt_start = base::TimeTicks::Now();
  socket->Connect(base::Bind(&HttpMockConnection::OnConnect, AsWeakPtr(),
                             std::weak_ptr<net::AsyncSocket>(socket), attempt_start),
                  net::AttemptCallback());
}

void HttpMockConnection::ScheduleMultiSocketTimer() {
  multi_socket_timer_.reset(new base::OneShotTimer());
  multi_socket_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(kMultiConnectDelayMs),
                             base::Bind(&HttpMockConnection::OnMultiConnectTimer, AsWeakPtr()));
}

void HttpMockConnection::ScheduleConnectTimeoutTimer() {
  const int64_t ms = connect_timeout_ms_ > 0 ? connect_timeout_ms_ : GetDynamicConnectTimeout();
  connect_timer_.reset(new base::OneShotTimer());
  connect_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(ms),
                        base::Bind(&HttpMockConnection::OnConnectTimeout, AsWeakPtr()));
}

void HttpMockConnection::ScheduleRWTimeoutTimer() {
  const int64_t ms = rw_timeout_ms_ > 0 ? static_cast<int64_t>(rw_timeout_ms_) : GetDynamicRWTimeout();
  rw_timer_.reset(new base::OneShotTimer());
  rw_timer_->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(ms),
                   base::Bind(&HttpMockConnection::OnRWTimeout, AsWeakPtr()));
}

std::shared_ptr<net::AsyncSocket> HttpMockConnection::CreateSocket() {
  const uint16_t port = static_cast<uint16_t>(target_.port & 0xffff);
  net::DnsResolverCallback resolver = base::Bind(&HttpMockConnection::SelectAddressFor, AsWeakPtr());
  if (target_.scheme == "http")
    return std::make_shared<net::AsyncSocket>(target_.host, port, resolver);
  if (target_.scheme == "https") {
    return std::make_shared<net::AsyncSSLSocket>(target_.host, port, GetTrustedRootCertificates(), resolver,
                                                 base::Bind(&HttpMockConnection::OnTlsLog, AsWeakPtr()));
  }
  return nullptr;
}

// static
std::vector<std::string> HttpMockConnection::SelectAddressFor(base::WeakPtr<HttpMockConnection> connection,
                                                             const std::string& host,
                                                             uint16_t port) {
  if (!connection)
    return {"default"};
  return connection->SelectAddress(host, port);
}

std::vector<std::string> HttpMockConnection::SelectAddress(const std::string& host, uint16_t port) {
  if (host != target_.host)
    return {"default"};
  while (!target_.addresses.empty()) {
    const std::string entry = target_.addresses.front();
    target_.addresses.erase(target_.addresses.begin());
    if (entry == "default")
      return {"default"};
    sockaddr_storage address = {};
    socklen_t length = 0;
    // An address this machine cannot reach is skipped.
    if (MakeSockAddr(entry, port, &address, &length) && length > 0)
      return {std::string(reinterpret_cast<const char*>(&address), length)};
    LOG(WARNING) << name_ << " Skipping unusable address: " << entry;
  }
  return {"default"};
}

void HttpMockConnection::OnConnect(std::weak_ptr<net::AsyncSocket> weak_socket,
                                   base::TimeTicks attempt_start,
                                   int result) {
  std::shared_ptr<net::AsyncSocket> socket = weak_socket.lock();
  if (!socket || finished_)
    return;
  remote_ip_ = SockAddrToIPString(socket->GetPeerAddress());
  ip_type_ = GetIPType(remote_ip_);
  if (IsCgiHost())
    TcpConnectStatistics::RecordHttp(ip_type_, result < 0 ? result : 0);
  connect_cost_ms_ = (base::TimeTicks::Now() - attempt_start).InMilliseconds();

  if (result < 0) {
    LOG(ERROR) << name_ << " Connect failed! fd: " << socket->socket_fd() << " ret: " << result << " time: " << connect_cost_ms_
               << " ms host: " << target_.host << " ip: " << remote_ip_;
    connecting_sockets_.erase(std::remove(connecting_sockets_.begin(), connecting_sockets_.end(), socket),
                              connecting_sockets_.end());
    if (connecting_sockets_.empty() && !TriggerMultiConnect())
      Finish(PROTOCOL_ERROR_CONNECT_FAILED, std::string());
    return;
  }
  if (IsCgiHost() && !connect_start_.is_null()) {
    QdxOssUtil::LogOfflineKVMac(kConnectCostStatisticsKey, "M_NEW_HTTP_conn_cost",
                                (base::TimeTicks::Now() - connect_start_).InMilliseconds());
  }
  LOG(WARNING) << name_ << " Connect success! fd: " << socket->socket_fd() << " time: " << connect_cost_ms_
               << " ms host: " << target_.host << " ip: " << remote_ip_ << ":" << target_.port;
  socket_ = socket;
  connecting_sockets_.clear();
  multi_socket_timer_.reset();
  connect_timer_.reset();
  StartSendAndReceive();
}

bool HttpMockConnection::TriggerMultiConnect() {
  if (target_.addresses.empty())
    return false;
  LOG(WARNING) << name_ << " trigger multi-connect strategy! resolved ip size: " << target_.addresses.size();
  Connect();
  return true;
}

void HttpMockConnection::OnMultiConnectTimer() {
  if (!finished_ && !socket_)
    TriggerMultiConnect();
}

void HttpMockConnection::OnConnectTimeout() {
  if (finished_ || socket_)
    return;
  LOG(ERROR) << name_ << " Connect timeout! host: " << target_.host
             << " current resolved ip list size: " << target_.addresses.size();
  if (!target_.addresses.empty()) {
    Connect();
    return;
  }
  Finish(PROTOCOL_ERROR_TIMEOUT, std::string());
}

std::string HttpMockConnection::BuildRequestHead(uint64_t body_size) const {
  if (HasLineBreak(target_.path) || HasLineBreak(target_.host))
    return std::string();
  std::string head = target_.method == HttpRequestTarget::kGet ? "GET " : "POST ";
  head += target_.path + " " + target_.version + "\r\n";
  head += "Host: " + target_.host;
  // The port only when it is not the scheme's own.
  if (target_.port != GetDefaultPortForScheme(target_.scheme))
    head += ":" + std::to_string(target_.port);
  head += "\r\n";
  head += "Accept: */*\r\n";
  bool caller_length = false;
  for (const auto& header : headers_) {
    if (header.first.empty() || header.second.empty())
      continue;
    if (HasLineBreak(header.first) || HasLineBreak(header.second))
      return std::string();
    head += header.first + ": " + header.second + "\r\n";
    if (StartsWithIgnoringCase(header.first, "Content-Length"))
      caller_length = true;
  }
  if (!caller_length && request_body_)
    head += "Content-Length: " + std::to_string(body_size) + "\r\n";
  head += "\r\n";
  return head;
}

bool HttpMockConnection::BuildRequest() {
  const std::string body = request_body_ ? request_body_->GetContent() : std::string();
  const std::string head = BuildRequestHead(body.size());
  if (head.empty()) {
    Finish(PROTOCOL_ERROR_START_FAILED, std::string());
    return false;
  }
  LOG(INFO) << name_ << " Http header: " << MaskSecretHeaderLines(head);
  request_buffer_.reset(new NetWorkMemoryBuffer(head + body));
  request_size_ = head.size() + body.size();
  sent_bytes_ = 0;
  LOG(WARNING) << name_ << " Http req header size: " << head.size() << " body size: " << body.size();
  return true;
}

bool HttpMockConnection::SendRequest() {
  while (true) {
    net::ProxyInfo proxy;
    if (net::GetProxyInfo(&proxy)) {
      // This route carries no proxy; the request must still end.
      LOG(ERROR) << name_ << " Proxy configured, hand-made HTTP cannot send!";
      Finish(PROTOCOL_ERROR_SEND_RECV_FAILED, std::string());
      return false;
    }
    if (!abort_callback_.is_null() && abort_callback_.Run()) {
      LOG(ERROR) << name_ << " Abort when send actively!";
      Finish(PROTOCOL_ERROR_CANCELLED, std::string());
      return false;
    }
    if (error_ || finished_) {
      LOG(ERROR) << name_ << " Send or recv failed when Send!";
      return false;
    }
    ScheduleRWTimeoutTimer();
    std::string chunk(kChunkSize, '\0');
    size_t length = chunk.size();
    request_buffer_->Read(&chunk[0], &length);
    if (length == 0)
      return true;
    chunk.resize(length);
    if (!run_state_callback_.is_null())
      run_state_callback_.Run(2);
    auto io = std::make_shared<IoState>();
    scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(chunk);
    base::WeakPtr<HttpMockConnection> weak = AsWeakPtr();
    socket_->Write(buffer.get(), static_cast<int>(length),
                   base::Bind(&HttpMockConnection::OnWritten, weak, io, static_cast<int>(length)));
    if (!weak)
      return false;
    io->in_call = false;
    if (!io->completed)
      return true;
    if (!HandleWritten(static_cast<int>(length), io->result))
      return false;
  }
}

void HttpMockConnection::OnWritten(std::shared_ptr<IoState> io, int chunk_length, int result) {
  io->completed = true;
  io->result = result;
  if (io->in_call)
    return;
  if (HandleWritten(chunk_length, result))
    SendRequest();
}

bool HttpMockConnection::HandleWritten(int chunk_length, int result) {
  if (finished_)
    return false;
  if (result < 0) {
    error_ = true;
    if (socket_reused_) {
      LOG(WARNING) << name_ << " Send failed! ret: " << result << " Socket reuse! Retry!";
      Retry();
    } else {
      LOG(ERROR) << name_ << " Send failed! ret: " << result;
      Finish(PROTOCOL_ERROR_SEND_RECV_FAILED, std::string());
    }
    return false;
  }
  sent_bytes_ += result;
  if (!progress_callback_.is_null() && sent_bytes_ > 0 && request_size_ > 0)
    progress_callback_.Run(0, 0, 0, static_cast<int64_t>(request_size_), sent_bytes_);
  LOG(WARNING) << name_ << " Send data: " << result << " bytes!";
  if (result < chunk_length)
    request_buffer_->SetPosition(request_buffer_->GetPosition() - static_cast<uint64_t>(chunk_length - result));
  return true;
}

void HttpMockConnection::ReceiveResponse() {
  while (true) {
    if (!abort_callback_.is_null() && abort_callback_.Run()) {
      LOG(ERROR) << name_ << " Abort when recv actively!";
      Finish(PROTOCOL_ERROR_CANCELLED, std::string());
      return;
    }
    if (error_ || finished_) {
      LOG(ERROR) << name_ << " Send or recv failed when Recv!";
      return;
    }
    ScheduleRWTimeoutTimer();
    auto io = std::make_shared<IoState>();
    scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(kChunkSize);
    base::WeakPtr<HttpMockConnection> weak = AsWeakPtr();
    socket_->Read(buffer.get(), kChunkSize, base::Bind(&HttpMockConnection::OnRead, weak, io, buffer));
    if (!weak)
      return;
    io->in_call = false;
    if (!io->completed)
      return;
    if (!HandleRead(buffer, io->result))
      return;
  }
}

void HttpMockConnection::OnRead(std::shared_ptr<IoState> io, scoped_refptr<net::IOBuffer> buffer, int result) {
  io->completed = true;
  io->result = result;
  if (io->in_call)
    return;
  if (HandleRead(buffer, result))
    ReceiveResponse();
}

bool HttpMockConnection::HandleRead(const scoped_refptr<net::IOBuffer>& buffer, int result) {
  if (finished_)
    return false;
  if (result > 0) {
    LOG(WARNING) << name_ << " Recv data: " << result << " bytes!";
    response_.append(buffer->data(), static_cast<size_t>(result));
    if (response_.size() + interim_bytes_ > kMaxResponseBytes) {
      LOG(ERROR) << name_ << " Response too large! size: " << response_.size() + interim_bytes_;
      Finish(PROTOCOL_ERROR_SEND_RECV_FAILED, std::string());
      return false;
    }
    if (IsResponseComplete()) {
      if (head_too_large_) {
        LOG(ERROR) << name_ << " Response header too large! more than " << kMaxHeaderBytes
                   << " bytes";
        Finish(PROTOCOL_ERROR_BAD_RESPONSE, std::string());
      } else if (length_error_) {
        Finish(PROTOCOL_ERROR_BAD_RESPONSE, std::string());
      } else if (chunk_error_) {
        LOG(ERROR) << name_ << " Malformed chunked body!";
        Finish(PROTOCOL_ERROR_BAD_RESPONSE, std::string());
      } else if (framing_ == kFramingChunked) {
        Finish(PROTOCOL_ERROR_OK, response_.substr(0, header_block_length_ + 4) + decoded_body_);
      } else if (framing_ == kFramingLength || framing_ == kFramingNone) {
        // The answer is its length and no more. Bytes past it belong to
        // no request of ours: the socket cannot carry another one.
        const size_t answer_end = header_block_length_ + 4 +
                                  static_cast<size_t>(framing_ == kFramingLength ? content_length_ : 0);
        if (response_.size() > answer_end) {
          LOG(WARNING) << name_ << " Bytes past the answer's length! extra: "
                       << response_.size() - answer_end << " bytes, socket not kept";
          keep_alive_ = false;
          response_.resize(answer_end);
          received_body_ = static_cast<int64_t>(answer_end - header_block_length_ - 4);
        }
        Finish(PROTOCOL_ERROR_OK, response_);
      } else {
        Finish(PROTOCOL_ERROR_OK, response_);
      }
      return false;
    }
    return true;
  }
  // A body that runs to the close ends with the peer's close: 0 on a plain
  // socket, where a failure is a reset that cut the body short. A TLS
  // stream reports its close as a failure like any other.
  if (framing_ == kFramingClose && (result == 0 || target_.scheme == "https")) {
    keep_alive_ = false;
    Finish(PROTOCOL_ERROR_OK, response_);
    return false;
  }
  error_ = true;
  if (socket_reused_ && response_.empty()) {
    LOG(ERROR) << name_ << " Recv failed! ret: " << result << " Socket reuse! Retry!";
    Retry();
  } else {
    // The masking reads only the status line, a bounded head and the
    // start of the body: a hostile reply of any size costs what it shows.
    LOG(ERROR) << name_ << " Recv failed! ret: " << result << ", " << RawReplyForLog(response_);
    Finish(PROTOCOL_ERROR_SEND_RECV_FAILED, std::string());
  }
  return false;
}

void HttpMockConnection::OnRWTimeout() {
  if (finished_)
    return;
  LOG(ERROR) << name_ << " Read&Write timeout! already recv size: " << response_.size();
  Finish(PROTOCOL_ERROR_TIMEOUT, std::string());
}

void HttpMockConnection::OnDeadline() {
  if (finished_)
    return;
  LOG(ERROR) << name_ << " Request deadline passed! already recv size: " << response_.size();
  Finish(PROTOCOL_ERROR_TIMEOUT, std::string());
}

bool HttpMockConnection::IsResponseComplete() {
  while (framing_ == kFramingUnknown) {
    if (response_.size() < 4)
      return false;
    // The end may straddle the bytes searched before and the new ones.
    const size_t from = head_search_from_ > 3 ? head_search_from_ - 3 : 0;
    const size_t end = response_.find(kCrLfCrLf, from);
    if (end == std::string::npos || end > kMaxHeaderBytes) {
      head_search_from_ = response_.size();
      if (response_.size() > kMaxHeaderBytes + 3) {
        head_too_large_ = true;
        return true;
      }
      return false;
    }
    head_search_from_ = 0;
    header_block_length_ = end;
    const std::string block = response_.substr(0, end);
    int status = 0;
    bool has_length = false;
    // Every Content-Length field must give the same one number; a value
    // folded onto the next line is none.
    bool length_valid = true;
    bool in_length = false;
    bool chunked = false;
    std::vector<HeaderLine> lines = HeaderLines(block);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i].text;
      if (lines[i].folded && in_length) {
        length_valid = false;
        continue;
      }
      in_length = false;
      if (i == 0 && StartsWithIgnoringCase(line, "HTTP/")) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
          status = static_cast<int>(LeadingNumber(line.substr(space + 1)));
      } else if (StartsWithIgnoringCase(line, "Content-Length:")) {
        const int64_t length = ContentLengthValue(line.substr(15));
        if (length < 0 || (has_length && length != content_length_))
          length_valid = false;
        content_length_ = std::max<int64_t>(length, 0);
        has_length = true;
        in_length = true;
      } else if (StartsWithIgnoringCase(line, "Connection: keep-alive")) {
        keep_alive_ = true;
      } else if (StartsWithIgnoringCase(line, "Connection: close")) {
        keep_alive_ = false;
      } else if (StartsWithIgnoringCase(line, "Transfer-Encoding:") &&
                 base::ToLowerASCII(line).find("chunked") != std::string::npos) {
        chunked = true;
      }
    }
    if (status >= 100 && status < 200 && status != 101) {
      // An interim answer, asked for or not: the final one follows.
      LOG(INFO) << name_ << " Interim answer skipped! status: " << status;
      interim_bytes_ += end + 4;
      response_.erase(0, end + 4);
      keep_alive_ = false;
      content_length_ = 0;
      continue;
    }
    if (status == 101 || status == 204 || status == 304) {
      framing_ = kFramingNone;
    } else if (chunked) {
      framing_ = kFramingChunked;
      content_length_ = 0;
    } else if (has_length && length_valid) {
      framing_ = content_length_ == 0 ? kFramingNone : kFramingLength;
    } else if (has_length) {
      // Where the body ends is unknown: neither the body nor the socket
      // can be trusted.
      LOG(ERROR) << name_ << " Invalid Content-Length! headers: " << MaskSecretHeaderLines(block);
      length_error_ = true;
      content_length_ = 0;
      return true;
    } else {
      // No length: the body runs to the close, and the socket cannot be
      // kept.
      LOG(WARNING) << name_ << " Body length empty! headers: " << MaskSecretHeaderLines(block);
      framing_ = kFramingClose;
      keep_alive_ = false;
    }
  }
  received_body_ = static_cast<int64_t>(response_.size() - header_block_length_ - 4);
  switch (framing_) {
    case kFramingNone:
      return true;
    case kFramingLength:
      if (!progress_callback_.is_null() && received_body_ > 0 && content_length_ > 0)
        progress_callback_.Run(0, content_length_, received_body_, 0, 0);
      return received_body_ >= content_length_;
    case kFramingChunked:
      return DecodeChunks();
    case kFramingClose:
    case kFramingUnknown:
      return false;
  }
  return false;
}

bool HttpMockConnection::DecodeChunks() {
  if (chunk_cursor_ == 0)
    chunk_cursor_ = header_block_length_ + 4;
  while (true) {
    const size_t line_end = response_.find("\r\n", chunk_cursor_);
    if (line_end == std::string::npos) {
      // A size line longer than any sane one is malformed.
      if (response_.size() - chunk_cursor_ > 1024) {
        chunk_error_ = true;
        return true;
      }
      return false;
    }
    const std::string size_line = response_.substr(chunk_cursor_, line_end - chunk_cursor_);
    size_t size = 0;
    size_t digits = 0;
    for (char c : size_line) {
      int value;
      if (c >= '0' && c <= '9')
        value = c - '0';
      else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
      else
        break;
      if (++digits > 12) {
        chunk_error_ = true;
        return true;
      }
      size = size * 16 + static_cast<size_t>(value);
    }
    if (digits == 0) {
      chunk_error_ = true;
      return true;
    }
    if (size == 0) {
      // The trailer ends with an empty line.
      const size_t trailer_start = line_end + 2;
      if (response_.compare(trailer_start, 2, "\r\n") == 0)
        return true;
      const size_t from = std::max(line_end, trailer_search_from_ > 3 ? trailer_search_from_ - 3 : 0);
      if (response_.find(kCrLfCrLf, from) != std::string::npos)
        return true;
      trailer_search_from_ = response_.size();
      if (response_.size() - trailer_start > kMaxHeaderBytes) {
        head_too_large_ = true;
        return true;
      }
      return false;
    }
    const size_t data_start = line_end + 2;
    if (response_.size() < data_start + size + 2)
      return false;
    if (response_.compare(data_start + size, 2, "\r\n") != 0) {
      chunk_error_ = true;
      return true;
    }
    decoded_body_.append(response_, data_start, size);
    chunk_cursor_ = data_start + size + 2;
    received_body_ = static_cast<int64_t>(decoded_body_.size());
  }
}

void HttpMockConnection::Finish(int32_t code, const std::string& reply) {
  if (finished_)
    return;
  finished_ = true;
  LOG(WARNING) << name_ << " finish! pec: " << code << " resp size: " << reply.size();
  if (code == PROTOCOL_ERROR_OK) {
    last_alive_time_ = NowSeconds();
    if (keep_alive_ && static_cast<uint64_t>(sent_bytes_) < request_size_) {
      // The rest of the request would run into the next one on this socket.
      LOG(WARNING) << name_ << " Answered before the request was sent! sent: " << sent_bytes_
                   << " of " << request_size_ << ", socket not kept";
      keep_alive_ = false;
    }
  } else {
    // A socket left in the middle of a reply cannot carry another request.
    keep_alive_ = false;
  }
  if (code == PROTOCOL_ERROR_OK && framing_ == kFramingChunked)
    content_length_ = static_cast<int64_t>(decoded_body_.size());
  // Dropped before it runs: its bound owner must not stay referenced by
  // an idle connection (the owner holds the connection), and the callback
  // may start the next request, which sets a new one.
  if (!done_callback_.is_null()) {
    DoneCallback done = std::move(done_callback_);
    done_callback_.Reset();
    done.Run(code, reply);
  }
}

void HttpMockConnection::Retry() {
  ResetTransport();
  socket_.reset();
  target_.addresses.clear();
  if (!host_ip_.empty())
    target_.addresses.push_back(host_ip_);
  else
    ResolveAddresses();
  connect_start_ = base::TimeTicks::Now();
  error_ = false;
  Connect();
}

void HttpMockConnection::OnTlsLog(int severity, const std::string& text) {
  if (text.empty())
    return;
  switch (severity) {
    case net::TLS_LOG_INFO:
      LOG(INFO) << name_ << " " << text;
      break;
    case net::TLS_LOG_WARNING:
      LOG(WARNING) << name_ << " " << text;
      break;
    default:
      LOG(ERROR) << name_ << " " << text;
      break;
  }
}

bool HttpMockConnection::TakeReadForTesting(const std::string& bytes, const DoneCallback& done) {
  if (!finished_)
    done_callback_ = done;
  scoped_refptr<net::IOBuffer> buffer = new net::IOBuffer(bytes);
  return HandleRead(buffer, static_cast<int>(bytes.size()));
}

void HttpMockConnection::ResetRequest() {
  rw_timeout_ms_ = 0;
  connect_timeout_ms_ = 0;
  target_.Reset();
  host_ip_.clear();
  request_body_.reset();
  request_buffer_.reset();
  headers_.clear();
  abort_callback_.Reset();
  progress_callback_.Reset();
  run_state_callback_.Reset();
}

void HttpMockConnection::ResetTransport() {
  connect_cost_ms_ = 0;
  rw_timer_.reset();
  deadline_timer_.reset();
  connect_timer_.reset();
  multi_socket_timer_.reset();
  if (GetHttpsSwitch() && socket_ && keep_alive_) {
    socket_->CancelPendingIO();
  } else {
    socket_.reset();
  }
  connecting_sockets_.clear();
  response_.clear();
  interim_bytes_ = 0;
  content_length_ = 0;
  received_body_ = 0;
  request_size_ = 0;
  sent_bytes_ = 0;
  framing_ = kFramingUnknown;
  header_block_length_ = 0;
  head_search_from_ = 0;
  trailer_search_from_ = 0;
  head_too_large_ = false;
  decoded_body_.clear();
  chunk_cursor_ = 0;
  chunk_error_ = false;
  length_error_ = false;
}

}  // namespace network
