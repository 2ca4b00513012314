// libFuzzer target: any bytes as a server's answer to the hand-made
// HTTP/1.1 connection, read as its socket reads them, then split by the
// pool as it splits a finished reply. The first input byte gives the size
// of each read: its low 7 bits plus one, times 64 when the top bit is set;
// the rest arrives in reads of that size, then the peer closes.
//
// An answer that says how long its body is must never hand over more than
// that body, and one whose Content-Length fields give no one valid number
// is never passed on, unless the chunked coding frames its body.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_split.h"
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

// What the final answer's Content-Length fields announce when they are the
// body's framing (a status with a body, not chunked): kNoClaim
// when they are not, kInvalid when they give no one number of digits
// (every field and list member the same), else that number.
constexpr int64_t kNoClaim = -1;
constexpr int64_t kInvalid = -2;

// The status of the reply's first line when it reads plainly as one
// ("HTTP/x 200 ..."); 0 otherwise, and the oracle then claims nothing.
int PlainStatus(const std::string& reply) {
  const std::string first = reply.substr(0, reply.find_first_of("\r\n"));
  if (!base::StartsWith(first, "HTTP/", base::CompareCase::INSENSITIVE_ASCII))
    return 0;
  const size_t space = first.find(' ');
  if (space == std::string::npos || first.size() < space + 4)
    return 0;
  const std::string code = first.substr(space + 1, 3);
  if (code.find_first_not_of("0123456789") != std::string::npos ||
      (first.size() > space + 4 && first[space + 4] != ' '))
    return 0;
  return std::atoi(code.c_str());
}

int64_t AnnouncedLength(const std::string& reply, const ProtocolTask::HeaderList& headers) {
  const int status = PlainStatus(reply);
  if (status < 200 || status == 204 || status == 304)
    return kNoClaim;
  // The chunked coding frames the body wherever its field stands, before or
  // after the lengths: they claim nothing then. Any other coding leaves the
  // framing to the lengths.
  for (const auto& header : headers) {
    if (base::ToLowerASCII(header.first) == "transfer-encoding" &&
        base::ToLowerASCII(header.second).find("chunked") != std::string::npos)
      return kNoClaim;
  }
  int64_t length = kNoClaim;
  for (const auto& header : headers) {
    if (base::ToLowerASCII(header.first) != "content-length")
      continue;
    for (const std::string& member :
         base::SplitString(header.second, ",", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL)) {
      std::string value;
      base::TrimString(member, " \t", &value);
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return kInvalid;
      value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
      if (value.size() > 12)
        return kInvalid;  // no answer this long fits the reply's bound
      const int64_t number = std::strtoll(value.c_str(), nullptr, 10);
      if (length != kNoClaim && number != length)
        return kInvalid;
      length = number;
    }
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
  const int64_t announced = AnnouncedLength(reply.bytes, headers);
  if (announced == kInvalid)
    abort();  // a body whose end is unknown was passed on
  if (announced >= 0 && static_cast<int64_t>(body.size()) > announced)
    abort();
  return 0;
}
