#include "protocol/protobuf_src/corp_option_table.h"

#include <limits>

#include "protocol/protobuf_src/corpinfo.pb.h"

namespace lumora {

namespace {

// Reads the whole of |text| as a decimal number: an optional sign, then at
// least one digit. Returns false on anything else or on overflow.
bool ParseDecimal(const std::string& text,
                  bool* negative,
                  uint64_t* magnitude) {
  size_t i = 0;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  if (i == text.size())
    return false;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  *magnitude = value;
  return true;
}

int64_t ToInt64(const std::string& text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseDecimal(text, &negative, &magnitude))
    return 0;
  constexpr uint64_t kMax =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (!negative)
    return magnitude <= kMax ? static_cast<int64_t>(magnitude) : 0;
  if (magnitude <= kMax)
    return -static_cast<int64_t>(magnitude);
  return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min() : 0;
}

uint32_t ToUInt32(const std::string& text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseDecimal(text, &negative, &magnitude))
    return 0;
  if (negative)
    return 0;  // an unsigned option never carries a minus sign
  return magnitude <= std::numeric_limits<uint32_t>::max()
             ? static_cast<uint32_t>(magnitude)
             : 0;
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
