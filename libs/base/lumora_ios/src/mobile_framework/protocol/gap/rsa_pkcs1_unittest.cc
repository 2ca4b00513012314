#include "protocol/gap/rsa_pkcs1.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace rsa_pkcs1 {
namespace {

using crypto_test::Pattern;
using crypto_test::U;

// One 1024-bit key for the suite: 128-byte blocks, 117-byte plain chunks.
class RsaPkcs1ChunkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = EVP_RSA_gen(1024); }
  static void TearDownTestSuite() { EVP_PKEY_free(key_); }

  static EVP_PKEY* key_;
};

EVP_PKEY* RsaPkcs1ChunkTest::key_ = nullptr;

TEST_F(RsaPkcs1ChunkTest, EncryptsInChunksAndAppends) {
  ASSERT_NE(key_, nullptr);
  ASSERT_EQ(KeySize(key_), 128u);
  ASSERT_EQ(MaxPlainChunk(key_), 117u);
  struct Case {
    size_t len;
    size_t cipher_len;
  } cases[] = {{0, 0}, {1, 128}, {117, 128}, {118, 256}, {235, 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const std::string data = Pattern(c.len, 5);
    std::string cipher = "prefix";
    ASSERT_EQ(RunChunks(key_, RsaOp::kPublicEncrypt, U(data), data.size(),
                        MaxPlainChunk(key_), &cipher, nullptr),
              ChunkStatus::kOk);
    ASSERT_EQ(cipher.substr(0, 6), "prefix");
    cipher.erase(0, 6);
    ASSERT_EQ(cipher.size(), c.cipher_len);
    std::string plain;
    ASSERT_EQ(RunChunks(key_, RsaOp::kPrivateDecrypt, U(cipher), cipher.size(),
                        KeySize(key_), &plain, nullptr),
              ChunkStatus::kOk);
    EXPECT_EQ(plain, data);
  }
}

TEST_F(RsaPkcs1ChunkTest, FailuresLeaveOutputAlone) {
  const std::string data = Pattern(200, 7);
  std::string cipher;
  ASSERT_EQ(RunChunks(key_, RsaOp::kPublicEncrypt, U(data), data.size(),
                      MaxPlainChunk(key_), &cipher, nullptr),
            ChunkStatus::kOk);
  // Above any 1024-bit modulus: no key can decipher it.
  const std::string garbage(128, '\xff');
  struct Case {
    const char* name;
    RsaOp op;
    std::string input;
    size_t chunk;
    ChunkStatus status;
    size_t failed_at;  // kept at 999 unless a chunk failed
  } cases[] = {
      {"zero chunk", RsaOp::kPublicEncrypt, data, 0, ChunkStatus::kUnusable,
       999},
      {"zero chunk, no data", RsaOp::kPublicEncrypt, "", 0,
       ChunkStatus::kUnusable, 999},
      {"chunk above what the padding takes", RsaOp::kPublicEncrypt, data, 118,
       ChunkStatus::kChunkFailed, 0},
      {"first block bad", RsaOp::kPrivateDecrypt, garbage + cipher, 128,
       ChunkStatus::kChunkFailed, 0},
      {"second block bad", RsaOp::kPrivateDecrypt,
       cipher.substr(0, 128) + garbage, 128, ChunkStatus::kChunkFailed, 128},
      {"short last block", RsaOp::kPrivateDecrypt, cipher.substr(0, 200), 128,
       ChunkStatus::kChunkFailed, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "kept";
    size_t failed_at = 999;
    EXPECT_EQ(RunChunks(key_, c.op, U(c.input), c.input.size(), c.chunk, &out,
                        &failed_at),
              c.status);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(failed_at, c.failed_at);
    // The offset is optional.
    EXPECT_EQ(RunChunks(key_, c.op, U(c.input), c.input.size(), c.chunk, &out,
                        nullptr),
              c.status);
  }
}

}  // namespace
}  // namespace rsa_pkcs1
