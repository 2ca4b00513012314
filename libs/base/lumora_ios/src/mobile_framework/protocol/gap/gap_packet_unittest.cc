// GAP packets against byte vectors written out by hand.

#include "protocol/gap/gap_packet.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/buffer/hi_buffer.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::Unhex;

// Copies by length, so zero bytes inside a packet survive the conversion to a string.
std::string Bytes(const HIBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                     static_cast<size_t>(buffer.GetLength()));
}

// For session packets this also sets the random value, so tests read GetRandom() after calling it,
// not before.
std::string Serialized(const GAPPacket& packet) {
  HIBuffer buffer;
  packet.Serialize(&buffer);
  return Bytes(buffer);
}

// A session packet as a server writes it; |checksum| < 0 computes it.
std::string Packet(uint16_t cmd, uint16_t seq, const std::string& body, int checksum = -1,
                   int64_t declared_length = -1) {
  int sum = 0;
  for (unsigned char c : body)
    sum += c;
  // A declared length may disagree with the body, which lets a test misstate the size while the
  // bytes and their checksum stay as they are.
  const uint32_t length =
      declared_length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared_length);
  std::string p;
  p += '\x01';
  // Given an explicit size because the literal starts with a zero byte, where a plain C string
  // would end.
  p += std::string("\x00\x0e", 2);
  p += static_cast<char>(cmd >> 8);
  p += static_cast<char>(cmd);
  p += static_cast<char>(seq >> 8);
  p += static_cast<char>(seq);
  for (int shift = 24; shift >= 0; shift -= 8)
    p += static_cast<char>(length >> shift);
  p += static_cast<char>(checksum < 0 ? sum & 0xff : checksum);
  // A fixed random field, 0xabcd, that tests can look for after reading.
  p += std::string("\xab\xcd", 2);
  return p + body;
}

// The buffer may go away on return, because the parsers copy what they read into the packet's own
// integers and strings.
template <typename T>
int Read(T* packet, const std::string& bytes) {
  HIBuffer buffer;
  buffer.AppendString(bytes);
  return packet->Deserialize(buffer);
}

std::string NotifyItemBytes(uint64_t id, uint32_t seq, uint8_t flag, const std::string& data,
                            int declared = -1) {
  // |declared| replaces the length field without touching the data: "abc" with 4 claims one byte
  // more than is there.
  const uint16_t n = declared < 0 ? static_cast<uint16_t>(data.size()) : static_cast<uint16_t>(declared);
  // NotifyReq skips these two bytes, so their value has no influence on the result.
  std::string item = std::string("\x00\x07", 2);
  item += static_cast<char>(n >> 8);
  item += static_cast<char>(n);
  for (int shift = 56; shift >= 0; shift -= 8)
    item += static_cast<char>(id >> shift);
  for (int shift = 24; shift >= 0; shift -= 8)
    item += static_cast<char>(seq >> shift);
  item += static_cast<char>(flag);
  return item + data;
}

std::string TransferItemBytes(uint64_t id, const std::string& data, int64_t declared = -1) {
  // |declared| is 64 bits wide so that 0xffffffff stays positive and distinct from the -1 that
  // asks for the true size.
  const uint32_t n = declared < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declared);
  std::string item = std::string("\x00\x0e", 2);
  for (int shift = 24; shift >= 0; shift -= 8)
    item += static_cast<char>(n >> shift);
  for (int shift = 56; shift >= 0; shift -= 8)
    item += static_cast<char>(id >> shift);
  return item + data;
}

TEST(GapPacketTest, HeartBeatIsAFourteenByteHead) {
  HeartBeatReq ping;
  const std::string bytes = Serialized(ping);
  ASSERT_EQ(14u, bytes.size());
  std::string expected = Unhex("01000e0003");
  // Seq and random differ from run to run, so the expected bytes take them from the packet itself.
  expected += static_cast<char>(ping.GetSeq() >> 8);
  expected += static_cast<char>(ping.GetSeq());
  // Four bytes of body length and one of checksum, all 0 because there is no body.
  expected += Unhex("0000000000");
  expected += static_cast<char>(ping.GetRandom() >> 8);
  expected += static_cast<char>(ping.GetRandom());
  EXPECT_EQ(Hex(expected), Hex(bytes));
  EXPECT_EQ(1, ping.GetVersion());
}

TEST(GapPacketTest, BigCdnPacketHead) {
  // 0x1c is 28 = 3 + 5 + 20, and the seven 01 bytes bring 13 bytes of fields up to the 20-byte
  // head.
  EXPECT_EQ("bd0000001c000000030000000501010101010101", Hex(MakeBigCdnPacketHead(3, 5)));
}

TEST(GapPacketTest, WrittenBodies) {
  ConnectBizReq biz(0x0102030405060708ull, 0x0a0b0c0d, 7, 6, 2);
  // Replaces the random seq so that the first seven bytes can be compared literally.
  biz.SetSeq(0x1234);
  std::string bytes = Serialized(biz);
  EXPECT_EQ("01000e00091234", Hex(bytes.substr(0, 7)));
  // 0x14 is 20 = 8 + 4 + 4 + 2 + 2, patched in after the body was written.
  EXPECT_EQ("00000014", Hex(bytes.substr(7, 4)));
  EXPECT_EQ("01020304050607080a0b0c0d0000000700060002", Hex(bytes.substr(14)));
  int sum = 0;
  for (unsigned char c : bytes.substr(14))
    sum += c;
  EXPECT_EQ(sum & 0xff, static_cast<unsigned char>(bytes[11]));

  EXPECT_EQ("00000009", Hex(Serialized(NotifyRsp(9)).substr(14)));

  // Transfer2Req overrides only the command, so this checks the body it inherits from TransferReq
  // along with its own number, 11. The second item shows that empty data still gets a full item
  // head with length 0.
  Transfer2Req cgi;
  cgi.AddItem(77, "ab");
  cgi.AddItem(78, "");
  bytes = Serialized(cgi);
  EXPECT_EQ("000b", Hex(bytes.substr(3, 2)));
  EXPECT_EQ("0002" "000e" "00000002" "000000000000004d" "6162" "000e" "00000000" "000000000000004e",
            Hex(bytes.substr(14)));

  // The third and fourth ids go only with a third id.
  TypingReq typing;
  typing.first_id = 1;
  typing.second_id = 2;
  typing.typing_type = 3;
  typing.typing_state = 1;
  // Set while third_id is still 0, so it must not reach the wire and the body stays at 24 bytes.
  typing.fourth_id = 9;
  EXPECT_EQ(14u + 24u, Serialized(typing).size());
  typing.third_id = 5;
  EXPECT_EQ(14u + 40u, Serialized(typing).size());

  ServiceNoticeReq notice;
  notice.Set(1, 5000);
  EXPECT_EQ("0000000100001388", Hex(Serialized(notice).substr(14)));
}

TEST(GapPacketTest, StartSessionRequestFrame) {
  const std::string key = crypto_test::Pattern(32, 3);
  StartSessionReq start(key, 1700000000123ull);
  start.SetSeq(0x0102);
  const std::string bytes = Serialized(start);
  ASSERT_EQ(52u, bytes.size());
  // 0034 is the frame length 52, 8000 the session-start command and 0102 the seq set above.
  EXPECT_EQ("01003480000102", Hex(bytes.substr(0, 7)));
  EXPECT_EQ("0000000000", Hex(bytes.substr(7, 5)));
  EXPECT_EQ(Hex(key), Hex(bytes.substr(12, 32)));
  // The millisecond time is split into 1700000000 seconds (6553f100) and 123 milliseconds (7b), at
  // offsets 44 and 48.
  EXPECT_EQ("6553f100" "0000007b", Hex(bytes.substr(44)));
  EXPECT_EQ(-32768, start.GetCmd());
}

TEST(GapPacketTest, StartSessionAnswerChecksTheKeySum) {
  const std::string key = crypto_test::Pattern(32, 9);
  int sum = 0;
  for (unsigned char c : key)
    sum += c;
  // 0038 is the frame length 56 and 0007 the seq. The last byte, at offset 11, is the checksum and
  // is filled in below.
  std::string frame = Unhex("010038800000070000000000");
  frame[11] = static_cast<char>(sum & 0xff);
  // 1f4 is 500 milliseconds; the four zero bytes after it are skipped by the reader, and the key
  // begins at offset 24.
  frame += Unhex("6553f100" "000001f4" "00000000") + key;
  ASSERT_EQ(56u, frame.size());
  StartSessionRsp answer;
  EXPECT_EQ(0, Read(&answer, frame));
  EXPECT_EQ(Hex(key), Hex(answer.GetSessionKey()));
  EXPECT_EQ(1700000000500ull, answer.GetServerTimeMs());
  EXPECT_EQ(7, answer.GetSeq());

  // Flipping one bit guarantees a checksum different from the key's sum.
  frame[11] ^= 1;
  StartSessionRsp bad;
  EXPECT_EQ(-1, Read(&bad, frame));
  StartSessionRsp short_frame;
  // One byte short of the frame, so every field before the key still fits and the read of the
  // 32-byte key fails.
  EXPECT_EQ(-1, Read(&short_frame, frame.substr(0, 55)));
}

TEST(GapPacketTest, ChecksumIsTheBodySumModulo256) {
  // 0x80 + 0x80 = 256: checksum 0.
  const std::string body = Unhex("0000008000000080");
  ServiceNoticeReq notice;
  // The checksum is passed as a literal 0, so the expected value does not come from the helper's
  // own sum.
  EXPECT_EQ(0, Read(&notice, Packet(15, 3, body, 0)));
  EXPECT_EQ(128u, notice.GetNoticeType());
  EXPECT_EQ(128u, notice.GetDelayMs());
  EXPECT_EQ(3, notice.GetSeq());
  EXPECT_EQ(0xabcd, notice.GetRandom());

  ScopedLogCapture log;
  ServiceNoticeReq wrong;
  EXPECT_EQ(-1, Read(&wrong, Packet(15, 3, body, 1)));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "checksum fail bodylen 8"));
}

TEST(GapPacketTest, NotifyItemsComeOutInSeqOrder) {
  // Sent as 7, 3, 5 to show the sort; the item with empty data also checks that a length of 0 is
  // accepted.
  std::string body = Unhex("0003");
  body += NotifyItemBytes(70, 7, 1, "seven");
  body += NotifyItemBytes(30, 3, 0, "three");
  body += NotifyItemBytes(50, 5, 2, "");
  NotifyReq notify;
  ASSERT_EQ(0, Read(&notify, Packet(5, 1, body)));
  ASSERT_EQ(3u, notify.items().size());
  EXPECT_EQ(3u, notify.items()[0]->seq);
  EXPECT_EQ(30u, notify.items()[0]->id);
  EXPECT_EQ("three", notify.items()[0]->data);
  EXPECT_EQ(5u, notify.items()[0]->data_length);
  EXPECT_EQ(5u, notify.items()[1]->seq);
  EXPECT_EQ(2, notify.items()[1]->flag);
  EXPECT_EQ(7u, notify.items()[2]->seq);
  EXPECT_NE(0u, notify.items()[2]->receive_time);

  // The count is read as a signed 16-bit number: ffff is -1 and 8000 is -32768. Like 0, both run
  // the loop zero times and succeed.
  for (const char* count : {"0000", "ffff", "8000"}) {
    NotifyReq none;
    EXPECT_EQ(0, Read(&none, Packet(5, 1, Unhex(count)))) << count;
    EXPECT_TRUE(none.items().empty()) << count;
  }
}

TEST(GapPacketTest, TransferItemsStayInWireOrder) {
  // Ids 9 and 2 are in descending order, so any sorting by id would show up here.
  std::string body = Unhex("0002") + TransferItemBytes(9, "nine") + TransferItemBytes(2, "two");
  Transfer2Req transfer;
  ASSERT_EQ(0, Read(&transfer, Packet(11, 4, body)));
  ASSERT_EQ(2u, transfer.items().size());
  EXPECT_EQ(9u, transfer.items()[0]->id);
  EXPECT_EQ("nine", transfer.items()[0]->data);
  EXPECT_EQ(2u, transfer.items()[1]->id);
  EXPECT_EQ(3u, transfer.items()[1]->data_length);
}

TEST(GapPacketTest, TypingReadsTheOptionalIdsByBodyLength) {
  // These 8 + 8 + 4 + 4 = 24 bytes are the shortest body that parses.
  const std::string fixed = Unhex("0000000000000001" "0000000000000002" "00000003" "00000002");
  TypingReq short_typing;
  ASSERT_EQ(0, Read(&short_typing, Packet(13, 1, fixed)));
  EXPECT_EQ(1u, short_typing.first_id);
  EXPECT_EQ(3u, short_typing.typing_type);
  EXPECT_EQ(2u, short_typing.typing_state);
  EXPECT_EQ(0u, short_typing.third_id);

  TypingReq third_only;
  // A 32-byte body carries the third id alone. TypingReq itself writes 24 or 40 bytes, so this
  // form has to be built by hand.
  ASSERT_EQ(0, Read(&third_only, Packet(13, 1, fixed + Unhex("0000000000000005"))));
  EXPECT_EQ(5u, third_only.third_id);
  EXPECT_EQ(0u, third_only.fourth_id);

  TypingReq full;
  ASSERT_EQ(0, Read(&full, Packet(13, 1, fixed + Unhex("0000000000000005" "0000000000000006"))));
  EXPECT_EQ(6u, full.fourth_id);
}

TEST(GapPacketTest, ConnectAnswerFields) {
  ConnectBizRsp answer;
  // Goes through the parser inherited from ConnectRsp; 2712 is 10002.
  ASSERT_EQ(0, Read(&answer, Packet(10, 1, Unhex("00002712" "1122334455667788" "6553f100"))));
  EXPECT_EQ(10002u, answer.GetResult());
  EXPECT_EQ(0x1122334455667788ull, answer.GetHubToken());
  EXPECT_EQ(1700000000u, answer.GetHubTokenTime());
}

// Every declared length or count that runs past the received bytes.
TEST(GapPacketTest, LengthsThatLieAreRefused) {
  // The cases below start from these well-formed bodies. Packet sums the altered bytes, so the
  // cases with a false item length or count pass the checksum and must be refused by the item
  // reader.
  const std::string notify_ok = Unhex("0001") + NotifyItemBytes(1, 1, 0, "abc");
  const std::string transfer_ok = Unhex("0001") + TransferItemBytes(1, "abc");
  struct Case {
    const char* what;
    int cmd;
    std::string packet;
  } cases[] = {
      {"shorter than the head", 4, Packet(4, 1, "").substr(0, 13)},
      {"body length past the end", 4, Packet(4, 1, "", -1, 1)},
      {"body length 0xffffffff", 5, Packet(5, 1, notify_ok, -1, 0xffffffffll)},
      {"notify count larger than the items", 5, Packet(5, 1, Unhex("0002") + notify_ok.substr(2))},
      {"notify item longer than the body", 5,
       Packet(5, 1, Unhex("0001") + NotifyItemBytes(1, 1, 0, "abc", 4))},
      {"notify item head cut", 5, Packet(5, 1, notify_ok.substr(0, 10))},
      {"notify count alone cut", 5, Packet(5, 1, Unhex("00"))},
      {"transfer count larger than the items", 11, Packet(11, 1, Unhex("0005") + transfer_ok.substr(2))},
      {"transfer item longer than the body", 11,
       Packet(11, 1, Unhex("0001") + TransferItemBytes(1, "abc", 0x7fffffff))},
      {"transfer item length 0xffffffff", 7,
       Packet(7, 1, Unhex("0001") + TransferItemBytes(1, "abc", 0xffffffffll))},
      {"connect answer short", 2, Packet(2, 1, Unhex("00000000" "11223344"))},
      {"typing short", 13, Packet(13, 1, std::string(23, '\x01'))},
      {"service notice short", 15, Packet(15, 1, Unhex("000000010000"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at the success value, so a case whose command has no branch below fails the check
    // instead of passing unnoticed.
    int rc = 0;
    switch (c.cmd) {
      case 2: {
        ConnectRsp p;
        rc = Read(&p, c.packet);
        break;
      }
      case 4: {
        HeartBeatRsp p;
        rc = Read(&p, c.packet);
        break;
      }
      case 5: {
        NotifyReq p;
        rc = Read(&p, c.packet);
        // A refused packet must not keep items it read before the failure, as when a count of 2 is
        // followed by one item.
        EXPECT_TRUE(p.items().empty());
        break;
      }
      case 7: {
        TransferReq p;
        rc = Read(&p, c.packet);
        EXPECT_TRUE(p.items().empty());
        break;
      }
      case 11: {
        Transfer2Req p;
        rc = Read(&p, c.packet);
        EXPECT_TRUE(p.items().empty());
        break;
      }
      case 13: {
        TypingReq p;
        rc = Read(&p, c.packet);
        break;
      }
      case 15: {
        ServiceNoticeReq p;
        rc = Read(&p, c.packet);
        break;
      }
    }
    EXPECT_EQ(-1, rc);
  }

  // A whole notify packet cut at every byte.
  const std::string whole = Packet(5, 1, notify_ok);
  // The packet has 14 + 2 + 17 + 3 = 36 bytes. Cuts below 14 fail in the head; from 14 on, the
  // declared body length of 22 exceeds what is left.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    NotifyReq p;
    EXPECT_EQ(-1, Read(&p, whole.substr(0, cut))) << cut;
  }
}

TEST(GapPacketTest, RandomFieldsLeaveTheProcessGeneratorAlone) {
  srand(42);
  const int expected = rand();
  // Reseeding replays the same sequence, so the rand() after the loop equals |expected| only if
  // making and writing packets did not call rand() or srand().
  srand(42);
  std::set<uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    HeartBeatReq ping;
    Serialized(ping);
    // Seq and random are joined into one 32-bit value, so two packets count as equal only when
    // both fields match.
    seen.insert((static_cast<uint32_t>(ping.GetSeq()) << 16) | ping.GetRandom());
  }
  EXPECT_EQ(expected, rand());
  // Made within the same second, they still differ.
  EXPECT_GT(seen.size(), 60u);
}

}  // namespace
