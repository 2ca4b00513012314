#include "base/strings/splite_string.h"

namespace base {

namespace {

template <typename Str>
std::vector<Str> SplitAtChar(const Str& text, typename Str::value_type separator) {
  std::vector<Str> chunks;
  Str chunk;
  for (const auto c : text) {
    if (c != separator) {
      chunk.push_back(c);
    } else if (!chunk.empty()) {
      chunks.push_back(chunk);
      chunk.clear();
    }
  }
  if (!chunk.empty())
    chunks.push_back(chunk);
  return chunks;
}

template <typename Str>
std::vector<Str> SplitAtString(const Str& text, const Str& separator) {
  std::vector<Str> chunks;
  if (text.empty() || separator.empty())
    return chunks;
  size_t start = 0;
  for (size_t found = text.find(separator); found != Str::npos;
       found = text.find(separator, start)) {
    chunks.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  if (start < text.size())
    chunks.push_back(text.substr(start));
  return chunks;
}

}  // namespace

std::vector<std::string> SpliteString(const std::string& text, char separator) {
  return SplitAtChar(text, separator);
}

std::vector<std::wstring> SpliteString(const std::wstring& text, wchar_t separator) {
  return SplitAtChar(text, separator);
}

std::vector<std::string> SpliteString(const std::string& text, const std::string& separator) {
  return SplitAtString(text, separator);
}

std::vector<std::wstring> SpliteString(const std::wstring& text,
                                       const std::wstring& separator) {
  return SplitAtString(text, separator);
}

}  // namespace base
