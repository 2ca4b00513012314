/*
 * Wraps OpenSSL's EVP calls for RSA with PKCS#1 v1.5 padding and reads PEM keys into owning
 * pointers. NewContext ties a key to one operation, RunBlock runs a single block on that context,
 * and RunChunks loops RunBlock over longer data. The operation given to RunBlock must be the one
 * its context was made for, since each EVP call needs its own init. ReadRsaPem goes through
 * ReadPemKey and adds the checks on length and key type.
 */
#include "protocol/gap/rsa_pkcs1.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace rsa_pkcs1 {

namespace {

// Two leading bytes, at least eight filler bytes and a zero separator stand before the data: 2 + 8
// + 1 = 11.
constexpr size_t kPkcs1Overhead = 11;

// Hands OpenSSL the passphrase, or none: never a terminal prompt.
int PassphraseCallback(char* buffer, int size, int /*rwflag*/, void* user) {
  const char* passphrase = static_cast<const char*>(user);
  if (!passphrase || size <= 0) {
    return 0;
  }
  const size_t len = strlen(passphrase);
  // A passphrase longer than the buffer is refused whole, as a shortened one would be a different
  // passphrase. One that fills the buffer exactly is taken: the length is returned, so no NUL is
  // needed.
  if (len > static_cast<size_t>(size)) {
    return 0;
  }
  memcpy(buffer, passphrase, len);
  return static_cast<int>(len);
}

PkeyPtr Fail(PemStatus why, PemStatus* status) {
  if (status) {
    *status = why;
  }
  return nullptr;
}

}  // namespace

void PkeyFree::operator()(EVP_PKEY* key) const {
  EVP_PKEY_free(key);
}

void BioFree::operator()(BIO* bio) const {
  BIO_free(bio);
}

void PkeyCtxFree::operator()(EVP_PKEY_CTX* ctx) const {
  EVP_PKEY_CTX_free(ctx);
}

PkeyCtxPtr NewContext(EVP_PKEY* key, RsaOp op) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) {
    return nullptr;
  }
  int init = 0;
  switch (op) {
    case RsaOp::kPublicEncrypt:
      init = EVP_PKEY_encrypt_init(ctx.get());
      break;
    case RsaOp::kPrivateEncrypt:
      init = EVP_PKEY_sign_init(ctx.get());
      break;
    case RsaOp::kPublicDecrypt:
      init = EVP_PKEY_verify_recover_init(ctx.get());
      break;
    case RsaOp::kPrivateDecrypt:
      init = EVP_PKEY_decrypt_init(ctx.get());
      break;
  }
  // |init| is still 0 when |op| matched no case, so that is refused too. No digest is set, so
  // signing pads the bytes as they are.
  if (init != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return nullptr;
  }
  return ctx;
}

size_t RunBlock(EVP_PKEY_CTX* ctx,
                RsaOp op,
                const unsigned char* in,
                size_t in_len,
                unsigned char* out,
                size_t room) {
  // Goes in as the room in |out| and comes back as the length written.
  size_t written = room;
  int rc = 0;
  switch (op) {
    case RsaOp::kPublicEncrypt:
      rc = EVP_PKEY_encrypt(ctx, out, &written, in, in_len);
      break;
    case RsaOp::kPrivateEncrypt:
      rc = EVP_PKEY_sign(ctx, out, &written, in, in_len);
      break;
    case RsaOp::kPublicDecrypt:
      rc = EVP_PKEY_verify_recover(ctx, out, &written, in, in_len);
      break;
    case RsaOp::kPrivateDecrypt:
      rc = EVP_PKEY_decrypt(ctx, out, &written, in, in_len);
      break;
  }
  return (rc == 1 && written <= room) ? written : 0;
}

size_t KeySize(EVP_PKEY* key) {
  const int size = EVP_PKEY_get_size(key);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

size_t MaxPlainChunk(EVP_PKEY* key) {
  const size_t size = KeySize(key);
  // A 1024-bit key gives 128 - 11 = 117. The comparison keeps the unsigned subtraction from
  // wrapping for tiny keys.
  return size > kPkcs1Overhead ? size - kPkcs1Overhead : 0;
}

ChunkStatus RunChunks(EVP_PKEY* key,
                      RsaOp op,
                      const unsigned char* data,
                      size_t len,
                      size_t chunk,
                      std::string* out,
                      size_t* failed_at) {
  PkeyCtxPtr ctx = NewContext(key, op);
  // A chunk of 0 would never move the offset below. It is refused even when there is no data.
  if (!ctx || chunk == 0) {
    return ChunkStatus::kUnusable;
  }
  const size_t block = KeySize(key);
  std::string result;
  for (size_t offset = 0; offset < len; offset += chunk) {
    const size_t take = std::min(chunk, len - offset);
    const size_t start = result.size();
    // Grown by a whole block, then cut to what was written. Deciphering two 128-byte blocks that
    // hold 117 and 83 bytes goes 128, 117, 245, 200.
    result.resize(start + block);
    const size_t written =
        RunBlock(ctx.get(), op, data + offset, take,
                 reinterpret_cast<unsigned char*>(&result[start]), block);
    if (written == 0) {
      // Deciphered chunks are plain text: wipe them rather than free them.
      OPENSSL_cleanse(&result[0], result.size());
      if (failed_at) {
        *failed_at = offset;
      }
      return ChunkStatus::kChunkFailed;
    }
    result.resize(start + written);
  }
  out->append(result);
  return ChunkStatus::kOk;
}

PkeyPtr ReadPemKey(BIO* bio, PemKind kind, const char* passphrase) {
  void* user = const_cast<char*>(passphrase);
  // The callback is passed even for a null passphrase, because OpenSSL's default one can ask on
  // the terminal.
  return PkeyPtr(
      kind == PemKind::kPrivate
          ? PEM_read_bio_PrivateKey(bio, nullptr, PassphraseCallback, user)
          : PEM_read_bio_PUBKEY(bio, nullptr, PassphraseCallback, user));
}

PkeyPtr ReadRsaPem(const char* pem,
                   size_t len,
                   PemKind kind,
                   PemStatus* status) {
  // BIO_new_mem_buf takes an int and reads a negative length as "up to the NUL", so larger sizes
  // must not reach the cast.
  if (!pem || len > INT_MAX) {
    return Fail(PemStatus::kNoInput, status);
  }
  BioPtr bio(BIO_new_mem_buf(pem, static_cast<int>(len)));
  if (!bio) {
    return Fail(PemStatus::kNoBio, status);
  }
  PkeyPtr key = ReadPemKey(bio.get(), kind, nullptr);
  if (!key) {
    return Fail(PemStatus::kUnreadable, status);
  }
  // ReadPemKey accepts other key types as well; the owning pointer frees a key refused here.
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    return Fail(PemStatus::kNotRsa, status);
  }
  if (status) {
    *status = PemStatus::kOk;
  }
  return key;
}

}  // namespace rsa_pkcs1
