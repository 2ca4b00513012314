// Writes a Value tree as JSON text.
//
//   std::string json;
//   if (!base::JSONWriter::Write(dict, &json)) ...            // compact
//   base::JSONWriter::WriteWithOptions(
//       dict, base::JSONWriter::OPTIONS_PRETTY_PRINT, &json);  // indented
//
// Dictionary members come in key order. Doubles keep a fraction part so
// that they read back as doubles ("1.0"), unless
// OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION is given. A string that is not
// valid UTF-8 is written with each malformed piece replaced by U+FFFD, so
// the output always reads back. NaN and infinities have no JSON form: the
// write fails and |json| is left empty.
//
// Thread-safe: the functions keep no state.

#ifndef BASE_JSON_JSON_WRITER_H_
#define BASE_JSON_JSON_WRITER_H_

#include <string>

namespace base {

class Value;

class JSONWriter final {
 public:
  enum Options {
    // Integral doubles are written like integers ("1" rather than "1.0").
    OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 1,
    // Three-space indentation, one member per line, a final newline.
    OPTIONS_PRETTY_PRINT = 1 << 2,
  };

  JSONWriter() = delete;

  static bool Write(const Value& node, std::string* json);
  static bool WriteWithOptions(const Value& node, int options, std::string* json);
};

}  // namespace base

#endif  // BASE_JSON_JSON_WRITER_H_
