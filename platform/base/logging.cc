#include "base/logging.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <streambuf>

namespace logging {

namespace {

std::atomic<LogMessageHandlerFunction> g_handler{nullptr};
std::atomic<LogSeverity> g_min_level{LOG_WARNING};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

namespace internal {

// Appends everything streamed into it to one string.
class StringAppendBuffer final : public std::streambuf {
 public:
  std::string& text() { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      text_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    text_.append(data, static_cast<size_t>(size));
    return size;
  }

 private:
  std::string text_;
};

// The stream of one line, reused line after line by one thread.
class LineStream final {
 public:
  LineStream() : stream_(&buffer_) {}
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  std::ostream& stream() { return stream_; }
  std::string& text() { return buffer_.text(); }

  // Back to the state of a new stream, so that nothing of the last line
  // (text, std::hex, width, fill, a failed state) carries over.
  void Reset() {
    std::string& text = buffer_.text();
    // A very long line keeps no big buffer alive on the thread.
    if (text.capacity() > kMaxKeptCapacity)
      std::string().swap(text);
    text.clear();
    stream_.clear();
    stream_.flags(std::ios_base::skipws | std::ios_base::dec);
    stream_.width(0);
    stream_.precision(6);
    stream_.fill(' ');
  }

 private:
  static constexpr size_t kMaxKeptCapacity = 16 * 1024;

  StringAppendBuffer buffer_;
  std::ostream stream_;
};

}  // namespace internal

namespace {

// Set once the thread's line stream has been destroyed at thread exit;
// trivially destructible, so it stays readable after that.
thread_local bool t_line_stream_gone = false;

struct ThreadLineStream {
  ~ThreadLineStream() { t_line_stream_gone = true; }
  internal::LineStream line;
  bool in_use = false;
};

ThreadLineStream& CurrentThreadLineStream() {
  static thread_local ThreadLineStream stream;
  return stream;
}

internal::LineStream* AcquireLineStream() {
  if (!t_line_stream_gone) {
    ThreadLineStream& own = CurrentThreadLineStream();
    if (!own.in_use) {
      own.in_use = true;
      own.line.Reset();
      return &own.line;
    }
  }
  // A line built while another is (a nested LOG), or at thread exit.
  return new internal::LineStream();
}

void ReleaseLineStream(internal::LineStream* line) {
  if (!t_line_stream_gone) {
    ThreadLineStream& own = CurrentThreadLineStream();
    if (line == &own.line) {
      own.in_use = false;
      return;
    }
  }
  delete line;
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

void MakeCheckOpValueString(std::ostream* os, std::nullptr_t) {
  (*os) << "nullptr";
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity), line_stream_(AcquireLineStream()),
      stream_(&line_stream_->stream()) {}

LogMessage::LogMessage(const char* file, int line, const char* condition)
    : file_(file), line_(line), severity_(LOG_FATAL), line_stream_(AcquireLineStream()),
      stream_(&line_stream_->stream()) {
  stream() << "Check failed: " << (condition ? condition : "(null)") << ". ";
}

LogMessage::LogMessage(const char* file, int line, std::string* result)
    : file_(file), line_(line), severity_(LOG_FATAL), line_stream_(AcquireLineStream()),
      stream_(&line_stream_->stream()) {
  StartCheckFailed(result);
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity, std::string* result)
    : file_(file), line_(line), severity_(severity), line_stream_(AcquireLineStream()),
      stream_(&line_stream_->stream()) {
  StartCheckFailed(result);
}

void LogMessage::StartCheckFailed(std::string* result) {
  stream() << "Check failed: " << (result ? *result : std::string());
  delete result;
}

LogMessage::~LogMessage() {
  const std::string& message = line_stream_->text();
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
  ReleaseLineStream(line_stream_);
}

}  // namespace logging
