// The pinyin table made from the Unihan readings at build time, the sort
// keys of names, and the cache's bound.

#include "ui/toolbar/zuv_utility.h"

#include <regex>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "ui/toolbar/pinyin_table.h"

namespace zuv {
namespace utility {
namespace {

TEST(PinyinTableTest, CoversTheUnifiedIdeographsWithTheKnownRows) {
  EXPECT_EQ(20902u, kPinyinTableSize);
  struct Row {
    wchar_t c;
    const char* first;
  } rows[] = {
      {0x4E00, "yi"}, {0x4EBA, "ren"}, {0x5927, "da"}, {0x4E01, "ding"}, {0x4E07, "wan"},
      {0x738B, "wang"}, {0x5F20, "zhang"}, {0x4E09, "san"}, {0x5415, "lv"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.c));
    EXPECT_EQ(row.first, GetPinyinOfChar(QChar(static_cast<ushort>(row.c))).toStdString());
    EXPECT_EQ(row.first[0], FOXGetCharPinYinHead(row.c));
  }
  // Readings beyond the first stay in the entry, toneless.
  EXPECT_STREQ("ding,zheng", FOXGetCharPinYin(0x4E01));
  EXPECT_STREQ("da,dai", FOXGetCharPinYin(0x5927));
  // U+3007 reads "ling2", digit included; its head is "l".
  EXPECT_STREQ("ling2", FOXGetCharPinYin(0x3007));
  EXPECT_EQ(L'l', FOXGetCharPinYinHead(0x3007));
  // Outside the table: nothing, and the character is its own head.
  EXPECT_EQ(nullptr, FOXGetCharPinYin(L'a'));
  EXPECT_EQ(nullptr, FOXGetCharPinYin(0x4DFF));
  EXPECT_EQ(nullptr, FOXGetCharPinYin(0x9FA6));
  EXPECT_EQ(static_cast<wchar_t>(0x9FA6), FOXGetCharPinYinHead(0x9FA6));
}

// Rows the family's other clients sort by: they hold exactly, repeats
// and gaps included.
TEST(PinyinTableTest, TheFixedRowsHoldExactly) {
  const struct {
    wchar_t c;
    const char* entry;
  } rows[] = {
      {0x4E00, "yi"},         {0x4E01, "ding,zheng"}, {0x4E04, "shang,shang"},
      {0x4E06, nullptr},      {0x4E07, "wan,mo"},     {0x4EBA, "ren"},
      {0x5927, "da,dai"},     {0x738B, "wang,wang"},  {0x9FA5, "yue"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.c));
    EXPECT_STREQ(row.entry, FOXGetCharPinYin(row.c));
  }
  EXPECT_EQ(QString(), GetPinyinOfChar(QChar(0x4E06)));
  EXPECT_EQ(static_cast<wchar_t>(0x4E06), FOXGetCharPinYinHead(0x4E06));
  EXPECT_EQ("shang", GetPinyinOfChar(QChar(0x4E04)).toStdString());
}

// Toneless lower-case Latin readings, but for the syllable e with
// circumflex, which keeps its tone as a digit.
TEST(PinyinTableTest, EveryReadingIsToneless) {
  const std::set<std::string> all = GetAllPinyins();
  EXPECT_GT(all.size(), 380u);
  EXPECT_LT(all.size(), 450u);
  const std::regex reading("[a-z]+|e\\^[1-4]");
  for (const std::string& r : all)
    ASSERT_TRUE(std::regex_match(r, reading)) << r;
  for (const char* e : {"e^1", "e^2", "e^3", "e^4"})
    EXPECT_EQ(1u, all.count(e)) << e;
  EXPECT_EQ(0u, all.count("ê")) << "never the letter itself";
  int without = 0;
  for (const char* entry : pinyin_table)
    without += entry ? 0 : 1;
  EXPECT_LT(without, 600);
}

TEST(PinyinNameTest, NamesBecomeTheirSortKeys) {
  ClearPinyinCacheForTesting();
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"张三", "zhangsan"},
      {"Anna 王", "anna wang"},
      {"  Anna\t", "anna"},
      {"〇", "ling2"},
      // No readings: lower case and trimmed, otherwise as they were.
      {" Émile ", "émile"},
      {"Жора", "жора"},
      {"a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80" "b"},
      {"\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80"},  // U+20000, an ideograph outside the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QString::fromUtf8(c.key), GetUserPinyinName(QString::fromUtf8(c.name)));
  }
  EXPECT_EQ(QString(), GetUserPinyinName(QString()));
}

TEST(PinyinNameTest, SpellingsOfOneNameShareOneEntry) {
  ClearPinyinCacheForTesting();
  EXPECT_EQ("anna", GetUserPinyinName(" Anna "));
  EXPECT_EQ("anna", GetUserPinyinName("anna"));
  EXPECT_EQ(1u, PinyinCacheSizeForTesting());
  EXPECT_TRUE(PinyinCacheHasForTesting("anna"));
  GetUserPinyinName(QString());
  EXPECT_EQ(1u, PinyinCacheSizeForTesting());
}

TEST(PinyinNameTest, TheCacheDropsItsHundredSmallestKeysAtTenThousand) {
  ClearPinyinCacheForTesting();
  for (size_t i = 0; i < kPinyinCacheLimit; ++i)
    GetUserPinyinName(QString("name%1").arg(i, 5, 10, QLatin1Char('0')));
  ASSERT_EQ(kPinyinCacheLimit, PinyinCacheSizeForTesting());
  // A name already held costs nothing.
  GetUserPinyinName("name00000");
  EXPECT_EQ(kPinyinCacheLimit, PinyinCacheSizeForTesting());
  GetUserPinyinName("zed");
  EXPECT_EQ(kPinyinCacheLimit - kPinyinCachePrune + 1, PinyinCacheSizeForTesting());
  EXPECT_FALSE(PinyinCacheHasForTesting("name00000"));
  EXPECT_FALSE(PinyinCacheHasForTesting("name00099"));
  EXPECT_TRUE(PinyinCacheHasForTesting("name00100"));
  EXPECT_TRUE(PinyinCacheHasForTesting("zed"));
  ClearPinyinCacheForTesting();
}

}  // namespace
}  // namespace utility
}  // namespace zuv
