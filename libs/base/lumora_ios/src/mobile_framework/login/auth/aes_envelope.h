// AES-128-CBC envelope and plain CBC helpers.
//
// Every enciphered byte string of the framework's CGI road passes through
// the envelope: a random 16-byte IV in the clear, then the CBC cipher text of
// the data, 4 random filler bytes (option bit 0), a big-endian FNV-1a 32-bit
// checksum over data and filler (option bit 1) and PKCS#7 padding. All
// callers pass options 3.
//
//   unsigned char* envelope = nullptr;
//   uint32_t envelope_len = 0;
//   if (AesEnvelope::Encrypt(key16, data, data_len, &envelope, &envelope_len,
//                            AesEnvelope::kOptionsAll) == AesEnvelope::kOk) {
//     Send(envelope, envelope_len);
//     free(envelope);
//   }
//
// Output convention of the encrypting and decrypting functions: with a null
// |*out| the result is allocated with calloc (the caller frees it) and its
// length stored in |*out_len|; otherwise |*out_len| gives the capacity of the
// caller's buffer, is overwritten with the size needed, and a capacity below
// that size returns kBufferTooSmall. A decryption failure frees what it
// allocated and sets |*out| back to null.
//
// Keys are 16 bytes; the functions read exactly 16 bytes from |key|.
//
// Stateless; callable from any thread.

#ifndef LOGIN_AUTH_AES_ENVELOPE_H_
#define LOGIN_AUTH_AES_ENVELOPE_H_

#include <cstddef>
#include <cstdint>

namespace AesEnvelope {

constexpr size_t kKeySize = 16;
constexpr size_t kIvSize = 16;
constexpr size_t kBlockSize = 16;

// Option bits of Encrypt and Decrypt.
constexpr uint32_t kOptionRandomFiller = 1;
constexpr uint32_t kOptionChecksum = 2;
constexpr uint32_t kOptionsAll = kOptionRandomFiller | kOptionChecksum;

// Result codes shared by the whole family.
enum Result : int {
  kOk = 0,
  kNullArgument = -2,
  // Input too short (or of a length that cannot be enciphered), or the
  // random source failed.
  kBadInput = -3,
  kKeySetupFailed = -4,
  kBufferTooSmall = -5,
  kBadPadding = -6,
  kIvEqualsKey = -7,
  kChecksumMismatch = -8,
};

// The envelope described above.
int Encrypt(const unsigned char* key,
            const unsigned char* data,
            uint32_t data_len,
            unsigned char** out,
            uint32_t* out_len,
            uint32_t options);

// Inverse of Encrypt. On success |*out_len| is the data length; the filler
// and checksum bytes stay in the buffer beyond it.
int Decrypt(const unsigned char* key,
            const unsigned char* envelope,
            uint32_t envelope_len,
            unsigned char** out,
            uint32_t* out_len,
            uint32_t options);

// PKCS#7-padded AES-128-CBC under |iv|; the IV is not part of the output.
// Refuses an IV equal to the key (kIvEqualsKey) without touching anything.
int CbcEncrypt(const unsigned char* iv,
               const unsigned char* key,
               const unsigned char* data,
               uint32_t data_len,
               unsigned char** out,
               uint32_t* out_len);

// Inverse of CbcEncrypt. The input must be a non-empty whole number of
// blocks (kBadInput); only the last padding byte is checked (1..16).
int CbcDecrypt(const unsigned char* key,
               const unsigned char* iv,
               const unsigned char* data,
               uint32_t data_len,
               unsigned char** out,
               uint32_t* out_len);

// CbcEncrypt under 16 fresh random bytes. The IV is not returned.
int CbcEncryptRandomIv(const unsigned char* key,
                       const unsigned char* data,
                       uint32_t data_len,
                       unsigned char** out,
                       uint32_t* out_len);

// |input| = IV (16 bytes) + CBC cipher text; at least 32 bytes.
int CbcDecryptWithIvPrefix(const unsigned char* key,
                           const unsigned char* input,
                           uint32_t input_len,
                           unsigned char** out,
                           uint32_t* out_len);

// Fills 16 bytes from the OpenSSL generator: 0, -1 when it fails, -2 for a
// null buffer.
int GenRandIv(unsigned char* iv);

// Envelope length for |data_len| bytes under |options|: IV plus the padded
// length of data and option bytes.
uint64_t EncryptedSize(uint64_t data_len, uint32_t options);
// Padded length of |data_len| plus room for an IV prefix.
uint64_t CbcEncryptedSize(uint64_t data_len);
// |len| − 16 when |len| is a multiple of 16 and at least 32, else 0.
uint64_t CbcDecryptedSize(uint64_t len);

// FNV-1a 32-bit, continuing from |seed| (the offset basis when 0).
uint32_t Fnv1a32(const void* bytes, size_t len, uint32_t seed);
// FNV-1a 64-bit from |start| (callers pass kFnv64OffsetBasis to begin).
uint64_t Fnv1a64(const void* bytes, size_t len, uint64_t start);

constexpr uint32_t kFnv32OffsetBasis = 0x811C9DC5u;
constexpr uint64_t kFnv64OffsetBasis = 0xCBF29CE484222325ull;

}  // namespace AesEnvelope

// Fills 32 bytes from the OpenSSL generator (the GAP session key): 0, -1 when
// the generator fails, -2 for a null buffer.
int AES_GenRandKey256(unsigned char* key);

#endif  // LOGIN_AUTH_AES_ENVELOPE_H_
