// Wire-level checks of the VoIP signalling schemas: the byte forms peers
// rely on, required fields, packed and unpacked repeated numbers, unknown
// fields, enum value sets, and a cross-check against the real protoc.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "login/auth/test/crypto_test_support.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "meeting_voipsdk_model.pb.h"
#include "schemas/schema_shape_test_util.h"
#include "schemas/schema_test_util.h"

namespace {

using schema_test::Bytes;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::NewMessage;
using schema_test::Tag;
using schema_test::Varint;

namespace cgi = meeting::voipsdk::cgi::pb;
namespace model = meeting::voipsdk::pb;

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::UnknownFieldSet;

// These names serve twice: as keys in the generated descriptor pool and as file arguments to
// protoc, which resolves them below its import root.
constexpr char kCgiFile[] = "meeting_voipsdk_cgi.proto";
constexpr char kModelFile[] = "meeting_voipsdk_model.proto";

// Field numbers of a serialized message, in the order they were written.
std::vector<int> FieldOrder(const std::string& bytes) {
  // An UnknownFieldSet parses without a schema and keeps the fields in wire order. A repeated
  // field written unpacked therefore shows up once per element.
  UnknownFieldSet fields;
  EXPECT_TRUE(fields.ParseFromString(bytes));
  std::vector<int> order;
  for (int i = 0; i < fields.field_count(); ++i)
    order.push_back(fields.field(i).number());
  return order;
}

// Fields of both files, those of the cgi file first.
std::vector<const FieldDescriptor*> AllFields() {
  std::vector<const FieldDescriptor*> out =
      schema_test::AllFields(schema_test::File(kCgiFile));
  for (const FieldDescriptor* field :
       schema_test::AllFields(schema_test::File(kModelFile)))
    out.push_back(field);
  return out;
}

// ---------------------------------------------------------------------------
// The files as a whole.

TEST(VoipSdkSchemaFiles, PackagesImportsAndSyntax) {
  // The generated pool holds one descriptor object per definition, so the comparisons below can
  // use pointers. The single import must be the very model file found here, and that file imports
  // nothing, so there is no cycle.
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const FileDescriptor* cgi_file = pool->FindFileByName(kCgiFile);
  const FileDescriptor* model_file = pool->FindFileByName(kModelFile);
  ASSERT_NE(nullptr, cgi_file);
  ASSERT_NE(nullptr, model_file);

  EXPECT_EQ("meeting.voipsdk.cgi.pb", cgi_file->package());
  EXPECT_EQ("meeting.voipsdk.pb", model_file->package());
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, cgi_file->syntax());
  EXPECT_EQ(FileDescriptor::SYNTAX_PROTO2, model_file->syntax());
  ASSERT_EQ(1, cgi_file->dependency_count());
  EXPECT_EQ(model_file, cgi_file->dependency(0));
  EXPECT_EQ(0, model_file->dependency_count());

  for (const FileDescriptor* file : {cgi_file, model_file}) {
    // The descriptor returns default options when the file declares none, so their absence shows
    // only in the copied proto, which tracks presence.
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    EXPECT_FALSE(proto.has_options()) << file->name();
    EXPECT_EQ(0, file->extension_count()) << file->name();
    EXPECT_EQ(0, file->service_count()) << file->name();
    // With no nested types allowed, a name such as ShareDocOperation_Page must be a top-level
    // message with an underscore in its name, and the list in the next test can hold it as such.
    for (const auto& message : proto.message_type()) {
      EXPECT_EQ(0, message.nested_type_size()) << message.name();
      EXPECT_EQ(0, message.enum_type_size()) << message.name();
      EXPECT_EQ(0, message.oneof_decl_size()) << message.name();
      EXPECT_EQ(0, message.extension_range_size()) << message.name();
    }
  }
}

// Compares names in declaration order, so adding, removing or moving a message or enum in either
// schema means editing these lists as well.
TEST(VoipSdkSchemaFiles, MessagesAndEnumsInFileOrder) {
  // clang-format off
  const std::vector<std::string> cgi_messages = {
      "Head", "Package", "CSHelloReq", "SCHelloResp", "CSSyncReq",
      "SCSyncResp", "CSSDKActiveReq", "SCSDKActiveResp", "ActiveResult",
      "CSRefreshKeyReq", "SCRefreshKeyResp", "CSRefreshCertReq",
      "SCRefreshCertResp", "CSEnterVoiceRoomReq", "SCEnterVoiceRoomResp",
      "CSExitVoiceRoomReq", "SCExitVoiceRoomResp", "VideoRecvReport",
      "CSVoiceRoomHelloReq", "SCVoiceRoomHelloResp",
      "CSRejectEnterVoiceRoomReq", "SCRejectEnterVoiceRoomResp",
      "CSVoiceAckReq", "SCVoiceAckResp", "CSVoiceClientSceneReportReq",
      "SCVoiceClientSceneReportResp", "CSVoiceSyncMemberReq",
      "SCVoiceSyncMemberResp", "CSVoiceRedirectReq", "SCVoiceRedirectResp",
      "CSSubscribeLargeVideoReq", "SCSubscribeLargeVideoResp",
      "VoipMemberInfoList", "Account", "IdList", "MsgGnzVoice",
      "MsgGnzVoiceGroupChg", "ConfItem", "SKBuiltinBuffer_t", "VoipRelayData",
      "VoipDataReport", "VoiceClientInfo", "ClientGroupUsrProfile",
      "MVRelayAddr", "VoiceConf", "VoiceGroupUsrProfile", "VoiceLiveInfo",
      "RkvVexilMediaInfo", "RkvMediaPlatformInfoMeeting",
      "RkvAllowUpDownStream", "RkvControlPermission",
      "RkvPublicMultiScreenSetting", "RkvMediaControlPermissionMeeting",
      "RkvInitMediaItem", "RkvInitMediaConfig", "RkvErrInfo", "RkvImInfo",
      "RkvParasticHostInfo", "RkvEnterMeetingInfo",
      "RkvVoipMeetingCliReportUserInfo", "RkvVoipMeetingCliReportMediaItem",
      "RkvVoipMeetingCliReportMediaInfo", "RkvVoipMeetingCliReportData",
      "ShareDocGroupInfo", "MsgShareDocState", "ShareDocOperation",
      "ShareDocOperation_Page", "ShareDocOperation_Shape",
      "ShareDocOperation_Zoom", "MsgShareDocOps", "DSDownloadInfo",
      "DSFileInfo", "DSGroupInfo", "DSPageUrl", "DSPicsInfo", "DSRetInfo",
      "DSShareReq", "DSShareRsp", "DSConvertFinishedNotify", "CSReconnected",
      "SCReconnected", "UrgentMsgNotify", "BasicSyncNotify", "NotifyInfo",
      "GroupIdInfo", "ZhmMsgItem", "ZhmMsgOpLog", "ZhmMsgCmdList",
      "DocShareInfo", "ReportItem", "CSClientReportReq",
      "SCClientReportResp"};
  const std::vector<std::string> cgi_enums = {
      "CsCmd", "EmRetCode", "CompressMethod", "CryptMethod", "Platform",
      "EmProtoVer", "OPType", "SyncKey_TYPE", "SyncKeyType", "EM_VOICETYPE",
      "EM_VOICE_MULTI_MODE", "EmShareDocStateType", "EmShareDocOperationType",
      "EmShapeType", "DigestType", "DSFileIDType", "ShareType", "NotifyType",
      "ZhmMsgType", "ZhmMsgFlags", "ActionID", "WapID"};
  const std::vector<std::string> model_messages = {
      "PVConference", "VoiceGroupInfo", "ExpressBox", "VoiceGroupMem",
      "VoiceClientScene", "VoiceClientSceneExt", "PVMergeQdxMember",
      "TalkAccounInfo", "TalkSessionInfo", "SDKCMDConfig"};
  const std::vector<std::string> model_enums = {
      "PVMergeQdxRoleType", "PvConferenceAblity", "MemberTalkStatus",
      "MemberRoomStatus", "Em_ReasonType", "BusinessIDCode",
      "EmVoiceClientSceneType", "EmVoiceClientSceneExtType",
      "EmVoiceClientSceneExtStatus"};
  // clang-format on
  ASSERT_EQ(92u, cgi_messages.size());
  // Both sizes concern the lists typed in above, so that an entry lost while editing them shows up
  // as such before the schemas are compared.
  ASSERT_EQ(22u, cgi_enums.size());

  struct Expected {
    // The struct points at the lists instead of copying them; they are locals of this test and
    // outlive the table.
    const char* file;
    const std::vector<std::string>* messages;
    const std::vector<std::string>* enums;
  } const files[] = {{kCgiFile, &cgi_messages, &cgi_enums},
                     {kModelFile, &model_messages, &model_enums}};
  for (const Expected& expected : files) {
    const FileDescriptor* file =
        DescriptorPool::generated_pool()->FindFileByName(expected.file);
    ASSERT_NE(nullptr, file);
    std::vector<std::string> messages, enums;
    for (int i = 0; i < file->message_type_count(); ++i)
      messages.push_back(file->message_type(i)->name());
    for (int i = 0; i < file->enum_type_count(); ++i)
      enums.push_back(file->enum_type(i)->name());
    // Vector equality also compares positions, so two swapped declarations fail although the set
    // of names is the same.
    EXPECT_EQ(*expected.messages, messages) << expected.file;
    EXPECT_EQ(*expected.enums, enums) << expected.file;
  }
}

// Collects the required fields of both files and demands exactly this set. A message that lacks
// one of them fails to parse as a whole, together with any message that contains it, so a new
// required field would make readers reject data from senders that do not set it.
TEST(VoipSdkSchemaFiles, ExactlyFiveRequiredFields) {
  std::set<std::string> required;
  for (const FieldDescriptor* field : AllFields()) {
    if (field->is_required())
      required.insert(field->full_name());
  }
  EXPECT_EQ((std::set<std::string>{
                "meeting.voipsdk.cgi.pb.CSSubscribeLargeVideoReq.RoomId",
                "meeting.voipsdk.cgi.pb.CSSubscribeLargeVideoReq.RoomKey",
                "meeting.voipsdk.cgi.pb.CSSubscribeLargeVideoReq.OwnerUserName",
                "meeting.voipsdk.cgi.pb.SKBuiltinBuffer_t.iLen",
                "meeting.voipsdk.cgi.pb.ShareDocOperation.type"}),
            required);
}

// Numeric fields elsewhere, such as the command in Head, are plain integers and keep any number
// they receive. An enum-typed field moves an undeclared number to the unknown fields, which is why
// its use is limited to this one place.
TEST(VoipSdkSchemaFiles, OnlyShareDocOperationTypeIsEnumTyped) {
  std::vector<std::string> enum_fields;
  for (const FieldDescriptor* field : AllFields()) {
    if (field->type() == FieldDescriptor::TYPE_ENUM)
      enum_fields.push_back(field->full_name());
  }
  ASSERT_EQ(
      std::vector<std::string>{"meeting.voipsdk.cgi.pb.ShareDocOperation.type"},
      enum_fields);
  // field(0) is the first field in declaration order, so this also fixes where the type stands in
  // the message.
  EXPECT_EQ(cgi::EmShareDocOperationType_descriptor(),
            cgi::ShareDocOperation::descriptor()->field(0)->enum_type());
}

// Looks at the effective state and at the option itself: proto2 writes repeated numbers unpacked
// by default, and no field may carry a packed option, not even one set to false.
TEST(VoipSdkSchemaFiles, RepeatedNumbersAreNotPacked) {
  for (const FieldDescriptor* field : AllFields()) {
    EXPECT_FALSE(field->is_packed()) << field->full_name();
    EXPECT_FALSE(field->options().has_packed()) << field->full_name();
  }
}

TEST(VoipSdkSchemaFiles, DeclaredDefaults) {
  // Lists only defaults written in the schema, including those equal to the implicit one, such as
  // 0 or the empty string. Fields without a declared default are skipped in the loop below, so
  // they do not belong here.
  const std::map<std::string, std::string> expected = {
      {"cgi.pb.CSSyncReq.resourceID", "0"},
      {"cgi.pb.CSSyncReq.packSeq", "0"},
      {"cgi.pb.CSSyncReq.packNum", "0"},
      {"cgi.pb.SCSyncResp.resourceID", "0"},
      {"cgi.pb.SCSyncResp.packNum", "0"},
      {"cgi.pb.SCSyncResp.packSeq", "0"},
      {"cgi.pb.CSEnterVoiceRoomReq.iswebuser", "0"},
      {"cgi.pb.CSEnterVoiceRoomReq.isVideo", "0"},
      {"cgi.pb.CSVoiceRoomHelloReq.memberId", "-1"},
      {"cgi.pb.CSVoiceClientSceneReportReq.memberId", "-1"},
      {"cgi.pb.SCVoiceClientSceneReportResp.memberId", "-1"},
      {"cgi.pb.CSVoiceSyncMemberReq.iszfp", "false"},
      {"cgi.pb.CSVoiceRedirectReq.memberId", "-1"},
      {"cgi.pb.ConfItem.fieldValue", ""},
      {"cgi.pb.ConfItem.guid", "0"},
      {"pb.VoiceGroupInfo.pvon", "0"},
      {"pb.VoiceGroupMem.memberId", "-1"},
      {"pb.VoiceGroupMem.appTalkTime", "-1"},
      {"pb.VoiceGroupMem.videoBeginTime", "0"},
      {"pb.VoiceGroupMem.videoTime", "0"},
      {"pb.VoiceGroupMem.isAck", "0"},
      {"pb.VoiceGroupMem.toPstnTime", "0"},
      {"pb.VoiceGroupMem.device_abnormal_status", "0"},
      {"pb.VoiceGroupMem.iswebuser", "0"},
      {"pb.PVMergeQdxMember.pvType", "1"},
      {"pb.TalkAccounInfo.uuin", "0"},
      {"pb.TalkSessionInfo.uuin", "0"},
  };
  std::map<std::string, std::string> declared;
  for (const FieldDescriptor* field : AllFields()) {
    if (!field->has_default_value())
      continue;
    // The copied proto carries the default as text whatever the field's type, so -1, false and the
    // empty string fit into one table of strings.
    google::protobuf::FieldDescriptorProto proto;
    field->CopyTo(&proto);
    // Strip "meeting.voipsdk." to keep the table short.
    declared[field->full_name().substr(16)] = proto.default_value();
  }
  EXPECT_EQ(expected, declared);
}

// Compares descriptor addresses, not names: the fields must refer to the same record types the
// generated model classes use, rather than to a look-alike declared in the cgi file.
TEST(VoipSdkSchemaFiles, CgiMessagesResolveModelRecords) {
  const Descriptor* enter = cgi::SCEnterVoiceRoomResp::descriptor();
  const FieldDescriptor* members = enter->FindFieldByName("members");
  ASSERT_NE(nullptr, members);
  EXPECT_EQ(model::VoiceGroupMem::descriptor(), members->message_type());
  EXPECT_EQ(kModelFile, members->message_type()->file()->name());
  EXPECT_EQ(model::VoiceGroupInfo::descriptor(),
            enter->FindFieldByName("groupInfo")->message_type());
  EXPECT_EQ(model::PVMergeQdxMember::descriptor(),
            cgi::CSEnterVoiceRoomReq::descriptor()
                ->FindFieldByName("pvinfo")
                ->message_type());
}

// ---------------------------------------------------------------------------
// Enumerations.

TEST(VoipSdkEnums, CsCmdValidExactlyForListedCommands) {
  // 16 single numbers plus the run from 415 to 432, 34 values in all. The scan from -1 to 1100
  // tests both directions, so a missing command fails just as an additional one does.
  std::set<int> listed = {5,  6,  31,  32,  57,  58,  59,  60,
                          75, 76, 135, 136, 219, 220, 351, 352};
  for (int v = 415; v <= 432; ++v)
    listed.insert(v);
  for (int v = -1; v <= 1100; ++v)
    EXPECT_EQ(listed.count(v) == 1, cgi::CsCmd_IsValid(v)) << v;
  for (int v : {7, 61, 414, 433})
    EXPECT_FALSE(cgi::CsCmd_IsValid(v)) << v;
}

// Checks a numbering rule instead of a list: each name has exactly one of the two direction marks,
// requests are odd, and the next number exists. As that number is even, it must carry the reply
// mark, for example 5 for a request and 6 for its reply.
TEST(VoipSdkEnums, CsCmdRequestsAreOddAndRepliesFollow) {
  const EnumDescriptor* commands = cgi::CsCmd_descriptor();
  for (int i = 0; i < commands->value_count(); ++i) {
    const auto* value = commands->value(i);
    const bool request = value->name().find("_CS") != std::string::npos;
    const bool reply = value->name().find("_SC") != std::string::npos;
    ASSERT_NE(request, reply) << value->name();
    EXPECT_EQ(request, value->number() % 2 == 1) << value->name();
    if (request) {
      EXPECT_NE(nullptr, commands->FindValueByNumber(value->number() + 1))
          << value->name();
    }
  }
}

// A number outside the enum yields an empty name instead of an error, so callers can log any
// command they receive. The descriptor lookup, which returns null for such a number, must agree.
TEST(VoipSdkEnums, CsCmdNamesComeFromTheDescriptor) {
  const struct {
    int command;
    const char* name;
  } cases[] = {
      {5, "Cmd_CSSyncReq"},
      {59, "Cmd_CSRefreshCertReq"},
      {135, "Cmd_V_CSHelloReq"},
      {220, "Cmd_SCSDKActiveResp"},
      {351, "Cmd_CSDSShareReq"},
      {415, "Cmd_RKV_CSEnterVoiceRoomReq"},
      {432, "Cmd_RKV_SCSubscribeLargeVideoResp"},
      {999, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name, cgi::CsCmd_Name(c.command)) << c.command;
    const auto* value = cgi::CsCmd_descriptor()->FindValueByNumber(c.command);
    EXPECT_EQ(c.name, value ? value->name() : std::string()) << c.command;
  }
}

TEST(VoipSdkEnums, ValueSetsHaveNoGaps) {
  // Each case: the enum's IsValid over a range against the values listed.
  auto range = [](int from, int to) {
    // Both ends are included: range(0, 5) has six values.
    std::set<int> out;
    for (int v = from; v <= to; ++v)
      out.insert(v);
    return out;
  };
  // Merges runs and single numbers into one set, which drops duplicates.
  auto join = [](std::initializer_list<std::set<int>> parts) {
    std::set<int> out;
    for (const auto& part : parts)
      out.insert(part.begin(), part.end());
    return out;
  };
  const struct {
    const char* name;
    // Each enum has its own IsValid function; std::function gives them a common type for the
    // table.
    std::function<bool(int)> is_valid;
    std::set<int> values;
    // Upper end of the scan, which starts at -2. It has to lie above the largest listed value, or
    // that value would go untested: the return codes end at 35281 and are scanned to 40000.
    int scan_to;
  } cases[] = {
      {"EmRetCode", cgi::EmRetCode_IsValid,
       join({range(0, 5),
             {600, 601, 5800, 6000},
             {14000, 14001, 14002, 14050, 14051, 14052, 14053},
             range(14080, 14083),
             {14085},
             range(14200, 14206),
             {14251, 14252},
             range(14280, 14289),
             range(14400, 14403),
             {14600, 14601, 14602, 14650, 14800, 14801},
             {18900, 18920, 18921, 18922, 18950},
             range(19100, 19104),
             {35200, 35201, 35202, 35211, 35251, 35252, 35261, 35281}}),
       40000},
      {"Platform",
       cgi::Platform_IsValid,
       {0, 1404, 1405, 1406, 1407, 1412},
       2000},
      {"NotifyType", cgi::NotifyType_IsValid, {3, 7, 18, 19}, 100},
      {"ZhmMsgType",
       cgi::ZhmMsgType_IsValid,
       {8, 31, 32, 43, 48, 57, 100},
       200},
      {"ZhmMsgFlags",
       cgi::ZhmMsgFlags_IsValid,
       {1, 2, 4, 8, 16, 32, 64, 128, 256, 1024},
       4096},
      {"ActionID", cgi::ActionID_IsValid, range(527, 535), 1000},
      {"CryptMethod", cgi::CryptMethod_IsValid, range(0, 7), 100},
      {"MemberRoomStatus", model::MemberRoomStatus_IsValid, {1, 10, 20}, 100},
      {"Em_ReasonType", model::Em_ReasonType_IsValid,
       join(
           {range(1, 12), range(100, 120), range(202, 204), range(1000, 1006)}),
       2000},
      {"PvConferenceAblity", model::PvConferenceAblity_IsValid, {1, 2}, 100},
      {"EmVoiceClientSceneExtType", model::EmVoiceClientSceneExtType_IsValid,
       range(1, 10), 100},
      {"PVMergeQdxRoleType", model::PVMergeQdxRoleType_IsValid, range(0, 2),
       100},
      {"MemberTalkStatus", model::MemberTalkStatus_IsValid, range(0, 3), 100},
  };
  // Being valid means being a declared number, not a combination of them: for the flag enum 4
  // passes, while 3 and the undeclared 512 do not.
  for (const auto& c : cases) {
    for (int v = -2; v <= c.scan_to; ++v)
      EXPECT_EQ(c.values.count(v) == 1, c.is_valid(v)) << c.name << " " << v;
  }
  // The set above also has 69 numbers. Equal counts mean that no return code has a second name and
  // that none lies outside the scanned range.
  EXPECT_EQ(69, cgi::EmRetCode_descriptor()->value_count());
}

// ---------------------------------------------------------------------------
// Byte forms.

struct EncodingCase {
  const char* what;
  // A factory instead of a finished message: the table is built from an initializer list, which
  // copies its elements, and a unique_ptr cannot be copied.
  std::function<std::unique_ptr<Message>()> build;
  // Upper-case bytes separated by single spaces, the exact form Hex produces, because the two are
  // compared as strings.
  const char* hex;
};

// Skips the check for required fields, so that messages with one repeated field and nothing else
// can be written too.
std::string SerializePartial(const Message& message) {
  std::string out;
  EXPECT_TRUE(message.SerializePartialToString(&out));
  return out;
}

// T cannot be deduced from a lambda and must be named at the call; that is also what gives the
// generic lambdas in the tables their pointer type. The returned function keeps its own copy of
// fill and makes a new message on each call.
template <typename T>
std::function<std::unique_ptr<Message>()> Build(std::function<void(T*)> fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    fill(message.get());
    return std::unique_ptr<Message>(std::move(message));
  };
}

TEST(VoipSdkEncoding, KnownByteForms) {
  const std::string minus_one = "FF FF FF FF FF FF FF FF FF 01";
  // A tag is the field number times 8 plus the wire type, written as a varint. Field 202 as a
  // varint gives 1616, hence D0 0C; field 101 gives 808, hence A8 06. Negative 32-bit numbers are
  // sign-extended to 64 bits first, so -1 takes ten bytes.
  const std::vector<EncodingCase> cases = {
      {"group change seq",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) { m->set_seq(1); }),
       "D0 0C 01"},
      {"group change msgId",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) { m->set_msgid(1); }),
       "A8 06 01"},
      {"group change chgType -1",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) { m->set_chgtype(-1); }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"group change roomkey -1",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) { m->set_roomkey(-1); }),
       "20 FF FF FF FF FF FF FF FF FF 01"},
      {"group change two empty exit members",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) {
         // An empty submessage is still written, as its tag and a length of 0. Field 201 with wire
         // type 2 gives 1610, hence CA 0C, and two elements give two such groups.
         m->add_exit_members();
         m->add_exit_members();
       }),
       "CA 0C 00 CA 0C 00"},
      {"group change empty", Build<cgi::MsgGnzVoiceGroupChg>([](auto*) {}), ""},
      {"builtin buffer", Build<cgi::SKBuiltinBuffer_t>([](auto* m) {
         m->set_ilen(3);
         m->set_buffer("abc");
       }),
       "08 03 12 03 61 62 63"},
      {"relay address", Build<cgi::MVRelayAddr>([](auto* m) {
         m->set_ip(1);
         m->set_port(80);
       }),
       "08 01 10 50"},
      {"data report rtt -1",
       Build<cgi::VoipDataReport>([](auto* m) { m->set_rtt(-1); }),
       "10 FF FF FF FF FF FF FF FF FF 01"},
      {"finished line", Build<cgi::ShareDocOperation_Shape>([](auto* m) {
         m->set_shape(cgi::SHARE_DOC_SHAPE_LINE);
         // Each position carries its own tag 10, since the list is unpacked. 1000 = 7 * 128 + 104
         // becomes E8 07, low seven bits first.
         for (int p : {1000, 2000, 3000, 4000})
           m->add_positions(p);
         m->set_complete(1);
       }),
       "08 03 10 E8 07 10 D0 0F 10 B8 17 10 A0 1F 20 01"},
      {"page operation", Build<cgi::ShareDocOperation>([](auto* m) {
         cgi::ShareDocOperation_Page page;
         page.set_index(3);
         m->set_type(cgi::SHARE_DOC_OP_PAGE);
         // opData is a bytes field that holds another serialized message. The page's 08 03
         // therefore appears inside it as 12 02 08 03, and a reader must parse it a second time
         // according to the type.
         m->set_opdata(page.SerializeAsString());
         m->set_pageindex(3);
       }),
       "08 01 12 02 08 03 18 03"},
      {"zoom", Build<cgi::ShareDocOperation_Zoom>([](auto* m) {
         // Output follows field numbers, not the order of the setters, and a field that is not set
         // leaves no trace: tags 08, 18 and 20 are fields 1, 3 and 4, with nothing for 2.
         m->set_zoom(150);
         m->set_bound_height(200);
         m->set_panhorizontal(100);
       }),
       "08 96 01 18 C8 01 20 64"},
      {"rkv appid", Build<cgi::RkvEnterMeetingInfo>([](auto* m) {
         // Field 16 is the first whose tag needs two bytes: 16 * 8 + 2 = 130 is 82 01.
         m->set_creator_sdk_appid("7");
       }),
       "82 01 01 37"},
      {"rkv sip on",
       Build<cgi::RkvEnterMeetingInfo>([](auto* m) { m->set_is_sip_on(true); }),
       "78 01"},
      {"rkv feature switches", Build<cgi::RkvEnterMeetingInfo>([](auto* m) {
         // 2 to the power of 63 is the top bit of an unsigned 64-bit number, so it needs all ten
         // varint bytes, and the last one is 01.
         m->set_av_feature_switches(9223372036854775808ull);
       }),
       "50 80 80 80 80 80 80 80 80 80 01"},
      {"report user -1",
       Build<cgi::RkvVoipMeetingCliReportUserInfo>(
           [](auto* m) { m->set_instanceid(-1); }),
       "08 FF FF FF FF FF FF FF FF FF 01"},
      {"report join type", Build<cgi::RkvVoipMeetingCliReportData>([](auto* m) {
         m->set_join_type(1);
       }),
       "20 01"},
      {"empty report", Build<cgi::RkvVoipMeetingCliReportData>([](auto*) {}),
       ""},
      {"session packet body",
       Build<cgi::CSReconnected>([](auto* m) { m->set_reserved(0); }), "08 00"},
      {"hello body",
       Build<cgi::CSHelloReq>([](auto* m) { m->set_reserved(0); }), "08 00"},
      {"first sync request", Build<cgi::CSSyncReq>([](auto* m) {
         // Proto2 records that a field was set, so the empty strings and the zero packNum are
         // written as 12 00, 1A 00 and 30 00. Dropping such a setter would change the bytes.
         m->set_sktype(cgi::SK_Msg);
         m->set_oplog("");
         m->set_synckey("");
         m->set_packseq(1);
         m->set_packnum(0);
       }),
       "08 07 12 00 1A 00 28 01 30 00"},
      {"first member sync", Build<cgi::CSVoiceSyncMemberReq>([](auto* m) {
         m->set_grp_seq(0);
         m->set_groupid("g");
         m->set_seq(0);
       }),
       "10 00 1A 01 67 28 00"},
      {"enter isVideo",
       Build<cgi::CSEnterVoiceRoomReq>([](auto* m) { m->set_isvideo(0); }),
       "88 0F 00"},
      {"enter groupInfo",
       Build<cgi::CSEnterVoiceRoomReq>([](auto* m) { m->mutable_groupinfo(); }),
       "C2 0C 00"},
      {"enter reply rkv info", Build<cgi::SCEnterVoiceRoomResp>([](auto* m) {
         // Calling the mutable accessor is enough to make the submessage present, even if nothing
         // is put into it.
         m->mutable_rkventermeetinginfo();
       }),
       "BA 06 00"},
      {"enter reply head signs", Build<cgi::SCEnterVoiceRoomResp>([](auto* m) {
         m->add_headsigns(263);
         m->add_headsigns(-1);
       }),
       "40 87 02 40 FF FF FF FF FF FF FF FF FF 01"},
      {"ack mailAuthBuf",
       Build<cgi::CSVoiceAckReq>([](auto* m) { m->set_mailauthbuf(""); }),
       "C2 0C 00"},
      {"ack reply 201 to 203", Build<cgi::SCVoiceAckResp>([](auto* m) {
         // Numbers are local to a message: exit_members is 203 here but 201 in the group change
         // above, and 202 is a submessage here but the sequence there.
         m->add_grpusrprofilelist();
         m->mutable_groupinfo();
         m->add_exit_members();
       }),
       "CA 0C 00 D2 0C 00 DA 0C 00"},
      {"subscription", Build<cgi::CSSubscribeLargeVideoReq>([](auto* m) {
         // Room id, room key and owner name are the required fields. An empty owner name counts as
         // set and appears as 1A 00.
         m->set_roomid(1);
         m->set_roomkey(2);
         m->set_ownerusername("");
         m->add_subluuids(5);
         m->add_subluuids(6);
       }),
       "08 01 10 02 1A 00 58 05 58 06"},
      {"client report item", Build<cgi::CSClientReportReq>([](auto* m) {
         // The item's length 0C is 12: tag, length and three characters for the key make 5, and
         // the same for the five characters of the value make 7.
         auto* item = m->add_reportlist();
         item->set_reportkey("533");
         item->set_reportvalue("3%g,x");
       }),
       "0A 0C 0A 03 35 33 33 12 05 33 25 67 2C 78"},
  };
  for (const EncodingCase& c : cases) {
    std::unique_ptr<Message> message = c.build();
    const std::string bytes = SerializePartial(*message);
    EXPECT_EQ(c.hex, Hex(bytes)) << c.what;

    // New() creates an empty message of the same concrete type, so the loop can read the bytes
    // back without knowing which type it is. Writing the parsed message again must give identical
    // bytes.
    std::unique_ptr<Message> parsed(message->New());
    EXPECT_TRUE(parsed->ParsePartialFromString(bytes)) << c.what;
    EXPECT_EQ(bytes, SerializePartial(*parsed)) << c.what;
  }
}

TEST(VoipSdkEncoding, RequestHeadWritesEveryFieldButOsVer) {
  cgi::Head head;
  head.set_uuid(0);
  head.set_cmd(cgi::Cmd_CSSyncReq);
  head.set_seqno(0);
  head.set_clientver(109);
  head.set_deviceid("dev");
  head.set_installid("123");
  head.set_localeid(123);
  head.set_platform(cgi::kLumoraMac);
  head.set_packcookie("123");
  head.set_ret(0);
  head.set_compressmethod(cgi::Compress_None);
  head.set_cryptmethod(cgi::Crypt_AES_SESSIONKEY);
  head.set_uncompressedlen(10);
  head.set_channelid(0);
  head.set_debugcode(0);
  head.set_versionname("1.0");
  head.set_protover(cgi::EPV_VOICE_GROUP);
  head.set_routeid(12);
  head.set_nettype(4);
  head.set_checkedtimems(0);
  head.set_flags(0);
  head.set_retinfo("");
  head.set_dockerinfo("");
  const std::string bytes = head.SerializeAsString();

  // Field 23 is the one number left out. The setters above also pass zeros and empty strings, so
  // every other number from 1 to 24 must be on the wire, in ascending order.
  std::vector<int> expected;
  for (int n = 1; n <= 22; ++n)
    expected.push_back(n);
  expected.push_back(24);
  EXPECT_EQ(expected, FieldOrder(bytes));
  // Field 22 set to an empty string: 22 * 8 + 2 = 178 is B2 01, followed by length 0. The next
  // line finds field 6 holding "123".
  EXPECT_NE(std::string::npos, bytes.find(Bytes("B2 01 00")));
  EXPECT_NE(std::string::npos, bytes.find(Bytes("32 03 31 32 33")));
}

TEST(VoipSdkEncoding, AbsentFieldsReadTheirDefaults) {
  cgi::CSVoiceRoomHelloReq hello;
  // No bytes at all are a valid message as long as it has no required fields. The getter then
  // gives the declared default -1, and has_memberid tells this apart from a received -1.
  ASSERT_TRUE(hello.ParseFromString(""));
  EXPECT_EQ(-1, hello.memberid());
  EXPECT_FALSE(hello.has_memberid());

  cgi::ConfItem item;
  ASSERT_TRUE(item.ParseFromString(""));
  EXPECT_EQ("", item.fieldvalue());
  EXPECT_EQ(0u, item.guid());
  EXPECT_FALSE(item.has_fieldvalue());
  EXPECT_FALSE(item.has_guid());

  cgi::MsgGnzVoiceGroupChg change;
  ASSERT_TRUE(change.ParseFromString(""));
  EXPECT_FALSE(change.has_groupinfo());
  // The getter of an absent submessage returns a default instance, so chained reads need no null
  // check. Whether the peer sent it is known only from has_groupinfo.
  EXPECT_EQ(0u, change.groupinfo().store_seq());

  cgi::CSVoiceSyncMemberReq sync;
  EXPECT_FALSE(sync.iszfp());

  model::VoiceGroupMem member;
  EXPECT_EQ(-1, member.memberid());
  EXPECT_EQ(-1, member.apptalktime());
  // Declared defaults show through an absent submessage as well: pvType reads 1 here, not 0.
  EXPECT_EQ(1, member.qdxmember().pvtype());
  EXPECT_EQ(0u, member.qdxmember().vid());

  // A reply without a head reads as a head with every field zero.
  cgi::Package package;
  ASSERT_TRUE(package.ParseFromString(Bytes("12 01 41")));
  EXPECT_EQ(0, package.head().ret());
  EXPECT_EQ(0, package.head().compressmethod());
  EXPECT_EQ("A", package.body());
}

// ---------------------------------------------------------------------------
// Required fields.

TEST(VoipSdkRequired, SubscriptionNeedsRoomAndOwnerName) {
  // Each required field is kept as its own piece of hex, so that a case can leave out exactly one
  // while the remaining fields stay readable.
  const std::string room_id = "08 01";
  const std::string room_key = "10 02";
  const std::string owner = "1A 00";
  const std::string rest = "22 01 67 58 05";  // groupId "g", subLuuids 5
  const struct {
    const char* missing;
    std::string hex;
  } cases[] = {
      {"RoomId", room_key + " " + owner + " " + rest},
      {"RoomKey", room_id + " " + owner + " " + rest},
      {"OwnerUserName", room_id + " " + room_key + " " + rest},
  };
  for (const auto& c : cases) {
    const std::string bytes = Bytes(c.hex);
    cgi::CSSubscribeLargeVideoReq full;
    // The ordinary parse returns false when a required field is missing, even though the bytes
    // themselves are well formed.
    EXPECT_FALSE(full.ParseFromString(bytes)) << c.missing;

    cgi::CSSubscribeLargeVideoReq partial;
    ASSERT_TRUE(partial.ParsePartialFromString(bytes)) << c.missing;
    EXPECT_FALSE(partial.IsInitialized());
    // The error string names the missing fields only, so it equals the one left out. The other
    // fields have been read all the same, as the following checks show.
    EXPECT_EQ(c.missing, partial.InitializationErrorString());
    EXPECT_EQ("g", partial.groupid());
    ASSERT_EQ(1, partial.subluuids_size());
    EXPECT_EQ(5u, partial.subluuids(0));
  }

  cgi::CSSubscribeLargeVideoReq complete;
  EXPECT_TRUE(complete.ParseFromString(
      Bytes(room_id + " " + room_key + " " + owner + " " + rest)));
  // Required means present, not filled: 1A 00 sends an empty name and satisfies the check.
  EXPECT_TRUE(complete.has_ownerusername());
  EXPECT_EQ("", complete.ownerusername());
}

TEST(VoipSdkRequired, BufferLengthIsCheckedAtAnyDepth) {
  cgi::VoipRelayData relay;
  // 12 00 is a Buffer of length zero, present but without its required iLen. That makes the outer
  // message fail too, and the error string gives the path from the outside in.
  EXPECT_FALSE(relay.ParseFromString(Bytes("12 00")));
  EXPECT_TRUE(relay.ParsePartialFromString(Bytes("12 00")));
  EXPECT_EQ("Buffer.iLen", relay.InitializationErrorString());
  // An iLen of 0 is sufficient, since only its presence is checked. The parse clears the object
  // first, so nothing remains from the partial read above.
  EXPECT_TRUE(relay.ParseFromString(Bytes("12 02 08 00")));
  EXPECT_EQ(0u, relay.buffer().ilen());

  // CapInfo (4) holding that buffer makes both room requests fail to parse.
  const std::string cap_without_length = Bytes("0A 01 67 22 02 12 00");
  cgi::CSVoiceAckReq ack;
  EXPECT_FALSE(ack.ParseFromString(cap_without_length));
  ASSERT_TRUE(ack.ParsePartialFromString(cap_without_length));
  EXPECT_EQ("g", ack.groupid());
  EXPECT_EQ("CapInfo.Buffer.iLen", ack.InitializationErrorString());

  cgi::CSEnterVoiceRoomReq enter;
  EXPECT_FALSE(enter.ParseFromString(cap_without_length));
  // The same request with iLen added: the Buffer grows to 08 00, so the length around it rises
  // from 2 to 4.
  EXPECT_TRUE(enter.ParseFromString(Bytes("0A 01 67 22 04 12 02 08 00")));
}

TEST(VoipSdkRequired, OperationOfUndeclaredTypeFailsItsWholeList) {
  // type 5 is not an EmShareDocOperationType: the parser keeps the number
  // among the unknown fields and the required type stays absent.
  cgi::ShareDocOperation operation;
  ASSERT_TRUE(operation.ParsePartialFromString(Bytes("08 05 18 02")));
  EXPECT_FALSE(operation.has_type());
  EXPECT_FALSE(operation.IsInitialized());
  // Only the type is set aside; the page index from the same bytes is read normally.
  EXPECT_EQ(2, operation.pageindex());
  const UnknownFieldSet& unknown =
      operation.GetReflection()->GetUnknownFields(operation);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(1, unknown.field(0).number());
  EXPECT_EQ(5u, unknown.field(0).varint());
  EXPECT_FALSE(operation.ParseFromString(Bytes("08 05 18 02")));

  // A list with a good page operation and that one.
  const std::string good = "1A 08 08 01 12 02 08 03 18 03";
  const std::string bad = "1A 04 08 05 18 02";
  const std::string ops = "10 07 " + good + " " + bad;
  cgi::MsgShareDocOps list;
  // One entry without its type makes the ordinary parse fail for the whole list, including the
  // good entry. A reader that wants the good ones has to parse partially and test has_type on
  // each, as done next.
  EXPECT_FALSE(list.ParseFromString(Bytes(ops)));
  ASSERT_TRUE(list.ParsePartialFromString(Bytes(ops)));
  ASSERT_EQ(2, list.opslist_size());
  EXPECT_EQ(cgi::SHARE_DOC_OP_PAGE, list.opslist(0).type());
  EXPECT_FALSE(list.opslist(1).has_type());
  // The path contains the index of the failing element, counted from 0.
  EXPECT_EQ("opsList[1].type", list.InitializationErrorString());
  EXPECT_TRUE(list.ParseFromString(Bytes("10 07 " + good)));

  // The kept share record fails the same way through opMsgs.
  cgi::DocShareInfo record;
  const std::string ops_bytes = Bytes(ops);
  std::string record_bytes =
      Bytes("08 09") + LengthDelimited(3, ops_bytes);
  EXPECT_FALSE(record.ParseFromString(record_bytes));

  // A state message's type is a plain number: 5 parses.
  cgi::MsgShareDocState state;
  // 18 05 is field 3 with the value 5, the number that was refused as an operation type above.
  ASSERT_TRUE(state.ParseFromString(Bytes("18 05")));
  EXPECT_EQ(5, state.type());
}

// ---------------------------------------------------------------------------
// Repeated numbers: written unpacked, read in either form.

uint64_t Sample(const FieldDescriptor* field, int i) {
  // A negative number for signed fields, to show the ten-byte form.
  const bool is_signed = field->cpp_type() == FieldDescriptor::CPPTYPE_INT32 ||
                         field->cpp_type() == FieldDescriptor::CPPTYPE_INT64;
  // Only the second of the three samples is negative, so a signed list mixes two-byte and ten-byte
  // values.
  if (i == 1 && is_signed)
    return static_cast<uint64_t>(int64_t{-1});
  // A bool is written back as 1 whatever non-zero number was read, so 263 would not survive the
  // comparison of bytes.
  if (field->type() == FieldDescriptor::TYPE_BOOL)
    return 1;
  // From 263 on a varint takes two bytes, so packed values cannot be confused with single bytes.
  return 263 + i;
}

TEST(VoipSdkRepeated, EveryRepeatedNumberReadsPackedAndUnpacked) {
  int checked = 0;
  for (const FieldDescriptor* field : AllFields()) {
    // Packable means a repeated number, bool or enum; strings, bytes and messages have no packed
    // form.
    if (!field->is_repeated() || !field->is_packable())
      continue;
    // The bytes below are built as plain varints. A zigzag or fixed-width field would need another
    // encoding, so such a type stops the test here instead of producing misleading failures.
    const std::set<FieldDescriptor::Type> varint_types = {
        FieldDescriptor::TYPE_INT32, FieldDescriptor::TYPE_INT64,
        FieldDescriptor::TYPE_UINT32, FieldDescriptor::TYPE_UINT64,
        FieldDescriptor::TYPE_BOOL};
    ASSERT_EQ(1u, varint_types.count(field->type())) << field->full_name();
    std::string unpacked, payload;
    for (int i = 0; i < 3; ++i) {
      const std::string value = Varint(Sample(field, i));
      // The unpacked form repeats the tag with wire type 0 before each value; the packed form puts
      // the same values behind a single tag and one length.
      unpacked += Tag(field->number(), 0) + value;
      payload += value;
    }
    const std::string packed = LengthDelimited(field->number(), payload);

    std::unique_ptr<Message> from_packed =
        NewMessage(field->containing_type()->full_name());
    // The prototype's New() gives a second empty message of the same type without another lookup
    // by name.
    std::unique_ptr<Message> from_unpacked(from_packed->New());
    ASSERT_TRUE(from_packed->ParsePartialFromString(packed))
        << field->full_name();
    ASSERT_TRUE(from_unpacked->ParsePartialFromString(unpacked))
        << field->full_name();
    EXPECT_EQ(3, from_packed->GetReflection()->FieldSize(*from_packed, field))
        << field->full_name();
    // A packed block that the parser did not accept for this field would end up here; the element
    // count alone would not show where it went.
    EXPECT_EQ(0u, from_packed->GetReflection()
                      ->GetUnknownFields(*from_packed)
                      .field_count())
        << field->full_name();
    // Both forms read to the same list, which is written back unpacked.
    EXPECT_EQ(unpacked, SerializePartial(*from_packed)) << field->full_name();
    EXPECT_EQ(unpacked, SerializePartial(*from_unpacked)) << field->full_name();
    // Counts the fields tested, so that the loop cannot pass by finding none. Adding a repeated
    // number to either schema means raising the 5 below.
    ++checked;
  }
  // headSigns (three messages), subLuuids, positions.
  EXPECT_EQ(5, checked);
}

TEST(VoipSdkRepeated, LinePositionsPackedForm) {
  cgi::ShareDocOperation_Shape shape;
  // 12 is field 2 with wire type 2 and 08 its length: four values of two bytes each.
  ASSERT_TRUE(shape.ParseFromString(Bytes("12 08 E8 07 D0 0F B8 17 A0 1F")));
  ASSERT_EQ(4, shape.positions_size());
  EXPECT_EQ(1000, shape.positions(0));
  EXPECT_EQ(2000, shape.positions(1));
  EXPECT_EQ(3000, shape.positions(2));
  EXPECT_EQ(4000, shape.positions(3));
}

// ---------------------------------------------------------------------------
// Unknown fields and numbers outside the enums.

TEST(VoipSdkUnknownFields, SurviveARoundTrip) {
  // The hex in each case is already in the order the writer uses, known fields by number and then
  // unknown ones. Otherwise input and output could not be compared directly.
  const struct {
    const char* message;
    const char* hex;
  } cases[] = {
      // seq, then an undefined varint field 999 and bytes field 300.
      {"meeting.voipsdk.cgi.pb.MsgGnzVoiceGroupChg",
       "D0 0C 01 B8 3E 2A E2 12 02 68 69"},
      // ret 70000 and cmd 999 are kept as they are.
      {"meeting.voipsdk.cgi.pb.Head", "10 E7 07 50 F0 A2 04"},
      // status 30 and reason 5000 are outside their enums.
      {"meeting.voipsdk.pb.VoiceGroupMem", "18 1E 20 88 27"},
      // Field 1 written length-delimited by the meeting model's twin record.
      {"meeting.voipsdk.cgi.pb.RkvVoipMeetingCliReportUserInfo",
       "12 01 6E 0A 02 69 64"},
      // Undefined field 4 of a share state (4 is not used there).
      {"meeting.voipsdk.cgi.pb.MsgShareDocState", "18 01 2A 01 74 20 07"},
      // A member with undefined fields inside a group change inside a reply.
      {"meeting.voipsdk.cgi.pb.SCVoiceSyncMemberResp",
       "2A 07 42 05 08 01 A8 3E 02"},
      // An item of a type the client does not handle.
      {"meeting.voipsdk.cgi.pb.ZhmMsgItem", "38 64 42 02 01 02 88 01 05"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Message> message = NewMessage(c.message);
    ASSERT_NE(nullptr, message) << c.message;
    ASSERT_TRUE(message->ParseFromString(Bytes(c.hex))) << c.message;
    EXPECT_EQ(c.hex, Hex(message->SerializeAsString())) << c.message;

    std::unique_ptr<Message> copy(message->New());
    // Copying has to take the unknown fields along, so a message passed on as a copy loses nothing
    // the peer sent.
    copy->CopyFrom(*message);
    EXPECT_EQ(c.hex, Hex(copy->SerializeAsString())) << c.message;
  }

  cgi::Head head;
  // E7 07 is 7 * 128 + 103 = 999, and F0 A2 04 is 4 * 16384 + 34 * 128 + 112 = 70000. Both are
  // plain integer fields, so the numbers arrive unchanged even though no command is called 999.
  ASSERT_TRUE(head.ParseFromString(Bytes("10 E7 07 50 F0 A2 04")));
  EXPECT_EQ(999, head.cmd());
  EXPECT_EQ(70000, head.ret());
  EXPECT_EQ("", cgi::CsCmd_Name(head.cmd()));

  cgi::RkvVoipMeetingCliReportUserInfo user;
  // The schema declares field 1 as a number, but here it comes length-delimited. The parser does
  // not fail on the other wire type: it keeps the field as unknown, leaves instanceId absent and
  // reads the display name as usual.
  ASSERT_TRUE(user.ParseFromString(Bytes("0A 02 69 64 12 01 6E")));
  EXPECT_EQ("12 01 6E 0A 02 69 64", Hex(user.SerializeAsString()));
  EXPECT_FALSE(user.has_instanceid());
  EXPECT_EQ("n", user.display_name());
}

TEST(VoipSdkUnknownFields, AreWrittenAfterKnownOnes) {
  cgi::MsgGnzVoiceGroupChg change;
  // B8 3E is the tag of field 999, which the schema does not have, and it comes before room id 5.
  // On output the known field moves to the front, so a round trip keeps the content but not always
  // the order of the bytes.
  ASSERT_TRUE(change.ParseFromString(Bytes("B8 3E 2A 18 05")));
  EXPECT_EQ(5, change.roomid());
  EXPECT_EQ("18 05 B8 3E 2A", Hex(change.SerializeAsString()));
}

TEST(VoipSdkUnknownFields, MalformedBytesFailToParse) {
  const char* const cases[] = {
      "0A 05 61",                             // length beyond the end
      "08",                                   // varint cut off
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // eleven-byte varint
      "00 01",                                // field number 0
  };
  for (const char* hex : cases) {
    cgi::MsgGnzVoiceGroupChg change;
    // The partial parse is used on purpose: it ignores missing required fields, so a failure can
    // only come from the bytes themselves.
    EXPECT_FALSE(change.ParsePartialFromString(Bytes(hex))) << hex;
  }
}

// ---------------------------------------------------------------------------
// The real protoc reads the same files the same way.

struct ProtocRun {
  int status = -1;  // exit status, -1 when protoc did not run to its end
  std::string out;
  std::string err;
};

// Runs protoc with the schema folder as import root, then `args`, with
// `input` on its standard input.
ProtocRun RunProtoc(const std::vector<std::string>& args,
                    const std::string& input) {
  // The import root comes first, so file names in args are relative to the schema folder. Both
  // paths are macros that have to be defined for the build.
  std::vector<std::string> argv = {
      LUMORA_PROTOC_PATH, std::string("-I") + LUMORA_VOIPSDK_PROTO_DIR};
  argv.insert(argv.end(), args.begin(), args.end());
  crypto_test::ToolResult result = crypto_test::RunTool(argv, input);
  // The exit code is passed on without a check here. Callers assert that it is 0 before they look
  // at the output, and print err if it is not.
  return {result.exit_code, std::move(result.out), std::move(result.err)};
}

TEST(VoipSdkProtoc, EncodesLikeTheGeneratedCode) {
  const struct {
    const char* type;
    // Protobuf text format, using the names from the schema file. Their spelling can differ from
    // the generated setters, as in iLen and set_ilen.
    const char* text;
    std::function<std::unique_ptr<Message>()> build;
  } cases[] = {
      {"meeting.voipsdk.cgi.pb.MsgGnzVoiceGroupChg", "seq: 1",
       Build<cgi::MsgGnzVoiceGroupChg>([](auto* m) { m->set_seq(1); })},
      {"meeting.voipsdk.cgi.pb.SKBuiltinBuffer_t", "iLen: 3 Buffer: \"abc\"",
       Build<cgi::SKBuiltinBuffer_t>([](auto* m) {
         m->set_ilen(3);
         m->set_buffer("abc");
       })},
      {"meeting.voipsdk.cgi.pb.MsgShareDocOps",
       "memberId: 7 opsList { type: SHARE_DOC_OP_SHAPE pageIndex: 2 }",
       Build<cgi::MsgShareDocOps>([](auto* m) {
         m->set_memberid(7);
         auto* op = m->add_opslist();
         op->set_type(cgi::SHARE_DOC_OP_SHAPE);
         op->set_pageindex(2);
       })},
      {"meeting.voipsdk.cgi.pb.SCEnterVoiceRoomResp",
       "roomkey: -1 members { memberId: 3 qdxMember { vid: 9 } } "
       "groupInfo { store_seq: 5 } headSigns: 1 headSigns: 2",
       Build<cgi::SCEnterVoiceRoomResp>([](auto* m) {
         m->set_roomkey(-1);
         auto* member = m->add_members();
         member->set_memberid(3);
         member->mutable_qdxmember()->set_vid(9);
         m->mutable_groupinfo()->set_store_seq(5);
         m->add_headsigns(1);
         m->add_headsigns(2);
       })},
      {"meeting.voipsdk.pb.TalkSessionInfo",
       "uuin: 42 session_key: \"k\" route_id: 12",
       Build<model::TalkSessionInfo>([](auto* m) {
         m->set_uuin(42);
         m->set_session_key("k");
         m->set_route_id(12);
       })},
  };
  for (const auto& c : cases) {
    // The package decides which schema protoc has to load: names with ".cgi." are declared in the
    // cgi file, the others in the model file.
    const bool in_cgi = std::string(c.type).find(".cgi.") != std::string::npos;
    const ProtocRun run = RunProtoc(
        {std::string("--encode=") + c.type, in_cgi ? kCgiFile : kModelFile},
        c.text);
    ASSERT_EQ(0, run.status) << c.type << ": " << run.err;
    // protoc reads the text on its input and writes the binary message to its output. Comparing
    // hex keeps a mismatch readable.
    EXPECT_EQ(Hex(c.build()->SerializeAsString()), Hex(run.out)) << c.type;
  }
}

TEST(VoipSdkProtoc, DecodesRawWhatTheGeneratedCodeWrites) {
  cgi::MsgGnzVoiceGroupChg change;
  change.set_seq(1);
  change.set_msgid(2);
  change.add_exit_members()->set_uuid(3);
  // Raw decoding uses no schema, so no file is named and the output shows bare field numbers.
  const ProtocRun run = RunProtoc({"--decode_raw"}, change.SerializeAsString());
  ASSERT_EQ(0, run.status) << run.err;
  // Ascending by number although the sequence, field 202, was set first: the generated code writes
  // in field order, and the raw decoder prints what it meets.
  EXPECT_EQ("101: 2\n201 {\n  1: 3\n}\n202: 1\n", run.out);
}

TEST(VoipSdkProtoc, DecodesWhatTheGeneratedCodeWrites) {
  cgi::ShareDocOperation_Shape shape;
  shape.set_shape(3);
  // The negative position puts FF bytes into opData, so the text output has to escape bytes that
  // are not printable.
  for (int p : {1, -2})
    shape.add_positions(p);
  cgi::DocShareInfo record;
  record.set_shareuuid(9);
  record.mutable_statemsg()->set_type(cgi::SHARE_DOC_STATE_START);
  auto* op = record.mutable_opmsgs()->add_opslist();
  op->set_type(cgi::SHARE_DOC_OP_SHAPE);
  op->set_opdata(shape.SerializeAsString());
  record.set_convertid(-5);

  const ProtocRun run =
      RunProtoc({"--decode=meeting.voipsdk.cgi.pb.DocShareInfo", kCgiFile},
                record.SerializeAsString());
  ASSERT_EQ(0, run.status) << run.err;
  std::string ours;
  // The library's own printer serves as the expected text, so both sides must agree on names,
  // order, indentation and escapes.
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(record, &ours));
  EXPECT_EQ(ours, run.out);

  cgi::DocShareInfo reparsed;
  // Closes the circle: text printed by protoc, parsed by the linked library, must give the same
  // bytes as the original record.
  ASSERT_TRUE(
      google::protobuf::TextFormat::ParseFromString(run.out, &reparsed));
  EXPECT_EQ(record.SerializeAsString(), reparsed.SerializeAsString());
}

TEST(VoipSdkProtoc, SeesTheUndeclaredOperationTypeAsWeDo) {
  // protoc reads partially and warns; the number lands among the unknown
  // fields and the required type is reported missing.
  const ProtocRun run =
      RunProtoc({"--decode=meeting.voipsdk.cgi.pb.MsgShareDocOps", kCgiFile},
                Bytes("1A 02 08 05"));
  // A missing required field does not make decoding fail: the exit status stays 0, and the problem
  // is visible only on the error output checked below.
  ASSERT_EQ(0, run.status) << run.err;
  // The list entry has one field, printed as number 1 because unknown fields have no name.
  EXPECT_EQ("opsList {\n  1: 5\n}\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("missing required fields"));
  EXPECT_NE(std::string::npos, run.err.find("opsList[0].type"));
}

}  // namespace
