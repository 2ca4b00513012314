/*
 * Gives a task its empty buffers, splits its URL for the connection, and wipes the results of one
 * attempt so that the same request can be sent again.
 */
#include "protocol/http2/http2_task.h"

#include "common/utility/url_util.h"

namespace http2 {

Http2Task::Http2Task()
    : response_body(new network::NetWorkMemoryBuffer(std::string())),
      send_buffer(new network::NetWorkMemoryBuffer(std::string())) {}

Http2Task::~Http2Task() = default;

void Http2Task::ParseUrl() {
  ::ParseUrl(url, host, port, scheme, path);
  // HTTP/2 does not allow an empty :path for http and https URLs.
  if (path.empty())
    path = "/";
}

void Http2Task::ResetForResend() {
  response_body.reset(new network::NetWorkMemoryBuffer(std::string()));
  send_buffer.reset(new network::NetWorkMemoryBuffer(std::string()));
  io_timeout_ms = 0;
  status = 0;
  stream_id = 0;
  connect_ms = 0;
  ip_type = 0;
  for (int64_t& counter : counters)
    counter = 0;
  remote_ip.clear();
  response_headers.clear();
  response_header_bytes = 0;
  // A memory body is rebuilt from its content as a new buffer; a body of another kind stays the
  // same object.
  if (request_body && request_body->IsMemoryBuffer())
    request_body.reset(new network::NetWorkMemoryBuffer(request_body->GetContent()));
}

}  // namespace http2
