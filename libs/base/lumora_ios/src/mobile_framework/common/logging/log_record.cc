#include "common/logging/log_record.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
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
  // Eight bytes a step: every line of the log passes here, in builds that
  // do not unroll the loop themselves.
  constexpr uint64_t kKeyInEachByte = 0x0101010101010101ull * kLogScrambleKey;
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, data + i, sizeof(word));
    word ^= kKeyInEachByte;
    memcpy(data + i, &word, sizeof(word));
  }
  for (; i < size; ++i)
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

// A window of a file read with pread(), moved on as the walk goes.
class LogRecordWalk::Window final {
 public:
  Window(int fd, uint64_t size) : fd_(fd), size_(size), buffer_(kReadChunk) {}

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

  // How many bytes from |offset| on the window holds (at least one, unless
  // the file cannot be read there).
  size_t HeldFrom(uint64_t offset) {
    if (!At(offset, 1))
      return 0;
    return static_cast<size_t>(start_ + filled_ - offset);
  }

 private:
  const int fd_;
  const uint64_t size_;
  std::vector<unsigned char> buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

LogRecordWalk::LogRecordWalk(int fd, uint64_t from, uint64_t size, bool scrambled)
    : window_(new Window(fd, size)),
      size_(size),
      scrambled_(scrambled),
      at_(std::min(from, size)),
      no_record_from_(size) {}

LogRecordWalk::~LogRecordWalk() = default;

bool LogRecordWalk::RecordAt(uint64_t offset, bool need_follower, uint64_t* end) {
  if (size_ - offset < kLogRecordHeaderSize)
    return false;
  const unsigned char* header = window_->At(offset, kLogRecordHeaderSize);
  if (!header) {
    read_error_ = true;
    return false;
  }
  if (header[4] != kLogScrambleKey)
    return false;
  const uint64_t length = static_cast<uint64_t>(header[0]) |
                          (static_cast<uint64_t>(header[1]) << 8) |
                          (static_cast<uint64_t>(header[2]) << 16) |
                          (static_cast<uint64_t>(header[3]) << 24);
  if (length > size_ - offset - kLogRecordHeaderSize)
    return false;
  *end = offset + kLogRecordHeaderSize + length;
  if (!need_follower || size_ - *end < kLogRecordHeaderSize)
    return true;
  const unsigned char* next = window_->At(*end, kLogRecordHeaderSize);
  if (!next) {
    read_error_ = true;
    return false;
  }
  return next[4] == kLogScrambleKey;
}

uint64_t LogRecordWalk::NextRecordAfter(uint64_t offset) {
  uint64_t candidate = offset + 1;
  while (candidate < no_record_from_ && size_ - candidate >= kLogRecordHeaderSize) {
    // The marker decides most places: look for it in what the window holds.
    const uint64_t marker_at = candidate + 4;
    const size_t held = window_->HeldFrom(marker_at);
    if (held == 0) {
      read_error_ = true;
      return 0;
    }
    const unsigned char* bytes = window_->At(marker_at, 1);
    const void* found = memchr(bytes, kLogScrambleKey, held);
    if (!found) {
      candidate += held;
      continue;
    }
    candidate = marker_at + static_cast<uint64_t>(static_cast<const unsigned char*>(found) - bytes) - 4;
    uint64_t end = 0;
    if (RecordAt(candidate, true, &end))
      return candidate;
    if (read_error_)
      return 0;
    ++candidate;
  }
  // Later searches start further on: none of them finds one either.
  no_record_from_ = std::min(no_record_from_, offset + 1);
  return 0;
}

LogRecordWalk::Step LogRecordWalk::Next(LogRecordRun* run) {
  if (read_error_)
    return Step::kReadError;
  if (!scrambled_) {
    if (at_ >= size_)
      return Step::kEnd;
    run->begin = at_;
    run->end = size_;
    run->whole = true;
    at_ = size_;
    return Step::kRun;
  }
  if (at_ >= size_)
    return Step::kEnd;
  if (torn_until_ > at_) {
    // What follows a record that ended before the next whole one.
    run->begin = at_;
    run->end = torn_until_;
    run->whole = false;
    at_ = torn_until_;
    return Step::kRun;
  }
  uint64_t end = 0;
  if (RecordAt(at_, true, &end)) {
    run->begin = at_;
    run->end = end;
    run->whole = true;
    at_ = end;
    return Step::kRun;
  }
  if (read_error_)
    return Step::kReadError;
  const uint64_t next = NextRecordAfter(at_);
  if (read_error_)
    return Step::kReadError;
  if (next == 0) {
    // Nothing whole after it: a record that reads on its own is the last
    // one (what follows is the unfinished end); otherwise the end is here.
    if (RecordAt(at_, false, &end)) {
      run->begin = at_;
      run->end = end;
      run->whole = true;
      at_ = end;
      return Step::kRun;
    }
    return read_error_ ? Step::kReadError : Step::kEnd;
  }
  // A record that reads on its own and ends by the next whole one is whole,
  // the bytes up to that one torn (a header cut short, another program's
  // text); one that runs past it is the torn one (a kill inside its write).
  if (RecordAt(at_, false, &end) && end <= next) {
    run->begin = at_;
    run->end = end;
    run->whole = true;
    at_ = end;
    torn_until_ = next;
    return Step::kRun;
  }
  if (read_error_)
    return Step::kReadError;
  run->begin = at_;
  run->end = next;
  run->whole = false;
  at_ = next;
  return Step::kRun;
}

bool LogRecordWalk::WholeRecordAt(uint64_t offset) {
  uint64_t end = 0;
  return offset <= size_ && RecordAt(offset, true, &end);
}

bool LogRecordWalk::ReadBytes(uint64_t offset, uint64_t count, std::string* out) {
  if (offset > size_ || count > size_ - offset)
    return false;
  while (count > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, kReadChunk));
    const unsigned char* bytes = window_->At(offset, piece);
    if (!bytes) {
      read_error_ = true;
      return false;
    }
    out->append(reinterpret_cast<const char*>(bytes), piece);
    offset += piece;
    count -= piece;
  }
  return true;
}

LogRecordReader::LogRecordReader(FILE* file) {
  const int fd = file ? fileno(file) : -1;
  const off_t position = fd >= 0 ? ftello(file) : -1;
  struct stat info;
  if (position < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // No size to walk to: a pipe, a device, a stream of no file.
    Finish(Status::kReadError);
    return;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  record_offset_ = std::min(static_cast<uint64_t>(position), size_);
  walk_.reset(new LogRecordWalk(fd, record_offset_, size_, true));
}

LogRecordReader::LogRecordReader(int fd, uint64_t from, uint64_t size)
    : walk_(new LogRecordWalk(fd, from, size, true)),
      size_(size),
      record_offset_(std::min(from, size)) {}

LogRecordReader::~LogRecordReader() = default;

LogRecordReader::Status LogRecordReader::Finish(Status status) {
  finished_ = true;
  last_ = status;
  return status;
}

LogRecordReader::Status LogRecordReader::TornEnd(uint64_t at) {
  torn_part_.begin = at;
  torn_part_.end = size_;
  torn_part_.whole = false;
  torn_bytes_ += size_ - at;
  // Its start is no whole record: a record's header cut short, a record
  // whose text runs past the end, or no record's marker at all.
  std::string header;
  if (size_ - at < kLogRecordHeaderSize)
    return Finish(Status::kTruncated);
  if (!walk_->ReadBytes(at, kLogRecordHeaderSize, &header))
    return Finish(Status::kReadError);
  return Finish(static_cast<uint8_t>(header[4]) == kLogScrambleKey ? Status::kTruncated
                                                                   : Status::kBadMarker);
}

LogRecordReader::Status LogRecordReader::Next(std::string* text) {
  text->clear();
  if (finished_)
    return last_;
  LogRecordRun run;
  switch (walk_->Next(&run)) {
    case LogRecordWalk::Step::kRun:
      record_offset_ = run.begin;
      if (!run.whole) {
        torn_part_ = run;
        torn_bytes_ += run.end - run.begin;
        return Status::kTorn;
      }
      if (!walk_->ReadBytes(run.begin + kLogRecordHeaderSize,
                            run.end - run.begin - kLogRecordHeaderSize, text)) {
        text->clear();
        return Finish(Status::kReadError);
      }
      ScrambleInPlace(text->empty() ? nullptr : &(*text)[0], text->size());
      return Status::kRecord;
    case LogRecordWalk::Step::kEnd:
      record_offset_ = walk_->at();
      return record_offset_ >= size_ ? Finish(Status::kEnd) : TornEnd(record_offset_);
    case LogRecordWalk::Step::kReadError:
      break;
  }
  record_offset_ = walk_->at();
  return Finish(Status::kReadError);
}

const char* LogRecordStatusText(LogRecordReader::Status status) {
  switch (status) {
    case LogRecordReader::Status::kRecord:
      return "record";
    case LogRecordReader::Status::kTorn:
      return "torn record";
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

bool FindNewestRecords(int fd, uint64_t size, uint64_t keep_from, bool scrambled,
                       LogRecordSpan* span) {
  if (!scrambled) {
    // The first line that starts at or after |keep_from|: after a newline.
    LogRecordWalk::Window window(fd, size);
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
  LogRecordWalk walk(fd, 0, size, true);
  LogRecordRun run;
  bool begun = false;
  LogRecordWalk::Step step;
  while ((step = walk.Next(&run)) == LogRecordWalk::Step::kRun) {
    if (!begun && run.whole && run.begin >= keep_from) {
      span->begin = run.begin;
      begun = true;
    }
  }
  if (step == LogRecordWalk::Step::kReadError)
    return false;
  span->end = walk.at();
  if (!begun)
    span->begin = span->end;
  return true;
}

bool WritePaddedRecordAt(int fd, uint64_t offset, base::StringPiece text, uint64_t size,
                         bool scrambled) {
  const size_t header = scrambled ? kLogRecordHeaderSize : 0;
  if (size < header + (scrambled ? 0 : 1))
    return false;
  const uint64_t text_size = size - header;
  // The text less its newline, cut to fit; then spaces, then the newline
  // (a record of a header alone has no text at all).
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  const size_t words =
      static_cast<size_t>(std::min<uint64_t>(text.size(), text_size > 0 ? text_size - 1 : 0));
  std::string piece(header, '\0');
  if (scrambled) {
    const uint32_t length = static_cast<uint32_t>(text_size);
    piece[0] = static_cast<char>(length & 0xFF);
    piece[1] = static_cast<char>((length >> 8) & 0xFF);
    piece[2] = static_cast<char>((length >> 16) & 0xFF);
    piece[3] = static_cast<char>((length >> 24) & 0xFF);
    piece[4] = static_cast<char>(kLogScrambleKey);
  }
  piece.append(text.data(), words);
  size_t scramble_from = header;
  uint64_t left = text_size - words;  // spaces and the newline
  uint64_t at = offset;
  while (true) {
    if (left == 0) {
      // Only a record of a header alone gets here.
      return pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)) ==
             static_cast<ssize_t>(piece.size());
    }
    const size_t room = kReadChunk > piece.size() ? kReadChunk - piece.size() : 0;
    const size_t spaces = static_cast<size_t>(std::min<uint64_t>(left - 1, room));
    piece.append(spaces, ' ');
    left -= spaces;
    if (left == 1 && piece.size() < kReadChunk) {
      piece.push_back('\n');
      left = 0;
    }
    if (scrambled)
      ScrambleInPlace(&piece[scramble_from], piece.size() - scramble_from);
    size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n =
          pwrite(fd, piece.data() + done, piece.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    at += piece.size();
    if (left == 0)
      return true;
    piece.clear();
    scramble_from = 0;
  }
}

}  // namespace logging
