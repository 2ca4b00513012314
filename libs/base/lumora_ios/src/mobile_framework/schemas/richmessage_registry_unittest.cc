// Link, forwarded, administrator and text-card messages parse their
// payloads as the extensions of their numbers in code that never names the
// rich-message schema: the registrations come from the schema objects
// themselves, before main. This file deliberately includes no generated
// header and reaches the types only through the generated pool.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::UnknownFieldSet;

// Emits seven bits per byte, lowest group first, with the high bit set on every byte but the last.
// For example, 300 becomes AC 02. The loop tests at its end so that zero still yields one 00 byte.
std::string RichVarint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    // The shift comes before the push, so what is left in value decides whether the continuation
    // bit is needed.
    value >>= 7;
    out.push_back(static_cast<char>(value ? (byte | 0x80) : byte));
  } while (value);
  return out;
}

std::string RichTag(int number, int wire_type) {
  // Widening before the shift matters for the largest number used below: 536870911 shifted left by
  // three no longer fits a signed 32-bit int. For 1001 with wire type 2 the result is 8010,
  // written CA 3E.
  return RichVarint((static_cast<uint64_t>(number) << 3) | wire_type);
}

std::string RichLengthDelimited(int number, const std::string& payload) {
  return RichTag(number, 2) + RichVarint(payload.size()) + payload;
}

// Creates an empty message from its name without the package prefix. The caller owns the result,
// and an unknown name gives null, which callers check before use.
std::unique_ptr<Message> New(const std::string& type) {
  const Descriptor* descriptor =
      DescriptorPool::generated_pool()->FindMessageTypeByName(
          "jvk_richmessage." + type);
  if (!descriptor)
    return nullptr;
  // The prototype belongs to the factory; New() on it makes the separate instance that is handed
  // out.
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

// The number of the first bytes field that |message| declares.
int FirstBytesField(const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  // Walks in declaration order and sees regular fields only, since extensions are not part of
  // field_count(). The result 0 means none was found and is never a valid field number.
  for (int i = 0; i < type->field_count(); ++i) {
    // Bytes and string fields share one C++ type, so the declared type is compared to tell them
    // apart.
    if (type->field(i)->type() == FieldDescriptor::TYPE_BYTES)
      return type->field(i)->number();
  }
  return 0;
}

// The fields present in |message|, extensions included, by full name.
std::vector<std::string> PresentFields(const Message& message) {
  std::vector<const FieldDescriptor*> fields;
  // ListFields sorts by field number and leaves out unknown fields, so a number that no extension
  // claims does not appear in the result.
  message.GetReflection()->ListFields(message, &fields);
  std::vector<std::string> names;
  for (const FieldDescriptor* field : fields)
    names.push_back(field->full_name());
  return names;
}

// A forwarded message whose content is a rich message with one text item.
const std::string kForwardedText =
    RichLengthDelimited(101,
                        RichLengthDelimited(1, std::string("\x08\x00\x12\x01\x61", 5)));

// What a parse saw when it ran during static initialisation, after the
// schema objects' own initialisers (which run at a higher priority) and
// before main.
struct StartupParse {
  bool parsed = false;
  std::vector<std::string> fields;
  // Stays -1 when the parse fails, so a failed run cannot be mistaken for one that found no
  // unknown fields.
  int unknown_fields = -1;
};

// Records what happened instead of asserting, because no test is running yet at this point; the
// first test examines the record. The input is AA 06 07 for extension 101, around 0A 05 and the
// five bytes of the text item.
StartupParse ParseDuringStartup() {
  StartupParse result;
  std::unique_ptr<Message> forward = New("ForwardMessage");
  if (!forward || !forward->ParseFromString(kForwardedText))
    return result;
  result.parsed = true;
  result.fields = PresentFields(*forward);
  result.unknown_fields =
      forward->GetReflection()->GetUnknownFields(*forward).field_count();
  return result;
}

// Must stay below kForwardedText: dynamic initialisers within one source file run in order of
// definition, and the parse reads that string.
const StartupParse kStartupParse = ParseDuringStartup();

TEST(RichMessageRegistryTest, ExtensionsAreRegisteredBeforeMain) {
  ASSERT_TRUE(kStartupParse.parsed);
  // Had the extension not been registered when the parse ran, 101 would have been stored as
  // unknown, leaving this list empty and the count below at 1.
  EXPECT_EQ(std::vector<std::string>{"jvk_richmessage.RICH_MESSAGE"},
            kStartupParse.fields);
  EXPECT_EQ(0, kStartupParse.unknown_fields);
}

struct DeclaredCase {
  const char* extendee;
  int number;
  int wire_type;
  std::string value;  // payload bytes, or the varint
  const char* extension;
};

TEST(RichMessageRegistryTest, DeclaredNumbersParseAsTheirExtensions) {
  const std::string kDoc = "\x28\x03";  // doc_type 3
  // Ten rows hold message payloads or an empty one, and "corpid" holds a bare varint: its wire is
  // A8 06 05, with no length. The empty payload of 120 becomes C2 07 00, which must still count as
  // present.
  const DeclaredCase kCases[] = {
      {"LinkMessage", 109, 2, kDoc, "CORVANE_DOCUMENT_MESSAGE"},
      {"LinkMessage", 110, 2, kDoc, "MAIL_CORVANE_DOCUMENT_MESSAGE"},
      {"LinkMessage", 111, 2, kDoc, "NEW_CORVANE_DOCUMENT_MESSAGE_OLD"},
      {"LinkMessage", 112, 2, kDoc, "NEW_CORVANE_DOCUMENT_MESSAGE"},
      {"LinkMessage", 101, 2, "\x08\x01", "POST_SHARED_MESSAGE"},
      {"LinkMessage", 120, 2, "", "PRINTER_MANAGER_MESSAGE"},
      {"ForwardMessage", 105, 2, "\x1A\x01\x74", "LINK_MESSAGE"},
      {"ForwardMessage", 108, 2, "\x0A\x01\x62", "BYTE_MESSAGES"},
      {"AdminMessage", 1001, 2, "\x0A\x01\x72", "INVITE_MESSAGE"},
      {"AdminMessage", 1022, 2, "\x28\x02", "Wrong_Into_Corp_Msg"},
      {"API_TextCard", 101, 0, "\x05", "corpid"},
      {"API_TextCard", 102, 2, "\x08\x07", "app"},
  };
  for (const DeclaredCase& c : kCases) {
    SCOPED_TRACE(c.extension);
    const std::string wire = RichTag(c.number, c.wire_type) +
                             (c.wire_type == 2 ? RichVarint(c.value.size()) : "") +
                             c.value;
    std::unique_ptr<Message> message = New(c.extendee);
    ASSERT_NE(nullptr, message);
    ASSERT_TRUE(message->ParseFromString(wire));
    // The comparison covers the whole list, so a second field appearing by mistake fails as well.
    EXPECT_EQ(
        std::vector<std::string>{std::string("jvk_richmessage.") + c.extension},
        PresentFields(*message));
    EXPECT_EQ(
        0, message->GetReflection()->GetUnknownFields(*message).field_count());
    // Unknown fields would be written back with the same bytes, so this check means something only
    // together with the two above it.
    EXPECT_EQ(wire, message->SerializeAsString());
  }
}

TEST(RichMessageRegistryTest, NestedLinkCarriesTypedMiniProgram) {
  // A forwarded link whose own payload is a mini-program message (107).
  const std::string kMiniProgram = RichLengthDelimited(2, "app1");  // appid
  // The link is 1A 01 74 followed by DA 06 06 and the six bytes of the mini-program, twelve bytes
  // in all. Registration has to work at both levels: 105 is looked up on the forwarded message,
  // then 107 on the link inside it.
  const std::string kLink =
      RichLengthDelimited(3, "t") + RichLengthDelimited(107, kMiniProgram);
  std::unique_ptr<Message> forward = New("ForwardMessage");
  ASSERT_NE(nullptr, forward);
  ASSERT_TRUE(forward->ParseFromString(RichLengthDelimited(105, kLink)));

  const DescriptorPool* pool = DescriptorPool::generated_pool();
  const FieldDescriptor* link_ext =
      pool->FindExtensionByName("jvk_richmessage.LINK_MESSAGE");
  const FieldDescriptor* app_ext =
      pool->FindExtensionByName("jvk_richmessage.ORBAPP_MESSAGE");
  ASSERT_NE(nullptr, link_ext);
  ASSERT_NE(nullptr, app_ext);
  // The reference points into the forwarded message, or to a default instance if the extension is
  // absent. A default link would fail the HasField check below, so absence does not pass
  // unnoticed.
  const Message& link =
      forward->GetReflection()->GetMessage(*forward, link_ext);
  EXPECT_EQ("jvk_richmessage.LinkMessage", link.GetDescriptor()->full_name());
  ASSERT_TRUE(link.GetReflection()->HasField(link, app_ext));
  const Message& app = link.GetReflection()->GetMessage(link, app_ext);
  EXPECT_EQ("jvk_richmessage.OrbappMessage", app.GetDescriptor()->full_name());
  EXPECT_EQ("app1", app.GetReflection()->GetString(
                        app, app.GetDescriptor()->FindFieldByName("appid")));
  // Checked on the inner message because unknown fields are held by the message they were read
  // into, not by its parent.
  EXPECT_EQ(0, link.GetReflection()->GetUnknownFields(link).field_count());
}

struct UndeclaredCase {
  const char* extendee;
  int number;
  int wire_type;
};

// Numbers inside a range that nothing registered, numbers below it that the
// message lacks, and declared numbers with the wrong wire type are kept
// unknown and written back unchanged.
TEST(RichMessageRegistryTest, UndeclaredNumbersStayUnknown) {
  // The wrong-type rows use numbers that the previous table declares or that an earlier test
  // parses: 101 on ForwardMessage and 1001 on AdminMessage as varints, and 101 on API_TextCard as
  // length-delimited. 536870911 is the largest field number protobuf allows.
  const UndeclaredCase kCases[] = {
      {"LinkMessage", 100, 2},     {"LinkMessage", 103, 2},
      {"LinkMessage", 104, 2},     {"LinkMessage", 106, 2},
      {"LinkMessage", 113, 2},     {"LinkMessage", 121, 2},
      {"LinkMessage", 50, 2},      {"ForwardMessage", 100, 2},
      {"ForwardMessage", 109, 2},  {"ForwardMessage", 3, 0},
      {"ForwardMessage", 101, 0},  {"AdminMessage", 999, 2},
      {"AdminMessage", 1000, 2},   {"AdminMessage", 1002, 2},
      {"AdminMessage", 1021, 2},   {"AdminMessage", 12, 0},
      {"AdminMessage", 1001, 0},   {"API_TextCard", 100, 0},
      {"API_TextCard", 103, 2},    {"API_TextCard", 101, 2},
      {"AppCardMessage", 1000, 2}, {"AppCardMessage", 536870911, 0},
      {"AppCardMessage", 999, 2},
  };
  for (const UndeclaredCase& c : kCases) {
    SCOPED_TRACE(std::string(c.extendee) + " " + std::to_string(c.number));
    std::unique_ptr<Message> message = New(c.extendee);
    ASSERT_NE(nullptr, message);
    // The declared field goes first because the serializer writes known fields before unknown
    // ones; the other order would break the final byte comparison. A type without a bytes field
    // would give number 0, which makes the tag invalid and the parse fail.
    const std::string wire =
        RichLengthDelimited(FirstBytesField(*message), "x") +  // a declared field
        (c.wire_type == 2 ? RichLengthDelimited(c.number, "\x08\x01")
                          : RichTag(c.number, 0) + RichVarint(7));
    ASSERT_TRUE(message->ParseFromString(wire));
    // Only the leading declared field may be present. If the tested number had been recognised,
    // this would be 2 and the unknown count 0.
    EXPECT_EQ(1u, PresentFields(*message).size());
    const UnknownFieldSet& unknown =
        message->GetReflection()->GetUnknownFields(*message);
    ASSERT_EQ(1, unknown.field_count());
    EXPECT_EQ(c.number, unknown.field(0).number());
    EXPECT_EQ(wire, message->SerializeAsString());
  }
}

TEST(RichMessageRegistryTest, RepeatedPayloadOccurrencesMerge) {
  // Two blackboard payloads (117): black_id, then theme.
  const std::string wire = RichLengthDelimited(117, "\x08\x09") +
                           RichLengthDelimited(117, RichLengthDelimited(3, "th"));
  std::unique_ptr<Message> link = New("LinkMessage");
  ASSERT_NE(nullptr, link);
  ASSERT_TRUE(link->ParseFromString(wire));
  const FieldDescriptor* ext =
      DescriptorPool::generated_pool()->FindExtensionByName(
          "jvk_richmessage.BLACKBOARD_MESSAGE");
  ASSERT_NE(nullptr, ext);
  const Message& board = link->GetReflection()->GetMessage(*link, ext);
  const Descriptor* type = board.GetDescriptor();
  EXPECT_EQ(9u, board.GetReflection()->GetUInt64(
                    board, type->FindFieldByName("black_id")));
  EXPECT_EQ("th", board.GetReflection()->GetString(
                      board, type->FindFieldByName("theme")));
  // Unlike the other tests, the output differs from the input: the twelve bytes read in two
  // occurrences come back as one of nine, AA 07 06 08 09 1A 02 74 68.
  EXPECT_EQ(RichLengthDelimited(117, "\x08\x09" + RichLengthDelimited(3, "th")),
            link->SerializeAsString());
}

}  // namespace
