/*
 * Keeps the bookkeeping of a two-range download: it creates or parses the record, updates it with
 * each progress report and turns it into resume points. Progress shifts the old byte count into
 * `range_last`, and resuming works from that older value, so a restart fetches some bytes again
 * but leaves no gap. Values read from a file may be anything, so each sum is checked for
 * wrap-around before it is used. Nothing here does file access or locking.
 */
#include "model/proto/bzt_download_record.h"

#include <limits>

#include "base/logging.h"

namespace lumora {
namespace bzt {

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Where a range stood: its start plus the bytes it had before the latest
// update. False when the sum does not fit.
bool StoodAt(const pb::BztConcurrentDownloadTask& task, uint64_t* out) {
  // Compared by subtraction because the unsigned sum itself would wrap and look like a small,
  // valid offset.
  if (task.range_last() > kMax - task.range_start())
    return false;
  *out = task.range_start() + task.range_last();
  return true;
}

}  // namespace

bool UsesTwoRanges(const pb::BztDownloadParam& param, uint64_t expected_size) {
  return param.bzt_concurrent_download() != 0 &&
         expected_size > kTwoRangeThreshold;
}

std::string RecordPath(const std::string& temp_path) {
  return temp_path + "-f";
}

bool NewTwoRangeRecord(uint64_t size, pb::BztConcurrentDownloadCache* record) {
  // This also keeps `size - 1` below from wrapping for an empty file.
  if (size < 2) {
    LOG(ERROR) << "two-range download of " << size << " bytes";
    return false;
  }
  record->Clear();
  record->set_file_total_downloadedsize(0);
  pb::BztConcurrentDownloadTask* first = record->add_tasks();
  first->set_task_id(0);
  first->set_range_start(0);
  // For 5242881 bytes range 0 ends at 2621440 and range 1 covers 2621441 to 5242880. With an odd
  // size range 0 is one byte longer.
  first->set_range_end((size - 1) / 2);
  first->set_task_downloadedsize(0);
  pb::BztConcurrentDownloadTask* second = record->add_tasks();
  second->set_task_id(1);
  second->set_range_start(first->range_end() + 1);
  second->set_range_end(size - 1);
  second->set_task_downloadedsize(0);
  return true;
}

bool ParseTwoRangeRecord(const std::string& bytes,
                         pb::BztConcurrentDownloadCache* record) {
  if (bytes.size() > kMaxRecordSize) {
    LOG(ERROR) << "two-range download record of " << bytes.size()
               << " bytes is damaged";
    return false;
  }
  if (!record->ParseFromString(bytes)) {
    LOG(ERROR) << "two-range download record does not parse";
    return false;
  }
  // Empty input is a valid encoding of a message without entries, so it is turned away here and
  // not by the parser.
  if (record->tasks_size() < 2) {
    LOG(ERROR) << "two-range download record holds " << record->tasks_size()
               << " ranges";
    return false;
  }
  return true;
}

bool ResumeRanges(const pb::BztConcurrentDownloadCache& record,
                  ResumeRange ranges[2]) {
  if (record.tasks_size() < 2) {
    LOG(ERROR) << "two-range download record holds " << record.tasks_size()
               << " ranges";
    return false;
  }
  const pb::BztConcurrentDownloadTask& first = record.tasks(0);
  const pb::BztConcurrentDownloadTask& second = record.tasks(1);
  uint64_t first_at = 0;
  uint64_t second_at = 0;
  if (!StoodAt(first, &first_at) || !StoodAt(second, &second_at) ||
      first.range_end() == kMax) {
    LOG(ERROR) << "two-range download record is damaged";
    return false;
  }

  // Filled locally first, so the caller's array stays untouched when a check below fails.
  ResumeRange resume[2];
  resume[0].start = first_at < kResumeOverlap ? 0 : first_at - kResumeOverlap;
  resume[0].end = first.range_end();
  // Range 1 never starts inside range 0, also where its overlap would reach
  // exactly range 0's last byte.
  const uint64_t second_floor = first.range_end() + 1;
  // The distance is compared before subtracting, so nothing wraps. With a floor of 2621441 and
  // 20000 bytes, `second_at` is 2641441 and the range resumes at 2625057.
  resume[1].start =
      second_at < second_floor || second_at - second_floor < kResumeOverlap
          ? second_floor
          : second_at - kResumeOverlap;
  resume[1].end = second.range_end();

  for (const ResumeRange& range : resume) {
    // The largest value is tested first because `range.end + 1` would wrap to 0. A start of
    // exactly one past the end is accepted.
    if (range.end == kMax || range.start > range.end + 1) {
      LOG(ERROR) << "two-range download record resumes at " << range.start
                 << " past the range end " << range.end;
      return false;
    }
  }
  ranges[0] = resume[0];
  ranges[1] = resume[1];
  return true;
}

bool RecordRangeProgress(pb::BztConcurrentDownloadCache* record,
                         int task_index,
                         uint64_t received) {
  if (task_index < 0 || task_index > 1 || record->tasks_size() < 2) {
    LOG(ERROR) << "progress of range " << task_index << " of a record with "
               << record->tasks_size() << " ranges";
    return false;
  }
  pb::BztConcurrentDownloadTask* task = record->mutable_tasks(task_index);
  // Must come before the next line, which overwrites the old count. With 100 stored and 250
  // received, `range_last` becomes 100 and the count 250.
  task->set_range_last(task->task_downloadedsize());
  task->set_task_downloadedsize(received);
  record->set_file_total_downloadedsize(
      record->tasks(0).task_downloadedsize() +
      record->tasks(1).task_downloadedsize());
  return true;
}

// The comparison is strict: a record exactly 3000 ms old is not rewritten yet.
bool ShouldRewriteRecord(int64_t now_ms, int64_t last_written_ms) {
  return now_ms - last_written_ms > kRecordRewriteIntervalMs;
}

}  // namespace bzt
}  // namespace lumora
