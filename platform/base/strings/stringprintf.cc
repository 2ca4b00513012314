/*
 * Formats printf-style arguments into a std::string, with the variadic functions only opening and
 * closing the argument list around StringAppendV, which does the work.
 */
#include "base/strings/stringprintf.h"

#include <cstdio>
#include <vector>

namespace base {

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  // Most lines fit the stack buffer; longer ones are measured first.
  char stack_buffer[1024];
  va_list ap_copy;
  // vsnprintf uses up the list it is given, so each pass works on a copy.
  va_copy(ap_copy, ap);
  int needed = std::vsnprintf(stack_buffer, sizeof(stack_buffer), format, ap_copy);
  va_end(ap_copy);
  if (needed < 0)
    return;  // An encoding error in the format: append nothing.
  // The count excludes the terminator: 1023 characters still fit, 1024 do not.
  if (static_cast<size_t>(needed) < sizeof(stack_buffer)) {
    dst->append(stack_buffer, static_cast<size_t>(needed));
    return;
  }
  std::vector<char> heap_buffer(static_cast<size_t>(needed) + 1);
  va_copy(ap_copy, ap);
  int written = std::vsnprintf(heap_buffer.data(), heap_buffer.size(), format, ap_copy);
  va_end(ap_copy);
  if (written >= 0)
    dst->append(heap_buffer.data(), static_cast<size_t>(written));
}

std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Cleared before formatting, so no argument may point into |*dst|; a formatting error leaves it
  // empty.
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

}  // namespace base
