/*
 * Checks the string helpers, formatters and UTF conversions by comparing literal inputs with exact
 * expected results. Each test stands alone and shares no fixture. Within a test the same output
 * string often serves several calls, so an expectation reads what the call just above it left
 * behind, and moving lines apart changes what is checked.
 */
#include "base/strings/string_util.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"

namespace base {
namespace {

TEST(StringUtilTest, TrimWhitespace) {
  std::string out;
  // The result names the ends that really lost characters, not the ends that were asked for.
  EXPECT_EQ(TRIM_ALL, TrimWhitespaceASCII(" \t a b \r\n", TRIM_ALL, &out));
  EXPECT_EQ("a b", out);
  EXPECT_EQ(TRIM_LEADING, TrimWhitespaceASCII("  a ", TRIM_LEADING, &out));
  EXPECT_EQ("a ", out);
  EXPECT_EQ(TRIM_TRAILING, TrimWhitespaceASCII("  a ", TRIM_TRAILING, &out));
  EXPECT_EQ("  a", out);
  EXPECT_EQ(TRIM_NONE, TrimWhitespaceASCII("a", TRIM_ALL, &out));
  // Text that is all white space counts as trimmed at both ends, although trimming from one end
  // would already use it up.
  EXPECT_EQ(TRIM_ALL, TrimWhitespaceASCII("   ", TRIM_ALL, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ("x", TrimWhitespaceASCII("\vx\f", TRIM_ALL));

  string16 wide;
  // Ideographic space and no-break space are Unicode white space.
  TrimWhitespace(u"\u3000\u00A0text\u2029", TRIM_ALL, &wide);
  EXPECT_EQ(u"text", wide);

  // Only the outer dashes go; the one between a and b stays.
  EXPECT_TRUE(TrimString("--a-b--", "-", &out));
  EXPECT_EQ("a-b", out);
  EXPECT_FALSE(TrimString("ab", "-", &out));
}

TEST(StringUtilTest, StartsAndEndsWith) {
  EXPECT_TRUE(StartsWith("https://x", "https", CompareCase::SENSITIVE));
  EXPECT_FALSE(StartsWith("HTTPS://x", "https", CompareCase::SENSITIVE));
  EXPECT_TRUE(StartsWith("HTTPS://x", "https", CompareCase::INSENSITIVE_ASCII));
  // The text is shorter than the prefix, so the length has to be considered before characters are
  // compared.
  EXPECT_FALSE(StartsWith("ht", "https", CompareCase::INSENSITIVE_ASCII));
  EXPECT_TRUE(StartsWith("anything", "", CompareCase::SENSITIVE));
  EXPECT_TRUE(EndsWith("file.LOG", ".log", CompareCase::INSENSITIVE_ASCII));
  EXPECT_FALSE(EndsWith("file.LOG", ".log", CompareCase::SENSITIVE));
  EXPECT_FALSE(EndsWith("g", ".log", CompareCase::SENSITIVE));
  EXPECT_TRUE(EndsWith(u"name.txt", u".TXT", CompareCase::INSENSITIVE_ASCII));
  // Case folding is ASCII only.
  EXPECT_FALSE(EqualsCaseInsensitiveASCII("\xC3\x89", "\xC3\xA9"));
  // The two trailing bytes encode a capital E with acute accent; both lie outside A-Z and pass
  // through unchanged.
  EXPECT_EQ("abc\xC3\x89", ToLowerASCII("ABC\xC3\x89"));
  EXPECT_EQ("ABC", ToUpperASCII("abc"));
}

TEST(StringUtilTest, ReplaceSubstrings) {
  std::string text = "aaa";
  // Three matches of one letter each become two, giving six; searching the inserted text would
  // never end.
  ReplaceSubstringsAfterOffset(&text, 0, "a", "aa");  // Replacements are not searched again.
  EXPECT_EQ("aaaaaa", text);
  text = "a.b.c";
  // Offset 2 is the letter b, past the dot at index 1, so only the dot at index 3 is replaced.
  ReplaceSubstringsAfterOffset(&text, 2, ".", "::");
  EXPECT_EQ("a.b::c", text);
  text = "host host";
  ReplaceFirstSubstringAfterOffset(&text, 0, "host", "[::1]");
  EXPECT_EQ("[::1] host", text);
  ReplaceSubstringsAfterOffset(&text, 0, "", "x");  // Nothing to find.
  EXPECT_EQ("[::1] host", text);
  ReplaceSubstringsAfterOffset(&text, 100, "host", "x");  // Offset past the end.
  EXPECT_EQ("[::1] host", text);
  string16 wide = u"a-b";
  ReplaceSubstringsAfterOffset(&wide, 0, u"-", u"+");
  EXPECT_EQ(u"a+b", wide);
}

TEST(StringUtilTest, JoinAndEncodingChecks) {
  // An empty part still gets its separators, hence the two commas in a row.
  EXPECT_EQ("a,b,,c", JoinString({"a", "b", "", "c"}, ","));
  EXPECT_EQ("", JoinString({}, ","));
  EXPECT_TRUE(IsStringASCII("plain"));
  EXPECT_FALSE(IsStringASCII("caf\xC3\xA9"));
  EXPECT_TRUE(IsStringUTF8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsStringUTF8("\xC3"));          // Cut short.
  EXPECT_FALSE(IsStringUTF8("\xC0\xAF"));      // Overlong.
  EXPECT_FALSE(IsStringUTF8("\xED\xA0\x80"));  // Surrogate.
  EXPECT_FALSE(IsStringUTF8("\xF4\x90\x80\x80"));  // Above U+10FFFF.
}

TEST(StringUtilTest, SplitString) {
  using Strings = std::vector<std::string>;
  // Three commas make four pieces; the comma at the end leaves an empty last one.
  EXPECT_EQ((Strings{"a", "", "b", ""}), SplitString("a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  EXPECT_EQ((Strings{"a", "b"}), SplitString("a,,b,", ",", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY));
  // The separator argument is a set of characters here, so either one splits.
  EXPECT_EQ((Strings{"a", "b", "c"}),
            SplitString(" a ; b,\tc ", ";,", TRIM_WHITESPACE, SPLIT_WANT_ALL));
  // Trimming comes before the emptiness test: the lone space shrinks to nothing and is dropped.
  EXPECT_EQ((Strings{"a"}), SplitString("a, ", ",", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY));
  // Empty input gives no pieces at all, not one empty piece.
  EXPECT_EQ(Strings{}, SplitString("", ",", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  EXPECT_EQ(Strings{"abc"}, SplitString("abc", "", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  EXPECT_EQ((std::vector<string16>{u"x", u"y"}),
            SplitString(u"x\u3000|y", u"|", TRIM_WHITESPACE, SPLIT_WANT_ALL));

  // Here the separator is matched as a whole, so four colons are two separators around an empty
  // piece.
  EXPECT_EQ((Strings{"a", "b", "", "c"}),
            SplitStringUsingSubstr("a::b::::c", "::", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  EXPECT_EQ((Strings{"a", "b"}),
            SplitStringUsingSubstr("a :: b::", "::", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY));
  EXPECT_EQ(Strings{"a:b"}, SplitStringUsingSubstr("a:b", "", KEEP_WHITESPACE, SPLIT_WANT_ALL));
}

TEST(StringUtilTest, StringPrintf) {
  EXPECT_EQ("20240305.log", StringPrintf("%04d%02d%02d.log", 2024, 3, 5));
  const std::string long_text(5000, 'x');
  // 5001 characters exceed the 1024-byte stack buffer of StringAppendV, so this takes its heap
  // path.
  EXPECT_EQ(long_text + "!", StringPrintf("%s!", long_text.c_str()));
  std::string line = "a";
  StringAppendF(&line, " (%d)", 7);
  EXPECT_EQ("a (7)", line);
  EXPECT_EQ("v=1", SStringPrintf(&line, "v=%d", 1));
  EXPECT_EQ("v=1", line);
}

TEST(StringUtilTest, UTFConversions) {
  // One character of each UTF-8 length, 1 + 2 + 3 + 4 = 10 bytes, which become five UTF-16 units
  // because the last needs a surrogate pair.
  const std::string utf8 = "a\xC3\xA9\xE4\xBC\x9A\xF0\x9F\x98\x80";
  const string16 utf16 = u"a\u00E9\u4F1A\U0001F600";
  EXPECT_EQ(utf16, UTF8ToUTF16(utf8));
  EXPECT_EQ(utf8, UTF16ToUTF8(utf16));
  EXPECT_EQ(u"abc", ASCIIToUTF16("abc"));
  EXPECT_EQ("abc", UTF16ToASCII(u"abc"));

  // Each malformed piece becomes one U+FFFD and the rest survives.
  struct Case {
    std::string input;
    string16 output;
  };
  // The number of replacements follows from how far the reader got. E4 BC is a valid prefix, so it
  // yields one and the x survives; ED rejects A0 as its second byte, so ED, A0 and 80 fail one by
  // one and yield three.
  const Case kCases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},
      {"\xE4\xBC" "x", u"\uFFFDx"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", u"\uFFFD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    string16 out;
    EXPECT_FALSE(UTF8ToUTF16(c.input.data(), c.input.size(), &out));
    EXPECT_EQ(c.output, out);
  }
  std::string narrow;
  // D800 is followed by a letter instead of a trailing surrogate, so it alone is replaced and b is
  // kept.
  const string16 lone_surrogates = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_FALSE(UTF16ToUTF8(lone_surrogates.data(), lone_surrogates.size(), &narrow));
  EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", narrow);
  string16 wide;
  EXPECT_TRUE(UTF8ToUTF16(utf8.data(), utf8.size(), &wide));
}

}  // namespace
}  // namespace base
