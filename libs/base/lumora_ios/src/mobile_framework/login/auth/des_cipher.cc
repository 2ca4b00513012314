#include "login/auth/des_cipher.h"

#include <climits>
#include <cstring>

#include "base/logging.h"

namespace DesCipher {

namespace {

// The standard's tables (FIPS 46-3). Bit positions count from 1 at the most
// significant bit of the input.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kFinalPermutation[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kRoundPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kKeyChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kKeyChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The |out_bits| bits the table names, from an input of |in_bits| bits held
// in the low end of |in|.
template <size_t kOutBits>
uint64_t Permute(uint64_t in, int in_bits, const uint8_t (&table)[kOutBits]) {
  uint64_t out = 0;
  for (uint8_t position : table)
    out = (out << 1) | ((in >> (in_bits - position)) & 1);
  return out;
}

uint32_t RotateLeft28(uint32_t half, int count) {
  return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

void MakeRoundKeys(const unsigned char* key, uint64_t* round_keys) {
  uint64_t k = 0;
  for (size_t i = 0; i < kKeySize; ++i)
    k = (k << 8) | key[i];
  const uint64_t cd = Permute(k, 64, kKeyChoice1);  // parity bits dropped
  uint32_t c = static_cast<uint32_t>(cd >> 28);
  uint32_t d = static_cast<uint32_t>(cd & 0x0FFFFFFF);
  for (int round = 0; round < 16; ++round) {
    c = RotateLeft28(c, kKeyShifts[round]);
    d = RotateLeft28(d, kKeyShifts[round]);
    round_keys[round] = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kKeyChoice2);
  }
}

uint32_t RoundFunction(uint32_t right, uint64_t round_key) {
  const uint64_t mixed = Permute(right, 32, kExpansion) ^ round_key;
  uint32_t substituted = 0;
  for (int box = 0; box < 8; ++box) {
    const unsigned six = static_cast<unsigned>(mixed >> (42 - 6 * box)) & 0x3F;
    const unsigned row = ((six & 0x20) >> 4) | (six & 0x01);
    const unsigned column = (six >> 1) & 0x0F;
    substituted = (substituted << 4) | kSBoxes[box][row * 16 + column];
  }
  return static_cast<uint32_t>(Permute(substituted, 32, kRoundPermutation));
}

void CryptBlock(const uint64_t* round_keys, bool encrypt, unsigned char* out,
                const unsigned char* in) {
  uint64_t block = 0;
  for (size_t i = 0; i < kBlockSize; ++i)
    block = (block << 8) | in[i];
  block = Permute(block, 64, kInitialPermutation);
  uint32_t left = static_cast<uint32_t>(block >> 32);
  uint32_t right = static_cast<uint32_t>(block);
  for (int round = 0; round < 16; ++round) {
    const uint32_t next = left ^ RoundFunction(right, round_keys[encrypt ? round : 15 - round]);
    left = right;
    right = next;
  }
  block = Permute((static_cast<uint64_t>(right) << 32) | left, 64, kFinalPermutation);
  for (size_t i = kBlockSize; i-- > 0;) {
    out[i] = static_cast<unsigned char>(block);
    block >>= 8;
  }
}

// Not optimised away: the round keys are secret.
void Wipe(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  while (size--)
    *bytes++ = 0;
}

bool SingleBlock(const KeySchedule& schedule,
                 bool encrypt,
                 unsigned char* out,
                 const unsigned char* in) {
  if (!schedule.set || !out || !in) {
    return false;
  }
  CryptBlock(schedule.round_keys, encrypt, out, in);
  return true;
}

// Whole blocks of |data|, in place into |out| (which may be |data|).
void CryptBlocks(const KeySchedule& schedule, bool encrypt, const unsigned char* data, size_t len,
                 unsigned char* out) {
  for (size_t offset = 0; offset < len; offset += kBlockSize)
    CryptBlock(schedule.round_keys, encrypt, out + offset, data + offset);
}

bool TripleBlock(const KeySchedule3& schedule,
                 bool encrypt,
                 unsigned char* out,
                 const unsigned char* in) {
  if (!schedule.set || !out || !in) {
    return false;
  }
  // EDE: encrypt K1, decrypt K2, encrypt K3; the inverse runs backwards.
  unsigned char first[kBlockSize];
  unsigned char second[kBlockSize];
  const uint64_t* k1 = schedule.round_keys[encrypt ? 0 : 2];
  const uint64_t* k3 = schedule.round_keys[encrypt ? 2 : 0];
  CryptBlock(k1, encrypt, first, in);
  CryptBlock(schedule.round_keys[1], !encrypt, second, first);
  CryptBlock(k3, encrypt, out, second);
  Wipe(first, sizeof(first));
  Wipe(second, sizeof(second));
  return true;
}

}  // namespace

KeySchedule::~KeySchedule() {
  Wipe(round_keys, sizeof(round_keys));
}

KeySchedule3::~KeySchedule3() {
  Wipe(round_keys, sizeof(round_keys));
}

int SetKey(KeySchedule* schedule, const unsigned char* key) {
  if (!schedule || !key) {
    return -1;
  }
  MakeRoundKeys(key, schedule->round_keys);
  schedule->set = true;
  return 0;
}

bool EncryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in) {
  return SingleBlock(schedule, true, out, in);
}

bool DecryptBlock(const KeySchedule& schedule,
                  unsigned char* out,
                  const unsigned char* in) {
  return SingleBlock(schedule, false, out, in);
}

int EncryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out) {
  if (!schedule.set || (!data && len > 0) || !out ||
      len > static_cast<size_t>(INT_MAX) - kBlockSize) {
    LOG(ERROR) << "DesCipher::EncryptEcb: bad arguments";
    return -1;
  }
  const size_t whole = len - len % kBlockSize;
  const size_t rest = len - whole;
  const unsigned char pad = static_cast<unsigned char>(kBlockSize - rest);
  unsigned char last[kBlockSize];
  if (rest > 0) {
    memcpy(last, data + whole, rest);
  }
  memset(last + rest, pad, pad);

  CryptBlocks(schedule, true, data, whole, out);
  CryptBlocks(schedule, true, last, kBlockSize, out + whole);
  Wipe(last, sizeof(last));
  return static_cast<int>(whole + kBlockSize);
}

int DecryptEcb(const KeySchedule& schedule,
               const unsigned char* data,
               size_t len,
               unsigned char* out) {
  if (!schedule.set || !data || !out || len < kBlockSize ||
      len % kBlockSize != 0 || len > INT_MAX) {
    LOG(ERROR) << "DesCipher::DecryptEcb: " << len
               << " bytes are not a whole number of blocks";
    return -1;
  }
  CryptBlocks(schedule, false, data, len, out);
  const unsigned pad = out[len - 1];
  if (pad == 0 || pad > kBlockSize) {
    LOG(ERROR) << "DesCipher::DecryptEcb: bad padding";
    return -1;
  }
  out[len - pad] = 0;
  return static_cast<int>(len - pad);
}

int SetKey3(KeySchedule3* schedule, const unsigned char* key) {
  if (!schedule || !key) {
    return -1;
  }
  const unsigned char* k1 = key;
  const unsigned char* k2 = key + kKeySize;
  const unsigned char* k3 = key + 2 * kKeySize;
  if (memcmp(k2, k1, kKeySize) != 0 && memcmp(k2, k3, kKeySize) != 0) {
    return kTripleKeyRejected;
  }
  for (size_t part = 0; part < 3; ++part)
    MakeRoundKeys(key + part * kKeySize, schedule->round_keys[part]);
  schedule->set = true;
  return 0;
}

bool EncryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in) {
  return TripleBlock(schedule, true, out, in);
}

bool DecryptBlock3(const KeySchedule3& schedule,
                   unsigned char* out,
                   const unsigned char* in) {
  return TripleBlock(schedule, false, out, in);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return 0;
}

int HexDecode(const char* text, unsigned char* out) {
  if (!text || !out) {
    return 0;
  }
  const size_t pairs = strlen(text) / 2;
  for (size_t i = 0; i < pairs; ++i) {
    out[i] = static_cast<unsigned char>((HexDigitValue(text[2 * i]) << 4) |
                                        HexDigitValue(text[2 * i + 1]));
  }
  return static_cast<int>(pairs);
}

int HexEncode(const unsigned char* bytes, size_t len, char* out) {
  if (!out) {
    return 0;
  }
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < len; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 0x0f];
  }
  out[2 * len] = '\0';
  return static_cast<int>(2 * len);
}

}  // namespace DesCipher
