// Wire behaviour of the meeting schemas and the launch command schema: the
// facts the servers and the main client rely on (numbers, defaults, enum
// values, unpacked lists, unknown fields), checked on the generated code.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "meeting_cgi.pb.h"
#include "meeting_model.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"
#include "voip_app.pb.h"

namespace meeting {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;

using schema_test::File;
using schema_test::Hex;

namespace cgi = ::meeting::cgi::pb;
namespace model = ::meeting::model::pb;

// Takes ints so that values above 0x7f and character literals can stand in one list without
// narrowing errors. The string is built byte by byte, so zero bytes are kept; a plain C string
// would end at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

// Gathers the fields of the three schemas in one list for the checks that hold for every field.
// The null check is an EXPECT because a gtest ASSERT returns without a value, which a function
// returning a vector does not allow.
std::vector<const FieldDescriptor*> AllFields() {
  std::vector<const FieldDescriptor*> out;
  for (const char* name :
       {"voip_app.proto", "meeting_model.proto", "meeting_cgi.proto"}) {
    const FileDescriptor* file = File(name);
    EXPECT_NE(nullptr, file) << name;
    for (const FieldDescriptor* field : schema_test::AllFields(file))
      out.push_back(field);
  }
  return out;
}

// ---------------------------------------------------------------------------
// File facts.

TEST(MeetingSchemasTest, FilesHaveTheirPackagesAndShape) {
  struct Case {
    const char* file;
    const char* package;
    // Messages and enums are counted at the top level of the file only; nested ones do not show up
    // in these numbers.
    int messages;
    int enums;
    std::vector<std::string> dependencies;
  };
  // Exact counts, so adding or removing a top-level message or enum fails here until the row is
  // brought up to date.
  const Case cases[] = {
      {"voip_app.proto", "voipapp", 6, 5, {}},
      {"meeting_model.proto", "meeting.model.pb", 22, 17, {}},
      {"meeting_cgi.proto", "meeting.cgi.pb", 41, 15, {"meeting_model.proto"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const FileDescriptor* file = File(c.file);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(c.package, file->package());
    // The checks below lean on proto2 rules: single fields know whether they were set, defaults
    // can be declared, and repeated numbers are unpacked unless the schema asks otherwise.
    EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, file->syntax());
    EXPECT_EQ(c.messages, file->message_type_count());
    EXPECT_EQ(c.enums, file->enum_type_count());
    EXPECT_EQ(0, file->extension_count());
    // Dependencies are compared as an ordered list of names, so an additional import fails as well
    // as a lost one.
    std::vector<std::string> deps;
    for (int i = 0; i < file->dependency_count(); ++i)
      deps.push_back(file->dependency(i)->name());
    EXPECT_EQ(c.dependencies, deps);
  }
  // The one nested enum.
  EXPECT_EQ(1, model::RichTextMsgAttach::descriptor()->enum_type_count());
  EXPECT_EQ("MsgType",
            model::RichTextMsgAttach::descriptor()->enum_type(0)->name());
}

// Enum-named fields are plain integers, repeated numbers travel unpacked,
// nothing is required.
TEST(MeetingSchemasTest, FieldsAreOptionalPlainIntegersAndUnpacked) {
  const std::vector<const FieldDescriptor*> fields = AllFields();
  // The total pins the size of all three schemas together. It also keeps the loop below from
  // passing on an empty list.
  EXPECT_EQ(269u, fields.size());
  for (const FieldDescriptor* field : fields) {
    SCOPED_TRACE(field->full_name());
    // A proto2 enum field would move a number it does not know into the unknown fields. A plain
    // integer keeps it readable in place.
    EXPECT_NE(FieldDescriptor::TYPE_ENUM, field->type());
    EXPECT_FALSE(field->is_required());
    // A packed list has one tag and a length for all its numbers, so switching a field to packed
    // would change the bytes sent.
    EXPECT_FALSE(field->is_packed());
    EXPECT_EQ(nullptr, field->containing_oneof());
    if (!field->is_repeated()) {
      // Presence lets a reader tell a field sent as 0 from one not sent at all. Repeated fields
      // have only a size, so they are left out.
      EXPECT_TRUE(field->has_presence());
    }
  }
}

// ---------------------------------------------------------------------------
// Declared defaults.

TEST(MeetingSchemasTest, OnlyTheFourDeclaredDefaults) {
  std::set<std::string> with_default;
  for (const FieldDescriptor* field : AllFields()) {
    // True only where the schema spells a default out, even one equal to the type's own zero. That
    // is why is_online_meeting and readreceipt are expected although they read false and 0.
    if (field->has_default_value())
      with_default.insert(field->full_name());
  }
  EXPECT_EQ((std::set<std::string>{
                "meeting.model.pb.MeetingAppoint.reminder_type",
                "meeting.model.pb.MeetingAppoint.is_online_meeting",
                "meeting.model.pb.PVMergeSdkBuff.sdkenginesubtype",
                "meeting.cgi.pb.StartMeetingExtraInfo.readreceipt",
            }),
            with_default);
}

// Checks both ways back to a default, clearing the whole message and clearing the single field,
// and that reading a default does not make the field present.
TEST(MeetingSchemasTest, DeclaredDefaultsReadWhenAbsentAndAfterClear) {
  model::MeetingAppoint appoint;
  // A record with other fields but neither 18 nor 33.
  ASSERT_TRUE(appoint.ParseFromString(Bytes({0x08, 0x05, 0x10, 0x01})));
  EXPECT_FALSE(appoint.has_reminder_type());
  // The getter gives 100 while has_reminder_type() is false, so code that must know whether the
  // sender chose a value has to ask the has_ method.
  EXPECT_EQ(100u, appoint.reminder_type());
  EXPECT_FALSE(appoint.has_is_online_meeting());
  EXPECT_FALSE(appoint.is_online_meeting());
  appoint.set_reminder_type(1);
  // Clear must bring back 100, not 0; the 1 set just before shows that the value really is reset.
  appoint.Clear();
  EXPECT_EQ(100u, appoint.reminder_type());
  // An explicit 0 differs from the default, so the 100 read after the single-field clear cannot be
  // a leftover.
  appoint.set_reminder_type(0);
  appoint.clear_reminder_type();
  EXPECT_EQ(100u, appoint.reminder_type());
  // An absent default is not written.
  EXPECT_EQ("", appoint.SerializeAsString());

  model::PVMergeSdkBuff room;
  // 0x20 is field 4 as a varint (4 * 8 + 0), and 0x2a is 42.
  ASSERT_TRUE(room.ParseFromString(Bytes({0x20, 0x2a})));  // roomid 42
  EXPECT_FALSE(room.has_sdkenginesubtype());
  EXPECT_EQ(1, room.sdkenginesubtype());
  // The neighbouring field has no declared default and reads 0, so the 1 above belongs to
  // sdkenginesubtype alone.
  EXPECT_EQ(0, room.sdkenginetype());
  room.set_sdkenginesubtype(2);
  room.Clear();
  EXPECT_EQ(1, room.sdkenginesubtype());
  // A value equal to the default is still written once set.
  room.set_sdkenginesubtype(1);
  // 0x50 is the tag of field 10 (10 * 8 + 0). Had the writer compared the value with the default,
  // the result would be empty.
  EXPECT_EQ(Bytes({0x50, 0x01}), room.SerializeAsString());

  cgi::StartMeetingExtraInfo extra;
  EXPECT_FALSE(extra.has_readreceipt());
  EXPECT_EQ(0, extra.readreceipt());

  // Fields without a declared default read zero, empty or false.
  EXPECT_EQ(0u, appoint.status());
  EXPECT_EQ("", appoint.theme());
  // Reading through an absent submessage is allowed: the getter returns that type's default
  // instance, so no has_meeting_info() check is needed first.
  EXPECT_EQ(0u, voipapp::CmdInfo().meeting_info().meeting_id());
  EXPECT_FALSE(voipapp::CmdInfo().config().is_debug_mode());
}

// ---------------------------------------------------------------------------
// Enum validity.

TEST(MeetingSchemasTest, EnumValidityAcceptsExactlyTheListedValues) {
  // Pairs a generated validity function with the full set of numbers it may accept. The name only
  // labels a failure.
  struct Case {
    const char* name;
    std::function<bool(int)> is_valid;
    std::set<int> values;
  };
  const Case cases[] = {
      {"CsCmd", cgi::CsCmd_IsValid,
       {2016, 2226, 2237, 2238, 2239, 2240, 2241, 2242, 2243, 2244, 2245, 2261,
        2262, 2265, 2266, 2267}},
      {"GET_MEETING_TYPE", cgi::GET_MEETING_TYPE_IsValid, {0, 1, 2}},
      {"UpdateMeetingAttachType", cgi::UpdateMeetingAttachType_IsValid, {1, 2}},
      {"MeetingAppiontShowType", cgi::MeetingAppiontShowType_IsValid,
       {1, 2, 3, 4, 5, 6, 8, 9, 10}},
      {"MeetingMisscallAppiontShowType",
       cgi::MeetingMisscallAppiontShowType_IsValid, {1, 2, 3, 4}},
      {"VOIP_MEETING_ADD_TYPE", cgi::VOIP_MEETING_ADD_TYPE_IsValid, {1, 2, 3}},
      {"PVControlType", cgi::PVControlType_IsValid,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"PVControlSubType", cgi::PVControlSubType_IsValid, {1, 2}},
      {"PV_Control_Identity", cgi::PV_Control_Identity_IsValid, {1, 2}},
      {"PV_Apply_Result_Type", cgi::PV_Apply_Result_Type_IsValid,
       {0, 1, 2, 4}},
      {"PVControlMeetingStatus", cgi::PVControlMeetingStatus_IsValid,
       {1, 2, 4, 8, 16}},
      {"ControlScene", cgi::ControlScene_IsValid, {1, 10, 11, 12}},
      {"PvControlApplyType", cgi::PvControlApplyType_IsValid, {0, 1, 2}},
      {"EGetMeetingShareUrlMeetingType",
       cgi::EGetMeetingShareUrlMeetingType_IsValid, {0, 1}},
      {"MeetingPersonalFormReSendCardType",
       cgi::MeetingPersonalFormReSendCardType_IsValid, {1, 2, 3}},

      {"RichTextMsgAttach.MsgType", model::RichTextMsgAttach::MsgType_IsValid,
       {2, 7, 29, 30, 35}},
      {"MEETING_MEMBER_STATUS", model::MEETING_MEMBER_STATUS_IsValid,
       {0, 1, 2, 3}},
      {"MEMBER_FLAG", model::MEMBER_FLAG_IsValid, {1, 2, 4, 8, 16}},
      {"MEETING_STATUS", model::MEETING_STATUS_IsValid, {0, 1, 2, 3, 4, 5}},
      {"MEETING_REMINDER_TYPE", model::MEETING_REMINDER_TYPE_IsValid, {0, 1}},
      {"VOIP_MEETING_TYPE", model::VOIP_MEETING_TYPE_IsValid, {1, 2}},
      {"VOIP_MEETING_SLIENT_TYPE", model::VOIP_MEETING_SLIENT_TYPE_IsValid,
       {1, 2}},
      {"RKV_MEETING_DATA_TYPE", model::RKV_MEETING_DATA_TYPE_IsValid, {1, 2}},
      {"VOIP_MEETING_STARTNOW_SUBTYPE",
       model::VOIP_MEETING_STARTNOW_SUBTYPE_IsValid, {1, 2, 3}},
      {"VOIP_MEETING_STARTFUTURE_SUBTYPE",
       model::VOIP_MEETING_STARTFUTURE_SUBTYPE_IsValid, {1, 2, 3, 4}},
      {"MEETING_MEDIA_TYPE", model::MEETING_MEDIA_TYPE_IsValid, {0, 1, 2}},
      {"EmPVMergeMsgType", model::EmPVMergeMsgType_IsValid,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"EmMemFailReason", model::EmMemFailReason_IsValid, {1, 2, 3, 4, 5}},
      {"EQdxPVMerge_ErrCode", model::EQdxPVMerge_ErrCode_IsValid,
       {0, -4014, -4015, -4016, -4017}},
      {"EmMemberVoipFlag", model::EmMemberVoipFlag_IsValid, {0, 1}},
      {"EmPVMergeInviteType", model::EmPVMergeInviteType_IsValid,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"PVMergeMeetingCreateType", model::PVMergeMeetingCreateType_IsValid,
       {0, 1}},
      {"PVMergeDSFileIdType", model::PVMergeDSFileIdType_IsValid,
       {1, 2, 3, 4, 5}},

      {"CmdType", voipapp::CmdType_IsValid, {0}},
      {"PROXY_TYPE", voipapp::PROXY_TYPE_IsValid, {0, 1, 2, 3, 4}},
      {"LanguageType", voipapp::LanguageType_IsValid, {0, 1, 2}},
      {"EnterType", voipapp::EnterType_IsValid, {0, 1, 2, 3, 4}},
      {"MeetingType", voipapp::MeetingType_IsValid, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every listed value, and everything around each of them.
    std::set<int> probes = {-1, 0, 1, 100, 1000, 2000, 2300};
    // Three steps to each side reach the edges and the small gaps. For {1, 2, 4, 8, 16}, the value
    // 8 adds 5 to 11, of which only 8 may be accepted.
    for (int v : c.values) {
      for (int d = -3; d <= 3; ++d)
        probes.insert(v + d);
    }
    for (int v : probes)
      EXPECT_EQ(c.values.count(v) == 1, c.is_valid(v)) << v;
  }
}

TEST(MeetingSchemasTest, CsCmdRejectsTheGapsBetweenCommands) {
  // Both ends of each gap after 2226: 2227 and 2236, 2246 and 2260, 2263 and 2264, then 2268 just
  // past the last command.
  for (int v : {2227, 2236, 2246, 2260, 2263, 2264, 2268})
    EXPECT_FALSE(cgi::CsCmd_IsValid(v)) << v;
  for (int v = 2237; v <= 2245; ++v)
    EXPECT_TRUE(cgi::CsCmd_IsValid(v)) << v;
  EXPECT_EQ(2016, cgi::CMD_SDK_Auth);
  EXPECT_EQ(2243, cgi::CMD_MEETING_RKV_ADD_MEMBER);
  // MIN and MAX are only the outermost values. Code must not use them as a range check, since 2246
  // lies between them and is not a command.
  EXPECT_EQ(2016, cgi::CsCmd_MIN);
  EXPECT_EQ(2267, cgi::CsCmd_MAX);
}

// ---------------------------------------------------------------------------
// Bytes on the wire.

struct GoldenCase {
  const char* name;
  // Builds a new message on each call and hands it out as the base type, so one loop can check
  // cases of different message types.
  std::function<std::unique_ptr<Message>()> build;
  // The exact serialized form, in field number order whatever the order of the setters.
  std::string bytes;
};

// In the expected bytes a tag is field number * 8 + wire type, with type 0 for a varint and 2 for
// a length followed by content. So 0x10 is field 2 as a number and 0x12 is field 2 as text, bytes
// or a submessage.
std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  cases.push_back(
      {"PVControlReq with every field present, numbers 0",
       [] {
         auto req = std::make_unique<cgi::PVControlReq>();
         req->set_control_type(0);
         // Each list entry repeats the tag 0x10. 300 needs two bytes: its low seven bits, 0x2c,
         // with the continuation bit give 0xac, and the remaining 2 follows as 0x02.
         req->add_control_vids(5);
         req->add_control_vids(300);
         // An empty string that was set is still written, as the tag 0x1a and length 0. The fields
         // set to 0 are likewise sent with a zero byte.
         req->set_groupid("");
         req->set_identity(0);
         req->set_presenter_vid(0);
         req->set_meeting_status(0);
         req->set_subtype(0);
         req->set_control_type_shadow(0);
         req->set_scene(0);
         return req;
       },
       Bytes({0x08, 0x00, 0x10, 0x05, 0x10, 0xac, 0x02, 0x1a, 0x00, 0x20, 0x00,
              0x28, 0x00, 0x30, 0x00, 0x38, 0x00, 0x40, 0x00, 0x48, 0x00})});
  cases.push_back(
      {"PVControlReq scene -1 is ten bytes (int32)",
       [] {
         auto req = std::make_unique<cgi::PVControlReq>();
         // An int32 is sign-extended to 64 bits before it is written, which makes nine 0xff bytes
         // and a final 0x01. Declared as uint32 the field would take at most five bytes, and as
         // sint32 this value would take one.
         req->set_scene(-1);
         return req;
       },
       Bytes({0x48, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
              0x01})});
  cases.push_back(
      {"PVControlApplyMsg",
       [] {
         auto msg = std::make_unique<cgi::PVControlApplyMsg>();
         msg->set_control_type(3);
         msg->set_groupid("g");
         msg->set_apply_vid(9);
         msg->set_subtype(3);
         msg->set_msgtime(1);
         msg->set_apply_type(2);
         return msg;
       },
       Bytes({0x08, 0x03, 0x12, 0x01, 'g', 0x18, 0x09, 0x20, 0x03, 0x28, 0x01,
              0x30, 0x02})});
  cases.push_back(
      {"PVMergeSdkBuff room ticket",
       [] {
         auto room = std::make_unique<model::PVMergeSdkBuff>();
         room->set_servergroupid("g1");
         room->set_routeid(7);
         room->set_roomid(42);
         // Another negative number in ten bytes: -2 starts with 0xfe where -1 starts with 0xff.
         room->set_roomkey(-2);
         return room;
       },
       Bytes({0x12, 0x02, 'g', '1', 0x18, 0x07, 0x20, 0x2a, 0x28, 0xfe, 0xff,
              0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})});
  cases.push_back(
      {"PVMergeCreateMsg meeting ticket",
       [] {
         auto ticket = std::make_unique<model::PVMergeCreateMsg>();
         // A submessage is written as its length and its own fields: 0x0a 0x02 opens a member of
         // two bytes, and 0x08 0x03 is its vid.
         ticket->add_memlist()->set_vid(3);
         ticket->set_createvid(7);
         ticket->set_buff("xy");
         ticket->set_invitetype(8);
         ticket->set_concreatetype(1);
         return ticket;
       },
       Bytes({0x0a, 0x02, 0x08, 0x03, 0x10, 0x07, 0x1a, 0x02, 'x', 'y', 0x20,
              0x08, 0x28, 0x01})});
  cases.push_back(
      {"MeetingAppoint high field numbers",
       [] {
         auto appoint = std::make_unique<model::MeetingAppoint>();
         appoint->set_meeting_id(1);
         appoint->add_members()->set_member_vid(2);
         // 100 is also the declared default, yet it is written because it was set. From field 16
         // on a tag takes two bytes: 18 * 8 = 144, sent as 0x90 0x01.
         appoint->set_reminder_type(100);
         appoint->set_voip_groupid("v");
         appoint->set_is_online_meeting(false);
         appoint->add_hcvidlist()->set_xid(4);
         appoint->set_rkv_meeting_data_type(1);
         // Calling the mutable_ accessor is enough to make the submessage present. It is sent as a
         // tag and length 0, so code that only wants to look must use the const getter.
         appoint->mutable_meeting_summary();
         // Two levels of nesting: the attachment is 4 bytes long, holding one item of 2 bytes,
         // which is type 35 (0x23).
         appoint->mutable_meeting_attach()->add_items()->set_type(35);
         return appoint;
       },
       Bytes({0x08, 0x01,                    // 1 meeting_id
              0x42, 0x02, 0x08, 0x02,        // 8 members
              0x90, 0x01, 0x64,              // 18 reminder_type
              0xb2, 0x01, 0x01, 'v',         // 22 voip_groupid
              0x88, 0x02, 0x00,              // 33 is_online_meeting
              0xaa, 0x02, 0x02, 0x08, 0x04,  // 37 hcvidList
              0xb8, 0x02, 0x01,              // 39 rkv_meeting_data_type
              0xca, 0x02, 0x00,              // 41 meeting_summary
              0xd2, 0x02, 0x04, 0x0a, 0x02, 0x08, 0x23})});  // 42
  cases.push_back(
      {"VoipMeetingAddMemberReq joining self",
       [] {
         auto req = std::make_unique<cgi::VoipMeetingAddMemberReq>();
         req->add_members()->set_vid(11);
         req->set_add_type(1);
         req->set_meeting_id(5);
         req->set_sdkdeviceid("d");
         // 0x32 0x04 opens field 6 with four bytes, xid 1 and gid 2. Field 5 is not set, so
         // nothing on the wire marks the gap.
         auto* hcv = req->add_hcvidlists();
         hcv->set_xid(1);
         hcv->set_gid(2);
         return req;
       },
       Bytes({0x0a, 0x02, 0x08, 0x0b, 0x10, 0x01, 0x18, 0x05, 0x22, 0x01, 'd',
              0x32, 0x04, 0x08, 0x01, 0x10, 0x02})});
  cases.push_back(
      {"StartMeetingAppointRsp versions unpacked",
       [] {
         auto rsp = std::make_unique<cgi::StartMeetingAppointRsp>();
         rsp->mutable_appoint()->set_meeting_id(9);
         // 3 goes in before 1 to show that list entries keep the order in which they were added.
         rsp->add_version_smaller_vids(3);
         rsp->add_version_smaller_vids(1);
         return rsp;
       },
       Bytes({0x0a, 0x02, 0x08, 0x09, 0x10, 0x03, 0x10, 0x01})});
  cases.push_back(
      {"MeetingInfo id lists unpacked",
       [] {
         auto info = std::make_unique<voipapp::MeetingInfo>();
         info->add_vid_list(1);
         info->add_vid_list(2);
         info->add_hcv_idlist(3);
         // 0x98 0x01 is 152, the tag of field 19, and true is sent as 1.
         info->set_force_use_add(true);
         return info;
       },
       Bytes({0x50, 0x01, 0x50, 0x02, 0x58, 0x03, 0x98, 0x01, 0x01})});
  cases.push_back(
      {"CmdInfo proxy",
       [] {
         auto command = std::make_unique<voipapp::CmdInfo>();
         command->set_cmd_type(0);
         // The proxy takes 13 bytes (0x0d): three for each of the three one-letter strings, two
         // for the port (80 is 0x50) and two for the type.
         auto* proxy = command->mutable_proxy_info();
         proxy->set_server("h");
         proxy->set_port(80);
         proxy->set_username("u");
         proxy->set_password("p");
         proxy->set_type(1);
         command->mutable_config()->set_language(2);
         return command;
       },
       Bytes({0x08, 0x00, 0x22, 0x0d, 0x0a, 0x01, 'h', 0x10, 0x50, 0x1a, 0x01,
              'u', 0x22, 0x01, 'p', 0x28, 0x01, 0x2a, 0x02, 0x10, 0x02})});
  // A message without fields serializes to nothing, and the empty input must parse as well, which
  // it does because no field is required.
  cases.push_back({"PVControlAckResp has no fields",
                   [] { return std::make_unique<cgi::PVControlAckResp>(); },
                   ""});
  return cases;
}

TEST(MeetingSchemasTest, GoldenBytesBothWays) {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> built = c.build();
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(Hex(c.bytes), Hex(built->SerializeAsString()));

    // New() gives an empty message of the same concrete type, which lets the loop parse without
    // knowing that type.
    std::unique_ptr<Message> parsed(built->New());
    ASSERT_TRUE(parsed->ParseFromString(c.bytes));
    // Equals also compares presence, so a field set to 0 on one side and absent on the other
    // counts as a difference.
    EXPECT_TRUE(MessageDifferencer::Equals(*built, *parsed))
        << parsed->ShortDebugString();
    // Equal messages alone would not tell why; an unknown field here means that a number or wire
    // type in the expected bytes does not match the schema.
    EXPECT_EQ(0, parsed->GetReflection()->GetUnknownFields(*parsed).field_count());
  }
}

// Parsers must take both list forms, whichever one the schema declares, so a sender that packs its
// lists is understood.
TEST(MeetingSchemasTest, PackedListsAreReadToo) {
  voipapp::MeetingInfo info;
  // 0x52 is field 10 with a length: three bytes holding 1 and 300. The single entry 0x50 0x04 that
  // follows belongs to the same field and is appended, not put in place of the others. 0x5a is
  // field 11, packed with the one value 5.
  ASSERT_TRUE(info.ParseFromString(
      Bytes({0x52, 0x03, 0x01, 0xac, 0x02, 0x50, 0x04, 0x5a, 0x01, 0x05})));
  EXPECT_EQ((std::vector<uint64_t>{1, 300, 4}),
            std::vector<uint64_t>(info.vid_list().begin(),
                                  info.vid_list().end()));
  // ASSERT, because reading entry 0 of an empty list is not allowed.
  ASSERT_EQ(1, info.hcv_idlist_size());
  EXPECT_EQ(5u, info.hcv_idlist(0));
  // Written back unpacked.
  EXPECT_EQ(Hex(Bytes({0x50, 0x01, 0x50, 0xac, 0x02, 0x50, 0x04, 0x58, 0x05})),
            Hex(info.SerializeAsString()));

  cgi::PVControlReq req;
  // 0x12 is field 2 in its packed form; the golden case for this message writes the same field
  // with the tag 0x10.
  ASSERT_TRUE(req.ParseFromString(Bytes({0x12, 0x02, 0x07, 0x08})));
  EXPECT_EQ(2, req.control_vids_size());
  EXPECT_EQ(8u, req.control_vids(1));

  cgi::UpdateMeetingInfoRsp rsp;
  ASSERT_TRUE(rsp.ParseFromString(Bytes({0x12, 0x02, 0x02, 0x01})));
  EXPECT_EQ(2, rsp.version_smaller_vids_size());
  EXPECT_EQ(2u, rsp.version_smaller_vids(0));
}

// ---------------------------------------------------------------------------
// Values outside the enums, and fields the schema does not declare.

// No field has an enum type, so a value outside its enum is an ordinary
// value of the field: present, unchanged, and never among the unknown fields.
TEST(MeetingSchemasTest, UndeclaredEnumValuesStayInTheirFields) {
  struct Case {
    const char* name;
    // Makes the empty message that the bytes are parsed into.
    std::function<std::unique_ptr<Message>()> prototype;
    std::string bytes;
    // The field is looked up by this name at run time, so a renamed field shows up as a failed
    // test, not as a compile error.
    const char* field;
    uint64_t value;
  };
  // Each number lies outside the enum for its field. The member_flag case uses 3, which is the sum
  // of the listed values 1 and 2 but is not listed itself.
  const Case cases[] = {
      {"MeetingAppoint.status 7",
       [] { return std::make_unique<model::MeetingAppoint>(); },
       Bytes({0x10, 0x07}), "status", 7},
      {"MeetingMember.member_flag 3",
       [] { return std::make_unique<model::MeetingMember>(); },
       Bytes({0x20, 0x03}), "member_flag", 3},
      {"RichTextMsgAttach.type 99",
       [] { return std::make_unique<model::RichTextMsgAttach>(); },
       Bytes({0x08, 0x63}), "type", 99},
      {"PVControlMsg.control_type 19",
       [] { return std::make_unique<cgi::PVControlMsg>(); },
       Bytes({0x08, 0x13}), "control_type", 19},
      {"PVControlResp.result_type 3",
       [] { return std::make_unique<cgi::PVControlResp>(); },
       Bytes({0x10, 0x03}), "result_type", 3},
      {"Config.language 7",
       [] { return std::make_unique<voipapp::Config>(); },
       Bytes({0x10, 0x07}), "language", 7},
      {"NetworkProxyInfo.type 9",
       [] { return std::make_unique<voipapp::NetworkProxyInfo>(); },
       Bytes({0x28, 0x09}), "type", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Message> message = c.prototype();
    ASSERT_TRUE(message->ParseFromString(c.bytes));
    const google::protobuf::Reflection* reflection = message->GetReflection();
    const FieldDescriptor* field =
        message->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(nullptr, field);
    EXPECT_TRUE(reflection->HasField(*message, field));
    // Reflection getters must match the field's C++ type exactly; a mismatch ends the process.
    // Only the two unsigned types are handled, so a case for a signed field needs a branch of its
    // own.
    const uint64_t value =
        field->cpp_type() == FieldDescriptor::CPPTYPE_UINT64
            ? reflection->GetUInt64(*message, field)
            : reflection->GetUInt32(*message, field);
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(0, reflection->GetUnknownFields(*message).field_count());
    // Writing the message back must give the same bytes, so the value also survives being passed
    // on.
    EXPECT_EQ(Hex(c.bytes), Hex(message->SerializeAsString()));
  }
}

TEST(MeetingSchemasTest, UndeclaredFieldsAreKeptAndWrittenAfterKnownOnes) {
  // MeetingAppoint without 20 and 38; a sender that has them interleaves
  // them with the declared fields.
  const std::string received = Bytes({
      0xa0, 0x01, 0x05,        // 20: varint 5 (not declared)
      0x08, 0x09,              // 1 meeting_id 9
      0xb2, 0x02, 0x01, 'x',   // 38: bytes "x" (not declared)
      0x10, 0x01,              // 2 status 1
      0xc5, 0x02, 1, 2, 3, 4,  // 40: fixed32 (not declared)
  });
  model::MeetingAppoint appoint;
  ASSERT_TRUE(appoint.ParseFromString(received));
  EXPECT_EQ(9u, appoint.meeting_id());
  EXPECT_EQ(1u, appoint.status());
  // Refers to the set inside |appoint|, so the message must outlive it.
  const google::protobuf::UnknownFieldSet& unknown =
      appoint.GetReflection()->GetUnknownFields(appoint);
  // ASSERT, because the lines below index the set up to entry 2.
  ASSERT_EQ(3, unknown.field_count());
  EXPECT_EQ(20, unknown.field(0).number());
  EXPECT_EQ(38, unknown.field(1).number());
  EXPECT_EQ(40, unknown.field(2).number());

  // Known fields in number order, then the unknown ones as received.
  EXPECT_EQ(Hex(Bytes({0x08, 0x09, 0x10, 0x01, 0xa0, 0x01, 0x05, 0xb2, 0x02,
                       0x01, 'x', 0xc5, 0x02, 1, 2, 3, 4})),
            Hex(appoint.SerializeAsString()));

  // A copy, and a message holding the record, keep them as well.
  cgi::GetMeetingInfoByIdRsp rsp;
  *rsp.mutable_appoint() = appoint;
  // Parsing the outer message again shows that unknown fields of a nested record survive the wire
  // too, not just an assignment in memory.
  cgi::GetMeetingInfoByIdRsp reparsed;
  ASSERT_TRUE(reparsed.ParseFromString(rsp.SerializeAsString()));
  EXPECT_EQ(3, reparsed.appoint()
                   .GetReflection()
                   ->GetUnknownFields(reparsed.appoint())
                   .field_count());
  EXPECT_EQ(appoint.SerializeAsString(), reparsed.appoint().SerializeAsString());

  // The same for a launch command from a newer main client.
  voipapp::CmdInfo command;
  // Field 6 (0x30) is undeclared at the top level, and field 20 (0xa0 0x01) inside the five bytes
  // of meeting_info. Both come before the declared fields around them.
  ASSERT_TRUE(command.ParseFromString(
      Bytes({0x30, 0x01, 0x12, 0x05, 0xa0, 0x01, 0x02, 0x08, 0x08, 0x08, 0x03})));
  EXPECT_EQ(3u, command.cmd_type());
  EXPECT_EQ(8u, command.meeting_info().meeting_id());
  // Each level is ordered on its own: within meeting_info the id moves ahead of field 20 while the
  // length stays 5, and at the top level field 6 moves to the end.
  EXPECT_EQ(Hex(Bytes({0x08, 0x03, 0x12, 0x05, 0x08, 0x08, 0xa0, 0x01, 0x02,
                       0x30, 0x01})),
            Hex(command.SerializeAsString()));
}

}  // namespace
}  // namespace meeting
