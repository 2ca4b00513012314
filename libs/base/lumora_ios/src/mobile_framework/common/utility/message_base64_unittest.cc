/*
 * Converts protobuf messages to Base64 text and back and checks the result together with what was
 * logged. Descriptor types from the protobuf library serve as samples: FileDescriptorProto has
 * nested and repeated fields, and UninterpretedOption_NamePart has two required ones, which the
 * failure cases need. A ScopedLogCapture surrounds the conversions whose logging is checked.
 */
#include "common/utility/message_base64.h"

#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "common/test/log_capture_test_util.h"

namespace {

using google::protobuf::FileDescriptorProto;
using google::protobuf::UninterpretedOption_NamePart;

FileDescriptorProto SampleMessage() {
  FileDescriptorProto file;
  file.set_name("meeting/\xe4\xbc\x9a\xe8\xae\xae.proto");
  file.set_package("meeting.cgi.pb");
  file.add_dependency("common.proto");
  auto* message = file.add_message_type();
  message->set_name("JoinReq");
  auto* field = message->add_field();
  field->set_name("ticket");
  field->set_number(7);
  field->set_type(google::protobuf::FieldDescriptorProto::TYPE_BYTES);
  // Raw bytes, which Base64 must carry unchanged.
  auto* option = file.mutable_options()->add_uninterpreted_option();
  // The explicit length is needed because the text starts with a NUL, which would end a plain C
  // string: 3 raw bytes and the 6 of " bytes" make 9.
  option->set_string_value(std::string("\0\xff\x80 bytes", 9));
  auto* part = option->add_name();
  // Both required fields are set, so the whole file counts as initialized and can be serialized.
  part->set_name_part("room_key");
  part->set_is_extension(false);
  return file;
}

TEST(MessageBase64Test, RoundTrip) {
  const FileDescriptorProto original = SampleMessage();
  const std::string text = SerializeMessageToBase64(original);

  // The text is the padded standard Base64 of the serialized bytes.
  std::string bytes;
  ASSERT_TRUE(base::Base64Decode(text, &bytes));
  EXPECT_EQ(original.SerializeAsString(), bytes);
  EXPECT_EQ(0u, text.size() % 4);

  ScopedLogCapture log;
  const auto decoded = DeserializeMessageFromBase64<FileDescriptorProto>(text);
  EXPECT_EQ(original.SerializeAsString(), decoded.SerializeAsString());
  EXPECT_EQ(original.options().uninterpreted_option(0).string_value(),
            decoded.options().uninterpreted_option(0).string_value());
  EXPECT_TRUE(log.lines().empty());
}

TEST(MessageBase64Test, EmptyMessageIsEmptyText) {
  ScopedLogCapture log;
  // No field is set, so there are no bytes to encode; the empty log is what tells this from a
  // failure.
  EXPECT_EQ("", SerializeMessageToBase64(FileDescriptorProto()));
  const auto decoded = DeserializeMessageFromBase64<FileDescriptorProto>("");
  EXPECT_EQ(0u, decoded.ByteSizeLong());
  EXPECT_TRUE(log.lines().empty());
}

// A message missing a required field cannot be serialized; the result is
// the same empty text as for an empty message, so the failure is logged.
// The protobuf library may treat such a serialization as a fatal error; it
// must stay a logged failure here.
TEST(MessageBase64Test, SerializeFailureIsLogged) {
  UninterpretedOption_NamePart part;
  // The required is_extension stays unset, so IsInitialized() is false.
  part.set_name_part("only half");
  FileDescriptorProto nested = SampleMessage();
  // The added name part has neither required field. The check descends into submessages, so the
  // outer message is refused as well.
  nested.mutable_options()->mutable_uninterpreted_option(0)->add_name();

  for (const google::protobuf::MessageLite* message :
       {static_cast<const google::protobuf::MessageLite*>(&part),
        static_cast<const google::protobuf::MessageLite*>(&nested)}) {
    // Fresh for each message, so that the first one's error cannot satisfy the second check.
    ScopedLogCapture log;
    EXPECT_EQ("", SerializeMessageToBase64(*message));
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "failed to serialize"));
  }
}

TEST(MessageBase64Test, TextThatIsNotBase64GivesAnEmptyMessage) {
  const std::string valid = SerializeMessageToBase64(SampleMessage());
  // Decoding is strict: stray characters, surrounding whitespace, wrong lengths (3 for "abc") and
  // misplaced padding fail rather than being skipped.
  for (const std::string& bad :
       {std::string("not base64!"), std::string("abc"), valid + "\n",
        " " + valid, std::string("===="), valid.substr(0, valid.size() - 1),
        std::string("YQ=a")}) {
    SCOPED_TRACE(bad);
    ScopedLogCapture log;
    const auto decoded = DeserializeMessageFromBase64<FileDescriptorProto>(bad);
    EXPECT_EQ(0u, decoded.ByteSizeLong());
    EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                        "failed to base64 decode"));
  }
}

TEST(MessageBase64Test, BytesThatAreNotTheMessageAreLogged) {
  // In the second case \x0a opens field 1 and \x50 announces 80 bytes where 3 follow. Its literal
  // is split because "abc" would otherwise be read as more hex digits. In the third, the name is
  // parsed before the invalid tag stops the parse, so it is kept.
  const struct {
    const char* name;
    std::string bytes;
    std::string kept_name;  // What the parse filled in before failing.
  } kCases[] = {
      {"bad tag", std::string("\xff\xff\xff", 3), ""},
      {"length beyond the end", std::string("\x0a\x50" "abc", 5), ""},
      {"garbage after a field",
       std::string("\x0a\x04keep") + std::string("\x07", 1), "keep"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    const auto decoded = DeserializeMessageFromBase64<FileDescriptorProto>(
        base::Base64Encode(c.bytes));
    EXPECT_EQ(c.kept_name, decoded.name());
    EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                        "failed to deserialize "));
  }

  // A required field missing from the text: the parse fails but keeps the
  // fields it read.
  std::string partial;
  UninterpretedOption_NamePart part;
  part.set_name_part("half");
  // The partial variant skips the required-field check, which yields bytes without is_extension.
  ASSERT_TRUE(part.SerializePartialToString(&partial));
  ScopedLogCapture log;
  const auto decoded =
      DeserializeMessageFromBase64<UninterpretedOption_NamePart>(
          base::Base64Encode(partial));
  EXPECT_EQ("half", decoded.name_part());
  EXPECT_TRUE(log.HasLineStartingWith(logging::LOG_ERROR,
                                      "failed to deserialize "));
}

}  // namespace
