/*
 * Encrypts and decrypts byte buffers with AES-128 and PKCS#1 v1.5 RSA on top of OpenSSL. The
 * pointer-based functions return a status code and, on success, hand a newly allocated buffer to
 * the caller; the std::string AES functions and the hex-key RSAEncryptData() wrap them, then wipe
 * and free that buffer. RSA keys come in two ways: hex modulus and exponent, built into a key by
 * KeyFromNumbers(), or PEM text, whose data goes through RunPem(). Both ways cut long input into
 * chunks and handle them one by one. No state is kept between calls.
 */
#include "logic/utility/crypto/rsa_crypt.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/logging.h"
#include "protocol/gap/rsa_pkcs1.h"

namespace lumora {
namespace utility {

namespace {

constexpr unsigned kAesBlock = 16;
constexpr unsigned kAesKeySize = 16;
// The signalling's chunk is one byte smaller than PKCS#1 v1.5 allows; the
// servers cut their input the same way.
constexpr unsigned kModulusChunkOverhead = 12;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using PkeyCtx = rsa_pkcs1::PkeyCtxPtr;
using rsa_pkcs1::KeySize;
using rsa_pkcs1::RsaOp;

// The 16-byte key block: the key's first bytes, zero-filled. Wiped when done.
class AesKeyBlock final {
 public:
  // Key bytes past the sixteenth are ignored, and a shorter key keeps zeros at its end: a 20-byte
  // key uses 16 bytes, a 5-byte key is followed by 11 zeros. The pointer must not be null, which
  // AesEncrypt() and AesDecrypt() check first.
  AesKeyBlock(const unsigned char* key, unsigned key_len) {
    memcpy(bytes_, key, std::min(key_len, kAesKeySize));
  }
  ~AesKeyBlock() { OPENSSL_cleanse(bytes_, sizeof(bytes_)); }
  AesKeyBlock(const AesKeyBlock&) = delete;
  AesKeyBlock& operator=(const AesKeyBlock&) = delete;

  const unsigned char* bytes() const { return bytes_; }

 private:
  unsigned char bytes_[kAesKeySize] = {};
};

// Runs whole blocks through AES-128 (CBC with the key block as IV, or ECB)
// without OpenSSL's padding.
bool RunAes(bool cbc,
            bool encrypt,
            const AesKeyBlock& key,
            const unsigned char* in,
            unsigned len,
            unsigned char* out) {
  // EVP_CipherUpdate() takes its length as an int, and without padding a partial block could not
  // be finished, so both cases are refused before any output is written.
  if (len % kAesBlock != 0 || len > static_cast<unsigned>(INT_MAX)) {
    return false;
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  int tail = 0;
  // Padding is on by default in a new context, so it is turned off before any data goes in;
  // otherwise encryption would add a block past the end of |out|, which has room for |len| bytes
  // only. |in| and |out| may be the same buffer, as in AesEncrypt().
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb(),
                        nullptr, key.bytes(), cbc ? key.bytes() : nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      (len > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in,
                                   static_cast<int>(len)) != 1) ||
      EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1) {
    return false;
  }
  return static_cast<unsigned>(written + tail) == len;
}

// Returns 0 or -1. |*out| and |*out_len| are written only on success, and the caller then owns a
// malloc() buffer. Empty input is refused even with padding; without padding the length must be a
// multiple of 16.
int AesEncrypt(bool cbc,
               const unsigned char* key,
               unsigned key_len,
               const unsigned char* in,
               unsigned in_len,
               bool pad,
               unsigned char** out,
               unsigned* out_len) {
  if (!key || !in || !out || !out_len || key_len == 0 || in_len == 0 ||
      (!pad && in_len % kAesBlock != 0)) {
    return -1;
  }
  // Padding adds 1 to 16 bytes: 20 bytes grow to 32 with twelve bytes of value 12, and 16 bytes
  // also grow to 32, with sixteen of value 16. The 64-bit type lets the check below see a sum
  // beyond UINT_MAX.
  const unsigned long long padded =
      pad ? (in_len / kAesBlock + 1ull) * kAesBlock : in_len;
  if (padded > UINT_MAX) {
    return -1;
  }
  auto* buffer = static_cast<unsigned char*>(malloc(padded));
  if (!buffer) {
    return -1;
  }
  memcpy(buffer, in, in_len);
  const unsigned char fill = static_cast<unsigned char>(padded - in_len);
  // Without padding |fill| is 0 and this writes nothing.
  memset(buffer + in_len, fill, fill);
  if (!RunAes(cbc, true, AesKeyBlock(key, key_len), buffer,
              static_cast<unsigned>(padded), buffer)) {
    free(buffer);
    LOG(ERROR) << "AES encryption failed";
    return -1;
  }
  *out = buffer;
  *out_len = static_cast<unsigned>(padded);
  return 0;
}

// Needs whole blocks in either mode. With |pad| the last plain byte tells how many bytes to drop:
// 32 bytes ending in 12 give 20, and 16 bytes ending in 16 give an empty result that still counts
// as success.
int AesDecrypt(bool cbc,
               const unsigned char* key,
               unsigned key_len,
               const unsigned char* in,
               unsigned in_len,
               bool pad,
               unsigned char** out,
               unsigned* out_len) {
  if (!key || !in || !out || !out_len || key_len == 0 || in_len == 0 ||
      in_len % kAesBlock != 0) {
    return -1;
  }
  auto* buffer = static_cast<unsigned char*>(malloc(in_len));
  if (!buffer) {
    return -1;
  }
  if (!RunAes(cbc, false, AesKeyBlock(key, key_len), in, in_len, buffer)) {
    free(buffer);
    LOG(ERROR) << "AES decryption failed";
    return -1;
  }
  unsigned plain_len = in_len;
  if (pad) {
    const unsigned last = buffer[in_len - 1];
    if (last < 1 || last > kAesBlock) {
      // Decrypted data is already in the buffer here, so it is wiped before the memory goes back
      // to the heap.
      OPENSSL_cleanse(buffer, in_len);
      free(buffer);
      LOG(ERROR) << "AES decryption: bad padding";
      return -1;
    }
    plain_len -= last;
  }
  *out = buffer;
  *out_len = plain_len;
  return 0;
}

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Moves a malloc'ed result into a string.
std::string TakeMalloced(unsigned char* bytes, unsigned len) {
  // Copied first, then wiped, so the freed block does not keep the contents. |bytes| must come
  // from malloc() or calloc(), as the buffers of AesEncrypt(), AesDecrypt() and
  // rsa_public_encrypt() do.
  std::string result(reinterpret_cast<const char*>(bytes), len);
  OPENSSL_cleanse(bytes, len);
  free(bytes);
  return result;
}

// BN_hex2bn() also accepts a leading minus sign; this test turns that away, along with the empty
// string. The cast is needed because isxdigit() is undefined for negative char values.
bool StartsWithHexDigit(const char* text) {
  return isxdigit(static_cast<unsigned char>(text[0])) != 0;
}

// A public key from hex modulus and exponent; sets |*rc| when it fails.
RsaKey KeyFromNumbers(const char* modulus_hex,
                      const char* exponent_hex,
                      int* rc) {
  if (!StartsWithHexDigit(modulus_hex)) {
    *rc = kRsaBadModulus;
    return nullptr;
  }
  if (!StartsWithHexDigit(exponent_hex)) {
    *rc = kRsaBadExponent;
    return nullptr;
  }
  BIGNUM* n_raw = nullptr;
  BIGNUM* e_raw = nullptr;
  // BN_hex2bn() stops at the first character that is not a hex digit, so 10001 followed by a blank
  // still reads as 0x10001 (65537). Both texts are known to start with a digit, hence a count of 0
  // is reported as lack of memory below.
  const int n_digits = BN_hex2bn(&n_raw, modulus_hex);
  std::unique_ptr<BIGNUM, BnFree> n(n_raw);
  const int e_digits = BN_hex2bn(&e_raw, exponent_hex);
  std::unique_ptr<BIGNUM, BnFree> e(e_raw);
  if (n_digits == 0 || e_digits == 0) {
    *rc = kRsaNoMemory;
    return nullptr;
  }
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  // The builder refers to |n| and |e| until OSSL_PARAM_BLD_to_param() has run, so both must live
  // at least that long.
  if (builder &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1) {
    params = OSSL_PARAM_BLD_to_param(builder);
  }
  OSSL_PARAM_BLD_free(builder);
  EVP_PKEY* key = nullptr;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  const bool built =
      params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  OSSL_PARAM_free(params);
  if (!built) {
    *rc = kRsaNoMemory;
    return nullptr;
  }
  *rc = kRsaOk;
  return RsaKey(key);
}

// The PEM helpers: encryption in the largest chunks the padding allows,
// decryption a block at a time; empty when any chunk fails.
std::string RunPem(RsaKey key,
                   RsaOp op,
                   const std::string& data,
                   bool encrypt_chunks,
                   const char* who) {
  if (!key || data.empty()) {
    return std::string();
  }
  // Encryption must leave room for the padding in each block, while decryption input comes in
  // blocks of the full key size.
  const size_t chunk = encrypt_chunks ? rsa_pkcs1::MaxPlainChunk(key.get())
                                      : KeySize(key.get());
  std::string result;
  size_t failed_at = 0;
  switch (rsa_pkcs1::RunChunks(key.get(), op, U(data), data.size(), chunk,
                               &result, &failed_at)) {
    case rsa_pkcs1::ChunkStatus::kOk:
      return result;
    case rsa_pkcs1::ChunkStatus::kUnusable:
      LOG(ERROR) << who << ": unusable key";
      break;
    case rsa_pkcs1::ChunkStatus::kChunkFailed:
      LOG(ERROR) << who << ": chunk at " << failed_at << " of " << data.size()
                 << " bytes failed";
      break;
  }
  return std::string();
}

}  // namespace

// CBC is fixed to padded operation, so the input need not be a multiple of 16, and the output is
// longer than it by 1 to 16 bytes.
int aes_cbc_encrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    unsigned char** out,
                    unsigned* out_len) {
  return AesEncrypt(true, key, key_len, in, in_len, true, out, out_len);
}

int aes_cbc_decrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    unsigned char** out,
                    unsigned* out_len) {
  return AesDecrypt(true, key, key_len, in, in_len, true, out, out_len);
}

int aes_ecb_encrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    int pad,
                    unsigned char** out,
                    unsigned* out_len) {
  return AesEncrypt(false, key, key_len, in, in_len, pad != 0, out, out_len);
}

int aes_ecb_decrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    int pad,
                    unsigned char** out,
                    unsigned* out_len) {
  return AesDecrypt(false, key, key_len, in, in_len, pad != 0, out, out_len);
}

std::string AESEncrptData(const std::string& data, const std::string& key) {
  unsigned char* out = nullptr;
  unsigned out_len = 0;
  // The sizes are checked before the call narrows them to unsigned; a length of 2^32 + 16 would
  // otherwise be taken as 16.
  if (data.size() > UINT_MAX || key.size() > UINT_MAX ||
      aes_cbc_encrypt(U(key), key.size(), U(data), data.size(), &out,
                      &out_len) != 0) {
    return std::string();
  }
  return TakeMalloced(out, out_len);
}

// An empty string can mean failure or an empty plaintext, since a single block of sixteen padding
// bytes decrypts to nothing.
std::string AESDecryptData(const std::string& data, const std::string& key) {
  unsigned char* out = nullptr;
  unsigned out_len = 0;
  if (data.size() > UINT_MAX || key.size() > UINT_MAX ||
      aes_cbc_decrypt(U(key), key.size(), U(data), data.size(), &out,
                      &out_len) != 0) {
    return std::string();
  }
  return TakeMalloced(out, out_len);
}

int AESECBEncrptData(const std::string& data,
                     const std::string& key,
                     bool pad,
                     std::string& out) {
  unsigned char* result = nullptr;
  unsigned result_len = 0;
  if (data.size() > UINT_MAX || key.size() > UINT_MAX) {
    return -1;
  }
  const int rc = aes_ecb_encrypt(U(key), key.size(), U(data), data.size(),
                                 pad ? 1 : 0, &result, &result_len);
  if (rc == 0) {
    // Assigned only on success, so |out| keeps its old value on failure.
    out = TakeMalloced(result, result_len);
  }
  return rc;
}

int AESECBDecryptData(const std::string& data,
                      const std::string& key,
                      bool pad,
                      std::string& out) {
  unsigned char* result = nullptr;
  unsigned result_len = 0;
  if (data.size() > UINT_MAX || key.size() > UINT_MAX) {
    return -1;
  }
  const int rc = aes_ecb_decrypt(U(key), key.size(), U(data), data.size(),
                                 pad ? 1 : 0, &result, &result_len);
  if (rc == 0) {
    out = TakeMalloced(result, result_len);
  }
  return rc;
}

// The key is raw bytes, not text, and may contain zeros, so its length is size() and not that of a
// C string. It is empty when the random source fails.
std::string GenerateRandomKey128() {
  std::string key(kAesKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&key[0]), kAesKeySize) != 1) {
    LOG(ERROR) << "GenerateRandomKey128: random source failed";
    return std::string();
  }
  return key;
}

// The output is a whole number of blocks. With a 256-byte modulus the chunk is 244 bytes, so 500
// bytes are cut into 244, 244 and 12 and give 3 * 256 = 768 bytes.
int rsa_public_encrypt(const unsigned char* in,
                       unsigned in_len,
                       unsigned char** out,
                       unsigned* out_len,
                       const char* modulus_hex,
                       const char* exponent_hex) {
  if (!in || in_len == 0 || !out || !out_len || !modulus_hex || !exponent_hex) {
    return kRsaBadArgument;
  }
  int rc = kRsaOk;
  RsaKey key = KeyFromNumbers(modulus_hex, exponent_hex, &rc);
  if (!key) {
    LOG(ERROR) << "rsa_public_encrypt: key not usable, code " << rc;
    return rc;
  }
  const size_t block = KeySize(key.get());
  // A block of 12 bytes would make the chunk 0 and the division below fail; a smaller one would
  // wrap around, as size_t is unsigned.
  if (block <= kModulusChunkOverhead) {
    LOG(ERROR) << "rsa_public_encrypt: modulus of " << block
               << " bytes is too small";
    return kRsaEncryptFailed;
  }
  const size_t chunk = block - kModulusChunkOverhead;
  const unsigned long long chunks = (in_len + chunk - 1) / chunk;
  const unsigned long long total = chunks * block;
  if (total > UINT_MAX) {
    return kRsaNoMemory;
  }
  PkeyCtx ctx = rsa_pkcs1::NewContext(key.get(), RsaOp::kPublicEncrypt);
  if (!ctx) {
    LOG(ERROR) << "rsa_public_encrypt: cannot set up RSA";
    return kRsaEncryptFailed;
  }
  auto* buffer = static_cast<unsigned char*>(calloc(total, 1));
  if (!buffer) {
    return kRsaNoMemory;
  }
  for (unsigned long long i = 0; i < chunks; ++i) {
    const size_t offset = i * chunk;
    const size_t take = std::min<size_t>(chunk, in_len - offset);
    // The output offset i * block relies on ciphertext that fills its block completely, so any
    // other length counts as a failure.
    if (rsa_pkcs1::RunBlock(ctx.get(), RsaOp::kPublicEncrypt, in + offset, take,
                            buffer + i * block, block) != block) {
      free(buffer);
      LOG(ERROR) << "rsa_public_encrypt: chunk " << i << " failed";
      return kRsaEncryptFailed;
    }
  }
  *out = buffer;
  *out_len = static_cast<unsigned>(total);
  return kRsaOk;
}

int rsa_public_decrypt(const unsigned char* in,
                       unsigned in_len,
                       unsigned char** out,
                       unsigned* out_len,
                       const char* modulus_hex,
                       const char* exponent_hex) {
  if (!in || in_len == 0 || !out || !out_len || !modulus_hex || !exponent_hex) {
    return kRsaBadArgument;
  }
  int rc = kRsaOk;
  RsaKey key = KeyFromNumbers(modulus_hex, exponent_hex, &rc);
  if (!key) {
    LOG(ERROR) << "rsa_public_decrypt: key not usable, code " << rc;
    return rc;
  }
  const size_t block = KeySize(key.get());
  if (block == 0 || in_len < block) {
    LOG(ERROR) << "rsa_public_decrypt: " << in_len
               << " bytes are shorter than one block";
    return kRsaDecryptFailed;
  }
  PkeyCtx ctx = rsa_pkcs1::NewContext(key.get(), RsaOp::kPublicDecrypt);
  if (!ctx) {
    return kRsaDecryptFailed;
  }
  // Padding makes the data in a block shorter than the block itself, so |in_len| bytes hold the
  // results of all blocks. This memory is paired with OPENSSL_free(), unlike the calloc() buffer
  // of rsa_public_encrypt().
  auto* buffer = static_cast<unsigned char*>(OPENSSL_malloc(in_len));
  if (!buffer) {
    return kRsaNoMemory;
  }
  size_t total = 0;
  for (size_t offset = 0; offset + block <= in_len; offset += block) {
    const size_t written =
        rsa_pkcs1::RunBlock(ctx.get(), RsaOp::kPublicDecrypt, in + offset, block,
                            buffer + total, in_len - total);
    // A count of 0 is taken as failure, so a block that carries no data is refused as well.
    // Results are packed without gaps, because |total| advances by what each block held.
    if (written == 0) {
      OPENSSL_free(buffer);
      LOG(ERROR) << "rsa_public_decrypt: block at " << offset << " failed";
      return kRsaDecryptFailed;
    }
    total += written;
  }
  *out = buffer;
  *out_len = static_cast<unsigned>(total);
  return kRsaOk;
}

std::string RSAEncryptData(const std::string& data,
                           const std::string& modulus_hex,
                           const std::string& exponent_hex) {
  unsigned char* out = nullptr;
  unsigned out_len = 0;
  if (data.size() > UINT_MAX ||
      rsa_public_encrypt(U(data), data.size(), &out, &out_len,
                         modulus_hex.c_str(), exponent_hex.c_str()) != 0) {
    return std::string();
  }
  return TakeMalloced(out, out_len);
}

// The hex-key overload cuts its chunks one byte shorter than the padding allows; this one goes up
// to the limit, so long data is split at different places.
std::string RSAEncryptData(const std::string& data,
                           const std::string& pem_public_key) {
  return RunPem(CreatePublicRSA(pem_public_key), RsaOp::kPublicEncrypt, data,
                true, "RSAEncryptData");
}

std::string RSADecryptData(const std::string& data,
                           const std::string& pem_public_key) {
  return RunPem(CreatePublicRSA(pem_public_key), RsaOp::kPublicDecrypt, data,
                false, "RSADecryptData");
}

// The counterpart is RSADecryptData() with the matching public key.
std::string RSAPrivateEncryptData(const std::string& data,
                                  const std::string& pem_private_key) {
  return RunPem(CreatePrivateRSA(pem_private_key), RsaOp::kPrivateEncrypt, data,
                true, "RSAPrivateEncryptData");
}

std::string RSAPrivateDecryptData(const std::string& data,
                                  const std::string& pem_private_key) {
  return RunPem(CreatePrivateRSA(pem_private_key), RsaOp::kPrivateDecrypt, data,
                false, "RSAPrivateDecryptData");
}

RsaKey CreatePublicRSA(const std::string& pem) {
  rsa_pkcs1::PemStatus status = rsa_pkcs1::PemStatus::kOk;
  RsaKey key = rsa_pkcs1::ReadRsaPem(pem.data(), pem.size(),
                                     rsa_pkcs1::PemKind::kPublic, &status);
  // A missing BIO is reported on standard output, a key of another type in the log.
  if (status == rsa_pkcs1::PemStatus::kNoBio) {
    printf("Failed to create key BIO\n");
  } else if (status == rsa_pkcs1::PemStatus::kNotRsa) {
    LOG(ERROR) << "CreatePublicRSA: not an RSA key";
  }
  return key;
}

RsaKey CreatePrivateRSA(const std::string& pem) {
  rsa_pkcs1::PemStatus status = rsa_pkcs1::PemStatus::kOk;
  RsaKey key = rsa_pkcs1::ReadRsaPem(pem.data(), pem.size(),
                                     rsa_pkcs1::PemKind::kPrivate, &status);
  if (status == rsa_pkcs1::PemStatus::kNotRsa) {
    LOG(ERROR) << "CreatePrivateRSA: not an RSA key";
  }
  return key;
}

}  // namespace utility
}  // namespace lumora
