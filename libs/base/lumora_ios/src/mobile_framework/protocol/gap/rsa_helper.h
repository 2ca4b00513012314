// RSA with PEM keys, PKCS#1 v1.5 padding, in key-size chunks.
//
// The GAP long connection enciphers its session-start packet with the
// server's public key:
//
//   std::string cipher;
//   if (RsaPublicEncrypt(pem_public_key, packet, packet_len, &cipher) != 0) {
//     ...  // key unreadable or a chunk failed
//   }
//
// Encryption cuts the data into chunks of (key size − 11) bytes and appends
// one key-size block per chunk; decryption takes one key-size block at a
// time. A failure leaves the output string as it was.
//
// Everything runs through OpenSSL's EVP interface. Encrypted PEM files are
// opened only with the passphrase given; without one OpenSSL is never left
// to prompt on a terminal.
//
// Stateless; callable from any thread.

#ifndef PROTOCOL_GAP_RSA_HELPER_H_
#define PROTOCOL_GAP_RSA_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/gap/rsa_pkcs1.h"

// An RSA key (public, or private with its public half).
using RsaKeyPtr = rsa_pkcs1::PkeyPtr;

// |pem_public_key|: NUL-terminated SubjectPublicKeyInfo PEM. 0 on success
// (also for no data, which appends nothing); -1 when the key cannot be read
// or is not RSA; -2 when a chunk fails.
int RsaPublicEncrypt(const char* pem_public_key,
                     const unsigned char* data,
                     size_t len,
                     std::string* out);
int RsaPublicEncrypt(const std::string& pem_public_key,
                     const std::string& data,
                     std::string* out);

// Chunked PKCS#1 v1.5 private-key encryption (type 1 padding). 0, or -1 on
// any failure.
int RsaPrivateEncrypt(const std::string& pem_private_key,
                      const std::string& data,
                      std::string* out);

// Deciphers whole key-size blocks with the private key in the PEM file at
// |key_path| (|passphrase| may be null). Output convention: with a null
// |*out| the result is malloc'ed (the caller frees it); otherwise |*out_len|
// is the capacity and is overwritten with the size needed.
//  -2 null path, data, out or out_len; -3 key file does not load; -4 not an
//  RSA key; -6 data shorter than one block; -7 not a whole number of blocks;
//  -1 a block fails; -5 the caller's buffer is too small.
int RsaPrivateDecryptFile(const char* key_path,
                          const unsigned char* data,
                          uint32_t len,
                          unsigned char** out,
                          uint32_t* out_len,
                          const char* passphrase);

// Deciphers data made with the private key, block by block. 0, or -1 when
// the key does not load or a block fails.
int RsaPublicDecrypt(const std::string& pem_public_key,
                     const std::string& data,
                     std::string* out);

// PKCS#1 v1.5 signature over an MD5 digest: 1 valid; 0 invalid, an empty
// argument or a key that does not load.
int RsaVerifyMd5(const std::string& pem_public_key,
                 const std::string& md5_digest,
                 const std::string& signature);

// Keys from PEM files; null when the file does not load or holds no RSA key.
RsaKeyPtr RsaLoadPrivateKeyFile(const char* path, const char* passphrase);
RsaKeyPtr RsaLoadPublicKeyFile(const char* path, const char* passphrase);

// Turns bare Base64 of a SubjectPublicKeyInfo into PEM text in place (a line
// feed after every 64 characters unless one is there, header and footer
// lines around it) and returns the parsed key, or null.
RsaKeyPtr RsaPublicKeyFromBase64(std::string* base64);

#endif  // PROTOCOL_GAP_RSA_HELPER_H_
