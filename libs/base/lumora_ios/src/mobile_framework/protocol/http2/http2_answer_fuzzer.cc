// libFuzzer target: a server's HTTP/2 bytes through the connection's
// nghttp2 session and its answer callbacks (frames, header fields, body
// chunks, stream ends), for two requests in flight on streams 1 and 3.
//
// The first input byte chooses the mode. Odd: the rest is what the server
// sends, in reads of 1 to 128 bytes (the byte's upper bits). Even: the rest
// is a run of records, each a type byte, a 2-byte big-endian length and its
// payload, which the target frames after the server's SETTINGS, one read
// per record:
//   type & 3 == 0  HEADERS: the payload's "name: value" lines, HPACK-coded
//   type & 3 == 1  DATA: the payload
//   type & 3 == 2  a frame of payload[0] type, payload[1] flags, the rest
//                  its payload, on stream 0 unless bit 2 or 3 picks one
//   type & 3 == 3  the payload as it is
// Bit 2 ends the stream (HEADERS, DATA); bit 3 picks stream 3 instead of 1.

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "network/network_buffer.h"
#include "protocol/http2/http2_connection.h"
#include "protocol/http2/http2_task.h"

namespace {

struct Outcome {
  int answers = 0;

  void OnDone(int32_t, http2::Http2Task* task) {
    ++answers;
    // What the connection hands over stays within its bounds.
    if (task->response_body->GetSize() > http2::Http2Connection::kMaxResponseBytes)
      abort();
  }
};

void AppendFrameHead(size_t length, uint8_t type, uint8_t flags, uint32_t stream, std::string* out) {
  out->push_back(static_cast<char>(length >> 16));
  out->push_back(static_cast<char>(length >> 8));
  out->push_back(static_cast<char>(length));
  out->push_back(static_cast<char>(type));
  out->push_back(static_cast<char>(flags));
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((stream >> shift) & 0xff));
}

// The header fields of "name: value" lines, HPACK-coded; empty when the
// coder refuses them.
std::string CodeHeaderBlock(nghttp2_hd_deflater* deflater, const std::string& lines) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos)
      end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    // The colon of a pseudo-header's name is part of the name.
    const size_t colon = line.find(": ", line.empty() || line[0] != ':' ? 0 : 1);
    if (colon == std::string::npos)
      continue;
    names.push_back(line.substr(0, colon));
    values.push_back(line.substr(colon + 2));
  }
  std::vector<nghttp2_nv> fields;
  for (size_t i = 0; i < names.size(); ++i) {
    nghttp2_nv nv;
    nv.name = reinterpret_cast<uint8_t*>(&names[i][0]);
    nv.namelen = names[i].size();
    nv.value = reinterpret_cast<uint8_t*>(&values[i][0]);
    nv.valuelen = values[i].size();
    nv.flags = NGHTTP2_NV_FLAG_NONE;
    fields.push_back(nv);
  }
  std::string block(nghttp2_hd_deflate_bound(deflater, fields.data(), fields.size()), '\0');
  const ssize_t length = nghttp2_hd_deflate_hd(deflater, reinterpret_cast<uint8_t*>(&block[0]),
                                               block.size(), fields.data(), fields.size());
  if (length < 0)
    return std::string();
  block.resize(static_cast<size_t>(length));
  return block;
}

// The reads the structured mode's records make.
std::vector<std::string> FrameRecords(const uint8_t* data, size_t size) {
  std::vector<std::string> reads;
  std::string settings;
  AppendFrameHead(0, NGHTTP2_SETTINGS, NGHTTP2_FLAG_NONE, 0, &settings);
  reads.push_back(settings);
  nghttp2_hd_deflater* deflater = nullptr;
  if (nghttp2_hd_deflate_new(&deflater, 4096) != 0)
    return reads;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t type = data[at];
    const size_t length = std::min<size_t>((size_t{data[at + 1]} << 8) | data[at + 2], size - at - 3);
    const std::string payload(reinterpret_cast<const char*>(data) + at + 3, length);
    at += 3 + length;
    const uint32_t stream = (type & 8) ? 3 : 1;
    const uint8_t end_stream = (type & 4) ? NGHTTP2_FLAG_END_STREAM : 0;
    std::string frame;
    switch (type & 3) {
      case 0: {
        const std::string block = CodeHeaderBlock(deflater, payload);
        AppendFrameHead(block.size(), NGHTTP2_HEADERS, NGHTTP2_FLAG_END_HEADERS | end_stream,
                        stream, &frame);
        frame += block;
        break;
      }
      case 1:
        AppendFrameHead(payload.size(), NGHTTP2_DATA, end_stream, stream, &frame);
        frame += payload;
        break;
      case 2:
        if (payload.size() < 2)
          continue;
        AppendFrameHead(payload.size() - 2, static_cast<uint8_t>(payload[0]),
                        static_cast<uint8_t>(payload[1]), (type & 12) ? stream : 0, &frame);
        frame += payload.substr(2);
        break;
      default:
        frame = payload;
        break;
    }
    reads.push_back(frame);
  }
  nghttp2_hd_deflate_del(deflater);
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  std::vector<std::string> reads;
  if (data[0] & 1) {
    const size_t piece = (data[0] >> 1) + 1u;
    for (size_t at = 1; at < size; at += piece)
      reads.emplace_back(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
  } else {
    reads = FrameRecords(data + 1, size - 1);
  }

  // Time-outs the connection arms die with the loop.
  base::MessageLoopForIO loop;
  Outcome outcome;
  {
    http2::Http2Connection connection;
    for (int i = 0; i < 2; ++i) {
      scoped_refptr<http2::Http2Task> task = new http2::Http2Task();
      task->label = "fuzz";
      task->url = "https://cgi.example.test/cgi-bin/x";
      task->method = http2::Http2Task::kMethodPost;
      task->request_body.reset(new network::NetWorkMemoryBuffer(std::string("request")));
      task->completion = base::Bind(&Outcome::OnDone, base::Unretained(&outcome));
      if (!connection.OpenStreamForTesting(task))
        abort();
    }
    for (const std::string& bytes : reads) {
      if (!connection.ReceiveForTesting(bytes))
        break;
    }
    base::RunLoop().RunUntilIdle();
  }
  // Each request hears one answer, at the latest when the connection goes.
  if (outcome.answers != 2)
    abort();
  return 0;
}
