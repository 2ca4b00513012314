#include "login/auth/aes_envelope.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "base/logging.h"

namespace AesEnvelope {

namespace {

constexpr uint32_t kFnv32Prime = 16777619u;
constexpr uint64_t kFnv64Prime = 0x100000001B3ull;
constexpr size_t kOptionFieldSize = 4;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// AES-128-CBC without OpenSSL's own padding: the envelope lays out its
// padding itself, and decryption checks it by hand.
CipherCtx NewCbcContext(bool encrypt,
                        const unsigned char* key,
                        const unsigned char* iv) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return nullptr;
  }
  return ctx;
}

// Runs whole blocks through |ctx| in place.
bool CipherInPlace(EVP_CIPHER_CTX* ctx, unsigned char* buffer, size_t len) {
  if (len % kBlockSize != 0 ||
      len > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  int written = 0;
  if (len > 0 && EVP_CipherUpdate(ctx, buffer, &written, buffer,
                                  static_cast<int>(len)) != 1) {
    return false;
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx, buffer + written, &tail) != 1) {
    return false;
  }
  return static_cast<size_t>(written + tail) == len;
}

uint64_t OptionBytes(uint32_t options) {
  return ((options & kOptionRandomFiller) ? kOptionFieldSize : 0) +
         ((options & kOptionChecksum) ? kOptionFieldSize : 0);
}

uint64_t PaddedSize(uint64_t len) {
  return (len / kBlockSize + 1) * kBlockSize;
}

// Applies the output convention. On success |*buffer| points to |needed|
// writable bytes and |*allocated| tells whether the caller must get them.
int PrepareOutput(unsigned char** out,
                  uint32_t* out_len,
                  uint64_t needed,
                  unsigned char** buffer,
                  bool* allocated) {
  if (needed > std::numeric_limits<uint32_t>::max()) {
    return kBadInput;
  }
  const uint32_t capacity = *out_len;
  *out_len = static_cast<uint32_t>(needed);
  *allocated = false;
  if (*out) {
    if (capacity < needed) {
      return kBufferTooSmall;
    }
    *buffer = *out;
    return kOk;
  }
  *buffer = static_cast<unsigned char*>(calloc(needed ? needed : 1, 1));
  if (!*buffer) {
    return kBufferTooSmall;
  }
  *allocated = true;
  return kOk;
}

void ReleaseOnFailure(unsigned char** out,
                      unsigned char* buffer,
                      bool allocated) {
  if (allocated) {
    free(buffer);
    *out = nullptr;
  }
}

void StoreBigEndian32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

uint32_t LoadBigEndian32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Checks the last padding byte only (1..16) and returns the pad length, or 0
// when it is out of range.
unsigned LastPadByte(const unsigned char* plain, size_t len) {
  const unsigned pad = plain[len - 1];
  return (pad >= 1 && pad <= kBlockSize) ? pad : 0;
}

// Deciphers |data_len| bytes under |key| and |iv| into the output convention
// and strips the padding by its last byte.
int CbcDecryptBlocks(const char* who,
                     const unsigned char* key,
                     const unsigned char* iv,
                     const unsigned char* data,
                     uint32_t data_len,
                     unsigned char** out,
                     uint32_t* out_len) {
  if (data_len < kBlockSize || data_len % kBlockSize != 0) {
    LOG(ERROR) << who << ": cipher text of " << data_len
               << " bytes is not a whole number of blocks";
    return kBadInput;
  }
  CipherCtx ctx = NewCbcContext(false, key, iv);
  if (!ctx) {
    LOG(ERROR) << who << ": cannot set the AES key";
    return kKeySetupFailed;
  }
  unsigned char* buffer = nullptr;
  bool allocated = false;
  int rc = PrepareOutput(out, out_len, data_len, &buffer, &allocated);
  if (rc != kOk) {
    LOG(ERROR) << who << ": output buffer too small, " << data_len
               << " bytes needed";
    return rc;
  }
  memcpy(buffer, data, data_len);
  if (!CipherInPlace(ctx.get(), buffer, data_len)) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << who << ": AES decryption failed";
    return kKeySetupFailed;
  }
  const unsigned pad = LastPadByte(buffer, data_len);
  if (pad == 0) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << who << ": bad padding";
    return kBadPadding;
  }
  *out = buffer;
  *out_len = data_len - pad;
  return kOk;
}

}  // namespace

uint32_t Fnv1a32(const void* bytes, size_t len, uint32_t seed) {
  uint32_t hash = seed ? seed : kFnv32OffsetBasis;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < len; ++i) {
    hash ^= p[i];
    hash *= kFnv32Prime;
  }
  return hash;
}

uint64_t Fnv1a64(const void* bytes, size_t len, uint64_t start) {
  uint64_t hash = start;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < len; ++i) {
    hash ^= p[i];
    hash *= kFnv64Prime;
  }
  return hash;
}

uint64_t EncryptedSize(uint64_t data_len, uint32_t options) {
  return kIvSize + PaddedSize(data_len + OptionBytes(options));
}

uint64_t CbcEncryptedSize(uint64_t data_len) {
  return PaddedSize(data_len) + kIvSize;
}

uint64_t CbcDecryptedSize(uint64_t len) {
  return (len % kBlockSize == 0 && len >= kIvSize + kBlockSize) ? len - kIvSize
                                                                : 0;
}

int GenRandIv(unsigned char* iv) {
  if (!iv) {
    return -2;
  }
  return RAND_bytes(iv, kIvSize) == 1 ? 0 : -1;
}

int Encrypt(const unsigned char* key,
            const unsigned char* data,
            uint32_t data_len,
            unsigned char** out,
            uint32_t* out_len,
            uint32_t options) {
  if (!key || !data || !out || !out_len) {
    return kNullArgument;
  }
  const bool with_filler = options & kOptionRandomFiller;
  const bool with_checksum = options & kOptionChecksum;

  unsigned char filler[kOptionFieldSize] = {};
  if (with_filler && RAND_bytes(filler, sizeof(filler)) != 1) {
    LOG(ERROR) << "AesEnvelope::Encrypt: random source failed";
    return kBadInput;
  }
  unsigned char checksum[kOptionFieldSize] = {};
  if (with_checksum) {
    uint32_t hash = Fnv1a32(data, data_len, 0);
    if (with_filler) {
      hash = Fnv1a32(filler, sizeof(filler), hash);
    }
    StoreBigEndian32(checksum, hash);
  }
  unsigned char iv[kIvSize];
  if (GenRandIv(iv) != 0) {
    LOG(ERROR) << "AesEnvelope::Encrypt: random source failed";
    return kBadInput;
  }
  CipherCtx ctx = NewCbcContext(true, key, iv);
  if (!ctx) {
    LOG(ERROR) << "AesEnvelope::Encrypt: cannot set the AES key";
    return kKeySetupFailed;
  }

  const uint64_t content = uint64_t{data_len} + OptionBytes(options);
  const uint64_t padded = PaddedSize(content);
  unsigned char* buffer = nullptr;
  bool allocated = false;
  int rc = PrepareOutput(out, out_len, kIvSize + padded, &buffer, &allocated);
  if (rc != kOk) {
    LOG(ERROR) << "AesEnvelope::Encrypt: output of " << kIvSize + padded
               << " bytes does not fit";
    return rc;
  }

  unsigned char* p = buffer;
  memcpy(p, iv, kIvSize);
  p += kIvSize;
  if (data_len) {
    memmove(p, data, data_len);
  }
  p += data_len;
  if (with_filler) {
    memcpy(p, filler, sizeof(filler));
    p += sizeof(filler);
  }
  if (with_checksum) {
    memcpy(p, checksum, sizeof(checksum));
    p += sizeof(checksum);
  }
  const unsigned char pad = static_cast<unsigned char>(padded - content);
  memset(p, pad, pad);

  if (!CipherInPlace(ctx.get(), buffer + kIvSize, padded)) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << "AesEnvelope::Encrypt: AES encryption failed";
    return kKeySetupFailed;
  }
  *out = buffer;
  return kOk;
}

int Decrypt(const unsigned char* key,
            const unsigned char* envelope,
            uint32_t envelope_len,
            unsigned char** out,
            uint32_t* out_len,
            uint32_t options) {
  if (!key || !envelope || !out || !out_len) {
    return kNullArgument;
  }
  if (envelope_len < kIvSize + kBlockSize ||
      (envelope_len - kIvSize) % kBlockSize != 0) {
    LOG(ERROR) << "AesEnvelope::Decrypt: envelope of " << envelope_len
               << " bytes is malformed";
    return kBadInput;
  }
  CipherCtx ctx = NewCbcContext(false, key, envelope);
  if (!ctx) {
    LOG(ERROR) << "AesEnvelope::Decrypt: cannot set the AES key";
    return kKeySetupFailed;
  }
  const uint32_t cipher_len = envelope_len - kIvSize;
  unsigned char* buffer = nullptr;
  bool allocated = false;
  int rc = PrepareOutput(out, out_len, cipher_len, &buffer, &allocated);
  if (rc != kOk) {
    LOG(ERROR) << "AesEnvelope::Decrypt: output of " << cipher_len
               << " bytes does not fit";
    return rc;
  }
  memmove(buffer, envelope + kIvSize, cipher_len);
  if (!CipherInPlace(ctx.get(), buffer, cipher_len)) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << "AesEnvelope::Decrypt: AES decryption failed";
    return kKeySetupFailed;
  }

  // Full PKCS#7 check: the last byte names the pad length and every pad
  // byte must hold it.
  const unsigned pad = buffer[cipher_len - 1];
  bool pad_ok = pad >= 1 && pad <= kBlockSize;
  for (unsigned i = 1; pad_ok && i <= pad; ++i) {
    pad_ok = buffer[cipher_len - i] == pad;
  }
  const uint64_t option_bytes = OptionBytes(options);
  if (!pad_ok || cipher_len - pad < option_bytes) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << "AesEnvelope::Decrypt: bad padding";
    return kBadPadding;
  }
  const uint32_t unpadded = cipher_len - pad;
  const uint32_t data_len = unpadded - static_cast<uint32_t>(option_bytes);
  if (options & kOptionChecksum) {
    const uint32_t covered =
        data_len + ((options & kOptionRandomFiller) ? kOptionFieldSize : 0);
    if (Fnv1a32(buffer, covered, 0) != LoadBigEndian32(buffer + covered)) {
      ReleaseOnFailure(out, buffer, allocated);
      LOG(ERROR) << "AesEnvelope::Decrypt: checksum mismatch";
      return kChecksumMismatch;
    }
  }
  *out = buffer;
  *out_len = data_len;
  return kOk;
}

int CbcEncrypt(const unsigned char* iv,
               const unsigned char* key,
               const unsigned char* data,
               uint32_t data_len,
               unsigned char** out,
               uint32_t* out_len) {
  if (!iv || !key || !data || !out || !out_len) {
    return kNullArgument;
  }
  if (CRYPTO_memcmp(iv, key, kKeySize) == 0) {
    LOG(ERROR) << "AesEnvelope::CbcEncrypt: IV equals the key";
    return kIvEqualsKey;
  }
  CipherCtx ctx = NewCbcContext(true, key, iv);
  if (!ctx) {
    LOG(ERROR) << "AesEnvelope::CbcEncrypt: cannot set the AES key";
    return kKeySetupFailed;
  }
  const uint64_t padded = PaddedSize(data_len);
  unsigned char* buffer = nullptr;
  bool allocated = false;
  int rc = PrepareOutput(out, out_len, padded, &buffer, &allocated);
  if (rc != kOk) {
    LOG(ERROR) << "AesEnvelope::CbcEncrypt: output of " << padded
               << " bytes does not fit";
    return rc;
  }
  if (data_len) {
    memmove(buffer, data, data_len);
  }
  const unsigned char pad = static_cast<unsigned char>(padded - data_len);
  memset(buffer + data_len, pad, pad);
  if (!CipherInPlace(ctx.get(), buffer, padded)) {
    ReleaseOnFailure(out, buffer, allocated);
    LOG(ERROR) << "AesEnvelope::CbcEncrypt: AES encryption failed";
    return kKeySetupFailed;
  }
  *out = buffer;
  return kOk;
}

int CbcDecrypt(const unsigned char* key,
               const unsigned char* iv,
               const unsigned char* data,
               uint32_t data_len,
               unsigned char** out,
               uint32_t* out_len) {
  if (!key || !iv || !data || !out || !out_len) {
    return kNullArgument;
  }
  return CbcDecryptBlocks("AesEnvelope::CbcDecrypt", key, iv, data, data_len,
                          out, out_len);
}

int CbcEncryptRandomIv(const unsigned char* key,
                       const unsigned char* data,
                       uint32_t data_len,
                       unsigned char** out,
                       uint32_t* out_len) {
  unsigned char iv[kIvSize];
  if (GenRandIv(iv) != 0) {
    LOG(ERROR) << "AesEnvelope::CbcEncryptRandomIv: random source failed";
    return kBadInput;
  }
  return CbcEncrypt(iv, key, data, data_len, out, out_len);
}

int CbcDecryptWithIvPrefix(const unsigned char* key,
                           const unsigned char* input,
                           uint32_t input_len,
                           unsigned char** out,
                           uint32_t* out_len) {
  if (!key || !input || !out || !out_len) {
    return kNullArgument;
  }
  if (input_len < kIvSize + kBlockSize) {
    LOG(ERROR) << "AesEnvelope::CbcDecryptWithIvPrefix: input of " << input_len
               << " bytes is too short";
    return kBadInput;
  }
  return CbcDecryptBlocks("AesEnvelope::CbcDecryptWithIvPrefix", key, input,
                          input + kIvSize, input_len - kIvSize, out, out_len);
}

}  // namespace AesEnvelope

int AES_GenRandKey256(unsigned char* key) {
  if (!key) {
    return -2;
  }
  return RAND_bytes(key, 32) == 1 ? 0 : -1;
}
