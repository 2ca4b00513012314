// osslog::Breakpoint: the read position of a statistics log, kept in the
// file ".rpos.brk" of the log directory as two decimal lines:
//
//   1592229600\n      the start of the period whose file is being read
//   4711\n            the byte offset of the first line not yet reported
//
// Threading: one thread (client thread 7 for the statistics log).

#ifndef HBQ_LOG_REPORT_OSSLOG_BREAKPOINT_H_
#define HBQ_LOG_REPORT_OSSLOG_BREAKPOINT_H_

#include <cstdint>
#include <string>

namespace osslog {

class Breakpoint {
 public:
  static constexpr char kFileName[] = ".rpos.brk";

  explicit Breakpoint(const std::string& directory);

  // 0; -1002 without the file (the position in memory stays), or with one
  // of no use that cannot be removed; -1003 when it is there but cannot be
  // read now (kept as it is); -1000 when it was of no use (damaged,
  // another user's: removed) or a line is missing.
  int Load();
  // Rewrites the file whole: 0 or -1001.
  int Save();

  std::string path() const;

  int64_t log_time() const { return log_time_; }
  uint64_t offset() const { return offset_; }
  void set_log_time(int64_t log_time) { log_time_ = log_time; }
  void set_offset(uint64_t offset) { offset_ = offset; }

 private:
  std::string directory_;
  int64_t log_time_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_BREAKPOINT_H_
