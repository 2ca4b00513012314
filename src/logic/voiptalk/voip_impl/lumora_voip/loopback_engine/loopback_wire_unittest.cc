/*
 * Checks the wire format from both sides: fixed byte offsets in what the encoders write, and the
 * fields the decoders give back. The refusal tests start from a valid datagram or fragment and
 * spoil it case by case, with the case name printed on failure. Video goes through both decoders
 * in the order a receiver needs, outer header first.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/loopback_engine/loopback_wire.h"

#include <gtest/gtest.h>

namespace loopback {
namespace {

// The room id and key have a different value in each byte, so a swapped or shifted byte shows up.
// The sequence number has its top bit set, which would expose a sign or width mistake.
DatagramHeader Header(DatagramKind kind) {
  DatagramHeader header;
  header.kind = kind;
  header.room_id = 0x01020304;
  header.room_key = 0x1122334455667788ull;
  header.member_id = 7;
  header.sequence = 0xFFFFFFFE;
  return header;
}

TEST(LoopbackWireTest, HeaderAndPayloadRoundTripBigEndian) {
  const uint8_t payload[] = {9, 8, 7};
  std::vector<uint8_t> datagram = EncodeDatagram(Header(DatagramKind::kAudio), payload, 3);
  ASSERT_EQ(kHeaderSize + 3, datagram.size());
  // The relay (Python) reads these offsets.
  EXPECT_EQ(std::vector<uint8_t>({'L', 'M', 'R', '1', 3}),
            std::vector<uint8_t>(datagram.begin(), datagram.begin() + 5));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4}),
            std::vector<uint8_t>(datagram.begin() + 8, datagram.begin() + 12));
  // Offset 12 is the key's highest byte and offset 23 the member id's lowest, which pins the byte
  // order at both ends of the two fields.
  EXPECT_EQ(0x11, datagram[12]);
  EXPECT_EQ(7, datagram[23]);

  DatagramHeader header;
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(DecodeDatagram(datagram.data(), datagram.size(), &header, &data, &size));
  EXPECT_EQ(DatagramKind::kAudio, header.kind);
  EXPECT_EQ(0x01020304u, header.room_id);
  EXPECT_EQ(0x1122334455667788ull, header.room_key);
  EXPECT_EQ(7u, header.member_id);
  EXPECT_EQ(0xFFFFFFFEu, header.sequence);
  ASSERT_EQ(3u, size);
  EXPECT_EQ(9, data[0]);
}

TEST(LoopbackWireTest, RefusesForeignShortLongAndUnknownDatagrams) {
  // A hello without payload is exactly 28 bytes, the smallest datagram accepted, so removing one
  // byte crosses the lower bound.
  const std::vector<uint8_t> good = EncodeDatagram(Header(DatagramKind::kHello), nullptr, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"too long", std::vector<uint8_t>(kMaxDatagramSize + 1, 0)},
  };
  std::vector<uint8_t> magic = good;
  magic[3] = '2';
  cases.push_back({"other magic", magic});
  // 0 and 6 lie just outside the valid kinds 1 to 5, and 255 is the largest value the byte can
  // hold.
  for (uint8_t kind : {0, 6, 255}) {
    std::vector<uint8_t> bytes = good;
    bytes[4] = kind;
    cases.push_back({"unknown kind", bytes});
  }
  for (const Case& c : cases) {
    DatagramHeader header;
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(DecodeDatagram(c.bytes.data(), c.bytes.size(), &header, &data, &size)) << c.name;
  }
}

// Covers a camera-independent round trip first, then reuses that fragment as the base for the bad
// ones.
TEST(LoopbackWireTest, VideoFragmentFieldsAndBounds) {
  VideoFragmentHeader fragment;
  fragment.frame_id = 41;
  fragment.stream_type = 10;
  fragment.index = 1;
  fragment.count = 3;
  fragment.width = 1920;
  fragment.height = 1080;
  const uint8_t bytes[] = {1, 2};
  std::vector<uint8_t> datagram =
      EncodeVideoFragment(Header(DatagramKind::kVideo), fragment, bytes, 2);
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
  DatagramHeader header;
  ASSERT_TRUE(DecodeDatagram(datagram.data(), datagram.size(), &header, &payload, &payload_size));
  VideoFragmentHeader decoded;
  const uint8_t* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(DecodeVideoFragment(payload, payload_size, &decoded, &data, &size));
  EXPECT_EQ(41u, decoded.frame_id);
  EXPECT_EQ(10, decoded.stream_type);
  EXPECT_EQ(1, decoded.index);
  EXPECT_EQ(3, decoded.count);
  EXPECT_EQ(1920, decoded.width);
  EXPECT_EQ(1080, decoded.height);
  EXPECT_EQ(2u, size);

  // Height keeps its valid 1080 throughout. Index 3 of 3 is the first index past the end, and
  // kMaxVideoFragments + 1 the first count above the limit.
  struct Case {
    const char* name;
    uint16_t index, count, width;
    size_t data_size;
  } cases[] = {
      {"no fragments", 0, 0, 1920, 2},
      {"index past count", 3, 3, 1920, 2},
      {"too many fragments", 0, kMaxVideoFragments + 1, 1920, 2},
      {"no width", 0, 1, 0, 2},
      {"no data", 0, 1, 1920, 0},
  };
  for (const Case& c : cases) {
    VideoFragmentHeader bad = fragment;
    bad.index = c.index;
    bad.count = c.count;
    bad.width = c.width;
    std::vector<uint8_t> out =
        EncodeVideoFragment(Header(DatagramKind::kVideo), bad, bytes, c.data_size);
    // The outer decode still succeeds because the bad values sit in the payload, which
    // DecodeDatagram does not inspect; the refusal has to come from DecodeVideoFragment.
    ASSERT_TRUE(DecodeDatagram(out.data(), out.size(), &header, &payload, &payload_size));
    EXPECT_FALSE(DecodeVideoFragment(payload, payload_size, &decoded, &data, &size)) << c.name;
  }
  // 13 bytes, one short of the fragment header, is refused before a field is read.
  EXPECT_FALSE(DecodeVideoFragment(payload, kVideoFragmentHeaderSize - 1, &decoded, &data, &size));
}

}  // namespace
}  // namespace loopback
