// Helpers shared by the open API and calendar schema tests: hex text for
// wire bytes and the two table-driven wire checks (a message written from
// text, a byte string read and written back). The descriptor walks come
// from schema_shape_test_util.h.

#ifndef SCHEMAS_OPENAPI_CALENDAR_TEST_UTIL_H_
#define SCHEMAS_OPENAPI_CALENDAR_TEST_UTIL_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "schemas/schema_shape_test_util.h"

namespace schema_test {

using google::protobuf::TextFormat;

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Spaces are ignored, so tables can group bytes by field.
inline std::string Unhex(const std::string& hex) {
  std::string digits;
  for (char c : hex) {
    if (c != ' ')
      digits += c;
  }
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// A message written from its text form gives exactly |hex|, and |hex| reads
// back into the same fields with nothing left over.
struct GoldenCase {
  const char* message;  // full name
  const char* text;     // text format
  const char* hex;
};

inline void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.message << " {" << c.text << "}";
}

inline void ExpectGolden(const GoldenCase& c) {
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  ASSERT_TRUE(TextFormat::ParseFromString(c.text, message.get())) << c.text;
  EXPECT_EQ(Unhex(c.hex), message->SerializeAsString())
      << "got " << Hex(message->SerializeAsString());
  EXPECT_EQ(static_cast<size_t>(Unhex(c.hex).size()), message->ByteSizeLong());

  std::unique_ptr<Message> back(message->New());
  ASSERT_TRUE(back->ParseFromString(Unhex(c.hex)));
  EXPECT_EQ(0, back->GetReflection()->GetUnknownFields(*back).field_count());
  EXPECT_EQ(message->SerializeAsString(), back->SerializeAsString());
  EXPECT_EQ(message->DebugString(), back->DebugString());
}

// |in| parses; its declared fields read as |known| (text format) and it is
// written back as |out|, unknown fields after the declared ones.
struct RewriteCase {
  const char* message;  // full name
  const char* in;       // hex
  const char* known;    // text format of the declared fields after parsing
  const char* out;      // hex
};

inline void PrintTo(const RewriteCase& c, std::ostream* os) {
  *os << c.message << " <- " << c.in;
}

inline void ExpectRewrite(const RewriteCase& c) {
  std::unique_ptr<Message> message = NewMessage(c.message);
  ASSERT_NE(nullptr, message) << c.message;
  ASSERT_TRUE(message->ParseFromString(Unhex(c.in)));
  EXPECT_EQ(Unhex(c.out), message->SerializeAsString())
      << "got " << Hex(message->SerializeAsString());

  std::unique_ptr<Message> expected(message->New());
  ASSERT_TRUE(TextFormat::ParseFromString(c.known, expected.get())) << c.known;
  std::unique_ptr<Message> declared(message->New());
  declared->CopyFrom(*message);
  declared->DiscardUnknownFields();
  EXPECT_EQ(expected->DebugString(), declared->DebugString());
}

}  // namespace schema_test

#endif  // SCHEMAS_OPENAPI_CALENDAR_TEST_UTIL_H_
