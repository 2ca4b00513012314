#include "base/strings/string_util.h"

#include <algorithm>

#include "base/strings/utf_string_conversion_utils.h"

namespace base {

const char kWhitespaceASCII[] = " \t\n\v\f\r";

// The characters of Unicode's White_Space property.
const char16 kWhitespaceUTF16[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0,
    0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
    0x3000, 0};

namespace {

template <typename Char>
Char ToLowerASCIIChar(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <typename Char>
Char ToUpperASCIIChar(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char>
bool EqualsIgnoringASCIICase(std::basic_string_view<Char> a,
                             std::basic_string_view<Char> b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCIIChar(a[i]) != ToLowerASCIIChar(b[i]))
      return false;
  }
  return true;
}

template <typename Char>
TrimPositions TrimView(std::basic_string_view<Char> input,
                       std::basic_string_view<Char> trim_chars,
                       TrimPositions positions,
                       std::basic_string_view<Char>* output) {
  if (positions != TRIM_NONE &&
      input.find_first_not_of(trim_chars) == std::basic_string_view<Char>::npos) {
    // Nothing but trimmed characters: all of it goes, from every side asked.
    *output = input.substr(0, 0);
    return input.empty() ? TRIM_NONE : positions;
  }
  size_t begin = 0;
  size_t end = input.size();
  if (positions & TRIM_LEADING)
    begin = input.find_first_not_of(trim_chars);
  if (positions & TRIM_TRAILING)
    end = input.find_last_not_of(trim_chars) + 1;
  *output = input.substr(begin, end - begin);
  int removed = TRIM_NONE;
  if (begin > 0)
    removed |= TRIM_LEADING;
  if (end < input.size())
    removed |= TRIM_TRAILING;
  return static_cast<TrimPositions>(removed);
}

template <typename Char>
bool StartsWithT(std::basic_string_view<Char> str,
                 std::basic_string_view<Char> prefix, CompareCase cs) {
  if (prefix.size() > str.size())
    return false;
  str = str.substr(0, prefix.size());
  return cs == CompareCase::SENSITIVE ? str == prefix
                                      : EqualsIgnoringASCIICase(str, prefix);
}

template <typename Char>
bool EndsWithT(std::basic_string_view<Char> str,
               std::basic_string_view<Char> suffix, CompareCase cs) {
  if (suffix.size() > str.size())
    return false;
  str = str.substr(str.size() - suffix.size());
  return cs == CompareCase::SENSITIVE ? str == suffix
                                      : EqualsIgnoringASCIICase(str, suffix);
}

template <typename Char>
void ReplaceAfterOffset(std::basic_string<Char>* str, size_t start_offset,
                        std::basic_string_view<Char> find_this,
                        std::basic_string_view<Char> replace_with,
                        bool replace_all) {
  if (find_this.empty())
    return;
  size_t pos = start_offset;
  while ((pos = str->find(find_this.data(), pos, find_this.size())) !=
         std::basic_string<Char>::npos) {
    str->replace(pos, find_this.size(), replace_with.data(), replace_with.size());
    pos += replace_with.size();
    if (!replace_all)
      break;
  }
}

template <typename Char>
std::basic_string<Char> JoinT(const std::vector<std::basic_string<Char>>& parts,
                              std::basic_string_view<Char> separator) {
  std::basic_string<Char> result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      result.append(separator.data(), separator.size());
    result.append(parts[i]);
  }
  return result;
}

}  // namespace

TrimPositions TrimWhitespaceASCII(StringPiece input, TrimPositions positions,
                                  std::string* output) {
  StringPiece trimmed;
  TrimPositions removed = TrimView(input, StringPiece(kWhitespaceASCII), positions, &trimmed);
  output->assign(trimmed.data(), trimmed.size());
  return removed;
}

TrimPositions TrimWhitespace(StringPiece16 input, TrimPositions positions,
                             string16* output) {
  StringPiece16 trimmed;
  TrimPositions removed = TrimView(input, StringPiece16(kWhitespaceUTF16), positions, &trimmed);
  output->assign(trimmed.data(), trimmed.size());
  return removed;
}

StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions) {
  StringPiece trimmed;
  TrimView(input, StringPiece(kWhitespaceASCII), positions, &trimmed);
  return trimmed;
}

StringPiece16 TrimWhitespace(StringPiece16 input, TrimPositions positions) {
  StringPiece16 trimmed;
  TrimView(input, StringPiece16(kWhitespaceUTF16), positions, &trimmed);
  return trimmed;
}

bool TrimString(StringPiece input, StringPiece trim_chars, std::string* output) {
  StringPiece trimmed;
  TrimPositions removed = TrimView(input, trim_chars, TRIM_ALL, &trimmed);
  output->assign(trimmed.data(), trimmed.size());
  return removed != TRIM_NONE;
}

bool TrimString(StringPiece16 input, StringPiece16 trim_chars, string16* output) {
  StringPiece16 trimmed;
  TrimPositions removed = TrimView(input, trim_chars, TRIM_ALL, &trimmed);
  output->assign(trimmed.data(), trimmed.size());
  return removed != TRIM_NONE;
}

bool StartsWith(StringPiece str, StringPiece prefix, CompareCase cs) {
  return StartsWithT(str, prefix, cs);
}
bool StartsWith(StringPiece16 str, StringPiece16 prefix, CompareCase cs) {
  return StartsWithT(str, prefix, cs);
}
bool EndsWith(StringPiece str, StringPiece suffix, CompareCase cs) {
  return EndsWithT(str, suffix, cs);
}
bool EndsWith(StringPiece16 str, StringPiece16 suffix, CompareCase cs) {
  return EndsWithT(str, suffix, cs);
}

std::string ToLowerASCII(StringPiece str) {
  std::string result(str);
  std::transform(result.begin(), result.end(), result.begin(), ToLowerASCIIChar<char>);
  return result;
}

std::string ToUpperASCII(StringPiece str) {
  std::string result(str);
  std::transform(result.begin(), result.end(), result.begin(), ToUpperASCIIChar<char>);
  return result;
}

string16 ToLowerASCII(StringPiece16 str) {
  string16 result(str);
  std::transform(result.begin(), result.end(), result.begin(), ToLowerASCIIChar<char16>);
  return result;
}

bool EqualsCaseInsensitiveASCII(StringPiece a, StringPiece b) {
  return EqualsIgnoringASCIICase(a, b);
}

void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset,
                                  StringPiece find_this, StringPiece replace_with) {
  ReplaceAfterOffset(str, start_offset, find_this, replace_with, true);
}
void ReplaceSubstringsAfterOffset(string16* str, size_t start_offset,
                                  StringPiece16 find_this, StringPiece16 replace_with) {
  ReplaceAfterOffset(str, start_offset, find_this, replace_with, true);
}
void ReplaceFirstSubstringAfterOffset(std::string* str, size_t start_offset,
                                      StringPiece find_this, StringPiece replace_with) {
  ReplaceAfterOffset(str, start_offset, find_this, replace_with, false);
}
void ReplaceFirstSubstringAfterOffset(string16* str, size_t start_offset,
                                      StringPiece16 find_this, StringPiece16 replace_with) {
  ReplaceAfterOffset(str, start_offset, find_this, replace_with, false);
}

std::string JoinString(const std::vector<std::string>& parts, StringPiece separator) {
  return JoinT(parts, separator);
}
string16 JoinString(const std::vector<string16>& parts, StringPiece16 separator) {
  return JoinT(parts, separator);
}

bool IsStringASCII(StringPiece str) {
  return std::all_of(str.begin(), str.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsStringASCII(StringPiece16 str) {
  return std::all_of(str.begin(), str.end(), [](char16 c) { return c < 0x80; });
}

bool IsStringUTF8(StringPiece str) {
  size_t index = 0;
  while (index < str.size()) {
    uint32_t code_point;
    if (!ReadUTF8Character(str.data(), str.size(), &index, &code_point))
      return false;
  }
  return true;
}

}  // namespace base
