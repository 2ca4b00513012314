/*
 * Checks digests against published vectors, then checks that the way input is split between
 * MD5Update calls does not change the result.
 */
#include "base/md5.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// RFC 1321, appendix A.5.
TEST(MD5Test, Rfc1321Vectors) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.digest, MD5String(c.input)) << c.input;
}

TEST(MD5Test, ChunkedUpdatesMatchOneShot) {
  std::string data;
  // 20000 bytes make 312 whole blocks and 32 bytes over, so the one-shot digest has to buffer a
  // partial block as well.
  for (int i = 0; i < 20000; ++i)
    data.push_back(static_cast<char>(i * 7));
  // Chunk sizes around the 64-byte block and the 8192-byte read size.
  for (size_t chunk : {1u, 63u, 64u, 65u, 8192u}) {
    MD5Context context;
    MD5Init(&context);
    // substr cuts the last piece to what is left: with 8192-byte chunks, the third one holds 3616
    // bytes.
    for (size_t offset = 0; offset < data.size(); offset += chunk)
      MD5Update(&context, std::string_view(data).substr(offset, chunk));
    MD5Digest digest;
    MD5Final(&digest, &context);
    EXPECT_EQ(MD5String(data), MD5DigestToBase16(digest)) << chunk;
  }
}

}  // namespace
}  // namespace base
