// Byte helpers shared by the schema tests: wire bytes written as hex text,
// and the varint and tag encodings built by hand, so expected encodings
// are spelled independently of the generated code.
//
//   EXPECT_EQ(Bytes("08 E9 07"), Tag(1, 0) + Varint(1001));

#ifndef SCHEMAS_SCHEMA_TEST_UTIL_H_
#define SCHEMAS_SCHEMA_TEST_UTIL_H_

#include <cstdint>
#include <string>

namespace schema_test {

// "08 E9 07" -> the three bytes; spaces are skipped.
std::string Bytes(const std::string& hex);

// The bytes as upper-case hex pairs separated by spaces.
std::string Hex(const std::string& bytes);

// The base-128 varint of |value|.
std::string Varint(uint64_t value);

// The key of field |number| with |wire_type|.
std::string Tag(int number, int wire_type);

// Field |number| as a varint.
std::string VarintField(int number, uint64_t value);

// Field |number| as a length-delimited |payload|.
std::string LengthDelimited(int number, const std::string& payload);

// |tag| (hex text) followed by the ten bytes of a negative 64-bit varint.
std::string MinusOne(const std::string& tag);

}  // namespace schema_test

#endif  // SCHEMAS_SCHEMA_TEST_UTIL_H_
