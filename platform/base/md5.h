// MD5 (RFC 1321), for checksums that peers expect, such as the digest of
// a downloaded file. Not for anything that needs collision resistance.
//
//   base::MD5Context context;
//   base::MD5Init(&context);
//   while (ReadChunk(&chunk))
//     base::MD5Update(&context, chunk);
//   base::MD5Digest digest;
//   base::MD5Final(&digest, &context);
//   std::string hex = base::MD5DigestToBase16(digest);  // 32 lower-case digits

#ifndef BASE_MD5_H_
#define BASE_MD5_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace base {

struct MD5Digest {
  unsigned char a[16];
};

struct MD5Context {
  uint32_t state[4];
  uint64_t length;  // bytes fed so far
  unsigned char buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, std::string_view data);
// Ends the computation; |context| must be initialised again before reuse.
void MD5Final(MD5Digest* digest, MD5Context* context);

std::string MD5DigestToBase16(const MD5Digest& digest);
void MD5Sum(const void* data, size_t length, MD5Digest* digest);
// The hexadecimal digest of |str|.
std::string MD5String(std::string_view str);

}  // namespace base

#endif  // BASE_MD5_H_
