// Wire form of the contact and customer schemas: the shapes and totals of
// the two files, declaration order, reply envelopes, names that keep their
// own spellings, closed enumerations whose first value is not 0, declared
// defaults, the accessor renamed for a C++ keyword, exact bytes, unknown
// numbers and fields, packed input, merging, and string fields that carry
// bytes which are not UTF-8.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "contact/proto/contact.pb.h"
#include "customer/model/qdx_customer.pb.h"
#include "schemas/golden_bytes_test_util.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

// The two paths serve as lookup keys for File(), as names in the shape rows and their imports, and
// in comparisons with the name of a file descriptor. They have to match the paths in the schemas'
// import statements letter for letter.
constexpr char kContactFile[] = "contact/proto/contact.proto";
constexpr char kCustomerFile[] = "customer/model/qdx_customer.proto";

using schema_test::Bytes;
using schema_test::File;
using schema_test::Hex;
using schema_test::MinusOne;
using schema_test::NewOf;
using schema_test::ScopedProtobufLogCapture;
using schema_test::Tag;
using schema_test::Unknown;
using schema_test::Varint;

// Every message type of |file|, nested ones after their parents.
std::vector<const Descriptor*> MessagesOf(const char* file_name) {
  // The result holds nested types as well as top-level ones: for the contact file 131 top-level
  // messages and 4 nested ones, 135 in all.
  return schema_test::AllMessages(File(file_name));
}

// Joins both files, customer types first, for the sweeps over enumeration fields, defaults and
// strings. The order has no effect on those checks, but the size does: 92 + 135 = 227 messages,
// the total that EveryRecordStartsAndClearsToItsDefaults asserts.
std::vector<const Descriptor*> AllMessages() {
  std::vector<const Descriptor*> out = MessagesOf(kCustomerFile);
  for (const Descriptor* type : MessagesOf(kContactFile))
    out.push_back(type);
  return out;
}

// Counts the enumerations declared in a message and, by recursion, in its nested messages. The
// callers below pass top-level messages only; with the flattened list of MessagesOf() an
// enumeration in a nested message would be counted once for the nested type and again through its
// parent.
int NestedEnumCount(const Descriptor* type) {
  int count = type->enum_type_count();
  for (int i = 0; i < type->nested_type_count(); ++i)
    count += NestedEnumCount(type->nested_type(i));
  return count;
}

// A set drops the order of declaration, which the tests on totals and shape check separately by
// comparing neighbours, and keeps only which numbers are taken.
std::set<int> Numbers(const Descriptor* type) {
  std::set<int> numbers;
  for (int i = 0; i < type->field_count(); ++i)
    numbers.insert(type->field(i)->number());
  return numbers;
}

// 1..|last| without |missing|.
std::set<int> NumbersUpTo(int last, std::set<int> missing = {}) {
  // NumbersUpTo(8, {5, 7}) gives {1, 2, 3, 4, 6, 8}. |last| itself is included unless it is listed
  // as missing, and without a second argument the run has no gaps.
  std::set<int> out;
  for (int n = 1; n <= last; ++n) {
    if (!missing.count(n))
      out.insert(n);
  }
  return out;
}

// --- File shapes and totals ------------------------------------------------

TEST(ContactSchemasTest, FilesHaveTheirPackagesImportsAndCounts) {
  // Each row gives path, package, imports and then the counts of top-level enumerations, messages
  // and extensions. The customer file is an import of the contact file, and it cannot also be the
  // other way round, since protobuf does not allow import cycles.
  const schema_test::FileShape kShapes[] = {
      {kCustomerFile,
       "pb",
       {"user_label/model/qdx_user_labelid.proto",
        "model/proto/qdx_user.proto"},
       30,
       91,
       0},
      {kContactFile,
       "CPlx_Jvk",
       {"profile/grand_login/grand_login.proto",
        "protocol/protobuf_src/cgi.proto", "protocol/protobuf_src/common.proto",
        "user_label/model/qdx_user_labelid.proto", kCustomerFile,
        "model/proto/qdx_user.proto"},
       18,
       131,
       0},
  };
  for (const schema_test::FileShape& shape : kShapes)
    schema_test::ExpectFileShape(shape);
  // The contact file carries the one file option.
  EXPECT_TRUE(File(kContactFile)->options().has_java_package());
  EXPECT_FALSE(File(kContactFile)->options().java_package().empty());
  EXPECT_FALSE(File(kCustomerFile)->options().has_java_package());

  // Nested declarations, through every level.
  const std::vector<const Descriptor*> contact = MessagesOf(kContactFile);
  // The flattened lists hold nested types too: 131 + 4 = 135, the four being ApplyMsgFlow,
  // ZFPMsgData and two named Data, and 91 + 1 = 92 with ParentItemInfoListV2. The shape rows count
  // top-level declarations only, so a nested message that is lost shows in these two totals.
  const std::vector<const Descriptor*> customer = MessagesOf(kCustomerFile);
  EXPECT_EQ(135u, contact.size());
  EXPECT_EQ(92u, customer.size());
  // These sums leave out top-level enumerations, so the 19 and 4 stand beside the 18 and 30 of the
  // shape rows and do not include them.
  int contact_enums = 0;
  for (int i = 0; i < File(kContactFile)->message_type_count(); ++i)
    contact_enums += NestedEnumCount(File(kContactFile)->message_type(i));
  EXPECT_EQ(19, contact_enums);
  int customer_enums = 0;
  for (int i = 0; i < File(kCustomerFile)->message_type_count(); ++i)
    customer_enums += NestedEnumCount(File(kCustomerFile)->message_type(i));
  EXPECT_EQ(4, customer_enums);
}

// The totals the contact file is known by: a lost, doubled or retyped row
// shows here.
TEST(ContactSchemasTest, ContactFileTotals) {
  // One pass over the file fills all counters, and the comparisons come after it. The totals
  // control each other: 319 optional and 58 repeated make 377 fields, and the eight histogram
  // entries add up to 377 as well. A field added to the contact schema changes several of them at
  // once.
  int fields = 0;
  int optional = 0;
  int repeated = 0;
  int max_number = 0;
  std::map<std::string, int> histogram;
  std::vector<std::string> explicit_defaults;
  std::set<std::string> imported_types;
  for (const Descriptor* type : MessagesOf(kContactFile)) {
    EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
    EXPECT_EQ(0, type->extension_range_count()) << type->full_name();
    EXPECT_EQ(0, type->reserved_range_count()) << type->full_name();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // Adds the field's full name to every failure in this iteration, so the checks below need no
      // message of their own.
      SCOPED_TRACE(field->full_name());
      ++fields;
      EXPECT_FALSE(field->is_required());
      EXPECT_FALSE(field->is_packed());
      // is_packed() is also false when a schema says packed = false, so this second check asks
      // that the option is not written at all.
      EXPECT_FALSE(field->options().has_packed());
      if (field->is_repeated())
        ++repeated;
      else
        ++optional;
      if (i > 0) {
        // Strictly rising numbers from neighbour to neighbour mean that the declaration order is
        // also the order on the wire. The guard on i keeps field(i - 1) from asking for index -1.
        EXPECT_LT(type->field(i - 1)->number(), field->number());
      }
      max_number = std::max(max_number, field->number());
      switch (field->type()) {
        case FieldDescriptor::TYPE_MESSAGE:
          ++histogram["message"];
          // Message types may come from other files, and those that do are gathered for the
          // comparison with kImported. Enumerations may not: the branch below expects each
          // enumeration field to use a type of this file.
          if (field->message_type()->file()->name() != kContactFile)
            imported_types.insert(field->message_type()->full_name());
          break;
        case FieldDescriptor::TYPE_ENUM:
          ++histogram["enum"];
          EXPECT_EQ(kContactFile, field->enum_type()->file()->name());
          break;
        default:
          // type_name() gives the declared type, so bytes and string stay apart although both are
          // std::string in C++: 110 against 9. The 9 is this file's share of the 21 string fields
          // that StringFieldsCarryAnyBytesSilently visits.
          ++histogram[field->type_name()];
      }
      // True only for a default written in the schema, whatever its value. hcv_search declares
      // false, the same as the type's zero, and is still the one entry in the list.
      if (field->has_default_value())
        explicit_defaults.push_back(field->full_name());
    }
  }
  EXPECT_EQ(377, fields);
  EXPECT_EQ(319, optional);
  EXPECT_EQ(58, repeated);
  // The highest number belongs to MultiDataContactInfo, whose fields run to 29 with 25 left out.
  EXPECT_EQ(29, max_number);
  const std::map<std::string, int> kHistogram = {
      {"bytes", 110}, {"message", 94}, {"uint64", 61}, {"uint32", 57},
      {"bool", 22},   {"enum", 18},    {"string", 9},  {"int32", 6}};
  // Comparing whole maps also fails on a type that is not listed, so the first double or int64
  // field of this file would show here without a separate check.
  EXPECT_EQ(kHistogram, histogram);
  EXPECT_EQ(std::vector<std::string>({"CPlx_Jvk.SearchContactReq.hcv_search"}),
            explicit_defaults);
  const std::set<std::string> kImported = {
      "CPlx_Jvk.Result",           "CPlx_Jvk.UserInfo",
      "CPlx_Jvk.RemarkPhoneInfo",  "CPlx_Jvk.ImportMemberItem",
      "pb.ContactCustomerLabelId", "pb.ContactCustomerLabelIdList",
      "CPlx_Jvk.CorpBriefInfo",    "CPlx_Jvk.HcvInfo",
      "pb.AddFriendSource",        "pb.AddFriendSourceInfo",
      "pb.CustomerTagInfo"};
  // The set holds each imported type once, however many fields use it. The comparison fails for a
  // new dependency on another file and also for one that is no longer used.
  EXPECT_EQ(kImported, imported_types);
  // The one tie to the customer schema.
  EXPECT_EQ(pb::CustomerTagInfo::descriptor(),
            CPlx_Jvk::MultDataCustomerShareItem::descriptor()
                ->FindFieldByNumber(5)
                ->message_type());
}

TEST(ContactSchemasTest, CustomerFileShape) {
  // Names are gathered in the order of the file and compared with a vector, so the two enumeration
  // fields have to appear in exactly that order.
  std::vector<std::string> enum_fields;
  std::vector<std::string> defaults;
  for (const Descriptor* type : MessagesOf(kCustomerFile)) {
    EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
    EXPECT_EQ(0, type->extension_range_count()) << type->full_name();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      EXPECT_FALSE(field->is_required()) << field->full_name();
      EXPECT_FALSE(field->is_packed()) << field->full_name();
      if (i > 0) {
        EXPECT_LT(type->field(i - 1)->number(), field->number())
            << field->full_name();
      }
      if (field->type() == FieldDescriptor::TYPE_ENUM)
        enum_fields.push_back(field->full_name());
      if (field->has_default_value())
        defaults.push_back(field->full_name());
    }
  }
  // Every other enumeration only names numbers of plain integer fields.
  EXPECT_EQ(
      std::vector<std::string>({"pb.ShareCustomerInfo.customer_share_type",
                                "pb.GetWelComeSettingResp.setting_type"}),
      enum_fields);
  // Six of the seven are in MiniAppPlugInfo and one is in MsgListFilterCondition;
  // FieldsDeclareTheirDefaults checks their values. A default declared in another message raises
  // this count and needs a check there.
  EXPECT_EQ(7u, defaults.size());
  EXPECT_EQ(FieldDescriptor::TYPE_DOUBLE,
            pb::BehaviorDataItem::descriptor()
                ->FindFieldByName("apply_proportion")
                ->type());
}

// Field numbers of the records with gaps or far numbers: a shifted row
// shows here.
TEST(ContactSchemasTest, RecordsHaveTheirFieldNumbers) {
  // Pairs a message with the full set of its field numbers. Because whole sets are compared, one
  // number too many fails just as a missing one does.
  struct Case {
    const Descriptor* type;
    std::set<int> numbers;
  };
  // The numbers 1 to 15 are followed by a jump to 100, which NumbersUpTo() could express only by
  // listing 84 gaps, so 100 is inserted by hand. In the golden bytes it is the key A0 06, since
  // 100 * 8 = 800.
  std::set<int> service_group = NumbersUpTo(15);
  service_group.insert(100);
  const Case kCases[] = {
      // Customer schema.
      {pb::CustomerRelationInfo::descriptor(), NumbersUpTo(15, {12})},
      {pb::CustomerTagInfo::descriptor(), NumbersUpTo(18, {13, 14, 15})},
      {pb::KFMemInfo::descriptor(), NumbersUpTo(8, {5, 7})},
      {pb::MiniAppPlugInfo::descriptor(), NumbersUpTo(20)},
      {pb::ServiceGroupData::descriptor(), service_group},
      {pb::GroupMsgListData::descriptor(), NumbersUpTo(17)},
      {pb::QueryCustomerCanGroupSendReq::descriptor(), NumbersUpTo(13)},
      {pb::GroupSendNotifyMsg::descriptor(), NumbersUpTo(15, {10})},
      {pb::WelcomMsgDataInfo::descriptor(), NumbersUpTo(9, {8})},
      {pb::BannerItem::descriptor(), NumbersUpTo(11, {7})},
      {pb::UrgeOfficialGroupMsgRsp::descriptor(), {}},
      {pb::GroupSendMsgForCustomerRsp::descriptor(), {}},
      // Contact schema.
      {CPlx_Jvk::OperateContactReq::descriptor(), NumbersUpTo(26)},
      {CPlx_Jvk::RecommendContact::descriptor(), NumbersUpTo(16, {13})},
      {CPlx_Jvk::CommonUnreadData::descriptor(), {1, 3, 4}},
      {CPlx_Jvk::ContactRemarkInfo::descriptor(), {1, 2, 3, 4, 5, 6, 20, 21}},
      {CPlx_Jvk::ContactApplySource::descriptor(), {2}},
      {CPlx_Jvk::MultiDataContactInfo::descriptor(), NumbersUpTo(29, {25})},
      {CPlx_Jvk::MultiDataContact::descriptor(), {1, 2, 3, 4, 5, 7}},
      {CPlx_Jvk::ChirraInfoByQrcode::descriptor(), NumbersUpTo(9)},
      {CPlx_Jvk::SearchContactRsp::descriptor(), NumbersUpTo(9)},
      {CPlx_Jvk::BatchInviteMemberAppReq::descriptor(), NumbersUpTo(9)},
      {CPlx_Jvk::GetContactListReq::descriptor(), {}},
      {CPlx_Jvk::GetGidInfoReq::descriptor(), {}},
      {CPlx_Jvk::ClearGidDataRsp::descriptor(), {}},
  };
  // An empty set claims that a message has no fields at all. The rewrite table relies on that for
  // GetGidInfoReq, ClearGidDataRsp and others, where whatever arrives has to end up among the
  // unknown fields.
  for (const Case& c : kCases)
    EXPECT_EQ(c.numbers, Numbers(c.type)) << c.type->full_name();
}

// --- Declaration order -----------------------------------------------------

// The order fixes the descriptor indexes; MultiData, ChirraWorkmateItem
// and SyncMultiDataResponse stand after the colleague messages.
TEST(ContactSchemasTest, ContactFileDeclaresItsContentsInOrder) {
  // A message added to the contact schema needs its name at the right place here, and the 131 of
  // the shape row, the 135 of the flattened list and the 227 of the defaults sweep rise with it.
  const std::vector<std::string> kMessages = {
      "GetContactListReq",
      "GetContactListRsp",
      "GetContactListResponse",
      "GetCorpBriefInfoListReq",
      "GetCorpBriefInfoListRsp",
      "GetCorpBriefInfoListResponse",
      "SearchContactReq",
      "SearchContactItem",
      "SearchContactRsp",
      "SearchContactResponse",
      "OperateContactReq",
      "OperateContactRsp",
      "OperateContactResponse",
      "GetChirraContactReq",
      "ChirraContactItem",
      "GetChirraContactRsp",
      "GetChirraContactResponse",
      "KeyInfo",
      "UploadContactReq",
      "UploadContactRsp",
      "UploadContactResponse",
      "RecommendContact",
      "RecommendContactList",
      "GetContactInfoReq",
      "GetContactInfoRsp",
      "GetContactInfoResponse",
      "ContactUpdateMsg",
      "GetQrcodeForContactReq",
      "GetQrcodeForContactRsp",
      "GetQrcodeForContactResponse",
      "GetContactByQrcodeReq",
      "ChirraInfoByQrcode",
      "GetContactByQrcodeRsp",
      "GetContactByQrcodeResponse",
      "ApplyUnreadData",
      "CommonUnreadData",
      "ChirraWorkmateUnreadData",
      "NewRecomendV30UnreadData",
      "SyncMultiDataReq",
      "SyncMultiDataRsp",
      "ContactRemarkInfo",
      "ContactApplySource",
      "MultiDataContactInfo",
      "MultiDataContact",
      "MultiDataTrimContact",
      "MultDataCustomerShareItem",
      "OperateColleagueGroupReq",
      "OperateColleagueGroupRsp",
      "OperateColleagueGroupResponse",
      "GroupUser",
      "GroupActionContent",
      "SetColleagueRemarkReq",
      "SetColleagueRemarkRsp",
      "SetColleagueRemarkRspResponse",
      "ColleagueRemarkItem",
      "OneColleagueReferenceInfo",
      "ColleagueItems",
      "MultiData",
      "ChirraWorkmateItem",
      "SyncMultiDataResponse",
      "BatchImportMemberAppReq",
      "BatchImportMemberAppRsp",
      "BatchImportMemberAppResponse",
      "EmailInviteAndOtherVids",
      "PersonalCorpFirstInviteMemberReq",
      "PersonalCorpFirstInviteMemberResp",
      "BatchInviteMemberAppReq",
      "BatchInviteMemberAppRsp",
      "VidHcvInfoItem",
      "GetVidFriendHcvInfoReq",
      "GetVidFriendHcvInfoRsp",
      "BatchInviteMemberAppResponse",
      "GetInactiveMemberReq",
      "GetInactiveMemberRsp",
      "OperAllMemberPushFlagReq",
      "OperAllMemberPushFlagRsp",
      "OperAllMemberPushFlagResponse",
      "DelInviteMemberAppReq",
      "DelInviteMemberAppRsp",
      "UserRecordAnalysisReq",
      "UserRecordAnalysisRsp",
      "SendMsgToZFPRspData",
      "UserRecordAnalysisResponse",
      "GetVipContactReq",
      "GetVipContactResp",
      "VipContactInfo",
      "ComplaintUserReq",
      "ComplaintUserRsp",
      "GetHcvUserCrmInfoReq",
      "GetHcvUserCrmInfoRsp",
      "MarkClientReq",
      "MarkClientRsp",
      "CodeInfo",
      "GenerateCodeReq",
      "GenerateCodeRsp",
      "GetCodeInfoReq",
      "GetCodeInfoRsp",
      "GetShortUrlReq",
      "GetShortUrlRsp",
      "GetTopRecommHcvFriendReq",
      "HcvFriendInfo",
      "GetTopRecommHcvFriendRsp",
      "TopRecommHcvFriendExtraForInvite",
      "TopRecommHcvFriendExtra",
      "GetTopRecommHcvFriendResponse",
      "GetGidInfoReq",
      "GetGidInfoRsp",
      "ClearGidDataReq",
      "ClearGidDataRsp",
      "GetNameCardInfoReq",
      "GetNameCardInfoRsp",
      "BatchOperateContactReq",
      "BatchOperateContactRsp",
      "BatchInsertContactLabelItem",
      "BatchInsertContactLabelReq",
      "BatchInsertContactLabelRsp",
      "SubmitApplyHcvRoomReq",
      "SubmitApplyHcvRoomRsp",
      "GetSegDataReq",
      "GetSegDataRsp",
      "GetAllowSearchFlagReq",
      "GetAllowSearchFlagResp",
      "GetAppSearchMetaDataReq",
      "GetAppSearchMetaDataResp",
      "TransferQdxFriendsFromMyHcvReq",
      "TransferQdxFriendsFromMyHcvRsp",
      "TransferXidToVidList",
      "UnionIdList",
      "ArchRecommendUnionIdList",
      "GetRecommendMultDataReq",
      "GetRecommendMultDataRsp",
  };
  EXPECT_EQ(kMessages, schema_test::TopLevelMessageNames(File(kContactFile)));
  // 18 names, as many as the shape row counts; enumerations declared inside messages are not part
  // of this list.
  const std::vector<std::string> kEnums = {"SearchKeyType",
                                           "SearchStatus",
                                           "SearchResultType",
                                           "SyncMultiDataType",
                                           "ContactItemFlag",
                                           "SyncMultiDataFlag",
                                           "SucceedStatus",
                                           "AddFriendType",
                                           "OPER_ACTION_BIT",
                                           "MultiDataType",
                                           "BatchImportMemberType",
                                           "INVITE_SOURCE",
                                           "INVITE_MEMBER_CLICK_SOURCE",
                                           "INVITER_IDENTITY",
                                           "GetTopRecommHcvInviteType",
                                           "GetTopRecommHcvSvrErrCode",
                                           "HcvFriendFlag",
                                           "E_BatchContactLabelItemEditType"};
  EXPECT_EQ(kEnums, schema_test::TopLevelEnumNames(File(kContactFile)));

  // Nested types, in their parents' order.
  EXPECT_EQ(
      "ApplyMsgFlow",
      CPlx_Jvk::MultiDataContactInfo::descriptor()->nested_type(0)->name());
  EXPECT_EQ(
      "ZFPMsgData",
      CPlx_Jvk::SendMsgToZFPRspData::descriptor()->nested_type(0)->name());
  // A nested type is reached in C++ as Outer_Inner, while its full name joins the parts with dots.
  // Two messages each have a nested Data, and the outer name keeps them apart in both forms.
  EXPECT_EQ("CPlx_Jvk.TransferXidToVidList.Data",
            CPlx_Jvk::TransferXidToVidList_Data::descriptor()->full_name());
  EXPECT_EQ("CPlx_Jvk.ArchRecommendUnionIdList.Data",
            CPlx_Jvk::ArchRecommendUnionIdList_Data::descriptor()->full_name());
  const Descriptor* operate = CPlx_Jvk::OperateContactReq::descriptor();
  // Stops the test unless there are exactly two, so that the indexes 0 and 1 below are in range.
  // The same guard stands before the two later pairs.
  ASSERT_EQ(2, operate->enum_type_count());
  EXPECT_EQ("OprType", operate->enum_type(0)->name());
  EXPECT_EQ("SendMsgType", operate->enum_type(1)->name());
  const Descriptor* recommend = CPlx_Jvk::RecommendContact::descriptor();
  ASSERT_EQ(2, recommend->enum_type_count());
  EXPECT_EQ("ContactType", recommend->enum_type(0)->name());
  EXPECT_EQ("KeyType", recommend->enum_type(1)->name());
  const Descriptor* share = CPlx_Jvk::MultDataCustomerShareItem::descriptor();
  ASSERT_EQ(2, share->enum_type_count());
  EXPECT_EQ("TYPE", share->enum_type(0)->name());
  EXPECT_EQ("STATUS", share->enum_type(1)->name());
}

TEST(ContactSchemasTest, CustomerFileDeclaresItsContentsInOrder) {
  // Spelling and case matter in every row: labelItem and corpAppItem start in lower case, and
  // BannerOderListData, BannerOrderItem and BannerOderList stand next to each other with two
  // different spellings. A name tidied here no longer matches the schema.
  const std::vector<std::string> kMessages = {
      "TimeRange",
      "MsgListFilterCondition",
      "CustomerSyncData",
      "CustomerRelationInfo",
      "NewTransferStatus",
      "CustomerTagList",
      "CustomerTagInfo",
      "ShareCustomerInfo",
      "SingleCusDateData",
      "SingleStaticData",
      "CurrentStatisticQuery",
      "StatisticRangeFilter",
      "SingleCusDateDataList",
      "SingleStaticDataList",
      "CustomerRelationInfoList",
      "SendInviteCustomerList",
      "labelItem",
      "KFMemInfo",
      "MiniAppPlugInfo",
      "StoreMiniAppPlugInfo",
      "StoreMinAppPlugInfoList",
      "GetWelComeSettingReq",
      "GetWelComeSettingResp",
      "UsersAndPartiesData",
      "ChildGroupList",
      "ServiceGroupData",
      "ServiceGroupDataList",
      "ServiceGroupMeta",
      "ServiceGroupMetaList",
      "ClientServiceGroupMetaListStore",
      "CustomerPair",
      "GroupSendMode",
      "GroupSendData",
      "CreateGroupMsgReq",
      "CancelGroupMsgReq",
      "CancelGroupMsgRsp",
      "CreateGroupMsgRsp",
      "GroupMsgExtraInfo",
      "GroupMsgListData",
      "SyncGroupSendMsgListReq",
      "SyncGroupMsgListRsp",
      "SyncGroupMsgSendStatusReq",
      "GroupMsgDetailExtendInfo",
      "GroupMsgMessageSendData",
      "SyncGroupMsgSendStatusRsp",
      "UrgeOfficialGroupMsgReq",
      "UrgeOfficialGroupMsgRsp",
      "QueryCustomerCanGroupSendReq",
      "QueryCustomerCanGroupSendRsp",
      "GroupSendMsgForCustomerReq",
      "GroupSendMsgForCustomerRsp",
      "GroupSendNotifyMsg",
      "CustomerListGroup",
      "CustmerListGroupData",
      "CorpServiceEntryButtonStyle",
      "CorpServiceEntryInfo",
      "CorpServiceActionMsg",
      "WelcomeMsgDataV2",
      "WelcomeMsgDataV2List",
      "WelcomMsgDataInfo",
      "WelcomeMsgDataInfoList",
      "GroupWelcomeMsgData",
      "GroupWelcomeMsgDataList",
      "BehaviorDataItem",
      "BehaviorDataTimeItem",
      "BehaviorDataTimeItemList",
      "BehaviorDataVidItem",
      "BehaviorDataVidItemList",
      "Newestcustomerinfo",
      "CustomerGetFilterLabelResult",
      "RapidReplyInfo",
      "ReplyRankingItem",
      "RapidReplyRankingList",
      "RapidReplyList",
      "RapidReplyBlock",
      "RapidReplyRankingBlock",
      "QdxRapidReplyStoreVersion",
      "QdxRapidReplyStoreList",
      "AppletInfo",
      "corpAppItem",
      "BannerItem",
      "RightBannerList",
      "RightBannerListData",
      "GetGroupSendNotifyMsgReq",
      "GetGroupSendNotifyMsgRsp",
      "DimissUserItem",
      "DimissUserItemList",
      "RoomGroupSendStatusData",
      "BannerOderListData",
      "BannerOrderItem",
      "BannerOderList",
  };
  EXPECT_EQ(kMessages, schema_test::TopLevelMessageNames(File(kCustomerFile)));
  const std::vector<std::string> kEnums = {"GetGroupMsgListByPageType",
                                           "RELATION_ATTR",
                                           "E_SORT_TYPE",
                                           "QueryCurrentStatisticIdentity",
                                           "PlugType",
                                           "PlugSource",
                                           "ECustomerSettingType",
                                           "ECustomerWelComeType",
                                           "SuperVisorStat",
                                           "E_OWNERTYPE",
                                           "E_Opr_Type",
                                           "UserStatus",
                                           "E_SET_CUS_SCENE",
                                           "E_GROUP_RIGHT",
                                           "SendModeEnum",
                                           "GroupSendType",
                                           "GroupMsgListDataStatus",
                                           "ConversationType",
                                           "SendStatus",
                                           "CanGroupSendType",
                                           "BusinessType",
                                           "CustomerModifyRelationCmd",
                                           "ECustomerVipWelcomeEntryType",
                                           "ECustomerWelcomeMsgOpType",
                                           "ECustomerGetFilterLabelScene",
                                           "EReplyType",
                                           "EOperRapidReplyOpType",
                                           "E_BANNER_TYPE",
                                           "BannerItemType",
                                           "RoomGroupSendStatus"};
  EXPECT_EQ(kEnums, schema_test::TopLevelEnumNames(File(kCustomerFile)));
  const Descriptor* action = pb::CorpServiceActionMsg::descriptor();
  ASSERT_EQ(2, action->enum_type_count());
  EXPECT_EQ("ActionType", action->enum_type(0)->name());
  EXPECT_EQ("OpenNativeType", action->enum_type(1)->name());
  EXPECT_EQ("pb.QueryCustomerCanGroupSendReq.ParentItemInfoListV2",
            pb::QueryCustomerCanGroupSendReq_ParentItemInfoListV2::descriptor()
                ->full_name());
}

// --- Exchanges and envelopes -----------------------------------------------

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test has to come first. Sizes are unsigned, so for a text shorter than |end| the
  // subtraction would wrap to a huge position and compare() would throw std::out_of_range. With
  // the test, KeyInfo against Response (7 < 8) is simply false.
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Requests pair with one reply each; 17 exchanges add an envelope of the
// CGI result and the reply; the rest are records, half of them held by
// other messages of the file.
TEST(ContactSchemasTest, RequestsRepliesEnvelopesAndRecords) {
  // A table instead of a rule, because the reply's name cannot be derived in every case.
  // GetContactListResponse becomes GetContactListRsp by changing the end, but the same step would
  // turn SetColleagueRemarkRspResponse into SetColleagueRemarkRspRsp, which the file does not
  // declare.
  const std::map<std::string, std::string> kEnvelopes = {
      {"GetContactListResponse", "GetContactListRsp"},
      {"GetCorpBriefInfoListResponse", "GetCorpBriefInfoListRsp"},
      {"SearchContactResponse", "SearchContactRsp"},
      {"OperateContactResponse", "OperateContactRsp"},
      {"GetChirraContactResponse", "GetChirraContactRsp"},
      {"UploadContactResponse", "UploadContactRsp"},
      {"GetContactInfoResponse", "GetContactInfoRsp"},
      {"GetQrcodeForContactResponse", "GetQrcodeForContactRsp"},
      {"GetContactByQrcodeResponse", "GetContactByQrcodeRsp"},
      {"SyncMultiDataResponse", "SyncMultiDataRsp"},
      {"OperateColleagueGroupResponse", "OperateColleagueGroupRsp"},
      {"SetColleagueRemarkRspResponse", "SetColleagueRemarkRsp"},
      {"BatchImportMemberAppResponse", "BatchImportMemberAppRsp"},
      {"BatchInviteMemberAppResponse", "BatchInviteMemberAppRsp"},
      {"OperAllMemberPushFlagResponse", "OperAllMemberPushFlagRsp"},
      {"UserRecordAnalysisResponse", "UserRecordAnalysisRsp"},
      {"GetTopRecommHcvFriendResponse", "GetTopRecommHcvFriendRsp"},
  };
  // The four replies that end in Resp. Every other request looks for a name ending in Rsp, so a
  // further reply spelled Resp has to be added here, or the lookup below fails.
  const std::set<std::string> kResp = {
      "PersonalCorpFirstInviteMemberResp", "GetVipContactResp",
      "GetAllowSearchFlagResp", "GetAppSearchMetaDataResp"};
  const DescriptorPool* pool = DescriptorPool::generated_pool();

  // Filled from the requests of the first pass. The second pass needs the set complete, because a
  // name such as GetContactListRsp counts as a reply only through the request that led to it.
  std::set<std::string> replies;
  int requests = 0;
  int envelopes = 0;
  for (const Descriptor* type : MessagesOf(kContactFile)) {
    const std::string& name = type->name();
    if (EndsWith(name, "Req")) {
      ++requests;
      // Cuts off the three letters of Req. GetVipContactReq gives GetVipContact, for which kResp
      // holds GetVipContactResp, while MarkClientReq gives MarkClient and falls back to
      // MarkClientRsp.
      const std::string stem = name.substr(0, name.size() - 3);
      const std::string reply =
          kResp.count(stem + "Resp") ? stem + "Resp" : stem + "Rsp";
      EXPECT_NE(nullptr, pool->FindMessageTypeByName("CPlx_Jvk." + reply))
          << name;
      replies.insert(reply);
    } else if (EndsWith(name, "Response")) {
      ++envelopes;
      SCOPED_TRACE(name);
      auto it = kEnvelopes.find(name);
      // A fatal check, since it->second is read at the end of this branch. An envelope that is not
      // in the table stops the test here, with its name in the trace.
      ASSERT_NE(kEnvelopes.end(), it);
      ASSERT_EQ(2, type->field_count());
      const FieldDescriptor* result = type->field(0);
      const FieldDescriptor* data = type->field(1);
      EXPECT_EQ("result", result->name());
      EXPECT_EQ(1, result->number());
      EXPECT_TRUE(result->is_optional());
      EXPECT_EQ(CPlx_Jvk::Result::descriptor(), result->message_type());
      EXPECT_EQ("data", data->name());
      EXPECT_EQ(2, data->number());
      EXPECT_TRUE(data->is_optional());
      // message_type() is null for a field that is not a message, and the next line dereferences
      // it.
      ASSERT_NE(nullptr, data->message_type());
      EXPECT_EQ("CPlx_Jvk." + it->second, data->message_type()->full_name());
    }
  }
  EXPECT_EQ(39, requests);
  // 39 different replies for 39 requests show that no two requests share one, since the set would
  // then be smaller.
  EXPECT_EQ(39u, replies.size());
  EXPECT_EQ(17, envelopes);

  // Records: neither request, reply nor envelope.
  std::set<const Descriptor*> records;
  // Collects every message type that some field of this file refers to, imported ones included.
  // The final count asks only for the records among them, so imported types do not enter the
  // result.
  std::set<const Descriptor*> held;
  for (const Descriptor* type : MessagesOf(kContactFile)) {
    const std::string& name = type->name();
    if (!EndsWith(name, "Req") && !EndsWith(name, "Response") &&
        !replies.count(name))
      records.insert(type);
    for (int i = 0; i < type->field_count(); ++i) {
      // Null for scalar and enumeration fields, which refer to no message.
      if (type->field(i)->message_type())
        held.insert(type->field(i)->message_type());
    }
  }
  // With the 39 requests, 39 replies and 17 envelopes, these 40 records make up all 135 messages
  // of the file, so every message falls into exactly one group. A new message that fits none of
  // the endings is counted here.
  EXPECT_EQ(40u, records.size());
  int held_records = 0;
  for (const Descriptor* record : records)
    held_records += held.count(record);
  EXPECT_EQ(20, held_records);
}

// An envelope without data reads the reply's default instance.
TEST(ContactSchemasTest, AbsentEnvelopeDataReadsTheDefaultReply) {
  // The accessor of an absent nested message returns the shared default instance, and comparing
  // addresses shows that reading created nothing. Only a mutable_ call would create the reply and
  // make it present.
  const CPlx_Jvk::SearchContactResponse envelope;
  EXPECT_FALSE(envelope.has_data());
  EXPECT_EQ(&CPlx_Jvk::SearchContactRsp::default_instance(), &envelope.data());
  EXPECT_EQ(&CPlx_Jvk::Result::default_instance(), &envelope.result());
  CPlx_Jvk::GetGidInfoRsp gid;
  // Field 1 is hcv_uin, so this reply carries a number and no hcv_info. has_hcv_info() is the way
  // to tell this from an hcv_info that was sent empty, which also has size 0.
  ASSERT_TRUE(gid.ParseFromString(Bytes("08 05")));
  EXPECT_FALSE(gid.has_hcv_info());
  EXPECT_EQ(0u, gid.hcv_info().ByteSizeLong());
  EXPECT_EQ(&CPlx_Jvk::HcvInfo::default_instance(), &gid.hcv_info());
  EXPECT_EQ(0u, CPlx_Jvk::GetGidInfoRsp().hcv_uin());
}

// --- Names kept as the services spell them ---------------------------------

// Code of other areas and the peers use the generated names; a "corrected"
// spelling would break them.
TEST(ContactSchemasTest, ServiceSpellingsAreKept) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  // The lookup is by full name in the generated pool, so a rename appears as a failure that prints
  // the name and not as a build error. The package prefix is part of the key.
  for (const char* name : {"CPlx_Jvk.MultDataCustomerShareItem",
                           "CPlx_Jvk.NewRecomendV30UnreadData",
                           "CPlx_Jvk.SetColleagueRemarkRspResponse",
                           "CPlx_Jvk.PersonalCorpFirstInviteMemberResp",
                           "CPlx_Jvk.GetRecommendMultDataRsp",
                           "CPlx_Jvk.GetContactByQrcodeRsp",
                           "pb.labelItem",
                           "pb.corpAppItem",
                           "pb.CustmerListGroupData",
                           "pb.WelcomMsgDataInfo",
                           "pb.WelcomeMsgDataV2List",
                           "pb.WelcomeMsgDataInfoList",
                           "pb.BannerOderListData",
                           "pb.BannerOderList",
                           "pb.BannerOrderItem",
                           "pb.DimissUserItem",
                           "pb.DimissUserItemList",
                           "pb.Newestcustomerinfo",
                           "pb.StoreMinAppPlugInfoList",
                           "pb.StoreMiniAppPlugInfo",
                           "pb.GetWelComeSettingReq",
                           "pb.GetWelComeSettingResp"}) {
    EXPECT_NE(nullptr, pool->FindMessageTypeByName(name)) << name;
  }
  // The tidied spellings must be unknown to the pool. Without this half, a schema that declared
  // both forms would pass, and callers could start to differ in which one they use.
  for (const char* name :
       {"CPlx_Jvk.MultiDataCustomerShareItem", "pb.LabelItem",
        "pb.CustomerListGroupData", "pb.WelcomeMsgDataInfo",
        "pb.BannerOrderList", "pb.NewestCustomerInfo"}) {
    EXPECT_EQ(nullptr, pool->FindMessageTypeByName(name)) << name;
  }

  // Value names, through the generated constants.
  EXPECT_EQ(0, CPlx_Jvk::UNKNOW);
  // Enumeration values belong to the scope in which the enumeration is declared, so a nested
  // UNKNOW and the file-level CPlx_Jvk::UNKNOW can exist side by side. Spellings differ even
  // between related messages: NO_RALATION in the item is NONE_RALATION in the reply, and both are
  // 1.
  EXPECT_EQ(1, CPlx_Jvk::SearchContactItem::NO_RALATION);
  EXPECT_EQ(1, CPlx_Jvk::SearchContactRsp::NONE_RALATION);
  EXPECT_EQ(0, CPlx_Jvk::SearchContactItem::UNKNOW);
  EXPECT_EQ(0, CPlx_Jvk::SearchContactRsp::UNKNOWN);
  EXPECT_EQ(14, CPlx_Jvk::OperateContactReq::Send_Msg);
  EXPECT_EQ(0, CPlx_Jvk::TOPRECINVITE_UNKNOW);
  EXPECT_EQ(6, CPlx_Jvk::INVITE_CLICK_FROM_CONTACT_BUTTOM_ADD);
  EXPECT_EQ(-1810008, CPlx_Jvk::QdxErrCustomNeedNotReqThisVersion);
  EXPECT_EQ(6, CPlx_Jvk::MultiDataContactInfo::ForumBar);
  EXPECT_EQ(1, pb::E_Oper_Type_New);
  EXPECT_EQ(3, pb::E_Oper_Type_Del);
  EXPECT_EQ(0, pb::CorpServiceActionMsg::OpenNativeTypeCustomViP);
  // Two values are named CANCEL and have different numbers, 4 inside GroupSendNotifyMsg and 7 at
  // package level. The qualifier alone decides which number is meant.
  EXPECT_EQ(4, pb::GroupSendNotifyMsg::CANCEL);
  EXPECT_EQ(7, pb::CANCEL);
  EXPECT_EQ(131072, pb::E_GROUP_RIGHT_CORP_CRMROOM_DEDUPLICATION);
  EXPECT_EQ(0, pb::ECustomerWelComeType_UNKNOW);

  // Field names, through the generated accessors.
  pb::CustomerListGroup group;
  // Setting a value is only a way to name the accessor; for the group, list, room and dated
  // objects the check is that these lines compile.
  group.set_custmer_relation_type(1);
  group.add_customer_relationindex_list();
  pb::GroupMsgListData list;
  list.mutable_extral_info()->add_notify_vids(1);
  pb::RoomGroupSendStatusData room;
  room.set_sended_num(1);
  pb::SingleCusDateDataList dated;
  dated.add_cusdatedatas()->set_total(1);
  // The schema writes cusDateDatas and the C++ accessor is add_cusdatedatas(), because the
  // generator lowercases names. Lookups through the descriptor have to use the schema's own form.
  EXPECT_EQ("cusDateDatas",
            pb::SingleCusDateDataList::descriptor()->field(0)->name());
  CPlx_Jvk::UnionIdList ids;
  ids.add_itemlist("a");
  const FieldDescriptor* item_list =
      CPlx_Jvk::UnionIdList::descriptor()->field(0);
  EXPECT_EQ("itemList", item_list->name());
  // A JSON name is derived by removing underscores and raising the letter after each. itemList has
  // none, so both names are equal.
  EXPECT_EQ("itemList", item_list->json_name());
  EXPECT_EQ(item_list,
            CPlx_Jvk::UnionIdList::descriptor()->FindFieldByName("itemList"));
  CPlx_Jvk::MultiDataContactInfo info;
  // Two records share the field name remark_phone with different types. Here it is a list of
  // bytes, so the add_ call takes the value; in ContactRemarkInfo it is a list of RemarkPhoneInfo
  // messages, so the call takes nothing and returns an element to fill.
  info.add_remark_phone("p");
  info.add_label_id();
  CPlx_Jvk::ContactRemarkInfo remark;
  remark.add_remark_phone();
  remark.add_label_ids();
  EXPECT_EQ(FieldDescriptor::TYPE_BYTES,
            info.GetDescriptor()->FindFieldByName("remark_phone")->type());
  EXPECT_EQ(
      CPlx_Jvk::RemarkPhoneInfo::descriptor(),
      remark.GetDescriptor()->FindFieldByName("remark_phone")->message_type());
}

// `operator` is a C++ keyword: its accessors carry a trailing underscore,
// while the schema keeps the name.
TEST(ContactSchemasTest, KeywordFieldHasRenamedAccessors) {
  pb::WelcomMsgDataInfo info;
  EXPECT_FALSE(info.has_operator_());
  EXPECT_EQ(0u, info.operator_());
  info.set_operator_(5);
  EXPECT_TRUE(info.has_operator_());
  EXPECT_EQ("10 05", Hex(info.SerializeAsString()));
  pb::WelcomMsgDataInfo parsed;
  // AC 02 is 44 + (2 << 7) = 300, a number too large for one varint byte; key 10 is field 2 as a
  // varint.
  ASSERT_TRUE(parsed.ParseFromString(Bytes("10 AC 02")));
  EXPECT_EQ(300u, parsed.operator_());
  parsed.clear_operator_();
  EXPECT_FALSE(parsed.has_operator_());
  // The descriptor knows the field as operator, without the underscore, so code that looks fields
  // up by name must not use the accessor's spelling.
  const FieldDescriptor* field =
      pb::WelcomMsgDataInfo::descriptor()->FindFieldByNumber(2);
  EXPECT_EQ("operator", field->name());
  EXPECT_EQ(FieldDescriptor::TYPE_UINT64, field->type());
}

// --- Enumerations ----------------------------------------------------------

// Exactly the listed numbers are members: no value in a gap, no combination
// of flag bits.
TEST(ContactSchemasTest, EnumerationsAcceptExactlyTheirValues) {
  // Each row wraps the generated _IsValid function of one enumeration, with numbers it has to take
  // and numbers it has to refuse.
  struct Case {
    const char* name;
    std::function<bool(int)> is_valid;
    std::vector<int> accepted;
    std::vector<int> rejected;
  };
  // Some rows list every number, others only the ends of a range and the neighbours of its gaps:
  // ContactItemFlag has no 128 between 64 and 256, MultiDataType no 105. The flag enumerations
  // refuse 3, which is 1 | 2, so a field that carries combined bits has to be an integer field; an
  // enumeration field would set the sum aside as unknown.
  const Case kCases[] = {
      {"ContactItemFlag",
       CPlx_Jvk::ContactItemFlag_IsValid,
       {1, 2, 4, 8, 16, 32, 64, 256, 512, 1024, 2048},
       {0, 3, 128, 4096}},
      {"SyncMultiDataFlag",
       CPlx_Jvk::SyncMultiDataFlag_IsValid,
       {1, 2, 8},
       {0, 3, 4}},
      {"MultiDataType",
       CPlx_Jvk::MultiDataType_IsValid,
       {101, 102, 103, 104, 106, 107},
       {100, 105, 108}},
      {"INVITE_SOURCE",
       CPlx_Jvk::INVITE_SOURCE_IsValid,
       {0, 1, 5, 10, 13, 14, 100, 101},
       {11, 12, 15, 99, 102}},
      {"GetTopRecommHcvSvrErrCode",
       CPlx_Jvk::GetTopRecommHcvSvrErrCode_IsValid,
       {-1810008},
       {0, 1810008, -1810007}},
      {"SearchKeyType", CPlx_Jvk::SearchKeyType_IsValid, {1, 4}, {0, 5}},
      {"OprType", CPlx_Jvk::OperateContactReq_OprType_IsValid, {0, 21}, {22}},
      {"GroupActionContent.ContentType",
       CPlx_Jvk::GroupActionContent_ContentType_IsValid,
       {1001, 1003},
       {0, 1004}},
      {"RELATION_ATTR",
       pb::RELATION_ATTR_IsValid,
       {1, 2, 4, 8, 16, 32, 64},
       {0, 3, 128}},
      {"E_GROUP_RIGHT",
       pb::E_GROUP_RIGHT_IsValid,
       {1, 1024, 65536, 131072},
       {0, 3, 262144}},
      {"ECustomerVipWelcomeEntryType",
       pb::ECustomerVipWelcomeEntryType_IsValid,
       {1, 2, 4, 8, 16, 32},
       {0, 3, 64}},
      {"PlugSource", pb::PlugSource_IsValid, {0, 10}, {11, -1}},
      {"SendStatus", pb::SendStatus_IsValid, {0, 8}, {9}},
      {"E_BANNER_TYPE", pb::E_BANNER_TYPE_IsValid, {1, 14}, {0, 15}},
      {"ECustomerSettingType",
       pb::ECustomerSettingType_IsValid,
       {1, 2},
       {0, 3}},
      {"E_SORT_TYPE", pb::E_SORT_TYPE_IsValid, {1, 4}, {0}},
      {"EReplyType", pb::EReplyType_IsValid, {1, 2}, {0}},
      {"OpenNativeType",
       pb::CorpServiceActionMsg_OpenNativeType_IsValid,
       {0, 1},
       {2}},
  };
  for (const Case& c : kCases) {
    for (int value : c.accepted)
      EXPECT_TRUE(c.is_valid(value)) << c.name << " " << value;
    for (int value : c.rejected)
      EXPECT_FALSE(c.is_valid(value)) << c.name << " " << value;
  }
  // Every enumeration's first value sets the default of a field typed with
  // it; the lowest-is-1 ones start at 1.
  EXPECT_EQ(1, pb::ECustomerSettingType_descriptor()->value(0)->number());
  EXPECT_EQ(
      1, CPlx_Jvk::RecommendContact::KeyType_descriptor()->value(0)->number());
}

// A closed enumeration field without a declared default reads its first
// value while absent, also where that is not 0, and a clear brings it back.
TEST(ContactSchemasTest, ClosedEnumFieldsReadTheirFirstValue) {
  // SearchKeyType declares no 0, and yet an unset key_type reads a valid value. Reading alone
  // cannot tell an absent field from a sent SearchKeyType_MOBILE, so a caller who needs the
  // difference has to ask has_key_type().
  CPlx_Jvk::SearchContactReq search;
  EXPECT_EQ(CPlx_Jvk::SearchKeyType_MOBILE, search.key_type());
  CPlx_Jvk::SearchContactItem item;
  EXPECT_EQ(CPlx_Jvk::SEARCH_OK, item.search_status());
  EXPECT_EQ(CPlx_Jvk::SearchContactItem::UNKNOW, item.relation());
  CPlx_Jvk::SearchContactRsp reply;
  EXPECT_EQ(CPlx_Jvk::SEARCH_OK, reply.search_status());
  CPlx_Jvk::RecommendContact recommend;
  EXPECT_EQ(CPlx_Jvk::RecommendContact::KEY_PHONE, recommend.keytype());
  EXPECT_EQ(CPlx_Jvk::RecommendContact::KEY_PHONE,
            CPlx_Jvk::RecommendContact::default_instance().keytype());
  CPlx_Jvk::OperateColleagueGroupReq colleague;
  EXPECT_EQ(CPlx_Jvk::OperateColleagueGroupReq::GROUP_MEMBER_IS_COLLEAGUE,
            colleague.oper_type());
  pb::GetWelComeSettingResp setting;
  EXPECT_EQ(pb::E_ECustomerSettingType_single, setting.setting_type());
  EXPECT_EQ(pb::ShareCustomerInfo::TYPE_DEFAULT,
            pb::ShareCustomerInfo().customer_share_type());
  EXPECT_EQ(CPlx_Jvk::ComplaintUserReq::UNKNOW,
            CPlx_Jvk::ComplaintUserReq().source());
  EXPECT_EQ(CPlx_Jvk::GetContactByQrcodeReq::SOURCE_URL,
            CPlx_Jvk::GetContactByQrcodeReq().type());

  // Set, then cleared: back to the first value, absent, nothing written.
  search.set_key_type(CPlx_Jvk::SearchKeyType_TELEPHONE);
  // Each field gets a value other than the first, so that Clear() has something to undo. If it
  // only zeroed the storage, key_type would hold 0, which SearchKeyType_IsValid refuses.
  item.set_search_status(CPlx_Jvk::SEARCH_NOT_EXIST);
  recommend.set_keytype(CPlx_Jvk::RecommendContact::KEY_CHIRRA);
  colleague.set_oper_type(
      CPlx_Jvk::OperateColleagueGroupReq::GROUP_ACTION_READ);
  setting.set_setting_type(pb::E_ECustomerSettingType_Root);
  search.Clear();
  item.Clear();
  recommend.Clear();
  colleague.Clear();
  setting.Clear();
  EXPECT_EQ(CPlx_Jvk::SearchKeyType_MOBILE, search.key_type());
  EXPECT_FALSE(search.has_key_type());
  EXPECT_EQ(CPlx_Jvk::SEARCH_OK, item.search_status());
  EXPECT_EQ(CPlx_Jvk::RecommendContact::KEY_PHONE, recommend.keytype());
  EXPECT_EQ(CPlx_Jvk::OperateColleagueGroupReq::GROUP_MEMBER_IS_COLLEAGUE,
            colleague.oper_type());
  EXPECT_FALSE(colleague.has_oper_type());
  EXPECT_EQ(pb::E_ECustomerSettingType_single, setting.setting_type());
  EXPECT_FALSE(setting.has_setting_type());
  // The five objects have five classes. Naming the element type of the vector converts their
  // addresses to const Message*, which a bare braced list could not deduce.
  for (const Message* message : std::vector<const Message*>{
           &search, &item, &recommend, &colleague, &setting}) {
    EXPECT_EQ("", message->SerializeAsString())
        << message->GetDescriptor()->full_name();
  }

  // Set to the first value, the field is present and written.
  colleague.set_oper_type(
      CPlx_Jvk::OperateColleagueGroupReq::GROUP_MEMBER_IS_COLLEAGUE);
  // The getter returned the same value before the field was set. The difference is presence: the
  // field is now written as 08 01, where the cleared record wrote nothing.
  EXPECT_EQ("08 01", Hex(colleague.SerializeAsString()));
  setting.set_setting_type(pb::E_ECustomerSettingType_single);
  EXPECT_EQ("08 01", Hex(setting.SerializeAsString()));
}

// The smallest non-negative number that |type| does not declare.
int FirstUndeclared(const EnumDescriptor* type) {
  // Counts up from 0 past the declared numbers. The result is 0 for an enumeration that starts at
  // 1, and 2 for one that has only 0 and 1, such as OpenNativeType. An enumeration is finite, so
  // the loop ends.
  int value = 0;
  while (type->FindValueByNumber(value))
    ++value;
  return value;
}

// For every enumeration field of both files: an undeclared number, negative
// ones included, does not enter the field. It stays among the unknown fields
// as a varint of the same number, sign-extended, and is written back; the
// field reads absent with its first value.
TEST(ContactSchemasTest, EveryEnumFieldSetsAsideUndeclaredNumbers) {
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->type() != FieldDescriptor::TYPE_ENUM)
        continue;
      ++checked;
      // Three probes per field: the nearest gap, a negative number and one far above. -1 and
      // 1000000 are taken as undeclared in each enumeration that types a field here, so one that
      // declares either needs other probes. The int64_t braces give the list a single element
      // type.
      for (int64_t value : {int64_t{FirstUndeclared(field->enum_type())},
                            int64_t{-1}, int64_t{1000000}}) {
        SCOPED_TRACE(field->full_name() + " = " + std::to_string(value));
        // The cast turns -1 into 2^64 - 1, which makes the ten-byte varint that protobuf uses for
        // negative enumeration numbers. The same 64-bit value is expected back from the unknown
        // field, so nothing may be cut to 32 bits.
        const std::string undeclared =
            Tag(field->number(), 0) + Varint(static_cast<uint64_t>(value));
        std::unique_ptr<Message> message = NewOf(type);
        ASSERT_TRUE(message->ParseFromString(undeclared));
        const Reflection* reflection = message->GetReflection();
        EXPECT_FALSE(reflection->HasField(*message, field));
        // Reads the default, since HasField() has just shown the field to be absent; the number is
        // compared with the first declared value and not with 0.
        EXPECT_EQ(field->enum_type()->value(0)->number(),
                  reflection->GetEnumValue(*message, field));
        const UnknownFieldSet& unknown = Unknown(*message);
        // Fatal, because the following lines read field(0) of the unknown set.
        ASSERT_EQ(1, unknown.field_count());
        EXPECT_EQ(field->number(), unknown.field(0).number());
        EXPECT_EQ(static_cast<uint64_t>(value), unknown.field(0).varint());
        EXPECT_EQ(Hex(undeclared), Hex(message->SerializeAsString()));
      }
    }
  }
  EXPECT_EQ(20, checked);  // 18 in the contact file, 2 in the customer file
}

// A declared number read earlier stays when an undeclared one follows.
TEST(ContactSchemasTest, UndeclaredEnumNumberKeepsAnEarlierValue) {
  CPlx_Jvk::GetContactByQrcodeReq qrcode;
  // For a singular field the last occurrence normally wins. Here 18 01 is accepted, but 9 is not a
  // value of the enumeration, so 18 09 goes to the unknown fields and the 1 stays. On output the
  // known field comes first, which for this input gives the same bytes again.
  ASSERT_TRUE(qrcode.ParseFromString(Bytes("18 01 18 09")));
  EXPECT_TRUE(qrcode.has_type());
  EXPECT_EQ(CPlx_Jvk::GetContactByQrcodeReq::SOURCE_VCODE, qrcode.type());
  EXPECT_EQ("18 01 18 09", Hex(qrcode.SerializeAsString()));

  CPlx_Jvk::OperateColleagueGroupReq colleague;
  // 0 is refused as well, since the enumeration of oper_type does not declare it, so 08 00 does
  // not reset the field to zero.
  ASSERT_TRUE(colleague.ParseFromString(Bytes("08 03 08 00")));
  EXPECT_EQ(CPlx_Jvk::OperateColleagueGroupReq::GROUP_INFO_READ,
            colleague.oper_type());
  EXPECT_EQ(1, Unknown(colleague).field_count());

  CPlx_Jvk::ComplaintUserReq complaint;
  ASSERT_TRUE(complaint.ParseFromString(Bytes("18 02 18 09")));
  EXPECT_EQ(CPlx_Jvk::ComplaintUserReq::USER_PROFILE, complaint.source());
  EXPECT_EQ(9u, Unknown(complaint).field(0).varint());

  // A later declared number replaces an earlier one.
  pb::ShareCustomerInfo share;
  // Both numbers are declared, so the usual rule applies: the last one remains, and a single 10 02
  // is written.
  ASSERT_TRUE(share.ParseFromString(Bytes("10 01 10 02")));
  EXPECT_EQ(pb::ShareCustomerInfo::TYPE_INVITED, share.customer_share_type());
  EXPECT_EQ("10 02", Hex(share.SerializeAsString()));
}

// Integer fields that merely carry enumeration numbers keep any number.
TEST(ContactSchemasTest, IntegerFieldsKeepAnyNumber) {
  CPlx_Jvk::BatchInviteMemberAppReq invite;
  // 11 is one of the numbers that INVITE_SOURCE_IsValid refuses in the test above, but
  // invite_source is an integer field and keeps it.
  ASSERT_TRUE(invite.ParseFromString(Bytes("10 0B 18 07")));
  EXPECT_EQ(11u, invite.invite_source());
  EXPECT_EQ(7u, invite.inviter_identity());
  CPlx_Jvk::GetContactByQrcodeRsp qrcode;
  ASSERT_TRUE(qrcode.ParseFromString(Bytes("20 00")));
  EXPECT_TRUE(qrcode.has_friend_type());
  EXPECT_EQ(0u, qrcode.friend_type());
  CPlx_Jvk::MultDataCustomerShareItem share;
  // A negative int32 arrives as a ten-byte varint. The field is signed, so share_type reads -1 and
  // not 4294967295.
  ASSERT_TRUE(share.ParseFromString(Bytes(MinusOne("18") + " 20 03")));
  EXPECT_EQ(-1, share.share_type());
  EXPECT_EQ(3, share.share_state());
  pb::CorpServiceActionMsg action;
  // FF FF FF FF 0F carries 4 * 7 + 4 = 32 one bits, the largest uint32. An enumeration field would
  // have set such a number aside.
  ASSERT_TRUE(action.ParseFromString(Bytes("08 07 10 FF FF FF FF 0F")));
  EXPECT_EQ(7u, action.action_type());
  EXPECT_EQ(4294967295u, action.open_native_type());
  pb::BannerItem banner;
  ASSERT_TRUE(banner.ParseFromString(Bytes("18 0F 50 02")));
  EXPECT_EQ(15u, banner.item_type());
  // Having no unknown fields is the opposite of what the enumeration fields above show, and it
  // means that each number went into its field.
  for (const Message* message : std::vector<const Message*>{
           &invite, &qrcode, &share, &action, &banner}) {
    EXPECT_EQ(0, Unknown(*message).field_count())
        << message->GetDescriptor()->full_name();
  }
}

// --- Declared defaults -----------------------------------------------------

// The declared default of every field of |type| that declares one, as text.
std::map<std::string, std::string> DeclaredDefaults(const Descriptor* type) {
  // Keyed by field name with the default as text, so that defaults of different types fit in one
  // map and a failure prints them readably. Fields without a declaration are left out, which lets
  // a comparison notice a default that was added as well as one that was removed.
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
      case FieldDescriptor::CPPTYPE_UINT32:
        text = std::to_string(field->default_value_uint32());
        break;
      default:
        // Only bool and uint32 defaults occur in the messages passed here. Another type comes out
        // as a question mark, which matches no expected text, so it fails until it gets a case of
        // its own.
        text = "?";
    }
    out[field->name()] = text;
  }
  return out;
}

TEST(ContactSchemasTest, FieldsDeclareTheirDefaults) {
  // Four of these declare 0, the value that an undeclared field would read too. No getter would
  // notice the loss of such a declaration; has_default_value() does.
  const std::map<std::string, std::string> kMiniApp = {
      {"source", "0"},   {"skipverify", "0"},     {"isdemo", "0"},
      {"expirets", "0"}, {"autocreateroom", "1"}, {"born_roomno", "1"}};
  EXPECT_EQ(kMiniApp, DeclaredDefaults(pb::MiniAppPlugInfo::descriptor()));
  // The map stands in an extra pair of parentheses because the preprocessor would otherwise take
  // the commas inside the template arguments and braces for separators of EXPECT_EQ.
  EXPECT_EQ((std::map<std::string, std::string>{{"type", "2"}}),
            DeclaredDefaults(pb::MsgListFilterCondition::descriptor()));
  EXPECT_EQ((std::map<std::string, std::string>{{"hcv_search", "false"}}),
            DeclaredDefaults(CPlx_Jvk::SearchContactReq::descriptor()));
  // Not declared: the enumeration's first value, without a declaration.
  EXPECT_FALSE(pb::GetWelComeSettingResp::descriptor()
                   ->FindFieldByName("setting_type")
                   ->has_default_value());
}

TEST(ContactSchemasTest, DeclaredDefaultsReadWhileAbsent) {
  pb::MiniAppPlugInfo plugin;
  EXPECT_EQ(1u, plugin.autocreateroom());
  EXPECT_EQ(1u, plugin.born_roomno());
  EXPECT_EQ(0u, plugin.source());
  EXPECT_EQ(0u, plugin.expirets());
  EXPECT_EQ("", plugin.SerializeAsString());
  // 0 is a value of its own here, different from the default 1. After Clear() the getter has to
  // return 1 again, so a sender that means 0 must set it explicitly.
  plugin.set_autocreateroom(0);
  plugin.set_born_roomno(7);
  EXPECT_EQ(0u, plugin.autocreateroom());
  plugin.Clear();
  EXPECT_EQ(1u, plugin.autocreateroom());
  EXPECT_FALSE(plugin.has_autocreateroom());
  EXPECT_EQ(1u, plugin.born_roomno());
  plugin.clear_born_roomno();
  EXPECT_EQ(1u, plugin.born_roomno());

  pb::MsgListFilterCondition filter;
  EXPECT_EQ(2u, filter.type());
  EXPECT_FALSE(filter.has_type());
  // Clear() has to restore the declared 2; neither the 0 just set nor the zero of the type may
  // remain.
  filter.set_type(0);
  filter.Clear();
  EXPECT_EQ(2u, filter.type());

  CPlx_Jvk::SearchContactReq search;
  EXPECT_FALSE(search.hcv_search());
  EXPECT_EQ("", search.SerializeAsString());
  // The value equals the default, but the field is now present and takes two bytes, where the
  // untouched record wrote nothing.
  search.set_hcv_search(false);
  EXPECT_EQ("18 00", Hex(search.SerializeAsString()));
  search.Clear();
  EXPECT_FALSE(search.hcv_search());
  EXPECT_EQ("", search.SerializeAsString());
}

// Every field of a fresh or cleared record reads its declared default or
// its type's zero, and nothing of it is written.
void ExpectAllAtDefaults(const Message& message) {
  // Works through reflection, so one function serves all 227 messages, both fresh and after
  // Clear(). The first check, size 0, also covers unknown fields, which the loop over declared
  // fields does not see.
  const Descriptor* type = message.GetDescriptor();
  const Reflection* r = message.GetReflection();
  EXPECT_EQ(0u, message.ByteSizeLong()) << type->full_name();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    SCOPED_TRACE(field->full_name());
    // HasField() is not meant for repeated fields and aborts on them, so a list is checked by its
    // size and the rest of the loop body is skipped.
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
      case FieldDescriptor::CPPTYPE_UINT32:
        EXPECT_EQ(field->default_value_uint32(), r->GetUInt32(message, field));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        EXPECT_EQ(field->default_value_uint64(), r->GetUInt64(message, field));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        // Compared with a literal 0.0 and not with a declared default, so a double field that gets
        // one needs a different expectation here.
        EXPECT_EQ(0.0, r->GetDouble(message, field));
        break;
      case FieldDescriptor::CPPTYPE_ENUM:
        // Compares with the first value, which holds as long as no enumeration field declares
        // another default. Both sides are descriptors from the same pool, so equal pointers mean
        // equal values.
        EXPECT_EQ(field->enum_type()->value(0), r->GetEnum(message, field));
        break;
      case FieldDescriptor::CPPTYPE_STRING:
        EXPECT_EQ("", r->GetString(message, field));
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        EXPECT_EQ(0u, r->GetMessage(message, field).ByteSizeLong());
        break;
      default:
        // A field of a type without a case above, such as int64 or float, lands here and fails. It
        // then needs a case in this switch and one in FillEverything().
        ADD_FAILURE() << "type not in these schemas";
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
        // Taking the opposite of the default works for bools declared true as well as false.
        const bool v = !field->default_value_bool();
        rep ? r->AddBool(message, field, v) : r->SetBool(message, field, v);
        break;
      }
      case FieldDescriptor::CPPTYPE_INT32:
        // A negative number takes the ten-byte form on the wire, so the round trip covers sign
        // extension too.
        rep ? r->AddInt32(message, field, -7) : r->SetInt32(message, field, -7);
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        rep ? r->AddUInt32(message, field, 7) : r->SetUInt32(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        rep ? r->AddUInt64(message, field, 7) : r->SetUInt64(message, field, 7);
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        // Unlike the other types there is no branch for a list. SetDouble() works on singular
        // fields only, so a repeated double would need AddDouble() here.
        r->SetDouble(message, field, 0.5);
        break;
      case FieldDescriptor::CPPTYPE_ENUM: {
        const EnumDescriptor* e = field->enum_type();
        // The last declared value is certain to be accepted by the field. An arbitrary number
        // could be undeclared and would then reappear as an unknown field, which the test's check
        // after parsing forbids.
        const auto* v = e->value(e->value_count() - 1);
        rep ? r->AddEnum(message, field, v) : r->SetEnum(message, field, v);
        break;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        rep ? r->AddString(message, field, "x")
            : r->SetString(message, field, "x");
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        // Nested messages are created but left empty, so the function does not recurse and cannot
        // run forever on types that contain themselves. The casts drop the returned pointer; the
        // object stays owned by |message|.
        rep ? (void)r->AddMessage(message, field)
            : (void)r->MutableMessage(message, field);
        break;
      default:
        // Silent here because ExpectAllAtDefaults() has already reported such a type by the time
        // the test calls this function.
        break;
    }
  }
}

// Every message of both files: fresh, filled, cleared; the filled one goes
// through the wire and a copy unchanged.
TEST(ContactSchemasTest, EveryRecordStartsAndClearsToItsDefaults) {
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    SCOPED_TRACE(type->full_name());
    std::unique_ptr<Message> message = NewOf(type);
    ExpectAllAtDefaults(*message);
    EXPECT_TRUE(message->IsInitialized());
    FillEverything(message.get());
    const std::string wire = message->SerializeAsString();
    // Every filled field writes at least its key, so the output is empty exactly for the messages
    // without fields, such as GetGidInfoReq.
    EXPECT_EQ(type->field_count() > 0, !wire.empty());
    std::unique_ptr<Message> parsed = NewOf(type);
    ASSERT_TRUE(parsed->ParseFromString(wire));
    // None of the filled values may be set aside on parsing; an unknown field here would mean that
    // an enumeration number or a wire type did not fit its field.
    EXPECT_EQ(0, Unknown(*parsed).field_count());
    EXPECT_EQ(Hex(wire), Hex(parsed->SerializeAsString()));
    std::unique_ptr<Message> copy = NewOf(type);
    // The copy is taken from the parsed object, so equal bytes at the end cover writing, reading
    // and copying in a row.
    copy->CopyFrom(*parsed);
    EXPECT_EQ(Hex(wire), Hex(copy->SerializeAsString()));
    // Clears the filled original and not a fresh object, so each field has to come back from a
    // changed value.
    message->Clear();
    ExpectAllAtDefaults(*message);
    ++checked;
  }
  EXPECT_EQ(227, checked);
}

// --- Exact bytes -----------------------------------------------------------

using schema_test::Build;
using schema_test::Golden;

class ContactGoldenBytesTest : public testing::TestWithParam<Golden> {};

TEST_P(ContactGoldenBytesTest, SerialisesAndReadsBackExactly) {
  schema_test::ExpectGoldenBytes(GetParam());
}

namespace cj = CPlx_Jvk;

// Each row is a name, a builder and the expected bytes. The key of a field is number * 8 + wire
// type: 0A is field 1 with a length, 18 is field 3 as a varint. Many builders set fields in
// reverse, so that the rising order of the bytes is seen to come from the field numbers and not
// from the calls.
const Golden kGolden[] = {
    // Contact list, search and operations.
    {"EmptyContactListRequest", Build<cj::GetContactListReq>([](auto*) {}), ""},
    {"HcvSearchFalseIsWritten",
     Build<cj::SearchContactReq>([](auto* m) { m->set_hcv_search(false); }),
     "18 00"},
    {"SearchRequestInFieldOrder", Build<cj::SearchContactReq>([](auto* m) {
       // The calls go from field 4 down to field 1 and the bytes from 1 up to 4: 0A 01 61 is the
       // search key, 10 02 the key type, 18 01 the flag and 20 01 the corp id.
       m->set_corp_id(1);
       m->set_hcv_search(true);
       m->set_key_type(cj::SearchKeyType_EMAIL);
       m->set_search_key("a");
     }),
     "0A 01 61 10 02 18 01 20 01"},
    {"SearchReplyListInItsPlace", Build<cj::SearchContactRsp>([](auto* m) {
       m->set_error_code(-1);
       // The empty element, 3A 00, stands between fields 6 and 8. A repeated field is placed by
       // its number like any other, and the element counts although it holds nothing.
       m->add_datalist();
       m->set_nick_name("n");
     }),
     "32 01 6E 3A 00 " + MinusOne("40")},
    {"OperateContactTwoByteTags", Build<cj::OperateContactReq>([](auto* m) {
       // One-byte keys end at field 15, here 78 for send_msg_type. openid is field 16 and takes 82
       // 01 = 130 = 16 * 8 + 2, and label_wrapper, the highest with 26, takes D2 01 = 210 = 26 * 8
       // + 2.
       m->mutable_label_wrapper();
       m->set_recommend_reason(1);
       m->add_remark_phone();
       m->set_add_myself_hcv(true);
       m->set_openid("a");
       m->set_send_msg_type(cj::OperateContactReq::SENDTYPE_HCV_FRIEND);
     }),
     "78 01 82 01 01 61 98 01 01 AA 01 00 C8 01 01 D2 01 00"},
    {"OperateContactUnknowIsWritten", Build<cj::OperateContactReq>([](auto* m) {
       m->set_type(cj::OperateContactReq::UNKNOW);
     }),
     "08 00"},
    {"CorpIdsUnpacked", Build<cj::GetCorpBriefInfoListReq>([](auto* m) {
       m->add_corpids(1);
       m->add_corpids(2);
       m->add_corpids(3);
     }),
     "08 01 08 02 08 03"},
    // Keys, upload, recommendations.
    {"UploadEnvelopeEmptyData",
     Build<cj::UploadContactResponse>([](auto* m) { m->mutable_data(); }),
     "12 00"},
    {"RecommendTypeUnknowIsWritten", Build<cj::RecommendContact>([](auto* m) {
       m->set_type(cj::RecommendContact::UNKNOW);
     }),
     "08 00"},
    {"RecommendReasonTwoByteTag", Build<cj::RecommendContact>([](auto* m) {
       m->set_recommend_reason(1);
       m->set_chirra_sex(2);
       m->set_new_recommend_time(3);
     }),
     "60 03 70 02 80 01 01"},
    {"ContactKeysEmptyKeyKept", Build<cj::GetContactInfoReq>([](auto* m) {
       // The empty key is written as 12 00 and read back as an element, so the positions of the
       // keys behind it do not shift.
       m->add_key("");
       m->add_key("a");
     }),
     "12 00 12 01 61"},
    // QR-code cards.
    {"QrcodeResetFalseIsWritten",
     Build<cj::GetQrcodeForContactReq>(
         [](auto* m) { m->set_b_need_reset_vcode(false); }),
     "08 00"},
    {"ChirraXidAfterCookie", Build<cj::ChirraInfoByQrcode>([](auto* m) {
       m->set_xid(1);
       m->set_addcontactcookie("");
       m->set_status(cj::ChirraInfoByQrcode::NO_VALID_VID);
     }),
     "20 03 3A 00 40 01"},
    {"QrcodeEnvelopeEmptyData",
     Build<cj::GetQrcodeForContactResponse>([](auto* m) { m->mutable_data(); }),
     "12 00"},
    // Multi-data synchronisation.
    {"RemarkOnlyNoLabelIds",
     Build<cj::ContactRemarkInfo>([](auto* m) { m->set_no_label_ids(true); }),
     "A8 01 01"},
    {"RemarkListsInTheirPlaces", Build<cj::ContactRemarkInfo>([](auto* m) {
       // Single values and lists are mixed here, with the numbers 3, 4, 5, 6 and 20.
       // no_remark_phone is set to false and still written, as A0 01 00, because presence and not
       // the value decides.
       m->set_no_remark_phone(false);
       m->add_label_ids();
       m->set_company_remark("");
       m->add_remark_phone();
       m->set_remark_url("u");
     }),
     "1A 01 75 22 00 2A 00 32 00 A0 01 00"},
    {"ContactInfoTwoByteTags", Build<cj::MultiDataContactInfo>([](auto* m) {
       // remark_time has number 29, the highest in the contact file: E8 01 = 232 = 29 * 8. After
       // C0 01 for field 24 comes D2 01 for field 26, since the record declares no 25.
       m->set_remark_time(1);
       m->set_is_first_chat(true);
       m->add_label_id();
       m->set_company_remark("");
       m->set_add_customer_time(1);
       m->mutable_friendsource();
       m->mutable_apply_source();
       m->set_succeed_time(1);
       m->set_succeed_status(cj::SUCCEED_DONE);
     }),
     "78 02 80 01 01 92 01 00 BA 01 00 C0 01 01 D2 01 00 DA 01 00 E0 01 01 "
     "E8 01 01"},
    {"ContactInfoListsInTheirPlaces",
     Build<cj::MultiDataContactInfo>([](auto* m) {
       // Three kinds of list in one record: apply_msg_flow holds nested records (42 02 08 01),
       // contact_group_ids plain numbers with one key each (50 05), and the two phone lists raw
       // bytes, one of them with an empty element (A2 01 00).
       m->add_apply_remark_phone("a");
       m->add_remark_phone("");
       m->add_contact_group_ids(5);
       m->add_apply_msg_flow()->set_issender(true);
       m->set_keytype(cj::MultiDataContactInfo::ForumBar);
     }),
     "10 06 42 02 08 01 50 05 A2 01 00 B2 01 01 61"},
    {"SyncSeqZeroIsWritten",
     Build<cj::SyncMultiDataReq>([](auto* m) { m->set_seq(0); }), "10 00"},
    {"SyncEnvelopeEmptyData",
     Build<cj::SyncMultiDataResponse>([](auto* m) { m->mutable_data(); }),
     "12 00"},
    {"SyncReplyEmptyItemKept", Build<cj::SyncMultiDataRsp>([](auto* m) {
       m->add_items();
       // The length 2 is needed: the literal starts with a zero byte, and without a length the
       // string would end there and be empty. content keeps both bytes, 32 02 00 FF, in the item
       // that follows the empty one.
       m->add_items()->set_content(std::string("\0\xFF", 2));
     }),
     "12 00 12 04 32 02 00 FF"},
    {"ContactEmptyExtraInfo",
     Build<cj::MultiDataContact>([](auto* m) { m->mutable_extra_info(); }),
     "2A 00"},
    {"ShareItemSignedNumbers",
     Build<cj::MultDataCustomerShareItem>([](auto* m) {
       // Both fields are int32, but 3 takes one byte after its key and -1 takes ten, the cost of
       // any negative int32 on the wire.
       m->set_share_state(-1);
       m->set_share_type(3);
     }),
     "18 03 " + MinusOne("20")},
    {"ShareItemCustomerTagRecord",
     Build<cj::MultDataCustomerShareItem>([](auto* m) {
       // Lengths add up from the inside. status is 08 01, two bytes; transfer_status wraps it as
       // 82 01 02 08 01, five bytes; remark therefore starts with 2A 05. The mutable_ chain
       // creates each level on the way.
       m->mutable_remark()->mutable_transfer_status()->set_status(1);
     }),
     "2A 05 82 01 02 08 01"},
    // Colleagues.
    {"ColleagueFirstValueIsWritten",
     Build<cj::OperateColleagueGroupReq>([](auto* m) {
       m->set_oper_type(
           cj::OperateColleagueGroupReq::GROUP_MEMBER_IS_COLLEAGUE);
     }),
     "08 01"},
    {"GroupUserInFieldOrder", Build<cj::GroupUser>([](auto* m) {
       m->mutable_corpinfo();
       m->mutable_user_info();
       m->set_status(3);
     }),
     "08 03 12 00 1A 00"},
    {"ColleagueItemsEmptyElementKept", Build<cj::ColleagueItems>([](auto* m) {
       m->add_content("");
       m->add_content("a");
     }),
     "0A 00 0A 01 61"},
    {"ColleagueRemarkEnvelopeEmptyData",
     Build<cj::SetColleagueRemarkRspResponse>(
         [](auto* m) { m->mutable_data(); }),
     "12 00"},
    // Member import and invitation.
    {"ImportListsInTheirPlaces",
     Build<cj::BatchImportMemberAppReq>([](auto* m) {
       m->set_click_source(2);
       m->set_recommend_type_cnt("");
       m->add_recomm_not_import_mems();
       m->set_party_id(1);
       m->add_import_mems();
     }),
     "0A 00 10 01 2A 00 32 00 40 02"},
    {"InviteListsInTheirPlaces",
     Build<cj::BatchInviteMemberAppReq>([](auto* m) {
       m->add_other_union_ids("u");
       m->mutable_invite_email_info();
       m->add_other_vids(6);
       m->set_invite_source(11);
       m->add_vid(5);
     }),
     "08 05 10 0B 28 06 32 00 4A 01 75"},
    {"InviteTypeMinusOne",
     Build<cj::PersonalCorpFirstInviteMemberReq>(
         [](auto* m) { m->set_invite_type(-1); }),
     MinusOne("10")},
    {"EmailsEmptyElementKept", Build<cj::EmailInviteAndOtherVids>([](auto* m) {
       m->add_invite_emails("");
       m->add_other_emails("b");
     }),
     "0A 00 12 01 62"},
    {"ZfpSenderFalseIsWritten",
     Build<cj::SendMsgToZFPRspData_ZFPMsgData>(
         [](auto* m) { m->set_issender(false); }),
     "08 00"},
    {"InviteEnvelopeEmptyData",
     Build<cj::BatchInviteMemberAppResponse>(
         [](auto* m) { m->mutable_data(); }),
     "12 00"},
    // Small services.
    {"MarkClientUnpacked", Build<cj::MarkClientReq>([](auto* m) {
       m->add_client_id(1);
       m->add_client_id(2);
       m->set_business_type(3);
     }),
     "08 01 08 02 10 03"},
    {"ComplaintGroupChat", Build<cj::ComplaintUserReq>([](auto* m) {
       m->set_source(cj::ComplaintUserReq::GROUP_CHAT);
     }),
     "18 04"},
    // Account binding and top recommendations.
    {"EmptyGidInfoRequest", Build<cj::GetGidInfoReq>([](auto*) {}), ""},
    {"ClearGidVidZeroIsWritten",
     Build<cj::ClearGidDataReq>([](auto* m) { m->set_vid(0); }), "08 00"},
    {"GidInfoReply", Build<cj::GetGidInfoRsp>([](auto* m) {
       m->mutable_hcv_info();
       m->set_hcv_uin(1);
     }),
     "08 01 12 00"},
    {"TopRecommendInFieldOrder",
     Build<cj::GetTopRecommHcvFriendRsp>([](auto* m) {
       // Four nested messages in one reply: friends and extra are empty (0A 00, 12 00),
       // invited_friends holds vid as its field 4 (1A 02 20 02), and extra_for_invite holds its
       // flag as field 7 (32 02 38 01). The false flag stands among them as 28 00.
       m->mutable_extra_for_invite()->set_actionsheet_direct_jump_hcv(true);
       m->set_should_jump_actionsheet(false);
       m->add_invited_friends()->set_vid(2);
       m->mutable_extra();
       m->add_friends();
     }),
     "0A 00 12 00 1A 02 20 02 28 00 32 02 38 01"},
    // Batch operations and labels.
    {"NameCardVidZeroIsWritten",
     Build<cj::GetNameCardInfoReq>([](auto* m) { m->set_oper_vid(0); }),
     "08 00"},
    {"RecommendReasonsUnpacked", Build<cj::BatchOperateContactReq>([](auto* m) {
       m->add_recommend_reason(1);
       m->add_recommend_reason(300);
     }),
     "20 01 20 AC 02"},
    {"CardTypeMinusOne",
     Build<cj::GetNameCardInfoRsp>([](auto* m) { m->set_card_type(-1); }),
     MinusOne("08")},
    {"FriendUnionIdEmptyElementKept",
     Build<cj::BatchOperateContactReq>(
         [](auto* m) { m->add_fri_unionids(""); }),
     "12 00"},
    {"RoomUnionIdEmptyElementKept",
     Build<cj::SubmitApplyHcvRoomReq>([](auto* m) { m->add_unionid(""); }),
     "0A 00"},
    {"LabelRequestOneVid", Build<cj::BatchInsertContactLabelReq>([](auto* m) {
       m->add_label_item()->set_vid(5);
     }),
     "0A 02 08 05"},
    {"LabelItemInFieldOrder",
     Build<cj::BatchInsertContactLabelItem>([](auto* m) {
       m->set_cmd(3);
       // label_id names both the list in the item and the number inside each element. The first
       // element carries 2 and the second is empty, and both are written, as 12 02 08 02 and 12
       // 00.
       m->add_label_id()->set_label_id(2);
       m->add_label_id();
       m->set_vid(1);
     }),
     "08 01 12 02 08 02 12 00 18 03"},
    // Search metadata and friend transfer.
    {"SearchFlagFalseIsWritten", Build<cj::GetAllowSearchFlagResp>([](auto* m) {
       m->set_search_flag(false);
     }),
     "08 00"},
    {"AppSearchRequest", Build<cj::GetAppSearchMetaDataReq>([](auto* m) {
       m->set_keyword("ab");
       m->set_bigcorp_search_flag(true);
       m->set_limit_search_flag(false);
     }),
     "0A 02 61 62 10 01 18 00"},
    {"FriendVidsUnpacked",
     Build<cj::TransferQdxFriendsFromMyHcvReq>([](auto* m) {
       m->add_friend_vid_list(1);
       m->add_friend_vid_list(300);
     }),
     "08 01 08 AC 02"},
    {"XidToVidPair", Build<cj::TransferXidToVidList>([](auto* m) {
       // The returned pointer refers to the element inside the list, which owns it, so the two
       // setters fill the pair in place.
       auto* pair = m->add_list();
       pair->set_xid(1);
       pair->set_vid(2);
     }),
     "0A 04 08 01 10 02"},
    {"ArchCloseFalse", Build<cj::ArchRecommendUnionIdList>([](auto* m) {
       m->add_list()->set_close(false);
     }),
     "0A 02 10 00"},
    {"UnionIdListEmptyElement",
     Build<cj::UnionIdList>([](auto* m) { m->add_itemlist(""); }), "0A 00"},
    {"RecommendMultDataEmpty",
     Build<cj::GetRecommendMultDataRsp>([](auto* m) { m->mutable_data(); }),
     "0A 00"},
    // Customer relations and tags.
    {"FilterTypeTwoIsWritten",
     Build<pb::MsgListFilterCondition>([](auto* m) { m->set_type(2); }),
     "18 02"},
    {"TagRecordTwoByteTags", Build<pb::CustomerTagInfo>([](auto* m) {
       // Fields 16, 17 and 18 take the two-byte keys 82 01, 8A 01 and 92 01 and follow
       // b_sended_msg at 12; the numbers 13 to 15 are not declared in this record.
       m->mutable_customer_source();
       m->mutable_source_info();
       m->mutable_transfer_status();
       m->set_b_sended_msg(false);
     }),
     "60 00 82 01 00 8A 01 00 92 01 00"},
    {"TagRecordListsInTheirPlaces", Build<pb::CustomerTagInfo>([](auto* m) {
       m->set_send_official_msg_ts(1);
       m->add_label_id()->set_label_id(9);
       m->set_cus_channel("");
       // Within the list the elements keep the order of the calls, the 1 and then the empty one,
       // as 22 01 31 22 00, while the list as a whole is placed among the other fields by its
       // number 4.
       m->add_mobiles("1");
       m->add_mobiles("");
       m->set_customer_desc("d");
     }),
     "1A 01 64 22 01 31 22 00 4A 00 52 02 08 09 58 01"},
    {"ShareTypeInvited", Build<pb::ShareCustomerInfo>([](auto* m) {
       m->set_customer_share_type(pb::ShareCustomerInfo::TYPE_INVITED);
     }),
     "10 02"},
    // Statistics and member ranges.
    {"LabelIdsUnpacked", Build<pb::labelItem>([](auto* m) {
       m->add_labelid(1);
       m->add_labelid(2);
       m->add_labelid(3);
     }),
     "08 01 08 02 08 03"},
    {"AmplitudeMinusOne",
     Build<pb::SingleCusDateData>([](auto* m) { m->set_amplitude(-1); }),
     MinusOne("18")},
    {"MemberRangeSkipsFiveAndSeven", Build<pb::KFMemInfo>([](auto* m) {
       // The numbers 5 and 7 are not declared in KFMemInfo, so the keys go 22, 30, 42 for the
       // fields 4, 6 and 8.
       m->add_keywords("k");
       m->add_roomids(6);
       m->add_itemlist();
     }),
     "22 00 30 06 42 01 6B"},
    // Plug-ins and the welcome setting.
    {"EmptyPlugin", Build<pb::MiniAppPlugInfo>([](auto*) {}), ""},
    {"PluginDefaultsWhenSetAreWritten", Build<pb::MiniAppPlugInfo>([](auto* m) {
       // 1 and 0 are the declared defaults of these two fields. Setting them makes them present,
       // so the record is five bytes long, while the untouched one in the row above is empty.
       m->set_autocreateroom(1);
       m->set_source(0);
     }),
     "60 00 90 01 01"},
    {"WelcomeSettingRoot", Build<pb::GetWelComeSettingResp>([](auto* m) {
       m->set_setting_type(pb::E_ECustomerSettingType_Root);
     }),
     "08 02"},
    {"WelcomeRequestMinusOne",
     Build<pb::GetWelComeSettingReq>([](auto* m) { m->set_type(-1); }),
     MinusOne("08")},
    // Service groups.
    {"StoreStatusMinusOneTwelveBytes",
     Build<pb::ServiceGroupData>([](auto* m) { m->set_store_status(-1); }),
     MinusOne("A0 06")},
    {"ServiceGroupEmptyPeople", Build<pb::ServiceGroupData>([](auto* m) {
       m->set_store_status(1);
       m->mutable_service_people();
       m->set_create_time(2);
     }),
     "1A 00 78 02 A0 06 01"},
    // Group sends.
    {"CanCancelTrue",
     Build<pb::CancelGroupMsgRsp>([](auto* m) { m->set_can_cancel(true); }),
     "08 01"},
    {"ContentTypeMinusOne",
     Build<pb::GroupSendData>([](auto* m) { m->set_content_type(-1); }),
     MinusOne("08")},
    {"GroupSendModeEmptyRange",
     Build<pb::GroupSendMode>([](auto* m) { m->mutable_range(); }), "1A 00"},
    {"GroupMessageTwoByteTags", Build<pb::GroupMsgListData>([](auto* m) {
       m->set_conversation_type(2);
       m->set_exec_time(1);
       m->mutable_extral_info();
     }),
     "4A 00 80 01 01 88 01 02"},
    {"NoticeSkipsTen", Build<pb::GroupSendNotifyMsg>([](auto* m) {
       m->set_oper_vid(2);
       m->set_later_timestamp(1);
     }),
     "48 01 58 02"},
    {"EligibilityEmptyRecords",
     Build<pb::QueryCustomerCanGroupSendReq>([](auto* m) {
       m->mutable_parents_v2();
       m->mutable_range();
     }),
     "12 00 52 00"},
    // List groups, service entry, welcome messages.
    {"NextStartMinusOne",
     Build<pb::CustomerListGroup>([](auto* m) { m->set_next_start(-1); }),
     MinusOne("10")},
    {"ServiceEntryShowFalse", Build<pb::CorpServiceEntryInfo>([](auto* m) {
       m->mutable_button();
       m->set_show(false);
     }),
     "08 00 12 00"},
    {"WelcomeRecordSkipsEight", Build<pb::WelcomMsgDataInfo>([](auto* m) {
       // The jump from key 38 to 48 passes over number 8, which the record does not declare. Key
       // 10 belongs to operator, set through its renamed accessor.
       m->set_interval_second(1);
       m->set_is_delete(0);
       m->set_operator_(5);
       m->mutable_data();
     }),
     "0A 00 10 05 38 00 48 01"},
    {"GroupWelcomeInFieldOrder", Build<pb::GroupWelcomeMsgData>([](auto* m) {
       m->set_is_default(true);
       m->set_title("t");
       m->set_group_id(1);
       m->mutable_data();
     }),
     "0A 00 10 01 1A 01 74 20 01"},
    // Behaviour data.
    {"ProportionHalf",
     Build<pb::BehaviorDataItem>([](auto* m) { m->set_apply_proportion(0.5); }),
     "19 00 00 00 00 00 00 E0 3F"},
    {"ProportionZeroIsWritten",
     Build<pb::BehaviorDataItem>([](auto* m) { m->set_apply_proportion(0.0); }),
     "19 00 00 00 00 00 00 00 00"},
    {"CustomerIncreaseMinusOne",
     Build<pb::BehaviorDataItem>([](auto* m) { m->set_customer_incr(-1); }),
     MinusOne("38")},
    {"FilterLabelsAfterFlag",
     Build<pb::CustomerGetFilterLabelResult>([](auto* m) {
       m->add_valid_label_ids(1);
       m->set_need_filter(false);
     }),
     "08 00 10 01"},
    {"NewestCustomerInFieldOrder", Build<pb::Newestcustomerinfo>([](auto* m) {
       m->set_count(3);
       m->mutable_customerinfo();
     }),
     "0A 00 10 03"},
    // Rapid replies.
    {"RapidBlockVersionZero",
     Build<pb::RapidReplyBlock>([](auto* m) { m->set_version(0); }), "10 00"},
    {"RapidReplyLargestId", Build<pb::RapidReplyInfo>([](auto* m) {
       // All 64 bits are set: nine bytes of seven bits carry 63 of them, and the tenth carries the
       // last as 01. A signed -1 has the same ten bytes, so only the declared type tells the two
       // apart.
       m->set_reply_id(std::numeric_limits<uint64_t>::max());
     }),
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"StoreListEmptyCorpBlock",
     Build<pb::QdxRapidReplyStoreList>([](auto* m) { m->mutable_corp_info(); }),
     "0A 00"},
    // Banners and dismissed users.
    {"BannerItemInFieldOrder", Build<pb::BannerItem>([](auto* m) {
       // Sets all ten fields of the record, from the highest number down to the lowest. Key 3A
       // would be field 7, which is not declared, so 32 00 is followed directly by 40 01.
       m->set_create_time(1);
       m->set_type(1);
       m->mutable_app();
       m->set_open_stat(1);
       m->mutable_corp_app();
       m->set_order(1);
       m->set_item_info("");
       m->set_item_type(1);
       m->set_item_name("");
       m->set_item_id(1);
     }),
     "08 01 12 00 18 01 22 00 28 01 32 00 40 01 4A 00 50 01 58 01"},
    {"BannerListVersionZero", Build<pb::RightBannerListData>([](auto* m) {
       m->set_version(0);
       m->mutable_list();
     }),
     "0A 00 10 00"},
    {"SendedNumZero",
     Build<pb::RoomGroupSendStatusData>([](auto* m) { m->set_sended_num(0); }),
     "10 00"},
    {"PartiesUnpacked", Build<pb::DimissUserItem>([](auto* m) {
       m->add_partylist(1);
       m->add_partylist(2);
     }),
     "10 01 10 02"},
};

INSTANTIATE_TEST_SUITE_P(Schemas,
                         ContactGoldenBytesTest,
                         testing::ValuesIn(kGolden),
                         schema_test::GoldenName);

// Any bit pattern of the double travels unchanged, NaN included.
TEST(ContactSchemasTest, DoubleCarriesEveryBitPattern) {
  // The four patterns are a NaN with a payload, minus infinity, minus zero and the smallest
  // positive subnormal number. A detour through text or arithmetic could lose each of them.
  for (uint64_t bits :
       {uint64_t{0x7FF8000000000001}, uint64_t{0xFFF0000000000000},
        uint64_t{0x8000000000000000}, uint64_t{1}}) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    pb::BehaviorDataItem item;
    item.set_apply_proportion(value);
    std::string wire = item.SerializeAsString();
    // One key byte and eight bytes of data: a double has a fixed width on the wire, and no value
    // is shortened, not even zero.
    ASSERT_EQ(9u, wire.size());
    pb::BehaviorDataItem parsed;
    ASSERT_TRUE(parsed.ParseFromString(wire));
    const double read = parsed.apply_proportion();
    uint64_t read_bits;
    // Bits are compared because values would mislead: a NaN is unequal to itself, and -0.0
    // compares equal to 0.0.
    std::memcpy(&read_bits, &read, sizeof read_bits);
    EXPECT_EQ(bits, read_bits);
  }
}

// --- Packed input, unknown fields ------------------------------------------

struct Rewrite {
  // Shows up in test names and failures; the fields after it give the message type, the bytes in
  // hex before and after, and the number of unknown fields.
  const char* name;
  // Points to the default instance of the type, which lives as long as the program. The row does
  // not own it, and the test only calls New() on it.
  const Message* prototype;
  std::string input;
  std::string output;
  // Counts the unknown fields of the message itself, not those inside nested messages. A group is
  // one field whatever it contains.
  int unknown;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as a dump of the object's bytes.
void PrintTo(const Rewrite& rewrite, std::ostream* os) {
  *os << rewrite.name;
}

class ContactRewriteTest : public testing::TestWithParam<Rewrite> {};

// Parsing |input| and serialising again gives |output|, with |unknown|
// fields set aside on the way; a copy keeps them too.
TEST_P(ContactRewriteTest, ParsesAndWritesBack) {
  const Rewrite& c = GetParam();
  // New() makes an empty message of the same class without naming that class, so one test body
  // serves every row. The caller owns the result, hence the unique_ptr.
  std::unique_ptr<Message> message(c.prototype->New());
  ASSERT_TRUE(message->ParseFromString(Bytes(c.input)));
  EXPECT_EQ(c.unknown, Unknown(*message).field_count());
  // The expected text is turned into bytes and back, so both sides have the same format, and a
  // failure prints readable hex.
  EXPECT_EQ(Hex(Bytes(c.output)), Hex(message->SerializeAsString()));
  std::unique_ptr<Message> copy(message->New());
  copy->CopyFrom(*message);
  EXPECT_EQ(Hex(Bytes(c.output)), Hex(copy->SerializeAsString()));
}

// Returns the common base pointer, so that rows for different classes fit in one array.
template <typename T>
const Message* Of() {
  return &T::default_instance();
}

// Two rows traced: ContactListRequestKeepsAll sends a varint, a one-byte string and the group 0B
// 08 01 0C. The message has no fields, so all three are unknown and come back as sent.
// RecommendDataTwice sends data twice, first with field 4 = 61 and field 8 = 1, then with field 4
// = 62. The records merge: the later 62 wins, field 8 stays, and one record of five bytes is
// written.
const Rewrite kRewrites[] = {
    // Messages without fields keep whatever comes, groups included.
    {"ContactListRequestKeepsAll", Of<cj::GetContactListReq>(),
     "08 01 12 01 61 0B 08 01 0C", "08 01 12 01 61 0B 08 01 0C", 3},
    {"UploadReplyKeepsAll", Of<cj::UploadContactRsp>(), "08 01", "08 01", 1},
    {"ColleagueReplyKeepsAll", Of<cj::OperateColleagueGroupRsp>(), "12 00",
     "12 00", 1},
    {"InviteReplyKeepsAll", Of<cj::BatchInviteMemberAppRsp>(), "08 01", "08 01",
     1},
    {"AnalysisRequestKeepsAll", Of<cj::UserRecordAnalysisReq>(), "08 01",
     "08 01", 1},
    {"VipRequestKeepsAll", Of<cj::GetVipContactReq>(), "08 01", "08 01", 1},
    {"MarkReplyKeepsAll", Of<cj::MarkClientRsp>(), "08 01", "08 01", 1},
    {"GidInfoRequestKeepsAll", Of<cj::GetGidInfoReq>(), "08 01", "08 01", 1},
    {"ClearGidReplyKeepsAll", Of<cj::ClearGidDataRsp>(), "08 01", "08 01", 1},
    {"LabelReplyKeepsAll", Of<cj::BatchInsertContactLabelRsp>(), "08 01",
     "08 01", 1},
    {"TransferReplyKeepsAll", Of<cj::TransferQdxFriendsFromMyHcvRsp>(), "08 01",
     "08 01", 1},
    {"UrgeReplyKeepsAll", Of<pb::UrgeOfficialGroupMsgRsp>(), "08 01 12 00",
     "08 01 12 00", 2},
    {"DirectSendReplyKeepsAll", Of<pb::GroupSendMsgForCustomerRsp>(), "08 01",
     "08 01", 1},
    // Undeclared enumeration numbers, written after the known fields.
    {"KeyTypeSevenAfterKnown", Of<cj::SearchContactReq>(), "10 07 20 01",
     "20 01 10 07", 1},
    {"KeyTypeNegative", Of<cj::SearchContactReq>(), MinusOne("10"),
     MinusOne("10"), 1},
    {"SearchStatusZero", Of<cj::SearchContactItem>(), "18 00", "18 00", 1},
    {"OperationTwentyTwo", Of<cj::OperateContactReq>(), "08 16 10 01",
     "10 01 08 16", 1},
    {"RecommendKeyTypeZero", Of<cj::RecommendContact>(), "38 00", "38 00", 1},
    {"RecommendTypeEight", Of<cj::RecommendContact>(), "08 08", "08 08", 1},
    {"RecommendTypeSevenTaken", Of<cj::RecommendContact>(), "08 07", "08 07",
     0},
    {"UpdateTypeBeforeContact", Of<cj::ContactUpdateMsg>(), "08 09 12 00",
     "12 00 08 09", 1},
    {"QrcodeSourceFive", Of<cj::GetContactByQrcodeReq>(), "18 05 0A 01 61",
     "0A 01 61 18 05", 1},
    {"QrcodeSourceFourTaken", Of<cj::GetContactByQrcodeReq>(), "18 04", "18 04",
     0},
    {"ChirraStatusFour", Of<cj::ChirraInfoByQrcode>(), "20 04", "20 04", 1},
    {"ContactInfoKeyTypeSeven", Of<cj::MultiDataContactInfo>(), "10 07",
     "10 07", 1},
    {"ContactInfoSucceedThree", Of<cj::MultiDataContactInfo>(), "78 03",
     "78 03", 1},
    {"ColleagueOperationZeroAfterKnown", Of<cj::OperateColleagueGroupReq>(),
     "08 00 18 02 10 05", "10 05 18 02 08 00", 1},
    {"ComplaintSourceFive", Of<cj::ComplaintUserReq>(), "18 05 08 01",
     "08 01 18 05", 1},
    {"SettingTypeThree", Of<pb::GetWelComeSettingResp>(), "08 03", "08 03", 1},
    {"SettingTypeZero", Of<pb::GetWelComeSettingResp>(), "08 00", "08 00", 1},
    {"ShareTypeNegativeAfterKnown", Of<pb::ShareCustomerInfo>(),
     MinusOne("10") + " 18 01 22 00", "18 01 22 00 " + MinusOne("10"), 1},
    // Repeated numbers: packed in, one tag per element out, order kept.
    {"CorpIdsMixed", Of<cj::GetCorpBriefInfoListReq>(), "08 01 0A 02 02 03",
     "08 01 08 02 08 03", 0},
    {"UnreadVidsPacked", Of<cj::ApplyUnreadData>(), "0A 02 01 02 10 03",
     "08 01 08 02 10 03", 0},
    {"GroupIdsPackedThenOne", Of<cj::MultiDataContactInfo>(),
     "52 02 01 02 50 03", "50 01 50 02 50 03", 0},
    {"InviteVidsPacked", Of<cj::BatchInviteMemberAppReq>(), "0A 02 05 06",
     "08 05 08 06", 0},
    {"OtherVidsAndAlreadyIn", Of<cj::BatchInviteMemberAppReq>(),
     "2A 01 07 28 08", "28 07 28 08", 0},
    {"AlreadyInVidsPacked", Of<cj::BatchImportMemberAppRsp>(), "12 02 01 02",
     "10 01 10 02", 0},
    {"ClientIdsMixed", Of<cj::MarkClientReq>(), "0A 02 01 02 08 03",
     "08 01 08 02 08 03", 0},
    {"RecommendReasonsPackedThenOne", Of<cj::BatchOperateContactReq>(),
     "22 03 01 AC 02 20 05", "20 01 20 AC 02 20 05", 0},
    {"FriendVidsPackedThenOne", Of<cj::TransferQdxFriendsFromMyHcvReq>(),
     "0A 03 01 AC 02 08 05", "08 01 08 AC 02 08 05", 0},
    {"LabelIdsMixed", Of<pb::labelItem>(), "08 01 0A 02 02 03 08 04",
     "08 01 08 02 08 03 08 04", 0},
    {"ValidLabelIdsMixed", Of<pb::CustomerGetFilterLabelResult>(),
     "12 02 01 02 10 03 08 00", "08 00 10 01 10 02 10 03", 0},
    {"PartiesMixed", Of<pb::DimissUserItem>(), "12 02 01 02 10 03",
     "10 01 10 02 10 03", 0},
    {"NotifyVidsPacked", Of<pb::GroupMsgExtraInfo>(), "0A 02 01 02",
     "08 01 08 02", 0},
    // Numbers the schema leaves out, kept after the known fields.
    {"CommonUnreadFieldTwo", Of<cj::CommonUnreadData>(), "10 05 08 07",
     "08 07 10 05", 1},
    {"ApplySourceFieldOne", Of<cj::ContactApplySource>(), "08 01 10 02",
     "10 02 08 01", 1},
    {"RemarkInfoFieldSeven", Of<cj::ContactRemarkInfo>(), "38 01 A0 01 01",
     "A0 01 01 38 01", 1},
    {"ContactInfoField25", Of<cj::MultiDataContactInfo>(), "C8 01 01 1A 00",
     "1A 00 C8 01 01", 1},
    {"MultiContactFieldSix", Of<cj::MultiDataContact>(), "30 01 18 02",
     "18 02 30 01", 1},
    {"RecommendField13", Of<cj::RecommendContact>(), "68 01 08 01",
     "08 01 68 01", 1},
    {"RelationField12", Of<pb::CustomerRelationInfo>(), "60 01 08 01",
     "08 01 60 01", 1},
    {"TagRecordField13", Of<pb::CustomerTagInfo>(), "68 01 08 01",
     "08 01 68 01", 1},
    {"MemberRangeFivesAndSevens", Of<pb::KFMemInfo>(), "28 01 38 02 08 03",
     "08 03 28 01 38 02", 2},
    {"ServiceGroupField17", Of<pb::ServiceGroupData>(),
     "A0 06 01 88 01 05 08 01", "08 01 A0 06 01 88 01 05", 1},
    {"NoticeFieldTen", Of<pb::GroupSendNotifyMsg>(), "50 01 48 02 58 03",
     "48 02 58 03 50 01", 1},
    {"WelcomeRecordFieldEight", Of<pb::WelcomMsgDataInfo>(),
     "40 01 48 02 38 03", "38 03 48 02 40 01", 1},
    {"BannerFieldSeven", Of<pb::BannerItem>(), "3A 01 78 58 02 08 01",
     "08 01 58 02 3A 01 78", 1},
    {"RapidReplyFieldSeven", Of<pb::RapidReplyInfo>(), "38 01 08 01",
     "08 01 38 01", 1},
    // A known number with another wire type is kept aside.
    {"SearchKeyAsVarint", Of<cj::SearchContactReq>(), "08 05", "08 05", 1},
    {"AnchorAsLengthDelimited", Of<cj::ApplyUnreadData>(), "1A 01 05",
     "1A 01 05", 1},
    {"ChirraInfoAsVarint", Of<cj::GetContactByQrcodeRsp>(), "10 01", "10 01",
     1},
    {"ColleagueContentAsVarint", Of<cj::ColleagueItems>(), "08 01", "08 01", 1},
    {"PartyIdLengthDelimited", Of<cj::BatchImportMemberAppReq>(), "12 01 05",
     "12 01 05", 1},
    {"CardContentAsVarint", Of<cj::GetNameCardInfoRsp>(), "10 01", "10 01", 1},
    {"RecommendDataAsVarint", Of<cj::GetRecommendMultDataRsp>(), "08 01",
     "08 01", 1},
    {"ButtonAsVarint", Of<pb::CorpServiceEntryInfo>(), "10 01", "10 01", 1},
    {"ReplyTextAsVarint", Of<pb::RapidReplyInfo>(), "10 01", "10 01", 1},
    {"BannerIdLengthDelimited", Of<pb::BannerItem>(), "0A 01 01", "0A 01 01",
     1},
    {"ProportionAsFixed32", Of<pb::BehaviorDataItem>(), "1D 00 00 00 3F",
     "1D 00 00 00 3F", 1},
    // Bools take any non-zero varint as true and write 1.
    {"HcvSearchTwo", Of<cj::SearchContactReq>(), "18 02", "18 01", 0},
    {"UploadFlagsNonZero", Of<cj::UploadContactReq>(), "20 05 28 80 01",
     "20 01 28 01", 0},
    {"AutoSyncTwo", Of<cj::SyncMultiDataReq>(), "20 02", "20 01", 0},
    {"SearchFlagTwo", Of<cj::GetAllowSearchFlagResp>(), "08 02", "08 01", 0},
    {"IsDeleteFive", Of<pb::ServiceGroupData>(), "40 05", "40 01", 0},
    {"ShowNinetyNine", Of<pb::CorpServiceEntryInfo>(), "08 63", "08 01", 0},
    // Signed numbers read the low 32 bits.
    {"InviteTypeFiveByteForm", Of<cj::PersonalCorpFirstInviteMemberReq>(),
     "10 FF FF FF FF 0F", MinusOne("10"), 0},
    // Records that come twice are merged into one.
    {"EnvelopeDataTwice", Of<cj::SearchContactResponse>(),
     "12 02 20 01 12 04 20 02 3A 00", "12 04 20 02 3A 00", 0},
    {"RecommendDataTwice", Of<cj::GetRecommendMultDataRsp>(),
     "0A 05 22 01 61 40 01 0A 03 22 01 62", "0A 05 22 01 62 40 01", 0},
    // Elements that arrive apart are appended in order.
    {"RepliesApart", Of<pb::RapidReplyList>(), "0A 02 08 01 10 05 0A 02 08 02",
     "0A 02 08 01 0A 02 08 02 10 05", 1},
};

std::string RewriteName(const testing::TestParamInfo<Rewrite>& info) {
  // gtest appends this to the test name, so the names in the table have to be unique and made of
  // letters, digits and underscores only.
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Schemas,
                         ContactRewriteTest,
                         testing::ValuesIn(kRewrites),
                         RewriteName);

TEST(ContactSchemasTest, MalformedInputFailsToParse) {
  const char* const kInputs[] = {
      "08",                                   // varint cut off
      "0A 05 61",                             // length past the end
      "12 03 08",                             // nested record cut off
      "12 02 0A 05 61 62",                    // inner length past its record
      "0C",                                   // end-group tag at the top
      "0E 00",                                // wire type 6
      "0F 00",                                // wire type 7
      "0B 14",                                // group closed by another number
      "02 00",                                // field number 0
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // varint over ten bytes
  };
  for (const char* input : kInputs) {
    // Three message types take each input, because the same bytes can fail at different places
    // depending on how a field is declared.
    cj::SearchContactResponse envelope;
    EXPECT_FALSE(envelope.ParseFromString(Bytes(input))) << input;
    // Field 2 is an enumeration here, so for 12 02 0A 05 61 62 the parser puts two bytes aside as
    // an unknown field. It then meets 61, field 12 as a fixed 64-bit value, with one byte left
    // instead of eight, and fails there, while the envelope already fails inside its nested
    // record.
    cj::MultiDataContactInfo info;
    EXPECT_FALSE(info.ParseFromString(Bytes(input))) << input;
    pb::CustomerTagInfo tag;
    EXPECT_FALSE(tag.ParseFromString(Bytes(input))) << input;
  }
  // What was read before the fault stays.
  cj::SyncMultiDataReq request;
  // MergeFromString() adds to what the message holds. It reports failure at the missing five bytes
  // of field 2, after businessid has been stored, so a false result can leave a partly filled
  // message that callers must not take for a complete one.
  EXPECT_FALSE(request.MergeFromString(Bytes("08 07 12 05")));
  EXPECT_EQ(7u, request.businessid());
}

// |levels| unknown groups, each inside the one around it.
std::string NestedGroups(int levels) {
  // Two levels give 0B 0B 0C 0C: all groups open before the first one closes, which is what nests
  // them. Alternating start and end tags would put them side by side instead.
  std::string wire;
  for (int i = 0; i < levels; ++i)
    wire += Tag(1, 3);
  for (int i = 0; i < levels; ++i)
    wire += Tag(1, 4);
  return wire;
}

// Unknown groups nest within the recursion limit and are kept whole;
// deeper input fails without crashing.
TEST(ContactSchemasTest, NestedUnknownGroupsStopAtTheDepthLimit) {
  cj::GetContactListReq request;
  // Protobuf's default recursion limit is 100 levels, so 50 pass. The outermost group is the only
  // field at the top, hence a count of 1, and it holds the other 49.
  ASSERT_TRUE(request.ParseFromString(NestedGroups(50)));
  EXPECT_EQ(1, Unknown(request).field_count());
  EXPECT_EQ(Hex(NestedGroups(50)), Hex(request.SerializeAsString()));
  // 150 levels are already past the limit. 20000 show that the parser gives up there and does not
  // recurse as deep as the input asks, which could exhaust the stack.
  for (int levels : {150, 20000}) {
    cj::GetContactListReq deep;
    EXPECT_FALSE(deep.ParseFromString(NestedGroups(levels))) << levels;
  }
}

// --- Merging ---------------------------------------------------------------

TEST(ContactSchemasTest, MergeAppendsListsAndOverwritesSetFields) {
  cj::SyncMultiDataRsp target;
  target.set_businessid(1);
  target.add_items()->set_id(1);
  cj::SyncMultiDataRsp source;
  source.add_items()->set_id(2);
  // The source has no businessid, so the target keeps its 1, and the source's item is appended
  // behind the one already there.
  target.MergeFrom(source);
  EXPECT_EQ(1u, target.businessid());
  ASSERT_EQ(2, target.items_size());
  EXPECT_EQ(1u, target.items(0).id());
  EXPECT_EQ(2u, target.items(1).id());
  // Now the source has the field, and 3 replaces 1. Its item with id 2 is appended a second time
  // and makes three, so merging the same source again repeats its list elements.
  source.set_businessid(3);
  target.MergeFrom(source);
  EXPECT_EQ(3u, target.businessid());
  EXPECT_EQ(3, target.items_size());

  // Blocks merge field by field, created where absent; lists append,
  // never matched by id.
  pb::QdxRapidReplyStoreList store;
  store.mutable_corp_info()->set_version(1);
  store.mutable_corp_info()->mutable_info_data()->add_info_list()->set_reply_id(
      1);
  pb::QdxRapidReplyStoreList update;
  update.mutable_corp_info()->set_version(2);
  update.mutable_corp_info()
      ->mutable_info_data()
      ->add_info_list()
      ->set_reply_id(1);
  update.mutable_rank_list()->mutable_ranking_list()->add_list()->set_reply_id(
      4);
  // corp_info exists on both sides and merges inside: version becomes 2, and the two entries with
  // reply_id 1 both remain. rank_list exists only in the update and is created in the store;
  // single_info is in neither and stays absent.
  store.MergeFrom(update);
  EXPECT_EQ(2u, store.corp_info().version());
  EXPECT_EQ(2, store.corp_info().info_data().info_list_size());
  EXPECT_TRUE(store.has_rank_list());
  EXPECT_FALSE(store.has_single_info());
  EXPECT_EQ(4u, store.rank_list().ranking_list().list(0).reply_id());

  // The customer tag record held by the contact schema.
  cj::MultDataCustomerShareItem share;
  share.mutable_remark()->add_mobiles("1");
  share.mutable_remark()->set_customer_remark("r");
  cj::MultDataCustomerShareItem other;
  other.mutable_remark()->add_mobiles("2");
  other.mutable_remark()->add_label_id()->set_label_id(3);
  other.mutable_remark()->mutable_transfer_status()->set_transfer_ts(9);
  // Each side fills a different part of the nested record. Afterwards mobiles holds 1 and 2, the
  // remark text that only the target had is kept, and the label and the transfer time come from
  // the other side.
  share.MergeFrom(other);
  const pb::CustomerTagInfo& remark = share.remark();
  ASSERT_EQ(2, remark.mobiles_size());
  EXPECT_EQ("2", remark.mobiles(1));
  EXPECT_EQ("r", remark.customer_remark());
  EXPECT_EQ(1, remark.label_id_size());
  EXPECT_EQ(9u, remark.transfer_status().transfer_ts());

  cj::GetTopRecommHcvFriendRsp top;
  top.add_friends()->set_vid(1);
  top.mutable_extra()->set_title("t");
  cj::GetTopRecommHcvFriendRsp more;
  more.add_friends()->set_vid(2);
  more.mutable_extra()->set_subtitle("s");
  // title is set on one side and subtitle on the other. Both survive because extra is merged field
  // by field and not replaced as a whole.
  top.MergeFrom(more);
  EXPECT_EQ(2, top.friends_size());
  EXPECT_EQ("t", top.extra().title());
  EXPECT_EQ("s", top.extra().subtitle());

  // Unknown fields come along, and copying a message onto itself keeps it.
  cj::GetContactListReq with_unknown;
  ASSERT_TRUE(with_unknown.ParseFromString(Bytes("08 01")));
  cj::GetContactListReq merged;
  // Unknown fields are appended like list elements, so merging the same message twice writes 08 01
  // twice.
  merged.MergeFrom(with_unknown);
  merged.MergeFrom(with_unknown);
  EXPECT_EQ("08 01 08 01", Hex(merged.SerializeAsString()));
  // Copying means clearing the target and then merging the source. With both the same object the
  // clear would wipe the source, so the call has to notice this and leave the content alone.
  merged.CopyFrom(merged);
  EXPECT_EQ("08 01 08 01", Hex(merged.SerializeAsString()));
}

// --- Strings are bytes -------------------------------------------------------

// Every `string` field of both files takes bytes that are not UTF-8 without
// complaint and writes them back unchanged, like a `bytes` field.
TEST(ContactSchemasTest, StringFieldsCarryAnyBytesSilently) {
  // FF and FE never occur in UTF-8, C0 80 is an overlong form, and E2 82 lacks its third byte.
  const std::string kNotUtf8("\xFF\xFE\xC0\x80 \xE2\x82", 7);
  // Installed before the first parse, since protobuf would report bad text in a string field
  // through its log while the parse still succeeds.
  ScopedProtobufLogCapture logs;
  int checked = 0;
  for (const Descriptor* type : AllMessages()) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->type() != FieldDescriptor::TYPE_STRING)
        continue;
      SCOPED_TRACE(field->full_name());
      // For a field with number 1 this gives 0A 07 and the seven bytes. The same string is the
      // expected output, so it is put together without the message class.
      const std::string wire =
          Tag(field->number(), 2) + Varint(kNotUtf8.size()) + kNotUtf8;
      std::unique_ptr<Message> message = NewOf(type);
      ASSERT_TRUE(message->ParseFromString(wire));
      const Reflection* reflection = message->GetReflection();
      // The getter has to match the kind of field, as reflection aborts on a mismatch. A repeated
      // field holds exactly the one element that was sent.
      const std::string value =
          field->is_repeated()
              ? reflection->GetRepeatedString(*message, field, 0)
              : reflection->GetString(*message, field);
      EXPECT_EQ(kNotUtf8, value);
      EXPECT_EQ(wire, message->SerializeAsString());
      ++checked;
    }
  }
  // The exact total guards the loop itself: if the sweep no longer reached any string field, the
  // checks inside it would not run and could not fail.
  EXPECT_EQ(21, checked);  // 9 in the contact file, 12 in the customer file
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();

  // Set through the accessors, too.
  cj::ContactUpdateMsg update;
  // Enters through the setter and then the writer, where the sweep starts from parsed input. The
  // accessor has no trailing underscore, since abstract is not a C++ keyword.
  update.set_abstract(kNotUtf8);
  pb::MiniAppPlugInfo plugin;
  plugin.set_name(kNotUtf8);
  cj::ContactUpdateMsg update_copy;
  ASSERT_TRUE(update_copy.ParseFromString(update.SerializeAsString()));
  EXPECT_EQ(kNotUtf8, update_copy.abstract());
  pb::MiniAppPlugInfo plugin_copy;
  ASSERT_TRUE(plugin_copy.ParseFromString(plugin.SerializeAsString()));
  EXPECT_EQ(kNotUtf8, plugin_copy.name());
  // front() is evaluated only if the expectation fails, so it does not meet an empty list.
  EXPECT_TRUE(logs.captured().empty()) << logs.captured().front();
}

}  // namespace
