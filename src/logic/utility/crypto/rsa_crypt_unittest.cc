/*
 * Checks the AES and RSA helpers against the openssl command run as a separate process, so a
 * mistake made alike in an encrypting and a decrypting helper cannot cancel itself out. The AES
 * tests compare cipher text byte for byte, with the key block written out by hand in the test. The
 * RSA tests share one key pair, which the fixture makes once through the same command and keeps as
 * PEM text and as a hex modulus. Public-key encryption pads with random bytes, so its output is
 * judged by letting openssl decrypt it; private-key output is fixed and is compared directly.
 */
#include "logic/utility/crypto/rsa_crypt.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace lumora {
namespace utility {
namespace {

using crypto_test::Hex;
using crypto_test::Pattern;
using crypto_test::ReadFile;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::U;
using crypto_test::Unhex;

// A failing command is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the test goes on with whatever output there was. The failure message reads
// argv[1], so the list needs at least two entries.
std::string RunOk(const std::vector<std::string>& argv,
                  const std::string& input = std::string()) {
  auto result = RunTool(argv, input);
  EXPECT_EQ(result.exit_code, 0) << argv[1] << ": " << result.err;
  return result.out;
}

// Independent AES-128 through the openssl command.
std::string OpensslAes(const std::string& mode,
                       bool encrypt,
                       const std::string& key_block,
                       const std::string& input,
                       bool pad) {
  // Callers pass the finished 16-byte block, not the raw key, so the helper's own zero-filling or
  // cutting is never mirrored here. Given no file names, enc reads standard input and writes
  // standard output.
  std::vector<std::string> argv = {
      "openssl", "enc",         "-aes-128-" + mode, encrypt ? "-e" : "-d",
      "-K",      Hex(key_block)};
  if (mode == "cbc") {
    argv.push_back("-iv");
    argv.push_back(Hex(key_block));  // the IV is the key block
  }
  // By default enc adds PKCS#7 padding. Turning it off needs whole blocks, and lets a test choose
  // the last plain byte itself.
  if (!pad)
    argv.push_back("-nopad");
  return RunOk(argv, input);
}

const std::string kKey = Unhex("2b7e151628aed2a6abf7158809cf4f3c");

TEST(UtilityAesTest, CbcMatchesOpensslWithKeyAsIv) {
  // Covers the three key lengths that matter: exactly 16 bytes, 5 bytes followed by 11 zeros, and
  // 20 bytes of which the last 4 must have no effect.
  struct Case {
    std::string key;
    std::string key_block;  // what the cipher must actually use
  } keys[] = {
      {kKey, kKey},
      {"short", std::string("short") + std::string(11, '\0')},
      {kKey + "tail", kKey},
  };
  for (const Case& k : keys) {
    for (size_t len : {1u, 15u, 16u, 17u, 100u}) {
      SCOPED_TRACE(Hex(k.key) + " len " + std::to_string(len));
      const std::string data = Pattern(len, 5);
      const std::string cipher = AESEncrptData(data, k.key);
      // Padding always adds 1 to 16 bytes: 15 gives 15 - 15 + 16 = 16, 16 gives 16 - 0 + 16 = 32,
      // and 100 gives 100 - 4 + 16 = 112.
      EXPECT_EQ(cipher.size(), len - len % 16 + 16);
      EXPECT_EQ(cipher, OpensslAes("cbc", true, k.key_block, data, true));
      EXPECT_EQ(AESDecryptData(cipher, k.key), data);
    }
  }
}

TEST(UtilityAesTest, CbcEdgeTable) {
  // PKCS#7 itself would turn empty input into one full block; the helper refuses it instead, so an
  // empty result always means failure to the caller.
  EXPECT_EQ(AESEncrptData("", kKey), "") << "no padding block for nothing";
  EXPECT_EQ(AESEncrptData("data", ""), "");
  EXPECT_EQ(AESEncrptData(Pattern(16), kKey).size(), 32u);

  // Enciphers one raw block without padding, so that after decryption the helper's padding check
  // meets exactly this last byte.
  auto block_ending_in = [&](unsigned char last) {
    std::string plain = Pattern(15, last);
    plain.push_back(static_cast<char>(last));
    return OpensslAes("cbc", true, kKey, plain, false);
  };
  // The first two inputs are not whole blocks. The values 0 and 17 lie just outside the accepted
  // 1..16, while 4 leaves 16 - 4 = 12 bytes. A last byte of 16 would leave nothing and look like a
  // failure here, so it cannot be told apart through this table.
  struct Case {
    const char* name;
    std::string cipher;
    size_t plain_len;  // 0: must fail
  } cases[] = {
      {"15 bytes", Pattern(15), 0},
      {"17 bytes", Pattern(17), 0},
      {"last byte 0", block_ending_in(0), 0},
      {"last byte 17", block_ending_in(17), 0},
      {"last byte 4", block_ending_in(4), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AESDecryptData(c.cipher, kKey).size(), c.plain_len);
  }
  // The cipher text is valid, so only the empty key can cause the empty result.
  EXPECT_EQ(AESDecryptData(AESEncrptData("x", kKey), ""), "");
}

TEST(UtilityAesTest, EcbWithAndWithoutPadding) {
  for (size_t len : {16u, 32u, 5u, 33u}) {
    SCOPED_TRACE(len);
    const std::string data = Pattern(len, 9);
    std::string cipher;
    ASSERT_EQ(AESECBEncrptData(data, kKey, true, cipher), 0);
    EXPECT_EQ(cipher, OpensslAes("ecb", true, kKey, data, true));
    std::string plain;
    ASSERT_EQ(AESECBDecryptData(cipher, kKey, true, plain), 0);
    EXPECT_EQ(plain, data);

    // Only 16 and 32 get here, as unpadded ECB takes whole blocks. The strings still hold the
    // padded results, so this also shows that a success replaces the output and does not append to
    // it.
    if (len % 16 == 0) {
      ASSERT_EQ(AESECBEncrptData(data, kKey, false, cipher), 0);
      EXPECT_EQ(cipher, OpensslAes("ecb", true, kKey, data, false));
      ASSERT_EQ(AESECBDecryptData(cipher, kKey, false, plain), 0);
      EXPECT_EQ(plain, data);
    }
  }
}

TEST(UtilityAesTest, EcbFailuresLeaveOutputAlone) {
  // One string goes through all the refused calls, so a single comparison afterwards catches any
  // of them that clears or overwrites it.
  std::string out = "unchanged";
  EXPECT_EQ(AESECBEncrptData(Pattern(20), kKey, false, out), -1);
  EXPECT_EQ(AESECBEncrptData("", kKey, true, out), -1);
  EXPECT_EQ(AESECBEncrptData("x", "", true, out), -1);
  EXPECT_EQ(AESECBDecryptData(Pattern(20), kKey, false, out), -1);
  EXPECT_EQ(AESECBDecryptData("", kKey, false, out), -1);
  std::string bad_pad(16, '\0');
  bad_pad = OpensslAes("ecb", true, kKey, bad_pad, false);  // last byte 0
  EXPECT_EQ(AESECBDecryptData(bad_pad, kKey, true, out), -1);
  EXPECT_EQ(out, "unchanged");
  // Without padding the same block is just data.
  EXPECT_EQ(AESECBDecryptData(bad_pad, kKey, false, out), 0);
  EXPECT_EQ(out, std::string(16, '\0'));
}

TEST(UtilityAesTest, PointerHelpersRefuseNullsAndZeroLengths) {
  // Each call below spoils one argument of an otherwise valid set. Both outputs are shared, so the
  // null check after the calls shows that no refusal left a buffer behind.
  unsigned char* out = nullptr;
  unsigned len = 0;
  const std::string data = Pattern(16);
  EXPECT_EQ(aes_cbc_encrypt(nullptr, 16, U(data), 16, &out, &len), -1);
  EXPECT_EQ(aes_cbc_encrypt(U(kKey), 0, U(data), 16, &out, &len), -1);
  EXPECT_EQ(aes_cbc_encrypt(U(kKey), 16, nullptr, 16, &out, &len), -1);
  EXPECT_EQ(aes_cbc_encrypt(U(kKey), 16, U(data), 0, &out, &len), -1);
  EXPECT_EQ(aes_cbc_encrypt(U(kKey), 16, U(data), 16, nullptr, &len), -1);
  EXPECT_EQ(aes_cbc_decrypt(U(kKey), 16, U(data), 16, &out, nullptr), -1);
  EXPECT_EQ(aes_ecb_encrypt(U(kKey), 16, U(data), 15, 0, &out, &len), -1);
  // Padding does not excuse a 15-byte input here: cipher text must be whole blocks in either mode.
  EXPECT_EQ(aes_ecb_decrypt(U(kKey), 16, U(data), 15, 1, &out, &len), -1);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(aes_cbc_encrypt(U(kKey), 16, U(data), 16, &out, &len), 0);
  EXPECT_EQ(len, 32u);
  free(out);
}

TEST(UtilityAesTest, RandomKeys) {
  const std::string a = GenerateRandomKey128();
  const std::string b = GenerateRandomKey128();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(b.size(), 16u);
  // Two random 16-byte keys agree by chance once in 2^128 pairs, so equality means the generator
  // repeats itself.
  EXPECT_NE(a, b);
}

// One 2048-bit key made by openssl for the suite, with its modulus in hex.
class UtilityRsaTest : public testing::Test {
 protected:
  // Runs once for the suite, because generating a key is slow. The directory must come first,
  // since Path() dereferences dir_, and private.pem must exist before the public key and modulus
  // are drawn from it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    RunOk({"openssl", "genrsa", "-out", Path("private.pem"), "2048"});
    RunOk({"openssl", "rsa", "-in", Path("private.pem"), "-pubout", "-out",
           Path("public.pem")});
    std::string modulus = RunOk(
        {"openssl", "rsa", "-in", Path("private.pem"), "-noout", "-modulus"});
    // The command prints "Modulus=", the hex digits and a newline; these two cuts leave only the
    // digits.
    modulus = modulus.substr(modulus.find('=') + 1);
    modulus = modulus.substr(0, modulus.find('\n'));
    modulus_ = new std::string(modulus);
    private_pem_ = new std::string(ReadFile(Path("private.pem")));
    public_pem_ = new std::string(ReadFile(Path("public.pem")));
  }
  // The directory has to last until here, because PrivateOp reads private.pem from it during the
  // tests.
  static void TearDownTestSuite() {
    delete modulus_;
    delete private_pem_;
    delete public_pem_;
    delete dir_;
  }

  static std::string Path(const std::string& name) { return dir_->File(name); }

  // PKCS#1 v1.5 of one block by openssl with the private key.
  static std::string PrivateOp(const std::string& op,
                               const std::string& input) {
    // The input must fit one RSA operation. With -decrypt it is one 256-byte block made with the
    // public key; with -sign it is at most 245 bytes, padded and enciphered as they are, without
    // hashing.
    return RunOk(
        {"openssl", "rsautl", op, "-pkcs", "-inkey", Path("private.pem")},
        input);
  }

  static TempDir* dir_;
  static std::string* modulus_;
  static std::string* private_pem_;
  static std::string* public_pem_;
};

TempDir* UtilityRsaTest::dir_ = nullptr;
std::string* UtilityRsaTest::modulus_ = nullptr;
std::string* UtilityRsaTest::private_pem_ = nullptr;
std::string* UtilityRsaTest::public_pem_ = nullptr;

TEST_F(UtilityRsaTest, ModulusEncryptChunksAt244Bytes) {
  ASSERT_EQ(modulus_->size(), 512u);
  // A 2048-bit key has 256-byte blocks, so chunks hold 256 - 12 = 244 bytes. PKCS#1 v1.5 itself
  // would allow 245, which makes 245 the telling case: it must split into 244 and 1.
  struct Case {
    size_t len;
    std::vector<size_t> chunks;
  } cases[] = {{1, {1}},
               {243, {243}},
               {244, {244}},
               {245, {244, 1}},
               {500, {244, 244, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const std::string data = Pattern(c.len, 17);
    unsigned char* out = nullptr;
    unsigned out_len = 0;
    ASSERT_EQ(rsa_public_encrypt(U(data), data.size(), &out, &out_len,
                                 modulus_->c_str(), "10001"),
              kRsaOk);
    const std::string cipher(reinterpret_cast<char*>(out), out_len);
    free(out);
    ASSERT_EQ(cipher.size(), 256 * c.chunks.size());
    std::string plain;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      const std::string part =
          PrivateOp("-decrypt", cipher.substr(256 * i, 256));
      // The joined text would match under any split; only the size of each part pins the chunk
      // boundaries.
      EXPECT_EQ(part.size(), c.chunks[i]);
      plain += part;
    }
    EXPECT_EQ(plain, data);
  }
  EXPECT_EQ(PrivateOp("-decrypt", RSAEncryptData("key", *modulus_, "10001")),
            "key");
}

TEST_F(UtilityRsaTest, ModulusFormErrors) {
  const std::string data = "secret";
  // The last row parses as a number, but 24 bits make 3-byte blocks, too small for the padding, so
  // it fails at encryption and not as a bad modulus. The minus sign is refused because it is not a
  // hex digit.
  struct Case {
    const char* name;
    std::string modulus;
    std::string exponent;
    int result;
  } cases[] = {
      {"exponent not hex", *modulus_, "zz", kRsaBadExponent},
      {"exponent empty", *modulus_, "", kRsaBadExponent},
      {"modulus not hex", "x" + *modulus_, "10001", kRsaBadModulus},
      {"modulus negative", "-" + *modulus_, "10001", kRsaBadModulus},
      {"modulus too small", "abcdef", "3", kRsaEncryptFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    unsigned out_len = 0;
    EXPECT_EQ(rsa_public_encrypt(U(data), data.size(), &out, &out_len,
                                 c.modulus.c_str(), c.exponent.c_str()),
              c.result);
    EXPECT_EQ(out, nullptr) << "nothing allocated";
    EXPECT_EQ(RSAEncryptData(data, c.modulus, c.exponent), "");
  }
  unsigned char* out = nullptr;
  unsigned out_len = 0;
  EXPECT_EQ(rsa_public_encrypt(U(data), 0, &out, &out_len, modulus_->c_str(),
                               "10001"),
            kRsaBadArgument);
  EXPECT_EQ(rsa_public_encrypt(nullptr, 4, &out, &out_len, modulus_->c_str(),
                               "10001"),
            kRsaBadArgument);
  EXPECT_EQ(rsa_public_decrypt(U(data), data.size(), &out, nullptr,
                               modulus_->c_str(), "10001"),
            kRsaBadArgument);
}

TEST_F(UtilityRsaTest, ModulusDecrypt) {
  const std::string first = Pattern(100, 1);
  const std::string second = Pattern(30, 2);
  const std::string cipher =
      PrivateOp("-sign", first) + PrivateOp("-sign", second);
  // Each signed part fills a block, so the cipher is 512 bytes for 130 plain ones. 300 / 256 gives
  // one block and 255 / 256 gives none. A block of 0xff bytes is 2^2048 - 1, too large for any
  // 2048-bit modulus.
  struct Case {
    const char* name;
    std::string input;
    int result;
    std::string plain;
  } cases[] = {
      {"two blocks", cipher, kRsaOk, first + second},
      {"one block", cipher.substr(0, 256), kRsaOk, first},
      {"trailing partial block ignored", cipher.substr(0, 300), kRsaOk, first},
      {"shorter than a block", cipher.substr(0, 255), kRsaDecryptFailed, ""},
      {"block above the modulus", std::string(256, '\xff'), kRsaDecryptFailed,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    unsigned out_len = 0;
    EXPECT_EQ(rsa_public_decrypt(U(c.input), c.input.size(), &out, &out_len,
                                 modulus_->c_str(), "10001"),
              c.result);
    if (c.result == kRsaOk) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), out_len), c.plain);
      // This buffer comes from OPENSSL_malloc, unlike the one from rsa_public_encrypt, so free()
      // would be the wrong partner.
      OPENSSL_free(out);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
}

TEST_F(UtilityRsaTest, PemEncryptAndDecrypt) {
  for (size_t len : {1u, 245u, 246u, 600u}) {
    SCOPED_TRACE(len);
    const std::string data = Pattern(len, 23);
    const std::string cipher = RSAEncryptData(data, *public_pem_);
    // PEM chunks hold 245 bytes, one more than in the modulus form. The division rounds up: 245
    // gives 489 / 245 = 1 block, 246 gives 2 and 600 gives 3.
    ASSERT_EQ(cipher.size(), 256 * ((len + 244) / 245));
    EXPECT_EQ(PrivateOp("-decrypt", cipher.substr(0, 256)),
              data.substr(0, 245));
    EXPECT_EQ(RSAPrivateDecryptData(cipher, *private_pem_), data);
  }
}

TEST_F(UtilityRsaTest, PemPrivateEncryptMatchesOpenssl) {
  const std::string data = Pattern(300, 29);
  const std::string cipher = RSAPrivateEncryptData(data, *private_pem_);
  ASSERT_EQ(cipher.size(), 512u);
  // Type-1 padding is deterministic.
  EXPECT_EQ(cipher, PrivateOp("-sign", data.substr(0, 245)) +
                        PrivateOp("-sign", data.substr(245)));
  EXPECT_EQ(RSADecryptData(cipher, *public_pem_), data);
}

TEST_F(UtilityRsaTest, PemFailuresGiveNothing) {
  const std::string data = Pattern(100);
  // This block is valid on its own, so the next check fails only because of the 44 bytes added.
  // rsa_public_decrypt accepts the same 300-byte shape and ignores the tail.
  const std::string signed_block = RSAPrivateEncryptData(data, *private_pem_);
  ASSERT_EQ(signed_block.size(), 256u);
  // A truncated input is a failure, not the first block's plain text.
  EXPECT_EQ(RSADecryptData(signed_block + Pattern(44), *public_pem_), "");
  EXPECT_EQ(RSAPrivateDecryptData(std::string(256, '\xff'), *private_pem_), "");
  EXPECT_EQ(RSAEncryptData(data, std::string("junk")), "");
  // Here and in the next check the key is well formed but of the wrong kind: neither reader
  // accepts the other's PEM.
  EXPECT_EQ(RSAEncryptData(data, *private_pem_), "");
  EXPECT_EQ(RSAPrivateEncryptData(data, *public_pem_), "");
  EXPECT_EQ(RSAEncryptData(std::string(), *public_pem_), "");
}

TEST_F(UtilityRsaTest, KeyReaders) {
  EXPECT_NE(CreatePublicRSA(*public_pem_), nullptr);
  EXPECT_NE(CreatePrivateRSA(*private_pem_), nullptr);
  EXPECT_EQ(CreatePublicRSA(*private_pem_), nullptr);
  EXPECT_EQ(CreatePublicRSA(""), nullptr);
  EXPECT_EQ(CreatePrivateRSA("junk"), nullptr);

  RunOk({"openssl", "genrsa", "-aes128", "-passout", "pass:pw", "-out",
         Path("locked.pem"), "1024"});
  EXPECT_EQ(CreatePrivateRSA(ReadFile(Path("locked.pem"))), nullptr)
      << "never prompts for a passphrase";
  // An EC key is a readable PEM private key, so the reader must also check the key type and not
  // just that parsing worked.
  RunOk({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
         "ec_paramgen_curve:P-256", "-out", Path("ec.pem")});
  EXPECT_EQ(CreatePrivateRSA(ReadFile(Path("ec.pem"))), nullptr);
}

}  // namespace
}  // namespace utility
}  // namespace lumora
