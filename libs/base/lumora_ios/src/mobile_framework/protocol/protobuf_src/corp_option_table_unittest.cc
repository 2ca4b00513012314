#include "protocol/protobuf_src/corp_option_table.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/protobuf_src/corpinfo.pb.h"

namespace lumora {
namespace {

CPlx_Jvk::CorpConfig ConfigWith(
    const std::vector<std::pair<std::string, std::string>>& options) {
  CPlx_Jvk::CorpConfig config;
  for (const auto& option : options) {
    CPlx_Jvk::config_option* entry = config.add_options();
    entry->set_key(option.first);
    entry->set_value(option.second);
  }
  return config;
}

TEST(CorpOptionTableTest, LaterEntryOfAKeyWins) {
  const CorpOptionTable table(ConfigWith({{"curl_add_host_header", "1"},
                                          {"other", "x"},
                                          {"curl_add_host_header", "0"}}));
  EXPECT_EQ("0", table.GetString("curl_add_host_header"));
  EXPECT_EQ(0, table.GetInt64("curl_add_host_header"));
  EXPECT_EQ("x", table.GetString("other"));
}

TEST(CorpOptionTableTest, KeysAreExactByteStrings) {
  const CorpOptionTable table(
      ConfigWith({{"Key", "1"}, {std::string("k\0y", 3), "2"}, {"", "3"}}));
  EXPECT_EQ("", table.GetString("key"));
  EXPECT_EQ("", table.GetString("Key "));
  EXPECT_EQ("2", table.GetString(std::string("k\0y", 3)));
  EXPECT_EQ("", table.GetString("k"));
  EXPECT_EQ("3", table.GetString(""));
}

TEST(CorpOptionTableTest, MissingKeysFallBackToBuiltInValues) {
  const CorpOptionTable empty;
  EXPECT_EQ("200", empty.GetString("urgentsendmaxsize"));
  EXPECT_EQ(200u, empty.GetUInt32("urgentsendmaxsize"));
  EXPECT_EQ("true", empty.GetString("enable_room_native_live"));
  EXPECT_EQ("true", empty.GetString("live_need_real_name"));
  EXPECT_EQ("false", empty.GetString("live_need_real_name_audience"));
  EXPECT_EQ(3, empty.GetInt64("tranfercustomer_task_days"));
  EXPECT_EQ(1u, empty.GetUInt32("tranfercustomer_card_limit"));
  EXPECT_EQ(6u, CorpOptionTable::BuiltInValues().size());

  // Any other missing key is empty text, and so 0 as a number.
  EXPECT_FALSE(empty.Contains("sync_meeting_member_freq"));
  EXPECT_EQ("", empty.GetString("sync_meeting_member_freq"));
  EXPECT_EQ(0, empty.GetInt64("sync_meeting_member_freq"));
}

TEST(CorpOptionTableTest, AnEntryReplacesTheBuiltInValueEvenWhenEmpty) {
  const CorpOptionTable table(ConfigWith(
      {{"urgentsendmaxsize", "50"}, {"tranfercustomer_task_days", ""}}));
  EXPECT_EQ(50u, table.GetUInt32("urgentsendmaxsize"));
  EXPECT_TRUE(table.Contains("tranfercustomer_task_days"));
  EXPECT_EQ("", table.GetString("tranfercustomer_task_days"));
  EXPECT_EQ(0, table.GetInt64("tranfercustomer_task_days"));
  // Keys without an entry keep their built-in value.
  EXPECT_EQ(1u, table.GetUInt32("tranfercustomer_card_limit"));
}

struct NumberCase {
  const char* text;
  int64_t as_int64;
  uint32_t as_uint32;
};

TEST(CorpOptionTableTest, ValuesReadAsWholeDecimalNumbersElseZero) {
  const NumberCase kCases[] = {
      {"0", 0, 0},
      {"5", 5, 5},
      {"+7", 7, 7},
      {"-5", -5, 0},
      {"007", 7, 7},
      {"4294967295", 4294967295, 4294967295u},
      {"4294967296", 4294967296, 0},  // past the unsigned 32-bit range
      {"9223372036854775807", INT64_MAX, 0},
      {"-9223372036854775808", INT64_MIN, 0},
      {"9223372036854775808", 0, 0},  // past the signed 64-bit range
      {"-9223372036854775809", 0, 0},
      {"99999999999999999999999", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {"true", 0, 0},
      {"12abc", 0, 0},
      {" 12", 0, 0},
      {"12 ", 0, 0},
      {"1.5", 0, 0},
      {"0x10", 0, 0},
  };
  for (const NumberCase& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const CorpOptionTable table(ConfigWith({{"k", c.text}}));
    EXPECT_EQ(c.as_int64, table.GetInt64("k"));
    EXPECT_EQ(c.as_uint32, table.GetUInt32("k"));
  }
}

TEST(CorpOptionTableTest, TableIsASnapshotOfTheConfiguration) {
  CPlx_Jvk::CorpConfig config = ConfigWith({{"k", "1"}});
  const CorpOptionTable table(config);
  config.mutable_options(0)->set_value("2");
  config.Clear();
  EXPECT_EQ(1, table.GetInt64("k"));

  CorpOptionTable copy = table;
  EXPECT_EQ("1", copy.GetString("k"));
  copy = CorpOptionTable();
  EXPECT_EQ("", copy.GetString("k"));
  EXPECT_EQ("1", table.GetString("k"));
}

}  // namespace
}  // namespace lumora
