// MD5 digest (RFC 1321) of bytes, a file or a stream.
//
//   MD5 md5;
//   md5.update(bytes, len);
//   md5.finalize();
//   std::string hex = md5.hex_digest();   // 32 lower-case hex digits
//
//   std::string hex = MD5("text").hex_digest();
//
// Misuse (updating after finalize, reading before it) prints "Err:" and the
// message on standard output and leaves the object as it was. An input that
// cannot be read (null file, read error, stream failure) leaves the digest
// unfinalized, so the accessors report it instead of handing out the digest
// of a partial input.
//
// The hashing itself is base's MD5. A translation unit must not also include
// <openssl/md5.h>, whose MD5() function shares the name.
//
// Not thread-safe: an object belongs to the caller that created it.

#ifndef LOGIN_AUTH_MD5_H_
#define LOGIN_AUTH_MD5_H_

#include <array>
#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <string>

#include "base/md5.h"

class MD5 final {
 public:
  static constexpr size_t kDigestSize = 16;

  MD5();
  // Hashes |text| up to its NUL and finalizes.
  explicit MD5(const char* text);
  // Hashes the whole file, closes it and finalizes.
  explicit MD5(FILE* file);
  // Hashes the stream to its end and finalizes.
  explicit MD5(std::istream& stream);

  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void update(const unsigned char* bytes, size_t length);
  // Reads the file in 1024-byte chunks until a read returns 0, then closes it.
  void update(FILE* file);
  // Reads 1024-byte chunks while the stream is good.
  void update(std::istream& stream);

  void finalize();

  // The digest; all zero before finalize.
  std::array<unsigned char, kDigestSize> raw_digest() const;
  // Copies the digest to |out| (16 bytes) and returns |out|; null before
  // finalize.
  unsigned char* raw_digest(unsigned char* out) const;
  // 32 lower-case hex digits; empty before finalize.
  std::string hex_digest() const;

  bool finalized() const { return finalized_; }

 private:
  base::MD5Context context_;
  base::MD5Digest digest_{};
  bool finalized_ = false;
  // The input could not be read or hashed; finalize refuses.
  bool failed_ = false;
};

// Writes hex_digest().
std::ostream& operator<<(std::ostream& stream, const MD5& md5);

#endif  // LOGIN_AUTH_MD5_H_
