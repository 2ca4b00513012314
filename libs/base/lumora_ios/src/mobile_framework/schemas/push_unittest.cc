// Wire form of the push CGI bodies (push/protobuf/gap_cgi.proto) and of the
// pushed payloads (push/protobuf/gap.proto): exact bytes of the requests
// peers expect, empty replies, the notify message's nineteen extensions and
// the numbers it keeps as unknown, and the enumerations' accepted values.

#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "push/protobuf/gap.pb.h"
#include "push/protobuf/gap_cgi.pb.h"
#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using schema_test::Bytes;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::Tag;
using schema_test::Varint;
using schema_test::VarintField;

// A scalar with explicit presence is written whenever it has been set, so the expected bytes are
// 08 06, then 10 00 for the zero token, then 1A 0E and the fourteen characters of the machine
// string. If the token lost its presence tracking, the 10 00 pair would vanish.
TEST(PushCgiSchemaTest, BindRequestCarriesAZeroTokenExplicitly) {
  CPlx_Jvk::GapBindUserReq request;
  request.set_appid(6);
  request.set_hubtoken(0);
  request.set_machine_type("Maker;Model;12");
  EXPECT_EQ(Hex(VarintField(1, 6) + VarintField(2, 0) + LengthDelimited(3, "Maker;Model;12")),
            Hex(request.SerializeAsString()));

  CPlx_Jvk::GapBindUserReq read;
  ASSERT_TRUE(read.ParseFromString(request.SerializeAsString()));
  // The value alone could not show this, since an absent token also reads as zero.
  EXPECT_TRUE(read.has_hubtoken());
  EXPECT_EQ(0u, read.hubtoken());
}

TEST(PushCgiSchemaTest, RequestsAndRepliesRoundTrip) {
  CPlx_Jvk::GapBindUserResp reply;
  // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
  // end after "k". The 0xff byte is not valid UTF-8, so the key is covered as raw bytes and not
  // just as text.
  reply.set_msgkey(std::string("k\0\xff", 3));
  reply.set_error_code(-2);
  reply.set_error_message("no such token");
  CPlx_Jvk::GapBindUserResp read_reply;
  ASSERT_TRUE(read_reply.ParseFromString(reply.SerializeAsString()));
  EXPECT_EQ(reply.msgkey(), read_reply.msgkey());
  EXPECT_EQ(-2, read_reply.error_code());
  EXPECT_EQ("no such token", read_reply.error_message());

  CPlx_Jvk::ReportReceiveMsgReq report;
  // The value is above the signed 32-bit maximum. An unsigned 32-bit field writes it as FE FF FF
  // FF 0F, while a signed int32 field would sign-extend it to ten bytes, so the byte comparison
  // also pins the signedness of the channel.
  report.set_channel(0xfffffffe);
  EXPECT_EQ(Hex(Tag(1, 0) + Varint(0xfffffffe)), Hex(report.SerializeAsString()));

  CPlx_Jvk::SetPushStatReq stat;
  stat.set_cmd("close");
  EXPECT_EQ(Hex(LengthDelimited(1, "close")), Hex(stat.SerializeAsString()));
}

TEST(PushCgiSchemaTest, EmptyRepliesParseFromZeroBytes) {
  CPlx_Jvk::ReportReceiveMsgRsp report;
  // Parsing fails when a required field is missing, so success on zero bytes also shows that the
  // message has none.
  EXPECT_TRUE(report.ParseFromString(std::string()));
  CPlx_Jvk::SetPushStatRsp stat;
  EXPECT_TRUE(stat.ParseFromString(std::string()));
  // A reply with fields these messages do not know keeps them.
  ASSERT_TRUE(stat.ParseFromString(VarintField(3, 1)));
  EXPECT_EQ(1, stat.GetReflection()->GetUnknownFields(stat).field_count());
}

TEST(PushPayloadSchemaTest, NotifyMessageDeclaresTheNineteenExtensionsInOrder) {
  struct Expected {
    int number;
    const char* name;
    const char* type;
  };
  // Rows follow the order of declaration in the schema file, because the loop pairs row i with
  // extension(i). A new extension needs its row at the matching position.
  const Expected kExpected[] = {
      {1001, "CMD_TOP_SESSION", "MTopSessionNotify"},
      {1002, "CMD_DOWN_SESSION", "MDownSessionNotify"},
      {1003, "CMD_SHIELD_SESSION", "MShieldSessionNotify"},
      {1004, "CMD_UNSHIELD_SESSION", "MUnshieldSessionNotify"},
      {1005, "CMD_MERGE_NOTIFY", "MMergeNotify"},
      {1006, "CMD_READ_MSG_NOTIFY", "MReadMsgNotify"},
      {1007, "CMD_PCLOGOUT_TO_MOBILE", "MPcLogoutToMobile"},
      {1008, "CMD_MOBILE_T_PC", "MMobileTPc"},
      {1009, "CMD_PCLOGIN_TO_MOBILE", "MPcLoginToMobile"},
      {1010, "CMD_PCLOGIN_SUCCESS_TO_MOBILE", "MPcLoginSuccessToMobile"},
      {1011, "CMD_PCRETURN_QRCODE_LOGIN", "MPcReturnQrcodeLogin"},
      {1012, "CMD_MSG_UPDATE", "MMsgUpdateNotify"},
      {1013, "CMD_PSTN_MULTI", "MPSTNMutilNotify"},
      {1014, "CMD_P2P_CONTROL", "P2PControl"},
      {1015, "CMD_PC_CHANGE_STATUS", "PCChangeStatus"},
      {1016, "CMD_UNREAD_COUNT", "SetUnreadCount"},
      {1017, "CMD_COMMON_NOTIFY", "CommonNotify"},
      {1018, "CMD_PSTN_SINGLE", "MPSTNSingleNotify"},
      {1020, "CMD_MEETING_CHANGE_NOTIFY", "MeetingAppointChangeNotify"},
  };
  const auto* file = jvkgapdef::NotifyMessage::descriptor()->file();
  // This has to stop the test on a mismatch, since the loop below runs to the descriptor's count
  // and would index past the table if the schema had more extensions than rows.
  ASSERT_EQ(static_cast<int>(sizeof(kExpected) / sizeof(kExpected[0])), file->extension_count());
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    SCOPED_TRACE(kExpected[i].name);
    EXPECT_EQ(kExpected[i].number, ext->number());
    EXPECT_EQ(kExpected[i].name, ext->name());
    // Payload types are compared by full name, so row 1014 expects "jvkgapdef.P2PControl". The
    // call relies on the extension being of message type; message_type() is null for a scalar one.
    EXPECT_EQ(std::string("jvkgapdef.") + kExpected[i].type, ext->message_type()->full_name());
    EXPECT_EQ(jvkgapdef::NotifyMessage::descriptor(), ext->containing_type());
    EXPECT_FALSE(ext->is_repeated());
    // Comparing pointers checks that lookup by number reaches the very descriptor found by walking
    // the file, not merely one with equal contents.
    EXPECT_EQ(ext, pool->FindExtensionByNumber(jvkgapdef::NotifyMessage::descriptor(), ext->number()));
  }
  // The table jumps from 1018 to 1020, and this pins the gap.
  EXPECT_EQ(nullptr, pool->FindExtensionByNumber(jvkgapdef::NotifyMessage::descriptor(), 1019));
}

TEST(PushPayloadSchemaTest, MeetingChangeKeepsEveryIdInOrderUnpacked) {
  // Repeated scalars are written one field each, as the server writes them.
  const std::string ids = VarintField(1, 7) + VarintField(1, 0xffffffffffULL) + VarintField(1, 3);
  // Fields stand in ascending number order because the serializer writes them that way and the
  // last check compares whole messages. The extension takes tag E2 3F and length 0B: two bytes for
  // id 7, seven for the 40-bit id and two for id 3.
  const std::string wire = VarintField(1, 1020) + VarintField(2, 42) + LengthDelimited(1020, ids);
  jvkgapdef::NotifyMessage notify;
  ASSERT_TRUE(notify.ParseFromString(wire));
  EXPECT_EQ(1020u, notify.cmd());
  EXPECT_EQ(42u, notify.vid());
  ASSERT_TRUE(notify.HasExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY));
  const auto& change = notify.GetExtension(jvkgapdef::CMD_MEETING_CHANGE_NOTIFY);
  // The middle id needs 40 bits, so a field narrowed to 32 bits would fail here.
  EXPECT_EQ((std::vector<uint64_t>{7, 0xffffffffffULL, 3}),
            std::vector<uint64_t>(change.meetingids().begin(), change.meetingids().end()));
  // A parser accepts packed and unpacked input alike, so reading the ids proves nothing about the
  // declaration. Writing them back does: a packed field would come out as one 0A entry with a
  // length instead of three 08 entries.
  EXPECT_EQ(Hex(wire), Hex(notify.SerializeAsString()));
}

TEST(PushPayloadSchemaTest, UndeclaredNumbersStayUnknown) {
  jvkgapdef::NotifyMessage notify;
  ASSERT_TRUE(notify.ParseFromString(VarintField(1, 1019) + LengthDelimited(1019, VarintField(1, 5)) +
                                     LengthDelimited(4000, "x")));
  const auto& unknown = notify.GetReflection()->GetUnknownFields(notify);
  // Two entries, not three: the command value 1019 is stored in its own field although no
  // extension has that number. An enum-typed command lacking 1019 would have landed among the
  // unknown fields too.
  ASSERT_EQ(2, unknown.field_count());
  // Unknown fields are kept in order of arrival, which is what makes indexes 0 and 1 predictable.
  EXPECT_EQ(1019, unknown.field(0).number());
  EXPECT_EQ(4000, unknown.field(1).number());
}

TEST(PushPayloadSchemaTest, CommandAndCarriedExtensionMayDisagree) {
  jvkgapdef::NotifyMessage written;
  // 1007 is the number of CMD_PCLOGOUT_TO_MOBILE, yet the extensions set next are 1001 and 1010.
  // Nothing in the message ties the command to its payload, so a reader has to test for the
  // extension itself.
  written.set_cmd(1007);
  written.MutableExtension(jvkgapdef::CMD_TOP_SESSION)->set_id(9);
  written.MutableExtension(jvkgapdef::CMD_PCLOGIN_SUCCESS_TO_MOBILE)->set_pc_auto_login(true);
  jvkgapdef::NotifyMessage read;
  ASSERT_TRUE(read.ParseFromString(written.SerializeAsString()));
  EXPECT_EQ(1007u, read.cmd());
  // GetExtension would return a default instance for an absent payload, so presence is what has to
  // be tested.
  EXPECT_FALSE(read.HasExtension(jvkgapdef::CMD_PCLOGOUT_TO_MOBILE));
  EXPECT_EQ(9u, read.GetExtension(jvkgapdef::CMD_TOP_SESSION).id());
  EXPECT_TRUE(read.GetExtension(jvkgapdef::CMD_PCLOGIN_SUCCESS_TO_MOBILE).pc_auto_login());
  EXPECT_EQ(0, read.GetReflection()->GetUnknownFields(read).field_count());
}

TEST(PushPayloadSchemaTest, MobileChatMessageRoundTrips) {
  jvkgapdef::MobileChatMsg chat;
  // The value begins with a NUL, so without the length it would be empty.
  chat.set_msg(std::string("\x00\x80", 2));
  chat.set_pushmsg("hello");
  chat.set_channel(3);
  auto* payload = chat.add_payload();
  payload->set_key("room");
  payload->set_value("17");
  chat.add_payload()->set_key("empty");
  jvkgapdef::MobileChatMsg read;
  ASSERT_TRUE(read.ParseFromString(chat.SerializeAsString()));
  EXPECT_EQ(chat.SerializeAsString(), read.SerializeAsString());
  ASSERT_EQ(2, read.payload_size());
  EXPECT_EQ("17", read.payload(0).value());
  // The second entry was given a key and no value; value() alone could not tell that from a value
  // set to an empty string.
  EXPECT_FALSE(read.payload(1).has_value());
}

TEST(PushPayloadSchemaTest, EnumerationsAcceptTheirValuesOnly) {
  struct Case {
    int value;
    bool cmd_valid;
    bool status_valid;
  };
  // Each row tests one number against both enumerations, and no row is valid in both: 65537 is a
  // command but not a status, 200 the reverse. Rows such as 4, 103, 65536 and 65543 are expected
  // to be rejected by both, so declaring one of them later means changing its row.
  const Case kCases[] = {
      {0, false, true},      {1, false, true},      {3, false, true},     {4, false, false},
      {100, false, true},    {101, false, true},    {102, false, true},   {103, false, false},
      {200, false, true},    {65536, false, false}, {65537, true, false}, {65540, true, false},
      {65542, true, false},  {65543, false, false},
  };
  for (const Case& c : kCases) {
    // The number is streamed into the failure text because every row fails at the same source
    // line.
    EXPECT_EQ(c.cmd_valid, jvkgapdef::CmdId_IsValid(c.value)) << c.value;
    EXPECT_EQ(c.status_valid, jvkgapdef::StatusType_IsValid(c.value)) << c.value;
  }
}

}  // namespace
