// libFuzzer target: a log file read back, as a damaged or foreign file
// would hold it. The first input byte chooses where a cut keeps from (its
// value times 1/256 of the file) and, by its lowest bit, plain text or
// records; the rest is the file. The walk over its records must step from
// the start to where the whole records end, each step a whole record or a
// torn part between two, with no whole record after that end; the record
// reader must return exactly the walk's whole records and tell its torn
// parts, then the bytes after that end; and the part a cut keeps must begin
// with a whole record and walk exactly to its end (line by line when
// plain). A record padded to a size taken from the input reads back whole.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "base/strings/string_piece.h"
#include "common/logging/log_record.h"

namespace {

// A file in memory holding |data|; -1 when it cannot be made.
int MemoryFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("log", MFD_CLOEXEC);
  if (fd < 0)
    return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
}

// Reads the whole file with the record reader: it returns exactly the
// whole records the walk finds, in order and with their texts, tells each
// torn part between them as the walk steps over it, and ends where the
// walk ends, telling the bytes after that end as its torn end.
void ReadAll(int fd, const uint8_t* file, uint64_t size) {
  if (lseek(fd, 0, SEEK_SET) != 0)
    return;
  FILE* stream = fdopen(dup(fd), "rb");
  if (!stream)
    return;
  using Status = logging::LogRecordReader::Status;
  logging::LogRecordReader reader(stream);
  logging::LogRecordWalk walk(fd, 0, size, true);
  logging::LogRecordRun run;
  std::string text;
  uint64_t torn = 0;
  while (walk.Next(&run) == logging::LogRecordWalk::Step::kRun) {
    const Status status = reader.Next(&text);
    if (status != (run.whole ? Status::kRecord : Status::kTorn) ||
        reader.record_offset() != run.begin)
      abort();
    if (run.whole) {
      const uint64_t length = run.end - run.begin - logging::kLogRecordHeaderSize;
      if (text.size() != length)
        abort();
      for (uint64_t i = 0; i < length; ++i) {
        if (static_cast<uint8_t>(text[i]) !=
            (file[run.begin + logging::kLogRecordHeaderSize + i] ^ logging::kLogScrambleKey))
          abort();
      }
    } else {
      torn += run.end - run.begin;
      if (reader.torn_part().begin != run.begin || reader.torn_part().end != run.end)
        abort();
    }
  }
  const Status end = reader.Next(&text);
  fclose(stream);
  if (reader.record_offset() != walk.at())
    abort();
  if (walk.at() == size) {
    if (end != Status::kEnd)
      abort();
  } else {
    // The torn end: a header cut short or a text running past the end of
    // the file, or no marker where the next record would begin.
    const bool marker = size - walk.at() >= logging::kLogRecordHeaderSize &&
                        file[walk.at() + 4] == logging::kLogScrambleKey;
    const Status expected = size - walk.at() < logging::kLogRecordHeaderSize || marker
                                ? Status::kTruncated
                                : Status::kBadMarker;
    if (end != expected || reader.torn_part().begin != walk.at() ||
        reader.torn_part().end != size)
      abort();
    torn += size - walk.at();
  }
  if (reader.torn_bytes() != torn || reader.Next(&text) != end)
    abort();
}

// Whether a whole record of |file| lies at |at|.
bool RecordAt(const uint8_t* file, uint64_t size, uint64_t at, uint64_t* end) {
  if (size - at < logging::kLogRecordHeaderSize || file[at + 4] != logging::kLogScrambleKey)
    return false;
  const uint64_t length = static_cast<uint64_t>(file[at]) |
                          (static_cast<uint64_t>(file[at + 1]) << 8) |
                          (static_cast<uint64_t>(file[at + 2]) << 16) |
                          (static_cast<uint64_t>(file[at + 3]) << 24);
  if (length > size - at - logging::kLogRecordHeaderSize)
    return false;
  *end = at + logging::kLogRecordHeaderSize + length;
  return true;
}

// The walk from the start: steps that follow each other, whole ones being
// records, torn ones ending where a whole one begins; none after its end
// that is followed by another record's marker.
void WalkAll(int fd, const uint8_t* file, uint64_t size) {
  logging::LogRecordWalk walk(fd, 0, size, true);
  logging::LogRecordRun run;
  logging::LogRecordWalk::Step step;
  uint64_t at = 0;
  uint64_t steps = 0;
  while ((step = walk.Next(&run)) == logging::LogRecordWalk::Step::kRun) {
    uint64_t end = 0;
    if (run.begin != at || run.end <= run.begin || run.end > size || ++steps > size)
      abort();
    if (run.whole && (!RecordAt(file, size, run.begin, &end) || end != run.end))
      abort();
    if (!run.whole && !RecordAt(file, size, run.end, &end))
      abort();
    at = run.end;
  }
  if (step != logging::LogRecordWalk::Step::kEnd || walk.at() != at)
    abort();
  // No record with a follower's marker starts after the end.
  for (uint64_t candidate = at + 1; candidate < size; ++candidate) {
    uint64_t end = 0;
    if (RecordAt(file, size, candidate, &end) &&
        (size - end < logging::kLogRecordHeaderSize || file[end + 4] == logging::kLogScrambleKey))
      abort();
  }
}

// The kept part walks from its first whole record exactly to its end.
void WalkKeptPart(const uint8_t* file, uint64_t size, const logging::LogRecordSpan& span) {
  if (span.begin == span.end)
    return;
  uint64_t end = 0;
  if (!RecordAt(file, size, span.begin, &end))
    abort();
  const int fd = MemoryFile(file, static_cast<size_t>(size));
  if (fd < 0)
    return;
  logging::LogRecordWalk walk(fd, span.begin, size, true);
  logging::LogRecordRun run;
  while (walk.Next(&run) == logging::LogRecordWalk::Step::kRun) {
  }
  close(fd);
  if (walk.at() != span.end)
    abort();
}

// A record padded to a size of 5 to 4,100 bytes, with the input as text,
// reads back as one whole record of that size ending in a newline.
void CheckPaddedRecord(const uint8_t* data, size_t size) {
  if (size < 3)
    return;
  const uint64_t record_size = logging::kLogRecordHeaderSize + ((data[1] << 8 | data[2]) % 4096);
  const int fd = memfd_create("padded", MFD_CLOEXEC);
  if (fd < 0)
    return;
  const base::StringPiece text(reinterpret_cast<const char*>(data + 3), size - 3);
  if (!logging::WritePaddedRecordAt(fd, 0, text, record_size, true))
    abort();
  std::string bytes(static_cast<size_t>(record_size) + 1, '\0');
  const ssize_t got = pread(fd, &bytes[0], bytes.size(), 0);
  close(fd);
  uint64_t end = 0;
  if (got != static_cast<ssize_t>(record_size) ||
      !RecordAt(reinterpret_cast<const uint8_t*>(bytes.data()), record_size, 0, &end) ||
      end != record_size ||
      (record_size > logging::kLogRecordHeaderSize &&
       static_cast<uint8_t>(bytes[record_size - 1]) != ('\n' ^ logging::kLogScrambleKey)))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const bool scrambled = (data[0] & 1) == 0;
  const uint64_t file_size = size - 1;
  const uint64_t keep_from = file_size * data[0] / 256;
  const int fd = MemoryFile(data + 1, file_size);
  if (fd < 0)
    return 0;
  ReadAll(fd, data + 1, file_size);
  WalkAll(fd, data + 1, file_size);
  logging::LogRecordSpan span;
  if (!logging::FindNewestRecords(fd, file_size, keep_from, scrambled, &span))
    abort();
  close(fd);
  if (span.begin > span.end || span.end > file_size)
    abort();
  const uint64_t kept_size = span.end - span.begin;
  if (!scrambled) {
    // Whole lines from the point on: it starts the file or follows a newline.
    if (span.begin != 0 && span.begin != file_size && data[span.begin] != '\n')
      abort();
    if (span.begin < keep_from && span.begin != 0)
      abort();
    return 0;
  }
  if (kept_size > 0 && span.begin < keep_from)
    abort();
  WalkKeptPart(data + 1, file_size, span);
  CheckPaddedRecord(data, size);
  return 0;
}
