// The hand-made HTTP/1.1 client: one request at a time over the
// framework's own non-blocking sockets (net::AsyncSocket for "http",
// net::AsyncSSLSocket for "https"), with the kept socket reused after a
// reply that said "Connection: keep-alive".
//
//   connection->SetUrl("https://cgi.example.test/cgi-bin/x", "");
//   connection->SetPost(true);
//   connection->AddHeader("Connection", "keep-alive");
//   connection->SetRequestBody(new NetWorkMemoryBuffer(body));
//   connection->Start("getx:12", base::Bind(&Pool::OnDone, ...));
//   // OnDone(code, reply): 0 and the raw reply (header block, "\r\n\r\n",
//   // the body with any chunked coding removed), or an error code and "".
//
// Connecting works through an address queue (HTTP DNS answers for the CGI
// host, "default" for the system resolver, configured addresses) and
// starts a further, parallel attempt every 500 ms until one succeeds.
//
// Each read and write waits at most the read/write time-out, and the whole
// exchange at most RequestDeadlineMs of it (request_deadline.h).
//
// A reply ends at its Content-Length, at the last chunk of a chunked body,
// at its header block for a status that has no body, and otherwise when the
// server closes the connection; interim (1xx) answers before it are
// dropped. A header block over kMaxHeaderBytes, or Content-Length fields
// that give no one number of digits (a list may repeat the same number),
// fail the request with PROTOCOL_ERROR_BAD_RESPONSE. A request whose path, header names or
// values hold CR or LF is refused before anything is written
// (PROTOCOL_ERROR_START_FAILED). A failed read or write on a kept socket is
// not reported: the request starts over on a new connection.
//
// Threading: client thread 7 only. Socket completions and timers hold weak
// pointers and do nothing once the connection is gone.

#ifndef NETWORK_HTTP_MOCK_CONNECTION_H_
#define NETWORK_HTTP_MOCK_CONNECTION_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/time/time.h"
#include "common/notification/notification_observer.h"
#include "network/async_socket.h"
#include "network/protocol_error_code.h"

class HttpDnsResolver;
class NotificationRegistrationList;

namespace base {
class OneShotTimer;
}  // namespace base

namespace network {

class NetWorkBuffer;
class NetWorkMemoryBuffer;

// Destination and request line of one request (HTTP/1.1 and HTTP/2).
struct HttpRequestTarget {
  enum Method {
    kPost = 1,
    kGet = 2,
  };

  HttpRequestTarget() { Reset(); }
  void Reset();

  std::string host;
  int32_t port = 0;
  std::string path;
  std::string version;
  // Still to try, front first; "default" lets the socket resolve the host.
  std::vector<std::string> addresses;
  int32_t method = kPost;
  std::string scheme;
};

// The CGI server's host: only requests to it use HTTP DNS answers and the
// connect statistics. A deployment setting, empty until set.
void SetCgiServerHost(const std::string& host);
std::string GetCgiServerHost();

class HttpMockConnection : public content::NotificationObserver,
                           public base::SupportsWeakPtr<HttpMockConnection> {
 public:
  enum PoolState {
    kStateIdle = 1,
    kStateBusy = 2,
  };

  using AbortCallback = base::Callback<bool()>;
  // (download total, download now, received, upload total, sent)
  using ProgressCallback = base::Callback<void(int64_t, int64_t, int64_t, int64_t, int64_t)>;
  using DoneCallback = base::Callback<void(int32_t, const std::string&)>;
  using RunStateCallback = base::Callback<void(int32_t)>;

  // Reads and writes go in chunks of at most this size.
  static constexpr int kChunkSize = 163840;
  static constexpr int kMultiConnectDelayMs = 500;
  // A reply larger than this fails the request.
  static constexpr size_t kMaxResponseBytes = 64u << 20;
  // A header block (or a chunked body's trailer) larger than this is
  // refused, as HTTP/2's header list is.
  static constexpr size_t kMaxHeaderBytes = 64u << 10;

  HttpMockConnection();
  HttpMockConnection(const HttpMockConnection&) = delete;
  HttpMockConnection& operator=(const HttpMockConnection&) = delete;
  ~HttpMockConnection() override;

  // content::NotificationObserver: network changes.
  void Observe(int type,
               const content::NotificationSource& source,
               const content::NotificationDetails& details) override;

  // |host_ip| forces the only address to try (and disables reuse); empty
  // resolves.
  virtual void SetUrl(const std::string& url, const std::string& host_ip);
  virtual void SetPost(bool post);
  virtual void SetHeaders(const std::list<std::pair<std::string, std::string>>& headers);
  virtual void AddHeader(const std::string& name, const std::string& value);
  // Takes ownership.
  virtual void SetRequestBody(NetWorkBuffer* body);
  virtual void SetAbortCallback(const AbortCallback& callback);
  virtual void SetProgressCallback(const ProgressCallback& callback);
  // 0 selects the dynamic time-out.
  virtual void SetRWTimeout(uint64_t milliseconds);
  virtual void SetConnectTimeout(int32_t milliseconds);
  virtual void SetRunStateCallback(const RunStateCallback& callback);

  // Runs the request; |done| runs once when it ends.
  void Start(const std::string& name, const DoneCallback& done);
  // Called by the pool after each request.
  void ResetRequest();
  void ResetTransport();

  int32_t state() const { return state_; }
  void set_state(int32_t state) { state_ = state; }
  const HttpRequestTarget& target() const { return target_; }
  int64_t connect_cost_ms() const { return connect_cost_ms_; }
  int32_t ip_type() const { return ip_type_; }
  const std::string& remote_ip() const { return remote_ip_; }
  int64_t content_length() const { return content_length_; }
  uint64_t request_size() const { return request_size_; }
  bool socket_reused() const { return socket_reused_; }

  // The request's header block, as BuildRequest writes it; empty when a
  // path, header name or value holds CR or LF.
  std::string BuildRequestHead(uint64_t body_size) const;

  // The reply reader without a socket, for the fuzzer: |bytes| arrive as
  // one read would bring them (empty: the peer closed) for a request whose
  // |done| hears the end as Start()'s would. False once the reply ended.
  bool TakeReadForTesting(const std::string& bytes, const DoneCallback& done);

 private:
  struct IoState;

  void ResolveAddresses();
  void Connect();
  void ScheduleMultiSocketTimer();
  void ScheduleConnectTimeoutTimer();
  void ScheduleRWTimeoutTimer();
  std::shared_ptr<net::AsyncSocket> CreateSocket();
  std::vector<std::string> SelectAddress(const std::string& host, uint16_t port);
  static std::vector<std::string> SelectAddressFor(base::WeakPtr<HttpMockConnection> connection,
                                                   const std::string& host,
                                                   uint16_t port);
  void OnConnect(std::weak_ptr<net::AsyncSocket> socket, base::TimeTicks attempt_start, int result);
  bool TriggerMultiConnect();
  void OnMultiConnectTimer();
  void OnConnectTimeout();
  bool BuildRequest();
  bool SendRequest();
  void OnWritten(std::shared_ptr<IoState> io, int chunk_length, int result);
  // True when the loop should write the next chunk.
  bool HandleWritten(int chunk_length, int result);
  void ReceiveResponse();
  void OnRead(std::shared_ptr<IoState> io, scoped_refptr<net::IOBuffer> buffer, int result);
  // True when the loop should read on.
  bool HandleRead(const scoped_refptr<net::IOBuffer>& buffer, int result);
  void OnRWTimeout();
  void OnDeadline();
  bool IsResponseComplete();
  // Decodes the chunked body received so far into |decoded_body_|; true
  // once the last chunk and the trailer are in. Sets |chunk_error_| on a
  // malformed chunk.
  bool DecodeChunks();
  void Finish(int32_t code, const std::string& reply);
  void Retry();
  void OnTlsLog(int severity, const std::string& text);
  void StartSendAndReceive();
  bool IsCgiHost() const;

  // Body length announced by the reply; 0 until read.
  int64_t content_length_ = 0;
  int64_t received_body_ = 0;
  uint64_t request_size_ = 0;
  int64_t sent_bytes_ = 0;
  std::string name_;
  bool error_ = false;
  bool socket_reused_ = false;
  bool keep_alive_ = false;
  int32_t state_ = kStateIdle;
  HttpRequestTarget target_;
  uint64_t rw_timeout_ms_ = 0;
  int64_t connect_timeout_ms_ = 0;
  int64_t connect_cost_ms_ = 0;
  int32_t ip_type_ = 0;
  std::string remote_ip_;
  std::string host_ip_;
  std::unique_ptr<base::OneShotTimer> rw_timer_;
  // The request's overall deadline, from its first write on.
  std::unique_ptr<base::OneShotTimer> deadline_timer_;
  std::unique_ptr<base::OneShotTimer> connect_timer_;
  std::unique_ptr<base::OneShotTimer> multi_socket_timer_;
  std::shared_ptr<net::AsyncSocket> socket_;
  std::vector<std::shared_ptr<net::AsyncSocket>> connecting_sockets_;
  std::unique_ptr<NetWorkBuffer> request_body_;
  std::unique_ptr<NetWorkMemoryBuffer> request_buffer_;
  std::string response_;
  std::map<std::string, std::string> headers_;
  std::unique_ptr<NotificationRegistrationList> registrar_;
  AbortCallback abort_callback_;
  ProgressCallback progress_callback_;
  DoneCallback done_callback_;
  RunStateCallback run_state_callback_;
  int64_t last_alive_time_ = 0;
  base::TimeTicks connect_start_;

  // How the reply's body ends, once its header block is in.
  enum BodyFraming {
    kFramingUnknown = 0,
    kFramingLength,
    kFramingChunked,
    kFramingNone,
    kFramingClose,
  };
  BodyFraming framing_ = kFramingUnknown;
  size_t header_block_length_ = 0;
  // Where the search for the end of the header block (or of the trailer)
  // goes on: each read searches only the bytes it brought.
  size_t head_search_from_ = 0;
  size_t trailer_search_from_ = 0;
  bool head_too_large_ = false;
  // Bytes of interim (1xx) answers dropped from the front of |response_|.
  size_t interim_bytes_ = 0;
  // Chunked replies: the decoded body and where decoding stands.
  std::string decoded_body_;
  size_t chunk_cursor_ = 0;
  bool chunk_error_ = false;
  // The Content-Length fields give no one valid length.
  bool length_error_ = false;
  // The current request has ended: late completions and timers do nothing.
  bool finished_ = false;
};

}  // namespace network

#endif  // NETWORK_HTTP_MOCK_CONNECTION_H_
