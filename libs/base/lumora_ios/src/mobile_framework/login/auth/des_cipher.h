// DES (FIPS 46-3) in ECB mode with PKCS#5 padding, a triple-DES block
// variant and hex helpers. The HTTP DNS resolver enciphers the queried host
// name and deciphers the answer with its service key:
//
//   DesCipher::KeySchedule schedule;
//   DesCipher::SetKey(&schedule, service_key);   // 8 bytes
//   unsigned char cipher[1024];
//   int len = DesCipher::EncryptEcb(schedule, name, name_len, cipher);
//
// The cipher is this file's own, from the standard's tables: it needs no
// library, so HTTP DNS works wherever the process runs (OpenSSL 3 keeps
// single DES only in an optional provider). It is slow by design (bit by
// bit); HTTP DNS enciphers a host name now and then.
//
// Stateless; a schedule belongs to its caller.

#ifndef LOGIN_AUTH_DES_CIPHER_H_
#define LOGIN_AUTH_DES_CIPHER_H_

#include <cstddef>
#include <cstdint>

namespace DesCipher {

constexpr size_t kBlockSize = 8;
constexpr size_t kKeySize = 8;
// SetKey3 refuses keys whose middle part repeats neither outer part.
constexpr int kTripleKeyRejected = -22;

// The 16 round keys of single DES (48 bits each). Wiped on destruction.
struct KeySchedule {
  KeySchedule() = default;
  ~KeySchedule();
  KeySchedule(const KeySchedule&) = delete;
  KeySchedule& operator=(const KeySchedule&) = delete;

  uint64_t round_keys[16] = {};
  bool set = false;
};

// Round keys of K1 K2 K3 of EDE triple DES. Wiped on destruction.
struct KeySchedule3 {
  KeySchedule3() = default;
  ~KeySchedule3();
  KeySchedule3(const KeySchedule3&) = delete;
  KeySchedule3& operator=(const KeySchedule3&) = delete;

  uint64_t round_keys[3][16] = {};
  bool set = false;
};

// Takes the 8 key bytes; parity bits are ignored and weak keys accepted.
// Returns 0, or -1 for a null argument.
int SetKey(KeySchedule* schedule, const unsigned char* key);
// One block each way; false when the schedule is unset or an argument null.
bool EncryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in);
bool DecryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in);

// Enciphers every whole block of |data| and a last PKCS#5 block (a whole
// block of eights when |len| is a multiple of 8) into |out|, which must hold
// (len + 8) rounded down to a multiple of 8 bytes. Returns that length, or
// -1 when the schedule is unset or an argument is null.
int EncryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out);
// Deciphers |len| bytes (a positive multiple of 8) into |out| (|len|
// bytes), drops as many bytes as the last one says (1..8; the other pad bytes
// are not compared), writes a NUL after the result and returns its length;
// -1 on any failure.
int DecryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out);

// 24 key bytes K1 K2 K3. Only keys with K2 == K1 or K2 == K3 are taken
// (kTripleKeyRejected otherwise); -1 for a null argument.
int SetKey3(KeySchedule3* schedule, const unsigned char* key);
// EDE: encrypt K1, decrypt K2, encrypt K3; and its inverse.
bool EncryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in);
bool DecryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in);

// '0'-'9', 'a'-'f', 'A'-'F' to 0..15; anything else 0.
int HexDigitValue(char c);
// Pairs of hex digits of the NUL-terminated |text| to bytes (high digit
// first) into |out|; an odd last digit is ignored. Returns strlen(text) / 2.
int HexDecode(const char* text, unsigned char* out);
// "%02x" per byte into |out| (2 * len + 1 bytes, NUL-terminated); returns
// 2 * len.
int HexEncode(const unsigned char* bytes, size_t len, char* out);

}  // namespace DesCipher

#endif  // LOGIN_AUTH_DES_CIPHER_H_
