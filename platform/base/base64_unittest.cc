#include "base/base64.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// RFC 4648, section 10.
TEST(Base64Test, Rfc4648Vectors) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.encoded, Base64Encode(c.plain));
    std::string decoded = "junk";
    EXPECT_TRUE(Base64Decode(c.encoded, &decoded)) << c.encoded;
    EXPECT_EQ(c.plain, decoded);
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<char>(i));
  std::string encoded;
  Base64Encode(all, &encoded);
  EXPECT_EQ(344u, encoded.size());
  EXPECT_EQ(std::string::npos, encoded.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
  std::string decoded;
  ASSERT_TRUE(Base64Decode(encoded, &decoded));
  EXPECT_EQ(all, decoded);
}

TEST(Base64Test, BadInputFailsAndLeavesOutputAlone) {
  const char* bad[] = {
      "Zg=",        // length not a multiple of four
      "Zg",         // padding missing
      "Z===",       // too much padding
      "====",
      "Zg=a",       // padding in the middle
      "Zg==Zg==",   // padding before more data
      "Zm9v YmFy",  // white space
      "Zm9vYmFy\n",
      "Zm9v!mFy",   // outside the alphabet
      "Zm9v-_Fy",   // the URL-safe alphabet is not this one
  };
  for (const char* input : bad) {
    std::string output = "unchanged";
    EXPECT_FALSE(Base64Decode(input, &output)) << input;
    EXPECT_EQ("unchanged", output) << input;
  }
  std::string output;
  EXPECT_FALSE(Base64Decode(std::string("Zm9v\0mFy", 8), &output));
}

}  // namespace
}  // namespace base
