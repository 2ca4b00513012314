// Password hash: AES keys derived from a password and an account id with
// PBKDF2-HMAC-SHA1, and the reply encipherment under such a key.
//
// The salt is the big-endian form of FNV-1a 64-bit over the account id's 8
// little-endian bytes. A reply is the iteration count as 4 big-endian bytes
// followed by an AES envelope (options 3) under the derived 16-byte key.
//
// The login utilities derive a pre-key with 100 iterations, then the reply
// key from it with 20000:
//
//   std::string pre_key;
//   GenPswHash(id, password, password_len, 100, &pre_key);
//   std::string key, trace;
//   unsigned char* reply = nullptr;
//   uint32_t reply_len = 0;
//   PswHashEncrypt(id, data, data_len, pre_key.data(), pre_key.size(), 20000,
//                  &key, &reply, &reply_len, &trace);
//   ...
//   free(reply);
//
// |trace| (may be null) collects short items, joined by "|"; it never holds
// key material.
//
// Stateless; callable from any thread.

#ifndef LOGIN_AUTH_PSW_HASH_H_
#define LOGIN_AUTH_PSW_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kPswHashKeySize = 16;

// The 8-byte salt of |account_id|.
std::string PswHashSalt(uint64_t account_id);

// 16-byte key: PBKDF2-HMAC-SHA1 over the MD5 digest of the password with the
// account's salt. 0; -2 for a null or empty password or a null output; -4
// when the derivation fails.
int GenPswHash(uint64_t account_id,
               const unsigned char* password,
               size_t password_len,
               uint32_t iterations,
               std::string* key_out);

// Derives key = PBKDF2-HMAC-SHA1(pre_key, salt, iterations, 16 bytes) into
// |key_out|, then builds the reply with PswHashEncryptRsp. -2 for a null
// argument; -4 when the derivation fails (nothing is enciphered then).
int PswHashEncrypt(uint64_t account_id,
                   const unsigned char* data,
                   uint32_t data_len,
                   const unsigned char* pre_key,
                   size_t pre_key_len,
                   uint32_t iterations,
                   std::string* key_out,
                   unsigned char** reply,
                   uint32_t* reply_len,
                   std::string* trace);

// Builds the reply under the first 16 bytes of |key| into a malloc'ed
// |*reply| (the caller frees it). 0; -2 for a null argument or a key shorter
// than 16 bytes; -5 when the envelope fails (|*reply| is then null).
int PswHashEncryptRsp(const unsigned char* data,
                      uint32_t data_len,
                      const std::string& key,
                      uint32_t iterations,
                      unsigned char** reply,
                      uint32_t* reply_len,
                      std::string* trace);

// Deciphers a reply under the first 16 bytes of |key|; the output follows
// the envelope's output convention (calloc'ed when |*out| is null). 0; -2 for
// a null argument; -5 when the envelope fails (too short, short key, bad
// padding or checksum), with the envelope's code in the trace.
int PswHashDecrypt(const unsigned char* reply,
                   uint32_t reply_len,
                   const std::string& key,
                   unsigned char** out,
                   uint32_t* out_len,
                   std::string* trace);

#endif  // LOGIN_AUTH_PSW_HASH_H_
