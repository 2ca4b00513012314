// libFuzzer target: a log file read back, as a damaged or foreign file
// would hold it. The first input byte chooses where a cut keeps from (its
// value times 1/256 of the file) and, by its lowest bit, plain text or
// records; the rest is the file. The record reader must read it to a clear
// end, and the part a cut keeps must read record by record (line by line
// when plain) exactly to its end.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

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

// Reads the whole file with the record reader; the end must be said.
void ReadAll(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0)
    return;
  FILE* file = fdopen(dup(fd), "rb");
  if (!file)
    return;
  logging::LogRecordReader reader(file);
  std::string text;
  uint64_t records = 0;
  logging::LogRecordReader::Status status;
  while ((status = reader.Next(&text)) == logging::LogRecordReader::Status::kRecord)
    ++records;
  fclose(file);
  if (status == logging::LogRecordReader::Status::kReadError)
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
  ReadAll(fd);
  logging::LogRecordSpan span;
  if (!logging::FindNewestRecords(fd, file_size, keep_from, scrambled, &span))
    abort();
  close(fd);
  if (span.begin > span.end || span.end > file_size)
    abort();
  const uint8_t* kept = data + 1 + span.begin;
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
  uint64_t at = 0;
  while (at < kept_size) {
    if (kept_size - at < logging::kLogRecordHeaderSize || kept[at + 4] != logging::kLogScrambleKey)
      abort();
    const uint64_t length = static_cast<uint64_t>(kept[at]) |
                            (static_cast<uint64_t>(kept[at + 1]) << 8) |
                            (static_cast<uint64_t>(kept[at + 2]) << 16) |
                            (static_cast<uint64_t>(kept[at + 3]) << 24);
    if (length > kept_size - at - logging::kLogRecordHeaderSize)
      abort();
    at += logging::kLogRecordHeaderSize + length;
  }
  return 0;
}
