// The four RSA operations with PKCS#1 v1.5 padding, one key-size block at a
// time, over OpenSSL's EVP interface, and the chunk loop over them. The RSA
// helpers of the framework and of the application both build on it:
//
//   std::string cipher;
//   switch (rsa_pkcs1::RunChunks(key, rsa_pkcs1::RsaOp::kPublicEncrypt, data,
//                                len, rsa_pkcs1::MaxPlainChunk(key), &cipher,
//                                &failed_at)) { ... }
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

}  // namespace rsa_pkcs1

#endif  // PROTOCOL_GAP_RSA_PKCS1_H_
