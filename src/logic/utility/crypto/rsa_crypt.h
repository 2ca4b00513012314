// AES and RSA helpers of the VoIP signalling.
//
// The package codec enciphers request and reply bodies with AES-128-CBC and
// the session's 16-byte key, and the first request's key with RSA under the
// server's modulus and exponent:
//
//   std::string cipher = lumora::utility::AESEncrptData(body, session_key);
//   if (cipher.empty()) { ... }   // failure
//   std::string key_cipher =
//       lumora::utility::RSAEncryptData(key, modulus_hex, exponent_hex);
//
// AES: the key is the first 16 bytes of the key given, zero-filled when
// shorter; CBC uses that same block as its IV (the signalling servers expect
// exactly this). Padding is PKCS#7; decryption checks only its last byte.
//
// Pointer-based helpers return buffers from malloc (free them with free()),
// except rsa_public_decrypt, whose buffer comes from OPENSSL_malloc (free it
// with OPENSSL_free). The helpers hold no key material and no state; all of
// them run through OpenSSL's EVP interface and are callable from any thread.

#ifndef LOGIC_UTILITY_CRYPTO_RSA_CRYPT_H_
#define LOGIC_UTILITY_CRYPTO_RSA_CRYPT_H_

#include <string>

#include "protocol/gap/rsa_pkcs1.h"

namespace lumora {
namespace utility {

// Result codes of rsa_public_encrypt and rsa_public_decrypt.
enum RsaResult : int {
  kRsaOk = 0,
  kRsaBadModulus = 1,   // the modulus text does not begin with a hex digit
  kRsaBadExponent = 2,  // the exponent text does not begin with a hex digit
  kRsaEncryptFailed = 3,
  kRsaDecryptFailed = 4,  // a block failed, gave no bytes, or input too short
  kRsaNoMemory = 5,
  kRsaBadArgument = 8,  // a null pointer or a zero input length
};

// AES-128-CBC, key block as key and IV, PKCS#7 padding. 0 or -1 (null
// pointer, zero length).
int aes_cbc_encrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    unsigned char** out,
                    unsigned* out_len);
// Inverse of aes_cbc_encrypt; -1 also for an input that is not a whole
// number of blocks or a last plain byte outside 1..16.
int aes_cbc_decrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    unsigned char** out,
                    unsigned* out_len);
// AES-128-ECB; with |pad| PKCS#7, without it the input must be whole blocks.
int aes_ecb_encrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    int pad,
                    unsigned char** out,
                    unsigned* out_len);
int aes_ecb_decrypt(const unsigned char* key,
                    unsigned key_len,
                    const unsigned char* in,
                    unsigned in_len,
                    int pad,
                    unsigned char** out,
                    unsigned* out_len);

// The CBC cipher text; empty on failure (also for empty data or key).
std::string AESEncrptData(const std::string& data, const std::string& key);
// The plain text; empty on any failure, bad padding included.
std::string AESDecryptData(const std::string& data, const std::string& key);
// The results of aes_ecb_encrypt / aes_ecb_decrypt; |out| is replaced only on
// success.
int AESECBEncrptData(const std::string& data,
                     const std::string& key,
                     bool pad,
                     std::string& out);
int AESECBDecryptData(const std::string& data,
                      const std::string& key,
                      bool pad,
                      std::string& out);
// 16 random bytes; empty when the generator fails.
std::string GenerateRandomKey128();

// RSA PKCS#1 v1.5 under a public key given as hex modulus and exponent. The
// input is cut into chunks of (RSA size − 12) bytes, each giving one block of
// RSA size bytes. RsaResult codes.
int rsa_public_encrypt(const unsigned char* in,
                       unsigned in_len,
                       unsigned char** out,
                       unsigned* out_len,
                       const char* modulus_hex,
                       const char* exponent_hex);
// Deciphers in_len / RSA size whole blocks (a trailing partial block is
// ignored; an input shorter than one block is kRsaDecryptFailed) made with
// the private key. The output buffer has in_len bytes and comes from
// OPENSSL_malloc.
int rsa_public_decrypt(const unsigned char* in,
                       unsigned in_len,
                       unsigned char** out,
                       unsigned* out_len,
                       const char* modulus_hex,
                       const char* exponent_hex);
// rsa_public_encrypt on the data; empty for any non-zero result.
std::string RSAEncryptData(const std::string& data,
                           const std::string& modulus_hex,
                           const std::string& exponent_hex);

// Chunked RSA with PEM keys: encryption in chunks of (RSA size − 11) bytes,
// decryption one RSA-size block at a time. Empty when the key cannot be read
// or any chunk fails (never a truncated result); empty data gives empty.
std::string RSAEncryptData(const std::string& data,
                           const std::string& pem_public_key);
// Deciphers data made with the private key.
std::string RSADecryptData(const std::string& data,
                           const std::string& pem_public_key);
std::string RSAPrivateEncryptData(const std::string& data,
                                  const std::string& pem_private_key);
std::string RSAPrivateDecryptData(const std::string& data,
                                  const std::string& pem_private_key);

using RsaKey = rsa_pkcs1::PkeyPtr;

// A SubjectPublicKeyInfo PEM public key, or null.
RsaKey CreatePublicRSA(const std::string& pem);
// A PEM private key, or null. Encrypted keys are not opened (no prompt).
RsaKey CreatePrivateRSA(const std::string& pem);

}  // namespace utility
}  // namespace lumora

#endif  // LOGIC_UTILITY_CRYPTO_RSA_CRYPT_H_
