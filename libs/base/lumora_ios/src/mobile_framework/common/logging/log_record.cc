#include "common/logging/log_record.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace logging {

namespace {

// Records are read in pieces of this size so that a corrupt length field
// costs no more memory than the file really holds.
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

void ScrambleInPlace(char* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ kLogScrambleKey);
}

void SealScrambledRecord(char* record, size_t text_size) {
  const uint32_t length = static_cast<uint32_t>(text_size);
  record[0] = static_cast<char>(length & 0xFF);
  record[1] = static_cast<char>((length >> 8) & 0xFF);
  record[2] = static_cast<char>((length >> 16) & 0xFF);
  record[3] = static_cast<char>((length >> 24) & 0xFF);
  record[4] = static_cast<char>(kLogScrambleKey);
  ScrambleInPlace(record + kLogRecordHeaderSize, text_size);
}

void AppendScrambledRecord(base::StringPiece text, std::string* out) {
  const size_t start = out->size();
  out->resize(start + kLogRecordHeaderSize);
  out->append(text.data(), text.size());
  SealScrambledRecord(&(*out)[start], text.size());
}

LogRecordReader::LogRecordReader(FILE* file) : file_(file) {}

LogRecordReader::Status LogRecordReader::Next(std::string* text) {
  text->clear();
  record_offset_ = offset_;
  unsigned char header[kLogRecordHeaderSize];
  const size_t got = fread(header, 1, sizeof(header), file_);
  offset_ += got;
  if (got < sizeof(header)) {
    if (ferror(file_))
      return Status::kReadError;
    return got == 0 ? Status::kEnd : Status::kTruncated;
  }
  if (header[4] != kLogScrambleKey)
    return Status::kBadMarker;
  const uint32_t length = static_cast<uint32_t>(header[0]) |
                          (static_cast<uint32_t>(header[1]) << 8) |
                          (static_cast<uint32_t>(header[2]) << 16) |
                          (static_cast<uint32_t>(header[3]) << 24);
  size_t remaining = length;
  while (remaining > 0) {
    const size_t want = std::min(remaining, kReadChunk);
    const size_t old_size = text->size();
    text->resize(old_size + want);
    const size_t read = fread(&(*text)[old_size], 1, want, file_);
    offset_ += read;
    if (read < want) {
      text->resize(old_size + read);
      return ferror(file_) ? Status::kReadError : Status::kTruncated;
    }
    remaining -= want;
  }
  ScrambleInPlace(text->empty() ? nullptr : &(*text)[0], text->size());
  return Status::kRecord;
}

const char* LogRecordStatusText(LogRecordReader::Status status) {
  switch (status) {
    case LogRecordReader::Status::kRecord:
      return "record";
    case LogRecordReader::Status::kEnd:
      return "end of file";
    case LogRecordReader::Status::kBadMarker:
      return "bad record marker";
    case LogRecordReader::Status::kTruncated:
      return "file ends inside a record";
    case LogRecordReader::Status::kReadError:
      return "read error";
  }
  return "unknown";
}

namespace {

// A window of a file read with pread(), moved on as the walk goes.
class FileWindow final {
 public:
  FileWindow(int fd, uint64_t size) : fd_(fd), size_(size), buffer_(kReadChunk) {}

  // The |count| bytes at |offset| (which end within the file), or null when
  // the file cannot be read there.
  const unsigned char* At(uint64_t offset, size_t count) {
    if (offset < start_ || offset + count > start_ + filled_) {
      start_ = offset;
      filled_ = 0;
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - offset));
      while (filled_ < want) {
        const ssize_t got = pread(fd_, buffer_.data() + filled_, want - filled_,
                                  static_cast<off_t>(start_ + filled_));
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          break;
        filled_ += static_cast<size_t>(got);
      }
      if (filled_ < count)
        return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

 private:
  const int fd_;
  const uint64_t size_;
  std::vector<unsigned char> buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

}  // namespace

bool FindNewestRecords(int fd, uint64_t size, uint64_t keep_from, bool scrambled,
                       LogRecordSpan* span) {
  FileWindow window(fd, size);
  if (!scrambled) {
    // The first line that starts at or after |keep_from|: after a newline.
    uint64_t at = keep_from;
    if (at > 0) {
      for (--at; at < size; ++at) {
        const unsigned char* byte = window.At(at, 1);
        if (!byte)
          return false;
        if (*byte == '\n')
          break;
      }
      ++at;
    }
    span->begin = std::min(at, size);
    span->end = size;
    return true;
  }
  uint64_t at = 0;
  bool begun = false;
  while (size - at >= kLogRecordHeaderSize) {
    const unsigned char* header = window.At(at, kLogRecordHeaderSize);
    if (!header)
      return false;
    if (header[4] != kLogScrambleKey)
      break;
    const uint64_t length = static_cast<uint64_t>(header[0]) |
                            (static_cast<uint64_t>(header[1]) << 8) |
                            (static_cast<uint64_t>(header[2]) << 16) |
                            (static_cast<uint64_t>(header[3]) << 24);
    if (length > size - at - kLogRecordHeaderSize)
      break;
    if (!begun && at >= keep_from) {
      span->begin = at;
      begun = true;
    }
    at += kLogRecordHeaderSize + length;
  }
  // A torn or foreign part ends what is kept; before |keep_from| nothing is.
  if (!begun)
    span->begin = at;
  span->end = at;
  return true;
}

}  // namespace logging
