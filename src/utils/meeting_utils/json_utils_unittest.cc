#include "utils/meeting_utils/json_utils.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace {

using lumora::json::JsonBuilder;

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
  object->AddMember("bad", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ("", builder.Build(object));
  EXPECT_EQ("", builder.Build(std::shared_ptr<lumora::json::JsonValue>()));

  auto clean = builder.CreateObject();
  clean->AddMember("x", std::shared_ptr<lumora::json::JsonValue>());
  auto array = builder.CreateArray();
  array->AddMember(std::shared_ptr<lumora::json::JsonValue>());
  EXPECT_EQ("{}", builder.Build(clean));
  EXPECT_EQ("[]", builder.Build(array));
}

TEST(JsonBuilderTest, DoublesReadBackExactly) {
  JsonBuilder builder;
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
  auto doc = Parse("{\"list\":[1,2],\"b\":false,\"i\":-4,\"l\":9007199254740993}");
  const rapidjson::Value* list = nullptr;
  ASSERT_TRUE(GetJsonArrayFromJsonObject(*doc, "list", &list));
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

TEST(IpProtocolHelperTest, OneInstanceAlwaysProtocolOne) {
  auto helper = lumora::IpProtocolHelper::GetInstance();
  EXPECT_EQ(helper, lumora::IpProtocolHelper::GetInstance());
  EXPECT_EQ(1, helper->GetProtocolType());
}

}  // namespace
