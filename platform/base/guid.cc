/*
 * Formats 128 random bits as a GUID, and checks such text by length, hyphen positions and
 * hexadecimal digits, without looking at the version or variant.
 */
#include "base/guid.h"

#include <stdint.h>
#include <stdio.h>

#include "base/rand_util.h"

namespace base {

namespace {

bool IsValidGUIDInternal(const std::string& guid, bool strict) {
  const size_t kGUIDLength = 36;
  if (guid.length() != kGUIDLength)
    return false;
  for (size_t i = 0; i < guid.length(); ++i) {
    const char c = guid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return false;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    // Upper-case digits pass unless |strict| is set: 'A' is good for IsValidGUID() and refused by
    // IsValidGUIDOutputString().
    if (!(digit || lower || (!strict && upper)))
      return false;
  }
  return true;
}

}  // namespace

std::string GenerateGUID() {
  uint64_t sixteen_bytes[2];
  RandBytes(sixteen_bytes, sizeof(sixteen_bytes));

  // Version 4 in the third group's first digit; variant bits 10 in the
  // fourth group's first digit (RFC 4122, section 4.4).
  sixteen_bytes[0] &= 0xffffffffffff0fffULL;
  // The mask clears the digit before the OR sets it: a third group of 1a6b becomes 0a6b, then
  // 4a6b.
  sixteen_bytes[0] |= 0x0000000000004000ULL;
  sixteen_bytes[1] &= 0x3fffffffffffffffULL;
  // The top two bits become 10, so the fourth group starts with 8, 9, a or b: f123 gives 3123,
  // then b123.
  sixteen_bytes[1] |= 0x8000000000000000ULL;

  // Room for the 36 characters and the closing NUL.
  char buffer[40];
  snprintf(buffer, sizeof(buffer), "%08x-%04x-%04x-%04x-%012llx",
           static_cast<unsigned int>(sixteen_bytes[0] >> 32),
           static_cast<unsigned int>((sixteen_bytes[0] >> 16) & 0x0000ffff),
           static_cast<unsigned int>(sixteen_bytes[0] & 0x0000ffff),
           static_cast<unsigned int>(sixteen_bytes[1] >> 48),
           static_cast<unsigned long long>(sixteen_bytes[1] &
                                           0x0000ffffffffffffULL));
  return std::string(buffer);
}

bool IsValidGUID(const std::string& guid) {
  return IsValidGUIDInternal(guid, false);
}

bool IsValidGUIDOutputString(const std::string& guid) {
  return IsValidGUIDInternal(guid, true);
}

}  // namespace base
