/*
 * Decodes and encodes one character at a time in UTF-8 and UTF-16. The readers share |*index| with
 * the caller's loop and move it over what they consume; on failure they leave |*code_point|
 * unwritten. The writers append to the output and do no validation.
 */
#include "base/strings/utf_string_conversion_utils.h"

namespace base {

bool ReadUTF8Character(const char* src, size_t src_len, size_t* index,
                       uint32_t* code_point) {
  // Read without a bounds check: the caller ensures |*index| is below |src_len|.
  const unsigned char lead = static_cast<unsigned char>(src[*index]);
  ++*index;
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  // Allowed range of the first continuation byte; it excludes overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  int continuation_bytes;
  uint32_t value;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_bytes = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_bytes = 2;
    value = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_bytes = 3;
    value = lead & 0x07;
    // F0 90 begins U+10000, and F4 8F ends at U+10FFFF.
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return false;
  }
  for (int i = 0; i < continuation_bytes; ++i) {
    if (*index >= src_len)
      return false;
    const unsigned char byte = static_cast<unsigned char>(src[*index]);
    if (byte < low || byte > high)
      return false;  // The byte may start the next character: keep it.
    // The narrowed range applies to the second byte only.
    low = 0x80;
    high = 0xBF;
    // Each byte adds six bits: E4 BC 9A gives 0x4, then 0x13C, then 0x4F1A.
    value = (value << 6) | (byte & 0x3F);
    ++*index;
  }
  *code_point = value;
  return true;
}

bool ReadUTF16Character(const char16* src, size_t src_len, size_t* index,
                        uint32_t* code_point) {
  const uint32_t unit = src[*index];
  ++*index;
  if (unit < 0xD800 || unit > 0xDFFF) {
    *code_point = unit;
    return true;
  }
  if (unit > 0xDBFF || *index >= src_len)
    return false;  // A lone trailing surrogate, or a leading one at the end.
  const uint32_t trail = src[*index];
  // The unit that is not a trailing surrogate stays unread, so the next call decodes it by itself.
  if (trail < 0xDC00 || trail > 0xDFFF)
    return false;
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  ++*index;
  *code_point = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
  return true;
}

void WriteUTF8Character(uint32_t code_point, std::string* output) {
  if (code_point < 0x80) {
    output->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    output->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    output->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    // U+1F600 becomes F0 9F 98 80.
    output->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

void WriteUTF16Character(uint32_t code_point, string16* output) {
  if (code_point < 0x10000) {
    output->push_back(static_cast<char16>(code_point));
  } else {
    // The remaining 20 bits split into two halves of ten: 0x1F600 leaves 0xF600, which gives D83D
    // and DE00.
    code_point -= 0x10000;
    output->push_back(static_cast<char16>(0xD800 + (code_point >> 10)));
    output->push_back(static_cast<char16>(0xDC00 + (code_point & 0x3FF)));
  }
}

}  // namespace base
