#include "base/base64.h"

#include <stdint.h>

namespace base {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each alphabet character; -1 for everything else.
struct DecodeTable {
  int8_t values[256];
  constexpr DecodeTable() : values() {
    for (int i = 0; i < 256; ++i)
      values[i] = -1;
    for (int i = 0; i < 64; ++i)
      values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};

constexpr DecodeTable kDecodeTable;

}  // namespace

void Base64Encode(std::string_view input, std::string* output) {
  std::string result;
  result.reserve((input.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= input.size(); i += 3) {
    uint32_t triple = (static_cast<uint8_t>(input[i]) << 16) |
                      (static_cast<uint8_t>(input[i + 1]) << 8) |
                      static_cast<uint8_t>(input[i + 2]);
    result.push_back(kAlphabet[(triple >> 18) & 0x3f]);
    result.push_back(kAlphabet[(triple >> 12) & 0x3f]);
    result.push_back(kAlphabet[(triple >> 6) & 0x3f]);
    result.push_back(kAlphabet[triple & 0x3f]);
  }
  const size_t rest = input.size() - i;
  if (rest == 1) {
    uint32_t value = static_cast<uint8_t>(input[i]) << 16;
    result.push_back(kAlphabet[(value >> 18) & 0x3f]);
    result.push_back(kAlphabet[(value >> 12) & 0x3f]);
    result.append("==");
  } else if (rest == 2) {
    uint32_t value = (static_cast<uint8_t>(input[i]) << 16) |
                     (static_cast<uint8_t>(input[i + 1]) << 8);
    result.push_back(kAlphabet[(value >> 18) & 0x3f]);
    result.push_back(kAlphabet[(value >> 12) & 0x3f]);
    result.push_back(kAlphabet[(value >> 6) & 0x3f]);
    result.push_back('=');
  }
  output->swap(result);
}

std::string Base64Encode(std::string_view input) {
  std::string output;
  Base64Encode(input, &output);
  return output;
}

bool Base64Decode(std::string_view input, std::string* output) {
  if (input.size() % 4 != 0)
    return false;

  size_t padding = 0;
  if (!input.empty() && input[input.size() - 1] == '=') {
    padding = 1;
    if (input[input.size() - 2] == '=')
      padding = 2;
  }

  std::string result;
  result.reserve(input.size() / 4 * 3);
  const size_t data_chars = input.size() - padding;
  uint32_t accumulator = 0;
  int bits = 0;
  for (size_t i = 0; i < data_chars; ++i) {
    int8_t value = kDecodeTable.values[static_cast<unsigned char>(input[i])];
    if (value < 0)
      return false;  // includes a '=' that is not final padding
    accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      result.push_back(static_cast<char>((accumulator >> bits) & 0xff));
    }
  }
  output->swap(result);
  return true;
}

}  // namespace base
