// Splitting a string at a separator, in the two flavours callers rely on:
//
//   SpliteString("a,,b,", ',')                  -> {"a", "b"}
//   SpliteString("a,,b,", std::string(","))     -> {"a", "", "b"}
//
// A character separator drops every empty chunk. A string separator keeps
// empty chunks at the start and between separators and drops only an empty
// last chunk; an empty input or an empty separator gives no chunk.
//
// Threading: any thread.

#ifndef BASE_STRINGS_SPLITE_STRING_H_
#define BASE_STRINGS_SPLITE_STRING_H_

#include <string>
#include <vector>

namespace base {

std::vector<std::string> SpliteString(const std::string& text, char separator);
std::vector<std::wstring> SpliteString(const std::wstring& text, wchar_t separator);
std::vector<std::string> SpliteString(const std::string& text, const std::string& separator);
std::vector<std::wstring> SpliteString(const std::wstring& text, const std::wstring& separator);

}  // namespace base

#endif  // BASE_STRINGS_SPLITE_STRING_H_
