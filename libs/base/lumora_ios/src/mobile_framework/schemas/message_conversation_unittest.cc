// Wire form of the message and conversation schemas: the shape and order
// of both files, the content types with their markers, declared defaults
// (the ones that are not zero above all), enumeration fields that meet
// unknown numbers, unpacked repeated numbers, high field numbers, and how a
// missing required field deep in a rich message travels up to the
// conversation list.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "model/proto/qdx_conversation.pb.h"
#include "model/proto/qdx_message.pb.h"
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
using schema_test::Tag;
using schema_test::Varint;
using schema_test::VarintField;

// These names are the keys for looking up each file's descriptor and must match the path the
// schema was registered under. FilesImportInOrder asserts that both lookups succeed; the later
// tests use the result of the same lookup.
constexpr char kMessageFile[] = "model/proto/qdx_message.proto";
constexpr char kConversationFile[] = "model/proto/qdx_conversation.proto";

// The returned set belongs to the message, so the reference lasts no longer than the message and
// must not be taken from a temporary that dies before it is read.
const UnknownFieldSet& Unknown(const PbMessage& message) {
  return message.GetReflection()->GetUnknownFields(message);
}

// A rich message whose one item lacks its required `data`.
jvk_richmessage::RichMessage RichWithoutData() {
  // Setting the content type creates the item while its `data` stays unset. Callers must write the
  // result with the partial serialisers, because the ordinary ones expect every required field to
  // be present.
  jvk_richmessage::RichMessage rich;
  rich.add_messages()->set_content_type(jvk_richmessage::CONTENT_TEXT);
  return rich;
}

// A message whose quoted text holds an item without `data`.
pb::Message UninitialisedMessage() {
  // The gap sits several levels down: extra_content, the QUOTE_MESSAGE extension, quote_text, then
  // its first item. pb::Message has no required field of its own, so a check that finds this
  // message incomplete must have walked the whole path, extension included.
  pb::Message message;
  *message.mutable_extra_content()
       ->MutableExtension(pb::QUOTE_MESSAGE)
       ->mutable_quote_text() = RichWithoutData();
  return message;
}

// --- File shapes -----------------------------------------------------------

TEST(MessageSchemasTest, FilesImportInOrder) {
  const FileDescriptor* message = schema_test::File(kMessageFile);
  const FileDescriptor* conversation = schema_test::File(kConversationFile);
  ASSERT_NE(nullptr, message);
  ASSERT_NE(nullptr, conversation);
  // Rules common to both files. The check on packing matters beyond the shape: it is why repeated
  // numbers are written with one key per element, which RepeatedNumbersTest and the VidList bytes
  // rely on.
  for (const FileDescriptor* file : {message, conversation}) {
    SCOPED_TRACE(file->name());
    EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
    EXPECT_EQ("pb", file->package());
    EXPECT_EQ(0, file->service_count());
    for (const Descriptor* type : schema_test::AllMessages(file)) {
      EXPECT_EQ(0, type->oneof_decl_count()) << type->full_name();
      for (int i = 0; i < type->field_count(); ++i)
        EXPECT_FALSE(type->field(i)->is_packed()) << type->field(i)->full_name();
    }
  }
  // The count is asserted, not merely expected, because the lines below index the imports and an
  // index past the end is not allowed.
  ASSERT_EQ(3, message->dependency_count());
  EXPECT_EQ("model/proto/qdx_common.proto", message->dependency(0)->name());
  EXPECT_EQ("protocol/protobuf_src/common.proto", message->dependency(1)->name());
  EXPECT_EQ("protocol/protobuf_src/jvk_richmessage.proto",
            message->dependency(2)->name());
  ASSERT_EQ(3, conversation->dependency_count());
  EXPECT_EQ("model/proto/qdx_common.proto", conversation->dependency(0)->name());
  // Pointers are compared here rather than names. One descriptor pool holds a single descriptor
  // per file, so the import must be the very object found by the lookup above.
  EXPECT_EQ(message, conversation->dependency(1));
  EXPECT_EQ("protocol/protobuf_src/jvk_richmessage.proto",
            conversation->dependency(2)->name());
  EXPECT_EQ(0, conversation->extension_count());
}

TEST(MessageSchemasTest, MessageFileOrder) {
  const FileDescriptor* file = schema_test::File(kMessageFile);
  ASSERT_NE(nullptr, file);
  // The names are compared as vectors, so order counts as well as content: moving a declaration
  // fails the test just as adding or removing one does.
  EXPECT_EQ((std::vector<std::string>{
                "MessageExtras", "AppReportMessage", "ConvIllegalMessage",
                "MailDocClearCache", "AppBadageInfo", "RedPointMessage",
                "PromotionControlInfo", "DocumentUpdateMessage",
                "ExtraMsgImageName", "ExtraContent", "ExtraPlxInfo",
                "ExtraCMDMsg", "ExtraUserIdMapping", "ExtraClockMessage",
                "ExtraQuoteMessage", "ExtraSourceApp", "ExtraInviteRoomMessage",
                "ExtraMsgEncryptKey", "ExtraDebugInfo", "ExtraMsgGroup",
                "ExtraAppControl", "ExtraRoomHistoryMsg", "MessageAppInfo",
                "InvoiceMessage", "MessageMarket", "Message", "VoiceTransInfo",
                "CircleChangePush", "DeleteFileInfo",
                "MissSendFileDeleteNotify", "RoomHistoryControlMsg",
                "AcceptStatus", "ExtraMakeAppointmentMsg", "AccepteeStatus",
                "AppointmentDetail", "TransferRoomOwnerByAdminContentList",
                "TransferRoomOwnerByAdminContent"}),
            schema_test::TopLevelMessageNames(file));
  EXPECT_EQ((std::vector<std::string>{"MessageState", "MessageFlagField",
                                      "ContentType", "ContentTypeForSearch",
                                      "MsgShareType", "MarketMessageType",
                                      "ToContactType"}),
            schema_test::TopLevelEnumNames(file));
  EXPECT_EQ((std::vector<std::string>{
                "MailDocClearCache.DeviceType",
                "PromotionControlInfo.PromotionItem",
                "ExtraUserIdMapping.Item", "ExtraInviteRoomMessage.INVITE_TYPE",
                "ExtraAppControl.AppControlType", "InvoiceMessage.OP_TYPE",
                "Message.SendProgress", "Message.AckSendState",
                "VoiceTransInfo.State"}),
            schema_test::NestedTypeNames(file));
  // Neither file declares a required field. Any failed initialisation check later in these tests
  // therefore comes from an imported type, here the rich message item without `data`.
  EXPECT_TRUE(schema_test::RequiredFields(file).empty());

  // Only ExtraContent takes extensions, from 1000 to the largest number.
  for (const Descriptor* type : schema_test::AllMessages(file)) {
    if (type == pb::ExtraContent::descriptor())
      continue;
    EXPECT_EQ(0, type->extension_range_count()) << type->full_name();
  }
  // ExtraContent has no fields of its own, so what it carries arrives as extensions. The end of a
  // range is exclusive: 536870912 is 2^29, which makes 536870911 the last usable number.
  const Descriptor* extra = pb::ExtraContent::descriptor();
  EXPECT_EQ(0, extra->field_count());
  ASSERT_EQ(1, extra->extension_range_count());
  EXPECT_EQ(1000, extra->extension_range(0)->start);
  EXPECT_EQ(536870912, extra->extension_range(0)->end);  // exclusive
  EXPECT_EQ(31, file->extension_count());

  // Message: numbers 11 and 22 to 100 unused.
  const Descriptor* message = pb::Message::descriptor();
  // Fields are indexed in declaration order, so a gap shows as a jump between neighbours: index 9
  // is number 10 and index 10 is number 12, then index 19 is number 21 and index 20 is number 101.
  // Index 28 is the last of the 29.
  ASSERT_EQ(29, message->field_count());
  EXPECT_EQ(10, message->field(9)->number());
  EXPECT_EQ(12, message->field(10)->number());
  EXPECT_EQ(21, message->field(19)->number());
  EXPECT_EQ(101, message->field(20)->number());
  EXPECT_EQ("fake_collection_msg_appinfo", message->field(28)->name());
  EXPECT_EQ(22, pb::MessageExtras::descriptor()->field_count());
}

TEST(MessageSchemasTest, ConversationFileOrder) {
  const FileDescriptor* file = schema_test::File(kConversationFile);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ((std::vector<std::string>{
                "MsgSectsIdSeq", "MsgSects", "Draft", "ConvIllegalInfo",
                "ConversationTag", "ConvTagMappingInfo", "ConvTagIdList",
                "DocumentDraft", "MixedMsgDraft", "RoomInfo", "MiniProgramInfo",
                "MiniProgramList", "RecentOrbappMsg", "RecentOrbappMsgList",
                "CustomInfo", "Extras", "ConvMember", "Conversation",
                "MsgLIDList", "ConversationMemberList", "FinancialChatInfo",
                "VidList", "CDNDataInfo", "CDNDataInfoList", "MeetingBarItem",
                "MeetingBarInfo", "RoomInfoMyChirraJoined",
                "MyHcvQdxFriendInfo", "RoomAndMyHcvQdxFriendInfoRsp",
                "CheckTransHcvRoomEntranceReq",
                "CheckTransHcvRoomEntranceRsp",
                "ConversationBannerStatisticData", "OrbappsList",
                "ConversationList"}),
            schema_test::TopLevelMessageNames(file));
  EXPECT_EQ((std::vector<std::string>{"FeedBack_Type", "CustomerRoomType",
                                      "E_TRANS_ROOM_SCENE", "ConvTypingState",
                                      "FinancailChatType", "SystemChatType"}),
            schema_test::TopLevelEnumNames(file));
  EXPECT_EQ((std::vector<std::string>{
                "Extras.ConvNotice", "Extras.ConvRoomAdmin",
                "Extras.ConvSubType", "Extras.ExitType", "Extras.InputType",
                "Conversation.MEMBER_BAN_TYPE", "Conversation.FlagMask",
                "MsgLIDList.ID", "CheckTransHcvRoomEntranceReq.E_GET_TYPE"}),
            schema_test::NestedTypeNames(file));
  EXPECT_TRUE(schema_test::RequiredFields(file).empty());
  for (const Descriptor* type : schema_test::AllMessages(file))
    EXPECT_EQ(0, type->extension_range_count()) << type->full_name();

  // Field counts catch an addition or removal that the name lists above can't see, since those
  // lists stop at types and enumerations.
  EXPECT_EQ(78, pb::Extras::descriptor()->field_count());
  EXPECT_EQ(20, pb::Conversation::descriptor()->field_count());
  EXPECT_EQ(15, pb::ConvMember::descriptor()->field_count());
  EXPECT_EQ(17, pb::CDNDataInfo::descriptor()->field_count());

  // Names that look misspelled are the schema's own.
  const Descriptor* extras = pb::Extras::descriptor();
  // The generated accessors and reflection lookups use these spellings, so correcting one would
  // break callers even though the wire form, which holds numbers alone, would stay the same.
  for (const char* name : {"set_conv_name_messge_id", "continous_receipt",
                           "readed_anchor", "financialInfo"})
    EXPECT_NE(nullptr, extras->FindFieldByName(name)) << name;
  EXPECT_NE(nullptr,
            pb::FinancialChatInfo::descriptor()->FindFieldByName("isFinancial"));
  EXPECT_NE(nullptr, pb::ConvMember::descriptor()->FindFieldByName("avator_url"));

  // Conversation.FlagMask: 26 single bits, 13, 20, 23 and 24 missing.
  const EnumDescriptor* mask = pb::Conversation::FlagMask_descriptor();
  ASSERT_EQ(26, mask->value_count());
  std::set<int> bits;
  for (int i = 0; i < mask->value_count(); ++i) {
    // Enumeration numbers are signed; the unsigned copy keeps the bit arithmetic and the shift
    // below free of sign effects.
    const uint32_t value = static_cast<uint32_t>(mask->value(i)->number());
    // A power of two shares no bit with the number one below it: 4096 & 4095 is 0, whereas the
    // two-bit 4128 & 4127 gives 4096. This has to hold before the search below, which stops when a
    // single shifted bit equals the value.
    ASSERT_EQ(0u, value & (value - 1)) << mask->value(i)->name();
    int bit = 0;
    while ((1u << bit) != value)
      ++bit;
    bits.insert(bit);
  }
  for (int missing : {13, 20, 23, 24})
    EXPECT_EQ(0u, bits.count(missing)) << missing;
  // The set is ordered, so its last element is the highest bit. Bits 0 to 29 are 30 places, and
  // without the four missing ones 26 remain, which agrees with the value count asserted above.
  EXPECT_EQ(29, *bits.rbegin());
  EXPECT_EQ("FLAG_MASK_QdxHCV_ROOM_not_check", mask->value(23)->name());
}

TEST(MessageSchemasTest, DeclaredDefaults) {
  using Defaults = std::map<std::string, std::string>;
  // The whole map is compared, so a default that is added, dropped or changed fails here. Defaults
  // equal to the type's own zero value are listed too, because the schema states them explicitly.
  // Unlike the name lists, a map does not record declaration order.
  EXPECT_EQ((Defaults{
                {"pb.Message.state", "kMsgState_SendOk"},
                {"pb.Message.ack_send_state", "ACK_INIT"},
                {"pb.Message.do_not_add_unread_cnt", "false"},
                {"pb.Message.dont_increase_unread_count", "false"},
                {"pb.Message.send_scene", "4"},
                {"pb.MessageExtras.decrypt_ret", "NotYet"},
                {"pb.MessageExtras.show_translation", "false"},
                {"pb.MessageExtras.can_not_be_lastmessage", "false"},
                {"pb.VoiceTransInfo.isend", "false"},
                {"pb.VoiceTransInfo.state", "ST_NONE"},
                {"pb.ExtraQuoteMessage.is_empty_reply", "false"},
                {"pb.ExtraQuoteMessage.content_offset", "0"},
                {"pb.PromotionControlInfo.PromotionItem.clearflag", "0"}}),
            schema_test::DeclaredDefaults(schema_test::File(kMessageFile)));
  // The entries that change what a reader sees for an absent field are the conversation type, the
  // two `true` flags and the -1 photo mode. The record tests below check them through the
  // generated getters.
  EXPECT_EQ((Defaults{{"pb.Conversation.type", "CONVTYPE_INVALID"},
                      {"pb.Conversation.exited", "false"},
                      {"pb.Conversation.hidden", "false"},
                      {"pb.Extras.first_enter_conv", "true"},
                      {"pb.Extras.searchable", "true"},
                      {"pb.Extras.need_refetch_conv", "false"},
                      {"pb.Extras.is_hcv_contact", "false"},
                      {"pb.Extras.is_kefu_manual", "false"},
                      {"pb.Extras.my_last_sent_time", "0"},
                      {"pb.Extras.converge_red_point", "false"},
                      {"pb.Extras.never_fetched", "false"},
                      {"pb.CustomInfo.head_photo_mode", "-1"}}),
            schema_test::DeclaredDefaults(schema_test::File(kConversationFile)));
}

// --- Content types -----------------------------------------------------------

TEST(ContentTypeTest, DeclaresItsNamesInFileOrder) {
  // Values are indexed by their place in the file, not by number. Inserting a value in the middle
  // shifts every later index, so the marker table below has to move with it.
  const EnumDescriptor* types = pb::ContentType_descriptor();
  ASSERT_EQ(364, types->value_count());
  std::set<int> numbers;
  for (int i = 0; i < types->value_count(); ++i)
    numbers.insert(types->value(i)->number());
  // The set drops duplicates. A size equal to the value count means that no two names share a
  // number, so a lookup by number has just one possible answer.
  EXPECT_EQ(364u, numbers.size());

  EXPECT_EQ("kText", types->value(0)->name());
  EXPECT_EQ("kLiveSaleStatistics", types->value(164)->name());
  const std::vector<std::pair<int, const char*>> kMarkers = {
      {165, "kNormalEnd"},   {166, "kControlBegin"}, {223, "kControlEnd"},
      {224, "kCmdBegin"},    {245, "kAppCmdBegin"},  {361, "kAppCmdEnd"},
      {362, "kCmdEnd"},      {363, "kBoundary"}};
  for (const auto& marker : kMarkers)
    EXPECT_EQ(marker.second, types->value(marker.first)->name());

  // The three places where declaration order is not ascending.
  auto index_of = [types](int number) {
    // The number passed in must be declared: the lookup yields null for an unknown number, and its
    // result is used at once.
    return types->FindValueByNumber(number)->index();
  };
  // Each group pins neighbours by index. Here 1053, 1056, 1054 stand side by side, which makes one
  // descent, from 1056 to 1054. The next group descends from 2222 to 2213 and the last from 2300
  // to 2231.
  EXPECT_EQ(index_of(1053) + 1, index_of(1056));
  EXPECT_EQ(index_of(1056) + 1, index_of(1054));
  EXPECT_EQ(index_of(2212) + 1, index_of(2214));
  EXPECT_EQ(index_of(2214) + 1, index_of(2218));
  EXPECT_EQ(index_of(2218) + 1, index_of(2222));
  EXPECT_EQ(index_of(2222) + 1, index_of(2213));
  EXPECT_EQ(index_of(2233) + 1, index_of(2300));
  EXPECT_EQ(index_of(2300) + 1, index_of(2231));
  int descents = 0;
  // The comparison adds 1 for each value smaller than the one before it. A total of three shows
  // that the groups pinned above are the full list of exceptions to ascending order.
  for (int i = 1; i < types->value_count(); ++i)
    descents += types->value(i)->number() < types->value(i - 1)->number();
  EXPECT_EQ(3, descents);

  EXPECT_EQ(pb::kDocAssistantAtCard_Crvn_OLD, 118);
  EXPECT_EQ(pb::E_CONTENT_HBQDOC_MY_CREATE_LSIT_NOTIFY, 2191);
  EXPECT_EQ(pb::kCheckinStrongNotify, 2306);
}

TEST(ContentTypeTest, ValueChecks) {
  // Validity means being declared, not lying between the smallest and largest number. So 1000 and
  // 1999 pass, while 1028, which lies between them, does not.
  for (int valid : {0, 999, 1000, 1999, 2000, 2100, 2499, 2999, 9999})
    EXPECT_TRUE(pb::ContentType_IsValid(valid)) << valid;
  for (int invalid : {39, 1028, 2005, 2500, -1})
    EXPECT_FALSE(pb::ContentType_IsValid(invalid)) << invalid;

  EXPECT_TRUE(pb::ContentTypeForSearch_IsValid(-1001));
  EXPECT_FALSE(pb::ContentTypeForSearch_IsValid(0));
  // The loop runs past both ends of each enumeration, so one pass covers the last accepted number
  // and the first refused one: 3 and 4 for MsgShareType, 4 and 5 for MarketMessageType.
  for (int i = -1; i <= 5; ++i) {
    EXPECT_EQ(i >= 0 && i <= 3, pb::MsgShareType_IsValid(i)) << i;
    EXPECT_EQ(i >= 0 && i <= 4, pb::MarketMessageType_IsValid(i)) << i;
  }
}

TEST(ContentTypeTest, ContentTypeFieldTakesAnyNumber) {
  pb::Message message;
  // 39 is one of the numbers ContentType does not declare. The field is a plain unsigned integer,
  // so the number stays in the field instead of moving to the unknown fields, and a reader has to
  // do its own validity check.
  message.set_content_type(39);
  pb::Message back;
  ASSERT_TRUE(back.ParseFromString(message.SerializeAsString()));
  EXPECT_EQ(39u, back.content_type());
  // Key 0x38 is field 7 with wire type 0 (7 * 8 + 0), and 0x27 is 39.
  EXPECT_EQ("38 27", Hex(message.SerializeAsString()));
}

// --- Message record ------------------------------------------------------------

TEST(MessageRecordTest, DefaultsAndTheirPresence) {
  // The getters return a default without marking the field as present. Code that must tell "sent
  // as 4" from "not sent" has to ask has_send_scene(), since send_scene() gives 4 in both cases.
  pb::Message message;
  EXPECT_EQ(pb::kMsgState_SendOk, message.state());
  EXPECT_EQ(4, message.send_scene());
  EXPECT_FALSE(message.has_state());
  EXPECT_FALSE(message.has_send_scene());
  // No default is declared for this field or for out_contact, so each reads as the first value
  // listed in its enumeration.
  EXPECT_EQ(pb::CONVTYPE_PERSON, message.conv_type());
  EXPECT_EQ(pb::CONTACT_TYPE_UNKNOWN, message.out_contact());
  EXPECT_EQ(pb::Message::ACK_INIT, message.ack_send_state());
  EXPECT_EQ(pb::VoiceTransInfo::ST_NONE, pb::VoiceTransInfo().state());
  EXPECT_EQ(CPlx_Jvk::kInvalid, pb::MessageAppInfo().platform());

  // Both fields get values other than their defaults first, so the checks after Clear() show that
  // it restores the declared defaults and not zero.
  message.set_state(pb::kMsgState_SendFailed);
  message.set_send_scene(1);
  message.Clear();
  EXPECT_EQ(pb::kMsgState_SendOk, message.state());
  EXPECT_EQ(4, message.send_scene());
  EXPECT_FALSE(message.has_state());

  pb::MessageExtras extras;
  EXPECT_EQ(jvk_richmessage::NotYet, extras.decrypt_ret());
  EXPECT_FALSE(extras.has_decrypt_ret());
  // Setting a field to its own default still makes it present, so it is written. Key 0x58 is field
  // 11, and the ten bytes after it are -1 extended to 64 bits, the form in which negative
  // enumeration numbers travel.
  extras.set_decrypt_ret(jvk_richmessage::NotYet);
  EXPECT_EQ("58 FF FF FF FF FF FF FF FF FF 01", Hex(extras.SerializeAsString()));
}

// Every enumeration field of the two files keeps declared numbers only; an
// undeclared one goes to the unknown fields under the field's number.
TEST(MessageRecordTest, UndeclaredEnumNumbersGoToUnknownFields) {
  struct Case {
    const Descriptor* type;
    const char* field;
    uint64_t undeclared;
  };
  // The numbers are picked to be undeclared in the enumeration concerned; declaring one later
  // means choosing another here. InvoiceMessage.type appears twice because 0 is undeclared there
  // as well as 4, so a zero on the wire is set aside too.
  const Case kCases[] = {
      {pb::Message::descriptor(), "state", 7},
      {pb::Message::descriptor(), "conv_type", 8},
      {pb::Message::descriptor(), "ack_send_state", 4},
      {pb::Message::descriptor(), "out_contact", 8},
      {pb::MessageExtras::descriptor(), "decrypt_ret", 2},
      {pb::VoiceTransInfo::descriptor(), "state", 7},
      {pb::MessageAppInfo::descriptor(), "platform", 5},
      {pb::InvoiceMessage::descriptor(), "type", 0},
      {pb::InvoiceMessage::descriptor(), "type", 4},
      {pb::ExtraInviteRoomMessage::descriptor(), "invite_type", 7},
      {pb::ExtraAppControl::descriptor(), "type", 3},
      {pb::Conversation::descriptor(), "type", 8},
      {pb::MsgLIDList_ID::descriptor(), "conv_type", 12},
      {pb::ConvTagMappingInfo::descriptor(), "conv_type", 8},
      {pb::Extras::descriptor(), "exit_type", 2},
      {pb::Extras::descriptor(), "input_type", 2},
  };
  for (const Case& c : kCases) {
    const FieldDescriptor* field = c.type->FindFieldByName(c.field);
    ASSERT_NE(nullptr, field) << c.field;
    SCOPED_TRACE(field->full_name() + " = " + std::to_string(c.undeclared));
    // New() hands over ownership, which the unique_ptr takes. Working from the descriptor's
    // prototype lets one loop body serve every message type in the table.
    std::unique_ptr<PbMessage> message(
        MessageFactory::generated_factory()->GetPrototype(c.type)->New());
    const std::string wire = VarintField(field->number(), c.undeclared);
    ASSERT_TRUE(message->ParseFromString(wire));
    const Reflection* reflection = message->GetReflection();
    EXPECT_FALSE(reflection->HasField(*message, field));
    // The expected number is the field's own default, not zero: pb.Message.state falls back to
    // kMsgState_SendOk and pb.Conversation.type to 9999999.
    EXPECT_EQ(field->default_value_enum()->number(),
              reflection->GetEnumValue(*message, field));
    ASSERT_EQ(1, Unknown(*message).field_count());
    EXPECT_EQ(field->number(), Unknown(*message).field(0).number());
    EXPECT_EQ(c.undeclared, Unknown(*message).field(0).varint());
    // Re-serialising yields the input bytes, so a program built with this schema can pass on a
    // number that it does not know without losing it.
    EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
  }
}

TEST(MessageRecordTest, UndeclaredStateIsWrittenAfterKnownFields) {
  // State comes first in the input but last in the output. Known fields 1 and 108 are written in
  // number order as 08 05 and E0 06 02, then the unknown fields follow with 70 07, which is field
  // 14 holding 7. Byte equality with the input is therefore not to be expected when an undeclared
  // number precedes known fields.
  const std::string wire =
      VarintField(14, 7) + VarintField(1, 5) + VarintField(108, 2);
  pb::Message message;
  ASSERT_TRUE(message.ParseFromString(wire));
  EXPECT_EQ(pb::kMsgState_SendOk, message.state());
  EXPECT_FALSE(message.has_state());
  EXPECT_EQ("08 05 E0 06 02 70 07", Hex(message.SerializeAsString()));
}

TEST(MessageRecordTest, RevokeByAckIsTwoBits) {
  // 4128 is 4096 + 32. Code that tests this flag with a plain non-zero mask would also match a
  // message that has just one of the two bits, so both must be compared.
  EXPECT_EQ(4128, pb::kRevokeByAck);
  EXPECT_EQ(pb::kRevoke | 4096, pb::kRevokeByAck);
  const EnumDescriptor* flags = pb::MessageFlagField_descriptor();
  EXPECT_EQ(27, flags->value_count());
  // Bit 4096 has no name of its own and shows up in this test just as part of kRevokeByAck.
  // 67108864 (2^26) is a gap as well: the last flag, kKfTips, is 2^27.
  EXPECT_EQ(nullptr, flags->FindValueByNumber(4096));
  EXPECT_EQ(nullptr, flags->FindValueByNumber(67108864));
  EXPECT_EQ("kKfTips", flags->value(26)->name());
  EXPECT_EQ(134217728, flags->value(26)->number());
}

TEST(MessageRecordTest, InitialisedUnlessAQuotedItemLacksData) {
  pb::Message message = UninitialisedMessage();
  EXPECT_FALSE(message.IsInitialized());
  // The partial form is needed to get bytes out of an incomplete message. On the way in,
  // ParseFromString returns false for the same bytes, while ParsePartialFromString skips the check
  // for required fields and keeps the content.
  const std::string wire = message.SerializePartialAsString();
  pb::Message parsed;
  EXPECT_FALSE(parsed.ParseFromString(wire));
  ASSERT_TRUE(parsed.ParsePartialFromString(wire));
  EXPECT_TRUE(parsed.extra_content().HasExtension(pb::QUOTE_MESSAGE));

  // This fills the one missing value in place, through the same path that UninitialisedMessage()
  // built. Nothing else changes, so the checks that follow pass because of `data` alone.
  message.mutable_extra_content()
      ->MutableExtension(pb::QUOTE_MESSAGE)
      ->mutable_quote_text()
      ->mutable_messages(0)
      ->set_data("x");
  EXPECT_TRUE(message.IsInitialized());
  EXPECT_TRUE(parsed.ParseFromString(message.SerializeAsString()));

  // A forwarded message whose rich-message extension lacks data fails the
  // check of ExtraQuoteMessage.message as well.
  pb::ExtraQuoteMessage quote;
  *quote.mutable_message()->MutableExtension(jvk_richmessage::RICH_MESSAGE) =
      RichWithoutData();
  // This is a second route to the same requirement: the rich message hangs on the forwarded
  // message as an extension, and the initialisation check looks into extensions that are set.
  EXPECT_FALSE(quote.IsInitialized());
}

TEST(MessageRecordTest, ExtraContentExtensionAndFieldAreIndependent) {
  pb::Message message;
  // The extension and the field share a name but live in different messages: one in extra_content,
  // the other directly in pb::Message. Setting either to one value leaves the other as it was, so
  // a reader interested in both must look at both.
  message.mutable_extra_content()->SetExtension(pb::force_add_unread_cnt, true);
  EXPECT_FALSE(message.force_add_unread_cnt());
  EXPECT_FALSE(message.has_force_add_unread_cnt());
  message.set_force_add_unread_cnt(false);
  EXPECT_TRUE(message.extra_content().GetExtension(pb::force_add_unread_cnt));
}

TEST(MessageRecordTest, StringFieldsCarryAnyBytes) {
  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, and FF occurs nowhere
  // in UTF-8.
  const std::string not_utf8 = Bytes("C3 28 FF");
  // The capture is created before any field is set, so it covers the writing and the reading. Its
  // being empty at the end shows that the invalid text caused no logged complaint at any of the
  // three nesting levels.
  schema_test::ScopedProtobufLogCapture log;
  pb::Message message;
  message.set_url(not_utf8);
  message.mutable_extras()->set_sendername(not_utf8);
  pb::Conversation conversation;
  conversation.set_name(not_utf8);
  *conversation.mutable_last_message() = message;
  pb::Conversation back;
  ASSERT_TRUE(back.ParseFromString(conversation.SerializeAsString()));
  EXPECT_EQ(not_utf8, back.name());
  EXPECT_EQ(not_utf8, back.last_message().url());
  EXPECT_EQ(not_utf8, back.last_message().extras().sendername());
  EXPECT_TRUE(log.captured().empty());
}

// --- Repeated numbers of both files -------------------------------------------

// Every repeated varint field is written one key per element and also
// accepts the packed form; packed and unpacked pieces append in wire order.
TEST(RepeatedNumbersTest, WrittenUnpackedAcceptPacked) {
  // Counts the fields that reach the checks. Without the total at the end, a loop that skipped
  // everything would pass silently.
  int checked = 0;
  for (const char* file_name : {kMessageFile, kConversationFile}) {
    for (const Descriptor* type :
         schema_test::AllMessages(schema_test::File(file_name))) {
      for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        // Packable means repeated with a numeric, boolean or enumeration type. Repeated strings
        // and messages carry a length for each element and have no packed form.
        if (!field->is_repeated() || !field->is_packable())
          continue;
        SCOPED_TRACE(field->full_name());
        const bool wide = field->cpp_type() == FieldDescriptor::CPPTYPE_UINT64;
        // Reflection accessors must match the field's C++ type exactly, and a mismatch is fatal. A
        // repeated field of another kind, such as an enumeration, stops the test here and needs a
        // branch of its own in the code below.
        ASSERT_TRUE(wide ||
                    field->cpp_type() == FieldDescriptor::CPPTYPE_UINT32);
        ++checked;
        std::unique_ptr<PbMessage> message(
            MessageFactory::generated_factory()->GetPrototype(type)->New());
        // The reflection object belongs to the type, not to one instance, so it also serves the
        // second message parsed below.
        const Reflection* reflection = message->GetReflection();
        auto element = [&](const PbMessage& m, int index) -> uint64_t {
          return wide ? reflection->GetRepeatedUInt64(m, field, index)
                      : reflection->GetRepeatedUInt32(m, field, index);
        };
        for (uint32_t value : {1u, 2u}) {
          if (wide)
            reflection->AddUInt64(message.get(), field, value);
          else
            reflection->AddUInt32(message.get(), field, value);
        }
        const int n = field->number();
        // For field 1 this is 08 01 08 02; the packed form would be 0A 02 01 02.
        EXPECT_EQ(Hex(VarintField(n, 1) + VarintField(n, 2)),
                  Hex(message->SerializeAsString()));

        std::unique_ptr<PbMessage> parsed(message->New());
        // A packed run holding 1 and 2 is followed by a single keyed 3. A parser must accept both
        // forms even within one message, and the elements must come out as 1, 2, 3.
        ASSERT_TRUE(parsed->ParseFromString(LengthDelimited(n, Bytes("01 02")) +
                                            VarintField(n, 3)));
        // Asserted before the elements are read, because indexing past the size of a repeated
        // field is not allowed.
        ASSERT_EQ(3, reflection->FieldSize(*parsed, field));
        EXPECT_EQ(1u, element(*parsed, 0));
        EXPECT_EQ(2u, element(*parsed, 1));
        EXPECT_EQ(3u, element(*parsed, 2));
      }
    }
  }
  // readuins, unreaduins, quota_plx_id, device (uint32), new_room_member_list,
  // vid; the six of Extras and FinancialChatInfo, vids, id_list.
  EXPECT_EQ(14, checked);
}

// --- Payloads of the message file --------------------------------------------

TEST(MessagePayloadTest, NegativeIntegersAreTenByteVarints) {
  pb::PromotionControlInfo_PromotionItem item;
  EXPECT_EQ(0, item.clearflag());
  item.set_clearflag(-1);
  // Key 0x18 is field 3. A negative value is extended to 64 bits before it is encoded, and at
  // seven bits a byte that takes ten bytes, whatever its magnitude.
  EXPECT_EQ("18 FF FF FF FF FF FF FF FF FF 01", Hex(item.SerializeAsString()));

  pb::ExtraMakeAppointmentMsg appointment;
  appointment.set_timezone(-480);
  // Key 0x50 is field 10. The lowest seven bits of -480 are 0x20, written as A0 with the
  // continuation bit; the next seven are 0x7C, written as FC; the rest is sign extension.
  EXPECT_EQ("50 A0 FC FF FF FF FF FF FF FF 01",
            Hex(appointment.SerializeAsString()));
  pb::ExtraMakeAppointmentMsg back;
  ASSERT_TRUE(back.ParseFromString(appointment.SerializeAsString()));
  EXPECT_EQ(-480, back.timezone());
  appointment.set_timezone(0);
  // A zero that was set explicitly is present, so it is written, unlike a field that was left
  // alone.
  EXPECT_EQ("50 00", Hex(appointment.SerializeAsString()));
}

TEST(MessagePayloadTest, InvoiceTypeDefaultsToItsFirstValue) {
  pb::InvoiceMessage invoice;
  // ADD is not zero: the table of undeclared numbers above lists 0 for this field. An absent type
  // therefore reads as ADD, and callers need has_type() to see that nothing was sent.
  EXPECT_EQ(pb::InvoiceMessage::ADD, invoice.type());
  EXPECT_FALSE(invoice.has_type());
}

TEST(MessagePayloadTest, PlainIntegersTakeAnyValue) {
  pb::MailDocClearCache cache;
  // MailDocClearCache has a nested DeviceType enumeration, yet device_type itself is an unsigned
  // integer, so 99 stays in the field without any range check.
  ASSERT_TRUE(cache.ParseFromString(VarintField(1, 99)));
  EXPECT_EQ(99u, cache.device_type());
  pb::MessageMarket market;
  ASSERT_TRUE(market.ParseFromString(VarintField(1, 1234)));
  EXPECT_EQ(1234, market.msg_type());
}

TEST(MessagePayloadTest, AppointmentOrderAndUnknownFields) {
  pb::ExtraMakeAppointmentMsg appointment;
  EXPECT_FALSE(appointment.has_detail());
  // Reading an absent sub-message gives its default instance and does not create it, which is why
  // the next check still finds nothing to write. mutable_detail() below does create it.
  EXPECT_EQ(0, appointment.detail().acceptee_status_size());
  EXPECT_EQ("", appointment.SerializeAsString());

  appointment.add_accept_status()->set_id(2);
  appointment.add_accept_status()->set_id(1);
  pb::AppointmentDetail* detail = appointment.mutable_detail();
  detail->set_msgid(9);
  detail->set_create_vid(8);
  // The identifiers are deliberately out of order. Repeated elements keep the order in which they
  // were added; nothing sorts them.
  for (uint64_t vid : {3, 1, 2})
    detail->add_acceptee_status()->set_vid(vid);
  // 2A 10 opens detail (field 5) with 16 bytes: create_vid as 10 08, three 1A entries of four
  // bytes each, and msgid as 20 09. Fields go out by number, so create_vid precedes msgid though
  // it was set later. The 5A entries, field 11, are the accept statuses in added order.
  EXPECT_EQ(
      "2A 10 10 08 1A 02 08 03 1A 02 08 01 1A 02 08 02 20 09 "
      "5A 02 08 02 5A 02 08 01",
      Hex(appointment.SerializeAsString()));

  // Number 12 is higher than any other in these bytes and stands at the end, so the round trip
  // gives back exactly the same text.
  const std::string with_twelve =
      appointment.SerializeAsString() + VarintField(12, 6);
  pb::ExtraMakeAppointmentMsg back;
  ASSERT_TRUE(back.ParseFromString(with_twelve));
  EXPECT_EQ(2u, back.accept_status(0).id());
  EXPECT_EQ(1u, back.accept_status(1).id());
  EXPECT_EQ(3u, back.detail().acceptee_status(0).vid());
  EXPECT_EQ(Hex(with_twelve), Hex(back.SerializeAsString()));
}

// --- Conversation record -------------------------------------------------------

TEST(ConversationRecordTest, TypeDefaultsToInvalid) {
  pb::Conversation conversation;
  EXPECT_EQ(pb::CONVTYPE_INVALID, conversation.type());
  // The invalid marker is a large positive number. Code that treats zero as "no type" would miss
  // it, because the first value, CONVTYPE_PERSON, is what other fields of this enumeration read
  // when absent.
  EXPECT_EQ(9999999, conversation.type());
  EXPECT_FALSE(conversation.has_type());
  conversation.set_type(pb::CONVTYPE_ROOM);
  conversation.Clear();
  EXPECT_EQ(9999999, conversation.type());
  EXPECT_FALSE(conversation.has_type());
  EXPECT_EQ("", conversation.SerializeAsString());

  conversation.set_type(pb::CONVTYPE_INVALID);
  // Key 0x60 is field 12. In groups of seven bits, lowest first, 9999999 is 7F, 2C, 62, 04, and
  // the first three gain the continuation bit to become FF AC E2.
  EXPECT_EQ("60 FF AC E2 04", Hex(conversation.SerializeAsString()));

  // The same enum elsewhere states no default: it reads the first value.
  EXPECT_EQ(pb::CONVTYPE_PERSON, pb::MsgLIDList_ID().conv_type());
  EXPECT_EQ(pb::CONVTYPE_PERSON, pb::ConvTagMappingInfo().conv_type());
}

TEST(ConversationRecordTest, UndeclaredTypeIsWrittenAfterKnownFields) {
  pb::Conversation conversation;
  // Type 8 is undeclared, so it moves behind the known fields: 60 08 is read first and written
  // last. The second half repeats this with conv_type in the middle of the number range, where
  // field 3 is written ahead of the set-aside field 2.
  ASSERT_TRUE(conversation.ParseFromString(VarintField(12, 8) +
                                           VarintField(1, 5) +
                                           VarintField(14, 1)));
  EXPECT_FALSE(conversation.has_type());
  EXPECT_EQ(9999999, conversation.type());
  EXPECT_EQ("08 05 70 01 60 08", Hex(conversation.SerializeAsString()));

  pb::ConvTagMappingInfo mapping;
  const std::string tags = LengthDelimited(3, VarintField(1, 7));
  ASSERT_TRUE(mapping.ParseFromString(VarintField(2, 8) + VarintField(1, 4) +
                                      tags));
  EXPECT_FALSE(mapping.has_conv_type());
  EXPECT_EQ(Hex(VarintField(1, 4) + tags + VarintField(2, 8)),
            Hex(mapping.SerializeAsString()));
}

TEST(ConversationRecordTest, HighFieldNumbersTakeTwoByteKeys) {
  pb::ConvMember member;
  // The setters run in a different order from the field numbers; the bytes follow the numbers, so
  // ban_type (field 5) comes first. A key is number * 8 + wire type and fits one byte up to field
  // 15. Field 99 gives 792, written as 98 06.
  member.set_user_corp_id(1);
  member.set_search_extra("");
  member.set_ban_type(7);
  EXPECT_EQ("28 07 98 06 01 A2 06 00", Hex(member.SerializeAsString()));

  pb::Conversation conversation;
  conversation.set_crm_room_ticket("");
  conversation.set_update_member(true);
  conversation.set_forward_leave_msg("");
  conversation.set_notified(true);
  conversation.set_search_time(2);
  conversation.set_auto_mark_read(true);
  // The empty strings were set, so they are present and appear as a key with length 0, for
  // instance B2 06 00 for field 102. Their presence survives the merge and the parse below.
  EXPECT_EQ("80 01 01 88 01 02 A8 06 01 B2 06 00 B8 06 01 C2 06 00",
            Hex(conversation.SerializeAsString()));
  pb::Conversation copy;
  copy.MergeFrom(conversation);
  EXPECT_EQ(conversation.SerializeAsString(), copy.SerializeAsString());
  pb::Conversation parsed;
  ASSERT_TRUE(parsed.ParseFromString(conversation.SerializeAsString()));
  EXPECT_EQ(2u, parsed.search_time());
  EXPECT_TRUE(parsed.has_crm_room_ticket());
}

TEST(ConversationRecordTest, MemberListsShareFieldFive) {
  pb::ConversationMemberList members;
  members.add_member_list()->set_user_remote_id(11);
  members.add_member_list()->set_user_remote_id(12);
  pb::Conversation as_conversation;
  // Both types keep their members in field 5 with the same element type, so the bytes of one can
  // be read as the other. Renumbering the field in one of them would break this exchange without
  // any compile error.
  ASSERT_TRUE(as_conversation.ParseFromString(members.SerializeAsString()));
  ASSERT_EQ(2, as_conversation.member_list_size());
  EXPECT_EQ(12u, as_conversation.member_list(1).user_remote_id());
  EXPECT_EQ(0, Unknown(as_conversation).field_count());

  // The name is field 3 of Conversation, which the member list does not declare. It lands in the
  // unknown fields there and does not disturb the members.
  as_conversation.set_name("n");
  pb::ConversationMemberList back;
  ASSERT_TRUE(back.ParseFromString(as_conversation.SerializeAsString()));
  EXPECT_EQ(2, back.member_list_size());
  ASSERT_EQ(1, Unknown(back).field_count());
  EXPECT_EQ(3, Unknown(back).field(0).number());
}

TEST(ConversationRecordTest, VidListAndTagIdListBytes) {
  pb::VidList vids;
  vids.add_vids(1);
  vids.add_vids(2);
  EXPECT_EQ("08 01 08 02", Hex(vids.SerializeAsString()));
  pb::VidList packed;
  // 0A is field 1 with a length, so this is the packed form. Reading it and writing it again
  // normalises it to one key per element, so the bytes change while the values do not.
  ASSERT_TRUE(packed.ParseFromString(Bytes("0A 02 01 02")));
  EXPECT_EQ(vids.SerializeAsString(), packed.SerializeAsString());

  pb::ConvTagIdList tags;
  ASSERT_TRUE(tags.ParseFromString(Bytes("0A 03 01 02 03")));
  EXPECT_EQ("08 01 08 02 08 03", Hex(tags.SerializeAsString()));
}

TEST(ConversationRecordTest, UninitialisedLastMessageTravelsUp) {
  pb::ConversationList list;
  // The list owns the added conversation; the pointer stays usable while the list is neither
  // cleared nor destroyed.
  pb::Conversation* conversation = list.add_conv_list();
  conversation->set_id(1);
  EXPECT_TRUE(list.IsInitialized());
  *conversation->mutable_last_message() = UninitialisedMessage();
  // The conversation and the list have no required field of their own. One quoted item without
  // `data` is enough to make a strict parse of the entire list return false, so one bad entry
  // affects all the others in it.
  EXPECT_FALSE(conversation->IsInitialized());
  EXPECT_FALSE(list.IsInitialized());
  pb::ConversationList parsed;
  EXPECT_FALSE(parsed.ParseFromString(list.SerializePartialAsString()));
  EXPECT_TRUE(parsed.ParsePartialFromString(list.SerializePartialAsString()));
}

// --- Conversation extras ---------------------------------------------------------

TEST(ConversationExtrasTest, TrueDefaults) {
  // Both flags read true when absent, so code must not take a true value as proof that the sender
  // set it.
  pb::Extras extras;
  EXPECT_TRUE(extras.first_enter_conv());
  EXPECT_TRUE(extras.searchable());
  EXPECT_FALSE(extras.has_first_enter_conv());
  EXPECT_FALSE(extras.has_searchable());
  EXPECT_EQ("", extras.SerializeAsString());
  EXPECT_EQ(pb::Extras::EXIT_KICKOUT, extras.exit_type());
  EXPECT_EQ(pb::Extras::INPUT_TEXT, extras.input_type());

  extras.set_first_enter_conv(false);
  // Key C0 01 is field 24. The false has to go on the wire, because a reader that finds no field
  // would fall back to true.
  EXPECT_EQ("C0 01 00", Hex(extras.SerializeAsString()));
  // Removes the first flag so that the next bytes show field 28 alone.
  extras.clear_first_enter_conv();
  extras.set_searchable(false);
  EXPECT_EQ("E0 01 00", Hex(extras.SerializeAsString()));
  extras.set_first_enter_conv(false);
  extras.Clear();
  EXPECT_TRUE(extras.first_enter_conv());
  EXPECT_TRUE(extras.searchable());

  pb::Extras parsed;
  ASSERT_TRUE(parsed.ParseFromString(Bytes("C0 01 00")));
  EXPECT_FALSE(parsed.first_enter_conv());
  EXPECT_TRUE(parsed.searchable());
}

TEST(ConversationExtrasTest, HeadPhotoModeDefaultsToMinusOne) {
  pb::CustomInfo info;
  EXPECT_EQ(-1, info.head_photo_mode());
  EXPECT_FALSE(info.has_head_photo_mode());
  info.set_head_photo_mode(-1);
  // The default -1 is written once it has been set, and like other negative integers it takes ten
  // bytes.
  EXPECT_EQ("28 FF FF FF FF FF FF FF FF FF 01", Hex(info.SerializeAsString()));
  info.Clear();
  EXPECT_EQ(-1, info.head_photo_mode());

  // A varint wider than 32 bits keeps its low 32 bits.
  pb::MeetingBarItem item;
  // The value is 2^32 + 5. The bits above the lowest 32 are dropped without a parse error, leaving
  // 5.
  ASSERT_TRUE(item.ParseFromString(VarintField(3, 0x100000005ull)));
  EXPECT_EQ(5, item.voicetype());
}

TEST(ConversationExtrasTest, StarContactsListKeys) {
  pb::Extras extras;
  extras.add_unread_star_contacts_remote_id(5);
  extras.add_unread_star_contacts_remote_id(6);
  // Field 20 needs a two-byte key, A0 01, and the unpacked form repeats that key before each
  // element.
  EXPECT_EQ("A0 01 05 A0 01 06", Hex(extras.SerializeAsString()));
}

TEST(ConversationExtrasTest, InitialisationLooksAtNoticeDraftAndDelayed) {
  // Built from the inside out: the incomplete rich message is field 1 of the notice, which is
  // field 29 of Extras.
  const std::string notice_without_data = LengthDelimited(
      29, LengthDelimited(1, RichWithoutData().SerializePartialAsString()));
  pb::Extras extras;
  EXPECT_FALSE(extras.ParseFromString(notice_without_data));
  ASSERT_TRUE(extras.ParsePartialFromString(notice_without_data));
  EXPECT_TRUE(extras.has_notice());
  // Each cause is removed before the next is added, so every failed check below can be put down to
  // a single field: first the notice, then the draft, then the delayed messages.
  extras.clear_notice();
  EXPECT_TRUE(extras.IsInitialized());

  *extras.mutable_draft()->mutable_message() = UninitialisedMessage();
  EXPECT_FALSE(extras.IsInitialized());
  extras.clear_draft();
  *extras.add_delayed_messages() = UninitialisedMessage();
  EXPECT_FALSE(extras.IsInitialized());
  extras.clear_delayed_messages();

  // Never examined: no required field below them.
  extras.mutable_recent_app_msgs()->add_items()->mutable_appmsg();
  extras.mutable_meeting_bar_item()->set_voiptype(-1);
  EXPECT_TRUE(extras.IsInitialized());

  pb::Conversation conversation;
  *conversation.mutable_extras() = extras;
  EXPECT_TRUE(conversation.IsInitialized());
  // mutable_notice() and mutable_content() create the missing levels on the way. The conversation
  // was complete one line earlier, so the notice alone makes it fail.
  conversation.mutable_extras()->mutable_notice()->mutable_content()->CopyFrom(
      RichWithoutData());
  EXPECT_FALSE(conversation.IsInitialized());
}

TEST(ConversationExtrasTest, UnusedNumbersAreKept) {
  // Extras declares neither 6 nor 23. Merging carries unknown fields along, so copying a record
  // written with a different schema does not drop them.
  const std::string wire = VarintField(6, 1) + VarintField(23, 2);
  pb::Extras extras;
  ASSERT_TRUE(extras.ParseFromString(wire));
  EXPECT_EQ(2, Unknown(extras).field_count());
  pb::Extras merged;
  merged.MergeFrom(extras);
  EXPECT_EQ(Hex(wire), Hex(merged.SerializeAsString()));

  pb::Draft draft;
  ASSERT_TRUE(draft.ParseFromString(VarintField(1, 3)));
  EXPECT_EQ(1, Unknown(draft).field_count());
}

// --- Side records -----------------------------------------------------------------

TEST(ConversationSideRecordTest, CdnDataKeysInNumberOrder) {
  pb::CDNDataInfo info;
  // Set in reverse number order and written in ascending order. The last group, 8A 02 01 74, is
  // field 33 with the text "t", although file_type was set first.
  info.set_file_type("t");
  info.set_play_time(1);
  info.set_thumb_aeskey("");
  info.set_thumbmd5("");
  info.set_file_name("");
  EXPECT_EQ("6A 00 F2 01 00 F8 01 01 82 02 00 8A 02 01 74",
            Hex(info.SerializeAsString()));
}

TEST(ConversationSideRecordTest, CheckTypeTakesAnyNumber) {
  // The request has a nested E_GET_TYPE enumeration, but check_type is an unsigned integer and
  // takes numbers without checking them. A zero read from the wire still counts as present.
  for (uint32_t check : {0u, 4u}) {
    pb::CheckTransHcvRoomEntranceReq request;
    ASSERT_TRUE(request.ParseFromString(VarintField(1, check)));
    EXPECT_TRUE(request.has_check_type());
    EXPECT_EQ(check, request.check_type());
  }
}

TEST(ConversationSideRecordTest, FileLevelEnumChecks) {
  for (int i = -1; i <= 50; ++i) {
    // The loop covers the gap from 26 to 47 as well as both ends, so a number declared there later
    // shows up as a failure here.
    const bool declared = (i >= 1 && i <= 25) || i == 48 || i == 49;
    EXPECT_EQ(declared, pb::FeedBack_Type_IsValid(i)) << i;
  }
  EXPECT_TRUE(pb::SystemChatType_IsValid(0));
  EXPECT_FALSE(pb::SystemChatType_IsValid(1));
  EXPECT_EQ(1, pb::SystemChatType_descriptor()->value_count());
  // This enumeration has no zero, so a zeroed integer is not a valid value of it and must be
  // checked before it is cast.
  EXPECT_FALSE(pb::FinancailChatType_IsValid(0));
  EXPECT_TRUE(pb::E_TRANS_ROOM_SCENE_IsValid(3));
}

TEST(ConversationSideRecordTest, OrbappListsParseTheirElements) {
  pb::OrbappsList list;
  list.add_orb_apps()->set_appid("wx1");
  list.add_orb_apps()->set_username("u");
  // The two elements each fill a different field, and neither needs the other: no element field is
  // required, so a partly filled entry still passes.
  EXPECT_TRUE(list.IsInitialized());
  pb::OrbappsList back;
  ASSERT_TRUE(back.ParseFromString(list.SerializeAsString()));
  ASSERT_EQ(2, back.orb_apps_size());
  EXPECT_EQ("wx1", back.orb_apps(0).appid());
  back.Clear();
  EXPECT_EQ(0, back.orb_apps_size());
}

}  // namespace
