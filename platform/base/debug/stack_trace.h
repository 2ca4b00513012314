// StackTrace captures the calling thread's stack for fatal log lines and
// crash reports.
//
//   base::debug::StackTrace trace;        // captured here
//   LOG(ERROR) << "unexpected state\n" << trace.ToString();
//
// Symbols come from the dynamic symbol table, so functions of the
// executable itself show only when it is linked with -rdynamic; addresses
// are always printed.

#ifndef BASE_DEBUG_STACK_TRACE_H_
#define BASE_DEBUG_STACK_TRACE_H_

#include <stddef.h>

#include <iosfwd>
#include <string>

namespace base {
namespace debug {

class StackTrace final {
 public:
  // Captures the current stack.
  StackTrace();
  // Captures at most |count| frames.
  explicit StackTrace(size_t count);
  // Takes frames captured elsewhere.
  StackTrace(const void* const* trace, size_t count);

  // The frames, innermost first.
  const void* const* Addresses(size_t* count) const;

  // Writes one line per frame to standard error.
  void Print() const;
  void OutputToStream(std::ostream* os) const;
  std::string ToString() const;

 private:
  static constexpr size_t kMaxTraces = 62;

  void* trace_[kMaxTraces];
  size_t count_;
};

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_STACK_TRACE_H_
