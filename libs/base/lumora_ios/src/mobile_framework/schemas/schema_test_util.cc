#include "schemas/schema_test_util.h"

namespace schema_test {

std::string Bytes(const std::string& hex) {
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

std::string Hex(const std::string& bytes) {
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

std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    out.push_back(static_cast<char>(value ? (byte | 0x80) : byte));
  } while (value);
  return out;
}

std::string Tag(int number, int wire_type) {
  return Varint((static_cast<uint64_t>(number) << 3) | wire_type);
}

std::string VarintField(int number, uint64_t value) {
  return Tag(number, 0) + Varint(value);
}

std::string LengthDelimited(int number, const std::string& payload) {
  return Tag(number, 2) + Varint(payload.size()) + payload;
}

std::string MinusOne(const std::string& tag) {
  return tag + " FF FF FF FF FF FF FF FF FF 01";
}

}  // namespace schema_test
