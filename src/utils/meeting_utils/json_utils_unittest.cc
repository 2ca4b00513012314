/*
 * Checks the builder, the typed readers and the shared parser against literal JSON, so a change in
 * member order, number form or refusal message fails a comparison. Builder tests compare the built
 * text or feed it back through Parse, which ties writing to reading. Parser tests walk tables of
 * inputs and check code, message, offset and the document left behind, with a log recorder where
 * the refusal line matters. Builders and documents are local to a test.
 */
#include "utils/meeting_utils/json_utils.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"
#include "utils/ipc/test/ipc_test_support.h"

namespace {

using lumora::json::JsonBuilder;

// A refused text is recorded as a failure but the test runs on with a null pointer, which callers
// may dereference, so pass texts whose root is an object.
std::shared_ptr<rapidjson::Document> Parse(const std::string& text) {
  auto doc = GetJsonObjectFromString(text);
  EXPECT_TRUE(doc) << text;
  return doc;
}

TEST(JsonBuilderTest, BuildsCompactMembersInOrder) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  object->AddMember("flag", true);
  object->AddMember("count", 5);
  object->AddMember("name", std::string("Colleague \"One\"\\\n\x01 \xE4\xBC\x9A"));
  EXPECT_EQ("{\"flag\":true,\"count\":5,\"name\":\"Colleague \\\"One\\\"\\\\\\n\\u0001 "
            "\xE4\xBC\x9A\"}",
            builder.Build(object));
}

TEST(JsonBuilderTest, EveryValueTypeAndDuplicateNames) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  object->AddMember("big", 3000000000LL);
  object->AddMember("neg", -1L);
  // 0.5 is exact in binary, so widening the float to a double adds no digits; 0.1f would come out
  // as 0.10000000149011612.
  object->AddMember("f", 0.5f);
  object->AddMember("d", 0.1);
  object->AddMember("zero", 0.0);
  object->AddMember("negzero", -0.0);
  object->AddMember("c", "text");
  object->AddMember("k", 1);
  object->AddMember("k", 2);
  EXPECT_EQ(
      "{\"big\":3000000000,\"neg\":-1,\"f\":0.5,\"d\":0.1,\"zero\":0.0,"
      "\"negzero\":-0.0,\"c\":\"text\",\"k\":1,\"k\":2}",
      builder.Build(object));

  // Both members are written; the reader takes the first.
  auto doc = Parse(builder.Build(object));
  int k = 0;
  ASSERT_TRUE(GetIntFromJsonObject(*doc, "k", k));
  EXPECT_EQ(1, k);
}

TEST(JsonBuilderTest, TextsStopAtTheirFirstNul) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  // The explicit length, 4 + 1 + 5 = 10, keeps the NUL and the tail in the std::string. Built from
  // the literal alone it would already end at "left" and the test would prove nothing.
  object->AddMember("a", std::string("left\0right", 10));
  object->AddMember(std::string("key\0tail", 8).c_str(), 1);
  auto array = builder.CreateArray();
  array->AddMember(std::string("x\0y", 3));
  object->AddMember("arr", array);
  EXPECT_EQ("{\"a\":\"left\",\"key\":1,\"arr\":[\"x\"]}", builder.Build(object));
}

TEST(JsonBuilderTest, AddedValuesAreCopiesTakenAtTheCall) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  auto array = builder.CreateArray();
  array->AddMember(1);
  // The copy is taken while the array is [1], so the 2 and the inner object added later do not
  // reach "list". Likewise y misses the array, because inner was copied while it held just x.
  object->AddMember("list", array);
  array->AddMember(2);
  auto inner = builder.CreateObject();
  inner->AddMember("x", 1);
  array->AddMember(inner);
  inner->AddMember("y", 2);
  EXPECT_EQ("{\"list\":[1]}", builder.Build(object));
  EXPECT_EQ("[1,2,{\"x\":1}]", builder.Build(array));
}

TEST(JsonBuilderTest, MergeFormAppendsDocumentMembers) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  object->AddMember("a", 1);
  object->MergeForm(Parse("{\"a\":2,\"b\":{\"c\":[true]}}"));
  object->MergeForm(Parse("{}"));
  object->MergeForm(nullptr);
  EXPECT_EQ("{\"a\":1,\"a\":2,\"b\":{\"c\":[true]}}", builder.Build(object));
}

TEST(JsonBuilderTest, UnwritableValuesGiveEmptyTextAndNullsAddNothing) {
  JsonBuilder builder;
  auto object = builder.CreateObject();
  // JSON has no form for NaN, so the write fails, and the result must be empty text rather than a
  // half-written object.
  object->AddMember("bad", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ("", builder.Build(object));
  EXPECT_EQ("", builder.Build(std::shared_ptr<lumora::json::JsonValue>()));

  auto clean = builder.CreateObject();
  // The empty pointer is spelled with its type because a bare nullptr would pick the const char*
  // overload.
  clean->AddMember("x", std::shared_ptr<lumora::json::JsonValue>());
  auto array = builder.CreateArray();
  array->AddMember(std::shared_ptr<lumora::json::JsonValue>());
  EXPECT_EQ("{}", builder.Build(clean));
  EXPECT_EQ("[]", builder.Build(array));
}

TEST(JsonBuilderTest, DoublesReadBackExactly) {
  JsonBuilder builder;
  // These are awkward to print: 1/3 has no finite decimal form, 1e300 needs an exponent, -2.5e-308
  // lies close to the smallest normal double and 5e-324 is the smallest subnormal. The comparison
  // below has no tolerance, so one lost digit fails.
  const double values[] = {1.0 / 3, 1e300, -2.5e-308, 123456789.125, 5e-324};
  for (double value : values) {
    auto object = builder.CreateObject();
    object->AddMember("v", value);
    auto doc = Parse(builder.Build(object));
    double back = 0;
    ASSERT_TRUE(GetDoubleFromJsonObject(*doc, "v", back)) << builder.Build(object);
    EXPECT_EQ(value, back);
  }
}

TEST(JsonReaderTest, TypedReaders) {
  auto doc = Parse(
      "{\"i\":7,\"big\":3000000000,\"three\":3,\"threef\":3.0,\"t\":true,\"one\":1,"
      "\"s\":\"text\",\"o\":{},\"a\":[],\"n\":null}");

  int i = -1;
  EXPECT_TRUE(GetIntFromJsonObject(*doc, "i", i));
  EXPECT_EQ(7, i);
  // Set back to -1 so that a refused read which still wrote would show. 3000000000 is above
  // 2147483647, the largest 32-bit int, so the next read must fail.
  i = -1;
  EXPECT_FALSE(GetIntFromJsonObject(*doc, "big", i));
  EXPECT_EQ(-1, i);
  long long big = 0;
  EXPECT_TRUE(GetInt64FromJsonObject(*doc, "big", big));
  EXPECT_EQ(3000000000LL, big);

  double d = -1;
  EXPECT_FALSE(GetDoubleFromJsonObject(*doc, "three", d));
  EXPECT_EQ(-1, d);
  EXPECT_TRUE(GetDoubleFromJsonObject(*doc, "threef", d));
  EXPECT_EQ(3.0, d);

  bool b = false;
  EXPECT_FALSE(GetBoolFromJsonObject(*doc, "one", b));
  EXPECT_TRUE(GetBoolFromJsonObject(*doc, "t", b));
  EXPECT_TRUE(b);

  std::string s = "kept";
  EXPECT_FALSE(GetStringFromJsonObject(*doc, "i", s));
  EXPECT_FALSE(GetStringFromJsonObject(*doc, "missing", s));
  EXPECT_EQ("kept", s);
  EXPECT_TRUE(GetStringFromJsonObject(*doc, "s", s));
  EXPECT_EQ("text", s);

  const rapidjson::Value* v = nullptr;
  EXPECT_TRUE(GetJsonObjectFromJsonObject(*doc, "o", &v));
  EXPECT_TRUE(v && v->IsObject());
  EXPECT_FALSE(GetJsonObjectFromJsonObject(*doc, "a", &v));
  EXPECT_TRUE(GetJsonArrayFromJsonObject(*doc, "a", &v));
  EXPECT_TRUE(v && v->IsArray());
  EXPECT_FALSE(GetJsonArrayFromJsonObject(*doc, "n", &v));
}

TEST(JsonReaderTest, DefaultsAndNonObjects) {
  // 9007199254740993 is 2^53 + 1, which no double holds; a reader that went through a double would
  // give 9007199254740992.
  auto doc = Parse("{\"list\":[1,2],\"b\":false,\"i\":-4,\"l\":9007199254740993}");
  const rapidjson::Value* list = nullptr;
  ASSERT_TRUE(GetJsonArrayFromJsonObject(*doc, "list", &list));
  // The list is an array, so the reader has to test for an object before it looks up a member,
  // which RapidJSON asserts against on other types.
  EXPECT_EQ("dflt", GetStringFromJsonObjectDefault(*list, "list", "dflt"));
  EXPECT_EQ(5, GetIntFromJsonObjectDefault(*list, "i", 5));
  EXPECT_FALSE(GetBoolFromJsonObjectDefault(*doc, "b", true));
  EXPECT_TRUE(GetBoolFromJsonObjectDefault(*doc, "i", true));
  EXPECT_EQ(-4, GetIntFromJsonObjectDefault(*doc, "i", 5));
  EXPECT_EQ(9007199254740993LL, GetInt64FromJsonObjectDefault(*doc, "l", 0));
  EXPECT_EQ(6, GetInt64FromJsonObjectDefault(*doc, "b", 6));
  // Keys stop at their first NUL.
  EXPECT_EQ(-4, GetIntFromJsonObjectDefault(*doc, std::string("i\0x", 3), 5));
}

TEST(JsonReaderTest, StringsOfAnArray) {
  // Without conversion just "text" is taken. With it the integers 1 and 8444249301320682 join in
  // their places, the second too large for 32 bits, while 2.5 and true are still skipped.
  auto doc = Parse("{\"m\":[\"text\",1,2.5,true,8444249301320682],\"s\":\"x\"}");
  EXPECT_EQ(std::vector<std::string>({"text"}), GetStringsFromJsonObject(*doc, "m"));
  EXPECT_EQ(std::vector<std::string>({"text", "1", "8444249301320682"}),
            GetStringsFromJsonObject(*doc, "m", true));
  EXPECT_TRUE(GetStringsFromJsonObject(*doc, "s", true).empty());
  EXPECT_TRUE(GetStringsFromJsonObject(*doc, "none").empty());
}

TEST(JsonReaderTest, ParsingKeepsOnlyObjects) {
  struct Case {
    const char* text;
    bool object;
  } cases[] = {
      {"[1]", false},      {"", false},          {"{} more", false}, {"{", false},
      {"\"s\"", false},    {"{}", true},         {" {\"a\":1} ", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.object, GetJsonObjectFromString(c.text) != nullptr) << c.text;
  auto doc = GetJsonObjectFromString("{}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(0u, doc->MemberCount());
  // Text after a NUL is not looked at.
  EXPECT_TRUE(GetJsonObjectFromString(std::string("{}\0garbage", 10)));
}

std::string Repeat(const std::string& unit, size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += unit;
  return text;
}

TEST(JsonParseTest, NestingIsLimitedWithoutRecursion) {
  // A parser that called itself per level would need 100000 stack frames for these texts, so a
  // return to recursion is likely to crash here.
  constexpr size_t kHostile = 100000;
  const size_t limit = kMaxJsonNesting;
  struct Case {
    const char* name;
    std::string text;
    JsonParseCode code;
  };
  const Case cases[] = {
      {"open arrays", std::string(kHostile, '['), JSON_PARSE_TOO_DEEP},
      {"closed arrays", std::string(kHostile, '[') + std::string(kHostile, ']'),
       JSON_PARSE_TOO_DEEP},
      {"open objects", Repeat("{\"a\":", kHostile), JSON_PARSE_TOO_DEEP},
      {"closed objects", Repeat("{\"a\":", kHostile) + "1" + std::string(kHostile, '}'),
       JSON_PARSE_TOO_DEEP},
      {"mixed", Repeat("[{\"a\":", kHostile / 2), JSON_PARSE_TOO_DEEP},
      {"at the limit", std::string(limit, '[') + std::string(limit, ']'), JSON_PARSE_OK},
      {"objects at the limit", Repeat("{\"a\":", limit) + "1" + std::string(limit, '}'),
       JSON_PARSE_OK},
      {"one past the limit", std::string(limit + 1, '[') + std::string(limit + 1, ']'),
       JSON_PARSE_TOO_DEEP},
      {"unbalanced but shallow", "[[]", JSON_PARSE_SYNTAX_ERROR},
  };
  ipc::test::LogRecorder log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A refusal logged for an earlier case would otherwise still be found and upset the log checks
    // of the next one.
    log.Clear();
    rapidjson::Document document;
    const JsonParseResult result = ParseJsonText(c.text, &document);
    EXPECT_EQ(c.code, result.code);
    if (c.code == JSON_PARSE_OK) {
      EXPECT_TRUE(result.message.empty());
      EXPECT_FALSE(document.IsNull());
      EXPECT_FALSE(log.Contains("JSON text refused"));
    } else {
      EXPECT_TRUE(document.IsNull());
      EXPECT_TRUE(log.Contains("JSON text refused: " + result.message, logging::LOG_ERROR));
    }
    if (c.code == JSON_PARSE_TOO_DEEP) {
      // The 200 is written out, so a change of kMaxJsonNesting has to be made here as well.
      EXPECT_EQ("nested deeper than 200", result.message);
      // It stops at the first container too many.
      size_t opened = 0;
      size_t offset = 0;
      // Runs limit + 1 = 201 times and ends on the opening bracket of the 201st container. For
      // plain arrays that is offset 200; for objects, whose unit {"a": is 5 bytes long, it is 200
      // * 5 = 1000. The first search starts at 0, later ones just past the last hit.
      while (opened <= limit) {
        offset = c.text.find_first_of("[{", opened ? offset + 1 : 0);
        ++opened;
      }
      EXPECT_EQ(offset, result.offset);
    }
  }
  // The object reader refuses the same way.
  EXPECT_FALSE(GetJsonObjectFromString("{\"a\":" + std::string(kHostile, '[')));
}

// Numbers read as RapidJSON's own parse types them, doubles correctly
// rounded; numbers beyond a double are refused rather than read as an
// infinity or NaN.
TEST(JsonParseTest, NumberTable) {
  enum Kind { kInt, kUint, kInt64, kUint64, kDouble, kRefused };
  struct Case {
    const char* text;
    Kind kind;
    double value;  // for kDouble
  };
  // The refused texts exceed the largest double, about 1.798e308, some through their digits:
  // 94061e306 is 9.4061e310. Too small is no error: 1e-400 reads as 0.0. Integers sit on both
  // sides of the type borders, so 18446744073709551615 (2^64 - 1) stays a uint64 and one more
  // becomes a double.
  const Case cases[] = {
      {"94061e306", kRefused, 0},
      {"2e308", kRefused, 0},
      {"-2e308", kRefused, 0},
      {"1e309", kRefused, 0},
      {"-1e400", kRefused, 0},
      {"1234567890123456789012345678901234567890e300", kRefused, 0},
      {"0e-35", kDouble, 0.0},
      {"1e-400", kDouble, 0.0},
      {"5e-324", kDouble, 5e-324},
      {"2.2250738585072011e-308", kDouble, 2.2250738585072011e-308},
      {"1.7976931348623157e308", kDouble, 1.7976931348623157e308},
      {"1e308", kDouble, 1e308},
      {"0.1", kDouble, 0.1},
      {"-0.0", kDouble, -0.0},
      {"1e2", kDouble, 100.0},
      {"18446744073709551616", kDouble, 18446744073709551616.0},
      {"-9223372036854775809", kDouble, -9223372036854775808.0},
      {"0", kUint, 0},
      {"-0", kInt, 0},
      {"2147483647", kUint, 0},
      {"4294967295", kUint, 0},
      {"4294967296", kUint64, 0},
      {"18446744073709551615", kUint64, 0},
      {"-1", kInt, 0},
      {"-2147483648", kInt, 0},
      {"-2147483649", kInt64, 0},
      {"-9223372036854775808", kInt64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rapidjson::Document ours;
    const JsonParseResult result = ParseJsonText(std::string("[") + c.text + "]", &ours);
    if (c.kind == kRefused) {
      EXPECT_EQ(JSON_PARSE_NUMBER_OUT_OF_RANGE, result.code);
      EXPECT_EQ("number out of range", result.message);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    const rapidjson::Value& number = ours[0];
    if (c.kind == kDouble) {
      ASSERT_TRUE(number.IsDouble());
      EXPECT_EQ(c.value, number.GetDouble());
      // 0.0 and -0.0 compare equal, so the check above cannot see a lost minus sign; the sign bit
      // can.
      EXPECT_EQ(std::signbit(c.value), std::signbit(number.GetDouble()));
      continue;
    }
    // Integers: the same value and the same type flags as RapidJSON's own
    // reading.
    rapidjson::Document theirs;
    theirs.Parse(c.text);
    ASSERT_FALSE(theirs.HasParseError());
    EXPECT_EQ(theirs.IsInt(), number.IsInt());
    EXPECT_EQ(theirs.IsUint(), number.IsUint());
    EXPECT_EQ(theirs.IsInt64(), number.IsInt64());
    EXPECT_EQ(theirs.IsUint64(), number.IsUint64());
    EXPECT_FALSE(number.IsDouble());
    EXPECT_TRUE(number == theirs);
    switch (c.kind) {
      case kInt:
        EXPECT_TRUE(number.IsInt());
        break;
      case kUint:
        EXPECT_TRUE(number.IsUint());
        break;
      case kInt64:
        // RapidJSON sets the flag of each integer type that fits, so a small number is int64 too.
        // The second half proves that this one needs more than 32 bits.
        EXPECT_TRUE(number.IsInt64() && !number.IsInt());
        break;
      case kUint64:
        EXPECT_TRUE(number.IsUint64() && !number.IsUint());
        break;
      default:
        break;
    }
  }
}

TEST(JsonParseTest, SyntaxErrorsNameRapidJsonsReasonAndOffset) {
  ipc::test::LogRecorder log;
  rapidjson::Document document;
  // In {"a":tru} the word starts at offset 5, and the parser stops at offset 8, where it finds the
  // closing brace instead of the e of true.
  const JsonParseResult result = ParseJsonText(std::string("{\"a\":tru}"), &document);
  EXPECT_EQ(JSON_PARSE_SYNTAX_ERROR, result.code);
  EXPECT_EQ("Invalid value.", result.message);
  EXPECT_EQ(8u, result.offset);
  EXPECT_TRUE(document.IsNull());
  EXPECT_TRUE(log.Contains("JSON text refused: Invalid value. (code 1) at offset 8 of 9",
                           logging::LOG_ERROR));
  // A NUL byte ends the text; an escaped one is part of a string.
  EXPECT_TRUE(ParseJsonText(std::string("{}\0[", 4), &document).ok());
  EXPECT_EQ(JSON_PARSE_SYNTAX_ERROR, ParseJsonText(std::string("{\0}", 3), &document).code);
  EXPECT_TRUE(ParseJsonText(std::string(" {\"s\":\"x\\u0000y\"} "), &document).ok());
  // Counts x, the NUL and y. A length taken with strlen would be 1.
  EXPECT_EQ(3u, document["s"].GetStringLength());
}

TEST(IpProtocolHelperTest, OneInstanceAlwaysProtocolOne) {
  auto helper = lumora::network::IpProtocolHelper::GetInstance();
  EXPECT_EQ(helper, lumora::network::IpProtocolHelper::GetInstance());
  EXPECT_EQ(1, helper->GetProtocolType());
}

}  // namespace
