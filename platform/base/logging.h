// Minimal logging for the base library.
//
// The program's own logging (line prefix, log files, scrambled records)
// belongs to the client runtime and installs itself with
// SetLogMessageHandler() as the process starts. Without a handler, lines of
// the minimum level (initially INFO) and above go to standard error.
//
//   LOG(WARNING) << "cannot open " << path.value();
//   CHECK(ptr) << "no delegate";      // FATAL when false
//   CHECK_EQ(count, 2u);              // "Check failed: count == 2u (3 vs. 2)"
//   DCHECK(CalledOnValidThread());    // only in debug builds
//
// FATAL lines end the process after the handler has seen them.
//
// A line is built in a stream that each thread reuses, so that logging costs
// no stream construction or allocation per line, and the handler finishes
// the line in the same buffer; a line logged while another is being built
// on the same thread (from an operator<< or from the handler) gets a stream
// of its own.

#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace logging {

using LogSeverity = int;
constexpr LogSeverity LOG_INFO = 0;
constexpr LogSeverity LOG_WARNING = 1;
constexpr LogSeverity LOG_ERROR = 2;
constexpr LogSeverity LOG_FATAL = 3;

// A finished line in the buffer of the thread that logged it: the message
// (the streamed text, without a trailing newline) fills |text| from
// |message_start| on; the bytes before it are the room asked for with
// SetLogLineRoom(), which a handler may fill. A handler may change |text|
// in place (it is reused for the thread's next line), and then returns
// true.
struct LogLine {
  std::string& text;
  size_t message_start;

  std::string message() const { return text.substr(message_start); }
};

// Receives every finished line. Returning true means the line was fully
// handled.
using LogMessageHandlerFunction = bool (*)(LogSeverity severity,
                                           const char* file,
                                           int line,
                                           LogLine& log_line);

void SetLogMessageHandler(LogMessageHandlerFunction handler);
LogMessageHandlerFunction GetLogMessageHandler();

// Bytes kept free in front of each line's message, so that a handler can
// put its own prefix there without moving the message (0 until set).
void SetLogLineRoom(size_t bytes);

// Lines below this severity are dropped before they are formatted.
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();

// "INFO", "WARNING", "ERROR" or "FATAL".
const char* LogSeverityName(LogSeverity severity);

namespace internal {
class LineStream;
}  // namespace internal

class LogMessage final {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // For CHECK: the message starts with "Check failed: <condition>. ".
  LogMessage(const char* file, int line, const char* condition);
  // For the comparison checks: the message starts with "Check failed: "
  // and |result| (see MakeCheckOpString), which the message deletes.
  LogMessage(const char* file, int line, std::string* result);
  LogMessage(const char* file, int line, LogSeverity severity, std::string* result);
  ~LogMessage();

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return *stream_; }

 private:
  void StartCheckFailed(std::string* result);

  const char* file_;
  int line_;
  LogSeverity severity_;
  internal::LineStream* const line_stream_;
  std::ostream* const stream_;
};

// A stream that is never written to, for lines compiled out.
std::ostream& SwallowStream();

// Swallows the stream of a line that is not written.
class LogMessageVoidify final {
 public:
  void operator&(std::ostream&) {}
};

// How a comparison check prints one of its values: as streamed, enums as
// their number, a null pointer (of any type) as "nullptr", and
// "(unprintable)" for a type that has no operator<<.
namespace internal {

template <typename T, typename = void>
struct IsStreamable : std::false_type {};
template <typename T>
struct IsStreamable<T, decltype(void(std::declval<std::ostream&>() << std::declval<const T&>()))>
    : std::true_type {};

}  // namespace internal

template <typename T>
void MakeCheckOpValueString(std::ostream* os, const T& v) {
  if constexpr (std::is_pointer<T>::value) {
    // Also keeps a null C string from reaching the stream.
    if (v == nullptr) {
      (*os) << "nullptr";
      return;
    }
  }
  if constexpr (internal::IsStreamable<T>::value) {
    (*os) << v;
  } else if constexpr (std::is_enum<T>::value) {
    (*os) << static_cast<typename std::underlying_type<T>::type>(v);
  } else {
    (*os) << "(unprintable)";
  }
}
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t);

// "<names> (<v1> vs. <v2>)", built only when a check has failed.
template <typename T1, typename T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2, const char* names) {
  std::ostringstream ss;
  ss << names << " (";
  MakeCheckOpValueString(&ss, v1);
  ss << " vs. ";
  MakeCheckOpValueString(&ss, v2);
  ss << ")";
  return new std::string(ss.str());
}

// Holds the failure text of a comparison; converts to true when the
// comparison held.
class CheckOpResult final {
 public:
  // Implicit, so that the macro can initialise it from the text.
  CheckOpResult(std::string* message) : message_(message) {}
  explicit operator bool() const { return message_ == nullptr; }
  std::string* message() const { return message_; }

 private:
  std::string* message_;
};

// The failure text of a comparison, or null when it holds. Each value is
// evaluated once, by the macro.
#define LUMORA_DEFINE_CHECK_OP_IMPL(name, op)                                       \
  template <typename T1, typename T2>                                                \
  inline std::string* Check##name##Impl(const T1& v1, const T2& v2, const char* names) { \
    if (v1 op v2)                                                                    \
      return nullptr;                                                                \
    return MakeCheckOpString(v1, v2, names);                                         \
  }
LUMORA_DEFINE_CHECK_OP_IMPL(EQ, ==)
LUMORA_DEFINE_CHECK_OP_IMPL(NE, !=)
LUMORA_DEFINE_CHECK_OP_IMPL(LE, <=)
LUMORA_DEFINE_CHECK_OP_IMPL(LT, <)
LUMORA_DEFINE_CHECK_OP_IMPL(GE, >=)
LUMORA_DEFINE_CHECK_OP_IMPL(GT, >)
#undef LUMORA_DEFINE_CHECK_OP_IMPL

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

// The failure text travels in a CheckOpResult so that the macro can be a
// statement with its own "else": a following "else" of the caller binds to
// the caller's "if", and the switch keeps compilers from calling that
// ambiguous.
#define CHECK_OP(name, op, val1, val2)                                               \
  switch (0)                                                                         \
  case 0:                                                                            \
  default:                                                                           \
    if (::logging::CheckOpResult _check_op_result =                                  \
            ::logging::Check##name##Impl((val1), (val2), #val1 " " #op " " #val2)) { \
    } else                                                                           \
      ::logging::LogMessageVoidify() &                                               \
          ::logging::LogMessage(__FILE__, __LINE__, _check_op_result.message()).stream()

#define CHECK_EQ(a, b) CHECK_OP(EQ, ==, a, b)
#define CHECK_NE(a, b) CHECK_OP(NE, !=, a, b)
#define CHECK_LT(a, b) CHECK_OP(LT, <, a, b)
#define CHECK_LE(a, b) CHECK_OP(LE, <=, a, b)
#define CHECK_GT(a, b) CHECK_OP(GT, >, a, b)
#define CHECK_GE(a, b) CHECK_OP(GE, >=, a, b)

#ifndef NDEBUG
#define DCHECK_IS_ON() 1
#define DCHECK(condition) CHECK(condition)
#define DCHECK_EQ(a, b) CHECK_EQ(a, b)
#define DCHECK_NE(a, b) CHECK_NE(a, b)
#define DCHECK_LT(a, b) CHECK_LT(a, b)
#define DCHECK_LE(a, b) CHECK_LE(a, b)
#define DCHECK_GT(a, b) CHECK_GT(a, b)
#define DCHECK_GE(a, b) CHECK_GE(a, b)
#else
#define DCHECK_IS_ON() 0
// Compiled but never evaluated, so release builds still type-check the
// condition and the streamed message.
#define DCHECK(condition)                                          \
  true ? (void)0                                                   \
       : ::logging::LogMessageVoidify() & ::logging::SwallowStream() \
                                              << !(condition)
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))
#define DCHECK_LT(a, b) DCHECK((a) < (b))
#define DCHECK_LE(a, b) DCHECK((a) <= (b))
#define DCHECK_GT(a, b) DCHECK((a) > (b))
#define DCHECK_GE(a, b) DCHECK((a) >= (b))
#endif

#define NOTREACHED() DCHECK(false)

#endif  // BASE_LOGGING_H_
