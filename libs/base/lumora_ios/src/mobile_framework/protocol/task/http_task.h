// HttpTask: a protocol task for an ordinary HTTP request that is not a
// framework CGI: a URL, optional headers, cookie, user agent, content type,
// a body or multipart form, an optional pinned IP and proxy. The owner
// fills the request fields, hands the task to a dispatcher on client
// thread 7 and hears the result on the thread that created the task,
// through a one-shot result callback; received data can also be streamed
// to a data callback.
//
//   scoped_refptr<HttpTask> task = new HttpTask("httpdns_query");
//   task->url = "https://dns.example.test/d?dn=host";
//   task->is_get = 1;
//   task->result_callback = base::Bind(&Backend::OnAnswer, weak_this);
//   backend->DoTask(task.get());   // on thread 7; OnAnswer runs here, once
//
// Without headers of its own the task sends "Expect" (empty: no
// 100-continue), "Connection: keep-alive", then Cookie, User-Agent and
// Content-Type when set; a caller that sets any header sends only its own.
// A status outside 200 to 299 is reported as code 10 whatever route
// carried the request.
//
// Threading: created on a thread with a message loop (its task runner is
// kept); configured and answered on client thread 7; callbacks run on the
// creating thread.

#ifndef PROTOCOL_TASK_HTTP_TASK_H_
#define PROTOCOL_TASK_HTTP_TASK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "network/proxy_info.h"
#include "protocol/task/protocol_task.h"

namespace network {
class CurlHttpForm;
}  // namespace network

class HttpTask : public ProtocolTask {
 public:
  // (offset or content length, whole-or-last flag, chunk).
  using DataCallback = base::Callback<void(int64_t, bool, std::shared_ptr<std::string>)>;
  using ResultCallback =
      base::Callback<void(network::ProtocolErrorCode, const HeaderList&, const std::string&)>;

  // Larger bodies never travel over HTTP/2 or the long connection.
  static constexpr size_t kMaxFastChannelBody = 256000;

  explicit HttpTask(const std::string& name);

  // ProtocolTask:
  uint64_t GetUin() override;
  std::string GetRequestBody() override;
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  // The hand-made route carries in-memory bodies only; a form goes by
  // libcurl.
  void ConfigTaskAndConnection(network::HttpMockConnection* connection) override;
  void ConfigHttp2Task(http2::Http2Task* task) override;
  bool CanUseHttp2() override;
  bool CanUseLongConnection() override;
  int OnResponse(network::ProtocolErrorCode error_code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  void DoCommand() override;
  void DoCallback(bool success) override;

  virtual HeaderList CreateHttpHeaders();
  // Streams a chunk to the data callback on the creating thread. No data
  // with offset and length 0 means the transfer starts over.
  virtual bool OnDataCallback(int64_t offset, bool flag, const char* data, size_t length);

  // The request, filled by the owner before dispatch.
  int32_t result_code = 0;
  int32_t status = 0;
  std::string cookie;
  std::string user_agent;
  std::string content_type;
  std::string url;
  std::string host_ip;
  int32_t is_get = 0;
  std::unique_ptr<net::ProxyInfo> proxy;
  std::unique_ptr<network::CurlHttpForm> form;
  std::string body;
  HeaderList request_headers;
  HeaderList response_headers;
  std::string response_body;
  bool allow_long_connection = false;
  bool allow_http2 = false;
  bool allow_http_mock = true;
  uint64_t uin = 0;
  DataCallback data_callback;
  ResultCallback result_callback;
  scoped_refptr<base::SingleThreadTaskRunner> task_runner;

 protected:
  ~HttpTask() override;

 private:
  // True when |host_ip| can be reached from this machine's IP stack.
  bool HasValidPin();
};

#endif  // PROTOCOL_TASK_HTTP_TASK_H_
