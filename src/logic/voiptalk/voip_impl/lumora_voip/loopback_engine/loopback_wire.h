// The datagrams between a loopback engine and the media relay
// (tools/media_relay). Every datagram starts with the same 28-byte header,
// big-endian:
//
//   0  magic "LMR1"        12 room key (8)
//   4  kind (1)            20 member id (4)
//   5  flags (1)           24 sequence number (4)
//   6  reserved (2)        28 payload
//   8  room id (4)
//
// Hello, its acknowledgement and bye carry no payload. Audio carries one
// Opus packet. A video datagram carries one fragment of an encoded frame
// behind a 14-byte fragment header:
//
//   0 frame id (4)  4 stream type (1)  5 reserved (1)  6 index (2)
//   8 count (2)    10 width (2)       12 height (2)
//
// Parsing never trusts the sender: a short, foreign or oversized datagram
// is refused, never read past its end.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_WIRE_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_WIRE_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace loopback {

enum class DatagramKind : uint8_t {
  kHello = 1,
  kHelloAck = 2,
  kAudio = 3,
  kVideo = 4,
  kBye = 5,
};

// Datagrams stay under 60 KB so that no IP fragment limit is near.
constexpr size_t kMaxDatagramSize = 60 * 1024 - 1;
constexpr size_t kHeaderSize = 28;
constexpr size_t kVideoFragmentHeaderSize = 14;
constexpr size_t kMaxVideoFragmentPayload =
    kMaxDatagramSize - kHeaderSize - kVideoFragmentHeaderSize;
// A frame split into more fragments than this is not a frame we sent.
constexpr uint16_t kMaxVideoFragments = 128;

struct DatagramHeader {
  DatagramKind kind = DatagramKind::kHello;
  uint32_t room_id = 0;
  uint64_t room_key = 0;
  uint32_t member_id = 0;
  uint32_t sequence = 0;
};

struct VideoFragmentHeader {
  uint32_t frame_id = 0;
  uint8_t stream_type = 0;  // 0 camera, 10 screen
  uint16_t index = 0;
  uint16_t count = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

std::vector<uint8_t> EncodeDatagram(const DatagramHeader& header,
                                    const uint8_t* payload,
                                    size_t payload_size);
std::vector<uint8_t> EncodeVideoFragment(const DatagramHeader& header,
                                         const VideoFragmentHeader& fragment,
                                         const uint8_t* data,
                                         size_t data_size);

// False for a datagram that is too short or too long, not ours, or of an
// unknown kind. |payload| points into |data|.
bool DecodeDatagram(const uint8_t* data,
                    size_t size,
                    DatagramHeader* header,
                    const uint8_t** payload,
                    size_t* payload_size);
// False when the fragment header is short or its index, count or size make
// no sense.
bool DecodeVideoFragment(const uint8_t* payload,
                         size_t size,
                         VideoFragmentHeader* fragment,
                         const uint8_t** data,
                         size_t* data_size);

}  // namespace loopback

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_LOOPBACK_ENGINE_LOOPBACK_WIRE_H_
