// The extensions of a message's extra content, byte for byte, in code that
// never names the message schema: their registrations must come from the
// schema objects themselves, before main. This file deliberately includes
// no generated header and reaches every type through the generated pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "schemas/schema_test_util.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;
using schema_test::Bytes;
using schema_test::Hex;
using schema_test::LengthDelimited;
using schema_test::Tag;
using schema_test::Varint;
using schema_test::VarintField;

// Builds wire bytes by hand, parses them into messages created by name, and compares the fields
// present, the unknown fields and the reserialised bytes with expected values. Type, New, Ext and
// Field turn names into descriptors and objects, and the tests then read and write through
// reflection. A lookup that finds nothing gives null, so a missing registration shows up as a null
// descriptor or object. The one piece of shared state is a parse result captured during static
// initialisation and read by the first test; the other tests build their own messages and can run
// in any order.
const Descriptor* Type(const std::string& full_name) {
  return DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
}

// The factory keeps ownership of the prototype; New() on it makes a separate, empty object that
// the caller owns. An unknown name gives a null pointer, which callers must check before use if
// the lookup can fail.
std::unique_ptr<Message> New(const std::string& full_name) {
  const Descriptor* type = Type(full_name);
  if (!type)
    return nullptr;
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// The prefix is the package in which the extension is declared, not that of its payload:
// MESSAGE_LINK is found under pb although its payload type is in jvk_richmessage.
const FieldDescriptor* Ext(const std::string& name) {
  return DescriptorPool::generated_pool()->FindExtensionByName("pb." + name);
}

// Finds fields declared in the message itself. Extensions are not among them and have to be looked
// up with Ext.
const FieldDescriptor* Field(const Message& message, const std::string& name) {
  return message.GetDescriptor()->FindFieldByName(name);
}

// ListFields gives set singular fields and non-empty repeated ones, extensions included, sorted by
// field number. Expected lists must therefore be in number order, whatever the order on the wire.
// The names are short ones, without the package.
std::vector<std::string> PresentFields(const Message& message) {
  std::vector<const FieldDescriptor*> fields;
  message.GetReflection()->ListFields(message, &fields);
  std::vector<std::string> names;
  for (const FieldDescriptor* field : fields)
    names.push_back(field->name());
  return names;
}

// Counts this message's own unknown fields and does not descend into submessages, so a nested
// payload needs its own call.
int UnknownCount(const Message& message) {
  return message.GetReflection()->GetUnknownFields(message).field_count();
}

// A quote whose one item has content_type 0 and, with |with_data|, data.
std::string QuoteText(bool with_data) {
  // With data the item is 08 00 12 01 61, five bytes. Wrapping it in field 1, field 5 and
  // extension 1002 gives D2 3E 09 2A 07 0A 05 08 00 12 01 61. Without data the item is just 08 00,
  // which leaves out a required field.
  const std::string item =
      VarintField(1, 0) + (with_data ? LengthDelimited(2, "a") : "");
  return LengthDelimited(1002, LengthDelimited(5, LengthDelimited(1, item)));
}

// What a parse saw when it ran during static initialisation, after the
// schema objects' own initialisers (which run at a higher priority) and
// before main.
struct StartupParse {
  bool parsed = false;
  std::vector<std::string> fields;
  // Starts at -1 so that a parse that never succeeded cannot be mistaken for one that found zero
  // unknown fields.
  int unknown_fields = -1;
};

// Records results instead of asserting, because no test is running yet at this point. A missing
// type or a failed parse returns the defaults, with parsed still false.
StartupParse ParseDuringStartup() {
  StartupParse result;
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  if (!extra || !extra->ParseFromString(VarintField(1027, 1) + QuoteText(true)))
    return result;
  result.parsed = true;
  result.fields = PresentFields(*extra);
  result.unknown_fields = UnknownCount(*extra);
  return result;
}

// Being a namespace-scope object with a dynamic initialiser is what makes the parse run at
// startup. Moving the call into a test body would no longer show that registration came first.
const StartupParse kStartupParse = ParseDuringStartup();

TEST(ExtraContentRegistryTest, ExtensionsAreRegisteredBeforeMain) {
  ASSERT_TRUE(kStartupParse.parsed);
  // The startup input has 1027 before 1002, but the listing is by number, so QUOTE_MESSAGE comes
  // first.
  EXPECT_EQ((std::vector<std::string>{"QUOTE_MESSAGE", "not_add_unread_count"}),
            kStartupParse.fields);
  EXPECT_EQ(0, kStartupParse.unknown_fields);
}

TEST(ExtraContentRegistryTest, DeclaredInAscendingNumber) {
  struct Expected {
    int number;
    const char* name;
    const char* payload;  // message type, or a scalar type name
  };
  // Rows are matched to the file's extensions by index, so they must follow declaration order.
  // Numbers 1011, 1025 and 1026 have no row, and a later test relies on 1011 being unregistered.
  const Expected kExtensions[] = {
      {1001, "EXTRA_CLOCK", "pb.ExtraClockMessage"},
      {1002, "QUOTE_MESSAGE", "pb.ExtraQuoteMessage"},
      {1003, "MESSAGE_LINK", "jvk_richmessage.ExtraMessageLink"},
      {1004, "SOURCE_APP", "pb.ExtraSourceApp"},
      {1005, "EXTRA_INVITE_ROOM", "pb.ExtraInviteRoomMessage"},
      {1006, "MSG_ENCRY_KEY", "pb.ExtraMsgEncryptKey"},
      {1007, "APP_CONTROL", "pb.ExtraAppControl"},
      {1008, "DEBUG_INFO", "pb.ExtraDebugInfo"},
      {1009, "EXTRA_MSGIMAGENAME", "pb.ExtraMsgImageName"},
      {1010, "EXTRA_IS_BOMB_CON", "bool"},
      {1012, "MSG_GROUP", "pb.ExtraMsgGroup"},
      {1013, "ATTATCHED_CMD_MSG", "pb.ExtraCMDMsg"},
      {1014, "add_finance_tips", "bool"},
      {1015, "is_finance_zfp", "bool"},
      {1016, "is_msg_not_appear", "bool"},
      {1017, "is_auditmsg_send_zfp", "bool"},
      {1018, "EXTRA_USER_ID_MAPPING", "pb.ExtraUserIdMapping"},
      {1019, "is_pull_profile", "bool"},
      {1020, "is_need_refresh_token", "bool"},
      {1021, "force_add_unread_cnt", "bool"},
      {1022, "roomhistorymsg", "pb.ExtraRoomHistoryMsg"},
      {1023, "make_appointment", "pb.ExtraMakeAppointmentMsg"},
      {1024, "is_been_spam_block", "bool"},
      {1027, "not_add_unread_count", "bool"},
      {3002, "share_type", "uint32"},
      {3003, "is_not_receive_flag", "bool"},
      {3004, "is_invite_more_parent_flag", "bool"},
      {3005, "is_invite_parent_by_create", "bool"},
      {3006, "is_reply_me", "bool"},
      {3007, "is_at_me", "bool"},
      {10012, "PLX_INFO", "pb.ExtraPlxInfo"},
  };
  const google::protobuf::FileDescriptor* file =
      DescriptorPool::generated_pool()->FindFileByName(
          "model/proto/qdx_message.proto");
  ASSERT_NE(nullptr, file);
  // Equals the number of rows above. As a fatal check before the loop, it stops a longer extension
  // list from indexing past the table; a new extension needs both a row and a new count.
  ASSERT_EQ(31, file->extension_count());
  const Descriptor* extra = Type("pb.ExtraContent");
  ASSERT_NE(nullptr, extra);
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    const Expected& expected = kExtensions[i];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(expected.number, ext->number());
    EXPECT_EQ(expected.name, ext->name());
    EXPECT_EQ(extra, ext->containing_type());
    EXPECT_EQ(nullptr, ext->extension_scope());  // file level
    EXPECT_FALSE(ext->has_default_value());
    EXPECT_FALSE(ext->is_packed());
    // 1007 is the one repeated extension, which is why other tests read it with the repeated
    // accessors.
    EXPECT_EQ(expected.number == 1007, ext->is_repeated());
    // The scalar type_name() is a C string, so it is wrapped in std::string to compare text. Two
    // plain char pointers would be compared by address.
    if (ext->message_type())
      EXPECT_EQ(expected.payload, ext->message_type()->full_name());
    else
      EXPECT_EQ(expected.payload, std::string(ext->type_name()));
  }
}

// Every extension number parses as its extension, not as an unknown field,
// and writes back the same bytes.
TEST(ExtraContentRegistryTest, EveryNumberParsesAsItsExtension) {
  const google::protobuf::FileDescriptor* file =
      DescriptorPool::generated_pool()->FindFileByName(
          "model/proto/qdx_message.proto");
  ASSERT_NE(nullptr, file);
  for (int i = 0; i < file->extension_count(); ++i) {
    const FieldDescriptor* ext = file->extension(i);
    SCOPED_TRACE(ext->name());
    // An empty payload is enough to make a message extension present, and for the repeated one it
    // adds a single empty entry. The scalars are all bool or uint32, for which 1 is a valid value
    // that survives unchanged.
    const std::string wire =
        ext->message_type() ? LengthDelimited(ext->number(), "")
                            : VarintField(ext->number(), 1);
    std::unique_ptr<Message> extra = New("pb.ExtraContent");
    ASSERT_TRUE(extra->ParseFromString(wire));
    EXPECT_EQ(std::vector<std::string>{ext->name()}, PresentFields(*extra));
    EXPECT_EQ(0, UnknownCount(*extra));
    EXPECT_EQ(Hex(wire), Hex(extra->SerializeAsString()));
  }
}

TEST(ExtraContentRegistryTest, GoldenBytes) {
  struct Case {
    const char* extension;
    uint64_t value;  // for a scalar; a message payload is left empty
    const char* bytes;
  };
  // The bytes are written out literally so that they do not depend on the encoding helpers. For
  // 1027 as a varint the tag is 1027 * 8 = 8216, which is 64 * 128 + 24. The low seven bits with
  // the continuation bit give 98, the rest gives 40, and the value 01 follows.
  const Case kCases[] = {
      {"EXTRA_IS_BOMB_CON", 1, "90 3F 01"},
      {"not_add_unread_count", 1, "98 40 01"},
      {"share_type", 1, "D0 BB 01 01"},
      {"PLX_INFO", 0, "E2 F1 04 00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    const FieldDescriptor* ext = Ext(c.extension);
    ASSERT_NE(nullptr, ext);
    std::unique_ptr<Message> extra = New("pb.ExtraContent");
    const Reflection* reflection = extra->GetReflection();
    // Reflection setters must match the field's C++ type, so the setter is chosen from the
    // descriptor. A new case of another scalar type needs its own branch, or it would fall into
    // the message one.
    switch (ext->cpp_type()) {
      case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(extra.get(), ext, c.value != 0);
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        reflection->SetUInt32(extra.get(), ext, static_cast<uint32_t>(c.value));
        break;
      default:
        // Asking for the mutable payload marks it present even though nothing is set in it, hence
        // a tag followed by length 00.
        reflection->MutableMessage(extra.get(), ext);
        break;
    }
    EXPECT_EQ(c.bytes, Hex(extra->SerializeAsString()));
  }

  std::unique_ptr<Message> group = New("pb.ExtraMsgGroup");
  ASSERT_NE(nullptr, group);
  // The expected tag B8 01 is 56 + 128 = 184, which is field 23 with wire type 0.
  group->GetReflection()->SetUInt64(group.get(), Field(*group, "group"), 1);
  EXPECT_EQ("B8 01 01", Hex(group->SerializeAsString()));
}

TEST(ExtraContentRegistryTest, AbsentExtensionsReadTheirDefaults) {
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  const Reflection* reflection = extra->GetReflection();
  const FieldDescriptor* quote = Ext("QUOTE_MESSAGE");
  ASSERT_NE(nullptr, quote);
  // Reading an unset message extension returns its type's default instance and does not create the
  // payload. The HasField check below confirms that the read left it absent.
  const Message& payload = reflection->GetMessage(*extra, quote);
  EXPECT_EQ("pb.ExtraQuoteMessage", payload.GetDescriptor()->full_name());
  EXPECT_EQ(0u, payload.ByteSizeLong());
  EXPECT_FALSE(reflection->HasField(*extra, quote));
  EXPECT_FALSE(reflection->GetBool(*extra, Ext("not_add_unread_count")));
  EXPECT_EQ(0u, reflection->GetUInt32(*extra, Ext("share_type")));
  // Presence is not defined for repeated fields, so absence is checked as a size of zero.
  EXPECT_EQ(0, reflection->FieldSize(*extra, Ext("APP_CONTROL")));

  // The two stated defaults of the quote read while unset and stay unwritten.
  const Reflection* quote_reflection = payload.GetReflection();
  EXPECT_FALSE(
      quote_reflection->GetBool(payload, Field(payload, "is_empty_reply")));
  EXPECT_EQ(0u,
            quote_reflection->GetUInt32(payload, Field(payload, "content_offset")));
  // Creates a writable object of the payload's type, since the default instance is const and
  // shared. The caller owns the result.
  std::unique_ptr<Message> empty_quote(payload.New());
  empty_quote->GetReflection()->SetString(
      empty_quote.get(), Field(*empty_quote, "appinfo"), "a");
  // Field 2, length 1, then the letter a. Nothing is written for the two defaulted fields, as they
  // were never set.
  EXPECT_EQ("12 01 61", Hex(empty_quote->SerializeAsString()));
}

TEST(ExtraContentRegistryTest, AppControlEntriesKeepTheirOrder) {
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  const Reflection* reflection = extra->GetReflection();
  const FieldDescriptor* ext = Ext("APP_CONTROL");
  ASSERT_NE(nullptr, ext);
  // The higher version goes in first, so that sorting the entries would change the result.
  for (const char* version : {"2.0", "1.0"}) {
    // The returned entry belongs to extra and must not be deleted here.
    Message* entry = reflection->AddMessage(extra.get(), ext);
    entry->GetReflection()->SetString(entry, Field(*entry, "lower_ver"),
                                      version);
  }
  const std::string wire = extra->SerializeAsString();
  // Each entry is FA 3E for 1007, length 05, then 12 03 and the three characters of the version:
  // 32 2E 30 is 2.0 and 31 2E 30 is 1.0.
  EXPECT_EQ("FA 3E 05 12 03 32 2E 30 FA 3E 05 12 03 31 2E 30", Hex(wire));

  std::unique_ptr<Message> parsed = New("pb.ExtraContent");
  ASSERT_TRUE(parsed->ParseFromString(wire));
  // The reflection object taken from extra also works on parsed, because both are of the same
  // type.
  ASSERT_EQ(2, reflection->FieldSize(*parsed, ext));
  const Message& first = reflection->GetRepeatedMessage(*parsed, ext, 0);
  EXPECT_EQ("2.0", first.GetReflection()->GetString(
                       first, Field(first, "lower_ver")));
}

TEST(ExtraContentRegistryTest, UnregisteredNumbersAreWrittenAfterExtensions) {
  // Field 5 lies below the range; 1011 inside it, with nothing registered.
  const std::string wire =
      VarintField(5, 9) + LengthDelimited(1011, "x") + VarintField(1027, 1);
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  ASSERT_TRUE(extra->ParseFromString(wire));
  EXPECT_EQ(std::vector<std::string>{"not_add_unread_count"},
            PresentFields(*extra));
  const UnknownFieldSet& unknown =
      extra->GetReflection()->GetUnknownFields(*extra);
  // Unknown fields keep their arrival order, so 5 is at index 0 and 1011 at index 1.
  ASSERT_EQ(2, unknown.field_count());
  EXPECT_EQ(5, unknown.field(0).number());
  EXPECT_EQ(1011, unknown.field(1).number());
  // The output is not a copy of the input: the registered 1027 moves to the front although it
  // arrived last and 5 is a lower number. The unknown fields follow in their original order.
  EXPECT_EQ(Hex(VarintField(1027, 1) + VarintField(5, 9) +
                LengthDelimited(1011, "x")),
            Hex(extra->SerializeAsString()));
}

TEST(ExtraContentRegistryTest, PayloadEnumsKeepDeclaredNumbersOnly) {
  struct Case {
    const char* extension;
    int number;
    uint64_t undeclared;
  };
  // 7 and 3 are values that the enum in field 1 of the respective payload does not declare.
  // Declaring either one would require another number here.
  for (const Case& c : {Case{"EXTRA_INVITE_ROOM", 1005, 7},
                        Case{"APP_CONTROL", 1007, 3}}) {
    SCOPED_TRACE(c.extension);
    const std::string payload = VarintField(1, c.undeclared);
    std::unique_ptr<Message> extra = New("pb.ExtraContent");
    ASSERT_TRUE(extra->ParseFromString(LengthDelimited(c.number, payload)));
    EXPECT_EQ(std::vector<std::string>{c.extension}, PresentFields(*extra));
    const Reflection* reflection = extra->GetReflection();
    const FieldDescriptor* ext = Ext(c.extension);
    // GetMessage is not valid on a repeated field, so APP_CONTROL is read as entry 0.
    const Message& inner = ext->is_repeated()
                               ? reflection->GetRepeatedMessage(*extra, ext, 0)
                               : reflection->GetMessage(*extra, ext);
    EXPECT_TRUE(PresentFields(inner).empty());
    // The undeclared value goes to the unknown fields of the payload, not of the outer message.
    // The enum field stays unset, yet the number is kept and written back.
    EXPECT_EQ(1, UnknownCount(inner));
    EXPECT_EQ(Hex(LengthDelimited(c.number, payload)),
              Hex(extra->SerializeAsString()));
  }
}

TEST(ExtraContentRegistryTest, PlxIdsAppendPackedAndUnpackedInWireOrder) {
  // The payload is 10 01 12 02 02 03 10 04: one plain value, a packed pair, then another plain
  // value. The parser accepts both forms for a repeated number and appends them to the same list.
  const std::string payload =
      VarintField(2, 1) + LengthDelimited(2, Bytes("02 03")) + VarintField(2, 4);
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  ASSERT_TRUE(extra->ParseFromString(LengthDelimited(10012, payload)));
  const Message& plx =
      extra->GetReflection()->GetMessage(*extra, Ext("PLX_INFO"));
  const FieldDescriptor* ids = Field(plx, "quota_plx_id");
  ASSERT_EQ(4, plx.GetReflection()->FieldSize(plx, ids));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(i + 1u, plx.GetReflection()->GetRepeatedUInt64(plx, ids, i));
  // Output is unpacked whatever form came in: 10 01 10 02 10 03 10 04. The length happens to stay
  // at 8 bytes.
  EXPECT_EQ(Hex(LengthDelimited(10012, VarintField(2, 1) + VarintField(2, 2) +
                                           VarintField(2, 3) + VarintField(2, 4))),
            Hex(extra->SerializeAsString()));
}

TEST(ExtraContentRegistryTest, QuoteWithoutDataIsNotInitialised) {
  std::unique_ptr<Message> extra = New("pb.ExtraContent");
  // The bytes are well formed; ParseFromString returns false because a required field is missing
  // deep inside the extension. ParsePartialFromString skips that check, so it accepts the same
  // input.
  EXPECT_FALSE(extra->ParseFromString(QuoteText(false)));
  ASSERT_TRUE(extra->ParsePartialFromString(QuoteText(false)));
  EXPECT_FALSE(extra->IsInitialized());
  // Parsing clears the message first, so the incomplete item from the partial parse does not
  // linger and fail this one.
  ASSERT_TRUE(extra->ParseFromString(QuoteText(true)));
  EXPECT_TRUE(extra->IsInitialized());

  // Carried in a message record, the same quote fails the record's parse.
  const std::string record_without_data =
      VarintField(12, 512) + LengthDelimited(19, QuoteText(false));
  std::unique_ptr<Message> record = New("pb.Message");
  EXPECT_FALSE(record->ParseFromString(record_without_data));
  // Differs from the rejected record just by the item's data, which ties that failure to the quote
  // and not to the rest of the record.
  EXPECT_TRUE(record->ParseFromString(VarintField(12, 512) +
                                      LengthDelimited(19, QuoteText(true))));
}

TEST(ExtraContentRegistryTest, RecordExposesTheUnreadCountExtension) {
  std::unique_ptr<Message> record = New("pb.Message");
  ASSERT_NE(nullptr, record);
  ASSERT_TRUE(record->ParseFromString(
      LengthDelimited(19, VarintField(1027, 1) + VarintField(1021, 1))));
  // The reference points into record, so record must outlive it. Field 19 in the bytes above is
  // the one found here by name.
  const Message& extra = record->GetReflection()->GetMessage(
      *record, Field(*record, "extra_content"));
  EXPECT_TRUE(extra.GetReflection()->GetBool(extra, Ext("not_add_unread_count")));
  // The extension 1021 and the record's field 105 are separate values.
  EXPECT_TRUE(extra.GetReflection()->GetBool(extra, Ext("force_add_unread_cnt")));
  // The same name resolves differently: Ext finds the extension on the extra content, Field the
  // record's own member. Setting the first leaves the second at false.
  EXPECT_FALSE(record->GetReflection()->GetBool(
      *record, Field(*record, "force_add_unread_cnt")));
  EXPECT_EQ(0, UnknownCount(extra));
}

}  // namespace
