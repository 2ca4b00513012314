#include "common/test/log_capture_test_util.h"

#include <mutex>

namespace {

// Guards g_lines: log lines arrive on every thread that logs, also while
// the capture is being torn down.
std::mutex& LinesMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::vector<ScopedLogCapture::Line>* g_lines = nullptr;

bool CaptureLine(logging::LogSeverity severity,
                 const char* /*file*/,
                 int /*line*/,
                 logging::LogLine& log_line) {
  std::lock_guard<std::mutex> lock(LinesMutex());
  if (g_lines)
    g_lines->push_back({severity, log_line.message()});
  return true;
}

}  // namespace

ScopedLogCapture::ScopedLogCapture()
    : previous_handler_(logging::GetLogMessageHandler()) {
  {
    std::lock_guard<std::mutex> lock(LinesMutex());
    g_lines = new std::vector<Line>();
  }
  logging::SetLogMessageHandler(&CaptureLine);
}

ScopedLogCapture::~ScopedLogCapture() {
  logging::SetLogMessageHandler(previous_handler_);
  std::lock_guard<std::mutex> lock(LinesMutex());
  delete g_lines;
  g_lines = nullptr;
}

std::vector<ScopedLogCapture::Line> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  return *g_lines;
}

bool ScopedLogCapture::Contains(logging::LogSeverity severity,
                                const std::string& text) const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  for (const Line& line : *g_lines) {
    if (line.severity == severity &&
        line.message.find(text) != std::string::npos)
      return true;
  }
  return false;
}

bool ScopedLogCapture::HasLineStartingWith(logging::LogSeverity severity,
                                           const std::string& text) const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  for (const Line& line : *g_lines) {
    if (line.severity == severity && line.message.compare(0, text.size(), text) == 0)
      return true;
  }
  return false;
}
