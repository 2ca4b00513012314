// libFuzzer target: any bytes as a server's answer to the hand-made
// HTTP/1.1 connection, read as its socket reads them, then split by the
// pool as it splits a finished reply. The first input byte gives the size
// of each read: its low 7 bits plus one, times 64 when the top bit is set;
// the rest arrives in reads of that size, then the peer closes.
//
// An answer that says how long its body is must never hand over more than
// that body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "network/http_mock_connection.h"
#include "protocol/task/http_mock_dispatcher.h"

namespace {

struct Reply {
  bool done = false;
  int32_t code = -1;
  std::string bytes;

  void OnDone(int32_t result, const std::string& reply) {
    if (done)
      abort();  // a request hears one answer
    done = true;
    code = result;
    bytes = reply;
  }
};

// The Content-Length the final answer announces when it is the body's
// framing (no chunked coding); -1 otherwise.
int64_t AnnouncedLength(const ProtocolTask::HeaderList& headers) {
  int64_t length = -1;
  for (const auto& header : headers) {
    const std::string name = base::ToLowerASCII(header.first);
    if (name == "transfer-encoding")
      return -1;
    if (name != "content-length")
      continue;
    std::string value;
    base::TrimWhitespaceASCII(header.second, base::TRIM_ALL, &value);
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    length = std::strtoll(value.c_str(), nullptr, 10);
  }
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static network::HttpMockDispatcher* const pool = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    auto* made = new network::HttpMockDispatcher("fuzz", 1);
    made->AddRef();  // kept for the process
    return made;
  }();
  if (size == 0)
    return 0;
  const size_t piece = ((data[0] & 0x7f) + 1u) * ((data[0] & 0x80) ? 64u : 1u);
  const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

  Reply reply;
  const network::HttpMockConnection::DoneCallback done =
      base::Bind(&Reply::OnDone, base::Unretained(&reply));
  network::HttpMockConnection connection;
  bool reading = true;
  for (size_t at = 0; reading && at < answer.size(); at += piece)
    reading = connection.TakeReadForTesting(answer.substr(at, piece), done);
  if (reading)
    connection.TakeReadForTesting(std::string(), done);
  if (!reply.done)
    abort();  // every answer ends, at the latest with the close
  if (reply.code != network::PROTOCOL_ERROR_OK)
    return 0;

  ProtocolTask::HeaderList headers;
  std::string body;
  int64_t status = 0;
  pool->ParseResponse(reply.bytes, &headers, &body, &status);
  const int64_t announced = AnnouncedLength(headers);
  if (announced >= 0 && static_cast<int64_t>(body.size()) > announced)
    abort();
  return 0;
}
