#include "login/auth/qdx_body_parser.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test/log_capture_test_util.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::U;
using crypto_test::Unhex;

const std::string kHKey = Unhex("00112233445566778899aabbccddeeff");
const std::string kK2 = Unhex("f0e1d2c3b4a5968778695a4b3c2d1e0f");

std::string Seal(const std::string& key, const std::string& data) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  EXPECT_EQ(AesEnvelope::Encrypt(U(key), U(data), data.size(), &out, &len,
                                 AesEnvelope::kOptionsAll),
            0);
  std::string sealed(reinterpret_cast<const char*>(out), len);
  free(out);
  return sealed;
}

// Empty when the envelope does not open.
bool Open(const std::string& key, const std::string& envelope, std::string* plain) {
  unsigned char* out = nullptr;
  uint32_t len = 0;
  if (AesEnvelope::Decrypt(U(key), U(envelope), envelope.size(), &out, &len,
                           AesEnvelope::kOptionsAll) != 0)
    return false;
  plain->assign(reinterpret_cast<const char*>(out), len);
  free(out);
  return true;
}

std::string BigEndian32(uint32_t v) {
  std::string s(4, '\0');
  s[0] = static_cast<char>(v >> 24);
  s[1] = static_cast<char>(v >> 16);
  s[2] = static_cast<char>(v >> 8);
  s[3] = static_cast<char>(v);
  return s;
}

std::string Frame(uint8_t first, const std::string& head, const std::string& body,
                  uint8_t last) {
  return std::string(1, static_cast<char>(first)) + BigEndian32(head.size()) +
         head + body + std::string(1, static_cast<char>(last));
}

// A reply as the server frames it.
std::string Reply(const std::string& hkey,
                  const std::string& k2,
                  qdxcgi::QdxRspHead head,
                  const std::string& body) {
  const std::string body_section = k2.empty() ? body : Seal(k2, body);
  head.set_bodylen(body_section.size());
  const std::string plain_head = head.SerializeAsString();
  const std::string head_section = hkey.empty() ? plain_head : Seal(hkey, plain_head);
  return Frame(hkey.empty() ? 0x1F : 0x2F, head_section, body_section,
               k2.empty() ? 0x1F : 0x2F);
}

// The sections of a request packet, read independently of the parser.
struct RequestSections {
  uint8_t first = 0;
  uint8_t last = 0;
  std::string head;
  std::string body;
};

RequestSections Split(const std::string& packet, uint32_t body_len) {
  RequestSections s;
  EXPECT_GE(packet.size(), 6u);
  s.first = static_cast<uint8_t>(packet.front());
  s.last = static_cast<uint8_t>(packet.back());
  const uint32_t head_len = (uint32_t{U(packet)[1]} << 24) |
                            (uint32_t{U(packet)[2]} << 16) |
                            (uint32_t{U(packet)[3]} << 8) | U(packet)[4];
  EXPECT_EQ(packet.size(), 5u + head_len + body_len + 1u);
  s.head = packet.substr(5, head_len);
  s.body = packet.substr(5 + head_len, body_len);
  return s;
}

qdxcgi::QdxReqHead SampleHead() {
  qdxcgi::QdxReqHead head;
  head.set_version(1);
  head.set_appid(6);
  head.set_vid(1688850000000001ull);
  head.set_cmd(4321);
  head.set_seq(77);
  head.set_deviceid("device");
  return head;
}

struct KeyCase {
  const char* name;
  std::string hkey;
  std::string k2;
  uint8_t first;
  uint8_t last;
};

std::vector<KeyCase> KeyCases() {
  return {
      {"no keys", "", "", 0x1F, 0x1F},
      {"body key only", "", kK2, 0x1F, 0x2F},
      {"both keys", kHKey, kK2, 0x2F, 0x2F},
      // Left open by the protocol: the body stays readable in the clear.
      {"head key only", kHKey, "", 0x2F, 0x1F},
  };
}

TEST(QdxBodyParserTest, SerializeFramesEachKeyCombination) {
  const std::string body = Pattern(300);
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.name);
    CLSQdxBodyParser parser(c.hkey, c.k2);
    qdxcgi::QdxReqHead head = SampleHead();
    head.set_bodylen(body.size());
    std::string head_bytes, packet;
    ASSERT_EQ(parser.Serialize(&head_bytes, &packet, &head, body), kQdxParseOk);

    const RequestSections s = Split(packet, head.bodylen());
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.last, c.last);

    std::string plain_head = s.head;
    std::string plain_http_head = head_bytes;
    if (!c.hkey.empty()) {
      ASSERT_TRUE(Open(c.hkey, s.head, &plain_head));
      ASSERT_TRUE(Open(c.hkey, head_bytes, &plain_http_head));
    }
    std::string plain_body = s.body;
    if (!c.k2.empty()) {
      ASSERT_TRUE(Open(c.k2, s.body, &plain_body));
    }
    EXPECT_EQ(plain_body, body);

    qdxcgi::QdxReqHead in_packet, for_header;
    ASSERT_TRUE(in_packet.ParseFromString(plain_head));
    ASSERT_TRUE(for_header.ParseFromString(plain_http_head));
    // The two heads differ in bodylen alone: the header copy keeps the
    // caller's, the packet's names the body section.
    EXPECT_EQ(in_packet.bodylen(), s.body.size());
    EXPECT_EQ(head.bodylen(), s.body.size());
    EXPECT_EQ(for_header.bodylen(), body.size());
    for_header.set_bodylen(in_packet.bodylen());
    EXPECT_EQ(for_header.SerializeAsString(), in_packet.SerializeAsString());
  }
}

TEST(QdxBodyParserTest, PlainPacketIsExactlyMarkersLengthHeadBody) {
  CLSQdxBodyParser parser("", "");
  qdxcgi::QdxReqHead head = SampleHead();
  std::string head_bytes, packet;
  ASSERT_EQ(parser.Serialize(&head_bytes, &packet, &head, "abc"), kQdxParseOk);
  const std::string plain_head = head.SerializeAsString();
  EXPECT_EQ(Hex(packet), "1f" + Hex(BigEndian32(plain_head.size())) +
                             Hex(plain_head) + "616263" + "1f");
  EXPECT_EQ(head.bodylen(), 3u);
}

TEST(QdxBodyParserTest, EmptyBodyWithKeysStillCarriesAnEnvelope) {
  CLSQdxBodyParser parser(kHKey, kK2);
  qdxcgi::QdxReqHead head = SampleHead();
  std::string head_bytes, packet;
  ASSERT_EQ(parser.Serialize(&head_bytes, &packet, &head, ""), kQdxParseOk);
  // IV plus one block holding filler and checksum.
  EXPECT_EQ(head.bodylen(), 32u);
  const RequestSections s = Split(packet, head.bodylen());
  std::string plain;
  ASSERT_TRUE(Open(kK2, s.body, &plain));
  EXPECT_TRUE(plain.empty());
}

// The envelope under the head key, checked with the openssl command: IV in
// the clear, then CBC of the head, 4 filler bytes, the checksum, PKCS#7.
TEST(QdxBodyParserTest, EncipheredHeadOpensWithOpensslCommand) {
  CLSQdxBodyParser parser(kHKey, kK2);
  qdxcgi::QdxReqHead head = SampleHead();
  std::string head_bytes, packet;
  ASSERT_EQ(parser.Serialize(&head_bytes, &packet, &head, "body"), kQdxParseOk);
  const RequestSections s = Split(packet, head.bodylen());
  ASSERT_GE(s.head.size(), 32u);
  auto result = RunTool({"openssl", "enc", "-d", "-aes-128-cbc", "-K", Hex(kHKey),
                         "-iv", Hex(s.head.substr(0, 16))},
                        s.head.substr(16));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string plain_head = head.SerializeAsString();
  ASSERT_EQ(result.out.size(), plain_head.size() + 8);
  EXPECT_EQ(result.out.substr(0, plain_head.size()), plain_head);
}

TEST(QdxBodyParserTest, SerializeRefusesKeysTooShortForTheEnvelope) {
  const std::string short_key = "12345";
  struct Case {
    const char* name;
    std::string hkey;
    std::string k2;
    const char* log;
  } cases[] = {
      {"short body key", kHKey, short_key,
       "CLSQdxBodyParser::Serialize Encrypt body by m_sk2 fail"},
      {"short head key", short_key, kK2,
       "CLSQdxBodyParser::Serialize Encrypt httpHead by m_sHKey fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    CLSQdxBodyParser parser(c.hkey, c.k2);
    qdxcgi::QdxReqHead head = SampleHead();
    std::string head_bytes = "stale", packet = "stale";
    EXPECT_EQ(parser.Serialize(&head_bytes, &packet, &head, "body"),
              kQdxEncryptFailed);
    EXPECT_TRUE(head_bytes.empty());
    EXPECT_TRUE(packet.empty());
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log));
  }
}

TEST(QdxBodyParserTest, ParserReadsRepliesOfEachKeyCombination) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(-3);
  head.set_sys_rsp_code(7);
  head.set_error_msg("busy");
  head.set_noticeid(99);
  const std::string body = Pattern(1000, 3);
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.name);
    CLSQdxBodyParser parser(c.hkey, c.k2);
    qdxcgi::QdxRspHead out;
    std::string out_body;
    ASSERT_EQ(parser.Parser(Reply(c.hkey, c.k2, head, body), &out, &out_body),
              kQdxParseOk);
    EXPECT_EQ(out.rsp_code(), -3);
    EXPECT_EQ(out.sys_rsp_code(), 7);
    EXPECT_EQ(out.error_msg(), "busy");
    EXPECT_EQ(out.noticeid(), 99u);
    EXPECT_EQ(out_body, body);
  }
}

TEST(QdxBodyParserTest, ParserTakesTheBodyKeyRegardlessOfClosingMarker) {
  // Only a body key: plain head, enciphered body; the reader deciphers
  // because it holds the body key.
  qdxcgi::QdxRspHead head;
  const std::string sealed = Seal(kK2, "payload");
  head.set_bodylen(sealed.size());
  const std::string packet = Frame(0x1F, head.SerializeAsString(), sealed, 0x1F);
  CLSQdxBodyParser parser("", kK2);
  qdxcgi::QdxRspHead out;
  std::string body;
  ASSERT_EQ(parser.Parser(packet, &out, &body), kQdxParseOk);
  EXPECT_EQ(body, "payload");
}

TEST(QdxBodyParserTest, ParserAcceptsTrailingBytesAfterTheBody) {
  qdxcgi::QdxRspHead head;
  head.set_bodylen(3);
  const std::string packet =
      Frame(0x1F, head.SerializeAsString(), "abc" + std::string("junk"), 0x1F);
  CLSQdxBodyParser parser("", "");
  qdxcgi::QdxRspHead out;
  std::string body;
  ASSERT_EQ(parser.Parser(packet, &out, &body), kQdxParseOk);
  EXPECT_EQ(body, "abc");
}

// Truncated, oversized and lying lengths, bad markers and bad keys.
TEST(QdxBodyParserTest, ParserEdgeTable) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(1);
  const std::string plain_head = head.SerializeAsString();
  qdxcgi::QdxRspHead long_body_head;
  long_body_head.set_bodylen(4);
  qdxcgi::QdxRspHead huge_body_head;
  huge_body_head.set_bodylen(0xFFFFFFFFu);
  const std::string good_both = Reply(kHKey, kK2, head, "body");
  const std::string sealed_head = Seal(kHKey, plain_head);

  struct Case {
    const char* name;
    std::string hkey;
    std::string k2;
    std::string packet;
    int expected;
  } cases[] = {
      {"empty packet", "", "", "", kQdxBadFrame},
      {"bad first marker", "", "", std::string(1, '\0') + BigEndian32(0) + "\x1f",
       kQdxBadFrame},
      {"bad last marker", "", "", "\x1f" + BigEndian32(0) + std::string(1, '\0'),
       kQdxBadFrame},
      {"five bytes without a closing marker", "", "",
       "\x1f" + BigEndian32(0), kQdxBadFrame},
      {"one byte 0x2F with head key", kHKey, kK2, "\x2f", kQdxDirtyData},
      {"one byte 0x2F without head key", "", kK2, "\x2f", kQdxNoHeadKey},
      {"one byte 0x1F", "", "", "\x1f", kQdxDirtyData},
      {"head length one past the end", "", "",
       "\x1f" + BigEndian32(plain_head.size() + 2) + plain_head + "\x1f",
       kQdxDirtyData},
      {"head length 0xFFFFFFFF", "", "",
       "\x1f" + BigEndian32(0xFFFFFFFFu) + plain_head + "\x1f", kQdxDirtyData},
      {"head length 0xFFFFFFFB wraps in 32 bits", "", "",
       "\x1f" + BigEndian32(0xFFFFFFFBu) + "\x1f", kQdxDirtyData},
      {"plain head does not parse", "", "",
       Frame(0x1F, std::string(6, '\xff'), "", 0x1F), kQdxDirtyData},
      {"bodylen beyond the packet", "", "",
       Frame(0x1F, long_body_head.SerializeAsString(), "abc", 0x1F)
           .substr(0, 5 + long_body_head.ByteSizeLong() + 2) + "\x1f",
       kQdxBadFrame},
      {"bodylen 0xFFFFFFFF", "", "",
       Frame(0x1F, huge_body_head.SerializeAsString(), "abc", 0x1F), kQdxBadFrame},
      {"enciphered head under another key", kK2, kK2, good_both, kQdxDecryptFailed},
      {"enciphered head cut short", kHKey, kK2,
       Frame(0x2F, sealed_head.substr(0, sealed_head.size() - 16), "", 0x2F),
       kQdxDecryptFailed},
      {"head key too short", "short", kK2, good_both, kQdxDecryptFailed},
      {"body under another key", kHKey, kHKey, good_both, kQdxDecryptFailed},
      {"body key too short", kHKey, "short", good_both, kQdxDecryptFailed},
      {"enciphered body of zero bytes", "", kK2,
       Frame(0x1F, plain_head, "", 0x2F), kQdxDecryptFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    CLSQdxBodyParser parser(c.hkey, c.k2);
    qdxcgi::QdxRspHead out;
    std::string body = "untouched";
    EXPECT_EQ(parser.Parser(c.packet, &out, &body), c.expected);
    EXPECT_EQ(body, "untouched");
    EXPECT_FALSE(log.lines().empty()) << "every refusal is logged";
  }
}

TEST(QdxBodyParserTest, ParserReadsTheSmallestWellFormedPacket) {
  // Marker, zero head length, closing marker: an empty head and body.
  CLSQdxBodyParser parser("", "");
  qdxcgi::QdxRspHead out;
  out.set_rsp_code(5);
  std::string body = "x";
  ASSERT_EQ(parser.Parser("\x1f" + BigEndian32(0) + "\x1f", &out, &body),
            kQdxParseOk);
  EXPECT_EQ(out.rsp_code(), 0);
  EXPECT_EQ(out.bodylen(), 0u);
  EXPECT_TRUE(body.empty());
}

TEST(QdxBodyParserTest, ParserLogsTheDirtyDataLine) {
  ScopedLogCapture log;
  CLSQdxBodyParser parser(kHKey, kK2);
  qdxcgi::QdxRspHead out;
  std::string body;
  EXPECT_EQ(parser.Parser("\x2f", &out, &body), kQdxDirtyData);
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "CLSQdxBodyParser::Parser fail, dirty data"));
}

// Random buffers, and well-formed replies cut or with bytes flipped: every
// call returns one of the framing's codes, and success only with a body that
// lies inside the packet.
TEST(QdxBodyParserTest, RandomInputNeverCrashes) {
  std::mt19937 rng(20240611);
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(2);
  const std::vector<std::string> seeds = {
      Reply("", "", head, "abc"), Reply("", kK2, head, Pattern(40)),
      Reply(kHKey, kK2, head, Pattern(100))};
  const std::vector<KeyCase> keys = KeyCases();
  ScopedLogCapture quiet;
  for (int i = 0; i < 4000; ++i) {
    std::string packet;
    if (i % 2 == 0) {
      packet.resize(rng() % 48);
      for (char& c : packet)
        c = static_cast<char>(rng());
      if (!packet.empty() && rng() % 2) {
        packet.front() = static_cast<char>(rng() % 2 ? 0x1F : 0x2F);
        packet.back() = static_cast<char>(rng() % 2 ? 0x1F : 0x2F);
      }
    } else {
      packet = seeds[rng() % seeds.size()];
      const int edits = 1 + rng() % 3;
      for (int e = 0; e < edits && !packet.empty(); ++e) {
        if (rng() % 2)
          packet[rng() % packet.size()] = static_cast<char>(rng());
        else
          packet.resize(rng() % packet.size());
      }
    }
    const KeyCase& k = keys[rng() % keys.size()];
    CLSQdxBodyParser parser(k.hkey, k.k2);
    qdxcgi::QdxRspHead out;
    std::string body;
    const int rc = parser.Parser(packet, &out, &body);
    ASSERT_TRUE(rc == kQdxParseOk || rc == kQdxDirtyData || rc == kQdxBadFrame ||
                rc == kQdxNoHeadKey || rc == kQdxDecryptFailed)
        << rc;
    if (rc == kQdxParseOk) {
      ASSERT_LE(body.size(), packet.size());
    }
  }
}

}  // namespace
