/*
 * Tests the chunk loop and the PEM readers against real OpenSSL keys. The first fixture makes one
 * RSA key for its suite and checks round trips, block counts and what a failed run leaves behind.
 * The second has PEM files written to a temporary directory and checks which status or key each of
 * them gives. Both fixtures keep their shared object in a static pointer that lives from
 * SetUpTestSuite to TearDownTestSuite.
 */
#include "protocol/gap/rsa_pkcs1.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"

namespace rsa_pkcs1 {
namespace {

using crypto_test::MakePemKeys;
using crypto_test::Pattern;
using crypto_test::ReadFile;
using crypto_test::TempDir;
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
  // Key generation may have failed in SetUpTestSuite, where nothing checks it; the test stops here
  // in that case.
  ASSERT_NE(key_, nullptr);
  ASSERT_EQ(KeySize(key_), 128u);
  ASSERT_EQ(MaxPlainChunk(key_), 117u);
  // The lengths sit on the chunk borders: 117 bytes fill one block, 118 need a second, and 235 = 2
  // * 117 + 1 need a third, so 3 * 128 = 384 bytes come out.
  struct Case {
    size_t len;
    size_t cipher_len;
  } cases[] = {{0, 0}, {1, 128}, {117, 128}, {118, 256}, {235, 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const std::string data = Pattern(c.len, 5);
    // Text already in the output shows that results are appended and do not replace it.
    std::string cipher = "prefix";
    ASSERT_EQ(RunChunks(key_, RsaOp::kPublicEncrypt, U(data), data.size(),
                        MaxPlainChunk(key_), &cipher, nullptr),
              ChunkStatus::kOk);
    ASSERT_EQ(cipher.substr(0, 6), "prefix");
    cipher.erase(0, 6);
    ASSERT_EQ(cipher.size(), c.cipher_len);
    std::string plain;
    // Deciphering steps by whole cipher blocks, so the chunk is the key size here and not the
    // plain chunk size.
    ASSERT_EQ(RunChunks(key_, RsaOp::kPrivateDecrypt, U(cipher), cipher.size(),
                        KeySize(key_), &plain, nullptr),
              ChunkStatus::kOk);
    EXPECT_EQ(plain, data);
  }
}

TEST_F(RsaPkcs1ChunkTest, FailuresLeaveOutputAlone) {
  // 200 bytes make chunks of 117 and 83, so |cipher| is two blocks, 256 bytes, which the cases
  // below cut up.
  const std::string data = Pattern(200, 7);
  std::string cipher;
  ASSERT_EQ(RunChunks(key_, RsaOp::kPublicEncrypt, U(data), data.size(),
                      MaxPlainChunk(key_), &cipher, nullptr),
            ChunkStatus::kOk);
  // Above any 1024-bit modulus: no key can decipher it.
  const std::string garbage(128, '\xff');
  // Offsets count input bytes. In the case with a bad second block the first one deciphers, so the
  // test also shows that its text does not reach the output. The short last block is 200 - 128 =
  // 72 bytes and is expected to fail at offset 128.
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
    // No input here is longer than 384 bytes, so 999 cannot be mistaken for a real offset.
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

// RSA, encrypted RSA and EC keys made by openssl, as PEM files.
class RsaPkcs1PemTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    MakePemKeys(*dir_);
  }
  static void TearDownTestSuite() { delete dir_; }

  // Two ways to the same files: the path for tests that open a BIO, the text for ReadRsaPem.
  static std::string Path(const std::string& name) { return dir_->File(name); }
  static std::string Pem(const std::string& name) {
    return ReadFile(Path(name));
  }

  static TempDir* dir_;
};

TempDir* RsaPkcs1PemTest::dir_ = nullptr;

TEST_F(RsaPkcs1PemTest, ReadRsaPemStatusTable) {
  const std::string public_pem = Pem("public.pem");
  // An empty text is expected to be unreadable and not kNoInput, because its pointer is not null.
  // The EC keys do parse and are refused only by the type check.
  struct Case {
    const char* name;
    std::string text;
    PemKind kind;
    PemStatus status;
  } cases[] = {
      {"public key", public_pem, PemKind::kPublic, PemStatus::kOk},
      {"private key", Pem("private.pem"), PemKind::kPrivate, PemStatus::kOk},
      {"private key read as public", Pem("private.pem"), PemKind::kPublic,
       PemStatus::kUnreadable},
      {"public key read as private", public_pem, PemKind::kPrivate,
       PemStatus::kUnreadable},
      {"encrypted key, never a prompt", Pem("locked.pem"), PemKind::kPrivate,
       PemStatus::kUnreadable},
      {"junk", "junk", PemKind::kPublic, PemStatus::kUnreadable},
      {"empty", "", PemKind::kPrivate, PemStatus::kUnreadable},
      {"EC public key", Pem("ec_public.pem"), PemKind::kPublic,
       PemStatus::kNotRsa},
      {"EC private key", Pem("ec.pem"), PemKind::kPrivate, PemStatus::kNotRsa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects kNoBio, so a call that left the status unwritten would show up.
    PemStatus status = PemStatus::kNoBio;
    PkeyPtr key = ReadRsaPem(c.text.data(), c.text.size(), c.kind, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(key != nullptr, c.status == PemStatus::kOk);
    EXPECT_EQ(ReadRsaPem(c.text.data(), c.text.size(), c.kind, nullptr) !=
                  nullptr,
              c.status == PemStatus::kOk);
  }

  // Only |len| bytes count, not the text up to a NUL.
  PemStatus status = PemStatus::kOk;
  // The cut takes off the whole END line, which is 25 bytes with its newline, and a little of the
  // data before it. The complete text still lies in memory, so a reader that ignored |len| would
  // succeed.
  EXPECT_EQ(ReadRsaPem(public_pem.c_str(), public_pem.size() - 30,
                       PemKind::kPublic, &status),
            nullptr);
  EXPECT_EQ(status, PemStatus::kUnreadable);
  EXPECT_EQ(ReadRsaPem(nullptr, 10, PemKind::kPublic, &status), nullptr);
  EXPECT_EQ(status, PemStatus::kNoInput);
}

TEST_F(RsaPkcs1PemTest, ReadPemKeyTakesAnyKeyAndThePassphraseGiven) {
  // ASSERT macros cannot be used in a function that returns a value, so a file that does not open
  // is recorded as a failure and gives a null key.
  auto read = [](const std::string& path, PemKind kind,
                 const char* passphrase) {
    BioPtr bio(BIO_new_file(path.c_str(), "rb"));
    EXPECT_NE(bio, nullptr);
    return bio ? ReadPemKey(bio.get(), kind, passphrase) : nullptr;
  };
  EXPECT_NE(read(Path("locked.pem"), PemKind::kPrivate, "open sesame"),
            nullptr);
  EXPECT_EQ(read(Path("locked.pem"), PemKind::kPrivate, "wrong"), nullptr);
  EXPECT_EQ(read(Path("locked.pem"), PemKind::kPrivate, nullptr), nullptr);
  // ReadPemKey does not look at the key type, so the EC files that ReadRsaPem refuses are read
  // here.
  EXPECT_NE(read(Path("ec.pem"), PemKind::kPrivate, nullptr), nullptr);
  EXPECT_NE(read(Path("ec_public.pem"), PemKind::kPublic, nullptr), nullptr);
  EXPECT_EQ(read(Path("ec_public.pem"), PemKind::kPrivate, nullptr), nullptr);
}

}  // namespace
}  // namespace rsa_pkcs1
