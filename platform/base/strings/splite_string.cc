#include "base/strings/splite_string.h"

namespace base {

namespace {

template <typename Str>
std::vector<Str> SplitAtChar(const Str& text, typename Str::value_type separator) {
  std::vector<Str> pieces;
  Str piece;
  for (const auto c : text) {
    if (c != separator) {
      piece.push_back(c);
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty())
    pieces.push_back(piece);
  return pieces;
}

template <typename Str>
std::vector<Str> SplitAtString(const Str& text, const Str& separator) {
  std::vector<Str> pieces;
  if (text.empty() || separator.empty())
    return pieces;
  size_t start = 0;
  for (size_t found = text.find(separator); found != Str::npos;
       found = text.find(separator, start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  if (start < text.size())
    pieces.push_back(text.substr(start));
  return pieces;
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
