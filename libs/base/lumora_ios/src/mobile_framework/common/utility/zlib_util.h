// Whole-buffer zlib (RFC 1950) compression for request bodies, and
// decompression into memory or straight into a file.
//
//   std::string packed;
//   if (!ZlibCompress(body, &packed)) return false;
//   ...
//   std::string body;
//   if (!ZlibUncompress(packed, &body)) return false;   // logged already
//
// Decompression succeeds only for exactly one complete stream: a stream cut
// short, a corrupt one, one followed by further bytes, or one that would
// produce more than |max_size| bytes is an error with an ERROR line. On an
// error |out| keeps what was produced before it. An empty input is not a
// stream: it decompresses to nothing and succeeds.
//
// Decompression into memory writes straight into |out|; into a file, input
// and output move through 16,384-byte pieces. Stateless; any thread.

#ifndef COMMON_UTILITY_ZLIB_UTIL_H_
#define COMMON_UTILITY_ZLIB_UTIL_H_

#include <cstddef>
#include <string>

// The most a decompression produces unless the caller allows more; it stops
// a small hostile stream from filling memory or the disk.
constexpr size_t kZlibDefaultMaxUncompressedSize = size_t{128} << 20;

// |out| becomes the zlib stream of the input at the default level. An empty
// input gives an empty |out|. False when zlib fails; |out| is then empty.
bool ZlibCompress(const void* data, size_t size, std::string* out);
bool ZlibCompress(const std::string& text, std::string* out);

// |out| becomes the decompressed bytes of one zlib stream.
bool ZlibUncompress(const void* data,
                    size_t size,
                    std::string* out,
                    size_t max_size = kZlibDefaultMaxUncompressedSize);
bool ZlibUncompress(const std::string& text,
                    std::string* out,
                    size_t max_size = kZlibDefaultMaxUncompressedSize);

// Decompresses one zlib stream into the file at |path|, which is created with
// mode 0600 when missing and cut to zero length otherwise. An empty |text|
// succeeds and leaves the file alone. On failure the bytes written before the
// error stay in the file and the result is false.
bool ZlibUncompressToFile(const std::string& text,
                          const std::string& path,
                          size_t max_size = kZlibDefaultMaxUncompressedSize);

#endif  // COMMON_UTILITY_ZLIB_UTIL_H_
