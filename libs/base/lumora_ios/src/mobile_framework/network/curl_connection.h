// CurlConnection carries one HTTP or HTTPS request at a time over libcurl's
// multi-socket interface, driven by the IO loop of the current thread: the
// sockets libcurl opens are watched by a SocketWatcher and libcurl's timer
// requests are served by a one-shot timer. A pool (AsyncTaskDispatcher) owns
// it, hands it to one task at a time and resets it afterwards; the multi
// handle keeps one cached connection, which is what carries keep-alive from
// one request to the next.
//
//   connection->InitEasyHandle(task->GetLogText(), /*with_read_callback=*/true);
//   connection->SetUrl("https://cgi.example.test/cgi-bin/x", /*pin_from_http_dns=*/true);
//   connection->SetHeaders({{"Connection", "keep-alive"}});
//   connection->SetPost(true);
//   connection->SetSendBuffer(new network::NetWorkMemoryBuffer(body));
//   connection->Perform(base::Bind(&Owner::OnDone, ...));   // arms the watcher
//   connection->StartTransfer();                             // adds the easy handle
//   ...
//   void OnDone(network::ProtocolErrorCode code) {           // exactly once
//     int64_t status = connection->GetResponseCode();
//     auto headers = connection->ParseResponseHeaders();
//     const std::string& body = connection->GetReceiveBuffer()->GetContent();
//     connection->ResetForReuse();
//   }
//
// Results: 0 when libcurl finished the transfer (any HTTP status: the caller
// judges the status), a libcurl failure mapped by GetCurlErrorCode(), 3 when
// no socket event came within the IO time-out (5000 ms by default), 5 when
// the transfer was aborted by StopWatching(), 2 when libcurl's socket action
// failed fatally, 100 for anything else (for example a body refused because
// its Content-Length differs from the expected length).
//
// TLS peers are always verified (certificate chain and host name against
// libcurl's trust store); EnableSslVerify() adds the built-in roots to that
// store. Redirects are never followed: a 3xx answer is the final answer.
// Verbose libcurl logging is on in debug builds only, and header lines that
// carry secrets (HeadHex, Cookie, Set-Cookie, Authorization,
// Proxy-Authorization) are logged without their values.
//
// Threading: create, use and destroy on one thread with an IO loop (client
// thread 7). libcurl calls back only from inside StartTransfer() and the
// socket and timer events of that thread.

#ifndef NETWORK_CURL_CONNECTION_H_
#define NETWORK_CURL_CONNECTION_H_

#include <curl/curl.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/timer/timer.h"
#include "network/base_connection.h"
#include "network/http_dns_resolver.h"
#include "network/http_log_privacy.h"
#include "network/protocol_error_code.h"

namespace net {
struct ProxyInfo;
}  // namespace net

namespace network {

class CurlHttpForm;
class SocketWatcher;

class CurlConnection final : public BaseConnectionImpl {
 public:
  enum PoolState {
    kPoolStateIdle = 1,
    kPoolStateBusy = 2,
  };
  // Proxy types of SetProxy().
  enum ProxyType {
    kProxyHttp = 1,
    kProxySocks4 = 2,
    kProxySocks5 = 3,
    kProxySocks5RemoteResolve = 4,
  };

  using HeaderList = std::list<std::pair<std::string, std::string>>;
  // (response Content-Length, whole body or last range, data, length);
  // false refuses the data. A call with no data and length 0 tells the
  // owner to start over from byte 0.
  using Interceptor = base::Callback<bool(int64_t, bool, const char*, size_t)>;
  // Told once the headers of the final answer are all in, before its body.
  using HeadersCallback = base::Callback<void(CurlConnection*)>;

  // |index|: position in the pool (for logs); |name|: the pool's name, the
  // first word of every log line; |renew_idle_connection|: a connection idle
  // longer than the https_time_out_second switch reconnects; |owner|: the
  // pool, handed to libcurl as socket data.
  CurlConnection(int32_t index,
                 const std::string& name,
                 bool renew_idle_connection,
                 void* owner);
  CurlConnection(const CurlConnection&) = delete;
  CurlConnection& operator=(const CurlConnection&) = delete;
  ~CurlConnection() override;

  // Prepares a fresh easy handle for the next request. False when no easy
  // handle could be made.
  bool InitEasyHandle(const std::string& task_label, bool with_read_callback);
  // Stores |completion| and arms a new socket watcher with the IO time-out.
  // Does not start the transfer.
  void Perform(const CompletionCallback& completion);
  // Adds the easy handle to the multi handle.
  CURLMcode StartTransfer();
  // Ends the transfer at once through the invalid-socket path; with
  // |stop_first| the socket watch and IO timer stop before.
  void StopWatching(bool stop_first);
  // Ends a transfer still awaiting its completion with
  // PROTOCOL_ERROR_CANCELLED, without driving libcurl further.
  void Cancel();
  // Clears the per-request state so the connection can take the next task.
  void ResetForReuse();

  int64_t GetResponseCode();
  // Every response header line as received, status lines included.
  const std::string& GetResponseHeaders() const { return raw_response_headers_; }
  // (name, value) pairs of the raw headers, in order, status lines left out.
  HeaderList ParseResponseHeaders() const;
  // The same pairs as a log may show them: the raw lines are masked while
  // their folds are still known, then joined. (Masking the joined values
  // would miss a password that folds split inside its user part.)
  HeaderList ParseResponseHeadersForLog() const;

  // Setters: after InitEasyHandle(), before StartTransfer().
  void SetUrl(const std::string& url, bool pin_from_http_dns);
  void SetResolve(const std::string& ip);
  void SetPost(bool post);
  void SetHeaders(const HeaderList& headers);
  void AddHeader(const std::string& name, const std::string& value);
  // Takes ownership; null drops the form.
  void SetHttpForm(CurlHttpForm* form);
  // Types kProxyHttp to kProxySocks5RemoteResolve; any other sets nothing.
  void SetProxy(const net::ProxyInfo& proxy);
  void EnableSslVerify();
  void SetAcceptEncoding(bool enable);
  void SetFreshConnect();
  void SetForbidReuse();
  void SetConnectTimeoutMs(int64_t timeout_ms);
  void SetLowSpeed(int64_t seconds, int64_t bytes_per_second);
  void SetCustomRequest(const std::string& method);
  void SetUserAgent(const std::string& user_agent);
  void SetUserNameAndPassword(const std::string& user_name, const std::string& password);
  void SetUpload(bool upload, int64_t size);
  void UseShareHandle(bool use);
  // Kept by the connection until the next InitEasyHandle(); libcurl hands
  // it back unread.
  void SetPrivate(const std::string& text);
  // The request body as text (copied, kept like the private text).
  void SetPostFields(const std::string& body);
  // Secret: never logged.
  void SetUserNameAndBearer(const std::string& user_name, const std::string& token);
  void SetConnectOnly();
  // TLS when the server offers it.
  void SetUseSsl();
  void SetMailFrom(const std::string& from);
  // Each recipient joins the header list, which becomes the recipient list;
  // the mail is then an upload.
  void SetMailRecipients(const std::vector<std::string>& recipients);

  // Read and written by the pool.
  int32_t pool_state() const { return pool_state_; }
  void set_pool_state(int32_t state) { pool_state_ = state; }
  void set_force_new_connection(bool force) { force_new_connection_ = force; }
  bool force_new_connection() const { return force_new_connection_; }
  int32_t index() const { return index_; }
  const std::string& name() const { return name_; }
  void* owner() const { return owner_; }

  // Set directly by the tasks.
  void set_log_details(bool log_details) { log_details_ = log_details; }
  void set_download_range_start(int64_t start) { download_range_start_ = start; }
  int64_t download_range_start() const { return download_range_start_; }
  void set_expected_length(int64_t length) { expected_length_ = length; }
  int64_t expected_length() const { return expected_length_; }
  void SetInterceptor(const Interceptor& interceptor);
  void SetHeadersCallback(const HeadersCallback& callback) { headers_callback_ = callback; }

  // Read by the dispatcher after the transfer.
  const std::string& remote_ip() const { return remote_ip_; }
  int32_t remote_ip_family() const { return remote_ip_family_; }
  double connect_time_ms() const { return connect_time_ms_; }
  const std::vector<std::string>& request_header_lines() const { return request_header_lines_; }
  int64_t request_content_length() const { return request_content_length_; }
  int64_t response_content_length() const { return response_content_length_; }
  int64_t bytes_received() const { return bytes_received_; }
  int64_t bytes_sent() const { return bytes_sent_; }
  int32_t curl_code() const { return curl_code_; }
  const std::string& url() const { return url_; }

  // The ProtocolErrorCode of a libcurl result.
  static ProtocolErrorCode GetCurlErrorCode(CURLcode code);

  // Tests trust their own authority in place of the built-in roots
  // (EnableSslVerify() then adds |pems|); null restores the built-in roots.
  // The texts must outlive their use.
  static void SetTrustedRootsForTesting(const std::vector<std::string>* pems);
  // Serves libcurl's timer at once, as the timer task would.
  void FireCurlTimerForTesting() { TimerCallback(0); }
  // One response header line as libcurl hands it over ("\r\n" included),
  // for the fuzzer.
  void TakeHeaderLineForTesting(const std::string& line) {
    OnCurlHeaderCallback(line.data(), line.size());
  }
  // One text line of libcurl's account of the transfer, as its debug
  // callback hands it over.
  void TakeDebugTextForTesting(const std::string& text) { OnCurlDebugCallback(CURLINFO_TEXT, text); }
  // Connections constructed and not yet deleted, in the whole process.
  static int64_t LiveCountForTesting();
  // Tests whose peers run on a loaded machine: no connect or I/O time-out
  // of any connection in the process is shorter than |floor_ms| (so a slow
  // peer's TLS handshake does not pass for a dead route). Set before the
  // transfers start; 0 gives every connection its own limits again.
  static void SetTimeoutFloorForTesting(int64_t floor_ms);

 private:
  // libcurl's callbacks.
  static int CurlSocketCallback(CURL* easy, curl_socket_t fd, int what, void* connection,
                                void* socket_data);
  static int CurlTimerCallback(CURLM* multi, long timeout_ms, void* connection);
  static size_t CurlWriteCallback(char* data, size_t size, size_t count, void* connection);
  static size_t CurlReadCallback(char* destination, size_t size, size_t count, void* connection);
  static int CurlSeekCallback(void* connection, curl_off_t offset, int origin);
  static size_t CurlHeaderCallback(char* line, size_t size, size_t count, void* connection);
  static int CurlXferInfoCallback(void* connection, curl_off_t download_total,
                                  curl_off_t downloaded, curl_off_t upload_total,
                                  curl_off_t uploaded);
  static int CurlDebugCallback(CURL* easy, curl_infotype type, char* text, size_t length,
                               void* connection);
  static CURLcode SslContextCallback(CURL* easy, void* ssl_context, void* connection);

  void OnCurlTimerCallback(long timeout_ms);
  void TimerCallback(long timeout_ms);
  void HandleSocketCallback(curl_socket_t fd, int what, void* socket_data);
  void SocketCallback(int what, curl_socket_t fd);
  void SocketEventCallback(int fd, int event);
  void OnSocketEvent(int fd, int event);
  int CheckSocketCompleted(int fd, int event);
  int ReadCurlMultiInfo();
  void RemoveEasyHandle(const char* failure_text);
  void StopWatcher();
  void Complete(int code);
  bool OnCurlWriteCallback(const char* data, size_t length);
  bool OnCurlSeekCallback(curl_off_t offset, int origin);
  void OnCurlHeaderCallback(const char* line, size_t length);
  void OnCurlDebugCallback(curl_infotype type, const std::string& text);
  void AppendHeader(const std::string& name, const std::string& value);
  void AppendResolve(const std::string& host_port, const std::string& ip);
  // Remembers the first failed option as the set-up's curl result.
  template <typename T>
  void SetOption(CURLoption option, T value);
  std::string LogPrefix() const;
  // Masked header lines, each as one log line.
  void LogHeaderLines(const std::vector<std::string>& lines) const;

  int32_t index_;
  std::string name_;
  std::string task_label_;
  std::string url_;
  std::string host_;
  int32_t port_ = 0;
  bool log_details_ = false;
  int64_t response_content_length_ = 0;
  int64_t bytes_received_ = 0;
  int64_t request_content_length_ = 0;
  int64_t bytes_sent_ = 0;
  int64_t download_range_start_ = 0;
  int64_t expected_length_ = 0;
  bool ignore_forced_failure_ = false;
  bool forced_failure_ = false;
  int32_t curl_code_ = 0;
  curl_slist* header_list_ = nullptr;
  curl_slist* resolve_list_ = nullptr;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  int32_t pool_state_ = kPoolStateIdle;
  std::unique_ptr<CurlHttpForm> form_;
  // What libcurl points into (SetPrivate, SetPostFields).
  std::string private_text_;
  std::string post_fields_;
  // The body is the post fields, not the send buffer.
  bool has_post_fields_ = false;
  bool force_new_connection_ = false;
  bool renew_idle_connection_;
  scoped_refptr<SocketWatcher> socket_watcher_;
  base::OneShotTimer curl_timer_;
  std::vector<std::string> request_header_lines_;
  void* owner_;
  std::string raw_response_headers_;
  // libcurl tells the received header lines one at a time: a folded line
  // is logged as part of the field before it, and a field waits for the
  // line after it.
  HeaderLinesForLog received_header_log_;
  time_t last_activity_ = 0;
  bool interceptor_enabled_ = false;
  Interceptor interceptor_;
  HeadersCallback headers_callback_;
  bool range_reaches_end_ = true;
  int32_t remote_ip_family_ = 0;
  std::string remote_ip_;
  double connect_time_ms_ = 0;
  bool post_ = false;
  // Between Perform() and the completion of that request.
  bool awaiting_completion_ = false;
  // The easy handle is in the multi handle.
  bool attached_ = false;

  base::WeakPtrFactory<CurlConnection> weak_factory_{this};
};

}  // namespace network

#endif  // NETWORK_CURL_CONNECTION_H_
