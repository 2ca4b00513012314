// Wire form of the common, CGI and login schemas: the shapes of the files,
// the exact bytes that peers and stored records expect, declared defaults,
// enumeration fields that meet unknown numbers, and string fields that
// carry bytes which are not UTF-8.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "login/auth/get_self_info_cgi.pb.h"
#include "login/auth/qdxauthdef.pb.h"
#include "login/auth/qdxcgi.pb.h"
#include "login/auth/qrcode_login.pb.h"
#include "login/proto/login_cgi.pb.h"
#include "login/proto/login_keys.pb.h"
#include "login/proto/qrcode_define.pb.h"
#include "model/proto/qdx_common.pb.h"
#include "network/proto/net_flow_stat.pb.h"
#include "openapi/model/openapi_def.pb.h"
#include "profile/grand_login/grand_login.pb.h"
#include "profile/proto/profile_cgi.pb.h"
#include "protocol/httpdns/http_dns.pb.h"
#include "protocol/protobuf_src/cgi.pb.h"
#include "protocol/protobuf_src/common.pb.h"
#include "protocol/protobuf_src/corp_industry.pb.h"
#include "user_label/model/qdx_user_labelid.pb.h"
#include "schemas/golden_bytes_test_util.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Every sweep through AllMessages() starts from this list, so a schema missing here is passed
// over, without a failure, by the packed-field and string checks. The same 17 paths stand again as
// rows of kShapes in the first test. Nothing compares the two lists, so a schema that is added
// needs an entry in both.
const char* const kFiles[] = {
    "login/auth/qdxcgi.proto",
    "protocol/protobuf_src/cgi.proto",
    "protocol/protobuf_src/common.proto",
    "login/proto/login_cgi.proto",
    "protocol/httpdns/http_dns.proto",
    "network/proto/net_flow_stat.proto",
    "user_label/model/qdx_user_labelid.proto",
    "model/proto/qdx_common.proto",
    "protocol/protobuf_src/corp_industry.proto",
    "login/proto/login_keys.proto",
    "login/auth/qrcode_login.proto",
    "login/auth/get_self_info_cgi.proto",
    "profile/proto/profile_cgi.proto",
    "profile/grand_login/grand_login.proto",
    "login/auth/qdxauthdef.proto",
    "login/proto/qrcode_define.proto",
    "openapi/model/openapi_def.proto",
};

using schema_test::Bytes;
using schema_test::File;
using schema_test::Hex;
using schema_test::NewOf;
using schema_test::ScopedProtobufLogCapture;
using schema_test::Tag;
using schema_test::Varint;

std::vector<const Descriptor*> AllMessages() {
  return schema_test::AllMessages(kFiles);
}

// --- File shapes -----------------------------------------------------------

using schema_test::FileShape;

TEST(CommonSchemasTest, FilesHaveTheirPackagesImportsAndCounts) {
  // A row holds path, package, imports and then three totals: top-level enumerations, messages and
  // extensions. For common.proto the 22, 71 and 112 agree with the later tests, which list 22
  // enumeration names, anchor the last message at index 70 and build a set of 112 extension
  // numbers. An empty package puts the generated classes in the global namespace, which is why
  // HttpDnsItem and BgpResult are used without a prefix.
  const FileShape kShapes[] = {
      {"login/auth/qdxcgi.proto", "qdxcgi", {}, 0, 4, 0},
      {"protocol/protobuf_src/cgi.proto", "CPlx_Jvk", {}, 0, 1, 0},
      {"protocol/protobuf_src/common.proto", "CPlx_Jvk", {}, 22, 71, 112},
      {"login/proto/login_cgi.proto", "CPlx_Jvk", {}, 0, 2, 0},
      {"protocol/httpdns/http_dns.proto", "", {}, 0, 3, 0},
      {"network/proto/net_flow_stat.proto", "pb", {}, 0, 3, 0},
      {"user_label/model/qdx_user_labelid.proto", "pb", {}, 0, 2, 0},
      {"model/proto/qdx_common.proto", "pb", {}, 4, 3, 0},
      {"protocol/protobuf_src/corp_industry.proto", "CPlx_Jvk", {}, 0, 1, 0},
      {"login/proto/login_keys.proto", "lumora", {}, 1, 3, 0},
      {"login/auth/qrcode_login.proto",
       "jvkauth",
       {"protocol/protobuf_src/common.proto", "login/proto/qrcode_define.proto",
        "profile/grand_login/grand_login.proto"},
       1,
       4,
       0},
      {"login/auth/get_self_info_cgi.proto",
       "jvkauth",
       {"protocol/protobuf_src/common.proto", "login/auth/qdxauthdef.proto"},
       0,
       3,
       0},
      {"profile/proto/profile_cgi.proto",
       "CPlx_Jvk",
       {"protocol/protobuf_src/common.proto"},
       0,
       4,
       0},
      {"profile/grand_login/grand_login.proto",
       "CPlx_Jvk",
       {"protocol/protobuf_src/corp_industry.proto",
        "protocol/protobuf_src/common.proto",
        "openapi/model/openapi_def.proto"},
       5,
       22,
       0},
      {"login/auth/qdxauthdef.proto",
       "jvkauth",
       {"protocol/protobuf_src/common.proto"},
       1,
       42,
       0},
      {"login/proto/qrcode_define.proto",
       "CPlx_Jvk",
       {"profile/grand_login/grand_login.proto",
        "protocol/protobuf_src/common.proto",
        "protocol/protobuf_src/cgi.proto"},
       2,
       4,
       0},
      {"openapi/model/openapi_def.proto", "CPlx_Jvk", {}, 0, 1, 0},
  };
  for (const FileShape& shape : kShapes)
    schema_test::ExpectFileShape(shape);
}

// No field is required, packed or in a oneof anywhere in these files: every
// message parses from any well-formed input and scalars go out unpacked.
TEST(CommonSchemasTest, NoRequiredPackedOrOneofFields) {
  for (const Descriptor* type : AllMessages()) {
    EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
    // field(i) covers only fields declared inside the message, not extensions. The 112 extensions
    // of common.proto are checked by GlobalItemExtensionsAreTheSettingCommands, which expects each
    // one to be a singular message, a kind that cannot be packed.
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      EXPECT_FALSE(field->is_required()) << field->full_name();
      // A packed field would be written as one key, a length and all elements together. The golden
      // rows with unpacked lists would then change, although the parser reads both forms.
      EXPECT_FALSE(field->is_packed()) << field->full_name();
    }
  }
}

TEST(CommonSchemasTest, CommonFileDeclaresItsContentsInOrder) {
  const FileDescriptor* file = File("protocol/protobuf_src/common.proto");
  ASSERT_NE(nullptr, file);
  // Compared as a whole vector, so a swap of two enumerations fails just as a rename does; the
  // index of an enumeration in its file descriptor follows this order.
  const std::vector<std::string> kEnums = {
      "PlatformType",       "USER_ATTR",
      "USER_ATTR2",         "QDX_CREATE_SOURCE",
      "BIND_EMAIL_STATUS",  "EUserAttrType",
      "PARTYUSER_TYPE",     "SCHOOL_STAFF_ATTR",
      "AttrInfoType",       "BusinessIdType",
      "CORP_APP_OPENID",    "CORVANE_HEAD_MODE",
      "CORVANE_GROUP_MODE", "CLICK_FINANCAIL_AGREETMENT_STATUS",
      "LANG_TYPE",          "CardType",
      "EmailType",          "SetEmailType",
      "COMM_OPER_TYPE",     "UserInfoSceneType",
      "HOLIDAY_STATUS",     "HOLIDAY_GENERATE_SOURCE"};
  std::vector<std::string> enums;
  for (int i = 0; i < file->enum_type_count(); ++i)
    enums.push_back(file->enum_type(i)->name());
  EXPECT_EQ(kEnums, enums);
  EXPECT_EQ(99, file->FindEnumTypeByName("BusinessIdType")->value_count());

  // Group boundaries of the message list.
  const std::pair<int, const char*> kAnchors[] = {
      {0, "CliInfo"},           {5, "UserExtraInfo"},
      {6, "UserInfo"},          {16, "RobotProfile"},
      {17, "ProfileItem"},      {19, "LumoraResp"},
      {20, "GlobalItem"},       {49, "GlobalCalendar"},
      {50, "PhoneItem"},        {56, "CheckYxqDocInfo"},
      {57, "HolidayInfo"},      {64, "HolidayClickInfo"},
      {65, "ImportMemberItem"}, {70, "PartyLanguages"}};
  // The anchors give the first and last message of each group, so a message inserted in the middle
  // shifts every anchor behind it. One added between 6 and 16, for example, moves RobotProfile to
  // index 17, and index 16 then reads another name.
  for (const auto& anchor : kAnchors)
    EXPECT_EQ(anchor.second, file->message_type(anchor.first)->name());

  // Only direct children of top-level messages are counted here. The 71 messages and 22
  // enumerations of the shape row leave these out, so a nested declaration that is lost or added
  // shows in these two sums.
  int nested_messages = 0;
  int nested_enums = 0;
  for (int i = 0; i < file->message_type_count(); ++i) {
    nested_messages += file->message_type(i)->nested_type_count();
    nested_enums += file->message_type(i)->enum_type_count();
  }
  EXPECT_EQ(4, nested_messages);
  EXPECT_EQ(9, nested_enums);
  EXPECT_EQ(76, CPlx_Jvk::UserInfo::descriptor()->field_count());
}

TEST(CommonSchemasTest, GlobalItemExtensionsAreTheSettingCommands) {
  const FileDescriptor* file = File("protocol/protobuf_src/common.proto");
  ASSERT_NE(nullptr, file);
  const Descriptor* item = CPlx_Jvk::GlobalItem::descriptor();
  ASSERT_EQ(1, item->extension_range_count());
  // Field numbers in protobuf end at 2^29 - 1 = 536870911, so a range whose exclusive end is
  // 536870912 runs from 1000 to the largest number possible.
  EXPECT_EQ(1000, item->extension_range(0)->start);
  EXPECT_EQ(536870912, item->extension_range(0)->end);  // exclusive

  // 1001 to 1122 are 122 numbers; without the 12 gaps 110 remain, and 2001 and 2002 make 112, the
  // extension count in the file's shape row. An extension that takes a number out of a gap has to
  // leave kUnused, and the 112 has to grow with it.
  std::set<int> expected;
  const std::set<int> kUnused = {1014, 1035, 1042, 1044, 1051, 1054,
                                 1055, 1056, 1061, 1069, 1072, 1092};
  for (int n = 1001; n <= 1122; ++n) {
    if (!kUnused.count(n))
      expected.insert(n);
  }
  expected.insert(2001);
  expected.insert(2002);

  std::set<int> numbers;
  std::map<std::string, int> per_value;
  // Starting at 0 and asking for strictly rising numbers also rules out duplicates, which the set
  // of numbers would swallow silently.
  int previous = 0;
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    // Descriptors from the generated pool exist once per type, so comparing pointers compares
    // types.
    EXPECT_EQ(item, ext->containing_type());
    EXPECT_EQ(FieldDescriptor::TYPE_MESSAGE, ext->type());
    EXPECT_FALSE(ext->is_repeated());
    EXPECT_GT(ext->number(), previous) << "declared out of order";
    previous = ext->number();
    numbers.insert(ext->number());
    ++per_value[ext->message_type()->name()];
  }
  EXPECT_EQ(expected, numbers);
  // The four shared value types cover 79 + 9 + 2 + 2 = 92 extensions. The remaining 20 of the 112
  // each have a message type of their own, which gives 4 + 20 = 24 keys in the map.
  EXPECT_EQ(79, per_value["GlobalBool"]);
  EXPECT_EQ(9, per_value["GlobalInt"]);
  EXPECT_EQ(2, per_value["GlobalStr"]);
  EXPECT_EQ(2, per_value["GlobalStarContacts"]);
  EXPECT_EQ(24u, per_value.size());  // the four above and 20 single ones
  EXPECT_EQ(2002, CPlx_Jvk::CMD_BOOL_TOP_OTHER_CORP_SESSION.number());
}

// Names that the services spell their own way; code of other areas uses
// the generated names, so a "corrected" spelling would break it.
TEST(CommonSchemasTest, ServiceSpellingsAreKept) {
  // Much of this check happens at compile time: a generated name that changes its spelling stops
  // the test from building. The expected values pin what each name stands for, and the fresh
  // messages are built just to name their accessors.
  EXPECT_EQ(1043, CPlx_Jvk::language_type.number());
  EXPECT_EQ(1057, CPlx_Jvk::CMD_BOOL_ZFP_CARD_SYTLE_NO.number());
  EXPECT_EQ(1093, CPlx_Jvk::CMD_INT_CLICK_FINANCAIL_AGREETMENT.number());
  EXPECT_EQ(1099, CPlx_Jvk::CMD_STRING_ADDFRIENDS_APPLYING_WORDIND.number());
  EXPECT_FALSE(jvkauth::GetQrcodeReq().has_b_only_clear_qrocde());
  EXPECT_EQ(12, CPlx_Jvk::CreateFromDomainVirtaul);
  EXPECT_EQ(0u, CPlx_Jvk::SalveAppLoginRsp().gid());
  EXPECT_EQ("", CPlx_Jvk::CorpBriefInfo().coreate_source_info());
  // The C++ generator lowercases field names for accessors, so errCode in one schema and errcode
  // in the other both become errcode(). The names still differ in descriptors, reflection and text
  // output.
  EXPECT_EQ(0, qdxcgi::QdxResponseHead().errcode());  // field errCode
  EXPECT_EQ(0, CPlx_Jvk::Result().errcode());         // field errcode
}

// --- Exact bytes -----------------------------------------------------------

using schema_test::Build;
using schema_test::Golden;

class GoldenBytesTest : public testing::TestWithParam<Golden> {};

TEST_P(GoldenBytesTest, SerialisesAndReadsBackExactly) {
  schema_test::ExpectGoldenBytes(GetParam());
}

// Each row gives a name, a builder and the expected bytes in hex. A key is (field number << 3) |
// wire type, itself a varint: is_compress is field 13, so 13 * 8 + 0 = 104 = 68, and gid is field
// 16, so 128 no longer fits in seven bits and becomes 80 01. A field that was set is written even
// when its value is zero, false or empty; one that was never set leaves no bytes.
const Golden kGolden[] = {
    {"EmptyRequestHead", Build<qdxcgi::QdxReqHead>([](auto*) {}), ""},
    {"CompressFalseIsWritten",
     Build<qdxcgi::QdxReqHead>([](auto* m) { m->set_is_compress(false); }),
     "68 00"},
    {"LangZeroIsWritten",
     Build<qdxcgi::QdxReqHead>([](auto* m) { m->set_lang(0); }), "78 00"},
    {"GidHasTwoByteTag",
     Build<qdxcgi::QdxReqHead>([](auto* m) { m->set_gid(1); }), "80 01 01"},
    {"FullRequestHeadInFieldOrder", Build<qdxcgi::QdxReqHead>([](auto* m) {
       m->set_gid(9);  // set first, still written last
       m->set_version(1);
       m->set_appid(6);
       m->set_vid(5);
       // The value goes out as 82 80 04, which is 2 + (0 << 7) + (4 << 14) = 65538. The same three
       // bytes follow key 28 in the CliInfo row, where the enumeration field has number 5 instead
       // of 4.
       m->set_termid(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
       m->set_cmd(11);
       m->set_seq(1);
       m->set_bodylen(2);
       m->set_deviceid("d");
       m->set_app_version("v");
       m->set_corpid(7);
       m->set_vid_token("t");
       m->set_accept_compress(true);
       m->set_is_compress(false);
       m->set_dockerid("");
       m->set_lang(0);
     }),
     "08 01 10 06 18 05 20 82 80 04 28 0B 30 01 38 02 42 01 64 4A 01 76 "
     "50 07 5A 01 74 60 01 68 00 72 00 78 00 80 01 09"},
    {"NegativeRspCode",
     Build<qdxcgi::QdxRspHead>([](auto* m) { m->set_rsp_code(-401); }),
     "38 EF FC FF FF FF FF FF FF FF 01"},
    {"ResponseEnvelope", Build<qdxcgi::QdxResponse>([](auto* m) {
       // Setting errcode to 0 makes the head present and two bytes long, 08 00, so the envelope
       // starts with 0A 02.
       m->mutable_head()->set_errcode(0);
       m->set_tail("x");
     }),
     "0A 02 08 00 12 01 78"},
    {"NegativeCommonResult",
     Build<CPlx_Jvk::Result>([](auto* m) { m->set_errcode(-2007); }),
     "08 A9 F0 FF FF FF FF FF FF FF 01"},
    {"ClientInfoAsLoginFillsIt", Build<CPlx_Jvk::CliInfo>([](auto* m) {
       m->set_app_id("6");
       m->set_vid(5);
       m->set_cli_ip("127.0.0.1");
       m->set_dev_id("d");
       m->set_dev_type(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
       m->set_cli_ver("v");
       m->set_dev_name("");
     }),
     "0A 01 36 10 05 1A 09 31 32 37 2E 30 2E 30 2E 31 22 01 64 28 82 80 04 "
     "32 01 76 3A 00"},
    {"EmptyTeacherEntry",
     Build<CPlx_Jvk::UserExtraInfo>([](auto* m) { m->add_teacherinfo(); }),
     "12 00"},
    {"LogoutRequest", Build<CPlx_Jvk::LoginOutReq>([](auto* m) {
       m->set_b_app_quit_real(false);
     }),
     "08 00"},
    {"UserInfoTwoByteKeysAndUnpackedList",
     Build<CPlx_Jvk::UserInfo>([](auto* m) {
       m->set_attr(1);
       m->add_permission_party(1);
       m->add_permission_party(2);
       // 3 is the declared default of this field and true that of is_valid, as the defaults test
       // below reads them. They still go out, because writing depends on presence and not on the
       // value.
       m->set_name_verify_status(3);
       m->set_is_valid(true);
       m->set_is_trim(true);
     }),
     "80 01 01 98 01 01 98 01 02 90 02 03 A8 06 01 B8 06 01"},
    {"RobotTypeTwoByteKey",
     Build<CPlx_Jvk::RobotProfile>([](auto* m) { m->set_robot_type(1); }),
     "90 01 01"},
    {"WrapperResultBeforeData", Build<CPlx_Jvk::LumoraResp>([](auto* m) {
       m->set_data("d");
       // A negative int32 is sign-extended to 64 bits and takes ten varint bytes. With its key the
       // nested record is 11 bytes long, hence the length 0B, and it stands before data because
       // its field number is lower.
       m->mutable_result()->set_errcode(-2007);
     }),
     "0A 0B 08 A9 F0 FF FF FF FF FF FF FF 01 12 01 64"},
    {"GlobalItemWithOneSetting", Build<CPlx_Jvk::GlobalItem>([](auto* m) {
       m->set_cmd(1001);
       // The extension number equals the command in cmd: 1001 is written once as the value E9 07
       // and once inside the key CA 3E, which is 1001 * 8 + 2 = 8010.
       m->MutableExtension(CPlx_Jvk::CMD_BOOL_SHOW_MESSAGE)->set_value(true);
     }),
     "08 E9 07 CA 3E 02 08 01"},
    {"ThresholdSetToItsDefault",
     Build<CPlx_Jvk::GlobalPCDownLoadItem>(
         [](auto* m) { m->set_threshold(3072); }),
     "08 80 18"},
    {"NegativeReminderTime", Build<CPlx_Jvk::GlobalCalendar>([](auto* m) {
       m->set_reminder_time(-900);
     }),
     "18 FC F8 FF FF FF FF FF FF FF 01"},
    {"StarContactsUnpacked", Build<CPlx_Jvk::GlobalStarContacts>([](auto* m) {
       m->add_vids(1);
       m->add_vids(2);
     }),
     "08 01 08 02"},
    {"PhoneCodeSetToItsDefault", Build<CPlx_Jvk::PhoneItem>([](auto* m) {
       m->set_international_code("86");
     }),
     "0A 02 38 36"},
    {"HolidayReadTimeTwoByteKey",
     Build<CPlx_Jvk::UserHolidayExtraInfo>(
         [](auto* m) { m->set_holiday_list_read_time(5); }),
     "F0 02 05"},
    {"DepartmentPathAndHighNumbers", Build<CPlx_Jvk::Department>([](auto* m) {
       m->mutable_path()->add_departmentid(1);
       m->mutable_path()->add_departmentid(2);
       m->set_seq(1);
       m->set_partymember_disp_order(1);
     }),
     "62 04 08 01 08 02 A0 06 01 C0 06 01"},
    {"DnsItemEmptyBssid", Build<HttpDnsItem>([](auto* m) { m->set_bssid(""); }),
     "3A 00"},
    {"FlowCounterZeroBytes", Build<pb::NetFlowItem>([](auto* m) {
       m->set_statkey("total_flow");
       m->set_databytes(0);
     }),
     "0A 0A 74 6F 74 61 6C 5F 66 6C 6F 77 10 00"},
    {"LabelKeyAllFields", Build<pb::ContactCustomerLabelId>([](auto* m) {
       m->set_business_type(4);
       m->set_group_id(3);
       m->set_corp_or_vid(2);
       m->set_label_id(1);
     }),
     "08 01 10 02 18 03 20 04"},
    {"LatitudeZeroIsNineBytes",
     Build<pb::ForumReportLocation>([](auto* m) { m->set_latitude(0.0); }),
     "09 00 00 00 00 00 00 00 00"},
    {"ChirraFriendFlag", Build<pb::GetConversationExtraInfo>([](auto* m) {
       m->set_is_chirra_friend_by_msg(true);
     }),
     "08 01"},
    {"IndustryFlagFalseIsWritten",
     Build<CPlx_Jvk::CorpIndustryInfo>(
         [](auto* m) { m->set_is_industry_updated(false); }),
     "18 00"},
    {"GrandKeysDeviceIdLast", Build<lumora::GrandLoginKeys>([](auto* m) {
       // deviceid is set first but has number 99 (key 9A 06 = 794 = 99 * 8 + 2), so it follows
       // gid, which is field 2.
       m->set_deviceid("d");
       m->set_gid(1);
     }),
     "10 01 9A 06 01 64"},
    {"GetGlobalAsSent",
     Build<CPlx_Jvk::GetGlobalReq>([](auto* m) { m->set_b_get_all(true); }),
     "10 01"},
    {"GetGlobalCmdsUnpacked", Build<CPlx_Jvk::GetGlobalReq>([](auto* m) {
       m->add_cmds(1001);
       m->add_cmds(1002);
     }),
     "08 E9 07 08 EA 07"},
    {"CorpMarkersTwoByteTags", Build<CPlx_Jvk::CorpBriefInfo>([](auto* m) {
       // B8 3E is 7992 = 999 * 8 and C0 3E is 8000 = 1000 * 8. new_helpself_corp is field 999 and
       // so comes before new_virtual_invite, field 1000, against the order of the calls.
       m->set_new_virtual_invite(false);
       m->set_new_helpself_corp(true);
     }),
     "B8 3E 01 C0 3E 00"},
    {"CompanionAppId", Build<CPlx_Jvk::SlaveAppGetAuthInfoReq>([](auto* m) {
       m->set_appid(CPlx_Jvk::SLAVE_APPID_MEETING);
     }),
     "08 01"},
    {"CompanionLoginReplyInFieldOrder",
     Build<CPlx_Jvk::SalveAppLoginRsp>([](auto* m) {
       m->set_corpid(3);
       m->set_vid(2);
       m->set_sk1("s");
       m->set_tgt("t");
       m->set_gid(1);
     }),
     "08 01 12 01 74 1A 01 73 20 02 28 03"},
    {"NegativeInviteGid",
     Build<CPlx_Jvk::InitInviteCorp>([](auto* m) { m->set_gid(-1); }),
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"MiniProgramShortcuts", Build<CPlx_Jvk::CorpAppHcvaInfo>([](auto* m) {
       m->set_version(3);
       m->set_b_chat_shortcut(false);
       m->add_shortcut_items()->set_create_time(1);
       // The second element has no fields set and is still written as 3A 00; without it the reader
       // would count one shortcut instead of two.
       m->add_shortcut_items();
     }),
     "28 03 30 00 3A 02 18 01 3A 00"},
    {"AuthResultNegative",
     Build<jvkauth::Result>([](auto* m) { m->set_errcode(-10001); }),
     "08 EF B1 FF FF FF FF FF FF FF 01"},
    {"AuthResultDefaultsWritten", Build<jvkauth::Result>([](auto* m) {
       m->set_errcode(0);
       m->set_message("");
     }),
     "08 00 12 00"},
    {"EmptyNestedData",
     Build<jvkauth::MobileLoginResponse>([](auto* m) { m->mutable_data(); }),
     "12 00"},
    {"ServiceTicketInFieldOrder", Build<jvkauth::StPlain>([](auto* m) {
       m->set_expires_in(3);
       m->set_timestamp(2);
       // A mutable_ call alone makes a nested message present. Nothing is filled in, so it goes
       // out as a key and length 0, which a reader can tell from an absent one.
       m->mutable_svc_info();
       m->set_vid(1);
       m->mutable_cli_info();
       m->set_sk2("k");
     }),
     "0A 01 6B 12 00 18 01 22 00 28 02 30 03"},
    {"HkeyLoginTwoByteKeys", Build<jvkauth::LoginReq>([](auto* m) {
       // Field numbers from 16 up need a two-byte key. Here 18 gives 90 01 and 24 gives C2 01, and
       // the zero numbers and the empty signature are written because they were set.
       m->set_is_beta_package(true);
       m->set_is_front(true);
       m->set_user_def_email_addr("e");
       m->set_key_id(0);
       m->set_alg_id(0);
       m->set_data_sign("");
     }),
     "90 01 01 A0 01 01 AA 01 01 65 B0 01 00 B8 01 00 C2 01 00"},
};

INSTANTIATE_TEST_SUITE_P(Schemas,
                         GoldenBytesTest,
                         testing::ValuesIn(kGolden),
                         schema_test::GoldenName);

TEST(CommonSchemasTest, ParsesPackedFormOfRepeatedScalars) {
  // Unpacked 1, then packed {2, 3}, then unpacked 4: order is kept.
  CPlx_Jvk::UserInfo user;
  // The keys 98 01 and 9A 01 name the same field 19 and differ in wire type, 0 for one number and
  // 2 for a packed run, here of two bytes. The parser takes both for a repeated scalar, while the
  // writer uses only the declared unpacked form, so the output has four keys.
  ASSERT_TRUE(user.ParseFromString(Bytes("98 01 01 9A 01 02 02 03 98 01 04")));
  ASSERT_EQ(4, user.permission_party_size());
  EXPECT_EQ(1u, user.permission_party(0));
  EXPECT_EQ(4u, user.permission_party(3));
  EXPECT_EQ("98 01 01 98 01 02 98 01 03 98 01 04",
            Hex(user.SerializeAsString()));
}

TEST(CommonSchemasTest, UnknownFieldsAreKeptAndWrittenAfterKnownOnes) {
  // Field 99 (varint 5) arrives first; field 7 rsp_code 0 after it.
  qdxcgi::QdxRspHead head;
  // Writing the record again does not reproduce the input byte for byte: the known 38 00 moves to
  // the front and 98 06 05 to the end.
  ASSERT_TRUE(head.ParseFromString(Bytes("98 06 05 38 00")));
  EXPECT_TRUE(head.has_rsp_code());
  EXPECT_EQ("38 00 98 06 05", Hex(head.SerializeAsString()));

  // A nested record keeps its own unknown fields through a merge.
  jvkauth::GetSelfInfoRsp reply;
  // The outer 0A 05 wraps a UserInfo of five bytes. Its last three are the key F8 06 = 888 = 111 *
  // 8 and the value 1, which MergeFrom() below has to carry into another object.
  ASSERT_TRUE(reply.ParseFromString(Bytes("0A 05 08 07 F8 06 01")));  // 111
  CPlx_Jvk::UserInfo user;
  user.MergeFrom(reply.info());
  EXPECT_EQ("08 07 F8 06 01", Hex(user.SerializeAsString()));
}

// --- Declared defaults -----------------------------------------------------

TEST(CommonSchemasTest, DeclaredDefaultsReadWhenAbsentAndAreNotWritten) {
  jvkauth::LoginRspPlain plain;
  ASSERT_TRUE(plain.ParseFromString(""));
  EXPECT_FALSE(plain.has_ttl());
  EXPECT_EQ(7200u, plain.ttl());
  // 0 differs from the default 7200, so it has to be written: if the writer dropped zeros, the
  // peer would read 7200 back.
  plain.set_ttl(0);
  EXPECT_EQ(0u, plain.ttl());
  EXPECT_EQ("30 00", Hex(plain.SerializeAsString()));

  lumora::LoginKeys keys;
  EXPECT_EQ(lumora::LOGIN_ORDINARY, keys.login_type());
  EXPECT_EQ(0, keys.version());
  EXPECT_FALSE(keys.ipad_login_self());
  EXPECT_EQ("", keys.SerializeAsString());

  lumora::GrandLoginKeys grand;
  // The two key records read differently while empty: version is 0 in LoginKeys and 1 here, and
  // is_bind_hcv is true without being present. Code that must tell a stored value from a default
  // needs the has_ accessor.
  EXPECT_EQ(1u, grand.version());
  EXPECT_EQ(lumora::LOGIN_HCV, grand.login_type());
  EXPECT_TRUE(grand.is_bind_hcv());
  EXPECT_FALSE(grand.hcv_expired());
  EXPECT_EQ(0u, grand.login_time());
  EXPECT_FALSE(grand.hcv_token_need_refresh());
  EXPECT_FALSE(grand.has_version());
  EXPECT_FALSE(grand.has_is_bind_hcv());
  EXPECT_EQ("", grand.SerializeAsString());

  CPlx_Jvk::UserInfo user;
  // Values away from the defaults come first, so that Clear() has to bring back true for is_valid;
  // a Clear() that only zeroed the storage would leave it false.
  user.set_uin(1);
  user.set_is_valid(false);
  user.Clear();
  EXPECT_EQ(CPlx_Jvk::CREATE_BY_MOBILE, user.create_source());
  EXPECT_EQ(CPlx_Jvk::EMAIL_VERIFY, user.bind_email_status());
  EXPECT_EQ(3u, user.name_verify_status());
  EXPECT_TRUE(user.is_sync_inner_position());
  EXPECT_TRUE(user.is_valid());
  EXPECT_FALSE(user.has_is_valid());
  EXPECT_EQ(0u, user.uin());
  EXPECT_EQ("", user.SerializeAsString());

  // The values 64800, 31 and 3600 appear again in UserWorkTime below. Each record declares them
  // for itself, so a change in one does not reach the other, and both are asserted.
  CPlx_Jvk::GlobalRelaxSetting relax;
  EXPECT_EQ(64800u, relax.end_work_sec());
  EXPECT_TRUE(relax.allow_star_contact_push());
  EXPECT_EQ(31u, relax.work_days());
  EXPECT_EQ(3600u, relax.dev_active_status_threshold());

  CPlx_Jvk::GlobalCalendar calendar;
  EXPECT_EQ(-900, calendar.reminder_time());
  EXPECT_EQ(32400, calendar.allday_reminder_time());
  EXPECT_EQ(68400u, calendar.night_start_sec());
  EXPECT_TRUE(calendar.show_lunar());

  CPlx_Jvk::UserWorkTime work;
  EXPECT_EQ(32400u, work.default_start_work_sec());
  EXPECT_EQ(64800u, work.default_end_work_sec());
  EXPECT_EQ(31u, work.work_day_flag());
  EXPECT_EQ(3600u, work.dev_active_status_threshold());

  EXPECT_EQ(3072u, CPlx_Jvk::GlobalPCDownLoadItem().threshold());
  EXPECT_EQ(3600, CPlx_Jvk::GlobalBreak().sec_litte_break());
  EXPECT_EQ(600u, CPlx_Jvk::GlobalAutoPush().time());
  EXPECT_EQ(CPlx_Jvk::GlobalAutoPush::AUTO_PUSH,
            CPlx_Jvk::GlobalAutoPush().push_type());
  EXPECT_TRUE(CPlx_Jvk::GlobalImageAndVedioSetting().auto_save_vedio());
  EXPECT_EQ("86", CPlx_Jvk::PhoneItem().international_code());
  EXPECT_EQ(3600, HttpDnsItem().ttl());
  EXPECT_EQ(0, BgpResult().ttl());
  EXPECT_EQ(CPlx_Jvk::SLAVE_APPID_MEETING,
            CPlx_Jvk::SlaveAppGetAuthInfoReq().appid());
  EXPECT_EQ(CPlx_Jvk::QRLOGIN_TYPE_SCAN,
            CPlx_Jvk::LoginByQrcodeReq().login_type());
  EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_INVALID,
            CPlx_Jvk::LoginByQrcodeRsp().dev_type());
  EXPECT_EQ(CPlx_Jvk::QRCODE_LOGIN_NEVER, jvkauth::CheckQrcodeRsp().status());
  EXPECT_EQ(CPlx_Jvk::MBRSTAT_NOT_RELATED, CPlx_Jvk::CorpBriefInfo().status());
  EXPECT_FALSE(jvkauth::LoginReq().outlook_pc_check_white());
  // head() on a response without a head returns the default instance, so the chained read gives 0
  // and needs no check for presence.
  EXPECT_EQ(0, qdxcgi::QdxResponse().head().errcode());
}

// --- Enumeration fields and unknown numbers --------------------------------

using schema_test::EnumCase;

// An undeclared number does not enter an enumeration field: it is kept as a
// varint of the same number among the unknown fields and written back, and
// the field reads absent with its default.
TEST(CommonSchemasTest, UndeclaredEnumNumberStaysUnknown) {
  // A row names a record, a field number and a number that the field's enumeration lacks. For some
  // that is 0, as in field 29 of UserInfo, so zero is not a neutral value there; other rows use a
  // positive or a negative number. An enumeration that later declares such a number needs a new
  // one in its row.
  const EnumCase kCases[] = {
      {&CPlx_Jvk::CliInfo::default_instance(), 5, 3},
      {&CPlx_Jvk::UserInfo::default_instance(), 26, 12},
      {&CPlx_Jvk::UserInfo::default_instance(), 29, 0},
      {&CPlx_Jvk::AttrInfo::default_instance(), 4, 3},
      {&CPlx_Jvk::ProfileList::default_instance(), 1, 2},
      {&CPlx_Jvk::GlobalVuqTips::default_instance(), 1, 4},
      {&CPlx_Jvk::GlobalOtherCorpMsg::default_instance(), 2, 3},
      {&CPlx_Jvk::GlobalAutoPush::default_instance(), 1, 3},
      {&CPlx_Jvk::MailBusiCardOpReq::default_instance(), 1, -1},
      {&lumora::LoginKeys::default_instance(), 8, 4},
      {&lumora::GrandLoginKeys::default_instance(), 8, 0},
      {&CPlx_Jvk::CorpBriefInfo::default_instance(), 7, 14},
      {&CPlx_Jvk::CorpBriefInfo::default_instance(), 18, 6},
      {&CPlx_Jvk::CorpBriefInfo::default_instance(), 40, -3},
      {&CPlx_Jvk::SlaveAppGetAuthInfoReq::default_instance(), 1, 2},
      {&jvkauth::GetQrcodeReq::default_instance(), 5, 65539},
      {&jvkauth::CheckQrcodeRsp::default_instance(), 1, 9},
      {&CPlx_Jvk::LoginByQrcodeReq::default_instance(), 3, 5},
      {&CPlx_Jvk::LoginByQrcodeRsp::default_instance(), 1, 1},
      {&CPlx_Jvk::CheckQrcodeData::default_instance(), 1, 9},
  };
  for (const EnumCase& c : kCases)
    schema_test::ExpectUndeclaredEnumNumberSetAside(c);
}

// Integer fields that merely carry enumeration numbers keep any number.
TEST(CommonSchemasTest, IntegerFieldsKeepAnyEnumerationNumber) {
  // These fields are declared as integers, so parsing moves nothing to the unknown fields and the
  // number arrives as sent, here 999, 9, 7 and 5. Code that reads them has to cope with numbers
  // that no enumeration lists.
  CPlx_Jvk::HolidayInfo holiday;
  ASSERT_TRUE(holiday.ParseFromString(Bytes("08 E7 07")));  // 999
  EXPECT_EQ(999u, holiday.holiday_status());
  CPlx_Jvk::ContractInfo contract;
  ASSERT_TRUE(contract.ParseFromString(Bytes("20 09")));
  EXPECT_EQ(9u, contract.type());
  jvkauth::GetQrcodeReq request;
  ASSERT_TRUE(request.ParseFromString(Bytes("60 07")));
  EXPECT_EQ(7u, request.businessid());
  jvkauth::Result result;
  ASSERT_TRUE(result.ParseFromString(Bytes("08 05")));
  EXPECT_EQ(5, result.errcode());
}

// --- Strings are bytes -------------------------------------------------------

// Every `string` field of these files takes bytes that are not UTF-8 without
// complaint and writes them back unchanged, like a `bytes` field.
TEST(CommonSchemasTest, StringFieldsCarryAnyBytesSilently) {
  // FF and FE never occur in UTF-8, C0 80 is an overlong form and E2 82 is a three-byte character
  // cut short, so the text is invalid in several ways at once.
  const std::string kNotUtf8("\xFF\xFE\xC0\x80 \xE2\x82", 7);
  // For proto2 strings protobuf reports bad UTF-8 through its log and lets the parse succeed. The
  // capture therefore has to exist before the first parse, and the check for an empty log at the
  // end is what shows the silence.
  ScopedProtobufLogCapture logs;
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->type() != FieldDescriptor::TYPE_STRING)
        continue;
      SCOPED_TRACE(field->full_name());
      // Built by hand as key, length 07 and the seven bytes, so the expected output does not come
      // from the writer that is being tested.
      const std::string wire =
          Tag(field->number(), 2) + Varint(kNotUtf8.size()) + kNotUtf8;
      std::unique_ptr<Message> message = NewOf(type);
      ASSERT_TRUE(message->ParseFromString(wire));
      const Reflection* reflection = message->GetReflection();
      // Reflection has separate getters for singular and repeated fields and aborts on the wrong
      // one. One element was sent, so index 0 exists.
      const std::string value =
          field->is_repeated()
              ? reflection->GetRepeatedString(*message, field, 0)
              : reflection->GetString(*message, field);
      EXPECT_EQ(kNotUtf8, value);
      EXPECT_EQ(wire, message->SerializeAsString());
      ++checked;
    }
  }
  EXPECT_GT(checked, 80);  // the loop did reach the string fields
  // The streamed text is evaluated only when the expectation fails, that is when the log is not
  // empty, so front() has an element to read.
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

TEST(CommonSchemasTest, StringSettersAcceptAnyBytesSilently) {
  ScopedProtobufLogCapture logs;
  CPlx_Jvk::LumoraResp reply;
  // Both bytes are continuation bytes without a lead byte. This goes through the setter, the
  // writer and the parser in turn, where the sweep above starts from ready-made wire bytes.
  reply.mutable_result()->set_message(std::string("\x80\x81", 2));
  CPlx_Jvk::LumoraResp copy;
  ASSERT_TRUE(copy.ParseFromString(reply.SerializeAsString()));
  EXPECT_EQ(std::string("\x80\x81", 2), copy.result().message());
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

}  // namespace
