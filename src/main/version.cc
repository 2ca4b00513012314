/*
 * Everything here is computed from compile-time constants or from the strings passed in, so the
 * functions keep no state and tests can feed them odd input. The full text is built on the short
 * one, and a local parser reduces the build number to an integer. No input is rejected: text
 * without digits counts as 0 and huge numbers saturate.
 */
#include "main/version.h"

#include <ctype.h>
#include <stdint.h>

#include <limits>
#include <vector>

#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"

#if !defined(LUMORA_BUNDLE_ID) || !defined(LUMORA_BUNDLE_SHORT_VERSION) || \
    !defined(LUMORA_BUNDLE_VERSION)
#error "the bundle constants come from src/main/CMakeLists.txt"
#endif

namespace zuv {

namespace {

// The leading integer of |text| the way the bundle reader takes it: blanks,
// an optional sign, then digits up to the first other character. Saturates
// instead of overflowing.
int64_t LeadingInteger(const std::string& text) {
  size_t i = 0;
  // The cast matters: isspace and isdigit are undefined for negative char values, which bytes
  // above 127 can be.
  while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  // At most one sign is taken, so "+-5" stops at the minus and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a next
    // digit 7 still fits and gives the maximum exactly; an 8 saturates.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

const char* BundleIdentifier() {
  return LUMORA_BUNDLE_ID;
}

const char* BundleShortVersion() {
  return LUMORA_BUNDLE_SHORT_VERSION;
}

const char* BundleVersion() {
  return LUMORA_BUNDLE_VERSION;
}

std::string ShortVersionFrom(const std::string& bundle_short_version) {
  if (bundle_short_version.empty())
    return "0.0.0";
  // Empty pieces are kept and counted, so "4." has two parts.
  const std::vector<std::string> parts = base::SplitString(
      bundle_short_version, ".", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
  if (parts.size() == 2)
    return bundle_short_version + ".0";
  return bundle_short_version;
}

std::string FullVersionFrom(const std::string& bundle_short_version,
                            const std::string& bundle_version) {
  return ShortVersionFrom(bundle_short_version) +
         base::StringPrintf(".%lld", static_cast<long long>(LeadingInteger(bundle_version)));
}

}  // namespace zuv
