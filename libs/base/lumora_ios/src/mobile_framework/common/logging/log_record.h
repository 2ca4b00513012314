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
//   using Status = logging::LogRecordReader::Status;
//   for (Status status; (status = reader.Next(&text)) != Status::kEnd;) {
//     if (status == Status::kRecord)
//       fputs(text.c_str(), stdout);
//     else if (status != Status::kTorn)
//       break;  // the file's torn end (torn_part()), or a read error
//   }
//
// Both work on the caller's thread; a reader belongs to one thread.

#ifndef COMMON_LOGGING_LOG_RECORD_H_
#define COMMON_LOGGING_LOG_RECORD_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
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

// One step of a walk over a log file's records: a whole record, or a torn
// part (bytes that do not read as records, between two whole ones).
struct LogRecordRun {
  uint64_t begin = 0;
  uint64_t end = 0;
  bool whole = false;
};

// Walks the records of the first |size| bytes of the file |fd| from |from|
// (a record boundary), with pread() in pieces of bounded size. A record is
// whole where its marker is the key, its text ends within the file and the
// next record's marker follows it (or nothing does: the file ends there or
// holds no other record), or where it ends by the next whole record with
// bytes that are no record between (a header cut short, another program's
// text: those bytes are the torn part). A torn part (a kill inside a write,
// whose record runs past the next whole one's start, another program's
// bytes, an earlier version's seam) runs to the next place where a whole
// record begins; the marker byte of a whole record is the key, which
// scrambled text never holds, so a boundary is not found inside text. Bytes
// after the last whole record with no record after them are the file's
// unfinished end (a record another process is writing, or a crash's tail):
// the walk ends before them. Each byte is looked at a bounded number of
// times. Plain text (|scrambled| false) is one whole run of lines.
class LogRecordWalk final {
 public:
  enum class Step { kRun, kEnd, kReadError };

  LogRecordWalk(int fd, uint64_t from, uint64_t size, bool scrambled);
  ~LogRecordWalk();
  LogRecordWalk(const LogRecordWalk&) = delete;
  LogRecordWalk& operator=(const LogRecordWalk&) = delete;

  // The next run; kEnd once the whole records end (at |at()|).
  Step Next(LogRecordRun* run);
  uint64_t at() const { return at_; }

  // Whether a record that is whole by the rule above, followed by the next
  // one's marker or by the file's end, begins at |offset|. The walk stays
  // where it is.
  bool WholeRecordAt(uint64_t offset);
  // Appends the |count| bytes at |offset| (within the walked size) to
  // |out| through the walk's window, in pieces; false when they cannot be
  // read.
  bool ReadBytes(uint64_t offset, uint64_t count, std::string* out);

 // Reads the file in pieces; log_record.cc's own.
  class Window;

 private:
  // Whether a record that ends within the file lies at |offset| (followed
  // by the next one's marker or by less than a header, with
  // |need_follower|); false also when the file cannot be read
  // (|read_error_|).
  bool RecordAt(uint64_t offset, bool need_follower, uint64_t* end);
  // The first whole record after |offset|, or 0 when there is none.
  uint64_t NextRecordAfter(uint64_t offset);

  std::unique_ptr<Window> window_;
  const uint64_t size_;
  const bool scrambled_;
  uint64_t at_;
  // No whole record begins at or after this offset (a search found none).
  uint64_t no_record_from_;
  // Where the whole record after the torn part at |at_| begins, when a
  // search found it already.
  uint64_t torn_until_ = 0;
  bool read_error_ = false;
};

// Reads the whole records of a log file one by one, in file order, where
// the walk over its records (above) finds them: a torn part between whole
// records is stepped over and said (kTorn), and reading goes on after it;
// the bytes after the last whole record, when there are any, are said at
// the end (kBadMarker, kTruncated). A file of whole records reads record by
// record to kEnd. The reader takes the file's size when it is made and reads
// with pread() through the walk's window: it holds one record's text and a
// piece of bounded size, and never moves the file's position.
class LogRecordReader final {
 public:
  enum class Status {
    kRecord,     // |text| holds the next whole record's text.
    kTorn,       // torn_part() was stepped over; a whole record follows it.
    kEnd,        // the file ended exactly after a whole record.
    kBadMarker,  // the file ends in torn_part(), whose marker byte is not
                 // the key (a file that is no log file at all says so).
    kTruncated,  // the file ends in torn_part(), inside a record.
    kReadError,  // the file could not be read, at record_offset().
  };

  // Reads |file| (a regular file, not owned) from its position to its size
  // now.
  explicit LogRecordReader(FILE* file);
  // Reads bytes [|from|, |size|) of |fd| (not owned); |from| is a record
  // boundary.
  LogRecordReader(int fd, uint64_t from, uint64_t size);
  ~LogRecordReader();
  LogRecordReader(const LogRecordReader&) = delete;
  LogRecordReader& operator=(const LogRecordReader&) = delete;

  // The next step. Once it returned kEnd, kBadMarker, kTruncated or
  // kReadError, it returns that again.
  Status Next(std::string* text);

  // Byte offset of the record that Next() read last, of the part it
  // stepped over, or of the place where reading failed.
  uint64_t record_offset() const { return record_offset_; }
  // The bytes that the last kTorn, kBadMarker or kTruncated stepped over.
  const LogRecordRun& torn_part() const { return torn_part_; }
  // All the bytes stepped over so far.
  uint64_t torn_bytes() const { return torn_bytes_; }

 private:
  Status Finish(Status status);
  // The end's status for the bytes from |at| to the end, which are no
  // whole record.
  Status TornEnd(uint64_t at);

  std::unique_ptr<LogRecordWalk> walk_;
  uint64_t size_ = 0;
  uint64_t record_offset_ = 0;
  LogRecordRun torn_part_;
  uint64_t torn_bytes_ = 0;
  bool finished_ = false;
  Status last_ = Status::kEnd;
};

// A readable name of |status| for error messages.
const char* LogRecordStatusText(LogRecordReader::Status status);

// Where the newest whole records of a log file lie: [begin, end).
struct LogRecordSpan {
  uint64_t begin = 0;
  uint64_t end = 0;
};

// The part of the first |size| bytes of the file |fd| that the cut of a full
// log file keeps: from the first whole record that starts at or after
// |keep_from| to the end of the last whole record (LogRecordWalk), torn
// parts inside it included. Plain text (|scrambled| false) is kept from the
// first line that starts at or after |keep_from|. False when the file
// cannot be read.
bool FindNewestRecords(int fd, uint64_t size, uint64_t keep_from, bool scrambled,
                       LogRecordSpan* span);

// Writes a record of exactly |size| bytes (at least kLogRecordHeaderSize)
// at |offset| of |fd| with pwrite(): |text| cut or padded with spaces to
// fit, ending in a newline (a plain line of |size| bytes when |scrambled| is
// false). In pieces of bounded size. For the room a cut in place fills.
bool WritePaddedRecordAt(int fd, uint64_t offset, base::StringPiece text, uint64_t size,
                         bool scrambled);

}  // namespace logging

#endif  // COMMON_LOGGING_LOG_RECORD_H_
