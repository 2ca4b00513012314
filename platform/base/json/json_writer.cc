/*
 * Turns a Value tree into JSON text by a recursive walk that feeds a rapidjson writer, compact or
 * indented. WriteWithOptions picks the writer and collects its output in a local buffer;
 * WriteValue recurses through dictionaries and lists and hands keys and strings to WriteString,
 * which repairs bad UTF-8 first. A false from any step ends the walk at once, and the partial text
 * is dropped with the buffer.
 */
#include "base/json/json_writer.h"

#include <cmath>
#include <cstdint>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversion_utils.h"
#include "base/values.h"

namespace base {

namespace {

// Decodes and re-encodes one character at a time. The loop never moves index itself, so it needs
// ReadUTF8Character to advance it on failure too, or it would not end. The result can outgrow the
// reserved size, since U+FFFD takes three bytes: a lone FF byte becomes EF BF BD.
std::string WithValidUTF8(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  size_t index = 0;
  while (index < text.size()) {
    uint32_t code_point;
    if (!ReadUTF8Character(text.data(), text.size(), &index, &code_point))
      code_point = kUnicodeReplacementCharacter;
    WriteUTF8Character(code_point, &result);
  }
  return result;
}

template <typename Writer>
bool WriteString(Writer* writer, const std::string& text, bool is_key) {
  if (IsStringUTF8(text)) {
    return is_key ? writer->Key(text.data(), static_cast<rapidjson::SizeType>(text.size()))
                  : writer->String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  // rapidjson writes the bytes to its output during the call, so this local may die on return.
  const std::string valid = WithValidUTF8(text);
  return is_key ? writer->Key(valid.data(), static_cast<rapidjson::SizeType>(valid.size()))
                : writer->String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

// A template because rapidjson's Writer and PrettyWriter share no virtual interface.
template <typename Writer>
bool WriteValue(Writer* writer, const Value& node, bool omit_double_type) {
  switch (node.type()) {
    case Value::Type::NONE:
      return writer->Null();
    case Value::Type::BOOLEAN:
      return writer->Bool(node.GetBool());
    case Value::Type::INTEGER:
      return writer->Int(node.GetInt());
    case Value::Type::DOUBLE: {
      const double value = node.GetDouble();
      if (!std::isfinite(value))
        return false;
      // 2^53: beyond it not every integer is a double, so keep the double form.
      constexpr double kMaxExactInteger = 9007199254740992.0;
      // With the option set, 3.0 goes out as 3, while 3.5 still takes the Double path. The range
      // check also keeps the cast to int64_t defined.
      if (omit_double_type && std::trunc(value) == value && std::fabs(value) <= kMaxExactInteger)
        return writer->Int64(static_cast<int64_t>(value));
      return writer->Double(value);
    }
    case Value::Type::STRING:
      return WriteString(writer, node.GetString(), false);
    case Value::Type::DICTIONARY: {
      const DictionaryValue* dict = nullptr;
      node.GetAsDictionary(&dict);
      if (!writer->StartObject())
        return false;
      for (const auto& entry : *dict) {
        if (!WriteString(writer, entry.first, true) ||
            !WriteValue(writer, *entry.second, omit_double_type)) {
          return false;
        }
      }
      return writer->EndObject();
    }
    case Value::Type::LIST: {
      const ListValue* list = nullptr;
      node.GetAsList(&list);
      if (!writer->StartArray())
        return false;
      for (const auto& element : *list) {
        if (!WriteValue(writer, *element, omit_double_type))
          return false;
      }
      return writer->EndArray();
    }
  }
  return false;
}

}  // namespace

// static
bool JSONWriter::Write(const Value& node, std::string* json) {
  return WriteWithOptions(node, 0, json);
}

// static
bool JSONWriter::WriteWithOptions(const Value& node, int options, std::string* json) {
  json->clear();
  const bool omit_double_type = (options & OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION) != 0;
  rapidjson::StringBuffer buffer;
  bool ok;
  if (options & OPTIONS_PRETTY_PRINT) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 3);
    ok = WriteValue(&writer, node, omit_double_type);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ok = WriteValue(&writer, node, omit_double_type);
  }
  if (!ok)
    return false;
  json->assign(buffer.GetString(), buffer.GetSize());
  if (options & OPTIONS_PRETTY_PRINT)
    json->push_back('\n');
  return true;
}

}  // namespace base
