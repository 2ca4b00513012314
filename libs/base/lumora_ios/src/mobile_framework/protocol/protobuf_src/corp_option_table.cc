#include "protocol/protobuf_src/corp_option_table.h"

#include "base/strings/string_number_conversions.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace lumora {

namespace {

// Option values are plain decimal text; anything else, or a number out of
// range, reads as 0.
int64_t ToInt64(const std::string& text) {
  int64_t value = 0;
  return base::StringToInt64(text, &value) ? value : 0;
}

uint32_t ToUInt32(const std::string& text) {
  unsigned value = 0;  // 32 bits here
  return base::StringToUint(text, &value) ? value : 0;
}

}  // namespace

CorpOptionTable::CorpOptionTable() = default;

CorpOptionTable::CorpOptionTable(const CPlx_Jvk::CorpConfig& config) {
  for (const CPlx_Jvk::config_option& option : config.options())
    values_[option.key()] = option.value();
}

bool CorpOptionTable::Contains(const std::string& key) const {
  return values_.count(key) != 0;
}

std::string CorpOptionTable::GetString(const std::string& key) const {
  auto found = values_.find(key);
  if (found != values_.end())
    return found->second;
  const auto& built_in = BuiltInValues();
  auto fallback = built_in.find(key);
  return fallback != built_in.end() ? fallback->second : std::string();
}

int64_t CorpOptionTable::GetInt64(const std::string& key) const {
  return ToInt64(GetString(key));
}

uint32_t CorpOptionTable::GetUInt32(const std::string& key) const {
  return ToUInt32(GetString(key));
}

// static
const std::map<std::string, std::string>& CorpOptionTable::BuiltInValues() {
  static const auto* const kValues = new std::map<std::string, std::string>{
      {"urgentsendmaxsize", "200"},
      {"enable_room_native_live", "true"},
      {"live_need_real_name", "true"},
      {"live_need_real_name_audience", "false"},
      {"tranfercustomer_task_days", "3"},
      {"tranfercustomer_card_limit", "1"},
  };
  return *kValues;
}

}  // namespace lumora
