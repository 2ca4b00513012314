/*
 * Runs RSA operations over data of any length by cutting it into chunks the key can take, and
 * loads keys from PEM text, files or bare Base64. Each operation first gets a key through one of
 * the readers in the unnamed namespace, which also log why a key was refused, then passes the data
 * to the shared chunk runner with a chunk size that depends on the direction. Keys are held in
 * owning pointers, so every early return frees them. No state is kept between calls.
 */
#include "protocol/gap/rsa_helper.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/logging.h"
#include "protocol/gap/rsa_pkcs1.h"

namespace {

using rsa_pkcs1::BioPtr;
using rsa_pkcs1::KeySize;
using rsa_pkcs1::PemKind;
using rsa_pkcs1::PemStatus;
using rsa_pkcs1::PkeyCtxPtr;
using rsa_pkcs1::RsaOp;

constexpr size_t kPemLineLength = 64;

// Takes ownership of |key|. A null key passes through quietly, and a key of another type, such as
// EC, is freed on return.
RsaKeyPtr OnlyRsa(EVP_PKEY* key) {
  RsaKeyPtr owned(key);
  if (owned && !EVP_PKEY_is_a(owned.get(), "RSA")) {
    LOG(ERROR) << "RSA helper: the key is not an RSA key";
    return nullptr;
  }
  return owned;
}

// Logs only the two causes it can name. Any other unreadable text gives a silent null, which the
// callers report under their own name.
RsaKeyPtr ReadPublicKey(const char* pem, size_t len) {
  PemStatus status = PemStatus::kOk;
  RsaKeyPtr key = rsa_pkcs1::ReadRsaPem(pem, len, PemKind::kPublic, &status);
  if (status == PemStatus::kNoBio) {
    LOG(ERROR) << "RSA helper: cannot wrap the key text";
  } else if (status == PemStatus::kNotRsa) {
    LOG(ERROR) << "RSA helper: the key is not an RSA key";
  }
  return key;
}

RsaKeyPtr ReadPrivateKey(const std::string& pem) {
  PemStatus status = PemStatus::kOk;
  RsaKeyPtr key =
      rsa_pkcs1::ReadRsaPem(pem.data(), pem.size(), PemKind::kPrivate, &status);
  if (status == PemStatus::kNotRsa) {
    LOG(ERROR) << "RSA helper: the key is not an RSA key";
  }
  return key;
}

// rsa_pkcs1::RunChunks, true when every chunk succeeded.
bool RunChunked(EVP_PKEY* key,
                RsaOp op,
                const unsigned char* data,
                size_t len,
                size_t chunk,
                std::string* out) {
  return rsa_pkcs1::RunChunks(key, op, data, len, chunk, out, nullptr) ==
         rsa_pkcs1::ChunkStatus::kOk;
}

// Does not check the key type. RsaPrivateDecryptFile relies on this to tell a file that fails to
// load (-3) from one holding another kind of key (-4); the public loaders add the check through
// OnlyRsa.
RsaKeyPtr LoadKeyFile(const char* path,
                      const char* passphrase,
                      bool private_key) {
  if (!path) {
    return nullptr;
  }
  BioPtr bio(BIO_new_file(path, "rb"));
  if (!bio) {
    LOG(ERROR) << "RSA helper: cannot open the key file";
    return nullptr;
  }
  RsaKeyPtr key = rsa_pkcs1::ReadPemKey(
      bio.get(), private_key ? PemKind::kPrivate : PemKind::kPublic,
      passphrase);
  if (!key) {
    LOG(ERROR) << "RSA helper: the key file does not hold a readable key";
  }
  return key;
}

}  // namespace

int RsaPublicEncrypt(const char* pem_public_key,
                     const unsigned char* data,
                     size_t len,
                     std::string* out) {
  if (!pem_public_key || !out) {
    return -1;
  }
  RsaKeyPtr key = ReadPublicKey(pem_public_key, strlen(pem_public_key));
  if (!key) {
    LOG(ERROR) << "RsaPublicEncrypt: cannot read the public key";
    return -1;
  }
  // Tested after the key is read, so a bad key gives -1 even when there is nothing to encipher.
  if (len == 0) {
    return 0;
  }
  // With a 1024-bit key the chunk is 128 - 11 = 117 bytes, so 235 bytes are cut into 117 + 117 + 1
  // and append three blocks, 384 bytes.
  if (!data || !RunChunked(key.get(), RsaOp::kPublicEncrypt, data, len,
                           rsa_pkcs1::MaxPlainChunk(key.get()), out)) {
    LOG(ERROR) << "RsaPublicEncrypt: a chunk failed";
    return -2;
  }
  return 0;
}

int RsaPublicEncrypt(const std::string& pem_public_key,
                     const std::string& data,
                     std::string* out) {
  return RsaPublicEncrypt(pem_public_key.c_str(),
                          reinterpret_cast<const unsigned char*>(data.data()),
                          data.size(), out);
}

// Anyone with the public key can reverse this through RsaPublicDecrypt, so the result shows who
// made it but does not hide the data.
int RsaPrivateEncrypt(const std::string& pem_private_key,
                      const std::string& data,
                      std::string* out) {
  if (!out) {
    return -1;
  }
  RsaKeyPtr key = ReadPrivateKey(pem_private_key);
  if (!key) {
    LOG(ERROR) << "RsaPrivateEncrypt: cannot read the private key";
    return -1;
  }
  if (!RunChunked(key.get(), RsaOp::kPrivateEncrypt,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  data.size(), rsa_pkcs1::MaxPlainChunk(key.get()), out)) {
    LOG(ERROR) << "RsaPrivateEncrypt: a chunk failed";
    return -1;
  }
  return 0;
}

int RsaPrivateDecryptFile(const char* key_path,
                          const unsigned char* data,
                          uint32_t len,
                          unsigned char** out,
                          uint32_t* out_len,
                          const char* passphrase) {
  if (!key_path || !data || !out || !out_len) {
    return -2;
  }
  RsaKeyPtr key = LoadKeyFile(key_path, passphrase, true);
  if (!key) {
    return -3;
  }
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    LOG(ERROR) << "RsaPrivateDecryptFile: not an RSA key";
    return -4;
  }
  const size_t block = KeySize(key.get());
  // The zero test also guards the remainder below against division by zero. With a 128-byte block,
  // 100 bytes (or none) give -6 and 200 bytes give -7.
  if (block == 0 || len < block) {
    LOG(ERROR) << "RsaPrivateDecryptFile: " << len
               << " bytes are shorter than one block";
    return -6;
  }
  if (len % block != 0) {
    LOG(ERROR) << "RsaPrivateDecryptFile: " << len
               << " bytes are not a whole number of blocks";
    return -7;
  }
  // Collected here first, so a failing block leaves the caller's pointer and length untouched.
  std::string plain;
  if (!RunChunked(key.get(), RsaOp::kPrivateDecrypt, data, len, block,
                  &plain)) {
    LOG(ERROR) << "RsaPrivateDecryptFile: a block failed";
    return -1;
  }
  // Saved before |*out_len| is overwritten. A caller with 149 bytes for a 150-byte result gets -5
  // and reads 150 as the size to retry with.
  const uint32_t capacity = *out_len;
  *out_len = static_cast<uint32_t>(plain.size());
  // A null |*out| asks for a new buffer, and the incoming length is then ignored. At least one
  // byte is requested because malloc(0) may return null, which would look like a failed
  // allocation.
  if (*out) {
    if (capacity < plain.size()) {
      return -5;
    }
  } else {
    *out =
        static_cast<unsigned char*>(malloc(plain.empty() ? 1 : plain.size()));
    if (!*out) {
      return -5;
    }
  }
  memcpy(*out, plain.data(), plain.size());
  return 0;
}

int RsaPublicDecrypt(const std::string& pem_public_key,
                     const std::string& data,
                     std::string* out) {
  if (!out) {
    return -1;
  }
  RsaKeyPtr key = ReadPublicKey(pem_public_key.data(), pem_public_key.size());
  if (!key) {
    LOG(ERROR) << "RsaPublicDecrypt: cannot read the public key";
    return -1;
  }
  // Input is cut at the full key size, since each block made with the private key is that long. A
  // length that is not a multiple, such as 200 bytes for a 128-byte key, fails and leaves |out| as
  // it was.
  if (!RunChunked(key.get(), RsaOp::kPublicDecrypt,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  data.size(), KeySize(key.get()), out)) {
    LOG(ERROR) << "RsaPublicDecrypt: a block failed";
    return -1;
  }
  return 0;
}

// Expects the 16-byte binary digest, not the message and not its hex form.
int RsaVerifyMd5(const std::string& pem_public_key,
                 const std::string& md5_digest,
                 const std::string& signature) {
  if (pem_public_key.empty() || md5_digest.empty() || signature.empty()) {
    return 0;
  }
  RsaKeyPtr key = ReadPublicKey(pem_public_key.data(), pem_public_key.size());
  if (!key) {
    LOG(ERROR) << "RsaVerifyMd5: cannot read the public key";
    return 0;
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_md5()) != 1) {
    return 0;
  }
  // OpenSSL returns 0 for a wrong signature and a negative value for other errors; comparing with
  // 1 turns both into 0.
  return EVP_PKEY_verify(
             ctx.get(),
             reinterpret_cast<const unsigned char*>(signature.data()),
             signature.size(),
             reinterpret_cast<const unsigned char*>(md5_digest.data()),
             md5_digest.size()) == 1
             ? 1
             : 0;
}

RsaKeyPtr RsaLoadPrivateKeyFile(const char* path, const char* passphrase) {
  // release() hands the key to OnlyRsa, which wraps it again at once, so it has one owner
  // throughout.
  return OnlyRsa(LoadKeyFile(path, passphrase, true).release());
}

RsaKeyPtr RsaLoadPublicKeyFile(const char* path, const char* passphrase) {
  return OnlyRsa(LoadKeyFile(path, passphrase, false).release());
}

// The caller's string is rewritten even when no key can be parsed from it. Do not pass the same
// string twice, as the second call would wrap the PEM text again.
RsaKeyPtr RsaPublicKeyFromBase64(std::string* base64) {
  if (!base64) {
    return nullptr;
  }
  std::string& text = *base64;
  // A line feed after every 64 characters of a line, never at the very end.
  for (size_t i = kPemLineLength; i < text.size(); i += kPemLineLength + 1) {
    // Steps of 65 cover 64 characters and their line feed. For 216 characters the feeds go in at
    // 64, 129 and 194, giving 219; text of exactly 64 characters gets none.
    if (text[i] != '\n') {
      text.insert(i, 1, '\n');
    }
  }
  // Added after the loop, because a header in front would shift the line positions counted there.
  text.insert(0, "-----BEGIN PUBLIC KEY-----\n");
  text.append("\n-----END PUBLIC KEY-----\n");
  return ReadPublicKey(text.data(), text.size());
}
