#include "base/logging.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace logging {

namespace {

std::atomic<LogMessageHandlerFunction> g_handler{nullptr};
std::atomic<LogSeverity> g_min_level{LOG_WARNING};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void SetLogMessageHandler(LogMessageHandlerFunction handler) {
  g_handler.store(handler);
}

LogMessageHandlerFunction GetLogMessageHandler() {
  return g_handler.load();
}

void SetMinLogLevel(LogSeverity level) {
  g_min_level.store(level < LOG_FATAL ? level : LOG_FATAL);
}

LogSeverity GetMinLogLevel() {
  return g_min_level.load();
}

const char* LogSeverityName(LogSeverity severity) {
  switch (severity) {
    case LOG_INFO:
      return "INFO";
    case LOG_WARNING:
      return "WARNING";
    case LOG_ERROR:
      return "ERROR";
    default:
      return "FATAL";
  }
}

std::ostream& SwallowStream() {
  // Never flushed or read; leaky so that it outlives static destruction.
  static std::ostringstream* stream = new std::ostringstream();
  return *stream;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, const char* condition)
    : file_(file), line_(line), severity_(LOG_FATAL) {
  stream_ << "Check failed: " << condition << ". ";
}

LogMessage::~LogMessage() {
  const std::string message = stream_.str();
  LogMessageHandlerFunction handler = g_handler.load();
  bool handled = handler && handler(severity_, file_, line_, message);
  if (!handled) {
    std::fprintf(stderr, "[%s:%s(%d)] %s\n", LogSeverityName(severity_),
                 BaseName(file_), line_, message.c_str());
  }
  if (severity_ >= LOG_FATAL) {
    std::fflush(nullptr);
    std::abort();
  }
}

}  // namespace logging
