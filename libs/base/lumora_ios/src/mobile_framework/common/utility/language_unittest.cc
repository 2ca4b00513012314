/*
 * Checks both ways of choosing a text, by an explicit type and by the process-wide one, including
 * types outside 0 to 2 and translations that are missing or empty.
 */
#include "common/utility/language.h"

#include <string>

#include <gtest/gtest.h>

namespace {

class LanguageTest : public testing::Test {
 protected:
  // The type outlives a test, so it is put back here; otherwise TypeStartsAtDefaultAndIsKept would
  // depend on which test ran before it.
  void TearDown() override { SetLanguageType(kLanguageDefault); }
};

TEST_F(LanguageTest, SelectByLanguage) {
  const struct {
    int type;
    const char* expected;
  } kCases[] = {
      {0, "default"}, {1, "english"}, {2, "traditional"},
      {3, "default"}, {-1, "default"},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(c.expected, SelectByLanguage(c.type, "default", "english",
                                              "traditional"))
        << c.type;
  }
}

TEST_F(LanguageTest, TypeStartsAtDefaultAndIsKept) {
  EXPECT_EQ(kLanguageDefault, GetLanguageType());
  SetLanguageType(kLanguageTraditionalChinese);
  EXPECT_EQ(2, GetLanguageType());
}

TEST_F(LanguageTest, SelectTranslationFallsBackToTheDefault) {
  const LocalizedText full{"zh", "en", "hk"};
  // Present but empty, unlike the nullopt below; both must fall back.
  const LocalizedText empty_english{"zh", "", "hk"};
  const LocalizedText no_traditional{"zh", "en", std::nullopt};
  const struct {
    int type;
    // A reference, so the records above must outlive the table.
    const LocalizedText& record;
    const char* expected;
  } kCases[] = {
      {0, full, "zh"},           {1, full, "en"},
      {2, full, "hk"},           {5, full, "zh"},
      {1, empty_english, "zh"},  {2, empty_english, "hk"},
      {2, no_traditional, "zh"}, {1, no_traditional, "en"},
  };
  for (const auto& c : kCases) {
    SetLanguageType(c.type);
    EXPECT_EQ(c.expected, SelectTranslation(c.record)) << c.type;
  }
}

}  // namespace
