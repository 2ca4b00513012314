/*
 * Table-driven checks pin how odd version texts are completed and how build numbers are parsed,
 * then one test checks the constants this binary was built with.
 */
#include "main/version.h"

#include "gtest/gtest.h"

namespace zuv {
namespace {

TEST(VersionTest, ShortVersion) {
  struct Case {
    const char* bundle;
    const char* expected;
  };
  const Case cases[] = {
      {"3.0", "3.0.0"},     {"4.1", "4.1.0"},   {"4.1.2", "4.1.2"}, {"", "0.0.0"},
      {"5", "5"},           {"1.2.3.4", "1.2.3.4"}, {"4.", "4..0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ShortVersionFrom(c.bundle)) << c.bundle;
}

TEST(VersionTest, FullVersionAppendsTheBuildNumber) {
  struct Case {
    const char* short_version;
    const char* build;
    const char* expected;
  };
  // Empty and letters-only build numbers give 0, "12abc" stops at the first letter, and an empty
  // short version still yields a four-part text.
  const Case cases[] = {
      {"3.0", "1234", "3.0.0.1234"},
      {"4.1.2", "", "4.1.2.0"},
      {"4.1.2", "abc", "4.1.2.0"},
      {"4.1.2", "12abc", "4.1.2.12"},
      {"4.1.2", " 7", "4.1.2.7"},
      {"", "5", "0.0.0.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, FullVersionFrom(c.short_version, c.build)) << c.build;
}

TEST(VersionTest, BuiltVersionIsWellFormed) {
  const std::string full = FullVersionFrom(BundleShortVersion(), BundleVersion());
  // Position 0 makes this a prefix test; the added dot makes the short version end at a part
  // boundary.
  EXPECT_EQ(0u, full.find(ShortVersionFrom(BundleShortVersion()) + "."));
  EXPECT_STRNE("", BundleIdentifier());
}

}  // namespace
}  // namespace zuv
