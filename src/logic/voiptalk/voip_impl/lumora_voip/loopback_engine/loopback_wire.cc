/*
 * Turns datagram and video fragment headers into big-endian bytes and back. Both encoders go
 * through PutHeader, so audio, control and video datagrams share one prefix, and the payload is
 * copied behind it. Decoding runs in two steps: DecodeDatagram checks the outer header and hands
 * out a pointer to the payload, which DecodeVideoFragment then takes for video. No state is kept
 * between calls, and the decoded pointers stay valid only as long as the caller's buffer.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"

namespace loopback {

namespace {

constexpr uint8_t kMagic[4] = {'L', 'M', 'R', '1'};

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// Counts the shift down so that the highest byte goes out first: 0x01020304 is written as 1, 2, 3,
// 4.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

void PutU64(std::vector<uint8_t>* out, uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8)
    out->push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The casts come before the shifts because a bare byte promotes to signed int, where 0x80 << 24
// does not fit.
uint32_t GetU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint64_t GetU64(const uint8_t* p) {
  return (static_cast<uint64_t>(GetU32(p)) << 32) | GetU32(p + 4);
}

void PutHeader(std::vector<uint8_t>* out, const DatagramHeader& header) {
  out->insert(out->end(), kMagic, kMagic + 4);
  out->push_back(static_cast<uint8_t>(header.kind));
  // Flags and reserved bytes go out as zeros; they keep the room id at offset 8, where
  // DecodeDatagram reads it.
  out->push_back(0);
  PutU16(out, 0);
  PutU32(out, header.room_id);
  PutU64(out, header.room_key);
  PutU32(out, header.member_id);
  PutU32(out, header.sequence);
}

}  // namespace

// The size is not checked here: a payload above 61411 bytes (61439 - 28) makes a datagram that
// DecodeDatagram refuses. |payload| may be null when |payload_size| is 0.
std::vector<uint8_t> EncodeDatagram(const DatagramHeader& header,
                                    const uint8_t* payload,
                                    size_t payload_size) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + payload_size);
  PutHeader(&out, header);
  if (payload_size > 0)
    out.insert(out.end(), payload, payload + payload_size);
  return out;
}

std::vector<uint8_t> EncodeVideoFragment(const DatagramHeader& header,
                                         const VideoFragmentHeader& fragment,
                                         const uint8_t* data,
                                         size_t data_size) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + kVideoFragmentHeaderSize + data_size);
  PutHeader(&out, header);
  PutU32(&out, fragment.frame_id);
  out.push_back(fragment.stream_type);
  out.push_back(0);
  PutU16(&out, fragment.index);
  PutU16(&out, fragment.count);
  PutU16(&out, fragment.width);
  PutU16(&out, fragment.height);
  if (data_size > 0)
    out.insert(out.end(), data, data + data_size);
  return out;
}

bool DecodeDatagram(const uint8_t* data,
                    size_t size,
                    DatagramHeader* header,
                    const uint8_t** payload,
                    size_t* payload_size) {
  // Must come first: the fixed offsets read below reach up to byte 27.
  if (size < kHeaderSize || size > kMaxDatagramSize)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (data[i] != kMagic[i])
      return false;
  }
  const uint8_t kind = data[4];
  // The range test relies on the kinds being contiguous, so a new kind has to extend the end of
  // the range.
  if (kind < static_cast<uint8_t>(DatagramKind::kHello) ||
      kind > static_cast<uint8_t>(DatagramKind::kBye)) {
    return false;
  }
  header->kind = static_cast<DatagramKind>(kind);
  header->room_id = GetU32(data + 8);
  header->room_key = GetU64(data + 12);
  header->member_id = GetU32(data + 20);
  header->sequence = GetU32(data + 24);
  *payload = data + kHeaderSize;
  *payload_size = size - kHeaderSize;
  return true;
}

bool DecodeVideoFragment(const uint8_t* payload,
                         size_t size,
                         VideoFragmentHeader* fragment,
                         const uint8_t** data,
                         size_t* data_size) {
  if (size < kVideoFragmentHeaderSize)
    return false;
  fragment->frame_id = GetU32(payload);
  fragment->stream_type = payload[4];
  fragment->index = GetU16(payload + 6);
  fragment->count = GetU16(payload + 8);
  fragment->width = GetU16(payload + 10);
  fragment->height = GetU16(payload + 12);
  // The fields are already written when this refuses, so |fragment| holds rejected values after
  // false. Index counts from 0: with count 3, index 2 passes and 3 does not.
  if (fragment->count == 0 || fragment->count > kMaxVideoFragments ||
      fragment->index >= fragment->count || fragment->width == 0 || fragment->height == 0) {
    return false;
  }
  *data = payload + kVideoFragmentHeaderSize;
  *data_size = size - kVideoFragmentHeaderSize;
  // A bare 14-byte header is refused, so an accepted fragment carries at least one byte;
  // VideoFrameAssembler relies on that.
  return *data_size > 0;
}

}  // namespace loopback
