/*
 * Writes and reads length-prefixed big-endian frames. On writing, the packet derives its header
 * fields from the body and appends both to the caller's buffer, or restores that buffer's length
 * on failure. On reading, the raw bytes are lent to a temporary buffer and CheckFrame judges the
 * lengths, so that only a complete frame is decoded. The header is decoded before the body, whose
 * position and size come from it.
 */
#include "logic/voiptalk/voipsdk/protocol/helper/voip_tcp_serialization.h"

#include <climits>

#include "base/logging.h"
#include "common/buffer/hi_buffer.h"

namespace {

void PutBigEndian16(uint16_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBigEndian32(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint16_t GetBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more shifted by
// 24 would not fit.
uint32_t GetBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Lends the caller's bytes to a buffer for the length of one read and takes
// them back, so the buffer never frees them.
class ScopedLentBytes final {
 public:
  ScopedLentBytes(HIBuffer* buffer, const unsigned char* data, int length)
      : buffer_(buffer) {
    // The buffer only reads through the pointer.
    attached_ = buffer_->Attach(const_cast<unsigned char*>(data), length);
  }
  ~ScopedLentBytes() {
    if (attached_) {
      int length = 0;
      buffer_->Detach(&length);
    }
  }
  ScopedLentBytes(const ScopedLentBytes&) = delete;
  ScopedLentBytes& operator=(const ScopedLentBytes&) = delete;

  bool attached() const { return attached_; }

 private:
  HIBuffer* buffer_;
  bool attached_ = false;
};

}  // namespace

VOIPTcpPacket::VOIPTcpPacket() = default;
VOIPTcpPacket::~VOIPTcpPacket() = default;

std::string VOIPTcpPacket::getBody() const {
  return body;
}

void VOIPTcpPacket::setBody(const std::string& new_body) {
  body = new_body;
}

VOIPTcpSessionPacket::VOIPTcpSessionPacket() = default;
VOIPTcpSessionPacket::~VOIPTcpSessionPacket() = default;

int VOIPTcpSessionPacket::serialize(HIBuffer& out) {
  // HIBuffer sizes are signed 32-bit; the frame must fit in one.
  if (body.size() > static_cast<size_t>(INT_MAX) - kVoipFrameHeaderLength) {
    LOG(ERROR) << "VOIPTcpSessionPacket: body of " << body.size()
               << " bytes does not fit a frame";
    return kVoipFrameWriteFailed;
  }
  // The fields are stored in the packet as well, so the getters report them afterwards. A 5-byte
  // body gives a total of 21, sent as the bytes 00 00 00 15 in hexadecimal.
  headerLen = kVoipFrameHeaderLength;
  totalLen = static_cast<uint32_t>(body.size()) + kVoipFrameHeaderLength;
  version = kVoipFrameVersion;

  uint8_t header[kVoipFrameHeaderLength];
  PutBigEndian32(totalLen, header);
  PutBigEndian16(headerLen, header + 4);
  PutBigEndian16(version, header + 6);
  PutBigEndian32(command, header + 8);
  PutBigEndian32(stSeq, header + 12);
  // |out| may already hold earlier data; this length marks where it ends, so a failed append can
  // be undone without touching it.
  const int start = out.GetLength();
  if (!out.Reserve(static_cast<int>(totalLen)) ||
      out.Append(header, sizeof(header)) < 0 || serializeBody(out) != kVoipFrameOk) {
    out.SetLength(start);
    return kVoipFrameWriteFailed;
  }
  return kVoipFrameOk;
}

int VOIPTcpSessionPacket::serializeBody(HIBuffer& out) {
  if (body.empty())
    return kVoipFrameOk;
  return out.AppendString(body) < 0 ? kVoipFrameWriteFailed : kVoipFrameOk;
}

int VOIPTcpSessionPacket::deserialize(HIBuffer& in) {
  uint32_t total = 0;
  switch (VOIPTcpSerialization::CheckFrame(in.GetData(),
                                           static_cast<size_t>(in.GetLength()),
                                           &total)) {
    case VOIPTcpSerialization::kFrameComplete:
      break;
    case VOIPTcpSerialization::kFrameIncomplete:
      LOG(ERROR) << "VOIPTcpSessionPacket: frame of " << total
                 << " bytes cut short at " << in.GetLength();
      return kVoipFrameTruncated;
    case VOIPTcpSerialization::kFrameMalformed:
      LOG(ERROR) << "VOIPTcpSessionPacket: malformed frame of "
                 << in.GetLength() << " bytes";
      return kVoipFrameMalformed;
  }
  const uint8_t* p = in.GetData();
  totalLen = GetBigEndian32(p);
  headerLen = GetBigEndian16(p + 4);
  version = GetBigEndian16(p + 6);
  command = GetBigEndian32(p + 8);
  stSeq = GetBigEndian32(p + 12);
  // CheckFrame has ensured that the header length does not exceed the total and that the total is
  // at most 4 MiB, so the difference is not negative and fits an int.
  return deserializeBody(in, static_cast<int>(totalLen - headerLen));
}

// Needs headerLen to be set already. With a header length of 20 and a total of 25, five bytes are
// taken from offset 20 and the four extra header bytes are skipped. The old body is gone even when
// the read fails.
int VOIPTcpSessionPacket::deserializeBody(HIBuffer& in, int length) {
  body.clear();
  if (length < 0 || int64_t{headerLen} + length > in.GetLength())
    return kVoipFrameTruncated;
  body.assign(reinterpret_cast<const char*>(in.GetData()) + headerLen,
              static_cast<size_t>(length));
  return kVoipFrameOk;
}

unsigned VOIPTcpSessionPacket::getCommand() const {
  return command;
}

void VOIPTcpSessionPacket::setCommand(unsigned new_command) {
  command = new_command;
}

VOIPTcpSerialization::FrameCheck VOIPTcpSerialization::CheckFrame(
    const unsigned char* data,
    size_t length,
    uint32_t* total_length) {
  if (length < 4)
    return kFrameIncomplete;
  const uint64_t total = GetBigEndian32(data);
  *total_length = static_cast<uint32_t>(total);
  // Four bytes are enough to refuse a bad total: an announced 15 is malformed at once, without
  // waiting for the rest.
  if (total < kVoipFrameHeaderLength || total > kVoipFrameMaxLength)
    return kFrameMalformed;
  if (length < 6)
    return kFrameIncomplete;
  const uint64_t header = GetBigEndian16(data + 4);
  if (header < kVoipFrameHeaderLength || header > total)
    return kFrameMalformed;
  // Bytes beyond |total| are allowed, so a buffer that also holds the start of the next frame
  // still counts as complete.
  return length < total ? kFrameIncomplete : kFrameComplete;
}

int VOIPTcpSerialization::write(HIBuffer& out, VOIPTcpPacket* packet) {
  return packet->serialize(out);
}

int VOIPTcpSerialization::read(const unsigned char* data,
                               int length,
                               VOIPTcpPacket** packet) {
  *packet = nullptr;
  // The constant is cast to int because an unsigned comparison would turn a negative |length| into
  // a huge one and let it through.
  if (!data || length < static_cast<int>(kVoipFrameHeaderLength)) {
    LOG(ERROR) << "VOIPTcpSerialization: " << length << " bytes are no frame";
    return kVoipFrameTruncated;
  }
  HIBuffer buffer;
  // Declared after |buffer|, so it is destroyed first and takes the caller's bytes back before the
  // buffer's own destructor runs.
  ScopedLentBytes lent(&buffer, data, length);
  if (!lent.attached())
    return kVoipFrameTruncated;
  auto* session_packet = new VOIPTcpSessionPacket();
  const int rc = session_packet->deserialize(buffer);
  if (rc != kVoipFrameOk) {
    delete session_packet;
    return rc;
  }
  *packet = session_packet;
  return kVoipFrameOk;
}

// The frame is not removed from |in| here; that is left to the caller.
int VOIPTcpSerialization::read(HIBuffer& in, VOIPTcpPacket** packet) {
  return read(in.GetData(), in.GetLength(), packet);
}
