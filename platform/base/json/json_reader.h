// Parses JSON text (RFC 8259) into a Value tree.
//
//   std::unique_ptr<base::Value> root = base::JSONReader::Read(text);
//   const base::DictionaryValue* dict = nullptr;
//   if (!root || !root->GetAsDictionary(&dict)) ...
//
//   int error = 0;
//   std::string message;
//   auto value = base::JSONReader::ReadAndReturnError(
//       text, base::JSON_PARSE_RFC, &error, &message);
//
// What the reader does with the finer points:
// - Any JSON value may be the root; nothing but white space may follow it.
// - Numbers that are integers in the 32-bit range become INTEGER values,
//   all others DOUBLE, the double nearest to the number. A number beyond
//   a double's range (past 1.7976931348623157e308 once rounded) is an
//   error of the document, so every number read can be written back; one
//   too small for a double reads as zero of its sign. The scanner also
//   refuses digits before the point that alone pass the range and a
//   positive exponent past 308 less the count of fraction digits, whatever
//   the rest of the number. NaN and Infinity are not JSON.
// - Strings must be UTF-8; a malformed byte sequence or a lone surrogate
//   escape is an error. A UTF-8 byte order mark at the start is skipped.
// - In a dictionary, a repeated key keeps its last value. Keys are stored
//   as they are: a "." in a key does not make it a path.
// - Nesting deeper than kStackMaxDepth arrays and objects is an error, so
//   hostile input cannot exhaust the stack.
//
// Thread-safe: the functions keep no state.

#ifndef BASE_JSON_JSON_READER_H_
#define BASE_JSON_JSON_READER_H_

#include <memory>
#include <string>

#include "base/strings/string_piece.h"

namespace base {

class Value;

enum JSONParserOptions {
  // Standard JSON only.
  JSON_PARSE_RFC = 0,
  // Accept a comma after the last element of an array or object.
  JSON_ALLOW_TRAILING_COMMAS = 1 << 0,
};

class JSONReader final {
 public:
  enum JsonParseError {
    JSON_NO_ERROR = 0,
    JSON_INVALID_ESCAPE,
    JSON_SYNTAX_ERROR,
    JSON_UNEXPECTED_TOKEN,
    JSON_TRAILING_COMMA,
    JSON_TOO_MUCH_NESTING,
    JSON_UNEXPECTED_DATA_AFTER_ROOT,
    JSON_UNSUPPORTED_ENCODING,
    JSON_UNQUOTED_DICTIONARY_KEY,
    JSON_PARSE_ERROR_COUNT
  };

  static constexpr int kStackMaxDepth = 200;

  JSONReader() = delete;

  // Null when |json| is not valid JSON.
  static std::unique_ptr<Value> Read(StringPiece json, int options = JSON_PARSE_RFC);

  // Like Read(); on failure the outputs that are not null receive the error
  // code, a message ("Line: 3, column: 7, <what>") and the 1-based line and
  // column.
  static std::unique_ptr<Value> ReadAndReturnError(StringPiece json, int options,
                                                   int* error_code_out,
                                                   std::string* error_msg_out,
                                                   int* error_line_out = nullptr,
                                                   int* error_column_out = nullptr);

  // A short English description of |error_code|.
  static std::string ErrorCodeToString(JsonParseError error_code);
};

}  // namespace base

#endif  // BASE_JSON_JSON_READER_H_
