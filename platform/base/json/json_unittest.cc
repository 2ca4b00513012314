/*
 * Tests the JSON reader and writer together, largely through tables of texts. What is read is
 * checked for type, value and sign, or for the error code and position. Several tests also write
 * the tree and read it again, so that a change to one side that the other cannot follow shows up.
 * SCOPED_TRACE() names the row in a failure message; ASSERT_ checks guard pointers that are used
 * next, while EXPECT_ checks let the test go on.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/json_number_test_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/values.h"

namespace base {
namespace {

// A failed write is reported here, yet the caller goes on with whatever text is in |json|.
std::string WriteCompact(const Value& value) {
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(value, &json));
  return json;
}

TEST(JSONTest, RoundTrips) {
  // Each text is already in the writer's form, so it must come back as is.
  const char* const kTexts[] = {
      "null",
      "true",
      "0",
      "-2147483648",
      "2147483647",
      "1.5",
      "1.0",
      "-0.001",
      "1e300",
      "\"\"",
      "\"quote \\\" backslash \\\\ newline \\n tab \\t\"",
      "\"\\u0000 and \\u001F\"",
      "\"\xE4\xBC\x9A\xE8\xAE\xAE \xF0\x9F\x98\x80\"",
      "[]",
      "{}",
      "[1,\"a\",[true,null],{}]",
      "{\"a\":{\"b\":[1,2.5]},\"a.b\":\"dotted key\",\"z\":false}",
  };
  // The text is compared first, then a second reading of it as a tree: "1.0" must not come back as
  // 1, which would read as an INTEGER.
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    std::unique_ptr<Value> value = JSONReader::Read(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(text, WriteCompact(*value));
    std::unique_ptr<Value> again = JSONReader::Read(WriteCompact(*value));
    ASSERT_TRUE(again);
    EXPECT_TRUE(value->Equals(again.get()));
  }
}

TEST(JSONTest, NumberTypes) {
  struct Case {
    const char* text;
    Value::Type type;
    double value;
  };
  // The form decides before the value does: 7 is an INTEGER, 7.0 and 7e0 are DOUBLE. 2147483648
  // and -2147483649 lie one step outside the 32-bit range, and 18446744073709551615 overflows even
  // int64_t.
  const Case kCases[] = {
      {"7", Value::Type::INTEGER, 7},
      {"-7", Value::Type::INTEGER, -7},
      {"7.0", Value::Type::DOUBLE, 7},
      {"7e0", Value::Type::DOUBLE, 7},
      {"2147483648", Value::Type::DOUBLE, 2147483648.0},
      {"-2147483649", Value::Type::DOUBLE, -2147483649.0},
      {"3000000000", Value::Type::DOUBLE, 3000000000.0},
      {"18446744073709551615", Value::Type::DOUBLE, 18446744073709551615.0},
      {"0.1", Value::Type::DOUBLE, 0.1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<Value> value = JSONReader::Read(c.text);
    ASSERT_TRUE(value);
    EXPECT_EQ(c.type, value->type());
    EXPECT_EQ(c.value, value->GetDouble());
  }
}

// A zero stays zero however it is written; numbers around it keep their
// values and types.
TEST(JSONTest, ZeroWithAnExponentOrManyDecimalsIsZero) {
  struct Case {
    const char* text;
    Value::Type type;
    double value;
    bool negative;
  };
  // -0 has no point or exponent and so becomes the integer 0, which has no sign; -0e91 becomes a
  // double and keeps it. 1e-400 is too small for a double and reads as zero.
  const Case kCases[] = {
      {"0E91", Value::Type::DOUBLE, 0, false},
      {"-0e91", Value::Type::DOUBLE, 0, true},
      {"0e-30", Value::Type::DOUBLE, 0, false},
      {"0.0e50", Value::Type::DOUBLE, 0, false},
      {"-0.0e-99", Value::Type::DOUBLE, 0, true},
      {"0.00000000000000000000000", Value::Type::DOUBLE, 0, false},
      {"0e0", Value::Type::DOUBLE, 0, false},
      {"0", Value::Type::INTEGER, 0, false},
      {"-0", Value::Type::INTEGER, 0, false},
      {"0.5e1", Value::Type::DOUBLE, 5, false},
      {"1e91", Value::Type::DOUBLE, 1e91, false},
      {"10e-30", Value::Type::DOUBLE, 10e-30, false},
      {"-2.5e-320", Value::Type::DOUBLE, -2.5e-320, true},
      {"1e-400", Value::Type::DOUBLE, 0, false},
      {"123456789012345678901234567890", Value::Type::DOUBLE, 123456789012345678901234567890.0,
       false},
      {"-2147483648", Value::Type::INTEGER, -2147483648.0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("[") + c.text + "]";
    std::unique_ptr<Value> value = JSONReader::Read(text);
    ASSERT_TRUE(value);
    ListValue* list = nullptr;
    ASSERT_TRUE(value->GetAsList(&list));
    Value* number = nullptr;
    ASSERT_TRUE(list->Get(0, &number));
    EXPECT_EQ(c.type, number->type());
    EXPECT_EQ(c.value, number->GetDouble());
    // -0.0 equals 0.0, so the comparison above would not notice a lost sign.
    EXPECT_EQ(c.negative, std::signbit(number->GetDouble()));
  }
}

TEST(JSONTest, NumbersAtTheEdgesOfADoubleReadAndWriteBack) {
  for (const test::EdgeNumber& number : test::EdgeNumbers()) {
    SCOPED_TRACE(number.text.substr(0, 80));
    // Once as the root and once as a member, as the builder stores the two by different paths.
    for (const std::string& text : {number.text, "{\"big\": " + number.text + "}"}) {
      int error = -1;
      std::string message;
      std::unique_ptr<Value> value =
          JSONReader::ReadAndReturnError(text, JSON_PARSE_RFC, &error, &message);
      if (!number.read) {
        EXPECT_EQ(nullptr, value);
        // 1.7976931348623159e308 is turned down by the builder after conversion, 1e2147483648 by
        // RapidJSON's scanner; both must give the same code.
        EXPECT_EQ(JSONReader::JSON_SYNTAX_ERROR, error);
        EXPECT_NE(std::string::npos, message.find("Line: 1, column: ")) << message;
        continue;
      }
      ASSERT_TRUE(value);
      EXPECT_EQ(JSONReader::JSON_NO_ERROR, error);
      const Value* read = value.get();
      const DictionaryValue* dict = nullptr;
      if (value->GetAsDictionary(&dict)) {
        ASSERT_TRUE(dict->GetWithoutPathExpansion("big", &read));
      }
      ASSERT_TRUE(read->is_double());
      EXPECT_EQ(number.value, read->GetDouble());
      EXPECT_EQ(std::signbit(number.value), std::signbit(read->GetDouble()));

      std::string written;
      ASSERT_TRUE(JSONWriter::Write(*value, &written));
      std::unique_ptr<Value> again = JSONReader::Read(written);
      ASSERT_TRUE(again) << written;
      EXPECT_TRUE(value->Equals(again.get())) << written;
    }
  }
}

TEST(JSONTest, NumberWordsAreNotNumbers) {
  // The reader does not turn on RapidJSON's extension for these words. Any error will do here;
  // which one is left open.
  for (const char* text : {"NaN", "-NaN", "Infinity", "-Infinity", "inf", "[nan]", "{\"a\": Infinity}"}) {
    SCOPED_TRACE(text);
    int error = -1;
    std::string message;
    EXPECT_EQ(nullptr, JSONReader::ReadAndReturnError(text, JSON_PARSE_RFC, &error, &message));
    EXPECT_NE(JSONReader::JSON_NO_ERROR, error);
  }
}

TEST(JSONTest, BadInputIsRejectedWithAReason) {
  struct Case {
    const char* text;
    size_t length;  // 0: up to the NUL.
    JSONReader::JsonParseError error;
  };
  const Case kCases[] = {
      {"", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"   ", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"{", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"[1 2]", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"{\"a\" 1}", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"{\"a\":1,}", 0, JSONReader::JSON_TRAILING_COMMA},
      {"[1, ]", 0, JSONReader::JSON_TRAILING_COMMA},
      {"{a:1}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY},
      {"{\"a\":1, b:2}", 0, JSONReader::JSON_UNQUOTED_DICTIONARY_KEY},
      {"{,}", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"[tru]", 0, JSONReader::JSON_UNEXPECTED_TOKEN},
      {"'single'", 0, JSONReader::JSON_UNEXPECTED_TOKEN},
      {"NaN", 0, JSONReader::JSON_UNEXPECTED_TOKEN},
      {"{} x", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"1 2", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"{}\0{}", 5, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
      {"\"a\0b\"", 5, JSONReader::JSON_SYNTAX_ERROR},
      {"\"\\x\"", 0, JSONReader::JSON_INVALID_ESCAPE},
      {"\"\\u12G4\"", 0, JSONReader::JSON_INVALID_ESCAPE},
      {"\"\\ud800\"", 0, JSONReader::JSON_INVALID_ESCAPE},
      {"\"\\udc00\"", 0, JSONReader::JSON_INVALID_ESCAPE},
      {"{\"\\udc00\":1}", 0, JSONReader::JSON_INVALID_ESCAPE},
      {"\"\xC0\xAF\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING},
      {"\"\xFF\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING},
      {"\"\xED\xA0\x80\"", 0, JSONReader::JSON_UNSUPPORTED_ENCODING},
      {"1e400", 0, JSONReader::JSON_SYNTAX_ERROR},
      {"01", 0, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT},
  };
  for (const Case& c : kCases) {
    const std::string text(c.text, c.length ? c.length : std::char_traits<char>::length(c.text));
    SCOPED_TRACE(text);
    int error = -1;
    std::string message;
    EXPECT_EQ(nullptr, JSONReader::ReadAndReturnError(text, JSON_PARSE_RFC, &error, &message));
    EXPECT_EQ(c.error, error);
    EXPECT_NE(std::string::npos, message.find("Line: 1, column: ")) << message;
  }
}

TEST(JSONTest, ErrorPositionCountsLines) {
  int error = 0;
  std::string message;
  int line = 0;
  int column = 0;
  EXPECT_EQ(nullptr, JSONReader::ReadAndReturnError("{\n  \"a\": 1,\n  \"b\": x\n}",
                                                    JSON_PARSE_RFC, &error, &message, &line,
                                                    &column));
  EXPECT_EQ(3, line);
  EXPECT_EQ(8, column);
  EXPECT_EQ("Line: 3, column: 8, Unexpected token.", message);
}

TEST(JSONTest, TrailingCommasOnlyWhenAllowed) {
  EXPECT_EQ(nullptr, JSONReader::Read("[1,2,]"));
  std::unique_ptr<Value> value = JSONReader::Read("{\"a\":[1,2,],}", JSON_ALLOW_TRAILING_COMMAS);
  ASSERT_TRUE(value);
  EXPECT_EQ("{\"a\":[1,2]}", WriteCompact(*value));
}

TEST(JSONTest, NestingIsLimited) {
  const int max = JSONReader::kStackMaxDepth;
  const std::string ok = std::string(max, '[') + std::string(max, ']');
  EXPECT_TRUE(JSONReader::Read(ok));
  // The 201st opening bracket makes ValueBuilder::Push() return false, and its error must win over
  // RapidJSON's termination code.
  const std::string deep = std::string(max + 1, '[') + std::string(max + 1, ']');
  int error = 0;
  std::string message;
  EXPECT_EQ(nullptr, JSONReader::ReadAndReturnError(deep, JSON_PARSE_RFC, &error, &message));
  EXPECT_EQ(JSONReader::JSON_TOO_MUCH_NESTING, error);
  // Hostile depth neither crashes nor recurses.
  const std::string hostile = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(nullptr, JSONReader::Read(hostile));
  // Fails at the second brace, where a key has to stand, and so does not get to the nesting limit.
  EXPECT_EQ(nullptr, JSONReader::Read(std::string(100000, '{')));
}

TEST(JSONTest, ReaderDetails) {
  // A byte order mark is skipped; white space around the root is fine.
  std::unique_ptr<Value> value = JSONReader::Read("\xEF\xBB\xBF \n{\"a\":1}\r\n\t");
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_dict());
  // The last of repeated keys wins; escapes decode; keys are not paths.
  value = JSONReader::Read("{\"k\":1,\"k\":2,\"x.y\":\"\\u00e9\\ud83d\\ude00\"}");
  ASSERT_TRUE(value);
  const DictionaryValue* dict = nullptr;
  ASSERT_TRUE(value->GetAsDictionary(&dict));
  int k = 0;
  EXPECT_TRUE(dict->GetInteger("k", &k));
  EXPECT_EQ(2, k);
  const Value* dotted = nullptr;
  // Looked up whole, as a path lookup would split the key at the dot into x and y.
  ASSERT_TRUE(dict->GetWithoutPathExpansion("x.y", &dotted));
  // U+00E9 takes two bytes; the surrogate pair joins into U+1F600, which takes four.
  EXPECT_EQ("\xC3\xA9\xF0\x9F\x98\x80", dotted->GetString());
  // Embedded NULs in strings survive.
  value = JSONReader::Read("\"a\\u0000b\"");
  ASSERT_TRUE(value);
  // The length is spelled out, since a string made from the bare literal would end at the NUL.
  EXPECT_EQ(std::string("a\0b", 3), value->GetString());
}

TEST(JSONTest, WriterSortsKeysAndKeepsDoubleType) {
  DictionaryValue dict;
  dict.SetInteger("b", 1);
  dict.SetDouble("a", 2.0);
  dict.SetDouble("c", 0.1);
  // Set in the order b, a, c, written as a, b, c. 2.0 keeps its decimal so that it reads back as a
  // DOUBLE.
  EXPECT_EQ("{\"a\":2.0,\"b\":1,\"c\":0.1}", WriteCompact(dict));

  std::string json;
  ASSERT_TRUE(JSONWriter::WriteWithOptions(
      dict, JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION, &json));
  // With the option 2.0 is written as 2, which would read back as an INTEGER; 0.1 needs its
  // decimals and is unchanged.
  EXPECT_EQ("{\"a\":2,\"b\":1,\"c\":0.1}", json);
  // Beyond 2^53 an integral double keeps its double form.
  ASSERT_TRUE(JSONWriter::WriteWithOptions(
      Value(1e300), JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION, &json));
  std::unique_ptr<Value> back = JSONReader::Read(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(1e300, back->GetDouble());
}

TEST(JSONTest, WriterPrettyPrints) {
  DictionaryValue dict;
  // This setter takes the dot as a path and makes b a member of a new dictionary a.
  dict.SetInteger("a.b", 1);
  auto list = std::make_unique<ListValue>();
  list->AppendString("x");
  dict.SetList("l", std::move(list));
  std::string json;
  ASSERT_TRUE(JSONWriter::WriteWithOptions(dict, JSONWriter::OPTIONS_PRETTY_PRINT, &json));
  EXPECT_EQ(
      "{\n"
      "   \"a\": {\n"
      "      \"b\": 1\n"
      "   },\n"
      "   \"l\": [\n"
      "      \"x\"\n"
      "   ]\n"
      "}\n",
      json);
  std::unique_ptr<Value> back = JSONReader::Read(json);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(&dict));
}

TEST(JSONTest, WriterRepairsInvalidUTF8) {
  DictionaryValue dict;
  // The literal is split before the b because b is a hexadecimal digit and would be read as part
  // of \xAF.
  dict.SetWithoutPathExpansion("k\xFF", std::make_unique<Value>("a\xC0\xAF" "b\xE4\xBC"));
  const std::string json = WriteCompact(dict);
  // EF BF BD is U+FFFD, the replacement character. \xFF becomes one, \xC0\xAF two, and the cut-off
  // sequence \xE4\xBC a single one.
  EXPECT_EQ("{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\"}", json);
  EXPECT_TRUE(JSONReader::Read(json));
}

TEST(JSONTest, WriterRefusesNonFiniteNumbers) {
  ListValue list;
  list.AppendDouble(std::numeric_limits<double>::quiet_NaN());
  // Filled beforehand to show that a failed write empties the output.
  std::string json = "stale";
  EXPECT_FALSE(JSONWriter::Write(list, &json));
  EXPECT_EQ("", json);
  EXPECT_FALSE(JSONWriter::Write(Value(std::numeric_limits<double>::infinity()), &json));
}

}  // namespace
}  // namespace base
