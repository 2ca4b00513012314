// osslog::Writer: appends statistics lines to the file of their period.
//
//   osslog::Writer writer("/path/statistic", 0, 8388608);
//   int r = writer.Write(time(nullptr), line);   // 0, -2000 or -2004
//
// Each line is written with its "\n" and reaches the file before Write
// returns. The file stays open until the period changes. A file takes
// lines until its size exceeds the limit: the line that crosses the limit
// is still written whole, later ones of that period get -2004. The writer
// never creates the directory.
//
// A file whose last line lacks its "\n" (a run that ended mid-write) gets
// one before the first new line, so the new line is not glued to the
// broken one.
//
// Threading: one thread (client thread 7 for the statistics log).

#ifndef HBQ_LOG_REPORT_OSSLOG_WRITER_H_
#define HBQ_LOG_REPORT_OSSLOG_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>

namespace osslog {

class Roller;

class Writer {
 public:
  Writer(const std::string& directory, int32_t roll_mode, int32_t size_limit);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Opens the current period's file for appending: 0 or -2000.
  int Open();
  // 0, -2000 (no file could be opened) or -2004 (the file is full).
  int Write(int64_t now, const std::string& text);

 private:
  void Close();
  // The stream position: -1 after a failed write.
  int64_t Position() const;

  const std::string directory_;
  std::unique_ptr<Roller> roller_;
  const int32_t size_limit_;
  int fd_ = -1;
  int64_t position_ = 0;
  bool failed_ = false;
  std::string buffer_;
};

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_WRITER_H_
