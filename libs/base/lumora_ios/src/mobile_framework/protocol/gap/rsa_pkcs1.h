// The four RSA operations with PKCS#1 v1.5 padding, one key-size block at a
// time, over OpenSSL's EVP interface, the chunk loop over them and the PEM
// key readers. The RSA helpers of the framework and of the application both
// build on it:
//
//   rsa_pkcs1::PemStatus status;
//   rsa_pkcs1::PkeyPtr key = rsa_pkcs1::ReadRsaPem(
//       pem.data(), pem.size(), rsa_pkcs1::PemKind::kPublic, &status);
//   std::string cipher;
//   size_t failed_at = 0;
//   switch (rsa_pkcs1::RunChunks(key.get(), rsa_pkcs1::RsaOp::kPublicEncrypt,
//                                data, len, rsa_pkcs1::MaxPlainChunk(key.get()),
//                                &cipher, &failed_at)) { ... }
//
// or a block at a time:
//
//   rsa_pkcs1::PkeyCtxPtr ctx =
//       rsa_pkcs1::NewContext(key, rsa_pkcs1::RsaOp::kPublicEncrypt);
//   std::string block(rsa_pkcs1::KeySize(key), '\0');
//   size_t written = ctx ? rsa_pkcs1::RunBlock(ctx.get(), op, in, in_len,
//                                              U(&block[0]), block.size())
//                        : 0;  // 0: failed
//
// Stateless; a context belongs to one thread at a time.

#ifndef PROTOCOL_GAP_RSA_PKCS1_H_
#define PROTOCOL_GAP_RSA_PKCS1_H_

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace rsa_pkcs1 {

enum class RsaOp {
  kPublicEncrypt,
  kPrivateEncrypt,  // a raw type-1 block: signing without a digest
  kPublicDecrypt,   // recovers what kPrivateEncrypt enciphered
  kPrivateDecrypt
};

struct PkeyFree {
  void operator()(EVP_PKEY* key) const;
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct BioFree {
  void operator()(BIO* bio) const;
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const;
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A context for |op| on |key| with PKCS#1 v1.5 padding; null on failure.
PkeyCtxPtr NewContext(EVP_PKEY* key, RsaOp op);

// One block of |op| into |out|, which has |room| bytes (the key size). The
// length written, or 0 when the operation fails or yields nothing.
size_t RunBlock(EVP_PKEY_CTX* ctx,
                RsaOp op,
                const unsigned char* in,
                size_t in_len,
                unsigned char* out,
                size_t room);

// The key's block size in bytes; 0 when it has none.
size_t KeySize(EVP_PKEY* key);

// The most plain bytes one encryption block carries (the key size less the
// 11 bytes of padding); 0 for a key too small to carry any.
size_t MaxPlainChunk(EVP_PKEY* key);

enum class ChunkStatus {
  kOk,
  kUnusable,     // no context for |op| on the key, or a zero chunk size
  kChunkFailed,  // a chunk failed or yielded nothing
};

// Runs |op| over |len| bytes of |data| in chunks of |chunk| bytes, one block
// each, and appends the results to |out|. No data appends nothing. On failure
// |out| is left as it was, the partial result is wiped and |*failed_at| (may
// be null) is the offset of the chunk that failed.
ChunkStatus RunChunks(EVP_PKEY* key,
                      RsaOp op,
                      const unsigned char* data,
                      size_t len,
                      size_t chunk,
                      std::string* out,
                      size_t* failed_at);

enum class PemKind {
  kPublic,  // SubjectPublicKeyInfo ("BEGIN PUBLIC KEY")
  kPrivate,
};

// Reads one PEM key of |kind| from |bio|, of any type. An encrypted key opens
// only with |passphrase| (may be null): OpenSSL never prompts on a terminal.
// Null when no key is read.
PkeyPtr ReadPemKey(BIO* bio, PemKind kind, const char* passphrase);

enum class PemStatus {
  kOk,
  kNoInput,     // null text, or more than OpenSSL takes
  kNoBio,       // the text could not be wrapped for OpenSSL
  kUnreadable,  // no key of that kind, or an encrypted one
  kNotRsa,
};

// An RSA key from |len| bytes of PEM text (no passphrase); null otherwise,
// with why in |*status| (may be null). Logs nothing: callers word their own.
PkeyPtr ReadRsaPem(const char* pem,
                   size_t len,
                   PemKind kind,
                   PemStatus* status);

}  // namespace rsa_pkcs1

#endif  // PROTOCOL_GAP_RSA_PKCS1_H_
