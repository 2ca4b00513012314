// Value is a tree of JSON-like data: null, booleans, integers, doubles,
// strings, dictionaries and lists. It is what JSONReader produces,
// JSONWriter consumes and the preference stores keep.
//
//   auto dict = std::make_unique<base::DictionaryValue>();
//   dict->SetString("server.host", "example.org");  // nested: {"server":{"host":...}}
//   dict->SetInteger("retries", 3);
//   std::string host;
//   if (dict->GetString("server.host", &host)) ...
//
// Dictionaries and lists own their children through std::unique_ptr; values
// are never copied implicitly, use CreateDeepCopy(). A Value whose type is
// DICTIONARY is always a DictionaryValue and one of type LIST a ListValue,
// so GetAsDictionary() and GetAsList() are plain casts.
//
// Paths: the DictionaryValue functions without "WithoutPathExpansion" take a
// path in which "." separates the keys of nested dictionaries. Keys that
// themselves contain "." are only reachable through the WithoutPathExpansion
// forms.
//
// Integers are 32-bit; JSON numbers outside that range become doubles. A
// Value is not thread-safe; it belongs to whoever owns it.

#ifndef BASE_VALUES_H_
#define BASE_VALUES_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/strings/string_piece.h"

namespace base {

class DictionaryValue;
class ListValue;

class Value {
 public:
  enum class Type {
    NONE = 0,
    BOOLEAN,
    INTEGER,
    DOUBLE,
    STRING,
    DICTIONARY,
    LIST,
  };

  static std::unique_ptr<Value> CreateNullValue();

  Value();  // Null.
  explicit Value(bool in_bool);
  explicit Value(int in_int);
  explicit Value(double in_double);
  explicit Value(const char* in_string);
  explicit Value(StringPiece in_string);
  explicit Value(std::string&& in_string);
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value();

  // "null", "boolean", "integer", "double", "string", "dictionary", "list".
  static const char* GetTypeName(Type type);

  Type type() const { return type_; }
  Type GetType() const { return type_; }
  bool IsType(Type type) const { return type_ == type; }
  bool is_none() const { return type_ == Type::NONE; }
  bool is_bool() const { return type_ == Type::BOOLEAN; }
  bool is_int() const { return type_ == Type::INTEGER; }
  bool is_double() const { return type_ == Type::DOUBLE; }
  bool is_string() const { return type_ == Type::STRING; }
  bool is_dict() const { return type_ == Type::DICTIONARY; }
  bool is_list() const { return type_ == Type::LIST; }

  // Direct access; asking for the wrong type is a programming error (checked
  // in debug builds) and gives false, 0 or "". GetDouble() also takes
  // integers.
  bool GetBool() const;
  int GetInt() const;
  double GetDouble() const;
  const std::string& GetString() const;

  // Checked access: false, and |out| untouched, for another type.
  // GetAsDouble() also takes integers.
  bool GetAsBoolean(bool* out) const;
  bool GetAsInteger(int* out) const;
  bool GetAsDouble(double* out) const;
  bool GetAsString(std::string* out) const;
  bool GetAsDictionary(DictionaryValue** out);
  bool GetAsDictionary(const DictionaryValue** out) const;
  bool GetAsList(ListValue** out);
  bool GetAsList(const ListValue** out) const;

  // A copy of this value and everything below it, of the same class.
  std::unique_ptr<Value> CreateDeepCopy() const;

  // Deep comparison. An integer never equals a double.
  bool Equals(const Value* other) const;
  static bool Equals(const Value* a, const Value* b);
  bool operator==(const Value& other) const { return Equals(&other); }
  bool operator!=(const Value& other) const { return !Equals(&other); }

 protected:
  // For DictionaryValue and ListValue.
  explicit Value(Type type);

 private:
  Type type_;
  bool bool_value_ = false;
  int int_value_ = 0;
  double double_value_ = 0.0;
  std::string string_value_;
};

class DictionaryValue : public Value {
 public:
  // std::less<> lets StringPiece keys look entries up without a copy.
  using Storage = std::map<std::string, std::unique_ptr<Value>, std::less<>>;

  // The value as a dictionary, or null when it is something else.
  static std::unique_ptr<DictionaryValue> From(std::unique_ptr<Value> value);

  DictionaryValue();
  ~DictionaryValue() override;

  bool HasKey(StringPiece key) const;
  size_t size() const { return dictionary_.size(); }
  bool empty() const { return dictionary_.empty(); }
  void Clear();

  // Stores |in_value| at |path|, creating the dictionaries on the way and
  // replacing whatever else stands there. Returns the stored value.
  Value* Set(StringPiece path, std::unique_ptr<Value> in_value);
  Value* SetBoolean(StringPiece path, bool in_value);
  Value* SetInteger(StringPiece path, int in_value);
  Value* SetDouble(StringPiece path, double in_value);
  Value* SetString(StringPiece path, StringPiece in_value);
  DictionaryValue* SetDictionary(StringPiece path, std::unique_ptr<DictionaryValue> in_value);
  ListValue* SetList(StringPiece path, std::unique_ptr<ListValue> in_value);
  Value* SetWithoutPathExpansion(StringPiece key, std::unique_ptr<Value> in_value);

  // False when the path does not lead to a value (of the asked type).
  bool Get(StringPiece path, const Value** out_value) const;
  bool Get(StringPiece path, Value** out_value);
  bool GetBoolean(StringPiece path, bool* out_value) const;
  bool GetInteger(StringPiece path, int* out_value) const;
  bool GetDouble(StringPiece path, double* out_value) const;
  bool GetString(StringPiece path, std::string* out_value) const;
  bool GetDictionary(StringPiece path, const DictionaryValue** out_value) const;
  bool GetDictionary(StringPiece path, DictionaryValue** out_value);
  bool GetList(StringPiece path, const ListValue** out_value) const;
  bool GetList(StringPiece path, ListValue** out_value);
  bool GetWithoutPathExpansion(StringPiece key, const Value** out_value) const;
  bool GetWithoutPathExpansion(StringPiece key, Value** out_value);

  // Removes the value at |path|; it goes to |out_value| unless that is null.
  bool Remove(StringPiece path, std::unique_ptr<Value>* out_value);
  bool RemoveWithoutPathExpansion(StringPiece key, std::unique_ptr<Value>* out_value);
  // Like Remove, and also removes the dictionaries on the path that became
  // empty.
  bool RemovePath(StringPiece path, std::unique_ptr<Value>* out_value);

  std::unique_ptr<DictionaryValue> CreateDeepCopy() const;

  // Entries in key order.
  Storage::const_iterator begin() const { return dictionary_.begin(); }
  Storage::const_iterator end() const { return dictionary_.end(); }

  //   for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance())
  //     Use(it.key(), it.value());
  class Iterator {
   public:
    explicit Iterator(const DictionaryValue& target);
    bool IsAtEnd() const { return it_ == target_.dictionary_.end(); }
    void Advance() { ++it_; }
    const std::string& key() const { return it_->first; }
    const Value& value() const { return *it_->second; }

   private:
    const DictionaryValue& target_;
    Storage::const_iterator it_;
  };

 private:
  friend class Value;

  Storage dictionary_;
};

class ListValue : public Value {
 public:
  using Storage = std::vector<std::unique_ptr<Value>>;

  // The value as a list, or null when it is something else.
  static std::unique_ptr<ListValue> From(std::unique_ptr<Value> value);

  ListValue();
  ~ListValue() override;

  void Clear() { list_.clear(); }
  size_t GetSize() const { return list_.size(); }
  bool empty() const { return list_.empty(); }

  // Replaces the element at |index|; a list that is too short is padded
  // with nulls. False for a null |in_value|.
  bool Set(size_t index, std::unique_ptr<Value> in_value);

  // False when |index| is out of range or the element has another type.
  bool Get(size_t index, const Value** out_value) const;
  bool Get(size_t index, Value** out_value);
  bool GetBoolean(size_t index, bool* out_value) const;
  bool GetInteger(size_t index, int* out_value) const;
  bool GetDouble(size_t index, double* out_value) const;
  bool GetString(size_t index, std::string* out_value) const;
  bool GetDictionary(size_t index, const DictionaryValue** out_value) const;
  bool GetDictionary(size_t index, DictionaryValue** out_value);
  bool GetList(size_t index, const ListValue** out_value) const;
  bool GetList(size_t index, ListValue** out_value);

  // Removes the element at |index|; it goes to |out_value| unless that is
  // null.
  bool Remove(size_t index, std::unique_ptr<Value>* out_value);

  void Append(std::unique_ptr<Value> in_value);
  void AppendBoolean(bool in_value);
  void AppendInteger(int in_value);
  void AppendDouble(double in_value);
  void AppendString(StringPiece in_value);
  void AppendStrings(const std::vector<std::string>& in_values);

  std::unique_ptr<ListValue> CreateDeepCopy() const;

  Storage::const_iterator begin() const { return list_.begin(); }
  Storage::const_iterator end() const { return list_.end(); }

 private:
  friend class Value;

  Storage list_;
};

}  // namespace base

#endif  // BASE_VALUES_H_
