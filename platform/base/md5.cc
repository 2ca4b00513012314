/*
 * Computes MD5 digests incrementally or in one call. Input goes through MD5Update, which hands
 * whole 64-byte blocks to ProcessBlock and keeps the remainder in the context's buffer until more
 * arrives. MD5Final feeds its padding through MD5Update as well, so its last update completes a
 * block and leaves the finished digest in the state words. The running state lives in the caller's
 * context, which is why MD5Init has to come first.
 */
#include "base/md5.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace base {

namespace {

// K[i] = floor(|sin(i + 1)| * 2^32), as the algorithm defines them.
struct SineTable {
  uint32_t k[64];
  SineTable() {
    for (int i = 0; i < 64; ++i)
      k[i] = static_cast<uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
  }
};

// The table is built on the first call and then shared; C++ makes the initialisation of a
// function-local static thread-safe.
const uint32_t* Sines() {
  static const SineTable table;
  return table.k;
}

constexpr int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// |c| must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; kShifts holds 4
// to 23.
inline uint32_t RotateLeft(uint32_t x, int c) {
  return (x << c) | (x >> (32 - c));
}

void ProcessBlock(uint32_t state[4], const unsigned char block[64]) {
  const uint32_t* k = Sines();
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Assembled byte by byte, so neither host byte order nor the alignment of |block| matters: 01
    // 02 03 04 gives 0x04030201.
    m[i] = static_cast<uint32_t>(block[i * 4]) |
           (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) |
           (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t rotated = RotateLeft(a + f + k[i] + m[g], kShifts[i]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD5Init(MD5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->length = 0;
}

void MD5Update(MD5Context* context, std::string_view data) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  // The buffer's fill level follows from the total length. With 60 bytes held and 10 arriving, 4
  // complete the block and the other 6 are buffered.
  size_t used = static_cast<size_t>(context->length % 64);
  context->length += size;
  if (used) {
    size_t take = std::min(size, 64 - used);
    std::memcpy(context->buffer + used, in, take);
    in += take;
    size -= take;
    if (used + take < 64)
      return;
    ProcessBlock(context->state, context->buffer);
  }
  for (; size >= 64; in += 64, size -= 64)
    ProcessBlock(context->state, in);
  if (size)
    std::memcpy(context->buffer, in, size);
}

void MD5Final(MD5Digest* digest, MD5Context* context) {
  // Taken before padding, because the MD5Update calls below add to |length| too.
  const uint64_t bit_length = context->length * 8;
  // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit length.
  unsigned char padding[72] = {0x80};
  size_t used = static_cast<size_t>(context->length % 64);
  // Pads to byte 56 of a block, running into the next one if needed: 3 bytes used gives 53, 56
  // used gives 64. The result is never zero, so the 0x80 byte always goes in.
  size_t pad = used < 56 ? 56 - used : 120 - used;
  MD5Update(context, std::string_view(reinterpret_cast<const char*>(padding), pad));
  unsigned char length_bytes[8];
  for (int i = 0; i < 8; ++i)
    length_bytes[i] = static_cast<unsigned char>(bit_length >> (8 * i));
  MD5Update(context,
            std::string_view(reinterpret_cast<const char*>(length_bytes), 8));
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      digest->a[i * 4 + j] =
          static_cast<unsigned char>(context->state[i] >> (8 * j));
  }
}

std::string MD5DigestToBase16(const MD5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string result(32, '0');
  for (int i = 0; i < 16; ++i) {
    result[i * 2] = kHex[digest.a[i] >> 4];
    result[i * 2 + 1] = kHex[digest.a[i] & 0x0f];
  }
  return result;
}

void MD5Sum(const void* data, size_t length, MD5Digest* digest) {
  MD5Context context;
  MD5Init(&context);
  MD5Update(&context,
            std::string_view(static_cast<const char*>(data), length));
  MD5Final(digest, &context);
}

std::string MD5String(std::string_view str) {
  MD5Digest digest;
  MD5Sum(str.data(), str.size(), &digest);
  return MD5DigestToBase16(digest);
}

}  // namespace base
