#include "base/strings/string_number_conversions.h"

#include <charconv>
#include <limits>
#include <type_traits>

namespace base {

namespace {

template <typename T>
std::string IntegerToString(T value) {
  char buffer[std::numeric_limits<T>::digits10 + 3];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// Digits are accumulated towards the sign so that the most negative value
// parses without overflowing on the way.
template <typename T>
bool StringToInteger(StringPiece input, T* output) {
  T value = 0;
  size_t pos = 0;
  bool negative = false;
  if (pos < input.size() && (input[pos] == '-' || input[pos] == '+')) {
    negative = input[pos] == '-';
    ++pos;
  }
  bool valid = pos < input.size();
  if (negative && std::is_unsigned<T>::value)
    valid = false;
  for (; pos < input.size(); ++pos) {
    char c = input[pos];
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    T digit = static_cast<T>(c - '0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) {
        *output = std::numeric_limits<T>::min();
        return false;
      }
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) {
        *output = std::numeric_limits<T>::max();
        return false;
      }
      value = static_cast<T>(value * 10 + digit);
    }
  }
  *output = value;
  return valid;
}

}  // namespace

std::string IntToString(int value) { return IntegerToString(value); }
std::string UintToString(unsigned value) { return IntegerToString(value); }
std::string Int64ToString(int64_t value) { return IntegerToString(value); }
std::string Uint64ToString(uint64_t value) { return IntegerToString(value); }
std::string SizeTToString(size_t value) { return IntegerToString(value); }

std::string DoubleToString(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string NumberToString(int value) { return IntegerToString(value); }
std::string NumberToString(unsigned value) { return IntegerToString(value); }
std::string NumberToString(long value) { return IntegerToString(value); }
std::string NumberToString(unsigned long value) { return IntegerToString(value); }
std::string NumberToString(long long value) { return IntegerToString(value); }
std::string NumberToString(unsigned long long value) { return IntegerToString(value); }
std::string NumberToString(double value) { return DoubleToString(value); }

bool StringToInt(StringPiece input, int* output) {
  return StringToInteger(input, output);
}
bool StringToUint(StringPiece input, unsigned* output) {
  return StringToInteger(input, output);
}
bool StringToInt64(StringPiece input, int64_t* output) {
  return StringToInteger(input, output);
}
bool StringToUint64(StringPiece input, uint64_t* output) {
  return StringToInteger(input, output);
}
bool StringToSizeT(StringPiece input, size_t* output) {
  return StringToInteger(input, output);
}

bool StringToDouble(StringPiece input, double* output) {
  const char* begin = input.data();
  const char* end = input.data() + input.size();
  if (begin != end && *begin == '+') {
    ++begin;  // from_chars takes no plus sign.
    if (begin != end && *begin == '-')
      return false;
  }
  double value = 0;
  auto result = std::from_chars(begin, end, value);
  *output = value;
  return begin != end && result.ec == std::errc() && result.ptr == end;
}

}  // namespace base
