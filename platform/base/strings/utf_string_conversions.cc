/*
 * Converts whole strings between UTF-8 and UTF-16 by looping over the single-character readers and
 * writers. The StringPiece forms wrap the pointer forms and drop their verdict on the input. The
 * ASCII pair skips decoding and copies unit by unit.
 */
#include "base/strings/utf_string_conversions.h"

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversion_utils.h"

namespace base {

bool UTF8ToUTF16(const char* src, size_t src_len, string16* output) {
  output->clear();
  // Enough for the whole result: no input byte yields more than one unit.
  output->reserve(src_len);
  bool well_formed = true;
  size_t index = 0;
  while (index < src_len) {
    uint32_t code_point;
    // A failed read has still advanced |index|, so the loop always ends.
    if (!ReadUTF8Character(src, src_len, &index, &code_point)) {
      code_point = kUnicodeReplacementCharacter;
      well_formed = false;
    }
    WriteUTF16Character(code_point, output);
  }
  return well_formed;
}

string16 UTF8ToUTF16(StringPiece utf8) {
  string16 result;
  UTF8ToUTF16(utf8.data(), utf8.size(), &result);
  return result;
}

bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output) {
  output->clear();
  // Only a starting size, as one unit can need three bytes.
  output->reserve(src_len);
  bool well_formed = true;
  size_t index = 0;
  while (index < src_len) {
    uint32_t code_point;
    if (!ReadUTF16Character(src, src_len, &index, &code_point)) {
      code_point = kUnicodeReplacementCharacter;
      well_formed = false;
    }
    WriteUTF8Character(code_point, output);
  }
  return well_formed;
}

std::string UTF16ToUTF8(StringPiece16 utf16) {
  std::string result;
  UTF16ToUTF8(utf16.data(), utf16.size(), &result);
  return result;
}

string16 ASCIIToUTF16(StringPiece ascii) {
  DCHECK(IsStringASCII(ascii)) << ascii;
  return string16(ascii.begin(), ascii.end());
}

std::string UTF16ToASCII(StringPiece16 utf16) {
  // The cast below keeps just the low byte, which is lossless only for ASCII.
  DCHECK(IsStringASCII(utf16));
  std::string result;
  result.reserve(utf16.size());
  for (char16 c : utf16)
    result.push_back(static_cast<char>(c));
  return result;
}

}  // namespace base
