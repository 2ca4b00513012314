/*
 * Converts between picture pixels and ten-thousandths by clamping before it multiplies, and
 * accepts a web address only after checking its scheme, the first character of its host and then
 * each byte.
 */
#include "logic/voiptalk/meeting/room/share_doc_position.h"

#include <algorithm>

namespace meeting {

namespace {

// Only |text| is lowered, so |prefix| must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size())
      return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

}  // namespace

int ClampDocPosition(int64_t value) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(value, 0), kDocPositionScale));
}

int DocPositionFromPixel(int64_t pixel, int64_t extent) {
  if (extent <= 0)
    return 0;
  // Clamp first: pixel * 10000 must not overflow.
  const int64_t inside = std::min(std::max<int64_t>(pixel, 0), extent);
  // Pixel 50 of 200 gives 50 * 10000 / 200 = 2500.
  return ClampDocPosition(inside * kDocPositionScale / extent);
}

int64_t DocPixelFromPosition(int64_t value, int64_t extent) {
  if (extent <= 0)
    return 0;
  const int64_t position = ClampDocPosition(value);
  // extent * 10000 stays far below 2^63 for any picture size that fits
  // in 64 bits divided by 10000.
  if (extent > INT64_MAX / kDocPositionScale)
    return extent / kDocPositionScale * position;
  // Multiplying first keeps the fraction: 2500 of 150 pixels is 375000 / 10000 = 37, where
  // dividing first would give 0.
  return extent * position / kDocPositionScale;
}

bool IsWebPageUrl(const std::string& url) {
  size_t host_start = 0;
  if (StartsWithNoCase(url, "https://"))
    host_start = 8;
  else if (StartsWithNoCase(url, "http://"))
    host_start = 7;
  else
    return false;
  if (host_start >= url.size())
    return false;
  const char first = url[host_start];
  if (first == '/' || first == '\\' || first == '?' || first == '#' || first == ':')
    return false;
  for (char c : url) {
    // As a signed char, a UTF-8 byte above 0x7f would be negative and be refused by the <= 0x20
    // test.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '\\')
      return false;
  }
  return true;
}

}  // namespace meeting
