// osslog::Roller: names the statistics file of a period.
//
//   osslog::Roller roller(0);              // hourly
//   roller.set_log_time(1592229600);       // 2020-06-15 14:00 UTC
//   roller.file_name();                    // "2020061514.log" with TZ=UTC
//
// Hourly periods start at whole hours of UTC; daily ones at midnight of
// UTC+8, whatever the machine's time zone. The name is the period's start
// in the machine's local calendar time: "%d%02d%02d%02d.log" (hourly) or
// "%d%02d%02d.log" (daily).
//
// Threading: one thread.

#ifndef HBQ_LOG_REPORT_OSSLOG_ROLLER_H_
#define HBQ_LOG_REPORT_OSSLOG_ROLLER_H_

#include <cstdint>
#include <string>

namespace osslog {

class Roller {
 public:
  explicit Roller(int32_t mode);

  // Moves to the period of the current time.
  void Reset();
  void generate_log_file_name();
  // Moves to the period of |t|: 1 when that changed the period and the
  // previous log time was not 0, else 0.
  int set_log_time(int64_t t);
  // Moves to the next period when it began before |now|.
  bool RollNext(int64_t now);
  void RollBack();

  // The start of the period that holds |t|; times further than 2^62 s
  // from 1970 count as that bound.
  int64_t PeriodStart(int64_t t) const;
  // The start of the period whose file |name| is (a file name of this
  // roll mode), or -1 for any other name.
  int64_t PeriodOfFileName(const std::string& name) const;
  int64_t period() const;

  int32_t mode() const { return mode_; }
  int64_t log_time() const { return log_time_; }
  const std::string& file_name() const { return file_name_; }

 private:
  int32_t mode_;
  int64_t log_time_ = 0;
  std::string file_name_;
};

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_ROLLER_H_
