// osslog::Reader: reads statistics lines from the saved position across
// the period files, a batch at a time.
//
//   osslog::Reader reader(directory, 0);
//   std::string text;
//   if (reader.Read(1048576, &text) == 0) {
//     ... report |text| ...
//     reader.SaveBreakpoint();   // moves past it, deletes files left behind
//   }
//
// Read() reloads the position from ".rpos.brk" each time, so reading again
// without a save starts at the same place. One read takes lines of one file
// only, up to the first line that brings the text to the maximum size;
// periods without a file are skipped until one has a file or has not begun
// yet. A saved position before the oldest file or after now is refused:
// reading then starts at the oldest file; an offset past the end of its
// file is refused too, and that file is read from its start. A line longer than the maximum size is cut to it (the cut line is
// logged; its bytes still count as read), so a damaged file cannot make a
// read hold more than twice the maximum.
//
// Read(): 0 lines were read; 1 nothing to read; -2000 a file could not be
// opened; -2001 a read error; or the breakpoint's -1000.
//
// Threading: one thread (client thread 7 for the statistics log).

#ifndef HBQ_LOG_REPORT_OSSLOG_READER_H_
#define HBQ_LOG_REPORT_OSSLOG_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace osslog {

class Breakpoint;
class Roller;

class Reader {
 public:
  Reader(const std::string& directory, int32_t roll_mode);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  int Read(int64_t max_size, std::string* text);
  bool RollToNextFile(int64_t now);
  bool IsTheEndOfCurrentLog();
  int SaveBreakpoint();
  uint64_t CurrentReadLogPos() const;
  int64_t CurrentReadLogTime() const;

  int64_t last_read_size() const { return last_read_size_; }

 private:
  // Reads the current file from the breakpoint's offset: 0, 1 (nothing
  // appended), -2000 or -2001.
  int ReadFile(const std::string& path, int64_t max_size, std::string* text);
  // The period starts of the statistics files in the directory, oldest
  // first.
  std::vector<int64_t> PeriodsOnDisk() const;
  // Moves past periods without a file to the next one of |periods| that
  // began before |now|; false when there is none.
  bool SkipToNextFile(const std::vector<int64_t>& periods, int64_t now);

  const std::string directory_;
  std::unique_ptr<Roller> roller_;
  std::unique_ptr<Breakpoint> breakpoint_;
  int64_t last_read_size_ = 0;
  // Files the reading moved past since the last save: deleted by the
  // next save.
  std::vector<std::string> left_behind_;
};

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_READER_H_
