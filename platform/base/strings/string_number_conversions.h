// Conversions between numbers and their decimal text.
//
//   std::string text = base::IntToString(42);         // "42"
//   int year = 0;
//   if (!base::StringToInt("2024", &year)) ...
//
// The StringTo* functions accept an optional sign followed by digits and
// nothing else: no white space, no trailing characters, no empty text. On
// failure they return false and still store their best effort (the value of
// the leading digits, or the type's limit after an overflow), which callers
// should not rely on. Parsing and formatting ignore the process locale.

#ifndef BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/strings/string_piece.h"

namespace base {

std::string IntToString(int value);
std::string UintToString(unsigned value);
std::string Int64ToString(int64_t value);
std::string Uint64ToString(uint64_t value);
std::string SizeTToString(size_t value);
// The shortest text that reads back as the same double ("0.1", "1e+20").
std::string DoubleToString(double value);

std::string NumberToString(int value);
std::string NumberToString(unsigned value);
std::string NumberToString(long value);
std::string NumberToString(unsigned long value);
std::string NumberToString(long long value);
std::string NumberToString(unsigned long long value);
std::string NumberToString(double value);

bool StringToInt(StringPiece input, int* output);
bool StringToUint(StringPiece input, unsigned* output);
bool StringToInt64(StringPiece input, int64_t* output);
bool StringToUint64(StringPiece input, uint64_t* output);
bool StringToSizeT(StringPiece input, size_t* output);
// Also accepts exponents, "inf" and "nan"; the whole input must be a number.
bool StringToDouble(StringPiece input, double* output);

}  // namespace base

#endif  // BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
