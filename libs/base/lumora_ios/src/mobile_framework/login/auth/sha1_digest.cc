/*
 * Computes SHA-1 over data fed in pieces. Update counts the bits, gathers bytes in buffer_ and
 * hands each full 64-byte block to Transform, which folds it into state_; HashFile feeds a file
 * through the same path. Final pads the message and moves the result into digest_, so the reports
 * and GetHash are meaningful only after it, while GetState reads state_ and belongs before it.
 * Reset must come between Final and the next message.
 */
#include "login/auth/sha1_digest.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/logging.h"

namespace {

// |bits| must be 1 to 31: with 0 or 32 one of the shifts would be by the full width, which is
// undefined.
inline uint32_t Rol(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

Sha1Digest::Sha1Digest() : workspace_(workspace_block_) {
  memset(digest_, 0, sizeof(digest_));
  Reset();
}

void Sha1Digest::Reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  state_[4] = 0xC3D2E1F0u;
  count_[0] = 0;
  count_[1] = 0;
  memset(buffer_, 0, sizeof(buffer_));
}

void Sha1Digest::Transform(const unsigned char block[64]) {
  uint32_t w[80];
  memcpy(workspace_, block, 64);
  for (int i = 0; i < 16; ++i) {
    const unsigned char* p = workspace_ + 4 * i;
    // Shifting makes the words big-endian on any host: bytes 61 62 63 80 give 0x61626380.
    w[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
           (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  }
  for (int i = 16; i < 80; ++i) {
    w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3],
           e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1Digest::Update(const unsigned char* bytes, uint32_t length) {
  if (!bytes || length == 0) {
    return;
  }
  // Bits to bytes, then the fill of buffer_: after 100 bytes, (800 >> 3) & 63 = 36.
  uint32_t used = (count_[0] >> 3) & 63;
  const uint32_t old_low = count_[0];
  count_[0] += length << 3;
  // A smaller sum means the low word wrapped: 0xFFFFFFF8 plus 8 bits gives 0 and carries one. The
  // bits that length << 3 drops are added through length >> 29.
  if (count_[0] < old_low) {
    ++count_[1];
  }
  count_[1] += length >> 29;

  uint32_t i = 0;
  if (used + length > 63) {
    // Completes the waiting block first, then hashes whole blocks straight from the input. With 36
    // bytes waiting and 100 new ones, 28 fill the buffer, 64 go directly and 8 are kept.
    i = 64 - used;
    memcpy(buffer_ + used, bytes, i);
    Transform(buffer_);
    for (; i + 63 < length; i += 64) {
      Transform(bytes + i);
    }
    used = 0;
  }
  memcpy(buffer_ + used, bytes + i, length - i);
}

// Adds to the running hash; Reset and Final are left to the caller. After a failed read the bytes
// already read stay hashed.
bool Sha1Digest::HashFile(const char* path) {
  if (!path) {
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(fopen(path, "rb"));
  if (!file) {
    LOG(WARNING) << "Sha1Digest: cannot open the file to hash";
    return false;
  }
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kFileChunk]);
  for (;;) {
    const size_t read = fread(chunk.get(), 1, kFileChunk, file.get());
    if (read > 0) {
      Update(chunk.get(), static_cast<uint32_t>(read));
    }
    if (read < kFileChunk) {
      break;
    }
  }
  const bool at_end = feof(file.get()) && !ferror(file.get());
  if (!at_end) {
    LOG(WARNING) << "Sha1Digest: file read stopped before its end";
  }
  return at_end;
}

void Sha1Digest::Final() {
  // Taken before the padding, because Update counts the padding bytes too.
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) {
    // Big-endian bit count: high word first.
    length[i] = static_cast<unsigned char>(count_[i < 4 ? 1 : 0] >>
                                           ((3 - (i & 3)) * 8));
  }
  const unsigned char pad_start = 0x80;
  const unsigned char zero = 0;
  Update(&pad_start, 1);
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. A 3-byte message gets 0x80
  // and 52 zeros; a 56-byte one needs 63 zeros and so a second block.
  while ((count_[0] & 504) != 448) {
    Update(&zero, 1);
  }
  Update(length, 8);
  for (int i = 0; i < 20; ++i) {
    digest_[i] =
        static_cast<unsigned char>(state_[i >> 2] >> ((3 - (i & 3)) * 8));
  }
  // Leave nothing of the input behind; the extra round over the cleared
  // buffer also overwrites the transform's scratch block.
  memset(buffer_, 0, sizeof(buffer_));
  memset(state_, 0, sizeof(state_));
  memset(count_, 0, sizeof(count_));
  // state_ now holds the result of this round, not the starting values, so only Reset readies the
  // object for another message.
  Transform(buffer_);
}

bool Sha1Digest::ReportHash(char* buffer, int type) const {
  if (!buffer) {
    return false;
  }
  const char* first = nullptr;
  const char* rest = nullptr;
  switch (type) {
    case kReportHex:
      first = "%02X";
      rest = " %02X";
      break;
    case kReportHexCompact:
      first = "%02X";
      rest = "%02X";
      break;
    case kReportDigits:
      first = "%u";
      rest = " %u";
      break;
    default:
      return false;
  }
  char* p = buffer;
  char* const end = buffer + kReportBufferSize;
  for (size_t i = 0; i < kDigestSize; ++i) {
    const int written = snprintf(p, end - p, i == 0 ? first : rest,
                                 static_cast<unsigned>(digest_[i]));
    // snprintf returns the length it needed, so reaching end - p means cut text. The longest
    // report, 20 three-digit numbers and 19 spaces, takes 79 characters plus the NUL.
    if (written < 0 || written >= end - p) {
      return false;
    }
    p += written;
  }
  return true;
}

bool Sha1Digest::ReportHashStl(std::string& out, int type) const {
  char buffer[kReportBufferSize];
  if (!ReportHash(buffer, type)) {
    return false;
  }
  out.assign(buffer);
  return true;
}

bool Sha1Digest::GetHash(unsigned char* out) const {
  if (!out) {
    return false;
  }
  memcpy(out, digest_, kDigestSize);
  return true;
}

void Sha1Digest::GetState(unsigned char* out, uint64_t* byte_count) const {
  if (!out) {
    return;
  }
  // state_ covers full blocks only, while the count includes bytes waiting in buffer_: after 100
  // bytes the state stands for 64. The two agree at multiples of 64.
  memcpy(out, state_, sizeof(state_));
  if (byte_count) {
    *byte_count = ((uint64_t{count_[1]} << 32) | count_[0]) / 8;
  }
}
