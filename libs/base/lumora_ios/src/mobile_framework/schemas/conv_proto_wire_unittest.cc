// Wire behaviour of the conversation protocol schema: the exact bytes that
// peers expect, the declared defaults with their presence, the device type
// of a chat request (the one enumeration-typed field), requests that read
// the same bytes differently, records that share their bytes with another
// record, unknown numbers and wire types, merging, and string fields that
// carry any bytes.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "conversation/protocol/conv_proto.pb.h"
#include "model/proto/qdx_conversation.pb.h"
#include "protocol/protobuf_src/common.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

// The tests sit in the schema's namespace so the tables name its records
// plainly.
namespace conv_proto {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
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

// -1 as a 64-bit varint after |tag|: the ten bytes FF .. FF 01.
std::string MinusOne(const std::string& tag) {
  return tag + " FF FF FF FF FF FF FF FF FF 01";
}

std::unique_ptr<PbMessage> NewMessage(const Descriptor* type) {
  return std::unique_ptr<PbMessage>(
      MessageFactory::generated_factory()->GetPrototype(type)->New());
}

const UnknownFieldSet& Unknown(const PbMessage& message) {
  return message.GetReflection()->GetUnknownFields(message);
}

// --- Exact bytes -------------------------------------------------------------

struct Golden {
  const char* name;
  std::function<std::unique_ptr<PbMessage>()> build;
  std::string hex;
};

template <typename T>
std::function<std::unique_ptr<PbMessage>()> Build(
    std::function<void(T*)> fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    fill(message.get());
    return std::unique_ptr<PbMessage>(std::move(message));
  };
}

void PrintTo(const Golden& golden, std::ostream* os) {
  *os << golden.name;
}

class ConvGoldenBytesTest : public testing::TestWithParam<Golden> {};

// Written exactly so, and read back into the same presence.
TEST_P(ConvGoldenBytesTest, SerialisesAndReadsBackExactly) {
  std::unique_ptr<PbMessage> message = GetParam().build();
  const std::string expected = Bytes(GetParam().hex);
  EXPECT_EQ(Hex(expected), Hex(message->SerializeAsString()));

  std::unique_ptr<PbMessage> parsed(message->New());
  ASSERT_TRUE(parsed->ParseFromString(expected));
  EXPECT_EQ(Hex(expected), Hex(parsed->SerializeAsString()));
  EXPECT_EQ(0, Unknown(*parsed).field_count());
}

const Golden kGolden[] = {
    // Rooms.
    {"RoomAdminVidZeroIsWritten",
     Build<RoomAdmin>([](auto* m) { m->set_vid(0); }), "08 00"},
    {"AntiSpamRulesUnpacked", Build<RoomInfo>([](auto* m) {
       m->add_anti_spam_rules(1);
       m->add_anti_spam_rules(300);
     }),
     "C0 01 01 C0 01 AC 02"},
    {"RoomInfoTwoByteTags", Build<RoomInfo>([](auto* m) {
       m->add_anti_spam_rules(1);
       m->mutable_room_tools();
       m->set_new_flag(1);
       m->set_is_qdxhcv_room_admin(true);
       m->set_ex_owner(1);
       m->set_personroomimage("");
       m->set_person_room_type(1);
       m->mutable_room_info();
     }),
     "82 01 00 88 01 01 92 01 00 A0 01 01 A8 01 01 B0 01 01 BA 01 00 C0 01 01"},
    {"RoomInfoErrorCodeMinusOne",
     Build<GetRoomInfoRsp>([](auto* m) { m->set_error_code(-1); }),
     MinusOne("08")},
    {"GetRoomInfoReqIdsAndTickets", Build<GetRoomInfoReq>([](auto* m) {
       getroomdata* data = m->add_datalist();
       data->set_roomid(2);
       data->set_ticket("t");
       m->add_roomid(1);
     }),
     "10 01 22 05 08 02 12 01 74"},
    {"SetRoomReqTwoByteTags", Build<SetRoomReq>([](auto* m) {
       m->add_anti_spam_rules(1);
       m->mutable_room_tools();
       m->add_admins();
       m->set_from_group_room_id(1);
     }),
     "80 01 01 A2 01 00 FA 01 00 88 02 01"},
    {"ModifyMemberHistoryMsg",
     Build<ModifyMemberReq>([](auto* m) { m->set_history_msg(""); }),
     "82 01 00"},
    // Conversation settings and unread counts.
    {"SidsMinusOneIsWritten",
     Build<sids>([](auto* m) { m->set_remain_shield_time(-1); }),
     MinusOne("18")},
    {"SetSessionReqEmptyEntry",
     Build<SetSessionReq>([](auto* m) { m->add_sessioninfos(); }), "3A 00"},
    {"SetSessionRspEmptyEntry",
     Build<SetSessionRsp>([](auto* m) { m->add_list(); }), "1A 00"},
    {"UnreadCountZeroIsWritten",
     Build<SetUnreadCountReq>([](auto* m) { m->set_unreadcount(0); }), "08 00"},
    {"ReportUnreadCntErrorMinusOne",
     Build<ReportUnreadCntRsp>([](auto* m) { m->set_error_code(-1); }),
     MinusOne("08")},
    // Message record and sending.
    {"MsgdataTwoByteTags", Build<msgdata2>([](auto* m) {
       m->add_unreaduins(5);
       m->set_sendername("");
       m->set_innerkf_vid(1);
     }),
     "82 01 00 88 01 05 B0 01 01"},
    {"MsgdataNegativeFlag", Build<msgdata2>([](auto* m) { m->set_flag(-1); }),
     MinusOne("68")},
    {"ChatReqKefuManager",
     Build<ChatReq>([](auto* m) { m->set_is_kefu_manager(true); }), "A8 01 01"},
    {"ChatReqDeviceType", Build<ChatReq>([](auto* m) {
       m->set_devinfo(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
     }),
     "50 82 80 04"},
    {"ChatRspEmptyMessage", Build<ChatRsp>([](auto* m) { m->mutable_msg(); }),
     "2A 00"},
    {"ChatResponseEmptyParts", Build<ChatResponse>([](auto* m) {
       m->mutable_data();
       m->mutable_result();
     }),
     "0A 00 12 00"},
    // Sync, history and list.
    {"SyncLimitFiftyIsWritten",
     Build<SyncAllDataReq2>([](auto* m) { m->set_limit(50); }), "10 32"},
    {"NoMoreDataFalseIsWritten",
     Build<SyncAllDataRsp2>([](auto* m) { m->set_has_no_more_data(false); }),
     "28 00"},
    {"LargestBeginSeq", Build<GetSessionListReq2>([](auto* m) {
       m->set_beginseq(std::numeric_limits<uint64_t>::max());
     }),
     "10 FF FF FF FF FF FF FF FF FF 01"},
    {"PickMessageIds", Build<PickMessageReq>([](auto* m) {
       m->add_messageids(1);
       m->add_messageids(2);
     }),
     "08 01 08 02"},
    {"SessionListDevinfo", Build<GetSessionListRsp2>([](auto* m) {
       m->add_devinfo(1);
       m->add_devinfo(2);
     }),
     "28 01 28 02"},
    {"SessionDataEmptyMessage",
     Build<sessiondata2>([](auto* m) { m->mutable_msg(); }), "2A 00"},
    // Message operations.
    {"OperateMsgIds", Build<OperateMsgReq>([](auto* m) {
       m->add_msgids(1);
       m->add_msgids(2);
     }),
     "08 01 08 02"},
    {"OperateMsg2WideId",
     Build<OperateMsgReq2>([](auto* m) { m->set_msgids(4294967296ull); }),
     "08 80 80 80 80 10"},
    {"OperateMsg2AscendingOrder", Build<OperateMsgReq2>([](auto* m) {
       m->set_roomid(4);
       m->set_cmd("c");
       m->set_msgids(1);
     }),
     "08 01 12 01 63 20 04"},
    {"GetMessageEmptyRecord",
     Build<GetMessageRsp2>([](auto* m) { m->mutable_data(); }), "0A 00"},
    {"OpMsgEmptyElements", Build<OpMsgReq>([](auto* m) {
       m->add_kefumsglist();
       m->add_msgs();
     }),
     "12 00 1A 00"},
    // Invoices and images.
    {"AddImageFalseDefaultsAreWritten", Build<AddImageReq>([](auto* m) {
       m->set_is_corp_logo(false);
       m->set_never_expire(false);
     }),
     "28 00 30 00"},
    {"AddImageResponseEmptyParts", Build<AddImageResponse>([](auto* m) {
       m->mutable_data();
       m->mutable_result();
     }),
     "0A 00 12 00"},
    {"AddImageRspErrorMinusOne",
     Build<AddImageRsp>([](auto* m) { m->set_error_code(-1); }),
     MinusOne("08")},
    {"InvoiceEmptyDataItems", Build<OperateInvoiceRsp>([](auto* m) {
       m->add_data("");
       m->add_data("");
     }),
     "1A 00 1A 00"},
    // Tags: the two pairs of replies put the same content in other orders.
    {"TagIds", Build<SessionInfo>([](auto* m) {
       m->add_tagids(1);
       m->add_tagids(2);
     }),
     "18 01 18 02"},
    {"ModSessionTagRspOrder", Build<ModSessionTagRsp>([](auto* m) {
       m->set_synckey(2);
       m->add_tag();
       m->set_global_ver(1);
     }),
     "08 01 12 00 18 02"},
    {"GetSessionTagListRspOrder", Build<GetSessionTagListRsp>([](auto* m) {
       m->set_synckey(2);
       m->set_global_ver(1);
       m->add_tags();
     }),
     "0A 00 10 01 18 02"},
    {"ModSessionInTagRspOrder", Build<ModSessionInTagRsp>([](auto* m) {
       m->add_sessioninfos();
       m->set_synckey(2);
       m->set_global_ver(1);
     }),
     "08 01 10 02 1A 00"},
    {"GetSessionInTagRspOrder", Build<GetSessionInTagRsp>([](auto* m) {
       m->set_synckey(2);
       m->add_sessioninfos();
     }),
     "0A 00 10 02"},
    // Receipts, documents, top message.
    {"ReceiptListsAndControlFlag",
     Build<BatchSetSingleConversationReq>([](auto* m) {
       m->set_send_control_msg(false);
       m->add_change_timestamp_list(3);
       m->add_vidlist(1);
     }),
     "08 01 18 03 20 00"},
    {"CwEmptyInfoIsPresent",
     Build<GetCwKeyReq>([](auto* m) { m->mutable_info(); }), "0A 00"},
    {"PublishCwEmptyElementsKeepTheirPlace", Build<PublishCwReq>([](auto* m) {
       m->add_picurl("");
       m->add_picurl("p");
       m->add_content("");
     }),
     "32 00 32 01 70 4A 00"},
    {"TopMessageTypeZeroIsWritten",
     Build<SetRoomTopMsgReq>([](auto* m) { m->set_type(0); }), "18 00"},
    {"TopMessageCancelList",
     Build<GetRoomTopMsgRsp>([](auto* m) { m->add_cancel_vidlist(1); }),
     "20 01"},
    // Lookups.
    {"FinancialBoolsAndLists", Build<GetFinancailChatInfoRsp>([](auto* m) {
       m->add_disagree_vids(2);
       m->set_b_default_agree(true);
       m->set_b_open_chat_archive(false);
       m->add_agree_vids(1);
       m->set_isfinancial(true);
     }),
     "08 01 28 01 30 00 40 01 48 02"},
    {"MediaIdsKeepEmptyEntries", Build<GetCDNDataInfoReq>([](auto* m) {
       m->add_mediaid("");
       m->add_mediaid("a");
     }),
     "0A 00 0A 01 61"},
    {"CdnListEmptyEntry",
     Build<GetCDNDataInfoRsp>([](auto* m) { m->add_list(); }), "0A 00"},
    {"CheckRoomNegativeStatus",
     Build<CheckVidInQdxHCVRoomRsp>([](auto* m) { m->set_status(-2); }),
     "08 FE FF FF FF FF FF FF FF FF 01"},
    {"ChirraJoinedEmptyEntries",
     Build<GetRoomInfoMyChirraJoinedRsp>([](auto* m) {
       m->add_friend_list();
       m->add_infos();
     }),
     "0A 00 12 00"},
    {"TransferRoomIds",
     Build<TransferOutRoomWithMyChirraToLumoraReq>([](auto* m) {
       m->add_roomids(1);
       m->add_roomids(2);
     }),
     "08 01 08 02"},
    {"DocConversationIds", Build<GetDocConversationInfoReq>([](auto* m) {
       m->add_id(1);
       m->add_id(300);
     }),
     "08 01 08 AC 02"},
    {"DocConversationItemOrder", Build<GetDocConversationInfoItem>([](auto* m) {
       m->set_url("u");
       m->set_name("n");
       m->set_id(1);
     }),
     "08 01 12 01 6E 1A 01 75"},
    {"MiniProgramEmptyAppId",
     Build<HcvaIdInfo>([](auto* m) { m->set_appid(""); }), "0A 00"},
    {"MiniProgramInfoOrder", Build<HcvaBasicInfo>([](auto* m) {
       m->set_verify_info("v");
       m->set_appid("a");
     }),
     "0A 01 61 32 01 76"},
    {"MiniProgramBatchEmptyEntry",
     Build<BatchGetHcvaBasicInfoRsp>([](auto* m) { m->add_items(); }), "0A 00"},
};

std::string GoldenName(const testing::TestParamInfo<Golden>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Schemas,
                         ConvGoldenBytesTest,
                         testing::ValuesIn(kGolden),
                         GoldenName);

// --- Declared defaults -------------------------------------------------------

TEST(ConvDefaultsTest, SyncLimitIsFifty) {
  SyncAllDataReq2 request;
  EXPECT_EQ(50u, request.limit());
  EXPECT_FALSE(request.has_limit());
  EXPECT_EQ("", request.SerializeAsString());
  request.set_limit(10000);
  request.Clear();
  EXPECT_EQ(50u, request.limit());
  EXPECT_FALSE(request.has_limit());

  // A peer's own limit, also 0, replaces the default; absent it stays 50.
  ASSERT_TRUE(request.ParseFromString(Bytes("10 00")));
  EXPECT_TRUE(request.has_limit());
  EXPECT_EQ(0u, request.limit());
  ASSERT_TRUE(request.ParseFromString(Bytes("08 05")));
  EXPECT_EQ(50u, request.limit());

  // The history request's limit of the same name has no default.
  EXPECT_EQ(0u, GetHistoryReq2().limit());
}

TEST(ConvDefaultsTest, NoMoreDataIsTrue) {
  SyncAllDataRsp2 reply;
  EXPECT_TRUE(reply.has_no_more_data());
  EXPECT_FALSE(reply.has_has_no_more_data());
  ASSERT_TRUE(reply.ParseFromString(Bytes("28 00")));
  EXPECT_FALSE(reply.has_no_more_data());
  EXPECT_TRUE(reply.has_has_no_more_data());
  reply.Clear();
  EXPECT_TRUE(reply.has_no_more_data());
  EXPECT_FALSE(reply.has_has_no_more_data());
  EXPECT_EQ("", reply.SerializeAsString());

  // Any non-zero varint reads true.
  ASSERT_TRUE(reply.ParseFromString(Bytes("28 02")));
  EXPECT_TRUE(reply.has_no_more_data());
  EXPECT_EQ("28 01", Hex(reply.SerializeAsString()));
}

TEST(ConvDefaultsTest, ShieldTimeIsMinusOneInEntriesOnly) {
  sids entry;
  EXPECT_EQ(-1, entry.remain_shield_time());
  EXPECT_FALSE(entry.has_remain_shield_time());
  EXPECT_EQ(0u, entry.messagetype());
  EXPECT_EQ(0u, entry.id());
  EXPECT_EQ(0u, entry.fw_id());
  entry.set_remain_shield_time(30);
  entry.Clear();
  EXPECT_EQ(-1, entry.remain_shield_time());

  // An entry read from an empty body, inside a list, holds -1 too.
  SetSessionRsp reply;
  ASSERT_TRUE(reply.ParseFromString(Bytes("1A 00 1A 02 18 05")));
  ASSERT_EQ(2, reply.list_size());
  EXPECT_EQ(-1, reply.list(0).remain_shield_time());
  EXPECT_EQ(5, reply.list(1).remain_shield_time());
  GetSessionListRsp2 sessions;
  ASSERT_TRUE(sessions.ParseFromString(Bytes("1A 00 22 00 42 00")));
  EXPECT_EQ(-1, sessions.toplist(0).remain_shield_time());
  EXPECT_EQ(-1, sessions.shieldlist(0).remain_shield_time());
  EXPECT_EQ(-1, sessions.collectlist(0).remain_shield_time());

  // The request's field of the same name has no default.
  SetSessionReq request;
  EXPECT_EQ(0, request.remain_shield_time());
  request.set_remain_shield_time(-7);
  SetSessionReq back;
  ASSERT_TRUE(back.ParseFromString(request.SerializeAsString()));
  EXPECT_EQ(-7, back.remain_shield_time());
  EXPECT_EQ(11u, request.ByteSizeLong());
}

TEST(ConvDefaultsTest, ImageFlagsDefaultToFalse) {
  AddImageReq request;
  EXPECT_FALSE(request.never_expire());
  EXPECT_FALSE(request.is_corp_logo());
  EXPECT_FALSE(request.has_never_expire());
  EXPECT_FALSE(request.has_is_corp_logo());
  AddImageReq back;
  ASSERT_TRUE(back.ParseFromString(Bytes("28 00")));
  EXPECT_TRUE(back.has_never_expire());
  EXPECT_FALSE(back.has_is_corp_logo());
}

// --- Large numbers -----------------------------------------------------------

TEST(ConvNumbersTest, LargestBeginSeqIsATenByteVarint) {
  GetSessionListReq2 request;
  request.set_beginseq(std::numeric_limits<uint64_t>::max());
  const std::string wire = request.SerializeAsString();
  ASSERT_EQ(11u, wire.size());
  EXPECT_EQ(0x10, wire[0]);
  EXPECT_EQ(Varint(std::numeric_limits<uint64_t>::max()), wire.substr(1));
  GetSessionListReq2 back;
  ASSERT_TRUE(back.ParseFromString(wire));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), back.beginseq());

  // The same width carries a full sequence number and sync key.
  msgdata2 record;
  record.set_seq(std::numeric_limits<uint64_t>::max());
  GetSessionListRsp2 reply;
  reply.set_sync_key(std::numeric_limits<uint64_t>::max());
  msgdata2 record_back;
  ASSERT_TRUE(record_back.ParseFromString(record.SerializeAsString()));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), record_back.seq());
  EXPECT_EQ(11u, reply.ByteSizeLong());
}

TEST(ConvNumbersTest, TruncatedRecordDoesNotParse) {
  msgdata2 record;
  EXPECT_FALSE(record.ParseFromString(Bytes("10 FF")));     // varint cut short
  EXPECT_FALSE(record.ParseFromString(Bytes("42 05 61")));  // bytes cut short
  ASSERT_TRUE(record.ParseFromString(Bytes("08 01")));
  EXPECT_FALSE(record.has_seq());
  EXPECT_EQ(0u, record.seq());
}

// --- Device type of a chat request -------------------------------------------

TEST(ConvDeviceTypeTest, DeclaredValuesAreStored) {
  const uint64_t kMembers[] = {0,      65537,  65538,  131073,
                               131074, 131075, 262145, 327681};
  for (uint64_t value : kMembers) {
    SCOPED_TRACE(value);
    ChatReq request;
    const std::string wire = VarintField(10, value);
    ASSERT_TRUE(request.ParseFromString(wire));
    EXPECT_TRUE(request.has_devinfo());
    EXPECT_EQ(static_cast<int>(value), request.devinfo());
    EXPECT_EQ(0, Unknown(request).field_count());
    EXPECT_EQ(Hex(wire), Hex(request.SerializeAsString()));
  }
}

// An undeclared device type leaves the field as it was and is kept under
// number 10 among the unknown fields, written after the known fields.
TEST(ConvDeviceTypeTest, UndeclaredValueStaysUnknown) {
  const uint64_t kUndeclared[] = {1, 3, 65539, 196609,
                                  std::numeric_limits<uint64_t>::max()};
  for (uint64_t value : kUndeclared) {
    SCOPED_TRACE(value);
    ChatReq request;
    ASSERT_TRUE(
        request.ParseFromString(VarintField(10, value) + VarintField(1, 7)));
    EXPECT_FALSE(request.has_devinfo());
    EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_INVALID, request.devinfo());
    ASSERT_EQ(1, Unknown(request).field_count());
    EXPECT_EQ(10, Unknown(request).field(0).number());
    EXPECT_EQ(value, Unknown(request).field(0).varint());
    EXPECT_EQ(Hex(VarintField(1, 7) + VarintField(10, value)),
              Hex(request.SerializeAsString()));

    // Merged into a request that holds a device type, it keeps that type.
    ChatReq held;
    held.set_devinfo(CPlx_Jvk::CliInfo::DEVTYPE_MAC);
    ASSERT_TRUE(held.MergeFromString(VarintField(10, value)));
    EXPECT_TRUE(held.has_devinfo());
    EXPECT_EQ(CPlx_Jvk::CliInfo::DEVTYPE_MAC, held.devinfo());
    EXPECT_EQ(Hex(VarintField(10, 65538) + VarintField(10, value)),
              Hex(held.SerializeAsString()));
  }

  // The record's devinfo is a plain number and keeps any value.
  msgdata2 record;
  ASSERT_TRUE(record.ParseFromString(VarintField(14, 65539)));
  EXPECT_EQ(65539u, record.devinfo());
  EXPECT_EQ(0, Unknown(record).field_count());
}

// --- Twin requests -----------------------------------------------------------

// OperateMsgReq and OperateMsgReq2 share numbers and names, but the first
// holds a list of 32-bit ids and the second one 64-bit id.
TEST(ConvTwinRequestTest, OperateMsgFormsReadTheSameBytesDifferently) {
  struct Case {
    const char* wire;
    std::vector<uint64_t> list;  // as OperateMsgReq reads it
    uint64_t single;             // as OperateMsgReq2 reads it
    bool single_present;
    int single_unknown;  // unknown fields of OperateMsgReq2
  };
  const Case kCases[] = {
      // The later value replaces the earlier in the single id.
      {"08 01 08 02", {1, 2}, 2, true, 0},
      // Packed form: a list to one, a length-delimited unknown to the other.
      {"0A 02 01 02", {1, 2}, 0, false, 1},
      {"08 01 0A 02 02 03 08 04", {1, 2, 3, 4}, 4, true, 1},
      // A 33-bit id: cut to its low 32 bits in the list, whole in the single.
      {"08 80 80 80 80 10", {0}, 4294967296ull, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wire);
    const std::string wire = Bytes(c.wire);
    OperateMsgReq list_form;
    ASSERT_TRUE(list_form.ParseFromString(wire));
    std::vector<uint64_t> list;  // wide, so a wide element would show
    for (int i = 0; i < list_form.msgids_size(); ++i)
      list.push_back(list_form.msgids(i));
    EXPECT_EQ(c.list, list);
    EXPECT_EQ(0, Unknown(list_form).field_count());

    OperateMsgReq2 single_form;
    ASSERT_TRUE(single_form.ParseFromString(wire));
    EXPECT_EQ(c.single_present, single_form.has_msgids());
    EXPECT_EQ(c.single, single_form.msgids());
    EXPECT_EQ(c.single_unknown, Unknown(single_form).field_count());
  }

  // GetMessageReq2 reads like the single form.
  GetMessageReq2 fetch;
  ASSERT_TRUE(fetch.ParseFromString(Bytes("0A 00 08 05")));
  EXPECT_EQ(5u, fetch.msgids());
  EXPECT_EQ("08 05 0A 00", Hex(fetch.SerializeAsString()));
}

// The tag replies of a change and of a fetch hold the same content under
// other numbers: read as each other, only `synckey` lands in its field.
TEST(ConvTwinRequestTest, TagRepliesAreNotInterchangeable) {
  struct Case {
    std::function<std::unique_ptr<PbMessage>()> build;
    const Descriptor* read_as;
  };
  const Case kCases[] = {
      {Build<ModSessionTagRsp>([](auto* m) {
         m->set_global_ver(1);
         m->add_tag()->set_tagid(3);
         m->set_synckey(2);
       }),
       GetSessionTagListRsp::descriptor()},
      {Build<GetSessionTagListRsp>([](auto* m) {
         m->add_tags()->set_tagid(3);
         m->set_global_ver(1);
         m->set_synckey(2);
       }),
       ModSessionTagRsp::descriptor()},
      {Build<ModSessionInTagRsp>([](auto* m) {
         m->set_global_ver(1);
         m->set_synckey(2);
         m->add_sessioninfos()->set_sessionid(3);
       }),
       GetSessionInTagRsp::descriptor()},
      {Build<GetSessionInTagRsp>([](auto* m) {
         m->add_sessioninfos()->set_sessionid(3);
         m->set_synckey(2);
       }),
       ModSessionInTagRsp::descriptor()},
  };
  for (const Case& c : kCases) {
    std::unique_ptr<PbMessage> source = c.build();
    SCOPED_TRACE(source->GetDescriptor()->name());
    const std::string wire = source->SerializeAsString();
    std::unique_ptr<PbMessage> other = NewMessage(c.read_as);
    ASSERT_TRUE(other->ParseFromString(wire));
    const Reflection* reflection = other->GetReflection();
    std::vector<const FieldDescriptor*> set;
    reflection->ListFields(*other, &set);
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ("synckey", set[0]->name());
    EXPECT_EQ(2u, reflection->GetUInt64(*other, set[0]));
    EXPECT_EQ(source->GetDescriptor()->field_count() - 1,
              Unknown(*other).field_count());
  }
}

// --- Records that share their bytes ------------------------------------------

// Fills every field of |message| (two elements per list, nested records
// filled as well) with values that differ from field to field.
void FillAll(PbMessage* message, int depth = 0) {
  const Descriptor* type = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const int count = field->is_repeated() ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      const uint64_t value = 100 * (depth + 1) + 10 * field->number() + k;
      const std::string text = "v" + std::to_string(value) + "\xff";
      switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_UINT64:
          field->is_repeated() ? reflection->AddUInt64(message, field, value)
                               : reflection->SetUInt64(message, field, value);
          break;
        case FieldDescriptor::CPPTYPE_UINT32:
          field->is_repeated()
              ? reflection->AddUInt32(message, field,
                                      static_cast<uint32_t>(value))
              : reflection->SetUInt32(message, field,
                                      static_cast<uint32_t>(value));
          break;
        case FieldDescriptor::CPPTYPE_BOOL:
          field->is_repeated() ? reflection->AddBool(message, field, k == 0)
                               : reflection->SetBool(message, field, true);
          break;
        case FieldDescriptor::CPPTYPE_STRING:
          field->is_repeated() ? reflection->AddString(message, field, text)
                               : reflection->SetString(message, field, text);
          break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
          if (depth < 2)
            FillAll(field->is_repeated()
                        ? reflection->AddMessage(message, field)
                        : reflection->MutableMessage(message, field),
                    depth + 1);
          break;
        default:
          ADD_FAILURE() << "no filler for " << field->full_name();
      }
    }
  }
}

struct SharedBytes {
  const char* name;
  const Descriptor* ours;
  const Descriptor* theirs;
  bool same_names;
};

void PrintTo(const SharedBytes& pair, std::ostream* os) {
  *os << pair.name;
}

class ConvSharedBytesTest : public testing::TestWithParam<SharedBytes> {};

TEST_P(ConvSharedBytesTest, FieldsMatchByNumberAndType) {
  const Descriptor* ours = GetParam().ours;
  const Descriptor* theirs = GetParam().theirs;
  ASSERT_EQ(ours->field_count(), theirs->field_count());
  for (int i = 0; i < ours->field_count(); ++i) {
    const FieldDescriptor* a = ours->field(i);
    const FieldDescriptor* b = theirs->field(i);
    SCOPED_TRACE(a->full_name());
    EXPECT_EQ(a->number(), b->number());
    EXPECT_EQ(a->type(), b->type());
    EXPECT_EQ(a->label(), b->label());
    EXPECT_EQ(a->message_type(), b->message_type());
    if (GetParam().same_names) {
      EXPECT_EQ(a->name(), b->name());
    }
  }
}

// Bytes of either record read as the other keep every value, with nothing
// left over among the unknown fields, and are written back unchanged.
TEST_P(ConvSharedBytesTest, EitherReadsTheOther) {
  for (const auto& direction :
       {std::make_pair(GetParam().ours, GetParam().theirs),
        std::make_pair(GetParam().theirs, GetParam().ours)}) {
    SCOPED_TRACE(direction.first->full_name());
    std::unique_ptr<PbMessage> source = NewMessage(direction.first);
    FillAll(source.get());
    const std::string wire = source->SerializeAsString();
    ASSERT_FALSE(wire.empty());

    std::unique_ptr<PbMessage> other = NewMessage(direction.second);
    ASSERT_TRUE(other->ParseFromString(wire));
    EXPECT_EQ(0, Unknown(*other).field_count());
    EXPECT_EQ(Hex(wire), Hex(other->SerializeAsString()));

    std::unique_ptr<PbMessage> back = NewMessage(direction.first);
    ASSERT_TRUE(back->ParseFromString(other->SerializeAsString()));
    EXPECT_EQ(source->DebugString(), back->DebugString());
  }
}

const SharedBytes kSharedBytes[] = {
    {"FinancialChatInfo", GetFinancailChatInfoRsp::descriptor(),
     pb::FinancialChatInfo::descriptor(), true},
    {"ChirraJoinedRoomsAndFriends", GetRoomInfoMyChirraJoinedRsp::descriptor(),
     pb::RoomAndMyHcvQdxFriendInfoRsp::descriptor(), false},
    {"TagAndInTagSyncRequests", GetSessionTagListReq::descriptor(),
     GetSessionInTagReq::descriptor(), true},
};

std::string SharedBytesName(const testing::TestParamInfo<SharedBytes>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Schemas,
                         ConvSharedBytesTest,
                         testing::ValuesIn(kSharedBytes),
                         SharedBytesName);

TEST(ConvSharedBytesFixedTest, TagSyncRequestsReadFortyTwo) {
  GetSessionTagListReq tags;
  GetSessionInTagReq in_tag;
  ASSERT_TRUE(tags.ParseFromString(Bytes("08 2A")));
  ASSERT_TRUE(in_tag.ParseFromString(Bytes("08 2A")));
  EXPECT_EQ(42u, tags.synckey());
  EXPECT_EQ(42u, in_tag.synckey());
}

// The room that the tray feedback creates shares numbers 1 to 4 with the
// room record; its `sessionid` (5) lands in the record's `flag` slot with
// the wrong wire type and so stays unknown there.
TEST(ConvSharedBytesFixedTest, TrayRoomSharesTheFirstFourRoomFields) {
  CreateTrayFeedbackRoomRsp tray;
  tray.set_roomid(1);
  tray.set_roomname("r");
  tray.set_createuin(2);
  tray.set_createtime(3);
  tray.set_sessionid("s");
  RoomInfo room;
  ASSERT_TRUE(room.ParseFromString(tray.SerializeAsString()));
  EXPECT_EQ(1u, room.roomid());
  EXPECT_EQ("r", room.roomname());
  EXPECT_EQ(2u, room.createuin());
  EXPECT_EQ(3u, room.createtime());
  EXPECT_FALSE(room.has_flag());
  EXPECT_FALSE(room.has_sessionid());
  ASSERT_EQ(1, Unknown(room).field_count());
  EXPECT_EQ(5, Unknown(room).field(0).number());
}

// --- Unknown numbers and wire types ------------------------------------------

// A number the message leaves unused, or a known number with another wire
// type, goes to the unknown fields and is written after the known fields.
TEST(ConvUnknownFieldsTest, KeptAndWrittenLast) {
  struct Case {
    const Descriptor* type;
    std::string unknown;
    std::string known;
  };
  const Case kCases[] = {
      {RoomInfo::descriptor(), VarintField(11, 5) + VarintField(19, 6),
       VarintField(1, 7)},
      {RoomMember::descriptor(), VarintField(4, 1), VarintField(9, 2)},
      {SetRoomReq::descriptor(), LengthDelimited(23, "x"), VarintField(3, 1)},
      {ModifyMemberReq::descriptor(), VarintField(5, 1) + VarintField(6, 2),
       VarintField(3, 1)},
      {ChatRsp::descriptor(), VarintField(3, 1) + LengthDelimited(4, ""),
       VarintField(6, 1)},
      {SyncAllDataRsp2::descriptor(), VarintField(1, 9) + VarintField(2, 8),
       VarintField(4, 1)},
      // `image_data` as a varint; a number past the schema.
      {AddImageReq::descriptor(), VarintField(3, 1) + VarintField(10, 1),
       VarintField(9, 2)},
      {HcvaIdInfo::descriptor(), VarintField(1, 1), LengthDelimited(2, "u")},
      {HcvaBasicInfo::descriptor(), LengthDelimited(7, "x"),
       LengthDelimited(1, "a")},
      {GetDocConversationInfoReq::descriptor(), VarintField(2, 1),
       VarintField(1, 1)},
      {OperateMsgReq2::descriptor(), LengthDelimited(1, ""), VarintField(4, 1)},
      // A 64-bit fixed value where a plain number is declared.
      {SetUnreadCountReq::descriptor(), Tag(1, 1) + std::string(8, '\x01'), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type->name() + " " + Hex(c.unknown));
    std::unique_ptr<PbMessage> message = NewMessage(c.type);
    ASSERT_TRUE(message->ParseFromString(c.unknown + c.known));
    EXPECT_GT(Unknown(*message).field_count(), 0);
    EXPECT_EQ(Hex(c.known + c.unknown), Hex(message->SerializeAsString()));

    // Merge and swap carry them; Clear drops them.
    std::unique_ptr<PbMessage> merged = NewMessage(c.type);
    merged->MergeFrom(*message);
    EXPECT_EQ(Hex(c.known + c.unknown), Hex(merged->SerializeAsString()));
    std::unique_ptr<PbMessage> swapped = NewMessage(c.type);
    swapped->GetReflection()->Swap(swapped.get(), merged.get());
    EXPECT_EQ(Hex(c.known + c.unknown), Hex(swapped->SerializeAsString()));
    EXPECT_EQ("", merged->SerializeAsString());
    message->Clear();
    EXPECT_EQ("", message->SerializeAsString());
  }
}

// --- Merging -----------------------------------------------------------------

TEST(ConvMergeTest, RepeatedOccurrencesInOneInput) {
  // A record field that occurs twice merges; a number or bytes field that
  // occurs twice takes the later value.
  RoomInfo room;
  ASSERT_TRUE(room.ParseFromString(
      LengthDelimited(7, VarintField(2, 5)) + VarintField(1, 1) +
      LengthDelimited(2, "a") + LengthDelimited(7, VarintField(3, 6)) +
      VarintField(1, 2) + LengthDelimited(2, "b")));
  EXPECT_EQ(5u, room.notice().time());
  EXPECT_EQ(6u, room.notice().sendervid());
  EXPECT_EQ(2u, room.roomid());
  EXPECT_EQ("b", room.roomname());

  AllRoomInfo all;
  ASSERT_TRUE(all.ParseFromString(LengthDelimited(1, VarintField(1, 1)) +
                                  LengthDelimited(1, VarintField(3, 2))));
  EXPECT_EQ(1u, all.info().roomid());
  EXPECT_EQ(2u, all.info().createuin());
}

TEST(ConvMergeTest, InterleavedListsKeepTheirOwnOrder) {
  OpMsgReq request;
  ASSERT_TRUE(request.ParseFromString(LengthDelimited(3, VarintField(1, 10)) +
                                      LengthDelimited(2, VarintField(1, 1)) +
                                      LengthDelimited(3, VarintField(1, 20)) +
                                      LengthDelimited(2, VarintField(1, 2))));
  ASSERT_EQ(2, request.msgs_size());
  ASSERT_EQ(2, request.kefumsglist_size());
  EXPECT_EQ(1u, request.msgs(0).id());
  EXPECT_EQ(20u, request.kefumsglist(1).sendervid());
  EXPECT_EQ("12 02 08 01 12 02 08 02 1A 02 08 0A 1A 02 08 14",
            Hex(request.SerializeAsString()));

  GetRoomInfoMyChirraJoinedRsp joined;
  ASSERT_TRUE(joined.ParseFromString(Bytes("12 02 08 05 0A 02 08 01 0A 00")));
  ASSERT_EQ(2, joined.infos_size());
  EXPECT_EQ(1u, joined.infos(0).roomid());
  EXPECT_EQ("0A 02 08 01 0A 00 12 02 08 05", Hex(joined.SerializeAsString()));
}

TEST(ConvMergeTest, MergeAppendsListsAndTakesSetFields) {
  GetSessionTagListRsp target;
  target.add_tags()->set_tagid(1);
  target.set_global_ver(1);
  target.set_synckey(1);
  GetSessionTagListRsp source;
  source.add_tags()->set_tagid(1);
  source.add_tags();
  source.set_synckey(9);
  target.MergeFrom(source);
  ASSERT_EQ(3, target.tags_size());
  EXPECT_EQ(1u, target.tags(1).tagid());
  EXPECT_EQ(1u, target.global_ver());
  EXPECT_EQ(9u, target.synckey());

  OperateInvoiceRsp invoices;
  invoices.add_data("a");
  OperateInvoiceRsp more;
  more.add_data("");
  more.add_data("b");
  invoices.MergeFrom(more);
  EXPECT_EQ("1A 01 61 1A 00 1A 01 62", Hex(invoices.SerializeAsString()));

  GetDocConversationInfoReq ids;
  ids.add_id(1);
  GetDocConversationInfoReq more_ids;
  more_ids.add_id(1);
  ids.MergeFrom(more_ids);
  EXPECT_EQ(2, ids.id_size());

  // Copying a record onto itself leaves it as it is.
  GetSessionTagListRsp& same = target;
  target.CopyFrom(same);
  EXPECT_EQ(3, target.tags_size());
}

// --- Text carried as bytes ---------------------------------------------------

TEST(ConvStringsTest, AnyBytesPassWithoutComplaint) {
  const std::string not_utf8 = Bytes("C3 28 FF 00 80");
  schema_test::ScopedProtobufLogCapture log;

  PublishCwReq publish;
  publish.add_picurl(not_utf8);
  publish.set_cwkey(not_utf8);
  HcvaBasicInfo info;
  info.set_appid(not_utf8);
  info.set_verify_info(not_utf8);
  SetRoomReq room;
  room.set_name(not_utf8);
  room.set_cmd(not_utf8);
  ChatReq chat;
  chat.set_appinfo(not_utf8);
  chat.set_at_uin(not_utf8);

  PublishCwReq publish_back;
  ASSERT_TRUE(publish_back.ParseFromString(publish.SerializeAsString()));
  EXPECT_EQ(not_utf8, publish_back.picurl(0));
  EXPECT_EQ(not_utf8, publish_back.cwkey());
  HcvaBasicInfo info_back;
  ASSERT_TRUE(info_back.ParseFromString(info.SerializeAsString()));
  EXPECT_EQ(not_utf8, info_back.appid());
  EXPECT_EQ(not_utf8, info_back.verify_info());
  SetRoomReq room_back;
  ASSERT_TRUE(room_back.ParseFromString(room.SerializeAsString()));
  EXPECT_EQ(not_utf8, room_back.name());
  ChatReq chat_back;
  ASSERT_TRUE(chat_back.ParseFromString(chat.SerializeAsString()));
  EXPECT_EQ(not_utf8, chat_back.at_uin());
  EXPECT_TRUE(log.captured().empty());
}

}  // namespace
}  // namespace conv_proto
