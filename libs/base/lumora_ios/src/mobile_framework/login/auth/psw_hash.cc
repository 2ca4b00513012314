#include "login/auth/psw_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "base/md5.h"
#include "base/strings/stringprintf.h"
#include "login/auth/aes_envelope.h"

namespace {

constexpr uint32_t kEnvelopeOptions = AesEnvelope::kOptionsAll;
constexpr size_t kCountSize = 4;

// Appends one item, after "|" when the trace already holds something.
void AppendTrace(std::string* trace, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void AppendTrace(std::string* trace, const char* format, ...) {
  if (!trace) {
    return;
  }
  if (!trace->empty()) {
    trace->push_back('|');
  }
  va_list args;
  va_start(args, format);
  base::StringAppendV(trace, format, args);
  va_end(args);
}

// PBKDF2-HMAC-SHA1 into 16 bytes; returns OpenSSL's result (1 success).
int DeriveKey(const unsigned char* secret,
              size_t secret_len,
              const std::string& salt,
              uint32_t iterations,
              unsigned char* key) {
  if (secret_len > INT_MAX || iterations == 0 || iterations > INT_MAX) {
    return 0;
  }
  return PKCS5_PBKDF2_HMAC(
      reinterpret_cast<const char*>(secret), static_cast<int>(secret_len),
      reinterpret_cast<const unsigned char*>(salt.data()),
      static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha1(),
      kPswHashKeySize, key);
}

}  // namespace

std::string PswHashSalt(uint64_t account_id) {
  unsigned char id_bytes[8];
  for (int i = 0; i < 8; ++i) {
    id_bytes[i] = static_cast<unsigned char>(account_id >> (8 * i));
  }
  const uint64_t hash = AesEnvelope::Fnv1a64(id_bytes, sizeof(id_bytes),
                                             AesEnvelope::kFnv64OffsetBasis);
  std::string salt(8, '\0');
  for (int i = 0; i < 8; ++i) {
    salt[i] = static_cast<char>(hash >> (8 * (7 - i)));
  }
  return salt;
}

int GenPswHash(uint64_t account_id,
               const unsigned char* password,
               size_t password_len,
               uint32_t iterations,
               std::string* key_out) {
  if (!password || password_len == 0 || !key_out) {
    return -2;
  }
  base::MD5Digest digest;
  base::MD5Sum(password, password_len, &digest);
  unsigned char key[kPswHashKeySize];
  const int rc = DeriveKey(digest.a, sizeof(digest.a), PswHashSalt(account_id),
                           iterations, key);
  OPENSSL_cleanse(digest.a, sizeof(digest.a));
  if (rc != 1) {
    LOG(ERROR) << "GenPswHash: PBKDF2 failed";
    return -4;
  }
  key_out->assign(reinterpret_cast<const char*>(key), sizeof(key));
  OPENSSL_cleanse(key, sizeof(key));
  return 0;
}

int PswHashEncrypt(uint64_t account_id,
                   const unsigned char* data,
                   uint32_t data_len,
                   const unsigned char* pre_key,
                   size_t pre_key_len,
                   uint32_t iterations,
                   std::string* key_out,
                   unsigned char** reply,
                   uint32_t* reply_len,
                   std::string* trace) {
  if (!data || !pre_key || !key_out || !reply || !reply_len) {
    return -2;
  }
  unsigned char key[kPswHashKeySize];
  const int rc =
      DeriveKey(pre_key, pre_key_len, PswHashSalt(account_id), iterations, key);
  if (rc != 1) {
    // Enciphering under a stale key would produce a reply nobody can read.
    AppendTrace(trace, "ERR PBKDF2 i %u failed %d", iterations, rc);
    LOG(ERROR) << "PswHashEncrypt: PBKDF2 failed";
    return -4;
  }
  AppendTrace(trace, "i %u", iterations);
  key_out->assign(reinterpret_cast<const char*>(key), sizeof(key));
  OPENSSL_cleanse(key, sizeof(key));
  return PswHashEncryptRsp(data, data_len, *key_out, iterations, reply,
                           reply_len, trace);
}

int PswHashEncryptRsp(const unsigned char* data,
                      uint32_t data_len,
                      const std::string& key,
                      uint32_t iterations,
                      unsigned char** reply,
                      uint32_t* reply_len,
                      std::string* trace) {
  if (!data || !reply || !reply_len || key.size() < kPswHashKeySize) {
    return -2;
  }
  *reply = nullptr;
  *reply_len = 0;
  const uint64_t size = AesEnvelope::EncryptedSize(data_len, kEnvelopeOptions);
  if (size + kCountSize > UINT32_MAX) {
    AppendTrace(trace, "ERR Encrypt Rsp failed %d",
                static_cast<int>(AesEnvelope::kBadInput));
    return -5;
  }
  auto* buffer = static_cast<unsigned char*>(malloc(size + kCountSize));
  if (!buffer) {
    AppendTrace(trace, "ERR Encrypt Rsp failed %d",
                static_cast<int>(AesEnvelope::kBufferTooSmall));
    return -5;
  }
  buffer[0] = static_cast<unsigned char>(iterations >> 24);
  buffer[1] = static_cast<unsigned char>(iterations >> 16);
  buffer[2] = static_cast<unsigned char>(iterations >> 8);
  buffer[3] = static_cast<unsigned char>(iterations);

  unsigned char* envelope = buffer + kCountSize;
  uint32_t envelope_len = static_cast<uint32_t>(size);
  const int rc = AesEnvelope::Encrypt(
      reinterpret_cast<const unsigned char*>(key.data()), data, data_len,
      &envelope, &envelope_len, kEnvelopeOptions);
  if (rc != AesEnvelope::kOk) {
    free(buffer);
    AppendTrace(trace, "ERR Encrypt Rsp failed %d", rc);
    LOG(ERROR) << "PswHashEncryptRsp: envelope failed " << rc;
    return -5;
  }
  *reply = buffer;
  *reply_len = envelope_len + kCountSize;
  return 0;
}

int PswHashDecrypt(const unsigned char* reply,
                   uint32_t reply_len,
                   const std::string& key,
                   unsigned char** out,
                   uint32_t* out_len,
                   std::string* trace) {
  if (!reply || !out || !out_len) {
    return -2;
  }
  int rc = AesEnvelope::kOk;
  if (key.size() < kPswHashKeySize) {
    rc = AesEnvelope::kNullArgument;
  } else if (reply_len <
             kCountSize + AesEnvelope::kIvSize + AesEnvelope::kBlockSize) {
    rc = AesEnvelope::kBadInput;
  } else {
    rc = AesEnvelope::Decrypt(
        reinterpret_cast<const unsigned char*>(key.data()), reply + kCountSize,
        reply_len - kCountSize, out, out_len, kEnvelopeOptions);
  }
  if (rc != AesEnvelope::kOk) {
    AppendTrace(trace, "ERR PswHashDecrypt failed %d k %zu", rc, key.size());
    LOG(ERROR) << "PswHashDecrypt: envelope failed " << rc;
    return -5;
  }
  return 0;
}
