#include "login/auth/des_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/logging.h"

namespace DesCipher {

namespace {

// The ciphers of the private library context. Created on first use and kept
// for the life of the process, so no thread can see it torn down.
struct DesCiphers {
  EVP_CIPHER* des_ecb = nullptr;
  EVP_CIPHER* des_ede3_ecb = nullptr;
};

const DesCiphers& Ciphers() {
  static const DesCiphers* ciphers = [] {
    auto* result = new DesCiphers;
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    if (!context) {
      LOG(ERROR) << "DesCipher: cannot create an OpenSSL library context";
      return result;
    }
    if (!OSSL_PROVIDER_load(context, "legacy")) {
      LOG(ERROR) << "DesCipher: OpenSSL legacy provider unavailable; "
                    "DES is disabled";
    }
    if (!OSSL_PROVIDER_load(context, "default")) {
      LOG(ERROR) << "DesCipher: OpenSSL default provider unavailable";
    }
    result->des_ecb = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
    result->des_ede3_ecb = EVP_CIPHER_fetch(context, "DES-EDE3-ECB", nullptr);
    if (!result->des_ecb) {
      LOG(ERROR) << "DesCipher: DES-ECB cannot be fetched";
    }
    if (!result->des_ede3_ecb) {
      LOG(ERROR) << "DesCipher: DES-EDE3-ECB cannot be fetched";
    }
    return result;
  }();
  return *ciphers;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs |len| bytes (whole blocks) through |cipher| in ECB mode without
// OpenSSL's padding.
bool RunEcb(const EVP_CIPHER* cipher,
            const unsigned char* key,
            bool encrypt,
            const unsigned char* in,
            size_t len,
            unsigned char* out) {
  if (!cipher || len % kBlockSize != 0 || len > INT_MAX) {
    return false;
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  int tail = 0;
  if (!ctx ||
      EVP_CipherInit_ex2(ctx.get(), cipher, key, nullptr, encrypt ? 1 : 0,
                         nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      (len > 0 && EVP_CipherUpdate(ctx.get(), out, &written, in,
                                   static_cast<int>(len)) != 1) ||
      EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1) {
    return false;
  }
  return static_cast<size_t>(written + tail) == len;
}

bool SingleBlock(const KeySchedule& schedule,
                 bool encrypt,
                 unsigned char* out,
                 const unsigned char* in) {
  if (!schedule.set || !out || !in) {
    return false;
  }
  return RunEcb(Ciphers().des_ecb, schedule.key, encrypt, in, kBlockSize, out);
}

bool TripleBlock(const KeySchedule3& schedule,
                 bool encrypt,
                 unsigned char* out,
                 const unsigned char* in) {
  if (!schedule.set || !out || !in) {
    return false;
  }
  return RunEcb(Ciphers().des_ede3_ecb, schedule.key, encrypt, in, kBlockSize,
                out);
}

}  // namespace

KeySchedule::~KeySchedule() {
  OPENSSL_cleanse(key, sizeof(key));
}

KeySchedule3::~KeySchedule3() {
  OPENSSL_cleanse(key, sizeof(key));
}

int SetKey(KeySchedule* schedule, const unsigned char* key) {
  if (!schedule || !key) {
    return -1;
  }
  memcpy(schedule->key, key, kKeySize);
  schedule->set = true;
  return 0;
}

bool EncryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in) {
  return SingleBlock(schedule, true, out, in);
}

bool DecryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in) {
  return SingleBlock(schedule, false, out, in);
}

int EncryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out) {
  if (!schedule.set || (!data && len > 0) || !out ||
      len > static_cast<size_t>(INT_MAX) - kBlockSize) {
    LOG(ERROR) << "DesCipher::EncryptEcb: bad arguments";
    return -1;
  }
  const size_t whole = len - len % kBlockSize;
  const size_t rest = len - whole;
  const unsigned char pad = static_cast<unsigned char>(kBlockSize - rest);
  unsigned char last[kBlockSize];
  if (rest > 0) {
    memcpy(last, data + whole, rest);
  }
  memset(last + rest, pad, pad);

  const EVP_CIPHER* cipher = Ciphers().des_ecb;
  if (!RunEcb(cipher, schedule.key, true, data, whole, out) ||
      !RunEcb(cipher, schedule.key, true, last, kBlockSize, out + whole)) {
    LOG(ERROR) << "DesCipher::EncryptEcb: DES encryption failed";
    return -1;
  }
  return static_cast<int>(whole + kBlockSize);
}

int DecryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out) {
  if (!schedule.set || !data || !out || len < kBlockSize ||
      len % kBlockSize != 0 || len > INT_MAX) {
    LOG(ERROR) << "DesCipher::DecryptEcb: " << len
               << " bytes are not a whole number of blocks";
    return -1;
  }
  if (!RunEcb(Ciphers().des_ecb, schedule.key, false, data, len, out)) {
    LOG(ERROR) << "DesCipher::DecryptEcb: DES decryption failed";
    return -1;
  }
  const unsigned pad = out[len - 1];
  if (pad == 0 || pad > kBlockSize) {
    LOG(ERROR) << "DesCipher::DecryptEcb: bad padding";
    return -1;
  }
  out[len - pad] = 0;
  return static_cast<int>(len - pad);
}

int SetKey3(KeySchedule3* schedule, const unsigned char* key) {
  if (!schedule || !key) {
    return -1;
  }
  const unsigned char* k1 = key;
  const unsigned char* k2 = key + kKeySize;
  const unsigned char* k3 = key + 2 * kKeySize;
  if (memcmp(k2, k1, kKeySize) != 0 && memcmp(k2, k3, kKeySize) != 0) {
    return kTripleKeyRejected;
  }
  memcpy(schedule->key, key, sizeof(schedule->key));
  schedule->set = true;
  return 0;
}

bool EncryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in) {
  return TripleBlock(schedule, true, out, in);
}

bool DecryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in) {
  return TripleBlock(schedule, false, out, in);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return 0;
}

int HexDecode(const char* text, unsigned char* out) {
  if (!text || !out) {
    return 0;
  }
  const size_t pairs = strlen(text) / 2;
  for (size_t i = 0; i < pairs; ++i) {
    out[i] = static_cast<unsigned char>((HexDigitValue(text[2 * i]) << 4) |
                                        HexDigitValue(text[2 * i + 1]));
  }
  return static_cast<int>(pairs);
}

int HexEncode(const unsigned char* bytes, size_t len, char* out) {
  if (!out) {
    return 0;
  }
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < len; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 0x0f];
  }
  out[2 * len] = '\0';
  return static_cast<int>(2 * len);
}

}  // namespace DesCipher
