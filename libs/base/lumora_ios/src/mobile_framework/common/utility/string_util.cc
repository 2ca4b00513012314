/*
 * Scans the bytes once, then returns the text unchanged or encodes all of it.
 */
#include "common/utility/string_util.h"

#include <algorithm>

#include "base/base64.h"

std::string Base64IfNotAscii(const std::string& text) {
  // Without the cast, a signed char holding 0x80 would compare as -128 and count as ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
  return ascii ? text : base::Base64Encode(text);
}
