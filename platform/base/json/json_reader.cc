/*
 * Turns JSON text into a Value tree. ReadAndReturnError() drops a byte order mark and hands the
 * rest to RapidJSON, whose events drive ValueBuilder: scalars and finished containers go through
 * Add() into the innermost open container, or become the root when none is open. A handler that
 * returns false stops the parse, with its reason kept in the builder. That reason takes precedence
 * over RapidJSON's own code, which MapParseError() translates with a look at the text around the
 * error. On failure the offset is then turned into a line and column.
 */
#include "base/json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/values.h"

namespace base {

namespace {

constexpr char kUTF8ByteOrderMark[] = "\xEF\xBB\xBF";

// The power of ten of the first significant digit of |number|, a number
// in JSON's grammar; 0 for a zero. Saturates far beyond any double's range,
// so that no exponent overflows.
int64_t DecimalExponent(StringPiece number) {
  // About 1.1e12; ten times that still fits an int64_t by far, so the digit loop below cannot
  // overflow.
  constexpr int64_t kFar = int64_t{1} << 40;
  const size_t exponent_mark = std::min(number.find_first_of("eE"), number.size());
  const size_t point = std::min(number.find('.'), exponent_mark);
  const size_t start = (!number.empty() && number[0] == '-') ? 1 : 0;
  int64_t first = 0;
  bool significant = false;
  for (size_t i = start; i < exponent_mark && !significant; ++i) {
    if (number[i] == '.' || number[i] == '0')
      continue;
    // Digits before the point count up from 0 at the units, those after it down from -1: in 250
    // the 2 gives 2, in 0.05 the 5 gives -2.
    first = i < point ? static_cast<int64_t>(point - i - 1) : -static_cast<int64_t>(i - point);
    significant = true;
  }
  if (!significant)
    return 0;
  // Without an exponent this lies past the end, so both steps below are skipped and the exponent
  // stays 0.
  size_t i = exponent_mark + 1;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-'))
    negative = number[i++] == '-';
  int64_t exponent = 0;
  for (; i < number.size(); ++i)
    exponent = std::min(kFar, exponent * 10 + (number[i] - '0'));
  return first + (negative ? -exponent : exponent);
}

// Builds the Value tree from RapidJSON's parse events. Returning false
// stops the parse; |error_| then says why.
class ValueBuilder final {
 public:
  bool Null() { return Add(Value::CreateNullValue()); }
  bool Bool(bool value) { return Add(std::make_unique<Value>(value)); }
  bool Int(int value) { return Add(std::make_unique<Value>(value)); }
  bool Uint(unsigned value) {
    if (value <= static_cast<unsigned>(std::numeric_limits<int>::max()))
      return Add(std::make_unique<Value>(static_cast<int>(value)));
    return Add(std::make_unique<Value>(static_cast<double>(value)));
  }
  bool Int64(int64_t value) { return Add(std::make_unique<Value>(static_cast<double>(value))); }
  bool Uint64(uint64_t value) { return Add(std::make_unique<Value>(static_cast<double>(value))); }
  bool Double(double value) { return Add(std::make_unique<Value>(value)); }
  // Numbers come as text, checked against the grammar by the outer parse,
  // and are converted here by std::from_chars, which rounds correctly for
  // any number of digits. (RapidJSON's own full-precision conversion reads
  // past a table for long numbers near the top of the range and misreads
  // zeros with large exponents.)
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* const end = text + length;
    const StringPiece number(text, length);
    // An integer too long for int64_t, or outside int, is no failure here: it falls through and
    // becomes a double, as 2147483648 does. "-0" does fit and becomes the integer 0, without its
    // sign.
    if (number.find_first_of(".eE") == StringPiece::npos) {
      int64_t whole = 0;
      const std::from_chars_result result = std::from_chars(text, end, whole);
      if (result.ec == std::errc() && result.ptr == end &&
          whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()) {
        return Int(static_cast<int>(whole));
      }
    }
    double value = 0;
    const std::from_chars_result result = std::from_chars(text, end, value);
    // Out of range still means well-formed text, so it is sorted out below; from_chars leaves
    // |value| as it was then.
    if (result.ptr != end || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
      error_ = JSONReader::JSON_SYNTAX_ERROR;
      return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
      // Beyond the largest double is an error of the document: no double
      // stands for it and the writer could not write it back. Below the
      // smallest is the nearest double, zero of the number's sign.
      if (DecimalExponent(number) > 0) {
        error_ = JSONReader::JSON_SYNTAX_ERROR;
        return false;
      }
      value = number[0] == '-' ? -0.0 : 0.0;
    }
    return Double(value);
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    StringPiece piece(text, length);
    // RapidJSON lets an escaped lone low surrogate through as bad UTF-8.
    if (!IsStringUTF8(piece)) {
      error_ = JSONReader::JSON_INVALID_ESCAPE;
      return false;
    }
    return Add(std::make_unique<Value>(piece));
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    StringPiece piece(text, length);
    if (!IsStringUTF8(piece)) {
      error_ = JSONReader::JSON_INVALID_ESCAPE;
      return false;
    }
    // Held until the member's value is complete; Add() then files the value under it.
    keys_.back().assign(piece.data(), piece.size());
    return true;
  }
  bool StartObject() { return Push(std::make_unique<DictionaryValue>()); }
  bool EndObject(rapidjson::SizeType) { return Pop(); }
  bool StartArray() { return Push(std::make_unique<ListValue>()); }
  bool EndArray(rapidjson::SizeType) { return Pop(); }

  std::unique_ptr<Value> TakeRoot() { return std::move(root_); }
  JSONReader::JsonParseError error() const { return error_; }

 private:
  bool Add(std::unique_ptr<Value> value) {
    if (containers_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Value* parent = containers_.back().get();
    ListValue* list = nullptr;
    DictionaryValue* dict = nullptr;
    // The key is taken as one name, dots included. A list has a key slot too, but it is not read.
    if (parent->GetAsList(&list))
      list->Append(std::move(value));
    else if (parent->GetAsDictionary(&dict))
      dict->SetWithoutPathExpansion(keys_.back(), std::move(value));
    return true;
  }

  bool Push(std::unique_ptr<Value> container) {
    // Checked before the push, so 200 containers may be open at once and the 201st is refused.
    if (containers_.size() >= static_cast<size_t>(JSONReader::kStackMaxDepth)) {
      error_ = JSONReader::JSON_TOO_MUCH_NESTING;
      return false;
    }
    containers_.push_back(std::move(container));
    // Lists get a slot as well, which keeps both stacks the same height so that Pop() can shorten
    // them together.
    keys_.emplace_back();
    return true;
  }

  // Closing a container adds it to its parent. Both stacks shrink first, so that Add() sees the
  // parent and the parent's key: in {"a":{"b":1}} the keys are a, b while the inner object is
  // open, and a alone when it is filed.
  bool Pop() {
    std::unique_ptr<Value> done = std::move(containers_.back());
    containers_.pop_back();
    keys_.pop_back();
    return Add(std::move(done));
  }

  std::vector<std::unique_ptr<Value>> containers_;
  // The key of the member being read, one per open container.
  std::vector<std::string> keys_;
  std::unique_ptr<Value> root_;
  JSONReader::JsonParseError error_ = JSONReader::JSON_NO_ERROR;
};

// Covers bare names, numbers and single-quoted keys; a comma, as in {,}, is not among them and
// stays a syntax error.
bool LooksLikeUnquotedKey(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$' || c == '\'';
}

JSONReader::JsonParseError MapParseError(rapidjson::ParseErrorCode code,
                                         StringPiece json, size_t offset) {
  switch (code) {
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT;
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
    case rapidjson::kParseErrorStringEscapeInvalid:
      return JSONReader::JSON_INVALID_ESCAPE;
    case rapidjson::kParseErrorStringInvalidEncoding:
      return JSONReader::JSON_UNSUPPORTED_ENCODING;
    case rapidjson::kParseErrorObjectMissName:
    case rapidjson::kParseErrorValueInvalid: {
      // A closing bracket right after a comma is a trailing comma; a name
      // that does not start with a quote is an unquoted key.
      size_t before = offset;
      // |before| ends just past the last character that is not white space: in "[1, ]" the error
      // is at 4 and |before| stops at 3, with the comma at 2.
      while (before > 0 && StringPiece(kWhitespaceASCII).find(json[before - 1]) != StringPiece::npos)
        --before;
      const bool at_close = offset < json.size() && (json[offset] == '}' || json[offset] == ']');
      if (at_close && before > 0 && json[before - 1] == ',')
        return JSONReader::JSON_TRAILING_COMMA;
      if (code == rapidjson::kParseErrorObjectMissName && offset < json.size() &&
          LooksLikeUnquotedKey(json[offset])) {
        return JSONReader::JSON_UNQUOTED_DICTIONARY_KEY;
      }
      return code == rapidjson::kParseErrorValueInvalid ? JSONReader::JSON_UNEXPECTED_TOKEN
                                                        : JSONReader::JSON_SYNTAX_ERROR;
    }
    default:
      // Among others a missing comma or colon, an unclosed bracket, empty text and a number past
      // the scanner's range.
      return JSONReader::JSON_SYNTAX_ERROR;
  }
}

}  // namespace

// static
std::unique_ptr<Value> JSONReader::Read(StringPiece json, int options) {
  return ReadAndReturnError(json, options, nullptr, nullptr);
}

// static
std::unique_ptr<Value> JSONReader::ReadAndReturnError(StringPiece json, int options,
                                                      int* error_code_out,
                                                      std::string* error_msg_out,
                                                      int* error_line_out,
                                                      int* error_column_out) {
  StringPiece body = json;
  if (StartsWith(body, kUTF8ByteOrderMark, CompareCase::SENSITIVE))
    body.remove_prefix(sizeof(kUTF8ByteOrderMark) - 1);

  // Bounded by a length, as a StringPiece need not end in a NUL.
  rapidjson::MemoryStream stream(body.data(), body.size());
  ValueBuilder builder;
  rapidjson::Reader reader;
  // Iterative parsing keeps the nesting off the call stack, encoding validation refuses malformed
  // UTF-8 in strings, and the last flag sends numbers to RawNumber() as text.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                              rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result =
      (options & JSON_ALLOW_TRAILING_COMMAS)
          ? reader.Parse<kFlags | rapidjson::kParseTrailingCommasFlag>(stream, builder)
          : reader.Parse<kFlags>(stream, builder);

  JsonParseError error = JSON_NO_ERROR;
  size_t offset = 0;
  if (result.IsError()) {
    offset = result.Offset();
    // When a handler stops the parse, RapidJSON reports only that it was terminated; the builder
    // knows why.
    error = builder.error() != JSON_NO_ERROR
                ? builder.error()
                : MapParseError(result.Code(), body, offset);
  } else if (stream.Tell() != body.size()) {
    // The stream reports a NUL as its end; anything after it is extra data.
    offset = stream.Tell();
    error = JSON_UNEXPECTED_DATA_AFTER_ROOT;
  }

  if (error == JSON_NO_ERROR) {
    // On success the other outputs keep what the caller had in them.
    if (error_code_out)
      *error_code_out = JSON_NO_ERROR;
    return builder.TakeRoot();
  }

  int line = 1;
  int column = 1;
  // Counts bytes, not characters, and starts after a byte order mark: a three-byte character moves
  // the column by 3. Only \n begins a new line.
  for (size_t i = 0; i < offset && i < body.size(); ++i) {
    if (body[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  if (error_code_out)
    *error_code_out = error;
  if (error_msg_out)
    *error_msg_out = StringPrintf("Line: %d, column: %d, %s", line, column,
                                  ErrorCodeToString(error).c_str());
  if (error_line_out)
    *error_line_out = line;
  if (error_column_out)
    *error_column_out = column;
  return nullptr;
}

// static
std::string JSONReader::ErrorCodeToString(JsonParseError error_code) {
  switch (error_code) {
    case JSON_NO_ERROR:
      return std::string();
    case JSON_INVALID_ESCAPE:
      return "Invalid escape sequence.";
    case JSON_SYNTAX_ERROR:
      return "Syntax error.";
    case JSON_UNEXPECTED_TOKEN:
      return "Unexpected token.";
    case JSON_TRAILING_COMMA:
      return "Trailing comma not allowed.";
    case JSON_TOO_MUCH_NESTING:
      return "Too much nesting.";
    case JSON_UNEXPECTED_DATA_AFTER_ROOT:
      return "Unexpected data after root element.";
    case JSON_UNSUPPORTED_ENCODING:
      return "Unsupported encoding. JSON must be UTF-8.";
    case JSON_UNQUOTED_DICTIONARY_KEY:
      return "Dictionary keys must be quoted.";
    case JSON_PARSE_ERROR_COUNT:
      break;
  }
  // Reached for the count marker and for a number cast to the enum that no case names.
  return "Unknown error.";
}

}  // namespace base
