// Small builders and readers of protobuf wire bytes for the schema tests:
// golden bytes are written as hex text, and hand-made encodings (packed
// lists, undeclared numbers, wrong wire types) are put together from tags.
//
//   EXPECT_EQ("60 FF AC E2 04", wire_test::Hex(conversation.SerializeAsString()));
//   std::string packed = wire_test::LengthDelimited(1, "\x01\x02");
//
// Test-only, header-only.

#ifndef SCHEMAS_WIRE_TEST_UTIL_H_
#define SCHEMAS_WIRE_TEST_UTIL_H_

#include <cstdint>
#include <string>

namespace wire_test {

// "08 E9 07" -> the three bytes; spaces are optional.
inline std::string Bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Upper-case hex, one space between bytes.
inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty())
      out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

inline std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out.push_back(static_cast<char>(value ? (byte | 0x80) : byte));
  } while (value);
  return out;
}

inline std::string Tag(int number, int wire_type) {
  return Varint((static_cast<uint64_t>(number) << 3) | wire_type);
}

inline std::string VarintField(int number, uint64_t value) {
  return Tag(number, 0) + Varint(value);
}

inline std::string LengthDelimited(int number, const std::string& payload) {
  return Tag(number, 2) + Varint(payload.size()) + payload;
}

}  // namespace wire_test

#endif  // SCHEMAS_WIRE_TEST_UTIL_H_
