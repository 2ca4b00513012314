// The configuration CGI's extensions as a reader sees them that names none
// of them. This file includes no generated header and reaches every message
// through the generated descriptor pool, either as the generated class that
// the pool's factory hands out or as a DynamicMessage, so the extensions can
// only be known because the schema objects registered them at start-up.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::DynamicMessageFactory;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

const DescriptorPool* Pool() {
  return DescriptorPool::generated_pool();
}

const Descriptor* Type(const std::string& name) {
  const Descriptor* type = Pool()->FindMessageTypeByName(name);
  EXPECT_NE(nullptr, type) << name;
  return type;
}

using schema_test::Bytes;
using schema_test::Hex;
using schema_test::Tag;
using schema_test::Varint;

std::string CorpLengthDelimited(int number, const std::string& body) {
  return Tag(number, 2) + Varint(body.size()) + body;
}

// The generated class of |name|, made through the generated factory.
std::unique_ptr<Message> NewGenerated(const std::string& name) {
  const Message* prototype =
      MessageFactory::generated_factory()->GetPrototype(Type(name));
  EXPECT_NE(nullptr, prototype) << name;
  return std::unique_ptr<Message>(prototype ? prototype->New() : nullptr);
}

const FieldDescriptor* Extension(const std::string& extendee, int number) {
  return Pool()->FindExtensionByNumber(Type(extendee), number);
}

// A corporation configuration as a server might send it: its name, the
// user's level, an option, and field 35, which the record leaves unused.
std::string CorpConfigBody() {
  return CorpLengthDelimited(1, "Acme") +                    // name
         Tag(4, 0) + Varint(3) +                         // id SUPER_ADMIN
         CorpLengthDelimited(116, CorpLengthDelimited(1, "k") +  // options
                                  CorpLengthDelimited(2, "v")) +
         Tag(35, 0) + Varint(9);  // unused number
}

// cmd 1003 with the corporation configuration under extension 1003.
std::string CorpConfigReply() {
  return Tag(1, 0) + Varint(1003) + CorpLengthDelimited(1003, CorpConfigBody());
}

void ExpectCorpConfigRead(const Message& reply) {
  const Reflection* r = reply.GetReflection();
  const FieldDescriptor* ext = Extension("CPlx_Jvk.GetAllConfigRsp", 1003);
  ASSERT_NE(nullptr, ext);
  EXPECT_EQ(0, r->GetUnknownFields(reply).field_count());
  ASSERT_TRUE(r->HasField(reply, ext));
  const Message& config = r->GetMessage(reply, ext);
  EXPECT_EQ("CPlx_Jvk.CorpConfig", config.GetDescriptor()->full_name());

  const Descriptor* type = config.GetDescriptor();
  const Reflection* cr = config.GetReflection();
  EXPECT_EQ("Acme", cr->GetString(config, type->FindFieldByName("name")));
  EXPECT_EQ("SUPER_ADMIN",
            cr->GetEnum(config, type->FindFieldByName("id"))->name());
  const FieldDescriptor* options = type->FindFieldByName("options");
  ASSERT_EQ(1, cr->FieldSize(config, options));
  const Message& option = cr->GetRepeatedMessage(config, options, 0);
  EXPECT_EQ("v", option.GetReflection()->GetString(
                     option, option.GetDescriptor()->FindFieldByName("value")));
  // Declared defaults read through the extension like anywhere else.
  EXPECT_TRUE(cr->GetBool(config, type->FindFieldByName("is_open_gap_up")));
  EXPECT_EQ(5000u,
            cr->GetUInt32(config, type->FindFieldByName("get_arch_limit")));
  // The unused number stays with the nested record.
  const UnknownFieldSet& unknown = cr->GetUnknownFields(config);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(35, unknown.field(0).number());
}

TEST(CorpConfigExtensionsTest, FileDeclaresTheTenExtensionsInOrder) {
  const FileDescriptor* file =
      Pool()->FindFileByName("setting/proto/allconfig.proto");
  ASSERT_NE(nullptr, file);
  struct Expected {
    const char* extendee;
    int number;
    const char* name;
    const char* type;
  };
  const Expected kExpected[] = {
      {"GetAllConfigReq", 1001, "CMD_GET_SYS_CONFIG",
       "allconfig.getsystemconfig"},
      {"GetAllConfigReq", 1002, "CMD_GET_PERSON_CONFIG",
       "allconfig.getpersonconfig"},
      {"GetAllConfigReq", 1003, "CMD_GET_CORP_CONFIG",
       "allconfig.getcorpconfig"},
      {"GetAllConfigReq", 1004, "CMD_GETALL_INDUSTRYINFO",
       "allconfig.getindustrylist"},
      {"GetAllConfigReq", 1005, "CMD_GETALL_GID_CONFIG",
       "allconfig.getgidconfig"},
      {"GetAllConfigRsp", 1001, "CMD_SYS_CONFIG", "allconfig.systemconfig"},
      {"GetAllConfigRsp", 1002, "CMD_PERSON_CONFIG", "allconfig.personconfig"},
      {"GetAllConfigRsp", 1003, "CMD_CORP_CONFIG", "CPlx_Jvk.CorpConfig"},
      {"GetAllConfigRsp", 1004, "CMDALL_INDUSTRYINFO",
       "allconfig.IndustryInfoList"},
      {"GetAllConfigRsp", 1005, "CMDALL_GID_CONFIG", "allconfig.gidconfig"},
  };
  ASSERT_EQ(10, file->extension_count());
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    const Expected& want = kExpected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(want.name, ext->name());
    EXPECT_EQ("CPlx_Jvk", ext->containing_type()->file()->package());
    EXPECT_EQ(want.extendee, ext->containing_type()->name());
    EXPECT_EQ(want.number, ext->number());
    EXPECT_EQ(FieldDescriptor::LABEL_OPTIONAL, ext->label());
    ASSERT_EQ(FieldDescriptor::TYPE_MESSAGE, ext->type());
    EXPECT_EQ(want.type, ext->message_type()->full_name());
    EXPECT_EQ(ext, Extension(ext->containing_type()->full_name(), want.number));
  }

  for (const char* envelope :
       {"CPlx_Jvk.GetAllConfigReq", "CPlx_Jvk.GetAllConfigRsp"}) {
    const Descriptor* type = Type(envelope);
    ASSERT_EQ(1, type->extension_range_count());
    EXPECT_EQ(1000, type->extension_range(0)->start);
    EXPECT_EQ(536870912, type->extension_range(0)->end);  // exclusive
    ASSERT_EQ(1, type->field_count());
    EXPECT_EQ("cmd", type->field(0)->name());
  }
}

TEST(CorpConfigExtensionsTest, GeneratedReplyReadsTheCorpConfiguration) {
  std::unique_ptr<Message> reply = NewGenerated("CPlx_Jvk.GetAllConfigRsp");
  ASSERT_NE(nullptr, reply);
  ASSERT_TRUE(reply->ParseFromString(CorpConfigReply()));
  ExpectCorpConfigRead(*reply);
  // Written back unchanged: cmd, the extension, the nested unknown field.
  EXPECT_EQ(Hex(CorpConfigReply()), Hex(reply->SerializeAsString()));
}

TEST(CorpConfigExtensionsTest, DynamicReplyReadsTheCorpConfiguration) {
  DynamicMessageFactory factory(Pool());
  const Message* prototype =
      factory.GetPrototype(Type("CPlx_Jvk.GetAllConfigRsp"));
  ASSERT_NE(nullptr, prototype);
  std::unique_ptr<Message> reply(prototype->New());
  ASSERT_TRUE(reply->ParseFromString(CorpConfigReply()));
  ExpectCorpConfigRead(*reply);
  EXPECT_EQ(Hex(CorpConfigReply()), Hex(reply->SerializeAsString()));
}

// A reply without the extension reads an empty configuration: the record's
// declared defaults.
TEST(CorpConfigExtensionsTest, MissingExtensionReadsDefaults) {
  std::unique_ptr<Message> reply = NewGenerated("CPlx_Jvk.GetAllConfigRsp");
  ASSERT_TRUE(reply->ParseFromString(Bytes("08 EB 07")));
  const Reflection* r = reply->GetReflection();
  const FieldDescriptor* ext = Extension("CPlx_Jvk.GetAllConfigRsp", 1003);
  EXPECT_FALSE(r->HasField(*reply, ext));
  const Message& config = r->GetMessage(*reply, ext);
  EXPECT_EQ(0u, config.ByteSizeLong());
  EXPECT_EQ(1, config.GetReflection()->GetEnumValue(
                   config, config.GetDescriptor()->FindFieldByName("id")));
}

// The request of a corporation configuration fetch, built the way the login
// and the profile settings build it.
TEST(CorpConfigExtensionsTest, CorpConfigRequestBytes) {
  std::unique_ptr<Message> request = NewGenerated("CPlx_Jvk.GetAllConfigReq");
  const Reflection* r = request->GetReflection();
  const Descriptor* type = request->GetDescriptor();
  r->SetUInt32(request.get(), type->FindFieldByName("cmd"), 1003);
  Message* get =
      r->MutableMessage(request.get(), Extension(type->full_name(), 1003));
  const Descriptor* get_type = get->GetDescriptor();
  EXPECT_EQ("allconfig.getcorpconfig", get_type->full_name());
  get->GetReflection()->SetUInt64(get, get_type->FindFieldByName("corpid"), 1);
  get->GetReflection()->SetUInt32(get, get_type->FindFieldByName("version"), 0);
  EXPECT_EQ("08 EB 07 DA 3E 04 08 00 10 01", Hex(request->SerializeAsString()));
}

TEST(CorpConfigExtensionsTest, SameNumberIsTheRequestOrTheRecord) {
  // Field 1001 holding field 1 = 7.
  const std::string wire = CorpLengthDelimited(1001, Bytes("08 07"));
  struct Side {
    const char* envelope;
    const char* type;
  };
  const Side kSides[] = {
      {"CPlx_Jvk.GetAllConfigReq", "allconfig.getsystemconfig"},
      {"CPlx_Jvk.GetAllConfigRsp", "allconfig.systemconfig"},
  };
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.envelope);
    std::unique_ptr<Message> message = NewGenerated(side.envelope);
    ASSERT_TRUE(message->ParseFromString(wire));
    const FieldDescriptor* ext = Extension(side.envelope, 1001);
    const Message& held = message->GetReflection()->GetMessage(*message, ext);
    EXPECT_EQ(side.type, held.GetDescriptor()->full_name());
    EXPECT_EQ(7u, held.GetReflection()->GetUInt32(
                      held, held.GetDescriptor()->FindFieldByName("version")));
  }
}

TEST(CorpConfigExtensionsTest,
     UnregisteredNumbersAndWrongWireTypesStayUnknown) {
  struct Case {
    const char* name;
    std::string wire;
  };
  const Case kCases[] = {
      {"number in the range, not declared", CorpLengthDelimited(1006, "")},
      {"registered number as a varint", Tag(1003, 0) + Varint(1)},
      {"number below the range", Tag(2, 0) + Varint(5)},
  };
  for (const char* envelope :
       {"CPlx_Jvk.GetAllConfigReq", "CPlx_Jvk.GetAllConfigRsp"}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(envelope) + ": " + c.name);
      std::unique_ptr<Message> message = NewGenerated(envelope);
      ASSERT_TRUE(message->ParseFromString(Tag(1, 0) + Varint(1003) + c.wire));
      const Reflection* r = message->GetReflection();
      EXPECT_FALSE(r->HasField(*message, Extension(envelope, 1003)));
      EXPECT_EQ(1, r->GetUnknownFields(*message).field_count());
      EXPECT_EQ(Hex(Tag(1, 0) + Varint(1003) + c.wire),
                Hex(message->SerializeAsString()));
    }
  }
}

// Every extension of both envelopes is taken by the parser as itself, with
// the record's own fields read inside it.
TEST(CorpConfigExtensionsTest, EveryExtensionParsesAsItsRecord) {
  const FileDescriptor* file =
      Pool()->FindFileByName("setting/proto/allconfig.proto");
  ASSERT_NE(nullptr, file);
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    SCOPED_TRACE(ext->full_name());
    // An unknown field 900 inside the record shows that the body was parsed
    // as a message and kept whole.
    const std::string wire =
        CorpLengthDelimited(ext->number(), Tag(900, 0) + Varint(1));
    std::unique_ptr<Message> message =
        NewGenerated(ext->containing_type()->full_name());
    ASSERT_TRUE(message->ParseFromString(wire));
    const Reflection* r = message->GetReflection();
    ASSERT_TRUE(r->HasField(*message, ext));
    EXPECT_EQ(0, r->GetUnknownFields(*message).field_count());
    const Message& held = r->GetMessage(*message, ext);
    EXPECT_EQ(1, held.GetReflection()->GetUnknownFields(held).field_count());
    EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
  }
}

// The record of the system configuration fetch, read out of the reply.
TEST(CorpConfigExtensionsTest, SystemConfigurationThroughTheReply) {
  const std::string record = Tag(6, 0) + Varint(2) +       // SUGGEST
                             CorpLengthDelimited(31, "a;b") +  // gap list
                             CorpLengthDelimited(102, CorpLengthDelimited(1, "k"));
  std::unique_ptr<Message> reply = NewGenerated("CPlx_Jvk.GetAllConfigRsp");
  ASSERT_TRUE(reply->ParseFromString(Tag(1, 0) + Varint(1001) +
                                     CorpLengthDelimited(1001, record)));
  const Message& config = reply->GetReflection()->GetMessage(
      *reply, Extension("CPlx_Jvk.GetAllConfigRsp", 1001));
  const Descriptor* type = config.GetDescriptor();
  const Reflection* r = config.GetReflection();
  EXPECT_EQ("SUGGEST_UPGRADE",
            r->GetEnum(config, type->FindFieldByName("upgradetype"))->name());
  EXPECT_EQ("a;b", r->GetString(config, type->FindFieldByName("gap_svrlist")));
  EXPECT_EQ(1, r->FieldSize(config, type->FindFieldByName("options")));
  EXPECT_EQ(2400u, r->GetUInt32(
                       config, type->FindFieldByName("receipt_mode_duration")));
}

// The small pairs of the file keep their lists in order and their numbers
// whole.
TEST(CorpConfigExtensionsTest, SidePairsOfTheConfigurationFile) {
  std::unique_ptr<Message> docker = NewGenerated("CPlx_Jvk.GetDockerListRsp");
  const std::string two = CorpLengthDelimited(1, CorpLengthDelimited(1, "a")) +
                          CorpLengthDelimited(1, CorpLengthDelimited(1, "b"));
  ASSERT_TRUE(docker->ParseFromString(two));
  const FieldDescriptor* list =
      docker->GetDescriptor()->FindFieldByName("dockerlist");
  ASSERT_EQ(2, docker->GetReflection()->FieldSize(*docker, list));
  EXPECT_EQ(Hex(two), Hex(docker->SerializeAsString()));

  std::unique_ptr<Message> notices =
      NewGenerated("CPlx_Jvk.GetDisasterNoticeInfoListReq");
  const std::string big = Tag(1, 0) + Varint(UINT64_MAX);
  ASSERT_TRUE(notices->ParseFromString(big));
  EXPECT_EQ(UINT64_MAX, notices->GetReflection()->GetUInt64(
                            *notices, notices->GetDescriptor()->field(0)));
  EXPECT_EQ(11u, notices->SerializeAsString().size());

  std::unique_ptr<Message> boot = NewGenerated("CPlx_Jvk.FirstBootReq");
  boot->GetReflection()->SetString(
      boot.get(), boot->GetDescriptor()->FindFieldByName("advertiser_id"), "");
  EXPECT_EQ("0A 00", Hex(boot->SerializeAsString()));

  for (const char* empty :
       {"CPlx_Jvk.GetDockerListReq", "CPlx_Jvk.FirstBootRsp"}) {
    std::unique_ptr<Message> message = NewGenerated(empty);
    EXPECT_EQ(0, message->GetDescriptor()->field_count()) << empty;
    EXPECT_EQ("", message->SerializeAsString());
    ASSERT_TRUE(message->ParseFromString(Bytes("08 01")));
    EXPECT_EQ("08 01", Hex(message->SerializeAsString()));
  }
}

}  // namespace
