/*
 * Exercises the value tree through its public interface, from single scalars to nested
 * dictionaries and lists. Each test builds its own small tree, so none depends on another. Within
 * a test, however, later checks often rely on what earlier calls stored or removed, so the order
 * of statements matters. Failed reads are checked as closely as successful ones.
 */
#include "base/values.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ValuesTest, ScalarsAnswerOnlyForTheirType) {
  Value flag(true);
  Value number(42);
  Value fraction(2.5);
  Value text("hello");
  Value none;

  bool b = false;
  int i = 0;
  double d = 0;
  std::string s;
  EXPECT_TRUE(flag.GetAsBoolean(&b));
  EXPECT_TRUE(b);
  // |b| is already true here, so this checks the return value only.
  EXPECT_FALSE(number.GetAsBoolean(&b));
  EXPECT_TRUE(number.GetAsInteger(&i));
  EXPECT_EQ(42, i);
  EXPECT_FALSE(fraction.GetAsInteger(&i));
  EXPECT_EQ(42, i);  // Untouched on a type mismatch.
  EXPECT_TRUE(fraction.GetAsDouble(&d));
  EXPECT_EQ(2.5, d);
  EXPECT_TRUE(number.GetAsDouble(&d));  // Integers also read as doubles.
  EXPECT_EQ(42.0, d);
  EXPECT_TRUE(text.GetAsString(&s));
  EXPECT_EQ("hello", s);
  EXPECT_FALSE(none.GetAsString(&s));
  EXPECT_TRUE(none.is_none());
  // A temporary string binds to the rvalue overload, which moves its contents.
  EXPECT_EQ(Value::Type::STRING, Value(std::string("moved")).type());
}

TEST(ValuesTest, PathsNestDictionaries) {
  DictionaryValue dict;
  dict.SetString("server.host", "example.org");
  // Finds the "server" dictionary made by the line above and adds to it, hence the two entries
  // expected below.
  dict.SetInteger("server.port", 443);
  dict.SetBoolean("enabled", true);

  const DictionaryValue* server = nullptr;
  ASSERT_TRUE(dict.GetDictionary("server", &server));
  EXPECT_EQ(2u, server->size());
  std::string host;
  EXPECT_TRUE(dict.GetString("server.host", &host));
  EXPECT_EQ("example.org", host);
  int port = 0;
  EXPECT_TRUE(dict.GetInteger("server.port", &port));
  EXPECT_EQ(443, port);
  EXPECT_FALSE(dict.GetInteger("server.host", &port));
  EXPECT_FALSE(dict.GetString("server.missing", &host));
  EXPECT_FALSE(dict.GetString("enabled.x", &host));  // Not a dictionary on the way.

  // Setting through a non-dictionary replaces it.
  dict.SetInteger("enabled.level", 3);
  // "enabled" held a boolean until the call above put a dictionary in its place.
  int level = 0;
  EXPECT_TRUE(dict.GetInteger("enabled.level", &level));
  EXPECT_EQ(3, level);

  // A key with a dot is only reachable without path expansion.
  dict.SetWithoutPathExpansion("a.b", std::make_unique<Value>(1));
  // The path is split into "a" and "b" and there is no "a", so the lookup fails. The typed null
  // selects the const overload and asks only whether a value exists.
  EXPECT_FALSE(dict.Get("a.b", static_cast<const Value**>(nullptr)));
  const Value* dotted = nullptr;
  EXPECT_TRUE(dict.GetWithoutPathExpansion("a.b", &dotted));
  EXPECT_EQ(1, dotted->GetInt());
}

TEST(ValuesTest, RemoveAndRemovePath) {
  DictionaryValue dict;
  // Together with the next line this builds {"a":{"b":{"c":1},"x":2}}.
  dict.SetInteger("a.b.c", 1);
  dict.SetInteger("a.x", 2);

  std::unique_ptr<Value> removed;
  EXPECT_TRUE(dict.Remove("a.b.c", &removed));
  EXPECT_EQ(1, removed->GetInt());
  EXPECT_TRUE(dict.HasKey("a"));
  const DictionaryValue* b = nullptr;
  EXPECT_TRUE(dict.GetDictionary("a.b", &b));  // Remove keeps empty parents.
  EXPECT_TRUE(b->empty());
  // The parent "a.b" is still found, but "c" is already gone from it.
  EXPECT_FALSE(dict.Remove("a.b.c", nullptr));
  EXPECT_FALSE(dict.Remove("a.x.y", nullptr));  // "a.x" is no dictionary.
  EXPECT_FALSE(dict.Remove("missing.b", nullptr));
  EXPECT_TRUE(dict.HasKey("a"));
  dict.SetInteger("top", 4);
  EXPECT_TRUE(dict.Remove("top", nullptr));
  EXPECT_FALSE(dict.HasKey("top"));

  dict.SetInteger("p.q.r", 3);
  EXPECT_TRUE(dict.RemovePath("p.q.r", nullptr));
  EXPECT_FALSE(dict.HasKey("p"));  // RemovePath drops the emptied parents.
  // Leaves {"a":{"b":{}}}. An empty dictionary counts as an entry, so "a" is not empty and is not
  // pruned.
  EXPECT_TRUE(dict.RemovePath("a.x", nullptr));
  EXPECT_TRUE(dict.HasKey("a"));  // Still holds the empty "b".
  EXPECT_FALSE(dict.RemovePath("nothing.here", nullptr));
}

TEST(ValuesTest, ListsIndexAndPad) {
  ListValue list;
  list.AppendInteger(1);
  list.AppendString("two");
  // Two elements exist, so indexes 2 and 3 become nulls and the boolean lands at 4.
  list.Set(4, std::make_unique<Value>(true));
  ASSERT_EQ(5u, list.GetSize());
  const Value* padding = nullptr;
  ASSERT_TRUE(list.Get(2, &padding));
  EXPECT_TRUE(padding->is_none());
  std::string s;
  EXPECT_TRUE(list.GetString(1, &s));
  EXPECT_EQ("two", s);
  EXPECT_FALSE(list.GetString(0, &s));
  // The size is 5, which makes 5 the first index out of range.
  EXPECT_FALSE(list.Get(5, &padding));

  std::unique_ptr<Value> removed;
  EXPECT_TRUE(list.Remove(0, &removed));
  EXPECT_EQ(1, removed->GetInt());
  EXPECT_EQ(4u, list.GetSize());
  EXPECT_FALSE(list.Remove(9, nullptr));
}

TEST(ValuesTest, DeepCopiesAreEqualAndIndependent) {
  DictionaryValue original;
  original.SetString("a.b", "x");
  auto list = std::make_unique<ListValue>();
  list->AppendDouble(1.5);
  // An empty dictionary inside the list makes the copy recurse through both container types.
  list->Append(std::make_unique<DictionaryValue>());
  original.SetList("l", std::move(list));

  std::unique_ptr<DictionaryValue> copy = original.CreateDeepCopy();
  EXPECT_TRUE(original.Equals(copy.get()));
  // The subclass function hides the one in Value, so the cast is needed to reach the version that
  // dispatches on the type.
  std::unique_ptr<Value> generic_copy = static_cast<const Value&>(original).CreateDeepCopy();
  EXPECT_TRUE(generic_copy->is_dict());
  DictionaryValue* as_dict = nullptr;
  EXPECT_TRUE(generic_copy->GetAsDictionary(&as_dict));
  EXPECT_TRUE(as_dict->Equals(&original));

  // Changes a nested string, which would show up in |original| if the inner dictionary were
  // shared.
  copy->SetString("a.b", "changed");
  EXPECT_FALSE(original.Equals(copy.get()));
  std::string s;
  original.GetString("a.b", &s);
  EXPECT_EQ("x", s);
}

TEST(ValuesTest, EqualityIsDeepAndTyped) {
  // The temporary unique_ptr lives until the end of the full expression, so the raw pointer is
  // valid during the call.
  EXPECT_TRUE(Value(1).Equals(std::make_unique<Value>(1).get()));
  EXPECT_FALSE(Value(1) == Value(1.0));
  EXPECT_FALSE(Value("1") == Value(1));
  EXPECT_TRUE(Value() == Value());
  EXPECT_FALSE(Value(1).Equals(nullptr));
  EXPECT_TRUE(Value::Equals(nullptr, nullptr));

  DictionaryValue a;
  DictionaryValue b;
  // Equal sizes get the comparison past its size check, so the keys have to decide.
  a.SetInteger("x", 1);
  b.SetInteger("y", 1);
  EXPECT_FALSE(a == b);  // Same size and values, other keys.
  ListValue l1;
  ListValue l2;
  l1.AppendInteger(1);
  // Sizes 1 and 0 differ, so no element is compared.
  EXPECT_FALSE(l1 == l2);
  l2.AppendInteger(1);
  EXPECT_TRUE(l1 == l2);
}

TEST(ValuesTest, FromChecksTheType) {
  EXPECT_EQ(nullptr, DictionaryValue::From(std::make_unique<ListValue>()));
  EXPECT_EQ(nullptr, ListValue::From(std::make_unique<Value>(1)));
  EXPECT_EQ(nullptr, DictionaryValue::From(nullptr));
  // The right type passes through, in contrast to the rejected list, scalar and null above.
  EXPECT_NE(nullptr, DictionaryValue::From(std::make_unique<DictionaryValue>()));
}

TEST(ValuesTest, IteratorWalksKeysInOrder) {
  DictionaryValue dict;
  // Inserted in reverse, so the expected "a1b2" can come only from key order and not from
  // insertion order.
  dict.SetInteger("b", 2);
  dict.SetInteger("a", 1);
  std::string keys;
  for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance())
    keys += it.key() + std::to_string(it.value().GetInt());
  EXPECT_EQ("a1b2", keys);
}

}  // namespace
}  // namespace base
