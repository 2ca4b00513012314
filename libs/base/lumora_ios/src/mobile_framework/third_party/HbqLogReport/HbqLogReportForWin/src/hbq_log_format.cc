#include "third_party/HbqLogReport/HbqLogReportForWin/src/hbq_log_format.h"

#include <limits>
#include <vector>

namespace {

constexpr size_t kFieldCount = 8;

// The value of the leading decimal digits; 0 without any. Saturates like
// strtoull.
uint64_t LeadingDigits(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return std::numeric_limits<uint64_t>::max();
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string FormatLogContent(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == ',')
      c = '_';
  }
  return out;
}

// static
std::string HbqLogFormatStruct::EncodeAsString(const HbqLogFormatStruct& line) {
  std::string out;
  out.reserve(64 + line.item_name.size() + line.os.size() + line.app_version.size() +
              line.payload.size());
  out.append(std::to_string(line.time)).push_back(',');
  out.append(std::to_string(line.key)).push_back(',');
  out.append(FormatLogContent(line.item_name)).push_back(',');
  out.append(std::to_string(line.vid)).push_back(',');
  out.append(std::to_string(line.platform)).push_back(',');
  out.append(FormatLogContent(line.os)).push_back(',');
  out.append(FormatLogContent(line.app_version)).push_back(',');
  out.append(line.payload);
  return out;
}

// static
HbqLogFormatStruct HbqLogFormatStruct::DecodeFromString(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < kFieldCount) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  HbqLogFormatStruct line;
  if (parts.size() < kFieldCount)
    return line;
  line.time = static_cast<uint32_t>(LeadingDigits(parts[0]));
  line.key = static_cast<uint32_t>(LeadingDigits(parts[1]));
  line.item_name = parts[2];
  line.vid = LeadingDigits(parts[3]);
  line.platform = static_cast<uint32_t>(LeadingDigits(parts[4]));
  line.os = parts[5];
  line.app_version = parts[6];
  line.payload = parts[7];
  return line;
}
