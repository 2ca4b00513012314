// printf-style formatting into std::string.
//
//   std::string name = base::StringPrintf("%04d%02d%02d.log", y, m, d);
//   base::StringAppendF(&line, " (%d)", code);
//
// The format is checked by the compiler like printf's.

#ifndef BASE_STRINGS_STRINGPRINTF_H_
#define BASE_STRINGS_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

namespace base {

std::string StringPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Replaces |*dst| with the formatted text and returns it.
const std::string& SStringPrintf(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void StringAppendF(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void StringAppendV(std::string* dst, const char* format, va_list ap)
    __attribute__((format(printf, 2, 0)));

}  // namespace base

#endif  // BASE_STRINGS_STRINGPRINTF_H_
