#include "conversation/protocol/conv_requests.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "schemas/schema_test_util.h"

namespace lumora {
namespace conv {
namespace {

using schema_test::Hex;

TEST(ConvRequestsTest, SessionListStartsFromTheNewest) {
  const conv_proto::GetSessionListReq2 request =
      MakeMeetingSessionListRequest();
  EXPECT_EQ(10000u, request.limit());
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), request.beginseq());
  EXPECT_EQ("08 90 4E 10 FF FF FF FF FF FF FF FF FF 01",
            Hex(request.SerializeAsString()));
}

TEST(ConvRequestsTest, SyncNamesItsLimitAndNothingElse) {
  const conv_proto::SyncAllDataReq2 request = MakeMeetingSyncRequest(5);
  EXPECT_EQ("08 05 10 90 4E", Hex(request.SerializeAsString()));
  EXPECT_FALSE(request.has_network_type());
  EXPECT_FALSE(request.has_end_seq());

  // The largest key is carried whole.
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  conv_proto::SyncAllDataReq2 parsed;
  ASSERT_TRUE(parsed.ParseFromString(
      MakeMeetingSyncRequest(largest).SerializeAsString()));
  EXPECT_EQ(largest, parsed.sync_key());
  EXPECT_EQ(10000u, parsed.limit());
}

TEST(ConvRequestsTest, RoomImageUpload) {
  struct Case {
    std::string image;
    const char* expected;
  };
  const Case kCases[] = {
      {"\x89PN", "10 00 1A 03 89 50 4E 20 00 28 01 48 02"},
      // An empty file is still sent as present, empty data.
      {"", "10 00 1A 00 20 00 28 01 48 02"},
      // Zero bytes in the file reach the wire whole.
      {std::string("a\0b", 3), "10 00 1A 03 61 00 62 20 00 28 01 48 02"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    const conv_proto::AddImageReq request = MakeRoomImageUploadRequest(c.image);
    EXPECT_EQ(c.expected, Hex(request.SerializeAsString()));
    EXPECT_FALSE(request.has_image());
    EXPECT_FALSE(request.has_is_corp_logo());
    EXPECT_FALSE(request.has_is_idcard());
    EXPECT_FALSE(request.has_is_new_picsvr());
  }

  // A file longer than 127 bytes takes a two-byte length.
  const std::string large(300, 'x');
  const std::string wire =
      MakeRoomImageUploadRequest(large).SerializeAsString();
  EXPECT_EQ("10 00 1A AC 02", Hex(wire.substr(0, 5)));
  EXPECT_EQ("20 00 28 01 48 02", Hex(wire.substr(5 + large.size())));
}

}  // namespace
}  // namespace conv
}  // namespace lumora
