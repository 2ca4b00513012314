// osslog::OssLog: one writer and one reader over one statistics directory.
//
//   osslog::OssLog log(options);         // writes ".rpos.brk" if needed
//   log.LogInfo(line);                   // appends to the current period
//   std::string batch;
//   if (log.ReadLog(&batch) == 0 && Report(batch))
//     log.SaveBreakpoint();
//
// At construction a missing or unreadable breakpoint is replaced by the
// start of the current period and offset 0, so files of earlier periods
// that may lie in a fresh directory are never read.
//
// Threading: one thread (client thread 7 for the statistics log).

#ifndef HBQ_LOG_REPORT_OSSLOG_OSS_LOG_H_
#define HBQ_LOG_REPORT_OSSLOG_OSS_LOG_H_

#include <cstdint>
#include <memory>
#include <string>

#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace osslog {

class Reader;
class Writer;

class OssLog {
 public:
  explicit OssLog(const Options& options);
  ~OssLog();
  OssLog(const OssLog&) = delete;
  OssLog& operator=(const OssLog&) = delete;

  // The writer's Write(now, text).
  int LogInfo(const std::string& text);
  // The reader's Read(read size, text).
  int ReadLog(std::string* text);
  int SaveBreakpoint();
  uint64_t CurrentReadLogPos() const;
  int64_t CurrentReadLogTime() const;
  int64_t LastReadSize() const;

 private:
  int InitBreakpoint();

  const Options options_;
  std::unique_ptr<Reader> reader_;
  std::unique_ptr<Writer> writer_;
};

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_OSS_LOG_H_
