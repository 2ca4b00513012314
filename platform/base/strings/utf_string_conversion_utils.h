// Single-character steps of the UTF-8 and UTF-16 conversions, for code that
// walks text itself (the JSON writer, validity checks).
//
//   size_t i = 0;
//   uint32_t code_point;
//   while (i < text.size()) {
//     if (!base::ReadUTF8Character(text.data(), text.size(), &i, &code_point))
//       code_point = base::kUnicodeReplacementCharacter;
//     ...
//   }

#ifndef BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/strings/string16.h"

namespace base {

constexpr uint32_t kUnicodeReplacementCharacter = 0xFFFD;

// Reads the character at |*index| and moves |*index| past it. A malformed
// sequence (overlong form, surrogate, value above U+10FFFF, cut short)
// returns false; |*index| then stands after its longest valid prefix, always
// at least one unit further, so that a loop makes progress and replaces each
// malformed piece by one replacement character.
bool ReadUTF8Character(const char* src, size_t src_len, size_t* index,
                       uint32_t* code_point);
bool ReadUTF16Character(const char16* src, size_t src_len, size_t* index,
                        uint32_t* code_point);

// Appends a valid code point (not a surrogate, at most U+10FFFF).
void WriteUTF8Character(uint32_t code_point, std::string* output);
void WriteUTF16Character(uint32_t code_point, string16* output);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSION_UTILS_H_
