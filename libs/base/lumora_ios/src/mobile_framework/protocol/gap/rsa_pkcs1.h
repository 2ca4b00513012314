// The four RSA operations with PKCS#1 v1.5 padding, one key-size block at a
// time, over OpenSSL's EVP interface. The chunking helpers of the framework
// and of the application both build on it:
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

}  // namespace rsa_pkcs1

#endif  // PROTOCOL_GAP_RSA_PKCS1_H_
