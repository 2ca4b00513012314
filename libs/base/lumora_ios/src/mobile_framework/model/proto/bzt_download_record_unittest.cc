/*
 * Checks the record functions with tables of exact values, mostly one byte on either side of a
 * limit. The resume tests build records by hand, because they need combinations that progress
 * reports would not produce. The others go through `NewTwoRangeRecord` and `RecordRangeProgress`,
 * as a download does. All of it runs in memory, and the times are plain numbers passed in, so no
 * file or clock is involved.
 */
#include "model/proto/bzt_download_record.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace lumora {
namespace bzt {
namespace {

// Sets just the fields that `ResumeRanges` reads, plus the ids; the downloaded sizes stay unset.
// Nothing is checked, so a test can build entries that contradict each other.
pb::BztConcurrentDownloadCache Record(uint64_t start0, uint64_t end0,
                                      uint64_t last0, uint64_t start1,
                                      uint64_t end1, uint64_t last1) {
  pb::BztConcurrentDownloadCache record;
  pb::BztConcurrentDownloadTask* first = record.add_tasks();
  first->set_task_id(0);
  first->set_range_start(start0);
  first->set_range_end(end0);
  first->set_range_last(last0);
  pb::BztConcurrentDownloadTask* second = record.add_tasks();
  second->set_task_id(1);
  second->set_range_start(start1);
  second->set_range_end(end1);
  second->set_range_last(last1);
  return record;
}

TEST(BztDownloadRecordTest, TwoRangesOnlyAboveTheThreshold) {
  const struct {
    // Any flag other than 0 allows two ranges, so -1 counts as well. The size must exceed 5242880;
    // exactly that many bytes still go in one range.
    int64_t flag;
    uint64_t size;
    bool two_ranges;
  } kCases[] = {
      {1, 5242881, true},   {1, 5242880, false}, {0, 1ull << 40, false},
      {-1, 1ull << 40, true}, {1, 0, false},
  };
  for (const auto& c : kCases) {
    pb::BztDownloadParam param;
    param.set_bzt_concurrent_download(c.flag);
    EXPECT_EQ(c.two_ranges, UsesTwoRanges(param, c.size))
        << c.flag << " " << c.size;
  }
  // With the flag unset the answer is no, however large the file.
  EXPECT_FALSE(UsesTwoRanges(pb::BztDownloadParam(), 1ull << 40));
  EXPECT_EQ("/tmp/x.tmp-f", RecordPath("/tmp/x.tmp"));
}

TEST(BztDownloadRecordTest, NewRecordSplitsTheFileInHalves) {
  const struct {
    uint64_t size;
    // An odd size gives range 0 the extra byte: 3 bytes split into 0 to 1 and 2 to 2. For 2 bytes
    // each range holds one.
    uint64_t end0;
  } kCases[] = {{5242881, 2621440}, {5242882, 2621440}, {2, 0}, {3, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    pb::BztConcurrentDownloadCache record;
    ASSERT_TRUE(NewTwoRangeRecord(c.size, &record));
    ASSERT_EQ(2, record.tasks_size());
    EXPECT_TRUE(record.has_file_total_downloadedsize());
    EXPECT_EQ(0u, record.file_total_downloadedsize());
    const auto& first = record.tasks(0);
    const auto& second = record.tasks(1);
    EXPECT_EQ(0, first.task_id());
    EXPECT_EQ(0u, first.range_start());
    EXPECT_EQ(c.end0, first.range_end());
    EXPECT_EQ(1, second.task_id());
    EXPECT_EQ(c.end0 + 1, second.range_start());
    EXPECT_EQ(c.size - 1, second.range_end());
    for (const auto& task : record.tasks()) {
      // A fresh entry has a downloaded size of 0 but no previous value at all; the two states are
      // told apart here.
      EXPECT_FALSE(task.has_range_last());
      EXPECT_TRUE(task.has_task_downloadedsize());
    }
  }
  pb::BztConcurrentDownloadCache record;
  EXPECT_FALSE(NewTwoRangeRecord(1, &record));
  EXPECT_FALSE(NewTwoRangeRecord(0, &record));
}

TEST(BztDownloadRecordTest, ResumePoints) {
  // The last offsets of the two ranges of a 5242881-byte file, so range 1 starts at 2621441.
  const uint64_t kEnd0 = 2621440;
  const uint64_t kEnd1 = 5242880;
  const struct {
    const char* what;
    uint64_t last0;
    uint64_t last1;
    uint64_t start0;
    uint64_t start1;
  } kCases[] = {
      {"nothing received", 0, 0, 0, kEnd0 + 1},
      {"range 0 below the overlap", 10000, 0, 0, kEnd0 + 1},
      {"range 0 exactly the overlap", 16384, 0, 0, kEnd0 + 1},
      {"range 0 past the overlap", 16385, 0, 1, kEnd0 + 1},
      {"range 1 past the overlap", 0, 20000, 0, 2625057},
      {"range 1 below the overlap", 0, 16383, 0, kEnd0 + 1},
      // The overlap would reach range 0's last byte: range 1 keeps its own.
      {"range 1 exactly the overlap", 0, 16384, 0, kEnd0 + 1},
      {"range 1 one past the overlap", 0, 16385, 0, kEnd0 + 2},
      {"both complete", kEnd0 + 1, kEnd1 - kEnd0, kEnd0 + 1 - 16384,
       kEnd1 + 1 - 16384},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ResumeRange ranges[2];
    ASSERT_TRUE(ResumeRanges(
        Record(0, kEnd0, c.last0, kEnd0 + 1, kEnd1, c.last1), ranges));
    EXPECT_EQ(c.start0, ranges[0].start);
    EXPECT_EQ(kEnd0, ranges[0].end);
    EXPECT_EQ(c.start1, ranges[1].start);
    EXPECT_EQ(kEnd1, ranges[1].end);
  }

  // range_last unset in both entries: both ranges resume at their start.
  pb::BztConcurrentDownloadCache fresh;
  ASSERT_TRUE(NewTwoRangeRecord(kEnd1 + 1, &fresh));
  ResumeRange ranges[2];
  ASSERT_TRUE(ResumeRanges(fresh, ranges));
  EXPECT_EQ(0u, ranges[0].start);
  EXPECT_EQ(kEnd0 + 1, ranges[1].start);
}

TEST(BztDownloadRecordTest, DamagedRecordsGiveNoResumePoints) {
  const uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const struct {
    // Each record breaks one rule. With 20000 bytes in a range of 100, range 0 would resume at
    // 3616, far past its end of 99. A range 1 ending at 50 fails because its start cannot drop
    // below 100. An end at the largest value leaves no room for "one past the end".
    const char* what;
    pb::BztConcurrentDownloadCache record;
  } kCases[] = {
      {"one entry", [] {
         pb::BztConcurrentDownloadCache r;
         r.add_tasks()->set_range_end(9);
         return r;
       }()},
      {"sum does not fit", Record(0, 99, 0, 100, 199, kMax)},
      {"range 0 past its end", Record(0, 99, 20000, 100, 199, 0)},
      {"range 1 past its end", Record(0, 99, 0, 100, 199, 20000)},
      {"range 1 ends before range 0", Record(0, 99, 0, 100, 50, 0)},
      {"range 0 ends at the largest offset", Record(0, kMax, 0, 0, 0, 0)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Recognisable values, so that a write to the array on a failed call would show.
    ResumeRange ranges[2] = {{7, 8}, {9, 10}};
    EXPECT_FALSE(ResumeRanges(c.record, ranges));
    EXPECT_EQ(7u, ranges[0].start);  // left alone
    EXPECT_EQ(10u, ranges[1].end);
  }
}

TEST(BztDownloadRecordTest, ParsingTheRecordFile) {
  pb::BztConcurrentDownloadCache record;
  ASSERT_TRUE(NewTwoRangeRecord(5242881, &record));
  ASSERT_TRUE(RecordRangeProgress(&record, 1, 70000));
  const std::string bytes = record.SerializeAsString();
  EXPECT_LT(bytes.size(), 100u);

  pb::BztConcurrentDownloadCache parsed;
  ASSERT_TRUE(ParseTwoRangeRecord(bytes, &parsed));
  // Comparing the encodings covers every field at once, including which ones are set.
  EXPECT_EQ(bytes, parsed.SerializeAsString());

  EXPECT_FALSE(ParseTwoRangeRecord(std::string("\x12\x40", 2), &parsed));
  EXPECT_FALSE(ParseTwoRangeRecord("", &parsed));  // no entries
  pb::BztConcurrentDownloadCache one;
  one.add_tasks()->set_range_end(5);
  EXPECT_FALSE(ParseTwoRangeRecord(one.SerializeAsString(), &parsed));
  // Up to the reader's buffer it parses; one field more and it is damaged.
  const std::string kTotal("\x08\x00", 2);  // repeats the total
  std::string padded = bytes;
  // Stops when another pair would pass the limit. The record is then at most 4096 bytes long, and
  // the single pair added after the first check takes it over.
  while (padded.size() + kTotal.size() <= kMaxRecordSize)
    padded += kTotal;
  EXPECT_TRUE(ParseTwoRangeRecord(padded, &parsed));
  padded += kTotal;
  EXPECT_GT(padded.size(), kMaxRecordSize);
  EXPECT_FALSE(ParseTwoRangeRecord(padded, &parsed));
}

TEST(BztDownloadRecordTest, ProgressReports) {
  pb::BztConcurrentDownloadCache record;
  ASSERT_TRUE(NewTwoRangeRecord(5242881, &record));
  // Each row lists both entries after the step, so a report for one range is also seen to leave
  // the other alone. In the second step 250 replaces 100 in range 0, and the 100 moves to `last0`.
  // The total is always the sum of the two done values, as in 250 + 4000 = 4250.
  const struct {
    int task;
    uint64_t received;
    uint64_t last0, done0, last1, done1, total;
  } kSteps[] = {
      {0, 100, 0, 100, 0, 0, 100},
      {0, 250, 100, 250, 0, 0, 250},
      {1, 50, 100, 250, 0, 50, 300},
      {1, 4000, 100, 250, 50, 4000, 4250},
  };
  for (const auto& step : kSteps) {
    ASSERT_TRUE(RecordRangeProgress(&record, step.task, step.received));
    EXPECT_EQ(step.last0, record.tasks(0).range_last());
    EXPECT_EQ(step.done0, record.tasks(0).task_downloadedsize());
    EXPECT_EQ(step.last1, record.tasks(1).range_last());
    EXPECT_EQ(step.done1, record.tasks(1).task_downloadedsize());
    EXPECT_EQ(step.total, record.file_total_downloadedsize());
  }
  EXPECT_FALSE(RecordRangeProgress(&record, 2, 1));
  EXPECT_FALSE(RecordRangeProgress(&record, -1, 1));
  pb::BztConcurrentDownloadCache empty;
  EXPECT_FALSE(RecordRangeProgress(&empty, 0, 1));
  // The refused report did not add an entry to the empty record.
  EXPECT_EQ(0, empty.tasks_size());

  // A restart resumes from the value before the latest update.
  ResumeRange ranges[2];
  // The previous values are 100 and 50. Both lie below the overlap of 16384, so each range starts
  // over at its own first byte, although range 1 had already received 4000.
  ASSERT_TRUE(ResumeRanges(record, ranges));
  EXPECT_EQ(0u, ranges[0].start);
  EXPECT_EQ(2621441u, ranges[1].start);
}

TEST(BztDownloadRecordTest, RewriteAfterThreeSeconds) {
  EXPECT_FALSE(ShouldRewriteRecord(13000, 10000));
  EXPECT_TRUE(ShouldRewriteRecord(13001, 10000));
  EXPECT_FALSE(ShouldRewriteRecord(10000, 10000));
}

}  // namespace
}  // namespace bzt
}  // namespace lumora
