/*
 * Tests the RSA helpers against the openssl command-line tool, so that an error shared by both
 * directions of the code cannot cancel itself out. The suite makes its key files once in a
 * temporary directory, and the tests use them through static members. What one side enciphers or
 * signs, the other deciphers, compares or verifies; the remaining cases pin down return codes and
 * check that failures leave outputs alone.
 */
#include "protocol/gap/rsa_helper.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace {

using crypto_test::MakePemKeys;
using crypto_test::Pattern;
using crypto_test::ReadFile;
using crypto_test::RunTool;
using crypto_test::TempDir;
using crypto_test::U;
using crypto_test::WriteFile;

// A failed ASSERT ends only this function, not the test that called it. The caller then goes on
// with |out| unwritten, and its own checks fail in turn.
void MustRun(const std::vector<std::string>& argv,
             const std::string& input = std::string(),
             std::string* out = nullptr) {
  auto result = RunTool(argv, input);
  ASSERT_EQ(result.exit_code, 0) << argv[1] << ": " << result.err;
  if (out)
    *out = result.out;
}

// One 1024-bit RSA key and one EC key, made by openssl for the whole suite.
class RsaHelperTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory must come first, since Path() looks up every file name through it.
    dir_ = new TempDir;
    MakePemKeys(*dir_);
    private_pem_ = new std::string(ReadFile(Path("private.pem")));
    public_pem_ = new std::string(ReadFile(Path("public.pem")));
  }
  static void TearDownTestSuite() {
    delete private_pem_;
    delete public_pem_;
    delete dir_;
  }

  static std::string Path(const std::string& name) { return dir_->File(name); }

  // Runs "openssl pkeyutl" with PKCS#1 v1.5 padding over one block.
  static std::string Pkeyutl(const std::string& op,
                             bool public_key,
                             const std::string& input) {
    std::vector<std::string> argv = {
        "openssl",
        "pkeyutl",
        op,
        "-inkey",
        Path(public_key ? "public.pem" : "private.pem"),
        "-pkeyopt",
        "rsa_padding_mode:pkcs1"};
    // Without this flag openssl would expect a private key in the file.
    if (public_key)
      argv.push_back("-pubin");
    auto result = RunTool(argv, input);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  static TempDir* dir_;
  static std::string* private_pem_;
  static std::string* public_pem_;
};

TempDir* RsaHelperTest::dir_ = nullptr;
std::string* RsaHelperTest::private_pem_ = nullptr;
std::string* RsaHelperTest::public_pem_ = nullptr;

TEST_F(RsaHelperTest, PublicEncryptChunksAt117Bytes) {
  // The lengths sit on both sides of each chunk border: 117 bytes fill one 128-byte block, 118
  // need a second, 234 fill two and 235 need a third.
  struct Case {
    size_t len;
    size_t cipher_len;
  } cases[] = {{1, 128}, {117, 128}, {118, 256}, {234, 256}, {235, 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const std::string data = Pattern(c.len, 3);
    std::string cipher = "prefix";
    ASSERT_EQ(
        RsaPublicEncrypt(public_pem_->c_str(), U(data), data.size(), &cipher),
        0);
    ASSERT_EQ(cipher.substr(0, 6), "prefix") << "output is appended";
    cipher.erase(0, 6);
    ASSERT_EQ(cipher.size(), c.cipher_len);
    std::string plain;
    // Public-key padding is random, so the ciphertext differs on each run and cannot be compared
    // with a fixed value. Each block is deciphered by openssl instead.
    for (size_t at = 0; at < cipher.size(); at += 128) {
      plain += Pkeyutl("-decrypt", false, cipher.substr(at, 128));
    }
    EXPECT_EQ(plain, data);
  }
  // No data is a success that appends nothing, provided the key can be read.
  std::string nothing;
  EXPECT_EQ(RsaPublicEncrypt(*public_pem_, std::string(), &nothing), 0);
  EXPECT_EQ(nothing, "");
}

TEST_F(RsaHelperTest, PublicEncryptRejectsUnusableKeys) {
  const std::string data = "session start";
  const std::string ec_public = ReadFile(Path("ec_public.pem"));
  // Covers no text, text that is not PEM, a PEM of the private kind and a public key of another
  // algorithm. All must give -1 and leave the output string alone.
  for (const std::string& key :
       {std::string(), std::string("not a key"), *private_pem_, ec_public}) {
    std::string out = "kept";
    EXPECT_EQ(RsaPublicEncrypt(key, data, &out), -1);
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  EXPECT_EQ(RsaPublicEncrypt(nullptr, U(data), data.size(), &out), -1);
}

TEST_F(RsaHelperTest, PrivateDecryptFile) {
  const std::string data = Pattern(150, 8);
  // Two blocks made separately, of 100 and 50 bytes, show that the plain pieces are joined without
  // gaps although neither fills a chunk.
  const std::string cipher = Pkeyutl("-encrypt", true, data.substr(0, 100)) +
                             Pkeyutl("-encrypt", true, data.substr(100));
  unsigned char* out = nullptr;
  uint32_t out_len = 0;
  const std::string key = Path("private.pem");
  ASSERT_EQ(RsaPrivateDecryptFile(key.c_str(), U(cipher), cipher.size(), &out,
                                  &out_len, nullptr),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), out_len), data);
  // The buffer came from malloc because |out| was null on entry, so the test has to free it.
  free(out);

  // A caller buffer one byte short reports the size needed.
  std::string buffer(149, '\0');
  // A non-null pointer switches the function to the caller's buffer, with |out_len| as its
  // capacity: 149 bytes for a 150-byte result.
  out = reinterpret_cast<unsigned char*>(&buffer[0]);
  out_len = buffer.size();
  EXPECT_EQ(RsaPrivateDecryptFile(key.c_str(), U(cipher), cipher.size(), &out,
                                  &out_len, nullptr),
            -5);
  EXPECT_EQ(out_len, 150u);
}

TEST_F(RsaHelperTest, PrivateDecryptFileEdgeTable) {
  const std::string key = Path("private.pem");
  const std::string good = Pkeyutl("-encrypt", true, "x");
  // Above any 1024-bit modulus: no key can decipher it.
  const std::string garbage(128, '\xff');
  // The EC file loads but is refused for its type (-4), while the missing file and the locked one
  // never yield a key (-3). Lengths are judged only after the key has loaded, so those rows use a
  // good key.
  struct Case {
    const char* name;
    std::string path;
    std::string data;
    int result;
  } cases[] = {
      {"200 bytes", key, Pattern(200), -7},
      {"100 bytes", key, Pattern(100), -6},
      {"missing key", Path("missing.pem"), good, -3},
      {"EC key", Path("ec.pem"), good, -4},
      {"block above the modulus", key, garbage, -1},
      {"locked key without passphrase", Path("locked.pem"), good, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* out = nullptr;
    uint32_t out_len = 0;
    EXPECT_EQ(RsaPrivateDecryptFile(c.path.c_str(), U(c.data), c.data.size(),
                                    &out, &out_len, nullptr),
              c.result);
    // No failure may hand back a buffer, or the caller would not know to free it.
    EXPECT_EQ(out, nullptr);
  }
  unsigned char* out = nullptr;
  uint32_t out_len = 0;
  EXPECT_EQ(RsaPrivateDecryptFile(nullptr, U(good), good.size(), &out, &out_len,
                                  nullptr),
            -2);
  // The length is a whole block here, so the null data pointer is the only thing wrong.
  EXPECT_EQ(
      RsaPrivateDecryptFile(key.c_str(), nullptr, 128, &out, &out_len, nullptr),
      -2);
}

TEST_F(RsaHelperTest, PassphraseOpensLockedKey) {
  const std::string locked = Path("locked.pem");
  EXPECT_NE(RsaLoadPrivateKeyFile(locked.c_str(), "open sesame"), nullptr);
  EXPECT_EQ(RsaLoadPrivateKeyFile(locked.c_str(), "wrong"), nullptr);
  // With no passphrase the load has to fail by itself; a prompt on the terminal would hang the
  // test run.
  EXPECT_EQ(RsaLoadPrivateKeyFile(locked.c_str(), nullptr), nullptr);
  EXPECT_NE(RsaLoadPrivateKeyFile(Path("private.pem").c_str(), nullptr),
            nullptr);
  EXPECT_NE(RsaLoadPublicKeyFile(Path("public.pem").c_str(), nullptr), nullptr);
  EXPECT_EQ(RsaLoadPublicKeyFile(Path("missing.pem").c_str(), nullptr),
            nullptr);
  // This file holds a readable public key, so the null comes from the check of the key type.
  EXPECT_EQ(RsaLoadPublicKeyFile(Path("ec_public.pem").c_str(), nullptr),
            nullptr);
}

TEST_F(RsaHelperTest, PrivateEncryptMatchesOpensslAndPublicDecryptReverses) {
  const std::string data = Pattern(200, 12);  // two chunks: 117 + 83
  std::string cipher;
  ASSERT_EQ(RsaPrivateEncrypt(*private_pem_, data, &cipher), 0);
  ASSERT_EQ(cipher.size(), 256u);
  // PKCS#1 type-1 padding is deterministic: openssl gives the same blocks.
  // (pkeyutl refuses raw input this long; rsautl takes it.)
  std::string expected;
  // Cut by hand at 117 bytes, the same place the helper cuts, because openssl signs one chunk per
  // run.
  for (const std::string& chunk : {data.substr(0, 117), data.substr(117)}) {
    std::string block;
    MustRun(
        {"openssl", "rsautl", "-sign", "-pkcs", "-inkey", Path("private.pem")},
        chunk, &block);
    expected += block;
  }
  EXPECT_EQ(cipher, expected);

  std::string plain;
  ASSERT_EQ(RsaPublicDecrypt(*public_pem_, cipher, &plain), 0);
  EXPECT_EQ(plain, data);

  std::string out = "kept";
  // 200 bytes are one whole block and 72 bytes of a second. The first could be deciphered, yet
  // none of it may reach |out|.
  EXPECT_EQ(RsaPublicDecrypt(*public_pem_, cipher.substr(0, 200), &out), -1);
  EXPECT_EQ(out, "kept");
  // The public PEM must not be accepted where a private key is needed.
  EXPECT_EQ(RsaPrivateEncrypt(*public_pem_, data, &out), -1);
  EXPECT_EQ(RsaPublicDecrypt("junk", cipher, &out), -1);
}

TEST_F(RsaHelperTest, VerifyMd5Signature) {
  const std::string message = "signed message";
  const std::string file = Path("message");
  WriteFile(file, message);
  std::string signature;
  MustRun({"openssl", "dgst", "-md5", "-sign", Path("private.pem"), file}, "",
          &signature);
  std::string digest_hex;
  // With -r the digest comes first on the line. Its 32 hex digits make the 16 bytes that
  // RsaVerifyMd5 takes.
  MustRun({"openssl", "dgst", "-md5", "-r", file}, "", &digest_hex);
  const std::string digest = crypto_test::Unhex(digest_hex.substr(0, 32));

  EXPECT_EQ(RsaVerifyMd5(*public_pem_, digest, signature), 1);
  std::string tampered = signature;
  // Flipping a single bit is enough to make the signature invalid; the same is then done to the
  // last byte of the digest.
  tampered[0] ^= 1;
  EXPECT_EQ(RsaVerifyMd5(*public_pem_, digest, tampered), 0);
  std::string other_digest = digest;
  other_digest[15] ^= 1;
  EXPECT_EQ(RsaVerifyMd5(*public_pem_, other_digest, signature), 0);
  // Empty arguments and an unreadable key count as "not valid" (0), not as a separate error code.
  EXPECT_EQ(RsaVerifyMd5(*public_pem_, "", signature), 0);
  EXPECT_EQ(RsaVerifyMd5("", digest, signature), 0);
  EXPECT_EQ(RsaVerifyMd5("junk", digest, signature), 0);
}

TEST_F(RsaHelperTest, PublicKeyFromBase64RebuildsPem) {
  // Body of the PEM file as one line (216 characters for this key size).
  std::string body;
  for (const char c : *public_pem_) {
    if (c != '\n')
      body.push_back(c);
  }
  // The first match ends the header line, and 8 is the length of "KEY-----", so the body starts
  // right after it.
  body = body.substr(body.find("KEY-----") + 8);
  body = body.substr(0, body.find("-----END"));
  // 216 is 3 × 64 + 24: three full lines and a short one, hence three line feeds inside the body.
  ASSERT_EQ(body.size(), 216u);

  std::string text = body;
  EXPECT_NE(RsaPublicKeyFromBase64(&text), nullptr);
  EXPECT_EQ(text, *public_pem_) << "three line feeds, header and footer";

  // Line feeds already in place are kept, not doubled.
  std::string broken = public_pem_->substr(27, public_pem_->size() - 27 - 26);
  // The header line takes 27 characters with its line feed; the footer takes 26 with the line
  // feeds before and after it. What remains is 216 characters and the three inner line feeds.
  ASSERT_EQ(broken.size(), 219u);
  EXPECT_NE(RsaPublicKeyFromBase64(&broken), nullptr);
  EXPECT_EQ(broken, *public_pem_);

  // Wrapping succeeds for any text, so the null here comes from parsing the key.
  std::string junk = "bm90IGEga2V5";
  EXPECT_EQ(RsaPublicKeyFromBase64(&junk), nullptr);
  EXPECT_EQ(RsaPublicKeyFromBase64(nullptr), nullptr);
}

}  // namespace
