#include "protocol/task/http_task.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/threading/thread_task_runner_handle.h"
#include "network/DetectLocalIPStack.h"
#include "network/curl_connection.h"
#include "network/curl_http_form.h"
#include "network/http_mock_connection.h"
#include "network/network_buffer.h"
#include "protocol/http2/http2_task.h"

namespace {

bool HasHeader(const ProtocolTask::HeaderList& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (base::EqualsCaseInsensitiveASCII(header.first, name))
      return true;
  }
  return false;
}

void RunResult(const HttpTask::ResultCallback& callback,
               network::ProtocolErrorCode code,
               const ProtocolTask::HeaderList& headers,
               const std::string& body) {
  callback.Run(code, headers, body);
}

}  // namespace

constexpr size_t HttpTask::kMaxFastChannelBody;

HttpTask::HttpTask(const std::string& name)
    : ProtocolTask(name),
      task_runner(base::ThreadTaskRunnerHandle::IsSet() ? base::ThreadTaskRunnerHandle::Get()
                                                        : nullptr) {
  set_start_ticks(base::TimeTicks::Now());
  set_use_body_reader(false);
}

HttpTask::~HttpTask() = default;

uint64_t HttpTask::GetUin() {
  return uin;
}

std::string HttpTask::GetRequestBody() {
  return body;
}

std::string HttpTask::CreateUrl() {
  return std::string();
}

bool HttpTask::CanUseHttp2() {
  return allow_http2 && base::StartsWith(url, "https://", base::CompareCase::SENSITIVE) &&
         body.size() <= kMaxFastChannelBody;
}

bool HttpTask::CanUseLongConnection() {
  return allow_long_connection && body.size() <= kMaxFastChannelBody && uin != 0;
}

ProtocolTask::HeaderList HttpTask::CreateHttpHeaders() {
  if (request_headers.empty()) {
    request_headers.emplace_back("Expect", "");
    request_headers.emplace_back("Connection", "keep-alive");
    if (!cookie.empty())
      request_headers.emplace_back("Cookie", cookie);
    if (!user_agent.empty())
      request_headers.emplace_back("User-Agent", user_agent);
    if (!content_type.empty())
      request_headers.emplace_back("Content-Type", content_type);
  }
  return request_headers;
}

bool HttpTask::HasValidPin() {
  if (host_ip.empty())
    return false;
  const int family = GetIPType(host_ip);
  const int stack = DetectLocalIPStack();
  const bool valid = family != EIPType_Unknown &&
                     !(family == EIPType_IPv4 && stack == ELocalIPStack_IPv6) &&
                     !(family == EIPType_IPv6 && stack == ELocalIPStack_IPv4);
  if (!valid)
    LOG(ERROR) << "Invalid host ip! ip: " << host_ip << " local_ip_stack: " << stack;
  return valid;
}

void HttpTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  if (HasValidPin()) {
    connection->SetUrl(url, /*pin_from_http_dns=*/false);
    connection->SetResolve(host_ip);
  } else {
    connection->SetUrl(url, /*pin_from_http_dns=*/true);
  }
  connection->SetHeaders(CreateHttpHeaders());
  connection->SetPost(is_get == 0);
  if (!data_callback.is_null()) {
    connection->SetInterceptor(
        base::Bind(&HttpTask::OnDataCallback, scoped_refptr<HttpTask>(this)));
  }
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetIOTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  if (form) {
    connection->SetHttpForm(form.release());
  } else if (!body.empty()) {
    if (!HasHeader(request_headers, "Content-Length"))
      connection->AddHeader("Content-Length", std::to_string(body.size()));
    connection->SetSendBuffer(new network::NetWorkMemoryBuffer(body));
  }
  if (proxy && proxy->type != 0 && !proxy->host.empty())
    connection->SetProxy(*proxy);
}

void HttpTask::ConfigTaskAndConnection(network::HttpMockConnection* connection) {
  connection->SetUrl(url, HasValidPin() ? host_ip : std::string());
  connection->SetHeaders(CreateHttpHeaders());
  connection->SetPost(is_get == 0);
  connection->SetAbortCallback(base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetRWTimeout(static_cast<uint64_t>(io_timeout() > 0 ? io_timeout() : 0));
  if (!body.empty())
    connection->SetRequestBody(new network::NetWorkMemoryBuffer(body));
}

void HttpTask::ConfigHttp2Task(http2::Http2Task* task) {
  task->url = url;
  const HeaderList headers = CreateHttpHeaders();
  task->request_headers.assign(headers.begin(), headers.end());
  if (!body.empty() && !HasHeader(headers, "Content-Length"))
    task->request_headers.emplace_back("Content-Length", std::to_string(body.size()));
  task->method = is_get == 0 ? http2::Http2Task::kMethodPost : 0;
  task->request_body.reset(new network::NetWorkMemoryBuffer(body));
  task->cancel_check = base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this));
  task->io_timeout_ms = io_timeout() > 0 ? io_timeout() : 0;
}

int HttpTask::OnResponse(network::ProtocolErrorCode error_code,
                         const HeaderList& headers,
                         const std::string& response,
                         int64_t extra) {
  // A route that hands over a finished transfer with a failed status still
  // reports it as a failure.
  if (error_code == network::PROTOCOL_ERROR_OK && extra != 0)
    error_code = network::HttpStatusErrorCode(extra);
  if (error_code != network::PROTOCOL_ERROR_OK) {
    LOG(ERROR) << "HttpTask OnResponse Error! " << GetLogText() << " pec: " << error_code;
    set_state(STATE_FAILED);
  }
  result_code = error_code;
  status = static_cast<int32_t>(extra);
  if (&headers != &response_headers)
    response_headers = headers;
  response_body = response;
  if (error_code == network::PROTOCOL_ERROR_OK)
    set_state(STATE_SUCCEEDED);
  Process();
  return 0;
}

void HttpTask::DoCommand() {
  if (NeedAuth() && !auth_callback().is_null())
    auth_callback().Run();
}

void HttpTask::DoCallback(bool) {
  if (result_callback.is_null())
    return;
  ResultCallback callback = result_callback;
  result_callback.Reset();
  const network::ProtocolErrorCode code = static_cast<network::ProtocolErrorCode>(result_code);
  if (!task_runner || task_runner->BelongsToCurrentThread()) {
    callback.Run(code, response_headers, response_body);
    return;
  }
  task_runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("DoCallback"),
                        base::Bind(&RunResult, callback, code, response_headers, response_body));
}

bool HttpTask::OnDataCallback(int64_t offset, bool flag, const char* data, size_t length) {
  if (!data && offset == 0 && length == 0) {
    LOG(ERROR) << "HttpTask OnDataCallback error! Should clear local file! " << GetLogText();
    return true;
  }
  if (data_callback.is_null())
    return true;
  auto chunk = std::make_shared<std::string>(data ? std::string(data, length) : std::string());
  if (!task_runner || task_runner->BelongsToCurrentThread()) {
    data_callback.Run(offset, flag, chunk);
  } else {
    task_runner->PostTask(FROM_HERE_WITH_EXPLICIT_FUNCTION("OnDataCallback"),
                          base::Bind(data_callback, offset, flag, chunk));
  }
  return true;
}
