#include "common/test/log_capture_test_util.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards the list and every capture's lines: log lines arrive on every
// thread that logs, also while a capture is being torn down.
std::mutex& LinesMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// The lines of every live capture, oldest first; null while none lives.
std::vector<std::vector<ScopedLogCapture::Line>*>* g_captures = nullptr;
logging::LogMessageHandlerFunction g_previous_handler = nullptr;

bool CaptureLine(logging::LogSeverity severity,
                 const char* /*file*/,
                 int /*line*/,
                 logging::LogLine& log_line) {
  std::lock_guard<std::mutex> lock(LinesMutex());
  if (g_captures) {
    const std::string message = log_line.message();
    for (std::vector<ScopedLogCapture::Line>* lines : *g_captures)
      lines->push_back({severity, message});
  }
  return true;
}

}  // namespace

ScopedLogCapture::ScopedLogCapture() : lines_(std::make_unique<std::vector<Line>>()) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(LinesMutex());
    if (!g_captures) {
      g_captures = new std::vector<std::vector<Line>*>();
      first = true;
    }
    g_captures->push_back(lines_.get());
  }
  if (first) {
    g_previous_handler = logging::GetLogMessageHandler();
    logging::SetLogMessageHandler(&CaptureLine);
  }
}

ScopedLogCapture::~ScopedLogCapture() {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(LinesMutex());
    g_captures->erase(std::find(g_captures->begin(), g_captures->end(), lines_.get()));
    last = g_captures->empty();
  }
  if (!last)
    return;
  logging::SetLogMessageHandler(g_previous_handler);
  // A thread may be inside CaptureLine still: it finds the list gone.
  std::lock_guard<std::mutex> lock(LinesMutex());
  delete g_captures;
  g_captures = nullptr;
}

std::vector<ScopedLogCapture::Line> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  return *lines_;
}

bool ScopedLogCapture::Contains(logging::LogSeverity severity,
                                const std::string& text) const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  for (const Line& line : *lines_) {
    if (line.severity == severity &&
        line.message.find(text) != std::string::npos)
      return true;
  }
  return false;
}

bool ScopedLogCapture::HasLineStartingWith(logging::LogSeverity severity,
                                           const std::string& text) const {
  std::lock_guard<std::mutex> lock(LinesMutex());
  for (const Line& line : *lines_) {
    if (line.severity == severity && line.message.compare(0, text.size(), text) == 0)
      return true;
  }
  return false;
}
