// Shape of the conversation protocol schema and the rules that hold for
// every one of its messages: file identity and imports, the order of its
// messages and enumerations, unused field numbers, the fields typed from
// other files, the declared defaults, empty records, unpacked repeated
// numbers, unknown fields in field-less replies, and which records can fail
// the initialization check (only those that reach a rich message).

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "conversation/protocol/conv_proto.pb.h"
#include "model/proto/qdx_conversation.pb.h"
#include "protocol/protobuf_src/cgi.pb.h"
#include "protocol/protobuf_src/jvk_richmessage.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;
using PbMessage = google::protobuf::Message;
using schema_test::Bytes;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::VarintField;

// Compares the compiled-in descriptors of one schema file with literal tables, then drives its
// messages through reflection with hand-built wire bytes. ConvFile supplies the file descriptor,
// loops over its messages hand each type to NewMessage, and Unknown shows what the parser could
// not assign to a declared field. The tests share no mutable state and can run in any order.
// Several loops end in a fixed count, which proves that they visited what they were meant to
// visit, so a deliberate schema change usually means updating both a table and a count.
constexpr char kConvFile[] = "conversation/protocol/conv_proto.proto";

// The tests get their descriptor through this lookup. FileIdentityAndImports is the one that
// asserts it is not null, so a wrong path shows up most plainly there.
const FileDescriptor* ConvFile() {
  return schema_test::File(kConvFile);
}

// GetPrototype returns the factory's shared, immutable default instance of the type; New() on it
// allocates a fresh mutable message, which the caller owns. This lets the loops create a message
// from its descriptor alone, without naming the C++ class.
std::unique_ptr<PbMessage> NewMessage(const Descriptor* type) {
  return std::unique_ptr<PbMessage>(
      MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// The reference points into the message itself, so it must not outlive it. The set holds one entry
// per unrecognized field occurrence, which is why tests can compare field_count() with the number
// of fields they wrote.
const UnknownFieldSet& Unknown(const PbMessage& message) {
  return message.GetReflection()->GetUnknownFields(message);
}

// --- File --------------------------------------------------------------------

TEST(ConvSchemaShapeTest, FileIdentityAndImports) {
  const FileDescriptor* file = ConvFile();
  // Stops the test here, since everything below dereferences the pointer.
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
  EXPECT_EQ("conv_proto", file->package());
  // Fatal on a mismatch because dependency(i) below needs an index in range. The order compared is
  // that of the import statements.
  ASSERT_EQ(4, file->dependency_count());
  EXPECT_EQ("protocol/protobuf_src/common.proto", file->dependency(0)->name());
  EXPECT_EQ("protocol/protobuf_src/cgi.proto", file->dependency(1)->name());
  EXPECT_EQ("protocol/protobuf_src/jvk_richmessage.proto",
            file->dependency(2)->name());
  EXPECT_EQ("model/proto/qdx_conversation.proto", file->dependency(3)->name());
  EXPECT_EQ(0, file->public_dependency_count());
  EXPECT_EQ(0, file->weak_dependency_count());
  EXPECT_EQ(0, file->service_count());
  EXPECT_EQ(0, file->extension_count());
  // Unset options serialize to nothing, so a size of zero proves in one check that no file option
  // is set. The same trick is used for messages and fields below.
  EXPECT_EQ(0u, file->options().ByteSizeLong());

  for (const Descriptor* type : schema_test::AllMessages(file)) {
    SCOPED_TRACE(type->full_name());
    // A map field would add a synthesized nested entry type, so zero also rules out maps. Nested
    // enumerations are counted separately and do exist in this file.
    EXPECT_EQ(0, type->nested_type_count());
    EXPECT_EQ(0, type->oneof_decl_count());
    EXPECT_EQ(0, type->extension_range_count());
    // The numbers listed in UnusedFieldNumbers are therefore not marked reserved in the schema.
    // The protocol compiler would accept their reuse, and it is that test which notices it.
    EXPECT_EQ(0, type->reserved_range_count());
    EXPECT_EQ(0u, type->options().ByteSizeLong());
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // With no required field in this file, an initialization failure can come only from a
      // message type of another file. The ConvInitializationTest cases build on this.
      EXPECT_FALSE(field->is_required()) << field->name();
      // Proto2 repeated numbers are unpacked unless declared otherwise.
      // RepeatedNumbersWrittenUnpackedReadEitherWay checks the resulting bytes.
      EXPECT_FALSE(field->is_packed()) << field->name();
      EXPECT_EQ(0u, field->options().ByteSizeLong()) << field->name();
      // True only for a json_name written out in the schema, not for the name derived from the
      // field name.
      EXPECT_FALSE(field->has_json_name()) << field->name();
    }
  }
}

// The names are compared as a vector, so moving a message fails just as adding or renaming one
// does. A new message goes into the list at its place in the schema, and the two totals below
// change with it.
TEST(ConvSchemaShapeTest, MessagesInDeclaredOrder) {
  const std::vector<std::string> kMessages = {
      // Rooms and the room info query.
      "RoomAdmin", "RoomInfo", "RoomMember", "RoomNotice", "getroomdata",
      "GetRoomInfoReq", "AllRoomInfo", "GetRoomInfoRsp", "CRMRoomInfoList",
      "SetRoomReq", "SetRoomRsp",
      // Conversation settings, member changes, unread counts.
      "SetSessionInfo", "SetSessionReq", "sids", "SetSessionRsp",
      "ModifyMemberReq", "ModifyMemberRsp", "ReportUnreadCntReq",
      "ReportUnreadCntRsp", "SetUnreadCountReq", "SetUnreadCountRsp",
      // Messages: record, sending, sync, history, list, operations.
      "msgdata2", "ChatReq", "ChatRsp", "ChatResponse", "SyncAllDataReq2",
      "SyncAllDataRsp2", "PickMessageRsp", "GetHistoryReq2", "GetHistoryRsp2",
      "PickMessageReq", "sessiondata2", "GetSessionListReq2",
      "GetSessionListRsp2", "OperateMsgReq", "OperateMsgRsp", "OperateMsgReq2",
      "OperateMsgRsp2", "GetMessageReq2", "GetMessageRsp2",
      "ConfirmKeFuMsgList", "OpMsgReq", "OpMsgRsp",
      // Invoices and images.
      "OperateInvoiceReq", "OperateInvoiceRsp", "AddImageReq", "AddImageRsp",
      "AddImageResponse",
      // Tags.
      "SessionInfo", "ModSessionTagReq", "ModSessionTagRsp",
      "GetSessionTagListReq", "SessionTag", "GetSessionTagListRsp",
      "ModSessionInTagReq", "ModSessionInTagRsp", "GetSessionInTagReq",
      "GetSessionInTagRsp",
      // Receipts.
      "BatchSetSingleConversationReq", "BatchSetSingleConversationRsp",
      "GetSingleConversationReq", "GetSingleConversationItem",
      "GetSingleConversationRsp", "BatchSetRoomReceiptStatusReq",
      "BatchSetRoomReceiptStatusRsp",
      // Collaborative documents.
      "CwReqInfo", "GetCwKeyReq", "GetCwKeyRsp", "SaveCwDraftReq",
      "SaveCwDraftRsp", "CopyCwReq", "CopyCwRsp", "PublishCwReq",
      "PublishCwRsp", "ChangeCwPermReq", "ChangeCwPermRsp", "NotifyCwUpdateReq",
      "NotifyCwUpdateRsp",
      // Top message.
      "SetRoomTopMsgReq", "SetRoomTopMsgRsp", "GetRoomTopMsgReq",
      "GetRoomTopMsgRsp",
      // Lookups.
      "GetFinancailChatInfoReq", "GetFinancailChatInfoRsp",
      "SendChatGuidelineReq", "SendChatGuidelineRsp", "SystemChatReq",
      "SystemChatRsp", "GetHCVForwardMessageReq", "GetHCVForwardMessageRsp",
      "GetCDNDataInfoReq", "GetCDNDataInfoRsp", "CreateTrayFeedbackRoomReq",
      "CreateTrayFeedbackRoomRsp", "GetRoomInfoMyChirraJoinedReq",
      "GetRoomInfoMyChirraJoinedRsp", "TransferOutRoomWithMyChirraToLumoraReq",
      "TransferOutRoomWithMyChirraToLumoraRsp", "CheckVidInQdxHCVRoomReq",
      "CheckVidInQdxHCVRoomRsp", "CanKickSelfHCVReq", "CanKickSelfHCVRsp",
      "GetDocConversationInfoReq", "GetDocConversationInfoItem",
      "GetDocConversationInfoRsp", "HcvaIdInfo", "BatchGetHcvaBasicInfoReq",
      "HcvaBasicInfo", "BatchGetHcvaBasicInfoRsp"};
  // Checks the literal list itself first, so that a slip in editing the table is told apart from a
  // change in the schema.
  ASSERT_EQ(109u, kMessages.size());
  EXPECT_EQ(kMessages, schema_test::TopLevelMessageNames(ConvFile()));
  // The total over the file's messages catches a field added or removed anywhere, including in
  // messages that no other table mentions.
  EXPECT_EQ(400, schema_test::FieldCount(ConvFile()));
  // Both entries are enumerations, since FileIdentityAndImports finds no nested message.
  EXPECT_EQ((std::vector<std::string>{"RoomMember.MEMBER_BAN_TYPE",
                                      "GetSingleConversationItem.ReceiptType"}),
            schema_test::NestedTypeNames(ConvFile()));

  // The replies that carry nothing of their own, and two bare requests.
  std::vector<std::string> fieldless;
  // Collected in file order, so the expected list below is ordered too. Its 16 names are the same
  // messages that FieldlessMessagesKeepWhatArrives counts.
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    if (type->field_count() == 0)
      fieldless.push_back(type->name());
  }
  EXPECT_EQ((std::vector<std::string>{
                "SetUnreadCountRsp", "OperateMsgRsp", "OperateMsgRsp2",
                "OpMsgRsp", "BatchSetSingleConversationRsp",
                "BatchSetRoomReceiptStatusRsp", "SaveCwDraftRsp",
                "PublishCwRsp", "ChangeCwPermRsp", "NotifyCwUpdateRsp",
                "SetRoomTopMsgRsp", "SendChatGuidelineRsp", "SystemChatRsp",
                "CreateTrayFeedbackRoomReq", "GetRoomInfoMyChirraJoinedReq",
                "TransferOutRoomWithMyChirraToLumoraRsp"}),
            fieldless);
}

// Names that look misspelled or oddly cased are the service's own.
TEST(ConvSchemaShapeTest, NamesAsTheServiceSpellsThem) {
  // Keeps the descriptor beside the field name so that a failure can print both as type.field.
  struct Name {
    const Descriptor* type;
    const char* field;
  };
  const Name kNames[] = {
      {conv_proto::SetSessionReq::descriptor(), "sessionInfos"},
      {conv_proto::SetRoomRsp::descriptor(), "createruin"},
      {conv_proto::SetRoomRsp::descriptor(), "not_out_contact_vidlist"},
      {conv_proto::ModifyMemberRsp::descriptor(), "not_out_contact_vid_list"},
      {conv_proto::GetFinancailChatInfoRsp::descriptor(), "isFinancial"},
      {conv_proto::OperateMsgReq2::descriptor(), "msgids"},
      {conv_proto::ModSessionTagReq::descriptor(), "tag"},
      {conv_proto::RoomInfo::descriptor(), "is_qdxhcv_room_admin"},
  };
  // FindFieldByName matches the exact spelling, including case, and returns null otherwise. A
  // tidied-up name in the schema thus fails here.
  for (const Name& name : kNames)
    EXPECT_NE(nullptr, name.type->FindFieldByName(name.field))
        << name.type->name() << "." << name.field;
  // These constants are named in code, so a corrected spelling would already stop the test from
  // compiling; the comparison pins the number.
  EXPECT_EQ(8, conv_proto::ROOMINFO_NEWFLAG_INTERCONNERCTION);
  EXPECT_EQ(4, conv_proto::OutContactType_HCV_LOCAL_EMPTP);
  EXPECT_EQ(2, conv_proto::ROOMTYPE_QDXHCV_ROOM_SIZE_500);
}

// Numbers left unused inside a message's range; every other message numbers
// its fields 1 to n.
TEST(ConvSchemaShapeTest, UnusedFieldNumbers) {
  // Lists only messages that have a gap. Because the whole maps are compared, a message missing
  // from this table is also proven to have none.
  const std::map<std::string, std::set<int>> kGaps = {
      {"RoomInfo", {11, 19}}, {"RoomMember", {4}},
      {"SetRoomReq", {23}},   {"ModifyMemberReq", {5, 6}},
      {"ChatRsp", {3, 4}},    {"SyncAllDataRsp2", {1, 2}},
  };
  // An entry comes into being only when a gap is inserted, so messages numbered without gaps leave
  // no empty set behind that would break the comparison.
  std::map<std::string, std::set<int>> gaps;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    std::set<int> numbers;
    int previous = 0;
    for (int i = 0; i < type->field_count(); ++i) {
      const int number = type->field(i)->number();
      // Requires fields to be declared in ascending number order. The gap search below depends on
      // it, because previous then ends as the highest number in use.
      EXPECT_GT(number, previous) << type->field(i)->full_name();
      previous = number;
      numbers.insert(number);
    }
    // Looks only below the highest number, which is in use by definition. For ModifyMemberReq, 4
    // and 7 are present, so 5 and 6 are recorded; for SyncAllDataRsp2 the first field is number 3,
    // giving 1 and 2. A message without fields leaves previous at 0 and the loop does not run.
    for (int n = 1; n < previous; ++n) {
      if (!numbers.count(n))
        gaps[type->name()].insert(n);
    }
  }
  EXPECT_EQ(kGaps, gaps);
}

TEST(ConvSchemaShapeTest, FieldsTypedFromOtherFiles) {
  const std::map<std::string, std::string> kImported = {
      {"conv_proto.ChatReq.devinfo", "CPlx_Jvk.CliInfo.DeviceType"},
      {"conv_proto.ChatResponse.result", "CPlx_Jvk.Result"},
      {"conv_proto.AddImageResponse.result", "CPlx_Jvk.Result"},
      {"conv_proto.RoomNotice.content", "jvk_richmessage.RichMessage"},
      {"conv_proto.RoomInfo.room_info", "pb.RoomInfo"},
      {"conv_proto.RoomInfo.room_tools", "pb.MiniProgramList"},
      {"conv_proto.SetRoomReq.room_tools", "pb.MiniProgramList"},
      {"conv_proto.GetCDNDataInfoRsp.list", "pb.CDNDataInfoList"},
      {"conv_proto.GetRoomInfoMyChirraJoinedRsp.infos",
       "pb.RoomInfoMyChirraJoined"},
      {"conv_proto.GetRoomInfoMyChirraJoinedRsp.friend_list",
       "pb.MyHcvQdxFriendInfo"},
  };
  std::map<std::string, std::string> imported;
  int enum_typed = 0;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // Adds one for a field declared with an enumeration type, whichever file declares that type.
      enum_typed += field->enum_type() != nullptr;
      // Both accessors return null for a field of another kind, so numbers, strings and bytes end
      // up with an empty name and are skipped below.
      const std::string type_name =
          field->message_type() ? field->message_type()->full_name()
          : field->enum_type()  ? field->enum_type()->full_name()
                                : "";
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. "conv_proto.RoomInfo" gives 0 and is skipped; "pb.RoomInfo" gives npos and is
      // recorded. The trailing dot keeps a package whose name merely begins the same from
      // matching.
      if (!type_name.empty() && type_name.rfind("conv_proto.", 0) != 0)
        imported[field->full_name()] = type_name;
    }
  }
  EXPECT_EQ(kImported, imported);
  EXPECT_EQ(1, enum_typed);  // ChatReq.devinfo alone
}

// Text fields are declared `string` in some records and `bytes` in others
// (a room's name is bytes in RoomInfo, a string in SetRoomRsp); both carry
// any bytes, but the declared type is the service's.
TEST(ConvSchemaShapeTest, StringDeclaredFields) {
  std::set<std::string> strings;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    for (int i = 0; i < type->field_count(); ++i) {
      // Has to ask for type() rather than cpp_type(), because string and bytes share the C++ type
      // std::string and could not be told apart by it.
      if (type->field(i)->type() == FieldDescriptor::TYPE_STRING)
        strings.insert(type->name() + "." + type->field(i)->name());
    }
  }
  EXPECT_EQ(
      (std::set<std::string>{"SetRoomReq.cmd",
                             "SetRoomReq.name",
                             "SetRoomReq.appinfo",
                             "SetRoomRsp.roomname",
                             "SetSessionReq.cmd",
                             "ModifyMemberReq.cmd",
                             "ModifyMemberReq.appinfo",
                             "ChatReq.image",
                             "ChatReq.appinfo",
                             "ChatReq.at_uin",
                             "AddImageReq.image",
                             "AddImageRsp.image_id",
                             "AddImageRsp.image_url",
                             "AddImageRsp.media_id",
                             "PublishCwReq.picurl",
                             "SystemChatReq.appinfo",
                             "GetHCVForwardMessageReq.appinfo",
                             "TransferOutRoomWithMyChirraToLumoraReq.appinfo",
                             "HcvaIdInfo.appid",
                             "HcvaIdInfo.username",
                             "HcvaBasicInfo.appid",
                             "HcvaBasicInfo.username",
                             "HcvaBasicInfo.description",
                             "HcvaBasicInfo.verify_info"}),
      strings);
}

TEST(ConvSchemaShapeTest, DeclaredDefaults) {
  // These are the values a reader gets while the field is absent: an unset limit reads 50, an
  // unset has_no_more_data reads true, yet neither counts as present or is written. The two false
  // entries equal the implicit default of a bool and are listed because the schema spells them
  // out.
  EXPECT_EQ((std::map<std::string, std::string>{
                {"conv_proto.sids.remain_shield_time", "-1"},
                {"conv_proto.SyncAllDataReq2.limit", "50"},
                {"conv_proto.SyncAllDataRsp2.has_no_more_data", "true"},
                {"conv_proto.AddImageReq.never_expire", "false"},
                {"conv_proto.AddImageReq.is_corp_logo", "false"}}),
            schema_test::DeclaredDefaults(ConvFile()));
}

// --- Enumerations ------------------------------------------------------------

TEST(ConvEnumTest, MembersInDeclaredOrder) {
  using Members = std::vector<std::pair<std::string, int>>;
  // Pairs each name with its number in declared order, so one comparison catches a renamed,
  // renumbered, moved, added or dropped member.
  auto members = [](const EnumDescriptor* type) {
    Members out;
    for (int i = 0; i < type->value_count(); ++i)
      out.emplace_back(type->value(i)->name(), type->value(i)->number());
    return out;
  };
  // Covers file-level enumerations only; the two nested ones are reached below through their
  // enclosing messages.
  EXPECT_EQ((std::vector<std::string>{
                "PersonRoomType", "TeamRoomType", "Roomsvr_NewFlag",
                "JoinScene", "OutContactType", "NetworkType", "QDX_MOD_TAG_CMD",
                "QDX_TAG_STAT", "SetRoomMsgType"}),
            schema_test::TopLevelEnumNames(ConvFile()));
  EXPECT_EQ((Members{{"PersonRoomType_normal", 0},
                     {"PersonRoomType_school", 1},
                     {"PersonRoomType_customer", 2},
                     {"PersonRoomType_teamwork", 3}}),
            members(conv_proto::PersonRoomType_descriptor()));
  EXPECT_EQ((Members{{"ROOMINFO_NEWFLAG_ROOMNAME_UN_CHG", 1},
                     {"ROOMTYPE_QDXHCV_ROOM_SIZE_500", 2},
                     {"ROOMINFO_NEWFLAG_INTERCONNERCTION", 8},
                     {"ROOMINFO_NEWFLAG_AUTO_INVITE_PARENT", 16}}),
            members(conv_proto::Roomsvr_NewFlag_descriptor()));
  EXPECT_EQ((Members{{"NetworkType_weak", 1},
                     {"NetworkType_4G", 2},
                     {"NetworkType_wifi", 3},
                     {"NetworkType_unknown", 4},
                     {"NetworkType_5G", 5},
                     {"NetworkType_other", 6}}),
            members(conv_proto::NetworkType_descriptor()));
  EXPECT_EQ(
      (Members{
          {"BAN_TYPE_DEFAULT", 0}, {"BAN_TYPE_STOP", 1}, {"BAN_TYPE_PASS", 2}}),
      members(conv_proto::RoomMember::MEMBER_BAN_TYPE_descriptor()));
  EXPECT_EQ(
      (Members{{"ReceiptType_DEFAULT", 0},
               {"ReceiptType_OPEN", 1},
               {"ReceiptType_CLOSE", 2}}),
      members(conv_proto::GetSingleConversationItem::ReceiptType_descriptor()));
  // From here on, the enumerations are pinned by a count or by single members instead of their
  // full list.
  EXPECT_EQ(8, conv_proto::OutContactType_descriptor()->value_count());
  EXPECT_EQ(7, conv_proto::OutContactType_CORPGROUP);
  EXPECT_EQ(4, conv_proto::MODTAGORDER);
  EXPECT_EQ(1, conv_proto::SetRoomMsgType_Cancel);
  EXPECT_EQ(1, conv_proto::TeamRoomType_corp);
  EXPECT_EQ(3, conv_proto::JoinRoom_Qrcode);
}

TEST(ConvEnumTest, MembershipTests) {
  // IsValid asks whether a number is declared, not whether its bits are known. A value that
  // carries several flags at once must therefore be tested bit by bit and not passed to it.
  for (int value : {1, 2, 8, 16})
    EXPECT_TRUE(conv_proto::Roomsvr_NewFlag_IsValid(value)) << value;
  // 3 combines the first two flags; 4 is no flag of the set.
  for (int value : {0, 3, 4, 32})
    EXPECT_FALSE(conv_proto::Roomsvr_NewFlag_IsValid(value)) << value;
  for (int value = -1; value <= 3; ++value)
    EXPECT_EQ(value == 1, conv_proto::QDX_TAG_STAT_IsValid(value)) << value;
  EXPECT_FALSE(conv_proto::JoinScene_IsValid(0));
  EXPECT_FALSE(conv_proto::NetworkType_IsValid(0));
  EXPECT_FALSE(conv_proto::QDX_MOD_TAG_CMD_IsValid(0));
  EXPECT_TRUE(conv_proto::NetworkType_IsValid(6));
  EXPECT_FALSE(conv_proto::NetworkType_IsValid(7));

  // No negative number belongs to any enumeration of the file.
  const FileDescriptor* file = ConvFile();
  // enum_type(i) walks only the nine file-level enumerations, so the two nested ones are added by
  // hand. A further nested enumeration would need its own line here.
  std::vector<const EnumDescriptor*> enums;
  for (int i = 0; i < file->enum_type_count(); ++i)
    enums.push_back(file->enum_type(i));
  enums.push_back(conv_proto::RoomMember::MEMBER_BAN_TYPE_descriptor());
  enums.push_back(
      conv_proto::GetSingleConversationItem::ReceiptType_descriptor());
  // The fields that carry these numbers are unsigned 32-bit integers, as the next test asserts. A
  // negative member could not be compared with them directly: -1 would read back as 4294967295.
  for (const EnumDescriptor* type : enums) {
    for (int i = 0; i < type->value_count(); ++i)
      EXPECT_GE(type->value(i)->number(), 0) << type->value(i)->full_name();
    EXPECT_EQ(nullptr, type->FindValueByNumber(-1)) << type->full_name();
  }
}

// Fields named after an enumeration are plain integers: an outside value
// stays in the field, is read back as it came and is written unchanged.
TEST(ConvEnumTest, IntegerFieldsKeepValuesOutsideTheirEnumeration) {
  // The value is 64 bits wide to suit the wire helper, but it has to fit in 32 bits, or the field
  // could not read back the same number.
  struct Case {
    const Descriptor* type;
    const char* field;
    uint64_t value;
  };
  const Case kCases[] = {
      {conv_proto::RoomInfo::descriptor(), "person_room_type", 9},
      {conv_proto::RoomMember::descriptor(), "join_scene", 9},
      {conv_proto::RoomMember::descriptor(), "ban_type", 7},
      {conv_proto::SetRoomReq::descriptor(), "out_contact_type", 9},
      {conv_proto::SetRoomReq::descriptor(), "person_room_type", 9},
      {conv_proto::ModifyMemberReq::descriptor(), "out_contact_type", 9},
      {conv_proto::SyncAllDataReq2::descriptor(), "network_type", 9},
      {conv_proto::SessionTag::descriptor(), "cmd", 7},
      {conv_proto::SessionTag::descriptor(), "flag", 7},
      {conv_proto::SessionInfo::descriptor(), "msgtype", 7},
      {conv_proto::GetSingleConversationItem::descriptor(), "receipt_type", 3},
      {conv_proto::BatchSetSingleConversationReq::descriptor(), "receipt_type",
       3},
      {conv_proto::BatchSetRoomReceiptStatusReq::descriptor(), "receipt_type",
       3},
      {conv_proto::SetRoomTopMsgReq::descriptor(), "type", 2},
      {conv_proto::msgdata2::descriptor(), "messagetype", 12},
  };
  for (const Case& c : kCases) {
    const FieldDescriptor* field = c.type->FindFieldByName(c.field);
    ASSERT_NE(nullptr, field) << c.field;
    SCOPED_TRACE(field->full_name());
    // Must hold before GetUInt32 is called, because reflection aborts the process when an accessor
    // does not match the field's type. It also fails as soon as one of these fields is given a
    // real enumeration type.
    ASSERT_EQ(FieldDescriptor::CPPTYPE_UINT32, field->cpp_type());
    std::unique_ptr<PbMessage> message = NewMessage(c.type);
    const std::string wire = VarintField(field->number(), c.value);
    ASSERT_TRUE(message->ParseFromString(wire));
    const Reflection* reflection = message->GetReflection();
    EXPECT_TRUE(reflection->HasField(*message, field));
    EXPECT_EQ(c.value, reflection->GetUInt32(*message, field));
    // A proto2 field of enumeration type would leave an undeclared number here and read as absent.
    // An empty set shows that the integer field took the value itself.
    EXPECT_EQ(0, Unknown(*message).field_count());
    EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
  }

  // Unset, the carriers read 0 although JoinScene and NetworkType have no 0.
  EXPECT_EQ(0u, conv_proto::RoomMember().join_scene());
  EXPECT_EQ(0u, conv_proto::SyncAllDataReq2().network_type());
}

// --- Every message -----------------------------------------------------------

// Nothing set is written as nothing; parsing nothing leaves every singular
// field absent and every message field at the default record of its type,
// also where the type comes from another file.
TEST(ConvEveryMessageTest, EmptyRecords) {
  int message_fields = 0;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    SCOPED_TRACE(type->full_name());
    std::unique_ptr<PbMessage> message = NewMessage(type);
    EXPECT_EQ(0u, message->ByteSizeLong());
    // An empty input is accepted even by RoomNotice and the records around it: required fields
    // count only inside a submessage that is present, and here none is.
    ASSERT_TRUE(message->ParseFromString(""));
    EXPECT_TRUE(message->IsInitialized());
    const Reflection* reflection = message->GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // Repeated fields have no presence, and asking reflection for it with HasField is a fatal
      // error, so they are checked by size and skipped.
      if (field->is_repeated()) {
        EXPECT_EQ(0, reflection->FieldSize(*message, field)) << field->name();
        continue;
      }
      EXPECT_FALSE(reflection->HasField(*message, field)) << field->name();
      if (field->message_type()) {
        ++message_fields;
        const PbMessage* prototype =
            MessageFactory::generated_factory()->GetPrototype(
                field->message_type());
        // Compares addresses, not contents: reading an absent message field must hand out the one
        // shared default instance of its type instead of allocating a message.
        EXPECT_EQ(prototype, &reflection->GetMessage(*message, field))
            << field->name();
        // Asked a second time because GetMessage ran in between; a read must not make the field
        // present.
        EXPECT_FALSE(reflection->HasField(*message, field)) << field->name();
      }
    }
    EXPECT_EQ("", message->SerializeAsString());
  }
  // notice, content, room_info, room_tools (2), info (2), msg (2),
  // result (2), data (3) and the five Cw info fields.
  EXPECT_EQ(19, message_fields);

  // The generated accessors hand out the same defaults.
  EXPECT_EQ(&pb::RoomInfo::default_instance(),
            &conv_proto::RoomInfo().room_info());
  // The enclosing message is a temporary, yet the address stays meaningful, since an unset field
  // refers to the shared default instance and not to storage inside the temporary.
  EXPECT_EQ(&pb::MiniProgramList::default_instance(),
            &conv_proto::SetRoomReq().room_tools());
  EXPECT_EQ(&jvk_richmessage::RichMessage::default_instance(),
            &conv_proto::RoomNotice().content());
  EXPECT_EQ(&CPlx_Jvk::Result::default_instance(),
            &conv_proto::AddImageResponse().result());
}

// Every repeated number is written one tag per element and read unpacked,
// packed or both mixed, appending in arrival order. The 32-bit lists keep
// the low 32 bits of a wider value.
TEST(ConvEveryMessageTest, RepeatedNumbersWrittenUnpackedReadEitherWay) {
  int checked = 0;
  int narrow = 0;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      // Strings, bytes and messages have no packed form, so this leaves just the repeated numbers.
      if (!field->is_repeated() || !field->is_packable())
        continue;
      SCOPED_TRACE(field->full_name());
      // Selects between the 64-bit and 32-bit reflection calls below. The assertion that follows
      // rules out a third type, for which either call would abort.
      const bool wide = field->cpp_type() == FieldDescriptor::CPPTYPE_UINT64;
      ASSERT_TRUE(wide || field->cpp_type() == FieldDescriptor::CPPTYPE_UINT32);
      ++checked;
      narrow += !wide;
      std::unique_ptr<PbMessage> message = NewMessage(type);
      const Reflection* reflection = message->GetReflection();
      // A Reflection object belongs to the message type, not to one instance, so the one taken
      // from message also reads parsed further down.
      auto element = [&](const PbMessage& m, int index) -> uint64_t {
        return wide ? reflection->GetRepeatedUInt64(m, field, index)
                    : reflection->GetRepeatedUInt32(m, field, index);
      };
      // The two values cover both a one-byte varint and a two-byte one.
      for (uint32_t value : {1u, 300u}) {
        if (wide)
          reflection->AddUInt64(message.get(), field, value);
        else
          reflection->AddUInt32(message.get(), field, value);
      }
      const int n = field->number();
      // Expects one tag before each element. Packed output would be a single tag, a length and
      // then both values.
      EXPECT_EQ(Hex(VarintField(n, 1) + VarintField(n, 300)),
                Hex(message->SerializeAsString()));

      std::unique_ptr<PbMessage> parsed = NewMessage(type);
      // This is 2^32 + 5, so a 32-bit list is left with 5 while a 64-bit list keeps the whole
      // number.
      const uint64_t wider = 0x100000005ull;
      // Mixes the forms under one field number: a single 7, a packed block, then a single wide
      // value. The block's bytes are 1 and 300, as AC 02 decodes to 44 + 2 * 128. That makes four
      // elements in arrival order.
      ASSERT_TRUE(parsed->ParseFromString(
          VarintField(n, 7) + LengthDelimited(n, Bytes("01 AC 02")) +
          VarintField(n, wider)));
      ASSERT_EQ(4, reflection->FieldSize(*parsed, field));
      EXPECT_EQ(7u, element(*parsed, 0));
      EXPECT_EQ(1u, element(*parsed, 1));
      EXPECT_EQ(300u, element(*parsed, 2));
      EXPECT_EQ(wide ? wider : 5u, element(*parsed, 3));
      // The packed block has another wire type than the declared form; an empty set shows that it
      // was decoded and not put aside as unknown.
      EXPECT_EQ(0, Unknown(*parsed).field_count());
    }
  }
  // Guards against a filter that silently skips everything. A new repeated number in the schema
  // raises this total, and a 32-bit one raises the narrow count as well.
  EXPECT_EQ(25, checked);
  // PickMessageReq.messageids, GetSessionListRsp2.devinfo,
  // OperateMsgReq.msgids.
  EXPECT_EQ(3, narrow);
}

// The replies without fields (and the two bare requests) keep whatever a
// peer sends and write it back; Clear drops it.
TEST(ConvEveryMessageTest, FieldlessMessagesKeepWhatArrives) {
  // Three fields of two wire types. Number 200 needs a two-byte tag, so longer tags have to
  // survive the round trip too.
  const std::string wire =
      VarintField(1, 7) + LengthDelimited(2, "x") + VarintField(200, 1);
  int checked = 0;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    if (type->field_count() != 0)
      continue;
    SCOPED_TRACE(type->full_name());
    ++checked;
    std::unique_ptr<PbMessage> message = NewMessage(type);
    ASSERT_TRUE(message->ParseFromString(wire));
    EXPECT_EQ(3, Unknown(*message).field_count());
    EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
    std::unique_ptr<PbMessage> copy = NewMessage(type);
    // Copying must carry the unknown fields along, or a relayed reply would lose its content.
    copy->CopyFrom(*message);
    EXPECT_EQ(Hex(wire), Hex(copy->SerializeAsString()));
    message->Clear();
    EXPECT_EQ("", message->SerializeAsString());
  }
  // Equals the length of the fieldless list in MessagesInDeclaredOrder; the two change together.
  EXPECT_EQ(16, checked);
}

// --- Initialization ----------------------------------------------------------

// Whether |type| can hold, at any depth, a message with required fields.
bool ReachesRequired(const Descriptor* type,
                     std::set<const Descriptor*>* seen) {
  // Ends the walk on types that contain themselves. Answering false for a type already seen loses
  // nothing: it is either still being examined further up the call chain or was finished without a
  // find, since a find returns true through every level at once.
  if (!seen->insert(type).second)
    return false;
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_required())
      return true;
    // message_type() is set for repeated message fields as well, so lists of records are followed
    // like single ones.
    if (field->message_type() && ReachesRequired(field->message_type(), seen))
      return true;
  }
  return false;
}

TEST(ConvInitializationTest, OnlyRecordsHoldingANoticeCanFail) {
  std::set<std::string> can_fail;
  for (const Descriptor* type : schema_test::AllMessages(ConvFile())) {
    // Each type needs a fresh set. With a shared one, RoomInfo would already be marked when
    // AllRoomInfo is walked, and that path would be answered false.
    std::set<const Descriptor*> seen;
    if (ReachesRequired(type, &seen))
      can_fail.insert(type->name());
  }
  // None of the other messages can fail a checking parse for a missing field, however little of
  // them is filled in.
  EXPECT_EQ((std::set<std::string>{"RoomNotice", "RoomInfo", "AllRoomInfo",
                                   "GetRoomInfoRsp", "CRMRoomInfoList",
                                   "SetRoomRsp"}),
            can_fail);
}

// A notice whose rich message has an element without `data`, or with a
// content type that is not declared (which leaves the element without
// one), fails a checking parse of every record that reaches it; a partial
// parse keeps all of it.
TEST(ConvInitializationTest, IncompleteNoticeTravelsUp) {
  // Left incomplete on purpose, so it has to be written with the partial serializer; the ordinary
  // one expects required fields to be set.
  jvk_richmessage::RichMessage without_data;
  without_data.add_messages()->set_content_type(jvk_richmessage::CONTENT_TEXT);
  // Field 2 is put before field 1 deliberately. The parser moves the undeclared 99 to the unknown
  // fields, which are written after the known ones, so only this order comes back byte for byte in
  // the comparison below.
  const std::string undeclared_type =
      LengthDelimited(1, LengthDelimited(2, "d") + VarintField(1, 99));

  // A failed checking parse logs an error. The capture is created outside the loop so that the
  // lines of both variants collect in one list, which is examined at the end.
  schema_test::ScopedProtobufLogCapture log;
  for (const std::string& rich :
       {without_data.SerializePartialAsString(), undeclared_type}) {
    // Each string wraps the one before it in one more level: content is field 1 of the notice,
    // notice is field 7 of the room, and the room is field 1 of AllRoomInfo. The cases below add
    // the outermost level where there is one.
    const std::string notice = LengthDelimited(1, rich);
    const std::string room = LengthDelimited(7, notice);
    const std::string all = LengthDelimited(1, room);
    struct Case {
      const Descriptor* type;
      std::string wire;
    };
    const Case kCases[] = {
        {conv_proto::RoomNotice::descriptor(), notice},
        {conv_proto::RoomInfo::descriptor(), room},
        {conv_proto::AllRoomInfo::descriptor(), all},
        {conv_proto::GetRoomInfoRsp::descriptor(), LengthDelimited(3, all)},
        {conv_proto::CRMRoomInfoList::descriptor(), LengthDelimited(1, all)},
        {conv_proto::SetRoomRsp::descriptor(), LengthDelimited(12, room)},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.type->name());
      std::unique_ptr<PbMessage> message = NewMessage(c.type);
      // Logs one line per case. The partial parse and the IsInitialized call after it add none,
      // which the total of 12 relies on: two variants times six cases.
      EXPECT_FALSE(message->ParseFromString(c.wire));
      // Skips only the required-field check. The message can be reused because parsing clears it
      // first.
      ASSERT_TRUE(message->ParsePartialFromString(c.wire));
      EXPECT_FALSE(message->IsInitialized());
      // Covers the unknown content type as well, so a partial parse followed by a partial write
      // loses nothing.
      EXPECT_EQ(Hex(c.wire), Hex(message->SerializePartialAsString()));
    }
  }
  // Each failed check names the missing field by its path.
  ASSERT_EQ(12u, log.captured().size());
  // Lines are stored in the order of the parses, so index 5 is the sixth case, SetRoomRsp, of the
  // first variant, and 11 is the same case of the second. Adding or moving a case shifts both
  // indexes and the total.
  EXPECT_NE(std::string::npos,
            log.captured()[5].find("info.notice.content.messages[0].data"));
  EXPECT_NE(std::string::npos,
            log.captured()[11].find("notice.content.messages[0].content_type"));

  // The chained mutable calls create every level on the way down, so the incomplete element is
  // really present and the check on the outer reply reaches it.
  conv_proto::SetRoomRsp reply;
  jvk_richmessage::Message* element =
      reply.mutable_info()->mutable_notice()->mutable_content()->add_messages();
  element->set_content_type(jvk_richmessage::CONTENT_TEXT);
  EXPECT_FALSE(reply.IsInitialized());
  // An empty value is enough: a required field has to be present, not filled.
  element->set_data("");
  EXPECT_TRUE(reply.IsInitialized());
  // The empty data field is written with length zero, so its presence survives the trip and the
  // checking parse succeeds.
  conv_proto::SetRoomRsp parsed;
  EXPECT_TRUE(parsed.ParseFromString(reply.SerializeAsString()));
}

}  // namespace
