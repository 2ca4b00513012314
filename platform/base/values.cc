/*
 * Keeps a tree of typed nodes, where a type tag fixed at construction decides which field or
 * subclass of a node is in use. Checked getters compare the tag before they read or cast, and the
 * path and index getters find a node first and then hand over to those checks. Path functions peel
 * off one key at a time and step through nested dictionaries, while copying and comparing recurse
 * by switching on the tag. Dictionaries and lists refuse null pointers on the way in, so the
 * recursive code dereferences children without testing them.
 */
#include "base/values.h"

#include <utility>

#include "base/logging.h"

namespace base {

namespace {

// GetString() returns a reference, so its fallback needs an object that outlives the call. The
// string is allocated once and never deleted, which keeps the reference valid even while other
// statics are being destroyed at exit.
const std::string& EmptyString() {
  static const std::string* const empty = new std::string();
  return *empty;
}

// Splits "a.b.c" into "a" and "b.c" and returns true; without a dot the
// whole path is |first| and the result false.
bool SplitFirstKey(StringPiece path, StringPiece* first, StringPiece* rest) {
  // Both results are views into the buffer of |path|, so nothing is copied and they last only as
  // long as it does. Empty keys are kept: ".a" gives "" and "a", and "a." gives "a" and "", which
  // the next call then returns as a last key of "".
  size_t dot = path.find('.');
  if (dot == StringPiece::npos) {
    *first = path;
    *rest = StringPiece();
    return false;
  }
  *first = path.substr(0, dot);
  *rest = path.substr(dot + 1);
  return true;
}

}  // namespace

// Value -----------------------------------------------------------------------

std::unique_ptr<Value> Value::CreateNullValue() {
  return std::make_unique<Value>();
}

Value::Value() : type_(Type::NONE) {}
// Sets only the tag. GetAsDictionary() and GetAsList() cast on the strength of it, so DICTIONARY
// and LIST may only be passed by the matching subclass constructor.
Value::Value(Type type) : type_(type) {}
Value::Value(bool in_bool) : type_(Type::BOOLEAN), bool_value_(in_bool) {}
Value::Value(int in_int) : type_(Type::INTEGER), int_value_(in_int) {}
Value::Value(double in_double) : type_(Type::DOUBLE), double_value_(in_double) {}
// Without this overload a string literal would pick the bool constructor, because the built-in
// pointer to bool conversion ranks above a user-defined one to StringPiece.
Value::Value(const char* in_string) : Value(StringPiece(in_string)) {}
Value::Value(StringPiece in_string) : type_(Type::STRING), string_value_(in_string) {}
Value::Value(std::string&& in_string)
    : type_(Type::STRING), string_value_(std::move(in_string)) {}

Value::~Value() = default;

const char* Value::GetTypeName(Type type) {
  switch (type) {
    case Type::NONE:
      return "null";
    case Type::BOOLEAN:
      return "boolean";
    case Type::INTEGER:
      return "integer";
    case Type::DOUBLE:
      return "double";
    case Type::STRING:
      return "string";
    case Type::DICTIONARY:
      return "dictionary";
    case Type::LIST:
      return "list";
  }
  return "unknown";
}

bool Value::GetBool() const {
  // Where DCHECK is compiled out, the type test in the return still runs, so a mismatch gives the
  // fallback and not the unused field. The other direct getters follow the same pattern.
  DCHECK(is_bool()) << GetTypeName(type_);
  return is_bool() && bool_value_;
}

int Value::GetInt() const {
  DCHECK(is_int()) << GetTypeName(type_);
  return is_int() ? int_value_ : 0;
}

double Value::GetDouble() const {
  DCHECK(is_double() || is_int()) << GetTypeName(type_);
  // Widening is exact, since a double represents every 32-bit integer.
  if (is_int())
    return int_value_;
  return is_double() ? double_value_ : 0.0;
}

const std::string& Value::GetString() const {
  DCHECK(is_string()) << GetTypeName(type_);
  return is_string() ? string_value_ : EmptyString();
}

bool Value::GetAsBoolean(bool* out) const {
  if (!is_bool())
    return false;
  // A null |out| turns the call into a pure type test that still reports success. The other GetAs
  // functions treat it the same way.
  if (out)
    *out = bool_value_;
  return true;
}

bool Value::GetAsInteger(int* out) const {
  if (!is_int())
    return false;
  if (out)
    *out = int_value_;
  return true;
}

bool Value::GetAsDouble(double* out) const {
  if (!is_double() && !is_int())
    return false;
  // The two branches have the common type double, so an integer 42 is written as 42.0.
  if (out)
    *out = is_int() ? int_value_ : double_value_;
  return true;
}

bool Value::GetAsString(std::string* out) const {
  if (!is_string())
    return false;
  if (out)
    *out = string_value_;
  return true;
}

bool Value::GetAsDictionary(DictionaryValue** out) {
  if (!is_dict())
    return false;
  // The result points at this same object. Ownership does not move, and the pointer is valid only
  // while the tree keeps this node.
  if (out)
    *out = static_cast<DictionaryValue*>(this);
  return true;
}

bool Value::GetAsDictionary(const DictionaryValue** out) const {
  if (!is_dict())
    return false;
  if (out)
    *out = static_cast<const DictionaryValue*>(this);
  return true;
}

bool Value::GetAsList(ListValue** out) {
  if (!is_list())
    return false;
  if (out)
    *out = static_cast<ListValue*>(this);
  return true;
}

bool Value::GetAsList(const ListValue** out) const {
  if (!is_list())
    return false;
  if (out)
    *out = static_cast<const ListValue*>(this);
  return true;
}

// This function is not virtual: the tag selects the subclass version, which hides this one and
// calls it again for each child. A call through a plain Value therefore still yields a full
// dictionary or list, and the recursion goes as deep as the tree is nested.
std::unique_ptr<Value> Value::CreateDeepCopy() const {
  switch (type_) {
    case Type::NONE:
      return CreateNullValue();
    case Type::BOOLEAN:
      return std::make_unique<Value>(bool_value_);
    case Type::INTEGER:
      return std::make_unique<Value>(int_value_);
    case Type::DOUBLE:
      return std::make_unique<Value>(double_value_);
    case Type::STRING:
      return std::make_unique<Value>(StringPiece(string_value_));
    case Type::DICTIONARY:
      return static_cast<const DictionaryValue*>(this)->CreateDeepCopy();
    case Type::LIST:
      return static_cast<const ListValue*>(this)->CreateDeepCopy();
  }
  // Each enumerator returns inside the switch, so this is reached only for a tag outside the
  // enumeration.
  return CreateNullValue();
}

bool Value::Equals(const Value* other) const {
  // Once the tags match, the casts below are valid for both sides.
  if (!other || other->type_ != type_)
    return false;
  switch (type_) {
    case Type::NONE:
      return true;
    case Type::BOOLEAN:
      return bool_value_ == other->bool_value_;
    case Type::INTEGER:
      return int_value_ == other->int_value_;
    case Type::DOUBLE:
      // Plain floating point equality applies: 0.0 equals -0.0, and NaN differs from itself, so a
      // tree holding a NaN does not equal even its own deep copy.
      return double_value_ == other->double_value_;
    case Type::STRING:
      return string_value_ == other->string_value_;
    case Type::DICTIONARY: {
      const auto& mine = static_cast<const DictionaryValue*>(this)->dictionary_;
      const auto& theirs = static_cast<const DictionaryValue*>(other)->dictionary_;
      // The loop below tests only |a| for its end, so equal sizes are what stop |b| from running
      // past its own.
      if (mine.size() != theirs.size())
        return false;
      // Both maps are sorted by key, so equal dictionaries line up entry by entry whatever the
      // order of insertion. {"x":1} and {"y":1} already differ at the first key.
      for (auto a = mine.begin(), b = theirs.begin(); a != mine.end(); ++a, ++b) {
        if (a->first != b->first || !a->second->Equals(b->second.get()))
          return false;
      }
      return true;
    }
    case Type::LIST: {
      const auto& mine = static_cast<const ListValue*>(this)->list_;
      const auto& theirs = static_cast<const ListValue*>(other)->list_;
      if (mine.size() != theirs.size())
        return false;
      for (size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i]->Equals(theirs[i].get()))
          return false;
      }
      return true;
    }
  }
  return false;
}

// static
bool Value::Equals(const Value* a, const Value* b) {
  // With at least one side null, the pointers compare equal only when both are.
  if (!a || !b)
    return a == b;
  return a->Equals(b);
}

// DictionaryValue -------------------------------------------------------------

// static
std::unique_ptr<DictionaryValue> DictionaryValue::From(std::unique_ptr<Value> value) {
  // |value| is taken by value, so one of the wrong type is destroyed on return and the caller does
  // not get it back.
  if (!value || !value->is_dict())
    return nullptr;
  // release() gives up ownership just as the new pointer takes it, so there is one owner
  // throughout.
  return std::unique_ptr<DictionaryValue>(static_cast<DictionaryValue*>(value.release()));
}

DictionaryValue::DictionaryValue() : Value(Type::DICTIONARY) {}
DictionaryValue::~DictionaryValue() = default;

// Looks at this level only and takes |key| literally: HasKey("a.b") asks for an entry whose name
// contains the dot.
bool DictionaryValue::HasKey(StringPiece key) const {
  return dictionary_.find(key) != dictionary_.end();
}

void DictionaryValue::Clear() {
  dictionary_.clear();
}

Value* DictionaryValue::Set(StringPiece path, std::unique_ptr<Value> in_value) {
  // Null is turned away before the walk, so a refused call leaves no half-built dictionaries
  // behind.
  DCHECK(in_value);
  if (!in_value)
    return nullptr;
  DictionaryValue* current = this;
  StringPiece key;
  StringPiece rest;
  // Each pass descends one level, and the last, failing split leaves the final key in |key|. For
  // "server.host" the loop runs once with "server", and "host" is then stored in that child.
  while (SplitFirstKey(path, &key, &rest)) {
    DictionaryValue* child = nullptr;
    Value* existing = nullptr;
    if (current->GetWithoutPathExpansion(key, &existing) && existing->GetAsDictionary(&child)) {
      current = child;
    } else {
      // A missing entry and one of another type are handled alike: a new dictionary is put there,
      // and an old scalar or list is destroyed with all it held. The cast holds because the
      // returned pointer is the dictionary just stored.
      current = static_cast<DictionaryValue*>(
          current->SetWithoutPathExpansion(key, std::make_unique<DictionaryValue>()));
    }
    path = rest;
  }
  return current->SetWithoutPathExpansion(key, std::move(in_value));
}

Value* DictionaryValue::SetBoolean(StringPiece path, bool in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetInteger(StringPiece path, int in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetDouble(StringPiece path, double in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetString(StringPiece path, StringPiece in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

DictionaryValue* DictionaryValue::SetDictionary(StringPiece path,
                                                std::unique_ptr<DictionaryValue> in_value) {
  // Set() returns the very object passed in, so its type is known. A null result stays null
  // through the cast.
  return static_cast<DictionaryValue*>(Set(path, std::move(in_value)));
}

ListValue* DictionaryValue::SetList(StringPiece path, std::unique_ptr<ListValue> in_value) {
  return static_cast<ListValue*>(Set(path, std::move(in_value)));
}

Value* DictionaryValue::SetWithoutPathExpansion(StringPiece key,
                                                std::unique_ptr<Value> in_value) {
  DCHECK(in_value);
  if (!in_value)
    return nullptr;
  // Searching first means a std::string is built only for a new key. The null placed by emplace is
  // overwritten by the next statement, so no entry stays null.
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    it = dictionary_.emplace(std::string(key), nullptr).first;
  // Replacing a value destroys the previous one, so pointers obtained earlier to it or to anything
  // below it become invalid.
  it->second = std::move(in_value);
  return it->second.get();
}

bool DictionaryValue::Get(StringPiece path, const Value** out_value) const {
  const DictionaryValue* current = this;
  StringPiece key;
  StringPiece rest;
  while (SplitFirstKey(path, &key, &rest)) {
    const Value* child = nullptr;
    // The second test also moves |current| down to the child. A missing key or a non-dictionary on
    // the way ends the search before |out_value| is touched.
    if (!current->GetWithoutPathExpansion(key, &child) || !child->GetAsDictionary(&current))
      return false;
    path = rest;
  }
  return current->GetWithoutPathExpansion(key, out_value);
}

bool DictionaryValue::Get(StringPiece path, Value** out_value) {
  const Value* value = nullptr;
  if (!static_cast<const DictionaryValue*>(this)->Get(path, &value))
    return false;
  // The lookup is shared with the const overload. Casting const away is valid because the children
  // are held as non-const Values and this overload is called on a non-const dictionary.
  if (out_value)
    *out_value = const_cast<Value*>(value);
  return true;
}

bool DictionaryValue::GetBoolean(StringPiece path, bool* out_value) const {
  const Value* value = nullptr;
  // The && keeps |value| from being dereferenced when the lookup fails and leaves it null. The
  // typed getters below, and those of ListValue, rely on the same order.
  return Get(path, &value) && value->GetAsBoolean(out_value);
}

bool DictionaryValue::GetInteger(StringPiece path, int* out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetDouble(StringPiece path, double* out_value) const {
  const Value* value = nullptr;
  // An integer stored at |path| is accepted too, as GetAsDouble() widens it.
  return Get(path, &value) && value->GetAsDouble(out_value);
}

bool DictionaryValue::GetString(StringPiece path, std::string* out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetDictionary(StringPiece path,
                                    const DictionaryValue** out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetDictionary(StringPiece path, DictionaryValue** out_value) {
  // The non-const pointer selects the overloads that hand out a modifiable child.
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetList(StringPiece path, const ListValue** out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetList(StringPiece path, ListValue** out_value) {
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key,
                                              const Value** out_value) const {
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key, Value** out_value) {
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::Remove(StringPiece path, std::unique_ptr<Value>* out_value) {
  // Splitting at the last dot separates the parent from the key: "a.b.c" looks up the dictionary
  // "a.b" and removes "c" from it. The parent stays, even when this empties it.
  const size_t last_dot = path.rfind('.');
  if (last_dot == StringPiece::npos)
    return RemoveWithoutPathExpansion(path, out_value);
  DictionaryValue* holder = nullptr;
  return GetDictionary(path.substr(0, last_dot), &holder) &&
         holder->RemoveWithoutPathExpansion(path.substr(last_dot + 1), out_value);
}

bool DictionaryValue::RemoveWithoutPathExpansion(StringPiece key,
                                                 std::unique_ptr<Value>* out_value) {
  auto it = dictionary_.find(key);
  if (it == dictionary_.end())
    return false;
  // The value must be moved out before the erase, which would otherwise destroy it.
  if (out_value)
    *out_value = std::move(it->second);
  dictionary_.erase(it);
  return true;
}

bool DictionaryValue::RemovePath(StringPiece path, std::unique_ptr<Value>* out_value) {
  StringPiece key;
  StringPiece rest;
  // Recursion ends at the last key. Pruning happens as the calls return: removing "p.q.r" from
  // {"p":{"q":{"r":3}}} empties "q", which is dropped from "p", which is then dropped from this
  // dictionary. The dictionary the caller started with stays even if empty.
  if (!SplitFirstKey(path, &key, &rest))
    return RemoveWithoutPathExpansion(key, out_value);
  Value* child_value = nullptr;
  DictionaryValue* child = nullptr;
  // When any step fails, nothing has been removed yet, so the tree is unchanged.
  if (!GetWithoutPathExpansion(key, &child_value) || !child_value->GetAsDictionary(&child) ||
      !child->RemovePath(rest, out_value)) {
    return false;
  }
  // Erasing the key destroys |child|, so it must not be used after this.
  if (child->empty())
    RemoveWithoutPathExpansion(key, nullptr);
  return true;
}

std::unique_ptr<DictionaryValue> DictionaryValue::CreateDeepCopy() const {
  auto copy = std::make_unique<DictionaryValue>();
  // Fills the storage directly, skipping path handling, so keys containing dots are copied as they
  // are.
  for (const auto& entry : dictionary_)
    copy->dictionary_.emplace(entry.first, entry.second->CreateDeepCopy());
  return copy;
}

// Holds a reference and a map iterator, so |target| must outlive it. Removing the current entry
// invalidates it, while inserting other keys does not.
DictionaryValue::Iterator::Iterator(const DictionaryValue& target)
    : target_(target), it_(target.dictionary_.begin()) {}

// ListValue -------------------------------------------------------------------

// static
std::unique_ptr<ListValue> ListValue::From(std::unique_ptr<Value> value) {
  if (!value || !value->is_list())
    return nullptr;
  return std::unique_ptr<ListValue>(static_cast<ListValue*>(value.release()));
}

ListValue::ListValue() : Value(Type::LIST) {}
ListValue::~ListValue() = default;

bool ListValue::Set(size_t index, std::unique_ptr<Value> in_value) {
  // Unlike Append(), this treats null as an ordinary failure and has no DCHECK. The test precedes
  // the padding, so a refused call leaves the length alone.
  if (!in_value)
    return false;
  // Pads until |index| itself exists. With 2 elements and index 4, three nulls are added, and the
  // last of them is replaced below.
  while (list_.size() <= index)
    list_.push_back(CreateNullValue());
  list_[index] = std::move(in_value);
  return true;
}

bool ListValue::Get(size_t index, const Value** out_value) const {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::Get(size_t index, Value** out_value) {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::GetBoolean(size_t index, bool* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsBoolean(out_value);
}

bool ListValue::GetInteger(size_t index, int* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsInteger(out_value);
}

bool ListValue::GetDouble(size_t index, double* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDouble(out_value);
}

bool ListValue::GetString(size_t index, std::string* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetDictionary(size_t index, const DictionaryValue** out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetDictionary(size_t index, DictionaryValue** out_value) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetList(size_t index, const ListValue** out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out_value);
}

bool ListValue::GetList(size_t index, ListValue** out_value) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out_value);
}

bool ListValue::Remove(size_t index, std::unique_ptr<Value>* out_value) {
  if (index >= list_.size())
    return false;
  // The slot holds null only between this move and the erase.
  if (out_value)
    *out_value = std::move(list_[index]);
  // Later elements move down by one, so indexes above |index| change, while pointers to the
  // elements themselves stay valid.
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void ListValue::Append(std::unique_ptr<Value> in_value) {
  DCHECK(in_value);
  // Where DCHECK is compiled out, a null is dropped and the list does not grow.
  if (in_value)
    list_.push_back(std::move(in_value));
}

void ListValue::AppendBoolean(bool in_value) {
  Append(std::make_unique<Value>(in_value));
}

void ListValue::AppendInteger(int in_value) {
  Append(std::make_unique<Value>(in_value));
}

void ListValue::AppendDouble(double in_value) {
  Append(std::make_unique<Value>(in_value));
}

void ListValue::AppendString(StringPiece in_value) {
  Append(std::make_unique<Value>(in_value));
}

void ListValue::AppendStrings(const std::vector<std::string>& in_values) {
  for (const std::string& value : in_values)
    AppendString(value);
}

std::unique_ptr<ListValue> ListValue::CreateDeepCopy() const {
  auto copy = std::make_unique<ListValue>();
  // Each element is copied through its base class pointer, so nested containers come back here or
  // to the dictionary version.
  for (const auto& element : list_)
    copy->list_.push_back(element->CreateDeepCopy());
  return copy;
}

}  // namespace base
