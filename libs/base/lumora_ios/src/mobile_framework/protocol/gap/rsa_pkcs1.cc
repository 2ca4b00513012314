#include "protocol/gap/rsa_pkcs1.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace rsa_pkcs1 {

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

}  // namespace rsa_pkcs1
