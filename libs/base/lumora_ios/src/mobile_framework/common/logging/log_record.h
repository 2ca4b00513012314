// Scrambled log records: how one log line is stored in the log file.
//
//   offset 0  4 bytes  length L of the text, 32-bit little-endian
//   offset 4  1 byte   marker, equal to kLogScrambleKey
//   offset 5  L bytes  the line's text, each byte XOR kLogScrambleKey
//
// A log file is a plain concatenation of records. The scrambling keeps a
// casual reader from reading the file as text; it hides nothing from
// anyone who knows the format, so secrets must never be logged.
//
//   std::string record;
//   logging::AppendScrambledRecord(line, &record);
//   fwrite(record.data(), 1, record.size(), file);
//
//   logging::LogRecordReader reader(file);
//   std::string text;
//   while (reader.Next(&text) == logging::LogRecordReader::Status::kRecord)
//     fputs(text.c_str(), stdout);
//
// Both work on the caller's thread; a reader belongs to one thread.

#ifndef COMMON_LOGGING_LOG_RECORD_H_
#define COMMON_LOGGING_LOG_RECORD_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "base/strings/string_piece.h"

namespace logging {

// The fixed key of this program. The marker byte repeats it, so a reader can
// tell a record boundary from random bytes.
constexpr uint8_t kLogScrambleKey = 0xA7;
constexpr size_t kLogRecordHeaderSize = 5;

// Appends the record of |text| to |out|.
void AppendScrambledRecord(base::StringPiece text, std::string* out);

// Turns |record|, which holds kLogRecordHeaderSize bytes of room followed
// by |text_size| bytes of text, into the text's record in place.
void SealScrambledRecord(char* record, size_t text_size);

// XORs every byte of |data| with the key (scrambling and unscrambling are
// the same operation).
void ScrambleInPlace(char* data, size_t size);

// Reads records one by one from a file opened for reading. The file is not
// owned.
class LogRecordReader final {
 public:
  enum class Status {
    kRecord,     // |text| holds the next record's text.
    kEnd,        // the file ended exactly after a record.
    kBadMarker,  // the marker byte is not the key: not a record boundary.
    kTruncated,  // the file ends inside a record.
    kReadError,  // the file could not be read.
  };

  explicit LogRecordReader(FILE* file);
  LogRecordReader(const LogRecordReader&) = delete;
  LogRecordReader& operator=(const LogRecordReader&) = delete;

  Status Next(std::string* text);

  // Byte offset of the record that Next() read last, or of the place where
  // it failed.
  uint64_t record_offset() const { return record_offset_; }

 private:
  FILE* const file_;
  uint64_t offset_ = 0;
  uint64_t record_offset_ = 0;
};

// A readable name of |status| for error messages.
const char* LogRecordStatusText(LogRecordReader::Status status);

// Where the newest whole records of a log file lie: [begin, end).
struct LogRecordSpan {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// The part of the first |size| bytes of the file |fd| that the cut of a full
// log file keeps: the records that start at or after |keep_from|, up to the
// end or to the first place that does not read as a record (a torn or
// foreign part, after which no record boundary is known), so that what is
// kept reads record by record to its end. Records are found by walking them
// from the start of the file. Plain text (|scrambled| false) is kept from
// the first line that starts at or after |keep_from|. Reads with pread(),
// in pieces of bounded size. False when the file cannot be read.
bool FindNewestRecords(int fd, uint64_t size, uint64_t keep_from, bool scrambled,
                       LogRecordSpan* span);

}  // namespace logging

#endif  // COMMON_LOGGING_LOG_RECORD_H_
