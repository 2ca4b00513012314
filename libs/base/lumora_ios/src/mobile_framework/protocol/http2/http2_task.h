// Http2Task: one request and its response on the HTTP/2 connection. The
// protocol task fills the request (url, headers, method, body, time-out,
// cancel check); the connection splits the URL, sends the request on a
// stream of its own and fills status, headers, body, counters and the
// connection facts before it runs |completion| once.
//
//   scoped_refptr<http2::Http2Task> task = new http2::Http2Task();
//   task->url = "https://cgi.example.test/cgi-bin/ping";
//   task->method = http2::Http2Task::kMethodPost;
//   task->request_body.reset(new network::NetWorkMemoryBuffer(body));
//   task->completion = base::Bind(&Owner::OnDone, weak_this);
//   connection->ExecuteTask(task);
//
// Threading: filled on any thread, used by the connection on client
// thread 7 only; the reference count is atomic.

#ifndef PROTOCOL_HTTP2_HTTP2_TASK_H_
#define PROTOCOL_HTTP2_HTTP2_TASK_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "network/network_buffer.h"

namespace http2 {

class Http2Task : public base::RefCountedThreadSafe<Http2Task> {
 public:
  using HeaderList = std::list<std::pair<std::string, std::string>>;
  // (result code, the task).
  using CompletionCallback = base::Callback<void(int32_t, Http2Task*)>;
  using CancelCheck = base::Callback<bool()>;
  // (0, download total, download now, upload total, upload now).
  using ProgressCallback = base::Callback<void(int64_t, int64_t, int64_t, int64_t, int64_t)>;
  using RunStateCallback = base::Callback<void(int)>;

  static constexpr int32_t kMethodPost = 2;

  // Indexes into |counters|.
  enum Counter {
    kReceivedBytes = 0,  // response body bytes received
    kContentLength = 1,  // from the response's content-length
    kSentBytes = 2,      // request bytes written to the socket
    kRequestBytes = 3,   // request bytes the session produced
    kLastTransfer = 4,   // seconds since the epoch of the last transfer
    kCounterCount = 5,
  };

  Http2Task();
  Http2Task(const Http2Task&) = delete;
  Http2Task& operator=(const Http2Task&) = delete;

  // host, port, scheme and path from |url|.
  void ParseUrl();
  // Clears everything a previous attempt left, keeping the request.
  void ResetForResend();

  std::string label;
  int32_t io_timeout_ms = 0;
  CompletionCallback completion;
  CancelCheck cancel_check;
  // Whose close ends it, its sender's or its account's
  // (Http2Connection::TakeTasksOf); only compared.
  const void* sender = nullptr;
  const void* account = nullptr;
  ProgressCallback progress;
  RunStateCallback run_state;
  int64_t counters[kCounterCount] = {0, 0, 0, 0, 0};

  std::string url;
  std::string host;
  int port = 0;
  std::string scheme;
  std::string path;
  HeaderList request_headers;
  int32_t method = 0;
  std::unique_ptr<network::NetWorkBuffer> request_body;

  int32_t status = 0;
  HeaderList response_headers;
  // The size of |response_headers| as HTTP/2 counts a header list.
  int64_t response_header_bytes = 0;
  std::unique_ptr<network::NetWorkMemoryBuffer> response_body;
  int64_t stream_id = 0;
  // The request bytes as the session framed them, written in chunks.
  std::unique_ptr<network::NetWorkMemoryBuffer> send_buffer;
  int64_t connect_ms = 0;
  int32_t ip_type = 0;
  std::string remote_ip;

 protected:
  friend class base::RefCountedThreadSafe<Http2Task>;
  virtual ~Http2Task();
};

}  // namespace http2

#endif  // PROTOCOL_HTTP2_HTTP2_TASK_H_
