/*
 * Writes and reads JSON on top of RapidJSON. For writing, JsonBuilder creates objects and arrays
 * that take memory from its pool, nested values are copied in, and Build turns the finished tree
 * into text; keep the builder as long as its values are in use. For reading, ParseJsonText fills a
 * document through BoundedDocumentBuilder, which limits nesting and converts numbers, and the Get
 * functions then look members up through FindMember. Those functions report a missing member or a
 * wrong type by their result, not by an error.
 */
#include "utils/meeting_utils/json_utils.h"

#include <errno.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "rapidjson/encodedstream.h"
#include "rapidjson/error/en.h"
#include "rapidjson/memorystream.h"
#include "rapidjson/reader.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace lumora {
namespace json {

namespace {

// Starting sizes, not limits: the pool adds chunks, and the parse stack and output buffer grow
// when needed.
constexpr size_t kPoolChunkBytes = 64 * 1024;
constexpr size_t kParseStackBytes = 1024;
constexpr size_t kOutputInitialBytes = 256;

// Texts are taken up to their first NUL, as C strings would be.
rapidjson::Value CopyText(const char* text, JsonAllocator& allocator) {
  // Lets a null name or value become an empty text, where strlen would crash. The bytes are then
  // copied into the allocator, so the caller's string may go away afterwards.
  if (!text)
    text = "";
  return rapidjson::Value(text, static_cast<rapidjson::SizeType>(std::strlen(text)),
                          allocator);
}

}  // namespace

JsonValue::JsonValue(JsonAllocator& allocator) : allocator_(allocator) {}

JsonValue::JsonValue(JsonAllocator& allocator, rapidjson::Type type)
    : allocator_(allocator), value_(type) {}

JsonValue::~JsonValue() = default;

JsonObject::JsonObject(JsonAllocator& allocator)
    : JsonValue(allocator, rapidjson::kObjectType) {}

// RapidJSON moves key and value into the object, leaving |value| null. Names are not checked for
// duplicates: adding "a" twice writes both, and FindMember would later return the first.
void JsonObject::Append(const char* name, rapidjson::Value& value) {
  rapidjson::Value key = CopyText(name, allocator_);
  value_.AddMember(key, value, allocator_);
}

void JsonObject::AddMember(const char* name, bool value) {
  rapidjson::Value v(value);
  Append(name, v);
}

void JsonObject::AddMember(const char* name, int value) {
  rapidjson::Value v(value);
  Append(name, v);
}

void JsonObject::AddMember(const char* name, long long value) {
  // RapidJSON has constructors for int64_t but not for long long; where int64_t is long, the call
  // would be ambiguous without the cast.
  rapidjson::Value v(static_cast<int64_t>(value));
  Append(name, v);
}

void JsonObject::AddMember(const char* name, long value) {
  AddMember(name, static_cast<long long>(value));
}

void JsonObject::AddMember(const char* name, float value) {
  // Widening keeps the float's exact value, so 0.1f is written as 0.10000000149011612 and not as
  // 0.1.
  AddMember(name, static_cast<double>(value));
}

void JsonObject::AddMember(const char* name, double value) {
  rapidjson::Value v(value);
  Append(name, v);
}

void JsonObject::AddMember(const char* name, const std::string& value) {
  AddMember(name, value.c_str());
}

void JsonObject::AddMember(const char* name, const char* value) {
  rapidjson::Value v = CopyText(value, allocator_);
  Append(name, v);
}

void JsonObject::AddMember(const char* name, const std::shared_ptr<JsonValue>& value) {
  // A null pointer leaves the member out altogether; it does not write a JSON null.
  if (!value) {
    LOG(ERROR) << "JsonObject::AddMember: null value for member " << (name ? name : "");
    return;
  }
  // A deep copy, so later changes to |value| do not show up here, and the same value can be added
  // to several parents.
  rapidjson::Value copy(value->value(), allocator_);
  Append(name, copy);
}

// Appends copies of the document's members after those already present and replaces none: merging
// {"a":2} into {"a":1} gives {"a":1,"a":2}. A null or non-object document changes nothing, so the
// result of GetJsonObjectFromString can be passed without a check.
void JsonObject::MergeForm(const std::shared_ptr<rapidjson::Document>& document) {
  if (!document || !document->IsObject())
    return;
  for (auto it = document->MemberBegin(); it != document->MemberEnd(); ++it) {
    rapidjson::Value key(it->name, allocator_);
    rapidjson::Value copy(it->value, allocator_);
    value_.AddMember(key, copy, allocator_);
  }
}

JsonArray::JsonArray(JsonAllocator& allocator)
    : JsonValue(allocator, rapidjson::kArrayType) {}

void JsonArray::AddMember(int value) {
  value_.PushBack(rapidjson::Value(value), allocator_);
}

void JsonArray::AddMember(long long value) {
  value_.PushBack(rapidjson::Value(static_cast<int64_t>(value)), allocator_);
}

void JsonArray::AddMember(long value) {
  AddMember(static_cast<long long>(value));
}

void JsonArray::AddMember(const std::string& value) {
  rapidjson::Value v = CopyText(value.c_str(), allocator_);
  value_.PushBack(v, allocator_);
}

void JsonArray::AddMember(const std::shared_ptr<JsonValue>& value) {
  // A null element is skipped, so later ones move up: adding 1, null and 2 gives [1,2].
  if (!value) {
    LOG(ERROR) << "JsonArray::AddMember: null value";
    return;
  }
  rapidjson::Value copy(value->value(), allocator_);
  value_.PushBack(copy, allocator_);
}

// document_ borrows pool_ instead of creating an allocator of its own, so pool_ has to outlast it.
JsonBuilder::JsonBuilder()
    : pool_(kPoolChunkBytes), document_(&pool_, kParseStackBytes) {}

JsonBuilder::~JsonBuilder() = default;

std::shared_ptr<JsonObject> JsonBuilder::CreateObject() {
  return std::make_shared<JsonObject>(pool_);
}

std::shared_ptr<JsonArray> JsonBuilder::CreateArray() {
  return std::make_shared<JsonArray>(pool_);
}

std::string JsonBuilder::Build(const std::shared_ptr<JsonValue>& value) const {
  // Null gives an empty text, which differs from the "{}" of an empty object.
  if (!value)
    return std::string();
  return Build(value->value());
}

std::string JsonBuilder::Build(const rapidjson::Value& value) const {
  rapidjson::StringBuffer buffer(nullptr, kOutputInitialBytes);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The writer refuses NaN and infinity. The part already written is then dropped, so callers get
  // a complete text or an empty one.
  if (!value.Accept(writer))
    return std::string();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace json

namespace network {

std::shared_ptr<IpProtocolHelper> IpProtocolHelper::GetInstance() {
  // Created on the first call; the language makes this initialisation run once even if several
  // threads arrive together.
  static const std::shared_ptr<IpProtocolHelper> instance =
      std::make_shared<IpProtocolHelper>();
  return instance;
}

IpProtocolHelper::~IpProtocolHelper() = default;

int IpProtocolHelper::GetProtocolType() {
  return 1;
}

}  // namespace network
}  // namespace lumora

namespace {

// The first member whose name has exactly the key's bytes (up to the key's
// first NUL), or null.
const rapidjson::Value* FindMember(const rapidjson::Value& object, const std::string& key) {
  // Lets the readers be called on any kind of value: on an array or a number they simply find
  // nothing.
  if (!object.IsObject())
    return nullptr;
  const size_t key_length = std::strlen(key.c_str());
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    // Comparing lengths first keeps memcmp within both buffers and stops "vid" from matching
    // "video".
    if (!it->name.IsString() || it->name.GetStringLength() != key_length)
      continue;
    if (std::memcmp(it->name.GetString(), key.data(), key_length) == 0)
      return &it->value;
  }
  return nullptr;
}

}  // namespace

bool GetStringFromJsonObject(const rapidjson::Value& object,
                             const std::string& key,
                             std::string& out) {
  // When the member is missing or no string, |out| keeps what the caller put there. The other
  // readers with an |out| argument do the same.
  const rapidjson::Value* member = FindMember(object, key);
  if (!member || !member->IsString())
    return false;
  out = std::string(member->GetString());  // up to the first NUL
  return true;
}

bool GetBoolFromJsonObject(const rapidjson::Value& object,
                           const std::string& key,
                           bool& out) {
  const rapidjson::Value* member = FindMember(object, key);
  if (!member || !member->IsBool())
    return false;
  out = member->GetBool();
  return true;
}

bool GetIntFromJsonObject(const rapidjson::Value& object,
                          const std::string& key,
                          int& out) {
  const rapidjson::Value* member = FindMember(object, key);
  // No conversion takes place: 2147483648 does not fit an int and 5.0 is stored as a double, so
  // both are refused.
  if (!member || !member->IsInt())
    return false;
  out = member->GetInt();
  return true;
}

bool GetInt64FromJsonObject(const rapidjson::Value& object,
                            const std::string& key,
                            long long& out) {
  const rapidjson::Value* member = FindMember(object, key);
  // Small integers pass too, since RapidJSON marks a number with each integer type that can hold
  // it; 9223372036854775808 is one too large.
  if (!member || !member->IsInt64())
    return false;
  out = member->GetInt64();
  return true;
}

bool GetDoubleFromJsonObject(const rapidjson::Value& object,
                             const std::string& key,
                             double& out) {
  const rapidjson::Value* member = FindMember(object, key);
  // True just for numbers stored as doubles: 5.0 passes and 5 fails. An integer too large for 64
  // bits passes, because RawNumber turns it into a double.
  if (!member || !member->IsDouble())
    return false;
  out = member->GetDouble();
  return true;
}

bool GetJsonObjectFromJsonObject(const rapidjson::Value& object,
                                 const std::string& key,
                                 const rapidjson::Value** out) {
  const rapidjson::Value* member = FindMember(object, key);
  if (!member || !member->IsObject())
    return false;
  // The result points into the caller's document, so it is valid only while that document lives
  // unchanged. A null |out| makes the call a mere test for an object member.
  if (out)
    *out = member;
  return true;
}

bool GetJsonArrayFromJsonObject(const rapidjson::Value& object,
                                const std::string& key,
                                const rapidjson::Value** out) {
  const rapidjson::Value* member = FindMember(object, key);
  if (!member || !member->IsArray())
    return false;
  if (out)
    *out = member;
  return true;
}

// The default stands in for a wrong type as well as for a missing member: the text "true" is not
// converted. The other Default readers follow the same rule.
bool GetBoolFromJsonObjectDefault(const rapidjson::Value& object,
                                  const std::string& key,
                                  bool default_value) {
  bool value = default_value;
  return GetBoolFromJsonObject(object, key, value) ? value : default_value;
}

int GetIntFromJsonObjectDefault(const rapidjson::Value& object,
                                const std::string& key,
                                int default_value) {
  int value = default_value;
  return GetIntFromJsonObject(object, key, value) ? value : default_value;
}

long long GetInt64FromJsonObjectDefault(const rapidjson::Value& object,
                                        const std::string& key,
                                        long long default_value) {
  long long value = default_value;
  return GetInt64FromJsonObject(object, key, value) ? value : default_value;
}

std::string GetStringFromJsonObjectDefault(const rapidjson::Value& object,
                                           const std::string& key,
                                           const std::string& default_value) {
  std::string value;
  return GetStringFromJsonObject(object, key, value) ? value : default_value;
}

// Keeps the array's order but drops elements it can't take, so positions may shift:
// ["a",7,null,1.5] gives "a" and "7" with |convert_numbers|, and just "a" without. A missing array
// gives an empty list.
std::vector<std::string> GetStringsFromJsonObject(const rapidjson::Value& object,
                                                  const std::string& key,
                                                  bool convert_numbers) {
  std::vector<std::string> strings;
  const rapidjson::Value* array = nullptr;
  if (!GetJsonArrayFromJsonObject(object, key, &array))
    return strings;
  for (auto it = array->Begin(); it != array->End(); ++it) {
    // Uses the stored length, so a NUL inside an element is kept, unlike in
    // GetStringFromJsonObject.
    if (it->IsString())
      strings.emplace_back(it->GetString(), it->GetStringLength());
    else if (convert_numbers && it->IsInt())
      strings.push_back(base::IntToString(it->GetInt()));
    else if (convert_numbers && it->IsInt64())
      strings.push_back(base::Int64ToString(it->GetInt64()));
  }
  return strings;
}

std::vector<std::string> GetStringsFromJsonObject(const rapidjson::Value& object,
                                                  const std::string& key) {
  return GetStringsFromJsonObject(object, key, false);
}

namespace {

// Forwards a reader's events to a document, counting the nesting and
// turning the numbers, which the reader hands over as text, into values.
class BoundedDocumentBuilder final {
 public:
  explicit BoundedDocumentBuilder(rapidjson::Document* document) : document_(document) {}

  // Tells why this handler stopped the reader, which itself reports no more than that it was
  // terminated.
  JsonParseCode refusal() const { return refusal_; }

  bool Null() { return document_->Null(); }
  bool Bool(bool value) { return document_->Bool(value); }
  // With the flags used in ParseJsonText numbers arrive at RawNumber, but the reader's template
  // still needs this and the other numeric handlers in order to compile.
  bool Int(int value) { return document_->Int(value); }
  bool Uint(unsigned value) { return document_->Uint(value); }
  bool Int64(int64_t value) { return document_->Int64(value); }
  bool Uint64(uint64_t value) { return document_->Uint64(value); }
  bool Double(double value) { return document_->Double(value); }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document_->String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return document_->Key(text, length, copy);
  }
  // The depth is checked before the document sees the event, so a level that is too deep is never
  // opened.
  bool StartObject() { return Enter() && document_->StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return document_->EndObject(members);
  }
  bool StartArray() { return Enter() && document_->StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return document_->EndArray(elements);
  }

  // The reader has checked the syntax. Integers keep the narrowest type
  // that holds them, as RapidJSON's own reading does; the rest becomes a
  // double, correctly rounded by strtod.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    // The strto functions need a terminating NUL, which the reader's text with its separate length
    // need not have.
    const std::string number(text, length);
    const bool integral = number.find_first_of(".eE") == std::string::npos;
    if (integral && number[0] == '-') {
      // strtoll sets errno on overflow but does not clear it on success, so an old value would
      // look like a failure.
      errno = 0;
      const long long value = strtoll(number.c_str(), nullptr, 10);
      if (errno == 0) {
        // A negative number needs just the lower bound: -2147483648 becomes an int, -2147483649 an
        // int64_t, and -9223372036854775809 overflows and falls through to the double below.
        if (value >= std::numeric_limits<int>::min())
          return document_->Int(static_cast<int>(value));
        return document_->Int64(value);
      }
    } else if (integral) {
      errno = 0;
      const unsigned long long value = strtoull(number.c_str(), nullptr, 10);
      if (errno == 0) {
        // 4294967295 is stored as unsigned, 4294967296 as uint64_t, and 18446744073709551616
        // overflows into a double. A small value such as 5 still passes IsInt, so
        // GetIntFromJsonObject can read it.
        if (value <= std::numeric_limits<unsigned>::max())
          return document_->Uint(static_cast<unsigned>(value));
        return document_->Uint64(value);
      }
    }
    const double value = strtod(number.c_str(), nullptr);
    // 1e999 becomes infinity, which JSON can't express, and is refused; 1e-999 is finite and is
    // accepted.
    if (!std::isfinite(value)) {
      refusal_ = JSON_PARSE_NUMBER_OUT_OF_RANGE;
      return false;
    }
    return document_->Double(value);
  }

 private:
  bool Enter() {
    // Exactly kMaxJsonNesting open levels are allowed. EndObject and EndArray count down again, so
    // siblings don't add up: [[],[]] reaches depth 2.
    if (++depth_ <= kMaxJsonNesting)
      return true;
    refusal_ = JSON_PARSE_TOO_DEEP;
    return false;
  }

  rapidjson::Document* const document_;
  int depth_ = 0;
  JsonParseCode refusal_ = JSON_PARSE_OK;
};

}  // namespace

JsonParseResult ParseJsonText(const char* text, size_t size, rapidjson::Document* document) {
  // Iterative parsing holds open levels on the reader's own stack instead of in recursive calls,
  // so deep input can't exhaust the call stack before Enter refuses it.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  JsonParseResult result;
  rapidjson::ParseResult parsed;
  BoundedDocumentBuilder builder(document);
  // Populate expects its generator to send events to the document; the parameter goes unused
  // because |builder| already forwards to that document. If it returns false, Populate doesn't
  // take over a root value.
  auto generate = [&](rapidjson::Document& /*target*/) {
    rapidjson::MemoryStream bytes(text, size);
    // The encoded stream skips a UTF-8 byte order mark, and the memory stream ends after |size|
    // bytes, so |text| needs no terminating NUL.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
    rapidjson::Reader reader;
    parsed = reader.Parse<kFlags>(input, builder);
    return !parsed.IsError();
  };
  // Clears earlier content, so a refused text leaves a null document and not the one from the call
  // before.
  document->SetNull();
  document->Populate(generate);
  if (!parsed.IsError())
    return result;

  document->SetNull();
  result.offset = parsed.Offset();
  // Must come before the reader's own code: when a handler returns false, that code says
  // "terminated" and would count as a syntax error here.
  if (builder.refusal() != JSON_PARSE_OK) {
    result.code = builder.refusal();
  } else if (parsed.Code() == rapidjson::kParseErrorNumberTooBig) {
    result.code = JSON_PARSE_NUMBER_OUT_OF_RANGE;
  } else {
    result.code = JSON_PARSE_SYNTAX_ERROR;
  }
  switch (result.code) {
    case JSON_PARSE_TOO_DEEP:
      result.message = "nested deeper than " + std::to_string(kMaxJsonNesting);
      break;
    case JSON_PARSE_NUMBER_OUT_OF_RANGE:
      result.message = "number out of range";
      break;
    default:
      result.message = rapidjson::GetParseError_En(parsed.Code());
      break;
  }
  // Logs the reason and position but none of the text itself.
  LOG(ERROR) << "JSON text refused: " << result.message << " (code " << result.code
             << ") at offset " << result.offset << " of " << size;
  return result;
}

std::shared_ptr<rapidjson::Document> GetJsonObjectFromString(const std::string& text) {
  auto document = std::make_shared<rapidjson::Document>();
  // The text counts up to its first NUL.
  if (!ParseJsonText(text.c_str(), strlen(text.c_str()), document.get()).ok() ||
      !document->IsObject()) {
    // A valid text whose root is no object, such as [1], gives null just like a refused one; only
    // the refused one is logged.
    return nullptr;
  }
  return document;
}
