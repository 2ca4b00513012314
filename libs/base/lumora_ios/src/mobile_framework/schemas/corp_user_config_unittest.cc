// Wire form of the user, multi-corporation login CGI, customer label,
// corporation information, system configuration and PSTN call-back schemas:
// the shapes of the files, the exact bytes that peers expect, declared
// defaults, enumeration fields that meet unknown numbers, packed input,
// unknown fields, records that nest themselves, and string fields that
// carry bytes which are not UTF-8.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "model/proto/qdx_allconfig.pb.h"
#include "model/proto/qdx_user.pb.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "protocol/protobuf_src/corpinfo.pb.h"
#include "pstncb/model/qdx_pstncb.pb.h"
#include "user_label/proto/user_label_cgi.pb.h"
#include "schemas/golden_bytes_test_util.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

const char* const kFiles[] = {
    "pstncb/model/qdx_pstncb.proto",
    "model/proto/qdx_user.proto",
    "profile/grand_login/grand_login_cgi.proto",
    "user_label/proto/user_label_cgi.proto",
    "protocol/protobuf_src/corpinfo.proto",
    "model/proto/qdx_allconfig.proto",
    "setting/proto/allconfig.proto",
};

using schema_test::Bytes;
using schema_test::File;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::MinusOne;
using schema_test::NewOf;
using schema_test::ScopedProtobufLogCapture;
using schema_test::Tag;
using schema_test::Varint;

std::vector<const Descriptor*> AllMessages() {
  return schema_test::AllMessages(kFiles);
}

int NestedCount(const Descriptor* type, bool enums) {
  int count = enums ? type->enum_type_count() : type->nested_type_count();
  for (int i = 0; i < type->nested_type_count(); ++i)
    count += NestedCount(type->nested_type(i), enums);
  return count;
}

std::set<int> Numbers(const Descriptor* type) {
  std::set<int> numbers;
  for (int i = 0; i < type->field_count(); ++i)
    numbers.insert(type->field(i)->number());
  return numbers;
}

// --- File shapes -----------------------------------------------------------

using schema_test::FileShape;

TEST(CorpSchemasTest, FilesHaveTheirPackagesImportsAndCounts) {
  const FileShape kShapes[] = {
      {"pstncb/model/qdx_pstncb.proto", "pstncb.protocol.pb", {}, 11, 19, 0},
      {"model/proto/qdx_user.proto",
       "pb",
       {"protocol/protobuf_src/common.proto",
        "user_label/model/qdx_user_labelid.proto"},
       7,
       12,
       0},
      {"profile/grand_login/grand_login_cgi.proto",
       "CPlx_Jvk",
       {"protocol/protobuf_src/common.proto",
        "profile/grand_login/grand_login.proto",
        "protocol/protobuf_src/corp_industry.proto"},
       2,
       52,
       0},
      {"user_label/proto/user_label_cgi.proto",
       "CPlx_Jvk",
       {"user_label/model/qdx_user_labelid.proto"},
       1,
       10,
       0},
      {"protocol/protobuf_src/corpinfo.proto",
       "CPlx_Jvk",
       {"protocol/protobuf_src/common.proto",
        "protocol/protobuf_src/corp_industry.proto",
        "pstncb/model/qdx_pstncb.proto"},
       23,
       30,
       0},
      {"model/proto/qdx_allconfig.proto",
       "allconfig",
       {"protocol/protobuf_src/common.proto",
        "protocol/protobuf_src/corpinfo.proto",
        "pstncb/model/qdx_pstncb.proto"},
       3,
       44,
       0},
      {"setting/proto/allconfig.proto",
       "CPlx_Jvk",
       {"model/proto/qdx_allconfig.proto",
        "protocol/protobuf_src/corpinfo.proto"},
       0,
       8,
       10},
  };
  for (const FileShape& shape : kShapes)
    schema_test::ExpectFileShape(shape);
}

// No field is required, packed or in a oneof anywhere in these files, and
// only the two configuration envelopes take extensions.
TEST(CorpSchemasTest, NoRequiredPackedOrOneofFields) {
  std::vector<std::string> extendable;
  for (const Descriptor* type : AllMessages()) {
    EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
    if (type->extension_range_count() > 0)
      extendable.push_back(type->full_name());
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      EXPECT_FALSE(field->is_required()) << field->full_name();
      EXPECT_FALSE(field->is_packed()) << field->full_name();
    }
  }
  EXPECT_EQ(std::vector<std::string>(
                {"CPlx_Jvk.GetAllConfigReq", "CPlx_Jvk.GetAllConfigRsp"}),
            extendable);
}

// Group boundaries of each file's declarations: the order fixes the
// descriptor indexes.
TEST(CorpSchemasTest, FilesDeclareTheirContentsInOrder) {
  struct Anchor {
    const char* file;
    int index;
    const char* message;
  };
  const Anchor kAnchors[] = {
      {"pstncb/model/qdx_pstncb.proto", 0, "QdxPstnCBInviteReq"},
      {"pstncb/model/qdx_pstncb.proto", 6, "QdxPstnCBCancelResp"},
      {"pstncb/model/qdx_pstncb.proto", 7, "QdxPstnCalllogItem"},
      {"pstncb/model/qdx_pstncb.proto", 11, "QdxPstnCallogGetHistoryInfo"},
      {"pstncb/model/qdx_pstncb.proto", 18, "TrdPhoneNumContactInfo"},
      {"model/proto/qdx_user.proto", 5, "UserExtras"},
      {"model/proto/qdx_user.proto", 7, "User"},
      {"model/proto/qdx_user.proto", 11, "PartyPairList"},
      {"profile/grand_login/grand_login_cgi.proto", 0,
       "GetTgtAndBindApnsTokenTmpReqPlain"},
      {"profile/grand_login/grand_login_cgi.proto", 14, "ReSendApplicationRsp"},
      {"profile/grand_login/grand_login_cgi.proto", 15, "SvcInfo2"},
      {"profile/grand_login/grand_login_cgi.proto", 34,
       "SeizeMobileAndNewgidRsp"},
      {"profile/grand_login/grand_login_cgi.proto", 35, "SearchCorpListReq"},
      {"profile/grand_login/grand_login_cgi.proto", 51,
       "OprateNationalContractRsp"},
      {"user_label/proto/user_label_cgi.proto", 0, "ContactCustomerLabel"},
      {"user_label/proto/user_label_cgi.proto", 9,
       "BatchGetContactCustomerLabelRsp"},
      {"protocol/protobuf_src/corpinfo.proto", 0, "EncryptInstitutionInfo"},
      {"protocol/protobuf_src/corpinfo.proto", 10, "HCVCheckInContrlInfo"},
      {"protocol/protobuf_src/corpinfo.proto", 11, "SplashScreen"},
      {"protocol/protobuf_src/corpinfo.proto", 13, "config_option"},
      {"protocol/protobuf_src/corpinfo.proto", 24, "PlennoBanner"},
      {"protocol/protobuf_src/corpinfo.proto", 25, "CorpConfig"},
      {"protocol/protobuf_src/corpinfo.proto", 26, "ADDetailInfo"},
      {"protocol/protobuf_src/corpinfo.proto", 29, "WebTrafficReportConfig"},
      {"model/proto/qdx_allconfig.proto", 0, "getsystemconfig"},
      {"model/proto/qdx_allconfig.proto", 18, "IconOrderList"},
      {"model/proto/qdx_allconfig.proto", 19, "systemconfig"},
      {"model/proto/qdx_allconfig.proto", 20, "CheckInAppTabOptionPara"},
      {"model/proto/qdx_allconfig.proto", 31, "updateAlertInfo"},
      {"model/proto/qdx_allconfig.proto", 43, "DisasterNoticeInfo"},
      {"setting/proto/allconfig.proto", 7, "FirstBootRsp"},
  };
  for (const Anchor& anchor : kAnchors) {
    const FileDescriptor* file = File(anchor.file);
    ASSERT_NE(nullptr, file) << anchor.file;
    EXPECT_EQ(anchor.message, file->message_type(anchor.index)->name())
        << anchor.file << " #" << anchor.index;
  }

  const FileDescriptor* corpinfo = File("protocol/protobuf_src/corpinfo.proto");
  const std::vector<std::string> kCorpEnums = {"IDENTITY",
                                               "LANGUAGE_TYPE",
                                               "CONTROL_APP_STATE",
                                               "THIRDAPPID",
                                               "APP_STATE",
                                               "CorpConfigStatus",
                                               "BindCorpType",
                                               "DispField",
                                               "ExternalDefaultField",
                                               "CORP_LICENSE_STATUS",
                                               "UrlTransRuleType",
                                               "EXTERNAL_DISPLAY_FIELD",
                                               "CHIRRAAPPLYSTAT",
                                               "JobSummaryType",
                                               "CorpEntranceCloseFlag",
                                               "SERVICE_BUBBLE_TYPE",
                                               "EN_Icon_Type",
                                               "AttrInfoLanguageType",
                                               "ScreenShowRole",
                                               "DeviceExtendFlag",
                                               "ActionOptionType",
                                               "CONFIG_OPTION_KEYS",
                                               "RESERVE0_BIT"};
  std::vector<std::string> enums;
  for (int i = 0; i < corpinfo->enum_type_count(); ++i)
    enums.push_back(corpinfo->enum_type(i)->name());
  EXPECT_EQ(kCorpEnums, enums);

  const FileDescriptor* pstn = File("pstncb/model/qdx_pstncb.proto");
  EXPECT_EQ("EQdxPstnCB_Cmd", pstn->enum_type(0)->name());
  EXPECT_EQ("EmQdxPstnDataType", pstn->enum_type(6)->name());
  EXPECT_EQ("EmPstnMultiReasonType", pstn->enum_type(10)->name());
  const FileDescriptor* allconfig = File("model/proto/qdx_allconfig.proto");
  EXPECT_EQ("NETWORK_TYPE", allconfig->enum_type(0)->name());
  EXPECT_EQ("DISASTER_SCENE", allconfig->enum_type(2)->name());

  // Nested declarations, counted through every level.
  struct Nested {
    const char* file;
    int messages;
    int enums;
  };
  const Nested kNested[] = {
      {"pstncb/model/qdx_pstncb.proto", 0, 0},
      {"model/proto/qdx_user.proto", 2, 6},
      {"profile/grand_login/grand_login_cgi.proto", 0, 1},
      {"user_label/proto/user_label_cgi.proto", 0, 1},
      {"protocol/protobuf_src/corpinfo.proto", 5, 0},
      {"model/proto/qdx_allconfig.proto", 0, 1},
      {"setting/proto/allconfig.proto", 0, 0},
  };
  for (const Nested& nested : kNested) {
    const FileDescriptor* file = File(nested.file);
    int messages = 0;
    int enums_in = 0;
    for (int i = 0; i < file->message_type_count(); ++i) {
      messages += NestedCount(file->message_type(i), false);
      enums_in += NestedCount(file->message_type(i), true);
    }
    EXPECT_EQ(nested.messages, messages) << nested.file;
    EXPECT_EQ(nested.enums, enums_in) << nested.file;
  }
  EXPECT_EQ(CPlx_Jvk::SplashScreen_DisplayUnit_DisplayItem::descriptor(),
            CPlx_Jvk::SplashScreen::descriptor()
                ->FindNestedTypeByName("DisplayUnit")
                ->FindNestedTypeByName("DisplayItem"));
}

// The big records, number by number: a lost or shifted row shows here.
TEST(CorpSchemasTest, LargeRecordsHaveTheirFieldNumbers) {
  std::set<int> corp;
  const std::set<int> kCorpUnused = {35,  52,  53,  79,  83,  96,  104, 105,
                                     109, 110, 111, 115, 123, 146, 147, 148,
                                     149, 152, 162, 163, 210, 217, 219};
  for (int n = 1; n <= 223; ++n) {
    if (!kCorpUnused.count(n))
      corp.insert(n);
  }
  EXPECT_EQ(200u, corp.size());
  EXPECT_EQ(corp, Numbers(CPlx_Jvk::CorpConfig::descriptor()));

  std::set<int> system;
  const std::set<int> kSystemUnused = {52,  53,  54,  55,  60,  61,  69,
                                       93,  95,  98,  113, 115, 119, 121,
                                       123, 124, 125, 126, 127, 128, 129};
  for (int n = 1; n <= 130; ++n) {
    if (!kSystemUnused.count(n))
      system.insert(n);
  }
  EXPECT_EQ(109u, system.size());
  EXPECT_EQ(system, Numbers(allconfig::systemconfig::descriptor()));

  std::set<int> user;
  for (int n = 1; n <= 24; ++n)
    user.insert(n);
  user.insert(100);
  for (int n = 200; n <= 217; ++n)
    user.insert(n);
  EXPECT_EQ(user, Numbers(pb::User::descriptor()));

  std::set<int> extras;
  for (int n = 1; n <= 61; ++n) {
    if (n != 3 && n != 8 && n != 18 && n != 26 && n != 31)
      extras.insert(n);
  }
  EXPECT_EQ(extras, Numbers(pb::UserExtras::descriptor()));

  // Fields declared in number order, as the schema lists them.
  for (const Descriptor* type : AllMessages()) {
    for (int i = 1; i < type->field_count(); ++i)
      EXPECT_LT(type->field(i - 1)->number(), type->field(i)->number())
          << type->full_name();
  }
}

// Names that the services spell their own way; code of other areas uses
// the generated names, so a "corrected" spelling would break it.
TEST(CorpSchemasTest, ServiceSpellingsAreKept) {
  EXPECT_EQ(4, pb::MODIFY_EMAIL_ADDRESSS);
  EXPECT_EQ(5, pb::UserExtras::EMAIL_UNBINDED);
  EXPECT_EQ(4, pb::UserExtras::CA_HAS_Added);
  EXPECT_EQ("", pb::User().avator_url());
  EXPECT_EQ("", pb::User().internation_code());
  EXPECT_EQ("", pb::UserExtras().hcvidentytyopenid());
  EXPECT_EQ(0u, pb::UserExtras().headid());
  EXPECT_EQ(0, pb::UserExtras().schoolattr_size());
  EXPECT_EQ(pb::User::PCT_Unknown, pb::User().phonecontacttype());
  EXPECT_EQ(0, CPlx_Jvk::BindCorpUnknow);
  EXPECT_EQ(3, CPlx_Jvk::CHIRRAAPPLYSTAT_SUCESS);
  EXPECT_EQ(1, CPlx_Jvk::Type_JobSummar_User);
  EXPECT_EQ(7, CPlx_Jvk::eDispField_Telphone);
  EXPECT_EQ(4, CPlx_Jvk::RESERVED0_EVER_SAVE_TIME_180_DAYS);
  EXPECT_EQ(1, CPlx_Jvk::EM_OPEREATE_CREATE_LABEL_GRP);
  EXPECT_EQ(2, CPlx_Jvk::EM_OPERATE_MOIDFY_LABEL);
  EXPECT_FALSE(CPlx_Jvk::CorpConfig().is_workbencg_tab());
  EXPECT_FALSE(CPlx_Jvk::CorpConfig().is_financail_corp());
  EXPECT_EQ(0, CPlx_Jvk::CorpConfig().service_buble_size());
  EXPECT_FALSE(CPlx_Jvk::CorpinfoIndentRsp().bneedhcvlogin());
  EXPECT_EQ(0, CPlx_Jvk::OprateNationalContractRsp().contract_info_size());
  EXPECT_EQ(
      28,
      pstncb::protocol::pb::EQdxPstnCB_Resp_RetCode_Invite_NoSupprotInterNum);
  EXPECT_EQ(4, pstncb::protocol::pb::
                   EQdxPstnCB_Multi_ErrCode_CreateError_InsufficentBalance);
  EXPECT_EQ(0u, pstncb::protocol::pb::QdxPstnCallogGetHistoryInfo().fromid());
  EXPECT_EQ("roomKey", pstncb::protocol::pb::QdxPstnCBReportResp::descriptor()
                           ->FindFieldByNumber(2)
                           ->name());
  EXPECT_EQ("calltype",
            pstncb::protocol::pb::QdxPstnMultiCalllogItem::descriptor()
                ->FindFieldByNumber(7)
                ->name());
  EXPECT_EQ("Corpid",
            pstncb::protocol::pb::OsslogWriteback3rdPhoneInfo::descriptor()
                ->FindFieldByNumber(1)
                ->name());
  EXPECT_EQ("reserved", pstncb::protocol::pb::PstnExtraInfo::descriptor()
                            ->FindFieldByNumber(1)
                            ->name());
  EXPECT_EQ(0u, allconfig::UnknowMsg().contenttype());
  EXPECT_EQ("", allconfig::LocalizedString().zh_cn());
  EXPECT_EQ("zh_CN",
            allconfig::LocalizedString::descriptor()->field(0)->name());
  EXPECT_EQ(allconfig::promote_content::descriptor(),
            allconfig::promote_item::descriptor()
                ->FindFieldByName("promote_content")
                ->message_type());
  EXPECT_TRUE(allconfig::systemconfig().tessarypreload_android());
}

// Exactly the listed numbers are members of each enumeration.
TEST(CorpSchemasTest, EnumerationsHoldExactlyTheirValues) {
  struct Values {
    const EnumDescriptor* type;
    std::set<int> numbers;
  };
  std::set<int> modification = {0};
  for (int bit = 0; bit <= 17; ++bit)
    modification.insert(1 << bit);
  std::set<int> status;
  for (int bit : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 19, 20, 21, 22, 29, 30})
    status.insert(1 << bit);
  const Values kValues[] = {
      {pb::OnlineStatus_descriptor(), {1, 2, 3, 4, 101, 102}},
      {pb::UserExtras::ContactAttribute_descriptor(),
       {0, 1, 2, 3, 4, 5, 6, 100, 101, 1000}},
      {pb::UserExtras::BIND_EMAIL_STATUS_descriptor(), {1, 2, 3, 4, 5}},
      {pb::SearchBidItemFlag_descriptor(), {1, 2, 4}},
      {pb::User::SearchMatchField_descriptor(), {0, 1, 2, 4}},
      {pb::UserModificationField_descriptor(), modification},
      {pb::ContactAddingSource_descriptor(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 100}},
      {CPlx_Jvk::MobileLogin2Req::Type_descriptor(), {1, 2, 3}},
      {CPlx_Jvk::APPLICATION_SEND_TYPE_descriptor(), {0, 1, 2}},
      {CPlx_Jvk::OperateLabelScene_descriptor(), {1, 2}},
      {CPlx_Jvk::OperateContactCustomerLabelItem::OpType_descriptor(),
       {1, 2, 3}},
      {CPlx_Jvk::CorpConfigStatus_descriptor(), status},
      {CPlx_Jvk::RESERVE0_BIT_descriptor(),
       {1, 2, 4, 16, 32, 128, 4096, 65536}},
      {CPlx_Jvk::CorpEntranceCloseFlag_descriptor(), {0, 1, 2, 4, 8}},
      {CPlx_Jvk::DispField_descriptor(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 15}},
      {CPlx_Jvk::CONFIG_OPTION_KEYS_descriptor(),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {CPlx_Jvk::APP_STATE_descriptor(), {0, 1, 2}},
      {CPlx_Jvk::IDENTITY_descriptor(), {1, 2, 3}},
      {CPlx_Jvk::EXTERNAL_DISPLAY_FIELD_descriptor(), {1, 2, 3, 4, 5, 6}},
      {pstncb::protocol::pb::EQdxPstnCB_Resp_RetCode_descriptor(),
       {0, 1, 20, 21, 22, 23, 24, 25, 26, 27, 28, 50, 70}},
      {pstncb::protocol::pb::EmQdxPstnDataType_descriptor(),
       {0, 1, 2, 3, 10000}},
      {pstncb::protocol::pb::EQdxPstnCB_Multi_ErrCode_descriptor(),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 51, 52}},
      {pstncb::protocol::pb::EmPstnMultiMemStatus_descriptor(), {1, 10, 20}},
      {pstncb::protocol::pb::EmPstnMultiReasonType_descriptor(),
       {1, 2, 100, 101}},
      {pstncb::protocol::pb::EQdxPstnCBReportState_descriptor(),
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {allconfig::NETWORK_TYPE_descriptor(), {1, 2}},
      {allconfig::HwBannerOptionType_descriptor(), {0, 1, 2}},
      {allconfig::DISASTER_SCENE_descriptor(), {1, 2}},
      {allconfig::systemconfig::UPGRADE_TYPE_descriptor(), {0, 1, 2}},
  };
  for (const Values& values : kValues) {
    std::set<int> numbers;
    for (int i = 0; i < values.type->value_count(); ++i)
      numbers.insert(values.type->value(i)->number());
    EXPECT_EQ(values.numbers, numbers) << values.type->full_name();
  }
  EXPECT_EQ(1073741824, CPlx_Jvk::STATUS_NEWBIZMAIL_NO_DOMAIN);
  EXPECT_EQ(10, CPlx_Jvk::enable_room_zfp_live);
  EXPECT_FALSE(pstncb::protocol::pb::EmPstnMultiMemStatus_IsValid(2));
  EXPECT_FALSE(allconfig::NETWORK_TYPE_IsValid(0));
}

// --- Exact bytes -----------------------------------------------------------

using schema_test::Build;
using schema_test::Golden;

class CorpGoldenBytesTest : public testing::TestWithParam<Golden> {};

TEST_P(CorpGoldenBytesTest, SerialisesAndReadsBackExactly) {
  schema_test::ExpectGoldenBytes(GetParam());
}

using pstncb::protocol::pb::PstnMultiMember;
using pstncb::protocol::pb::QdxPstnCBInviteResp;
using pstncb::protocol::pb::TrdPhoneNumContactInfo;

const Golden kGolden[] = {
    // User record.
    {"EmptyUser", Build<pb::User>([](auto*) {}), ""},
    {"UserRemoteIdOnly", Build<pb::User>([](auto* m) { m->set_remote_id(1); }),
     "08 01"},
    {"UserEmptyExtras", Build<pb::User>([](auto* m) { m->mutable_extras(); }),
     "A2 06 00"},
    {"UserValidTrueIsWritten",
     Build<pb::User>([](auto* m) { m->set_is_valid(true); }), "F0 0C 01"},
    {"UserValidFalse", Build<pb::User>([](auto* m) { m->set_is_valid(false); }),
     "F0 0C 00"},
    {"ContactGroupsUnpacked", Build<pb::UserExtras>([](auto* m) {
       m->add_contact_group_ids(1);
       m->add_contact_group_ids(2);
     }),
     "90 02 01 90 02 02"},
    {"NegativeParentIdTwelveBytes",
     Build<pb::User>([](auto* m) { m->add_parent_ids(-1); }),
     MinusOne("E8 0C")},
    {"DepartmentVidAndSeqTwoByteTags",
     Build<pb::UserDepartmentInfo>([](auto* m) {
       m->set_seq(2);
       m->set_vid(1);
     }),
     "A0 06 01 A8 06 02"},
    {"UserInsideExtrasInsideUser", Build<pb::User>([](auto* m) {
       pb::User* inner = m->mutable_extras()->mutable_contact_info_hcv();
       inner->set_remote_id(7);
       inner->mutable_extras()->set_name_verify_status(1);
     }),
     "A2 06 0A BA 02 07 08 07 A2 06 02 50 01"},
    // Multi-corporation login requests and replies.
    {"CorpListResultMinusOne",
     Build<CPlx_Jvk::GetCorpListRsp>([](auto* m) { m->set_res(4294967295u); }),
     "08 FF FF FF FF 0F"},
    {"CorpListResultMinusTwo",
     Build<CPlx_Jvk::GetCorpListRsp>([](auto* m) { m->set_res(4294967294u); }),
     "08 FE FF FF FF 0F"},
    {"CorpListStepZeroIsWritten",
     Build<CPlx_Jvk::GetCorpListReq>([](auto* m) { m->set_icmd(0); }), "20 00"},
    {"CorpListFetchAfterLogin", Build<CPlx_Jvk::GetCorpListReq>([](auto* m) {
       m->set_channelid("");
       m->set_need_virtual_invite_corp(true);
       m->set_virtual_version(1);
       m->set_icmd(0);
       m->set_gid(5);
     }),
     "08 05 20 00 50 01 60 01 6A 00"},
    {"CodeLoginPresentEmptyFields",
     Build<CPlx_Jvk::MobileLogin2Req>([](auto* m) {
       m->set_type(CPlx_Jvk::MobileLogin2Req::LOGIN_BY_QDX_CODE);
       m->set_test_domain(false);
       m->set_channel_data("");
       m->mutable_dev_info()->set_device_id("");
       m->mutable_dev_info()->set_oaid("");
       m->mutable_dev_info()->set_android_id("");
     }),
     "18 03 30 00 3A 00 42 06 0A 00 12 00 2A 00"},
    {"CountryCodesOneRecordEach",
     Build<CPlx_Jvk::MobileLogin2FakeRsp>([](auto* m) {
       m->add_country_code("US");
       m->add_country_code("");
     }),
     "42 02 55 53 42 00"},
    {"GrandTicketRequestInFieldOrder", Build<CPlx_Jvk::GetSt2Req>([](auto* m) {
       m->set_vice_vid(0);
       m->set_tgt("t");
       m->set_crypted_req("c");
       m->set_gid(1);
     }),
     "08 01 12 01 63 1A 01 74 20 00"},
    {"HashKeyAppIdMeeting", Build<CPlx_Jvk::GetHKeyReqPlain>([](auto* m) {
       m->set_appid(CPlx_Jvk::SLAVE_APPID_MEETING);
     }),
     "28 01"},
    {"MobileCorpListCommandZero",
     Build<CPlx_Jvk::CorpinfoIndentReq>([](auto* m) { m->set_cmd(0); }),
     "08 00"},
    {"SearchStepZeroIsWritten",
     Build<CPlx_Jvk::SearchCorpListReq>([](auto* m) { m->set_icmd(0); }),
     "30 00"},
    {"UnknownCorpNameFalseIsWritten",
     Build<CPlx_Jvk::CreateRealCorpReq>(
         [](auto* m) { m->set_use_unknown_corp_name(false); }),
     "60 00"},
    {"CreateCorpEmptyIndustry", Build<CPlx_Jvk::CreateRealCorpReq>([](auto* m) {
       m->mutable_industry_info();
     }),
     "32 00"},
    {"InviteGidAboveSignedRange",
     Build<CPlx_Jvk::InitInviteCorpReq>(
         [](auto* m) { m->set_gid(static_cast<int64_t>(uint64_t{1} << 63)); }),
     "08 80 80 80 80 80 80 80 80 80 01"},
    {"GlobalSettingsFetch",
     Build<CPlx_Jvk::GetGidGlobalReq>([](auto* m) { m->set_b_get_all(true); }),
     "10 01"},
    {"GlobalCommandsUnpacked", Build<CPlx_Jvk::GetGidGlobalReq>([](auto* m) {
       m->add_cmds(1001);
       m->add_cmds(1002);
     }),
     "08 E9 07 08 EA 07"},
    {"BindingTipsEmptyLineKept", Build<CPlx_Jvk::BindHcvTips>([](auto* m) {
       m->add_msg("a");
       m->add_msg("");
     }),
     "12 01 61 12 00"},
    // Customer labels.
    {"LabelOperationOnlyOp",
     Build<CPlx_Jvk::OperateContactCustomerLabelItem>(
         [](auto* m) { m->set_op(1); }),
     "10 01"},
    {"LabelResultNegative",
     Build<CPlx_Jvk::OperateContactCustomerLabelRsp>(
         [](auto* m) { m->set_ret(-1); }),
     MinusOne("08")},
    {"StoredLabelEmptyRecord",
     Build<CPlx_Jvk::QdxStorageContactCustomerLabel>(
         [](auto* m) { m->mutable_label(); }),
     "12 00"},
    {"BatchLabelsById",
     Build<CPlx_Jvk::BatchGetContactCustomerLabelReq>(
         [](auto* m) { m->add_label_ids()->set_label_id(1); }),
     "0A 02 08 01"},
    // Corporation information.
    {"ControlStateZeroIsWritten",
     Build<CPlx_Jvk::DefaultApplication>(
         [](auto* m) { m->set_control_open_state(0); }),
     "70 00"},
    {"ControlStateNegative", Build<CPlx_Jvk::DefaultApplication>([](auto* m) {
       m->set_control_open_state(-1);
     }),
     MinusOne("70")},
    {"SdkPermitsTwoByteTags", Build<CPlx_Jvk::DefaultApplication>([](auto* m) {
       m->add_wasdkpermit(5);
       m->add_wasdkpermit(6);
     }),
     "88 01 05 88 01 06"},
    {"WhiteVidsUnpacked", Build<CPlx_Jvk::LeaderItem>([](auto* m) {
       m->add_whitevid(1);
       m->add_whitevid(2);
     }),
     "10 01 10 02"},
    {"TwoRulesNoVids", Build<CPlx_Jvk::UrlTransRule>([](auto* m) {
       m->add_rulelist();
       m->add_rulelist();
     }),
     "0A 00 0A 00"},
    {"CallSwitchFalseIsWritten", Build<CPlx_Jvk::VoipAbTestConfig>([](auto* m) {
       m->set_reset_long_link_when_in_call(false);
     }),
     "08 00"},
    {"IconTypeNegative",
     Build<CPlx_Jvk::OneIconConfig>([](auto* m) { m->set_type(-1); }),
     MinusOne("08")},
    {"OpenVersionNegative",
     Build<CPlx_Jvk::PlatformIconConfig>([](auto* m) { m->set_open_ver(-2); }),
     "20 FE FF FF FF FF FF FF FF FF 01"},
    {"AcceptedTrueIsWritten",
     Build<CPlx_Jvk::CorpConfig>([](auto* m) { m->set_is_accepted(true); }),
     "40 01"},
    {"CgiDefaultMinusOneIsWritten", Build<CPlx_Jvk::CorpConfig>([](auto* m) {
       m->set_b_hcv_use_cgi_default(-1);
     }),
     MinusOne("A8 0A")},
    {"CorpConfigTagWidths", Build<CPlx_Jvk::CorpConfig>([](auto* m) {
       m->set_is_weather_bar_open(1);
       m->add_non_editable_id(1);
       m->set_offlinemsg_open(true);
     }),
     "80 01 01 F8 03 01 F8 0D 01"},
    {"OneEmptyAdvertisement",
     Build<CPlx_Jvk::ADBanner>([](auto* m) { m->add_ads(); }), "0A 00"},
    {"EmptyActionIsPresent",
     Build<CPlx_Jvk::ADDetailInfo>([](auto* m) { m->mutable_action(); }),
     "22 00"},
    {"AdvertisementTags", Build<CPlx_Jvk::ADDetailInfo>([](auto* m) {
       m->set_ad_id("i");
       m->mutable_action()->set_url_path("p");
       m->set_disappear_time(3);
       m->set_appear_time(2);
       m->set_pic_url("u");
     }),
     "0A 01 75 10 02 18 03 22 03 1A 01 70 2A 01 69"},
    {"ReportAppIdsUnpacked",
     Build<CPlx_Jvk::WebTrafficReportConfig>([](auto* m) {
       m->add_corpappids(1);
       m->add_corpappids(2);
     }),
     "08 01 08 02"},
    // PSTN call-back records.
    {"MemberIdMinusOneIsWritten",
     Build<PstnMultiMember>([](auto* m) { m->set_memberid(-1); }),
     MinusOne("28")},
    {"AdminOnlyFalseIsWritten", Build<TrdPhoneNumContactInfo>([](auto* m) {
       m->set_is_only_for_admin(false);
     }),
     "30 00"},
    {"NumbersOneRecordEach", Build<QdxPstnCBInviteResp>([](auto* m) {
       m->add_numberlist("1");
       m->add_numberlist("");
     }),
     "2A 01 31 2A 00"},
    {"WaitTimeNegative",
     Build<QdxPstnCBInviteResp>([](auto* m) { m->set_waittime(-1); }),
     MinusOne("30")},
    // Configuration records.
    {"CorpConfigQueryVersionZero", Build<allconfig::getcorpconfig>([](auto* m) {
       m->set_corpid(1);
       m->set_version(0);
     }),
     "08 00 10 01"},
    {"IconIndexesUnpacked", Build<allconfig::IconOrderList>([](auto* m) {
       m->add_icon_index_bg(3);
       m->add_icon_index(1);
       m->add_icon_index(2);
     }),
     "08 01 08 02 10 03"},
    {"PieceDownloadTrueIsWritten", Build<allconfig::systemconfig>([](auto* m) {
       m->set_is_piece_download(true);
     }),
     "E8 01 01"},
    {"GidConfigFalseIsWritten", Build<allconfig::gidconfig>([](auto* m) {
       m->set_industry_info_enable(false);
     }),
     "08 00"},
    {"ProxyPortNegative", Build<allconfig::CloudProxyConfig>([](auto* m) {
       m->set_s5_proxy_port(-1);
     }),
     MinusOne("18")},
    {"AddressPort443",
     Build<allconfig::NetAddrPair>([](auto* m) { m->set_port(443); }),
     "10 BB 03"},
    {"InstallOptionWidths", Build<allconfig::InstallAppOption>([](auto* m) {
       m->set_val(4294967295u);
       m->set_is_allow_disable(-1);
     }),
     MinusOne("08 FF FF FF FF 0F 28")},
    {"AlertCountZeroIsWritten", Build<allconfig::updateAlertInfo>([](auto* m) {
       m->set_show_alert_times(0);
     }),
     "08 00"},
    {"DialBackNumbersAfterNames",
     Build<allconfig::PstnDialBackNums>([](auto* m) {
       m->add_numberlist("1");
       m->add_numberlist("2");
       m->set_contactname("c");
     }),
     "0A 01 63 1A 01 31 1A 01 32"},
    {"EmptyCheckInParaIsPresent",
     Build<allconfig::CheckInAppInfo>([](auto* m) { m->mutable_para(); }),
     "32 00"},
    {"IndustryTreeInOrder", Build<allconfig::IndustryInfo>([](auto* m) {
       m->set_desc("d");
       m->add_children()->add_children()->set_id(3);
       m->add_children()->set_id(2);
       m->set_name("n");
       m->set_id(1);
     }),
     "08 01 12 01 6E 1A 04 1A 02 08 03 1A 02 08 02 2A 01 64"},
};

INSTANTIATE_TEST_SUITE_P(Schemas,
                         CorpGoldenBytesTest,
                         testing::ValuesIn(kGolden),
                         schema_test::GoldenName);

// --- Declared defaults -----------------------------------------------------

// The declared default of every field of |type| that declares one, as text.
std::map<std::string, std::string> DeclaredDefaults(const Descriptor* type) {
  std::map<std::string, std::string> out;
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (!field->has_default_value())
      continue;
    std::string text;
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL:
        text = field->default_value_bool() ? "true" : "false";
        break;
      case FieldDescriptor::CPPTYPE_INT32:
        text = std::to_string(field->default_value_int32());
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        text = std::to_string(field->default_value_uint32());
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        text = std::to_string(field->default_value_uint64());
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        text = field->default_value_enum()->name();
        break;
      default:
        text = "?";
    }
    out[field->name()] = text;
  }
  return out;
}

TEST(CorpSchemasTest, CorpConfigDeclaresItsDefaults) {
  std::map<std::string, std::string> expected;
  for (const char* name :
       {"is_accepted", "is_open_gap_up", "is_open_external_contact",
        "is_open_hcv_room_invite", "open_bbs_anonymous", "open_p2p_image",
        "open_p2p_grp", "open_bbs_anonymous_reply",
        "extern_auto_binary_checkin", "open_job_summary", "b_open_hcv_conn",
        "b_open_customer_service", "b_corp_customer_service",
        "join_by_corp_name", "b_allow_search_hcva"})
    expected[name] = "true";
  for (const char* name : {"hide_mobile",
                           "kq_close_auto",
                           "kq_usenew_convergencelocation",
                           "invitehongbao_close",
                           "attendance_anti_fake",
                           "open_bzt_p2p_acc",
                           "open_bzt_p2p_acc_mobile",
                           "b_shenpi_use_mp",
                           "checkin_client_calculation_location",
                           "clouddisk_thumb_open",
                           "bzt_file_encrypt",
                           "limit_show_vip",
                           "b_show_appstore_to_everyone",
                           "support_itilhongbao_invitehcv",
                           "client_calculate_qk",
                           "b_vip",
                           "b_has_set_service_entry",
                           "b_open_chat_archive",
                           "b_open_corp_suite",
                           "b_show_reserveservice_to_everyone"})
    expected[name] = "false";
  expected["zfp_cgi_from_lumora"] = "0";
  expected["zfp_preloading"] = "0";
  expected["checkin_location_mini_threshold"] = "200";
  expected["checkin_location_max_threshold"] = "1000";
  expected["customer_max_count"] = "50000";
  expected["b_hcv_use_module_default"] = "-1";
  expected["b_hcv_use_cgi_default"] = "-1";
  expected["get_arch_limit"] = "5000";
  ASSERT_EQ(43u, expected.size());
  EXPECT_EQ(expected, DeclaredDefaults(CPlx_Jvk::CorpConfig::descriptor()));
}

TEST(CorpSchemasTest, SystemConfigDeclaresItsDefaults) {
  const std::map<std::string, std::string> kExpected = {
      {"isopen_tour_mode", "1"},
      {"is_piece_download", "true"},
      {"receipt_mode_duration", "2400"},
      {"warn_msg_count", "20"},
      {"warn_msg_time", "28800"},
      {"get_holiday_interval", "1200"},
      {"get_corp_change_interval", "60"},
      {"open_bzt_p2p_acc", "false"},
      {"open_bzt_p2p_acc_mobile", "false"},
      {"bzt_p2p_acc_size_limit", "524288"},
      {"wkwebview_enabled", "0"},
      {"TessaryPreload_Android", "true"},
      {"TessaryPreload_Ios", "true"},
      {"attendance_location_timeStamp_filter", "600"},
      {"short_link_optimize", "false"},
      {"log_encrypt_flag", "0"},
      {"disable_preview_file", "false"},
      {"is_all_url_check_oauth2", "false"},
      {"query_online_status_interval", "180"},
      {"query_user_dev_active_time", "180"},
      {"local_work_time_expire", "7200"},
      {"batch_import_member_max", "50"},
      {"itilinvitehongbao_num", "20"},
      {"is_show_menu_of_forward_hcv", "false"},
  };
  EXPECT_EQ(kExpected, DeclaredDefaults(allconfig::systemconfig::descriptor()));
}

// Every field of a fresh or cleared record reads its declared default or
// its type's zero, and nothing of it is written.
void ExpectAllAtDefaults(const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* r = message.GetReflection();
  EXPECT_EQ(0u, message.ByteSizeLong()) << type->full_name();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    SCOPED_TRACE(field->full_name());
    if (field->is_repeated()) {
      EXPECT_EQ(0, r->FieldSize(message, field));
      continue;
    }
    EXPECT_FALSE(r->HasField(message, field));
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL:
        EXPECT_EQ(field->default_value_bool(), r->GetBool(message, field));
        break;
      case FieldDescriptor::CPPTYPE_INT32:
        EXPECT_EQ(field->default_value_int32(), r->GetInt32(message, field));
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        EXPECT_EQ(field->default_value_int64(), r->GetInt64(message, field));
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        EXPECT_EQ(field->default_value_uint32(), r->GetUInt32(message, field));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        EXPECT_EQ(field->default_value_uint64(), r->GetUInt64(message, field));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        // Without a declared default the first listed value, not 0.
        if (!field->has_default_value()) {
          EXPECT_EQ(field->enum_type()->value(0), field->default_value_enum());
        }
        EXPECT_EQ(field->default_value_enum(), r->GetEnum(message, field));
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        EXPECT_EQ("", r->GetString(message, field));
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        EXPECT_EQ(0u, r->GetMessage(message, field).ByteSizeLong());
        break;
      default:
        break;
    }
  }
}

// Sets every singular field to something other than its default and adds
// one element to every list.
void FillEverything(Message* message) {
  const Descriptor* type = message->GetDescriptor();
  const Reflection* r = message->GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const bool rep = field->is_repeated();
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL: {
        const bool v = !field->default_value_bool();
        rep ? r->AddBool(message, field, v) : r->SetBool(message, field, v);
        break;
      }
      case FieldDescriptor::CPPTYPE_INT32:
        rep ? r->AddInt32(message, field, 7) : r->SetInt32(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        rep ? r->AddInt64(message, field, 7) : r->SetInt64(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        rep ? r->AddUInt32(message, field, 7) : r->SetUInt32(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        rep ? r->AddUInt64(message, field, 7) : r->SetUInt64(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_ENUM: {
        const EnumDescriptor* e = field->enum_type();
        const auto* v = e->value(e->value_count() - 1);
        rep ? r->AddEnum(message, field, v) : r->SetEnum(message, field, v);
        break;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        rep ? r->AddString(message, field, "x")
            : r->SetString(message, field, "x");
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        rep ? (void)r->AddMessage(message, field)
            : (void)r->MutableMessage(message, field);
        break;
      default:
        break;
    }
  }
}

TEST(CorpSchemasTest, FreshAndClearedRecordsReadTheirDefaults) {
  for (const Descriptor* type :
       {CPlx_Jvk::CorpConfig::descriptor(),
        allconfig::systemconfig::descriptor(), pb::User::descriptor(),
        pb::UserExtras::descriptor(), CPlx_Jvk::VoipAbTestConfig::descriptor(),
        allconfig::promote_appear::descriptor(), PstnMultiMember::descriptor(),
        TrdPhoneNumContactInfo::descriptor(),
        CPlx_Jvk::DefaultApplication::descriptor(),
        CPlx_Jvk::GetCorpListReq::descriptor(),
        CPlx_Jvk::BindHcvReq::descriptor(),
        CPlx_Jvk::GetHKeyReqPlain::descriptor()}) {
    SCOPED_TRACE(type->full_name());
    std::unique_ptr<Message> message = NewOf(type);
    ExpectAllAtDefaults(*message);
    FillEverything(message.get());
    EXPECT_GT(message->ByteSizeLong(), 0u);
    message->Clear();
    ExpectAllAtDefaults(*message);
  }
}

// The values the callers rely on, through the generated accessors.
TEST(CorpSchemasTest, DefaultsThatCallersRead) {
  const CPlx_Jvk::CorpConfig corp;
  EXPECT_EQ(CPlx_Jvk::MEMBER, corp.id());
  EXPECT_EQ(CPlx_Jvk::CHINESE, corp.language());
  EXPECT_EQ(CPlx_Jvk::BindCorpUnknow, corp.bind_type());
  EXPECT_TRUE(corp.is_open_gap_up());
  EXPECT_EQ(0u, corp.gap_up_task_timeout());
  EXPECT_EQ(0u, corp.personal_work_type());
  EXPECT_FALSE(corp.b_internet_industry());
  EXPECT_EQ(-1, corp.b_hcv_use_module_default());
  EXPECT_EQ(50000u, corp.customer_max_count());

  const pb::User user;
  EXPECT_EQ(pb::GENDER_None, user.gender());
  EXPECT_EQ(pb::Mobile_Online, user.online_status());
  EXPECT_EQ(pb::CREATE_BY_MOBILE, user.create_source());
  EXPECT_TRUE(user.is_name_verified());
  EXPECT_TRUE(user.apply_has_read());
  EXPECT_TRUE(user.is_valid());
  EXPECT_EQ(0u, user.search_bid_item());
  const pb::UserExtras extras;
  EXPECT_EQ(pb::UserExtras::EMAIL_VERIFY, extras.bind_email_status());
  EXPECT_EQ(3u, extras.name_verify_status());
  EXPECT_TRUE(extras.is_sync_inner_position());
  EXPECT_EQ(0u, extras.last_remark_time());

  EXPECT_EQ(-1, PstnMultiMember().memberid());
  EXPECT_TRUE(TrdPhoneNumContactInfo().is_only_for_admin());
  EXPECT_TRUE(CPlx_Jvk::VoipAbTestConfig().reset_long_link_when_in_call());
  EXPECT_EQ(allconfig::NETWORK_TYPE_MOBILE,
            allconfig::promote_appear().network_type());
  EXPECT_EQ(allconfig::systemconfig::NO_UPGRADE,
            allconfig::systemconfig().upgradetype());
  EXPECT_EQ(524288u, allconfig::systemconfig().bzt_p2p_acc_size_limit());
  EXPECT_FALSE(allconfig::gidconfig().industry_info_enable());
  EXPECT_EQ(CPlx_Jvk::MobileLogin2Req::LOGIN_BY_HCV,
            CPlx_Jvk::MobileLogin2Req().type());
  EXPECT_EQ(CPlx_Jvk::SLAVE_APPID_MEETING, CPlx_Jvk::GetHKeyReqPlain().appid());
  EXPECT_EQ(CPlx_Jvk::APP_CLOSED, CPlx_Jvk::ThirdApplication().app_state());
  EXPECT_EQ(0u, CPlx_Jvk::GetCorpListRsp().res());
  EXPECT_EQ(0u, CPlx_Jvk::SearchCorpListRsp().res());
  EXPECT_EQ(pb::ChirraInfoByQrcode::UNKNOWN, pb::ChirraInfoByQrcode().status());

  // An unset sub-record reads empty and stays absent.
  allconfig::CheckInAppInfo tab;
  EXPECT_EQ(0, tab.para().type());
  EXPECT_FALSE(tab.has_para());
  EXPECT_EQ("", tab.SerializeAsString());
  const CPlx_Jvk::ADDetailInfo ad;
  EXPECT_EQ(0u, ad.action().type());
  EXPECT_FALSE(ad.has_action());
}

// --- Enumeration fields and unknown numbers --------------------------------

using schema_test::EnumCase;

// An undeclared number does not enter an enumeration field: it is kept as a
// varint of the same number among the unknown fields and written back, and
// the field reads absent with its default.
TEST(CorpSchemasTest, UndeclaredEnumNumberStaysUnknown) {
  const EnumCase kCases[] = {
      {&pb::User::default_instance(), 13, 5},
      {&pb::User::default_instance(), 3, 3},
      {&pb::User::default_instance(), 21, 0},
      {&pb::User::default_instance(), 202, 4},
      {&pb::UserExtras::default_instance(), 1, 0},
      {&pb::UserExtras::default_instance(), 6, 7},
      {&pb::ChirraInfoByQrcode::default_instance(), 4, 4},
      {&CPlx_Jvk::MobileLogin2Req::default_instance(), 3, 4},
      {&CPlx_Jvk::MobileLogin2Req::default_instance(), 3, 0},
      {&CPlx_Jvk::GetHKeyReqPlain::default_instance(), 5, 2},
      {&CPlx_Jvk::DefaultApplication::default_instance(), 3, 5},
      {&CPlx_Jvk::ThirdApplication::default_instance(), 9, 5},
      {&CPlx_Jvk::CorpConfig::default_instance(), 4, 0},
      {&CPlx_Jvk::CorpConfig::default_instance(), 4, -1},
      {&CPlx_Jvk::CorpConfig::default_instance(), 6, 3},
      {&CPlx_Jvk::CorpConfig::default_instance(), 30, 3},
      {&allconfig::promote_appear::default_instance(), 2, 3},
      {&allconfig::promote_appear::default_instance(), 2, 0},
      {&allconfig::systemconfig::default_instance(), 6, 3},
  };
  for (const EnumCase& c : kCases)
    schema_test::ExpectUndeclaredEnumNumberSetAside(c);
}

// An undeclared number after a declared one leaves the declared value set.
TEST(CorpSchemasTest, UndeclaredEnumNumberKeepsAnEarlierValue) {
  allconfig::promote_appear appear;
  ASSERT_TRUE(appear.ParseFromString(Bytes("10 02 10 07")));
  EXPECT_TRUE(appear.has_network_type());
  EXPECT_EQ(allconfig::NETWORK_TYPE_WIFI, appear.network_type());
  EXPECT_EQ("10 02 10 07", Hex(appear.SerializeAsString()));

  // An unknown number after the known fields of the user record.
  pb::User user;
  ASSERT_TRUE(user.ParseFromString(Bytes("68 05 08 01")));
  EXPECT_FALSE(user.has_online_status());
  EXPECT_EQ(pb::Mobile_Online, user.online_status());
  EXPECT_EQ("08 01 68 05", Hex(user.SerializeAsString()));
}

// Each element of the repeated enumeration field is tested on its own, in
// the packed and the unpacked form alike.
TEST(CorpSchemasTest, DisplayFieldsKeepMembersAndSetAsideOthers) {
  CPlx_Jvk::CorpConfig config;
  // Packed {1, 9, 2}, then 6 and 0 one per tag.
  ASSERT_TRUE(
      config.ParseFromString(Bytes("C2 07 03 01 09 02 C0 07 06 C0 07 00")));
  ASSERT_EQ(3, config.external_display_fields_size());
  EXPECT_EQ(CPlx_Jvk::DISPLAY_MOBILE, config.external_display_fields(0));
  EXPECT_EQ(CPlx_Jvk::DISPLAY_EMAIL, config.external_display_fields(1));
  EXPECT_EQ(CPlx_Jvk::DISPLAY_OFFICE_PHONE, config.external_display_fields(2));
  const UnknownFieldSet& unknown =
      config.GetReflection()->GetUnknownFields(config);
  ASSERT_EQ(2, unknown.field_count());
  EXPECT_EQ(9u, unknown.field(0).varint());
  EXPECT_EQ(0u, unknown.field(1).varint());
  EXPECT_EQ("C0 07 01 C0 07 02 C0 07 06 C0 07 09 C0 07 00",
            Hex(config.SerializeAsString()));
}

// Integer fields that merely carry enumeration numbers keep any number.
TEST(CorpSchemasTest, IntegerFieldsKeepAnyNumber) {
  pb::ChirraInfoByQrcode qrcode;
  ASSERT_TRUE(qrcode.ParseFromString(Bytes("18 FF FF FF FF 0F")));
  EXPECT_EQ(4294967295u, qrcode.gender());
  CPlx_Jvk::OperateContactCustomerLabelItem item;
  ASSERT_TRUE(item.ParseFromString(Bytes("10 09")));
  EXPECT_EQ(9u, item.op());
  CPlx_Jvk::ActionOptionPara action;
  ASSERT_TRUE(action.ParseFromString(Bytes("08 04")));
  EXPECT_EQ(4u, action.type());
  allconfig::HwBannerOptionPara banner;
  ASSERT_TRUE(banner.ParseFromString(Bytes("18 07")));
  EXPECT_EQ(7, banner.type());
  allconfig::DisasterNoticeInfo notice;
  ASSERT_TRUE(notice.ParseFromString(Bytes("08 03")));
  EXPECT_EQ(3u, notice.position());
  PstnMultiMember member;
  ASSERT_TRUE(member.ParseFromString(Bytes("18 05 38 09")));
  EXPECT_EQ(5u, member.status());
  EXPECT_EQ(9u, member.role());
  CPlx_Jvk::ReSendApplicationReq resend;
  ASSERT_TRUE(resend.ParseFromString(Bytes("20 07")));
  EXPECT_EQ(7u, resend.send_type());
  for (const Message* message : std::vector<const Message*>{
           &qrcode, &item, &action, &banner, &notice, &member, &resend}) {
    EXPECT_EQ(
        0, message->GetReflection()->GetUnknownFields(*message).field_count())
        << message->GetDescriptor()->full_name();
  }
  // A bool takes any non-zero varint as true and writes 1.
  allconfig::CheckInAppInfo tab;
  ASSERT_TRUE(tab.ParseFromString(Bytes("08 02")));
  EXPECT_TRUE(tab.is_show_tab());
  EXPECT_EQ("08 01", Hex(tab.SerializeAsString()));
}

// --- Packed input, unknown fields ------------------------------------------

struct Rewrite {
  const char* name;
  const Message* prototype;
  std::string input;
  std::string output;
  int unknown;
};

void PrintTo(const Rewrite& rewrite, std::ostream* os) {
  *os << rewrite.name;
}

class CorpRewriteTest : public testing::TestWithParam<Rewrite> {};

// Parsing |input| and serialising again gives |output|, with |unknown|
// fields set aside on the way.
TEST_P(CorpRewriteTest, ParsesAndWritesBack) {
  const Rewrite& c = GetParam();
  std::unique_ptr<Message> message(c.prototype->New());
  ASSERT_TRUE(message->ParseFromString(Bytes(c.input)));
  EXPECT_EQ(c.unknown,
            message->GetReflection()->GetUnknownFields(*message).field_count());
  EXPECT_EQ(Hex(Bytes(c.output)), Hex(message->SerializeAsString()));
  // A copy, as the configuration is copied into the profile, keeps it all.
  std::unique_ptr<Message> copy(message->New());
  copy->CopyFrom(*message);
  EXPECT_EQ(Hex(Bytes(c.output)), Hex(copy->SerializeAsString()));
}

const Rewrite kRewrites[] = {
    // Repeated scalars: packed in, one tag per element out, order kept.
    {"ContactGroupsPacked", &pb::UserExtras::default_instance(),
     "92 02 02 01 02", "90 02 01 90 02 02", 0},
    {"ContactGroupsMixed", &pb::UserExtras::default_instance(),
     "90 02 05 92 02 02 01 02 90 02 03", "90 02 05 90 02 01 90 02 02 90 02 03",
     0},
    {"ParentIdsPacked", &pb::User::default_instance(), "EA 0C 02 01 02",
     "E8 0C 01 E8 0C 02", 0},
    {"FriendVidsPacked", &pb::VirtualRecommendInfo::default_instance(),
     "12 02 01 02", "10 01 10 02", 0},
    {"WhiteVidsPacked", &CPlx_Jvk::LeaderItem::default_instance(),
     "12 02 01 02", "10 01 10 02", 0},
    {"SdkPermitsPacked", &CPlx_Jvk::DefaultApplication::default_instance(),
     "8A 01 02 05 06", "88 01 05 88 01 06", 0},
    {"BusinessIdsPacked", &CPlx_Jvk::CorpConfig::default_instance(),
     "1A 02 01 02 18 03", "18 01 18 02 18 03", 0},
    {"ServiceRoomsPacked", &CPlx_Jvk::CorpConfig::default_instance(),
     "7A 02 01 02", "78 01 78 02", 0},
    {"NonEditableIdsPacked", &CPlx_Jvk::CorpConfig::default_instance(),
     "FA 03 02 01 02", "F8 03 01 F8 03 02", 0},
    {"ReportAppIdsMixed", &CPlx_Jvk::WebTrafficReportConfig::default_instance(),
     "08 01 0A 02 02 03 08 04", "08 01 08 02 08 03 08 04", 0},
    {"IconIndexesPacked", &allconfig::IconOrderList::default_instance(),
     "0A 02 01 02 12 01 03 08 04", "08 01 08 02 08 04 10 03", 0},
    {"GlobalCommandsPacked", &CPlx_Jvk::GetGidGlobalReq::default_instance(),
     "0A 04 E9 07 EA 07", "08 E9 07 08 EA 07", 0},
    // Numbers the schema leaves out, kept after the known fields.
    {"HashKeyReplyGaps", &CPlx_Jvk::GetHKeyRsp::default_instance(),
     "10 07 1A 01 78 20 01 28 05", "20 01 28 05 10 07 1A 01 78", 2},
    {"CreateCorpField11", &CPlx_Jvk::CreateRealCorpReq::default_instance(),
     "58 01 60 00", "60 00 58 01", 1},
    {"CodeLoginReplyField6", &CPlx_Jvk::MobileLogin2Rsp::default_instance(),
     "30 01 08 01", "08 01 30 01", 1},
    {"AutoLoginPlainField6",
     &CPlx_Jvk::GetTgtAndBindApnsTokenTmpReqPlain::default_instance(),
     "32 01 78 08 01", "08 01 32 01 78", 1},
    {"CorpListReplyGaps", &CPlx_Jvk::GetCorpListRsp::default_instance(),
     "38 01 42 00 48 02 08 00", "08 00 38 01 42 00 48 02", 3},
    {"RecommendCheckField1",
     &CPlx_Jvk::CheckRecommendCorpStaffInfoReq::default_instance(),
     "08 01 20 02", "20 02 08 01", 1},
    {"LabelItemField1",
     &CPlx_Jvk::OperateContactCustomerLabelItem::default_instance(),
     "08 05 10 01", "10 01 08 05", 1},
    {"LabelRequestField2",
     &CPlx_Jvk::OperateContactCustomerLabelReq::default_instance(),
     "12 00 08 01", "08 01 12 00", 1},
    {"CorpConfigUnusedNumbers", &CPlx_Jvk::CorpConfig::default_instance(),
     "D8 0D 05 98 02 01 40 01", "40 01 D8 0D 05 98 02 01", 2},
    {"SystemConfigAbove130", &allconfig::systemconfig::default_instance(),
     "98 08 01 08 02", "08 02 98 08 01", 1},
    {"UserGapsAndWrongWireType", &pb::User::default_instance(),
     "0A 01 78 C8 01 01 58 00", "58 00 0A 01 78 C8 01 01", 2},
    {"ContactCardUnknownInsideConfig",
     &CPlx_Jvk::CorpConfig::default_instance(), "F2 0A 04 30 00 48 01",
     "F2 0A 04 30 00 48 01", 0},
    // Messages without fields keep whatever comes.
    {"CheckMobileReplyKeepsAll", &CPlx_Jvk::CheckMobileRsp::default_instance(),
     "08 01 12 00", "08 01 12 00", 2},
    {"ResendReplyKeepsAll", &CPlx_Jvk::ReSendApplicationRsp::default_instance(),
     "08 01", "08 01", 1},
    {"OaChangeRequestKeepsAll",
     &CPlx_Jvk::CorvaneChangeToOaHcvReq::default_instance(), "08 01", "08 01",
     1},
    {"OaChangeReplyKeepsAll",
     &CPlx_Jvk::CorvaneChangeToOaHcvRsp::default_instance(), "08 01", "08 01",
     1},
    {"SocRequestKeepsAll", &CPlx_Jvk::OperSocReq::default_instance(), "08 01",
     "08 01", 1},
    {"SocReplyKeepsAll", &CPlx_Jvk::OperSocRsp::default_instance(), "08 01",
     "08 01", 1},
    {"SetGlobalReplyKeepsAll", &CPlx_Jvk::SetGidGlobalRsp::default_instance(),
     "08 01", "08 01", 1},
    {"UserDataReplyKeepsAll", &allconfig::SetUserDataResp::default_instance(),
     "12 01 61 08 01", "12 01 61 08 01", 2},
    {"IndustryQueryKeepsAll", &allconfig::getindustrylist::default_instance(),
     "08 01", "08 01", 1},
    {"GidQueryKeepsAll", &allconfig::getgidconfig::default_instance(), "08 01",
     "08 01", 1},
    {"EmptyMessageEmptyBytes", &CPlx_Jvk::OperSocRsp::default_instance(), "",
     "", 0},
    // A singular record that comes twice is merged into one.
    {"SplashTwiceMerges", &CPlx_Jvk::CorpConfig::default_instance(),
     "82 07 02 08 01 82 07 02 10 02", "82 07 04 08 01 10 02", 0},
    // Interleaved numbers keep their input order.
    {"DialBackNumbersInterleaved",
     &allconfig::PstnDialBackNums::default_instance(),
     "1A 01 31 0A 01 63 1A 01 32", "0A 01 63 1A 01 31 1A 01 32", 0},
};

std::string RewriteName(const testing::TestParamInfo<Rewrite>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Schemas,
                         CorpRewriteTest,
                         testing::ValuesIn(kRewrites),
                         RewriteName);

// The contact card's unknown field stays with the card inside the record.
TEST(CorpSchemasTest, ContactCardKeepsItsUnknownFieldInsideConfig) {
  CPlx_Jvk::CorpConfig config;
  ASSERT_TRUE(config.ParseFromString(Bytes("F2 0A 04 30 00 48 01")));
  ASSERT_EQ(1, config.trd_phonenum_info_size());
  const TrdPhoneNumContactInfo& card = config.trd_phonenum_info(0);
  EXPECT_TRUE(card.has_is_only_for_admin());
  EXPECT_FALSE(card.is_only_for_admin());
  EXPECT_EQ(1, card.GetReflection()->GetUnknownFields(card).field_count());
}

TEST(CorpSchemasTest, MalformedInputFailsToParse) {
  const char* const kInputs[] = {
      "08",                                   // varint cut off
      "0A 05 61",                             // length past the end
      "A2 06 03 08",                          // nested record cut off
      "0C",                                   // end-group tag
      "0E 00",                                // wire type 6
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // varint over ten bytes
  };
  for (const char* input : kInputs) {
    pb::User user;
    EXPECT_FALSE(user.ParseFromString(Bytes(input))) << input;
    CPlx_Jvk::CorpConfig config;
    EXPECT_FALSE(config.ParseFromString(Bytes(input))) << input;
  }
}

// --- Records that contain themselves ---------------------------------------

// |levels| user records, each the contact_info_hcv of the extras of the one
// around it; the innermost holds remote_id 1. Built from the inside out
// without copying, so very deep input stays cheap to make.
std::string NestedUsers(int levels) {
  std::vector<std::string> heads;
  uint64_t size = 2;  // the innermost "08 01"
  for (int i = 0; i + 1 < levels; ++i) {
    std::string head =
        Tag(39, 2) + Varint(size);  // UserExtras.contact_info_hcv
    size += head.size();
    std::string outer = Tag(100, 2) + Varint(size);  // User.extras
    size += outer.size();
    heads.push_back(outer + head);
  }
  std::string out;
  out.reserve(size);
  for (auto it = heads.rbegin(); it != heads.rend(); ++it)
    out += *it;
  return out + Bytes("08 01");
}

int UserDepth(const pb::User& user) {
  int depth = 1;
  const pb::User* at = &user;
  while (at->has_extras() && at->extras().has_contact_info_hcv()) {
    at = &at->extras().contact_info_hcv();
    ++depth;
  }
  return depth;
}

TEST(CorpSchemasTest, NestedUsersParseWithinTheDepthLimit) {
  // 50 users are 98 nested records below the outermost one.
  pb::User user;
  const std::string wire = NestedUsers(50);
  ASSERT_TRUE(user.ParseFromString(wire));
  EXPECT_EQ(50, UserDepth(user));
  EXPECT_EQ(Hex(wire), Hex(user.SerializeAsString()));
}

TEST(CorpSchemasTest, NestedUsersBeyondTheDepthLimitFailWithoutCrashing) {
  for (int levels : {52, 60, 20000}) {
    SCOPED_TRACE(levels);
    pb::User user;
    EXPECT_FALSE(user.ParseFromString(NestedUsers(levels)));
  }
}

// |levels| industries, each the only child of the one around it.
std::string IndustryChain(int levels) {
  std::string wire = Bytes("08 01");
  for (int i = 1; i < levels; ++i)
    wire = LengthDelimited(3, wire);
  return wire;
}

TEST(CorpSchemasTest, IndustryTreeDepth) {
  allconfig::IndustryInfo tree;
  ASSERT_TRUE(tree.ParseFromString(IndustryChain(3)));
  EXPECT_EQ(1u, tree.children(0).children(0).id());
  EXPECT_EQ(Hex(IndustryChain(3)), Hex(tree.SerializeAsString()));
  ASSERT_TRUE(tree.ParseFromString(IndustryChain(100)));
  EXPECT_FALSE(tree.ParseFromString(IndustryChain(102)));
  EXPECT_FALSE(tree.ParseFromString(IndustryChain(2000)));

  // The limit counts from the message being parsed: inside the list one
  // level fewer is left.
  allconfig::IndustryInfoList list;
  EXPECT_TRUE(list.ParseFromString(LengthDelimited(2, IndustryChain(99))));
  EXPECT_FALSE(list.ParseFromString(LengthDelimited(2, IndustryChain(101))));
}

// --- Merging ---------------------------------------------------------------

TEST(CorpSchemasTest, MergeAppendsListsAndOverwritesSetFields) {
  CPlx_Jvk::ADBanner target;
  target.add_ads()->set_ad_id("a");
  target.set_interval(5);
  target.set_version(1);
  CPlx_Jvk::ADBanner source;
  source.add_ads()->set_ad_id("b");
  source.set_version(2);
  target.MergeFrom(source);
  ASSERT_EQ(2, target.ads_size());
  EXPECT_EQ("a", target.ads(0).ad_id());
  EXPECT_EQ("b", target.ads(1).ad_id());
  EXPECT_EQ(5u, target.interval());
  EXPECT_EQ(2u, target.version());

  // A present sub-record merges field by field, created where absent.
  pstncb::protocol::pb::QdxPstnCBInviteResp reply;
  pstncb::protocol::pb::QdxPstnCBInviteResp with_extra;
  with_extra.mutable_extra()->set_noticewording("w");
  reply.MergeFrom(with_extra);
  EXPECT_TRUE(reply.has_extra());
  with_extra.mutable_extra()->clear_noticewording();
  with_extra.mutable_extra()->set_reserved("r");
  reply.MergeFrom(with_extra);
  EXPECT_EQ("w", reply.extra().noticewording());
  EXPECT_EQ("r", reply.extra().reserved());
}

// --- Strings are bytes -------------------------------------------------------

// Every `string` field of these files takes bytes that are not UTF-8 without
// complaint and writes them back unchanged, like a `bytes` field.
TEST(CorpSchemasTest, StringFieldsCarryAnyBytesSilently) {
  const std::string kNotUtf8("\xFF\xFE\xC0\x80 \xE2\x82", 7);
  ScopedProtobufLogCapture logs;
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->type() != FieldDescriptor::TYPE_STRING)
        continue;
      SCOPED_TRACE(field->full_name());
      const std::string wire =
          Tag(field->number(), 2) + Varint(kNotUtf8.size()) + kNotUtf8;
      std::unique_ptr<Message> message = NewOf(type);
      ASSERT_TRUE(message->ParseFromString(wire));
      const Reflection* reflection = message->GetReflection();
      const std::string value =
          field->is_repeated()
              ? reflection->GetRepeatedString(*message, field, 0)
              : reflection->GetString(*message, field);
      EXPECT_EQ(kNotUtf8, value);
      EXPECT_EQ(wire, message->SerializeAsString());
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);  // the loop did reach the string fields
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

TEST(CorpSchemasTest, StringSettersAcceptAnyBytesSilently) {
  ScopedProtobufLogCapture logs;
  CPlx_Jvk::CorpConfig config;
  config.set_name(std::string("\x80\x81", 2));
  CPlx_Jvk::config_option* option = config.add_options();
  option->set_key(std::string("\xFF", 1));
  option->set_value(std::string("\xC0", 1));
  pb::User user;
  user.set_name(std::string("\xFE", 1));
  CPlx_Jvk::CorpConfig copy;
  ASSERT_TRUE(copy.ParseFromString(config.SerializeAsString()));
  EXPECT_EQ(std::string("\x80\x81", 2), copy.name());
  EXPECT_EQ(std::string("\xFF", 1), copy.options(0).key());
  pb::User user_copy;
  ASSERT_TRUE(user_copy.ParseFromString(user.SerializeAsString()));
  EXPECT_EQ(std::string("\xFE", 1), user_copy.name());
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

}  // namespace
