/*
 * Compares the helper's whole result with literals on both sides of the 0x7f/0x80 boundary.
 */
#include "common/utility/string_util.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(StringUtilTest, Base64IfNotAscii) {
  const struct {
    // A std::string, because one row contains a NUL byte, where a C string would end.
    std::string text;
    std::string expected;
  } kCases[] = {
      {"abc", "abc"},
      {"", ""},
      {"tab\tand\x7f", "tab\tand\x7f"},
      {"caf\xc3\xa9", "Y2Fmw6k="},
      {"\x80", "gA=="},
      {std::string("a\0\xff", 3), "YQD/"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.expected, Base64IfNotAscii(c.text)) << c.text;
}

}  // namespace
