// Collects the log lines written while it lives, so tests can check that a
// failure was reported and how:
//
//   ScopedLogCapture log;
//   EXPECT_FALSE(ZlibUncompress(bad, &out));
//   EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "zlib : "));
//
// Captures may nest: each one holds every line written while it lives. The
// handler in place before the first comes back when the last one goes.
// Lines may come from any thread (lookup threads, timers, pools), so the
// store is locked and lines() hands out a copy.

#ifndef COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_
#define COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_

#include <memory>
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
  // Written under the capture's lock by every thread that logs.
  std::unique_ptr<std::vector<Line>> lines_;
};

#endif  // COMMON_TEST_LOG_CAPTURE_TEST_UTIL_H_
