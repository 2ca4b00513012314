#include "base/strings/splite_string.h"

#include "gtest/gtest.h"

namespace base {
namespace {

using Chunks = std::vector<std::string>;

TEST(SpliteStringTest, CharacterSeparatorDropsEveryEmptyChunk) {
  const struct {
    const char* text;
    Chunks chunks;
  } cases[] = {{"a,,b,", {"a", "b"}}, {",a", {"a"}}, {"", {}}, {",,,", {}},
               {"abc", {"abc"}},      {"a,b", {"a", "b"}}};
  for (const auto& c : cases)
    EXPECT_EQ(SpliteString(std::string(c.text), ','), c.chunks) << c.text;
}

TEST(SpliteStringTest, StringSeparatorKeepsInnerEmptyChunks) {
  const struct {
    const char* text;
    const char* separator;
    Chunks chunks;
  } cases[] = {{"a,,b,", ",", {"a", "", "b"}},
               {",a", ",", {"", "a"}},
               {"", ",", {}},
               {"a,b", "", {}},
               {"a::b::", "::", {"a", "b"}},
               {"::", "::", {""}},
               {"a::::b", "::", {"a", "", "b"}},
               {"abc", "::", {"abc"}}};
  for (const auto& c : cases)
    EXPECT_EQ(SpliteString(std::string(c.text), std::string(c.separator)), c.chunks)
        << c.text << " by " << c.separator;
}

TEST(SpliteStringTest, WideStrings) {
  EXPECT_EQ(SpliteString(std::wstring(L"x;;y;"), L';'),
            (std::vector<std::wstring>{L"x", L"y"}));
  EXPECT_EQ(SpliteString(std::wstring(L";x;;y;"), std::wstring(L";")),
            (std::vector<std::wstring>{L"", L"x", L"", L"y"}));
  EXPECT_TRUE(SpliteString(std::wstring(), std::wstring(L";")).empty());
}

}  // namespace
}  // namespace base
