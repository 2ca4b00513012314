// libFuzzer target: the progress record a two-range download keeps beside
// its temporary file, as a damaged or foreign file would hold it: parsed,
// its resume points taken, updated by progress reports and read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "google/protobuf/stubs/logging.h"
#include "model/proto/bzt_download_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    google::protobuf::SetLogHandler(nullptr);  // a missing field is no news here
    return true;
  }();
  (void)quiet;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  namespace bzt = lumora::bzt;
  pb::BztConcurrentDownloadCache record;
  if (!bzt::ParseTwoRangeRecord(bytes, &record))
    return 0;
  bzt::ResumeRange ranges[2];
  if (bzt::ResumeRanges(record, ranges)) {
    for (const bzt::ResumeRange& range : ranges) {
      if (range.start > range.end + 1)
        abort();
    }
    // Range 1 never resumes inside range 0.
    if (ranges[1].start <= record.tasks(0).range_end())
      abort();
  }
  // Progress reports as the download makes them, then the file read back.
  bzt::RecordRangeProgress(&record, 0, record.tasks(0).task_downloadedsize() + 1);
  bzt::RecordRangeProgress(&record, 1, record.tasks(1).range_last());
  pb::BztConcurrentDownloadCache again;
  const std::string written = record.SerializeAsString();
  if (written.size() <= bzt::kMaxRecordSize && !bzt::ParseTwoRangeRecord(written, &again))
    abort();
  return 0;
}
