/*
 * Records a stack as raw addresses in a fixed array and turns them into text only on request.
 * Construction caps the frames at kMaxTraces; symbol lookup and demangling happen in
 * OutputToStream, which Print reaches through ToString.
 */
#include "base/debug/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>

namespace base {
namespace debug {

namespace {

// backtrace_symbols gives "module(mangled+0x1f) [0xaddr]"; the mangled
// name is replaced by its readable form when it demangles.
std::string Demangle(const char* symbol) {
  std::string line(symbol);
  size_t open = line.find('(');
  // In "libx.so(_Z1fv+0x1f)" open is 7 and plus is 13, so the 5 characters between them are the
  // mangled name. A frame without a name, "(+0x1f)", has plus right after open and is returned
  // unchanged.
  size_t plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1)
    return line;
  std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled =
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !demangled)
    return line;
  line.replace(open + 1, plus - open - 1, demangled);
  // __cxa_demangle allocates its result with malloc and leaves it to the caller.
  free(demangled);
  return line;
}

}  // namespace

StackTrace::StackTrace() : StackTrace(kMaxTraces) {}

StackTrace::StackTrace(size_t count) {
  count = std::min(count, kMaxTraces);
  int captured = backtrace(trace_, static_cast<int>(count));
  count_ = captured > 0 ? static_cast<size_t>(captured) : 0;
}

StackTrace::StackTrace(const void* const* trace, size_t count) {
  count_ = std::min(count, kMaxTraces);
  for (size_t i = 0; i < count_; ++i)
    trace_[i] = const_cast<void*>(trace[i]);
}

const void* const* StackTrace::Addresses(size_t* count) const {
  *count = count_;
  return count_ ? trace_ : nullptr;
}

void StackTrace::Print() const {
  std::string text = ToString();
  fputs(text.c_str(), stderr);
}

void StackTrace::OutputToStream(std::ostream* os) const {
  char** symbols = backtrace_symbols(trace_, static_cast<int>(count_));
  for (size_t i = 0; i < count_; ++i) {
    *os << "\t#" << i << " ";
    // backtrace_symbols returns null when it cannot allocate; the bare addresses are printed then.
    if (symbols)
      *os << Demangle(symbols[i]);
    else
      *os << trace_[i];
    *os << "\n";
  }
  // The strings share one block with the pointer array, so a single free releases them all.
  free(symbols);
}

std::string StackTrace::ToString() const {
  std::ostringstream stream;
  OutputToStream(&stream);
  return stream.str();
}

}  // namespace debug
}  // namespace base
