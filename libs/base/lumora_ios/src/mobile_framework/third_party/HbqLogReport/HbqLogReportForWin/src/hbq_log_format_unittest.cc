#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"

#include <gtest/gtest.h>

#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/osslog_util.h"

namespace {

HbqLogFormatStruct Line(uint32_t time, uint32_t key, const std::string& name, uint64_t vid,
                        uint32_t platform, const std::string& os, const std::string& version,
                        const std::string& payload) {
  HbqLogFormatStruct line;
  line.time = time;
  line.key = key;
  line.item_name = name;
  line.vid = vid;
  line.platform = platform;
  line.os = os;
  line.app_version = version;
  line.payload = payload;
  return line;
}

TEST(HbqLogFormatTest, EncodesEightFieldsAndReplacesCommasInTheTexts) {
  struct Case {
    HbqLogFormatStruct line;
    std::string text;
  } cases[] = {
      {Line(1592229600, 79505634, "meeting_see_member", 1688850001ULL, 6, "10.15.7", "1.0.0",
            "EgU="),
       "1592229600,79505634,meeting_see_member,1688850001,6,10.15.7,1.0.0,EgU="},
      {Line(4294967295u, 4294967295u, "a,b", 18446744073709551615ULL, 0, "x,y,", ",", "+/=="),
       "4294967295,4294967295,a_b,18446744073709551615,0,x_y_,_,+/=="},
      {Line(0, 0, "", 0, 0, "", "", ""), "0,0,,0,0,,,"},
      // Only commas are escaped: a line break stays and would split the line.
      {Line(1, 2, "a\nb", 3, 4, " os ", "v", "p"), "1,2,a\nb,3,4, os ,v,p"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, HbqLogFormatStruct::EncodeAsString(c.line));
}

TEST(HbqLogFormatTest, DecodesWhatItEncodesWithCommasTurnedToUnderscores) {
  const std::string text = HbqLogFormatStruct::EncodeAsString(
      Line(1592229600, 79505634, "see,member", 42, 6, "10.15.7", "1.0.0", "AAEC"));
  const HbqLogFormatStruct line = HbqLogFormatStruct::DecodeFromString(text);
  EXPECT_EQ(1592229600u, line.time);
  EXPECT_EQ(79505634u, line.key);
  EXPECT_EQ("see_member", line.item_name);
  EXPECT_EQ(42u, line.vid);
  EXPECT_EQ(6u, line.platform);
  EXPECT_EQ("10.15.7", line.os);
  EXPECT_EQ("1.0.0", line.app_version);
  EXPECT_EQ("AAEC", line.payload);
}

TEST(HbqLogFormatTest, DecodingIsLenientAndNeverFails) {
  struct Case {
    const char* text;
    uint32_t time;
    uint32_t key;
    std::string name;
    uint64_t vid;
    std::string payload;
  } cases[] = {
      // Seven parts: an empty line.
      {"1,2,n,4,5,os,v", 0, 0, "", 0, ""},
      {"", 0, 0, "", 0, ""},
      // Leading digits count; no digits give 0; white space is kept.
      {"12ab,x,n ,7z,5,os,v,p", 12, 0, "n ", 7, "p"},
      {" 1,2,n,4,5,os,v,p", 0, 2, "n", 4, "p"},
      // Parts after the eighth are ignored; empty parts are parts.
      {"1,2,n,4,5,os,v,p,extra,more", 1, 2, "n", 4, "p"},
      {"1,2,,4,5,,,", 1, 2, "", 4, ""},
      // Too large a number saturates rather than wrapping into a small one.
      {"1,2,n,99999999999999999999999,5,os,v,p", 1, 2, "n", 18446744073709551615ULL, "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HbqLogFormatStruct line = HbqLogFormatStruct::DecodeFromString(c.text);
    EXPECT_EQ(c.time, line.time);
    EXPECT_EQ(c.key, line.key);
    EXPECT_EQ(c.name, line.item_name);
    EXPECT_EQ(c.vid, line.vid);
    EXPECT_EQ(c.payload, line.payload);
  }
}

TEST(OsslogBase64Test, StandardAlphabetWithPaddingAndLenientDecoding) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\x00\x01\x02\x03", 4), "AAECAw=="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, osslog::base64_encode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                            c.bytes.size()));
    EXPECT_EQ(c.bytes, osslog::base64_decode(c.text));
  }
  // Stops at "=" or at a character outside the alphabet; short last groups.
  EXPECT_EQ("foo", osslog::base64_decode("Zm9v=Zm9v"));
  EXPECT_EQ("foo", osslog::base64_decode("Zm9v\nZm9v"));
  EXPECT_EQ("f", osslog::base64_decode("Zg"));
  EXPECT_EQ("fo", osslog::base64_decode("Zm8"));
}

}  // namespace
