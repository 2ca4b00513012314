#include "base/strings/string_number_conversions.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringNumberConversionsTest, NumbersToText) {
  EXPECT_EQ("0", IntToString(0));
  EXPECT_EQ("-2147483648", IntToString(std::numeric_limits<int>::min()));
  EXPECT_EQ("4294967295", UintToString(std::numeric_limits<unsigned>::max()));
  EXPECT_EQ("-9223372036854775808", Int64ToString(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ("18446744073709551615", Uint64ToString(std::numeric_limits<uint64_t>::max()));
  EXPECT_EQ("42", SizeTToString(42));
  EXPECT_EQ("7", NumberToString(7L));
  EXPECT_EQ("0.1", DoubleToString(0.1));
  EXPECT_EQ("1", DoubleToString(1.0));
  EXPECT_EQ("-2.5", NumberToString(-2.5));
  EXPECT_EQ("1e+20", DoubleToString(1e20));
}

TEST(StringNumberConversionsTest, TextToInt) {
  struct Case {
    const char* input;
    bool ok;
    int value;
  };
  const Case kCases[] = {
      {"0", true, 0},
      {"2024", true, 2024},
      {"-12", true, -12},
      {"+12", true, 12},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int>::min()},
      {"2147483648", false, 2147483647},
      {"-2147483649", false, std::numeric_limits<int>::min()},
      {"99999999999999999999", false, 2147483647},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 1},
      {"12ab", false, 12},
      {"ab01", false, 0},
      {"1.5", false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    int value = -99;
    EXPECT_EQ(c.ok, StringToInt(c.input, &value));
    EXPECT_EQ(c.value, value);
  }
}

TEST(StringNumberConversionsTest, TextToWiderAndUnsigned) {
  int64_t i64 = 0;
  EXPECT_TRUE(StringToInt64("-9223372036854775808", &i64));
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), i64);
  EXPECT_FALSE(StringToInt64("9223372036854775808", &i64));
  uint64_t u64 = 0;
  EXPECT_TRUE(StringToUint64("18446744073709551615", &u64));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);
  EXPECT_FALSE(StringToUint64("18446744073709551616", &u64));
  unsigned u = 0;
  EXPECT_FALSE(StringToUint("-1", &u));
  EXPECT_TRUE(StringToUint("4294967295", &u));
  size_t size = 0;
  EXPECT_TRUE(StringToSizeT("123", &size));
  EXPECT_EQ(123u, size);
}

TEST(StringNumberConversionsTest, TextToDouble) {
  struct Case {
    const char* input;
    bool ok;
    double value;
  };
  const Case kCases[] = {
      {"1.5", true, 1.5},     {"-0.25", true, -0.25}, {"+2", true, 2},
      {"1e3", true, 1000},    {"0.1", true, 0.1},     {"", false, 0},
      {"1.5x", false, 1.5},   {" 1", false, 0},       {"+-1", false, 0},
      {"1e999", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    double value = -99;
    EXPECT_EQ(c.ok, StringToDouble(c.input, &value));
    if (c.ok) {
      EXPECT_EQ(c.value, value);
    }
  }
  // The shortest text reads back exactly.
  double back = 0;
  ASSERT_TRUE(StringToDouble(DoubleToString(1.0 / 3.0), &back));
  EXPECT_EQ(1.0 / 3.0, back);
}

}  // namespace
}  // namespace base
