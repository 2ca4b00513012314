// Conversions between UTF-8 (std::string) and UTF-16 (base::string16).
//
//   base::string16 wide = base::UTF8ToUTF16(name);
//   std::string narrow = base::UTF16ToUTF8(wide);
//
// Malformed input is not an error that stops the conversion: each malformed
// piece becomes U+FFFD. The forms that return bool report whether the input
// was well formed.

#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <cstddef>
#include <string>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

bool UTF8ToUTF16(const char* src, size_t src_len, string16* output);
string16 UTF8ToUTF16(StringPiece utf8);
bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output);
std::string UTF16ToUTF8(StringPiece16 utf16);

// For text known to be ASCII (checked in debug builds).
string16 ASCIIToUTF16(StringPiece ascii);
std::string UTF16ToASCII(StringPiece16 utf16);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
