// StatisticsThrottle<T> collects statistics records so that they are
// reported in batches: Add() answers the number of buffered records when a
// flush is due (the buffer reached its count, or its oldest record reached
// its age), else 0. The owner flushes and then calls Clear().
//
//   QdxOssUtil::StatisticsThrottle<int> durations;   // 600 s, 100 records
//   if (durations.Add(cost_ms) > 0) FlushAll();
//
// Time comes from base::TimeTicks::Now(), so tests drive it with a mock-time
// task runner.
//
// Threading: one thread (client thread 7 for the CGI statistics).

#ifndef PROTOCOL_TASK_STATISTICS_THROTTLE_H_
#define PROTOCOL_TASK_STATISTICS_THROTTLE_H_

#include <cstddef>
#include <utility>
#include <vector>

#include "base/time/time.h"

namespace QdxOssUtil {

template <typename T>
class StatisticsThrottle final {
 public:
  using Record = std::pair<base::TimeTicks, T>;

  StatisticsThrottle(base::TimeDelta max_age, int max_count)
      : max_age_(max_age), max_count_(max_count) {}
  StatisticsThrottle(const StatisticsThrottle&) = delete;
  StatisticsThrottle& operator=(const StatisticsThrottle&) = delete;

  // Appends (now, value); the record count when a flush is due, else 0.
  size_t Add(const T& value) {
    const base::TimeTicks now = base::TimeTicks::Now();
    records_.emplace_back(now, value);
    if (records_.size() >= static_cast<size_t>(max_count_))
      return records_.size();
    if (now - records_.front().first < max_age_)
      return 0;
    return records_.size();
  }

  const std::vector<Record>& records() const { return records_; }
  void Clear() { records_.clear(); }

 private:
  std::vector<Record> records_;  // in arrival order
  const base::TimeDelta max_age_;
  const int max_count_;
};

}  // namespace QdxOssUtil

#endif  // PROTOCOL_TASK_STATISTICS_THROTTLE_H_
