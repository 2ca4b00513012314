// Collects the log lines written while it lives, so tests can check that a
// failure was reported and how:
//
//   ScopedLogCapture log;
//   EXPECT_FALSE(ZlibUncompress(bad, &out));
//   EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "zlib : "));
//
// One capture at a time; the previous handler comes back on destruction.
// Lines may come from any thread (lookup threads, timers, pools), so the
// store is locked and lines() hands out a copy.

#ifndef COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_
#define COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_

#include <string>
#include <vector>

#include "base/logging.h"

class ScopedLogCapture final {
 public:
  struct Line {
    logging::LogSeverity severity;
    std::string message;
  };

  ScopedLogCapture();
  ~ScopedLogCapture();

  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<Line> lines() const;
  // Whether a line of exactly |severity| contains |text|.
  bool Contains(logging::LogSeverity severity, const std::string& text) const;
  // Whether a line of exactly |severity| begins with |text|.
  bool HasLineStartingWith(logging::LogSeverity severity,
                           const std::string& text) const;

 private:
  logging::LogMessageHandlerFunction previous_handler_;
};

#endif  // COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_
