// Golden byte cases for the schema tests: a message built in code must
// serialise to exactly the bytes written as hex text, and those bytes must
// read back into a message that writes them again with nothing unknown.
// Also the check that an enumeration field sets aside a number it does not
// declare (EnumCase).
//
//   const Golden kGolden[] = {
//       {"CorpIdFirst", Build<pb::Corp>([](auto* m) { m->set_id(1); }), "08 01"},
//   };
//   TEST_P(MyGoldenBytesTest, SerialisesAndReadsBackExactly) {
//     ExpectGoldenBytes(GetParam());
//   }
//   INSTANTIATE_TEST_SUITE_P(Schemas, MyGoldenBytesTest,
//                            testing::ValuesIn(kGolden), GoldenName);
//
// Test-only, header-only.

#ifndef SCHEMAS_GOLDEN_BYTES_TEST_UTIL_H_
#define SCHEMAS_GOLDEN_BYTES_TEST_UTIL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include "schemas/schema_test_util.h"

namespace schema_test {

struct Golden {
  const char* name;
  std::function<std::unique_ptr<google::protobuf::Message>()> build;
  std::string hex;
};

// A builder of a T filled by |fill|, for a Golden row.
template <typename T>
std::function<std::unique_ptr<google::protobuf::Message>()> Build(
    std::function<void(T*)> fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    fill(message.get());
    return std::unique_ptr<google::protobuf::Message>(std::move(message));
  };
}

// Keeps the listed test names stable (no object bytes in them).
inline void PrintTo(const Golden& golden, std::ostream* os) {
  *os << golden.name;
}

inline std::string GoldenName(const testing::TestParamInfo<Golden>& info) {
  return info.param.name;
}

inline void ExpectGoldenBytes(const Golden& golden) {
  std::unique_ptr<google::protobuf::Message> message = golden.build();
  ASSERT_NE(nullptr, message);
  const std::string expected = Bytes(golden.hex);
  EXPECT_EQ(Hex(expected), Hex(message->SerializeAsString()));

  std::unique_ptr<google::protobuf::Message> parsed(message->New());
  ASSERT_TRUE(parsed->ParseFromString(expected));
  EXPECT_EQ(Hex(expected), Hex(parsed->SerializeAsString()));
  EXPECT_EQ(0, parsed->GetReflection()->GetUnknownFields(*parsed).field_count());
}

// An enumeration field (field |number| of |prototype|'s type) read with
// |value|, which the enumeration does not declare.
struct EnumCase {
  const google::protobuf::Message* prototype;
  int number;
  int64_t value;
};

// The number does not enter the field: the field stays absent and reads its
// default, the number is kept as an unknown varint, and the message writes
// back the bytes it read.
inline void ExpectUndeclaredEnumNumberSetAside(const EnumCase& c) {
  using google::protobuf::FieldDescriptor;
  const google::protobuf::Descriptor* type = c.prototype->GetDescriptor();
  const FieldDescriptor* field = type->FindFieldByNumber(c.number);
  ASSERT_NE(nullptr, field) << type->full_name() << " " << c.number;
  ASSERT_EQ(FieldDescriptor::CPPTYPE_ENUM, field->cpp_type());
  SCOPED_TRACE(field->full_name() + " = " + std::to_string(c.value));

  const std::string wire = Tag(c.number, 0) + Varint(static_cast<uint64_t>(c.value));
  std::unique_ptr<google::protobuf::Message> message(c.prototype->New());
  ASSERT_TRUE(message->ParseFromString(wire));
  const google::protobuf::Reflection* reflection = message->GetReflection();
  EXPECT_FALSE(reflection->HasField(*message, field));
  EXPECT_EQ(field->default_value_enum()->number(),
            reflection->GetEnumValue(*message, field));
  const google::protobuf::UnknownFieldSet& unknown = reflection->GetUnknownFields(*message);
  ASSERT_EQ(1, unknown.field_count());
  EXPECT_EQ(c.number, unknown.field(0).number());
  EXPECT_EQ(static_cast<uint64_t>(c.value), unknown.field(0).varint());
  EXPECT_EQ(Hex(wire), Hex(message->SerializeAsString()));
}

}  // namespace schema_test

#endif  // SCHEMAS_GOLDEN_BYTES_TEST_UTIL_H_
