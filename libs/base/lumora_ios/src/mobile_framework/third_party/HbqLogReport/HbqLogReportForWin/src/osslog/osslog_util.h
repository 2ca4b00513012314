// Settings of one statistics log and the small file and Base64 helpers of
// the osslog namespace.
//
//   osslog::Options options;          // hourly = 0, the manager's sizes
//   options.roll_mode = 0;
//   options.size_limit = 8388608;
//   options.read_size = 1048576;
//   options.directory = "/home/u/.local/share/Lumora/profile/statistic";
//
// Threading: none of its own.

#ifndef HBQ_LOG_REPORT_OSSLOG_OSSLOG_UTIL_H_
#define HBQ_LOG_REPORT_OSSLOG_OSSLOG_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace osslog {

struct Options {
  // 0: one file per hour; anything else: one file per day.
  int32_t roll_mode = 1;
  // A file takes no more lines once it holds more; 0 or less: no limit.
  int32_t size_limit = 4194304;
  // One read stops once it holds this many bytes.
  int32_t read_size = 1048576;
  // Without a trailing "/".
  std::string directory;
};

// Result codes of the files.
enum {
  kBreakpointUnreadable = -1000,
  kBreakpointUnwritable = -1001,
  kBreakpointMissing = -1002,
  // There, but cannot be read now (no descriptor left, an I/O error): it
  // is kept as it is and the read is tried again later.
  kBreakpointNotReadNow = -1003,
  kOpenFailed = -2000,
  kReadFailed = -2001,
  kFileFull = -2004,
};

// True when |path| can be queried with stat.
bool IsFileExists(const std::string& path);
// Removes the file; the result is for logging only.
bool DeleteFile(const std::string& path);
// The size in bytes, or -1 when |path| cannot be queried.
int64_t GetFileSize(const std::string& path);

// Standard Base64 with "=" padding.
std::string base64_encode(const unsigned char* bytes, size_t length);
// Stops at the first "=" or at the first character outside the alphabet;
// a last group of 2 or 3 characters gives 1 or 2 bytes.
std::string base64_decode(const std::string& text);

}  // namespace osslog

#endif  // HBQ_LOG_REPORT_OSSLOG_OSSLOG_UTIL_H_
