#include "common/utility/zlib_util.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "base/files/file_util.h"
#include "base/logging.h"

namespace {

constexpr size_t kPieceSize = 16384;

// Inflates one whole stream into |output|, which says where the next bytes
// go (Room) and takes them (Commit, false to stop), taking the input
// |input_piece| bytes at a time. Logs and returns false on any failure.
template <typename Output>
bool InflateStream(const uint8_t* data, size_t size, size_t max_size,
                   size_t input_piece, Output& output) {
  z_stream stream{};
  int ret = inflateInit(&stream);
  if (ret != Z_OK) {
    LOG(ERROR) << "zlib : inflateInit failed. ret = " << ret;
    return false;
  }

  size_t consumed = 0;
  size_t produced = 0;
  bool ended = false;
  while (consumed < size && !ended) {
    const size_t piece = std::min(input_piece, size - consumed);
    stream.next_in = const_cast<Bytef*>(data + consumed);
    stream.avail_in = static_cast<uInt>(piece);
    do {
      size_t room = 0;
      uint8_t* next = output.Room(&room);
      if (!next) {
        LOG(ERROR) << "zlib : no room for the output after " << produced
                   << " bytes";
        inflateEnd(&stream);
        return false;
      }
      const auto offered = static_cast<uInt>(std::min<size_t>(room, UINT_MAX));
      stream.next_out = next;
      stream.avail_out = offered;
      ret = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only says no progress was possible with this input.
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
        LOG(ERROR) << "zlib : inflate failed. ret = " << ret << " ("
                   << (stream.msg ? stream.msg : "no message") << ") after "
                   << produced << " bytes";
        inflateEnd(&stream);
        return false;
      }
      const size_t have = offered - stream.avail_out;
      if (have > max_size - produced) {
        LOG(ERROR) << "zlib : stream inflates beyond the limit of " << max_size
                   << " bytes";
        inflateEnd(&stream);
        return false;
      }
      produced += have;
      if (have > 0 && !output.Commit(next, have)) {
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
  // Padding after the stream's end is the peer's, not part of the stream.
  if (consumed != size) {
    LOG(WARNING) << "zlib : " << (size - consumed)
                 << " bytes follow the end of the stream, ignored";
  }
  return true;
}

// Inflates straight into a string, which grows by doubling, so that
// back-references are read from the output itself; no byte is copied
// twice. Holds at most one byte beyond |max_size|, enough to see a stream
// that goes past it. The string keeps what was committed.
class StringOutput final {
 public:
  StringOutput(std::string* out, size_t first_size, size_t max_size)
      : out_(out),
        limit_(max_size == SIZE_MAX ? max_size : max_size + 1),
        first_size_(std::max<size_t>(1, std::min(first_size, limit_))) {}
  ~StringOutput() { out_->resize(used_); }
  StringOutput(const StringOutput&) = delete;
  StringOutput& operator=(const StringOutput&) = delete;

  uint8_t* Room(size_t* room) {
    if (used_ == out_->size()) {
      const size_t size = out_->size();
      if (size >= limit_)
        return nullptr;  // cannot happen: the limit check stops first
      const size_t grown =
          size == 0 ? first_size_ : (size > limit_ - size ? limit_ : size * 2);
      out_->resize(grown);
    }
    *room = out_->size() - used_;
    return reinterpret_cast<uint8_t*>(&(*out_)[used_]);
  }

  bool Commit(const uint8_t*, size_t count) {
    used_ += count;
    return true;
  }

 private:
  std::string* const out_;
  const size_t limit_;
  const size_t first_size_;
  size_t used_ = 0;
};

// Inflates into a piece of memory and writes each piece to a file.
class FileOutput final {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}

  uint8_t* Room(size_t* room) {
    *room = sizeof(block_);
    return block_;
  }

  bool Commit(const uint8_t* bytes, size_t count);

 private:
  const int fd_;
  uint8_t block_[kPieceSize];
};

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
  if (!base::WriteFileDescriptor(
          fd, base::StringPiece(reinterpret_cast<const char*>(bytes), size))) {
    LOG(ERROR) << "zlib : write to file failed. errno = " << errno;
    return false;
  }
  return true;
}

bool FileOutput::Commit(const uint8_t* bytes, size_t count) {
  return WriteAll(fd_, bytes, count);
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
  StringOutput output(out, size / 4 * 19 + size % 4 * 5, max_size);
  // All the input at once: each call of inflate copies the window.
  return InflateStream(static_cast<const uint8_t*>(data), size, max_size,
                       size_t{UINT_MAX}, output);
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
  FileOutput output(fd);
  bool ok = InflateStream(reinterpret_cast<const uint8_t*>(text.data()),
                          text.size(), max_size, kPieceSize, output);
  if (close(fd) != 0) {
    LOG(ERROR) << "zlib : close file failed." << path << ". errno = " << errno;
    ok = false;
  }
  if (!ok)
    LOG(ERROR) << "zlib : decompression into " << path << " failed";
  return ok;
}
