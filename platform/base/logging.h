// Minimal logging for the base library.
//
// The program's own logging (line prefix, log files, scrambled records)
// belongs to the client runtime and installs itself with
// SetLogMessageHandler(). Until a handler is installed, lines of WARNING and
// above go to standard error.
//
//   LOG(WARNING) << "cannot open " << path.value();
//   CHECK(ptr) << "no delegate";      // FATAL when false
//   DCHECK(CalledOnValidThread());    // only in debug builds
//
// FATAL lines end the process after the handler has seen them.

#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <sstream>
#include <string>

namespace logging {

using LogSeverity = int;
constexpr LogSeverity LOG_INFO = 0;
constexpr LogSeverity LOG_WARNING = 1;
constexpr LogSeverity LOG_ERROR = 2;
constexpr LogSeverity LOG_FATAL = 3;

// Receives every finished line. |message| is the streamed text without a
// trailing newline. Returning true means the line was fully handled.
using LogMessageHandlerFunction = bool (*)(LogSeverity severity,
                                           const char* file,
                                           int line,
                                           const std::string& message);

void SetLogMessageHandler(LogMessageHandlerFunction handler);
LogMessageHandlerFunction GetLogMessageHandler();

// Lines below this severity are dropped before they are formatted.
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();

// "INFO", "WARNING", "ERROR" or "FATAL".
const char* LogSeverityName(LogSeverity severity);

class LogMessage final {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // For CHECK: the message starts with "Check failed: <condition>. ".
  LogMessage(const char* file, int line, const char* condition);
  ~LogMessage();

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// A stream that is never written to, for lines compiled out.
std::ostream& SwallowStream();

// Swallows the stream of a line that is not written.
class LogMessageVoidify final {
 public:
  void operator&(std::ostream&) {}
};

}  // namespace logging

#define LOG_IS_ON(severity) \
  (::logging::LOG_##severity >= ::logging::GetMinLogLevel())

#define LOG(severity)                                    \
  !LOG_IS_ON(severity)                                   \
      ? (void)0                                          \
      : ::logging::LogMessageVoidify() &                 \
            ::logging::LogMessage(__FILE__, __LINE__,    \
                                  ::logging::LOG_##severity) \
                .stream()

#define LOG_IF(severity, condition) \
  !((condition) && LOG_IS_ON(severity)) \
      ? (void)0                         \
      : ::logging::LogMessageVoidify() & \
            ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()

#define CHECK(condition)                                                   \
  (condition) ? (void)0                                                    \
              : ::logging::LogMessageVoidify() &                           \
                    ::logging::LogMessage(__FILE__, __LINE__, #condition)  \
                        .stream()

#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))

#ifndef NDEBUG
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CHECK(condition)
#else
#define DCHECK_IS_ON() 0
// Compiled but never evaluated, so release builds still type-check the
// condition and the streamed message.
#define DCHECK(condition)                                          \
  true ? (void)0                                                   \
       : ::logging::LogMessageVoidify() & ::logging::SwallowStream() \
                                              << !(condition)
#endif

#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DCHECK_LT(a, b) DCHECK((a) < (b))
#define DCHECK_LE(a, b) DCHECK((a) <= (b))
#define DCHECK_GT(a, b) DCHECK((a) > (b))
#define DCHECK_GE(a, b) DCHECK((a) >= (b))

#define NOTREACHED() DCHECK(false)

#endif  // BASE_LOGGING_H_
