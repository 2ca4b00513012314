/*
 * Runs one libcurl transfer at a time on a message loop through the multi-socket interface.
 * InitEasyHandle builds a new handle with defaults, the setters adjust it, Perform stores the
 * completion and creates the watcher, and StartTransfer attaches the handle. From then on libcurl
 * asks for a timer and socket watches through static callbacks, and the resulting events are fed
 * back to it until no transfer is running. Complete then reports the result once. ResetForReuse
 * clears the request's state but keeps the multi handle, and with it the open connection for the
 * next request.
 */
#include "network/curl_connection.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "common/utility/url_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/builtin_root_certificates.h"
#include "network/curl_http_form.h"
#include "network/curl_library.h"
#include "network/http_dns_resolver.h"
#include "network/http_log_privacy.h"
#include "network/network_buffer.h"
#include "network/network_context.h"
#include "network/network_switches.h"
#include "network/proxy_info.h"
#include "network/request_deadline.h"
#include "network/socket_watcher.h"

namespace network {
namespace {

std::atomic<int64_t> g_live_connections{0};
// Raised by tests only (SetTimeoutFloorForTesting).
std::atomic<int64_t> g_timeout_floor_ms{0};

// Raises a time-out to the floor and leaves longer ones alone: with a floor of 3000, 1000 becomes
// 3000 and 5000 stays. The default floor of 0 changes no positive value.
int64_t AtLeastTheFloor(int64_t timeout_ms) {
  const int64_t floor_ms = g_timeout_floor_ms.load();
  return timeout_ms < floor_ms ? floor_ms : timeout_ms;
}

// |value| of "Name:" in |line| up to the next CR, leading spaces skipped;
// false when the name is absent or no CR follows it. Field names match in
// any case: HTTP/2, which libcurl negotiates where the server offers it,
// sends them in lower case.
bool FindHeaderValue(const std::string& line, const char* name, std::string* value) {
  // Lower-casing keeps the length, so the offset found in the copy is valid in the original line,
  // from which the value is cut with its case intact. In "content-length: 120\r\n" the name ends
  // at 15, the space moves begin to 16, the CR is at 19 and the value is "120".
  const size_t at = base::ToLowerASCII(line).find(base::ToLowerASCII(name));
  if (at == std::string::npos)
    return false;
  size_t begin = at + strlen(name);
  const size_t end = line.find('\r', begin);
  if (end == std::string::npos)
    return false;
  while (begin < end && line[begin] == ' ')
    ++begin;
  *value = line.substr(begin, end - begin);
  return true;
}

// The form is a curl_httppost chain (see curl_http_form.h), an API
// libcurl marks deprecated in favour of the MIME one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
constexpr CURLoption kHttpPostOption = CURLOPT_HTTPPOST;
#pragma GCC diagnostic pop

}  // namespace

CurlConnection::CurlConnection(int32_t index,
                               const std::string& name,
                               bool renew_idle_connection,
                               void* owner)
    : index_(index), name_(name), renew_idle_connection_(renew_idle_connection), owner_(owner) {
  g_live_connections.fetch_add(1);
  // The multi handle lives as long as this object. It holds the cached connection, which is why
  // requests replace or reset the easy handle and leave this one alone. If it cannot be created,
  // InitEasyHandle returns false.
  multi_ = curl::MultiInit();
  share_ = curl::ShareInit();
  if (share_)
    curl::ShareSetopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlConnection::~CurlConnection() {
  g_live_connections.fetch_sub(1);
  // The timer and the watcher stop first, so no event can enter the object while its handles are
  // being released.
  curl_timer_.Stop();
  StopWatcher();
  curl::SlistFreeAll(header_list_);
  header_list_ = nullptr;
  curl::SlistFreeAll(resolve_list_);
  resolve_list_ = nullptr;
  if (multi_ && easy_ && attached_)
    curl::MultiRemoveHandle(multi_, easy_);
  if (multi_)
    curl::MultiCleanup(multi_);
  if (easy_)
    curl::EasyCleanup(easy_);
  // The share handle goes last: libcurl refuses to free it while an easy handle still uses it.
  if (share_) {
    curl::ShareSetopt(share_, CURLSHOPT_UNSHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl::ShareCleanup(share_);
  }
}

// static
int64_t CurlConnection::LiveCountForTesting() {
  return g_live_connections.load();
}

void CurlConnection::SetTimeoutFloorForTesting(int64_t floor_ms) {
  g_timeout_floor_ms.store(floor_ms > 0 ? floor_ms : 0);
}

std::string CurlConnection::LogPrefix() const {
  return name_ + " " + task_label_;
}

template <typename T>
void CurlConnection::SetOption(CURLoption option, T value) {
  // Without an easy handle the option is dropped silently, so setters called before InitEasyHandle
  // have no effect on the later transfer.
  if (!easy_)
    return;
  const CURLcode code = curl::EasySetopt(easy_, option, value);
  if (code != CURLE_OK) {
    LOG(ERROR) << LogPrefix() << " CurlConnection curl_easy_setopt failed! option: " << option
               << " code: " << code;
    // The first rejected option is remembered and later ones do not overwrite it. The transfer may
    // still start; CheckSocketCompleted turns the stored code into a failure once nothing is
    // running.
    if (curl_code_ == 0)
      curl_code_ = code;
  }
}

// Must come before the setters of a request. It replaces the easy handle, which discards its
// options, and it replaces both buffers, so a caller's own buffers have to be set afterwards.
bool CurlConnection::InitEasyHandle(const std::string& task_label, bool with_read_callback) {
  task_label_ = task_label;
  curl_code_ = 0;
  has_post_fields_ = false;
  if (!multi_)
    return false;
  // libcurl requires a handle to leave the multi handle before it is cleaned up.
  if (easy_ && attached_) {
    curl::MultiRemoveHandle(multi_, easy_);
    attached_ = false;
  }
  if (easy_)
    curl::EasyCleanup(easy_);
  easy_ = curl::EasyInit();
  if (!easy_)
    return false;

  // These callbacks are how libcurl tells this class which socket to watch and when to call back;
  // without them an attached transfer would not move.
  curl::MultiSetopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlConnection::CurlSocketCallback);
  curl::MultiSetopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlConnection::CurlTimerCallback);
  curl::MultiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl::MultiSetopt(multi_, CURLMOPT_TIMERDATA, this);
  // One open and one cached connection at most. The single socket watcher relies on this, as it
  // follows one socket at a time.
  curl::MultiSetopt(multi_, CURLMOPT_MAXCONNECTS, 1L);
  curl::MultiSetopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, 1L);

  // The body always comes from the send buffer: libcurl's default reader
  // would read standard input. |with_read_callback| only says whether the
  // task streams its body through it; an empty buffer sends nothing.
  (void)with_read_callback;
  SetOption(CURLOPT_READFUNCTION, &CurlConnection::CurlReadCallback);
  SetOption(CURLOPT_READDATA, this);

  // The idle time runs from the last InitEasyHandle or the last body data, whichever is later.
  // With a limit of 30 seconds, 31 idle seconds force a new connection and exactly 30 do not. The
  // explicit flag works for one request and is cleared here.
  const time_t now = time(nullptr);
  if (force_new_connection_ ||
      (renew_idle_connection_ && now - last_activity_ > GetHttpsTimeOutSecondSwitch())) {
    LOG(WARNING) << name_ << " " << task_label_ << " 强制使用新连接! index: " << index_;
    force_new_connection_ = false;
    SetOption(CURLOPT_FRESH_CONNECT, 1L);
  }

  SetOption(CURLOPT_WRITEFUNCTION, &CurlConnection::CurlWriteCallback);
  SetOption(CURLOPT_WRITEDATA, this);
  SetOption(CURLOPT_SEEKFUNCTION, &CurlConnection::CurlSeekCallback);
  SetOption(CURLOPT_SEEKDATA, this);
  SetOption(CURLOPT_HEADERFUNCTION, &CurlConnection::CurlHeaderCallback);
  SetOption(CURLOPT_HEADERDATA, this);
  SetOption(CURLOPT_NOPROGRESS, 0L);
  SetOption(CURLOPT_XFERINFOFUNCTION, &CurlConnection::CurlXferInfoCallback);
  SetOption(CURLOPT_XFERINFODATA, this);
  // Peers are always verified, whatever the task asks.
  SetOption(CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl check that the certificate names the requested host; the option above checks
  // the chain.
  SetOption(CURLOPT_SSL_VERIFYHOST, 2L);
  // No hook by default; EnableSslVerify installs the one that adds this layer's trusted roots.
  SetOption(CURLOPT_SSL_CTX_FUNCTION, static_cast<curl_ssl_ctx_callback>(nullptr));
  SetOption(CURLOPT_SSLVERSION, 0L);
  SetOption(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  SetOption(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(AtLeastTheFloor(5000)));
  // Together with the limit below, this aborts a transfer that stays under 1 byte per second for
  // 60 seconds.
  SetOption(CURLOPT_LOW_SPEED_TIME, 60L);
  SetOption(CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Keeps libcurl from using signals for time-outs, which is not workable in a program with
  // several threads.
  SetOption(CURLOPT_NOSIGNAL, 1L);
  SetOption(CURLOPT_TCP_NODELAY, 1L);
  // A CGI answer is the server's answer: a redirect is never followed.
  SetOption(CURLOPT_FOLLOWLOCATION, 0L);
#ifndef NDEBUG
  SetOption(CURLOPT_VERBOSE, 1L);
  SetOption(CURLOPT_DEBUGFUNCTION, &CurlConnection::CurlDebugCallback);
  SetOption(CURLOPT_DEBUGDATA, this);
#else
  SetOption(CURLOPT_VERBOSE, 0L);
#endif

  last_activity_ = now;
  request_header_lines_.clear();
  // Fresh buffers keep data of the previous request out of this one. The write and header
  // callbacks use the receive buffer without a null test, so one has to exist before the transfer
  // starts.
  SetSendBuffer(new NetWorkMemoryBuffer(std::string()));
  SetReceiveBuffer(new NetWorkMemoryBuffer(std::string()));

  net::ProxyInfo proxy;
  // The proxy is an option of the easy handle, so it has to be applied again each time the handle
  // is replaced.
  if (net::GetProxyInfo(&proxy))
    SetProxy(proxy);
  return true;
}

// Prepares the request but moves no data; StartTransfer does that. Call it after InitEasyHandle,
// which would discard the deadline set below, and after SetIOTimeout, whose value is read here.
void CurlConnection::Perform(const CompletionCallback& completion) {
  SetCompletionCallback(completion);
  awaiting_completion_ = true;
  StopWatcher();
  // An unretained pointer is enough because the destructor stops the watcher before the object
  // goes away.
  socket_watcher_ = new SocketWatcher(
      base::Bind(&CurlConnection::SocketEventCallback, base::Unretained(this)));
  // The I/O time-out bounds each wait; this bounds the whole transfer, so
  // a peer that trickles bytes cannot hold it.
  const int64_t io_ms = AtLeastTheFloor(io_timeout_ms_ > 0 ? static_cast<int64_t>(io_timeout_ms_)
                                                           : SocketWatcher::kDefaultIOTimeoutMs);
  // A time-out of 20000 is used as it stands, and 0 selects the watcher's default; a test floor
  // may raise either. The same figure is the basis of the deadline for the whole transfer.
  socket_watcher_->SetIOTimeout(io_ms);
  SetOption(CURLOPT_TIMEOUT_MS, static_cast<long>(RequestDeadlineMs(io_ms)));
}

CURLMcode CurlConnection::StartTransfer() {
  if (!multi_ || !easy_)
    return CURLM_BAD_EASY_HANDLE;
  // A form works out its own length and SetPostFields has already set one, so the size is taken
  // from the send buffer for the remaining kind of POST. That buffer must therefore be complete by
  // now.
  if (post_ && !form_ && send_buffer_ && !has_post_fields_) {
    // The body length is known: no chunked upload.
    SetOption(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(send_buffer_->GetSize()));
  }
  // Adding the handle does no network work yet: libcurl requests a timer through
  // CurlTimerCallback, and its first tick opens the connection. When the add fails no completion
  // runs, and the caller learns of it from the returned code.
  const CURLMcode code = curl::MultiAddHandle(multi_, easy_);
  if (code == CURLM_OK)
    attached_ = true;
  return code;
}

// Ends the request, not just the watch. The socket value -1 makes CheckSocketCompleted detach the
// handle and choose an error; the progress callback runs once more and then the completion.
void CurlConnection::StopWatching(bool stop_first) {
  if (stop_first && socket_watcher_)
    socket_watcher_->StopWatching();
  SocketEventCallback(-1, SocketWatcher::kEventReadable);
}

// Does nothing unless a completion is owed. Otherwise the completion runs inside this call, as its
// last step, when the timer and the watcher have stopped.
void CurlConnection::Cancel() {
  if (!awaiting_completion_)
    return;
  curl_timer_.Stop();
  RemoveEasyHandle(" CurlConnection Cancel curl_multi_remove_handle failed! mcode: ");
  StopWatcher();
  Complete(PROTOCOL_ERROR_CANCELLED);
}

// Drops the state and callbacks of the request without running the completion; a caller that still
// wants a result must call Cancel first. The multi handle and last_activity_ survive, so the next
// request can reuse the connection and InitEasyHandle can judge how long it was idle.
void CurlConnection::ResetForReuse() {
  LogHeaderLines(received_header_log_.Flush());
  task_label_.clear();
  url_.clear();
  host_.clear();
  port_ = 0;
  log_details_ = false;
  io_timeout_ms_ = 0;
  response_content_length_ = 0;
  request_content_length_ = 0;
  bytes_received_ = 0;
  bytes_sent_ = 0;
  download_range_start_ = 0;
  expected_length_ = 0;
  forced_failure_ = false;
  ignore_forced_failure_ = false;
  if (send_buffer_)
    send_buffer_->Clear();
  if (receive_buffer_)
    receive_buffer_->Clear();
  curl_timer_.Stop();
  StopWatcher();
  socket_watcher_ = nullptr;
  curl_code_ = 0;
  raw_response_headers_.clear();
  completion_callback_.Reset();
  progress_callback_.Reset();
  transfer_info_callback_.Reset();
  auxiliary_callback_.Reset();
  interceptor_enabled_ = false;
  interceptor_.Reset();
  headers_callback_.Reset();
  range_reaches_end_ = true;
  curl::SlistFreeAll(header_list_);
  header_list_ = nullptr;
  curl::SlistFreeAll(resolve_list_);
  resolve_list_ = nullptr;
  post_ = false;
  has_post_fields_ = false;
  awaiting_completion_ = false;
  form_.reset();
  if (easy_) {
    if (attached_) {
      curl::MultiRemoveHandle(multi_, easy_);
      attached_ = false;
    }
    // The lists are gone: libcurl must not keep pointers to them.
    curl::EasySetopt(easy_, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl::EasySetopt(easy_, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    curl::EasySetopt(easy_, CURLOPT_RESOLVE, static_cast<curl_slist*>(nullptr));
    curl::EasySetopt(easy_, kHttpPostOption, static_cast<curl_httppost*>(nullptr));
    curl::EasySetopt(easy_, CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));
  }
}

// Gives 0 when there is no handle or no response status has arrived yet.
int64_t CurlConnection::GetResponseCode() {
  long code = 0;
  if (easy_)
    curl::EasyGetinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

namespace {

// (name, value) pairs of a header block's field lines, folds joined.
CurlConnection::HeaderList ParseHeaderBlock(const std::string& block) {
  CurlConnection::HeaderList headers;
  // Splits the block into fields at the first colon, so a value may contain colons. "A: 1\r\n
  // b\r\n" gives one pair, A with "1 b", because the second line starts with a space. Dropping
  // empty pieces also makes the raw[0] test below valid.
  for (const std::string& raw : base::SplitStringUsingSubstr(
           block, "\r\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    std::string line;
    base::TrimWhitespaceASCII(raw, base::TRIM_ALL, &line);
    if (line.empty())
      continue;
    // A folded line (obs-fold) continues the value before it.
    if ((raw[0] == ' ' || raw[0] == '\t') && !headers.empty()) {
      headers.back().second += " " + line;
      continue;
    }
    const size_t colon = line.find(':');
    // Passes over status lines such as "HTTP/1.1 200 OK", which are kept in the raw headers too.
    if (colon == std::string::npos)
      continue;
    std::string name, value;
    base::TrimString(line.substr(0, colon), " ", &name);
    base::TrimString(line.substr(colon + 1), " ", &value);
    headers.emplace_back(name, value);
  }
  return headers;
}

}  // namespace

CurlConnection::HeaderList CurlConnection::ParseResponseHeaders() const {
  return ParseHeaderBlock(raw_response_headers_);
}

CurlConnection::HeaderList CurlConnection::ParseResponseHeadersForLog() const {
  // Masks the raw text before it is split, so these pairs suit a log but not code that needs the
  // real values.
  return ParseHeaderBlock(MaskSecretHeaderLines(raw_response_headers_));
}

// Also records the host and port, which SetResolve needs, so the URL has to be set first.
void CurlConnection::SetUrl(const std::string& url, bool pin_from_http_dns) {
  url_ = url;
  std::string scheme, path;
  int port = 0;
  ParseUrl(url, host_, port, scheme, path);
  port_ = port;
  SetOption(CURLOPT_URL, url_.c_str());
  if (!pin_from_http_dns || host_.empty() || port_ == 0)
    return;
  // An address needs no lookup. Asking would also make a resolver whose own
  // queries and server-list fetch, sent to address hosts, ask again without end.
  if (GetIPType(host_) != EIPType_Unknown)
    return;
  // Not kept: a pooled connection holding it would keep the resolver alive.
  scoped_refptr<HttpDnsResolver> resolver = NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
  std::string ip;
  if (resolver) {
    const std::vector<std::string> ips = resolver->GetHostIPs(host_);
    if (!ips.empty()) {
      LOG(WARNING) << task_label_ << " host: " << host_ << " ip: " << ips.front() << " httpdns ";
      ConvertIPForLocalStack(ips.front(), ip, /*no_brackets=*/true);
    }
  }
  // Runs even when no address was found. The empty ip then adds just the removal entry, which
  // drops an older pin and leaves the name to ordinary resolution.
  AppendResolve(host_ + ":" + std::to_string(port_), ip);
}

void CurlConnection::SetResolve(const std::string& ip) {
  if (host_.empty() || port_ == 0)
    return;
  LOG(ERROR) << task_label_ << " host: " << host_ << " setip: " << ip;
  AppendResolve(host_ + ":" + std::to_string(port_), ip);
}

// Builds entries of the form "-host:443" and "host:443:ip". libcurl works through them in order,
// so when SetUrl and SetResolve both add a pin for one request, the later one wins.
void CurlConnection::AppendResolve(const std::string& host_port, const std::string& ip) {
  // The removal entry drops an earlier pin from libcurl's DNS cache.
  resolve_list_ = curl::SlistAppend(resolve_list_, ("-" + host_port).c_str());
  if (!ip.empty())
    resolve_list_ = curl::SlistAppend(resolve_list_, (host_port + ":" + ip).c_str());
  // libcurl keeps the pointer and does not copy the list, so the list has to live in a member
  // until the request is over.
  if (resolve_list_)
    SetOption(CURLOPT_RESOLVE, resolve_list_);
}

void CurlConnection::SetPost(bool post) {
  post_ = post;
  SetOption(CURLOPT_POST, post ? 1L : 0L);
}

void CurlConnection::SetHeaders(const HeaderList& headers) {
  request_header_lines_.clear();
  for (const auto& header : headers)
    AppendHeader(header.first, header.second);
  SetOption(CURLOPT_HTTPHEADER, header_list_);
}

void CurlConnection::AddHeader(const std::string& name, const std::string& value) {
  AppendHeader(name, value);
  // Passed again after each append, since the first append creates the list head. libcurl does not
  // copy the list, and ResetForReuse takes the pointer back when it frees it.
  SetOption(CURLOPT_HTTPHEADER, header_list_);
}

void CurlConnection::AppendHeader(const std::string& name, const std::string& value) {
  // The declared length is also the send total given to the progress callback. A value that is not
  // a number leaves the earlier total in place, and the header is still sent.
  if (name == "Content-Length") {
    int64_t length = 0;
    if (base::StringToInt64(value, &length))
      request_content_length_ = length;
  }
  const std::string line = name + ": " + value;
  header_list_ = curl::SlistAppend(header_list_, line.c_str());
  request_header_lines_.push_back(line);
}

void CurlConnection::SetHttpForm(CurlHttpForm* form) {
  // Takes ownership. libcurl refers to the parts of the form during the transfer, so the form has
  // to stay alive until then.
  form_.reset(form);
  if (form_)
    SetOption(kHttpPostOption, form_->GetFirstPart());
}

void CurlConnection::SetProxy(const net::ProxyInfo& proxy) {
  std::string address;
  long type = 0;
  // The scheme prefix and the type say the same thing twice for libcurl. With socks5 this side
  // resolves the target's name; with socks5h the proxy does. A type not listed returns early and
  // leaves the handle without these proxy settings.
  switch (proxy.type) {
    case kProxyHttp:
      address = "http://" + proxy.host;
      type = CURLPROXY_HTTP;
      break;
    case kProxySocks4:
      address = "socks4://" + proxy.host;
      type = CURLPROXY_SOCKS4;
      break;
    case kProxySocks5:
      address = "socks5://" + proxy.host;
      type = CURLPROXY_SOCKS5;
      break;
    case kProxySocks5RemoteResolve:
      address = "socks5h://" + proxy.host;
      type = CURLPROXY_SOCKS5_HOSTNAME;
      break;
    default:
      return;
  }
  // libcurl copies string options, so the local address may go out of scope.
  SetOption(CURLOPT_PROXY, address.c_str());
  SetOption(CURLOPT_PROXYTYPE, type);
  SetOption(CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
  if (!proxy.user_name.empty())
    SetOption(CURLOPT_PROXYUSERNAME, proxy.user_name.c_str());
  if (!proxy.password.empty())
    SetOption(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
}

void CurlConnection::EnableSslVerify() {
  SetOption(CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl runs this hook while it sets up a TLS connection, before the handshake; a request on a
  // kept connection does not pass through it again.
  SetOption(CURLOPT_SSL_CTX_FUNCTION, &CurlConnection::SslContextCallback);
  SetOption(CURLOPT_SSL_CTX_DATA, this);
}

void CurlConnection::SetAcceptEncoding(bool enable) {
  SetOption(CURLOPT_ACCEPT_ENCODING, enable ? "" : static_cast<const char*>(nullptr));
}

void CurlConnection::SetFreshConnect() {
  SetOption(CURLOPT_FRESH_CONNECT, 1L);
}

// Closes the connection after the transfer, so the next request cannot reuse it. SetFreshConnect
// acts at the other end: it ignores a kept connection when the transfer starts.
void CurlConnection::SetForbidReuse() {
  SetOption(CURLOPT_FORBID_REUSE, 1L);
}

void CurlConnection::SetConnectTimeoutMs(int64_t timeout_ms) {
  SetOption(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(AtLeastTheFloor(timeout_ms)));
}

// Replaces the pair of 60 seconds and 1 byte per second set by InitEasyHandle.
void CurlConnection::SetLowSpeed(int64_t seconds, int64_t bytes_per_second) {
  SetOption(CURLOPT_LOW_SPEED_TIME, static_cast<long>(seconds));
  SetOption(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(bytes_per_second));
}

// Changes the method word sent, not how the body is handled; SetPost and SetUpload decide that.
void CurlConnection::SetCustomRequest(const std::string& method) {
  SetOption(CURLOPT_CUSTOMREQUEST, method.c_str());
}

void CurlConnection::SetUserAgent(const std::string& user_agent) {
  SetOption(CURLOPT_USERAGENT, user_agent.c_str());
}

void CurlConnection::SetUserNameAndPassword(const std::string& user_name,
                                            const std::string& password) {
  if (!user_name.empty())
    SetOption(CURLOPT_USERNAME, user_name.c_str());
  if (!password.empty())
    SetOption(CURLOPT_PASSWORD, password.c_str());
}

// Works in one direction: false does not undo an earlier true, and a size of 0 leaves the size
// undeclared.
void CurlConnection::SetUpload(bool upload, int64_t size) {
  if (upload)
    SetOption(CURLOPT_UPLOAD, 1L);
  if (size != 0)
    SetOption(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
}

// Shares TLS sessions through the handle made in the constructor. ResetForReuse detaches it, so a
// request that wants it must ask again.
void CurlConnection::UseShareHandle(bool use) {
  SetOption(CURLOPT_SHARE, use ? share_ : static_cast<CURLSH*>(nullptr));
}

void CurlConnection::SetPrivate(const std::string& text) {
  // CURLOPT_PRIVATE stores the bare pointer, so the text is kept in a member and must not change
  // while the handle may be asked for it.
  private_text_ = text;
  SetOption(CURLOPT_PRIVATE, static_cast<void*>(&private_text_[0]));
}

void CurlConnection::SetPostFields(const std::string& body) {
  // CURLOPT_POSTFIELDS does not copy the body either, hence the member. The explicit size lets the
  // body contain zero bytes, and the flag stops StartTransfer from replacing that size with the
  // send buffer's.
  post_fields_ = body;
  has_post_fields_ = true;
  SetOption(CURLOPT_POSTFIELDS, post_fields_.c_str());
  SetOption(CURLOPT_POSTFIELDSIZE, static_cast<long>(post_fields_.size()));
}

void CurlConnection::SetUserNameAndBearer(const std::string& user_name, const std::string& token) {
  SetOption(CURLOPT_USERNAME, user_name.c_str());
  SetOption(CURLOPT_XOAUTH2_BEARER, token.c_str());
}

void CurlConnection::SetConnectOnly() {
  SetOption(CURLOPT_CONNECT_ONLY, 1L);
}

void CurlConnection::SetUseSsl() {
  SetOption(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
}

void CurlConnection::SetMailFrom(const std::string& from) {
  SetOption(CURLOPT_MAIL_FROM, from.c_str());
}

void CurlConnection::SetMailRecipients(const std::vector<std::string>& recipients) {
  for (const std::string& recipient : recipients)
    header_list_ = curl::SlistAppend(header_list_, recipient.c_str());
  SetOption(CURLOPT_MAIL_RCPT, header_list_);
  // libcurl sends a mail as an upload, so the message text comes from the send buffer through
  // CurlReadCallback.
  SetOption(CURLOPT_UPLOAD, 1L);
}

void CurlConnection::SetInterceptor(const Interceptor& interceptor) {
  interceptor_ = interceptor;
  // A null interceptor switches interception off, and body data goes to the receive buffer again.
  interceptor_enabled_ = !interceptor.is_null();
}

// static
void CurlConnection::SetTrustedRootsForTesting(const std::vector<std::string>* pems) {
  network::SetTrustedRootsForTesting(pems);
}

// static
ProtocolErrorCode CurlConnection::GetCurlErrorCode(CURLcode code) {
  // Folds libcurl's codes into the task layer's smaller set: failing to resolve the proxy or the
  // host gives one code, as do send and receive errors. An abort by callback counts as a cancel
  // because CurlXferInfoCallback stops a transfer that way. A body refused by the write callback
  // ends in the default branch.
  switch (code) {
    case CURLE_OK:
      return PROTOCOL_ERROR_OK;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return PROTOCOL_ERROR_UNSUPPORTED_PROTOCOL;
    case CURLE_FAILED_INIT:
      return PROTOCOL_ERROR_START_FAILED;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return PROTOCOL_ERROR_RESOLVE_FAILED;
    case CURLE_COULDNT_CONNECT:
      return PROTOCOL_ERROR_CONNECT_FAILED;
    case CURLE_WEIRD_SERVER_REPLY:
      return PROTOCOL_ERROR_WEIRD_SERVER_REPLY;
    case CURLE_OPERATION_TIMEDOUT:
      return PROTOCOL_ERROR_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
      return PROTOCOL_ERROR_SSL_CONNECT;
    case CURLE_ABORTED_BY_CALLBACK:
      return PROTOCOL_ERROR_CANCELLED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return PROTOCOL_ERROR_SEND_RECV_FAILED;
    case CURLE_LOGIN_DENIED:
      return PROTOCOL_ERROR_LOGIN_DENIED;
    default:
      LOG(ERROR) << "GetCurlErrorCode unknown curl code: " << code;
      return PROTOCOL_ERROR_OTHER;
  }
}

// Driving the transfer.

// static
int CurlConnection::CurlTimerCallback(CURLM*, long timeout_ms, void* connection) {
  if (!connection) {
    LOG(ERROR) << " CurlConnection CurlTimerCallback connection is NULL!";
    return 0;
  }
  static_cast<CurlConnection*>(connection)->OnCurlTimerCallback(timeout_ms);
  return 0;
}

void CurlConnection::OnCurlTimerCallback(long timeout_ms) {
  // libcurl has one timer per multi handle, so a new request replaces the old one, and a negative
  // value just removes it.
  curl_timer_.Stop();
  if (timeout_ms == 0)
    LOG(INFO) << "[DEBUG] " << task_label_ << " CurlConnection CurlTimer Start! 时间: 0ms";
  if (timeout_ms < 0)
    return;
  // Even a delay of 0 goes through the timer, because libcurl must not be called again from inside
  // its own callback. The weak pointer drops a tick that would outlive the connection.
  curl_timer_.Start(FROM_HERE, base::TimeDelta::FromMilliseconds(timeout_ms),
                    base::Bind(&CurlConnection::TimerCallback, weak_factory_.GetWeakPtr(),
                               timeout_ms));
}

void CurlConnection::TimerCallback(long timeout_ms) {
  if (timeout_ms == 0)
    LOG(INFO) << "[DEBUG] " << task_label_ << " CurlConnection CurlTimer Running! 时间: 0ms";
  int running = 0;
  // CURL_SOCKET_TIMEOUT tells libcurl that time has passed, not that a socket is ready. The first
  // such call also gets a newly added transfer going.
  const CURLMcode result = curl::MultiSocketAction(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  if (result > 0) {
    LOG(ERROR) << LogPrefix() << " CurlConnection TimerCallback curl_multi_socket_action fatal error: "
               << result;
    RemoveEasyHandle(" CurlConnection TimerCallback curl_multi_remove_handle failed! mcode: ");
    curl_code_ = CURLE_FAILED_INIT;
    // The task hears of it at once, whether or not a socket is watched.
    StopWatcher();
    Complete(GetCurlErrorCode(CURLE_FAILED_INIT));
    return;
  }
  // A transfer can end on a timer tick with no socket event, for example when connecting times
  // out. The attached_ test ignores a tick that comes after the result was already read.
  if (running <= 0 && attached_) {
    const int code = ReadCurlMultiInfo();
    LOG(WARNING) << LogPrefix() << " CurlConnection curl在TimerCallback时完成了！ret: " << code
                 << " url: " << UrlForLog(url_);
    Complete(code);
  }
}

// static
int CurlConnection::CurlSocketCallback(CURL*,
                                       curl_socket_t fd,
                                       int what,
                                       void* connection,
                                       void* socket_data) {
  if (!connection) {
    LOG(ERROR) << " CurlConnection CurlSocketCallback connection is NULL!";
    return 0;
  }
  static_cast<CurlConnection*>(connection)->HandleSocketCallback(fd, what, socket_data);
  return 0;
}

void CurlConnection::HandleSocketCallback(curl_socket_t fd, int what, void* socket_data) {
  if (what == CURL_POLL_REMOVE) {
    LOG(WARNING) << LogPrefix() << " finish watching! socket: " << fd;
    StopWatcher();
    return;
  }
  // libcurl passes null until something is assigned to the socket, so the owner is attached on the
  // first report for it.
  if (!socket_data && owner_)
    curl::MultiAssign(multi_, fd, owner_);
  LOG(WARNING) << " stop watching! socket: " << fd << " what: " << what;
  // The old watch is stopped first because libcurl reports the full new interest in the socket: a
  // change from writing to reading replaces the watch.
  StopWatcher();
  SocketCallback(what, fd);
}

void CurlConnection::SocketCallback(int what, curl_socket_t fd) {
  int mode = -1;
  switch (what) {
    case CURL_POLL_NONE:
      LOG(WARNING) << " CurlConnection SocketCallback CURL_POLL_NONE FD: " << fd;
      break;
    case CURL_POLL_IN:
      LOG(INFO) << "CURL_POLL_IN FD: " << fd;
      mode = base::MessageLoopForIO::WATCH_READ;
      break;
    case CURL_POLL_OUT:
      LOG(INFO) << "CURL_POLL_OUT FD: " << fd;
      mode = base::MessageLoopForIO::WATCH_WRITE;
      break;
    case CURL_POLL_INOUT:
      LOG(INFO) << "CURL_POLL_INOUT FD: " << fd;
      mode = base::MessageLoopForIO::WATCH_READ_WRITE;
      break;
    default:
      LOG(INFO) << "CURL_POLL_REMOVE FD: " << fd;
      break;
  }
  // Before the first Perform and after ResetForReuse there is no watcher, and a wish to watch a
  // socket is ignored then.
  if (mode < 0 || !socket_watcher_)
    return;
  LOG(WARNING) << " start watching! socket: " << fd;
  socket_watcher_->Watch(fd, mode);
}

void CurlConnection::SocketEventCallback(int fd, int event) {
  OnSocketEvent(fd, event);
}

void CurlConnection::OnSocketEvent(int fd, int event) {
  // -1 means the transfer goes on; other values are the final code. The progress callback runs in
  // both cases, so the owner sees the last byte counts before the completion.
  const int code = CheckSocketCompleted(fd, event);
  if (!progress_callback_.is_null()) {
    progress_callback_.Run(this, response_content_length_, bytes_received_,
                           request_content_length_, bytes_sent_);
  }
  if (code != -1) {
    curl_timer_.Stop();
    Complete(code);
  }
}

int CurlConnection::CheckSocketCompleted(int fd, int event) {
  if (fd == -1) {
    LOG(ERROR) << LogPrefix() << " CurlConnection CheckSocketCompleted socket is invalid! curl code: "
               << curl_code_;
    RemoveEasyHandle(
        " CurlConnection CheckSocketCompleted socket is invalid curl_multi_remove_handle failed! "
        "mcode: ");
    StopWatcher();
    const ProtocolErrorCode code = GetCurlErrorCode(static_cast<CURLcode>(curl_code_));
    // An ended request must not look successful: with no stored curl code the mapping gives
    // PROTOCOL_ERROR_OK, which is replaced by PROTOCOL_ERROR_SEND_RECV_FAILED here.
    return code == PROTOCOL_ERROR_OK ? PROTOCOL_ERROR_SEND_RECV_FAILED : code;
  }
  // The watcher reports its time-out through the same callback as a ready socket, so this test has
  // to come before the event is passed to libcurl.
  if (socket_watcher_ && socket_watcher_->IsIOTimedOut()) {
    LOG(ERROR) << " CurlConnection CheckSocketCompleted IO timeout! completed size: "
               << (receive_buffer_ ? receive_buffer_->GetTotal() : 0) << " bytes!";
    RemoveEasyHandle(
        " CurlConnection CheckSocketCompleted IO timeout curl_multi_remove_handle failed! mcode: ");
    StopWatcher();
    return PROTOCOL_ERROR_TIMEOUT;
  }
  int running = 0;
  // Keeps the two low bits, which libcurl reads as readable (1) and writable (2): an event of 5 is
  // passed on as 1.
  const CURLMcode result = curl::MultiSocketAction(multi_, fd, event & 3, &running);
  if (result != CURLM_OK) {
    LOG(ERROR) << " CurlConnection CheckSocketCompleted curl_multi_socket_action failed! mcode: "
               << result;
    if (curl_code_ == 0)
      curl_code_ = CURLE_FAILED_INIT;
  }
  if (running > 0)
    return -1;
  // With no stored code libcurl's own result decides. A stored one, from a rejected option or a
  // failed socket action, ends the request with PROTOCOL_ERROR_OTHER whatever libcurl reports.
  if (curl_code_ == 0)
    return ReadCurlMultiInfo();
  LOG(ERROR) << " CurlConnection CheckSocketCompleted failed! curl_code_: " << curl_code_;
  RemoveEasyHandle(" CurlConnection CheckSocketCompleted curl_multi_remove_handle failed! mcode: ");
  StopWatcher();
  return PROTOCOL_ERROR_OTHER;
}

int CurlConnection::ReadCurlMultiInfo() {
  int code = PROTOCOL_ERROR_OK;
  int pending = 0;
  // The message has to be read before RemoveEasyHandle below, since libcurl drops it when the
  // handle leaves the multi handle.
  CURLMsg* message = curl::MultiInfoRead(multi_, &pending);
  if (message && message->msg == CURLMSG_DONE && message->data.result != CURLE_OK)
    code = GetCurlErrorCode(message->data.result);

  char* primary_ip = nullptr;
  char* local_ip = nullptr;
  long primary_port = 0;
  double connect_time = 0;
  // The strings belong to the easy handle, so the remote address is copied into a member further
  // down.
  curl::EasyGetinfo(easy_, CURLINFO_PRIMARY_IP, &primary_ip);
  curl::EasyGetinfo(easy_, CURLINFO_LOCAL_IP, &local_ip);
  curl::EasyGetinfo(easy_, CURLINFO_PRIMARY_PORT, &primary_port);
  curl::EasyGetinfo(easy_, CURLINFO_CONNECT_TIME, &connect_time);
  // libcurl gives seconds: 0.25 is stored as 250.
  connect_time_ms_ = connect_time * 1000;
  if (log_details_) {
    LOG(WARNING) << task_label_ << " remote_ip: " << (primary_ip ? primary_ip : "")
                 << " remote_port: " << primary_port << " local_ip: " << (local_ip ? local_ip : "")
                 << " url: " << url_;
  }
  remote_ip_.clear();
  remote_ip_family_ = 0;
  // A transfer that never connected has no address; the member then stays empty and the family 0,
  // not the values of the previous request.
  if (primary_ip && *primary_ip) {
    remote_ip_ = primary_ip;
    remote_ip_family_ = GetIPType(remote_ip_);
  }
  RemoveEasyHandle(" CurlConnection ReadCurlMultiInfo curl_multi_remove_handle failed! mcode: ");
  StopWatcher();
  return code;
}

void CurlConnection::RemoveEasyHandle(const char* failure_text) {
  // Makes the call repeatable: several paths may end a transfer, and a handle that has already
  // left is not removed twice.
  if (!attached_)
    return;
  const CURLMcode result = curl::MultiRemoveHandle(multi_, easy_);
  if (result != CURLM_OK) {
    // Still attached (for example a call from inside libcurl): the next
    // reset or the destructor removes it.
    LOG(ERROR) << failure_text << result;
    return;
  }
  attached_ = false;
}

void CurlConnection::StopWatcher() {
  if (socket_watcher_)
    socket_watcher_->StopWatching();
}

void CurlConnection::Complete(int code) {
  // One completion per request, whichever road ends it.
  if (!awaiting_completion_)
    return;
  // Cleared before the callback runs. A callback that calls Perform again sets the flag for the
  // new request, and that must not be undone afterwards.
  awaiting_completion_ = false;
  // A head cut short ends with the transfer: its last field waits no more.
  LogHeaderLines(received_header_log_.Flush());
  if (!completion_callback_.is_null())
    completion_callback_.Run(static_cast<ProtocolErrorCode>(code));
}

// Body, headers and diagnostics.

// static
size_t CurlConnection::CurlWriteCallback(char* data, size_t size, size_t count, void* connection) {
  const size_t n = size * count;
  if (n == 0)
    return 0;
  if (!connection) {
    LOG(ERROR) << " CurlConnection CurlWriteCallback CurlConnection NULL!";
    return static_cast<size_t>(-1);
  }
  auto* self = static_cast<CurlConnection*>(connection);
  // libcurl aborts the transfer when the returned count differs from the one it passed, and -1 as
  // a size_t is such a value. bytes_received_ grows after a chunk was accepted, so refused data is
  // not counted.
  if (!self->OnCurlWriteCallback(data, n))
    return static_cast<size_t>(-1);
  self->bytes_received_ += n;
  return n;
}

bool CurlConnection::OnCurlWriteCallback(const char* data, size_t length) {
  if (!data)
    return false;
  last_activity_ = time(nullptr);
  // The header callback sets the first flag when the announced length differs from the expected
  // one. A Content-Encoding header sets the second, since an encoded body may rightly have another
  // length.
  if (forced_failure_ && !ignore_forced_failure_) {
    LOG(ERROR) << LogPrefix()
               << " CurlConnection OnCurlWriteCallback 强制失败标志为true，数据不会写入本地!";
    return false;
  }
  const int64_t code = GetResponseCode();
  // The interceptor takes the data in place of the receive buffer. Its second argument is true for
  // a full answer or for a range that reaches the end of the resource.
  if (interceptor_enabled_ && !interceptor_.is_null())
    return interceptor_.Run(response_content_length_, code == 200 || range_reaches_end_, data, length);
  // Keeps an error page out of a file buffer by failing the transfer, while a memory buffer still
  // receives the page for the caller to read. Code 0 means no status is known and passes.
  if (code != 0 && (code < 200 || code > 299) && !receive_buffer_->IsMemoryBuffer())
    return false;
  return receive_buffer_->Write(data, length);
}

// static
size_t CurlConnection::CurlReadCallback(char* destination, size_t size, size_t count,
                                        void* connection) {
  size_t n = size * count;
  if (n == 0 || !connection)
    return 0;
  auto* self = static_cast<CurlConnection*>(connection);
  if (!self->send_buffer_)
    return 0;
  // n goes in as the room available and comes back as the bytes copied; 0 tells libcurl that the
  // body is finished.
  self->send_buffer_->Read(destination, &n);
  self->bytes_sent_ += n;
  return n;
}

// static
int CurlConnection::CurlSeekCallback(void* connection, curl_off_t offset, int origin) {
  if (!connection)
    return CURL_SEEKFUNC_FAIL;
  return static_cast<CurlConnection*>(connection)->OnCurlSeekCallback(offset, origin)
             ? CURL_SEEKFUNC_OK
             : CURL_SEEKFUNC_FAIL;
}

// libcurl seeks when it has to send the body again, for example after a kept connection turned out
// to be closed.
bool CurlConnection::OnCurlSeekCallback(curl_off_t offset, int origin) {
  if (!send_buffer_)
    return false;
  int64_t base_position;
  switch (origin) {
    case SEEK_SET:
      base_position = 0;
      break;
    case SEEK_CUR:
      base_position = static_cast<int64_t>(send_buffer_->GetPosition());
      break;
    case SEEK_END:
      base_position = static_cast<int64_t>(send_buffer_->GetSize());
      break;
    default:
      return false;
  }
  const int64_t target = offset + base_position;
  // Accepts positions 0 to size - 1. With 100 bytes, SEEK_END and -10 give 90, which is allowed,
  // while 100 itself is refused.
  if (target < 0 || target >= static_cast<int64_t>(send_buffer_->GetSize()))
    return false;
  send_buffer_->SetPosition(static_cast<uint64_t>(target));
  return true;
}

// static
int CurlConnection::CurlXferInfoCallback(void* connection, curl_off_t, curl_off_t, curl_off_t,
                                         curl_off_t) {
  auto* self = static_cast<CurlConnection*>(connection);
  if (!self || self->transfer_info_callback_.is_null())
    return 0;
  // A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which is reported as
  // PROTOCOL_ERROR_CANCELLED.
  return self->transfer_info_callback_.Run() ? 1 : 0;
}

// static
size_t CurlConnection::CurlHeaderCallback(char* line, size_t size, size_t count, void* connection) {
  const size_t n = size * count;
  if (connection && line && n > 0)
    static_cast<CurlConnection*>(connection)->OnCurlHeaderCallback(line, n);
  // Reports the line as taken, so a bad header does not stop the transfer here;
  // OnCurlWriteCallback acts on the flags when body data comes.
  return n;
}

void CurlConnection::OnCurlHeaderCallback(const char* data, size_t length) {
  const std::string line(data, length);
  const int64_t code = GetResponseCode();

  // A success code other than 206 means the server ignored the range and sends the whole resource,
  // so the part already stored has to go. With a start of 1000 and 500 bytes expected, the
  // expectation becomes 1500. This runs before the Content-Length check below, which would
  // otherwise compare the full length with 500. Setting the start to 0 keeps the following header
  // lines from repeating it.
  if (download_range_start_ != 0 && code >= 200 && code <= 299 && code != 206) {
    LOG(ERROR) << LogPrefix() << " 带Range头的HTTP请求返回码不是206，必须重新下载！code: " << code
               << " download_range_start: " << download_range_start_;
    if (expected_length_ != 0)
      expected_length_ += download_range_start_;
    download_range_start_ = 0;
    // A null pointer with length 0 tells the interceptor to discard what it has and begin again.
    if (interceptor_enabled_ && !interceptor_.is_null())
      interceptor_.Run(0, false, nullptr, 0);
    else if (receive_buffer_->IsMemoryBuffer())
      receive_buffer_->Clear();  // a memory buffer only moves its read position
    else
      receive_buffer_->SetPosition(0);  // a file buffer is emptied
  }

  // Redirects are not followed, so a redirect is the final answer and its
  // headers are kept like any other.
  std::string value;
  if (FindHeaderValue(line, "Content-Length:", &value)) {
    int64_t length_value = 0;
    if (base::StringToInt64(value, &length_value)) {
      response_content_length_ = length_value;
      // An expected length of 0 means that none was set, and no comparison is made.
      if (expected_length_ != 0 && expected_length_ != length_value) {
        LOG(ERROR) << " Http Resp Header Content-Length与设置值不一致，强制失败! Http Resp Header "
                      "Content-Length: "
                   << length_value << " 设置值: " << expected_length_;
        forced_failure_ = true;
      }
    }
  }
  if (line.size() > 16 && FindHeaderValue(line, "Content-Encoding:", &value)) {
    LOG(ERROR) << " Http Resp Header 设置了Content-Encoding，忽略强制失败的设置! Http Resp Header "
                  "Content-Encoding: "
               << value;
    ignore_forced_failure_ = true;
  }
  if (FindHeaderValue(line, "Content-Range:", &value)) {
    const size_t slash = value.rfind('/');
    if (slash != std::string::npos) {
      const std::string total_text = value.substr(slash + 1);
      const std::string before = value.substr(0, slash);
      const size_t dash = before.rfind('-');
      uint64_t total = 0;
      uint64_t end = 0;
      if (dash != std::string::npos && base::StringToUint64(total_text, &total) &&
          base::StringToUint64(before.substr(dash + 1), &end)) {
        // "bytes 500-999/1000" gives 1000 - 999 = 1, so the range reaches the end; "bytes
        // 0-499/1000" gives 501 and does not. An unknown total, written "*", fails to parse and
        // leaves the flag as it was.
        range_reaches_end_ = (total - end == 1) || total < end;
      }
    }
  }
  raw_response_headers_ += line;
  // The blank line ends a header block; 1xx blocks come before the answer's.
  if ((line == "\r\n" || line == "\n") && code >= 200 && !headers_callback_.is_null())
    headers_callback_.Run(this);
}

// static
int CurlConnection::CurlDebugCallback(CURL*, curl_infotype type, char* text, size_t length,
                                      void* connection) {
  if (!text || length == 0 || !connection)
    return 0;
  std::string message(text, length);
  // Removes the newline that normally ends libcurl's text. A blank header line arrives as CR LF
  // and keeps its CR, which the split in OnCurlDebugCallback then drops.
  if (message.size() > 1)
    message.pop_back();
  static_cast<CurlConnection*>(connection)->OnCurlDebugCallback(type, message);
  return 0;
}

void CurlConnection::OnCurlDebugCallback(curl_infotype type, const std::string& text) {
  if (type == CURLINFO_TEXT) {
    // Over HTTP/2 libcurl tells each request field as text ("h2h3 [name:
    // value]"); any other text may name an address.
    LOG(WARNING) << LogPrefix() << " " << InfoLineForLog(text);
    return;
  }
  // Body and TLS data are left out of the log.
  if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
    return;
  // A sent header block comes in one call, a received one line by line;
  // the blank line after a received head ends its last field.
  HeaderLinesForLog sent_lines;
  // A sent block is complete in one call, so local state will do. Received lines come in separate
  // calls, and the member carries an unfinished field from one to the next.
  HeaderLinesForLog& lines = type == CURLINFO_HEADER_OUT ? sent_lines : received_header_log_;
  const std::vector<std::string> received =
      base::SplitString(text, "\r\n", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  for (const std::string& line : received)
    LogHeaderLines(lines.Next(line));
  if (type == CURLINFO_HEADER_OUT || received.empty())
    LogHeaderLines(lines.Flush());
}

void CurlConnection::LogHeaderLines(const std::vector<std::string>& lines) const {
  for (const std::string& line : lines) {
    // Leading white space marks a folded line; the rest is trimmed.
    std::string logged;
    base::TrimWhitespaceASCII(line, base::TRIM_ALL, &logged);
    if (!logged.empty())
      LOG(WARNING) << LogPrefix() << " " << logged;
  }
}

// static
CURLcode CurlConnection::SslContextCallback(CURL*, void* ssl_context, void*) {
  SSL_CTX* context = static_cast<SSL_CTX*>(ssl_context);
  for (const std::string& pem : GetTrustedRootCertificates()) {
    // Empties OpenSSL's error queue, so an error found further down belongs to this root and not
    // to earlier work on the thread.
    ERR_clear_error();
    int result = 0;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = nullptr;
    if (!bio) {
      LOG(ERROR) << "BIO_new_mem_buf failed!";
      result = CURLE_ABORTED_BY_CALLBACK;
    } else if (!(certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))) {
      LOG(ERROR) << "PEM_read_bio_X509 failed!";
      result = CURLE_ABORTED_BY_CALLBACK;
    } else {
      X509_STORE* store = SSL_CTX_get_cert_store(context);
      if (!store) {
        LOG(ERROR) << "SSL_CTX_get_cert_store failed!";
        result = CURLE_ABORTED_BY_CALLBACK;
      } else if (X509_STORE_add_cert(store, certificate) != 1) {
        const unsigned long error = ERR_peek_last_error();
        if (ERR_GET_LIB(error) == ERR_LIB_X509 &&
            ERR_GET_REASON(error) == X509_R_CERT_ALREADY_IN_HASH_TABLE) {
          // A root already in the store is no failure. The error is cleared so that the check
          // below does not log it.
          ERR_clear_error();
        } else {
          result = CURLE_ABORTED_BY_CALLBACK;
        }
      }
    }
    const unsigned long error = ERR_peek_error();
    if (error != 0) {
      char text[256];
      ERR_error_string_n(error, text, sizeof(text));
      LOG(ERROR) << "add CA failed! " << text;
    }
    // Both calls accept null, so every branch above can share this clean-up. The store holds its
    // own reference to an added certificate.
    X509_free(certificate);
    BIO_free(bio);
    ERR_clear_error();
    // One root that cannot be added fails the whole TLS set-up, because libcurl gives up the
    // connection on any code but CURLE_OK.
    if (result != 0)
      return static_cast<CURLcode>(result);
  }
  return CURLE_OK;
}

}  // namespace network
