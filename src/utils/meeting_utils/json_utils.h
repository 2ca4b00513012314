// JSON bodies of the main-client IPC and of the meeting flows, built and
// read over RapidJSON.
//
// A JsonBuilder owns one memory pool; every object, array, member name and
// text it makes lives in that pool until the builder is destroyed, so a
// builder must outlive the values it created. Adding a value to another
// deep-copies it, so later changes to the added value stay out of the parent.
//
//   lumora::json::JsonBuilder builder;
//   auto data = builder.CreateObject();
//   data->AddMember("vid", "8444249301320682");
//   data->AddMember("positionX", 120);
//   auto contacts = builder.CreateArray();
//   contacts->AddMember(std::string("8444249301320682"));
//   data->AddMember("contacts", contacts);
//   std::string text = builder.Build(data);   // compact, members in order
//
// Readers answer found/not-found and leave the out-argument alone when the
// member is missing or of another type:
//
//   auto doc = GetJsonObjectFromString(reply_text);   // null unless an object
//   const rapidjson::Value* inner = nullptr;
//   std::string name;
//   if (doc && GetJsonObjectFromJsonObject(*doc, "data", &inner) &&
//       GetStringFromJsonObject(*inner, "name", name)) { ... }
//
// Threading: a builder and its values are not synchronised; use them from
// one thread at a time. The readers only read.

#ifndef UTILS_MEETING_UTILS_JSON_UTILS_H_
#define UTILS_MEETING_UTILS_JSON_UTILS_H_

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include "rapidjson/document.h"

namespace lumora {
namespace json {

using JsonAllocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// A value made by a JsonBuilder; null for a plain JsonValue.
class JsonValue {
 public:
  explicit JsonValue(JsonAllocator& allocator);
  virtual ~JsonValue();

  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;

  const rapidjson::Value& value() const { return value_; }

 protected:
  JsonValue(JsonAllocator& allocator, rapidjson::Type type);

  JsonAllocator& allocator_;
  rapidjson::Value value_;
};

class JsonObject final : public JsonValue {
 public:
  explicit JsonObject(JsonAllocator& allocator);

  // Each call appends one member; a name added twice gives two members.
  // Names and texts are taken up to their first NUL.
  void AddMember(const char* name, bool value);
  void AddMember(const char* name, int value);
  void AddMember(const char* name, long long value);
  // int64_t is long here; without this overload such calls are ambiguous.
  void AddMember(const char* name, long value);
  void AddMember(const char* name, float value);
  void AddMember(const char* name, double value);
  void AddMember(const char* name, const std::string& value);
  void AddMember(const char* name, const char* value);
  // A deep copy of |value| as it is now. A null pointer adds nothing.
  void AddMember(const char* name, const std::shared_ptr<JsonValue>& value);

  // Appends a deep copy of every member of the document's root object, in
  // order. A null document or a root that is no object adds nothing.
  void MergeForm(const std::shared_ptr<rapidjson::Document>& document);

 private:
  void Append(const char* name, rapidjson::Value& value);
};

class JsonArray final : public JsonValue {
 public:
  explicit JsonArray(JsonAllocator& allocator);

  void AddMember(int value);
  void AddMember(long long value);
  void AddMember(long value);
  void AddMember(const std::string& value);
  // A deep copy of |value| as it is now. A null pointer adds nothing.
  void AddMember(const std::shared_ptr<JsonValue>& value);
};

class JsonBuilder final {
 public:
  JsonBuilder();
  ~JsonBuilder();

  JsonBuilder(const JsonBuilder&) = delete;
  JsonBuilder& operator=(const JsonBuilder&) = delete;

  std::shared_ptr<JsonObject> CreateObject();
  std::shared_ptr<JsonArray> CreateArray();

  // Compact JSON text; empty when the value cannot be written (NaN or an
  // infinity). A null pointer builds to the empty string.
  std::string Build(const std::shared_ptr<JsonValue>& value) const;
  std::string Build(const rapidjson::Value& value) const;

 private:
  JsonAllocator pool_;
  rapidjson::Document document_;
};

}  // namespace json

namespace network {

class IpProtocolHelper {
 public:
  static std::shared_ptr<IpProtocolHelper> GetInstance();

  IpProtocolHelper() = default;
  virtual ~IpProtocolHelper();

  virtual int GetProtocolType();
};

}  // namespace network
}  // namespace lumora

// Readers. |object| may be any value; each answers true and writes |out| only
// when |object| is an object whose first member named |key| has the type
// asked for.
bool GetStringFromJsonObject(const rapidjson::Value& object,
                             const std::string& key,
                             std::string& out);
bool GetBoolFromJsonObject(const rapidjson::Value& object,
                           const std::string& key,
                           bool& out);
// Only integers that fit 32 bits.
bool GetIntFromJsonObject(const rapidjson::Value& object,
                          const std::string& key,
                          int& out);
bool GetInt64FromJsonObject(const rapidjson::Value& object,
                            const std::string& key,
                            long long& out);
// Only numbers written with a fraction or an exponent; 3 is refused, 3.0 read.
bool GetDoubleFromJsonObject(const rapidjson::Value& object,
                             const std::string& key,
                             double& out);
bool GetJsonObjectFromJsonObject(const rapidjson::Value& object,
                                 const std::string& key,
                                 const rapidjson::Value** out);
bool GetJsonArrayFromJsonObject(const rapidjson::Value& object,
                                const std::string& key,
                                const rapidjson::Value** out);

bool GetBoolFromJsonObjectDefault(const rapidjson::Value& object,
                                  const std::string& key,
                                  bool default_value);
int GetIntFromJsonObjectDefault(const rapidjson::Value& object,
                                const std::string& key,
                                int default_value);
long long GetInt64FromJsonObjectDefault(const rapidjson::Value& object,
                                        const std::string& key,
                                        long long default_value);
std::string GetStringFromJsonObjectDefault(const rapidjson::Value& object,
                                           const std::string& key,
                                           const std::string& default_value);

// The strings of the array member |key|, in order; other elements are
// skipped, except integers when |convert_numbers| is set, which are taken as
// their decimal text. Empty without an array member.
std::vector<std::string> GetStringsFromJsonObject(const rapidjson::Value& object,
                                                  const std::string& key,
                                                  bool convert_numbers);
std::vector<std::string> GetStringsFromJsonObject(const rapidjson::Value& object,
                                                  const std::string& key);

// Every JSON text from outside the process (IPC packages, notification
// metas and payloads) is parsed by ParseJsonText: without recursion, with
// nesting limited to kMaxJsonNesting arrays and objects, and with numbers
// that no double holds (2e308) refused instead of read as infinities.
// Numbers read as RapidJSON reads them, doubles correctly rounded.
//
//   rapidjson::Document document;
//   JsonParseResult result = ParseJsonText(text, &document);
//   if (!result.ok()) ...   // the refusal was logged with its reason
constexpr int kMaxJsonNesting = 200;

enum JsonParseCode {
  JSON_PARSE_OK = 0,
  // Not JSON; the message gives RapidJSON's reason.
  JSON_PARSE_SYNTAX_ERROR = 1,
  // Arrays and objects nested deeper than kMaxJsonNesting.
  JSON_PARSE_TOO_DEEP = 2,
  // A number beyond the range of a double.
  JSON_PARSE_NUMBER_OUT_OF_RANGE = 3,
};

struct JsonParseResult {
  JsonParseCode code = JSON_PARSE_OK;
  // Where in the text the parse stopped.
  size_t offset = 0;
  // What went wrong, in words; empty on success.
  std::string message;

  bool ok() const { return code == JSON_PARSE_OK; }
};

// Parses the |size| bytes of |text| into |document|; a NUL byte ends the
// text, as in RapidJSON's own parse. On failure |document| is left null and
// an ERROR line names the reason and the offset.
JsonParseResult ParseJsonText(const char* text, size_t size, rapidjson::Document* document);
inline JsonParseResult ParseJsonText(const std::string& text, rapidjson::Document* document) {
  return ParseJsonText(text.data(), text.size(), document);
}

// Parses |text| (up to its first NUL) with ParseJsonText into a document of
// its own; null when the text is refused or its root is not an object.
std::shared_ptr<rapidjson::Document> GetJsonObjectFromString(const std::string& text);

#endif  // UTILS_MEETING_UTILS_JSON_UTILS_H_
