#include "utils/meeting_utils/json_utils.h"

#include <cstring>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace lumora {
namespace json {

namespace {

constexpr size_t kPoolChunkBytes = 64 * 1024;
constexpr size_t kParseStackBytes = 1024;
constexpr size_t kOutputInitialBytes = 256;

// Texts are taken up to their first NUL, as C strings would be.
rapidjson::Value CopyText(const char* text, JsonAllocator& allocator) {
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
  rapidjson::Value v(static_cast<int64_t>(value));
  Append(name, v);
}

void JsonObject::AddMember(const char* name, long value) {
  AddMember(name, static_cast<long long>(value));
}

void JsonObject::AddMember(const char* name, float value) {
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
  if (!value) {
    LOG(ERROR) << "JsonObject::AddMember: null value for member " << (name ? name : "");
    return;
  }
  rapidjson::Value copy(value->value(), allocator_);
  Append(name, copy);
}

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
  if (!value) {
    LOG(ERROR) << "JsonArray::AddMember: null value";
    return;
  }
  rapidjson::Value copy(value->value(), allocator_);
  value_.PushBack(copy, allocator_);
}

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
  if (!value)
    return std::string();
  return Build(value->value());
}

std::string JsonBuilder::Build(const rapidjson::Value& value) const {
  rapidjson::StringBuffer buffer(nullptr, kOutputInitialBytes);
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  if (!value.Accept(writer))
    return std::string();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace json


std::shared_ptr<IpProtocolHelper> IpProtocolHelper::GetInstance() {
  static const std::shared_ptr<IpProtocolHelper> instance =
      std::make_shared<IpProtocolHelper>();
  return instance;
}

IpProtocolHelper::~IpProtocolHelper() = default;

int IpProtocolHelper::GetProtocolType() {
  return 1;
}

}  // namespace lumora

namespace {

// The first member whose name has exactly the key's bytes (up to the key's
// first NUL), or null.
const rapidjson::Value* FindMember(const rapidjson::Value& object, const std::string& key) {
  if (!object.IsObject())
    return nullptr;
  const size_t key_length = std::strlen(key.c_str());
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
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
  if (!member || !member->IsInt())
    return false;
  out = member->GetInt();
  return true;
}

bool GetInt64FromJsonObject(const rapidjson::Value& object,
                            const std::string& key,
                            long long& out) {
  const rapidjson::Value* member = FindMember(object, key);
  if (!member || !member->IsInt64())
    return false;
  out = member->GetInt64();
  return true;
}

bool GetDoubleFromJsonObject(const rapidjson::Value& object,
                             const std::string& key,
                             double& out) {
  const rapidjson::Value* member = FindMember(object, key);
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

std::vector<std::string> GetStringsFromJsonObject(const rapidjson::Value& object,
                                                  const std::string& key,
                                                  bool convert_numbers) {
  std::vector<std::string> strings;
  const rapidjson::Value* array = nullptr;
  if (!GetJsonArrayFromJsonObject(object, key, &array))
    return strings;
  for (auto it = array->Begin(); it != array->End(); ++it) {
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

std::shared_ptr<rapidjson::Document> GetJsonObjectFromString(const std::string& text) {
  auto document = std::make_shared<rapidjson::Document>();
  // Full precision, so that every number the builder writes reads back to
  // the same double. The text counts up to its first NUL.
  document->Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
  if (document->HasParseError() || !document->IsObject())
    return nullptr;
  return document;
}
