// libFuzzer target: any bytes as JSON from outside (IPC packages, metas and
// notification payloads all go through ParseJsonText), then the member
// readers those callers use and a round trip through the builder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "utils/meeting_utils/json_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  rapidjson::Document document;
  if (!ParseJsonText(text, &document).ok() || !document.IsObject())
    return 0;

  std::string value;
  for (const char* key : {"isNoti", "notiName", "vid", "command", "ac_id", "imagePath"})
    GetStringFromJsonObject(document, key, value);
  const rapidjson::Value* inner = nullptr;
  if (GetJsonObjectFromJsonObject(document, "data", &inner)) {
    int number = 0;
    long long big = 0;
    double real = 0;
    GetIntFromJsonObject(*inner, "ac_id", number);
    GetInt64FromJsonObject(*inner, "vid", big);
    GetDoubleFromJsonObject(*inner, "v", real);
  }
  GetStringsFromJsonObject(document, "contacts", true);

  // What was read can be written and read back.
  auto parsed = GetJsonObjectFromString(text);
  lumora::json::JsonBuilder builder;
  auto copy = builder.CreateObject();
  copy->MergeForm(parsed);
  const std::string written = builder.Build(copy);
  rapidjson::Document again;
  if (!written.empty() && !ParseJsonText(written, &again).ok())
    abort();
  return 0;
}
