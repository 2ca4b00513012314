// GAP encipherment checked against the openssl program.

#include "protocol/gap/gap_serialization.h"

#include <string>
#include <vector>

#include "common/buffer/hi_buffer.h"
#include "common/test/log_capture_test_util.h"
#include "gtest/gtest.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::Unhex;
using crypto_test::WriteFile;

// Built once, so the fixture and the openssl helper work with the same 32 bytes.
const std::string& SessionKey() {
  static const std::string key = crypto_test::Pattern(32, 11);
  return key;
}

// AES-128-CBC with the openssl program under the session key; |decrypt|
// strips the padding, |raw| keeps it (-nopad).
std::string OpensslCbc(const std::string& input, bool decrypt, bool raw = false) {
  TempDir dir;
  WriteFile(dir.File("in"), input);
  // The same split as in SetSessionKey: the first 16 bytes are the key, the rest the IV.
  std::vector<std::string> argv = {"openssl", "enc", "-aes-128-cbc", "-K",
                                   Hex(SessionKey().substr(0, 16)), "-iv",
                                   Hex(SessionKey().substr(16)), "-in", dir.File("in")};
  if (decrypt)
    argv.push_back("-d");
  // When enciphering, -nopad needs input of whole blocks. The refusal cases use this to choose the
  // last plain byte, and so the padding, themselves.
  if (raw)
    argv.push_back("-nopad");
  crypto_test::ToolResult result = RunTool(argv);
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
  // void.
  EXPECT_EQ(0, result.exit_code) << result.err;
  return result.out;
}

class GapSerializationTest : public testing::Test {
 protected:
  // Each test gets a fresh fixture, so a key or public key set by one test does not reach the
  // next.
  void SetUp() override { serialization_.SetSessionKey(SessionKey()); }

  // A server packet enciphered by openssl.
  std::string Cipher(const std::string& plain) { return OpensslCbc(plain, false); }

  int Read(const std::string& cipher, std::unique_ptr<GAPPacket>* out) {
    return serialization_.Deserialize(cipher.data(), cipher.size(), out);
  }

  GAPSerialization serialization_;
};

// The plain sizes are a 14-byte head plus the body: 14 + 0, 14 + 2 and 14 + 18. Padding adds 2
// bytes to the first and a full 16 to the others, which gives 16, 32 and 48 cipher bytes.
TEST_F(GapSerializationTest, CbcFramesEqualOpenssl) {
  TransferReq sixteen;  // no items: a 2-byte body
  Transfer2Req thirty_two;
  thirty_two.AddItem(1, "xy");  // 2 + 14 + 2 body bytes
  struct Case {
    const GAPPacket* packet;
    size_t plain;
    size_t cipher;
  } cases[] = {{new HeartBeatReq(), 14, 16}, {&sixteen, 16, 32}, {&thirty_two, 32, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    // Text already in the string shows that Serialize appends and does not overwrite.
    std::string cipher = "kept";
    ASSERT_EQ(0, serialization_.Serialize(*c.packet, &cipher));
    ASSERT_EQ("kept", cipher.substr(0, 4));
    cipher.erase(0, 4);
    ASSERT_EQ(c.cipher, cipher.size());
    const std::string plain = OpensslCbc(cipher, true);
    ASSERT_EQ(c.plain, plain.size());
    // The low byte is made unsigned first; as a negative char it would be sign-extended and
    // overwrite the high byte in the OR.
    EXPECT_EQ(c.packet->GetCmd(), static_cast<int16_t>((plain[3] << 8) | static_cast<uint8_t>(plain[4])));
    // CBC under a fixed key and IV: the same plain bytes give the same
    // cipher bytes, padding included.
    EXPECT_EQ(Hex(cipher), Hex(OpensslCbc(plain, false)));
    // A whole block of 16s behind a plain text of whole blocks.
    if (c.plain % 16 == 0) {
      // Deciphered with the padding kept, so what follows the first c.plain bytes is the padding
      // alone.
      EXPECT_EQ(std::string(16, '\x10'), OpensslCbc(cipher, true, true).substr(c.plain));
    }
  }
  // The heartbeat is the one packet made with new; the other two live on the stack.
  delete cases[0].packet;
}

TEST_F(GapSerializationTest, SessionStartOpensWithTheRsaPrivateKey) {
  // The public half is derived from the test private key on each run, so the two cannot drift
  // apart.
  crypto_test::ToolResult public_key =
      RunTool({"openssl", "pkey", "-in", LUMORA_GAP_TEST_PRIVATE_KEY, "-pubout"});
  ASSERT_EQ(0, public_key.exit_code) << public_key.err;
  serialization_.SetPublicKey(public_key.out);
  const std::string client_key = crypto_test::Pattern(32, 5);
  StartSessionReq start(client_key, 1700000000999ull);
  std::string cipher;
  ASSERT_EQ(0, serialization_.Serialize(start, &cipher));
  ASSERT_EQ(128u, cipher.size());

  TempDir dir;
  WriteFile(dir.File("cipher"), cipher);
  crypto_test::ToolResult plain =
      RunTool({"openssl", "pkeyutl", "-decrypt", "-inkey", LUMORA_GAP_TEST_PRIVATE_KEY, "-pkeyopt",
               "rsa_padding_mode:pkcs1", "-in", dir.File("cipher")});
  ASSERT_EQ(0, plain.exit_code) << plain.err;
  // 12 head bytes, 32 key bytes and 8 time bytes.
  ASSERT_EQ(52u, plain.out.size());
  // 01, then the total length 0x0034 = 52, then command 0x8000.
  EXPECT_EQ("0100348000", Hex(plain.out.substr(0, 5)));
  EXPECT_EQ(Hex(client_key), Hex(plain.out.substr(12, 32)));
  // The time is split into two 32-bit numbers: 1700000000999 ms is 0x6553f100 = 1700000000 seconds
  // and 0x3e7 = 999 milliseconds.
  EXPECT_EQ("6553f100000003e7", Hex(plain.out.substr(44)));

  // A key that cannot be read: -1 and nothing appended.
  serialization_.SetPublicKey("not a key");
  std::string none;
  EXPECT_EQ(-1, serialization_.Serialize(start, &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(GapSerializationTest, ReadsTheClassOfTheCommand) {
  std::unique_ptr<GAPPacket> packet;
  // Heartbeat answer, plain head: 01 000e 0004 0009 00000000 00 0000.
  ASSERT_EQ(0, Read(Cipher(Unhex("01000e00040009000000000000" "00")), &packet));
  ASSERT_TRUE(packet);
  EXPECT_EQ(4, packet->GetCmd());
  EXPECT_EQ(9, packet->GetSeq());

  // 0x80 0x00 is the session-start answer.
  std::string key = crypto_test::Pattern(32, 2);
  // The key bytes are the only ones after the head that are not zero, so their sum is also the sum
  // of the whole body.
  int sum = 0;
  for (unsigned char c : key)
    sum += c;
  std::string start = Unhex("010038800000050000000000");
  // Offset 11 holds the checksum, and the cast keeps the low 8 bits of the sum.
  start[11] = static_cast<char>(sum);
  start += Unhex("000000000000000000000000") + key;
  // The packet pointer still holds the heartbeat answer; Deserialize resets it before reading.
  ASSERT_EQ(0, Read(Cipher(start), &packet));
  ASSERT_TRUE(packet);
  EXPECT_EQ(-32768, packet->GetCmd());
  // The cast relies on command 0x8000 having been built as a StartSessionRsp.
  EXPECT_EQ(Hex(key), Hex(static_cast<StartSessionRsp*>(packet.get())->GetSessionKey()));
}

TEST_F(GapSerializationTest, RefusalsTable) {
  // The first three bytes of a plain packet, 0x000e being a length of 14; the command follows at
  // offset 3.
  const std::string head_of = "01000e";
  // The block cases cut a 16-byte cipher to 15 or extend it to 17. The padding cases end in 0 and
  // 17, just outside the valid 1 to 16. Command 0x0080 is the session-start answer with its bytes
  // swapped, which must not be taken for it. The two-byte text deciphers well but ends before the
  // command.
  struct Case {
    const char* what;
    std::string cipher;
    int rc;
    const char* log;  // an ERROR line that must appear, or null
  } cases[] = {
      {"shorter than a block", Cipher(Unhex("01000e0004")).substr(0, 15), AesEnvelope::kBadInput,
       nullptr},
      {"not whole blocks", Cipher(Unhex("01000e0004")) + "x", AesEnvelope::kBadInput, nullptr},
      {"last byte 0", OpensslCbc(std::string(31, '\x01') + '\x00', false, true),
       AesEnvelope::kBadPadding, nullptr},
      {"last byte 17", OpensslCbc(std::string(31, '\x01') + '\x11', false, true),
       AesEnvelope::kBadPadding, nullptr},
      {"command 0x0080", Cipher(Unhex(head_of + "0080" "0001" "00000000" "00" "0000")), -2,
       "Serialization read deserialize cmd 128 ret -2"},
      {"command 6", Cipher(Unhex(head_of + "0006" "0001" "00000004" "00" "0000" "00000000")), -2,
       "Serialization read deserialize cmd 6 ret -2"},
      {"command 9", Cipher(Unhex(head_of + "0009" "0001" "00000000" "00" "0000")), -2,
       "Serialization read deserialize cmd 9 ret -2"},
      {"command 1", Cipher(Unhex(head_of + "0001" "0001" "00000000" "00" "0000")), -2, nullptr},
      {"command 14", Cipher(Unhex(head_of + "000e" "0001" "00000000" "00" "0000")), -2, nullptr},
      {"command 0", Cipher(Unhex(head_of + "0000" "0001" "00000000" "00" "0000")), -2, nullptr},
      {"bad checksum", Cipher(Unhex(head_of + "0004" "0001" "00000000" "07" "0000")), -1,
       "Serialization read deserialize cmd 4 ret -1"},
      {"too short for a command", Cipher(Unhex("0100")), -2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so a line logged by an earlier one cannot satisfy the check.
    ScopedLogCapture log;
    std::unique_ptr<GAPPacket> packet;
    EXPECT_EQ(c.rc, Read(c.cipher, &packet));
    if (c.log) {
      EXPECT_TRUE(log.Contains(logging::LOG_ERROR, c.log));
    }
  }

  // No key yet: nothing is deciphered or enciphered.
  GAPSerialization fresh;
  std::unique_ptr<GAPPacket> packet;
  // A valid cipher text, so the missing key is the one reason left for the refusal.
  const std::string cipher = Cipher(Unhex("01000e00040009000000000000" "00"));
  EXPECT_NE(0, fresh.Deserialize(cipher.data(), cipher.size(), &packet));
  std::string out;
  // A heartbeat is not a session start, so it needs the session key and must leave the output
  // empty.
  EXPECT_NE(0, fresh.Serialize(HeartBeatReq(), &out));
  EXPECT_TRUE(out.empty());
}

TEST(GapFrameTest, LengthPrefix) {
  EXPECT_EQ("00000003616263", Hex(MakeGapFrame("abc")));
  // An empty cipher still gets its four length bytes.
  EXPECT_EQ("00000000", Hex(MakeGapFrame("")));
}

}  // namespace
