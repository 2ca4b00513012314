// The progress record of a download that runs in two byte ranges at once.
//
// A large download (more than 5 MiB, when its parameters allow it) splits
// the file in two halves and fetches both at once. The record keeps, per
// range, its bounds, the bytes received so far and the value before the
// latest update; it is stored whole in a file named like the download's
// temporary file with "-f" appended, and a restarted download resumes each
// range a little before where it stood.
//
//   pb::BztConcurrentDownloadCache record;
//   if (!ParseTwoRangeRecord(ReadFile(RecordPath(temp_path)), &record))
//     NewTwoRangeRecord(size, &record);        // missing or damaged
//   ResumeRange ranges[2];
//   ResumeRanges(record, ranges);
//   ...
//   RecordRangeProgress(&record, task_index, received);   // under the lock
//   if (ShouldRewriteRecord(now_ms, written_ms)) WriteWhole(record);
//
// Pure arithmetic over the record; the caller serialises access to one
// record (the download task holds its lock around every update).

#ifndef MODEL_PROTO_BZT_DOWNLOAD_RECORD_H_
#define MODEL_PROTO_BZT_DOWNLOAD_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/proto/qdx_file.pb.h"

namespace lumora {
namespace bzt {

// Only files larger than this are fetched in two ranges.
constexpr uint64_t kTwoRangeThreshold = 5242880;  // 0x500000
// A resumed range starts this many bytes before where it stood.
constexpr uint64_t kResumeOverlap = 16384;  // 0x4000
// The reader's buffer: a longer record file is damaged. Two entries encode
// in well under 100 bytes.
constexpr size_t kMaxRecordSize = 4096;
// A progress report rewrites the record file when it is older than this.
constexpr int64_t kRecordRewriteIntervalMs = 3000;

// Whether a download of |expected_size| bytes runs in two ranges:
// `bzt_concurrent_download` is not 0 and the size exceeds the threshold.
bool UsesTwoRanges(const pb::BztDownloadParam& param, uint64_t expected_size);

// The record file of a download whose temporary file is |temp_path|.
std::string RecordPath(const std::string& temp_path);

// A fresh record for a file of |size| bytes: range 0 from 0 to
// (size - 1) / 2, range 1 from there to size - 1, nothing received, the
// previous values unset. False, leaving |record| alone, for a size below 2
// (no two non-empty halves).
bool NewTwoRangeRecord(uint64_t size, pb::BztConcurrentDownloadCache* record);

// Parses the content of a record file. False, with an error line, for a
// damaged record: longer than kMaxRecordSize, not a valid encoding, or
// fewer than two entries; the caller then starts afresh.
bool ParseTwoRangeRecord(const std::string& bytes,
                         pb::BztConcurrentDownloadCache* record);

struct ResumeRange {
  uint64_t start = 0;
  uint64_t end = 0;  // inclusive
};

// Where each range resumes: kResumeOverlap bytes before its
// `range_start` + `range_last`; range 0 no earlier than 0, range 1 no
// earlier than one past range 0's end. Each range still ends at its
// `range_end`. False, with an error line, for a record with fewer than two
// entries or whose values would resume a range past its end (they cannot
// come from our own updates).
bool ResumeRanges(const pb::BztConcurrentDownloadCache& record,
                  ResumeRange ranges[2]);

// A progress report of range |task_index| (0 or 1) with |received| bytes of
// the range so far: the entry's `range_last` takes its old
// `task_downloadedsize`, which takes |received|, and the total becomes the
// sum of both entries. False for another index or a short record.
bool RecordRangeProgress(pb::BztConcurrentDownloadCache* record,
                         int task_index,
                         uint64_t received);

// Whether a report at |now_ms| rewrites the record last written at
// |last_written_ms|.
bool ShouldRewriteRecord(int64_t now_ms, int64_t last_written_ms);

}  // namespace bzt
}  // namespace lumora

#endif  // MODEL_PROTO_BZT_DOWNLOAD_RECORD_H_
