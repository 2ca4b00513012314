#include "common/test/log_capture_test_util.h"

namespace {

std::vector<ScopedLogCapture::Line>* g_lines = nullptr;

bool CaptureLine(logging::LogSeverity severity,
                 const char* /*file*/,
                 int /*line*/,
                 logging::LogLine& log_line) {
  if (g_lines)
    g_lines->push_back({severity, log_line.message()});
  return true;
}

}  // namespace

ScopedLogCapture::ScopedLogCapture()
    : previous_handler_(logging::GetLogMessageHandler()) {
  g_lines = new std::vector<Line>();
  logging::SetLogMessageHandler(&CaptureLine);
}

ScopedLogCapture::~ScopedLogCapture() {
  logging::SetLogMessageHandler(previous_handler_);
  delete g_lines;
  g_lines = nullptr;
}

const std::vector<ScopedLogCapture::Line>& ScopedLogCapture::lines() const {
  return *g_lines;
}

bool ScopedLogCapture::Contains(logging::LogSeverity severity,
                                const std::string& text) const {
  for (const Line& line : *g_lines) {
    if (line.severity == severity &&
        line.message.find(text) != std::string::npos)
      return true;
  }
  return false;
}

bool ScopedLogCapture::HasLineStartingWith(logging::LogSeverity severity,
                                           const std::string& text) const {
  for (const Line& line : *g_lines) {
    if (line.severity == severity && line.message.compare(0, text.size(), text) == 0)
      return true;
  }
  return false;
}
