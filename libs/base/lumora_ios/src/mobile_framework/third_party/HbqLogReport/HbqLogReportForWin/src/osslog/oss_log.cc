#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/oss_log.h"

#include "base/time/time.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/breakpoint.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/reader.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/writer.h"

namespace osslog {

OssLog::OssLog(const Options& options)
    : options_(options),
      reader_(new Reader(options.directory, options.roll_mode)),
      writer_(new Writer(options.directory, options.roll_mode, options.size_limit)) {
  InitBreakpoint();
}

OssLog::~OssLog() = default;

int OssLog::InitBreakpoint() {
  Breakpoint breakpoint(options_.directory);
  const int loaded = breakpoint.Load();
  // A position that cannot be read now still holds what was uploaded:
  // starting at the current period would skip the lines after it.
  if (loaded == kBreakpointNotReadNow)
    return loaded;
  if (loaded != 0) {
    Roller roller(options_.roll_mode);
    roller.Reset();
    breakpoint.set_log_time(roller.log_time());
    breakpoint.set_offset(0);
  }
  return breakpoint.Save();
}

int OssLog::LogInfo(const std::string& text) {
  if (!writer_)
    return -1;
  return writer_->Write(base::Time::Now().ToTimeT(), text);
}

int OssLog::ReadLog(std::string* text) {
  if (!reader_)
    return -1;
  return reader_->Read(options_.read_size, text);
}

int OssLog::SaveBreakpoint() {
  return reader_->SaveBreakpoint();
}

uint64_t OssLog::CurrentReadLogPos() const {
  return reader_->CurrentReadLogPos();
}

int64_t OssLog::CurrentReadLogTime() const {
  return reader_->CurrentReadLogTime();
}

int64_t OssLog::LastReadSize() const {
  return reader_->last_read_size();
}

}  // namespace osslog
