#include "common/utility/zlib_util.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/files/file_util.h"
#include "base/logging.h"

namespace {

constexpr size_t kPieceSize = 16384;

// Inflates one whole stream, handing each produced block to |sink|, which
// returns false to stop. Logs and returns false on any failure.
template <typename Sink>
bool InflateStream(const uint8_t* data, size_t size, size_t max_size,
                   Sink&& sink) {
  z_stream stream{};
  int ret = inflateInit(&stream);
  if (ret != Z_OK) {
    LOG(ERROR) << "zlib : inflateInit failed. ret = " << ret;
    return false;
  }

  uint8_t block[kPieceSize];
  size_t consumed = 0;
  size_t produced = 0;
  bool ended = false;
  while (consumed < size && !ended) {
    const size_t piece = std::min(kPieceSize, size - consumed);
    stream.next_in = const_cast<Bytef*>(data + consumed);
    stream.avail_in = static_cast<uInt>(piece);
    do {
      stream.next_out = block;
      stream.avail_out = sizeof(block);
      ret = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only says no progress was possible with this input.
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
        LOG(ERROR) << "zlib : inflate failed. ret = " << ret << " ("
                   << (stream.msg ? stream.msg : "no message") << ") after "
                   << produced << " bytes";
        inflateEnd(&stream);
        return false;
      }
      const size_t have = sizeof(block) - stream.avail_out;
      if (have > max_size - produced) {
        LOG(ERROR) << "zlib : stream inflates beyond the limit of " << max_size
                   << " bytes";
        inflateEnd(&stream);
        return false;
      }
      produced += have;
      if (have > 0 && !sink(block, have)) {
        inflateEnd(&stream);
        return false;
      }
      if (ret == Z_STREAM_END) {
        ended = true;
        break;
      }
    } while (stream.avail_out == 0);
    consumed += piece - stream.avail_in;
  }
  inflateEnd(&stream);

  if (!ended) {
    LOG(ERROR) << "zlib : stream truncated after " << size << " input bytes";
    return false;
  }
  if (consumed != size) {
    LOG(ERROR) << "zlib : " << (size - consumed)
               << " bytes follow the end of the stream";
    return false;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  if (!base::WriteFileDescriptor(
          fd, base::StringPiece(reinterpret_cast<const char*>(bytes), size))) {
    LOG(ERROR) << "zlib : write to file failed. errno = " << errno;
    return false;
  }
  return true;
}

}  // namespace

bool ZlibCompress(const void* data, size_t size, std::string* out) {
  out->clear();
  z_stream stream{};
  int ret = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  if (ret != Z_OK) {
    LOG(ERROR) << "zlib : deflateInit failed. ret = " << ret;
    return false;
  }
  if (size == 0) {
    deflateEnd(&stream);
    return true;
  }

  out->reserve(size / 10 * 3);
  const auto* input = static_cast<const uint8_t*>(data);
  uint8_t block[kPieceSize];
  size_t offset = 0;
  while (offset < size) {
    const size_t piece = std::min(kPieceSize, size - offset);
    // The piece that holds the last byte finishes the stream.
    const int flush = size - offset <= kPieceSize ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = const_cast<Bytef*>(input + offset);
    stream.avail_in = static_cast<uInt>(piece);
    do {
      stream.next_out = block;
      stream.avail_out = sizeof(block);
      ret = deflate(&stream, flush);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
        LOG(ERROR) << "zlib : deflate failed. ret = " << ret;
        deflateEnd(&stream);
        out->clear();
        return false;
      }
      out->append(reinterpret_cast<const char*>(block),
                  sizeof(block) - stream.avail_out);
    } while (stream.avail_out == 0 && ret != Z_STREAM_END);
    if (stream.avail_in != 0)
      break;
    offset += piece;
  }
  deflateEnd(&stream);

  if (ret != Z_STREAM_END || offset != size) {
    LOG(ERROR) << "zlib : deflate did not finish the stream. ret = " << ret;
    out->clear();
    return false;
  }
  return true;
}

bool ZlibCompress(const std::string& text, std::string* out) {
  return ZlibCompress(text.data(), text.size(), out);
}

bool ZlibUncompress(const void* data,
                    size_t size,
                    std::string* out,
                    size_t max_size) {
  out->clear();
  if (size == 0)
    return true;
  // 4.75 times the input saves most regrowth; the limit caps the guess.
  out->reserve(std::min(max_size, size / 4 * 19 + size % 4 * 5));
  return InflateStream(static_cast<const uint8_t*>(data), size, max_size,
                       [out](const uint8_t* bytes, size_t count) {
                         out->append(reinterpret_cast<const char*>(bytes),
                                     count);
                         return true;
                       });
}

bool ZlibUncompress(const std::string& text,
                    std::string* out,
                    size_t max_size) {
  return ZlibUncompress(text.data(), text.size(), out, max_size);
}

bool ZlibUncompressToFile(const std::string& text,
                          const std::string& path,
                          size_t max_size) {
  if (text.empty())
    return true;

  // The output may be private (downloaded data), so only the owner may read a
  // file created here.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
  if (fd < 0) {
    LOG(ERROR) << "zlib : open file failed." << path << ". errno = " << errno;
    return false;
  }
  bool ok = InflateStream(reinterpret_cast<const uint8_t*>(text.data()),
                          text.size(), max_size,
                          [fd](const uint8_t* bytes, size_t count) {
                            return WriteAll(fd, bytes, count);
                          });
  if (close(fd) != 0) {
    LOG(ERROR) << "zlib : close file failed." << path << ". errno = " << errno;
    ok = false;
  }
  if (!ok)
    LOG(ERROR) << "zlib : decompression into " << path << " failed";
  return ok;
}
