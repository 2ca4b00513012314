// Small text helpers: trimming, prefix and suffix tests, replacement,
// joining, ASCII case and encoding checks.
//
//   std::string name;
//   base::TrimWhitespaceASCII("  a b \n", base::TRIM_ALL, &name);   // "a b"
//   if (base::StartsWith(name, "http", base::CompareCase::INSENSITIVE_ASCII))
//   base::ReplaceSubstringsAfterOffset(&text, 0, "{host}", host);
//
// "Whitespace" is ASCII white space for 8-bit text and Unicode white space
// for UTF-16 text.

#ifndef BASE_STRINGS_STRING_UTIL_H_
#define BASE_STRINGS_STRING_UTIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

extern const char kWhitespaceASCII[];
extern const char16 kWhitespaceUTF16[];

enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

enum class CompareCase {
  SENSITIVE,
  INSENSITIVE_ASCII,
};

// Each returns the positions where something was removed.
TrimPositions TrimWhitespaceASCII(StringPiece input, TrimPositions positions,
                                  std::string* output);
TrimPositions TrimWhitespace(StringPiece16 input, TrimPositions positions,
                             string16* output);
// The views refer to |input|'s characters.
StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions);
StringPiece16 TrimWhitespace(StringPiece16 input, TrimPositions positions);

// Removes any of |trim_chars| from both ends; true when something was removed.
bool TrimString(StringPiece input, StringPiece trim_chars, std::string* output);
bool TrimString(StringPiece16 input, StringPiece16 trim_chars, string16* output);

bool StartsWith(StringPiece str, StringPiece prefix, CompareCase case_sensitivity);
bool StartsWith(StringPiece16 str, StringPiece16 prefix, CompareCase case_sensitivity);
bool EndsWith(StringPiece str, StringPiece suffix, CompareCase case_sensitivity);
bool EndsWith(StringPiece16 str, StringPiece16 suffix, CompareCase case_sensitivity);

// Only A-Z and a-z change.
std::string ToLowerASCII(StringPiece str);
std::string ToUpperASCII(StringPiece str);
string16 ToLowerASCII(StringPiece16 str);
bool EqualsCaseInsensitiveASCII(StringPiece a, StringPiece b);

// Replaces every occurrence of |find_this| at or after |start_offset|;
// replaced text is not searched again. An empty |find_this| replaces nothing.
void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset,
                                  StringPiece find_this, StringPiece replace_with);
void ReplaceSubstringsAfterOffset(string16* str, size_t start_offset,
                                  StringPiece16 find_this, StringPiece16 replace_with);
// Replaces only the first occurrence at or after |start_offset|.
void ReplaceFirstSubstringAfterOffset(std::string* str, size_t start_offset,
                                      StringPiece find_this, StringPiece replace_with);
void ReplaceFirstSubstringAfterOffset(string16* str, size_t start_offset,
                                      StringPiece16 find_this, StringPiece16 replace_with);

std::string JoinString(const std::vector<std::string>& parts, StringPiece separator);
string16 JoinString(const std::vector<string16>& parts, StringPiece16 separator);

bool IsStringASCII(StringPiece str);
bool IsStringASCII(StringPiece16 str);
// Well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsStringUTF8(StringPiece str);

}  // namespace base

#endif  // BASE_STRINGS_STRING_UTIL_H_
