#include "base/logging.h"

#include "base/logging_fatal.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale>
#include <streambuf>
#include <type_traits>

namespace logging {

namespace {

std::atomic<LogMessageHandlerFunction> g_handler{nullptr};
std::atomic<FatalLineTakenFunction> g_fatal_taken{nullptr};
std::atomic<LogSeverity> g_min_level{LOG_INFO};
std::atomic<size_t> g_line_room{0};

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

namespace internal {

// The put area of a line's stream is the free part of one string, which
// doubles when the line outgrows it; the finished line is that string.
class LineBuffer final : public std::streambuf {
 public:
  // Starts a line behind |room| bytes.
  void Start(size_t room) {
    // A very long line keeps no big buffer alive on the thread.
    if (text_.capacity() > kMaxKeptCapacity)
      std::string().swap(text_);
    text_.resize(std::max(text_.capacity(), room + kMinFreeBytes));
    setp(&text_[0], &text_[0] + text_.size());
    Advance(room);
  }

  // Ends the line: the room, then everything streamed since Start().
  std::string& Finish() {
    text_.resize(static_cast<size_t>(pptr() - pbase()));
    setp(nullptr, nullptr);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    Grow(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    const size_t count = static_cast<size_t>(size);
    if (static_cast<size_t>(epptr() - pptr()) < count)
      Grow(count);
    memcpy(pptr(), data, count);
    Advance(count);
    return size;
  }

 private:
  static constexpr size_t kMaxKeptCapacity = 16 * 1024;
  static constexpr size_t kMinFreeBytes = 256;

  // Makes room for |count| more bytes behind the put position.
  void Grow(size_t count) {
    const size_t used = static_cast<size_t>(pptr() - pbase());
    text_.resize(std::max(text_.size() * 2, used + count));
    setp(&text_[0], &text_[0] + text_.size());
    Advance(used);
  }

  void Advance(size_t count) {
    while (count > static_cast<size_t>(INT_MAX)) {
      pbump(INT_MAX);
      count -= INT_MAX;
    }
    pbump(static_cast<int>(count));
  }

  std::string text_;
};

// Formats integers in plain decimal without the general path's per-number
// locale work, which costs more than the rest of a typical line together.
// Anything else (another base, a sign, a field width) takes that path.
class DecimalNumPut final : public std::num_put<char> {
 public:
  // Owned by the locale it is put into.
  DecimalNumPut() : std::num_put<char>(0) {}

 protected:
  using std::num_put<char>::do_put;

  iter_type do_put(iter_type out, std::ios_base& io, char_type fill, long v) const override {
    return IsPlainDecimal(io) ? Write(out, v) : std::num_put<char>::do_put(out, io, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& io, char_type fill,
                   unsigned long v) const override {
    return IsPlainDecimal(io) ? Write(out, v) : std::num_put<char>::do_put(out, io, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& io, char_type fill, long long v) const override {
    return IsPlainDecimal(io) ? Write(out, v) : std::num_put<char>::do_put(out, io, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& io, char_type fill,
                   unsigned long long v) const override {
    return IsPlainDecimal(io) ? Write(out, v) : std::num_put<char>::do_put(out, io, fill, v);
  }

 private:
  static bool IsPlainDecimal(const std::ios_base& io) {
    const std::ios_base::fmtflags base = io.flags() & std::ios_base::basefield;
    return (base == std::ios_base::dec || base == 0) && !(io.flags() & std::ios_base::showpos) &&
           io.width() == 0;
  }

  template <typename T>
  static iter_type Write(iter_type out, T v) {
    using Unsigned = std::make_unsigned_t<T>;
    char digits[24];
    char* const end = digits + sizeof(digits);
    char* first = end;
    // Two digits per step, from the back.
    Unsigned rest = v < 0 ? Unsigned(0) - static_cast<Unsigned>(v) : static_cast<Unsigned>(v);
    while (rest >= 100) {
      first -= 2;
      std::memcpy(first, &kDigitPairs[2 * (rest % 100)], 2);
      rest /= 100;
    }
    if (rest >= 10) {
      first -= 2;
      std::memcpy(first, &kDigitPairs[2 * rest], 2);
    } else {
      *--first = static_cast<char>('0' + rest);
    }
    if (v < 0)
      *--first = '-';
    return std::copy(static_cast<const char*>(first), static_cast<const char*>(end), out);
  }

  static constexpr char kDigitPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940"
      "4142434445464748495051525354555657585960616263646566676869707172737475767778798081"
      "828384858687888990919293949596979899";
};

// The stream of one line, reused line after line by one thread.
class LineStream final {
 public:
  LineStream() : stream_(&buffer_) {
    // Digit grouping is the general path's job.
    const std::locale global;
    if (std::use_facet<std::numpunct<char>>(global).grouping().empty())
      stream_.imbue(std::locale(global, new DecimalNumPut()));
  }
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  std::ostream& stream() { return stream_; }
  size_t room() const { return room_; }
  std::string& Finish() { return buffer_.Finish(); }

  // Back to the state of a new stream behind |room| bytes, so that nothing
  // of the last line (text, std::hex, width, fill, a failed state) carries
  // over.
  void Reset(size_t room) {
    room_ = room;
    buffer_.Start(room);
    stream_.clear();
    stream_.flags(std::ios_base::skipws | std::ios_base::dec);
    stream_.width(0);
    stream_.precision(6);
    stream_.fill(' ');
  }

 private:
  LineBuffer buffer_;
  std::ostream stream_;
  size_t room_ = 0;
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
      own.line.Reset(g_line_room.load(std::memory_order_relaxed));
      return &own.line;
    }
  }
  // A line built while another is (a nested LOG), or at thread exit.
  internal::LineStream* line = new internal::LineStream();
  line->Reset(g_line_room.load(std::memory_order_relaxed));
  return line;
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

void SetFatalLineTakenFunction(FatalLineTakenFunction function) {
  g_fatal_taken.store(function);
}

void SetLogLineRoom(size_t bytes) {
  g_line_room.store(bytes, std::memory_order_relaxed);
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
  std::string& text = line_stream_->Finish();
  const size_t message_start = line_stream_->room();
  LogMessageHandlerFunction handler = g_handler.load();
  LogLine log_line{text, message_start};
  bool handled = handler && handler(severity_, file_, line_, log_line);
  if (!handled) {
    std::fprintf(stderr, "[%s:%s(%d)] %.*s\n", LogSeverityName(severity_),
                 BaseName(file_), line_, static_cast<int>(text.size() - message_start),
                 text.data() + message_start);
  }
  if (severity_ >= LOG_FATAL) {
    const FatalLineTakenFunction taken = g_fatal_taken.load();
    if (!(handled && taken && taken())) {
      std::fflush(nullptr);
      std::abort();
    }
  }
  ReleaseLineStream(line_stream_);
}

}  // namespace logging
