// HbqLogFormatStruct: one statistics line. Eight fields joined by ",":
//
//   time,key,item name,vid,platform,os,app version,payload
//   1592229600,79505634,meeting_see_member,1688850001,6,10.15.7,1.0.0,EgUIA...
//
// Numbers are plain unsigned decimals; the three texts have every ","
// replaced by "_" (nothing else is escaped); the payload is the standard
// Base64 of a serialized OssItem, which holds no comma. The writer ends
// each line with "\n".
//
// Decoding never fails: a text of fewer than eight parts gives an empty
// line (numbers 0, texts empty), a number that is not one reads as the
// value of its leading digits, and parts after the eighth are ignored.

#ifndef HBQ_LOG_REPORT_HBQ_LOG_FORMAT_H_
#define HBQ_LOG_REPORT_HBQ_LOG_FORMAT_H_

#include <cstdint>
#include <string>

struct HbqLogFormatStruct {
  uint32_t time = 0;
  uint32_t key = 0;
  std::string item_name;
  uint64_t vid = 0;
  uint32_t platform = 0;
  std::string os;
  std::string app_version;
  std::string payload;

  static std::string EncodeAsString(const HbqLogFormatStruct& line);
  static HbqLogFormatStruct DecodeFromString(const std::string& text);
};

// |text| with every "," replaced by "_".
std::string FormatLogContent(const std::string& text);

#endif  // HBQ_LOG_REPORT_HBQ_LOG_FORMAT_H_
