#include "openapi/model/check_oauth_request.h"

#include <string>

#include <gtest/gtest.h>

#include "openapi/model/qdx_openapi.pb.h"

namespace lumora {
namespace {

TEST(CheckOAuthRequestTest, SetsUrlDeviceAndVidAndNothingElse) {
  CPlx_Jvk::CheckOAuthReq req;
  BuildCheckOAuthReq("https://a.example/x", "dev-1", 42, "", &req);
  EXPECT_EQ("https://a.example/x", req.url());
  EXPECT_EQ("dev-1", req.deviceid());
  EXPECT_EQ(42u, req.vid());
  EXPECT_FALSE(req.has_last_url());
  EXPECT_FALSE(req.has_url_sender_vid());
  EXPECT_FALSE(req.has_url_roomid());
  EXPECT_FALSE(req.has_b_hcv_room());
  EXPECT_FALSE(req.has_hash_id());
  EXPECT_FALSE(req.has_is_experience());

  // Fields 1, 2 and 3 only, in number order.
  BuildCheckOAuthReq("u", "d", 42, "", &req);
  EXPECT_EQ(std::string("\x0a\x01u\x12\x01"
                        "d\x18\x2a",
                        8),
            req.SerializeAsString());
}

TEST(CheckOAuthRequestTest, LastUrlIsSentOnlyWhenNotEmpty) {
  CPlx_Jvk::CheckOAuthReq req;
  BuildCheckOAuthReq("u", "d", 1, "https://last.example/", &req);
  EXPECT_TRUE(req.has_last_url());
  EXPECT_EQ("https://last.example/", req.last_url());

  BuildCheckOAuthReq("u", "d", 1, "", &req);
  EXPECT_FALSE(req.has_last_url());
  EXPECT_EQ(std::string::npos, req.SerializeAsString().find('\x2a'));
}

TEST(CheckOAuthRequestTest, EmptyValuesOfTheThreeFieldsAreStillSent) {
  CPlx_Jvk::CheckOAuthReq req;
  BuildCheckOAuthReq("", "", 0, "", &req);
  EXPECT_TRUE(req.has_url());
  EXPECT_TRUE(req.has_deviceid());
  EXPECT_TRUE(req.has_vid());
  EXPECT_EQ(std::string("\x0a\x00\x12\x00\x18\x00", 6),
            req.SerializeAsString());
}

TEST(CheckOAuthRequestTest, ReplacesEverythingTheMessageHeld) {
  CPlx_Jvk::CheckOAuthReq req;
  ASSERT_TRUE(req.ParseFromString(std::string("\x20\x01", 2)));  // field 4
  req.set_hash_id(9);
  req.set_last_url("old");
  BuildCheckOAuthReq("u", "d", 1, "", &req);
  EXPECT_FALSE(req.has_hash_id());
  EXPECT_FALSE(req.has_last_url());
  EXPECT_EQ(0, req.GetReflection()->GetUnknownFields(req).field_count());
}

TEST(CheckOAuthRequestTest, ValuesAreCarriedAsBytes) {
  const std::string not_utf8("\xff\xfe\x00url", 6);
  CPlx_Jvk::CheckOAuthReq req;
  BuildCheckOAuthReq(not_utf8, not_utf8, UINT64_MAX, not_utf8, &req);
  CPlx_Jvk::CheckOAuthReq back;
  ASSERT_TRUE(back.ParseFromString(req.SerializeAsString()));
  EXPECT_EQ(not_utf8, back.url());
  EXPECT_EQ(not_utf8, back.deviceid());
  EXPECT_EQ(UINT64_MAX, back.vid());
  EXPECT_EQ(not_utf8, back.last_url());
}

}  // namespace
}  // namespace lumora
