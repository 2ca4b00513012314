#include "login/auth/des_cipher.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::RunTool;
using crypto_test::U;
using crypto_test::Unhex;

const std::string kDesKey = Unhex("0123456789abcdef");

// Independent DES through the openssl command (single DES needs the legacy
// provider there too).
std::string OpensslDes(const std::string& cipher,
                       bool encrypt,
                       const std::string& key,
                       const std::string& input,
                       bool pad) {
  std::vector<std::string> argv = {
      "openssl", "enc",       "-" + cipher, encrypt ? "-e" : "-d", "-K",
      Hex(key),  "-provider", "legacy",     "-provider",           "default"};
  if (!pad)
    argv.push_back("-nopad");
  auto result = RunTool(argv, input);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

// Whether this machine's openssl still offers single DES.
bool OpensslHasLegacyDes() {
  static const bool present = [] {
    auto result = crypto_test::RunTool({"openssl", "enc", "-des-ecb", "-e", "-K", "0123456789abcdef",
                                        "-provider", "legacy", "-provider", "default"},
                                       "x");
    return result.exit_code == 0 && result.out.size() == 8;
  }();
  return present;
}

// scripts/setup installs openssl with its legacy provider: without it the
// comparison fails with the reason rather than passing unchecked.
#define REQUIRE_OPENSSL_DES()                                                        \
  if (!OpensslHasLegacyDes())                                                             \
  FAIL() << "openssl's legacy provider is not installed (scripts/setup installs it): no " \
            "independent DES to compare with"

class DesCipherTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DesCipher::SetKey(&schedule_, U(kDesKey)), 0);
  }

  std::string Encrypt(const std::string& data) {
    std::string out(data.size() + 8, '\0');
    const int len =
        DesCipher::EncryptEcb(schedule_, U(data), data.size(),
                              reinterpret_cast<unsigned char*>(&out[0]));
    EXPECT_GT(len, 0);
    out.resize(len > 0 ? len : 0);
    return out;
  }

  int Decrypt(const std::string& cipher, std::string* plain) {
    std::string out(cipher.size() + 1, '\x7f');
    const int len =
        DesCipher::DecryptEcb(schedule_, U(cipher), cipher.size(),
                              reinterpret_cast<unsigned char*>(&out[0]));
    if (len >= 0) {
      EXPECT_EQ(out[len], '\0') << "NUL after the plain text";
      plain->assign(out, 0, len);
    }
    return len;
  }

  DesCipher::KeySchedule schedule_;
};

TEST_F(DesCipherTest, PublishedBlockVector) {
  unsigned char out[8], back[8];
  const std::string plain = "Now is t";
  ASSERT_TRUE(DesCipher::EncryptBlock(schedule_, out, U(plain)));
  EXPECT_EQ(Hex(out, 8), "3fa40e8a984d4815");
  ASSERT_TRUE(DesCipher::DecryptBlock(schedule_, back, out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), plain);
}

// The cipher is our own: these hold wherever the process runs.
TEST(DesCipherStandardTest, PublishedVectorsBothWays) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
      {"ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    DesCipher::KeySchedule schedule;
    ASSERT_EQ(DesCipher::SetKey(&schedule, U(Unhex(c.key))), 0);
    unsigned char out[8], back[8];
    ASSERT_TRUE(DesCipher::EncryptBlock(schedule, out, U(Unhex(c.plain))));
    EXPECT_EQ(c.cipher, Hex(out, 8));
    ASSERT_TRUE(DesCipher::DecryptBlock(schedule, back, out));
    EXPECT_EQ(c.plain, Hex(back, 8));
  }
}

TEST_F(DesCipherTest, EcbMatchesOpensslWithPkcs5) {
  REQUIRE_OPENSSL_DES();
  for (size_t len : {0u, 1u, 7u, 8u, 9u, 16u, 100u}) {
    SCOPED_TRACE(len);
    const std::string data = Pattern(len, 21);
    const std::string cipher = Encrypt(data);
    EXPECT_EQ(cipher.size(), (len + 8) / 8 * 8);
    EXPECT_EQ(cipher, OpensslDes("des-ecb", true, kDesKey, data, true));
    std::string plain;
    ASSERT_EQ(Decrypt(cipher, &plain), static_cast<int>(len));
    EXPECT_EQ(plain, data);
  }
}

TEST_F(DesCipherTest, DecryptsOpensslOutput) {
  REQUIRE_OPENSSL_DES();
  const std::string data = "answer.example.org";
  const std::string cipher = OpensslDes("des-ecb", true, kDesKey, data, true);
  std::string plain;
  ASSERT_EQ(Decrypt(cipher, &plain), static_cast<int>(data.size()));
  EXPECT_EQ(plain, data);
}

TEST_F(DesCipherTest, DecryptEdgeTable) {
  auto block_ending_in = [&](unsigned char last, unsigned char others) {
    std::string plain(8, static_cast<char>(others));
    plain[7] = static_cast<char>(last);
    return OpensslDes("des-ecb", true, kDesKey, plain, false);
  };
  struct Case {
    const char* name;
    std::string cipher;
    int result;
  } cases[] = {
      {"empty", "", -1},
      {"7 bytes", Pattern(7), -1},
      {"12 bytes", Pattern(12), -1},
      {"pad byte 0", block_ending_in(0, 0), -1},
      {"pad byte 9", block_ending_in(9, 9), -1},
      {"pad byte 8", block_ending_in(8, 8), 0},
      // The other pad bytes are not compared.
      {"pad byte 3 among zeros", block_ending_in(3, 0), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string plain;
    EXPECT_EQ(Decrypt(c.cipher, &plain), c.result);
  }
}

TEST(DesCipherKeyTest, WeakKeyAcceptedAndStandard) {
  REQUIRE_OPENSSL_DES();
  const std::string weak = Unhex("0101010101010101");
  DesCipher::KeySchedule schedule;
  ASSERT_EQ(DesCipher::SetKey(&schedule, U(weak)), 0);
  const std::string data = Pattern(16, 4);
  std::string out(24, '\0');
  ASSERT_EQ(DesCipher::EncryptEcb(schedule, U(data), data.size(),
                                  reinterpret_cast<unsigned char*>(&out[0])),
            24);
  EXPECT_EQ(out, OpensslDes("des-ecb", true, weak, data, true));
}

TEST(DesCipherKeyTest, UnsetScheduleAndNullArguments) {
  DesCipher::KeySchedule unset;
  unsigned char out[16];
  const std::string data = "abc";
  EXPECT_EQ(DesCipher::EncryptEcb(unset, U(data), 3, out), -1);
  EXPECT_EQ(DesCipher::DecryptEcb(unset, out, 8, out), -1);
  EXPECT_FALSE(DesCipher::EncryptBlock(unset, out, out));
  EXPECT_EQ(DesCipher::SetKey(nullptr, U(kDesKey)), -1);
  DesCipher::KeySchedule schedule;
  ASSERT_EQ(DesCipher::SetKey(&schedule, U(kDesKey)), 0);
  EXPECT_EQ(DesCipher::EncryptEcb(schedule, nullptr, 3, out), -1);
  EXPECT_EQ(DesCipher::EncryptEcb(schedule, U(data), 3, nullptr), -1);
}

TEST(DesCipherTripleTest, OnlyRepeatedMiddleKeysAccepted) {
  const std::string k1 = Unhex("0123456789abcdef");
  const std::string k2 = Unhex("23456789abcdef01");
  const std::string k3 = Unhex("456789abcdef0123");
  struct Case {
    std::string key;
    int result;
  } cases[] = {{k1 + k2 + k3, DesCipher::kTripleKeyRejected},
               {k1 + k1 + k3, 0},
               {k1 + k3 + k3, 0}};
  for (const Case& c : cases) {
    DesCipher::KeySchedule3 schedule;
    EXPECT_EQ(DesCipher::SetKey3(&schedule, U(c.key)), c.result);
  }
  EXPECT_EQ(DesCipher::SetKey3(nullptr, U(k1 + k1 + k1)), -1);
}

TEST(DesCipherTripleTest, EdeBlocksMatchOpenssl) {
  REQUIRE_OPENSSL_DES();
  const std::string key =
      Unhex("0123456789abcdef0123456789abcdef456789abcdef0123");
  DesCipher::KeySchedule3 schedule;
  ASSERT_EQ(DesCipher::SetKey3(&schedule, U(key)), 0);
  const std::string block = "8 bytes!";
  unsigned char out[8], back[8];
  ASSERT_TRUE(DesCipher::EncryptBlock3(schedule, out, U(block)));
  EXPECT_EQ(crypto_test::Bytes(out, 8),
            OpensslDes("des-ede3-ecb", true, key, block, false));
  // E K1, D K1, E K3 collapses to single DES under K3.
  DesCipher::KeySchedule single;
  DesCipher::SetKey(&single, U(key.substr(16)));
  unsigned char single_out[8];
  ASSERT_TRUE(DesCipher::EncryptBlock(single, single_out, U(block)));
  EXPECT_EQ(memcmp(out, single_out, 8), 0);
  ASSERT_TRUE(DesCipher::DecryptBlock3(schedule, back, out));
  EXPECT_EQ(crypto_test::Bytes(back, 8), block);
}

TEST(DesCipherHexTest, DigitsEncodeAndDecode) {
  struct Case {
    char c;
    int value;
  } digits[] = {{'0', 0},  {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10},
                {'F', 15}, {'g', 0}, {' ', 0},  {'\0', 0}};
  for (const Case& d : digits) {
    EXPECT_EQ(DesCipher::HexDigitValue(d.c), d.value) << d.c;
  }
  unsigned char bytes[8] = {};
  EXPECT_EQ(DesCipher::HexDecode("00fFa1", bytes), 3);
  EXPECT_EQ(Hex(bytes, 3), "00ffa1");
  memset(bytes, 0xee, sizeof(bytes));
  EXPECT_EQ(DesCipher::HexDecode("12345", bytes), 2);  // odd digit ignored
  EXPECT_EQ(Hex(bytes, 3), "1234ee");

  char text[9];
  const unsigned char raw[] = {0x00, 0xab, 0x7f, 0xff};
  EXPECT_EQ(DesCipher::HexEncode(raw, 4, text), 8);
  EXPECT_STREQ(text, "00ab7fff");
}

}  // namespace
